// Frame-rate measure over a sliding window of the last 60 presented frames.
#include "framerate.h"

#include "libsdl/sdl.h"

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
        // With the new stamp, n stored stamps span n intervals: 10 stamps and 200 ms give 0.02 s.
        // The unsigned difference stays right when the tick counter wraps.
        vbl_duration = (double)(uint32_t)(t - ticks_history[0]) / ticks_count / 1000.0;
        if (ticks_count == TICKS_HISTORY) {
            // Drops the oldest stamp to free the last slot for the new one.
            memmove(ticks_history, ticks_history + 1, (TICKS_HISTORY - 1) * sizeof ticks_history[0]);
            ticks_count = TICKS_HISTORY - 1;
        }
    }
    ticks_history[ticks_count++] = t;
}

void framerate_measure() { framerate_measure_at(ticks_sdl()); }
