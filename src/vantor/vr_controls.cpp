// The hand controllers: help, observer reset, fire and typed keys, the right
// stick as joystick or walking and turning, the left stick as speed level.
#include "vr_controls.h"

#include "config.h"
#include "osd.h"
#include "replay.h"
#include "settings_menu.h"
#include "toggles.h"
#include "shortcuts.h"
#include "vantor2.h"
#include "libjoystick/joystick.h"
#include "libkeyboard/keyboard.h"
#include "libovr/hmd_controller.h"
#include "libovr/keyboard.h"
#include "libovr/ovr.h"
#include "libsdl/sdl.h"

#include <cmath>
#include <cstdio>
#include <utility>

int thrust_last;
int keyboard_on;

namespace {

const double PI = 3.141592653589793;
const double DEAD_ZONE = 0.3;    // of the right stick, per axis and as a radius
const double WALK_SPEED = 40.0;  // guest units over the four steps at full deflection
const double SPEED_ZONE = 0.1;   // of the left stick
const double SPEED_STEP = 150.0; // stick-milliseconds per speed level
const int ESCAPE = -99;

int button_a_last, button_b_last, button_x_last, button_y_last;
uint32_t recentre_held_since; // ticks when B or Y went down
int recentre_holding;         // 1 while held and the height not yet calibrated
int button_left_trigger_last, button_right_trigger_last, button_left_thumb_last;
int joystick_set_x_last, joystick_set_y_last;
keycode vr_key, vr_key_pressed;
int we_walk, we_rotate;
uint32_t last_time, current_time;
double increment;
double inc_count;

// Comfort settings (vr_controls_set_comfort; reset_vr_controls takes the options'
// start values) and what they keep between passes.
int smooth_turn;
double snap_angle;   // radians
double smooth_speed; // radians a second at full deflection
int sticky_modifiers;
int left_handed;          // the left hand points, types, fires, walks and turns
int haptics = 1;          // pulses in that hand
double turn_base, turned; // heading when the smooth turn began, turned since
uint32_t turn_time;       // ticks of the last smooth-turn step
double turn_rate;         // radians a second turned by the last pass
double head_yaw_last, head_pitch_last;
// Modifiers latched on the virtual keyboard for the next key, and those that
// went down with the key now held (released with it).
int latch_shift, latch_ctrl, latch_alt;
int down_shift, down_ctrl, down_alt;

int help_is_shown() { return help_view != 0; }

vr_controls_calls calls = vr_controls_default_calls();

// The hand that points, types, fires, walks and turns: 0 left, 1 right.
int main_hand() { return left_handed ? 0 : 1; }

void pulse(double amplitude, double seconds)
{
    if (haptics && calls.vibrate)
        calls.vibrate(main_hand(), amplitude, seconds);
}

int pressed(int now, int last) { return now == 1 && last == 0; }
int released(int now, int last) { return now == 0 && last == 1; }

void stroke(keycode key)
{
    calls.set_amiga_key(key, 1);
    calls.set_amiga_key(key, 0);
}

// The game's key for a speed level: digits forward (0 fastest), F1..F10 backward,
// space stops, escape leaves the craft.
keycode level_key(int level)
{
    if (level == 10)
        return KEYCODE_0;
    if (level >= 1 && level <= 9)
        return (keycode)(KEYCODE_0 + level);
    if (level == 0)
        return KEYCODE_SPACE;
    if (level >= -9 && level <= -1)
        return (keycode)(KEYCODE_F1 - level - 1);
    if (level == -10)
        return KEYCODE_F10;
    return KEYCODE_ESCAPE;
}

int is_modifier(keycode key) { return key == KEYCODE_LSHIFT || key == KEYCODE_LCTRL || key == KEYCODE_LALT; }

void show_latches()
{
    if (!calls.keyboard_hold)
        return;
    calls.keyboard_hold(KEYCODE_LSHIFT, latch_shift);
    calls.keyboard_hold(KEYCODE_LCTRL, latch_ctrl);
    calls.keyboard_hold(KEYCODE_LALT, latch_alt);
}

// A modifier typed on the virtual keyboard is held for the next key (typed
// again, it is let go).
void latch(keycode key)
{
    int *l = key == KEYCODE_LSHIFT ? &latch_shift : key == KEYCODE_LCTRL ? &latch_ctrl : &latch_alt;
    *l = !*l;
    show_latches();
}

// A key from the virtual keyboard, with the latched modifiers: CTRL makes it the
// host's shortcut (as CTRL on the real keyboard does), SHIFT and ALT go down on
// the emulated keyboard before it.
void press_typed(keycode key)
{
    down_shift = latch_shift;
    down_ctrl = latch_ctrl && calls.host_key;
    down_alt = latch_alt;
    latch_shift = latch_ctrl = latch_alt = 0;
    show_latches();
    if (down_ctrl) {
        calls.host_key(1, KEYCODE_LCTRL);
        calls.host_key(1, key);
        return;
    }
    if (down_shift)
        calls.set_amiga_key(KEYCODE_LSHIFT, 1);
    if (down_alt)
        calls.set_amiga_key(KEYCODE_LALT, 1);
    calls.set_amiga_key(key, 1);
}

void release_trigger()
{
    calls.set_joystick(-1, -1, -1, -1, 0);
    if (vr_key_pressed != KEYCODE_UNDEFINED) {
        if (down_ctrl) {
            calls.host_key(0, vr_key_pressed);
            calls.host_key(0, KEYCODE_LCTRL);
        } else {
            calls.set_amiga_key(vr_key_pressed, 0);
            if (down_alt)
                calls.set_amiga_key(KEYCODE_LALT, 0);
            if (down_shift)
                calls.set_amiga_key(KEYCODE_LSHIFT, 0);
        }
        down_shift = down_ctrl = down_alt = 0;
        vr_key_pressed = KEYCODE_UNDEFINED;
    }
}

// Right stick outside walking: the joystick with a dead zone, the game's up/down
// step scaled by the vertical deflection.
void joystick_emulation(double x, double y, int *set_x, int *set_y)
{
    if (x > DEAD_ZONE) {
        calls.set_joystick(0, 1, -1, -1, -1);
        *set_x = 1;
    } else if (x < -DEAD_ZONE) {
        calls.set_joystick(1, 0, -1, -1, -1);
        *set_x = 1;
    }
    if (y > DEAD_ZONE) {
        calls.set_joystick(-1, -1, 1, 0, -1);
        *set_y = 1;
    } else if (y < -DEAD_ZONE) {
        calls.set_joystick(-1, -1, 0, 1, -1);
        *set_y = 1;
    }
    if (*set_x || *set_y)
        calls.vr_move(0, nullptr, nullptr, 256, (int)(fabs(y) * 256.0 - 0.4285714285714286 + 0.5));
}

// Smooth turning: while the stick is held sideways the heading turns at the
// speed scaled by the deflection past the dead zone, measured from the heading
// the turn began at (the game takes it over only once a frame).
void smooth_turning(double x, double r)
{
    uint32_t now = calls.ticks_sdl();
    if (we_rotate == 1) {
        double roll, pitch, yaw;
        calls.get_orientation(&roll, &pitch, &yaw);
        turn_base = yaw;
        turned = 0.0;
        turn_time = now;
        we_rotate = 2;
    }
    double seconds = (double)(uint32_t)(now - turn_time) / 1000.0;
    if (seconds > 0.1)
        seconds = 0.1; // a stalled pass does not throw the view round
    turn_time = now;
    double deflection = ((r < 1.0 ? r : 1.0) - DEAD_ZONE) / (1.0 - DEAD_ZONE);
    double step = smooth_speed * deflection * seconds;
    turned += x > 0 ? -step : step;
    turn_rate = seconds > 0.0 ? step / seconds : smooth_speed * deflection;
    calls.set_orientation(turn_base + turned);
}

// Right stick while walking: forward and back walk in the stick's direction,
// sideways flicks turn by the snap angle.
void walking(double x, double y, int *set_y)
{
    double r = sqrt(x * x + y * y);
    if (we_walk == 0 && we_rotate == 0) {
        if (fabs(y) > fabs(x) && r > DEAD_ZONE)
            we_walk = 1;
        if (fabs(x) > fabs(y) && r > DEAD_ZONE)
            we_rotate = 1;
    } else if (we_walk == 1 && r < DEAD_ZONE) {
        we_walk = 0;
        calls.set_joystick(-1, -1, 0, 0, -1);
        calls.reset_joystick();
    } else if (we_rotate != 0 && r < DEAD_ZONE) {
        we_rotate = 0;
    }

    if (we_walk == 1) {
        double speed = ((r < 1.0 ? r : 1.0) - DEAD_ZONE) / (1.0 - DEAD_ZONE) * WALK_SPEED;
        double dir = atan2(x, y);
        if (dir > PI / 2 || dir < -PI / 2)
            calls.set_joystick(-1, -1, 0, 1, -1);
        else
            calls.set_joystick(-1, -1, 1, 0, -1);
        *set_y = 1;
        double roll, pitch, yaw;
        calls.get_orientation(&roll, &pitch, &yaw);
        double a = yaw - dir + PI;
        double east = sin(a) * speed, north = -cos(a) * speed;
        // Rounded cumulatively, so that the four steps add up to the whole.
        int32_t e[4], n[4], e_sum = 0, n_sum = 0;
        for (int i = 0; i < 4; i++) {
            double f = 0.25 * (i + 1);
            int32_t e_to = (int32_t)(east * f + 0.5), n_to = (int32_t)(north * f + 0.5);
            e[i] = e_to - e_sum;
            n[i] = n_to - n_sum;
            e_sum = e_to;
            n_sum = n_to;
        }
        calls.vr_move(1, e, n, 256, 256);
    }

    if (we_rotate == 1 && !smooth_turn) {
        double roll, pitch, yaw;
        calls.get_orientation(&roll, &pitch, &yaw);
        calls.set_orientation(x > 0 ? yaw - snap_angle : yaw + snap_angle);
        we_rotate = 2;
        pulse(HAPTIC_TURN_AMPLITUDE, HAPTIC_TURN_SECONDS);
    } else if (we_rotate != 0 && smooth_turn) {
        smooth_turning(x, r);
    }
}

// Left controller: stick click toggles escape, trigger stops, stick y steps the level.
int speed_level(int thrust, int left_thumb, int left_trigger, double ly)
{
    if (pressed(left_thumb, button_left_thumb_last))
        thrust = thrust_last == ESCAPE ? 0 : ESCAPE;
    if (pressed(left_trigger, button_left_trigger_last))
        thrust = 0;
    if (ly > SPEED_ZONE)
        increment = (ly - SPEED_ZONE) / (1.0 - SPEED_ZONE);
    else if (ly < -SPEED_ZONE)
        increment = (ly + SPEED_ZONE) / (1.0 - SPEED_ZONE);
    else
        increment = 0.0;
    current_time = calls.ticks_sdl();
    if (increment != 0.0) {
        inc_count += (double)(uint32_t)(current_time - last_time) * increment;
        if (thrust == ESCAPE)
            thrust = 0;
        if (inc_count > SPEED_STEP && thrust >= -10 && thrust <= 9) {
            thrust++;
            inc_count = 0.0;
        }
        if (inc_count < -SPEED_STEP && thrust >= -9 && thrust <= 10) {
            thrust--;
            inc_count = 0.0;
        }
    } else {
        inc_count = 0.0;
    }
    last_time = current_time;
    return thrust;
}

// A pass the settings menu took: what was held is let go as on a help page, and
// the buttons' states are kept so that nothing acts on them when it closes.
void menu_pass(int a, int b, int x, int y, int left_trigger, int right_trigger, int left_thumb)
{
    if (joystick_set_x_last == 1)
        calls.set_joystick(0, 0, -1, -1, -1);
    if (joystick_set_y_last == 1)
        calls.set_joystick(-1, -1, 0, 0, -1);
    if (released(right_trigger, button_right_trigger_last))
        release_trigger();
    button_a_last = a;
    button_b_last = b;
    button_x_last = x;
    button_y_last = y;
    recentre_holding = 0;
    button_left_trigger_last = left_trigger;
    button_right_trigger_last = right_trigger;
    button_left_thumb_last = left_thumb;
    joystick_set_x_last = joystick_set_y_last = 0;
    vr_key = KEYCODE_UNDEFINED;
    keyboard_on = 0;
}

} // namespace

// A pulse in the headset's controller of that hand and, with a game controller as the
// hands (--touch-from-controller), a rumble on that hand's side of it.
static int vibrate_hands(int hand, double amplitude, double seconds)
{
    hmd_controller_rumble(hand, amplitude, seconds);
    return vibrate_ovr(hand, amplitude, seconds);
}

vr_controls_calls vr_controls_default_calls()
{
    vr_controls_calls c;
    c.get_poses_ovr = get_poses_ovr;
    c.reset_observer_ovr = reset_observer_ovr;
    c.handle_vr_keyboard = handle_vr_keyboard;
    // The guest's inputs pass the recorder (replay.h).
    c.set_joystick = replay_input_joystick;
    c.reset_joystick = replay_input_reset_joystick;
    c.set_amiga_key = replay_input_key;
    c.get_orientation = vantor_get_orientation;
    c.set_orientation = replay_input_orientation;
    c.vr_move = replay_input_move;
    c.get_info_walking = vantor_get_info_walking;
    c.osd_info = osd_info;
    c.toggle_help = toggle_help;
    c.help_shown = help_is_shown;
    c.ticks_sdl = ticks_sdl;
    c.poll_hands = hmd_controller_poll;
    c.host_key = keyboard_sdl;
    c.keyboard_hold = vr_keyboard_hold;
    c.recentred = osd_prompt_recentred;
    c.calibrate_height = vr_controls_calibrate_height;
    c.settings_menu = settings_menu_controls;
    c.pointer_hand = set_pointer_hand_ovr;
    c.vibrate = vibrate_hands;
    return c;
}

void vr_controls_calibrate_height()
{
    double level = calibrate_height_ovr();
    config_eye_level = level;
    // The calibrated level is the eye height seated too: no lift on top.
    set_play_space_ovr(config_world_scale, 0.0);
    char value[24];
    snprintf(value, sizeof value, "%.2f m", level);
    osd_info("eye height", value);
    toggles_save_changes();
}

void vr_controls_set_calls(const vr_controls_calls *c) { calls = c ? *c : vr_controls_default_calls(); }

void reset_vr_controls()
{
    button_a_last = button_b_last = button_x_last = button_y_last = 0;
    recentre_held_since = 0;
    recentre_holding = 0;
    button_left_trigger_last = button_right_trigger_last = button_left_thumb_last = 0;
    thrust_last = 0;
    joystick_set_x_last = joystick_set_y_last = 0;
    keyboard_on = 0;
    vr_key = vr_key_pressed = KEYCODE_UNDEFINED;
    we_walk = we_rotate = 0;
    last_time = current_time = 0;
    increment = inc_count = 0.0;
    turn_base = turned = turn_rate = 0.0;
    turn_time = 0;
    head_yaw_last = head_pitch_last = 0.0;
    latch_shift = latch_ctrl = latch_alt = 0;
    down_shift = down_ctrl = down_alt = 0;
    const double degrees = PI / 180.0;
    vr_controls_set_comfort((int)config_option_start("turn"), config_option_start("snap-angle") * degrees,
                            config_option_start("smooth-turn-speed") * degrees,
                            (int)config_option_start("vr-modifiers"));
    vr_controls_set_hands((int)config_option_start("dominant-hand"), (int)config_option_start("haptics"));
}

void vr_controls_set_hands(int left, int pulses)
{
    left_handed = left ? 1 : 0;
    haptics = pulses ? 1 : 0;
}

void vr_controls_menu_pulse() { pulse(HAPTIC_MENU_AMPLITUDE, HAPTIC_MENU_SECONDS); }

void vr_controls_set_comfort(int smooth, double snap_angle_radians, double smooth_speed_radians, int sticky)
{
    smooth_turn = smooth ? 1 : 0;
    snap_angle = snap_angle_radians;
    smooth_speed = smooth_speed_radians;
    sticky_modifiers = sticky ? 1 : 0;
}

double vr_controls_turn_rate() { return turn_rate; }

void vr_controls_head(double *yaw, double *pitch)
{
    *yaw = head_yaw_last;
    *pitch = head_pitch_last;
}

void vr_controls_latches(int *shift, int *ctrl, int *alt)
{
    *shift = latch_shift;
    *ctrl = latch_ctrl;
    *alt = latch_alt;
}

void vr_controls_walk_state(int *walk, int *rotate)
{
    *walk = we_walk;
    *rotate = we_rotate;
}

keycode vr_controls_key_pressed() { return vr_key_pressed; }

void handle_vr_poses()
{
    int button_a = 0, button_b = 0, button_x = 0, button_y = 0, button_menu = 0;
    int button_left_trigger = 0, button_right_trigger = 0, button_left_thumb = 0, button_right_thumb = 0;
    double hand_right_x = 0, hand_right_y = 0, hand_right_z = 0;
    double hand_right_yaw = 0, hand_right_pitch = 0, hand_right_roll = 0;
    double stick_left_x = 0, stick_left_y = 0, stick_right_x = 0, stick_right_y = 0;
    double head_yaw = 0, head_pitch = 0, head_roll = 0;
    int thrust = thrust_last;
    int joystick_set_x = 0, joystick_set_y = 0;
    turn_rate = 0.0;
    if (calls.poll_hands)
        calls.poll_hands();
    if (calls.pointer_hand)
        calls.pointer_hand(main_hand());
    calls.get_poses_ovr(&button_a, &button_b, &button_x, &button_y, &button_menu, &button_left_trigger,
                        &button_right_trigger, &button_left_thumb, &button_right_thumb, &hand_right_x,
                        &hand_right_y, &hand_right_z, &hand_right_yaw, &hand_right_pitch, &hand_right_roll,
                        &stick_left_x, &stick_left_y, &stick_right_x, &stick_right_y, &head_yaw, &head_pitch,
                        &head_roll);

    if (left_handed) {
        // The hands' roles change over: what the right trigger, stick and its click
        // do comes from the left hand, and the other way round (the pose is the
        // pointer hand's already).
        std::swap(button_left_trigger, button_right_trigger);
        std::swap(button_left_thumb, button_right_thumb);
        std::swap(stick_left_x, stick_right_x);
        std::swap(stick_left_y, stick_right_y);
    }
    head_yaw_last = head_yaw;
    head_pitch_last = head_pitch;
    // The menu button opens the settings menu; while it is open it has the controls.
    settings_menu_input menu = {button_menu,
                                button_right_trigger,
                                button_a || button_x,
                                button_b || button_y,
                                stick_right_x,
                                stick_right_y,
                                {hand_right_x, hand_right_y, hand_right_z},
                                hand_right_yaw,
                                hand_right_pitch,
                                // an untracked hand is given the head's pose
                                hand_right_yaw != head_yaw || hand_right_pitch != head_pitch ||
                                    hand_right_roll != head_roll};
    if (calls.settings_menu && calls.settings_menu(&menu)) {
        menu_pass(button_a, button_b, button_x, button_y, button_left_trigger, button_right_trigger,
                  button_left_thumb);
        return;
    }
    if (pressed(button_a, button_a_last))
        calls.toggle_help();
    if (pressed(button_b, button_b_last)) {
        calls.reset_observer_ovr();
        calls.osd_info("", "reset observer");
        if (calls.recentred)
            calls.recentred();
    }
    if (pressed(button_x, button_x_last))
        calls.toggle_help();
    if (pressed(button_y, button_y_last)) {
        calls.reset_observer_ovr();
        calls.osd_info("", "reset observer");
        if (calls.recentred)
            calls.recentred();
    }
    // Held on for 2 s (either of the two): the height as well.
    int recentre_down = button_b == 1 || button_y == 1;
    uint32_t now = calls.ticks_sdl();
    if (pressed(button_b, button_b_last) || pressed(button_y, button_y_last)) {
        recentre_held_since = now;
        recentre_holding = 1;
    } else if (!recentre_down) {
        recentre_holding = 0;
    } else if (recentre_holding && (uint32_t)(now - recentre_held_since) >= HEIGHT_HOLD_MS) {
        recentre_holding = 0;
        if (calls.calibrate_height)
            calls.calibrate_height();
    }

    if (calls.help_shown()) {
        // Nothing acts while help is shown, but what was held before is let go:
        // the directions at once, fire and a typed key when the trigger is released.
        if (joystick_set_x_last == 1)
            calls.set_joystick(0, 0, -1, -1, -1);
        if (joystick_set_y_last == 1)
            calls.set_joystick(-1, -1, 0, 0, -1);
        if (released(button_right_trigger, button_right_trigger_last))
            release_trigger();
    } else {
        if (pressed(button_right_trigger, button_right_trigger_last)) {
            if (keyboard_on) {
                if (vr_key != KEYCODE_UNDEFINED && sticky_modifiers && is_modifier(vr_key)) {
                    latch(vr_key);
                    pulse(HAPTIC_KEY_AMPLITUDE, HAPTIC_KEY_SECONDS);
                } else if (vr_key != KEYCODE_UNDEFINED) {
                    vr_key_pressed = vr_key;
                    if (sticky_modifiers)
                        press_typed(vr_key);
                    else
                        calls.set_amiga_key(vr_key, 1);
                    thrust = 0;
                    pulse(HAPTIC_KEY_AMPLITUDE, HAPTIC_KEY_SECONDS);
                }
            } else {
                calls.set_joystick(-1, -1, -1, -1, 1);
                pulse(HAPTIC_FIRE_AMPLITUDE, HAPTIC_FIRE_SECONDS);
            }
        } else if (released(button_right_trigger, button_right_trigger_last)) {
            release_trigger();
        }

        calls.vr_move(0, nullptr, nullptr, 256, 256);
        if (calls.get_info_walking() == 0)
            joystick_emulation(stick_right_x, stick_right_y, &joystick_set_x, &joystick_set_y);
        else
            walking(stick_right_x, stick_right_y, &joystick_set_y);

        if (joystick_set_x_last == 1 && joystick_set_x == 0)
            calls.set_joystick(0, 0, -1, -1, -1);
        if (joystick_set_y_last == 1 && joystick_set_y == 0)
            calls.set_joystick(-1, -1, 0, 0, -1);

        thrust = speed_level(thrust, button_left_thumb, button_left_trigger, stick_left_y);
        if (thrust != thrust_last) {
            if (thrust_last == ESCAPE)
                stroke(KEYCODE_SPACE);
            stroke(level_key(thrust));
        }
    }

    button_a_last = button_a;
    button_b_last = button_b;
    button_x_last = button_x;
    button_y_last = button_y;
    button_left_trigger_last = button_left_trigger;
    button_right_trigger_last = button_right_trigger;
    button_left_thumb_last = button_left_thumb;
    thrust_last = thrust;
    joystick_set_x_last = joystick_set_x;
    joystick_set_y_last = joystick_set_y;
    vr_key = KEYCODE_UNDEFINED;
    keyboard_on = calls.handle_vr_keyboard(hand_right_x, hand_right_y, hand_right_z, hand_right_yaw,
                                           hand_right_pitch, &vr_key);
}
