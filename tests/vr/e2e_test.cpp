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
#include "vantor/timing_overlay.h"
#include "vantor/vantor2.h"
#include "vantor/vr_controls.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include "desktop.h"
#include "support/guest_ram.h"
#include "support/reports.h"
#include "vr/headset_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using desktop::pump;

const double PI = 3.141592653589793;

// The demo guest's memory map (guest/README.md).

void passes(int n)
{
    for (int i = 0; i < n; i++)
        loop_pass();
}

// The state is shared by the whole fixture and outlives a test, so SetUp zeroes it. A change to it
// reaches the simulated headset only through send().
ovrInputState controls;
void send() { hmd_sim_set_input(&controls); }

class VrE2E : public ::testing::Test {
protected:
    // googletest calls TearDown even after a skip or a failed assertion in SetUp, so this records
    // whether there is a running program to shut down.
    bool started = false;

    void SetUp() override
    {
        if (const char *why = desktop::missing(false))
            GTEST_SKIP() << why;
        headset_run::fresh_settings();
        config_multisampling = 0;
        reset_vr_controls();
        controls = {};
        ASSERT_NO_FATAL_FAILURE(headset_run::start("vantor-vr vr e2e", &started, &controls));
        guest_ram_use(memory, MEMORY_SIZE);
        loop_begin();
        // Through the splash and the help pages with the A button.
        ASSERT_NO_FATAL_FAILURE(headset_run::into_walk(&controls));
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
    // The guest's words are read unsigned, but positions are signed and may fall while walking,
    // hence the casts.
    int32_t east = (int32_t)peek32(GUEST_VIEWER_EAST), north = (int32_t)peek32(GUEST_VIEWER_NORTH);
    // Taken together with the position and with no pass before send(), so frames and distance are
    // counted from the same moment. The unsigned difference stays right even if the counter wraps.
    uint32_t frames = peek32(GUEST_STATUS_FRAMES);
    controls.ThumbstickNoDeadzone[ovrHand_Right] = {0.0f, 1.0f};
    send();
    ASSERT_TRUE(pump([&] { return peek32(GUEST_STATUS_FRAMES) - frames >= 5; }));
    const vr_move *m = vantor_get_vr_move();
    ASSERT_EQ(m->override, 1);
    // One guest frame takes all four steps, so their sum is the movement per frame. Facing north
    // at full deflection that is 10 + 10 + 10 + 10 = 40; at other headings rounding each axis to
    // whole units shifts the length slightly, hence the tolerance of 1.
    int32_t step_east = m->east[0] + m->east[1] + m->east[2] + m->east[3];
    int32_t step_north = m->north[0] + m->north[1] + m->north[2] + m->north[3];
    // Forty units straight ahead, whichever way the viewer faces.
    EXPECT_NEAR(std::hypot(step_east, step_north), 40.0, 1.0);
    // pump may run past the fifth frame, so the real count is used: 6 frames at 40 units must give
    // exactly 240. One frame without the injected steps would break the equality.
    int walked = (int)(peek32(GUEST_STATUS_FRAMES) - frames);
    EXPECT_EQ((int32_t)peek32(GUEST_VIEWER_EAST) - east, walked * step_east);
    EXPECT_EQ((int32_t)peek32(GUEST_VIEWER_NORTH) - north, walked * step_north);

    // Let go: the game's own steps again, and no more walking.
    controls.ThumbstickNoDeadzone[ovrHand_Right] = {0.0f, 0.0f};
    send();
    // Lets the release reach the guest before the new starting position is read; a last step still
    // under way would otherwise look like walking.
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
    // A full circle is 1024 units, so a quarter of pi is 128, and the mask wraps the sum: 960 +
    // 128 = 1088 becomes 64.
    EXPECT_EQ(peek16(GUEST_CONTROL_HEADING), (heading + 128) & 1023);
    // The stick has to return to the centre before another flick counts. The opposite flick then
    // brings back the exact starting heading.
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
        // Cyan means green clearly above red, with green and blue nearly equal. The comparison
        // adds 1 or 0 to the count.
        c.cyan += g > r + 40 && abs(g - b) <= 4;
        // Equal channels from 21 to 249 count as grey, which leaves out near-black and white
        // pixels.
        c.grey += r > 20 && r == g && g == b && r < 250;
    }
    return c;
}

// A hand at the head (the first rendered eye, the left one, is the origin),
// pointing at the middle of the key; its index in *index.
ovrPosef pointing_at(keycode key, int *index)
{
    int g = -1;
    for (int i = 0; i < VR_KEYBOARD_KEYS; i++)
        if (vr_keyboard_code(i) == key)
            g = i;
    *index = g;
    if (g < 0)
        return {{0, 0, 0, 1}, {0.0f, HMD_SIM_EYE_HEIGHT, 0.0f}};
    const key_def &d = vr_keyboard_keys()->key[g];
    double kx = (d.margin_left + d.margin_right) / 2, kz = (d.margin_back + d.margin_front) / 2;
    const double s45 = 0.7071067811865476;
    double tx = kx, ty = -kz * s45 + config_keyboard_height, tz = kz * s45 - config_keyboard_distance;
    double hx = HMD_SIM_EYE_OFFSET / 0.0254;
    double dx = tx - hx, dy = ty, dz = tz;
    double yaw = atan2(-dx, -dz), pitch = atan2(dy, std::hypot(dx, dz));
    ovrQuatf qy = {0.0f, (float)sin(yaw / 2), 0.0f, (float)cos(yaw / 2)};
    ovrQuatf qp = {(float)sin(pitch / 2), 0.0f, 0.0f, (float)cos(pitch / 2)};
    return {{qy.w * qp.x, qy.y * qp.w, -qy.y * qp.x, qy.w * qp.w}, {0.0f, HMD_SIM_EYE_HEIGHT, 0.0f}};
}

// The Amiga raw key code of a key.
uint8_t raw_code(keycode code)
{
    for (const keycode_entry *e = keycodes; e->key != KEYCODE_UNDEFINED; e++)
        if (e->key == code)
            return e->code;
    return 0xFF;
}

TEST_F(VrE2E, PointingDrawsTheKeyboardAndTheTriggerTypesTheKey)
{
    eye_count before = count_eye();
    int g = -1;
    ovrPosef hand = pointing_at(KEYCODE_g, &g);
    ASSERT_GE(g, 0);
    hmd_sim_set_hand(ovrHand_Right, hand, ovrStatus_OrientationTracked | ovrStatus_PositionTracked);
    loop_pass();
    ASSERT_EQ(keyboard_on, 1);
    int k = vr_keyboard_highlight();
    ASSERT_EQ(k, g);
    eye_count shown = count_eye();
    EXPECT_GT(shown.cyan, before.cyan + 200) << "the highlighted key";
    EXPECT_GT(shown.grey, before.grey + 2000) << "the key caps";

    keycode code = vr_keyboard_code(k);
    uint8_t raw = raw_code(code);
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

// Left-handed play: the left hand points and its trigger types; the right one
// points at the keyboard in vain. Each typed key is a pulse in the typing hand,
// as the headset records it; with --haptics off there is none.
TEST_F(VrE2E, ALeftHandedPlayerTypesWithTheLeftTriggerAndFeelsEachKey)
{
    for (int haptics : {1, 0}) {
        SCOPED_TRACE(haptics ? "haptics on" : "haptics off");
        config_left_handed = 1;
        config_haptics = haptics;
        vr_controls_set_hands(config_left_handed, config_haptics); // as the start-up does
        int g = -1, t = -1;
        ovrPosef at_g = pointing_at(KEYCODE_g, &g), at_t = pointing_at(KEYCODE_t, &t);
        ASSERT_GE(g, 0);
        ASSERT_GE(t, 0);
        const uint32_t tracked = ovrStatus_OrientationTracked | ovrStatus_PositionTracked;
        hmd_sim_set_hand(ovrHand_Right, at_t, tracked);
        hmd_sim_set_hand(ovrHand_Left, at_g, tracked);
        passes(2);
        ASSERT_EQ(keyboard_on, 1);
        EXPECT_EQ(vr_keyboard_highlight(), g) << "the left hand's key";
        int pulses_before = hmd_sim_pulse_count();

        // The right trigger is the speed hand's: it types nothing.
        uint16_t last = peek16(GUEST_STATUS_LAST_KEY);
        controls.IndexTrigger[ovrHand_Right] = 1.0f;
        send();
        passes(10);
        controls.IndexTrigger[ovrHand_Right] = 0.0f;
        send();
        passes(10);
        EXPECT_EQ(peek16(GUEST_STATUS_LAST_KEY), last);
        EXPECT_EQ(hmd_sim_pulse_count(), pulses_before);

        uint8_t raw = raw_code(KEYCODE_g);
        controls.IndexTrigger[ovrHand_Left] = 1.0f;
        send();
        EXPECT_TRUE(pump([&] { return peek16(GUEST_STATUS_LAST_KEY) == raw; })) << "typed G";
        controls.IndexTrigger[ovrHand_Left] = 0.0f;
        send();
        EXPECT_TRUE(pump([&] { return peek16(GUEST_STATUS_LAST_KEY) == (raw | 0x80); })) << "released G";
        if (haptics) {
            ASSERT_EQ(hmd_sim_pulse_count(), pulses_before + 1);
            const hmd_sim_pulse *p = hmd_sim_pulse_at(hmd_sim_pulse_count() - 1);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->hand, ovrHand_Left);
            EXPECT_FLOAT_EQ(p->amplitude, (float)HAPTIC_KEY_AMPLITUDE);
            EXPECT_DOUBLE_EQ(p->seconds, HAPTIC_KEY_SECONDS);
        } else {
            EXPECT_EQ(hmd_sim_pulse_count(), pulses_before);
        }
        passes(2);
    }
}

// The scene as a white sky left in flat shading, as the scene's drawing leaves it.
int white_scene(double, int)
{
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glShadeModel(GL_FLAT);
    return 0;
}

// The comfort vignette in the eye image while the player turns smoothly at full
// speed over a white scene: the darkened share of the view (at most 60 % at
// strength 1), and a soft edge: along the row through the view's centre the dark
// comes in over a ramp of at least a tenth of the view's half-width, in small steps.
TEST_F(VrE2E, TheVignetteHasASoftEdgeAndCoversAtMostThreeFifthsOfTheView)
{
    osd_prompt_recentred(); // no prompt over the view
    loop_calls c = loop_default_calls();
    c.render_all_items = white_scene;
    loop_set_calls(&c);
    const int W = 1000, H = 1092;
    std::vector<uint8_t> clear((size_t)W * H * 4), dark((size_t)W * H * 4);
    passes(4);
    ASSERT_EQ(hmd_sim_read_eye(0, clear.data(), W, H), 0);

    config_vignette = 1.0;
    vr_controls_set_comfort(1, PI / 4, PI / 2, 1); // smooth turns, full at 90 degrees a second
    controls.ThumbstickNoDeadzone[ovrHand_Right] = {1.0f, 0.0f};
    send();
    passes(60); // eased in over a few frames
    ASSERT_GT(vr_controls_turn_rate(), 0.0);
    ASSERT_EQ(hmd_sim_read_eye(0, dark.data(), W, H), 0);
    controls.ThumbstickNoDeadzone[ovrHand_Right] = {0.0f, 0.0f};
    send();
    passes(60);
    std::vector<uint8_t> after((size_t)W * H * 4);
    ASSERT_EQ(hmd_sim_read_eye(0, after.data(), W, H), 0);
    loop_set_calls(nullptr);
    vr_controls_set_comfort(0, PI / 4, PI / 2, 1);

    long darkened = 0, still = 0;
    for (size_t i = 0; i < dark.size(); i += 4) {
        darkened += dark[i] + 2 < clear[i];
        // Above the control panel, whose figures change with the turn.
        still += i < dark.size() / 2 && after[i] + 2 < clear[i];
    }
    double share = (double)darkened / (W * H);
    printf("vignette at strength 1: %.1f %% of the eye darkened\n", 100.0 * share);
    EXPECT_GT(share, 0.25);
    EXPECT_LE(share, 0.60);
    EXPECT_EQ(still, 0) << "gone again once the turn ends";

    // From the view's centre out to its top left corner: from 5 % dark to 95 % dark.
    auto red = [&](int step, int steps) {
        int x = W / 2 - (W / 2) * step / steps, y = H / 2 - (H / 2) * step / steps;
        return (int)dark[4 * ((size_t)y * W + x)];
    };
    const int STEPS = 740; // about a pixel a step along the half-diagonal
    EXPECT_GE(red(0, STEPS), 250) << "the centre stays clear";
    int ramp_start = -1, ramp_end = -1, steepest = 0;
    for (int i = 0; i < STEPS; i++) {
        if (ramp_start < 0 && red(i, STEPS) < 242)
            ramp_start = i;
        if (ramp_end < 0 && red(i, STEPS) < 13)
            ramp_end = i;
        steepest = std::max(steepest, std::abs(red(i, STEPS) - red(i + 1, STEPS)));
    }
    ASSERT_GT(ramp_start, 0);
    ASSERT_GT(ramp_end, 0) << "dark towards the corner";
    double ramp = (double)(ramp_end - ramp_start) / STEPS;
    printf("vignette ramp: %d eye pixels along the diagonal, %.0f %% of the view's half-diagonal; steepest step "
           "%d of 255 a pixel\n",
           ramp_end - ramp_start, 100.0 * ramp, steepest);
    EXPECT_GE(ramp, 0.10);
    EXPECT_LE(steepest, 40) << "no hard edge";
}

int magenta_scene(double, int)
{
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    return 0;
}

// The timing overlay (CTRL+T) in the eye image: an opaque panel (nothing of the
// scene shows through it) whose text rows --text-scale sizes as the other panels'
// (17 eye pixels a row at 1).
TEST_F(VrE2E, TheTimingOverlayIsOpaqueAndSizedByTheTextScale)
{
    osd_prompt_recentred();
    config_vignette = 0.0;
    loop_calls c = loop_default_calls();
    c.render_all_items = magenta_scene;
    loop_set_calls(&c);
    timing_overlay_on = 1;
    const int W = 1000, H = 1092;
    std::vector<uint8_t> eye((size_t)W * H * 4);
    double rows_at[2] = {0, 0};
    for (int k = 0; k < 2; k++) {
        double scale = k + 1.0;
        SCOPED_TRACE(scale);
        config_text_scale = scale;
        passes(4);
        ASSERT_EQ(hmd_sim_read_eye(0, eye.data(), W, H), 0);
        auto magenta = [&](int x, int y) {
            const uint8_t *p = &eye[4 * ((size_t)y * W + x)];
            return p[0] > p[1] + 60 && p[2] > p[1] + 60;
        };
        // The overlay stands above the view centre, the control panel below.
        int left = W, right = -1, top = H, bottom = -1;
        for (int y = 0; y < H / 2; y++)
            for (int x = 0; x < W; x++)
                if (!magenta(x, y)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        ASSERT_GT(right - left, 100) << "no overlay seen";
        // The panel is seen from below at a slant: row by row between its edges.
        long through = 0;
        for (int y = top + 2; y <= bottom - 2; y++) {
            int l = right, r = left;
            for (int x = left; x <= right; x++)
                if (!magenta(x, y)) {
                    l = std::min(l, x);
                    r = std::max(r, x);
                }
            for (int x = l + 2; x <= r - 2; x++)
                through += magenta(x, y);
        }
        EXPECT_EQ(through, 0) << "the scene shows through the overlay";
        // 16 texels a row, the panel TIMING_OVERLAY_HEIGHT texels and a margin of 2 each side.
        rows_at[k] = (bottom - top + 1) * 16.0 / (TIMING_OVERLAY_HEIGHT + 4);
        printf("timing overlay at text scale %g: %d x %d eye pixels, %.1f pixels a text row\n", scale,
               right - left + 1, bottom - top + 1, rows_at[k]);
    }
    EXPECT_NEAR(rows_at[0], 17.0, 1.5);
    EXPECT_NEAR(rows_at[1] / rows_at[0], 2.0, 0.2); // seen at a slant, the larger one a little more
    timing_overlay_on = 0;
    loop_set_calls(nullptr);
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
        capture_reports();
        ASSERT_NO_FATAL_FAILURE(headset_run::attach_pad(&pad));
        reset_config();
        config_skip_intro = 1;
        config_multisampling = 0;
        config_touch_from_controller = 1;
        reset_vr_controls();
        ASSERT_NO_FATAL_FAILURE(headset_run::start("vantor-vr pad e2e", &started));
        guest_ram_use(memory, MEMORY_SIZE);
        loop_begin();
        ASSERT_NO_FATAL_FAILURE(headset_run::pad_into_walk(pad));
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
    // The level can be negative, and without the cast -1 would read as 65535 and pass the test at
    // once.
    ASSERT_TRUE(pump([] { return (int16_t)peek16(GUEST_STATUS_SPEED) >= 3; }))
        << (int16_t)peek16(GUEST_STATUS_SPEED);
    EXPECT_EQ(peek16(GUEST_STATUS_JOYSTICK), 0);
    set_axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
    settle();
    // The left trigger stops.
    set_axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    EXPECT_TRUE(pump([] { return peek16(GUEST_STATUS_SPEED) == 0; }));
    // A trigger's axis rests at its lowest value, unlike a stick's, which rests at 0. Setting 0
    // here would leave it half pulled.
    set_axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
    settle();

    // The right stick walks.
    int32_t north = (int32_t)peek32(GUEST_VIEWER_NORTH), east = (int32_t)peek32(GUEST_VIEWER_EAST);
    // SDL's vertical axes are negative upwards, so this is full forward.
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
    // The keyboard must stay up after the shoulder button is released, since the trigger is pulled
    // only later.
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
