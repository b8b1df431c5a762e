// The settings menu in the headset: opened with CTRL+M or the left controller's
// menu button, shown where a help page would be, worked with the pointer ray and
// the trigger or the cursor keys and RETURN. Its rows are options of the option
// list (config.h), so their words, ranges and setters are the command line's; a
// change takes effect at once, is shown on the information line and remembered.
#pragma once

#include "keycodes.h"
#include "libopengl/opengl_panel.h"

#include <cstdint>

// 1 while the menu is open (the game is paused then, as on the help pages).
int settings_menu_shown();
// CTRL+M: opens the menu, or closes it when open.
void settings_menu_toggle();
void settings_menu_close();

// Every key of the host keyboard (down 1, up 0). While the menu is open it takes
// every press: UP and DOWN move the cursor, RIGHT, RETURN or SPACE choose the next
// value (or run the row), LEFT the previous one, ESCAPE or PAUSE close; and the
// releases of the keys it took, also after it closed. 1 when the menu took it.
int settings_menu_key(int down, enum keycode key);

// The hand controllers of one pass, as vr_controls read them.
struct settings_menu_input {
    int menu;         // the left controller's menu button
    int trigger;      // the pointing hand's trigger
    int select, back; // A or X, B or Y
    double stick_x, stick_y;
    double pointer[3]; // where the pointer ray starts, and where it points
    double pointer_yaw, pointer_pitch;
    int pointer_tracked; // 0: the hand is not tracked (its pose is the head's)
};
// Once a pass: the menu button opens or closes the menu; while it is open the ray
// of a tracked hand moves the cursor to each row it comes to, the trigger (or A/X)
// changes the row it points at (else the cursor's),
// the stick moves the cursor (up, down) and the value (left, right), B/Y close.
// 1 when the menu was or is open in this pass: the controllers then act on nothing else.
int settings_menu_controls(const settings_menu_input *in);

// The menu's picture at this text scale, rebuilt when a value, the cursor or the
// scale changed: width x height RGBA texels at most PANEL_WIDTH x
// PANEL_MAX_HEIGHT (osd.h), in the help pages' colours and rows, small enough to
// stay inside the pages' box. Null when it is closed or no memory could be had.
const uint8_t *settings_menu_image(double text_scale, int *width, int *height);
// Where the loop placed the picture this frame (the ray's hit test uses it).
void settings_menu_placed(const panel_place *place);
// In each eye, after the panels: the pointer ray from the hand to where it meets the
// menu, as the virtual keyboard's ray is drawn (with --pointer-ray on, a tracked
// hand and a ray that meets the picture); nothing otherwise.
void settings_menu_draw_ray();

// The rows: their count, a row's label, the option it sets (long name without
// dashes, null for "calibrate height" and "close"), the row of an option (-1:
// none), and the cursor.
int settings_menu_rows();
const char *settings_menu_label(int row);
const char *settings_menu_option(int row);
int settings_menu_row_of(const char *option);
int settings_menu_cursor();
// The centre of a row as last placed, in the eyes' space (for tests that point
// at it). 0, or -1 when the row is not on the picture.
int settings_menu_row_point(int row, double point[3]);

// Closed, the cursor on the first row. exit_settings_menu also frees the picture.
void reset_settings_menu();
void exit_settings_menu();
