// The demo guest's five scenes through the whole program in the improved mode, seen in
// the simulated headset's left eye: sky, ground and horizon, known shapes by colour
// where the scene data and the eye's projection put them, a moving object blended
// between two game frames, and CTRL+R to the emulated picture and back.
#include "guest_map.h"
#include "libframerate/framerate.h"
#include "libkeyboard/keyboard.h"
#include "libovr/hmd_sim.h"
#include "vantor/app.h"
#include "vantor/config.h"
#include "vantor/loop.h"
#include "vantor/osd.h"
#include "vantor/render.h"
#include "vantor/shortcuts.h"
#include "vantor/vantor2.h"
#include "world.h"

#include "desktop.h"
#include "support/colour.h"
#include "support/guest_ram.h"
#include "support/headless.h"
#include "support/reports.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

enum { LEVEL_PITCH_WORD = 511, PASS_MS = 50 }; // 50 ms a pass: half a game frame at 10 per second

// ---- the program, driven pass by pass on a fake clock ----

// What the left eye was last drawn with, and what the last two captures saw.
struct eye_view {
    double projection[16], modelview[16];
    double inter;
    interpolation blend;
};
struct capture_view {
    int32_t east, height, north;
    double roll, pitch, yaw;
    uint16_t raw_pitch, raw_yaw;
    int scene;
};
eye_view drawn;
int drawing_eye = -1, improved_draws;
capture_view captured[2]; // [0] the newest
long captures;

void (*real_begin_eye)(int, double *, double *, double *);
int (*real_render_all_items)(double, int);
void (*real_capture_stop)();

void watch_begin_eye(int eye, double *x, double *y, double *z)
{
    real_begin_eye(eye, x, y, z);
    drawing_eye = eye;
}

int watch_render_all_items(double inter, int vr)
{
    if (drawing_eye == 0) {
        glGetDoublev(GL_PROJECTION_MATRIX, drawn.projection);
        glGetDoublev(GL_MODELVIEW_MATRIX, drawn.modelview);
        drawn.inter = inter;
    }
    int rc = real_render_all_items(inter, vr);
    if (drawing_eye == 0) {
        drawn.blend = interpolation_state;
        improved_draws++;
    }
    return rc;
}

void watch_capture_stop()
{
    real_capture_stop();
    captured[1] = captured[0];
    capture_view &c = captured[0];
    vantor_get_location(&c.east, &c.height, &c.north);
    vantor_get_orientation(&c.roll, &c.pitch, &c.yaw);
    int16_t p;
    vantor_get_orientation_raw(&p, &c.raw_yaw);
    c.raw_pitch = (uint16_t)p;
    c.scene = peek16(GUEST_STATUS_SCENE3D);
    captures++;
}

// ---- the left eye's picture ----

int eye_w, eye_h;
std::vector<uint8_t> eye;

void read_eye() { ASSERT_EQ(hmd_sim_read_eye(0, eye.data(), eye_w, eye_h), 0); }

rgb pixel(int col, int row)
{
    if (col < 0 || row < 0 || col >= eye_w || row >= eye_h)
        return {-1, -1, -1};
    const uint8_t *p = &eye[((size_t)row * eye_w + col) * 4];
    return {p[0], p[1], p[2]};
}

// The eye picture as a PPM file in $VANTOR_SCENE_DUMP, for looking at it.
void dump(const char *name)
{
    const char *dir = getenv("VANTOR_SCENE_DUMP");
    if (!dir || !*dir)
        return;
    std::string path = std::string(dir) + "/" + name + ".ppm";
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return;
    fprintf(f, "P6\n%d %d\n255\n", eye_w, eye_h);
    for (size_t i = 0; i < (size_t)eye_w * eye_h; i++)
        fwrite(&eye[i * 4], 1, 3, f);
    fclose(f);
}

// Where a point of the renderer's frame (x right, y up, z ahead) lands in the eye
// picture: through the matrices the eye was drawn with (OpenGL gets (x, y, -z));
// rows of the read-back picture count as the framebuffer's.
struct spot {
    double col, row;
    bool ahead;
};
spot project(double x, double y, double z)
{
    double v[4] = {x, y, -z, 1.0}, e[4], c[4];
    for (int i = 0; i < 4; i++)
        e[i] = drawn.modelview[i] * v[0] + drawn.modelview[4 + i] * v[1] + drawn.modelview[8 + i] * v[2] +
               drawn.modelview[12 + i] * v[3];
    for (int i = 0; i < 4; i++)
        c[i] = drawn.projection[i] * e[0] + drawn.projection[4 + i] * e[1] + drawn.projection[8 + i] * e[2] +
               drawn.projection[12 + i] * e[3];
    spot s;
    s.ahead = c[3] > 0;
    s.col = (c[0] / c[3] + 1.0) / 2.0 * eye_w;
    s.row = (c[1] / c[3] + 1.0) / 2.0 * eye_h;
    return s;
}
bool inside(const spot &s, int margin = 2)
{
    return s.ahead && s.col >= margin && s.row >= margin && s.col < eye_w - margin && s.row < eye_h - margin;
}
rgb at(const spot &s) { return pixel((int)std::floor(s.col), (int)std::floor(s.row)); }

// The control panel under the view (a monitor in its case) and the gun sights cover
// parts of the view: their boxes in the eye picture, from where they are drawn (the
// panel's picture rows 272-400 at the monitor's distance, its case behind, scaled by
// the panel size; the sights' two bars on the game's 64-degree view).
struct box {
    double c0, r0, c1, r1;
    bool contains(const spot &s) const { return s.col >= c0 && s.col <= c1 && s.row >= r0 && s.row <= r1; }
};
box box_around(const std::vector<spot> &corners, double pad)
{
    box b = {1e9, 1e9, -1e9, -1e9};
    for (const spot &s : corners) {
        b.c0 = std::min(b.c0, s.col - pad), b.c1 = std::max(b.c1, s.col + pad);
        b.r0 = std::min(b.r0, s.row - pad), b.r1 = std::max(b.r1, s.row + pad);
    }
    return b;
}
std::vector<box> overlays()
{
    const double distance = config_monitor_distance, size = config_halvek_size;
    double slope = distance * tan(config_fov * M_PI / 360);
    const double width = IMAGE_WIDTH, height = IMAGE_HEIGHT;
    double p = height - size * (height - 272);
    double top = -p / width * slope, bottom = -(2.0 * height - p) / width * slope;
    std::vector<spot> panel;
    for (double x : {-size * slope, size * slope})
        for (double y : {top, bottom})
            for (double z : {distance, distance + size * slope / 3})
                panel.push_back(project(x, y, z));
    const double s64 = tan(32 * M_PI / 180);
    std::vector<spot> sights = {project(-7.874 * s64, -0.5 * s64, 78.74), project(7.874 * s64, 0.5 * s64, 78.74)};
    return {box_around(panel, 3), box_around(sights, 3)};
}
bool under_overlay(const spot &s)
{
    for (const box &b : overlays())
        if (b.contains(s))
            return true;
    return false;
}

// The view rotation in the drawing's order: yaw, pitch, roll.
void rotate(double roll, double pitch, double yaw, double &x, double &y, double &z)
{
    double nx = x * cos(yaw) + z * sin(yaw), nz = z * cos(yaw) - x * sin(yaw);
    x = nx, z = nz;
    double ny = y * cos(pitch) - z * sin(pitch);
    nz = z * cos(pitch) + y * sin(pitch);
    y = ny, z = nz;
    nx = x * cos(roll) - y * sin(roll);
    ny = y * cos(roll) + x * sin(roll);
    x = nx, y = ny;
}

// A world point as the newest capture's still viewer sees it.
spot world_spot(double east, double height, double north)
{
    const capture_view &v = captured[0];
    double x = east - v.east, y = height - v.height, z = north - v.north;
    rotate(v.roll, v.pitch, v.yaw, x, y, z);
    return project(x, y, z);
}

// ---- colours: the game's codes decoded from the demo's own palettes ----

uint16_t render_palette(int index) { return peek16(peek32(GUEST_PALETTE_RENDER_PTR) + 2 * index); }
rgb code_colour(uint16_t code)
{
    uint32_t predefined = peek32(GUEST_PALETTE_PREDEFINED_PTR);
    for (int depth = 0; depth < 9; depth++) {
        if (!(code & 0x8000))
            return game_colour((uint16_t)((code << 1) & 0xFFE));
        if (!(code & 0x80))
            return game_colour(render_palette(code & 15));
        code = peek16(predefined + (code & 0x7E));
    }
    return {-1, -1, -1};
}
// One face's record: its colour code (two bytes), then its corners up to a zero.
const uint8_t *face_record(const world_shape &s, int face)
{
    const uint8_t *f = s.faces;
    for (int k = 0; k < face; k++) {
        f += 2;
        while (*f)
            f++;
        f++;
    }
    return f;
}
uint16_t face_code(const world_shape &s, int face)
{
    const uint8_t *f = face_record(s, face);
    return (uint16_t)(f[0] << 8 | f[1]);
}
// The corners of one face (vertex numbers 4k), from its record.
std::vector<int> face_corners(const world_shape &s, int face)
{
    const uint8_t *f = face_record(s, face);
    std::vector<int> v;
    for (f += 2; *f; f++)
        v.push_back(*f / 4);
    return v;
}

// Points inside a face of a placed shape: its projected centroid and the points
// half way from there to each corner.
std::vector<spot> face_spots(const world_shape &s, int face, double east, double height, double north)
{
    std::vector<spot> corners;
    for (int k : face_corners(s, face)) {
        const int16_t *p = &s.vertex[3 * (k - 1)];
        corners.push_back(world_spot(east + p[0], height + p[1], north + p[2]));
    }
    spot c = {0, 0, true};
    for (const spot &k : corners) {
        c.col += k.col / corners.size();
        c.row += k.row / corners.size();
        c.ahead = c.ahead && k.ahead;
    }
    std::vector<spot> out = {c};
    for (const spot &k : corners)
        out.push_back({(c.col + k.col) / 2, (c.row + k.row) / 2, c.ahead});
    return out;
}

// How many of these points show the colour (points outside the picture count as misses).
int matching(const std::vector<spot> &spots, rgb colour)
{
    int n = 0;
    for (const spot &s : spots)
        n += inside(s) && at(s) == colour;
    return n;
}

std::string describe(const std::vector<spot> &spots)
{
    std::string s;
    char buf[96];
    for (const spot &p : spots) {
        rgb c = inside(p) ? at(p) : rgb{-1, -1, -1};
        snprintf(buf, sizeof buf, " (%.0f, %.0f)=(%d,%d,%d)", p.col, p.row, c.r, c.g, c.b);
        s += buf;
    }
    return s;
}

class DemoScenes : public ::testing::Test {
protected:
    static inline bool started = false;
    static inline const char *why_not = nullptr;

    static void SetUpTestSuite()
    {
        why_not = desktop::missing(false);
        if (why_not)
            return;
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        capture_reports();
        reset_config();
        config_skip_intro = 1;
        config_multisampling = 0; // exact colours at the shapes' edges too
        config_video_filter = 0;  // the pictures' texels unblended
        // The scene alone to its edges: no comfort vignette over the fast flight
        // and no prompt to recentre over the ground.
        config_vignette = 0.0;
        config_recentre_prompt = 0;
        reset_hmd_sim();
        if (startup("vantor-vr demo scenes") != 0) {
            why_not = "the program did not start";
            shutdown();
            return;
        }
        started = true;
        guest_ram_use(memory, MEMORY_SIZE);
        hmd_sim_set_pacing(0);
        const ovrTextureSwapChainDesc *desc = hmd_sim_chain_desc(0);
        eye_w = desc->Width;
        eye_h = desc->Height;
        eye.assign((size_t)eye_w * eye_h * 4, 0);

        loop_calls calls = loop_default_calls();
        real_begin_eye = calls.begin_render_ovr_eye;
        real_render_all_items = calls.render_all_items;
        real_capture_stop = calls.render_capture_stop;
        calls.ticks_sdl = headless_ticks;
        calls.framerate_measure = headless_measure;
        calls.begin_render_ovr_eye = watch_begin_eye;
        calls.render_all_items = watch_render_all_items;
        calls.render_capture_stop = watch_capture_stop;
        set_headless_clock(10000);
        loop_set_calls(&calls);
        reset_framerate();
        help_view = 0; // past the splash
        loop_begin();
        passes(30);   // the frame-rate measure settles at two passes a game frame
        loop_begin(); // and the blend starts in step with the game frames: 0.0, 0.5, 0.0...
    }
    static void TearDownTestSuite()
    {
        if (started) {
            loop_set_calls(nullptr);
            shutdown();
            started = false;
        }
        release_reports();
    }
    void SetUp() override
    {
        if (why_not)
            GTEST_SKIP() << why_not;
        config_render = 1;
    }
    void TearDown() override { EXPECT_EQ(reports_text(true), ""); }

    static void passes(int n)
    {
        for (int i = 0; i < n; i++)
            headless_pass(PASS_MS);
    }
    // Passes until n more game frames were captured.
    static void game_frames(int n)
    {
        long until = captures + n;
        for (int i = 0; i < 8 * n && captures < until; i++)
            passes(1);
    }
    // A pass that draws the newest capture unblended... or blended: the loop
    // alternates between passes that run a game frame (drawn at 0.0, as the
    // previous capture) and passes half way to the next one (0.5).
    static void pass_drawn_at(double inter)
    {
        for (int i = 0; i < 4; i++) {
            passes(1);
            if (std::fabs(drawn.inter - inter) < 1e-9)
                break;
        }
        EXPECT_NEAR(drawn.inter, inter, 1e-9);
        read_eye();
    }
    // The demo's scene key through the emulated keyboard, then a few game frames
    // for the viewer to stand still where the scene starts.
    static void enter(keycode key, int scene)
    {
        set_amiga_key(key, 1);
        passes(3);
        set_amiga_key(key, 0);
        for (int i = 0; i < 60 && peek16(GUEST_STATUS_SCENE3D) != scene; i++)
            passes(1);
        ASSERT_EQ(peek16(GUEST_STATUS_SCENE3D), scene);
        game_frames(3);
    }
    // Still viewer: the last two captures saw the same place and angles.
    static bool still()
    {
        const capture_view &a = captured[0], &b = captured[1];
        return a.east == b.east && a.height == b.height && a.north == b.north && a.raw_pitch == b.raw_pitch &&
               a.raw_yaw == b.raw_yaw && a.roll == b.roll;
    }
    // The viewer turned (heading 512 faces north) and pitched (511 is level) from
    // outside, through the demo's control words; the walking view follows them.
    static void look(int heading, int pitch_from_level)
    {
        poke16(GUEST_CONTROL_HEADING, (uint16_t)(heading & 1023));
        poke16(GUEST_CONTROL_PITCH, (uint16_t)((LEVEL_PITCH_WORD + pitch_from_level) & 1023));
        game_frames(3);
    }
};

// Sky above and ground below the horizon where the viewer's pitch and roll put it:
// directions of the level frame, turned into the view, land on pixels of the one or
// the other colour. Stars and whatever stands on the ground may cover a few.
struct sky_ground_share {
    int sky_points = 0, sky_hits = 0, ground_points = 0, ground_hits = 0;
};
sky_ground_share sky_and_ground(rgb sky, rgb ground, double roll, double pitch, double skip_sky_above = 2.0)
{
    sky_ground_share s;
    for (int a = -40; a <= 40; a += 4) {     // azimuth in the level frame, degrees
        for (int e = -60; e <= 60; e += 3) { // elevation
            if (std::abs(e) < 3 || e > skip_sky_above * 90)
                continue;
            double az = a * M_PI / 180, el = e * M_PI / 180;
            double x = sin(az) * cos(el), y = sin(el), z = cos(az) * cos(el);
            rotate(roll, pitch, 0.0, x, y, z);
            spot p = project(x * 1000, y * 1000, z * 1000);
            if (!inside(p, 4) || under_overlay(p))
                continue;
            if (e > 0) {
                s.sky_points++;
                s.sky_hits += at(p) == sky;
            } else {
                s.ground_points++;
                s.ground_hits += at(p) == ground;
            }
        }
    }
    return s;
}

TEST_F(DemoScenes, TownShowsItsSkyGroundAndShapesWhereTheSceneDataPutsThem)
{
    enter(KEYCODE_g, SCENE3D_SURFACE);
    look(512, 0);
    pass_drawn_at(0.0);
    ASSERT_TRUE(still());
    dump("town");
    rgb sky = game_colour(render_palette(8)), ground = game_colour(render_palette(16));
    ASSERT_NE(sky, ground);
    // On foot the ground takes render palette entry 16: the demo's palette has it, in
    // the colour of the ground stripes of the guest's own picture.
    uint32_t view = peek32(GUEST_PALETTE_VIEW_PTR);
    EXPECT_TRUE(ground == game_colour(peek16(view + 2 * 5)) || ground == game_colour(peek16(view + 2 * 6)))
        << ground;

    // The sky fills the top of the view.
    int sky_top = 0, tops = 0;
    for (int col = eye_w / 10; col < eye_w * 9 / 10; col += eye_w / 20)
        for (int row = eye_h / 20; row < eye_h / 6; row += eye_h / 40, tops++)
            sky_top += pixel(col, row) == sky;
    EXPECT_GT(sky_top, tops * 9 / 10) << "sky " << sky << ", top middle " << pixel(eye_w / 2, eye_h / 10);

    // Shapes facing the viewer, each by one face: fixed objects, buildings.
    struct face_case {
        const char *what;
        const world_place &place;
        int face;
    } cases[] = {
        {"the crate's south side", world_fixed[1], 0},     {"the obelisk's south side", world_fixed[0], 0},
        {"the hall's south wall", world_buildings[0], 0},  {"the hall's south roof", world_buildings[0], 4},
        {"the tower's south side", world_buildings[1], 0}, // the obelisk and the blast stand before it
    };
    for (const face_case &c : cases) {
        std::vector<spot> s = face_spots(*c.place.shape, c.face, c.place.east, c.place.height, c.place.north);
        rgb want = code_colour(face_code(*c.place.shape, c.face));
        int covered = c.place.shape == &world_tower ? 2 : 1;
        EXPECT_GE(matching(s, want), (int)s.size() - covered) << c.what << " in " << want << ":" << describe(s);
    }

    // The road north, in its render palette colour, on the ground ahead: nearer than
    // the rover that drives on it, or well beyond (it is drawn over what lies behind).
    // (Its top at 60 hides the ground out to 2.5 times its far end, seen from 100 up.)
    int32_t rover_north = WORLD_ROVER_NORTH_MAX;
    for (const render_item *i = render_list_new; i; i = i->next)
        if (i->type == RENDER_ITEM_OBJECT_INFO && i->u.info.id == WORLD_ROVER_ID)
            rover_north = i->u.info.north;
    const world_corner *rc = world_road_corners;
    double road_north = rover_north - 70 > 520 ? 450 : 2.5 * (rover_north + 70) + 200;
    std::vector<spot> road = {world_spot(rc[0].east + 10, 0, road_north),
                              world_spot(rc[2].east - 10, 0, road_north), world_spot(0, 0, road_north)};
    EXPECT_EQ(matching(road, code_colour(world_road_faces[0] << 8 | world_road_faces[1])), 3)
        << "the road:" << describe(road);
    std::vector<spot> square = {world_spot((rc[3].east + rc[4].east) / 2, 0, (rc[3].north * 3 + rc[6].north) / 4)};
    EXPECT_EQ(matching(square, code_colour(world_road_faces[6] << 8 | world_road_faces[7])), 1)
        << "the square:" << describe(square);
}

TEST_F(DemoScenes, TownGroundIsBelowTheHorizonWhereThePitchPutsIt)
{
    enter(KEYCODE_g, SCENE3D_SURFACE);
    rgb sky = game_colour(render_palette(8)), ground = game_colour(render_palette(16));
    // Facing south nothing of the town stands in the view: sky and ground alone.
    for (int pitch : {0, 40, -30}) {
        SCOPED_TRACE("pitch " + std::to_string(pitch));
        look(0, pitch);
        pass_drawn_at(0.0);
        ASSERT_TRUE(still());
        dump(("town_south_" + std::to_string(pitch)).c_str());
        const capture_view &v = captured[0];
        sky_ground_share s = sky_and_ground(sky, ground, v.roll, v.pitch);
        EXPECT_GT(s.ground_points, 50);
        EXPECT_EQ(s.ground_hits, s.ground_points) << "ground " << ground;
        // To the picture's edges: the last columns below the horizon are ground too.
        int edge_misses = 0;
        for (int row = eye_h * 3 / 4; row < eye_h; row += 8)
            for (int col : {0, 1, eye_w - 2, eye_w - 1})
                edge_misses += pixel(col, row) != ground;
        EXPECT_EQ(edge_misses, 0) << "the ground's edge shows at the picture's side";
        EXPECT_GT(s.sky_points, 50);
        EXPECT_GT(s.sky_hits, s.sky_points * 9 / 10) << "sky " << sky;
        // The horizon itself: in the middle column, the last sky row and the first
        // ground row lie within two pixels of the level direction's projection.
        double x = 0, y = 0, z = 1000;
        rotate(v.roll, v.pitch, 0.0, x, y, z);
        spot h = project(x, y, z);
        ASSERT_TRUE(inside(h, 10));
        int col = (int)h.col;
        EXPECT_EQ(pixel(col, (int)h.row - 3), sky);
        EXPECT_EQ(pixel(col, (int)h.row + 3), ground);
    }
    look(512, 0);
}

// Corner k of the hall's plan (east, north).
double hall_east(int k) { return hall_corner[2 * (k - 1)]; }
double hall_north(int k) { return hall_corner[2 * (k - 1) + 1]; }

TEST_F(DemoScenes, HallShowsItsPillarsBeforeTheGalleryAndTheWalls)
{
    enter(KEYCODE_b, SCENE3D_INTERIOR);
    pass_drawn_at(0.0);
    ASSERT_TRUE(still());
    dump("hall");
    const hall_side &pillar = hall_sides[0];     // the west pillar's south side
    const hall_side &gallery = hall_sides[8];    // the gallery's edge, level 2 to 3
    const hall_wall &north_wall = hall_walls[3]; // from corner 7 to 9
    const hall_flat &floor = hall_flats[2];      // the north-west quarter of the floor
    const hall_flat &ceiling = hall_flats[4];
    double pillar_east = (hall_east(pillar.face[2] / 4) + hall_east(pillar.face[3] / 4)) / 2;
    double pillar_north = hall_north(pillar.face[2] / 4);
    double mid_east = (hall_east(7) + hall_east(9)) / 2, wall_north = hall_north(7);
    double gallery_north = hall_north(gallery.face[2] / 4);
    // Just under the ceiling, over the gallery: the sky's colour shows between them.
    const capture_view &v = captured[0];
    double gap_height = v.height + 0.7 * (wall_north - v.north);
    struct point_case {
        const char *what;
        double east, height, north;
        rgb colour;
    } cases[] = {
        // the pillar stands before the north wall and the gallery's edge at every height
        {"pillar low", pillar_east, 60, pillar_north, code_colour(uint16_t(pillar.face[0] << 8 | pillar.face[1]))},
        {"pillar at the wall", pillar_east, 150, pillar_north,
         code_colour(uint16_t(pillar.face[0] << 8 | pillar.face[1]))},
        {"pillar at the gallery", pillar_east, 250, pillar_north,
         code_colour(uint16_t(pillar.face[0] << 8 | pillar.face[1]))},
        {"pillar high", pillar_east, 330, pillar_north,
         code_colour(uint16_t(pillar.face[0] << 8 | pillar.face[1]))},
        {"north wall", mid_east, 60, wall_north, code_colour(north_wall.colour)},
        {"north wall under the gallery", mid_east, 150, wall_north, code_colour(north_wall.colour)},
        {"gallery edge", mid_east, (HALL_LEVEL2 + HALL_LEVEL3) / 2.0, gallery_north,
         code_colour(uint16_t(gallery.face[0] << 8 | gallery.face[1]))},
        {"ceiling", mid_east, HALL_LEVEL4, wall_north - 50,
         code_colour(uint16_t(ceiling.face[0] << 8 | ceiling.face[1]))},
        {"floor", (hall_east(4) + hall_east(5)) / 2 - 0, 0, hall_north(4) + 50,
         code_colour(uint16_t(floor.face[0] << 8 | floor.face[1]))},
        {"sky over the gallery", mid_east, gap_height, wall_north, game_colour(render_palette(8))},
    };
    for (const point_case &c : cases) {
        spot p = world_spot(c.east, c.height, c.north);
        ASSERT_TRUE(inside(p, 4) && !under_overlay(p)) << c.what;
        // (a pixel beside it too: the point is no edge)
        spot q = {p.col + 2, p.row + 2, true};
        EXPECT_EQ(at(p), c.colour) << c.what << describe({p});
        EXPECT_EQ(at(q), c.colour) << c.what << describe({q});
    }
}

// An angle between two captures as the blend takes it (small turns only).
double blend_angle(double old_angle, double new_angle, double inter)
{
    double turn = new_angle - old_angle;
    if (turn > M_PI)
        turn -= 2 * M_PI;
    if (turn < -M_PI)
        turn += 2 * M_PI;
    return old_angle + turn * inter;
}

TEST_F(DemoScenes, FlyingLoopsKeepTheHorizonWherePitchAndRollPutIt)
{
    enter(KEYCODE_f, SCENE3D_FLYING);
    rgb sky = game_colour(render_palette(8)), ground = game_colour(render_palette(15));
    rgb island = code_colour(uint16_t(world_island_faces[0] << 8 | world_island_faces[1]));
    ASSERT_NE(sky, ground);
    int over_zenith = 0, looking_down = 0, looking_up = 0, rolled = 0;
    for (int k = 0; k < 20; k++) {
        game_frames(5);
        pass_drawn_at(0.5); // half way between two frames of the loop
        const capture_view &o = captured[1], &n = captured[0];
        ASSERT_EQ(n.scene, SCENE3D_FLYING);
        double roll = blend_angle(o.roll, n.roll, 0.5), pitch = blend_angle(o.pitch, n.pitch, 0.5);
        SCOPED_TRACE(testing::Message() << "frame " << k << " roll " << roll << " pitch " << pitch);
        if (k < 4)
            dump(("flying_" + std::to_string(k)).c_str());
        double p = std::remainder(pitch, 2 * M_PI); // negative: nose down
        over_zenith += std::fabs(p) > M_PI / 2;
        looking_down += p < -0.2 && p > -M_PI / 2;
        looking_up += p > 0.2 && p < M_PI / 2;
        rolled += std::fabs(roll) > 0.02;
        sky_ground_share s = sky_and_ground(sky, ground, roll, pitch);
        // (the fields below count as ground, stars as sky)
        int fields = sky_and_ground(sky, island, roll, pitch).ground_hits;
        if (s.ground_points > 20) {
            EXPECT_GE(s.ground_hits + fields, s.ground_points * 95 / 100) << "ground " << ground;
        }
        if (s.sky_points > 20) {
            EXPECT_GE(s.sky_hits, s.sky_points * 9 / 10) << "sky " << sky;
        }
    }
    EXPECT_GT(over_zenith, 0) << "the loops go over the top";
    EXPECT_GT(looking_down, 0);
    EXPECT_GT(looking_up, 0);
    EXPECT_GT(rolled, 0) << "the craft banks in its loops";
}

TEST_F(DemoScenes, ALevelHorizonStaysLevelThroughTheLoopsRolls)
{
    enter(KEYCODE_f, SCENE3D_FLYING);
    rgb sky = game_colour(render_palette(8)), ground = game_colour(render_palette(15));
    rgb island = code_colour(uint16_t(world_island_faces[0] << 8 | world_island_faces[1]));
    config_level_horizon = 1;
    int rolled = 0, checked = 0;
    for (int k = 0; k < 20; k++) {
        game_frames(5);
        pass_drawn_at(0.5);
        const capture_view &o = captured[1], &n = captured[0];
        double roll = blend_angle(o.roll, n.roll, 0.5), pitch = blend_angle(o.pitch, n.pitch, 0.5);
        SCOPED_TRACE(testing::Message() << "frame " << k << " roll " << roll << " pitch " << pitch);
        if (std::fabs(std::remainder(roll, 2 * M_PI)) < 0.02)
            continue;
        rolled++;
        // Sky and ground where the pitch alone puts them: the game's roll is not in the world.
        sky_ground_share s = sky_and_ground(sky, ground, 0.0, pitch);
        int fields = sky_and_ground(sky, island, 0.0, pitch).ground_hits;
        if (s.ground_points > 20) {
            EXPECT_GE(s.ground_hits + fields, s.ground_points * 95 / 100) << "ground " << ground;
            checked++;
        }
        if (s.sky_points > 20) {
            EXPECT_GE(s.sky_hits, s.sky_points * 9 / 10) << "sky " << sky;
            checked++;
        }
    }
    config_level_horizon = 0;
    EXPECT_GT(rolled, 0) << "the craft banks in its loops";
    EXPECT_GT(checked, 0);
}

// The disc of a sky body: its centre and points k radii out along the disc's
// horizontal axis (the disc faces the viewer; the drawing makes it 1.19 wide).
struct sky_disc {
    double x, y, z, size;
    spot at(double k) const
    {
        double h = atan2(x, z), d = sqrt(x * x + y * y + z * z);
        double w = config_improve_round_planets ? 1.0 : 1.19;
        double px = x + k * size * w * cos(h), pz = z - k * size * w * sin(h);
        return project(px / d * 1e6, y / d * 1e6, pz / d * 1e6);
    }
};
sky_disc body_disc(const world_sky_body &b)
{
    const capture_view &v = captured[0];
    double x = b.x, y = b.y, z = b.z;
    rotate(v.roll, v.pitch, v.yaw, x, y, z); // space's sky does not turn with a planet
    return {x, y, z, b.scale_mantissa / 4096.0 * std::ldexp(1.0, b.scale_exponent) / 256.0};
}

TEST_F(DemoScenes, SpaceShowsBlackSkyTheSunAndAPlanetLitOnTheSunsSide)
{
    enter(KEYCODE_o, SCENE3D_SPACE);
    pass_drawn_at(0.0);
    dump("space");
    ASSERT_EQ(render_capture_ground_index(), -1) << "no ground in space";
    rgb black = game_colour(render_palette(8));
    EXPECT_EQ(black, (rgb{0, 0, 0}));
    int dark = 0, points = 0;
    for (int row = eye_h / 20; row < eye_h / 2; row += eye_h / 30)
        for (int col = eye_w / 20; col < eye_w; col += eye_w / 20, points++)
            dark += pixel(col, row) == black;
    EXPECT_GT(dark, points * 9 / 10);

    sky_disc sun = body_disc(world_sky[0]);
    ASSERT_TRUE(inside(sun.at(0), 20)) << "the sun is ahead";
    rgb sun_colour = code_colour(world_sky[0].colour);
    for (double k : {0.0, 0.6, -0.6})
        EXPECT_EQ(at(sun.at(k)), sun_colour) << "sun at " << k << describe({sun.at(k)});
    EXPECT_EQ(at(sun.at(1.4)), black);
    EXPECT_EQ(at(sun.at(-1.4)), black);

    sky_disc planet = body_disc(world_sky[1]);
    ASSERT_TRUE(inside(planet.at(0), 20)) << "the planet is ahead";
    // Seen from here the sun is on one side: that half of the disc's rim is lit.
    double towards_sun = sun.at(0).col < planet.at(0).col ? -1 : 1;
    if (planet.at(1).col < planet.at(0).col)
        towards_sun = -towards_sun; // the disc's axis points the other way on the screen
    rgb lit = code_colour(world_sky[1].colour), unlit = game_colour(render_palette(8));
    EXPECT_EQ(at(planet.at(0.8 * towards_sun)), lit) << describe({planet.at(0.8 * towards_sun)});
    EXPECT_EQ(at(planet.at(-0.6 * towards_sun)), unlit) << describe({planet.at(-0.6 * towards_sun)});
}

TEST_F(DemoScenes, InterstellarFlightShowsItsStarsAndTheSunAhead)
{
    enter(KEYCODE_i, SCENE3D_INTERSTELLAR);
    passes(1); // (at 50 game frames a second every pass runs one)
    read_eye();
    dump("interstellar");
    ASSERT_EQ(captured[0].scene, SCENE3D_INTERSTELLAR);
    spot sun = project(0, 0, 1e6);
    int sun_pixels = 0;
    for (int dr = -1; dr <= 1; dr++)
        for (int dc = -1; dc <= 1; dc++)
            sun_pixels += pixel((int)sun.col + dc, (int)sun.row + dr) == game_colour(0xEEE); // code 0x777
    EXPECT_GE(sun_pixels, 1) << "the sun straight ahead" << describe({sun});

    const render_item *stars = nullptr;
    for (const render_item *i = render_list_new; i; i = i->next)
        if (i->type == RENDER_ITEM_INTERSTELLAR_STARS)
            stars = i;
    ASSERT_NE(stars, nullptr);
    const render_item_interstars &st = stars->u.interstars;
    EXPECT_EQ(st.count, WORLD_WARP_STARS);
    // Each star a point where its game pixel lies on the game's 64-degree view.
    const double depth = 160 / tan(32 * M_PI / 180) * 100;
    int shown = 0, checked = 0;
    for (int i = 0; i < st.count; i++) {
        spot p = project((160 - st.x[i]) * 100.0, (68 - st.y[i]) * 100.0, depth);
        if (!inside(p, 3) || under_overlay(p) || std::hypot(p.col - sun.col, p.row - sun.row) < 3)
            continue;
        rgb want = code_colour(peek16(vantor_palette_stars() + 4 * (st.color[i] & 15)));
        checked++;
        bool found = false;
        for (int dr = -1; dr <= 1 && !found; dr++)
            for (int dc = -1; dc <= 1 && !found; dc++)
                found = pixel((int)p.col + dc, (int)p.row + dr) == want;
        shown += found;
    }
    EXPECT_GT(checked, WORLD_WARP_STARS / 2);
    EXPECT_GE(shown, checked * 9 / 10) << shown << " of " << checked;
}

// The box round the pixels of these colours near a place in the picture.
box colour_box(const std::vector<rgb> &colours, const box &near)
{
    box b = {1e9, 1e9, -1e9, -1e9};
    for (int row = std::max(0, (int)near.r0); row <= std::min(eye_h - 1, (int)near.r1); row++)
        for (int col = std::max(0, (int)near.c0); col <= std::min(eye_w - 1, (int)near.c1); col++)
            for (const rgb &c : colours)
                if (pixel(col, row) == c) {
                    b.c0 = std::min(b.c0, (double)col), b.c1 = std::max(b.c1, col + 1.0);
                    b.r0 = std::min(b.r0, (double)row), b.r1 = std::max(b.r1, row + 1.0);
                }
    return b;
}

const render_item *object_info(const render_item *list, int id)
{
    for (const render_item *i = list; i; i = i->next)
        if (i->type == RENDER_ITEM_OBJECT_INFO && i->u.info.moving && i->u.info.id == id)
            return i;
    return nullptr;
}

// Half way between two game frames the circling drone is drawn half way between the
// places the two captures saw it at.
TEST_F(DemoScenes, MovingObjectIsDrawnBetweenItsTwoCapturedPlaces)
{
    enter(KEYCODE_g, SCENE3D_SURFACE);
    look(512, 0);
    std::vector<rgb> drone_colours;
    for (int f = 0; f < world_drone.face_count; f++)
        drone_colours.push_back(code_colour(face_code(world_drone, f)));
    int checked = 0;
    for (int k = 0; k < 3; k++) {
        pass_drawn_at(0.5);
        ASSERT_TRUE(still());
        const render_item *now = object_info(render_list_new, WORLD_DRONE_ID);
        const render_item *before = object_info(render_list_old, WORLD_DRONE_ID);
        ASSERT_TRUE(now && before);
        const render_item_info &a = before->u.info, &b = now->u.info;
        // The silhouette of the drone's body (its convex hull) at a place.
        auto hull_box = [](double east, double height, double north) {
            std::vector<spot> corners;
            for (int v = 0; v < 6; v++)
                corners.push_back(world_spot(east + world_drone.vertex[3 * v],
                                             height + world_drone.vertex[3 * v + 1],
                                             north + world_drone.vertex[3 * v + 2]));
            return box_around(corners, 0);
        };
        box old_box = hull_box(a.east, a.height, a.north), new_box = hull_box(b.east, b.height, b.north);
        box mid_box = hull_box((a.east + b.east) / 2.0, (a.height + b.height) / 2.0, (a.north + b.north) / 2.0);
        box search = {std::min(old_box.c0, new_box.c0) - 30, std::min(old_box.r0, new_box.r0) - 30,
                      std::max(old_box.c1, new_box.c1) + 30, std::max(old_box.r1, new_box.r1) + 30};
        box seen = colour_box(drone_colours, search);
        ASSERT_LT(seen.c0, seen.c1) << "no drone in the picture";
        double seen_col = (seen.c0 + seen.c1) / 2, mid_col = (mid_box.c0 + mid_box.c1) / 2;
        double seen_row = (seen.r0 + seen.r1) / 2, mid_row = (mid_box.r0 + mid_box.r1) / 2;
        double moved = std::hypot((old_box.c0 + old_box.c1) / 2 - (new_box.c0 + new_box.c1) / 2,
                                  (old_box.r0 + old_box.r1) / 2 - (new_box.r0 + new_box.r1) / 2);
        if (k == 0)
            dump("town_drone_half_way");
        SCOPED_TRACE(testing::Message() << "moved " << moved << " px; seen at " << seen_col << ", " << seen_row
                                        << ", half way at " << mid_col << ", " << mid_row);
        ASSERT_GT(moved, 6) << "the drone moves between game frames";
        EXPECT_NEAR(seen_col, mid_col, 1.5);
        EXPECT_NEAR(seen_row, mid_row, 1.5);
        EXPECT_NEAR(seen.c1 - seen.c0, mid_box.c1 - mid_box.c0, 3);
        checked++;
        game_frames(1);
    }
    EXPECT_EQ(checked, 3);
}

// The picture's texels where the panel or the emulated picture shows them: as
// many of these eye pixels as have the colour of their texel in the emulated image.
int texels_shown(double fov, double size, int first_row, int whole, int *checked)
{
    const double distance = config_monitor_distance, width = IMAGE_WIDTH, height = IMAGE_HEIGHT;
    double slope = distance * tan(fov * M_PI / 360);
    double p = height - size * (height - 272);
    double top = whole ? p / width * slope : -p / width * slope, bottom = -(2.0 * height - p) / width * slope;
    int n = 0;
    *checked = 0;
    for (int r = first_row; r < IMAGE_HEIGHT; r += 7)
        for (int c = 3; c < IMAGE_WIDTH; c += 13) {
            double x = (-1 + 2 * (c + 0.5) / width) * size * slope;
            double y = top + (bottom - top) * (r + 0.5 - first_row) / (height - first_row);
            spot s = project(x, y, distance);
            if (!inside(s, 2))
                continue;
            const uint8_t *t = &image[((size_t)r * IMAGE_WIDTH + c) * 3];
            (*checked)++;
            n += at(s) == (rgb{t[0], t[1], t[2]});
        }
    return n;
}

void ctrl_r()
{
    keyboard_sdl(1, KEYCODE_LCTRL);
    keyboard_sdl(1, KEYCODE_r);
    keyboard_sdl(0, KEYCODE_r);
    keyboard_sdl(0, KEYCODE_LCTRL);
}

TEST_F(DemoScenes, CtrlRSwitchesToTheEmulatedPictureAndBack)
{
    enter(KEYCODE_g, SCENE3D_SURFACE);
    look(512, 0);
    pass_drawn_at(0.0);
    int checked = 0;
    // The improved view: the control panel below it, from the picture's rows 272 on.
    int shown = texels_shown(config_fov, config_halvek_size, 272, 0, &checked);
    EXPECT_GT(checked, 200);
    EXPECT_GT(shown, checked * 9 / 10) << "the panel under the 3-D view";

    ctrl_r();
    EXPECT_EQ(config_render, 0);
    int draws = improved_draws;
    passes(3);
    read_eye();
    dump("town_original");
    EXPECT_EQ(improved_draws, draws) << "the improved view is not drawn";
    EXPECT_EQ(render_list_new, nullptr) << "nothing captured";
    // The whole emulated picture on its monitor at 64 degrees: view and panel.
    shown = texels_shown(64.0, 1.0, 0, 1, &checked);
    EXPECT_GT(checked, 1000);
    EXPECT_GT(shown, checked * 9 / 10) << "the emulated picture";
    rgb sky = game_colour(render_palette(8));
    int sky_pixels = 0;
    for (int col = 0; col < eye_w; col += 10)
        sky_pixels += pixel(col, eye_h / 10) == sky;
    EXPECT_LT(sky_pixels, eye_w / 100) << "no 3-D sky";

    ctrl_r();
    EXPECT_EQ(config_render, 1);
    game_frames(2);
    pass_drawn_at(0.0);
    EXPECT_GT(improved_draws, draws);
    EXPECT_EQ(pixel(eye_w / 2, eye_h / 10), sky) << "the 3-D view again";
}

} // namespace
