// The virtual keyboard: key caps built from the layout rows and a stroke font,
// the pointer ray's hit test, and the drawing far to near.
#include "keyboard.h"

#include "libopengl/opengl_render.h"
#include "libsdl/print.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The glyphs: letters 'a'..'y' name the points of a 5 x 5 grid in reading order.
// clang-format off
static const key_font key_font_table[] = {
    {'0', "bdjtxvpfb qi"}, {'1', "gcw vx"}, {'2', "fbdjnlpuy"}, {'3', "fbdjntxvp ln"},
    {'4', "ako hw"}, {'5', "eakntxu"}, {'6', "jdbfpvxtnk"}, {'7', "aemw"},
    {'8', "lfbdjntxvpln"}, {'9', "jnlfbdjtxvp"},
    {'A', "ukoy kco"}, {'B', "knjdauxtn"}, {'C', "jdbfpvxt"}, {'D', "adjtxua"},
    {'E', "eauy km"}, {'F', "eau km"}, {'G', "jdbfpvxt yom"}, {'H', "au ey ko"},
    {'I', "bd vx cw"}, {'J', "aetxvpk"}, {'K', "au emy km"}, {'L', "auy"},
    {'M', "uamey"}, {'N', "uaye"}, {'O', "bdjtxvpfb"}, {'P', "uadjnk"},
    {'Q', "bdjtxvpfb ys"}, {'R', "uadjnk my"}, {'S', "jdbflntxvp"}, {'T', "ae cw"},
    {'U', "apvxte"}, {'V', "akwoe"}, {'W', "aumye"}, {'X', "ay ue"},
    {'Y', "ame mw"}, {'Z', "aeuy"},
    {'u', "cw kco"}, {'d', "cw kwo"}, {'l', "ko ckw"}, {'r', "ko cow"},   // cursor keys
    {'.', "rr"}, {',', "rv"}, {'+', "cw ko"}, {'-', "ko"}, {'*', "ko ay ue"},
    {'s', ""},                 // space bar
    {'b', "beyvkb gs qi"},     // backspace
    {'e', "dsp pl pv"},        // enter
    {' ', ""},
    {0, nullptr},
};
// clang-format on

// One token per key at its column; 'f' starts a labelled special key, a digit
// after a plain key is its width.
static const char *const keyboard_layout[] = {
    "fe     f1   f2   f3   f4   f5    f6   f7   f8   f9   f0",
    "1   2   3   4   5   6   7   8   9   0   b2         fh          7   8   9   *",
    "  Q   W   E   R   T   Y   U   I   O   P                        4   5   6   -",
    "   A   S   D   F   G   H   J   K   L   fr            u         1   2   3   +",
    "     Z   X   C   V   B   N   M   ,   .           l   d   r     02      e2   ",
    "          s6                             ",
    nullptr,
};

// The key codes in the order the keys are built: row by row, left to right.
// clang-format off
static const keycode keyboard_codes[VR_KEYBOARD_KEYS] = {
    KEYCODE_ESCAPE, KEYCODE_F1, KEYCODE_F2, KEYCODE_F3, KEYCODE_F4, KEYCODE_F5, KEYCODE_F6,
    KEYCODE_F7, KEYCODE_F8, KEYCODE_F9, KEYCODE_F10,
    KEYCODE_1, KEYCODE_2, KEYCODE_3, KEYCODE_4, KEYCODE_5, KEYCODE_6, KEYCODE_7, KEYCODE_8,
    KEYCODE_9, KEYCODE_0, KEYCODE_BACKSPACE, KEYCODE_HELP, KEYCODE_KP_7, KEYCODE_KP_8,
    KEYCODE_KP_9, KEYCODE_KP_MULTIPLY,
    KEYCODE_q, KEYCODE_w, KEYCODE_e, KEYCODE_r, KEYCODE_t, KEYCODE_y, KEYCODE_u, KEYCODE_i,
    KEYCODE_o, KEYCODE_p, KEYCODE_KP_4, KEYCODE_KP_5, KEYCODE_KP_6, KEYCODE_KP_MINUS,
    KEYCODE_a, KEYCODE_s, KEYCODE_d, KEYCODE_f, KEYCODE_g, KEYCODE_h, KEYCODE_j, KEYCODE_k,
    KEYCODE_l, KEYCODE_RETURN, KEYCODE_UP, KEYCODE_KP_1, KEYCODE_KP_2, KEYCODE_KP_3,
    KEYCODE_KP_PLUS,
    KEYCODE_z, KEYCODE_x, KEYCODE_c, KEYCODE_v, KEYCODE_b, KEYCODE_n, KEYCODE_m, KEYCODE_COMMA,
    KEYCODE_PERIOD, KEYCODE_LEFT, KEYCODE_DOWN, KEYCODE_RIGHT, KEYCODE_KP_0, KEYCODE_KP_ENTER,
    KEYCODE_SPACE,
};
// clang-format on

static const double key_scale = 0.2222222222222222; // 2 units per key pitch of 9
static const double tilt = 0.7853981633974483;      // 45 degrees
// Only the direction of the ray's far end matters: handle_vr_keyboard extends the line to the key
// plane, so a hit may lie farther than 20 units away. The length also sets the least slope, a drop
// of 1 unit in 20, about 2.9 degrees towards the plane.
static const double ray_length = 20.0;

// The sticky modifiers, added under the letters on request: token character,
// label, width in key pitches, column in row 5 (beside the space bar) and code.
struct modifier_key {
    char key;
    const char *label;
    double width;
    // Counted in layout characters, four to a key pitch. CTRL at 36 with width 2 spans x from
    // -1.89 to 1.89, clear of the space bar, which ends at -3.11, and of ALT, which starts at
    // 2.11.
    int column;
    keycode code;
};
// clang-format off
static const modifier_key modifier_keys[VR_KEYBOARD_MODIFIERS] = {
    {'S', "SHIFT", 2.0, 1, KEYCODE_LSHIFT},
    {'C', "CTRL", 2.0, 36, KEYCODE_LCTRL},
    {'A', "ALT", 1.5, 44, KEYCODE_LALT},
};
// clang-format on
static const int modifier_row = 5;

static keyboard_def keyboard;
static double keyboard_height, keyboard_distance;
static int highlight_k = -1;
static int pointer_valid;
static double to_x, to_y, to_z;
static double from_x, from_y, from_z; // the hand the last hit came from
static int ray_on; // as the program sets it from its option (vr_keyboard_set_ray), none until then
static keycode held[VR_KEYBOARD_MODIFIERS];

const keyboard_def *vr_keyboard_keys() { return &keyboard; }
int vr_keyboard_highlight() { return highlight_k; }

// Writes the coordinates even when the last ray missed, and they are then left over from an
// earlier hit; the caller has to go by the return value.
int vr_keyboard_pointer(double *x, double *y, double *z)
{
    *x = to_x;
    *y = to_y;
    *z = to_z;
    return pointer_valid;
}

keycode vr_keyboard_code(int k)
{
    if (k >= 0 && k < VR_KEYBOARD_KEYS)
        return keyboard_codes[k];
    // The modifiers follow the layout's keys and count only once they are built: with 74 keys, k =
    // 72 gives modifier_keys[1], CTRL; with 71 keys it falls through to KEYCODE_UNDEFINED.
    if (k >= VR_KEYBOARD_KEYS && k < keyboard.keys && k < VR_KEYBOARD_KEYS + VR_KEYBOARD_MODIFIERS)
        return modifier_keys[k - VR_KEYBOARD_KEYS].code;
    return KEYCODE_UNDEFINED;
}

void vr_keyboard_set_ray(int on) { ray_on = on ? 1 : 0; }

void vr_keyboard_hold(keycode code, int on)
{
    // Releasing first in both cases keeps a code that is held twice from filling two slots, so one
    // release is enough.
    for (keycode &h : held)
        if (h == code)
            h = KEYCODE_UNDEFINED;
    if (!on || code == KEYCODE_UNDEFINED)
        return;
    for (keycode &h : held) {
        if (h == KEYCODE_UNDEFINED) {
            h = code;
            return;
        }
    }
}

int vr_keyboard_held(keycode code)
{
    // Free slots hold this value, so without the test a key that has no code would be found in
    // them and drawn as held.
    if (code == KEYCODE_UNDEFINED)
        return 0;
    for (keycode h : held)
        if (h == code)
            return 1;
    return 0;
}

// Every point of a key: its eight corners and both ends of each label segment.
template <typename F> static void each_point(key_def &k, F f)
{
    f(k.left_top_front_x, k.left_top_front_y, k.left_top_front_z);
    f(k.right_top_front_x, k.right_top_front_y, k.right_top_front_z);
    f(k.left_top_back_x, k.left_top_back_y, k.left_top_back_z);
    f(k.right_top_back_x, k.right_top_back_y, k.right_top_back_z);
    f(k.left_bottom_front_x, k.left_bottom_front_y, k.left_bottom_front_z);
    f(k.right_bottom_front_x, k.right_bottom_front_y, k.right_bottom_front_z);
    f(k.left_bottom_back_x, k.left_bottom_back_y, k.left_bottom_back_z);
    f(k.right_bottom_back_x, k.right_bottom_back_y, k.right_bottom_back_z);
    for (int i = 0; i < k.lines; i++) {
        f(k.x1[i], k.y1[i], k.z1[i]);
        f(k.x2[i], k.y2[i], k.z2[i]);
    }
}

// Turns a point about the x axis. With a = 45 degrees a point at y = 0, z = 2 goes to y = -1.41, z
// = 1.41: the near rows sink and the far ones rise. The negative angle undoes it.
static void rotate_yz(double &y, double &z, double a)
{
    double c = cos(a), s = sin(a);
    double y2 = y * c - z * s;
    double z2 = y * s + z * c;
    y = y2;
    z = z2;
}

// The glyph of ch at this offset and horizontal scale, added to the key's label.
static int add_glyph(key_def &k, const key_font *font, char ch, double offset, double scale)
{
    const key_font *g = font;
    while (g->key && g->key != ch)
        g++;
    if (!g->key) {
        print_error("Failed to find keyboard character '%c' in key_font, please fix\n", ch);
        return -22;
    }
    const char *s = g->font;
    int i = 0;
    // Two neighbouring letters make a segment and a space lifts the pen: "au ey ko" gives a-u, e-y
    // and k-o. A single letter draws nothing, hence the doubled "rr" of the full stop.
    while (s[i] && s[i + 1]) {
        if (s[i] == ' ') {
            i += 1;
            continue;
        }
        if (s[i + 1] == ' ') {
            i += 2;
            continue;
        }
        if (k.lines >= VR_KEYBOARD_MAX_LINES) {
            print_error("Failed to add key definition, maximum number of lines exeeded, please fix\n");
            return -22;
        }
        // Column and row of the point about the grid's centre: 'a' is (-2, -2), 'm' is (0, 0) and
        // 'y', number 24, is (24 % 5 - 2, 24 / 5 - 2) = (2, 2). Larger z is nearer the player.
        int p1 = s[i] - 'a', p2 = s[i + 1] - 'a';
        k.x1[k.lines] = offset + scale * (p1 % 5 - 2);
        k.y1[k.lines] = 0.0;
        k.z1[k.lines] = p1 / 5 - 2;
        k.x2[k.lines] = offset + scale * (p2 % 5 - 2);
        k.y2[k.lines] = 0.0;
        k.z2[k.lines] = p2 / 5 - 2;
        k.lines++;
        i += 1;
    }
    return 0;
}

// Label and width of a special key by the character after its 'f'.
static void special_key(char c, const char **label, double *width)
{
    switch (c) {
    case 'e':
        *label = "ESC";
        *width = 1.5;
        break;
    case '0':
        *label = "F10";
        *width = 1.5;
        break;
    case 'h':
        *label = "HELP";
        *width = 2.0;
        break;
    case 'r':
        *label = "RETURN";
        *width = 2.375;
        break;
    default:
        if (c >= '1' && c <= '9') {
            static const char *const f_labels[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9"};
            *label = f_labels[c - '1'];
            *width = 1.25;
        } else {
            *label = "";
            *width = 1.0;
        }
        break;
    }
}

static int build_key(key_def &k, const key_font *font, int row, int column, char key, int fkey, const char *label,
                     double width)
{
    memset(&k, 0, sizeof k);
    k.key = key;
    k.fkey = fkey;
    // The cap in key space: top face at y = 0, the bottom one unit wider all round.
    double r = 9.0 * (width - 1.0);
    // One pitch is 9 units here and the key's first pitch is centred on x = 0, so extra width goes
    // to the right: width 2 gives r = 9, a top from -3 to 12 and a bottom from -4 to 13.
    k.left_top_back_x = k.left_top_front_x = -3.0;
    k.right_top_back_x = k.right_top_front_x = r + 3.0;
    k.left_top_back_z = k.right_top_back_z = -3.0;
    k.left_top_front_z = k.right_top_front_z = 3.0;
    k.left_bottom_back_x = k.left_bottom_front_x = -4.0;
    k.right_bottom_back_x = k.right_bottom_front_x = r + 4.0;
    k.left_bottom_back_z = k.right_bottom_back_z = -4.0;
    k.left_bottom_front_z = k.right_bottom_front_z = 4.0;
    k.left_bottom_front_y = k.right_bottom_front_y = k.left_bottom_back_y = k.right_bottom_back_y = -2.0;

    // Label characters are drawn at half width and 2.5 apart, so the six of RETURN reach 12.25 + 1
    // = 13.25, inside its top edge at 15.375. Further characters are cut off. A plain key has one
    // glyph at full size.
    if (fkey) {
        for (int m = 0; label[m] && m < 6; m++)
            if (add_glyph(k, font, label[m], -0.25 + 2.5 * m, 0.5) < 0)
                return -22;
    } else if (add_glyph(k, font, key, 0.0, 1.0) < 0) {
        return -22;
    }

    // Into keyboard space: 2 units per key pitch, rows 2 units apart, row 0 farthest.
    double x_c = (column * 0.25 - 9.5) * 2.0;
    // Four columns make one pitch and column 38 is the middle: Q in column 2 of row 2 gets x_c =
    // (0.5 - 9.5) * 2 = -18 and z = 4.
    each_point(k, [&](double &x, double &y, double &z) {
        x = x_c + key_scale * x;
        y = key_scale * y;
        z = 2.0 * row + key_scale * z;
    });
    // Taken before the tilt, so that the hit test can compare with a rectangle along the axes. The
    // bottom face is the wider one and leaves gaps of just 2/9 unit between neighbours: Q covers x
    // from -18.89 to -17.11 and z from 3.11 to 4.89.
    k.margin_left = k.left_bottom_front_x;
    k.margin_right = k.right_bottom_front_x;
    k.margin_front = k.left_bottom_front_z;
    k.margin_back = k.left_bottom_back_z;
    // Tilted towards the player and moved to its place below and ahead.
    each_point(k, [&](double &x, double &y, double &z) {
        (void)x;
        rotate_yz(y, z, tilt);
        y += keyboard_height;
        z -= keyboard_distance;
    });
    return 0;
}

int vr_keyboard_build(double _keyboard_height, double _keyboard_distance, const char *const *layout,
                      const key_font *font)
{
    // Stored before the first build_key call, which reads both. The old highlight and hit are
    // dropped, as they refer to the keys being replaced.
    keyboard_height = _keyboard_height;
    keyboard_distance = _keyboard_distance;
    keyboard.keys = 0;
    highlight_k = -1;
    pointer_valid = 0;
    int count = 0;
    for (int j = 0; layout[j]; j++) {
        const char *row = layout[j];
        for (int c = 0; row[c];) {
            if (row[c] == ' ') {
                c++;
                continue;
            }
            if (count >= VR_KEYBOARD_MAX_KEYS) {
                print_error("Failed to add key, maximum number keys exeeded, please fix\n");
                keyboard.keys = count;
                return -22;
            }
            int column = c;
            char key;
            int fkey = 0;
            const char *label = "";
            double width = 1.0;
            if (row[c] == 'f' && row[c + 1]) {
                fkey = 1;
                key = row[c + 1];
                special_key(key, &label, &width);
                c += 2;
            } else {
                key = row[c];
                char next = row[c + 1];
                // "b2" is a key two pitches wide and "s6" one of six. The digit is consumed with
                // its key, so a plain key needs a space before the next one: a letter right behind
                // it would be taken for a width.
                if (next > '0')
                    width = next - '0';
                // At the row's end next is 0, so c moves by one and lands on the terminator
                // instead of passing it.
                c += next >= '!' ? 2 : 1;
            }
            if (build_key(keyboard.key[count], font, j, column, key, fkey, label, width) < 0) {
                keyboard.keys = count;
                return -22;
            }
            count++;
        }
    }
    keyboard.keys = count;
    return 0;
}

int init_vr_keyboard(double _keyboard_height, double _keyboard_distance)
{
    // The build leaves the held slots alone, so they are emptied here. It also brings the key
    // count back to 71, after which the modifiers have to be added again.
    for (keycode &h : held)
        h = KEYCODE_UNDEFINED;
    return vr_keyboard_build(_keyboard_height, _keyboard_distance, keyboard_layout, key_font_table);
}

int vr_keyboard_add_modifiers()
{
    // Only onto the built layout: their codes follow its 71.
    if (keyboard.keys != VR_KEYBOARD_KEYS)
        return keyboard.keys == VR_KEYBOARD_KEYS + VR_KEYBOARD_MODIFIERS ? 0 : -22;
    for (const modifier_key &m : modifier_keys) {
        if (build_key(keyboard.key[keyboard.keys], key_font_table, modifier_row, m.column, m.key, 1, m.label,
                      m.width) < 0)
            return -22;
        keyboard.keys++;
    }
    return 0;
}

int handle_vr_keyboard(double pointer_x, double pointer_y, double pointer_z, double pointer_yaw,
                       double pointer_pitch, keycode *key)
{
    pointer_valid = 0;
    highlight_k = -1;
    double fx = pointer_x, fy = pointer_y, fz = pointer_z;
    // Yaw 0 and pitch 0 look along -z; positive yaw turns left towards -x and positive pitch turns
    // upwards.
    double tx = fx + ray_length * (-sin(pointer_yaw) * cos(pointer_pitch));
    double ty = fy + ray_length * sin(pointer_pitch);
    double tz = fz + ray_length * (-cos(pointer_yaw) * cos(pointer_pitch));
    // Into keyboard space, where the key tops lie in the plane y = 0.
    fy -= keyboard_height;
    fz += keyboard_distance;
    ty -= keyboard_height;
    tz += keyboard_distance;
    // The inverse of build_key's placement: moved back first, then turned by the negative tilt.
    rotate_yz(fy, fz, -tilt);
    rotate_yz(ty, tz, -tilt);
    // The hand must be above the plane and the ray must go down towards it.
    if (fy < 1.0 || ty > fy - 1.0)
        return 0;
    // The line is cut with y = 0; the divisor is at least 1 after the test above. With fy = 5 and
    // ty = -5 the hit is halfway along the ray, with fy = 10 and ty = 5 it is at twice its length.
    tx = fx + (tx - fx) / (fy - ty) * fy;
    tz = fz + (tz - fz) / (fy - ty) * fy;
    ty = 0.0;
    // The area is larger than the layout's keys, which reach from about -19.9 to 19.4 in x and
    // from -0.9 to 10.9 in z, so the marker also shows beside them and in the gaps.
    if (tx > 22.0 || tx < -22.0 || tz > 13.0 || tz < -2.0)
        return 0;
    for (int k = 0; k < keyboard.keys; k++) {
        const key_def &d = keyboard.key[k];
        // The layout's keys do not overlap, so the first match is enough. Between keys highlight_k
        // stays -1 and *key keeps the caller's value, though the function still returns 1.
        if (d.margin_left <= tx && tx <= d.margin_right && d.margin_back <= tz && tz <= d.margin_front) {
            highlight_k = k;
            *key = vr_keyboard_code(k);
            break;
        }
    }
    rotate_yz(ty, tz, tilt);
    from_x = pointer_x;
    from_y = pointer_y;
    from_z = pointer_z;
    to_x = tx;
    to_y = ty + keyboard_height;
    to_z = tz - keyboard_distance;
    pointer_valid = 1;
    return 1;
}

// The primitives take z forward; the keyboard's eye space has -z ahead.
static void vertex_face(const double *const corners[4], int highlighted, const double normal[3],
                        const double lit[3])
{
    const double *c = highlighted ? lit : normal;
    opengl_render_color(c[0], c[1], c[2], 1.0);
    double x[4], y[4], z[4];
    for (int i = 0; i < 4; i++) {
        x[i] = corners[i][0];
        y[i] = corners[i][1];
        z[i] = -corners[i][2];
    }
    opengl_render_polygon(x, y, z, 4, 1);
}

static void line(double x1, double y1, double z1, double x2, double y2, double z2)
{
    opengl_render_line(x1, y1, -z1, x2, y2, -z2, 0.0);
}

// A key's faces: grey, cyan where the pointer is, and a held modifier amber, so that it
// is not taken for the pointer's key. Each set is darkened by one factor, just enough for
// the white labels to stand at 4.5:1 or more on the top: plain 0.9 of a 0.5 grey, pointed
// and held 0.7 of (0.3, 0.7, 0.7) and (0.8, 0.6, 0.2).
static const double top_held[3] = {0.56, 0.42, 0.14}, front_held[3] = {0.175, 0.126, 0.035};
static const double back_held[3] = {0.42, 0.315, 0.105}, side_held[3] = {0.28, 0.21, 0.07};

static void draw_key(const key_def &k, int highlighted, int is_held)
{
    static const double top_plain[3] = {0.45, 0.45, 0.45}, top_pointed[3] = {0.21, 0.49, 0.49};
    static const double front_plain[3] = {0.09, 0.09, 0.09}, front_pointed[3] = {0.105, 0.14, 0.14};
    static const double back_plain[3] = {0.27, 0.27, 0.27}, back_pointed[3] = {0.315, 0.42, 0.42};
    static const double side_plain[3] = {0.18, 0.18, 0.18}, side_pointed[3] = {0.21, 0.28, 0.28};
    // Held and not pointed at: the held colours take the place of the plain ones.
    const double *top = is_held ? top_held : top_plain, *top_lit = top_pointed;
    const double *front = is_held ? front_held : front_plain, *front_lit = front_pointed;
    const double *back = is_held ? back_held : back_plain, *back_lit = back_pointed;
    const double *side = is_held ? side_held : side_plain, *side_lit = side_pointed;
    const double ltf[3] = {k.left_top_front_x, k.left_top_front_y, k.left_top_front_z};
    const double rtf[3] = {k.right_top_front_x, k.right_top_front_y, k.right_top_front_z};
    const double ltb[3] = {k.left_top_back_x, k.left_top_back_y, k.left_top_back_z};
    const double rtb[3] = {k.right_top_back_x, k.right_top_back_y, k.right_top_back_z};
    const double lbf[3] = {k.left_bottom_front_x, k.left_bottom_front_y, k.left_bottom_front_z};
    const double rbf[3] = {k.right_bottom_front_x, k.right_bottom_front_y, k.right_bottom_front_z};
    const double lbb[3] = {k.left_bottom_back_x, k.left_bottom_back_y, k.left_bottom_back_z};
    const double rbb[3] = {k.right_bottom_back_x, k.right_bottom_back_y, k.right_bottom_back_z};
    const double *top_face[4] = {ltb, rtb, rtf, ltf};
    const double *front_face[4] = {ltf, rtf, rbf, lbf};
    const double *back_face[4] = {rtb, ltb, lbb, rbb};
    const double *left_face[4] = {ltb, ltf, lbf, lbb};
    const double *right_face[4] = {rtf, rtb, rbb, rbf};
    vertex_face(top_face, highlighted, top, top_lit);
    vertex_face(front_face, highlighted, front, front_lit);
    vertex_face(back_face, highlighted, back, back_lit);
    vertex_face(left_face, highlighted, side, side_lit);
    vertex_face(right_face, highlighted, side, side_lit);

    opengl_render_color(1.0, 1.0, 1.0, 1.0);
    for (int i = 0; i < k.lines; i++) {
        if (k.x1[i] == k.x2[i] && k.z1[i] == k.z2[i])
            opengl_render_point(k.x1[i], k.y1[i], -k.z1[i], 0.0);
        else
            line(k.x1[i], k.y1[i], k.z1[i], k.x2[i], k.y2[i], k.z2[i]);
    }
}

void render_vr_keyboard(double camera_x, double camera_y)
{
    (void)camera_y;
    // Painter's order: the farthest key caps first, ties by building order.
    static int order[VR_KEYBOARD_MAX_KEYS];
    static double distance[VR_KEYBOARD_MAX_KEYS];
    int n = keyboard.keys;
    for (int k = 0; k < n; k++) {
        const key_def &d = keyboard.key[k];
        // Measured to the middle of the cap's top in x and z; the height is left out. The eye's x
        // is subtracted, while z counts from the observer origin.
        double dx = (d.left_top_front_x + d.right_top_front_x) / 2.0 - camera_x;
        double dz = (d.left_top_front_z + d.left_top_back_z) / 2.0;
        distance[k] = sqrt(dx * dx + dz * dz);
        order[k] = k;
    }
    // Falling back to the index gives the sort a strict order and keeps equally distant keys from
    // changing places between frames.
    std::sort(order, order + n,
              [](int a, int b) { return distance[a] != distance[b] ? distance[a] > distance[b] : a < b; });
    for (int i = 0; i < n; i++)
        draw_key(keyboard.key[order[i]], order[i] == highlight_k, vr_keyboard_held(vr_keyboard_code(order[i])));

    if (!pointer_valid)
        return;
    if (ray_on) {
        // From the hand to the point it hits, over the keys it passes.
        opengl_render_color(0.4, 0.9, 1.0, 1.0);
        line(from_x, from_y, from_z, to_x, to_y, to_z);
    }
    // A star of the diagonals of three flat boxes, lifted off the tilted key tops.
    static const double half[3][3] = {{0.25, 0.5, 0.25}, {0.5, 0.25, 0.25}, {0.25, 0.25, 0.5}};
    // Half a unit up and half a unit towards the player is 0.71 units along the normal of the 45
    // degree plane, so the star floats in front of the keys.
    double mx = to_x, my = to_y + 0.5, mz = to_z + 0.5;
    opengl_render_color(1.0, 1.0, 1.0, 1.0);
    for (const auto &h : half) {
        double hx = h[0], hy = h[1], hz = h[2];
        line(mx - hx, my + hy, mz - hz, mx + hx, my - hy, mz + hz);
        line(mx + hx, my + hy, mz - hz, mx - hx, my - hy, mz + hz);
        line(mx - hx, my + hy, mz + hz, mx + hx, my - hy, mz - hz);
        line(mx + hx, my + hy, mz + hz, mx - hx, my - hy, mz - hz);
    }
}
