// The hand controllers: buttons, triggers and sticks turned into joystick
// presses, key strokes, walking steps and turns, and the virtual keyboard's pointer.
#pragma once

#include "keycodes.h"

#include <cstdint>

struct settings_menu_input;

// Speed level sent to the game last: -10..10, or -99 while the escape sequence
// runs. Any host key clears it, so that the next level is sent again.
extern int thrust_last;
// The right hand points at the virtual keyboard (it is drawn this frame).
extern int keyboard_on;

// One pass, at the start of every pass of the main loop.
void handle_vr_poses();

// Everything a pass reaches outside this module, as plain function pointers:
// the real calls by default; tests put their own controllers, guest and clock here.
struct vr_controls_calls {
    void (*get_poses_ovr)(int *button_a, int *button_b, int *button_x, int *button_y, int *button_menu,
                          int *button_left_trigger, int *button_right_trigger, int *button_left_thumb,
                          int *button_right_thumb, double *hand_right_x, double *hand_right_y,
                          double *hand_right_z, double *hand_right_yaw, double *hand_right_pitch,
                          double *hand_right_roll, double *stick_left_x, double *stick_left_y,
                          double *stick_right_x, double *stick_right_y, double *head_yaw, double *head_pitch,
                          double *head_roll);
    void (*reset_observer_ovr)();
    int (*handle_vr_keyboard)(double pointer_x, double pointer_y, double pointer_z, double pointer_yaw,
                              double pointer_pitch, enum keycode *key);
    void (*set_joystick)(int left, int right, int up, int down, int fire);
    void (*reset_joystick)();
    void (*set_amiga_key)(enum keycode key, int down);
    void (*get_orientation)(double *roll, double *pitch, double *yaw);
    void (*set_orientation)(double yaw);
    void (*vr_move)(int override, const int32_t *east, const int32_t *north, int yaw, int pitch);
    int (*get_info_walking)();
    void (*osd_info)(const char *label, const char *value);
    void (*toggle_help)();
    int (*help_shown)();
    uint32_t (*ticks_sdl)();
    // Feeds a game controller in as the hand controllers (--touch-from-controller);
    // null when none is used.
    void (*poll_hands)();
    // The host keyboard's handler, which a virtual key typed with the latched
    // CTRL goes to (a shortcut); null: CTRL is not latched.
    void (*host_key)(int down, enum keycode key);
    // Shows a latched modifier lit on the virtual keyboard; may be null.
    void (*keyboard_hold)(enum keycode key, int held);
    // Told of every recentring from the controllers; may be null.
    void (*recentred)();
    // B or Y held for 2 s: the eye's height now becomes the game's; may be null.
    void (*calibrate_height)();
    // The settings menu (settings_menu.h): 1 when it takes this pass's controls; may be null.
    int (*settings_menu)(const settings_menu_input *in);
    // The hand (0 left, 1 right) whose pose get_poses_ovr reports as the pointer's,
    // told before each get_poses_ovr; may be null.
    void (*pointer_hand)(int hand);
    // A short pulse in a hand's controller (0 left, 1 right); may be null.
    int (*vibrate)(int hand, double amplitude, double seconds);
};
vr_controls_calls vr_controls_default_calls();
// Replaces the calls; null goes back to the defaults.
void vr_controls_set_calls(const vr_controls_calls *calls);

// Milliseconds B or Y is held before the eye height is calibrated.
constexpr uint32_t HEIGHT_HOLD_MS = 2000;
// The real calibration: the headset's, remembered, shown on the information line.
void vr_controls_calibrate_height();

// For tests: all controller state back to its start (zero), the comfort settings
// to the start values of their options.
void reset_vr_controls();
// Walking (1) and turning (0 idle, 1 due, 2 done) as the last pass left them.
void vr_controls_walk_state(int *we_walk, int *we_rotate);
// Comfort: smooth (1) or snap (0) turning while walking, the snap angle and the
// smooth speed at full deflection (radians, radians a second), and sticky
// SHIFT, CTRL and ALT keys on the virtual keyboard (1). Kept until changed.
void vr_controls_set_comfort(int smooth, double snap_angle, double smooth_speed, int sticky);
// Hands: 1 = left-handed play (the left hand points at the virtual keyboard and
// types or fires with its trigger, its stick walks, turns or steers; the right
// stick and trigger set the speed), and haptic pulses on (1) in the hand that
// types a key, fires, snap-turns or changes a value of the settings menu. Kept
// until changed (reset: right, on).
void vr_controls_set_hands(int left_handed, int haptics);
// The haptic pulses, as vr_controls_set_hands's haptics asks for them.
constexpr double HAPTIC_KEY_SECONDS = 0.02, HAPTIC_KEY_AMPLITUDE = 0.5;
constexpr double HAPTIC_FIRE_SECONDS = 0.04, HAPTIC_FIRE_AMPLITUDE = 0.8;
constexpr double HAPTIC_TURN_SECONDS = 0.03, HAPTIC_TURN_AMPLITUDE = 0.4;
constexpr double HAPTIC_MENU_SECONDS = 0.015, HAPTIC_MENU_AMPLITUDE = 0.3;
// A value the settings menu changed: a short pulse in the pointing hand (with haptics on).
void vr_controls_menu_pulse();
// Radians a second the last pass turned the player smoothly (0 without a turn).
double vr_controls_turn_rate();
// The head's yaw and pitch (radians) as the last pass read them.
void vr_controls_head(double *yaw, double *pitch);
// The modifiers latched for the next key of the virtual keyboard.
void vr_controls_latches(int *shift, int *ctrl, int *alt);
// The key held down through the virtual keyboard, 0 for none.
enum keycode vr_controls_key_pressed();
