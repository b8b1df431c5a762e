// The virtual keyboard floating below the observer: built once, hit by the right
// hand's pointer ray, drawn into each eye.
#pragma once

#include "keycodes.h"

enum {
    VR_KEYBOARD_MAX_KEYS = 128,
    VR_KEYBOARD_MAX_LINES = 32, // label segments per key
    VR_KEYBOARD_KEYS = 71,      // keys of the layout
    VR_KEYBOARD_MODIFIERS = 3,  // SHIFT, CTRL and ALT, when added
};

// One key: its cap as eight corners, its label as line segments, its hit
// rectangle. Coordinates in scene units of the eye space (x right, y up, -z
// ahead), except the margins, which are in keyboard space before the tilt.
struct key_def {
    char key; // the token character (for a labelled special key its second one)
    int fkey; // 1 for a labelled special key (ESC, F1..F10, HELP, RETURN)
    double margin_left, margin_right, margin_front, margin_back;
    double left_top_front_x, left_top_front_y, left_top_front_z;
    double right_top_front_x, right_top_front_y, right_top_front_z;
    double left_top_back_x, left_top_back_y, left_top_back_z;
    double right_top_back_x, right_top_back_y, right_top_back_z;
    double left_bottom_front_x, left_bottom_front_y, left_bottom_front_z;
    double right_bottom_front_x, right_bottom_front_y, right_bottom_front_z;
    double left_bottom_back_x, left_bottom_back_y, left_bottom_back_z;
    double right_bottom_back_x, right_bottom_back_y, right_bottom_back_z;
    double x1[VR_KEYBOARD_MAX_LINES], y1[VR_KEYBOARD_MAX_LINES], z1[VR_KEYBOARD_MAX_LINES];
    double x2[VR_KEYBOARD_MAX_LINES], y2[VR_KEYBOARD_MAX_LINES], z2[VR_KEYBOARD_MAX_LINES];
    int lines;
};

struct keyboard_def {
    key_def key[VR_KEYBOARD_MAX_KEYS];
    int keys;
};

// Builds the keyboard with its reference point keyboard_height units above (a
// negative value: below) and keyboard_distance units in front of the observer
// origin. 0, or -22 after reporting a table error.
int init_vr_keyboard(double keyboard_height, double keyboard_distance);

// One pointer ray from the right hand (scene units, yaw and pitch in radians):
// 1 when it meets the keyboard area, which is then shown, else 0. *key gets
// the code of the key under the ray; it is left alone when no key is hit.
int handle_vr_keyboard(double pointer_x, double pointer_y, double pointer_z, double pointer_yaw,
                       double pointer_pitch, enum keycode *key);

// Draws the keyboard, the highlighted key and the pointer's star marker into the
// current eye, far keys first as seen from the eye's position.
void render_vr_keyboard(double camera_x, double camera_y);

// Adds SHIFT, CTRL and ALT keys beside the space bar (codes KEYCODE_LSHIFT,
// KEYCODE_LCTRL, KEYCODE_LALT), once, after init_vr_keyboard: 0, or -22.
int vr_keyboard_add_modifiers();
// Shows a modifier key lit (held for the next key) or not.
void vr_keyboard_hold(enum keycode code, int held);
int vr_keyboard_held(enum keycode code);
// 1 draws the pointer ray from the hand to its hit point with the keyboard.
void vr_keyboard_set_ray(int on);

// For tests: the same building from other tables (layout rows ending with a
// null entry, glyphs ending with key 0), so that their errors can be seen.
struct key_font {
    char key;
    const char *font; // polylines over the 5 x 5 grid 'a'..'y', separated by spaces
};
int vr_keyboard_build(double keyboard_height, double keyboard_distance, const char *const *layout,
                      const key_font *font);
// The built keys, the key under the pointer (-1 for none), whether the
// last ray hit the keyboard area and where.
const keyboard_def *vr_keyboard_keys();
int vr_keyboard_highlight();
int vr_keyboard_pointer(double *x, double *y, double *z);
// The code of key k in building order, KEYCODE_UNDEFINED past the table.
enum keycode vr_keyboard_code(int k);
