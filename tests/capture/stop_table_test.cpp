// Every stop record of the game's table through the capture, against values worked
// out by hand: each register and memory word the handler reads holds a value of its
// own, so reading the wrong register, offset, bit or colour source gives another item.
#include "libcpu/execute.h"
#include "guest_map.h"
#include "libcpu/m68k.h"
#include "vantor/render.h"
#include "vantor/vantor.h"
#include "vantor/vantor2.h"
#include "support/bare_guest.h"
#include "support/guest_ram.h"
#include "support/reports.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

enum : uint32_t {
    RENDER_PALETTE = 0x1000,
    PREDEFINED_PALETTE = 0x1100,
    VIEW_PALETTE = 0x1200,
    LIST = 0x2000,         // colour word 0x053C, then corners 8, 28, 36
    STARS = 0x2100,        // interstellar star records
    ISLAND_WORDS = 0x3000, // A4 of the island corners
};

// The viewer, as the capture reads it at frame start.
const int32_t EAST = 50000, HEIGHT = 3000, NORTH = -70000;

// The registers every case starts with, each its own recognisable value:
// D0 low word 0x0A53 is a direct colour (4, 10, 6)/15; D2 low 0x0719 is (14, 3, 2)/15;
// D3 low 0x9735 is signed -26827, has bit 12 set and bit 11 clear and as a colour
// is render palette entry 5; D3 as 28 bits is 235317. D4 low 100, as 28 bits and
// whole 327780. D5 low -500, as 28 bits -459252 (bit 27 set), whole 536411660.
const uint32_t BASE_D[8] = {0x7E510A53, 0x00030C00, 0x6D020719, 0x30039735,
                            0x00050064, 0x1FF8FE0C, 0x0D6D6D6D, 0x0D7D7D7D};
const uint32_t BASE_A[8] = {LIST, 0x114, 0x10228, 0x2033C, ISLAND_WORDS, 0x55C, 0x6A6, 0x7FF00};

uint32_t &D(int n) { return m68ki_cpu.dar[n]; }
uint32_t &A(int n) { return m68ki_cpu.dar[8 + n]; }

// The guest memory every case reads from (the bare guest's RAM, zeroed).
void fill_guest()
{
    poke32(GUEST_PALETTE_RENDER_PTR, RENDER_PALETTE);
    poke32(GUEST_PALETTE_PREDEFINED_PTR, PREDEFINED_PALETTE);
    poke32(GUEST_PALETTE_VIEW_PTR, VIEW_PALETTE);
    // Render palette entry n: red n, green 15 - n, blue (3n + 1) mod 16.
    for (int n = 0; n < 17; n++)
        poke16(RENDER_PALETTE + 2 * n, (uint16_t)(n << 8 | (15 - n % 16) << 4 | ((3 * n + 1) & 15)));
    poke16(PREDEFINED_PALETTE + 0x12, 0x0359); // (6, 11, 2)/15
    poke16(VIEW_PALETTE + 26, 0xFC6A);         // entry 13: >> 1 is 0x7E35, masked 0x635
    poke16(VIEW_PALETTE + 24, 0x0FFF);         // its neighbours, to tell them apart
    poke16(VIEW_PALETTE + 28, 0x0111);
    poke32(GUEST_VIEWER_EAST, (uint32_t)EAST);
    poke32(GUEST_VIEWER_HEIGHT, (uint32_t)HEIGHT);
    poke32(GUEST_VIEWER_NORTH, (uint32_t)NORTH);
    poke16(GUEST_VIEW_ROLL, 0x0100);       // roll a quarter turn
    poke16(GUEST_STREET_COLOUR, 0x7D7F);   // bits 5..8: 11 (bits 4..7 would be 7)
    poke16(GUEST_TAG_POLY_COLOUR, 0x8093); // predefined colour at byte 0x12
    poke16(GUEST_BACKGROUND, 0x0036);      // background 13 (unshifted it would be 6)
    // Corner lists: colour word 0x053C = (10, 7, 8)/15, corners 8, 28, 36, end.
    const uint8_t list[] = {0x05, 0x3C, 0x08, 0x1C, 0x24, 0x00};
    for (size_t i = 0; i < sizeof list; i++)
        poke8(LIST + (uint32_t)i, list[i]);
    // Moving object at A0 = LIST.
    poke32(LIST + GUEST_OBJECT_EAST, 0x00123456);
    poke32(LIST + GUEST_OBJECT_HEIGHT, 0xFFFFFC18);
    poke32(LIST + GUEST_OBJECT_NORTH, 0x7ABCDEF0);
    // Island high words: A4 - 2, A4 (and A4 + 2, which must not be read).
    poke16(ISLAND_WORDS - 2, 0x0003);
    poke16(ISLAND_WORDS, 0xFFF0);
    poke16(ISLAND_WORDS + 2, 0x0007);
}

void base_registers()
{
    for (int i = 0; i < 8; i++) {
        D(i) = BASE_D[i];
        A(i) = BASE_A[i];
    }
}

void start() { render_capture_start(80.0, 1, 1, 1, 0, 0, 0); }

std::vector<render_item *> items()
{
    std::vector<render_item *> v;
    for (render_item *i = render_list_new; i; i = i->next)
        v.push_back(i);
    return v;
}

struct colour {
    int r, g, b; // fifteenths
};

void expect_colour(double r, double g, double b, colour c)
{
    EXPECT_DOUBLE_EQ(r, c.r / 15.0);
    EXPECT_DOUBLE_EQ(g, c.g / 15.0);
    EXPECT_DOUBLE_EQ(b, c.b / 15.0);
}

// The one item of the frame, which must be of this type.
const render_item &only(render_item_type type)
{
    static render_item none{};
    auto v = items();
    EXPECT_EQ(v.size(), 1u);
    if (v.size() != 1)
        return none;
    EXPECT_EQ(v[0]->type, type);
    return *v[0];
}

void expect_nothing() { EXPECT_EQ(items().size(), 0u); }

void expect_polygon(render_item_type type, colour c, std::vector<int> corners)
{
    const render_item_polygon &p = only(type).u.polygon;
    expect_colour(p.red, p.green, p.blue, c);
    EXPECT_EQ(p.vertices, (int)corners.size());
    corners.resize(POLYGON_CORNERS_MAX, 0);
    EXPECT_EQ(std::vector<int>(p.vertex, p.vertex + POLYGON_CORNERS_MAX), corners);
}

void expect_line(render_item_type type, colour c, int end1, int end2)
{
    const render_item_line &l = only(type).u.line;
    expect_colour(l.red, l.green, l.blue, c);
    EXPECT_EQ(l.vertex[0], end1);
    EXPECT_EQ(l.vertex[1], end2);
}

// A new table with one slot written, all others still zero.
void expect_table(render_item_type type, int slot, double x, double y, double z)
{
    const render_item_vertices &t = only(type).u.vertices;
    for (int s = 0; s < VERTEX_SLOTS; s++) {
        SCOPED_TRACE(testing::Message() << "slot " << s);
        EXPECT_EQ(t.x[s], s == slot ? x : 0.0);
        EXPECT_EQ(t.y[s], s == slot ? y : 0.0);
        EXPECT_EQ(t.z[s], s == slot ? z : 0.0);
    }
}

void expect_sky(int ground, double roll)
{
    const render_item_color &s = only(RENDER_ITEM_SKY).u.sky;
    expect_colour(s.red, s.green, s.blue, {8, 7, 9}); // render palette entry 8
    EXPECT_EQ(render_capture_ground_index(), ground);
    EXPECT_DOUBLE_EQ(motion_new.orientation_roll, roll);
}

void expect_stars(int v_offset, int tilt, int32_t tilt_value, int above_zenith)
{
    const render_item_stars &s = only(RENDER_ITEM_STARS).u.stars;
    EXPECT_EQ(s.v_offset, v_offset);
    EXPECT_EQ(s.tilt, tilt);
    EXPECT_EQ(s.tilt_value, tilt_value);
    EXPECT_EQ(s.above_zenith, above_zenith);
}

// The levels announced, as the next side face shows them.
void expect_levels(int level12, int level34)
{
    expect_nothing();
    render_capture_event(STOP_AT_POLY_BUILDING_INTERIOR5to6);
    const render_item_interior56 &f = only(RENDER_ITEM_BUILDING_INTERIOR_5TO6).u.interior56;
    EXPECT_EQ(f.level12, level12);
    EXPECT_EQ(f.level34, level34);
}

// Where the tags now belong, as the next tag line shows it.
void expect_tag_kind(render_item_type type)
{
    expect_nothing();
    render_capture_event(STOP_AT_LINE_TAGS1);
    EXPECT_EQ(only(type).type, type);
}

// The explosion position stored, as the next particle shows it.
void expect_explosion_position()
{
    expect_nothing();
    D(3) = D(4) = D(5) = 0;
    render_capture_event(STOP_AT_DRAW_EXPLOSION);
    const render_item_explosion &e = only(RENDER_ITEM_EXPLOSION).u.explosion;
    ASSERT_EQ(e.count, 1);
    EXPECT_EQ(e.x[0], 805541685);
    EXPECT_EQ(e.y[0], 327780);
    EXPECT_EQ(e.z[0], 536411660);
}

void expect_explosion(double size)
{
    const render_item_explosion &e = only(RENDER_ITEM_EXPLOSION).u.explosion;
    expect_colour(e.red, e.green, e.blue, {12, 6, 10}); // 0x635 as a direct colour
    ASSERT_EQ(e.count, 1);
    EXPECT_EQ(e.x[0], 11);
    EXPECT_EQ(e.y[0], -22);
    EXPECT_EQ(e.z[0], 33);
    EXPECT_DOUBLE_EQ(e.size[0], size);
}

void no_item() { expect_nothing(); }

// Each case: the frame before the event (beyond the common guest), and what the
// event must leave.
void ground_15()
{
    render_capture_event(STOP_AT_CLEAR_SCREEN2);
    render_capture_stop();
    start();
}
void ground_none()
{
    render_capture_event(STOP_AT_CLEAR_SCREEN3);
    render_capture_stop();
    start();
}
void tags_of_object() { render_capture_event(STOP_AT_TAG_IS_OBJECT_1); }
void explosion_at_11_22_33()
{
    D(3) = 11;
    D(4) = (uint32_t)-22;
    D(5) = 33;
    render_capture_event(STOP_AT_COORD_EXPLOSION);
    base_registers();
}

struct stop_case {
    int record;  // row of the game's stop table, -1 for events it has no row for
    uint32_t pc; // the stop's address (the PC the handler sees)
    int event;
    void (*setup)();
    void (*expect)();
    uint32_t pc_after = 0; // 0: the PC stays
    const char *out = "";  // standard output
};

// clang-format off
const stop_case cases[] = {
    {0, 0x059A4E, STOP_AT_WAIT_VBL, nullptr, no_item},
    {1, 0x054C26, STOP_AT_WAIT_INPUT, nullptr, no_item},
    {2, 0x055438, STOP_AT_WAIT_INPUT, nullptr, no_item},
    {3, 0x054C2E, STOP_AT_WAIT_INPUT, nullptr, no_item},
    {4, 0x055446, STOP_AT_WAIT_INPUT, nullptr, no_item},
    {5, 0x051620, STOP_AT_WAIT_VBL, nullptr, no_item},
    {6, 0x0596BC, STOP_AT_CLEAR_SCREEN1, nullptr, [] { expect_sky(16, 0.0); }},
    {7, 0x0596F4, STOP_AT_CLEAR_SCREEN1, nullptr, [] { expect_sky(16, 0.0); }},
    {8, 0x059720, STOP_AT_CLEAR_SCREEN1, nullptr, [] { expect_sky(16, 0.0); }},
    {9, 0x0598A8, STOP_AT_CLEAR_SCREEN1, nullptr, [] { expect_sky(16, 0.0); }},
    {10, 0x0598E6, STOP_AT_CLEAR_SCREEN2, nullptr, [] { expect_sky(15, M_PI / 2); }},
    {11, 0x059982, STOP_AT_CLEAR_SCREEN3, nullptr, [] { expect_sky(-1, M_PI / 2); }},
    // Ground colour: render palette entry 15 = (15, 0, 14)/15.
    {12, 0x055F2E, STOP_AT_DRAW_GROUND, ground_15,
     [] {
         const render_item_color &g = only(RENDER_ITEM_GROUND).u.ground;
         expect_colour(g.red, g.green, g.blue, {15, 0, 14});
     }},
    {13, 0x0596CE, STOP_AT_DRAW_GROUND, ground_15,
     [] {
         const render_item_color &g = only(RENDER_ITEM_GROUND).u.ground;
         expect_colour(g.red, g.green, g.blue, {15, 0, 14});
     }},
    {14, 0x059710, STOP_AT_DRAW_GROUND, ground_none, no_item},
    // id = A0; the position longs at A0 + 0x63A8, + 0x67A8, + 0x6BA8.
    {15, 0x0531EA, STOP_AT_INFO_OBJECT_MOVING, nullptr,
     [] {
         const render_item_info &i = only(RENDER_ITEM_OBJECT_INFO).u.info;
         EXPECT_EQ(i.moving, 1);
         EXPECT_EQ(i.id, 0x2000);
         EXPECT_EQ(i.east, 0x00123456);
         EXPECT_EQ(i.height, -1000);
         EXPECT_EQ(i.north, 0x7ABCDEF0);
     }},
    {16, 0x0534EA, STOP_AT_TAG_IS_OBJECT_1, nullptr, [] { expect_tag_kind(RENDER_ITEM_TAG_LINE_OBJECT); }},
    {17, 0x0534EE, STOP_AT_TAG_IS_OBJECT_0, tags_of_object, [] { expect_tag_kind(RENDER_ITEM_TAG_LINE_OTHER); }},
    // A0 = 20: slot 5; (-26827 + 276, 100 + 66088, -500 + 131900) + viewer.
    {18, 0x05346E, STOP_AT_COORD_OBJECT, [] { A(0) = 20; },
     [] { expect_table(RENDER_ITEM_VERTICES_0, 5, 23449, 69188, 61400); }},
    {19, 0x0534F6, STOP_AT_POLY_OBJECT_V2, nullptr,
     [] { expect_polygon(RENDER_ITEM_OBJECT_POLYGON, {10, 7, 8}, {8, 28, 36}); }},
    {20, 0x0534F0, STOP_AT_LINE_OBJECT, nullptr, [] { expect_line(RENDER_ITEM_OBJECT_LINE, {4, 10, 6}, 5, 60); }},
    // Slot 0: (235317, 327780, -459252) + viewer.
    {21, 0x05324A, STOP_AT_COORD_BEACON, nullptr,
     [] { expect_table(RENDER_ITEM_VERTICES_0, 0, 285317, 330780, -529252); }},
    {22, 0x053284, STOP_AT_POINT_BEACON, nullptr,
     [] {
         const render_item_point &p = only(RENDER_ITEM_BEACON_POINT).u.point;
         expect_colour(p.red, p.green, p.blue, {14, 3, 2});
         EXPECT_EQ(p.vertex, 0);
     },
     0x053288},
    // A0 = 456: table 1, slot 50; whole D3, D4, D5 + viewer.
    {23, 0x053A00, STOP_AT_COORD_BUILDING_EXTERIOR, [] { A(0) = 456; },
     [] { expect_table(RENDER_ITEM_VERTICES_1, 50, 805591685, 330780, 536341660); }},
    {24, 0x053A5C, STOP_AT_POLY_BUILDING_EXTERIOR, nullptr,
     [] { expect_polygon(RENDER_ITEM_BUILDING_EXTERIOR_POLYGON, {10, 7, 8}, {264, 284, 292}); }},
    {25, 0x053A54, STOP_AT_LINE_BUILDING_EXTERIOR, nullptr,
     [] { expect_line(RENDER_ITEM_BUILDING_EXTERIOR_LINE, {4, 10, 6}, 261, 316); }},
    // A0 = 1012: slot 253. East 0x8100 - 0x0228 = 32472, north 0x0100 - 0x033C = -572
    // (16 bits); levels -h, S(0x7B26) - h, ... with h = -200.
    {26, 0x05AA10, STOP_AT_COORD_BUILDING_INTERIOR,
     [] {
         A(0) = 1012;
         poke16(1012 + GUEST_INTERIOR_CORNER_EAST, 0x8100);
         poke16(1012 + GUEST_INTERIOR_CORNER_NORTH, 0x0100);
         poke16(GUEST_INTERIOR_REF_HEIGHT, 0xFF38);
         poke16(GUEST_INTERIOR_HEIGHTS, 0x0400);
         poke16(GUEST_INTERIOR_HEIGHTS + 2, 0xF000);
         poke16(GUEST_INTERIOR_HEIGHTS + 4, 0x0050);
     },
     [] {
         const struct render_item_vertices_interior &t = only(RENDER_ITEM_VERTICES_INTERIOR).u.vertices_interior;
         for (int s = 0; s < INTERIOR_SLOTS; s++) {
             SCOPED_TRACE(testing::Message() << "slot " << s);
             EXPECT_EQ(t.set[s], s == 253 ? 1 : 0);
             EXPECT_EQ(t.x[s], s == 253 ? 32472 + EAST : 0.0);
             EXPECT_EQ(t.z[s], s == 253 ? -572 + NORTH : 0.0);
         }
         EXPECT_EQ(t.y[0], 200 + HEIGHT);
         EXPECT_EQ(t.y[1], 1224 + HEIGHT);
         EXPECT_EQ(t.y[2], -3896 + HEIGHT);
         EXPECT_EQ(t.y[3], 280 + HEIGHT);
     }},
    {27, 0x05B218, STOP_AT_POLY_BUILDING_INTERIOR1, nullptr, [] { expect_levels(1, 1); }},
    {28, 0x05B1BE, STOP_AT_POLY_BUILDING_INTERIOR2, nullptr, [] { expect_levels(2, 2); }},
    {29, 0x05B154, STOP_AT_POLY_BUILDING_INTERIOR3, nullptr, [] { expect_levels(3, 3); }},
    {30, 0x05B0E0, STOP_AT_POLY_BUILDING_INTERIOR4, nullptr, [] { expect_levels(4, 4); }},
    {31, 0x05B2DE, STOP_AT_POLY_BUILDING_INTERIOR1to4, [] { render_capture_event(STOP_AT_POLY_BUILDING_INTERIOR3); },
     [] {
         const render_item_interior14 &f = only(RENDER_ITEM_BUILDING_INTERIOR_1TO4).u.interior14;
         expect_colour(f.red, f.green, f.blue, {10, 7, 8});
         EXPECT_EQ(f.level, 3);
         EXPECT_EQ(std::vector<int>(f.vertex, f.vertex + 4), (std::vector<int>{0x10228, 0x2033C, 0x3000, 0x55C}));
         // The level was the face's own.
         render_capture_event(STOP_AT_POLY_BUILDING_INTERIOR1to4);
         EXPECT_EQ(items().size(), 1u);
         EXPECT_EQ(captured_infos(), std::vector<std::string>{"Interior level is not set, please fix!\n"});
         clear_reports();
     }},
    {32, 0x05AFF4, STOP_AT_POLY_BUILDING_INTERIOR5, nullptr, [] { expect_levels(2, 3); }},
    {33, 0x05AF8A, STOP_AT_POLY_BUILDING_INTERIOR6, nullptr, [] { expect_levels(1, 4); }},
    {34, 0x05B0BE, STOP_AT_POLY_BUILDING_INTERIOR5to6, [] { render_capture_event(STOP_AT_POLY_BUILDING_INTERIOR6); },
     [] {
         const render_item_interior56 &f = only(RENDER_ITEM_BUILDING_INTERIOR_5TO6).u.interior56;
         expect_colour(f.red, f.green, f.blue, {10, 7, 8});
         EXPECT_EQ(f.level12, 1);
         EXPECT_EQ(f.level34, 4);
         EXPECT_EQ(f.vertex14, 0x10228);
         EXPECT_EQ(f.vertex23, 0x2033C);
     }},
    // Colour: D3's low word 0x9735, render palette entry 5 = (5, 10, 0)/15; bit 12
    // set: level 3. Then bit 11 set and bit 12 clear: level 2.
    {35, 0x05B332, STOP_AT_WALL_BUILDING, nullptr,
     [] {
         const render_item_interior56 &w = only(RENDER_ITEM_BUILDING_INTERIOR_WALL).u.interior56;
         expect_colour(w.red, w.green, w.blue, {5, 10, 0});
         EXPECT_EQ(w.level12, 3);
         EXPECT_EQ(w.level34, 1);
         EXPECT_EQ(w.vertex14, 0x114);
         EXPECT_EQ(w.vertex23, 0x10228);
         D(3) = 0x30038835;
         render_capture_event(STOP_AT_WALL_BUILDING);
         auto v = items();
         ASSERT_EQ(v.size(), 2u);
         EXPECT_EQ(v[1]->u.interior56.level12, 2);
     }},
    // Planet table: A0 = 60, slot 15, D3, D4, D5 as they are.
    {36, 0x04F462, STOP_AT_COORD_COMET, [] { A(0) = 60; },
     [] { expect_table(RENDER_ITEM_VERTICES_0, 15, 805541685, 327780, 536411660); }},
    {37, 0x04F496, STOP_AT_MATRIX_COMET, [] { A(4) = GUEST_PLANET_MATRIX; },
     [] {
         expect_nothing();
         EXPECT_EQ(motion_new.planet_rotation, 1);
     }},
    {38, 0x04F4B8, STOP_AT_POLY_COMET, nullptr,
     [] { expect_polygon(RENDER_ITEM_COMET_POLYGON, {10, 7, 8}, {8, 28, 36}); }},
    {39, 0x04F4C0, STOP_AT_POLY_COMET, nullptr,
     [] { expect_polygon(RENDER_ITEM_COMET_POLYGON, {10, 7, 8}, {8, 28, 36}); }},
    // A0 = 56: slot 14; whole D3 and D5, height 0.
    {40, 0x054634, STOP_AT_COORD_LINE_ROADS, [] { A(0) = 56; },
     [] { expect_table(RENDER_ITEM_VERTICES_0, 14, 805591685, 0, 536341660); }},
    // Street colour: render palette entry 11 = (11, 4, 2)/15.
    {41, 0x054676, STOP_AT_LINE_ROADS, nullptr, [] { expect_line(RENDER_ITEM_ROAD_LINE, {11, 4, 2}, 0x114, 0x10228); }},
    {42, 0x05469C, STOP_AT_LINE_ROADS, nullptr, [] { expect_line(RENDER_ITEM_ROAD_LINE, {11, 4, 2}, 0x114, 0x10228); }},
    {43, 0x0546B2, STOP_AT_LINE_ROADS, nullptr, [] { expect_line(RENDER_ITEM_ROAD_LINE, {11, 4, 2}, 0x114, 0x10228); }},
    {44, 0x056496, STOP_AT_LINE_ROADS_CENTER, nullptr, no_item},
    // A0 = 44: slot 11; (0x12000 - A1, 0, 0xFFFE8000 - A3) + viewer.
    {45, 0x056442, STOP_AT_COORD_POLY_ROADS,
     [] {
         A(0) = 44;
         poke32(44 + 320, 0x00012000);
         poke32(44 + 576, 0xFFFE8000);
         poke32(44 + 324, 0x11111111); // the longs beside them
         poke32(44 + 572, 0x22222222);
     },
     [] { expect_table(RENDER_ITEM_VERTICES_0, 11, 73452 + EAST, 0, -230204 + NORTH); }},
    {46, 0x05649C, STOP_AT_POLY_ROADS, nullptr,
     [] { expect_polygon(RENDER_ITEM_ROAD_POLYGON, {10, 7, 8}, {8, 28, 36}); }},
    // A0 = 536: table 2, slot 6.
    {47, 0x053CB6, STOP_AT_COORD_TAGS, [] { A(0) = 536; },
     [] { expect_table(RENDER_ITEM_VERTICES_2, 6, 23449, 69188, 61400); }},
    {48, 0x053CFA, STOP_AT_LINE_TAGS2, nullptr, [] { expect_line(RENDER_ITEM_TAG_LINE_OTHER, {11, 4, 2}, 517, 572); }},
    // The tag colour code 0x8093: predefined entry at byte 0x12, 0x0359 = (6, 11, 2)/15.
    {49, 0x053CF0, STOP_AT_POLY_TAGS2, tags_of_object,
     [] { expect_polygon(RENDER_ITEM_TAG_POLYGON_OBJECT, {6, 11, 2}, {517, 572, 520, 540, 548}); }},
    {50, 0x052BF4, STOP_AT_COORD_PLANET, [] { A(0) = 60; },
     [] { expect_table(RENDER_ITEM_VERTICES_0, 15, 805541685, 327780, 536411660); }},
    {51, 0x052C1A, STOP_AT_MATRIX_PLANET, [] { A(4) = GUEST_PLANET_MATRIX; },
     [] {
         expect_nothing();
         EXPECT_EQ(motion_new.planet_rotation, 1);
     }},
    {52, 0x052756, STOP_AT_COORD_PLANET, [] { A(0) = 4; },
     [] { expect_table(RENDER_ITEM_VERTICES_0, 1, 805541685, 327780, 536411660); }},
    {53, 0x05277C, STOP_AT_MATRIX_PLANET,
     [] {
         A(4) = 0x42C46;
         motion_new.planet_rotation = 1;
     },
     [] {
         expect_nothing();
         EXPECT_EQ(motion_new.planet_rotation, 0);
     }},
    // A0 = 24: scale words at 24 + 0x6040: shift 0x29 -> 9, mantissa 0xE600 -> 0x600
    // = 0.375; size 0.375 * 512 / 256. Back colour: render palette entry 13.
    {54, 0x052C70, STOP_AT_DRAW_PLANET,
     [] {
         A(0) = 24;
         poke16(24 + GUEST_PLANET_SCALE, 0x0029);
         poke16(24 + 0x6042, 0xE600);
     },
     [] {
         const render_item_planet &p = only(RENDER_ITEM_PLANET).u.planet;
         expect_colour(p.front_red, p.front_green, p.front_blue, {4, 10, 6});
         expect_colour(p.back_red, p.back_green, p.back_blue, {13, 2, 8});
         EXPECT_EQ(p.vertex, 24);
         EXPECT_DOUBLE_EQ(p.size, 0.75);
     }},
    {55, 0x052B36, STOP_AT_DRAW_PLANET, [] { A(0) = 116; }, no_item},
    // The comet at 116: shift 3, mantissa 0x3800 -> 0x1800 = 1.5; size 1.5 * 8 / 256.
    {56, 0x04F4E6, STOP_AT_DRAW_COMET,
     [] {
         A(0) = 116;
         poke16(116 + GUEST_PLANET_SCALE, 0x0023);
         poke16(116 + 0x6042, 0x3800);
     },
     [] {
         const render_item_planet &p = only(RENDER_ITEM_PLANET).u.planet;
         expect_colour(p.front_red, p.front_green, p.front_blue, {0, 0, 0});
         expect_colour(p.back_red, p.back_green, p.back_blue, {14, 14, 14});
         EXPECT_EQ(p.vertex, 116);
         EXPECT_DOUBLE_EQ(p.size, 0.046875);
     }},
    {57, 0x050006, STOP_AT_DRAW_STARS_SPACE, nullptr, [] { expect_stars(448, 0, 0, 0); }},
    {58, 0x04FF4C, STOP_AT_DRAW_STARS_GROUND, nullptr, [] { expect_stars(296, 0, 0, 0); }},
    {59, 0x04FE24, STOP_AT_DRAW_STARS_FLYING, [] { A(4) = 0xFFFFF000; }, [] { expect_stars(296, 1, -4096, 0); }},
    {60, 0x04FCAC, STOP_AT_DRAW_STARS_FLYING2, [] { A(4) = 0x00012345; }, [] { expect_stars(296, 1, 0x12345, 1); }},
    // D5 = 2: three records of 18 bytes from A0 + 12; colour bits 5..8 of the first
    // word, then x and y signed.
    {61, 0x050FC2, STOP_AT_DRAW_STARS_INTERSTELLAR,
     [] {
         A(0) = STARS;
         D(5) = 2;
         const uint16_t words[3][3] = {{0x807F, 0xFF9C, 0x0064}, {0x813F, 0x0140, 0xFFFF}, {0x81DF, 0x8000, 0x7FFF}};
         for (uint32_t i = 0; i < 3; i++)
             for (uint32_t w = 0; w < 3; w++)
                 poke16(STARS + 12 + 18 * i + 2 * w, words[i][w]);
         poke16(STARS + 12 + 18 * 3, 0x81FF); // a fourth record, not counted
     },
     [] {
         const render_item_interstars &s = only(RENDER_ITEM_INTERSTELLAR_STARS).u.interstars;
         EXPECT_EQ(s.count, 3);
         EXPECT_EQ(std::vector<int>(s.color, s.color + 4), (std::vector<int>{3, 9, 14, 0}));
         EXPECT_EQ(std::vector<int>(s.x, s.x + 4), (std::vector<int>{-100, 320, -32768, 0}));
         EXPECT_EQ(std::vector<int>(s.y, s.y + 4), (std::vector<int>{100, -1, 32767, 0}));
     }},
    {62, 0x050BF4, STOP_AT_DRAW_SUN_INTERSTELLAR, nullptr, [] { only(RENDER_ITEM_INTERSTELLAR_SUN); }},
    {63, 0x050BB8, STOP_AT_CLEAR_SCREEN3, nullptr, [] { expect_sky(-1, M_PI / 2); }},
    // A0 = 48: slot 12; (3 * 65536 + A1, 0, 0xFFF0 * 65536 + A3) + viewer.
    {64, 0x0563B8, STOP_AT_COORD_ISLANDS, [] { A(0) = 48; },
     [] { expect_table(RENDER_ITEM_VERTICES_0, 12, 196884 + EAST, 0, -916676 + NORTH); }},
    // Island corners from A0 + 2: 0xF4 skipped, a zero taken while none is stored,
    // 16, 0xFF skipped, 44, then the zero ends it.
    {65, 0x056416, STOP_AT_POLY_ISLANDS,
     [] {
         const uint8_t corners[] = {0xF4, 0x00, 0x10, 0xFF, 0x2C, 0x00, 0x30};
         for (uint32_t i = 0; i < sizeof corners; i++)
             poke8(LIST + 2 + i, corners[i]);
     },
     [] { expect_polygon(RENDER_ITEM_ISLAND_POLYGON, {10, 7, 8}, {0, 16, 44}); }},
    {66, 0x056410, STOP_AT_LINE_ISLANDS, nullptr, no_item, 0, "line island\n"},
    {67, 0x0511FE, STOP_AT_DRAW_SIGHTS, nullptr, [] { only(RENDER_ITEM_SIGHTS); }},
    {68, 0x05351A, STOP_AT_COORD_EXPLOSION, nullptr, expect_explosion_position},
    // D1 0x00030C00: mantissa 0xC00 = 0.75, exponent 3: size 6.
    {69, 0x05356C, STOP_AT_DRAW_EXPLOSION, explosion_at_11_22_33, [] { expect_explosion(6.0); }},
    {70, 0x04C514, STOP_AT_COORD_EXPLOSION, nullptr, expect_explosion_position},
    // D1 0xFFFEFA00: mantissa 0x1A00 = 1.625, exponent -2: 1.625 * 64 / 256.
    {71, 0x04C6F0, STOP_AT_DRAW_EXPLOSION,
     [] {
         explosion_at_11_22_33();
         D(1) = 0xFFFEFA00;
     },
     [] { expect_explosion(0.40625); }},
    {72, 0x052C42, STOP_AT_PATCH_RENDER, nullptr, no_item, 0x052C4C},
    {73, 0x0528C4, STOP_AT_PATCH_RENDER, nullptr, no_item, 0x0528CE},
    {74, 0x045806, STOP_AT_PATCH_RENDER, nullptr, no_item, 0x045804},
    {75, 0x053276, STOP_AT_PATCH_RENDER, nullptr, no_item, 0x053278},
    {76, 0x059622, STOP_AT_PATCH_VR, nullptr, no_item},
    {77, 0x0597CA, STOP_AT_PATCH_VR, nullptr, no_item},
    {78, 0x0597F2, STOP_AT_PATCH_VR, nullptr, no_item},
    {79, 0x059944, STOP_AT_PATCH_VR, nullptr, no_item},
    {80, 0x058EA8, STOP_AT_PATCH_VR, nullptr, no_item},
    {81, 0x058060, STOP_AT_PATCH_VR, nullptr, no_item},
    {82, 0x058918, STOP_AT_PATCH_VR, nullptr, no_item},
    // Events the capture knows that the game's table has no row for.
    {-1, 0x050000, STOP_AT_INFO_OBJECT_FIX, nullptr,
     [] {
         const render_item_info &i = only(RENDER_ITEM_OBJECT_INFO).u.info;
         EXPECT_EQ(i.moving, 0);
         EXPECT_EQ(i.id, 0);
         EXPECT_EQ(i.east, 0);
         EXPECT_EQ(i.height, 0);
         EXPECT_EQ(i.north, 0);
     }},
    {-1, 0x050000, STOP_AT_POLY_OBJECT_V3, nullptr,
     [] { expect_polygon(RENDER_ITEM_OBJECT_POLYGON, {4, 10, 6}, {5, 60, 8, 28, 36}); }},
    // A0 = 540: table 2, slot 7; (-26827 + 2 * 276, 100 + 2 * 66088, -500 + 2 * 131900)
    // at half scale + viewer.
    {-1, 0x050000, STOP_AT_COORD_TAGS2, [] { A(0) = 540; },
     [] { expect_table(RENDER_ITEM_VERTICES_2, 7, 36862.5, 69138, 61650); }},
    {-1, 0x050000, STOP_AT_LINE_TAGS1, tags_of_object,
     [] { expect_line(RENDER_ITEM_TAG_LINE_OBJECT, {4, 10, 6}, 517, 572); }},
    {-1, 0x050000, STOP_AT_POLY_TAGS1, nullptr,
     [] { expect_polygon(RENDER_ITEM_TAG_POLYGON_OTHER, {4, 10, 6}, {517, 572, 520, 540, 548}); }},
    {-1, 0x050000, STOP_AT_POLY_UKN2, nullptr, no_item, 0, "poly ukn2\n"},
    {-1, 0x050000, STOP_AT_PATCH_RENDER, nullptr, no_item}, // a PC of no patch row
};
// clang-format on

struct StopTable : testing::TestWithParam<stop_case> {
    void SetUp() override
    {
        attach_bare_guest();
        fill_guest();
        base_registers();
        capture_reports();
        reset_render_capture();
        motion_new = motion{};
        start();
    }
    void TearDown() override
    {
        reset_render_capture();
        release_reports();
        detach_bare_guest();
    }
};

TEST_P(StopTable, RecordCapturesWhatTheGameLeftThere)
{
    const stop_case &c = GetParam();
    if (c.record >= 0) {
        EXPECT_EQ(vantor_stop_at[c.record].pc, c.pc);
        EXPECT_EQ(vantor_stop_at[c.record].event, c.event);
    }
    if (c.setup)
        c.setup();
    clear_reports();
    m68ki_cpu.pc = c.pc;
    testing::internal::CaptureStdout();
    render_capture_event(c.event);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(m68ki_cpu.pc, c.pc_after ? c.pc_after : c.pc);
    EXPECT_EQ(out, c.out);
    c.expect();
    EXPECT_EQ(captured_infos(), std::vector<std::string>{});
}

std::string case_name(const testing::TestParamInfo<stop_case> &info)
{
    const stop_case &c = info.param;
    char name[48];
    if (c.record >= 0)
        snprintf(name, sizeof name, "record_%02d_event_%d", c.record, c.event);
    else
        snprintf(name, sizeof name, "no_record_%zu_event_%d", info.index, c.event);
    return name;
}

INSTANTIATE_TEST_SUITE_P(Records, StopTable, testing::ValuesIn(cases), case_name);

// The table above holds every record of the game's table, in its order.
TEST(StopTableCases, EveryRecordHasItsCase)
{
    int record = 0;
    for (const stop_case &c : cases) {
        if (c.record >= 0) {
            EXPECT_EQ(c.record, record++);
        }
    }
    EXPECT_EQ(record, VANTOR_STOP_RECORDS);
    EXPECT_EQ(vantor_stop_at[VANTOR_STOP_RECORDS].event, STOP_AT_END);
}

} // namespace
