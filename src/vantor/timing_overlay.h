// The timing overlay in the headset: frame rates, frame times and a frame-time graph.
#pragma once

#include <cstdint>

enum { TIMING_OVERLAY_WIDTH = 320, TIMING_OVERLAY_HEIGHT = 64 };

// Shown in both eyes while set; CTRL+T toggles it.
extern int timing_overlay_on;

// The overlay's picture, allocated once at start-up; -1 when memory runs out.
int init_timing_overlay();
void exit_timing_overlay();
// CTRL+T: on or off, with its message on the information line.
void timing_overlay_toggle();

// The picture as of `now_us` (redrawn from the frame statistics at most ten times a
// second): two lines of figures and the last frames' times as bars against the
// headset's budget of 1000 / refresh_hz ms. Null before init_timing_overlay.
const uint8_t *timing_overlay_image(uint64_t now_us, double refresh_hz);
