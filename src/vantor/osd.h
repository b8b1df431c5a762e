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

// The headset's opaque pages: the same pages, every line in double height,
// PANEL_WIDTH texels wide and help_panel_height[i] high, with a line at the
// bottom naming how to go on. Built by init_help_panels after the pages.
enum {
    PANEL_WIDTH = 640,
    PANEL_COLUMNS = 80,
    PANEL_TEXT_ROW = 16, // texels per text row
    PANEL_MAX_HEIGHT = 768,
};
extern uint8_t *help_panel[3];
extern int help_panel_height[3];
// The recentring prompt, a strip like the information line.
extern uint8_t *prompt_osd;
// 0, or -1 when a buffer cannot be had; exit_help_panels frees them (any state).
int init_help_panels();
void exit_help_panels();

// The prompt to recentre: shown from osd_prompt_start until the first recentre
// or 500 emulated vertical blanks (10 s of play) have passed.
void osd_prompt_start();
void osd_prompt_recentred();
void osd_prompt_vblank();
int osd_prompt_shown();

// The texts of the help pages, the line under each page in the headset and the prompt.
extern const char *const help_footer_text;
extern const char *const recentre_prompt_text;
extern const char *const keyboard_help_text;
extern const char *const controller_help_text;
