// Blending the viewer, moving objects and the sky between the last two captures.
#include "libcpu/execute.h"
#include "guest_map.h"
#include "vantor/render.h"
#include "vantor/vantor.h"
#include "support/bare_guest.h"
#include "support/guest_ram.h"
#include "support/reports.h"
#include "support/scene_items.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Feeds small made-up game frames through guest RAM and the capture calls, then checks what
// render_interpolate leaves in interpolation_state. The last two frame calls before it form the
// old and new lists, so their order decides each result. Viewer and object offsets come out as
// (old - new) * (1 - inter), measured from the newest capture and therefore zero at 1.0. A change
// taken for a jump also gives zero, which shows the newest position unblended.
struct viewer {
    int32_t east = 0, height = 0, north = 0;
    uint16_t yaw = 512; // 512 is a yaw of 0 radians
};

struct Interpolate : testing::Test {
    void SetUp() override
    {
        attach_bare_guest();
        poke32(GUEST_PALETTE_RENDER_PTR, 0x1000);
        count_reports_only();
        // Captured lists outlive a test, so they are dropped here and in TearDown; the first test
        // relies on starting without an old list.
        reset_render_capture();
    }
    void TearDown() override
    {
        reset_render_capture();
        release_reports();
        detach_bare_guest();
    }
    // One captured game frame; ground < 0 means a frame in space.
    static void frame(const viewer &v, int ground = 16, void (*draw)() = nullptr)
    {
        poke32(GUEST_VIEWER_EAST, (uint32_t)v.east);
        poke32(GUEST_VIEWER_HEIGHT, (uint32_t)v.height);
        poke32(GUEST_VIEWER_NORTH, (uint32_t)v.north);
        poke16(GUEST_VIEW_YAW, v.yaw);
        render_capture_start(80.0, 1, 1, 1, 0, 0, 0);
        // Only the sign of ground matters here: it picks the clear-screen event that marks the
        // frame as space or planet.
        render_capture_event(ground < 0 ? STOP_AT_CLEAR_SCREEN3 : STOP_AT_CLEAR_SCREEN1);
        // Items must be added between start and stop to land in this frame's list.
        if (draw)
            draw();
        render_capture_stop();
    }
};

TEST_F(Interpolate, NewestCaptureAtOneAndWithoutAnOldList)
{
    frame({100, 0, 0});
    render_interpolate(0.5); // no old list yet
    EXPECT_EQ(interpolation_state.offset_east, 0);
    frame({200, 0, 0});
    render_interpolate(1.0);
    EXPECT_EQ(interpolation_state.offset_east, 0);
    EXPECT_EQ(interpolation_state.object_count, 0);
    EXPECT_EQ(interpolation_state.interior, nullptr);
    render_interpolate(0.25);
    EXPECT_DOUBLE_EQ(interpolation_state.offset_east, (100 - 200) * 0.75);
}

// The limit is pi/8, about 0.3927, so 0.39 is blended and 0.4 returns the new angle at once. Raw
// angles have 1024 steps a turn, which puts the limit at 64. Their results are not wrapped back:
// 1020 to 4 ends at 1028, so the blend runs on upwards through the seam.
TEST(InterpolateAngles, TurnsBeyondAnEighthOfPiAreCuts)
{
    EXPECT_DOUBLE_EQ(interpolate_orientation(0.0, 0.4, 0.5), 0.4);
    EXPECT_DOUBLE_EQ(interpolate_orientation(0.0, 0.39, 0.5), 0.195);
    // Across the -pi/pi seam the short way round is blended.
    EXPECT_NEAR(interpolate_orientation(M_PI - 0.1, -M_PI + 0.1, 0.25), M_PI - 0.05, 1e-12);
    EXPECT_NEAR(interpolate_orientation(M_PI - 0.1, -M_PI + 0.1, 0.75), -M_PI + 0.05, 1e-12);
    EXPECT_DOUBLE_EQ(interpolate_raw_orientation(1020, 4, 1.0), 1028.0);
    EXPECT_DOUBLE_EQ(interpolate_raw_orientation(4, 1020, 1.0), -4.0);
    EXPECT_DOUBLE_EQ(interpolate_raw_orientation(0, 65, 0.5), 65.0);
    EXPECT_DOUBLE_EQ(interpolate_raw_orientation(0, 64, 0.5), 32.0);
}

TEST_F(Interpolate, WorldWrapsOnAPlanetButNotInSpace)
{
    frame({0, 0, 0}, -1);
    frame({1 << 28, 0, 0}, -1);
    render_interpolate(0.25);
    // In space the full distance counts: -268435456 * 0.75 = -201326592. On a planet the same step
    // is one whole lap, so the difference is 0.
    EXPECT_DOUBLE_EQ(interpolation_state.offset_east, -(double)(1 << 28) * 0.75);
    frame({0, 0, 0}, 16);
    frame({1 << 28, 0, 0}, 16);
    render_interpolate(0.25);
    EXPECT_EQ(interpolation_state.offset_east, 0);
}

TEST_F(Interpolate, GroundChangeIsNotBlended)
{
    frame({0, 0, 0}, -1);
    frame({1000, 0, 0}, 16);
    render_interpolate(0.5);
    // Blending would have given -500 here.
    EXPECT_EQ(interpolation_state.offset_east, 0);
}

TEST_F(Interpolate, HeightJumpAfterAStillFrameIsACut)
{
    frame({0, 0, 0});
    frame({0, 0, 0});
    frame({40, 500, 0});
    render_interpolate(0.5);
    // The cut covers the whole viewer position: east moved only 40, yet its offset is zero too
    // instead of -20.
    EXPECT_EQ(interpolation_state.offset_east, 0);
    EXPECT_EQ(interpolation_state.offset_height, 0);
    frame({80, 600, 0}); // moving on: the frame before changed too
    render_interpolate(0.5);
    EXPECT_DOUBLE_EQ(interpolation_state.offset_height, -50.0);
}

TEST_F(Interpolate, MovingObjectsJumpsAndTheSeventeenth)
{
    frame({}, 16, [] {
        for (int id = 0; id < 20; id++)
            moving_object(id, 100 * id, 0, 0);
    });
    frame({}, 16, [] {
        moving_object(0, 5000, 10, 20); // jumped on east only
        for (int id = 1; id < 20; id++)
            moving_object(id, 100 * id + 8, 0, 0);
    });
    render_interpolate(0.5);
    const interpolation &ip = interpolation_state;
    // Twenty objects are captured but the table keeps the first 16, in capture order.
    ASSERT_EQ(ip.object_count, 16);
    EXPECT_EQ(ip.object_id[0], 0);
    // Each axis is judged alone: the 5000 jump east is cut while height and north still blend to
    // -5 and -10.
    EXPECT_EQ(ip.object_offset_east[0], 0);
    EXPECT_DOUBLE_EQ(ip.object_offset_height[0], -5.0);
    EXPECT_DOUBLE_EQ(ip.object_offset_north[0], -10.0);
    EXPECT_EQ(ip.object_id[15], 15);
    EXPECT_DOUBLE_EQ(ip.object_offset_east[15], -4.0);
}

TEST_F(Interpolate, DoorSlidesButARebuiltInteriorDoesNot)
{
    // Static, so the lambda can read it without a capture and still convert to frame's plain
    // function pointer.
    static double door;
    auto interior = [] {
        auto &t = render_item_add(RENDER_ITEM_VERTICES_INTERIOR)->u.vertices_interior;
        t.set[3] = 1;
        t.x[3] = door;
    };
    door = 0;
    frame({}, 16, interior);
    door = 80;
    frame({}, 16, interior);
    render_interpolate(0.25);
    ASSERT_NE(interpolation_state.interior, nullptr);
    // The interior is a blended item, not an offset: 0 + 80 * 0.25 = 20. The later step of 220
    // yields no interior at all.
    EXPECT_DOUBLE_EQ(interpolation_state.interior->u.vertices_interior.x[3], 20.0);
    door = 300;
    frame({}, 16, interior);
    render_interpolate(0.25);
    EXPECT_EQ(interpolation_state.interior, nullptr);
}

TEST_F(Interpolate, EmptyNewListDrawsNothing)
{
    // With nothing captured the call fails with -1; a captured but empty list counts as success.
    EXPECT_EQ(render_all_items(1.0, 1), -1);
    frame({});
    EXPECT_EQ(render_all_items(1.0, 1), 0);
}

} // namespace
