// A game controller as the simulated headset's hand controllers, with SDL's
// virtual joysticks standing in for the hardware.
#include "libovr/hmd.h"
#include "libovr/hmd_controller.h"
#include "libovr/hmd_sim.h"
#include "support/reports.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

const double DEG = M_PI / 180;

// The information lines printed during the test.
const std::vector<std::string> &lines = captured_infos();

// The time the controller code sees, in milliseconds. It is not reset between tests, so a test may
// rely only on the steps it adds, not on the value itself.
uint32_t fake_ms = 1000;
uint32_t fake_clock() { return fake_ms; }

// A fresh simulated headset session for each test, and a virtual pad once a test calls attach.
// Tests set raw axes and buttons, call poll, then read the result through the headset interface
// with input or tracking.
class Controller : public testing::Test {
protected:
    ovrSession session = nullptr;
    SDL_Joystick *pad = nullptr;
    // SDL's device index of the virtual pad, or -1 while none is attached; TearDown goes by it to
    // decide whether to detach.
    int pad_index = -1;

    void SetUp() override
    {
        capture_reports();
        hmd_controller_set_clock(fake_clock);
        ASSERT_EQ(SDL_Init(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        // The simulation is reset both here and in TearDown, so a head pose set by one test cannot
        // carry over into the next.
        reset_hmd_sim();
        ASSERT_TRUE(ovr_success(ovr_Initialize(nullptr)));
        ovrGraphicsLuid luid;
        ASSERT_TRUE(ovr_success(ovr_Create(&session, &luid)));
    }
    void TearDown() override
    {
        // Taken down in reverse: the controller code lets go of the pad before the pad is closed
        // and detached, and SDL quits after both. The report sink goes last, so lines printed on
        // the way down are still caught.
        hmd_controller_close();
        hmd_controller_set_clock(nullptr);
        if (pad)
            SDL_JoystickClose(pad);
        if (pad_index >= 0)
            SDL_JoystickDetachVirtual(pad_index);
        ovr_Destroy(session);
        ovr_Shutdown();
        reset_hmd_sim();
        SDL_Quit();
        release_reports();
    }
    // A virtual controller with this many axes (six: two sticks and two triggers).
    void attach(int axes)
    {
        SDL_VirtualJoystickDesc desc;
        // The description is a local with undefined contents; zeroing it leaves the fields not set
        // below, such as the callbacks, empty.
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = (Uint16)axes;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "test pad";
        pad_index = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(pad_index, 0) << SDL_GetError();
        pad = SDL_JoystickOpen(pad_index);
        ASSERT_NE(pad, nullptr) << SDL_GetError();
    }
    // The controller axis number is used directly as the joystick's axis index. The value must fit
    // -32768 to 32767, and it reaches readers only at the next SDL_JoystickUpdate.
    void set_axis(SDL_GameControllerAxis a, int value) { SDL_JoystickSetVirtualAxis(pad, a, (Sint16)value); }
    void set_button(SDL_GameControllerButton b, int down) { SDL_JoystickSetVirtualButton(pad, b, (Uint8)down); }
    // SDL has to take over the virtual values first; the other way round the controller code would
    // read the state of the poll before.
    void poll()
    {
        SDL_JoystickUpdate();
        hmd_controller_poll();
    }
    // Expects success, so it suits only a test with a controller open; the tests that expect a
    // refusal call ovr_GetInputState themselves.
    ovrInputState input()
    {
        ovrInputState in;
        EXPECT_TRUE(ovr_success(ovr_GetInputState(session, ovrControllerType_Active, &in)));
        return in;
    }
    ovrTrackingState tracking() { return ovr_GetTrackingState(session, 0.0, 0); }
};

TEST_F(Controller, WithoutATwoStickControllerNoneIsUsed)
{
    EXPECT_EQ(hmd_controller_open(-1), -1);
    EXPECT_EQ(hmd_controller_active(), 0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "--touch-from-controller: no game controller with two sticks is attached; "
                        "the hand controllers are not used\n");
    // One stick only.
    attach(2);
    // Drops the first refusal's line, so that the size of 1 below counts the second one alone.
    clear_reports();
    EXPECT_EQ(hmd_controller_open(pad_index), -1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("is no game controller with two sticks"), std::string::npos) << lines[0];
    poll(); // harmless
    ovrInputState in;
    EXPECT_FALSE(ovr_success(ovr_GetInputState(session, ovrControllerType_Active, &in)));
}

TEST_F(Controller, SticksTriggersAndButtonsBecomeTheHands)
{
    attach(SDL_CONTROLLER_AXIS_MAX);
    ASSERT_EQ(hmd_controller_open(-1), 0);
    EXPECT_EQ(hmd_controller_active(), 1);
    EXPECT_EQ(lines.back(), "Game controller 'test pad' acts as the hand controllers\n");

    // The raw range is uneven: -32768 / 32767 would be -1.00003, which the exact check for -1
    // below would reject.
    set_axis(SDL_CONTROLLER_AXIS_LEFTX, -32768);
    set_axis(SDL_CONTROLLER_AXIS_LEFTY, 16384); // pushed down: negative y
    set_axis(SDL_CONTROLLER_AXIS_RIGHTX, 32767);
    set_axis(SDL_CONTROLLER_AXIS_RIGHTY, -32767); // pushed up: forward
    set_axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    set_axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
    set_button(SDL_CONTROLLER_BUTTON_A, 1);
    set_button(SDL_CONTROLLER_BUTTON_Y, 1);
    set_button(SDL_CONTROLLER_BUTTON_LEFTSTICK, 1);
    poll();
    ovrInputState in = input();
    EXPECT_FLOAT_EQ(in.ThumbstickNoDeadzone[ovrHand_Left].x, -1.0f);
    EXPECT_NEAR(in.ThumbstickNoDeadzone[ovrHand_Left].y, -0.5f, 1e-3);
    EXPECT_FLOAT_EQ(in.ThumbstickNoDeadzone[ovrHand_Right].x, 1.0f);
    EXPECT_FLOAT_EQ(in.ThumbstickNoDeadzone[ovrHand_Right].y, 1.0f);
    EXPECT_GE(in.IndexTrigger[ovrHand_Right], 0.8f);
    EXPECT_LT(in.IndexTrigger[ovrHand_Left], 0.8f);
    EXPECT_EQ(in.Buttons, (uint32_t)(ovrButton_A | ovrButton_Y | ovrButton_LThumb));

    // The pad keeps its buttons until told otherwise, and the whole mask is compared, so the first
    // three must be released or their bits would show up again.
    set_button(SDL_CONTROLLER_BUTTON_A, 0);
    set_button(SDL_CONTROLLER_BUTTON_Y, 0);
    set_button(SDL_CONTROLLER_BUTTON_LEFTSTICK, 0);
    set_button(SDL_CONTROLLER_BUTTON_B, 1);
    set_button(SDL_CONTROLLER_BUTTON_X, 1);
    set_button(SDL_CONTROLLER_BUTTON_RIGHTSTICK, 1);
    set_button(SDL_CONTROLLER_BUTTON_START, 1);
    set_axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
    set_axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    poll();
    in = input();
    EXPECT_EQ(in.Buttons, (uint32_t)(ovrButton_B | ovrButton_X | ovrButton_RThumb | ovrButton_Enter));
    EXPECT_LT(in.IndexTrigger[ovrHand_Right], 0.8f);
    EXPECT_GE(in.IndexTrigger[ovrHand_Left], 0.8f);

    // Closing hands the headset its own (here: none) again.
    hmd_controller_close();
    ovrInputState none;
    EXPECT_FALSE(ovr_success(ovr_GetInputState(session, ovrControllerType_Active, &none)));
    EXPECT_EQ(tracking().HandStatusFlags[ovrHand_Right], 0u);
}

TEST_F(Controller, TheRightHandPointsFromTheHeadWhereTheDpadAimsIt)
{
    attach(SDL_CONTROLLER_AXIS_MAX);
    // The orientation comes first, as x, y, z, w (here no rotation), then the position in metres.
    ovrPosef head = {{0.0f, 0.0f, 0.0f, 1.0f}, {0.1f, 1.6f, -0.2f}};
    hmd_sim_set_head_pose(head);
    ASSERT_EQ(hmd_controller_open(-1), 0);
    poll();
    // Kept in a variable because the hand below is a reference into it.
    ovrTrackingState t = tracking();
    EXPECT_EQ(t.HandStatusFlags[ovrHand_Right],
              (uint32_t)(ovrStatus_OrientationTracked | ovrStatus_PositionTracked));
    const ovrPosef &hand = t.HandPoses[ovrHand_Right].ThePose;
    EXPECT_FLOAT_EQ(hand.Position.x, 0.1f);
    EXPECT_FLOAT_EQ(hand.Position.y, 1.6f);
    EXPECT_FLOAT_EQ(hand.Position.z, -0.2f);
    double yaw, pitch;
    hmd_controller_aim(&yaw, &pitch);
    EXPECT_EQ(yaw, 0.0);
    EXPECT_EQ(pitch, 0.0);

    // LB: down at the keyboard; RB: ahead again.
    set_button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 1);
    poll();
    hmd_controller_aim(&yaw, &pitch);
    EXPECT_NEAR(pitch, -41.438 * DEG, 1e-3 * DEG);
    ovrQuatf q = tracking().HandPoses[ovrHand_Right].ThePose.Orientation;
    // With the head unrotated, x is the sine of half the pitch: about -0.354 for -41.438 degrees.
    EXPECT_NEAR(2 * asin(q.x), pitch, 1e-5); // a pure pitch about x
    set_button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0);
    set_button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 1);
    poll();
    hmd_controller_aim(&yaw, &pitch);
    EXPECT_EQ(pitch, 0.0);
    set_button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0);

    // The D-pad turns it steadily, down and to the left (yaw positive), within limits.
    // Timed by the controller's clock, here one that moves only when the test says.
    set_button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, 1);
    set_button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1);
    // The clock has not moved since the last poll, so this one turns nothing and the 50 ms that
    // follow count alone.
    poll();
    fake_ms += 50;
    poll();
    hmd_controller_aim(&yaw, &pitch);
    EXPECT_NEAR(pitch, -3 * DEG, 1e-9) << "60 degrees a second for 50 ms";
    EXPECT_NEAR(yaw, 3 * DEG, 1e-9);
    // A stall of a second moves it by no more than 100 ms' worth.
    fake_ms += 1000;
    // 100 ms at 60 degrees a second add 6 to the 3 so far; the full second would have given 63.
    poll();
    hmd_controller_aim(&yaw, &pitch);
    EXPECT_NEAR(yaw, 9 * DEG, 1e-9);
    // At 60 degrees a second, two seconds and more of holding end at the limits:
    // 80 down and 90 to the side (125 polls 20 ms apart).
    for (int i = 0; i < 125; i++) {
        // Each poll adds 1.2 degrees, so from 9 degrees the pitch meets its limit after 60 polls
        // and the yaw after 68; the rest show that both stay there.
        fake_ms += 20;
        poll();
    }
    hmd_controller_aim(&yaw, &pitch);
    EXPECT_NEAR(pitch, -80 * DEG, 1e-9);
    EXPECT_NEAR(yaw, 90 * DEG, 1e-9);
}

} // namespace
