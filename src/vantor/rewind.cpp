// Rewind: the ring of snapshots (each the packed XOR with the one before, made on a worker
// thread) in one block of memory taken at start, oldest dropped first, and stepping back
// through it while the player holds the rewind.
#include "rewind.h"

#include "osd.h"
#include "replay.h"
#include "savestate.h"
#include "libovr/ovr.h"
#include "libsdl/print.h"

#include "state_record.h"

#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <semaphore>
#include <thread>
#include <vector>

namespace {

// The squeeze holds the rewind past this and lets go below the lower mark, so that a
// hand resting on it does not flicker between the two.
const double SQUEEZE_ON = 0.6, SQUEEZE_OFF = 0.4;
// Room the snapshot buffers keep from the start, so that taking one allocates nothing.
const size_t SNAPSHOT_RESERVE = 4u << 20;

// One kept moment: the packed XOR of its snapshot with the one before (empty for the first
// ever taken), which leads from it back to that one.
struct snapshot {
    size_t offset; // in the arena
    size_t length;
    uint32_t vbl; // vertical blanks counted when it was taken
};

uint8_t *arena;
size_t arena_size;
snapshot *ring; // oldest at ring[first], `count` of them, `capacity` at most
int capacity, first, count;
uint32_t keep_vbls; // how far back the rewind reaches
uint32_t vbl;       // vertical blanks run since start (the emulated clock)
uint32_t taken_vbl; // ... at the last snapshot
int held;           // REWIND_* sources holding it
int rewinding;      // stepping back: `at` is the snapshot shown, `now` its state
int at;
uint32_t step_ms;   // host time at the last step back
uint32_t start_vbl; // the clock when the rewind began
bool squeezed;

// The main thread takes a snapshot into `grab` and hands it over; the worker packs its
// difference to `head` (the newest, whole) into the ring. The ring, `head` and the
// scratch buffers belong to the worker while `busy`, else to the main thread.
std::vector<uint8_t> grab, head, now_state, delta, packed;
uint32_t grab_vbl;
std::thread worker;
std::binary_semaphore wake{0};
std::atomic<int> busy{0};
std::atomic<bool> stopping{false};

snapshot &nth(int i) { return ring[(first + i) % capacity]; }

void drop_oldest()
{
    first = (first + 1) % capacity;
    count--;
}

// Room for `length` bytes after the newest. The oldest moment's own difference is no
// longer needed (nothing lies before it): the oldest go while the next one's difference
// lies in the way.
size_t make_room(size_t length)
{
    size_t offset = 0;
    if (count > 0) {
        const snapshot &newest = nth(count - 1);
        offset = newest.offset + newest.length;
        if (offset + length > arena_size)
            offset = 0; // wraps to the start
    }
    while (count >= capacity)
        drop_oldest();
    while (count >= 2) {
        const snapshot &next = nth(1);
        if (!(length > 0 && next.offset < offset + length && offset < next.offset + next.length))
            break;
        drop_oldest();
    }
    return offset;
}

// `out` = a XOR b over the longer of the two (the shorter read as zeros past its end),
// after the older one's length.
void xor_into(std::vector<uint8_t> &out, const std::vector<uint8_t> &newer, const std::vector<uint8_t> &older)
{
    size_t n = newer.size() > older.size() ? newer.size() : older.size();
    out.resize(4 + n);
    state_writer w{out.data()};
    w.u32((uint32_t)older.size());
    uint8_t *d = out.data() + 4;
    size_t common = newer.size() < older.size() ? newer.size() : older.size();
    for (size_t i = 0; i < common; i++)
        d[i] = newer[i] ^ older[i];
    const std::vector<uint8_t> &longer = newer.size() > older.size() ? newer : older;
    memcpy(d + common, longer.data() + common, n - common);
}

// The worker's part of one snapshot: its difference to the newest packed into the ring.
void pack_snapshot()
{
    size_t length = 0;
    if (!head.empty()) {
        xor_into(delta, grab, head);
        uLongf stored = compressBound(delta.size());
        packed.resize(stored);
        // Level 1: the difference of two moments 0.1 s apart is mostly zeros.
        if (compress2(packed.data(), &stored, delta.data(), delta.size(), 1) != Z_OK)
            return;
        length = stored;
        if (length > arena_size)
            return;
    }
    size_t offset = make_room(length);
    memcpy(arena + offset, packed.data(), length);
    ring[(first + count) % capacity] = {offset, length, grab_vbl};
    count++;
    head.swap(grab);
    // Only the last `keep_vbls` are kept, however far apart the snapshots came.
    while (count > 1 && grab_vbl - nth(0).vbl > keep_vbls)
        drop_oldest();
}

void work()
{
    for (;;) {
        wake.acquire();
        if (stopping.load())
            return;
        pack_snapshot();
        busy.store(0);
        busy.notify_all();
    }
}

// The ring is the main thread's once the worker is done with the last snapshot.
void idle()
{
    while (busy.load())
        busy.wait(1);
}

void show_offset()
{
    char value[32];
    snprintf(value, sizeof value, "-%.1f s", rewind_offset());
    osd_info("rewind", value);
}

void begin_rewind(uint32_t now_ms)
{
    idle();
    if (count == 0) {
        osd_info("rewind", "nothing kept");
        return;
    }
    if (replay_playing())
        replay_stop("rewind");
    rewinding = 1;
    start_vbl = vbl;
    at = count - 1;
    step_ms = now_ms;
    now_state.assign(head.begin(), head.end());
    if (savestate_apply_snapshot(now_state.data(), now_state.size(), "rewind") == SAVESTATE_OK)
        vbl = nth(at).vbl;
    show_offset();
}

// Goes on from the snapshot reached, taken once more as a state loaded now is: the passes
// that showed it while the rewind was held moved the loop's pacing, the frame-rate
// measure and the sound's lead on. What came after it is gone.
void end_rewind()
{
    show_offset();
    savestate_apply_snapshot(now_state.data(), now_state.size(), "rewind");
    rewinding = 0;
    count = at + 1;
    head.swap(now_state);
    taken_vbl = vbl;
    replay_note_state();
}

} // namespace

int init_rewind(double seconds, double megabytes)
{
    exit_rewind();
    if (seconds <= 0.0)
        return 0;
    capacity = (int)(seconds * 50.0 / (double)REWIND_EVERY) + 2;
    keep_vbls = (uint32_t)(seconds * 50.0 + 0.5);
    arena_size = (size_t)(megabytes * 1024.0 * 1024.0);
    arena = (uint8_t *)malloc(arena_size);
    ring = (snapshot *)calloc((size_t)capacity, sizeof(snapshot));
    if (!arena || !ring) {
        print_error("Cannot keep %.0f MB for the rewind: playing without it\n", megabytes);
        exit_rewind();
        return -1;
    }
    for (std::vector<uint8_t> *v : {&grab, &head, &now_state, &delta})
        v->reserve(SNAPSHOT_RESERVE);
    packed.reserve(compressBound(SNAPSHOT_RESERVE));
    stopping.store(false);
    worker = std::thread(work);
    // A library may end the process with exit() (Xlib does when the display goes away);
    // a worker still running then would abort it in the thread's destructor.
    static bool stopped_at_exit = false;
    if (!stopped_at_exit)
        stopped_at_exit = atexit(exit_rewind) == 0;
    return 0;
}

void exit_rewind()
{
    if (worker.joinable()) {
        // A snapshot handed over and not yet taken holds the semaphore's one wake: packed
        // first, it is not left over to start the next worker packing beside the main
        // thread (which then resized the vectors the worker read).
        idle();
        stopping.store(true);
        wake.release();
        worker.join();
    }
    busy.store(0);
    free(arena);
    free(ring);
    arena = nullptr;
    ring = nullptr;
    arena_size = 0;
    capacity = first = count = 0;
    vbl = taken_vbl = start_vbl = 0;
    held = rewinding = at = 0;
    squeezed = false;
    for (std::vector<uint8_t> *v : {&grab, &head, &now_state, &delta, &packed}) {
        v->clear();
        v->shrink_to_fit();
    }
}

void rewind_hold(int source, int on)
{
    int before = held;
    held = on ? held | source : held & ~source;
    if (!before && held && !arena)
        osd_info("rewind", "off");
    if (before && !held && rewinding)
        end_rewind();
}

int rewind_pass_begin(uint32_t now_ms)
{
    if (!arena)
        return 0;
    double squeeze = left_squeeze_ovr();
    if (!squeezed && squeeze > SQUEEZE_ON) {
        squeezed = true;
        rewind_hold(REWIND_SQUEEZE, 1);
    } else if (squeezed && squeeze < SQUEEZE_OFF) {
        squeezed = false;
        rewind_hold(REWIND_SQUEEZE, 0);
    }
    if (held && !rewinding)
        begin_rewind(now_ms);
    if (!rewinding)
        return 0;
    // Back one snapshot for each REWIND_STEP_MS of the host's time, at most a few a pass.
    for (int steps = 0; (uint32_t)(now_ms - step_ms) >= REWIND_STEP_MS && steps < 4; steps++) {
        step_ms += REWIND_STEP_MS;
        if (rewind_step_back() != 0) {
            step_ms = now_ms;
            break;
        }
    }
    if ((uint32_t)(now_ms - step_ms) > 4 * REWIND_STEP_MS)
        step_ms = now_ms;
    return 1;
}

void rewind_pass_end()
{
    // A snapshot still being packed: this one waits for the next pass.
    if (!arena || rewinding || vbl - taken_vbl < REWIND_EVERY || busy.load())
        return;
    savestate_snapshot(grab);
    grab_vbl = taken_vbl = vbl;
    busy.store(1);
    wake.release();
}

void rewind_note_vertical_blank() { vbl++; }

void rewind_snapshot()
{
    if (!arena || rewinding)
        return;
    idle();
    taken_vbl = vbl - REWIND_EVERY; // due now
    rewind_pass_end();
    idle();
}

int rewind_step_back()
{
    if (!rewinding || at == 0)
        return -1;
    // The newer moment's difference leads back to the older one.
    const snapshot &s = nth(at);
    uLongf size = (uLongf)delta.capacity();
    delta.resize(delta.capacity());
    if (uncompress(delta.data(), &size, arena + s.offset, s.length) != Z_OK || size < 4)
        return -1;
    state_reader r{delta.data(), delta.data() + 4};
    size_t older = r.u32(), n = size - 4;
    if (older > n)
        return -1;
    size_t newer = now_state.size();
    if (newer < n)
        now_state.resize(n, 0);
    for (size_t i = 0; i < n; i++)
        now_state[i] ^= delta[4 + i];
    now_state.resize(older);
    if (savestate_apply_snapshot(now_state.data(), now_state.size(), "rewind") != SAVESTATE_OK) {
        // The machine is still the newer moment: so is the state kept for the next step.
        now_state.resize(n, 0);
        for (size_t i = 0; i < n; i++)
            now_state[i] ^= delta[4 + i];
        now_state.resize(newer);
        return -1;
    }
    at--;
    vbl = nth(at).vbl;
    show_offset();
    return 0;
}

int rewind_snapshots()
{
    idle();
    return count;
}

size_t rewind_bytes()
{
    idle();
    size_t sum = 0;
    for (int i = 1; i < count; i++)
        sum += nth(i).length;
    return sum;
}

double rewind_seconds_kept()
{
    idle();
    return count ? (nth(count - 1).vbl - nth(0).vbl) * 0.02 : 0.0;
}

double rewind_offset() { return rewinding ? (start_vbl - vbl) * 0.02 : 0.0; }
