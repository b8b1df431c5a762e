// The automatic sample count on a clock of the test's own: frames counted, never waited for.
#include "vantor/msaa_auto.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The tests feed msaa_auto_frame one made-up frame after another and gather its nonzero answers as
// steps, to compare with the expected counts and times. run turns a stretch into frames and moves
// the clock on. The sample count logic keeps its state between calls, so msaa_auto_begin comes
// first and one clock_state is then passed through all stretches of a case.
const double PERIOD_US = 1e6 / 90.0;

struct step {
    double at_seconds;
    int samples;
};

// A stretch of frames at 90 a second: every `late_every`-th one late (0: none), the
// game in play or behind a page, each frame's work `busy_share` of the period.
struct stretch {
    double seconds;
    int late_every;
    int in_play;
    double busy_share;
};

// start stays put so that steps are timed from the beginning of the case. frame also runs on
// across stretches, so the late frames are picked by the case's frame number, not the stretch's.
struct clock_state {
    uint64_t now = 1000000, start = 1000000;
    long frame = 0;
};

// Returns the steps of this stretch only; the clock is left at its last frame for the next one.
std::vector<step> run(clock_state &c, const stretch &s)
{
    std::vector<step> steps;
    // The end is checked before each frame, so the last one may pass it: a stretch of 0.02 s makes
    // two frames, at 11111 and 22222 microseconds.
    for (uint64_t end = c.now + (uint64_t)(s.seconds * 1e6); c.now < end;) {
        c.now += (uint64_t)PERIOD_US;
        c.frame++;
        msaa_auto_input in;
        in.now_us = c.now;
        // The test for 0 comes first, as the remainder would otherwise divide by zero.
        in.late = s.late_every > 0 && c.frame % s.late_every == 0;
        in.in_play = s.in_play;
        in.period_us = PERIOD_US;
        // A share of 0.3 gives 3333 microseconds of work in a period of about 11111.
        in.busy_us = (uint64_t)(s.busy_share * PERIOD_US);
        int samples = msaa_auto_frame(in);
        // 0 means no change; any other value is the new sample count.
        if (samples)
            steps.push_back({(double)(c.now - c.start) / 1e6, samples});
    }
    return steps;
}

// Each case begins at 8 samples. An empty list demands that no step happens at all, and
// first_step_at is then not looked at.
struct auto_case {
    const char *what;
    std::vector<stretch> stretches;
    std::vector<int> samples; // the steps taken over all stretches, in order
    double first_step_at;     // seconds, when there is one
};

// clang-format off
const auto_case cases[] = {
    {"late frames in play halve the samples after three seconds each",
     {{9.5, 10, 1, 0.9}}, {4, 2, 1}, 3.0},
    {"every frame on time keeps the samples however slow the work",
     {{30.0, 0, 1, 0.9}}, {}, 0.0},
    {"one late frame in a hundred is a hitch, not a lag",
     {{30.0, 100, 1, 0.9}}, {}, 0.0},
    {"late frames behind the splash, help or menu pages never step",
     {{30.0, 2, 0, 0.9}}, {}, 0.0},
    {"a page between two late seconds begins the count anew",
     {{2.5, 10, 1, 0.9}, {1.0, 2, 0, 0.9}, {2.0, 10, 1, 0.9}, {1.0, 0, 1, 0.9}}, {}, 0.0},
    {"ten seconds on time with room step back up, to the start count at most",
     {{3.5, 10, 1, 0.9}, {10.5, 0, 1, 0.3}, {30.0, 0, 1, 0.3}}, {4, 8}, 3.0},
    {"on time without room stays down",
     {{3.5, 10, 1, 0.9}, {30.0, 0, 1, 0.7}}, {4}, 3.0},
    {"a late frame begins the ten seconds anew",
     {{3.5, 10, 1, 0.9}, {9.0, 0, 1, 0.3}, {0.02, 1, 1, 0.3}, {9.0, 0, 1, 0.3}, {1.5, 0, 1, 0.3}}, {4, 8}, 3.0},
    {"down to one and up again",
     {{10.0, 5, 1, 0.9}, {10.5, 0, 1, 0.1}}, {4, 2, 1, 2}, 3.0},
};
// clang-format on

TEST(MsaaAuto, StepsByTheHeadsetsLateFramesDuringPlay)
{
    for (const auto_case &c : cases) {
        SCOPED_TRACE(c.what);
        clock_state clock;
        msaa_auto_begin(8, clock.now);
        std::vector<step> steps;
        for (const stretch &s : c.stretches) {
            std::vector<step> more = run(clock, s);
            steps.insert(steps.end(), more.begin(), more.end());
        }
        // Ends the test on a different number of steps, before the loop indexes the expected ones.
        ASSERT_EQ(steps.size(), c.samples.size());
        for (size_t i = 0; i < steps.size(); i++)
            EXPECT_EQ(steps[i].samples, c.samples[i]) << "step " << i;
        if (!steps.empty()) {
            // The tolerance is between four and five frames.
            EXPECT_NEAR(steps[0].at_seconds, c.first_step_at, 0.05);
        }
        // Still active even after going down to one sample, since it may have to step up again.
        EXPECT_TRUE(msaa_auto_active());
    }
}

TEST(MsaaAuto, TheStepsTellWhy)
{
    clock_state clock;
    msaa_auto_begin(8, clock.now);
    // One frame in four is late, hence the share of 0.25 below. The half second after the step at
    // three seconds is too short for a second one.
    ASSERT_EQ(run(clock, {3.5, 4, 1, 0.9}).size(), 1u);
    EXPECT_FALSE(msaa_auto_last_step_up());
    EXPECT_NEAR(msaa_auto_last_late_share(), 0.25, 0.02);
    ASSERT_EQ(run(clock, {10.5, 0, 1, 0.2}).size(), 1u);
    EXPECT_TRUE(msaa_auto_last_step_up());
}

TEST(MsaaAuto, AFixedCountIsNeverChanged)
{
    clock_state clock;
    msaa_auto_begin(8, clock.now);
    msaa_auto_end();
    EXPECT_FALSE(msaa_auto_active());
    // Late enough to step down if the automatic were still active.
    EXPECT_TRUE(run(clock, {10.0, 2, 1, 0.9}).empty());
    msaa_auto_begin(1, clock.now); // one sample from the start: nothing to step
    EXPECT_TRUE(run(clock, {10.0, 2, 1, 0.9}).empty());
    // The start count is also the ceiling, so time to spare raises nothing either.
    EXPECT_TRUE(run(clock, {12.0, 0, 1, 0.1}).empty());
    // Begun at 8 again, so that the frame without a period meets an active automatic.
    msaa_auto_begin(8, clock.now);
    msaa_auto_input unknown = {clock.now + 5000000, 1, 1, 0.0, 0}; // no headset period known
    EXPECT_EQ(msaa_auto_frame(unknown), 0);
}

} // namespace
