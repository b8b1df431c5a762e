// Render capture: items recorded from registers and guest memory at stop events.
#include "libcpu/execute.h"
#include "guest_map.h"
#include "libcpu/m68k.h"
#include "vantor/render.h"
#include "vantor/vantor.h"
#include "support/bare_guest.h"
#include "support/guest_ram.h"
#include "support/reports.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Sets registers and guest memory by hand, fires single stop events and checks the items the
// capture adds to its list. Before each test the fixture places three palettes, points the guest
// at them, sets a viewer position and opens a frame. A test then loads D and A registers, and a
// list at LIST where the event needs one, and reads the result through items(). Refused input
// shows up as text in captured_infos().
enum : uint32_t {
    RENDER_PALETTE = 0x1000,
    PREDEFINED_PALETTE = 0x1100,
    VIEW_PALETTE = 0x1200,
    LIST = 0x2000,
};

uint32_t &D(int n) { return m68ki_cpu.dar[n]; }
uint32_t &A(int n) { return m68ki_cpu.dar[8 + n]; }

std::vector<render_item *> items()
{
    std::vector<render_item *> v;
    for (render_item *i = render_list_new; i; i = i->next)
        v.push_back(i);
    return v;
}

struct Capture : testing::Test {
    void SetUp() override
    {
        attach_bare_guest();
        poke32(GUEST_PALETTE_RENDER_PTR, RENDER_PALETTE);
        poke32(GUEST_PALETTE_PREDEFINED_PTR, PREDEFINED_PALETTE);
        poke32(GUEST_PALETTE_VIEW_PTR, VIEW_PALETTE);
        for (int i = 0; i < 16; i++)
            poke16(RENDER_PALETTE + 2 * i, (uint16_t)(i * 0x111)); // grey ramp
        poke32(GUEST_VIEWER_EAST, 1000);                           // east
        poke32(GUEST_VIEWER_HEIGHT, 200);                          // height
        poke32(GUEST_VIEWER_NORTH, -3000);                         // north
        for (uint32_t &r : m68ki_cpu.dar)
            r = 0;
        capture_reports();
        reset_render_capture();
        start();
    }
    void TearDown() override
    {
        reset_render_capture();
        release_reports();
        detach_bare_guest();
    }
    static void start() { render_capture_start(80.0, 1, 1, 1, 0, 0, 0); }
    // The vertex is a byte offset in steps of four, so 4 means entry 1. The casts through uint16_t
    // leave the upper halves of D3 to D5 zero for a negative value too: -1 becomes 0x0000FFFF.
    static void coord_object(int vertex, int16_t x, int16_t y, int16_t z)
    {
        A(0) = (uint32_t)vertex;
        D(3) = (uint16_t)x;
        D(4) = (uint16_t)y;
        D(5) = (uint16_t)z;
        A(1) = A(2) = A(3) = 0;
        render_capture_event(STOP_AT_COORD_OBJECT);
    }
};

TEST_F(Capture, CoordinatesFillOneTableUntilAnotherItemThenACopyBegins)
{
    coord_object(4, 10, 20, 30);
    coord_object(8, 11, 21, 31);
    pokes(LIST, {0x00, 0x20, 4, 8, 0});
    A(0) = LIST;
    render_capture_event(STOP_AT_POLY_OBJECT_V2);
    // The polygon now stands after the first table, so this coordinate must not alter that table.
    // A new one starts with the old entries and gets entry 3 added.
    coord_object(12, 1, 2, 3);
    auto v = items();
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0]->type, RENDER_ITEM_VERTICES_0);
    EXPECT_EQ(v[1]->type, RENDER_ITEM_OBJECT_POLYGON);
    EXPECT_EQ(v[2]->type, RENDER_ITEM_VERTICES_0);
    const render_item_vertices &second = v[2]->u.vertices;
    EXPECT_EQ(second.x[1], 10 + 1000);
    EXPECT_EQ(second.y[2], 21 + 200);
    EXPECT_EQ(second.z[2], 31 - 3000);
    EXPECT_EQ(second.x[3], 1 + 1000);
    EXPECT_EQ(v[0]->u.vertices.x[3], 0); // the first table is not changed
    EXPECT_EQ(render_item_vertices_0, v[2]);
    const render_item_polygon &p = v[1]->u.polygon;
    EXPECT_EQ(p.vertices, 2);
    EXPECT_EQ(p.vertex[0], 4);
    EXPECT_EQ(p.vertex[1], 8);
}

TEST_F(Capture, VertexNumbersRouteToTheirTableOrAreReported)
{
    // 256 is entry 0 of the second table and 508 its last, (508 - 256) / 4 = 63. With no other
    // item between them, both go into one table.
    A(0) = 256;
    D(3) = 5;
    render_capture_event(STOP_AT_COORD_BUILDING_EXTERIOR);
    A(0) = 508;
    render_capture_event(STOP_AT_COORD_BUILDING_EXTERIOR);
    auto v = items();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0]->type, RENDER_ITEM_VERTICES_1);
    EXPECT_EQ(v[0]->u.vertices.x[0], 1005);
    EXPECT_EQ(v[0]->u.vertices.x[63], 1005);
    A(0) = 768;
    render_capture_event(STOP_AT_COORD_BUILDING_EXTERIOR);
    A(0) = 6;
    render_capture_event(STOP_AT_COORD_BUILDING_EXTERIOR);
    ASSERT_EQ(captured_infos().size(), 2u);
    EXPECT_EQ(captured_infos()[0], "Vertex 768 exceeds maximum vertex number, please fix!\n");
    EXPECT_EQ(captured_infos()[1], "Vertex 6 is not a multiple of four!\n");
    EXPECT_EQ(items().size(), 1u);
}

TEST_F(Capture, RoadsLieOnTheGroundAndBeaconsWrapAtTwoPowerTwentyEight)
{
    A(0) = 4;
    D(3) = 7;
    D(5) = 9;
    // D4 is zero here, so adding the viewer's height would give 200. The expected y of 0 shows
    // that roads ignore it, while x still gets the viewer's east: 7 + 1000.
    render_capture_event(STOP_AT_COORD_LINE_ROADS);
    D(3) = 0x0FFFFFFF;
    D(4) = 0x10000005; // bit 28 and above are dropped
    D(5) = 0x08000000; // bit 27 is the sign
    // A0 is still 4, yet the beacon is expected in entry 0. Its values are 28-bit signed:
    // 0x0FFFFFFF is -1, 0x10000005 is 5 and 0x08000000 is -134217728, each before the viewer
    // position is added.
    render_capture_event(STOP_AT_COORD_BEACON);
    const render_item_vertices &t = items()[0]->u.vertices;
    EXPECT_EQ(t.y[1], 0);
    EXPECT_EQ(t.x[1], 1007);
    EXPECT_EQ(t.x[0], -1 + 1000);
    EXPECT_EQ(t.y[0], 5 + 200);
    EXPECT_EQ(t.z[0], -0x08000000 - 3000);
}

TEST_F(Capture, EachInteriorFaceNeedsItsOwnLevelEvent)
{
    poke16(LIST, 0x8003);
    A(0) = LIST;
    A(2) = 4, A(3) = 8, A(4) = 12, A(5) = 16;
    render_capture_event(STOP_AT_POLY_BUILDING_INTERIOR1to4);
    EXPECT_EQ(items().size(), 0u);
    render_capture_event(STOP_AT_POLY_BUILDING_INTERIOR6);
    // The first face uses up the level set just before, so the second, identical event adds no
    // item and causes the second report.
    render_capture_event(STOP_AT_POLY_BUILDING_INTERIOR5to6);
    render_capture_event(STOP_AT_POLY_BUILDING_INTERIOR5to6);
    auto v = items();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0]->type, RENDER_ITEM_BUILDING_INTERIOR_5TO6);
    EXPECT_EQ(v[0]->u.interior56.level12, 1);
    EXPECT_EQ(v[0]->u.interior56.level34, 4);
    EXPECT_EQ(v[0]->u.interior56.vertex14, 4);
    EXPECT_EQ(v[0]->u.interior56.vertex23, 8);
    EXPECT_DOUBLE_EQ(v[0]->u.interior56.red, 3 * 1 / 15.0);
    ASSERT_EQ(captured_infos().size(), 2u);
    EXPECT_EQ(captured_infos()[0], "Interior level is not set, please fix!\n");
}

TEST_F(Capture, CornerListsAndIslandLists)
{
    // The zero that ends a list is looked for only after the first corner, so this one gives
    // corners 0, 4 and 8 instead of none.
    pokes(LIST, {0x00, 0x00, 0, 4, 8, 0});
    A(0) = LIST;
    render_capture_event(STOP_AT_POLY_ROADS); // a first corner 0 is taken
    // The byte 250 yields no corner. The zero after it counts as the first corner and is kept,
    // which leaves 0 and 8.
    pokes(LIST + 0x10, {0x00, 0x00, 250, 0, 8, 0});
    A(0) = LIST + 0x10;
    render_capture_event(STOP_AT_POLY_ISLANDS);
    // The first two bytes serve as the colour, leaving 18 corners without a terminator. Only 16
    // are kept, and tag corners are expected with 512 added: 4 becomes 516.
    std::vector<uint8_t> long_list(20, 4);
    for (size_t i = 0; i < long_list.size(); i++)
        poke8(LIST + 0x40 + i, long_list[i]);
    A(0) = LIST + 0x40;
    render_capture_event(STOP_AT_POLY_TAGS1);
    auto v = items();
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0]->u.polygon.vertices, 3);
    EXPECT_EQ(v[0]->u.polygon.vertex[0], 0);
    EXPECT_EQ(v[1]->u.polygon.vertices, 2);
    EXPECT_EQ(v[1]->u.polygon.vertex[0], 0);
    EXPECT_EQ(v[1]->u.polygon.vertex[1], 8);
    EXPECT_EQ(v[2]->type, RENDER_ITEM_TAG_POLYGON_OTHER);
    EXPECT_EQ(v[2]->u.polygon.vertices, 16);
    EXPECT_EQ(v[2]->u.polygon.vertex[15], 4 + 512);
}

TEST_F(Capture, ExplosionParticlesSizesAndTheirLimit)
{
    poke16(VIEW_PALETTE + 26, 0x0F00);
    D(3) = 1, D(4) = 2, D(5) = 3;
    render_capture_event(STOP_AT_COORD_EXPLOSION);
    // The expected size is 2 to the power of the signed upper word minus one: 11 gives 1024, 1
    // gives 1 and -1 gives 0.25. The lower word does not scale it, but an all-zero value gives 0
    // rather than 0.5.
    const uint32_t sizes[] = {0x000B0123, 0x00010800, 0xFFFF0800, 0x00000000};
    const double expected[] = {1024.0, 1.0, 0.25, 0.0};
    // One event more than the 256 particles an item holds; the last is dropped without opening a
    // second item.
    for (int i = 0; i < 257; i++) {
        D(1) = sizes[i % 4];
        render_capture_event(STOP_AT_DRAW_EXPLOSION);
    }
    auto v = items();
    ASSERT_EQ(v.size(), 1u);
    const render_item_explosion &e = v[0]->u.explosion;
    EXPECT_EQ(e.count, 256);
    for (int i = 0; i < 4; i++)
        EXPECT_DOUBLE_EQ(e.size[i], expected[i]) << i;
    EXPECT_EQ(e.z[255], 3);
    EXPECT_DOUBLE_EQ(e.red, 1.0); // entry 13 shifted right by one: a direct code
    EXPECT_DOUBLE_EQ(e.green, 0.0);
}

TEST_F(Capture, InterstellarStarCountLimits)
{
    A(0) = LIST;
    poke16(LIST + 12, 5 << 5);
    poke16(LIST + 14, (uint16_t)-7);
    poke16(LIST + 16, 33);
    // D5 holds the star count minus one: 80 would mean 81 stars and is refused, -1 means none and
    // 0 means one. The refused event still adds its item, with a count of 0.
    D(5) = 80;
    render_capture_event(STOP_AT_DRAW_STARS_INTERSTELLAR);
    D(5) = 0xFFFFFFFF;
    render_capture_event(STOP_AT_DRAW_STARS_INTERSTELLAR);
    D(5) = 0;
    render_capture_event(STOP_AT_DRAW_STARS_INTERSTELLAR);
    auto v = items();
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0]->u.interstars.count, 0);
    ASSERT_EQ(captured_infos().size(), 1u);
    EXPECT_EQ(captured_infos()[0], "Expecting maximum of 80 stars here, plese fix!\n");
    EXPECT_EQ(v[1]->u.interstars.count, 0);
    EXPECT_EQ(v[2]->u.interstars.count, 1);
    EXPECT_EQ(v[2]->u.interstars.color[0], 5);
    EXPECT_EQ(v[2]->u.interstars.x[0], -7);
    EXPECT_EQ(v[2]->u.interstars.y[0], 33);
    EXPECT_EQ(render_capture_is_interstellar(), 1);
}

TEST_F(Capture, PlanetAtVertex116IsSkippedButTheCometIsNot)
{
    A(0) = 116;
    render_capture_event(STOP_AT_DRAW_PLANET);
    EXPECT_EQ(items().size(), 0u);
    render_capture_event(STOP_AT_DRAW_COMET);
    ASSERT_EQ(items().size(), 1u);
    EXPECT_DOUBLE_EQ(items()[0]->u.planet.back_red, 14 / 15.0);
    A(0) = 8;
    // The scale is read at a fixed base plus the vertex number. Mantissa 0.5 and exponent 12 give
    // 0.5 * 4096 / 256 = 8.
    poke16(8 + GUEST_PLANET_SCALE, 12);        // exponent
    poke16(8 + GUEST_PLANET_SCALE + 2, 0x800); // mantissa 0.5
    D(0) = 0x8002;
    render_capture_event(STOP_AT_DRAW_PLANET);
    const render_item_planet &p = items()[1]->u.planet;
    EXPECT_DOUBLE_EQ(p.size, 0.5 * 4096 / 256);
    EXPECT_DOUBLE_EQ(p.front_red, 2 / 15.0);
    EXPECT_EQ(p.vertex, 8);
}

TEST_F(Capture, ColourCodes)
{
    poke16(PREDEFINED_PALETTE + 4, 0x0100); // a direct red
    poke16(PREDEFINED_PALETTE + 6, 0x8086); // refers to itself
    // A colour digit is doubled and divided by 15, so 7 gives 14/15. 0x8008 reads byte offset 8 of
    // the render palette, 0x0444, giving 8/15. 0x8084 reaches the direct code 0x0100 at predefined
    // offset 4, giving red 2/15.
    struct {
        uint16_t code;
        double r, g, b;
    } cases[] = {
        {0x0777, 14 / 15.0, 14 / 15.0, 14 / 15.0},
        {0x0000, 0, 0, 0},
        {0x8008, 8 / 15.0, 8 / 15.0, 8 / 15.0},
        {0x8018, 8 / 15.0, 8 / 15.0, 8 / 15.0},
        {0x8084, 2 / 15.0, 0, 0},
    };
    for (auto &c : cases) {
        // Starting at -1 reveals a component that gamecolor2gl leaves unwritten, which a start at
        // 0 would hide for black.
        double r = -1, g = -1, b = -1;
        gamecolor2gl(&r, &g, &b, c.code);
        EXPECT_DOUBLE_EQ(r, c.r) << std::hex << c.code;
        EXPECT_DOUBLE_EQ(g, c.g) << std::hex << c.code;
        EXPECT_DOUBLE_EQ(b, c.b) << std::hex << c.code;
    }
    double r = 0.25, g = 0.5, b = 0.75;
    // The entry at offset 6 leads back to itself, so the lookup gives up with a report and leaves
    // the outputs as they were.
    gamecolor2gl(&r, &g, &b, 0x8086);
    EXPECT_EQ(r, 0.25);
    EXPECT_EQ(b, 0.75);
    ASSERT_EQ(captured_infos().size(), 1u);
    EXPECT_EQ(captured_infos()[0], "Color lookup from pre-defined palette is nesting too much, please fix!\n");
}

TEST_F(Capture, AnEmptyFrameKeepsThePreviousListAndAtMostTwoFramesLive)
{
    render_capture_event(STOP_AT_CLEAR_SCREEN1);
    render_capture_event(STOP_AT_DRAW_GROUND);
    render_capture_stop();
    render_item *shown = render_list_new;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->u.sky.red, 8 / 15.0);
    EXPECT_EQ(render_capture_ground_index(), 16);
    start();
    render_capture_stop(); // nothing drawn
    EXPECT_EQ(render_list_new, shown);
    EXPECT_EQ(render_list_old, nullptr);
    // If old frames were not released, 50 rounds of 300 items would leave 15000 alive. Two frames
    // of 300 make the limit of 600.
    for (int frame = 0; frame < 50; frame++) {
        start();
        for (int i = 0; i < 300; i++)
            render_capture_event(STOP_AT_DRAW_SIGHTS);
        render_capture_stop();
        EXPECT_LE(render_items_alive(), 600);
    }
}

} // namespace
