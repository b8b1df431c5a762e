// Going on from a state in a new process is the same as never having left: a run of the
// demo with scripted input saves states at a few dozen moments (mid-key, mid-sound, on a
// help page, in every scene, right after a guest disk access, with the sound ring full
// or half drained), and for each a new process (an empty sound ring, a cold frame-rate
// measure) loads it and runs the next frames, which must match the first run's bit for bit:
// guest RAM, chip registers, the CPU's registers, the picture, the capture lists, the
// blend drawn and the sound rendered.
//
//   savestate_continue            the whole test: the run, then one process per moment
//   savestate_continue --from F N  a new process: loads state F saved before pass N and
//                                  prints the digests of the passes that follow
#include "savestate/machine.h"

#include "guest_map.h"
#include "support/guest_ram.h"

#include <cinttypes>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

const int FRAMES = 300; // passes compared after each load
// The moments, as the pass before which the state is saved.
const int MOMENTS[] = {8,   12,  25,  33,  47,  52,  61,  78,  90,  104, 113, 127, 138, 151, 166, 179,
                       190, 204, 211, 219, 228, 236, 247, 253, 258, 263, 271, 284, 297, 305, 313, 327};

void key(keycode k, int down) { keyboard_sdl(down, k); }
void tap(keycode k, int at, int k_now, void (*sink)(keycode, int))
{
    if (k_now == at)
        sink(k, 1);
    if (k_now == at + 1)
        sink(k, 0);
}

// The input by pass: the intro skipped, then every scene by its key, the stick held
// while flying, a help page opened and paged through, a save to the guest's disk, an
// Amiga key held, the speed changed. Keys go to `sink`.
void script(int k, void (*sink)(keycode, int))
{
    tap(KEYCODE_SPACE, 5, k, sink);
    tap(KEYCODE_g, 20, k, sink); // the town
    if (k == 40)
        sink(KEYCODE_RIGHT, 1);
    if (k == 45)
        sink(KEYCODE_UP, 1);
    if (k == 55)
        sink(KEYCODE_RIGHT, 0);
    if (k == 62)
        sink(KEYCODE_UP, 0);
    tap(KEYCODE_b, 70, k, sink);  // the hall
    tap(KEYCODE_f, 100, k, sink); // flying
    if (k == 110)
        sink(KEYCODE_UP, 1);
    if (k == 130)
        sink(KEYCODE_UP, 0);
    tap(KEYCODE_o, 140, k, sink);     // space
    tap(KEYCODE_i, 170, k, sink);     // the stars
    tap(KEYCODE_PAUSE, 200, k, sink); // a help page: the game stands still
    tap(KEYCODE_PAUSE, 215, k, sink); // the next one
    tap(KEYCODE_PAUSE, 220, k, sink); // the host's keys
    tap(KEYCODE_PAUSE, 225, k, sink); // and back to the game
    tap(KEYCODE_g, 240, k, sink);
    tap(KEYCODE_INSERT, 250, k, sink); // the guest's disk menu: save into slot 3
    tap(KEYCODE_s, 254, k, sink);
    tap(KEYCODE_3, 257, k, sink);
    if (k == 300)
        sink(KEYCODE_a, 1); // an Amiga key held over moments
    if (k == 310)
        sink(KEYCODE_a, 0);
    tap(KEYCODE_5, 320, k, sink); // speed 5
}

// The audio device: takes all the ring holds, or half of it every third pass.
std::vector<float> sound_now;
void drain(int k)
{
    int fill = sound_ring_fill();
    int take = k % 3 == 0 ? fill / 2 : fill;
    // The frames as the emulation rendered them (the device's own fade at its start is
    // not the emulation's), then the device's callback moves the ring on.
    uint32_t r = sound_buffer_readp.load();
    sound_now.clear();
    for (int i = 0; i < take; i++) {
        const stereo &f = sound_buffer[(r + (uint32_t)i) % (uint32_t)sound_buffer_size];
        sound_now.push_back(f.left);
        sound_now.push_back(f.right);
    }
    std::vector<float> played(2 * (size_t)take + 2);
    audio_sdl(played.data(), take);
}

// FNV-1a over 64-bit words (then the bytes left): any changed byte shows.
uint64_t fnv(const void *p, size_t n)
{
    uint64_t h = 0xcbf29ce484222325ull;
    const uint8_t *b = (const uint8_t *)p;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        memcpy(&w, b + i, 8);
        h = (h ^ w) * 0x100000001b3ull;
    }
    for (; i < n; i++)
        h = (h ^ b[i]) * 0x100000001b3ull;
    return h;
}

const char *PARTS[] = {"guest RAM",     "chip registers", "CPU registers", "picture",
                       "capture lists", "blend drawn",    "sound"};
enum { PART_COUNT = 7 };

// What one pass left, each part read where it lies.
std::string digest()
{
    // The registers and the core's state between instructions; the opcode being run
    // and its address are the next fetch's scratch.
    m68ki_cpu_core cpu = m68ki_cpu;
    cpu.ir = cpu.ir_pc = 0;
    std::vector<uint8_t> lists(render_lists_state_size());
    render_lists_state_save(lists.data());
    uint64_t h[PART_COUNT] = {fnv(memory, MEMORY_SIZE),
                              fnv(chipreg, CHIPREG_ENTRIES * sizeof chipreg[0]),
                              fnv(&cpu, sizeof cpu),
                              fnv(image, (size_t)IMAGE_WIDTH * IMAGE_HEIGHT * 3),
                              fnv(lists.data(), lists.size()),
                              fnv(machine::drawn.data(), machine::drawn.size()),
                              fnv(sound_now.data(), sound_now.size() * sizeof(float))};
    machine::drawn.clear();
    std::string line;
    char hex[20];
    for (uint64_t x : h) {
        snprintf(hex, sizeof hex, "%016" PRIx64 " ", x);
        line += hex;
    }
    return line;
}

void boot(const char *saves)
{
    machine::boot();
    help_views = HELP_PAGES; // the pages page through as in the program (none is drawn)
    saves_set_dir(saves);
}

// One pass of the script's time line: its input, the loop, the device, the digest.
std::string step(int k)
{
    script(k, key);
    machine::pass();
    drain(k);
    return digest();
}

// The new process: the state loaded as a player would, holding what the script held.
int go_on(const char *state, int from, const char *saves)
{
    boot(saves);
    for (keycode c : machine::held_before(script, from))
        key(c, 1);
    if (savestate_read(state) != SAVESTATE_OK) {
        fprintf(stderr, "%s: %s\n", state, savestate_last_refusal());
        return 1;
    }
    for (int k = from; k < from + FRAMES; k++)
        printf("digest %s\n", step(k).c_str());
    machine::halt();
    return 0;
}

// Starts this program again with the arguments, its standard output into `out`.
pid_t start_child(const char *self, const std::vector<std::string> &args, const std::string &out)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char *> argv{const_cast<char *>(self)};
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawn(&pid, self, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Four processes at a time: the machine's share of this test.
const int AT_ONCE = 4;

} // namespace

int main(int argc, char **argv)
{
    char dir[] = "/tmp/vantor-continue-XXXXXX";
    if (argc == 5 && strcmp(argv[1], "--from") == 0)
        return go_on(argv[2], atoi(argv[3]), argv[4]);
    if (!mkdtemp(dir))
        return 1;
    std::string saves = std::string(dir) + "/saves";
    boot(saves.c_str());
    const int last = MOMENTS[sizeof MOMENTS / sizeof MOMENTS[0] - 1] + FRAMES;
    std::vector<std::string> expected;
    std::vector<int> help_moments, disk_moments;
    size_t next = 0;
    for (int k = 0; k < last; k++) {
        if (next < sizeof MOMENTS / sizeof MOMENTS[0] && MOMENTS[next] == k) {
            std::string path = std::string(dir) + "/" + std::to_string(k) + ".v2state";
            if (savestate_write(path.c_str()) != SAVESTATE_OK)
                return 1;
            if (help_view != 0)
                help_moments.push_back(k);
            if (peek16(GUEST_STATUS_DISK_RESULT) == 1)
                disk_moments.push_back(k);
            next++;
        }
        expected.push_back(step(k));
    }
    machine::halt();
    int failed = 0;
    if (help_moments.empty() || disk_moments.empty()) {
        printf("FAIL: the script should save on a help page and after a disk save (%zu, %zu moments)\n",
               help_moments.size(), disk_moments.size());
        failed++;
    }
    // The new processes, then what each printed.
    std::map<pid_t, int> running;
    std::map<int, bool> ended_well;
    for (size_t i = 0; i < sizeof MOMENTS / sizeof MOMENTS[0] || !running.empty();) {
        if (i < sizeof MOMENTS / sizeof MOMENTS[0] && running.size() < AT_ONCE) {
            int m = MOMENTS[i++];
            std::string base = std::string(dir) + "/" + std::to_string(m);
            pid_t pid =
                start_child(argv[0], {"--from", base + ".v2state", std::to_string(m), saves}, base + ".out");
            if (pid > 0)
                running[pid] = m;
            else
                ended_well[m] = false;
            continue;
        }
        int status;
        pid_t pid = waitpid(-1, &status, 0);
        if (pid < 0)
            break;
        auto it = running.find(pid);
        if (it == running.end())
            continue;
        ended_well[it->second] = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        running.erase(it);
    }
    for (int m : MOMENTS) {
        std::string base = std::string(dir) + "/" + std::to_string(m);
        if (!ended_well[m]) {
            printf("FAIL: the process going on from pass %d did not end well\n", m);
            failed++;
            continue;
        }
        std::ifstream file(base + ".out");
        std::string out((std::istreambuf_iterator<char>(file)), {});
        std::vector<std::string> lines;
        for (size_t at = 0, nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1)
            if (out.compare(at, 7, "digest ") == 0)
                lines.push_back(out.substr(at + 7, nl - at - 7));
        int first_bad = -1;
        std::string parts;
        for (int i = 0; i < FRAMES && first_bad < 0; i++) {
            const std::string &want = expected[(size_t)(m + i)];
            if (i < (int)lines.size() && lines[(size_t)i] == want)
                continue;
            first_bad = i;
            for (int p = 0; p < PART_COUNT && i < (int)lines.size(); p++)
                if (lines[(size_t)i].compare((size_t)p * 17, 16, want, (size_t)p * 17, 16) != 0)
                    parts += std::string(parts.empty() ? "" : ", ") + PARTS[p];
        }
        if (first_bad >= 0) {
            printf("FAIL: going on from pass %d, frame %d after the load differs (%s)\n", m, first_bad + 1,
                   parts.empty() ? "missing" : parts.c_str());
            failed++;
        }
    }
    std::string clean = std::string("rm -rf '") + dir + "'";
    if (system(clean.c_str()) != 0)
        printf("could not remove %s\n", dir);
    printf("%zu moments (%zu on a help page, %zu after a disk save), %d frames each: %s\n",
           sizeof MOMENTS / sizeof MOMENTS[0], help_moments.size(), disk_moments.size(), FRAMES,
           failed ? "FAILED" : "all the same");
    return failed ? 1 : 0;
}
