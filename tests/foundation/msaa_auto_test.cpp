// The automatic sample count on a clock of the test's own: frames counted, never waited for.
#include "vantor/msaa_auto.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct step {
    double at_seconds;
    int samples;
};

// Frames at `fps` for `seconds`; the steps taken, with when they came.
std::vector<step> run(double fps, double seconds, uint64_t &now, uint64_t start)
{
    std::vector<step> steps;
    uint64_t interval = (uint64_t)(1e6 / fps);
    for (uint64_t end = now + (uint64_t)(seconds * 1e6); now < end;) {
        now += interval;
        int s = msaa_auto_frame(now, 90.0);
        if (s)
            steps.push_back({(double)(now - start) / 1e6, s});
    }
    return steps;
}

TEST(MsaaAuto, HalvesTheSamplesAfterThreeSlowSecondsEach)
{
    uint64_t now = 1000000, start = now;
    msaa_auto_begin(8, now);
    std::vector<step> steps = run(40.0, 12.5, now, start);
    ASSERT_EQ(steps.size(), 3u);
    int want[] = {4, 2, 1};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(steps[i].samples, want[i]);
        EXPECT_NEAR(steps[i].at_seconds, 3.0 * (i + 1), 0.05);
    }
    EXPECT_FALSE(msaa_auto_active()); // nothing left to lower
    EXPECT_NEAR(msaa_auto_last_rate(), 40.0, 0.5);
}

TEST(MsaaAuto, AHeadsetAtItsRateOrAShortDipKeepsTheSamples)
{
    uint64_t now = 1000000, start = now;
    msaa_auto_begin(8, now);
    EXPECT_TRUE(run(89.0, 10.0, now, start).empty()); // a paced headset measures a bit below
    // A slow second touches at most two of the counted seconds; a full second at the
    // rate between two such dips starts the count again.
    for (int dip = 0; dip < 3; dip++) {
        EXPECT_TRUE(run(30.0, 1.0, now, start).empty());
        EXPECT_TRUE(run(90.0, 2.0, now, start).empty());
    }
    EXPECT_TRUE(msaa_auto_active());
    std::vector<step> steps = run(30.0, 4.5, now, start);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].samples, 4);
}

TEST(MsaaAuto, AFixedCountIsNeverChanged)
{
    uint64_t now = 0;
    msaa_auto_begin(8, now);
    msaa_auto_end();
    EXPECT_TRUE(run(10.0, 10.0, now, 0).empty());
    msaa_auto_begin(1, now); // nothing to lower from one sample
    EXPECT_TRUE(run(10.0, 10.0, now, 0).empty());
    msaa_auto_begin(8, now);
    EXPECT_EQ(msaa_auto_frame(now + 5000000, 0.0), 0); // no headset rate known
}

} // namespace
