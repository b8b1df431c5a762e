// The demo guest's scenes through the capture on our core: every stop record reached,
// and each scene's captured list holding what the demo's own scene data says it draws.
#include "demo_tour.h"
#include "guest_map.h"
#include "world.h"

#include "libcpu/m68k.h"
#include "vantor/render.h"
#include "support/reports.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

using counts = std::array<int, RENDER_ITEM_TYPES>;

counts count_items(const render_item *list)
{
    counts c{};
    for (const render_item *i = list; i; i = i->next)
        c[i->type]++;
    return c;
}

int faces(std::initializer_list<const world_shape *> shapes)
{
    int n = 0;
    for (const world_shape *s : shapes)
        n += s->face_count;
    return n;
}
int lines(std::initializer_list<const world_shape *> shapes)
{
    int n = 0;
    for (const world_shape *s : shapes)
        n += s->line_count;
    return n;
}

// What each scene draws, from the scene data; the vertex tables are left out (their
// number follows from the order of the drawing).
counts expected(int scene, bool over_zenith)
{
    // All types start at zero, so an item type that a scene does not name below counts as a
    // mismatch when it turns up.
    counts c{};
    int planets = 0;
    for (const world_sky_body &b : world_sky)
        planets += b.vertex != 116; // the capture leaves that vertex's planet out
    switch (scene) {
    case SCENE3D_SURFACE:
        c[RENDER_ITEM_SKY] = 1;
        c[RENDER_ITEM_GROUND] = 1;
        c[RENDER_ITEM_STARS] = 1;
        c[RENDER_ITEM_PLANET] = planets + 1; // and the comet's head
        c[RENDER_ITEM_COMET_POLYGON] = WORLD_COMET_POLYGONS;
        c[RENDER_ITEM_ISLAND_POLYGON] = WORLD_ISLANDS;
        c[RENDER_ITEM_ROAD_POLYGON] = WORLD_ROAD_POLYGONS;
        c[RENDER_ITEM_ROAD_LINE] = WORLD_STREET_LINES;
        c[RENDER_ITEM_BUILDING_EXTERIOR_POLYGON] = faces({world_buildings[0].shape, world_buildings[1].shape});
        c[RENDER_ITEM_BUILDING_EXTERIOR_LINE] = lines({world_buildings[0].shape, world_buildings[1].shape});
        c[RENDER_ITEM_OBJECT_INFO] = WORLD_MOVING;
        c[RENDER_ITEM_OBJECT_POLYGON] =
            faces({world_fixed[0].shape, world_fixed[1].shape, &world_drone, &world_rover});
        c[RENDER_ITEM_OBJECT_LINE] =
            lines({world_fixed[0].shape, world_fixed[1].shape, &world_drone, &world_rover});
        c[RENDER_ITEM_TAG_POLYGON_OBJECT] = world_flag.face_count;
        c[RENDER_ITEM_TAG_LINE_OBJECT] = world_flag.line_count;
        c[RENDER_ITEM_TAG_POLYGON_OTHER] = world_signpost.shape->face_count;
        c[RENDER_ITEM_TAG_LINE_OTHER] = world_signpost.shape->line_count;
        c[RENDER_ITEM_BEACON_POINT] = 1;
        c[RENDER_ITEM_SIGHTS] = 1;
        c[RENDER_ITEM_EXPLOSION] = 1;
        break;
    case SCENE3D_INTERIOR:
        c[RENDER_ITEM_SKY] = 1;
        c[RENDER_ITEM_BUILDING_INTERIOR_1TO4] = HALL_FLATS;
        c[RENDER_ITEM_BUILDING_INTERIOR_5TO6] = HALL_SIDES;
        c[RENDER_ITEM_BUILDING_INTERIOR_WALL] = HALL_WALLS;
        break;
    case SCENE3D_FLYING:
        c[RENDER_ITEM_SKY] = 1;
        // The caller sets over_zenith when the view has pitched past a quarter turn; the flying
        // scene then holds two star items instead of one.
        c[RENDER_ITEM_STARS] = over_zenith ? 2 : 1;
        c[RENDER_ITEM_PLANET] = planets;
        c[RENDER_ITEM_GROUND] = 1;
        c[RENDER_ITEM_ISLAND_POLYGON] = WORLD_ISLANDS;
        break;
    case SCENE3D_SPACE:
        c[RENDER_ITEM_SKY] = 1;
        c[RENDER_ITEM_STARS] = 1;
        c[RENDER_ITEM_PLANET] = planets;
        break;
    case SCENE3D_INTERSTELLAR:
        c[RENDER_ITEM_SKY] = 1;
        c[RENDER_ITEM_INTERSTELLAR_SUN] = 1;
        c[RENDER_ITEM_INTERSTELLAR_STARS] = 1;
        break;
    default:
        break;
    }
    return c;
}

const render_item *first(render_item_type type)
{
    for (const render_item *i = render_list_new; i; i = i->next)
        if (i->type == type)
            return i;
    return nullptr;
}

// Running totals for one tour. check_frame gets them through the user pointer on each call and the
// test reads them after the run, so the object must outlive demo_tour_run. The sentinels -1 and
// NAN mean that no earlier frame exists to compare with.
struct observed {
    std::map<int, int> frames;     // checked frames per scene
    std::map<int, int> mismatches; // frames whose counts were off, per scene
    std::string first_mismatch;
    int over_zenith_frames = 0;
    int previous_scene = -1;
    // the town: moving objects and the explosion between frames
    std::map<int, std::pair<int32_t, int32_t>> object_at; // id -> east, north last frame
    int object_moves = 0, object_frames = 0;
    double last_spread = -1;
    int spread_growing = 0, spread_frames = 0;
    int planet_frame_in_town = 0, planet_frame_in_space = 0, far_road_points = 0;
    // the hall: the door's corner
    double door_east = NAN;
    int door_moves = 0, door_jump = 0;
};

std::string describe(int scene, const counts &got, const counts &want)
{
    std::string s = "scene " + std::to_string(scene) + ":";
    for (int t = 0; t < RENDER_ITEM_TYPES; t++)
        if (got[t] != want[t])
            s += " type " + std::to_string(t) + " " + std::to_string(got[t]) + " (expected " +
                 std::to_string(want[t]) + ")";
    return s;
}

// Called by the tour for its frames. It compares the captured item counts with expected(), then
// gathers movement figures that only make sense across frames. A failed ASSERT leaves just this
// call and does not itself stop the tour.
void check_frame(int scene, const demo_tour_frame_result &frame, void *user)
{
    observed &o = *static_cast<observed *>(user);
    // The scene is stored before the early return, so the second frame of a scene is already
    // settled. Frames that ended at an event other than STOP_AT_WAIT_VBL are not compared.
    bool settled = scene == o.previous_scene; // the first frame of a scene may show the last
    o.previous_scene = scene;
    if (!settled || scene == 0 || frame.event != STOP_AT_WAIT_VBL)
        return;
    // Distance of the pitch from 511, wrapped into -512 to 511 so that it holds across the step
    // from 1023 to 0: pitch 0 gives -511 and pitch 800 gives 289. Beyond 256, a quarter of the
    // 1024 steps, the view counts as over the zenith.
    int d = ((demo_tour_word(GUEST_VIEW_PITCH) - 511 + 512) & 1023) - 512;
    bool over = d < -256 || d > 256;
    counts got = count_items(render_list_new), want = expected(scene, over);
    for (int t :
         {RENDER_ITEM_VERTICES_0, RENDER_ITEM_VERTICES_1, RENDER_ITEM_VERTICES_2, RENDER_ITEM_VERTICES_INTERIOR})
        got[t] = 0;
    want[RENDER_ITEM_VERTICES_0] = want[RENDER_ITEM_VERTICES_1] = want[RENDER_ITEM_VERTICES_2] = 0;
    o.frames[scene]++;
    if (got != want) {
        if (o.first_mismatch.empty())
            o.first_mismatch = describe(scene, got, want);
        o.mismatches[scene]++;
    }
    if (scene == SCENE3D_FLYING && over)
        o.over_zenith_frames++;
    if (scene == SCENE3D_SURFACE) {
        o.planet_frame_in_town += motion_new.planet_rotation;
        for (const render_item *i = render_list_new; i; i = i->next) {
            if (i->type == RENDER_ITEM_OBJECT_INFO) {
                auto at = std::make_pair(i->u.info.east, i->u.info.north);
                // An object seen for the first time has no earlier position and is only stored.
                // After that, each sighting counts in object_frames, and also in object_moves if
                // east or north changed.
                auto seen = o.object_at.find(i->u.info.id);
                if (seen != o.object_at.end()) {
                    o.object_frames++;
                    o.object_moves += seen->second != at;
                }
                o.object_at[i->u.info.id] = at;
            }
            // Corner numbers go up in fours, so 240 is entry 60. The test expects one such corner
            // per checked surface frame.
            if (i->type == RENDER_ITEM_ROAD_POLYGON)
                for (int k = 0; k < i->u.polygon.vertices; k++)
                    o.far_road_points += i->u.polygon.vertex[k] >= 240;
        }
        if (const render_item *e = first(RENDER_ITEM_EXPLOSION)) {
            const render_item_explosion &x = e->u.explosion;
            EXPECT_EQ(x.count, WORLD_BLAST_PARTICLES);
            // Distances are measured from particle 0, so a shift of the whole cloud cancels out
            // and the sum changes only when particles move relative to each other.
            double spread = 0;
            for (int k = 1; k < x.count; k++)
                spread += std::fabs((double)x.x[k] - x.x[0]) + std::fabs((double)x.y[k] - x.y[0]) +
                          std::fabs((double)x.z[k] - x.z[0]);
            if (o.last_spread >= 0) {
                o.spread_frames++;
                o.spread_growing += spread > o.last_spread;
            }
            o.last_spread = spread;
        }
    } else {
        // Leaving the surface scene forgets the spread, so that a later visit is not compared with
        // the explosion of the last one.
        o.last_spread = -1;
    }
    if (scene == SCENE3D_SPACE)
        o.planet_frame_in_space += motion_new.planet_rotation;
    if (scene == SCENE3D_INTERIOR) {
        const render_item *table = first(RENDER_ITEM_VERTICES_INTERIOR);
        ASSERT_NE(table, nullptr);
        double east = table->u.vertices_interior.x[HALL_DOOR_LEFT];
        // NaN is unequal to any number, so without the isnan test the first checked frame in the
        // hall would count as a move.
        if (!std::isnan(o.door_east) && east != o.door_east) {
            o.door_moves++;
            o.door_jump += std::fabs(east - o.door_east) > 100; // the blend takes small steps only
        }
        o.door_east = east;
    }
    if (scene == SCENE3D_INTERSTELLAR) {
        const render_item *stars = first(RENDER_ITEM_INTERSTELLAR_STARS);
        ASSERT_NE(stars, nullptr);
        EXPECT_EQ(stars->u.interstars.count, WORLD_WARP_STARS);
    }
}

struct DemoScenes : testing::Test {
    void SetUp() override
    {
        // Reports are captured first so that those made during demo_tour_init are kept too. If the
        // init fails, the test body is skipped but TearDown still runs.
        capture_reports();
        ASSERT_EQ(demo_tour_init(), 0);
    }
    void TearDown() override
    {
        demo_tour_exit();
        release_reports();
    }
};

TEST_F(DemoScenes, EveryStopRecordIsReachedAndEachSceneDrawsItsData)
{
    observed o;
    ASSERT_EQ(demo_tour_run(1, check_frame, &o), 0)
        << (captured_reports().empty() ? "" : captured_reports().front().text);
    const long *c = demo_tour_counts();
    int reached = 0;
    for (int i = 0; i < VANTOR_STOP_RECORDS; i++) {
        EXPECT_GT(c[i], 0) << "record " << i << " at 0x" << std::hex << vantor_stop_at[i].pc;
        reached += c[i] > 0;
    }
    EXPECT_EQ(reached, VANTOR_STOP_RECORDS);

    // Relies on the scene constants from surface to interstellar being consecutive. first_mismatch
    // belongs to the whole tour, so its text may describe another scene than the one that failed.
    for (int scene = SCENE3D_SURFACE; scene <= SCENE3D_INTERSTELLAR; scene++) {
        EXPECT_GE(o.frames[scene], 10) << "scene " << scene;
        EXPECT_EQ(o.mismatches[scene], 0) << o.first_mismatch;
    }
    EXPECT_GT(o.over_zenith_frames, 0) << "the loops go over the zenith";
    EXPECT_EQ(o.planet_frame_in_town, o.frames[SCENE3D_SURFACE]) << "the town's sky turns with the planet";
    EXPECT_EQ(o.planet_frame_in_space, 0) << "space's sky does not";
    EXPECT_EQ(o.far_road_points, o.frames[SCENE3D_SURFACE]) << "one far point a frame";
    EXPECT_EQ(o.object_moves, o.object_frames) << "moving objects move every frame";
    // Strictly more than three quarters must grow: of 40 compared frames, at least 31. Having no
    // compared frames fails as well.
    EXPECT_GT(o.spread_growing, o.spread_frames * 3 / 4) << "the particles fly apart";
    EXPECT_GT(o.door_moves, 2) << "the door slides";
    EXPECT_EQ(o.door_jump, 0);
    for (const report &r : captured_reports())
        EXPECT_EQ(r.is_error, 0) << r.text;
    // The capture's own complaints arrive as infos, not errors, so the loop above would miss them;
    // they are found by their wording.
    for (const report &r : captured_reports())
        EXPECT_EQ(r.text.find("please fix"), std::string::npos) << r.text;
}

// The scenes' colours are of all three kinds, and the predefined palette has chains.
TEST_F(DemoScenes, SceneColoursUseDirectPaletteAndPredefinedCodes)
{
    for (int i = 0; i < 20; i++)
        demo_tour_frame(1);
    std::vector<uint16_t> codes;
    // Walks packed faces: a big-endian colour word if colour_word is set, then corner numbers up
    // to a zero byte. The last step skips that zero. A corner numbered 0 would be taken for the
    // end.
    auto add_faces = [&](const world_shape *s, bool colour_word) {
        const uint8_t *f = s->faces;
        for (int k = 0; k < s->face_count; k++) {
            if (colour_word)
                codes.push_back(uint16_t(f[0] << 8 | f[1]));
            f += colour_word ? 2 : 0;
            while (*f)
                f++;
            f++;
        }
        if (s->line_count)
            codes.push_back(s->line_colour);
    };
    for (const world_shape *s :
         {&world_obelisk, &world_crate, &world_drone, &world_rover, &world_hall, &world_tower})
        add_faces(s, true);
    // Bit 15 is tested first, as bit 7 tells the two lookup kinds apart only when bit 15 is set:
    // 0x0777 is direct, 0x8008 uses the palette and 0x8084 the predefined table.
    int direct = 0, palette = 0, predefined = 0, chains = 0;
    uint32_t table = m68k_read_memory_32(GUEST_PALETTE_PREDEFINED_PTR);
    for (uint16_t code : codes) {
        if (!(code & 0x8000))
            direct++;
        else if (!(code & 0x80))
            palette++;
        else {
            predefined++;
            // The low bits of the code are an even byte offset: 0x8086 & 0x7E is 6. An entry with
            // bits 15 and 7 both set is itself a predefined code, so it leads to another lookup.
            uint16_t entry = (uint16_t)m68k_read_memory_16(table + (code & 0x7E));
            chains += (entry & 0x8080) == 0x8080;
        }
    }
    EXPECT_GT(direct, 0);
    EXPECT_GT(palette, 0);
    EXPECT_GT(predefined, 0);
    EXPECT_GT(chains, 0);
}

} // namespace
