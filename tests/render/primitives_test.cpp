// The five OpenGL primitives' own rules: blending left on below alpha 1.0, the
// front face by the picture's flip, culling only for the one polygon, lines and
// points only at size 0.
#include "render_fixture.h"

#include "libopengl/opengl_render.h"

#include <GL/glew.h>

namespace {

// Draws into both eyes with the renderer's frame set up, then reads them back.
template <typename F> void draw_with(int flip_y, F f)
{
    render_scene_access::begin_frame();
    for (int eye = 0; eye < 2; eye++) {
        double x, y, z;
        begin_render_ovr_eye(eye, &x, &y, &z);
        opengl_clear(flip_y);
        f();
        end_render_ovr_eye(eye);
    }
    render_scene_access::end_frame();
}

TEST_F(RenderScene, ColorBelowAlphaOneLeavesBlendingOnUntilAlphaOne)
{
    draw_with(1, [] {
        opengl_render_color(1.0, 0.0, 0.0, 0.5);
        EXPECT_TRUE(glIsEnabled(GL_BLEND));
        const double x[4] = {-100, -100, 100, 100}, y[4] = {100, -100, -100, 100}, z[4] = {1000, 1000, 1000, 1000};
        opengl_render_polygon_and_line(x, y, z, 4);
        opengl_render_point(0, 0, 1000, 0.0);
        EXPECT_TRUE(glIsEnabled(GL_BLEND)); // drawing does not end it
        opengl_render_color(0.0, 1.0, 0.0, 1.0);
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        opengl_render_color(0.0, 1.0, 0.0, 2.0);
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
    });
    // Half red over the black clear.
    rgb c = pixel(520, 546);
    EXPECT_NEAR(c.r, 128, 2);
    EXPECT_EQ(c.g, 0);
}

TEST_F(RenderScene, FrontFaceFollowsTheFlipAndCullingEndsWithThePolygon)
{
    // Clockwise as seen in the upright picture.
    const double x[4] = {-100, 100, 100, -100}, y[4] = {100, 100, -100, -100}, z[4] = {1000, 1000, 1000, 1000};
    const double rx[4] = {-100, -100, 100, 100}, ry[4] = {100, -100, -100, 100};
    struct cull_case {
        int flip_y;
        bool reversed, cull;
        bool drawn;
    };
    // clang-format off
    const cull_case cases[] = {
        {1, false, true, true},  {1, true, true, false}, {1, true, false, true},
        {0, false, true, false}, {0, true, true, true},
    };
    // clang-format on
    for (const cull_case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "flip " << c.flip_y << " reversed " << c.reversed << " cull " << c.cull);
        GLint front = 0;
        draw_with(c.flip_y, [&] {
            opengl_render_color(1.0, 1.0, 1.0, 1.0);
            opengl_render_polygon(c.reversed ? rx : x, c.reversed ? ry : y, z, 4, c.cull);
            EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
            glGetIntegerv(GL_FRONT_FACE, &front);
        });
        if (c.cull) {
            EXPECT_EQ(front, c.flip_y ? GL_CCW : GL_CW);
        }
        EXPECT_EQ(pixel(500, 546) == (rgb{255, 255, 255}), c.drawn);
    }
}

TEST_F(RenderScene, LinesAndPointsDrawOnlyAtSizeZero)
{
    for (double size : {1.0, 0.0}) {
        SCOPED_TRACE(testing::Message() << "size " << size);
        reset_opengl_render_primitives();
        draw_with(1, [&] {
            opengl_render_color(1.0, 1.0, 1.0, 1.0);
            opengl_render_line(-100, 10, 1000, 100, 10, 1000, size);
            opengl_render_point(0, -100, 1000, size);
        });
        int lit = count_pixels({255, 255, 255});
        if (size == 0.0) {
            EXPECT_GE(lit, 90);                       // a 100-pixel line and a point
            EXPECT_EQ(opengl_render_primitives(), 4); // two of each for the two eyes
        } else {
            EXPECT_EQ(lit, 0);
            EXPECT_EQ(opengl_render_primitives(), 0);
        }
    }
}

} // namespace
