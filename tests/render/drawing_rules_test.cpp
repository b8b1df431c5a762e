// The drawing rules that depend on an item's kind, checked on the primitive calls the
// drawing makes (recorded, no OpenGL): the scales of fixed objects, which kinds take
// the viewer's and a moving object's offset, roads' far points, interiors' levels and
// door tables, and the switch between ground and space that stops the blend.
#include "recorded_primitives.h"
#include "guest_map.h"

#include "libcpu/execute.h"
#include "vantor/render.h"
#include "vantor/vantor.h"
#include "support/bare_guest.h"
#include "support/guest_ram.h"
#include "support/reports.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

struct viewer {
    int32_t east, height, north;
    uint16_t yaw = 512; // the game's yaw word; 512 is 0 radians
};

// The viewer of the previous and of the newest frame: drawn at a blend of 0.25 the
// scene is seen from new + (old - new) * 0.75, so the drawing subtracts an offset of
// (-75, -15, 75) from every point that is not fixed.
const viewer OLD = {1000, 200, 3000}, NEW = {1100, 220, 2900};
const double BLEND = 0.25;

struct xyz {
    double x, y, z;
};

// Three points of every vertex table, relative to the newest viewer (slots 1..3).
const xyz REL[4] = {{0, 0, 0}, {160, 32, 480}, {-320, 16, 800}, {48, -64, 1600}};

void table(render_item_type type, std::initializer_list<std::pair<int, xyz>> slots, const viewer &v = NEW)
{
    render_item_vertices &t = render_item_add(type)->u.vertices;
    for (const auto &s : slots) {
        t.x[s.first] = v.east + s.second.x;
        t.y[s.first] = v.height + s.second.y;
        t.z[s.first] = v.north + s.second.z;
    }
}

void tables()
{
    for (render_item_type type : {RENDER_ITEM_VERTICES_0, RENDER_ITEM_VERTICES_1, RENDER_ITEM_VERTICES_2})
        table(type, {{1, REL[1]}, {2, REL[2]}, {3, REL[3]}});
}

void info(int moving, int id, int32_t east, int32_t height, int32_t north)
{
    render_item_info &i = render_item_add(RENDER_ITEM_OBJECT_INFO)->u.info;
    i.moving = moving;
    i.id = id;
    i.east = east;
    i.height = height;
    i.north = north;
}

const double RED = 0.2, GREEN = 0.4, BLUE = 0.6;

void polygon(render_item_type type, std::initializer_list<int> corners)
{
    render_item_polygon &p = render_item_add(type)->u.polygon;
    p.red = RED, p.green = GREEN, p.blue = BLUE;
    for (int c : corners)
        p.vertex[p.vertices++] = c;
}

void line(render_item_type type, int end1, int end2)
{
    render_item_line &l = render_item_add(type)->u.line;
    l.red = RED, l.green = GREEN, l.blue = BLUE;
    l.vertex[0] = end1;
    l.vertex[1] = end2;
}

struct DrawingRules : testing::Test {
    void SetUp() override
    {
        attach_bare_guest();
        poke32(GUEST_PALETTE_RENDER_PTR, 0x1000); // the render palette
        capture_reports();
        reset_render_capture();
        clear_recorded_calls();
    }
    void TearDown() override
    {
        reset_render_capture();
        release_reports();
        detach_bare_guest();
    }
    // One captured game frame of this viewer (level, yaw as given).
    static void frame(const viewer &v, const std::function<void()> &items, int extend = 0, int debug = 0)
    {
        poke32(GUEST_VIEWER_EAST, (uint32_t)v.east);
        poke32(GUEST_VIEWER_HEIGHT, (uint32_t)v.height);
        poke32(GUEST_VIEWER_NORTH, (uint32_t)v.north);
        poke16(GUEST_VIEW_ROLL, 0);    // roll 0
        poke16(GUEST_VIEW_PITCH, 511); // pitch 0
        poke16(GUEST_VIEW_YAW, v.yaw);
        render_capture_start(80.0, extend, 0, 0, 0, 0, debug);
        items();
        render_capture_stop();
    }
    // The calls of one drawing pass, colours left out unless asked for.
    static std::vector<recorded_call> drawn(double inter, bool colours = false)
    {
        clear_recorded_calls();
        EXPECT_EQ(render_all_items(inter, 1), 0);
        std::vector<recorded_call> v;
        for (const recorded_call &c : recorded_calls())
            if (colours || c.kind != REC_COLOR)
                v.push_back(c);
        return v;
    }
};

void expect_points(const recorded_call &c, const std::vector<xyz> &expected, double tolerance = 0)
{
    ASSERT_EQ(c.points.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
        SCOPED_TRACE(testing::Message() << "point " << i);
        if (tolerance == 0) {
            EXPECT_EQ(c.points[i].x, expected[i].x);
            EXPECT_EQ(c.points[i].y, expected[i].y);
            EXPECT_EQ(c.points[i].z, expected[i].z);
        } else {
            EXPECT_NEAR(c.points[i].x, expected[i].x, tolerance);
            EXPECT_NEAR(c.points[i].y, expected[i].y, tolerance);
            EXPECT_NEAR(c.points[i].z, expected[i].z, tolerance);
        }
    }
}

// The object header in force when the item is drawn.
enum header { NO_HEADER, FIXED, MOVING_7, MOVING_8 };

struct kind_case {
    render_item_type type;
    header in_force;
    double scale;       // a fixed object's own scale, else 1
    bool viewer_offset; // the viewer's blend subtracted
    bool object_offset; // object 7's blend added: (540, 10, 480) -> (500, 0, 500) at 0.75
};

// clang-format off
const kind_case kind_cases[] = {
    {RENDER_ITEM_OBJECT_POLYGON, NO_HEADER, 1, true, false},
    {RENDER_ITEM_OBJECT_POLYGON, FIXED, 0.0625, false, false},
    {RENDER_ITEM_OBJECT_POLYGON, MOVING_7, 1, true, true},
    {RENDER_ITEM_OBJECT_POLYGON, MOVING_8, 1, true, false},
    {RENDER_ITEM_TAG_POLYGON_OBJECT, NO_HEADER, 1, true, false},
    {RENDER_ITEM_TAG_POLYGON_OBJECT, FIXED, 0.0625, false, false},
    {RENDER_ITEM_TAG_POLYGON_OBJECT, MOVING_7, 1, true, true},
    {RENDER_ITEM_TAG_POLYGON_OBJECT, MOVING_8, 1, true, false},
    {RENDER_ITEM_TAG_POLYGON_OTHER, FIXED, 1, true, false},
    {RENDER_ITEM_TAG_POLYGON_OTHER, MOVING_7, 1, true, false},
    {RENDER_ITEM_ISLAND_POLYGON, FIXED, 1, true, false},
    {RENDER_ITEM_ISLAND_POLYGON, MOVING_7, 1, true, false},
    {RENDER_ITEM_OBJECT_LINE, NO_HEADER, 1, true, false},
    {RENDER_ITEM_OBJECT_LINE, FIXED, 0.0625, false, false},
    {RENDER_ITEM_OBJECT_LINE, MOVING_7, 1, true, true},
    {RENDER_ITEM_OBJECT_LINE, MOVING_8, 1, true, false},
    {RENDER_ITEM_TAG_LINE_OBJECT, FIXED, 0.5, false, false},
    {RENDER_ITEM_TAG_LINE_OBJECT, MOVING_7, 1, true, true},
    {RENDER_ITEM_TAG_LINE_OBJECT, MOVING_8, 1, true, false},
    {RENDER_ITEM_TAG_LINE_OTHER, FIXED, 1, true, false},
    {RENDER_ITEM_TAG_LINE_OTHER, MOVING_7, 1, true, false},
    {RENDER_ITEM_BUILDING_EXTERIOR_POLYGON, FIXED, 1, true, false},
    {RENDER_ITEM_BUILDING_EXTERIOR_POLYGON, MOVING_7, 1, true, false},
    {RENDER_ITEM_BUILDING_EXTERIOR_LINE, FIXED, 1, true, false},
    {RENDER_ITEM_BUILDING_EXTERIOR_LINE, MOVING_7, 1, true, false},
    {RENDER_ITEM_ROAD_LINE, FIXED, 1, true, false},
    {RENDER_ITEM_ROAD_LINE, MOVING_7, 1, true, false},
    {RENDER_ITEM_ROAD_POLYGON, FIXED, 1, true, false},
    {RENDER_ITEM_ROAD_POLYGON, MOVING_7, 1, true, false},
    {RENDER_ITEM_BEACON_POINT, FIXED, 1, true, false},
    {RENDER_ITEM_BEACON_POINT, MOVING_7, 1, true, false},
};
// clang-format on

bool is_line(render_item_type t)
{
    return t == RENDER_ITEM_OBJECT_LINE || t == RENDER_ITEM_TAG_LINE_OBJECT || t == RENDER_ITEM_TAG_LINE_OTHER ||
           t == RENDER_ITEM_BUILDING_EXTERIOR_LINE || t == RENDER_ITEM_ROAD_LINE;
}

// Vertex numbers of slot 1 in the table the kind draws from.
int vertex_base(render_item_type t)
{
    switch (t) {
    case RENDER_ITEM_TAG_POLYGON_OBJECT:
    case RENDER_ITEM_TAG_POLYGON_OTHER:
    case RENDER_ITEM_TAG_LINE_OBJECT:
    case RENDER_ITEM_TAG_LINE_OTHER:
        return 512;
    case RENDER_ITEM_BUILDING_EXTERIOR_POLYGON:
    case RENDER_ITEM_BUILDING_EXTERIOR_LINE:
        return 256;
    default:
        return 0;
    }
}

TEST_F(DrawingRules, ScaleAndOffsetsByKindAndObjectHeader)
{
    for (const kind_case &c : kind_cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " header " << c.in_force);
        reset_render_capture();
        // Objects 5 and 7 moved between the frames, 8 did not: the blend has entries
        // for 5 (first) and 7.
        frame(OLD, [] {
            info(1, 5, 0, 0, 0);
            info(1, 7, 500, 0, 500);
            info(1, 8, 9, 9, 9);
        });
        frame(NEW, [&] {
            tables();
            if (c.in_force != NO_HEADER) {
                info(1, 5, 100, 0, 0);
                info(1, 7, 540, 10, 480);
            }
            if (c.in_force == FIXED)
                info(0, 0, 0, 0, 0);
            if (c.in_force == MOVING_8)
                info(1, 8, 9, 9, 9);
            const int v = vertex_base(c.type);
            if (c.type == RENDER_ITEM_BEACON_POINT) {
                render_item_point &p = render_item_add(RENDER_ITEM_BEACON_POINT)->u.point;
                p.red = RED, p.green = GREEN, p.blue = BLUE;
                p.vertex = 4;
            } else if (is_line(c.type)) {
                line(c.type, v + 4, v + 8);
            } else {
                polygon(c.type, {v + 4, v + 8, v + 12});
            }
        });
        std::vector<xyz> expected;
        const int corners = c.type == RENDER_ITEM_BEACON_POINT ? 1 : is_line(c.type) ? 2 : 3;
        for (int s = 1; s <= corners; s++) {
            xyz p = {REL[s].x * c.scale, REL[s].y * c.scale, REL[s].z * c.scale};
            if (c.viewer_offset)
                p = {p.x + 75, p.y + 15, p.z - 75};
            if (c.object_offset)
                p = {p.x - 30, p.y - 7.5, p.z + 15};
            expected.push_back(p);
        }
        clear_recorded_calls();
        ASSERT_EQ(render_all_items(BLEND, 1), 0);
        const std::vector<recorded_call> &calls = recorded_calls();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].kind, REC_COLOR);
        EXPECT_EQ(calls[0].r, RED);
        EXPECT_EQ(calls[0].g, GREEN);
        EXPECT_EQ(calls[0].b, BLUE);
        EXPECT_EQ(calls[0].a, 1.0);
        const recorded_call &d = calls[1];
        if (c.type == RENDER_ITEM_BEACON_POINT) {
            EXPECT_EQ(d.kind, REC_POINT);
            EXPECT_EQ(d.size, 0.0);
        } else if (is_line(c.type)) {
            EXPECT_EQ(d.kind, REC_LINE);
            EXPECT_EQ(d.size, 0.0);
        } else {
            EXPECT_EQ(d.kind, REC_POLYGON);
            EXPECT_EQ(d.cull_face, c.type == RENDER_ITEM_ROAD_POLYGON ? 0 : 1);
        }
        // Lines and points go out in single precision.
        expect_points(d, expected, d.kind == REC_POLYGON ? 0 : 1e-3);
        EXPECT_TRUE(captured_infos().empty());
    }
}

// The view rotation comes last: after the fixed scale and the object's offset.
// Yaw word 256 is a quarter turn: (x, y, z) becomes (z, y, -x).
TEST_F(DrawingRules, RotationAfterOffsetsAndScale)
{
    viewer old_turned = OLD, new_turned = NEW;
    old_turned.yaw = new_turned.yaw = 256;
    frame(old_turned, [] { info(1, 7, 500, 0, 500); });
    frame(new_turned, [] {
        tables();
        info(1, 7, 540, 10, 480);
        polygon(RENDER_ITEM_OBJECT_POLYGON, {4, 8});
        info(0, 0, 0, 0, 0);
        polygon(RENDER_ITEM_OBJECT_POLYGON, {4});
    });
    auto calls = drawn(BLEND);
    ASSERT_EQ(calls.size(), 2u);
    const xyz a = {160 + 75 - 30, 32 + 15 - 7.5, 480 - 75 + 15},
              b = {-320 + 75 - 30, 16 + 15 - 7.5, 800 - 75 + 15};
    expect_points(calls[0], {{a.z, a.y, -a.x}, {b.z, b.y, -b.x}}, 1e-9);
    expect_points(calls[1], {{480 / 16.0, 32 / 16.0, -160 / 16.0}}, 1e-9);
}

// Extended roads: the far point (vertex 240 and up) becomes its two neighbours, moved
// along the axis on which the previous corner and the far point differ more.
TEST_F(DrawingRules, RoadFarPoints)
{
    // Slot 1 and 2 either side of a far point at slot 60, slot 3 beyond.
    const xyz prev = {-200, -220, 1000}, next = {200, -230, 1200}, far = {0, -240, 20000}, beyond = {0, -220, 500};
    const xyz side_prev = {-20000, -220, 500}, side_far = {0, -240, 600}, side_next = {-20000, -230, 700};
    struct road_case {
        const char *name;
        xyz p1, p2, p60;
        std::vector<int> corners;
        int extend;
        std::vector<xyz> expected;
        bool blended = false; // drawn at a blend: every point, neighbours too, less the viewer's offset
    };
    // clang-format off
    const road_case cases[] = {
        {"ahead: z differs more", prev, next, far, {4, 240, 8, 12}, 1,
         {prev, {prev.x, prev.y, far.z}, {next.x, next.y, far.z}, next, beyond}},
        {"aside: x differs more", side_prev, side_next, side_far, {4, 240, 8, 12}, 1,
         {side_prev, {side_far.x, side_prev.y, side_prev.z}, {side_far.x, side_next.y, side_next.z}, side_next, beyond}},
        {"first corner far: neighbours wrap round", prev, next, far, {240, 4, 8, 12}, 1,
         {{beyond.x, beyond.y, far.z}, {prev.x, prev.y, far.z}, prev, next, beyond}},
        {"not extended", prev, next, far, {4, 240, 8, 12}, 0, {prev, far, next, beyond}},
        {"ahead, blended", prev, next, far, {4, 240, 8, 12}, 1,
         {prev, {prev.x, prev.y, far.z}, {next.x, next.y, far.z}, next, beyond}, true},
    };
    // clang-format on
    for (const road_case &c : cases) {
        SCOPED_TRACE(c.name);
        reset_render_capture();
        if (c.blended)
            frame(OLD, [] { info(0, 0, 0, 0, 0); });
        frame(
            NEW,
            [&] {
                table(RENDER_ITEM_VERTICES_0, {{1, c.p1}, {2, c.p2}, {3, beyond}, {60, c.p60}});
                render_item_polygon &p = render_item_add(RENDER_ITEM_ROAD_POLYGON)->u.polygon;
                for (int v : c.corners)
                    p.vertex[p.vertices++] = v;
            },
            c.extend);
        auto calls = drawn(c.blended ? BLEND : 1.0);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].kind, REC_POLYGON);
        EXPECT_EQ(calls[0].cull_face, 0);
        std::vector<xyz> expected = c.expected;
        if (c.blended)
            for (xyz &p : expected)
                p = {p.x + 75, p.y + 15, p.z - 75};
        expect_points(calls[0], expected);
    }
}

// Sixteen corners of which one is a far point make seventeen points: the last is dropped.
TEST_F(DrawingRules, RoadOfSixteenCornersKeepsSixteenPoints)
{
    frame(
        NEW,
        [] {
            render_item_vertices &t = render_item_add(RENDER_ITEM_VERTICES_0)->u.vertices;
            for (int s = 0; s < VERTEX_SLOTS; s++) {
                t.x[s] = NEW.east + 10 * s;
                t.y[s] = NEW.height - 100;
                t.z[s] = NEW.north + 1000 + s;
            }
            render_item_polygon &p = render_item_add(RENDER_ITEM_ROAD_POLYGON)->u.polygon;
            p.vertex[p.vertices++] = 4;
            p.vertex[p.vertices++] = 240;
            for (int v = 8; v <= 60; v += 4)
                p.vertex[p.vertices++] = v;
            ASSERT_EQ(p.vertices, 16);
        },
        1);
    auto calls = drawn(1.0);
    ASSERT_EQ(calls.size(), 1u);
    std::vector<xyz> expected = {{10, -100, 1001}};
    // Slot 60 against slot 1: z differs by 59, x by 590: moved along x.
    expected.push_back({600, -100, 1001});
    expected.push_back({600, -100, 1002});
    for (int s = 2; s <= 14; s++)
        expected.push_back({10.0 * s, -100, 1000.0 + s});
    expect_points(calls[0], expected);
}

// Interior faces: every corner at its level's height from the table, corners in the
// order (14, level12), (23, level12), (23, level34), (14, level34).
TEST_F(DrawingRules, InteriorLevelsAndCorners)
{
    const double levels[4] = {-300, 0, 250, 400};
    frame(NEW, [&] {
        struct render_item_vertices_interior &t =
            render_item_add(RENDER_ITEM_VERTICES_INTERIOR)->u.vertices_interior;
        const int slots[4] = {2, 5, 6, 7};
        for (int i = 0; i < 4; i++) {
            t.set[slots[i]] = 1;
            t.x[slots[i]] = NEW.east + 100 * (i + 1);
            t.z[slots[i]] = NEW.north + 1000 * (i + 1);
            t.y[i] = NEW.height + levels[i];
        }
        render_item_interior14 &f = render_item_add(RENDER_ITEM_BUILDING_INTERIOR_1TO4)->u.interior14;
        f.level = 3;
        const int corners[4] = {8, 20, 24, 28};
        for (int i = 0; i < 4; i++)
            f.vertex[i] = corners[i];
        for (render_item_type type : {RENDER_ITEM_BUILDING_INTERIOR_5TO6, RENDER_ITEM_BUILDING_INTERIOR_WALL}) {
            render_item_interior56 &s = render_item_add(type)->u.interior56;
            s.level12 = 2;
            s.level34 = 4;
            s.vertex14 = 8;
            s.vertex23 = 20;
        }
        render_item_interior56 &w = render_item_add(RENDER_ITEM_BUILDING_INTERIOR_WALL)->u.interior56;
        w.level12 = 3;
        w.level34 = 1;
        w.vertex14 = w.vertex23 = 24;
    });
    auto calls = drawn(1.0);
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].kind, REC_POLYGON);
    EXPECT_EQ(calls[0].cull_face, 1);
    expect_points(calls[0], {{100, 250, 1000}, {200, 250, 2000}, {300, 250, 3000}, {400, 250, 4000}});
    EXPECT_EQ(calls[1].kind, REC_POLYGON);
    EXPECT_EQ(calls[1].cull_face, 1);
    const std::vector<xyz> side = {{100, 0, 1000}, {200, 0, 2000}, {200, 400, 2000}, {100, 400, 1000}};
    expect_points(calls[1], side);
    EXPECT_EQ(calls[2].kind, REC_POLYGON_AND_LINE);
    expect_points(calls[2], side);
    EXPECT_EQ(calls[3].kind, REC_LINE);
    expect_points(calls[3], {{300, 250, 3000}, {300, -300, 3000}}, 1e-3);
}

// A door: interior corners that moved by up to 100 between the frames are blended,
// and the blended table stands in for every interior table of the frame; a corner
// that moved further, or levels that changed, mean a new interior: not blended.
TEST_F(DrawingRules, InteriorTablesCarriedOverAsDoors)
{
    struct door_case {
        const char *name;
        double new_x;
        double new_level;
        double drawn_x; // the frame's second table has 500 there
    };
    // clang-format off
    const door_case cases[] = {
        {"moved 60: blended", 160, 0, 100 * 0.75 + 160 * 0.25},
        {"moved 101: a new interior", 201, 0, 500},
        {"level changed: a new interior", 160, 10, 500},
    };
    // clang-format on
    for (const door_case &c : cases) {
        SCOPED_TRACE(c.name);
        reset_render_capture();
        auto interior = [](double x, double level) {
            struct render_item_vertices_interior &t =
                render_item_add(RENDER_ITEM_VERTICES_INTERIOR)->u.vertices_interior;
            t.set[2] = 1;
            t.x[2] = NEW.east + x;
            t.z[2] = NEW.north + 1000;
            for (int i = 0; i < 4; i++)
                t.y[i] = NEW.height + level + 100 * i;
        };
        frame(NEW, [&] { interior(100, 0); });
        frame(NEW, [&] {
            interior(c.new_x, c.new_level);
            interior(500, c.new_level); // a second table of the frame: a door stands in for it too
            render_item_interior14 &f = render_item_add(RENDER_ITEM_BUILDING_INTERIOR_1TO4)->u.interior14;
            f.level = 1;
            f.vertex[0] = f.vertex[1] = f.vertex[2] = f.vertex[3] = 8;
        });
        auto calls = drawn(BLEND);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].points.at(0).x, c.drawn_x);
    }
}

// Between a frame with ground and one without, nothing is blended; between two of
// the same kind the viewer's motion is.
TEST_F(DrawingRules, GroundSwitchStopsTheBlend)
{
    struct switch_case {
        int old_clear, new_clear; // the clear-screen events of the two frames
        bool blended;
    };
    // clang-format off
    const switch_case cases[] = {
        {STOP_AT_CLEAR_SCREEN3, STOP_AT_CLEAR_SCREEN1, false}, // space to ground
        {STOP_AT_CLEAR_SCREEN1, STOP_AT_CLEAR_SCREEN3, false}, // ground to space
        {STOP_AT_CLEAR_SCREEN2, STOP_AT_CLEAR_SCREEN1, true},
        {STOP_AT_CLEAR_SCREEN3, STOP_AT_CLEAR_SCREEN3, true},
    };
    // clang-format on
    for (const switch_case &c : cases) {
        SCOPED_TRACE(testing::Message() << "events " << c.old_clear << " then " << c.new_clear);
        reset_render_capture();
        frame(OLD, [&] { render_capture_event(c.old_clear); });
        frame(NEW, [&] {
            render_capture_event(c.new_clear);
            render_capture_event(STOP_AT_DRAW_GROUND);
            table(RENDER_ITEM_VERTICES_1, {{1, REL[1]}});
            line(RENDER_ITEM_BUILDING_EXTERIOR_LINE, 260, 260);
        });
        auto calls = drawn(BLEND);
        ASSERT_FALSE(calls.empty());
        const recorded_call &l = calls.back();
        ASSERT_EQ(l.kind, REC_LINE);
        const xyz p = c.blended ? xyz{160 + 75, 32 + 15, 480 - 75} : REL[1];
        expect_points(l, {p, p}, 1e-3);
    }
}

// Everything but sky and ground drawn at half opacity with the transparency debug
// option; sky and ground always opaque.
TEST_F(DrawingRules, DebugOpacitySparesSkyAndGround)
{
    frame(
        NEW,
        [] {
            render_capture_event(STOP_AT_CLEAR_SCREEN1);
            render_capture_event(STOP_AT_DRAW_GROUND);
            tables();
            polygon(RENDER_ITEM_OBJECT_POLYGON, {4, 8, 12});
            line(RENDER_ITEM_ROAD_LINE, 4, 8);
            render_item_add(RENDER_ITEM_SIGHTS);
        },
        0, 1);
    auto calls = drawn(1.0, true);
    std::vector<double> alphas;
    for (const recorded_call &c : calls)
        if (c.kind == REC_COLOR)
            alphas.push_back(c.a);
    EXPECT_EQ(alphas, (std::vector<double>{1.0, 1.0, 0.5, 0.5, 0.5}));
}

} // namespace
