// Input recordings on the demo guest: a minute of play with scripted input on an uneven
// clock, recorded through the main loop, replays to the same machine in this process and
// in a fresh program (--replay-check) whatever its headset and comfort options; a changed
// input is found at its vertical blank; damaged or foreign files are refused with a reason.
#include "savestate/machine.h"

#include "guest/temp_files.h"
#include "libcpu/m68k.h"
#include "run_program.h"
#include "vantor/replay.h"
#include "vantor/rewind.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <csignal>
#include <regex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using bytes = std::vector<uint8_t>;

// The pass intervals of a busy host: 7 to 34 ms, never the same twice in a row.
uint32_t interval(int k) { return 7 + (uint32_t)((k * 7919 + k / 3) % 28); }

// The audio device drains the ring, but not on every pass (a late callback).
void drain(int k, uint32_t ms)
{
    if (k % 11 == 4)
        return;
    static std::vector<float> out;
    int fill = sound_ring_fill();
    int take = std::min(fill, (int)ms * 48 + (k % 5) * 100);
    out.resize(2 * (size_t)take + 2);
    if (take > 0)
        audio_sdl(out.data(), take);
}

// Scripted input by pass: past the intro, then keys, stick, renderer and speed
// switches (CTRL+R, CTRL+S), a mission disk (CTRL+1) and the controllers' steps and turns.
const machine::key_step keys[] = {
    {KEYCODE_SPACE, 5, 6},
    {KEYCODE_RIGHT, 0, 11, 37, 30},
    {KEYCODE_UP, 3, 9, 23, 30},
    {KEYCODE_END, 20, 22, 41, 30},
    {KEYCODE_g, 30, 30, 53, 30},
    {KEYCODE_r, 100, 100, 400, 30, true},
    {KEYCODE_r, 250, 250, 400, 30, true},
    {KEYCODE_s, 300, 300, 700, 30, true},
    {KEYCODE_1, 1500, 1500, 0, 30, true},
};
void script(int k)
{
    machine::play(keys, k);
    if (k < 30)
        return;
    if (k % 97 == 50) {
        const int32_t east[4] = {k, -k, 3, 4}, north[4] = {1, 2, -k, k};
        replay_input_move(1, east, north, 256, 200);
    }
    if (k % 89 == 40)
        replay_input_orientation(0.01 * k);
}

const int MINUTE_OF_VBLS = 3000;

struct session {
    std::string file;
    machine::guest_view end;
    uint32_t passes = 0;
};

// A minute of emulated play recorded through the main loop.
session record_session(const std::string &file)
{
    session s;
    s.file = file;
    machine::boot();
    EXPECT_EQ(replay_record_open(file.c_str()), 0);
    replay_loop_began();
    const uint32_t start = headless_clock();
    for (int k = 0; headless_clock() - start < MINUTE_OF_VBLS * 20 + 100; k++) {
        script(k);
        uint32_t ms = interval(k);
        headless_pass(ms);
        drain(k, ms);
        s.passes++;
    }
    replay_record_close();
    s.end = machine::guest_view::now();
    EXPECT_TRUE(captured_errors().empty()) << captured_errors()[0];
    machine::halt();
    return s;
}

bytes read_bytes(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(f), {});
}

uint32_t u32_at(const bytes &b, size_t at)
{
    return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}
void put_u32_at(bytes &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b[at + i] = (uint8_t)(v >> (8 * i));
}

// The record layout as the README gives it: a 20-byte header, then tag, length,
// payload, CRC-32 of the three.
struct file_record {
    std::string tag;
    size_t at; // of the tag
    uint32_t length;
};
std::vector<file_record> records_of(const bytes &b)
{
    std::vector<file_record> out;
    for (size_t at = 20; at + 12 <= b.size();) {
        uint32_t length = u32_at(b, at + 4);
        out.push_back({std::string(b.begin() + at, b.begin() + at + 4), at, length});
        at += 12 + length;
    }
    return out;
}
void fix_crc(bytes &b, const file_record &r)
{
    put_u32_at(b, r.at + 8 + r.length, (uint32_t)crc32(0L, b.data() + r.at, 8 + r.length));
}
// The steps' argument bytes, as the README lists them.
int step_args(uint8_t op)
{
    switch (op) {
    case 'A':
    case 'K':
    case 'H':
        return 2;
    case 'J':
        return 5;
    case 'M':
        return 44;
    case 'S':
        return 12;
    default:
        return 0;
    }
}

std::string program() { return VANTOR_EXE; }

run_result replay_check(const std::string &file, const std::string &options, const std::string &home)
{
    return run_program("XDG_CONFIG_HOME=" + home + "/config XDG_STATE_HOME=" + home + "/state " + program(),
                       "--no-config --replay-check " + file + " " + options);
}

class Replay : public testing::Test {
protected:
    static temp_files *files;
    static session *recorded;
    static void SetUpTestSuite()
    {
        files = new temp_files;
        recorded = new session(record_session(files->path("minute.v2rec")));
    }
    static void TearDownTestSuite()
    {
        delete recorded;
        delete files;
    }
};
temp_files *Replay::files;
session *Replay::recorded;

TEST_F(Replay, TheSessionReplaysToTheSameMachine)
{
    bytes file = read_bytes(recorded->file);
    ASSERT_GT(file.size(), 20u);
    std::vector<file_record> recs = records_of(file);
    ASSERT_FALSE(recs.empty());
    EXPECT_EQ(recs.front().tag, "STAT");
    EXPECT_EQ(recs.back().tag, "END ");
    int hashes = 0;
    for (const file_record &r : recs)
        hashes += r.tag == "HASH";
    EXPECT_GE(hashes, MINUTE_OF_VBLS / REPLAY_HASH_EVERY);

    machine::boot();
    for (int k = 0; k < 50; k++)
        machine::pass(); // somewhere else first: the start state replaces it all
    ASSERT_EQ(replay_open(recorded->file.c_str()), 0);
    EXPECT_EQ(replay_check_run(), 0) << (captured_errors().empty() ? "" : captured_errors()[0]);
    EXPECT_TRUE(machine::guest_view::now() == recorded->end) << "RAM, chips and CPU at the end of the replay";
    machine::halt();
}

TEST_F(Replay, AnotherProgramReplaysItWhateverItsHeadsetAndComfort)
{
    const char *options[] = {
        "",
        "-m 2 --headset simulated --vignette 0 --turn smooth --text-scale 2 --level-horizon",
        "-m 8 --play-mode seated --world-scale 3 --render original --render-speed original --fps 25",
    };
    for (const char *o : options) {
        run_result r = replay_check(recorded->file, o, files->dir);
        EXPECT_EQ(r.status, 0) << o << "\n" << r.output;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.output, m,
                                      std::regex("every hash matched \\(([0-9]+) hashes over ([0-9]+) vertical")))
            << r.output;
        EXPECT_GE(std::stoi(m[1]), MINUTE_OF_VBLS / REPLAY_HASH_EVERY);
        EXPECT_GE(std::stoi(m[2]), MINUTE_OF_VBLS);
    }
}

// On a busy machine: the check shares one core with two programs that spin (started and
// ended here) and matches all the same, as it follows the recorded order, not the clock.
TEST_F(Replay, AnotherProgramReplaysItOnABusyCore)
{
    if (system("command -v taskset >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs taskset";
    std::vector<pid_t> spinners;
    for (int i = 0; i < 2; i++) {
        pid_t pid = fork();
        if (pid == 0) {
            execlp("taskset", "taskset", "-c", "0", "timeout", "120", "sh", "-c", "while :; do :; done",
                   (char *)nullptr);
            _exit(127);
        }
        ASSERT_GT(pid, 0);
        spinners.push_back(pid);
    }
    std::string on_one_core = "taskset -c 0 " + program();
    run_result busy = run_program("XDG_CONFIG_HOME=" + files->dir + "/config XDG_STATE_HOME=" + files->dir +
                                      "/state " + on_one_core,
                                  "--no-config --replay-check " + recorded->file + " -m 4");
    for (pid_t pid : spinners) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    EXPECT_EQ(busy.status, 0) << busy.output;
    EXPECT_NE(busy.output.find("every hash matched"), std::string::npos) << busy.output;
}

TEST_F(Replay, AChangedInputIsFoundAtItsVerticalBlank)
{
    bytes file = read_bytes(recorded->file);
    std::vector<file_record> recs = records_of(file);
    // The first key press after vertical blank 1000 becomes another key.
    uint32_t vbl = 0, flipped_at = 0;
    bool flipped = false;
    for (const file_record &r : recs) {
        if (r.tag != "OPS " || flipped)
            continue;
        for (size_t at = r.at + 8; at < r.at + 8 + r.length; at += 1 + step_args(file[at])) {
            if (file[at] == 'V')
                vbl++;
            if (file[at] == 'K' && vbl > 1000 && file[at + 2] == 1) {
                file[at + 1] = (uint8_t)(file[at + 1] == KEYCODE_x ? KEYCODE_y : KEYCODE_x);
                fix_crc(file, r);
                flipped = true;
                flipped_at = vbl;
                break;
            }
        }
    }
    ASSERT_TRUE(flipped);
    temp_files work;
    std::string path = work.write("flipped.v2rec", file);
    run_result r = replay_check(path, "", work.dir);
    EXPECT_EQ(r.status, 1) << r.output;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.output, m,
                                  std::regex("differs from the recording at vertical blank ([0-9]+) \\(the last "
                                             "that matched: ([0-9]+)\\)")))
        << r.output;
    uint32_t named = (uint32_t)std::stoul(m[1]), matched = (uint32_t)std::stoul(m[2]);
    EXPECT_GE(named, flipped_at);
    EXPECT_LT(named, flipped_at + 10 * REPLAY_HASH_EVERY);
    EXPECT_EQ(named % REPLAY_HASH_EVERY, 0u);
    EXPECT_LT(matched, named);
    EXPECT_GE(matched + REPLAY_HASH_EVERY, flipped_at);
}

// Keys and the stick held while the player loads a state (which held others) and while
// the rewind runs: the recording holds each state as the guest took it, with the keys
// brought to what the player held, and replays to the same machine here and in a fresh
// program.
TEST(ReplayHeld, KeysHeldAcrossALoadedStateAndARewindReplayExactly)
{
    temp_files work;
    const std::string file = work.path("held.v2rec");
    machine::boot();
    savestate_set_dir(work.path("states").c_str());
    ASSERT_EQ(init_rewind(30, 64), 0);
    ASSERT_EQ(replay_record_open(file.c_str()), 0);
    replay_loop_began();
    using machine::key;
    int loads = 0, rewinds = 0;
    for (int k = 0; k < 400; k++) {
        switch (k) {
        case 5:
            key(KEYCODE_SPACE, 1);
            break;
        case 6:
            key(KEYCODE_SPACE, 0);
            break;
        case 40: // held in the state saved next
            key(KEYCODE_a, 1);
            key(KEYCODE_RIGHT, 1);
            break;
        case 60:
            machine::ctrl_key(KEYCODE_F5);
            savestate_wait(); // written on the worker: there before the load below
            break;
        case 80: // held instead when it is loaded
            key(KEYCODE_a, 0);
            key(KEYCODE_RIGHT, 0);
            key(KEYCODE_b, 1);
            key(KEYCODE_UP, 1);
            break;
        case 120:
            machine::ctrl_key(KEYCODE_F9);
            loads++;
            break;
        case 150: // b and UP still held; the rewind runs back past the load
            key(KEYCODE_c, 1);
            key(KEYCODE_LCTRL, 1);
            key(KEYCODE_BACKSPACE, 1);
            for (int p = 0; p < 40; p++)
                headless_pass(REWIND_STEP_MS);
            rewinds += rewind_offset() > 1.5;
            key(KEYCODE_BACKSPACE, 0);
            key(KEYCODE_LCTRL, 0);
            break;
        case 200:
            key(KEYCODE_b, 0);
            key(KEYCODE_c, 0);
            break;
        case 230:
            key(KEYCODE_UP, 0);
            key(KEYCODE_d, 1);
            break;
        case 260: // once more, loaded while d is held
            machine::ctrl_key(KEYCODE_F9);
            loads++;
            break;
        case 300:
            key(KEYCODE_d, 0);
            break;
        default:
            break;
        }
        headless_pass(20);
        drain(k, 20);
    }
    replay_record_close();
    const machine::guest_view end = machine::guest_view::now();
    EXPECT_EQ(std::count(machine::osd.begin(), machine::osd.end(), "state loaded|#1"), loads);
    EXPECT_EQ(rewinds, 1) << "the rewind ran back";
    EXPECT_TRUE(captured_errors().empty()) << captured_errors()[0];
    exit_rewind();
    machine::halt();

    bytes recorded = read_bytes(file);
    int states = 0;
    for (const file_record &r : records_of(recorded))
        states += r.tag == "STAT";
    EXPECT_EQ(states, 1 + 2 + 1) << "the start, two loads and a rewind";

    machine::boot();
    ASSERT_EQ(replay_open(file.c_str()), 0);
    EXPECT_EQ(replay_check_run(), 0) << (captured_errors().empty() ? "" : captured_errors()[0]);
    EXPECT_TRUE(machine::guest_view::now() == end) << "RAM, chips and CPU at the end of the replay";
    machine::halt();
    run_result r = replay_check(file, "", work.dir);
    EXPECT_EQ(r.status, 0) << r.output;
}

// Every state inside a recording is checked when the file is opened: one damaged inside
// (its record's checksum made to fit) refuses the whole file before anything is taken.
TEST_F(Replay, ADamagedStateInsideIsRefusedBeforeTheReplayBegins)
{
    // A recording with a state after its start: the start state again, set in after the
    // first hash.
    bytes good = read_bytes(recorded->file);
    std::vector<file_record> recs = records_of(good);
    ASSERT_GE(recs.size(), 4u);
    const file_record start = recs[0];
    size_t hash_end = 0, number = 0; // the inner state's record number
    for (size_t i = 0; i < recs.size() && !hash_end; i++)
        if (recs[i].tag == "HASH") {
            hash_end = recs[i].at + 12 + recs[i].length;
            number = i + 2;
        }
    ASSERT_GT(hash_end, 0u);
    bytes inner(good.begin() + start.at, good.begin() + start.at + 12 + start.length);
    // A byte in the middle of its last section's packed bytes: the state's own check
    // finds it, the record's does not.
    inner[inner.size() - 4 - 6] ^= 0x55;
    file_record moved{"STAT", 0, start.length};
    fix_crc(inner, moved);
    bytes damaged(good.begin(), good.begin() + hash_end);
    damaged.insert(damaged.end(), inner.begin(), inner.end());
    damaged.insert(damaged.end(), good.begin() + hash_end, good.end());
    temp_files work;
    std::string path = work.write("inner.v2rec", damaged);
    machine::boot();
    const machine::guest_view before = machine::guest_view::now();
    EXPECT_EQ(replay_open(path.c_str()), -1);
    EXPECT_FALSE(replay_playing());
    EXPECT_TRUE(machine::guest_view::now() == before) << "nothing taken";
    ASSERT_FALSE(captured_errors().empty());
    EXPECT_NE(captured_errors()[0].find("refused: record " + std::to_string(number) +
                                        " (the state after vertical blank 25): section '"),
              std::string::npos)
        << captured_errors()[0];
    machine::halt();
    run_result r = replay_check(path, "", work.dir);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("(the state after vertical blank 25)"), std::string::npos) << r.output;
}

// Each damage, the reason the program gives, and its status.
struct damage {
    const char *name;
    std::function<void(bytes &)> change;
    const char *reason;
    int status;
};

TEST_F(Replay, DamagedAndForeignFilesAreRefusedWithTheReason)
{
    const bytes good = read_bytes(recorded->file);
    const std::vector<file_record> recs = records_of(good);
    auto record_of = [&](const char *tag, int nth) {
        for (const file_record &r : recs)
            if (r.tag == tag && nth-- == 0)
                return r;
        return file_record{};
    };
    const damage cases[] = {
        {"a flipped byte", [&](bytes &b) { b[record_of("OPS ", 10).at + 20] ^= 0x40; }, "fails its checksum", 1},
        {"a damaged checksum", [&](bytes &b) { b[record_of("HASH", 3).at + 8 + 12] ^= 1; }, "fails its checksum",
         1},
        {"no magic", [](bytes &b) { b[0] = 'X'; }, "not an input recording (wrong magic)", 1},
        {"a save state",
         [](bytes &b) {
             b.assign({'V', 'A', 'N', 'T', 'O', 'R', 'S', 'T', 1, 0});
         },
         "not an input recording (wrong magic)", 1},
        {"a newer format",
         [](bytes &b) {
             b[8] = 2;
             put_u32_at(b, 16, (uint32_t)crc32(0L, b.data(), 16));
         },
         "format version 2, this program reads version 1", 1},
        {"a damaged header", [](bytes &b) { b[12] ^= 1; }, "its header fails its checksum", 1},
        {"a truncated header", [](bytes &b) { b.resize(14); }, "truncated in its header", 1},
        {"an unknown record",
         [&](bytes &b) {
             file_record r = record_of("HASH", 0);
             memcpy(b.data() + r.at, "WHAT", 4);
             fix_crc(b, r);
         },
         "is of an unknown kind 'WHAT'", 1},
        {"a hash of the wrong blank",
         [&](bytes &b) {
             file_record r = record_of("HASH", 1);
             put_u32_at(b, r.at + 8, 49);
             fix_crc(b, r);
         },
         "hashes vertical blank 49 where 50 were recorded", 1},
        {"a huge length", [&](bytes &b) { put_u32_at(b, record_of("OPS ", 2).at + 4, 0xFFFFFF00u); },
         "more than any record", 1},
        {"bytes after the end", [](bytes &b) { b.push_back(0); }, "1 bytes after its end record", 1},
        // Killed while writing: valid up to its last complete record.
        {"cut short", [](bytes &b) { b.resize(b.size() * 2 / 3); }, "the recording was cut short", 0},
    };
    temp_files work;
    for (const damage &c : cases) {
        bytes b = good;
        c.change(b);
        std::string path = work.write("damaged.v2rec", b);
        run_result r = replay_check(path, "", work.dir);
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.output;
        EXPECT_NE(r.output.find(c.reason), std::string::npos) << c.name << "\n" << r.output;
        if (c.status != 0) {
            EXPECT_NE(r.output.find("recording '" + path + "' refused: "), std::string::npos)
                << c.name << r.output;
        }
    }
    // Not a file one can read as a whole: a directory and a FIFO, refused unopened.
    std::string fifo = work.path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string &path : {work.dir, fifo}) {
        run_result r = replay_check(path, "", work.dir);
        EXPECT_EQ(r.status, 1) << path << r.output;
        EXPECT_NE(r.output.find("refused: not a regular file"), std::string::npos) << r.output;
    }
}

} // namespace
