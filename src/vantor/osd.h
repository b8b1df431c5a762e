// The information line and the help pages.
#pragma once

#include <cstdint>

// 0 = no help page shown, n = help_osd[n - 1]: 1 the splash, 2 the keyboard help,
// 3 the controller help. The program starts on the splash.
extern int help_view;
// ticks_sdl() time until which the information line is shown; 0 = not shown.
extern int32_t osd_timer;

// Builds the three help pages and the information line into the application's
// buffers (help_osd, help_views, info_osd); -1 when a buffer cannot be had.
int init_help_pages();

// Shows "label: value" on the information line for 2.5 seconds.
void osd_info(const char *label, const char *value);
// Messages shown so far (a layer that goes with one message can tell when it is over).
uint32_t osd_info_count();
// Next help page: off -> 2, last -> off, otherwise the next one.
void toggle_help();
// After the line was drawn at time now: hides it once its time is over.
void osd_info_drawn(uint32_t now);

// The texts of the help pages.
extern const char *const keyboard_help_text;
extern const char *const controller_help_text;
