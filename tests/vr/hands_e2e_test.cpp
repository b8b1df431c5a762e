// Left-handed play as a player starts it (--dominant-hand on the command line): with a
// two-stick game controller as the hand controllers (SDL's virtual one and
// --touch-from-controller) the left trigger types (the controller rumbling on the left,
// not at all with --haptics off) and the sticks swap their roles;
// in the settings menu the left hand's ray points and its trigger changes a row,
// each change felt as a pulse in that hand, and text scale 0 is offered there.
#include "guest_map.h"
#include "libovr/hmd_sim.h"
#include "libovr/keyboard.h"
#include "vantor/app.h"
#include "vantor/args.h"
#include "vantor/config.h"
#include "vantor/loop.h"
#include "vantor/osd.h"
#include "vantor/settings_menu.h"
#include "vantor/toggles.h"
#include "vantor/vantor2.h"
#include "vantor/vr_controls.h"

#include <SDL.h>
#include "desktop.h"
#include "support/guest_ram.h"
#include "support/reports.h"
#include "support/work_dir.h"
#include "vr/headset_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using desktop::pump;

// The command line as a player would give it; 0 when it was taken.
int command_line(std::vector<const char *> args)
{
    args.insert(args.begin(), "vantor-vr");
    return parse_args((int)args.size(), const_cast<char **>(args.data()));
}

uint8_t raw_code(keycode key)
{
    for (const keycode_entry *e = keycodes; e->key != KEYCODE_UNDEFINED; e++)
        if (e->key == key)
            return e->code;
    return 0xFF;
}

double walked_from(int32_t east, int32_t north)
{
    return std::hypot((int32_t)peek32(GUEST_VIEWER_EAST) - east, (int32_t)peek32(GUEST_VIEWER_NORTH) - north);
}

// ---- a game controller as the hands ----

struct hand_case {
    const char *name;
    const char *dominant;                                // --dominant-hand
    const char *haptics;                                 // --haptics
    SDL_GameControllerAxis walk_y, speed_y;              // the sticks' y axes
    SDL_GameControllerAxis typing_trigger, stop_trigger; // the triggers
    int typing_hand;                                     // where the key's pulse is felt
    int pulses;                                          // felt for the typed key
};

const hand_case HANDS[] = {
    {"right-handed", "right", "on", SDL_CONTROLLER_AXIS_RIGHTY, SDL_CONTROLLER_AXIS_LEFTY,
     SDL_CONTROLLER_AXIS_TRIGGERRIGHT, SDL_CONTROLLER_AXIS_TRIGGERLEFT, ovrHand_Right, 1},
    {"left-handed", "left", "on", SDL_CONTROLLER_AXIS_LEFTY, SDL_CONTROLLER_AXIS_RIGHTY,
     SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, ovrHand_Left, 1},
    {"left-handed, haptics off", "left", "off", SDL_CONTROLLER_AXIS_LEFTY, SDL_CONTROLLER_AXIS_RIGHTY,
     SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, ovrHand_Left, 0},
};

// What the controller was asked to rumble: its low- and high-frequency motors, in
// the order asked (SDL's own stop when a rumble's time is up among them).
struct rumble {
    Uint16 low, high;
};
std::vector<rumble> rumbles;
int SDLCALL record_rumble(void *, Uint16 low, Uint16 high)
{
    rumbles.push_back({low, high});
    return 0;
}

class PadHands : public ::testing::Test {
protected:
    bool started = false;
    SDL_Joystick *pad = nullptr;

    void set_axis(SDL_GameControllerAxis a, int v) { SDL_JoystickSetVirtualAxis(pad, a, (Sint16)v); }
    void set_button(SDL_GameControllerButton b, int down) { SDL_JoystickSetVirtualButton(pad, b, (Uint8)down); }
    // The loop reads the controller at the start of a pass, after the last one's events.
    void settle()
    {
        loop_pass();
        loop_pass();
    }
    void trigger_up(SDL_GameControllerAxis a) { set_axis(a, -32768); }

    void start(const char *dominant, const char *haptics)
    {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        capture_reports();
        ASSERT_NO_FATAL_FAILURE(headset_run::attach_pad(&pad, record_rumble));
        // Triggers at rest (SDL reads a virtual axis at 0 as half pulled).
        trigger_up(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
        trigger_up(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
        reset_config();
        ASSERT_EQ(command_line({"--headset", "simulated", "--touch-from-controller", "--dominant-hand", dominant,
                                "--haptics", haptics}),
                  PARSE_ARGS_GO);
        config_skip_intro = 1;
        config_multisampling = 0;
        reset_vr_controls();
        ASSERT_NO_FATAL_FAILURE(headset_run::start("vantor-vr hands e2e", &started));
        guest_ram_use(memory, MEMORY_SIZE);
        loop_begin();
        ASSERT_NO_FATAL_FAILURE(headset_run::pad_into_walk(pad));
    }
    void stop()
    {
        if (pad)
            SDL_JoystickClose(pad);
        pad = nullptr;
        rumbles.clear();
        if (started)
            shutdown();
        started = false;
        SDL_Quit();
        reset_hmd_sim();
        reset_vr_controls();
        release_reports();
        EXPECT_EQ(reports_text(true), "");
    }
    void TearDown() override
    {
        if (started || pad)
            stop();
    }
};

TEST_F(PadHands, TheDominantHandsStickWalksItsTriggerTypesAndRumblesTheOtherSetsTheSpeed)
{
    if (const char *why = desktop::missing(false))
        GTEST_SKIP() << why;
    for (const hand_case &c : HANDS) {
        SCOPED_TRACE(c.name);
        start(c.dominant, c.haptics);
        if (HasFatalFailure())
            return;

        // The other hand's stick sets the speed level and walks nowhere.
        int32_t north = (int32_t)peek32(GUEST_VIEWER_NORTH), east = (int32_t)peek32(GUEST_VIEWER_EAST);
        set_axis(c.speed_y, -32767);
        EXPECT_TRUE(pump([] { return (int16_t)peek16(GUEST_STATUS_SPEED) >= 3; }))
            << (int16_t)peek16(GUEST_STATUS_SPEED);
        set_axis(c.speed_y, 0);
        settle();
        EXPECT_LT(walked_from(east, north), 50.0) << "the speed stick walks";
        // Its trigger stops.
        set_axis(c.stop_trigger, 32767);
        EXPECT_TRUE(pump([] { return peek16(GUEST_STATUS_SPEED) == 0; }));
        trigger_up(c.stop_trigger);
        settle();

        // The dominant hand's stick walks and leaves the speed alone.
        north = (int32_t)peek32(GUEST_VIEWER_NORTH);
        east = (int32_t)peek32(GUEST_VIEWER_EAST);
        set_axis(c.walk_y, -32767);
        EXPECT_TRUE(pump([&] { return walked_from(east, north) >= 200; }));
        set_axis(c.walk_y, 0);
        settle();
        EXPECT_EQ(peek16(GUEST_STATUS_SPEED), 0) << "the walking stick set a speed";

        // LB aims at the keyboard's home row: the other trigger types nothing, the
        // dominant one the key it points at, felt in that hand.
        set_button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 1);
        settle();
        set_button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0);
        settle();
        ASSERT_EQ(keyboard_on, 1);
        int k = vr_keyboard_highlight();
        ASSERT_GE(k, 0);
        uint8_t raw = raw_code(vr_keyboard_code(k));
        uint16_t last = peek16(GUEST_STATUS_LAST_KEY);
        int pulses = hmd_sim_pulse_count();
        set_axis(c.stop_trigger, 32767);
        for (int i = 0; i < 10; i++)
            loop_pass();
        trigger_up(c.stop_trigger);
        settle();
        EXPECT_EQ(peek16(GUEST_STATUS_LAST_KEY), last) << "the speed hand's trigger typed";
        EXPECT_EQ(hmd_sim_pulse_count(), pulses);

        EXPECT_TRUE(rumbles.empty()) << "the controller rumbled with no key typed";

        set_axis(c.typing_trigger, 32767);
        EXPECT_TRUE(pump([&] { return peek16(GUEST_STATUS_LAST_KEY) == raw; })) << "typed";
        trigger_up(c.typing_trigger);
        EXPECT_TRUE(pump([&] { return peek16(GUEST_STATUS_LAST_KEY) == (raw | 0x80); })) << "released";
        ASSERT_EQ(hmd_sim_pulse_count(), pulses + c.pulses);
        if (c.pulses) {
            const hmd_sim_pulse *p = hmd_sim_pulse_at(hmd_sim_pulse_count() - 1);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->hand, c.typing_hand);
            EXPECT_DOUBLE_EQ(p->seconds, HAPTIC_KEY_SECONDS);
            // The game controller rumbles on the typing hand's side only, then stops.
            ASSERT_FALSE(rumbles.empty()) << "the controller did not rumble";
            rumble r = rumbles[0];
            Uint16 typing = c.typing_hand == ovrHand_Left ? r.low : r.high;
            Uint16 other = c.typing_hand == ovrHand_Left ? r.high : r.low;
            EXPECT_NEAR(typing, HAPTIC_KEY_AMPLITUDE * 65535, 1);
            EXPECT_EQ(other, 0);
            EXPECT_TRUE(pump([] { return rumbles.back().low == 0 && rumbles.back().high == 0; }))
                << "the rumble goes on";
            printf("%s: rumble low %u, high %u; %zu calls\n", c.name, r.low, r.high, rumbles.size());
        } else {
            EXPECT_TRUE(rumbles.empty()) << "rumbled with haptics off";
        }
        stop();
    }
}

// ---- the settings menu with the left hand ----

const int EYE_W = 1000, EYE_H = 1092;    // the simulated eye
const uint8_t BACKING[3] = {0, 40, 100}; // the menu's blue
const uint32_t TRACKED = ovrStatus_OrientationTracked | ovrStatus_PositionTracked;

std::vector<uint8_t> read_eye(int eye)
{
    std::vector<uint8_t> rgba((size_t)EYE_W * EYE_H * 4);
    EXPECT_EQ(hmd_sim_read_eye(eye, rgba.data(), EYE_W, EYE_H), 0);
    return rgba;
}

// Pixels of the pointer ray's colour (0.4, 0.9, 1.0) in the columns [x0, x1).
int ray_pixels(const std::vector<uint8_t> &rgba, int x0, int x1)
{
    int n = 0;
    for (int y = 0; y < EYE_H; y++)
        for (int x = x0; x < x1; x++) {
            const uint8_t *p = &rgba[4 * ((size_t)y * EYE_W + x)];
            n += p[2] > 200 && p[1] > 180 && p[1] > p[0] + 80;
        }
    return n;
}

// The menu's blue: how many pixels, and the columns from the first to the last.
struct backing_extent {
    int count = 0, left = EYE_W, right = -1;
    int width() const { return right - left + 1; }
};

backing_extent backing_of(const std::vector<uint8_t> &rgba)
{
    backing_extent e;
    for (int y = 0; y < EYE_H; y++)
        for (int x = 0; x < EYE_W; x++) {
            const uint8_t *p = &rgba[4 * ((size_t)y * EYE_W + x)];
            if (p[0] == BACKING[0] && p[1] == BACKING[1] && p[2] == BACKING[2]) {
                e.count++;
                e.left = std::min(e.left, x);
                e.right = std::max(e.right, x);
            }
        }
    return e;
}

// A hand held `x` metres to the side of the head and 0.2 m below it, pointing at a
// point of the eyes' space (units of 0.0254 m from the left eye).
ovrPosef hand_pointing_at(double x, const double p[3])
{
    const double unit = 0.0254;
    double hx = (x + HMD_SIM_EYE_OFFSET) / unit, hy = -0.2 / unit, hz = 0.0;
    double dx = p[0] - hx, dy = p[1] - hy, dz = p[2] - hz;
    double yaw = atan2(-dx, -dz), pitch = atan2(dy, std::hypot(dx, dz));
    ovrQuatf qy = {0.0f, (float)sin(yaw / 2), 0.0f, (float)cos(yaw / 2)};
    ovrQuatf qp = {(float)sin(pitch / 2), 0.0f, 0.0f, (float)cos(pitch / 2)};
    return {{qy.w * qp.x, qy.y * qp.w, -qy.y * qp.x, qy.w * qp.w},
            {(float)x, (float)(HMD_SIM_EYE_HEIGHT - 0.2), 0.0f}};
}

class LeftHandedMenu : public ::testing::Test {
protected:
    bool started = false;
    ovrInputState controls{};

    void send() { hmd_sim_set_input(&controls); }
    void button(uint32_t b)
    {
        controls.Buttons = b;
        send();
        loop_pass();
        controls.Buttons = 0;
        send();
        loop_pass();
    }
    void trigger(int hand)
    {
        controls.IndexTrigger[hand] = 1.0f;
        send();
        loop_pass();
        controls.IndexTrigger[hand] = 0.0f;
        send();
        loop_pass();
    }
    void stick_x(int hand, float x)
    {
        controls.ThumbstickNoDeadzone[hand] = {x, 0.0f};
        send();
        loop_pass();
        controls.ThumbstickNoDeadzone[hand] = {0.0f, 0.0f};
        send();
        loop_pass();
    }
    void row_point(const char *option, double p[3])
    {
        int row = settings_menu_row_of(option);
        ASSERT_GE(row, 0) << option;
        ASSERT_EQ(settings_menu_row_point(row, p), 0) << option;
    }

    void start(const char *haptics)
    {
        ASSERT_EQ(enter_work_dir("hands-e2e"), 0);
        std::string state = work_dir() + "/state", config = work_dir() + "/config";
        setenv("XDG_STATE_HOME", state.c_str(), 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        headset_run::fresh_settings(); // the intro skipped; no option below changes that
        toggles_load(nullptr);
        ASSERT_EQ(command_line({"--headset", "simulated", "--dominant-hand", "left", "--haptics", haptics,
                                "--text-scale", "0.5"}),
                  PARSE_ARGS_GO);
        config_multisampling = 0;
        config_mark_remembered();
        reset_vr_controls();
        ASSERT_NO_FATAL_FAILURE(headset_run::start("vantor-vr hands e2e", &started, &controls));
        guest_ram_use(memory, MEMORY_SIZE);
        loop_begin();
        ASSERT_NO_FATAL_FAILURE(headset_run::into_walk(&controls));
    }
    void TearDown() override
    {
        if (started)
            shutdown();
        exit_toggles();
        reset_hmd_sim();
        reset_vr_controls();
        release_reports();
        EXPECT_EQ(reports_text(true), "");
        unsetenv("XDG_STATE_HOME");
        unsetenv("XDG_CONFIG_HOME");
        leave_work_dir();
    }
};

struct menu_case {
    const char *haptics;
    int pulses; // felt for each change
};

void PrintTo(const menu_case &c, std::ostream *os) { *os << "--haptics " << c.haptics; }

class LeftHandedMenuCases : public LeftHandedMenu, public ::testing::WithParamInterface<menu_case> {};

TEST_P(LeftHandedMenuCases, TheLeftHandsRayPointsItsTriggerChangesAndEachChangeIsFelt)
{
    if (const char *why = desktop::missing(false))
        GTEST_SKIP() << why;
    const menu_case c = GetParam();
    start(c.haptics);
    if (HasFatalFailure())
        return;
    button(ovrButton_Enter); // the left controller's menu button
    ASSERT_EQ(settings_menu_shown(), 1);
    loop_pass();
    // The game is paused: what the eye shows changes only by the menu and the ray.
    std::vector<uint8_t> unpointed = read_eye(0);
    ASSERT_GT(backing_of(unpointed).count, 2000) << "the menu's panel";

    // Both hands tracked, the left one (0.25 m to the left) at the turn's row, the
    // right one (0.25 m to the right) at the text scale's: the left one points.
    double turn[3], scale[3];
    row_point("turn", turn);
    row_point("text-scale", scale);
    hmd_sim_set_hand(ovrHand_Left, hand_pointing_at(-0.25, turn), TRACKED);
    hmd_sim_set_hand(ovrHand_Right, hand_pointing_at(0.25, scale), TRACKED);
    loop_pass();
    loop_pass();
    EXPECT_EQ(settings_menu_cursor(), settings_menu_row_of("turn")) << "the left hand's row";
    // Its ray comes in from the left: the right half of the view gains no ray pixels.
    std::vector<uint8_t> pointed = read_eye(0);
    printf("ray pixels, left half / right half of the left eye: %d / %d unpointed, %d / %d pointed\n",
           ray_pixels(unpointed, 0, EYE_W / 2), ray_pixels(unpointed, EYE_W / 2, EYE_W),
           ray_pixels(pointed, 0, EYE_W / 2), ray_pixels(pointed, EYE_W / 2, EYE_W));
    EXPECT_GT(ray_pixels(pointed, 0, EYE_W / 2), ray_pixels(unpointed, 0, EYE_W / 2) + 20) << "no ray on the left";
    EXPECT_LE(ray_pixels(pointed, EYE_W / 2, EYE_W), ray_pixels(unpointed, EYE_W / 2, EYE_W) + 5)
        << "a ray from the right hand";

    // The right trigger changes nothing; the left one the turn, felt in the left hand.
    int pulses = hmd_sim_pulse_count();
    trigger(ovrHand_Right);
    EXPECT_EQ(config_turn_smooth, 0) << "the right trigger changed the row";
    EXPECT_EQ(hmd_sim_pulse_count(), pulses);
    trigger(ovrHand_Left);
    EXPECT_EQ(config_turn_smooth, 1);
    ASSERT_EQ(hmd_sim_pulse_count(), pulses + c.pulses);
    if (c.pulses) {
        const hmd_sim_pulse *p = hmd_sim_pulse_at(hmd_sim_pulse_count() - 1);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->hand, ovrHand_Left);
        EXPECT_FLOAT_EQ(p->amplitude, (float)HAPTIC_MENU_AMPLITUDE);
        EXPECT_DOUBLE_EQ(p->seconds, HAPTIC_MENU_SECONDS);
    }

    // Text scale 0 is offered: from 0.5 the left stick to the left (the pointing
    // hand's stick works the menu) goes down to it; the menu stays a panel, at the
    // size of 1, and the value is remembered.
    hmd_sim_set_hand(ovrHand_Left, hand_pointing_at(-0.25, scale), TRACKED);
    loop_pass();
    ASSERT_EQ(settings_menu_cursor(), settings_menu_row_of("text-scale"));
    int at_half = backing_of(read_eye(0)).width();
    pulses = hmd_sim_pulse_count();
    stick_x(ovrHand_Right, -1.0f);
    EXPECT_EQ(config_text_scale, 0.5) << "the right stick worked the menu";
    stick_x(ovrHand_Left, -1.0f);
    EXPECT_EQ(config_text_scale, 0.0);
    EXPECT_EQ(hmd_sim_pulse_count(), pulses + c.pulses);
    EXPECT_STREQ(toggles_value("text-scale"), "0");
    loop_pass();
    int at_zero = backing_of(read_eye(0)).width();
    EXPECT_NEAR((double)at_zero / at_half, 2.0, 0.1)
        << "the menu at text scale 0 is the size of 1: " << at_half << " -> " << at_zero << " pixels wide";
    EXPECT_EQ(settings_menu_shown(), 1);
}

INSTANTIATE_TEST_SUITE_P(Haptics, LeftHandedMenuCases, ::testing::Values(menu_case{"on", 1}, menu_case{"off", 0}),
                         [](const ::testing::TestParamInfo<menu_case> &i) {
                             return std::string("haptics_") + i.param.haptics;
                         });

} // namespace
