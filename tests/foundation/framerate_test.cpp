// The frame-rate measure over its sliding window.
#include "libframerate/framerate.h"

#include <vector>

#include <gtest/gtest.h>

TEST(Framerate, KeepsStartValueForTenFramesThenAveragesTheLastTen)
{
    reset_framerate();
    const uint32_t h[11] = {100, 117, 130, 150, 166, 183, 200, 216, 233, 250, 300};
    for (int i = 0; i < 10; i++) {
        framerate_measure_at(h[i]);
        EXPECT_DOUBLE_EQ(vbl_duration, 1.0 / 60.0) << i;
    }
    framerate_measure_at(h[10]);
    EXPECT_DOUBLE_EQ(vbl_duration, (300.0 - 100.0) / 10 / 1000);
}

TEST(Framerate, SlidesOverSixtyFramesAndAcrossTheClockWrap)
{
    reset_framerate();
    uint32_t t = 0xFFFFFF00u; // the millisecond clock wraps during the run
    for (int i = 0; i < 200; i++, t += 20)
        framerate_measure_at(t);
    EXPECT_DOUBLE_EQ(vbl_duration, 0.02);
    // One long pause is part of the mean until it leaves the window.
    framerate_measure_at(t + 1000);
    EXPECT_GT(vbl_duration, 0.02);
    t += 1000;
    for (int i = 0; i < 60; i++)
        framerate_measure_at(t += 20);
    EXPECT_DOUBLE_EQ(vbl_duration, 0.02);
}

// Frames faster than the clock (unpaced, within one millisecond) leave the last
// figure as it was, never 0, and a save state of it is one its reader takes.
TEST(Framerate, FramesWithinOneMillisecondKeepTheLastFigure)
{
    reset_framerate();
    for (int i = 0; i < 100; i++)
        framerate_measure_at(5000);
    EXPECT_DOUBLE_EQ(vbl_duration, 1.0 / 60.0);
    std::vector<uint8_t> state(framerate_state_size());
    framerate_state_save(state.data(), 5000);
    EXPECT_EQ(framerate_state_check(state.data(), state.size()), 0);

    reset_framerate();
    for (int i = 0; i < 100; i++)
        framerate_measure_at(6000 + 10 * i);
    EXPECT_DOUBLE_EQ(vbl_duration, 0.01);
    for (int i = 0; i < 100; i++)
        framerate_measure_at(6990);
    // The window filled with one time stamp: the last figure with an older stamp
    // in it stays.
    EXPECT_GT(vbl_duration, 0.0) << "the last figure, not 0";
    EXPECT_LT(vbl_duration, 0.01);
    framerate_state_save(state.data(), 6990);
    EXPECT_EQ(framerate_state_check(state.data(), state.size()), 0);
}
