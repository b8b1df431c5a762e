// The picture and on-screen layers drawn with Mesa's OpenGL and read back.
#include "platform_fixture.h"

#include "libopengl/opengl.h"

#include <SDL_opengl.h>

#include <cmath>
#include <set>

namespace {

// Uploads synthetic pictures and on-screen layers, draws them into the window's back buffer and
// compares the pixels read back with the ones put in. The usual path is init_all(), filling the
// picture, view() to set projection and viewport, a clear, the blits, then read_back() and at().
// The projection is chosen so that picture row and column equal viewport row and column at 640 x
// 400, which lets tests name pixels by picture coordinates. PANEL is the first row of the panel,
// which covers rows 272 to 399.
const int W = 640, H = 400, PANEL = 272;
// view() and the blit calls must get the same two values, or the picture no longer fills the
// viewport exactly.
const double FOV = 64.0, DISTANCE = 41.5;

class OpenglTest : public platform_test {
protected:
    void SetUp() override
    {
        platform_test::SetUp();
        if (!have_display())
            GTEST_SKIP() << "needs an X display (run under tools/with-display.sh)";
        ASSERT_EQ(open_window(W, H), 0);
        picture.assign(W * H * 3, 0);
    }
    void TearDown() override
    {
        // Frees the textures before the base class takes down what its SetUp() made; after a skip
        // there are none to free.
        exit_opengl();
        platform_test::TearDown();
    }

    // An orthographic view of the virtual monitor that maps the whole picture's
    // area onto a viewport of this size, rows top first in memory as in an eye
    // view (y mirrored).
    void view(int width, int height)
    {
        // Half the width of the picture in scene units: FOV is a full angle in degrees, so pi /
        // 360 halves it and converts it, giving 41.5 * tan(32 degrees), about 25.9.
        double slope = DISTANCE * tan(FOV * M_PI / 360.0);
        // In units of that half width, which spans 320 columns: top is 272 / 640 = 0.425 and
        // bottom -(800 - 272) / 640 = -0.825. Together they span 1.25, or 400 rows, with height 0
        // on row 136, the middle of the part above the panel.
        double top = (double)PANEL / W, bottom = -(2.0 * H - PANEL) / W;
        glViewport(0, 0, width, height);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Passing top where glOrtho takes its bottom is what mirrors y, so the first row that
        // glReadPixels returns is the picture's top row.
        glOrtho(-slope, slope, top * slope, bottom * slope, 1.0, 1000.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        vw = width;
        vh = height;
    }

    std::vector<uint8_t> read_back()
    {
        std::vector<uint8_t> px((size_t)vw * vh * 3);
        // at() counts on rows without padding; GL's default alignment of 4 would pad rows whose
        // byte count is no multiple of four.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, vw, vh, GL_RGB, GL_UNSIGNED_BYTE, px.data());
        return px;
    }
    rgb at(const std::vector<uint8_t> &px, int x, int y)
    {
        // Uses the width of the last view() call, so px must have been read under that same view.
        const uint8_t *p = &px[((size_t)y * vw + x) * 3];
        return {p[0], p[1], p[2]};
    }
    void set(int x, int y, rgb c)
    {
        uint8_t *p = &picture[((size_t)y * W + x) * 3];
        p[0] = (uint8_t)c.r;
        p[1] = (uint8_t)c.g;
        p[2] = (uint8_t)c.b;
    }
    // Leaves layer slot 2 undefined, which the bad-slot test relies on.
    void init_all()
    {
        ASSERT_EQ(init_opengl_image(W, H), 0);
        ASSERT_EQ(init_opengl_osd(0, W, H), 0);
        ASSERT_EQ(init_opengl_osd(1, 320, 16), 0);
    }

    std::vector<uint8_t> picture;
    int vw = 0, vh = 0;
};

struct size_case {
    int width, height, edge;
};

TEST_F(OpenglTest, TexturesAreTheNextPowerOfTwoAboveBothSizes)
{
    // The edge is strictly greater than both sizes: 511 fits 512, but 512 already needs 1024, and
    // 0 x 0 still gets an edge of 1.
    const size_case cases[] = {{640, 400, 1024}, {320, 16, 512}, {512, 256, 1024},
                               {511, 100, 512},  {0, 0, 1},      {1, 0, 2}};
    for (const size_case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        ASSERT_EQ(init_opengl_image(c.width, c.height), 0);
        EXPECT_EQ(opengl_image_texture_size(), c.edge);
        GLint w = 0, h = 0, format = 0;
        // Reads whichever texture is bound, so this counts on the init call leaving its new
        // texture bound.
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        EXPECT_EQ(w, c.edge);
        EXPECT_EQ(h, c.edge);
        EXPECT_EQ(format, GL_RGBA); // plain RGBA: the colours are not converted
        ASSERT_EQ(init_opengl_osd(1, c.width, c.height), 0);
        EXPECT_EQ(opengl_osd_texture_size(1), c.edge);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        EXPECT_EQ(w, c.edge);
        exit_opengl();
    }
}

TEST_F(OpenglTest, BadOsdSlotFailsAndFreesEverything)
{
    init_all();
    EXPECT_EQ(init_opengl_osd(3, 320, 16), -12); // 0 help, 1 information line, 2 timing overlay
    EXPECT_EQ(init_opengl_osd(-1, 320, 16), -12);
    // One report for each of the two bad calls. The image and both good layers go with them, as
    // the zero sizes below show.
    EXPECT_EQ(count_reports("given OSD number out of range", 1), 2);
    EXPECT_EQ(opengl_image_texture_size(), 0);
    EXPECT_EQ(opengl_osd_texture_size(0), 0);
    EXPECT_EQ(opengl_osd_texture_size(1), 0);
    // A blit of a slot never defined does nothing.
    std::vector<uint8_t> rgba(W * H * 4, 255);
    // Slot 2 is in range but undefined, slot 3 is out of range; both calls must leave no GL error.
    opengl_blit_osd(2, rgba.data(), 0, PANEL, FOV, DISTANCE, 1.0, 1.0, 1.0, 0.0, 0.0);
    opengl_blit_osd(3, rgba.data(), 0, PANEL, FOV, DISTANCE, 1.0, 1.0, 1.0, 0.0, 0.0);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(OpenglTest, TextureBeyondTheGlLimitIsAnAllocationFailure)
{
    // The larger side decides the edge: 1 << 30 would need 1 << 31, far beyond what GL
    // implementations take, however small the height.
    EXPECT_EQ(init_opengl_image(1 << 30, 16), -12);
    EXPECT_EQ(count_reports("Failed to allocate texture\n", 1), 1);
}

TEST_F(OpenglTest, WholePictureFillsItsAreaPixelForPixel)
{
    init_all();
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            set(x, y, {x & 255, y & 255, (x * 7 + y * 3) & 255});
    view(W, H);
    opengl_clear(1);
    opengl_blit_image(picture.data(), 0, PANEL, 0, FOV, DISTANCE, 1.0, 0);
    std::vector<uint8_t> px = read_back();
    // Counted rather than expected pixel by pixel, since a shifted picture could otherwise print
    // up to 256000 failures.
    int wrong = 0;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            wrong += !(at(px, x, y) == rgb{x & 255, y & 255, (x * 7 + y * 3) & 255});
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(opengl_flip_y(), 1);
}

TEST_F(OpenglTest, PanelOnlyRepeatsThePanelRowAboveAndDrawsThePanelRows)
{
    init_all();
    const rgb view_colour{10, 20, 30}, panel_top{200, 100, 50}, panel_rest{40, 80, 160};
    // Three colours, so that a sample shows whether it came from above the panel, from its first
    // row or from the rest.
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            set(x, y, y < PANEL ? view_colour : y == PANEL ? panel_top : panel_rest);
    view(W, H);
    opengl_clear(1);
    opengl_blit_image(picture.data(), 1, PANEL, 1, FOV, DISTANCE, 1.0, 1);
    // In the caller's picture, row 271 now equals row 272; row 270 is untouched.
    EXPECT_EQ(memcmp(&picture[(PANEL - 1) * W * 3], &picture[PANEL * W * 3], W * 3), 0);
    EXPECT_EQ(picture[(PANEL - 2) * W * 3], view_colour.r);
    std::vector<uint8_t> px = read_back();
    EXPECT_EQ(at(px, 320, 100), (rgb{0, 0, 0})); // above the panel: cleared only
    EXPECT_EQ(at(px, 320, PANEL - 2), (rgb{0, 0, 0}));
    // Linear filtering at the panel's top edge sees no view colour.
    EXPECT_EQ(at(px, 320, PANEL), panel_top);
    EXPECT_EQ(at(px, 320, 350), panel_rest);
    EXPECT_EQ(at(px, 5, 399), panel_rest);
    // The case's back wall, drawn after the picture, faces away and is culled.
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
}

TEST_F(OpenglTest, HalfSizePanelShrinksAboutItsCentre)
{
    init_all();
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            set(x, y, {255, 255, 255});
    view(W, H);
    opengl_clear(1);
    opengl_blit_image(picture.data(), 0, PANEL, 1, FOV, DISTANCE, 0.5, 0);
    std::vector<uint8_t> px = read_back();
    // Full-size panel: columns 0..639, rows 272..399, centre (320, 336).
    // Half size: columns 160..479, rows 304..367.
    const rgb white{255, 255, 255}, black{0, 0, 0};
    // The samples lie two or three pixels inside and outside the edges, so rounding at an edge
    // does not decide the result.
    EXPECT_EQ(at(px, 320, 336), white);
    EXPECT_EQ(at(px, 162, 306), white);
    EXPECT_EQ(at(px, 477, 365), white);
    EXPECT_EQ(at(px, 157, 336), black);
    EXPECT_EQ(at(px, 482, 336), black);
    EXPECT_EQ(at(px, 320, 301), black);
    EXPECT_EQ(at(px, 320, 370), black);
}

TEST_F(OpenglTest, NearestFilterKeepsHardEdgesLinearBlendsThem)
{
    init_all();
    // A checkerboard of 2 x 2 blocks in pure black and white, so other greys can only come from
    // blending.
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            set(x, y, (x / 2 + y / 2) % 2 ? rgb{255, 255, 255} : rgb{0, 0, 0});
    for (int filter : {0, 1}) {
        SCOPED_TRACE(filter ? "linear" : "nearest");
        view(1000, 625); // not a whole multiple of the picture
        opengl_clear(1);
        opengl_blit_image(picture.data(), filter, PANEL, 0, FOV, DISTANCE, 1.0, 0);
        std::vector<uint8_t> px = read_back();
        std::set<int> greys;
        // Stays clear of the viewport's border, where a linear lookup can reach texels beyond the
        // picture, as the texture is larger.
        for (int y = 10; y < 600; y++)
            for (int x = 10; x < 990; x++)
                greys.insert(at(px, x, y).r);
        if (filter)
            EXPECT_GT(greys.size(), 10u);
        else
            EXPECT_EQ(greys, (std::set<int>{0, 255}));
    }
}

TEST_F(OpenglTest, OsdAlphaZeroShowsTheSceneAlpha255CoversIt)
{
    init_all();
    const rgb scene{200, 30, 30};
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            set(x, y, scene);
    std::vector<uint8_t> osd(W * H * 4);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            uint8_t *p = &osd[(y * W + x) * 4];
            p[0] = 0;
            p[1] = 0;
            p[2] = 255;
            // The left half keeps its blue but with alpha 0, so a blit that ignored alpha would
            // show there. Columns 319 and 320 below are the two sides of this step.
            p[3] = x < W / 2 ? 0 : 255;
        }
    view(W, H);
    opengl_clear(1);
    opengl_blit_image(picture.data(), 0, PANEL, 0, FOV, DISTANCE, 1.0, 0);
    opengl_blit_osd(0, osd.data(), 0, PANEL, FOV, DISTANCE, 1.0, 1.0, 1.0, 0.0, 0.0);
    std::vector<uint8_t> px = read_back();
    EXPECT_EQ(at(px, 100, 200), scene);
    EXPECT_EQ(at(px, 319, 5), scene);
    EXPECT_EQ(at(px, 320, 5), (rgb{0, 0, 255}));
    EXPECT_EQ(at(px, 600, 390), (rgb{0, 0, 255}));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST_F(OpenglTest, InformationStripSitsTopRight)
{
    init_all();
    std::vector<uint8_t> line(320 * 16 * 4, 255);
    view(W, H);
    opengl_clear(1);
    // The factors 0.5 and 0.04 make the strip 320 x 16. The offsets count in half sizes from the
    // centre: column 320 + 0.5 * 320 = 480 and row 200 - 0.95 * 200 = 10, hence columns 320 to 639
    // and rows 2 to 17.
    opengl_blit_osd(1, line.data(), 0, PANEL, FOV, DISTANCE, 1.0, 0.5, 0.04, 0.5, -0.95);
    std::vector<uint8_t> px = read_back();
    // Columns 320..639, rows 2..17 of the picture's area.
    const rgb white{255, 255, 255}, black{0, 0, 0};
    EXPECT_EQ(at(px, 322, 3), white);
    EXPECT_EQ(at(px, 637, 16), white);
    EXPECT_EQ(at(px, 317, 10), black);
    EXPECT_EQ(at(px, 400, 0), black);
    EXPECT_EQ(at(px, 400, 20), black);
}

} // namespace
