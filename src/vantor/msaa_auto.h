// --multisampling auto: start at 8 samples and halve them while the headset misses its rate.
#pragma once

#include <cstdint>

enum { MULTISAMPLING_AUTO = -1 }; // config_multisampling when -m is not given or is "auto"

// Starts watching at `samples` (8) from `now_us` on.
void msaa_auto_begin(int samples, uint64_t now_us);
// Stops watching (-m N, or nothing left to lower).
void msaa_auto_end();
int msaa_auto_active();
// One presented frame at `now_us` with a headset of `refresh_hz`. Every full second the
// frames are counted; after three seconds in a row below 95 % of the headset's rate the
// next lower count (8, 4, 2, 1) is returned, and the count starts anew. Otherwise (and
// when not watching) 0: no change.
int msaa_auto_frame(uint64_t now_us, double refresh_hz);
// The rate of the last full second, for the message of a step.
double msaa_auto_last_rate();
