// Headset comfort: the vignette's coverage by turn speed, the text panels'
// placement as the head turns, and the panels' corners in the eye space.
#include "desktop.h"
#include "libopengl/opengl_panel.h"
#include "support/gl_window.h"
#include "vantor/comfort.h"
#include "vantor/render.h"
#include "vantor/timing_overlay.h"
#include "libframerate/frame_stats.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

const double PI = 3.141592653589793;

TEST(ComfortPlace, TheLineFollowsTheHeadSmoothlyThePageStaysWhereItOpened)
{
    reset_comfort();
    comfort_follow_head(0.0, 0.0, 0);
    comfort_follow_head(0.8, 0.2, 2); // the head turns; a page opens
    panel_place line = comfort_line_place(0, 320, 16, 1.0, 41.5);
    EXPECT_GT(line.yaw, 0.0);
    EXPECT_LT(line.yaw, 0.2) << "no jump after the head";
    EXPECT_NEAR(comfort_help_place(640, 752, 1.0, 41.5).yaw, 0.8, 1e-12);
    double last = line.yaw;
    for (int i = 0; i < 120; i++) {
        comfort_follow_head(0.8, 0.2, 2);
        double yaw = comfort_line_place(0, 320, 16, 1.0, 41.5).yaw;
        EXPECT_GE(yaw, last);
        last = yaw;
    }
    line = comfort_line_place(0, 320, 16, 1.0, 41.5);
    EXPECT_NEAR(line.yaw, 0.8, 1e-3);
    EXPECT_NEAR(line.pitch, 0.2 - 0.30, 1e-3); // below where the head looks
    // Looking elsewhere while the page stays open leaves the page; the next page
    // opens where the head is then.
    comfort_follow_head(-1.0, 0.0, 2);
    EXPECT_NEAR(comfort_help_place(640, 752, 1.0, 41.5).yaw, 0.8, 1e-12);
    comfort_follow_head(-1.0, 0.0, 3);
    EXPECT_NEAR(comfort_help_place(640, 752, 1.0, 41.5).yaw, -1.0, 1e-12);
    // Across the back the line takes the short way round.
    reset_comfort();
    comfort_follow_head(3.0, 0.0, 0);
    comfort_follow_head(-3.0, 0.0, 0);
    double yaw = comfort_line_place(0, 320, 16, 1.0, 41.5).yaw;
    EXPECT_TRUE(yaw > 3.0 || yaw < -3.0) << yaw;
}

TEST(ComfortPlace, PanelCornersFaceTheOriginInTheirDirection)
{
    struct direction_case {
        double yaw, pitch;
    };
    for (direction_case c : {direction_case{0, 0}, {0.5, 0}, {-1.2, 0.3}, {PI, -0.4}}) {
        SCOPED_TRACE(c.yaw);
        panel_place p{};
        p.yaw = c.yaw;
        p.pitch = c.pitch;
        p.distance = 40.0;
        p.width = 20.0;
        p.height = 10.0;
        double k[4][3];
        opengl_panel_corners(&p, k);
        double centre[3], ahead[3] = {-sin(c.yaw) * cos(c.pitch), sin(c.pitch), -cos(c.yaw) * cos(c.pitch)};
        for (int i = 0; i < 3; i++)
            centre[i] = (k[0][i] + k[1][i] + k[2][i] + k[3][i]) / 4;
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(centre[i], 40.0 * ahead[i], 1e-9);
        auto edge = [&](int a, int b) {
            double s = 0;
            for (int i = 0; i < 3; i++)
                s += (k[b][i] - k[a][i]) * (k[b][i] - k[a][i]);
            return sqrt(s);
        };
        EXPECT_NEAR(edge(0, 1), 20.0, 1e-9); // bottom: the width
        EXPECT_NEAR(edge(1, 2), 10.0, 1e-9); // right: the height
        EXPECT_GT(k[3][1], k[0][1]);         // top above bottom
        // Left is left as seen from the origin looking at it.
        double right[3] = {cos(c.yaw), 0, -sin(c.yaw)};
        double along = 0;
        for (int i = 0; i < 3; i++)
            along += (k[1][i] - k[0][i]) * right[i];
        EXPECT_NEAR(along, 20.0, 1e-9);
    }
}

// A picture shown as a page (the save-state preview) keeps inside the pages' box
// at any text scale, and is not made larger than the text scale makes it.
TEST(ComfortPlace, APictureFitsThePagesBoxAtEveryTextScale)
{
    const double half_w = 0.63, half_h = 0.45, distance = 41.5;
    for (double scale : {0.5, 0.9, 1.0, 2.0, 4.0}) {
        SCOPED_TRACE(scale);
        comfort_sizes sizes{};
        sizes.page_width = 640;
        sizes.page_height = 400;
        sizes.page_scale = comfort_fit_scale(640, 400, scale, half_w, half_h);
        comfort_places places;
        comfort_place_panels(&sizes, scale, distance, &places);
        EXPECT_LE(places.page.width / 2 / distance, half_w + 1e-9);
        EXPECT_LE(places.page.height / 2 / distance, half_h + 1e-9);
        EXPECT_LE(sizes.page_scale, scale);
        if (scale <= 0.9)
            EXPECT_EQ(sizes.page_scale, scale) << "small enough as it is";
        else
            EXPECT_NEAR(places.page.width / 2 / distance, half_w, 1e-9) << "as large as fits";
    }
    // Without a scale of its own a page takes the text scale.
    comfort_sizes sizes{};
    sizes.page_width = 640;
    sizes.page_height = 400;
    comfort_places places;
    comfort_place_panels(&sizes, 2.0, distance, &places);
    EXPECT_NEAR(places.page.width, 640 * 2.0 * COMFORT_ROW_TAN / 16 * distance, 1e-9);
}

TEST(ComfortVignette, TargetGrowsWithTurnSpeedAndFlight)
{
    EXPECT_EQ(comfort_vignette_target(0.5, 0.0, 0.0), 0.0);
    EXPECT_EQ(comfort_vignette_target(0.0, PI, 1.0), 0.0);
    EXPECT_NEAR(comfort_vignette_target(0.5, PI / 4, 0.0), 0.25, 1e-12);
    EXPECT_NEAR(comfort_vignette_target(0.5, PI / 2, 0.0), 0.5, 1e-12);
    EXPECT_NEAR(comfort_vignette_target(0.5, 4 * PI, 0.0), 0.5, 1e-12);
    EXPECT_NEAR(comfort_vignette_target(1.0, 0.0, 0.7), 0.7, 1e-12);
    EXPECT_NEAR(comfort_vignette_target(1.0, -PI / 4, 0.1), 0.5, 1e-12);
}

// The flight's share of the vignette: the viewer's velocity changing between game
// frames (speeding up, slowing down, turning), held for a moment; nothing in
// steady flight however fast, on foot or at a jump. Several presented frames
// come to each game frame.
TEST(ComfortVignette, FlightCountsChangesOfVelocityNotSteadySpeed)
{
    const int PRESENTED = 4; // presented frames a game frame
    struct game_frame {
        double east, north; // the step from the frame before
    };
    auto fly = [&](const std::vector<game_frame> &frames, int walking) {
        double last = 0.0;
        for (const game_frame &f : frames) {
            motion_old = motion_new;
            motion_new.position_east = (int32_t)(motion_old.position_east + f.east);
            motion_new.position_north = (int32_t)(motion_old.position_north + f.north);
            for (int i = 0; i < PRESENTED; i++)
                last = comfort_flight(walking);
        }
        return last;
    };
    auto steady = [](double speed, int n) { return std::vector<game_frame>((size_t)n, {speed, 0.0}); };
    auto speeding = [](double from, double by, int n) {
        std::vector<game_frame> v;
        for (int i = 0; i < n; i++)
            v.push_back({from + by * i, 0.0});
        return v;
    };
    auto circling = [](double speed, double degrees, int n) {
        std::vector<game_frame> v;
        for (int i = 0; i < n; i++) {
            double a = degrees * i * PI / 180.0;
            v.push_back({speed * cos(a), speed * sin(a)});
        }
        return v;
    };
    const struct {
        const char *what;
        std::vector<game_frame> before, frames;
        int walking;
        double low, high; // the last presented frame's flight (3 frames after the game frame), both included
    } cases[] = {
        {"steady fast flight", steady(3000, 2), steady(3000, 60), 0, 0.0, 0.0},
        {"steady slow flight", steady(200, 2), steady(200, 60), 0, 0.0, 0.0},
        {"speeding up hard", steady(200, 60), speeding(200, 150, 5), 0, 0.9, 1.0},
        {"speeding up gently", steady(200, 60), speeding(200, 40, 5), 0, 0.2, 0.3},
        {"slowing down", steady(3000, 60), speeding(3000, -150, 5), 0, 0.9, 1.0},
        {"a turn at speed", steady(2000, 60), circling(2000, 5, 5), 0, 0.9, 1.0},
        {"just after speeding up", speeding(200, 150, 5), steady(950, 3), 0, 0.5, 0.95},
        {"on foot", steady(200, 60), speeding(200, 150, 5), 1, 0.0, 0.0},
        {"a jump elsewhere", steady(200, 60), steady(50000, 1), 0, 0.0, 0.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        reset_comfort();
        motion_old = motion_new = motion{};
        fly(c.before, c.walking);
        double flight = fly(c.frames, c.walking);
        EXPECT_GE(flight, c.low);
        EXPECT_LE(flight, c.high);
    }
    // Steady flight lets the vignette go off entirely (not a trace that is drawn).
    reset_comfort();
    motion_old = motion_new = motion{};
    double amount = 1.0;
    fly(speeding(0, 300, 10), 0);
    for (int i = 0; i < 200 && amount > 0.0; i++)
        amount = comfort_vignette_step(comfort_vignette_target(1.0, 0.0, fly(steady(3000, 1), 0)));
    EXPECT_EQ(amount, 0.0);
    reset_comfort();
}

// The timing overlay's picture: opaque throughout, looked at ten times a second
// and redrawn only when its figures change.
TEST(TimingOverlay, OpaqueAndRedrawnOnlyWhenItsFiguresChange)
{
    exit_timing_overlay();
    ASSERT_EQ(init_timing_overlay(), 0);
    uint64_t now = 1000000;
    reset_frame_stats(now);
    auto frames = [&](int n, uint64_t us) {
        for (int i = 0; i < n; i++) {
            frame_stats_add(STAGE_EYE_LEFT, us / 3);
            now += us;
            frame_stats_frame_end(now);
        }
    };
    frames(90, 11000);
    const uint8_t *picture = timing_overlay_image(now, 90.0);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(timing_overlay_redraws(), 1);
    int opaque = 0, lit = 0;
    for (int i = 0; i < TIMING_OVERLAY_WIDTH * TIMING_OVERLAY_HEIGHT; i++) {
        opaque += picture[4 * i + 3] == 255;
        lit += picture[4 * i] > 128;
    }
    EXPECT_EQ(opaque, TIMING_OVERLAY_WIDTH * TIMING_OVERLAY_HEIGHT);
    EXPECT_GT(lit, 500) << "text, bars and the budget line";
    // Within a tenth of a second: not looked at again.
    timing_overlay_image(now + 50000, 90.0);
    EXPECT_EQ(timing_overlay_redraws(), 1);
    // Later, but no frame ended since: the same figures, the same picture.
    timing_overlay_image(now + 300000, 90.0);
    EXPECT_EQ(timing_overlay_redraws(), 1);
    // New frames, slower ones: redrawn.
    frames(10, 30000);
    timing_overlay_image(now + 200000, 90.0);
    EXPECT_EQ(timing_overlay_redraws(), 2);
    exit_timing_overlay();
}

class VignetteDrawing : public testing::Test {
protected:
    gl_window gl;
    static const int W = 200, H = 220;

    void SetUp() override
    {
        if (const char *why = desktop::missing(false))
            GTEST_SKIP() << why;
        ASSERT_EQ(open_gl_window(&gl, "vignette test", W, H), 0) << SDL_GetError();
        // Some eye projection: the vignette must not depend on it.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glFrustum(-1, 1, 1.1, -1.1, 1.0, 100.0);
        glRotated(30, 0, 1, 0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    void TearDown() override { close_gl_window(&gl); }
    // Pixels darkened by the vignette over a white view.
    int dark_after(double amount, bool *centre_clear)
    {
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glShadeModel(GL_FLAT); // as the scene leaves it: the ramp is drawn smooth all the same
        opengl_vignette(amount);
        GLint shade = 0;
        glGetIntegerv(GL_SHADE_MODEL, &shade);
        EXPECT_EQ(shade, GL_FLAT) << "the shade model is left as it was";
        std::vector<unsigned char> rgba(W * H * 4);
        glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        int dark = 0;
        for (int i = 0; i < W * H; i++)
            dark += rgba[4 * i] < 250;
        const unsigned char *c = &rgba[4 * (W * (H / 2) + W / 2)];
        *centre_clear = c[0] == 255 && c[1] == 255 && c[2] == 255;
        return dark;
    }
};

TEST_F(VignetteDrawing, CoverageGrowsWithTurnSpeedAndTheCentreStaysClear)
{
    int last = -1;
    for (double degrees : {0.0, 20.0, 45.0, 70.0, 90.0}) {
        SCOPED_TRACE(degrees);
        bool clear = false;
        int dark = dark_after(comfort_vignette_target(1.0, degrees * PI / 180, 0.0), &clear);
        EXPECT_TRUE(clear);
        if (degrees == 0.0)
            EXPECT_EQ(dark, 0);
        else
            EXPECT_GT(dark, last);
        last = dark;
    }
    EXPECT_GT(last, W * H / 3);      // at full strength most of the edges are dark
    EXPECT_LE(last, W * H * 6 / 10); // but no more than three fifths of the view
    // The matrices are left as they were.
    GLdouble projection[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    EXPECT_NE(projection[0], 1.0);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

} // namespace
