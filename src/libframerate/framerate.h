// Average time between presented frames, for the interpolation between game frames.
#pragma once

#include <cstdint>

// Seconds per presented frame: 1/60 until eleven frames were measured, then the
// mean of the last 10 to 60 frame intervals.
extern double vbl_duration;

// Once per presented frame, after the buffers are swapped.
void framerate_measure();
// The same with the time stamp given, in milliseconds (wrapping 32-bit).
void framerate_measure_at(uint32_t ticks);
// Back to the start state (for tests).
void reset_framerate();
