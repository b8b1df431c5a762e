// The whole program on the demo guest with the simulated headset driven from here:
// walking by the right stick, a flick turn, and typing on the virtual keyboard.
#include "libovr/hmd.h"
#include "guest_map.h"
#include "libovr/hmd_sim.h"
#include "libovr/keyboard.h"
#include "libsdl/sdl.h"
#include "vantor/app.h"
#include "vantor/config.h"
#include "vantor/loop.h"
#include "vantor/osd.h"
#include "vantor/vantor2.h"
#include "vantor/vr_controls.h"

#include <SDL.h>
#include "desktop.h"
#include "support/guest_ram.h"
#include "support/reports.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using desktop::pump;

// The demo guest's memory map (guest/README.md).

void passes(int n)
{
    for (int i = 0; i < n; i++)
        loop_pass();
}

ovrInputState controls;
void send() { hmd_sim_set_input(&controls); }

class VrE2E : public ::testing::Test {
protected:
    bool started = false;

    void SetUp() override
    {
        if (const char *why = desktop::missing(false))
            GTEST_SKIP() << why;
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        capture_reports();
        reset_config();
        config_skip_intro = 1;
        config_multisampling = 0;
        reset_vr_controls();
        reset_hmd_sim();
        controls = {};
        send();
        ASSERT_EQ(startup("vantor-vr vr e2e"), 0) << reports_text();
        started = true;
        guest_ram_use(memory, MEMORY_SIZE);
        hmd_sim_set_pacing(0);
        loop_begin();
        // Through the splash and the help pages with the A button.
        for (int page = 0; page < 40 && help_view != 0; page++) {
            controls.Buttons = ovrButton_A;
            send();
            loop_pass();
            controls.Buttons = 0;
            send();
            loop_pass();
        }
        ASSERT_EQ(help_view, 0);
        ASSERT_TRUE(pump([] { return vantor_get_info_walking() == 1; })) << "the demo does not walk";
        passes(3);
    }
    void TearDown() override
    {
        if (started)
            shutdown();
        reset_hmd_sim();
        reset_vr_controls();
        release_reports();
        EXPECT_EQ(reports_text(true), "");
    }
};

TEST_F(VrE2E, TheRightStickWalksTheViewerByTheInjectedSteps)
{
    int32_t east = (int32_t)peek32(GUEST_VIEWER_EAST), north = (int32_t)peek32(GUEST_VIEWER_NORTH);
    uint32_t frames = peek32(GUEST_STATUS_FRAMES);
    controls.ThumbstickNoDeadzone[ovrHand_Right] = {0.0f, 1.0f};
    send();
    ASSERT_TRUE(pump([&] { return peek32(GUEST_STATUS_FRAMES) - frames >= 5; }));
    const vr_move *m = vantor_get_vr_move();
    ASSERT_EQ(m->override, 1);
    int32_t step_east = m->east[0] + m->east[1] + m->east[2] + m->east[3];
    int32_t step_north = m->north[0] + m->north[1] + m->north[2] + m->north[3];
    // Forty units straight ahead, whichever way the viewer faces.
    EXPECT_NEAR(std::hypot(step_east, step_north), 40.0, 1.0);
    int walked = (int)(peek32(GUEST_STATUS_FRAMES) - frames);
    EXPECT_EQ((int32_t)peek32(GUEST_VIEWER_EAST) - east, walked * step_east);
    EXPECT_EQ((int32_t)peek32(GUEST_VIEWER_NORTH) - north, walked * step_north);

    // Let go: the game's own steps again, and no more walking.
    controls.ThumbstickNoDeadzone[ovrHand_Right] = {0.0f, 0.0f};
    send();
    passes(3);
    east = (int32_t)peek32(GUEST_VIEWER_EAST);
    north = (int32_t)peek32(GUEST_VIEWER_NORTH);
    frames = peek32(GUEST_STATUS_FRAMES);
    ASSERT_TRUE(pump([&] { return peek32(GUEST_STATUS_FRAMES) - frames >= 3; }));
    EXPECT_EQ((int32_t)peek32(GUEST_VIEWER_EAST), east);
    EXPECT_EQ((int32_t)peek32(GUEST_VIEWER_NORTH), north);
}

TEST_F(VrE2E, AFlickTurnsTheHeadingBy128Units)
{
    uint16_t heading = peek16(GUEST_CONTROL_HEADING);
    controls.ThumbstickNoDeadzone[ovrHand_Right] = {1.0f, 0.0f};
    send();
    passes(20); // held: one turn
    EXPECT_EQ(peek16(GUEST_CONTROL_HEADING), (heading + 128) & 1023);
    controls.ThumbstickNoDeadzone[ovrHand_Right] = {0.0f, 0.0f};
    send();
    passes(3);
    controls.ThumbstickNoDeadzone[ovrHand_Right] = {-1.0f, 0.0f};
    send();
    passes(20);
    EXPECT_EQ(peek16(GUEST_CONTROL_HEADING), heading);
}

// Pixels of the left eye's image with the highlighted key's hue (cyan) and the
// key caps' grey.
struct eye_count {
    int cyan, grey;
};
eye_count count_eye()
{
    ovrSizei size = {1000, 1092}; // the simulated headset's eye at one pixel per display pixel
    std::vector<uint8_t> rgba((size_t)size.w * size.h * 4);
    EXPECT_EQ(hmd_sim_read_eye(0, rgba.data(), size.w, size.h), 0);
    eye_count c = {0, 0};
    for (size_t i = 0; i < rgba.size(); i += 4) {
        int r = rgba[i], g = rgba[i + 1], b = rgba[i + 2];
        c.cyan += g > r + 40 && abs(g - b) <= 4;
        c.grey += r > 20 && r == g && g == b && r < 250;
    }
    return c;
}

TEST_F(VrE2E, PointingDrawsTheKeyboardAndTheTriggerTypesTheKey)
{
    eye_count before = count_eye();
    // The right hand at the head (the first rendered eye, the left one, is the
    // origin), pointing at the middle of the G key.
    int g = -1;
    for (int i = 0; i < VR_KEYBOARD_KEYS; i++)
        if (vr_keyboard_code(i) == KEYCODE_g)
            g = i;
    ASSERT_GE(g, 0);
    const key_def &d = vr_keyboard_keys()->key[g];
    double kx = (d.margin_left + d.margin_right) / 2, kz = (d.margin_back + d.margin_front) / 2;
    const double s45 = 0.7071067811865476;
    double tx = kx, ty = -kz * s45 + config_keyboard_height, tz = kz * s45 - config_keyboard_distance;
    double hx = HMD_SIM_EYE_OFFSET / 0.0254;
    double dx = tx - hx, dy = ty, dz = tz;
    double yaw = atan2(-dx, -dz), pitch = atan2(dy, std::hypot(dx, dz));
    ovrQuatf qy = {0.0f, (float)sin(yaw / 2), 0.0f, (float)cos(yaw / 2)};
    ovrQuatf qp = {(float)sin(pitch / 2), 0.0f, 0.0f, (float)cos(pitch / 2)};
    ovrPosef hand = {{qy.w * qp.x, qy.y * qp.w, -qy.y * qp.x, qy.w * qp.w}, {0.0f, HMD_SIM_EYE_HEIGHT, 0.0f}};
    hmd_sim_set_hand(ovrHand_Right, hand, ovrStatus_OrientationTracked | ovrStatus_PositionTracked);
    loop_pass();
    ASSERT_EQ(keyboard_on, 1);
    int k = vr_keyboard_highlight();
    ASSERT_EQ(k, g);
    eye_count shown = count_eye();
    EXPECT_GT(shown.cyan, before.cyan + 200) << "the highlighted key";
    EXPECT_GT(shown.grey, before.grey + 2000) << "the key caps";

    keycode code = vr_keyboard_code(k);
    uint8_t raw = 0xFF;
    for (const keycode_entry *e = keycodes; e->key != KEYCODE_UNDEFINED; e++)
        if (e->key == code)
            raw = e->code;
    ASSERT_NE(raw, 0xFF);
    controls.IndexTrigger[ovrHand_Right] = 1.0f;
    send();
    EXPECT_TRUE(pump([&] { return peek16(GUEST_STATUS_LAST_KEY) == raw; })) << "typed key " << code;
    controls.IndexTrigger[ovrHand_Right] = 0.0f;
    send();
    EXPECT_TRUE(pump([&] { return peek16(GUEST_STATUS_LAST_KEY) == (raw | 0x80); })) << "released key " << code;

    // Pointing ahead again hides it.
    hmd_sim_set_hand(ovrHand_Right, {{0, 0, 0, 1}, {0.0f, HMD_SIM_EYE_HEIGHT, 0.0f}},
                     ovrStatus_OrientationTracked | ovrStatus_PositionTracked);
    loop_pass();
    EXPECT_EQ(keyboard_on, 0);
    eye_count hidden = count_eye();
    EXPECT_LT(hidden.cyan, before.cyan + 50);
}

// The same with a two-stick game controller (SDL's virtual one) and
// --touch-from-controller, as a user without a headset plays.
class PadE2E : public ::testing::Test {
protected:
    bool started = false;
    SDL_Joystick *pad = nullptr;

    void set_axis(SDL_GameControllerAxis a, int v) { SDL_JoystickSetVirtualAxis(pad, a, (Sint16)v); }
    void set_button(SDL_GameControllerButton b, int down) { SDL_JoystickSetVirtualButton(pad, b, (Uint8)down); }
    // The loop reads the controller at the start of a pass, after the last one's events.
    void settle() { passes(2); }

    void SetUp() override
    {
        if (const char *why = desktop::missing(false))
            GTEST_SKIP() << why;
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
        capture_reports();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "test pad";
        int index = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(index, 0) << SDL_GetError();
        pad = SDL_JoystickOpen(index);
        ASSERT_NE(pad, nullptr);
        reset_config();
        config_skip_intro = 1;
        config_multisampling = 0;
        config_touch_from_controller = 1;
        reset_vr_controls();
        reset_hmd_sim();
        ASSERT_EQ(startup("vantor-vr pad e2e"), 0) << reports_text();
        started = true;
        guest_ram_use(memory, MEMORY_SIZE);
        hmd_sim_set_pacing(0);
        loop_begin();
        for (int page = 0; page < 40 && (page < 3 || help_view != 0); page++) {
            set_button(SDL_CONTROLLER_BUTTON_A, 1);
            settle();
            set_button(SDL_CONTROLLER_BUTTON_A, 0);
            settle();
        }
        ASSERT_EQ(help_view, 0);
        ASSERT_TRUE(pump([] { return vantor_get_info_walking() == 1; }));
    }
    void TearDown() override
    {
        if (pad)
            SDL_JoystickClose(pad);
        if (started)
            shutdown();
        SDL_Quit();
        reset_hmd_sim();
        reset_vr_controls();
        release_reports();
        EXPECT_EQ(reports_text(true), "");
    }
};

TEST_F(PadE2E, WalksSetsTheSpeedAndTypesOnTheKeyboard)
{
    // The left stick sets the speed level and leaves the Amiga joystick alone.
    set_axis(SDL_CONTROLLER_AXIS_LEFTY, -32767);
    ASSERT_TRUE(pump([] { return (int16_t)peek16(GUEST_STATUS_SPEED) >= 3; }))
        << (int16_t)peek16(GUEST_STATUS_SPEED);
    EXPECT_EQ(peek16(GUEST_STATUS_JOYSTICK), 0);
    set_axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
    settle();
    // The left trigger stops.
    set_axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    EXPECT_TRUE(pump([] { return peek16(GUEST_STATUS_SPEED) == 0; }));
    set_axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
    settle();

    // The right stick walks.
    int32_t north = (int32_t)peek32(GUEST_VIEWER_NORTH), east = (int32_t)peek32(GUEST_VIEWER_EAST);
    set_axis(SDL_CONTROLLER_AXIS_RIGHTY, -32767);
    ASSERT_TRUE(pump([&] {
        return std::hypot((int32_t)peek32(GUEST_VIEWER_EAST) - east,
                          (int32_t)peek32(GUEST_VIEWER_NORTH) - north) >= 200;
    }));
    set_axis(SDL_CONTROLLER_AXIS_RIGHTY, 0);
    settle();

    // LB aims at the keyboard; the right trigger types the key under the pointer.
    set_button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 1);
    settle();
    set_button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0);
    settle();
    ASSERT_EQ(keyboard_on, 1);
    int k = vr_keyboard_highlight();
    ASSERT_GE(k, 0);
    EXPECT_EQ(vr_keyboard_code(k), KEYCODE_RETURN); // the home row's middle
    uint8_t raw = 0xFF;
    for (const keycode_entry *e = keycodes; e->key != KEYCODE_UNDEFINED; e++)
        if (e->key == vr_keyboard_code(k))
            raw = e->code;
    set_axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    EXPECT_TRUE(pump([&] { return peek16(GUEST_STATUS_LAST_KEY) == raw; }));
    set_axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
    EXPECT_TRUE(pump([&] { return peek16(GUEST_STATUS_LAST_KEY) == (raw | 0x80); }));
}

} // namespace
