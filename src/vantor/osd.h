// The information line and the help pages.
#pragma once

#include <cstdint>

// 0 = no help page shown, n = help_osd[n - 1]: 1 the splash, 2 the keyboard help,
// 3 the controller help, 4 the host's keys; in the headset n = help_panel[n - 1].
// The program starts on the splash.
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

// The headset's opaque pages: the same pages, every line in double height, each
// page small enough at the text scale to lie within 25 degrees above and below
// and 35 left and right of the view centre (PANEL_HALF_*_TAN, with room for the
// other eye), a text split over as many pages as it needs, with a line at the
// bottom naming how to go on. Built by init_help_panels after the pages.
enum {
    PANEL_WIDTH = 640,
    PANEL_COLUMNS = 80,
    PANEL_TEXT_ROW = 16, // texels per text row
    PANEL_MAX_ROWS = 48,
    PANEL_MAX_HEIGHT = PANEL_MAX_ROWS * PANEL_TEXT_ROW,
    HELP_PANELS_MAX = 160,
    PROMPT_MAX_ROWS = 4,
};
// Tangent of the view a 16-texel text row spans at text scale 1 (17 pixels of the
// simulated headset's 500 a unit), and the half box a page stays inside.
constexpr double PANEL_ROW_TAN = 0.034;
constexpr double PANEL_HALF_WIDTH_TAN = 0.63;  // 32.2 degrees; the right eye sees it 2.5 units aside
constexpr double PANEL_HALF_HEIGHT_TAN = 0.45; // 24.2 degrees
extern uint8_t *help_panel[HELP_PANELS_MAX];
extern int help_panel_width[HELP_PANELS_MAX];
extern int help_panel_height[HELP_PANELS_MAX];
extern int help_panels;
// The help_view of the first page of the keyboard help, the controller help and
// the "Host keys" page.
extern int help_panel_first[3];
// The recentring prompt, a strip like the information line, in as many rows as
// the text scale needs: prompt_panel_width x prompt_panel_height of its texels.
extern uint8_t *prompt_osd;
extern int prompt_panel_width, prompt_panel_height;
// The information line in the headset: info_panel_width x info_panel_height texels
// of a buffer INFO_WIDTH wide (one row, or two when it does not fit the box).
enum { INFO_PANEL_ROWS = 2 };
extern uint8_t *info_panel;
extern int info_panel_width, info_panel_height;
constexpr uint8_t INFO_RED[3] = {230, 40, 40};
// 0, or -1 when a buffer cannot be had; exit_help_panels frees them (any state).
int init_help_panels();
// The pages anew for another text scale (nothing happens for the same scale).
int help_panels_for_scale(double text_scale);
void exit_help_panels();
// Pages toggle_help steps through: the headset's pages, or the flat ones at text scale 0.
int help_page_count();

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
// The "Host keys" page's text, made from the shortcut table.
const char *host_keys_help_text();
