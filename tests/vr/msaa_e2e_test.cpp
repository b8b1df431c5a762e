// Automatic multisampling in the whole program on the demo guest: the simulated
// headset reports late frames when the test says so, and a fake clock moves a quarter
// of a second per loop pass, so that the seconds are counted in frames.
#include "libovr/hmd_sim.h"
#include "libovr/ovr.h"
#include "libframerate/frame_stats.h"
#include "vantor/app.h"
#include "vantor/config.h"
#include "vantor/loop.h"
#include "vantor/msaa_auto.h"
#include "vantor/osd.h"

#include "desktop.h"
#include "support/reports.h"
#include "vr/headset_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

const uint64_t PASS_US = 250000;
uint64_t fake_now_us;
uint64_t fake_clock() { return fake_now_us; }

class MsaaE2E : public ::testing::Test {
protected:
    bool started = false;

    void SetUp() override
    {
        if (const char *why = desktop::missing(false))
            GTEST_SKIP() << why;
        headset_run::fresh_settings();
        config_render = 0; // the emulated picture: the eyes' cost is not what is tested
        ASSERT_EQ(config_multisampling, MULTISAMPLING_AUTO);
        ASSERT_NO_FATAL_FAILURE(headset_run::start("vantor-vr msaa e2e", &started));
        loop_calls calls = loop_default_calls();
        calls.clock_us = fake_clock;
        loop_set_calls(&calls);
        fake_now_us = 1000000;
        loop_begin();
    }
    void TearDown() override
    {
        loop_set_calls(nullptr);
        if (started)
            shutdown();
        release_reports();
    }

    // `n` passes, every `late_every`-th one late (0: none).
    void passes(int n, int late_every)
    {
        for (int i = 1; i <= n; i++) {
            if (late_every && i % late_every == 0)
                hmd_sim_skip_periods(1);
            fake_now_us += PASS_US;
            loop_pass();
        }
    }
};

TEST_F(MsaaE2E, StepsDownOnLateFramesInPlayOnlyAndBackUpWhenOnTime)
{
    // From the most the driver gives, at most 8 (Mesa's software driver: 4).
    const int most = eye_samples_ovr();
    if (most < 2)
        GTEST_SKIP() << "the driver has no multisampling";
    EXPECT_LE(most, 8);
    const int less = most / 2;
    const std::string lowered = "Multisampling lowered from " + std::to_string(most) + " to " +
                                std::to_string(less) + " samples: 25% of the headset's frames were late for 3 s";
    const std::string raised = "Multisampling raised from " + std::to_string(less) + " to " +
                               std::to_string(most) + " samples: every frame on time for 10 s";
    // The splash: every other frame late, for longer than any step needs.
    ASSERT_NE(help_view, 0);
    passes(40, 2);
    EXPECT_EQ(eye_samples_ovr(), most);
    EXPECT_EQ(count_reports_starting("Multisampling", 0), 0);
    // In play: one frame in four late (a second is four passes here), three seconds.
    help_view = 0;
    passes(13, 4);
    EXPECT_EQ(eye_samples_ovr(), less);
    EXPECT_EQ(count_reports_starting(lowered, 0), 1) << reports_text();
    // The headset's eye chains follow; the old ones went.
    int with_less = 0, with_most = 0;
    for (int i = 0; hmd_sim_chain_desc(i); i++) {
        with_less += hmd_sim_chain_desc(i)->SampleCount == less;
        with_most += hmd_sim_chain_desc(i)->SampleCount == most;
    }
    EXPECT_EQ(with_less, 2);
    EXPECT_EQ(with_most, 0);
    // Ten seconds on time (the fake clock leaves every frame's work at nothing).
    passes(38, 0);
    EXPECT_EQ(eye_samples_ovr(), less);
    passes(3, 0);
    EXPECT_EQ(eye_samples_ovr(), most);
    EXPECT_EQ(count_reports_starting(raised, 0), 1) << reports_text();
    // A help page stops the count: late frames behind it never step down.
    help_view = 2;
    passes(20, 2);
    EXPECT_EQ(eye_samples_ovr(), most);
}

} // namespace
