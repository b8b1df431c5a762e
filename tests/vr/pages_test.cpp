// The headset's help pages as a player sees them, read back from the simulated
// headset's eye images: every page inside 25 degrees above and below and 35 left
// and right of the view centre at text scales 1, 2 and 4, with its "next page"
// line inside too, and every text on the pages and lines at a contrast of at
// least 4.5:1 against its backing.
#include "libovr/hmd_sim.h"
#include "libovr/keyboard.h"
#include "vantor/app.h"
#include "vantor/config.h"
#include "vantor/loop.h"
#include "vantor/msaa_auto.h"
#include "vantor/osd.h"
#include "vantor/savestate.h"
#include "vantor/timing_overlay.h"

#include "desktop.h"
#include "support/reports.h"
#include "support/work_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

const double PI = 3.141592653589793;
const int EYE_W = 1000, EYE_H = 1092; // the simulated eye: 500 pixels a unit of tangent, centred
const double PIXELS_PER_TAN = 500.0;

struct eye_image {
    std::vector<uint8_t> rgba;
    const uint8_t *at(int x, int y) const { return &rgba[4 * ((size_t)y * EYE_W + x)]; }
};

eye_image read_eye(int eye)
{
    eye_image e;
    e.rgba.resize((size_t)EYE_W * EYE_H * 4);
    EXPECT_EQ(hmd_sim_read_eye(eye, e.rgba.data(), EYE_W, EYE_H), 0);
    return e;
}

bool is(const uint8_t *p, const uint8_t c[3]) { return p[0] == c[0] && p[1] == c[1] && p[2] == c[2]; }

// The pixels' extent of one colour: left, right, top, bottom (-1 when none).
struct extent {
    int left = EYE_W, right = -1, top = EYE_H, bottom = -1, count = 0;
};
extent extent_of(const eye_image &e, const uint8_t c[3])
{
    extent x;
    for (int y = 0; y < EYE_H; y++)
        for (int i = 0; i < EYE_W; i++)
            if (is(e.at(i, y), c)) {
                x.left = std::min(x.left, i);
                x.right = std::max(x.right, i);
                x.top = std::min(x.top, y);
                x.bottom = std::max(x.bottom, y);
                x.count++;
            }
    return x;
}

// Degrees from the view centre of a pixel's edge, horizontally and vertically.
double degrees_x(int x) { return atan(fabs(x + 0.5 - EYE_W / 2.0) / PIXELS_PER_TAN) * 180.0 / PI; }
double degrees_y(int y) { return atan(fabs(y + 0.5 - EYE_H / 2.0) / PIXELS_PER_TAN) * 180.0 / PI; }

// WCAG's relative luminance and contrast ratio of two sRGB colours.
double luminance(const uint8_t *c)
{
    double l[3];
    for (int i = 0; i < 3; i++) {
        double v = c[i] / 255.0;
        l[i] = v <= 0.04045 ? v / 12.92 : pow((v + 0.055) / 1.055, 2.4);
    }
    return 0.2126 * l[0] + 0.7152 * l[1] + 0.0722 * l[2];
}
double contrast(const uint8_t *a, const uint8_t *b)
{
    double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The most frequent colour among the pixels of an extent's rectangle.
struct colour_count {
    uint8_t c[3];
    int n;
};
std::vector<colour_count> colours_in(const eye_image &e, const extent &x)
{
    std::map<uint32_t, int> counts;
    for (int y = x.top; y <= x.bottom; y++)
        for (int i = x.left; i <= x.right; i++) {
            const uint8_t *p = e.at(i, y);
            counts[(uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2]]++;
        }
    std::vector<colour_count> found;
    for (const auto &[rgb, n] : counts)
        found.push_back({{(uint8_t)(rgb >> 16), (uint8_t)(rgb >> 8), (uint8_t)rgb}, n});
    std::stable_sort(found.begin(), found.end(),
                     [](const colour_count &a, const colour_count &b) { return a.n > b.n; });
    return found;
}

const uint8_t PAGE_BACKING[3] = {0, 40, 100};
const uint8_t WHITE[3] = {255, 255, 255};
const uint8_t ORANGE[3] = {255, 136, 0};

class HeadsetPages : public ::testing::Test {
public:
    bool started = false;
    ovrInputState controls{};

    void start(double text_scale, int multisampling = 0, void (*options)() = nullptr)
    {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        capture_reports();
        reset_config();
        config_skip_intro = 1;
        config_multisampling = multisampling;
        config_video_filter = 0; // nearest filtering keeps the panels' colours exact
        config_text_scale = text_scale;
        if (options)
            options();
        reset_hmd_sim();
        hmd_sim_set_input(&controls);
        help_view = 1; // where a new process starts
        ASSERT_EQ(startup("vantor-vr pages"), 0) << reports_text();
        started = true;
        hmd_sim_set_pacing(0);
        loop_begin();
        for (int i = 0; i < 3; i++)
            loop_pass();
    }
    void press_a()
    {
        controls.Buttons = ovrButton_A;
        hmd_sim_set_input(&controls);
        loop_pass();
        controls.Buttons = 0;
        hmd_sim_set_input(&controls);
        loop_pass();
    }
    void TearDown() override
    {
        if (started)
            shutdown();
        reset_hmd_sim();
        release_reports();
        EXPECT_EQ(reports_text(true), "");
    }
};

struct page_figures {
    double up, down, left, right; // degrees from the view centre, the worse eye
    double footer_down;
};

class PagesFit : public HeadsetPages, public ::testing::WithParamInterface<double> {};

TEST_P(PagesFit, EveryPageAndItsNextPageLineLieInsideTheBox)
{
    if (const char *why = desktop::missing(false))
        GTEST_SKIP() << why;
    double scale = GetParam();
    start(scale);
    ASSERT_EQ(help_view, 1);
    int pages = help_page_count();
    ASSERT_GT(pages, 3);
    page_figures worst{};
    for (int page = 1; page <= pages; page++) {
        SCOPED_TRACE(page);
        ASSERT_EQ(help_view, page);
        loop_pass();
        for (int eye = 0; eye < 2; eye++) {
            eye_image e = read_eye(eye);
            extent back = extent_of(e, PAGE_BACKING);
            ASSERT_GT(back.count, 500) << "page backing not seen";
            extent footer = extent_of(e, ORANGE);
            ASSERT_GT(footer.count, 20) << "no next-page line";
            double up = degrees_y(back.top), down = degrees_y(back.bottom);
            double left = degrees_x(back.left), right = degrees_x(back.right);
            EXPECT_LE(up, 25.0);
            EXPECT_LE(down, 25.0);
            EXPECT_LE(left, 35.0);
            EXPECT_LE(right, 35.0);
            EXPECT_LE(degrees_y(footer.bottom), 25.0) << "the next-page line";
            worst.up = std::max(worst.up, up);
            worst.down = std::max(worst.down, down);
            worst.left = std::max(worst.left, left);
            worst.right = std::max(worst.right, right);
            worst.footer_down = std::max(worst.footer_down, degrees_y(footer.bottom));
        }
        press_a();
    }
    EXPECT_EQ(help_view, 0) << "the last page closes the help";
    printf("text scale %g: %d pages, reaching %.1f up, %.1f down, %.1f left, %.1f right (degrees); "
           "next-page line down to %.1f\n",
           scale, pages, worst.up, worst.down, worst.left, worst.right, worst.footer_down);
}

INSTANTIATE_TEST_SUITE_P(TextScales, PagesFit, ::testing::Values(1.0, 2.0, 4.0));

// The save-state preview (the chosen slot's picture in its white frame) stays
// inside the pages' box at every text scale.
class PreviewFits : public HeadsetPages, public ::testing::WithParamInterface<double> {};

TEST_P(PreviewFits, TheSaveStatePreviewLiesInsideTheBox)
{
    if (const char *why = desktop::missing(false))
        GTEST_SKIP() << why;
    double scale = GetParam();
    ASSERT_EQ(enter_work_dir("preview fits"), 0);
    start(scale);
    while (help_view != 0)
        press_a();
    savestate_set_dir(work_dir().c_str());
    // A state saved at a slow start is at times refused when read back (its
    // frame-rate record out of range: under investigation); another, a few passes
    // later, is not. The preview is what is tested here.
    for (int attempt = 0; attempt < 3 && !savestate_preview_page(); attempt++) {
        for (int i = 0; i < 30; i++)
            loop_pass();
        savestate_save_slot();
        savestate_wait();
        savestate_pick(+1);
        savestate_pick(-1); // back at the saved slot: its picture
    }
    ASSERT_NE(savestate_preview_page(), nullptr);
    loop_pass();
    double worst_x = 0.0, worst_y = 0.0;
    for (int eye = 0; eye < 2; eye++) {
        eye_image e = read_eye(eye);
        // The frame's top edge and sides lie above the view centre; the lines stand
        // under the picture. Its bottom: where the left edge's white run ends.
        extent frame;
        for (int y = 0; y < EYE_H / 2; y++)
            for (int x = 0; x < EYE_W; x++)
                if (is(e.at(x, y), WHITE)) {
                    frame.left = std::min(frame.left, x);
                    frame.right = std::max(frame.right, x);
                    frame.top = std::min(frame.top, y);
                    frame.count++;
                }
        ASSERT_GT(frame.count, 100) << "no preview seen";
        int y = frame.top;
        while (y + 1 < EYE_H && is(e.at(frame.left, y + 1), WHITE))
            y++;
        frame.bottom = y;
        ASSERT_GT(frame.bottom - frame.top, 20);
        double up = degrees_y(frame.top), down = degrees_y(frame.bottom);
        double left = degrees_x(frame.left), right = degrees_x(frame.right);
        EXPECT_LE(up, 25.0);
        EXPECT_LE(down, 25.0);
        EXPECT_LE(left, 35.0);
        EXPECT_LE(right, 35.0);
        worst_x = std::max({worst_x, left, right});
        worst_y = std::max({worst_y, up, down});
    }
    printf("text scale %g: the save-state preview reaches %.1f degrees aside, %.1f up or down\n", scale, worst_x,
           worst_y);
    shutdown();
    started = false;
    leave_work_dir();
}

INSTANTIATE_TEST_SUITE_P(TextScales, PreviewFits, ::testing::Values(1.0, 2.0, 4.0));

// ---- every text in the headset at 4.5:1 against its backing ----

// One text colour on its backing as the eye image shows them.
struct contrast_figure {
    std::string what;
    uint8_t ink[3], backing[3];
    double ratio;
};

contrast_figure figure(const std::string &what, const uint8_t *ink, const uint8_t *backing)
{
    contrast_figure f{
        what, {ink[0], ink[1], ink[2]}, {backing[0], backing[1], backing[2]}, contrast(ink, backing)};
    return f;
}

// Whether c lies (within a few steps) between colours a and b: a pixel that a filtered
// edge of text in a or b blends from both.
bool between(const uint8_t *c, const uint8_t *a, const uint8_t *b)
{
    double d[3], v[3], dd = 0.0, dv = 0.0;
    for (int i = 0; i < 3; i++) {
        d[i] = b[i] - a[i];
        v[i] = c[i] - a[i];
        dd += d[i] * d[i];
        dv += d[i] * v[i];
    }
    double t = dd > 0.0 ? std::clamp(dv / dd, 0.0, 1.0) : 0.0, off = 0.0;
    for (int i = 0; i < 3; i++)
        off += (v[i] - t * d[i]) * (v[i] - t * d[i]);
    return off <= 6.0 * 6.0;
}

// A panel's texts in their colours (`inks`) on its backings, in a rectangle of the eye:
// each ink as seen measured against each backing; any
// other colour of that many pixels must be a blend of two of those (a filtered edge),
// or it is a text colour not looked at, which fails.
void texts_on_backings(const eye_image &e, extent x, std::vector<const uint8_t *> inks,
                       std::vector<const uint8_t *> backings, int least, const char *what,
                       std::vector<contrast_figure> *out)
{
    x.left += 2; // the rectangle's edge may show the scene beside the panel
    x.right -= 2;
    x.top += 2;
    x.bottom -= 2;
    std::vector<colour_count> c = colours_in(e, x);
    ASSERT_FALSE(c.empty()) << what;
    EXPECT_TRUE(is(c[0].c, backings[0])) << what << ": the backing fills the panel";
    // Filtered text seldom shows its ink whole: the seen colour of an ink is its blend
    // with the backing nearest to it.
    for (const uint8_t *ink : inks) {
        const uint8_t *seen = nullptr;
        double strongest = 0.0;
        for (const colour_count &k : c)
            if (k.n >= 3 && between(k.c, backings[0], ink)) {
                double t = 0.0, dd = 0.0;
                for (int i = 0; i < 3; i++) {
                    t += (k.c[i] - backings[0][i]) * (ink[i] - backings[0][i]);
                    dd += (ink[i] - backings[0][i]) * (ink[i] - backings[0][i]);
                }
                if (t / dd > strongest) {
                    strongest = t / dd;
                    seen = k.c;
                }
            }
        ASSERT_NE(seen, nullptr) << what << ": no text in " << (int)ink[0] << "," << (int)ink[1] << ","
                                 << (int)ink[2];
        for (const uint8_t *backing : backings)
            out->push_back(figure(what, seen, backing));
    }
    std::vector<const uint8_t *> known = inks;
    known.insert(known.end(), backings.begin(), backings.end());
    for (const colour_count &k : c) {
        if (k.n < least)
            continue;
        bool blend = false;
        for (size_t i = 0; i < known.size() && !blend; i++)
            for (size_t j = i; j < known.size() && !blend; j++)
                blend = between(k.c, known[i], known[j]);
        if (!blend)
            out->push_back(figure(std::string(what) + " (a colour not listed)", k.c, backings[0]));
    }
}

// The help page (white text and the orange title and footer), the information line
// under it and the recentring prompt between them.
void pages_and_lines(HeadsetPages &t, std::vector<contrast_figure> *out)
{
    t.press_a(); // the keyboard help page
    loop_pass();
    eye_image e = read_eye(0);
    extent page = extent_of(e, PAGE_BACKING);
    ASSERT_GT(page.count, 500);
    std::vector<colour_count> c = colours_in(e, page);
    ASSERT_GE(c.size(), 3u);
    EXPECT_TRUE(is(c[0].c, PAGE_BACKING)) << "the backing is opaque and fills the page";
    for (const uint8_t *ink : {WHITE, ORANGE}) {
        bool seen = false;
        for (const colour_count &k : c)
            seen = seen || (is(k.c, ink) && k.n > 50);
        EXPECT_TRUE(seen);
        out->push_back(figure("help page", ink, c[0].c));
    }
    // The information line and the prompt (they stand under the page).
    osd_info("render mode", "OpenGL");
    loop_pass();
    e = read_eye(0);
    extent red = extent_of(e, INFO_RED);
    ASSERT_GT(red.count, 50) << "the information line";
    EXPECT_GT(red.top, page.bottom) << "the line stands under the page";
    c = colours_in(e, red);
    ASSERT_GE(c.size(), 2u);
    const uint8_t *line_backing = is(c[0].c, INFO_RED) ? c[1].c : c[0].c;
    out->push_back(figure("information line", INFO_RED, line_backing));
    // The prompt: white rows under the page, above the line.
    int prompt_rows = 0;
    for (int y = page.bottom + 1; y < red.top; y++)
        for (int x = 0; x < EYE_W; x++)
            if (is(e.at(x, y), WHITE)) {
                prompt_rows++;
                break;
            }
    EXPECT_GT(prompt_rows, 5) << "the recentring prompt between the page and the line";
    extent under{};
    under.left = 0;
    under.right = EYE_W - 1;
    under.top = page.bottom + 1;
    under.bottom = red.top - 1;
    c = colours_in(e, under);
    const uint8_t *prompt_backing = nullptr;
    for (const colour_count &k : c)
        if (!is(k.c, WHITE) && k.c[0] < 10 && k.c[1] < 10) {
            prompt_backing = k.c;
            break;
        }
    ASSERT_NE(prompt_backing, nullptr);
    out->push_back(figure("recentring prompt", WHITE, prompt_backing));
}

// Past the splash and the help pages into the game.
void close_help(HeadsetPages &t)
{
    for (int page = 0; page < 40 && help_view != 0; page++)
        t.press_a();
    ASSERT_EQ(help_view, 0);
}

// The timing overlay (CTRL+T): its figures' rows, found by their cells' colour.
void timing_overlay(HeadsetPages &t, std::vector<contrast_figure> *out)
{
    ASSERT_NO_FATAL_FAILURE(close_help(t));
    timing_overlay_toggle(); // what CTRL+T does
    for (int i = 0; i < 3; i++)
        loop_pass();
    eye_image e = read_eye(0);
    const uint8_t CELLS[3] = {0, 85, 170};
    extent rows = extent_of(e, CELLS);
    ASSERT_GT(rows.count, 500) << "the overlay's figures";
    // White figures on their cells and on the panel's backing beside shorter rows.
    const uint8_t DARK[3] = {0, 0, 15}, BLACK[3] = {0, 0, 0};
    texts_on_backings(e, rows, {WHITE}, {CELLS, DARK, BLACK}, 20, "timing overlay", out);
}

// The settings menu (the left controller's menu button): its title, rows, values and
// the selected row on the panel's backing.
void settings_menu(HeadsetPages &t, std::vector<contrast_figure> *out)
{
    ASSERT_NO_FATAL_FAILURE(close_help(t));
    t.controls.Buttons = ovrButton_Enter;
    hmd_sim_set_input(&t.controls);
    loop_pass();
    t.controls.Buttons = 0;
    hmd_sim_set_input(&t.controls);
    loop_pass();
    loop_pass();
    eye_image e = read_eye(0);
    extent menu = extent_of(e, PAGE_BACKING);
    ASSERT_GT(menu.count, 2000) << "the menu's panel";
    // The rows and their values in white, the title, the selected row and the footer in orange.
    texts_on_backings(e, menu, {WHITE, ORANGE}, {PAGE_BACKING}, 20, "settings menu", out);
}

// The right hand held at the left eye (the keyboard's origin), pointing at the middle
// of a key's top.
void point_at_key(HeadsetPages &t, int k)
{
    const key_def &d = vr_keyboard_keys()->key[k];
    double x = (d.left_top_front_x + d.right_top_front_x + d.left_top_back_x + d.right_top_back_x) / 4;
    double y = (d.left_top_front_y + d.right_top_front_y + d.left_top_back_y + d.right_top_back_y) / 4;
    double z = (d.left_top_front_z + d.right_top_front_z + d.left_top_back_z + d.right_top_back_z) / 4;
    double yaw = atan2(-x, -z), pitch = atan2(y, std::hypot(x, z));
    ovrQuatf qy = {0.0f, (float)sin(yaw / 2), 0.0f, (float)cos(yaw / 2)};
    ovrQuatf qp = {(float)sin(pitch / 2), 0.0f, 0.0f, (float)cos(pitch / 2)};
    ovrPosef hand = hmd_sim_head_pose();
    hand.Position.x -= HMD_SIM_EYE_OFFSET;
    hand.Orientation = {qy.w * qp.x, qy.y * qp.w, -qy.y * qp.x, qy.w * qp.w};
    hmd_sim_set_hand(ovrHand_Right, hand, ovrStatus_OrientationTracked | ovrStatus_PositionTracked);
    loop_pass();
    loop_pass();
    ASSERT_EQ(vr_keyboard_highlight(), k);
    (void)t;
}

int key_of(keycode code)
{
    for (int k = 0; k < vr_keyboard_keys()->keys; k++)
        if (vr_keyboard_code(k) == code)
            return k;
    return -1;
}

// Where a key's top lies in the left eye: the rectangle around its corners as seen from
// that eye (the keyboard's origin) straight ahead, 500 pixels a unit of tangent.
extent key_in_eye(int k)
{
    const key_def &d = vr_keyboard_keys()->key[k];
    const double corners[4][3] = {{d.left_top_front_x, d.left_top_front_y, d.left_top_front_z},
                                  {d.right_top_front_x, d.right_top_front_y, d.right_top_front_z},
                                  {d.left_top_back_x, d.left_top_back_y, d.left_top_back_z},
                                  {d.right_top_back_x, d.right_top_back_y, d.right_top_back_z}};
    extent x;
    for (const double *c : corners) {
        int px = (int)std::lround(EYE_W / 2.0 + PIXELS_PER_TAN * c[0] / -c[2]);
        int py = (int)std::lround(EYE_H / 2.0 - PIXELS_PER_TAN * c[1] / -c[2]);
        x.left = std::min(x.left, px);
        x.right = std::max(x.right, px);
        x.top = std::min(x.top, py);
        x.bottom = std::max(x.bottom, py);
    }
    // Inside the eye, and a pixel in from the key's edges.
    x.left = std::max(x.left + 1, 0);
    x.top = std::max(x.top + 1, 0);
    x.right = std::min(x.right - 1, EYE_W - 1);
    x.bottom = std::min(x.bottom - 1, EYE_H - 1);
    x.count = (x.right - x.left + 1) * (x.bottom - x.top + 1);
    return x;
}

// A key's label on its top: the brightest pixels in the key's rectangle against the
// most frequent colour there (its top).
void label_on_top(const eye_image &e, int k, const char *what, std::vector<contrast_figure> *out)
{
    extent key = key_in_eye(k);
    ASSERT_GT(key.count, 100) << what << ": the key is not in view";
    std::vector<colour_count> c = colours_in(e, key);
    const uint8_t *brightest = nullptr;
    for (const colour_count &p : c)
        if (!brightest || luminance(p.c) > luminance(brightest))
            brightest = p.c;
    ASSERT_NE(brightest, nullptr);
    out->push_back(figure(what, brightest, c[0].c));
}

// The virtual keyboard's labels on its key tops: plain, pointed at and a held SHIFT.
void keyboard(HeadsetPages &t, std::vector<contrast_figure> *out)
{
    ASSERT_NO_FATAL_FAILURE(close_help(t));
    int shift = key_of(KEYCODE_LSHIFT), v = key_of(KEYCODE_v), b = key_of(KEYCODE_b);
    ASSERT_GE(shift, 0) << "no SHIFT key";
    // SHIFT typed with the trigger stays held for the next key.
    ASSERT_NO_FATAL_FAILURE(point_at_key(t, shift));
    t.controls.IndexTrigger[ovrHand_Right] = 1.0f;
    hmd_sim_set_input(&t.controls);
    loop_pass();
    t.controls.IndexTrigger[ovrHand_Right] = 0.0f;
    hmd_sim_set_input(&t.controls);
    loop_pass();
    ASSERT_NO_FATAL_FAILURE(point_at_key(t, v));
    eye_image e = read_eye(0);
    label_on_top(e, v, "keyboard, pointed key", out);
    label_on_top(e, shift, "keyboard, held SHIFT", out);
    // The same key plain: the pointer on the next one.
    ASSERT_NO_FATAL_FAILURE(point_at_key(t, b));
    e = read_eye(0);
    label_on_top(e, v, "keyboard, plain key", out);
    // Each state shows its own top.
    ASSERT_EQ(out->size(), 3u);
    for (int i = 0; i < 3; i++)
        EXPECT_FALSE(is((*out)[i].backing, (*out)[(i + 1) % 3].backing)) << (*out)[i].what;
}

void with_modifiers() { config_vr_modifiers = 1; }

struct contrast_case {
    const char *name;
    int multisampling; // as the player sees it
    void (*options)(); // more options, or null
    void (*show_and_measure)(HeadsetPages &t, std::vector<contrast_figure> *out);
};

const contrast_case CONTRAST_CASES[] = {
    {"pages_and_lines", 0, nullptr, pages_and_lines},
    {"timing_overlay", 0, nullptr, timing_overlay},
    {"settings_menu", 0, nullptr, settings_menu},
    {"virtual_keyboard", MULTISAMPLING_AUTO, with_modifiers, keyboard},
};

class TextContrast : public HeadsetPages, public ::testing::WithParamInterface<contrast_case> {};

TEST_P(TextContrast, EveryTextReachesFourAndAHalfToOne)
{
    if (const char *why = desktop::missing(false))
        GTEST_SKIP() << why;
    const contrast_case &c = GetParam();
    start(1.0, c.multisampling, c.options);
    std::vector<contrast_figure> figures;
    c.show_and_measure(*this, &figures);
    if (HasFatalFailure())
        return;
    ASSERT_FALSE(figures.empty());
    double lowest = 100.0;
    for (const contrast_figure &f : figures) {
        EXPECT_GE(f.ratio, 4.5) << f.what;
        lowest = std::min(lowest, f.ratio);
        printf("%s: %d,%d,%d on %d,%d,%d: %.2f:1\n", f.what.c_str(), f.ink[0], f.ink[1], f.ink[2], f.backing[0],
               f.backing[1], f.backing[2], f.ratio);
    }
    printf("%s: lowest %.2f:1\n", c.name, lowest);
}

INSTANTIATE_TEST_SUITE_P(Texts, TextContrast, ::testing::ValuesIn(CONTRAST_CASES),
                         [](const ::testing::TestParamInfo<contrast_case> &i) {
                             return std::string(i.param.name);
                         });

} // namespace

namespace {

// The page's horizontal middle in the left eye, pixels from the view centre.
double page_middle()
{
    eye_image e = read_eye(0);
    extent back = extent_of(e, PAGE_BACKING);
    EXPECT_GT(back.count, 500);
    return (back.left + back.right + 1) / 2.0 - EYE_W / 2.0;
}

ovrPosef turned(ovrPosef pose, double yaw)
{
    pose.Orientation = {0.0f, (float)sin(yaw / 2), 0.0f, (float)cos(yaw / 2)};
    return pose;
}

// B with the head turned brings the view back to straight ahead: a page opened
// straight ahead is seen in the middle again, not 30 degrees aside.
TEST_F(HeadsetPages, RecentringTurnsTheFacingBackToStraightAhead)
{
    if (const char *why = desktop::missing(false))
        GTEST_SKIP() << why;
    start(1.0);
    ovrPosef straight = hmd_sim_head_pose();
    press_a(); // the keyboard help, opened straight ahead
    loop_pass();
    double before = page_middle();
    EXPECT_NEAR(before, 0.0, 4.0);
    hmd_sim_set_head_pose(turned(straight, 30.0 * PI / 180.0)); // turned left
    loop_pass();
    loop_pass();
    double aside = page_middle();
    EXPECT_GT(aside, 200.0) << "the page is seen to the right";
    controls.Buttons = ovrButton_B;
    hmd_sim_set_input(&controls);
    loop_pass();
    controls.Buttons = 0;
    hmd_sim_set_input(&controls);
    loop_pass();
    loop_pass();
    double after = page_middle();
    EXPECT_NEAR(after, before, 4.0) << "the view faces the page again";
    printf("page middle: %.1f px straight, %.1f px turned 30 degrees, %.1f px after B\n", before, aside, after);
}

} // namespace
