// The frame-rate measure over its sliding window.
#include "libframerate/framerate.h"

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
