// The timing overlay in the headset: frame rates, frame times and a frame-time graph.
#pragma once

#include <cstdint>

// Four double-height text rows (16 texels each, as the other panels' text, so
// that --text-scale sizes them alike) over a graph of 30 rows.
enum { TIMING_OVERLAY_WIDTH = 320, TIMING_OVERLAY_HEIGHT = 97 };

// Shown in both eyes while set; CTRL+T toggles it.
extern int timing_overlay_on;

// The overlay's picture, allocated once at start-up; -1 when memory runs out.
int init_timing_overlay();
void exit_timing_overlay();
// CTRL+T: on or off, with its message on the information line.
void timing_overlay_toggle();

// The opaque picture as of `now_us` (looked at from the frame statistics at most ten
// times a second, redrawn only when its figures changed): the headset's and the
// game's rates, the frame time's p50 and p99, where a frame's time goes (the last
// second's mean per stage), and the last frames' times as bars against the
// headset's budget of 1000 / refresh_hz ms. Null before init_timing_overlay.
const uint8_t *timing_overlay_image(uint64_t now_us, double refresh_hz);
// How many times the picture was redrawn since init_timing_overlay.
int timing_overlay_redraws();
