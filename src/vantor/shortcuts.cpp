// Host keyboard shortcuts, cursor keys and controller as joystick, window resize.
#include "shortcuts.h"

#include "app.h"
#include "config.h"
#include "loop.h"
#include "osd.h"
#include "replay.h"
#include "rewind.h"
#include "savestate.h"
#include "settings_menu.h"
#include "timing_overlay.h"
#include "toggles.h"
#include "vantor/vantor2.h"
#include "libjoystick/joystick.h"
#include "libkeyboard/keyboard.h"
#include "libovr/ovr.h"

// Turns host input into emulated keys, joystick moves and shortcuts. keyboard_sdl sorts each key
// event in a fixed order: presses with CTRL held go to shortcut, then the help pages take theirs,
// and what is left reaches the emulated keyboard or joystick. joystick_sdl reduces the
// controller's axes to presses and releases. Both end in set_joystick, with -1 for a direction the
// event does not change. The modifier flags and last axis positions carry over between calls, so
// every event, releases included, has to arrive in order.
int mission_disk;

namespace {

// Each follows the last press or release of either key of its pair.
int ctrl;
int shift;
int alt;
// The axes of the previous joystick_sdl call; a press or release is found by comparing against
// them.
double joystick_last_x;
double joystick_last_y;

const char *NOT_APPLICABLE = "not applicable";

// The same words are shown on the information line and handed to toggles_remember, so changing
// them changes both.
const char *on_off(int value) { return value ? "on" : "off"; }

// disk is the number to record, available the disk that must exist for it. Removal passes 0 and 1:
// with no disk 1 there is nothing to remove, and mission_disk stays as it was.
void insert_mission_disk(int disk, int available)
{
    if (!get_mission_disk(available, 1)) {
        osd_info("", NOT_APPLICABLE);
        return;
    }
    mission_disk = disk;
    osd_info("mission disk", disk == 0 ? "removed" : disk == 1 ? "insert 1" : "insert 2");
}

void audio_filter_toggle()
{
    config_audio_filter = !config_audio_filter;
    osd_info("audio filter", on_off(config_audio_filter));
}

void halvek_toggle()
{
    if (!config_render && !config_debug_opengl) {
        osd_info("", NOT_APPLICABLE);
    } else if (config_halvek_size == 0.5) {
        config_halvek_size = 1.0;
        config_fov = 64.0;
        osd_info("Halvek size", "normal");
    } else {
        config_halvek_size = 0.5;
        config_fov = 80.0;
        osd_info("Halvek size", "half");
    }
}

void quit_on_ctrl_c()
{
    if (config_ctrl_c)
        loop_quit(1);
}

void intro_skip()
{
    if (intro_skipped)
        osd_info("", NOT_APPLICABLE);
    else
        skip_intro();
}

void observer_reset()
{
    reset_observer_ovr();
    osd_info("", "reset observer");
    osd_prompt_recentred();
}

void render_toggle()
{
    config_render = !config_render;
    osd_info("render mode", config_render ? "OpenGL" : "original");
}

void render_speed_toggle()
{
    config_amiga_speed = !config_amiga_speed;
    osd_info("render speed", config_amiga_speed ? "original" : "fast");
}

void video_filter_toggle()
{
    config_video_filter = !config_video_filter;
    osd_info("video filter", on_off(config_video_filter));
}

void disk_remove() { insert_mission_disk(0, 1); }
void disk_1() { insert_mission_disk(1, 1); }
void disk_2() { insert_mission_disk(2, 2); }
void state_previous_slot() { savestate_pick(-1); }
void state_next_slot() { savestate_pick(1); }
void not_applicable() { osd_info("", NOT_APPLICABLE); }
// Held: time runs backwards until BACKSPACE or CTRL is let go.
void rewind_start() { rewind_hold(REWIND_KEYBOARD, 1); }

// CTRL held and one of these keys pressed; keys without a row do nothing. The
// rows with a help line are the host's own and make its "Host keys" page.
// clang-format off
constexpr host_shortcut shortcut_table[] = {
    {KEYCODE_a, "A", nullptr, audio_filter_toggle},
    {KEYCODE_b, "B", nullptr, halvek_toggle},
    {KEYCODE_c, "C", nullptr, quit_on_ctrl_c},
    {KEYCODE_h, "H", nullptr, toggle_help},
    {KEYCODE_i, "I", nullptr, intro_skip},
    {KEYCODE_m, "M", "to open or close the settings menu.", settings_menu_toggle},
    {KEYCODE_o, "O", nullptr, observer_reset},
    {KEYCODE_r, "R", nullptr, render_toggle},
    {KEYCODE_s, "S", nullptr, render_speed_toggle},
    {KEYCODE_t, "T", "to show or hide the timing overlay.", timing_overlay_toggle},
    {KEYCODE_v, "V", nullptr, video_filter_toggle},
    {KEYCODE_0, "0", nullptr, disk_remove},
    {KEYCODE_1, "1", nullptr, disk_1},
    {KEYCODE_2, "2", nullptr, disk_2},
    // Save states: the chosen slot is saved to or loaded from; F6 and F7 choose it.
    {KEYCODE_F5, "F5", "to save a state into the chosen slot.", savestate_save_slot},
    {KEYCODE_F6, "F6", "to choose the previous save-state slot.", state_previous_slot},
    {KEYCODE_F7, "F7", "to choose the next save-state slot.", state_next_slot},
    {KEYCODE_F9, "F9", "to load the state of the chosen slot.", savestate_load_slot},
    {KEYCODE_BACKSPACE, "BACKSPACE", "held to run time backwards (rewind).", rewind_start},
    {KEYCODE_KP_PLUS, "NUMPAD +", nullptr, not_applicable},
    {KEYCODE_KP_MINUS, "NUMPAD -", nullptr, not_applicable},
};
// clang-format on

void shortcut(enum keycode key)
{
    for (const host_shortcut &s : shortcut_table)
        if (s.key == key) {
            s.run();
            return;
        }
}

} // namespace

std::span<const host_shortcut> host_shortcuts() { return shortcut_table; }

namespace {

// A cursor key: with SHIFT its press goes to the emulated keyboard, otherwise it
// moves the joystick (and releases a cursor key pressed with SHIFT).
int cursor_key_pressed_only(enum keycode key, int down)
{
    if (down && shift) {
        replay_input_key(key, 1);
        return 1;
    }
    replay_input_key(key, 0);
    return 0;
}

} // namespace

void keyboard_sdl(int down, enum keycode keycode)
{
    if (keycode == KEYCODE_LCTRL || keycode == KEYCODE_RCTRL)
        ctrl = down;
    if (!down && (keycode == KEYCODE_BACKSPACE || keycode == KEYCODE_LCTRL || keycode == KEYCODE_RCTRL))
        rewind_hold(REWIND_KEYBOARD, 0);
    if (ctrl && down) {
        replay_host_key(keycode);
        shortcut(keycode);
        // The options marked remembered in the option list that the shortcut changed.
        toggles_save_changes();
        return;
    }
    // The settings menu takes every key while it is open.
    if (settings_menu_key(down, keycode))
        return;
    // The splash page goes on the first press; help pages swallow every key.
    if (help_view == 1 && down) {
        toggle_help();
        return;
    }
    if (keycode == KEYCODE_PAUSE && down) {
        toggle_help();
        return;
    }
    if (help_view != 0)
        return;

    switch (keycode) {
    case KEYCODE_LSHIFT:
    case KEYCODE_RSHIFT:
        replay_input_key(keycode, down);
        shift = down;
        break;
    case KEYCODE_LALT:
    case KEYCODE_RALT:
        replay_input_key(keycode, down);
        alt = down;
        break;
    case KEYCODE_LEFT:
        if (!cursor_key_pressed_only(keycode, down))
            replay_input_joystick(down, -1, -1, -1, -1);
        break;
    case KEYCODE_RIGHT:
        if (!cursor_key_pressed_only(keycode, down))
            replay_input_joystick(-1, down, -1, -1, -1);
        break;
    // ALT held while UP or DOWN is released keeps that direction pressed.
    case KEYCODE_UP:
        if (!cursor_key_pressed_only(keycode, down) && !(alt && !down))
            replay_input_joystick(-1, -1, down, 0, -1);
        break;
    case KEYCODE_DOWN:
        if (!cursor_key_pressed_only(keycode, down) && !(alt && !down))
            replay_input_joystick(-1, -1, 0, down, -1);
        break;
    case KEYCODE_END:
        replay_input_joystick(-1, -1, -1, -1, down);
        break;
    case KEYCODE_INSERT:
        replay_input_key(KEYCODE_HELP, down);
        break;
    default:
        thrust_last = 0;
        replay_input_key(keycode, down);
        break;
    }
}

void joystick_sdl(double x, double y, int fire)
{
    int left = -1, right = -1, up = -1, down = -1;
    if (x <= -0.5 && joystick_last_x > -0.5)
        left = 1;
    else if (x > -0.5 && joystick_last_x <= -0.5)
        left = 0;
    if (x >= 0.5 && joystick_last_x < 0.5)
        right = 1;
    else if (x < 0.5 && joystick_last_x >= 0.5)
        right = 0;
    if (y <= -0.5 && joystick_last_y > -0.5)
        up = 1;
    else if (y > -0.5 && joystick_last_y <= -0.5)
        up = 0;
    if (y >= 0.5 && joystick_last_y < 0.5)
        down = 1;
    else if (y < 0.5 && joystick_last_y >= 0.5)
        down = 0;
    replay_input_joystick(left, right, up, down, fire);
    joystick_last_x = x;
    joystick_last_y = y;
}

void resize_window(int width, int height)
{
    window_width = width;
    window_height = height;
    osd_info("", "window resized");
}

void reset_shortcuts()
{
    // With the last axes at zero, a stick already pushed counts as a new press on the next
    // joystick_sdl call.
    ctrl = shift = alt = 0;
    joystick_last_x = joystick_last_y = 0.0;
    mission_disk = 0;
    thrust_last = 0;
}
