// Frame-rate measure over a sliding window of the last 60 presented frames.
#include "framerate.h"

#include "libsdl/sdl.h"
#include "state_record.h"

#include <cstdint>
#include <cstring>

enum { TICKS_HISTORY = 60, TICKS_MIN = 10 };

double vbl_duration = 1.0 / 60.0;
static uint32_t ticks_history[TICKS_HISTORY];
static int ticks_count;

void reset_framerate()
{
    vbl_duration = 1.0 / 60.0;
    ticks_count = 0;
}

void framerate_measure_at(uint32_t t)
{
    if (ticks_count >= TICKS_MIN) {
        // A window within one millisecond (unpaced frames) measures nothing: the last
        // figure stays, never 0 (which a save state holding it could not be read with).
        if (t != ticks_history[0])
            vbl_duration = (double)(uint32_t)(t - ticks_history[0]) / ticks_count / 1000.0;
        if (ticks_count == TICKS_HISTORY) {
            memmove(ticks_history, ticks_history + 1, (TICKS_HISTORY - 1) * sizeof ticks_history[0]);
            ticks_count = TICKS_HISTORY - 1;
        }
    }
    ticks_history[ticks_count++] = t;
}

void framerate_measure() { framerate_measure_at(ticks_sdl()); }

// The save-state record: the measure's result, how many frames were measured, then each
// one's age (now - its time stamp) in milliseconds, so that the measure goes on from any
// clock. The result is kept itself: the window's oldest stamp may have gone since.
enum { FRAMERATE_STATE_SIZE = 8 + 4 + 4 * TICKS_HISTORY };

size_t framerate_state_size() { return FRAMERATE_STATE_SIZE; }

void framerate_state_save(uint8_t *out, uint32_t now)
{
    state_writer w{out};
    w.f64(vbl_duration);
    w.u32((uint32_t)ticks_count);
    for (int i = 0; i < TICKS_HISTORY; i++)
        w.u32(i < ticks_count ? now - ticks_history[i] : 0);
}

int framerate_state_check(const uint8_t *in, size_t size)
{
    if (size != FRAMERATE_STATE_SIZE)
        return STATE_RECORD_LENGTH;
    state_reader r{in, in + size};
    double duration = r.f64();
    uint32_t count = r.u32();
    // 0: frames presented within one millisecond of the clock (a loop that waits for nothing).
    if (!(duration >= 0.0 && duration < 3600.0) || count > TICKS_HISTORY)
        return STATE_RECORD_VALUE;
    // Oldest first: ages never grow along the history.
    uint32_t last = UINT32_MAX;
    for (uint32_t i = 0; i < count; i++) {
        uint32_t age = r.u32();
        if (age > last || age > 3600u * 1000u)
            return STATE_RECORD_VALUE;
        last = age;
    }
    return STATE_RECORD_OK;
}

void framerate_state_load(const uint8_t *in, uint32_t now)
{
    state_reader r{in, in + FRAMERATE_STATE_SIZE};
    vbl_duration = r.f64();
    ticks_count = (int)r.u32();
    for (int i = 0; i < TICKS_HISTORY; i++) {
        uint32_t age = r.u32();
        ticks_history[i] = i < ticks_count ? now - age : 0;
    }
}
