// A two-stick game controller read as the simulated headset's hand controllers,
// with the hands pointing from the head where the D-pad aims them.
#include "hmd_controller.h"

#include "hmd.h"
#include "hmd_sim.h"
#include "pose_math.h"
#include "libsdl/print.h"

#include <SDL.h>

#include <cmath>
#include <cstring>

// Keeps at most one SDL controller open and feeds its state into the simulated headset on each
// poll. Opening starts from a full close, takes SDL's game controller subsystem and sets the poll
// clock; polling then passes on buttons, triggers and sticks, moves the stored aim by the elapsed
// time and places both hands from the head pose. Closing undoes all of it, and a failed open ends
// in the same empty state. Rumble shares the clock but not the aim, merging both hands' running
// pulses into the one SDL call.
static SDL_GameController *controller;
static int subsystem;
static double aim_yaw, aim_pitch;
static uint32_t last_poll;
static hmd_controller_clock clock_ms = SDL_GetTicks;
// Each hand's pulse on its side's motor: its strength and when it ends (clock_ms).
static uint16_t rumble_strength[2];
static uint32_t rumble_until[2];

// last_poll and the rumble ends are readings of the clock in use, so set a new clock before
// opening; otherwise the next differences are taken between two clocks.
void hmd_controller_set_clock(hmd_controller_clock clock) { clock_ms = clock ? clock : SDL_GetTicks; }

static const double aim_rate = 1.0471975511965976; // 60 degrees per second
// 41.4 degrees down: from the observer origin onto the middle of the keyboard's
// home row (A S D ... RETURN), 26 units below and 38.5 ahead.
static const double aim_keyboard = -0.7232346605678033;
static const double aim_pitch_min = -1.3962634015954636; // 80 degrees down
static const double aim_pitch_max = 1.0471975511965976;  // 60 degrees up
static const double aim_yaw_max = 1.5707963267948966;    // 90 degrees either side

// Both sticks need both axes, since the poll reads all four.
static int has_two_sticks(SDL_GameController *c)
{
    return SDL_GameControllerHasAxis(c, SDL_CONTROLLER_AXIS_LEFTX) &&
           SDL_GameControllerHasAxis(c, SDL_CONTROLLER_AXIS_LEFTY) &&
           SDL_GameControllerHasAxis(c, SDL_CONTROLLER_AXIS_RIGHTX) &&
           SDL_GameControllerHasAxis(c, SDL_CONTROLLER_AXIS_RIGHTY);
}

// Undoes only what was reached: the controller goes before the subsystem it came from, and the
// simulated headset is touched only if a controller had been in use. A failed open calls this too.
void hmd_controller_close()
{
    if (controller) {
        SDL_GameControllerClose(controller);
        controller = nullptr;
        // The headset's own (here: no) controllers again.
        hmd_sim_set_input(nullptr);
        // Status 0 marks the hands as untracked; the identity pose keeps the quaternion valid.
        for (int h = 0; h < ovrHand_Count; h++)
            hmd_sim_set_hand(h, {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}}, 0);
    }
    if (subsystem) {
        // SDL counts subsystem starts, so this gives back only the one taken by the open.
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        subsystem = 0;
    }
    aim_yaw = aim_pitch = 0.0;
    last_poll = 0;
    rumble_strength[0] = rumble_strength[1] = 0;
    rumble_until[0] = rumble_until[1] = 0;
}

int hmd_controller_open(int index)
{
    // A reopen must not leak the previous controller or subsystem count, nor carry over its aim
    // and pulses.
    hmd_controller_close();
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) < 0) {
        _print_info("--touch-from-controller: no game controller support (%s); the hand controllers "
                    "are not used\n",
                    SDL_GetError());
        return -1;
    }
    // Set before the search, so that the close after a fruitless search gives the subsystem back.
    subsystem = 1;
    int count = SDL_NumJoysticks();
    // A given index makes a range of one, a negative one the range 0 to count - 1. With index 5
    // and two joysticks the loop's i < count ends it at once, and the search counts as failed.
    int first = index < 0 ? 0 : index, last = index < 0 ? count - 1 : index;
    for (int i = first; i <= last && i < count && !controller; i++) {
        if (!SDL_IsGameController(i))
            continue;
        SDL_GameController *c = SDL_GameControllerOpen(i);
        if (c && has_two_sticks(c))
            controller = c;
        else if (c)
            SDL_GameControllerClose(c);
    }
    if (!controller) {
        if (index < 0)
            _print_info("--touch-from-controller: no game controller with two sticks is attached; "
                        "the hand controllers are not used\n");
        else
            _print_info("--touch-from-controller: joystick #%d is no game controller with two "
                        "sticks; the hand controllers are not used\n",
                        index);
        hmd_controller_close();
        return -1;
    }
    const char *name = SDL_GameControllerName(controller);
    _print_info("Game controller '%s' acts as the hand controllers\n", name ? name : "unnamed");
    // The first poll's turn is timed from here, not from a clock value of 0.
    last_poll = clock_ms();
    return 0;
}

int hmd_controller_active() { return controller != nullptr; }

void hmd_controller_aim(double *yaw, double *pitch)
{
    *yaw = aim_yaw;
    *pitch = aim_pitch;
}

// Records the hand's new pulse, then sends SDL the sum of what both hands have running. Amplitude
// 0 silences this hand and leaves the other's pulse as it is.
int hmd_controller_rumble(int hand, double amplitude, double seconds)
{
    // Written as a negated comparison so that a NaN duration is refused as well.
    if (!controller || hand < 0 || hand > 1 || !(seconds > 0.0))
        return -1;
    amplitude = amplitude < 0.0 ? 0.0 : amplitude > 1.0 ? 1.0 : amplitude;
    uint32_t now = clock_ms();
    rumble_strength[hand] = (uint16_t)std::lround(amplitude * 65535.0);
    // Rounded up, so a pulse of 0.0004 seconds still gets 1 ms instead of none.
    rumble_until[hand] = now + (uint32_t)std::ceil(seconds * 1000.0);
    // SDL keeps one rumble per controller: both sides' pulses as they run now, for as
    // long as the longer lasts.
    uint16_t strength[2] = {0, 0};
    uint32_t longest = 0;
    for (int h = 0; h < 2; h++) {
        // The signed difference survives the clock's wrap: with now at 4294967000 a 500 ms pulse
        // ends at 204, and 204 - now is still 500. An ended pulse gives 0 or less and is dropped.
        int32_t left_ms = (int32_t)(rumble_until[h] - now);
        if (left_ms > 0) {
            strength[h] = rumble_strength[h];
            longest = (uint32_t)left_ms > longest ? (uint32_t)left_ms : longest;
        }
    }
    return SDL_GameControllerRumble(controller, strength[0], strength[1], longest) == 0 ? 0 : -1;
}

static float axis(SDL_GameControllerAxis a)
{
    // SDL's axes run from -32768 to 32767, so the lowest value divides to slightly under -1 and is
    // clamped. Triggers run from 0 and give 0 to 1.
    float v = SDL_GameControllerGetAxis(controller, a) / 32767.0f;
    return v < -1.0f ? -1.0f : v > 1.0f ? 1.0f : v;
}

static int button(SDL_GameControllerButton b) { return SDL_GameControllerGetButton(controller, b); }

static double clamp(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }

// Call it regularly: the aim moves only here. It reads the state SDL last gathered and pumps no
// events itself.
void hmd_controller_poll()
{
    if (!controller)
        return;
    ovrInputState in;
    // Buttons is built up by OR, and the fields not set below must read as zero.
    memset(&in, 0, sizeof in);
    static const struct {
        SDL_GameControllerButton from;
        uint32_t to;
    } buttons[] = {
        {SDL_CONTROLLER_BUTTON_A, ovrButton_A},
        {SDL_CONTROLLER_BUTTON_B, ovrButton_B},
        {SDL_CONTROLLER_BUTTON_X, ovrButton_X},
        {SDL_CONTROLLER_BUTTON_Y, ovrButton_Y},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, ovrButton_LThumb},
        {SDL_CONTROLLER_BUTTON_RIGHTSTICK, ovrButton_RThumb},
        {SDL_CONTROLLER_BUTTON_START, ovrButton_Enter},
    };
    for (const auto &b : buttons)
        if (button(b.from))
            in.Buttons |= b.to;
    in.IndexTrigger[ovrHand_Left] = in.IndexTriggerNoDeadzone[ovrHand_Left] =
        axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    in.IndexTrigger[ovrHand_Right] = in.IndexTriggerNoDeadzone[ovrHand_Right] =
        axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    // The controller's y axes grow downwards, the hand controllers' upwards.
    in.ThumbstickNoDeadzone[ovrHand_Left] = {axis(SDL_CONTROLLER_AXIS_LEFTX), -axis(SDL_CONTROLLER_AXIS_LEFTY)};
    in.ThumbstickNoDeadzone[ovrHand_Right] = {axis(SDL_CONTROLLER_AXIS_RIGHTX), -axis(SDL_CONTROLLER_AXIS_RIGHTY)};
    // No dead zone is applied here: both sets of fields carry the same values.
    in.Thumbstick[ovrHand_Left] = in.ThumbstickNoDeadzone[ovrHand_Left];
    in.Thumbstick[ovrHand_Right] = in.ThumbstickNoDeadzone[ovrHand_Right];
    in.ControllerType = ovrControllerType_Touch;
    hmd_sim_set_input(&in);

    // The pointer: the D-pad turns it at a steady rate, the shoulders set it.
    uint32_t now = clock_ms();
    // Unsigned subtraction stays right across the clock's wrap. A 16 ms poll turns the aim by 0.96
    // degrees; a 2 second stall counts as 0.1 seconds, 6 degrees.
    double dt = (uint32_t)(now - last_poll) / 1000.0;
    last_poll = now;
    if (dt > 0.1)
        dt = 0.1; // after a stall, no jump
    // Separate tests, so diagonals work and opposite directions cancel out.
    if (button(SDL_CONTROLLER_BUTTON_DPAD_UP))
        aim_pitch += aim_rate * dt;
    if (button(SDL_CONTROLLER_BUTTON_DPAD_DOWN))
        aim_pitch -= aim_rate * dt;
    if (button(SDL_CONTROLLER_BUTTON_DPAD_LEFT))
        aim_yaw += aim_rate * dt;
    if (button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT))
        aim_yaw -= aim_rate * dt;
    // After the D-pad, so a held shoulder overrides it; with both shoulders held the right one,
    // tested last, wins.
    if (button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER)) {
        aim_yaw = 0.0;
        aim_pitch = aim_keyboard;
    }
    if (button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER))
        aim_yaw = aim_pitch = 0.0;
    // Clamped in the stored aim, not just in the pose, so that holding the D-pad at a limit builds
    // up nothing to unwind.
    aim_pitch = clamp(aim_pitch, aim_pitch_min, aim_pitch_max);
    aim_yaw = clamp(aim_yaw, -aim_yaw_max, aim_yaw_max);

    ovrPosef head = hmd_sim_head_pose();
    ovrQuatf q = head.Orientation;
    // An all-zero quaternion is no rotation and would make every product zero, so it counts as
    // looking straight ahead.
    if (q.x == 0.0f && q.y == 0.0f && q.z == 0.0f && q.w == 0.0f)
        q = {0.0f, 0.0f, 0.0f, 1.0f};
    // A turn by an angle has the sine of its half on the axis and the cosine in w: 90 degrees to
    // the left gives y and w of about 0.7071.
    ovrQuatf yaw = {0.0f, (float)sin(aim_yaw / 2), 0.0f, (float)cos(aim_yaw / 2)};
    ovrQuatf pitch = {(float)sin(aim_pitch / 2), 0.0f, 0.0f, (float)cos(aim_pitch / 2)};
    ovrPosef hand;
    // The order matters: the head's rotation, then yaw about its up axis, then pitch about the
    // already turned sideways axis. Swapping yaw and pitch would tilt the pointer sideways.
    hand.Orientation = quat_multiply(quat_multiply(q, yaw), pitch);
    hand.Position = head.Position;
    // Both hands: either may be the pointing one (--dominant-hand).
    for (int h = 0; h < ovrHand_Count; h++)
        hmd_sim_set_hand(h, hand, ovrStatus_OrientationTracked | ovrStatus_PositionTracked);
}
