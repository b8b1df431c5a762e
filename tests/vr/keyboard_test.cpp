// The virtual keyboard: the keys built from the layout and font, the pointer ray's
// rejections and hit test, the table errors, and (with an X display) the drawing.
#include "libopengl/opengl.h"
#include "libopengl/opengl_render.h"
#include "libovr/keyboard.h"
#include "desktop.h"
#include "support/gl_window.h"
#include "support/reports.h"

#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Keyboard space has its origin at eye-space (0, -26, -38.5) and is tilted 45 degrees about the x
// axis, so the plane of the key tops holds the points where y + z = -64.5. S45 is the sine and
// cosine of that tilt, and x is the same in both spaces.
const double HEIGHT = -26.0, DISTANCE = 38.5;
const double S45 = 0.7071067811865476;

// Used for both spaces, so the caller has to know which one a value is in. In keyboard space y is
// the height above the key tops and z grows towards the front row, nearer to the eye and lower
// down.
struct point {
    double x, y, z;
};

// A point of the key-top plane (keyboard space x, z) in eye space.
point on_plane(double x, double z) { return {x, -z * S45 + HEIGHT, z * S45 - DISTANCE}; }
// Keyboard space of an eye-space point.
point to_keyboard(point p)
{
    // Exact inverse of on_plane: keyboard (0, 10) becomes eye (0, -33.07, -31.43), which is
    // (-7.07, 7.07) from the origin here. The height is then -5 + 5 = 0 and z is 5 + 5 = 10.
    double y = p.y - HEIGHT, z = p.z + DISTANCE;
    return {p.x, y * S45 + z * S45, -y * S45 + z * S45};
}

// Points the ray from `from` at `to`.
int aim(point from, point to, keycode *key)
{
    // Yaw 0 looks along -z and a positive yaw turns towards -x, hence the two negated arguments of
    // atan2; a negative pitch looks down. The two points must differ, or the division by a zero
    // length gives no usable angle.
    double dx = to.x - from.x, dy = to.y - from.y, dz = to.z - from.z;
    double len = sqrt(dx * dx + dy * dy + dz * dz);
    double pitch = asin(dy / len), yaw = atan2(-dx, -dz);
    return handle_vr_keyboard(from.x, from.y, from.z, yaw, pitch, key);
}
// The ray starts at the eye-space origin, far above the plane, so the check for a hand held too
// low plays no part in tests that aim this way.
int aim_at(double x, double z, keycode *key) { return aim({0, 0, 0}, on_plane(x, z), key); }

// Searches the built-in keys and not the modifiers, which vr_keyboard_add_modifiers appends behind
// them. Tests address those by index instead.
int find_key(keycode code)
{
    for (int k = 0; k < VR_KEYBOARD_KEYS; k++)
        if (vr_keyboard_code(k) == code)
            return k;
    // The result goes straight into key(), which does not check its index, so a test may ask just
    // for codes the layout has.
    return -1;
}

// The keyboard is one shared object behind free functions, not a member here. Each test therefore
// starts by building it again, with the error reports captured so that the tests can compare them.
class Keyboard : public testing::Test {
protected:
    void SetUp() override
    {
        capture_reports();
        // ChangedTablesAreReportedAndRejected leaves a keyboard of two keys behind; the tests
        // after it rely on this call for the full set.
        ASSERT_EQ(init_vr_keyboard(HEIGHT, DISTANCE), 0);
    }
    void TearDown() override { release_reports(); }
    static const key_def &key(int k) { return vr_keyboard_keys()->key[k]; }
};

// Checks the layout's outer edges, then samples keys whose character, function flag, code and
// width are easy to mix up. Keys are one pitch of 2 units apart and a one-pitch key is 16/9 wide,
// so the back row, centred on z = 0, begins at -8/9 = -0.889.
TEST_F(Keyboard, SeventyOneKeysInRowsWithTheirCodes)
{
    const keyboard_def *kb = vr_keyboard_keys();
    ASSERT_EQ(kb->keys, VR_KEYBOARD_KEYS);
    // Started at the opposite extremes, so that the first key replaces all four.
    double left = 1e9, right = -1e9, back = 1e9, front = -1e9;
    for (int k = 0; k < kb->keys; k++) {
        const key_def &d = kb->key[k];
        left = std::min(left, d.margin_left);
        right = std::max(right, d.margin_right);
        back = std::min(back, d.margin_back);
        front = std::max(front, d.margin_front);
        EXPECT_NE(vr_keyboard_code(k), KEYCODE_UNDEFINED) << k;
    }
    EXPECT_NEAR(left, -19.889, 0.001);
    EXPECT_NEAR(right, 19.389, 0.001);
    EXPECT_NEAR(back, -0.889, 0.001);
    EXPECT_NEAR(front, 10.889, 0.001);
    // The last valid index is 70; one past it must give the undefined code rather than read beyond
    // the table.
    EXPECT_EQ(vr_keyboard_code(71), KEYCODE_UNDEFINED);

    // The character alone does not name a key: '0' is F10 with fkey 1 and the keypad 0 with fkey
    // 0, and 'e' is Escape or the keypad's Enter in the same way. A width of 1.5 pitches gives 2 *
    // 0.5 + 16/9 = 2.78 units between the margins.
    struct expected {
        int k;
        char key;
        int fkey;
        keycode code;
        double width; // key pitches
    };
    // clang-format off
    const expected cases[] = {
        {0, 'e', 1, KEYCODE_ESCAPE, 1.5},      {10, '0', 1, KEYCODE_F10, 1.5},
        {1, '1', 1, KEYCODE_F1, 1.25},         {21, 'b', 0, KEYCODE_BACKSPACE, 2},
        {22, 'h', 1, KEYCODE_HELP, 2},         {26, '*', 0, KEYCODE_KP_MULTIPLY, 1},
        {27, 'Q', 0, KEYCODE_q, 1},            {50, 'r', 1, KEYCODE_RETURN, 2.375},
        {51, 'u', 0, KEYCODE_UP, 1},           {64, '.', 0, KEYCODE_PERIOD, 1},
        {68, '0', 0, KEYCODE_KP_0, 2},         {69, 'e', 0, KEYCODE_KP_ENTER, 2},
        {70, 's', 0, KEYCODE_SPACE, 6},
    };
    // clang-format on
    for (const expected &c : cases) {
        SCOPED_TRACE(c.k);
        const key_def &d = kb->key[c.k];
        EXPECT_EQ(d.key, c.key);
        EXPECT_EQ(d.fkey, c.fkey);
        EXPECT_EQ(vr_keyboard_code(c.k), c.code);
        // Bottom one unit of key space wider on each side: 2 (w - 1) + 16/9.
        EXPECT_NEAR(d.margin_right - d.margin_left, 2 * (c.width - 1) + 16.0 / 9, 1e-9);
    }
}

// Takes the corners and label strokes, which are stored in eye space, back to keyboard space,
// where lying on the key tops simply means y = 0.
TEST_F(Keyboard, KeyTopsLieInTheTiltedPlaneAndLabelsOnThem)
{
    const keyboard_def *kb = vr_keyboard_keys();
    for (int k = 0; k < kb->keys; k++) {
        const key_def &d = kb->key[k];
        SCOPED_TRACE(k);
        for (point p : {point{d.left_top_front_x, d.left_top_front_y, d.left_top_front_z},
                        point{d.right_top_back_x, d.right_top_back_y, d.right_top_back_z}})
            EXPECT_NEAR(to_keyboard(p).y, 0.0, 1e-9);
        // The bottom face is 4/9 below the tops, and its back edge is the key's margin. The
        // margins used for the hit test thus describe the wider bottom, not the top face.
        point bottom = to_keyboard({d.left_bottom_back_x, d.left_bottom_back_y, d.left_bottom_back_z});
        EXPECT_NEAR(bottom.y, -4.0 / 9, 1e-9);
        EXPECT_NEAR(bottom.z, d.margin_back, 1e-9);
        // Labels inside the top face.
        double top_back = to_keyboard({d.left_top_back_x, d.left_top_back_y, d.left_top_back_z}).z;
        double top_front = to_keyboard({d.left_top_front_x, d.left_top_front_y, d.left_top_front_z}).z;
        // x can be compared without conversion because the tilt leaves it alone; z has to be
        // converted first. The comparisons are strict, so a stroke on the very edge of the top
        // face fails.
        for (int i = 0; i < d.lines; i++) {
            for (point p : {point{d.x1[i], d.y1[i], d.z1[i]}, point{d.x2[i], d.y2[i], d.z2[i]}}) {
                point q = to_keyboard(p);
                EXPECT_NEAR(q.y, 0.0, 1e-9);
                EXPECT_GT(q.x, d.left_top_front_x);
                EXPECT_LT(q.x, d.right_top_front_x);
                EXPECT_GT(q.z, top_back);
                EXPECT_LT(q.z, top_front);
            }
        }
    }
    // Plain glyphs sit on the left key pitch: the wide keys carry theirs at the left end.
    for (keycode code : {KEYCODE_BACKSPACE, KEYCODE_KP_0, KEYCODE_KP_ENTER}) {
        const key_def &d = key(find_key(code));
        // The centre of a one-pitch key top is 6/9 from its left edge, and a glyph reaches at most
        // 4/9 to either side. On a key two pitches wide a centred label would sit a whole unit
        // further right, at least 5/9 away, and fail.
        double centre = d.left_top_front_x + 6.0 / 9;
        for (int i = 0; i < d.lines; i++)
            EXPECT_LE(fabs(d.x1[i] - centre), 4.0 / 9 + 1e-9) << code;
    }
    // The space bar has no label at all, so code that walks the strokes must accept a count of
    // zero.
    EXPECT_EQ(key(find_key(KEYCODE_SPACE)).lines, 0);
    // The strokes of the three letters add up to 20 on a single key.
    EXPECT_EQ(key(find_key(KEYCODE_ESCAPE)).lines, 4 + 9 + 7); // E, S, C
    const key_def &dot = key(find_key(KEYCODE_PERIOD));
    ASSERT_EQ(dot.lines, 1);
    // The full stop is one stroke of zero length. Equal x and z are enough to show it, since
    // within the plane y follows from z. The drawing has to turn it into a point, which
    // TheDotIsAPointAndTheStarTwelveLines checks.
    EXPECT_EQ(dot.x1[0], dot.x2[0]);
    EXPECT_EQ(dot.z1[0], dot.z2[0]);
}

TEST_F(Keyboard, StraightAheadMissesFortyDegreesDownMeetsTheMiddleRows)
{
    // Preset to a real code to show that a miss leaves the caller's variable untouched instead of
    // clearing it.
    keycode k = KEYCODE_a;
    EXPECT_EQ(handle_vr_keyboard(0, 0, 0, 0, 0, &k), 0);
    EXPECT_EQ(k, KEYCODE_a);
    EXPECT_EQ(vr_keyboard_highlight(), -1);
    double x, y, z;
    EXPECT_EQ(vr_keyboard_pointer(&x, &y, &z), 0);

    k = KEYCODE_UNDEFINED;
    // Looking down 40 degrees from the origin, the ray meets y + z = -64.5 after 64.5 / (sin 40 +
    // cos 40) = 45.78 units, at y = -29.43 and z = -35.07. That is keyboard z = 4.85, just inside
    // the front edge of row 2 at 4.89.
    EXPECT_EQ(handle_vr_keyboard(0, 0, 0, 0, -40 * M_PI / 180, &k), 1);
    int h = vr_keyboard_highlight();
    ASSERT_GE(h, 0);
    EXPECT_EQ(k, vr_keyboard_code(h));
    // With rows 2 units apart, row 2 spans 3.11 to 4.89 and row 3 spans 5.11 to 6.89, so these
    // bounds leave out the rows on either side.
    EXPECT_GT(key(h).margin_back, 3.0); // row 2 or 3
    EXPECT_LT(key(h).margin_front, 8.0);
    ASSERT_EQ(vr_keyboard_pointer(&x, &y, &z), 1);
    point on = to_keyboard({x, y, z});
    EXPECT_NEAR(on.y, 0.0, 1e-9);
    EXPECT_NEAR(on.x, 0.0, 1e-9);
    EXPECT_GT(on.z, 4.0);
    EXPECT_LT(on.z, 8.0);
}

// Aims 0.01 inside two opposite corners of each key, which would show a shifted or swapped margin
// that a hit in the middle would hide. The second ray starts elsewhere, so a hit must depend on
// the hand's position as well as on its angles.
TEST_F(Keyboard, TheRayPicksTheKeyItMeets)
{
    for (keycode code : {KEYCODE_ESCAPE, KEYCODE_F10, KEYCODE_q, KEYCODE_RETURN, KEYCODE_SPACE, KEYCODE_KP_ENTER,
                         KEYCODE_LEFT, KEYCODE_KP_MULTIPLY, KEYCODE_HELP}) {
        int k = find_key(code);
        const key_def &d = key(k);
        keycode got = KEYCODE_UNDEFINED;
        // Near a corner of its rectangle, and from a hand held off to the side.
        ASSERT_EQ(aim_at(d.margin_left + 0.01, d.margin_back + 0.01, &got), 1) << code;
        EXPECT_EQ(got, code);
        EXPECT_EQ(vr_keyboard_highlight(), k);
        got = KEYCODE_UNDEFINED;
        point target = on_plane(d.margin_right - 0.01, d.margin_front - 0.01);
        ASSERT_EQ(aim({-10, -5, -20}, target, &got), 1) << code;
        EXPECT_EQ(got, code);
        double x, y, z;
        // The reported hit is in eye space, so it can be compared with the target without
        // conversion.
        vr_keyboard_pointer(&x, &y, &z);
        EXPECT_NEAR(x, target.x, 1e-9);
        EXPECT_NEAR(y, target.y, 1e-9);
        EXPECT_NEAR(z, target.z, 1e-9);
    }
}

// Return value and key are separate answers: 1 means that the ray meets the keyboard's area, while
// the key code is written just when a key lies there.
TEST_F(Keyboard, AGapBetweenKeysShowsTheKeyboardWithoutAKey)
{
    const key_def &one = key(find_key(KEYCODE_1)), &two = key(find_key(KEYCODE_2));
    // Neighbouring centres are 2 units apart and each key is 16/9 wide, which leaves 2/9.
    EXPECT_NEAR(two.margin_left - one.margin_right, 2.0 / 9, 1e-9);
    keycode k = KEYCODE_a;
    EXPECT_EQ(aim_at((one.margin_right + two.margin_left) / 2, (one.margin_back + one.margin_front) / 2, &k), 1);
    EXPECT_EQ(k, KEYCODE_a);
    EXPECT_EQ(vr_keyboard_highlight(), -1);
    // Between two rows as well.
    const key_def &q = key(find_key(KEYCODE_q));
    // The gap between rows is 2/9 as well, so 0.1 behind the back edge is about its middle.
    EXPECT_EQ(aim_at((q.margin_left + q.margin_right) / 2, q.margin_back - 0.1, &k), 1);
    EXPECT_EQ(vr_keyboard_highlight(), -1);
}

// One point of the key-top plane in keyboard space, and whether the keyboard is to be shown for
// it.
struct area_case {
    double x, z;
    int shown;
};

// The area runs from -22 to 22 in x and from -2 to 13 in z; each pair of cases lies 0.1 to either
// side of one limit. The code stays undefined inside too, because the keys end at 19.889 and
// 10.889.
TEST_F(Keyboard, TheAreaReachesBeyondTheKeys)
{
    // clang-format off
    const area_case cases[] = {
        {21.9, 5, 1}, {22.1, 5, 0}, {-21.9, 5, 1}, {-22.1, 5, 0},
        {0, 12.9, 1}, {0, 13.1, 0}, {0, -1.9, 1},  {0, -2.1, 0},
    };
    // clang-format on
    for (const area_case &c : cases) {
        keycode k = KEYCODE_UNDEFINED;
        EXPECT_EQ(aim_at(c.x, c.z, &k), c.shown) << c.x << ", " << c.z;
        EXPECT_EQ(k, KEYCODE_UNDEFINED);
    }
}

// Brackets the least height of the hand above the key tops between 0.9, refused, and 1.1,
// accepted. A hand below the plane is refused as well.
TEST_F(Keyboard, AHandTooLowOrARayNotGoingDownShowsNothing)
{
    keycode k = KEYCODE_UNDEFINED;
    const key_def &g = key(find_key(KEYCODE_g));
    point key_g = on_plane((g.margin_left + g.margin_right) / 2, (g.margin_back + g.margin_front) / 2);
    // 0.9 and -3 units above the plane, over the keys.
    for (double above : {0.9, -3.0}) {
        // Adding the same amount to y and z moves along the plane's normal: the height is above *
        // (S45 * S45 + S45 * S45) = above, and the point of the keyboard underneath stays the
        // middle of G.
        point hand = {key_g.x, key_g.y + above * S45, key_g.z + above * S45};
        EXPECT_EQ(aim(hand, {key_g.x, key_g.y - 10, key_g.z}, &k), 0) << above;
        EXPECT_EQ(handle_vr_keyboard(hand.x, hand.y, hand.z, 0, -M_PI / 2, &k), 0) << above;
    }
    // 1.1 units above, straight down onto it: shown.
    point hand = {key_g.x, key_g.y + 1.1 * S45, key_g.z + 1.1 * S45};
    EXPECT_EQ(aim(hand, key_g, &k), 1);
    EXPECT_EQ(k, KEYCODE_g);
    // Pointing up or level over the keyboard.
    EXPECT_EQ(handle_vr_keyboard(0, 0, 0, 0, 0.3, &k), 0);
    EXPECT_EQ(handle_vr_keyboard(0, 0, -38.5, 0, 0, &k), 0);
    EXPECT_EQ(vr_keyboard_highlight(), -1);
}

TEST_F(Keyboard, ChangedTablesAreReportedAndRejected)
{
    // One glyph that fits and one with too many strokes; the null entry ends the table.
    const key_font font[] = {{'A', "ae"}, {'X', "abcdefghijklmnopqrstuvwxyabcdefghij"}, {0, nullptr}};
    // Spaces keep the 129 letters apart as separate keys. Without them neighbouring equal letters
    // would run together, as in the table accepted at the end of this test.
    std::string many(129 * 2, ' ');
    for (int i = 0; i < 129; i++)
        many[2 * i] = 'A';
    const char *too_many[] = {many.c_str(), nullptr};
    EXPECT_EQ(vr_keyboard_build(HEIGHT, DISTANCE, too_many, font), -22);
    const char *missing[] = {"A B", nullptr};
    EXPECT_EQ(vr_keyboard_build(HEIGHT, DISTANCE, missing, font), -22);
    const char *too_long[] = {"X", nullptr};
    EXPECT_EQ(vr_keyboard_build(HEIGHT, DISTANCE, too_long, font), -22);
    EXPECT_EQ(
        captured_errors(),
        (std::vector<std::string>{"Failed to add key, maximum number keys exeeded, please fix\n",
                                  "Failed to find keyboard character 'B' in key_font, please fix\n",
                                  "Failed to add key definition, maximum number of lines exeeded, please fix\n"}));
    const char *fine[] = {"A", "  AA", nullptr};
    // A good table still builds after three refusals. Its three letters make two keys, since the
    // adjacent pair in the second row counts as one wide key.
    EXPECT_EQ(vr_keyboard_build(HEIGHT, DISTANCE, fine, font), 0);
    EXPECT_EQ(vr_keyboard_keys()->keys, 2);
    EXPECT_EQ(vr_keyboard_keys()->key[1].key, 'A');
    // The errors above were provoked on purpose and have been compared, so they are dropped before
    // the reports are released.
    clear_reports();
}

// ---- drawing, in a window of its own ----

TEST_F(Keyboard, ShiftCtrlAndAltAreAddedBesideTheSpaceBar)
{
    ASSERT_EQ(vr_keyboard_add_modifiers(), 0);
    const keyboard_def *kb = vr_keyboard_keys();
    ASSERT_EQ(kb->keys, VR_KEYBOARD_KEYS + VR_KEYBOARD_MODIFIERS);
    EXPECT_EQ(vr_keyboard_add_modifiers(), 0); // once only
    EXPECT_EQ(kb->keys, VR_KEYBOARD_KEYS + VR_KEYBOARD_MODIFIERS);
    const keycode codes[] = {KEYCODE_LSHIFT, KEYCODE_LCTRL, KEYCODE_LALT};
    for (int m = 0; m < VR_KEYBOARD_MODIFIERS; m++) {
        // The modifiers follow the built-in keys in the order shift, ctrl, alt;
        // AHeldModifierIsLitAmberAndThePointedKeyStaysCyan relies on the same order.
        int k = VR_KEYBOARD_KEYS + m;
        SCOPED_TRACE(k);
        const key_def &d = key(k);
        EXPECT_EQ(vr_keyboard_code(k), codes[m]);
        EXPECT_EQ(d.fkey, 1);
        EXPECT_GT(d.lines, 6); // a label of letters
        // Inside the keyboard's area and clear of every other key.
        EXPECT_GE(d.margin_left, -19.889 - 1e-3);
        EXPECT_LE(d.margin_right, 19.389 + 1e-3);
        EXPECT_LE(d.margin_front, 10.889 + 1e-3);
        for (int o = 0; o < kb->keys; o++) {
            if (o == k)
                continue;
            const key_def &e = key(o);
            // Two rectangles are clear of each other when one lies wholly to one side of the other
            // in x or in z. Touching edges do not count as clear.
            bool apart = d.margin_right < e.margin_left || e.margin_right < d.margin_left ||
                         d.margin_front < e.margin_back || e.margin_front < d.margin_back;
            EXPECT_TRUE(apart) << "overlaps key " << o;
        }
        keycode hit = KEYCODE_UNDEFINED;
        ASSERT_EQ(aim_at((d.margin_left + d.margin_right) / 2, (d.margin_back + d.margin_front) / 2, &hit), 1);
        EXPECT_EQ(hit, codes[m]);
    }
    EXPECT_EQ(vr_keyboard_code(VR_KEYBOARD_KEYS + VR_KEYBOARD_MODIFIERS), KEYCODE_UNDEFINED);

    // Lit while held, one code at a time.
    EXPECT_FALSE(vr_keyboard_held(KEYCODE_LSHIFT));
    vr_keyboard_hold(KEYCODE_LSHIFT, 1);
    vr_keyboard_hold(KEYCODE_LALT, 1);
    // Held is a flag and not a count: shift is pressed twice here, and the single release below
    // turns it off while alt stays on.
    vr_keyboard_hold(KEYCODE_LSHIFT, 1);
    EXPECT_TRUE(vr_keyboard_held(KEYCODE_LSHIFT));
    EXPECT_TRUE(vr_keyboard_held(KEYCODE_LALT));
    EXPECT_FALSE(vr_keyboard_held(KEYCODE_LCTRL));
    vr_keyboard_hold(KEYCODE_LSHIFT, 0);
    EXPECT_FALSE(vr_keyboard_held(KEYCODE_LSHIFT));
    EXPECT_TRUE(vr_keyboard_held(KEYCODE_LALT));
    vr_keyboard_hold(KEYCODE_LALT, 0);
    EXPECT_FALSE(vr_keyboard_held(KEYCODE_UNDEFINED));
}

// Adds a real window to the fixture. The orthographic view ignores depth, so a point's pixel
// follows from its x and y alone, and the tests can work out where to look for a colour.
class KeyboardDrawing : public Keyboard {
protected:
    gl_window gl;
    // The view is 44 by 28 units, so this size gives exactly 10 pixels a unit in both directions.
    static const int W = 440, H = 280;

    void SetUp() override
    {
        // Checked before anything is captured or opened; without a display the tests are skipped,
        // not failed.
        if (const char *why = desktop::missing(false))
            GTEST_SKIP() << why;
        Keyboard::SetUp();
        ASSERT_EQ(open_gl_window(&gl, "keyboard test", W, H), 0) << SDL_GetError();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Seen from the front: x -22..22, y -40..-12 (the tilted keyboard), any depth ahead.
        glOrtho(-22, 22, -40, -12, 0, 100);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        opengl_clear(0);
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp.
        close_gl_window(&gl);
        Keyboard::TearDown();
    }
    struct rgb {
        int r, g, b;
    };
    // The pixel where an eye-space point lands.
    rgb pixel(point p)
    {
        // Eye-space (0, -26) lands on pixel (220, 140). OpenGL counts rows from the bottom, so y
        // needs no flip.
        int x = (int)((p.x + 22) / 44 * W), y = (int)((p.y + 40) / 28 * H);
        unsigned char c[4];
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, c);
        return {c[0], c[1], c[2]};
    }
    bool white_near(point p)
    {
        // Searches 5 by 5 pixels because a thin line may be rasterized slightly beside its
        // computed place. The point must be at least 2 pixels inside the window.
        int x = (int)((p.x + 22) / 44 * W), y = (int)((p.y + 40) / 28 * H);
        unsigned char c[5 * 5 * 4];
        glReadPixels(x - 2, y - 2, 5, 5, GL_RGBA, GL_UNSIGNED_BYTE, c);
        for (int i = 0; i < 25; i++)
            if (c[4 * i] == 255 && c[4 * i + 1] == 255 && c[4 * i + 2] == 255)
                return true;
        return false;
    }
    point top_centre(int k)
    {
        const key_def &d = key(k);
        // The left edge is enough for y and z, which do not change along x on the tilted plane.
        return {(d.left_top_front_x + d.right_top_front_x + d.left_top_back_x + d.right_top_back_x) / 4,
                (d.left_top_front_y + d.left_top_back_y) / 2, (d.left_top_front_z + d.left_top_back_z) / 2};
    }
};

TEST_F(KeyboardDrawing, KeyTopsGreyTheHighlightedOneCyanLabelsWhite)
{
    keycode k = KEYCODE_UNDEFINED;
    int v = find_key(KEYCODE_v), b = find_key(KEYCODE_b);
    const key_def &dv = key(v);
    // Aimed at the key's back left corner, to keep what is drawn at the hit point away from the
    // spot sampled below.
    ASSERT_EQ(aim_at(dv.margin_left + 0.05, dv.margin_back + 0.05, &k), 1);
    ASSERT_EQ(k, KEYCODE_v);
    render_vr_keyboard(0.0, 0.0);
    ASSERT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    // Off the glyph: a quarter of the way into the top face.
    auto off_glyph = [&](int key_index) {
        const key_def &d = key(key_index);
        return point{d.left_top_back_x + 0.15, (d.left_top_front_y + d.left_top_back_y) / 2,
                     (d.left_top_front_z + d.left_top_back_z) / 2};
    };
    rgb lit = pixel(off_glyph(v)), plain = pixel(off_glyph(b));
    // The plain grey is 0.45 * 255 = 114.75; the tolerance of 2 allows for rounding to whole
    // colour steps.
    EXPECT_NEAR(lit.r, 54, 2);
    EXPECT_NEAR(lit.g, 125, 2);
    EXPECT_NEAR(lit.b, 125, 2);
    EXPECT_NEAR(plain.r, 115, 2);
    EXPECT_NEAR(plain.g, 115, 2);
    EXPECT_NEAR(plain.b, 115, 2);
    // The I's vertical stroke runs through the middle of its key.
    EXPECT_TRUE(white_near(top_centre(find_key(KEYCODE_i))));
    // Nothing drawn outside the keyboard.
    rgb outside = pixel({0, -13, -30});
    EXPECT_EQ(outside.r + outside.g + outside.b, 0);
}

// Feedback mode hands back the primitives in drawing order with their colours.
struct fed {
    // The OpenGL feedback token, which tells polygon, point and line apart.
    GLfloat token;
    std::vector<GLfloat> v; // per vertex: x, y, z, r, g, b, a
};
// Renders the keyboard once with OpenGL returning the transformed primitives instead of drawing
// pixels, and splits the flat stream into records. The hit, held keys and ray set before the call
// decide what is in it.
std::vector<fed> feedback(double camera_x)
{
    // Four megabytes, too much to put on the stack with confidence. The records copy their
    // vertices, so a later call does not disturb an earlier result.
    static GLfloat buffer[1 << 20];
    // The buffer has to be set before feedback mode is entered. GL_3D_COLOR gives seven numbers a
    // vertex: three coordinates and four colour parts.
    glFeedbackBuffer(1 << 20, GL_3D_COLOR, buffer);
    glRenderMode(GL_FEEDBACK);
    render_vr_keyboard(camera_x, 0.0);
    // Leaving feedback mode returns the count of values written. It is negative when the buffer
    // overflowed, and the loop then yields an empty list.
    int n = glRenderMode(GL_RENDER);
    std::vector<fed> out;
    for (int i = 0; i < n;) {
        fed f;
        f.token = buffer[i++];
        // A polygon carries its vertex count after the token, a point has one vertex, and anything
        // else is read as a line of two. Drawing bitmaps or pixel blocks would put this parser out
        // of step.
        int vertices = f.token == GL_POLYGON_TOKEN ? (int)buffer[i++] : f.token == GL_POINT_TOKEN ? 1 : 2;
        f.v.assign(buffer + i, buffer + i + 7 * vertices);
        i += 7 * vertices;
        out.push_back(f);
    }
    return out;
}

TEST_F(KeyboardDrawing, TheDotIsAPointAndTheStarTwelveLines)
{
    keycode k;
    ASSERT_EQ(aim_at(0.5, 6, &k), 1);
    std::vector<fed> all = feedback(0.0);
    int points = 0, lines = 0, segments = 0;
    for (const fed &f : all) {
        points += f.token == GL_POINT_TOKEN;
        lines += f.token == GL_LINE_TOKEN || f.token == GL_LINE_RESET_TOKEN;
    }
    for (int i = 0; i < VR_KEYBOARD_KEYS; i++)
        segments += key(i).lines;
    // Every label stroke is a line except the full stop, which is the one point; the star adds its
    // twelve.
    EXPECT_EQ(points, 1);
    EXPECT_EQ(lines, segments - 1 + 12);
    // The star comes last, in white.
    for (size_t i = all.size() - 12; i < all.size(); i++) {
        ASSERT_NE(all[i].token, GL_POLYGON_TOKEN);
        EXPECT_EQ(all[i].v[3], 1.0f);
    }
    // Without a hit no star.
    aim_at(0, 20, &k);
    // z = 20 is beyond the area's limit of 13, so the hit is gone. Exactly twelve primitives fewer
    // also shows that highlighting a key changes its colour and not the number of its parts.
    EXPECT_EQ((int)feedback(0.0).size(), (int)all.size() - 12);
}

TEST_F(KeyboardDrawing, AHeldModifierIsLitAmberAndThePointedKeyStaysCyan)
{
    ASSERT_EQ(vr_keyboard_add_modifiers(), 0);
    int shift = VR_KEYBOARD_KEYS, alt = VR_KEYBOARD_KEYS + 2;
    vr_keyboard_hold(KEYCODE_LSHIFT, 1);
    vr_keyboard_hold(KEYCODE_LALT, 1);
    keycode k = KEYCODE_UNDEFINED;
    const key_def &da = key(alt);
    // Alt is both held and pointed at, which shows that the pointer's colour wins over the held
    // one; shift is held alone.
    ASSERT_EQ(aim_at(da.margin_left + 0.05, da.margin_back + 0.05, &k), 1);
    ASSERT_EQ(k, KEYCODE_LALT);
    render_vr_keyboard(0.0, 0.0);
    auto off_glyph = [&](int key_index) {
        const key_def &d = key(key_index);
        return point{d.left_top_back_x + 0.15, (d.left_top_front_y + d.left_top_back_y) / 2,
                     (d.left_top_front_z + d.left_top_back_z) / 2};
    };
    rgb held = pixel(off_glyph(shift)), pointed = pixel(off_glyph(alt));
    EXPECT_NEAR(held.r, 143, 2);
    EXPECT_NEAR(held.g, 107, 2);
    EXPECT_NEAR(held.b, 36, 2);
    EXPECT_NEAR(pointed.r, 54, 2);
    EXPECT_NEAR(pointed.g, 125, 2);
    vr_keyboard_hold(KEYCODE_LSHIFT, 0);
    vr_keyboard_hold(KEYCODE_LALT, 0);
}

TEST_F(KeyboardDrawing, TheRayRunsFromTheHandAndEndsOnThePointedKey)
{
    int v = find_key(KEYCODE_v);
    const key_def &d = key(v);
    // About 13.8 units above the key tops, well clear of the least height.
    point hand = {5.0, -15.0, -30.0};
    point target = on_plane((d.margin_left + d.margin_right) / 2, (d.margin_back + d.margin_front) / 2);
    keycode k = KEYCODE_UNDEFINED;
    ASSERT_EQ(aim(hand, target, &k), 1);
    ASSERT_EQ(k, KEYCODE_v);
    // Off by default: only the star's twelve lines come after the keys.
    std::vector<fed> plain = feedback(0.0);
    vr_keyboard_set_ray(1);
    std::vector<fed> with_ray = feedback(0.0);
    // Turned off before the first assertion that could end the test, as the setting is shared by
    // all the drawing.
    vr_keyboard_set_ray(0);
    ASSERT_EQ(with_ray.size(), plain.size() + 1);
    EXPECT_EQ(feedback(0.0).size(), plain.size()) << "the ray stays after it was turned off";
    const fed *ray = nullptr;
    // Two vertices of seven numbers make 14, and indices 4 and 5 are the first vertex's green and
    // blue. White label strokes have a green of 1.0 and so do not match 0.9.
    for (const fed &f : with_ray)
        if (f.token != GL_POLYGON_TOKEN && f.v.size() == 14 && fabs(f.v[4] - 0.9f) < 0.01f &&
            fabs(f.v[5] - 1.0f) < 0.01f)
            ray = &f;
    ASSERT_NE(ray, nullptr) << "no ray";
    // Window coordinates of its two ends: one at the hand, one at the hit point,
    // which lies on the key's top face.
    auto window = [&](point p) { return std::make_pair((p.x + 22) / 44 * W, (p.y + 40) / 28 * H); };
    double hx, hy, hz;
    ASSERT_EQ(vr_keyboard_pointer(&hx, &hy, &hz), 1);
    auto hand_w = window(hand), hit_w = window({hx, hy, hz});
    // The first vertex must be the hand and the second, from index 7 on, the hit point; a ray
    // drawn the other way round fails.
    EXPECT_NEAR(ray->v[0], hand_w.first, 0.5);
    EXPECT_NEAR(ray->v[1], hand_w.second, 0.5);
    EXPECT_NEAR(ray->v[7], hit_w.first, 0.5);
    EXPECT_NEAR(ray->v[8], hit_w.second, 0.5);
    point end = to_keyboard({hx, hy, hz});
    EXPECT_NEAR(end.y, 0.0, 1e-9);
    EXPECT_GE(end.x, d.margin_left);
    EXPECT_LE(end.x, d.margin_right);
    EXPECT_GE(end.z, d.margin_back);
    EXPECT_LE(end.z, d.margin_front);
}

// Recovers each key top's centre from the feedback stream and checks that the order is from far to
// near for an eye in the middle, far to the left and to the right.
TEST_F(KeyboardDrawing, KeysFartherFromTheEyeAreDrawnFirst)
{
    for (double camera_x : {0.0, -30.0, 12.0}) {
        SCOPED_TRACE(camera_x);
        // The top faces (grey, maybe handed back in pieces), in drawing order:
        // their distance never grows.
        struct box {
            double x0 = 1e9, x1 = -1e9, z0 = 1e9, z1 = -1e9;
        };
        std::vector<box> tops;
        // Grey polygons in a row are pieces of one top and share a box; any other primitive
        // between them ends it. Two tops drawn directly after each other would merge and make the
        // count below too small.
        bool in_top = false;
        for (const fed &f : feedback(camera_x)) {
            bool top = f.token == GL_POLYGON_TOKEN && fabs(f.v[3] - 0.45f) < 0.01f;
            if (top && !in_top)
                tops.push_back(box{});
            in_top = top;
            if (!top)
                continue;
            // Window x back to eye x; the depth back to eye z (glOrtho near 0, far 100).
            for (size_t i = 0; i < f.v.size(); i += 7) {
                // A depth of 0.385 gives z = -38.5, because near 0 and far 100 map depth linearly.
                double x = f.v[i] / W * 44 - 22, z = -f.v[i + 2] * 100;
                box &b = tops.back();
                b.x0 = std::min(b.x0, x);
                b.x1 = std::max(b.x1, x);
                b.z0 = std::min(b.z0, z);
                b.z1 = std::max(b.z1, z);
            }
        }
        std::vector<double> distances;
        for (const box &b : tops) {
            // Measured in x and z from the same camera position that was passed to the drawing;
            // height is left out.
            double dx = (b.x0 + b.x1) / 2 - camera_x, dz = (b.z0 + b.z1) / 2;
            distances.push_back(sqrt(dx * dx + dz * dz));
        }
        // All the tops must be grey for this to hold, so no key may be highlighted or held here.
        ASSERT_EQ(distances.size(), (size_t)VR_KEYBOARD_KEYS);
        for (size_t i = 1; i < distances.size(); i++)
            EXPECT_LE(distances[i], distances[i - 1] + 1e-3) << i;
    }
}

} // namespace
