// Rewind: the ring of snapshots in one block of memory taken at start, oldest dropped
// first, and stepping back through it while the player holds the rewind.
#include "rewind.h"

#include "osd.h"
#include "replay.h"
#include "savestate.h"
#include "libovr/ovr.h"
#include "libsdl/print.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The squeeze holds the rewind past this and lets go below the lower mark, so that a
// hand resting on it does not flicker between the two.
const double SQUEEZE_ON = 0.6, SQUEEZE_OFF = 0.4;

struct snapshot {
    size_t offset; // in the arena
    size_t length;
    uint32_t vbl; // vertical blanks counted when it was taken
};

uint8_t *arena;
size_t arena_size;
snapshot *ring; // oldest at ring[first], `count` of them, `capacity` at most
int capacity, first, count;
uint32_t vbl;        // vertical blanks run since start (the emulated clock)
uint32_t taken_vbl;  // ... at the last snapshot
int held;            // REWIND_* sources holding it
int rewinding;       // stepping back: `at` is the snapshot shown
int at;              // index from the oldest
uint32_t step_ms;    // host time at the last step back
uint32_t start_vbl;  // the clock when the rewind began
bool squeezed;

snapshot &nth(int i) { return ring[(first + i) % capacity]; }

void drop_oldest()
{
    first = (first + 1) % capacity;
    count--;
}

// Room for `length` bytes after the newest, dropping the oldest that lie in the way.
size_t make_room(size_t length)
{
    size_t offset = 0;
    if (count > 0) {
        const snapshot &newest = nth(count - 1);
        offset = newest.offset + newest.length;
        if (offset + length > arena_size)
            offset = 0; // wraps to the start
    }
    while (count > 0) {
        const snapshot &oldest = nth(0);
        bool overlaps = oldest.offset < offset + length && offset < oldest.offset + oldest.length;
        if (!overlaps && count < capacity)
            break;
        drop_oldest();
    }
    return offset;
}

void show_offset()
{
    char value[32];
    snprintf(value, sizeof value, "-%.1f s", rewind_offset());
    osd_info("rewind", value);
}

// The state of snapshot i, taken whole.
int apply(int i)
{
    const snapshot &s = nth(i);
    return savestate_apply(arena + s.offset, s.length, "rewind");
}

void begin_rewind(uint32_t now_ms)
{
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
    if (apply(at) == SAVESTATE_OK)
        vbl = nth(at).vbl;
    show_offset();
}

// Goes on from the snapshot reached: what came after it is gone.
void end_rewind()
{
    show_offset();
    rewinding = 0;
    count = at + 1;
    taken_vbl = vbl;
    replay_note_state();
}

} // namespace

int init_rewind(double seconds, double megabytes)
{
    exit_rewind();
    if (seconds <= 0.0)
        return 0;
    capacity = (int)(seconds * 50.0 / (double)REWIND_EVERY) + 1;
    arena_size = (size_t)(megabytes * 1024.0 * 1024.0);
    arena = (uint8_t *)malloc(arena_size);
    ring = (snapshot *)calloc((size_t)capacity, sizeof(snapshot));
    if (!arena || !ring) {
        print_error("Cannot keep %.0f MB for the rewind: playing without it\n", megabytes);
        exit_rewind();
        return -1;
    }
    return 0;
}

void exit_rewind()
{
    free(arena);
    free(ring);
    arena = nullptr;
    ring = nullptr;
    arena_size = 0;
    capacity = first = count = 0;
    vbl = taken_vbl = start_vbl = 0;
    held = rewinding = at = 0;
    squeezed = false;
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
    if (arena && !rewinding && vbl - taken_vbl >= REWIND_EVERY)
        rewind_snapshot();
}

void rewind_note_vertical_blank() { vbl++; }

void rewind_snapshot()
{
    if (!arena)
        return;
    std::vector<uint8_t> state = savestate_encode();
    taken_vbl = vbl;
    if (state.size() > arena_size)
        return;
    size_t offset = make_room(state.size());
    memcpy(arena + offset, state.data(), state.size());
    ring[(first + count) % capacity] = {offset, state.size(), vbl};
    count++;
}

int rewind_step_back()
{
    if (!rewinding || at == 0)
        return -1;
    if (apply(at - 1) != SAVESTATE_OK)
        return -1;
    at--;
    vbl = nth(at).vbl;
    show_offset();
    return 0;
}

int rewind_snapshots() { return count; }

size_t rewind_bytes()
{
    size_t sum = 0;
    for (int i = 0; i < count; i++)
        sum += nth(i).length;
    return sum;
}

double rewind_seconds_kept() { return count ? (vbl - nth(0).vbl) * 0.02 : 0.0; }

double rewind_offset() { return rewinding ? (start_vbl - vbl) * 0.02 : 0.0; }
