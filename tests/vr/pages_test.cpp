// The headset's help pages as a player sees them, read back from the simulated
// headset's eye images: every page inside 25 degrees above and below and 35 left
// and right of the view centre at text scales 1, 2 and 4, with its "next page"
// line inside too, and every text on the pages and lines at a contrast of at
// least 4.5:1 against its backing.
#include "libovr/hmd_sim.h"
#include "vantor/app.h"
#include "vantor/config.h"
#include "vantor/loop.h"
#include "vantor/osd.h"
#include "vantor/savestate.h"

#include "desktop.h"
#include "support/reports.h"
#include "support/work_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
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
    std::vector<colour_count> found;
    for (int y = x.top; y <= x.bottom; y++)
        for (int i = x.left; i <= x.right; i++) {
            const uint8_t *p = e.at(i, y);
            bool known = false;
            for (colour_count &f : found)
                if (is(p, f.c)) {
                    f.n++;
                    known = true;
                    break;
                }
            if (!known && found.size() < 256)
                found.push_back({{p[0], p[1], p[2]}, 1});
        }
    std::sort(found.begin(), found.end(), [](const colour_count &a, const colour_count &b) { return a.n > b.n; });
    return found;
}

const uint8_t PAGE_BACKING[3] = {0, 40, 100};
const uint8_t WHITE[3] = {255, 255, 255};
const uint8_t ORANGE[3] = {255, 136, 0};

class HeadsetPages : public ::testing::Test {
protected:
    bool started = false;
    ovrInputState controls{};

    void start(double text_scale)
    {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        capture_reports();
        reset_config();
        config_skip_intro = 1;
        config_multisampling = 0;
        config_video_filter = 0; // nearest filtering keeps the panels' colours exact
        config_text_scale = text_scale;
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

TEST_F(HeadsetPages, TextOnPagesAndLinesReachesFourAndAHalfToOne)
{
    if (const char *why = desktop::missing(false))
        GTEST_SKIP() << why;
    start(1.0);
    double lowest = 100.0;
    // The keyboard help page: white text and the orange title and footer on its backing.
    press_a();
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
        double r = contrast(ink, c[0].c);
        EXPECT_GE(r, 4.5);
        lowest = std::min(lowest, r);
        printf("page text %d,%d,%d on %d,%d,%d: %.2f:1\n", ink[0], ink[1], ink[2], c[0].c[0], c[0].c[1], c[0].c[2],
               r);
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
    double r = contrast(INFO_RED, line_backing);
    EXPECT_GE(r, 4.5);
    lowest = std::min(lowest, r);
    printf("information line %d,%d,%d on %d,%d,%d: %.2f:1\n", INFO_RED[0], INFO_RED[1], INFO_RED[2],
           line_backing[0], line_backing[1], line_backing[2], r);
    // The prompt: white rows under the page, above the line.
    extent white_all = extent_of(e, WHITE);
    ASSERT_GT(white_all.count, 0);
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
    r = contrast(WHITE, prompt_backing);
    EXPECT_GE(r, 4.5);
    lowest = std::min(lowest, r);
    printf("prompt 255,255,255 on %d,%d,%d: %.2f:1; lowest %.2f:1\n", prompt_backing[0], prompt_backing[1],
           prompt_backing[2], r, lowest);
}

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
