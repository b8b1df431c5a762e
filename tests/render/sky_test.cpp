// The sky drawn for real: planet phases against the sun, the sun's disc, the
// comet in the (blended) sky frame, the star panorama's band and its repeat,
// interstellar stars and sun.
#include "render_fixture.h"
#include "guest_map.h"

#include "libopengl/opengl_render.h"

#include <cmath>

namespace {

const unsigned lit = 0xFF0, unlit = 0x008, sky_colour = 0x48C;

// A planet of angular radius 0.1 straight ahead (50 pixels in the left eye), and
// the sun at sun_at; planet vertex 8, the sun's vertex 0.
void planet_scene(xyz sun_at, int vertex = 8)
{
    sky(sky_colour);
    table(RENDER_ITEM_VERTICES_0, {sun_at, {0, 0, 0}, {0, 0, 1e5}});
    render_item_planet &p = render_item_add(RENDER_ITEM_PLANET)->u.planet;
    amiga(&p.front_red, &p.front_green, &p.front_blue, lit);
    amiga(&p.back_red, &p.back_green, &p.back_blue, unlit);
    p.vertex = vertex;
    p.size = 1e4;
}

TEST_F(RenderScene, PlanetLitSideFacesTheSunAndTheCrescentFollowsTheAngle)
{
    struct phase_case {
        const char *what;
        xyz sun;
        unsigned at[4]; // colours at -0.85, -0.5, +0.5 and +0.85 of the radius
    };
    // clang-format off
    const phase_case cases[] = {
        {"sun to the right: right half lit", {1e5, 0, 0}, {unlit, unlit, lit, lit}},
        {"sun a little ahead to the right", {1e5, 0, 1}, {unlit, unlit, lit, lit}},
        {"sun a little behind to the right", {1e5, 0, -1}, {unlit, unlit, lit, lit}},
        {"sun exactly to the left", {-1e5, 0, 0}, {lit, lit, unlit, unlit}},
        {"sun to the left: left half lit", {-1e5, 0, 1}, {lit, lit, unlit, unlit}},
        {"sun ahead to the right: thin crescent", {1e5, 0, 1e5}, {unlit, unlit, unlit, lit}},
        {"sun behind to the right: gibbous", {1e5, 0, -1e5}, {unlit, lit, lit, lit}},
        {"sun behind the planet: new", {0, 0, 2e5}, {unlit, unlit, unlit, unlit}},
        {"sun behind the viewer: full", {0, 0, -1e5}, {lit, lit, lit, lit}},
    };
    // clang-format on
    for (const phase_case &c : cases) {
        SCOPED_TRACE(c.what);
        frame([&] { planet_scene(c.sun); }, {}, 0, 0, 1);
        draw();
        const double at[4] = {-0.85, -0.5, 0.5, 0.85};
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(pixel((int)(500 + at[i] * 50), 546), game_colour(c.at[i])) << "at " << at[i];
        EXPECT_EQ(pixel(500, 546 - 55), game_colour(sky_colour));
        EXPECT_EQ(pixel(500 + 55, 546), game_colour(sky_colour));
    }
}

TEST_F(RenderScene, PlanetDiscsAreWiderUnlessRound)
{
    for (int round : {0, 1}) {
        frame([&] { planet_scene({0, 0, -1e5}); }, {}, 0, 0, round);
        draw();
        // 1.19 times as wide: 59.5 pixels to the side, 50 up.
        EXPECT_EQ(pixel(500 + 56, 546) == game_colour(lit), round == 0);
        EXPECT_EQ(pixel(500, 546 - 47), game_colour(lit));
        EXPECT_EQ(pixel(500, 546 - 53), game_colour(sky_colour));
    }
}

TEST_F(RenderScene, TheSunIsADiscWithoutPhase)
{
    frame([] { planet_scene({0, 0, 1e5}, 0); }, {}, 0, 0, 1);
    draw();
    for (double at : {-0.85, -0.5, 0.0, 0.5, 0.85})
        EXPECT_EQ(pixel((int)(500 + at * 50), 546), game_colour(lit)) << at;
}

TEST_F(RenderScene, SkyFrameTurnsWithThePlanetAndTheRotationFix)
{
    struct frame_case {
        int planet_rotation, fix;
        double expected_col; // negative: out of view
    };
    // clang-format off
    const frame_case cases[] = {
        {0, 0, 500},
        {0, 1, 500},                      // the fix acts only over a planet
        {1, 0, 500 + tan(0.5) * 500},     // azimuth 0.5 to the right
        {1, 1, -1},                       // and half round: behind the viewer
    };
    // clang-format on
    for (const frame_case &c : cases) {
        SCOPED_TRACE(testing::Message() << "rotation " << c.planet_rotation << " fix " << c.fix);
        frame(
            [] {
                planet_scene({0, 0, -1e5});
            },
            [&] {
                motion_new.planet_rotation = c.planet_rotation;
                motion_new.planet_azimuth = 0.5;
                fix_sky_rotation = c.fix;
            },
            0, 0, 1);
        draw();
        if (c.expected_col < 0) {
            EXPECT_EQ(count_pixels(game_colour(lit)), 0);
        } else {
            EXPECT_EQ(pixel((int)c.expected_col, 546), game_colour(lit));
            // Off centre the flat picture stretches the disc sideways.
            EXPECT_EQ(pixel((int)c.expected_col + 85, 546), game_colour(sky_colour));
        }
    }
}

TEST_F(RenderScene, CometIsDrawnFromTheBlendedPlanetTable)
{
    // The comet's square moves from x 0 to x 2e4 between the two frames.
    auto comet_at = [](double x) {
        return [x] {
            sky(sky_colour);
            table(RENDER_ITEM_VERTICES_0,
                  {{x - 1e4, 1e4, 1e5}, {x + 1e4, 1e4, 1e5}, {x + 1e4, -1e4, 1e5}, {x - 1e4, -1e4, 1e5}});
            polygon(RENDER_ITEM_COMET_POLYGON, 0xFFF, {0, 4, 8, 12});
        };
    };
    frame(comet_at(0));
    frame(comet_at(2e4));
    for (double inter : {1.0, 0.5}) {
        SCOPED_TRACE(testing::Message() << "inter " << inter);
        draw(inter);
        int centre = (int)project_col(2e4 * inter, 1e5);
        EXPECT_EQ(pixel(centre, 546), game_colour(0xFFF));
        EXPECT_EQ(pixel(centre - 45, 546), game_colour(0xFFF));
        EXPECT_EQ(pixel(centre - 55, 546), game_colour(sky_colour));
        EXPECT_EQ(pixel(centre + 55, 546), game_colour(sky_colour));
    }
}

// The star table at its place in guest RAM: one star per entry at horizontal
// position xs (1060 is straight ahead) and raw vertical position ys, colour 5.
void star_table(std::initializer_list<std::pair<int, int>> stars)
{
    const uint32_t table = GUEST_STAR_TABLE, palette = GUEST_STAR_COLOURS;
    poke16(palette + 4 * 5, 0x7F8); // yellow as a direct game colour code
    poke16(table, 2);
    uint32_t at = table + 2;
    for (auto [xs, ys] : stars) {
        poke16(at, (uint16_t)xs);
        poke16(at + 2, (uint16_t)((5 << 10) | ys));
        at += 4;
    }
    poke16(at, 1800);
}

long star_primitives()
{
    reset_opengl_render_primitives();
    render_interpolate(1.0);
    for (render_item *item = render_list_new; item; item = item->next)
        if (item->type == RENDER_ITEM_STARS)
            render_one_item(item, 1);
    return opengl_render_primitives();
}

TEST_F(RenderScene, StarAtElevationZeroIsDrawnOnceAndOneAt08Twice)
{
    const rgb star = game_colour(0xFF0);
    struct star_case {
        const char *what;
        int ys;
        long points;
    };
    // clang-format off
    const star_case cases[] = {
        {"on the horizon", 177, 1},
        {"0.8 below: the band's repeat 86 degrees away shows it again", 406, 2},
    };
    // clang-format on
    for (const star_case &c : cases) {
        SCOPED_TRACE(c.what);
        star_table({{1060, c.ys}});
        double e1 = (68 - ((c.ys & 0x1FF) - 108.796875)) * M_PI / 900;
        double e2 = e1 > 0 ? e1 - 1.5044738152191122 : e1 + 1.5044738152191122;
        frame([] {
            sky(sky_colour);
            render_item_add(RENDER_ITEM_STARS)->u.stars.v_offset = 296;
        });
        EXPECT_EQ(star_primitives(), c.points);
        // Look at each drawn copy: it sits straight ahead once the view is
        // pitched onto the sphere's elevation e / cos e.
        for (double e : {e1, e2}) {
            if (fabs(e) >= 0.934)
                continue;
            double elevation = e / cos(e);
            frame(
                [] {
                    sky(sky_colour);
                    render_item_add(RENDER_ITEM_STARS);
                },
                [&] { motion_new.orientation_pitch = elevation; });
            draw();
            EXPECT_EQ(count_pixels(star), 1) << "elevation " << e;
            EXPECT_TRUE(pixel(500, 546) == star || pixel(499, 546) == star || pixel(500, 545) == star ||
                        pixel(499, 545) == star)
                << "elevation " << e;
        }
    }
    // Over the zenith nothing of the band is drawn.
    frame([] {
        sky(sky_colour);
        render_item_add(RENDER_ITEM_STARS)->u.stars.above_zenith = 1;
    });
    EXPECT_EQ(star_primitives(), 0);
}

TEST_F(RenderScene, StarTableWithoutAnEndStopsAtTheEndOfGuestRam)
{
    const uint32_t table = GUEST_STAR_TABLE;
    poke16(table, 2);
    for (uint32_t at = table + 2; at + 4 <= 0x80000; at += 4)
        poke16(at, 900); // a star every entry, to the last byte
    frame([] { render_item_add(RENDER_ITEM_STARS); });
    EXPECT_GT(star_primitives(), 0);
}

TEST_F(RenderScene, InterstellarStarsOnTheGamesViewAndTheSunAhead)
{
    star_table({});
    frame([] {
        sky(0x000);
        render_item_interstars &s = render_item_add(RENDER_ITEM_INTERSTELLAR_STARS)->u.interstars;
        s.color[0] = 5, s.x[0] = 100, s.y[0] = 30;
        s.color[1] = 5, s.x[1] = 100, s.y[1] = 30;
        s.count = 1;
        render_item_add(RENDER_ITEM_INTERSTELLAR_SUN);
    });
    draw();
    // Game pixel (100, 30): 60 to one side and 38 up of the game's centre (160, 68).
    double depth = 160 / frustum_slope_64 * 100;
    int col = (int)project_col(6000, depth), row = (int)project_row(3800, depth);
    int found = 0;
    for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++)
            found += pixel(col + dx, row + dy) == game_colour(0xFF0);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(count_pixels(game_colour(0xFF0)), 1); // the second star is past count
    EXPECT_EQ(count_pixels(game_colour(0xEEE)), 1); // the sun
    EXPECT_TRUE(pixel(500, 546) == game_colour(0xEEE) || pixel(499, 546) == game_colour(0xEEE) ||
                pixel(500, 545) == game_colour(0xEEE) || pixel(499, 545) == game_colour(0xEEE));
}

} // namespace
