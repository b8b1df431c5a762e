// Average time between presented frames, for the interpolation between game frames.
#pragma once

#include <cstddef>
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

// The measure as a plain byte record (save states), its time stamps kept as their
// age at `now`: its size, writing it, checking one (0, or STATE_RECORD_LENGTH /
// STATE_RECORD_VALUE of state_record.h) and taking one that passed the check, which
// sets vbl_duration as the last measure before the save left it.
size_t framerate_state_size();
void framerate_state_save(uint8_t *out, uint32_t now);
int framerate_state_check(const uint8_t *in, size_t size);
void framerate_state_load(const uint8_t *in, uint32_t now);
