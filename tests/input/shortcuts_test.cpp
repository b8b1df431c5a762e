// Host shortcuts, help-page key rules, cursor keys and controller as joystick.
#include "libjoystick/joystick.h"
#include "chip_registers.h"
#include "libkeyboard/keyboard.h"
#include "vantor/app.h"
#include "vantor/config.h"
#include "vantor/loop.h"
#include "vantor/osd.h"
#include "vantor/replay.h"
#include "vantor/savestate.h"
#include "vantor/settings_menu.h"
#include "vantor/shortcuts.h"
#include "vantor/timing_overlay.h"
#include "vantor/toggles.h"
#include "vantor/vantor2.h"
#include "libovr/ovr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Stand-ins for the modules around the shortcuts, recording what they were asked.
int help_view;
// The last help page. toggle_help goes from here back to 0, the game.
int help_views = 3;
int intro_skipped;
namespace {
// The last argument given to loop_quit; SetUp puts it back to 0.
int quit;
}
void loop_quit(int end) { quit = end; }
int window_width;
int window_height;
int thrust_last; // the hand controllers' speed level

namespace {
// Each message is stored as label|value, so one without a label starts with the bar, as in "|not
// applicable".
std::vector<std::string> osd;
std::vector<std::string> remembered;
// SetUp zeroes the first three counters. The row for O zeroes prompts_hidden itself.
int toggles, intro_skips, observer_resets, prompts_hidden;
std::vector<std::string> state_calls;
// Indexed by disk number, so 1 and 2 are the disks and index 0 stands for none.
bool disk_exists[3];
// Only its address matters: it is the non-null answer for a disk that exists.
uint8_t disk_entry[1];
} // namespace

void osd_info(const char *label, const char *value) { osd.push_back(std::string(label) + "|" + value); }
void toggles_remember(const char *option, const char *value)
{
    remembered.push_back(std::string(option) + "=" + value);
}
// As the remembered settings do it: the changed options of the list, each remembered.
void toggles_save_changes() { config_remembered_changes(toggles_remember); }
// Steps 0 to 2, 2 to 3 and 3 back to 0. The splash, 1, also goes on to 2 and is never returned to.
void toggle_help()
{
    toggles++;
    help_view = help_view == 0 ? 2 : help_view == help_views ? 0 : help_view + 1;
}
void skip_intro()
{
    intro_skips++;
    intro_skipped = 1;
}
void reset_observer_ovr() { observer_resets++; }
void savestate_save_slot() { state_calls.push_back("save"); }
void savestate_load_slot() { state_calls.push_back("load"); }
// Only the sign of the step is recorded; 0 would count as next.
void savestate_pick(int step) { state_calls.push_back(step < 0 ? "previous" : "next"); }
// The recorder passes every input on while nothing is recorded or played back.
void replay_input_key(enum keycode key, int down) { set_amiga_key(key, down); }
void replay_input_joystick(int left, int right, int up, int down, int fire)
{
    // Arguments of -1 go through unchanged; they leave that direction or the fire button as it is.
    set_joystick(left, right, up, down, fire);
}
void replay_host_key(enum keycode) {}
void replay_note_state() {}
void rewind_hold(int, int) {}
void osd_prompt_recentred() { prompts_hidden++; }
// The settings menu: open or not, and the keys it was given.
namespace {
int menu_open;
std::vector<keycode> menu_keys;
} // namespace
void settings_menu_toggle() { menu_open = !menu_open; }
// Returns 1 when the menu has taken the key, which keeps it from the guest and the help pages.
// Releases and keys for a closed menu return 0 and are not recorded.
int settings_menu_key(int down, enum keycode key)
{
    if (!menu_open || !down)
        return 0;
    menu_keys.push_back(key);
    return 1;
}
const uint8_t *get_mission_disk(int disk, int mission)
{
    // Answers for mission 1 only, so a disk counts as present if its first mission is. The range
    // test comes first because disk is used as an index.
    return disk >= 1 && disk <= 2 && mission == 1 && disk_exists[disk] ? disk_entry : nullptr;
}

namespace {

// Empties the guest's keyboard queue through the chip registers, as the guest reads it, and
// returns the raw key codes in order. A second call returns only what was typed since.
std::vector<int> drain()
{
    std::vector<int> codes;
    // 0xFF08 in the interrupt register says that a serial byte is waiting. It is read before the
    // data register each time, and the loop ends once nothing is pending.
    while (emulate_keyboard_read(cia_word(CIAA_ICR)) == 0xFF08) {
        uint8_t v = (uint8_t)~emulate_keyboard_read(cia_word(CIAA_SDR));
        // The keyboard sends a code rotated left by one bit and inverted. Code 0xA0 is sent as
        // 0xBE; inverting gives 0x41, and rotating right gives 0xA0 again. Bit 7 marks a release.
        codes.push_back((uint8_t)((v >> 1) | (v << 7)));
    }
    return codes;
}

class Shortcuts : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_config();
        reset_keyboard();
        // A release is held back until the frame ends, so the joystick is centred first and
        // reset_joystick then lets the release through.
        set_joystick(0, 0, 0, 0, 0);
        reset_joystick();
        reset_shortcuts();
        help_view = 0;
        quit = intro_skipped = 0;
        osd.clear();
        remembered.clear();
        toggles = intro_skips = observer_resets = 0;
        state_calls.clear();
        disk_exists[1] = disk_exists[2] = true;
        timing_overlay_on = 0;
        menu_open = 0;
        menu_keys.clear();
    }
    static void press(keycode k) { keyboard_sdl(1, k); }
    static void release(keycode k) { keyboard_sdl(0, k); }
    // A complete keystroke: CTRL goes down first and comes up last, so the key is both pressed and
    // released under it.
    static void ctrl(keycode k)
    {
        press(KEYCODE_LCTRL);
        press(k);
        release(k);
        release(KEYCODE_LCTRL);
    }
};

// One key event, or the end of an emulated frame.
struct step {
    keycode key;
    int down; // 1 press, 0 release, -1 reset_joystick
};
const step FRAME = {KEYCODE_UNDEFINED, -1};

// One row of key events with what the guest sees of them. JOY1DAT reads 0x0300 for left, 0x0003
// for right, 0x0100 for up and 0x0001 for down.
struct key_case {
    const char *name;
    int help_view;
    std::vector<step> steps;
    std::vector<int> codes; // queued for the guest
    uint16_t joy1dat;       // afterwards
    // Read again after one more reset_joystick. It differs from joy1dat where a release was still
    // held back.
    uint16_t joy1dat_after_frame;
    // How often toggle_help was called, by PAUSE or by the key that ends the splash.
    int toggles;
};

// A key the guest already holds is not sent again: in "key held when help opens stays held" the
// release is swallowed by the help page, so the later press of a adds no second 0x20. PAUSE has by
// then been pressed three times, taking help_view from 0 to 2, to 3 and back to 0.
TEST_F(Shortcuts, KeyRules)
{
    // clang-format off
    const key_case cases[] = {
        {"letter forwarded", 0, {{KEYCODE_a, 1}, {KEYCODE_a, 0}}, {0x20, 0xA0}, 0, 0, 0},
        {"cursor left moves the joystick, release latched", 0,
         {{KEYCODE_LEFT, 1}, {KEYCODE_LEFT, 0}}, {}, 0x0300, 0x0000, 0},
        {"each cursor key", 0, {{KEYCODE_RIGHT, 1}, FRAME}, {}, 0x0003, 0x0003, 0},
        {"up", 0, {{KEYCODE_UP, 1}}, {}, 0x0100, 0x0100, 0},
        {"down", 0, {{KEYCODE_DOWN, 1}}, {}, 0x0001, 0x0001, 0},
        {"up then down releases up", 0, {{KEYCODE_UP, 1}, FRAME, {KEYCODE_DOWN, 1}}, {},
         0x0101, 0x0001, 0},
        {"SHIFT+LEFT presses the cursor key only", 0, {{KEYCODE_LSHIFT, 1}, {KEYCODE_LEFT, 1}},
         {0x60, 0x4F}, 0x0000, 0x0000, 0},
        {"releasing LEFT under SHIFT releases the key", 0,
         {{KEYCODE_LSHIFT, 1}, {KEYCODE_LEFT, 1}, {KEYCODE_LEFT, 0}}, {0x60, 0x4F, 0xCF},
         0x0000, 0x0000, 0},
        {"LEFT pressed without SHIFT releases a SHIFT+LEFT key", 0,
         {{KEYCODE_RSHIFT, 1}, {KEYCODE_LEFT, 1}, {KEYCODE_RSHIFT, 0}, {KEYCODE_LEFT, 1}},
         {0x61, 0x4F, 0xE1, 0xCF}, 0x0300, 0x0300, 0},
        {"ALT keeps UP pressed", 0,
         {{KEYCODE_LALT, 1}, {KEYCODE_UP, 1}, {KEYCODE_UP, 0}, FRAME, FRAME}, {0x64}, 0x0100,
         0x0100, 0},
        {"ALT-held UP released by DOWN", 0,
         {{KEYCODE_RALT, 1}, {KEYCODE_UP, 1}, {KEYCODE_UP, 0}, FRAME, {KEYCODE_DOWN, 1}},
         {0x65}, 0x0101, 0x0001, 0},
        {"ALT-held UP released by UP without ALT", 0,
         {{KEYCODE_LALT, 1}, {KEYCODE_UP, 1}, {KEYCODE_UP, 0}, {KEYCODE_LALT, 0},
          {KEYCODE_UP, 1}, {KEYCODE_UP, 0}},
         {0x64, 0xE4}, 0x0100, 0x0000, 0},
        {"INSERT is HELP", 0, {{KEYCODE_INSERT, 1}, {KEYCODE_INSERT, 0}}, {0x5F, 0xDF}, 0, 0, 0},
        {"splash swallows the first key and its release", 1,
         {{KEYCODE_a, 1}, {KEYCODE_a, 0}, {KEYCODE_b, 1}}, {}, 0, 0, 1},
        {"splash swallows a cursor key", 1, {{KEYCODE_UP, 1}}, {}, 0, 0, 1},
        {"help page swallows keys and cursor keys", 2,
         {{KEYCODE_a, 1}, {KEYCODE_UP, 1}, {KEYCODE_END, 1}}, {}, 0, 0, 0},
        {"PAUSE opens the help page", 0, {{KEYCODE_PAUSE, 1}, {KEYCODE_PAUSE, 0}, {KEYCODE_a, 1}},
         {}, 0, 0, 1},
        {"PAUSE pages on", 2, {{KEYCODE_PAUSE, 1}, {KEYCODE_PAUSE, 1}, {KEYCODE_a, 1}}, {0x20},
         0, 0, 2},
        {"key held when help opens stays held", 0,
         {{KEYCODE_a, 1}, {KEYCODE_PAUSE, 1}, {KEYCODE_a, 0}, {KEYCODE_PAUSE, 1},
          {KEYCODE_PAUSE, 1}, {KEYCODE_a, 1}},
         {0x20}, 0, 0, 3},
        {"CTRL+Q does nothing", 0,
         {{KEYCODE_LCTRL, 1}, {KEYCODE_q, 1}, {KEYCODE_q, 0}, {KEYCODE_LCTRL, 0}}, {}, 0, 0, 0},
        {"CTRL+cursor does not move", 0, {{KEYCODE_RCTRL, 1}, {KEYCODE_LEFT, 1}}, {}, 0, 0, 0},
        {"CTRL combination on the splash", 1, {{KEYCODE_LCTRL, 1}, {KEYCODE_x, 1}}, {}, 0, 0, 0},
        {"unmapped key", 0, {{KEYCODE_UNDEFINED, 1}, {KEYCODE_UNDEFINED, 0}}, {}, 0, 0, 0},
    };
    // clang-format on
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Set after SetUp, which puts the view back to the game.
        help_view = c.help_view;
        for (step s : c.steps) {
            if (s.down < 0)
                reset_joystick();
            else
                keyboard_sdl(s.down, s.key);
        }
        EXPECT_EQ(drain(), c.codes);
        // Read before the frame ends, so a direction pressed and released within the frame still
        // shows. In "up then down releases up" both show as 0x0101, and only 0x0001 is left after
        // the frame.
        EXPECT_EQ(emulate_joystick_read(chip_address(JOY1DAT)), c.joy1dat);
        reset_joystick();
        EXPECT_EQ(emulate_joystick_read(chip_address(JOY1DAT)), c.joy1dat_after_frame);
        EXPECT_EQ(toggles, c.toggles);
        // Plain keys show no message, not even those a help page swallows.
        EXPECT_TRUE(osd.empty());
    }
}

TEST_F(Shortcuts, EndIsFire)
{
    press(KEYCODE_END);
    // The fire button is bit 7 and active low: 0xFF7F is pressed, 0xFFFF released.
    EXPECT_EQ(emulate_joystick_read(cia_word(CIAA_PRA)), 0xFF7F);
    release(KEYCODE_END);
    // The release waits for the end of the frame, so the guest also sees a tap shorter than a
    // frame.
    EXPECT_EQ(emulate_joystick_read(cia_word(CIAA_PRA)), 0xFF7F);
    reset_joystick();
    EXPECT_EQ(emulate_joystick_read(cia_word(CIAA_PRA)), 0xFFFF);
    // END acts as the fire button alone and sends no key code.
    EXPECT_EQ(drain(), std::vector<int>{});
}

TEST_F(Shortcuts, OtherKeysClearTheThrustMemory)
{
    // Set here because SetUp leaves it alone. The cursor keys, SHIFT and END keep the level;
    // SPACE, standing for other keys, sets it to 0.
    thrust_last = 5;
    press(KEYCODE_UP);
    press(KEYCODE_LSHIFT);
    press(KEYCODE_END);
    EXPECT_EQ(thrust_last, 5);
    press(KEYCODE_SPACE);
    EXPECT_EQ(thrust_last, 0);
}

// One CTRL combination. setup changes the state left by SetUp, and check looks at the result. Both
// are plain function pointers, so the lambdas cannot capture and work on globals only.
struct shortcut_case {
    const char *name;
    void (*setup)();
    keycode key;
    // The complete list of messages; an empty one means that the shortcut must show nothing.
    std::vector<std::string> osd;
    bool (*check)();
};

// The size starts at 0.7, neither half nor normal, so the first B gives half with a field of view
// of 80 and the next gives normal with 64. In the original render mode B is refused and leaves
// both values alone, unless debug OpenGL is on. Key 0 depends on disk 1: without it the request is
// refused and disk 2 stays in.
TEST_F(Shortcuts, Table)
{
    // clang-format off
    const shortcut_case cases[] = {
        {"A", [] {}, KEYCODE_a, {"audio filter|off"}, [] { return config_audio_filter == 0; }},
        {"A back on", [] { config_audio_filter = 0; }, KEYCODE_a, {"audio filter|on"},
         [] { return config_audio_filter == 1; }},
        {"B first gives half", [] {}, KEYCODE_b, {"Halvek size|half"},
         [] { return config_halvek_size == 0.5 && config_fov == 80.0; }},
        {"B from half", [] { config_halvek_size = 0.5; config_fov = 80.0; }, KEYCODE_b,
         {"Halvek size|normal"}, [] { return config_halvek_size == 1.0 && config_fov == 64.0; }},
        {"B with debug OpenGL", [] { config_render = 0; config_debug_opengl = 1; }, KEYCODE_b,
         {"Halvek size|half"}, [] { return config_halvek_size == 0.5; }},
        {"B in original mode", [] { config_render = 0; }, KEYCODE_b, {"|not applicable"},
         [] { return config_halvek_size == 0.7 && config_fov == 80.0; }},
        {"C without the option", [] {}, KEYCODE_c, {}, [] { return quit == 0; }},
        {"C with the option", [] { config_ctrl_c = 1; }, KEYCODE_c, {}, [] { return quit == 1; }},
        {"H", [] {}, KEYCODE_h, {}, [] { return toggles == 1 && help_view == 2; }},
        {"H on the splash", [] { help_view = 1; }, KEYCODE_h, {},
         [] { return toggles == 1 && help_view == 2; }},
        {"I during the intro", [] {}, KEYCODE_i, {}, [] { return intro_skips == 1; }},
        {"I after the intro", [] { intro_skipped = 1; }, KEYCODE_i, {"|not applicable"},
         [] { return intro_skips == 0; }},
        {"O", [] { prompts_hidden = 0; }, KEYCODE_o, {"|reset observer"},
         [] { return observer_resets == 1 && prompts_hidden == 1; }},
        {"R", [] {}, KEYCODE_r, {"render mode|original"}, [] { return config_render == 0; }},
        {"R back", [] { config_render = 0; }, KEYCODE_r, {"render mode|OpenGL"},
         [] { return config_render == 1; }},
        {"S", [] {}, KEYCODE_s, {"render speed|original"}, [] { return config_amiga_speed == 1; }},
        {"S back", [] { config_amiga_speed = 1; }, KEYCODE_s, {"render speed|fast"},
         [] { return config_amiga_speed == 0; }},
        {"T", [] {}, KEYCODE_t, {"timing overlay|on"}, [] { return timing_overlay_on == 1; }},
        {"T back", [] { timing_overlay_on = 1; }, KEYCODE_t, {"timing overlay|off"},
         [] { return timing_overlay_on == 0; }},
        {"V", [] {}, KEYCODE_v, {"video filter|off"}, [] { return config_video_filter == 0; }},
        {"1", [] {}, KEYCODE_1, {"mission disk|insert 1"}, [] { return mission_disk == 1; }},
        {"2", [] {}, KEYCODE_2, {"mission disk|insert 2"}, [] { return mission_disk == 2; }},
        {"0", [] { mission_disk = 2; }, KEYCODE_0, {"mission disk|removed"},
         [] { return mission_disk == 0; }},
        {"1 without disk 1", [] { disk_exists[1] = false; }, KEYCODE_1, {"|not applicable"},
         [] { return mission_disk == 0; }},
        {"0 without disk 1", [] { disk_exists[1] = false; mission_disk = 2; }, KEYCODE_0,
         {"|not applicable"}, [] { return mission_disk == 2; }},
        {"2 without disk 2", [] { disk_exists[2] = false; mission_disk = 1; }, KEYCODE_2,
         {"|not applicable"}, [] { return mission_disk == 1; }},
        {"keypad plus", [] {}, KEYCODE_KP_PLUS, {"|not applicable"}, [] { return true; }},
        {"keypad minus", [] {}, KEYCODE_KP_MINUS, {"|not applicable"}, [] { return true; }},
        {"F (full screen is the window's)", [] {}, KEYCODE_f, {}, [] { return true; }},
        {"3 has no row", [] {}, KEYCODE_3, {}, [] { return mission_disk == 0; }},
        {"F5 saves the state", [] {}, KEYCODE_F5, {}, [] { return state_calls == std::vector<std::string>{"save"}; }},
        {"F9 loads it", [] {}, KEYCODE_F9, {}, [] { return state_calls == std::vector<std::string>{"load"}; }},
        {"F6 picks the previous slot", [] {}, KEYCODE_F6, {},
         [] { return state_calls == std::vector<std::string>{"previous"}; }},
        {"F7 the next", [] {}, KEYCODE_F7, {}, [] { return state_calls == std::vector<std::string>{"next"}; }},
        {"F8 has no row", [] {}, KEYCODE_F8, {}, [] { return state_calls.empty(); }},
        {"M opens the settings menu", [] {}, KEYCODE_m, {}, [] { return menu_open == 1; }},
        {"M closes it", [] { menu_open = 1; }, KEYCODE_m, {}, [] { return menu_open == 0 && menu_keys.empty(); }},
    };
    // clang-format on
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Runs after SetUp, which would otherwise undo it.
        c.setup();
        ctrl(c.key);
        // The whole list is compared, so an extra message fails as well as a missing one.
        EXPECT_EQ(osd, c.osd);
        EXPECT_TRUE(c.check());
        EXPECT_EQ(drain(), std::vector<int>{}); // nothing reaches the guest
    }
}

// While the settings menu is open it has every key but the shortcuts; nothing
// reaches the guest or the help pages.
TEST_F(Shortcuts, TheOpenMenuTakesTheKeys)
{
    ctrl(KEYCODE_m);
    ASSERT_EQ(menu_open, 1);
    for (keycode k : {KEYCODE_DOWN, KEYCODE_RETURN, KEYCODE_a, KEYCODE_PAUSE}) {
        press(k);
        release(k);
    }
    // Only the presses are there, each once. The M that opened the menu is not among them, as it
    // was handled as a shortcut.
    EXPECT_EQ(menu_keys, (std::vector<keycode>{KEYCODE_DOWN, KEYCODE_RETURN, KEYCODE_a, KEYCODE_PAUSE}));
    // PAUSE went to the menu and did not open the help page.
    EXPECT_EQ(toggles, 0);
    EXPECT_EQ(drain(), std::vector<int>{});
    // DOWN went to the menu as well, so the joystick did not move.
    EXPECT_EQ(emulate_joystick_read(chip_address(JOY1DAT)), 0);
    ctrl(KEYCODE_r); // the shortcuts still work
    EXPECT_EQ(config_render, 0);
    ctrl(KEYCODE_m);
    press(KEYCODE_a);
    EXPECT_EQ(drain(), std::vector<int>{0x20}); // closed: the guest's again
}

// What a toggle sets is remembered for the next run, in the words of the options;
// a value that stays what it was at start is not.
TEST_F(Shortcuts, TogglesAreRemembered)
{
    // A field of view of 64 in force at start (the narrow one of the full panel).
    auto narrow_at_start = [] {
        // The value is set before config_mark_remembered, which makes it the state that later
        // changes are measured against. In the other order 64 would itself count as a change.
        config_fov = 64.0;
        config_mark_remembered();
    };
    const struct {
        keycode key;
        std::vector<std::string> remembered;
        // True for rows that start with a field of view of 64. With false the row keeps the 80 set
        // by reset_config, so B changes the size only and "fov=80" is not remembered.
        bool narrow = true;
    } cases[] = {
        {KEYCODE_a, {"audio-filter=off"}},
        {KEYCODE_b, {"halvek=half", "fov=80"}},
        {KEYCODE_b, {"halvek=half"}, false}, // 80 was in force already
        {KEYCODE_r, {"render=original"}},
        {KEYCODE_s, {"render-speed=original"}},
        {KEYCODE_v, {"video-filter=off"}},
        {KEYCODE_h, {}},
        {KEYCODE_o, {}},
        {KEYCODE_1, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        SetUp();
        // Comes after SetUp, whose reset_config puts the field of view back to 80.
        if (c.narrow)
            narrow_at_start();
        ctrl(c.key);
        EXPECT_EQ(remembered, c.remembered);
    }
    // Each way back is remembered as well; a refused toggle is not.
    SetUp();
    // B gives half and 80, B again gives normal and 64, and R switches to the original mode, where
    // the last B is refused and adds nothing. "fov=64" is remembered although it was in force at
    // the start, because the value remembered last was 80.
    narrow_at_start();
    ctrl(KEYCODE_b);
    ctrl(KEYCODE_b);
    ctrl(KEYCODE_r);
    ctrl(KEYCODE_b);
    EXPECT_EQ(remembered,
              (std::vector<std::string>{"halvek=half", "fov=80", "halvek=normal", "fov=64", "render=original"}));
}

TEST_F(Shortcuts, KeyRepeatOfCtrlRTogglesEachTime)
{
    press(KEYCODE_RCTRL);
    // Five presses without a release between them, as key repeat delivers them. The mode starts at
    // 1 and flips each time, so an odd number leaves it at 0.
    for (int i = 0; i < 5; i++)
        press(KEYCODE_r);
    release(KEYCODE_r);
    release(KEYCODE_RCTRL);
    EXPECT_EQ(config_render, 0);
    EXPECT_EQ(osd, (std::vector<std::string>{"render mode|original", "render mode|OpenGL", "render mode|original",
                                             "render mode|OpenGL", "render mode|original"}));
    // Only the key itself is then forwarded again.
    press(KEYCODE_r);
    // The queue holds this one code only, so neither CTRL nor any of the repeated presses reached
    // the guest.
    EXPECT_EQ(drain(), std::vector<int>{0x13});
}

TEST_F(Shortcuts, ControllerAxes)
{
    // 0.4 -> 0.6 presses right once.
    joystick_sdl(0.4, 0.0, 0);
    // 0.4 lies inside the threshold of 0.5, so nothing is pressed yet.
    EXPECT_EQ(emulate_joystick_read(chip_address(JOY1DAT)), 0x0000);
    joystick_sdl(0.6, 0.0, 0);
    EXPECT_EQ(emulate_joystick_read(chip_address(JOY1DAT)), 0x0003);
    // 0.9 leaves it alone: a release from elsewhere stands.
    set_joystick(-1, 0, -1, -1, -1);
    // The axis was already past the threshold and is still past it. The joystick is set only when
    // the threshold is crossed, so this call does not press right again.
    joystick_sdl(0.9, 0.0, 0);
    reset_joystick();
    EXPECT_EQ(emulate_joystick_read(chip_address(JOY1DAT)), 0x0000);
    // Presses right again from outside, so that there is something for the crossing back to
    // release.
    set_joystick(-1, 1, -1, -1, -1);
    // Back to 0.49 releases it.
    joystick_sdl(0.49, 0.0, 0);
    // Right still shows although the axis is back inside: this release waits for the frame's end
    // too.
    EXPECT_EQ(emulate_joystick_read(chip_address(JOY1DAT)), 0x0003);
    reset_joystick();
    EXPECT_EQ(emulate_joystick_read(chip_address(JOY1DAT)), 0x0000);
}

// The threshold itself counts as pressed, at -0.5 and at 0.5, while 0.49 does not. Left and up
// together read 0x0200, not 0x0400, because the low bit of each pair is the exclusive or of the
// two directions: left sets 0x0300, and up flips bit 8 back to 0.
TEST_F(Shortcuts, ControllerThresholds)
{
    struct {
        const char *name;
        double x, y;
        uint16_t pressed;
    } cases[] = {
        {"left at -0.5", -0.5, 0.0, 0x0300},  {"right at 0.5", 0.5, 0.0, 0x0003},
        {"up at -0.5", 0.0, -0.5, 0x0100},    {"down at 0.5", 0.0, 0.5, 0x0001},
        {"left+up", -1.0, -1.0, 0x0200},      {"inside", 0.49, -0.49, 0x0000},
        {"beyond -1", -1.00003, 0.0, 0x0300},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from a centred joystick, so a direction left over from the row before
        // cannot pass for this one's.
        SetUp();
        joystick_sdl(c.x, c.y, 0);
        EXPECT_EQ(emulate_joystick_read(chip_address(JOY1DAT)), c.pressed);
        // Centring the axes crosses the threshold back, and reset_joystick then completes the
        // release.
        joystick_sdl(0.0, 0.0, 0);
        reset_joystick();
        EXPECT_EQ(emulate_joystick_read(chip_address(JOY1DAT)), 0x0000);
    }
    // Fire is passed through as it comes.
    joystick_sdl(0.0, 0.0, 1);
    EXPECT_EQ(emulate_joystick_read(cia_word(CIAA_PRA)), 0xFF7F);
    joystick_sdl(0.0, 0.0, 0);
    // Fire is released at the end of the frame, like the directions.
    reset_joystick();
    EXPECT_EQ(emulate_joystick_read(cia_word(CIAA_PRA)), 0xFFFF);
}

// The new size goes into the two window globals, and one message without a label reports it.
TEST_F(Shortcuts, ResizeWindow)
{
    resize_window(800, 600);
    EXPECT_EQ(window_width, 800);
    EXPECT_EQ(window_height, 600);
    EXPECT_EQ(osd, std::vector<std::string>{"|window resized"});
}

} // namespace
