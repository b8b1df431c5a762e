// The program's main loop without a window: its buffers, the demo guest as start-up
// prepares it, a fake clock, and a platform that shows nothing.
#pragma once

#include "vantor/loop.h"

#include <cstdint>

// Allocates the program's buffers (picture, guest RAM, stop bytes, chip shadow, sound
// ring), zeroed, and points the guest-RAM peeks and pokes at the guest RAM.
// 0, or -1 after releasing what it made.
int init_headless();
// The demo guest as the program's start-up prepares it: loaded and patched into
// guest RAM, the core reset over it, the sound started, the settings, the CPU and the
// frame-rate measure reset, no help page, no quit, the intro not skipped. 0 or -1.
int load_headless_demo();
// The loop's calls back to the program's, the sound and guest execution ended, the
// buffers freed. Safe in any state.
void exit_headless();

// The fake clock in milliseconds, as the replaced platform reports it.
uint32_t headless_clock();
void set_headless_clock(uint32_t ms);
void advance_headless_clock(uint32_t ms);
// The clock moved on by `ms`, then one pass of the main loop; what the pass returned.
int headless_pass(uint32_t ms);
// Frames presented (window swaps) since init_headless or the last headless_calls.
int headless_swaps();

// The platform's calls of the loop as tests replace them one by one.
uint32_t headless_ticks(); // the fake clock
void headless_measure();   // the frame-rate measure, taken at the fake clock

// The program's own loop calls with its platform replaced: the fake clock, no
// events, swaps counted, the frame-rate measure at the fake clock, and a headset,
// mirror and OpenGL that draw nothing. With draw_eyes 1 the headset and the eyes'
// drawing stay the program's own: only the window (mirror, picture, OSD) is replaced.
loop_calls headless_calls(int draw_eyes = 0);
