// The hand controllers' pass with stand-ins for the headset, the joystick port,
// the keyboard, the game adapter and the clock: walking, turning, the joystick
// emulation, speed levels, typed keys, help and observer resets.
#include "vantor/config.h"
#include "vantor/vr_controls.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

const double PI = 3.141592653589793;

// What the headset reports in the next pass.
struct controllers {
    int a = 0, b = 0, x = 0, y = 0, left_trigger = 0, right_trigger = 0, left_thumb = 0, right_thumb = 0;
    double left_x = 0, left_y = 0, right_x = 0, right_y = 0;
};

struct joystick_call {
    int left, right, up, down, fire;
    bool operator==(const joystick_call &) const = default;
};
std::ostream &operator<<(std::ostream &os, const joystick_call &j)
{
    return os << "(" << j.left << "," << j.right << "," << j.up << "," << j.down << "," << j.fire << ")";
}

struct move_call {
    int override;
    std::array<int32_t, 4> east, north;
    bool east_given, north_given;
    int yaw, pitch;
};

struct world {
    controllers now;
    uint32_t clock = 1000;
    double yaw = 0.0; // what vantor_get_orientation reports
    int walking = 0;
    int help = 0;         // help page shown
    int keyboard_hit = 0; // the pointer meets the keyboard
    keycode key_under_pointer = KEYCODE_UNDEFINED;
    std::vector<joystick_call> joystick;
    int joystick_resets = 0;
    std::vector<std::pair<keycode, int>> keys;
    std::vector<double> orientations;
    std::vector<move_call> moves;
    std::vector<std::string> osd;
    int help_toggles = 0, observer_resets = 0;
};
world w;

void poses(int *a, int *b, int *x, int *y, int *, int *lt, int *rt, int *lthumb, int *rthumb, double *hx,
           double *hy, double *hz, double *hyaw, double *hpitch, double *, double *lx, double *ly, double *rx,
           double *ry, double *, double *, double *)
{
    // The pass clears everything first: these must arrive as zero.
    EXPECT_EQ(*a + *b + *x + *y + *lt + *rt + *lthumb, 0);
    EXPECT_EQ(*rx, 0.0);
    *a = w.now.a;
    *b = w.now.b;
    *x = w.now.x;
    *y = w.now.y;
    *lt = w.now.left_trigger;
    *rt = w.now.right_trigger;
    *lthumb = w.now.left_thumb;
    *rthumb = w.now.right_thumb;
    *lx = w.now.left_x;
    *ly = w.now.left_y;
    *rx = w.now.right_x;
    *ry = w.now.right_y;
    *hx = 1.0;
    *hy = 2.0;
    *hz = 3.0;
    *hyaw = 0.25;
    *hpitch = -0.5;
}
void observer() { w.observer_resets++; }
int keyboard(double x, double y, double z, double yaw, double pitch, keycode *key)
{
    EXPECT_EQ(*key, KEYCODE_UNDEFINED);
    EXPECT_EQ(x, 1.0);
    EXPECT_EQ(y, 2.0);
    EXPECT_EQ(z, 3.0);
    EXPECT_EQ(yaw, 0.25);
    EXPECT_EQ(pitch, -0.5);
    if (w.keyboard_hit && w.key_under_pointer != KEYCODE_UNDEFINED)
        *key = w.key_under_pointer;
    return w.keyboard_hit;
}
void joystick(int l, int r, int u, int d, int f) { w.joystick.push_back({l, r, u, d, f}); }
void joystick_reset() { w.joystick_resets++; }
void key(keycode k, int down) { w.keys.push_back({k, down}); }
void orientation(double *roll, double *pitch, double *yaw)
{
    *roll = 0;
    *pitch = 0;
    *yaw = w.yaw;
}
void set_orientation(double yaw)
{
    w.orientations.push_back(yaw);
    w.yaw = yaw;
}
void move(int override, const int32_t *east, const int32_t *north, int yaw, int pitch)
{
    move_call m = {override, {}, {}, east != nullptr, north != nullptr, yaw, pitch};
    for (int i = 0; i < 4; i++) {
        if (east)
            m.east[i] = east[i];
        if (north)
            m.north[i] = north[i];
    }
    w.moves.push_back(m);
}
int walking() { return w.walking; }
void osd(const char *label, const char *value) { w.osd.push_back(std::string(label) + "|" + value); }
void toggle() { w.help_toggles++; }
int help_shown() { return w.help; }
uint32_t ticks() { return w.clock; }

class Controls : public testing::Test {
protected:
    void SetUp() override
    {
        w = world{};
        reset_vr_controls();
        vr_controls_calls c = stand_ins();
        vr_controls_set_calls(&c);
        pass(); // the clock's first reading
        clear();
    }
    void TearDown() override
    {
        vr_controls_set_calls(nullptr);
        reset_vr_controls();
    }
    // The world's stand-ins for everything the pass calls (no hand tracking).
    static vr_controls_calls stand_ins()
    {
        vr_controls_calls c = {};
        c.get_poses_ovr = poses;
        c.reset_observer_ovr = observer;
        c.handle_vr_keyboard = keyboard;
        c.set_joystick = joystick;
        c.reset_joystick = joystick_reset;
        c.set_amiga_key = key;
        c.get_orientation = orientation;
        c.set_orientation = set_orientation;
        c.vr_move = move;
        c.get_info_walking = walking;
        c.osd_info = osd;
        c.toggle_help = toggle;
        c.help_shown = help_shown;
        c.ticks_sdl = ticks;
        return c;
    }
    static void clear()
    {
        w.joystick.clear();
        w.keys.clear();
        w.moves.clear();
        w.orientations.clear();
        w.osd.clear();
        w.joystick_resets = 0;
        w.help_toggles = 0;
        w.observer_resets = 0;
    }
    static void pass(uint32_t ms = 10)
    {
        w.clock += ms;
        handle_vr_poses();
    }
    // The override of the last pass (the one with steps, if any).
    static const move_call &last_move()
    {
        static move_call none = {};
        return w.moves.empty() ? none : w.moves.back();
    }
    // Key strokes (press then release) in the order sent.
    static std::vector<keycode> strokes()
    {
        std::vector<keycode> out;
        for (size_t i = 0; i + 1 < w.keys.size(); i += 2) {
            EXPECT_EQ(w.keys[i].first, w.keys[i + 1].first);
            EXPECT_EQ(w.keys[i].second, 1);
            EXPECT_EQ(w.keys[i + 1].second, 0);
            out.push_back(w.keys[i].first);
        }
        EXPECT_EQ(w.keys.size() % 2, 0u);
        return out;
    }
};

const joystick_call PRESS_UP = {-1, -1, 1, 0, -1}, PRESS_DOWN = {-1, -1, 0, 1, -1};
const joystick_call PRESS_RIGHT = {0, 1, -1, -1, -1}, PRESS_LEFT = {1, 0, -1, -1, -1};
const joystick_call RELEASE_X = {0, 0, -1, -1, -1}, RELEASE_Y = {-1, -1, 0, 0, -1};
const joystick_call FIRE = {-1, -1, -1, -1, 1}, NO_FIRE = {-1, -1, -1, -1, 0};

struct walk_case {
    double x, y, yaw;
    std::array<int32_t, 4> east, north;
    joystick_call direction;
};

TEST_F(Controls, WalkingSplitsTheStickIntoFourCumulativelyRoundedSteps)
{
    // clang-format off
    const walk_case cases[] = {
        // Full forward at yaw 0: 40 units north in four steps.
        {0.0, 1.0, 0.0, {0, 0, 0, 0}, {10, 10, 10, 10}, PRESS_UP},
        // Full back: south, with the joystick down (rounding half up: -9.5 -> -9).
        {0.0, -1.0, 0.0, {0, 0, 0, 0}, {-9, -10, -10, -10}, PRESS_DOWN},
        // Turned a quarter to the right: forward goes east; to the left, west.
        {0.0, 1.0, -PI / 2, {10, 10, 10, 10}, {0, 0, 0, 0}, PRESS_UP},
        {0.0, 1.0, PI / 2, {-9, -10, -10, -10}, {0, 0, 0, 0}, PRESS_UP},
        // Half deflection: speed 40 * (0.5 - 0.3) / 0.7 = 11.43 -> 3, 3, 3, 2 after rounding.
        {0.0, 0.5, 0.0, {0, 0, 0, 0}, {3, 3, 3, 2}, PRESS_UP},
        // Forward and to the right, beyond the unit circle: speed stays 40.
        {0.8, 0.9, 0.0, {7, 6, 7, 7}, {7, 8, 7, 8}, PRESS_UP},
    };
    // clang-format on
    for (const walk_case &c : cases) {
        SCOPED_TRACE(testing::Message() << "stick " << c.x << "," << c.y << " yaw " << c.yaw);
        reset_vr_controls();
        w.now = {};
        pass();
        clear();
        w.walking = 1;
        w.yaw = c.yaw;
        w.now.right_x = c.x;
        w.now.right_y = c.y;
        pass();
        ASSERT_EQ(w.moves.size(), 2u);
        EXPECT_EQ(w.moves[0].override, 0); // every pass starts without override
        EXPECT_FALSE(w.moves[0].east_given);
        const move_call &m = w.moves[1];
        EXPECT_EQ(m.override, 1);
        EXPECT_EQ(m.east, c.east);
        EXPECT_EQ(m.north, c.north);
        EXPECT_EQ(m.yaw, 256);
        EXPECT_EQ(m.pitch, 256);
        ASSERT_EQ(w.joystick.size(), 1u);
        EXPECT_EQ(w.joystick[0], c.direction);
    }
}

TEST_F(Controls, AWalkStartsBeyondTheDeadZoneAndEndsInsideIt)
{
    w.walking = 1;
    // Exactly 0.3 starts nothing.
    w.now.right_y = 0.3;
    pass();
    int walk, rotate;
    vr_controls_walk_state(&walk, &rotate);
    EXPECT_EQ(walk, 0);
    EXPECT_EQ(w.moves.size(), 1u);
    EXPECT_TRUE(w.joystick.empty());

    w.now.right_y = 1.0;
    pass();
    vr_controls_walk_state(&walk, &rotate);
    EXPECT_EQ(walk, 1);
    clear();
    // Back to exactly 0.3: still walking, at speed 0.
    w.now.right_y = 0.3;
    pass();
    vr_controls_walk_state(&walk, &rotate);
    EXPECT_EQ(walk, 1);
    EXPECT_EQ(last_move().override, 1);
    EXPECT_EQ(last_move().north, (std::array<int32_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(w.joystick, (std::vector<joystick_call>{PRESS_UP}));
    clear();
    // Inside: up and down let go at once (and once more as no longer held).
    w.now.right_y = 0.29;
    pass();
    vr_controls_walk_state(&walk, &rotate);
    EXPECT_EQ(walk, 0);
    EXPECT_EQ(w.joystick, (std::vector<joystick_call>{RELEASE_Y, RELEASE_Y}));
    EXPECT_EQ(w.joystick_resets, 1);
    EXPECT_EQ(last_move().override, 0);
}

TEST_F(Controls, ADiagonalFromRestDoesNothing)
{
    w.walking = 1;
    w.now.right_x = 0.7;
    w.now.right_y = 0.7;
    for (int i = 0; i < 3; i++)
        pass();
    int walk, rotate;
    vr_controls_walk_state(&walk, &rotate);
    EXPECT_EQ(walk, 0);
    EXPECT_EQ(rotate, 0);
    EXPECT_TRUE(w.joystick.empty());
    EXPECT_TRUE(w.orientations.empty());
    for (const move_call &m : w.moves)
        EXPECT_EQ(m.override, 0);
}

TEST_F(Controls, AFlickTurnsByAQuarterOfPiOnce)
{
    w.walking = 1;
    w.yaw = 1.0;
    w.now.right_x = 0.9;
    for (int i = 0; i < 5; i++)
        pass(); // held sideways: one turn
    ASSERT_EQ(w.orientations.size(), 1u);
    EXPECT_DOUBLE_EQ(w.orientations[0], 1.0 - PI / 4);
    EXPECT_TRUE(w.joystick.empty()); // turning presses no direction
    int walk, rotate;
    vr_controls_walk_state(&walk, &rotate);
    EXPECT_EQ(rotate, 2);

    w.now.right_x = 0.0;
    pass();
    vr_controls_walk_state(&walk, &rotate);
    EXPECT_EQ(rotate, 0);
    w.now.right_x = -0.9;
    pass();
    pass();
    ASSERT_EQ(w.orientations.size(), 2u);
    EXPECT_DOUBLE_EQ(w.orientations[1], 1.0 - PI / 4 + PI / 4);
}

struct craft_case {
    double x, y;
    std::vector<joystick_call> presses;
    int pitch; // -1: no scaled move
};

TEST_F(Controls, OutsideWalkingTheStickIsTheJoystickWithItsPitchFactor)
{
    // clang-format off
    const craft_case cases[] = {
        {0.0, 0.65, {PRESS_UP}, 166},
        {0.0, 1.0, {PRESS_UP}, 256},
        {0.0, -1.0, {PRESS_DOWN}, 256},
        {0.0, 0.3, {}, -1},
        {0.8, 0.0, {PRESS_RIGHT}, 0},
        {-0.8, 0.5, {PRESS_LEFT, PRESS_UP}, 128},
    };
    // clang-format on
    for (const craft_case &c : cases) {
        SCOPED_TRACE(testing::Message() << "stick " << c.x << "," << c.y);
        reset_vr_controls();
        w.now = {};
        pass();
        clear();
        w.now.right_x = c.x;
        w.now.right_y = c.y;
        pass();
        EXPECT_EQ(w.joystick, c.presses);
        EXPECT_EQ(w.moves[0].override, 0);
        EXPECT_EQ(w.moves[0].pitch, 256);
        if (c.pitch < 0) {
            EXPECT_EQ(w.moves.size(), 1u);
        } else {
            ASSERT_EQ(w.moves.size(), 2u);
            EXPECT_EQ(w.moves[1].override, 0);
            EXPECT_FALSE(w.moves[1].east_given);
            EXPECT_FALSE(w.moves[1].north_given);
            EXPECT_EQ(w.moves[1].pitch, c.pitch);
        }
    }
}

TEST_F(Controls, DirectionsNoLongerHeldAreReleased)
{
    w.now.right_x = 0.8;
    w.now.right_y = 0.8;
    pass();
    clear();
    w.now.right_x = 0.0;
    pass();
    EXPECT_EQ(w.joystick, (std::vector<joystick_call>{PRESS_UP, RELEASE_X}));
    clear();
    w.now.right_y = 0.0;
    pass();
    EXPECT_EQ(w.joystick, (std::vector<joystick_call>{RELEASE_Y}));
    clear();
    pass();
    EXPECT_TRUE(w.joystick.empty());
}

TEST_F(Controls, TheLeftStickStepsTheSpeedLevelWithOneKeyStrokeEach)
{
    // 0.55 is an increment of 0.5 (a hair above in binary): one level per 300
    // stick-milliseconds.
    w.now.left_y = 0.55;
    std::vector<uint32_t> changes;
    for (int t = 10; t <= 1000; t += 10) {
        size_t before = w.keys.size();
        pass(10);
        if (w.keys.size() != before)
            changes.push_back(t);
    }
    EXPECT_EQ(changes, (std::vector<uint32_t>{300, 600, 900}));
    EXPECT_EQ(strokes(), (std::vector<keycode>{KEYCODE_1, KEYCODE_2, KEYCODE_3}));
    EXPECT_EQ(thrust_last, 3);

    // Full up stops at 10 (the key 0), full down at -10 (F10).
    clear();
    w.now.left_y = 1.0;
    for (int i = 0; i < 200; i++)
        pass(10);
    EXPECT_EQ(thrust_last, 10);
    std::vector<keycode> up = strokes();
    ASSERT_EQ(up.size(), 7u);
    EXPECT_EQ(up.back(), KEYCODE_0);
    clear();
    w.now.left_y = -1.0;
    for (int i = 0; i < 500; i++)
        pass(10);
    EXPECT_EQ(thrust_last, -10);
    std::vector<keycode> down = strokes();
    ASSERT_EQ(down.size(), 20u);
    EXPECT_EQ(down[8], KEYCODE_1);
    EXPECT_EQ(down[9], KEYCODE_SPACE); // level 0
    EXPECT_EQ(down[10], KEYCODE_F1);
    EXPECT_EQ(down.back(), KEYCODE_F10);

    // Inside 0.1 the count is dropped.
    clear();
    w.now.left_y = 0.1;
    for (int i = 0; i < 100; i++)
        pass(10);
    EXPECT_TRUE(w.keys.empty());
}

TEST_F(Controls, StickClickEscapesAndASecondOneStopsAgain)
{
    thrust_last = 5;
    w.now.left_thumb = 1;
    pass();
    EXPECT_EQ(strokes(), (std::vector<keycode>{KEYCODE_ESCAPE}));
    EXPECT_EQ(thrust_last, -99);
    pass(); // still held: nothing
    EXPECT_EQ(w.keys.size(), 2u);
    clear();
    w.now.left_thumb = 0;
    pass();
    w.now.left_thumb = 1;
    pass();
    EXPECT_EQ(strokes(), (std::vector<keycode>{KEYCODE_SPACE, KEYCODE_SPACE}));
    EXPECT_EQ(thrust_last, 0);
}

TEST_F(Controls, LeftTriggerStopsAndTheStickLeavesEscape)
{
    thrust_last = 7;
    w.now.left_trigger = 1;
    pass();
    EXPECT_EQ(strokes(), (std::vector<keycode>{KEYCODE_SPACE}));
    clear();
    thrust_last = -99;
    w.now.left_trigger = 0;
    w.now.left_y = 0.5;
    pass();
    // Out of escape at once (space, then the level 0 key), no level step yet.
    EXPECT_EQ(strokes(), (std::vector<keycode>{KEYCODE_SPACE, KEYCODE_SPACE}));
}

TEST_F(Controls, TheTriggerFiresOrTypesTheKeyUnderThePointer)
{
    // Not pointing at the keyboard: fire.
    w.now.right_trigger = 1;
    pass();
    EXPECT_EQ(w.joystick, (std::vector<joystick_call>{FIRE}));
    w.now.right_trigger = 0;
    pass();
    EXPECT_EQ(w.joystick, (std::vector<joystick_call>{FIRE, NO_FIRE}));
    EXPECT_TRUE(w.keys.empty());

    // Pointing at a key while flying at level 4: the key, and the level becomes 0.
    clear();
    thrust_last = 4;
    w.keyboard_hit = 1;
    w.key_under_pointer = KEYCODE_h;
    pass(); // the pointer is found at the end of a pass
    EXPECT_EQ(keyboard_on, 1);
    EXPECT_TRUE(w.keys.empty());
    w.now.right_trigger = 1;
    pass();
    EXPECT_EQ(w.keys,
              (std::vector<std::pair<keycode, int>>{{KEYCODE_h, 1}, {KEYCODE_SPACE, 1}, {KEYCODE_SPACE, 0}}));
    EXPECT_EQ(vr_controls_key_pressed(), KEYCODE_h);
    EXPECT_TRUE(w.joystick.empty());
    EXPECT_EQ(thrust_last, 0);
    clear();
    w.key_under_pointer = KEYCODE_j; // moving on while held changes nothing
    pass();
    EXPECT_TRUE(w.keys.empty());
    w.now.right_trigger = 0;
    pass();
    EXPECT_EQ(w.keys, (std::vector<std::pair<keycode, int>>{{KEYCODE_h, 0}}));
    EXPECT_EQ(w.joystick, (std::vector<joystick_call>{NO_FIRE}));
    EXPECT_EQ(vr_controls_key_pressed(), KEYCODE_UNDEFINED);

    // In a gap between keys: the keyboard shows, the trigger does nothing.
    clear();
    w.key_under_pointer = KEYCODE_UNDEFINED;
    pass();
    w.now.right_trigger = 1;
    pass();
    EXPECT_TRUE(w.keys.empty());
    EXPECT_TRUE(w.joystick.empty());
}

TEST_F(Controls, ButtonsToggleHelpAndResetTheObserver)
{
    w.now.a = 1;
    w.now.x = 1;
    pass();
    EXPECT_EQ(w.help_toggles, 2); // A and X in one pass: twice
    pass();
    EXPECT_EQ(w.help_toggles, 2);
    w.now = {};
    w.now.b = 1;
    pass();
    w.now = {};
    w.now.y = 1;
    pass();
    EXPECT_EQ(w.observer_resets, 2);
    EXPECT_EQ(w.osd, (std::vector<std::string>{"|reset observer", "|reset observer"}));
}

TEST_F(Controls, WhileHelpIsShownTriggerSticksAndSpeedDoNothing)
{
    w.help = 1;
    w.keyboard_hit = 1;
    w.key_under_pointer = KEYCODE_a;
    w.now.right_trigger = 1;
    w.now.right_x = 1.0;
    w.now.left_y = 1.0;
    w.now.left_thumb = 1;
    w.now.left_trigger = 1;
    for (int i = 0; i < 50; i++)
        pass(10);
    EXPECT_TRUE(w.joystick.empty());
    EXPECT_TRUE(w.keys.empty());
    EXPECT_TRUE(w.moves.empty());
    EXPECT_EQ(thrust_last, 0);
    EXPECT_EQ(keyboard_on, 1); // the pointer is still followed
    // Closing help with the buttons still held presses nothing that was held before;
    // the stick is the joystick again.
    w.now.left_y = 0.0;
    w.help = 0;
    pass();
    EXPECT_TRUE(w.keys.empty());
    EXPECT_EQ(w.joystick, (std::vector<joystick_call>{PRESS_RIGHT}));
}

TEST_F(Controls, WhatWasHeldWhenHelpOpensIsLetGo)
{
    w.now.right_x = 1.0;
    w.now.right_trigger = 1;
    pass();
    EXPECT_EQ(w.joystick, (std::vector<joystick_call>{FIRE, PRESS_RIGHT}));
    clear();
    w.help = 1;
    pass();
    EXPECT_EQ(w.joystick, (std::vector<joystick_call>{RELEASE_X}));
    w.now = {};
    pass();
    EXPECT_EQ(w.joystick, (std::vector<joystick_call>{RELEASE_X, NO_FIRE}));
    clear();
    pass();
    EXPECT_TRUE(w.joystick.empty());
}

TEST_F(Controls, AFailedInputQueryReleasesLikeLettingGo)
{
    // All zero from the headset, as when its input query fails.
    w.now.right_trigger = 1;
    w.now.right_y = 1.0;
    pass();
    clear();
    w.now = {};
    pass();
    EXPECT_EQ(w.joystick, (std::vector<joystick_call>{NO_FIRE, RELEASE_Y}));
}

} // namespace

// The comfort settings: snap angle, smooth turning and the sticky modifiers.
namespace {

std::vector<std::pair<int, keycode>> host_keys;
void host_key(int down, keycode k) { host_keys.push_back({down, k}); }
std::vector<std::pair<keycode, int>> lit;
void hold(keycode k, int held) { lit.push_back({k, held}); }
// How the virtual keyboard was last told to show this key: 1 lit, 0 not, -1 never.
int lit_state(keycode k)
{
    for (auto i = lit.rbegin(); i != lit.rend(); ++i)
        if (i->first == k)
            return i->second;
    return -1;
}
int recentrings;
void recentred() { recentrings++; }

class Comfort : public Controls {
protected:
    void SetUp() override
    {
        Controls::SetUp();
        host_keys.clear();
        lit.clear();
        recentrings = 0;
        vr_controls_calls c = stand_ins();
        c.host_key = host_key;
        c.keyboard_hold = hold;
        c.recentred = recentred;
        vr_controls_set_calls(&c);
    }
    void TearDown() override
    {
        vr_controls_set_comfort(0, PI / 4, PI / 2, 0);
        Controls::TearDown();
    }
    // Points at a key and pulls the trigger, then lets go.
    static void type(keycode k)
    {
        w.keyboard_hit = 1;
        w.key_under_pointer = k;
        pass();
        w.now.right_trigger = 1;
        pass();
        w.now.right_trigger = 0;
        pass();
    }
};

TEST_F(Comfort, SnapTurnsByTheSetAngle)
{
    // 0: as reset left it, the --snap-angle option's start value.
    for (double degrees : {30.0, 90.0, 0.0}) {
        SCOPED_TRACE(degrees);
        SetUp();
        if (degrees)
            vr_controls_set_comfort(0, degrees * PI / 180, PI / 2, 0);
        else
            degrees = config_option_start("snap-angle");
        w.walking = 1;
        w.yaw = 1.0;
        w.now.right_x = -0.9; // left: the heading grows
        for (int i = 0; i < 4; i++)
            pass();
        ASSERT_EQ(w.orientations.size(), 1u);
        EXPECT_DOUBLE_EQ(w.orientations[0], 1.0 + degrees * PI / 180);
        EXPECT_EQ(vr_controls_turn_rate(), 0.0); // a snap turn is no smooth turning
    }
}

TEST_F(Comfort, SmoothTurningFollowsTheDeflectionAndTheClock)
{
    vr_controls_set_comfort(1, PI / 4, PI / 2, 0);
    w.walking = 1;
    w.yaw = 2.0;
    struct step {
        double x;
        uint32_t ms;
        double rate; // radians a second expected
    };
    // Full deflection turns at the set speed, 0.65 (half way past the dead zone)
    // at half of it; right turns the heading down.
    const step steps[] = {
        {1.0, 10, PI / 2}, {1.0, 10, PI / 2}, {1.0, 20, PI / 2}, {0.65, 10, PI / 4}, {-1.0, 10, PI / 2}};
    double expected = 2.0;
    pass(10); // the turn starts: no time has passed in it yet
    w.now.right_x = 1.0;
    pass(10);
    EXPECT_DOUBLE_EQ(w.orientations.back(), 2.0);
    for (const step &s : steps) {
        w.now.right_x = s.x;
        pass(s.ms);
        expected += (s.x > 0 ? -1 : 1) * s.rate * s.ms / 1000.0;
        EXPECT_NEAR(w.orientations.back(), expected, 1e-9);
        EXPECT_NEAR(vr_controls_turn_rate(), s.rate, 1e-9);
    }
    EXPECT_TRUE(w.joystick.empty());
    // Back inside the dead zone: no more turning.
    size_t turns = w.orientations.size();
    w.now.right_x = 0.1;
    pass();
    pass();
    EXPECT_EQ(w.orientations.size(), turns);
    EXPECT_EQ(vr_controls_turn_rate(), 0.0);
    // A stalled pass turns no more than a tenth of a second's worth.
    w.yaw = 0.0;
    w.now.right_x = -1.0;
    pass();
    pass(5000);
    EXPECT_NEAR(w.orientations.back(), 0.1 * PI / 2, 1e-9);
}

TEST_F(Comfort, StickyShiftAndAltGoDownWithTheNextKeyAndUpAfterIt)
{
    vr_controls_set_comfort(0, PI / 4, PI / 2, 1);
    type(KEYCODE_LSHIFT);
    EXPECT_TRUE(w.keys.empty()) << "a latched modifier waits for its key";
    int shift, ctrl, alt;
    vr_controls_latches(&shift, &ctrl, &alt);
    EXPECT_EQ(shift, 1);
    EXPECT_EQ(lit_state(KEYCODE_LSHIFT), 1); // shown lit
    EXPECT_EQ(lit_state(KEYCODE_LALT), 0);
    type(KEYCODE_LEFT);
    EXPECT_EQ(w.keys, (std::vector<std::pair<keycode, int>>{
                          {KEYCODE_LSHIFT, 1}, {KEYCODE_LEFT, 1}, {KEYCODE_LEFT, 0}, {KEYCODE_LSHIFT, 0}}));
    vr_controls_latches(&shift, &ctrl, &alt);
    EXPECT_EQ(shift, 0);
    EXPECT_EQ(lit_state(KEYCODE_LSHIFT), 0); // no longer lit once used
    EXPECT_TRUE(host_keys.empty());

    // Both, then a key: both go down before it and up after it; the next key is plain.
    clear();
    type(KEYCODE_LALT);
    type(KEYCODE_LSHIFT);
    type(KEYCODE_UP);
    type(KEYCODE_a);
    EXPECT_EQ(w.keys, (std::vector<std::pair<keycode, int>>{{KEYCODE_LSHIFT, 1},
                                                            {KEYCODE_LALT, 1},
                                                            {KEYCODE_UP, 1},
                                                            {KEYCODE_UP, 0},
                                                            {KEYCODE_LALT, 0},
                                                            {KEYCODE_LSHIFT, 0},
                                                            {KEYCODE_a, 1},
                                                            {KEYCODE_a, 0}}));

    // Typed twice the latch is let go again.
    clear();
    type(KEYCODE_LSHIFT);
    type(KEYCODE_LSHIFT);
    type(KEYCODE_b);
    EXPECT_EQ(w.keys, (std::vector<std::pair<keycode, int>>{{KEYCODE_b, 1}, {KEYCODE_b, 0}}));
}

TEST_F(Comfort, StickyCtrlMakesTheNextKeyAHostShortcut)
{
    vr_controls_set_comfort(0, PI / 4, PI / 2, 1);
    type(KEYCODE_LCTRL);
    type(KEYCODE_r);
    EXPECT_TRUE(w.keys.empty()) << "CTRL never reaches the game";
    EXPECT_EQ(host_keys, (std::vector<std::pair<int, keycode>>{
                             {1, KEYCODE_LCTRL}, {1, KEYCODE_r}, {0, KEYCODE_r}, {0, KEYCODE_LCTRL}}));
}

TEST_F(Comfort, WithoutStickyModifiersTheyAreKeysLikeAnyOther)
{
    vr_controls_set_comfort(0, PI / 4, PI / 2, 0); // --vr-modifiers off
    type(KEYCODE_LSHIFT);
    type(KEYCODE_LEFT);
    EXPECT_EQ(w.keys, (std::vector<std::pair<keycode, int>>{
                          {KEYCODE_LSHIFT, 1}, {KEYCODE_LSHIFT, 0}, {KEYCODE_LEFT, 1}, {KEYCODE_LEFT, 0}}));
    EXPECT_TRUE(lit.empty());
}

TEST_F(Comfort, EveryRecentringFromTheControllersIsTold)
{
    w.now.b = 1;
    pass();
    w.now.b = 0;
    pass();
    w.now.y = 1;
    pass();
    EXPECT_EQ(recentrings, 2);
}

} // namespace

namespace {

int calibrations;
void calibrate() { calibrations++; }

// B or Y held for 2 s of the loop's clock calibrates the height once; a shorter
// hold only recentres; holding on does not calibrate again.
TEST_F(Controls, HoldingBOrYForTwoSecondsCalibratesTheHeightOnce)
{
    vr_controls_calls c = stand_ins();
    c.calibrate_height = calibrate;
    vr_controls_set_calls(&c);
    struct hold_case {
        const char *name;
        int b, y;
        uint32_t held_ms;
        int calibrations;
    };
    const hold_case cases[] = {
        {"B short", 1, 0, 1990, 0},
        {"B two seconds", 1, 0, 2000, 1},
        {"Y long", 0, 1, 6000, 1},
    };
    for (const hold_case &h : cases) {
        SCOPED_TRACE(h.name);
        calibrations = 0;
        clear();
        w.now.b = h.b;
        w.now.y = h.y;
        pass();
        EXPECT_EQ(w.observer_resets, 1) << "recentred at once";
        for (uint32_t t = 10; t < h.held_ms; t += 10)
            pass(10);
        pass(h.held_ms == 1990 ? 0 : 10);
        EXPECT_EQ(calibrations, h.calibrations);
        w.now.b = w.now.y = 0;
        pass();
        pass(3000);
        EXPECT_EQ(calibrations, h.calibrations) << "nothing after letting go";
        EXPECT_EQ(w.observer_resets, 1);
    }
    vr_controls_set_calls(nullptr);
}

} // namespace

namespace {

struct pulse_call {
    int hand;
    double amplitude, seconds;
    bool operator==(const pulse_call &) const = default;
};
std::ostream &operator<<(std::ostream &os, const pulse_call &p)
{
    return os << "(hand " << p.hand << ", " << p.amplitude << ", " << p.seconds << " s)";
}
std::vector<pulse_call> pulses;
std::vector<int> pointer_hands;
int vibrate(int hand, double amplitude, double seconds)
{
    pulses.push_back({hand, amplitude, seconds});
    return 0;
}
void pointer_hand(int hand) { pointer_hands.push_back(hand); }

// The dominant hand and the pulses in it.
class Hands : public Controls {
protected:
    void SetUp() override
    {
        Controls::SetUp();
        pulses.clear();
        pointer_hands.clear();
        vr_controls_calls c = stand_ins();
        c.vibrate = vibrate;
        c.pointer_hand = pointer_hand;
        vr_controls_set_calls(&c);
    }
    // The trigger of a hand (0 left, 1 right) down or up.
    static void trigger(int hand, int down) { (hand == 0 ? w.now.left_trigger : w.now.right_trigger) = down; }
};

TEST_F(Hands, TheDominantHandPointsTypesFiresAndTurnsAndItsControllerPulses)
{
    const pulse_call KEY = {0, HAPTIC_KEY_AMPLITUDE, HAPTIC_KEY_SECONDS};
    const pulse_call FIRED = {0, HAPTIC_FIRE_AMPLITUDE, HAPTIC_FIRE_SECONDS};
    const pulse_call TURN = {0, HAPTIC_TURN_AMPLITUDE, HAPTIC_TURN_SECONDS};
    const struct {
        int left_handed, haptics;
    } cases[] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "left-handed " << c.left_handed << ", haptics " << c.haptics);
        SetUp();
        vr_controls_set_hands(c.left_handed, c.haptics);
        const int main = c.left_handed ? 0 : 1, other = 1 - main;
        auto in = [&](pulse_call p) {
            p.hand = main;
            return p;
        };
        std::vector<pulse_call> expected;

        // The pointer is the dominant hand's, asked for before every reading.
        pass();
        ASSERT_FALSE(pointer_hands.empty());
        EXPECT_EQ(pointer_hands.back(), main);

        // Typing: the dominant trigger types the key under the pointer.
        w.keyboard_hit = 1;
        w.key_under_pointer = KEYCODE_g;
        pass();
        clear();
        trigger(other, 1);
        pass();
        trigger(other, 0);
        pass();
        EXPECT_TRUE(w.keys.empty()) << "the other trigger does not type";
        trigger(main, 1);
        pass();
        EXPECT_EQ(w.keys, (std::vector<std::pair<keycode, int>>{{KEYCODE_g, 1}}));
        if (c.haptics)
            expected.push_back(in(KEY));
        EXPECT_EQ(pulses, expected) << "a typed key";
        trigger(main, 0);
        pass();

        // Firing: the dominant trigger away from the keyboard.
        w.keyboard_hit = 0;
        pass();
        clear();
        trigger(main, 1);
        pass();
        EXPECT_EQ(w.joystick, (std::vector<joystick_call>{FIRE}));
        if (c.haptics)
            expected.push_back(in(FIRED));
        EXPECT_EQ(pulses, expected) << "a shot";
        trigger(main, 0);
        pass();

        // The other trigger stops (speed level 0), without a pulse.
        thrust_last = 3;
        trigger(other, 1);
        pass();
        trigger(other, 0);
        pass();
        EXPECT_EQ(thrust_last, 0);
        EXPECT_EQ(pulses, expected);

        // A snap turn with the dominant stick; the other stick sets the speed.
        clear();
        w.walking = 1;
        w.yaw = 0.0;
        (main == 0 ? w.now.left_x : w.now.right_x) = -0.9;
        pass();
        pass();
        EXPECT_EQ(w.orientations.size(), 1u);
        if (c.haptics)
            expected.push_back(in(TURN));
        EXPECT_EQ(pulses, expected) << "a snap turn";
        w.now = {};
        pass();
        clear();
        (main == 0 ? w.now.right_y : w.now.left_y) = 1.0;
        for (int i = 0; i < 20; i++)
            pass(); // 200 ms at full deflection: one level up
        EXPECT_EQ(thrust_last, 1);
        EXPECT_TRUE(w.orientations.empty());
        EXPECT_EQ(last_move().override, 0) << "the speed stick does not walk";
        w.now = {};
        pass();
        // The speed stick's click starts the escape sequence, the dominant one's does not.
        clear();
        (main == 0 ? w.now.left_thumb : w.now.right_thumb) = 1;
        pass();
        EXPECT_EQ(thrust_last, 1);
        w.now = {};
        pass();
        (main == 0 ? w.now.right_thumb : w.now.left_thumb) = 1;
        pass();
        EXPECT_EQ(thrust_last, -99);
        w.now = {};
        pass();
        EXPECT_EQ(pulses, expected);
    }
    vr_controls_set_hands(0, 1);
}

} // namespace
