// Headset comfort: the vignette's coverage by turn speed, the text panels'
// placement as the head turns, and the panels' corners in the eye space.
#include "desktop.h"
#include "libopengl/opengl_panel.h"
#include "support/gl_window.h"
#include "vantor/comfort.h"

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
        opengl_vignette(amount);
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
    EXPECT_GT(last, W * H / 3); // at full strength most of the edges are dark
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
