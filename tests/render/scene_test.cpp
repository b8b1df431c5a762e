// The scene drawn for real: captured item lists rendered into the simulated
// headset's eye targets and read back pixel by pixel.
#include "render_fixture.h"

#include "libcpu/m68k.h"

#include <GL/glew.h>

#include <cmath>

namespace {

const rgb sky_blue = game_colour(0x48C);
const rgb grass = game_colour(0x262);
const rgb red = game_colour(0xF00);

TEST_F(RenderScene, EmptyViewIsAllSky)
{
    frame([] { sky(0x48C); });
    draw();
    for (int y : {0, 300, 546, 1091})
        for (int x : {0, 250, 500, 999})
            EXPECT_EQ(pixel(x, y), sky_blue) << x << ", " << y;
    // Both eyes see it.
    EXPECT_EQ(pixel(500, 546, 1), sky_blue);
}

TEST_F(RenderScene, HorizonLiesWhereRollAndPitchPutIt)
{
    struct view_case {
        double roll, pitch;
    };
    const view_case cases[] = {{0, 0}, {0, 0.3}, {0, -0.3}, {0, 0.6}, {0.2, 0}, {-0.2, 0.25}};
    for (const view_case &c : cases) {
        SCOPED_TRACE(testing::Message() << "roll " << c.roll << " pitch " << c.pitch);
        frame(
            [] {
                sky(0x48C);
                ground(0x262);
            },
            [&] {
                motion_new.orientation_roll = c.roll;
                motion_new.orientation_pitch = c.pitch;
                motion_new.orientation_yaw = 1.0; // the plane does not turn with yaw
            });
        draw();
        for (int col : {200, 500, 800}) {
            // Where the ground's far edge straight ahead of this column lands.
            double t = (col + 0.5) / 500.0 - 1.0; // x / z on screen
            // Find the elevation of the horizon in this column: the far edge
            // rotated by roll and pitch, solved along the edge.
            double best_row = -1;
            for (double x = -1.2e9; x <= 1.2e9; x += 1e6) {
                double px = x, py = -1000, pz = 1e9;
                rotate_coordinate(c.roll, c.pitch, 0, &px, &py, &pz);
                if (pz > 0 && fabs(px / pz - t) < 1e-3) {
                    best_row = project_row(py, pz);
                    break;
                }
            }
            ASSERT_GE(best_row, 0);
            int first_ground = -1;
            for (int y = 0; y < eye_height; y++)
                if (pixel(col, y) == grass) {
                    first_ground = y;
                    break;
                }
            EXPECT_NEAR(first_ground, best_row, 3.0) << "column " << col;
            EXPECT_EQ(pixel(col, std::max(0, first_ground - 4)), sky_blue);
            EXPECT_EQ(pixel(col, std::min(eye_height - 1, first_ground + 4)), grass);
        }
    }
}

// Below the horizon the ground reaches the picture's sides, looking up or down:
// the plane far below must not leave slivers of sky where it is clipped.
TEST_F(RenderScene, GroundReachesThePictureSides)
{
    for (double pitch : {0.0, 0.2, -0.2, 0.5, -0.5}) {
        SCOPED_TRACE(testing::Message() << "pitch " << pitch);
        frame(
            [] {
                sky(0x48C);
                ground(0x262);
            },
            [&] { motion_new.orientation_pitch = pitch; });
        draw();
        double x = 0, y = 0, z = 1000;
        rotate_coordinate(0, pitch, 0, &x, &y, &z);
        int horizon = (int)project_row(y, z);
        int misses = 0, checked = 0;
        for (int row = horizon + 12; row < eye_height; row += 4)
            for (int col : {0, 1, eye_width / 2, eye_width - 2, eye_width - 1}) {
                checked++;
                misses += pixel(col, row) != game_colour(0x262);
            }
        EXPECT_GT(checked, 100);
        EXPECT_EQ(misses, 0);
        EXPECT_EQ(pixel(0, horizon - 12), game_colour(0x48C));
        EXPECT_EQ(pixel(eye_width - 1, horizon - 12), game_colour(0x48C));
    }
}

// The head raised half a metre above the recentred origin and turned 45 degrees
// toward what was a corner of the ground's cube: the horizon stays at eye level in
// both eyes, straight across, and a flat ground feature far away lies below it.
TEST_F(RenderScene, HorizonStaysAtEyeLevelForARaisedTurnedHead)
{
    struct head_case {
        double head_pitch, game_pitch, game_roll;
    };
    const head_case cases[] = {{0, 0, 0}, {0, 0.3, 0}, {0, -0.3, 0}, {0.3, 0, 0}, {-0.3, 0, 0}, {0, 0.2, 0.15}};
    const double head_yaw = M_PI / 4;
    const rgb road = game_colour(0x888);
    for (const head_case &c : cases) {
        SCOPED_TRACE(testing::Message() << "head pitch " << c.head_pitch << " game pitch " << c.game_pitch
                                        << " roll " << c.game_roll);
        // The origin is the standing head's left eye (recentred at the first eye
        // drawn); from there the head rises and turns.
        reset_hmd_sim();
        hmd_sim_set_pacing(0);
        frame([] { sky(0x48C); });
        draw();
        const double cy = cos(head_yaw / 2), sy = sin(head_yaw / 2);
        const double cp = cos(c.head_pitch / 2), sp = sin(c.head_pitch / 2);
        ovrPosef head = {};
        // yaw about y, then pitch about the turned x axis
        head.Orientation = {(float)(cy * sp), (float)(sy * cp), (float)(-sy * sp), (float)(cy * cp)};
        head.Position = {0.0f, HMD_SIM_EYE_HEIGHT + 0.5f, 0.0f};
        hmd_sim_set_head_pose(head);
        // A road out along the look direction (left and ahead), on the ground 100
        // units below the viewer, reaching 100000 away: its far edge lies a
        // thousandth of a radian below the horizon.
        frame(
            [] {
                sky(0x48C);
                ground(0x262);
                const double near = 8000, far = 100000, w = 20000, s = sqrt(0.5);
                auto at = [&](double along, double across) {
                    return xyz{-s * along + s * across, 0, s * along + s * across};
                };
                table(RENDER_ITEM_VERTICES_0, {at(near, -w), at(far, -w), at(far, w), at(near, w)});
                polygon(RENDER_ITEM_ROAD_POLYGON, 0x888, {0, 4, 8, 12});
            },
            [&] {
                place_viewer(0, 100, 0);
                motion_new.orientation_pitch = c.game_pitch;
                motion_new.orientation_roll = c.game_roll;
            });
        double projection[2][16];
        begin_frame();
        for (int eye = 0; eye < 2; eye++) {
            begin_eye(eye);
            glGetDoublev(GL_PROJECTION_MATRIX, projection[eye]);
            EXPECT_EQ(render_all_items(1.0, 1), 0);
            end_render_ovr_eye(eye);
        }
        end_frame();
        for (int eye = 0; eye < 2; eye++) {
            SCOPED_TRACE(testing::Message() << "eye " << eye);
            const double *m = projection[eye];
            // Where the eye's projection puts a level direction at this angle: the
            // horizon is where directions of the game's tilted level plane land.
            auto land = [&](double angle, double *col, double *row) {
                double x = sin(angle), y = 0, z = cos(angle);
                rotate_coordinate(c.game_roll, c.game_pitch, 0, &x, &y, &z);
                const double v[4] = {x, y, -z, 0}; // a point at infinity: no translation
                double clip[4];
                for (int r = 0; r < 4; r++)
                    clip[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2] + m[12 + r] * v[3];
                if (clip[3] <= 0)
                    return false;
                *col = (clip[0] / clip[3] + 1) / 2 * eye_width;
                *row = (clip[1] / clip[3] + 1) / 2 * eye_height;
                return true;
            };
            int columns = 0;
            for (int col = 20; col < eye_width - 20; col += 60) {
                // The horizon's row in this column, from the level directions.
                double expected = -1, best = 1e9;
                for (double angle = -M_PI; angle < M_PI; angle += 1e-4) {
                    double hc, hr;
                    if (land(angle, &hc, &hr) && fabs(hc - (col + 0.5)) < best) {
                        best = fabs(hc - (col + 0.5));
                        expected = hr;
                    }
                }
                if (best > 0.5 || expected < 8 || expected > eye_height - 8)
                    continue; // the horizon leaves the picture in this column
                columns++;
                int first_ground = -1;
                for (int y = 0; y < eye_height; y++)
                    if (pixel(col, y, eye) != sky_blue) {
                        first_ground = y;
                        break;
                    }
                EXPECT_NEAR(first_ground, expected - 0.5, 1.0) << "column " << col;
                for (int y = 0; y < eye_height; y++) {
                    if (pixel(col, y, eye) == road) {
                        EXPECT_GT(y, expected - 0.5) << "road above the horizon in column " << col;
                    }
                }
            }
            EXPECT_GE(columns, 10);
            EXPECT_GT(count_pixels(road, eye), 20);
        }
    }
    reset_hmd_sim();
    hmd_sim_set_pacing(0);
}

// A square of building wall 200 units wide, 1000 ahead of a viewer at
// (1000, 50, 2000), its corners clockwise as seen (or the other way round).
void wall_square(bool clockwise)
{
    sky(0x48C);
    table(RENDER_ITEM_VERTICES_1, {{900, 150, 3000}, {1100, 150, 3000}, {1100, -50, 3000}, {900, -50, 3000}});
    if (clockwise)
        polygon(RENDER_ITEM_BUILDING_EXTERIOR_POLYGON, 0xF00, {256, 260, 264, 268});
    else
        polygon(RENDER_ITEM_BUILDING_EXTERIOR_POLYGON, 0xF00, {268, 264, 260, 256});
}

TEST_F(RenderScene, PolygonAppearsWhereTheEyeFrustumProjectsIt)
{
    for (double yaw : {0.0, 0.3, -0.5}) {
        SCOPED_TRACE(testing::Message() << "yaw " << yaw);
        frame([] { wall_square(true); },
              [&] {
                  place_viewer(1000, 50, 2000);
                  motion_new.orientation_yaw = yaw;
              });
        draw();
        // The corners relative to the viewer, turned by the view.
        double cx[4] = {-100, 100, 100, -100}, cy[4] = {100, 100, -100, -100}, cz[4] = {1000, 1000, 1000, 1000};
        double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
        for (int i = 0; i < 4; i++) {
            rotate_coordinate(0, 0, yaw, &cx[i], &cy[i], &cz[i]);
            left = std::min(left, project_col(cx[i], cz[i]));
            right = std::max(right, project_col(cx[i], cz[i]));
            top = std::min(top, project_row(cy[i], cz[i]));
            bottom = std::max(bottom, project_row(cy[i], cz[i]));
        }
        int mid_col = (int)((left + right) / 2);
        // Under a yaw the square is a trapezoid: its top and bottom edge at mid_col.
        auto edge_row = [&](double y) {
            for (double t = -100; t <= 100; t += 0.01) {
                double ex = t, ey = y, ez = 1000;
                rotate_coordinate(0, 0, yaw, &ex, &ey, &ez);
                if (fabs(project_col(ex, ez) - (mid_col + 0.5)) < 0.05)
                    return project_row(ey, ez);
            }
            return -1.0;
        };
        top = edge_row(100);
        bottom = edge_row(-100);
        int mid_row = (int)((top + bottom) / 2);
        EXPECT_EQ(pixel(mid_col, mid_row), red);
        // Its edges where the projection says, to a pixel or two.
        int found_left = -1, found_right = -1;
        for (int x = 0; x < eye_width; x++)
            if (pixel(x, mid_row) == red) {
                if (found_left < 0)
                    found_left = x;
                found_right = x;
            }
        EXPECT_NEAR(found_left, left, 2.0);
        EXPECT_NEAR(found_right, right, 2.0);
        int found_top = -1, found_bottom = -1;
        for (int y = 0; y < eye_height; y++)
            if (pixel(mid_col, y) == red) {
                if (found_top < 0)
                    found_top = y;
                found_bottom = y;
            }
        EXPECT_NEAR(found_top, top, 2.0);
        EXPECT_NEAR(found_bottom, bottom, 2.0);
    }
}

TEST_F(RenderScene, BackFacingPolygonIsCulledAndCullingEndsWithIt)
{
    frame([] { wall_square(false); }, [] { place_viewer(1000, 50, 2000); });
    draw();
    EXPECT_EQ(count_pixels(red), 0);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
}

TEST_F(RenderScene, MovingObjectIsDrawnBetweenItsTwoCapturedPositions)
{
    // Frame one: object 7 at east 0; frame two: at east 200. Its corners are
    // captured at the object's place in each frame.
    auto object_at = [](int east) {
        return [east] {
            sky(0x48C);
            moving_object(7, east, 0, 1000);
            table(RENDER_ITEM_VERTICES_0, {{east - 20.0, 20, 1000},
                                           {east + 20.0, 20, 1000},
                                           {east + 20.0, -20, 1000},
                                           {east - 20.0, -20, 1000}});
            polygon(RENDER_ITEM_OBJECT_POLYGON, 0xF00, {0, 4, 8, 12});
        };
    };
    frame(object_at(0));
    frame(object_at(200));
    struct inter_case {
        double inter, east;
    };
    for (inter_case c : {inter_case{1.0, 200}, inter_case{0.5, 100}, inter_case{0.25, 50}, inter_case{0.0, 0}}) {
        SCOPED_TRACE(testing::Message() << "inter " << c.inter);
        draw(c.inter);
        int left = -1, right = -1;
        for (int x = 0; x < eye_width; x++)
            if (pixel(x, 546) == red) {
                if (left < 0)
                    left = x;
                right = x;
            }
        EXPECT_NEAR((left + right) / 2.0, project_col(c.east, 1000), 2.0);
    }
}

TEST_F(RenderScene, ExtendedRoadsKeepTheirWidth)
{
    // A road from 500 ahead running into the distance, ending in the game's far
    // point (vertex 0xF0); the viewer 500 above it.
    auto road = [] {
        sky(0x48C);
        table(RENDER_ITEM_VERTICES_0, {});
        render_item_vertices &v = render_item_current->u.vertices;
        auto put = [&](int vertex, double x, double y, double z) {
            v.x[vertex / 4] = x;
            v.y[vertex / 4] = y;
            v.z[vertex / 4] = z;
        };
        put(4, -200, 0, 500);
        put(8, 200, 0, 500);
        put(0xF0, 0, 0, 20000);
        polygon(RENDER_ITEM_ROAD_POLYGON, 0x444, {4, 0xF0, 8});
    };
    const rgb asphalt = game_colour(0x444);
    // Far along the road, at 15000 ahead: a 400-wide road spans +-6.7 pixels;
    // the game's triangle has narrowed to about +-1.6 there.
    int row = (int)project_row(-500, 15000);
    for (int extend : {1, 0}) {
        SCOPED_TRACE(testing::Message() << "extend_roads " << extend);
        frame(
            road, [] { place_viewer(0, 500, 0); }, extend);
        draw();
        EXPECT_EQ(pixel(500, row), asphalt);
        EXPECT_EQ(pixel(495, row) == asphalt, extend == 1);
        EXPECT_EQ(pixel(505, row) == asphalt, extend == 1);
        EXPECT_EQ(pixel(510, row), sky_blue);
    }
}

TEST_F(RenderScene, SightsSitAtTheirFixedPlaceWhateverTheView)
{
    const rgb light_grey = game_colour(0xEEE);
    for (double yaw : {0.0, 1.0}) {
        frame(
            [] {
                sky(0x48C);
                render_item_add(RENDER_ITEM_SIGHTS);
            },
            [&] {
                motion_new.orientation_yaw = yaw;
                motion_new.orientation_pitch = 0.5;
            });
        draw();
        // Bars 8 to 16 game pixels either side of the centre, two high.
        double s = frustum_slope_64 / 78.74;
        int inner = (int)std::ceil(3.937 * s * 500), outer = (int)(7.874 * s * 500);
        EXPECT_EQ(pixel(500 + (inner + outer) / 2, 546), light_grey);
        EXPECT_EQ(pixel(499 - (inner + outer) / 2, 546), light_grey);
        EXPECT_EQ(pixel(500, 546), sky_blue);
        EXPECT_EQ(pixel(500 + outer + 3, 546), sky_blue);
        EXPECT_EQ(pixel(500 + (inner + outer) / 2, 546 - 5), sky_blue);
        EXPECT_EQ(pixel(500 + (inner + outer) / 2, 546 + 5), sky_blue);
    }
}

TEST_F(RenderScene, DebugTransparencyHalvesEverythingButSkyAndGround)
{
    frame(
        [] {
            sky(0x00F);
            table(RENDER_ITEM_VERTICES_1,
                  {{-100, 100, 1000}, {100, 100, 1000}, {100, -100, 1000}, {-100, -100, 1000}});
            polygon(RENDER_ITEM_BUILDING_EXTERIOR_POLYGON, 0xF00, {256, 260, 264, 268});
            ground(0x262);
        },
        [] { motion_new.orientation_pitch = 0.1; }, 0, 1);
    draw();
    // The pitch moves the square to rows 546..646 and the horizon to row 596.
    rgb mixed = pixel(500, 570); // above the horizon, inside the square
    EXPECT_NEAR(mixed.r, 128, 2);
    EXPECT_EQ(mixed.g, 0);
    EXPECT_NEAR(mixed.b, 128, 2);
    EXPECT_EQ(pixel(100, 100), game_colour(0x00F)); // sky untouched
    EXPECT_EQ(pixel(500, 630), grass);              // ground drawn opaque over the square
}

TEST_F(RenderScene, WallsInteriorsAndLookupFailures)
{
    // A wall whose two corners are the same draws one vertical line from level
    // 3 down to level 1; a face before any table is skipped with its message and
    // the items after it are still drawn.
    frame([] {
        sky(0x48C);
        polygon(RENDER_ITEM_OBJECT_POLYGON, 0xF00, {0, 4, 8});
        struct render_item_vertices_interior &t =
            render_item_add(RENDER_ITEM_VERTICES_INTERIOR)->u.vertices_interior;
        t.set[1] = 1;
        t.x[1] = 0;
        t.z[1] = 1000;
        t.y[0] = -300; // levels 1..4
        t.y[1] = 0;
        t.y[2] = 300;
        t.y[3] = 400;
        render_item_interior56 &w = render_item_add(RENDER_ITEM_BUILDING_INTERIOR_WALL)->u.interior56;
        amiga(&w.red, &w.green, &w.blue, 0xFF0);
        w.level12 = 3;
        w.level34 = 1;
        w.vertex14 = w.vertex23 = 4;
        render_item_add((render_item_type)31); // no such type (still within the enumeration's range)
    });
    draw();
    EXPECT_GE(count_reports("Vertices item for vertex 0 not yet set!\n"), 1);
    EXPECT_GE(count_reports("Unknown render item type, please fix!\n"), 1);
    EXPECT_EQ(count_pixels(red), 0);
    const rgb wall = game_colour(0xFF0);
    int top = (int)project_row(300, 1000), bottom = (int)project_row(-300, 1000);
    int lit = 0;
    for (int y = top + 2; y < bottom - 2; y++)
        lit += pixel(500, y) == wall || pixel(499, y) == wall;
    EXPECT_EQ(lit, bottom - top - 4);
    EXPECT_EQ(pixel(500, top - 4), sky_blue);
    EXPECT_EQ(pixel(503, 546), sky_blue);
}

TEST_F(RenderScene, LookupsReportBadVertexNumbers)
{
    struct lookup_case {
        int vertex;
        const char *message;
    };
    const lookup_case cases[] = {
        {6, "Vertex 6 is not a multiple of four!\n"},
        {768, "Vertex 768 exceeds maximum vertex number 256!\n"},
        {300, "Vertices item for vertex 300 not yet set!\n"},
    };
    render_capture_start(80.0, 0, 0, 0, 0, 0, 0);
    render_item *t = render_item_add(RENDER_ITEM_VERTICES_0);
    render_capture_stop();
    render_interpolate(1.0);
    render_one_item(t, 1);
    for (const lookup_case &c : cases) {
        double x, y, z;
        clear_reports();
        EXPECT_EQ(use_coord(c.vertex, &x, &y, &z, 0), -1);
        EXPECT_EQ(count_reports(c.message), 1) << c.message;
    }
    double x, y, z;
    EXPECT_EQ(use_interior_coord(4, 1, &x, &y, &z), -1);
    EXPECT_EQ(count_reports("Vertices item for interior verticies not yet set!\n"), 1);
    EXPECT_EQ(use_interior_coord(2, 1, &x, &y, &z), -1);
    EXPECT_EQ(count_reports("Vertex is not a multiple of four!\n"), 1);
    EXPECT_EQ(use_interior_coord(1024, 1, &x, &y, &z), -1);
    EXPECT_EQ(count_reports("Vertex 1024 exceeds maximum vertex number 256!\n"), 1);
    EXPECT_EQ(use_interior_coord(4, 5, &x, &y, &z), -1);
    EXPECT_EQ(count_reports("Level 5 is out of range (1..4)!\n"), 1);
    EXPECT_EQ(use_planet_coord(256, &x, &y, &z), -1);
    EXPECT_EQ(count_reports("Vertex 256 exceeds maximum vertex number 256!\n"), 1);
}

TEST_F(RenderScene, ExplosionParticlesAreRoundDiscsGrowingWithDepth)
{
    frame(
        [] {
            sky(0x48C);
            render_item_explosion &e = render_item_add(RENDER_ITEM_EXPLOSION)->u.explosion;
            amiga(&e.red, &e.green, &e.blue, 0xF00);
            e.x[0] = 0, e.y[0] = 0, e.z[0] = 1000, e.size[0] = 25.6; // radius 100 at 1000
            e.count = 1;
        },
        [] {}, 0, 0, 1);
    draw();
    const rgb fire = game_colour(0xF00);
    EXPECT_EQ(pixel(500, 546), fire);
    EXPECT_EQ(pixel(500 + 45, 546), fire);
    EXPECT_EQ(pixel(500 + 55, 546), sky_blue);
    EXPECT_EQ(pixel(500, (int)project_row(90, 1000)), fire);
    EXPECT_EQ(pixel(500, (int)project_row(110, 1000)), sky_blue);
}

TEST_F(RenderScene, WhiteViewCoversEverything)
{
    frame([] { sky(0x48C); });
    begin_frame();
    for (int eye = 0; eye < 2; eye++) {
        begin_eye(eye);
        EXPECT_EQ(render_all_white(1), 0);
        end_render_ovr_eye(eye);
    }
    end_frame();
    EXPECT_EQ(count_pixels({255, 255, 255}), eye_width * eye_height);
}

} // namespace

namespace {

uint32_t &reg_d(int n) { return m68ki_cpu.dar[n]; }
uint32_t &reg_a(int n) { return m68ki_cpu.dar[8 + n]; }

TEST_F(RenderScene, StopEventsCapturedFromTheGuestAreDrawnWhereTheyLie)
{
    // Render palette: sky at entry 8, ground at 15; a wall's colour word and
    // corner list in guest memory.
    poke16(0x1000 + 2 * 8, 0x48C);
    poke16(0x1000 + 2 * 15, 0x262);
    const uint32_t list = 0x3000;
    poke16(list, 0x0780); // direct colour code of 0xF00
    const uint8_t corners[] = {0, 4, 8, 12, 0};
    for (int i = 0; i < 5; i++)
        poke8(list + 2 + i, corners[i]);
    frame([&] {
        render_capture_event(STOP_AT_CLEAR_SCREEN2);
        render_capture_event(STOP_AT_DRAW_GROUND);
        const int32_t at[4][3] = {{-100, 100, 1000}, {100, 100, 1000}, {100, -100, 1000}, {-100, -100, 1000}};
        for (int i = 0; i < 4; i++) {
            reg_a(0) = 256 + 4 * i;
            reg_d(3) = (uint32_t)at[i][0];
            reg_d(4) = (uint32_t)at[i][1];
            reg_d(5) = (uint32_t)at[i][2];
            render_capture_event(STOP_AT_COORD_BUILDING_EXTERIOR);
        }
        reg_a(0) = list;
        render_capture_event(STOP_AT_POLY_BUILDING_EXTERIOR);
        render_capture_event(STOP_AT_WAIT_VBL);
    });
    draw();
    EXPECT_EQ(pixel(500, 400), sky_blue);
    EXPECT_EQ(pixel(500, 800), grass);
    EXPECT_EQ(pixel(500, 520), red);
    EXPECT_EQ(pixel(500, 570), red);
    EXPECT_EQ(pixel(500 + 45, 546), red);
    EXPECT_EQ(pixel(500 + 55, 546), grass);
    EXPECT_EQ(pixel(500 + 55, 540), sky_blue);
}

TEST_F(RenderScene, ControlPanelSitsBelowTheView)
{
    // The emulated picture's panel rows (272 on) in one colour, the view above
    // them in another that must not show.
    std::vector<uint8_t> picture(640 * 400 * 3, 0);
    for (int y = 0; y < 400; y++)
        for (int x = 0; x < 640; x++) {
            uint8_t *p = &picture[(y * 640 + x) * 3];
            p[0] = y >= 272 ? 0xCC : 0xFF;
            p[1] = y >= 272 ? 0x44 : 0xFF;
            p[2] = y >= 272 ? 0x00 : 0xFF;
        }
    ASSERT_EQ(init_opengl_image(640, 400), 0);
    frame([] { sky(0x48C); });
    begin_frame();
    for (int eye = 0; eye < 2; eye++) {
        begin_eye(eye);
        ASSERT_EQ(render_all_items(1.0, 1), 0);
        opengl_blit_image(picture.data(), 0, 272, 1, 64.0, 41.5, 1.0, 1);
        end_render_ovr_eye(eye);
    }
    end_frame();
    exit_opengl();
    // At 41.5 ahead, 64 degrees wide: the panel spans tan(32 deg) to either side,
    // from 0.2656 to 0.5155 below the eye axis.
    double slope = tan(32.0 * M_PI / 180.0);
    int top = (int)project_row(-0.425 * slope, 1.0), bottom = (int)project_row(-0.825 * slope, 1.0);
    int left = (int)project_col(-slope, 1.0), right = (int)project_col(slope, 1.0);
    const rgb panel = {0xCC, 0x44, 0x00};
    EXPECT_EQ(pixel(500, (top + bottom) / 2), panel);
    EXPECT_EQ(pixel(left + 3, top + 3), panel);
    EXPECT_EQ(pixel(right - 3, bottom - 3), panel);
    EXPECT_EQ(pixel(500, top - 3), (rgb{51, 51, 51})); // the case's top, seen from above
    EXPECT_EQ(pixel(500, top - 30), sky_blue);
    EXPECT_EQ(pixel(500, 546), sky_blue);
    EXPECT_EQ(count_pixels({0xFF, 0xFF, 0xFF}), 0); // nothing of the view rows
    EXPECT_EQ(pixel(500, 546, 1), sky_blue);
    EXPECT_EQ(pixel(500, (top + bottom) / 2, 1), panel);
}

} // namespace

namespace {

TEST_F(RenderScene, FixedObjectsTravelWithTheViewerAtASixteenthScale)
{
    // A fixed object's corners lie 16 times as far out as drawn; the viewer's
    // motion between the frames does not move it.
    auto fixed_square = [] {
        sky(0x48C);
        render_item_add(RENDER_ITEM_OBJECT_INFO)->u.info.moving = 0;
        table(RENDER_ITEM_VERTICES_0,
              {{-1600, 1600, 16000}, {1600, 1600, 16000}, {1600, -1600, 16000}, {-1600, -1600, 16000}});
        polygon(RENDER_ITEM_OBJECT_POLYGON, 0xF00, {0, 4, 8, 12});
    };
    frame(fixed_square, [] { place_viewer(0, 0, -8000); }); // half of it still to go at inter 0.5
    frame(fixed_square);
    for (double inter : {1.0, 0.5}) {
        SCOPED_TRACE(testing::Message() << "inter " << inter);
        draw(inter);
        EXPECT_EQ(pixel(500, 546), red);
        EXPECT_EQ(pixel(500 + 45, 546), red);
        EXPECT_EQ(pixel(500 + 55, 546), sky_blue);
        EXPECT_EQ(pixel(500, (int)project_row(110, 1000)), sky_blue);
    }
}

} // namespace
