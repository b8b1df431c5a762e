// Frame statistics on a clock of the test's own: the last second, periods, the run.
#include "libframerate/frame_stats.h"
#include "support/reports.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The information lines printed during the test.
const std::vector<std::string> &lines = captured_infos();

class FrameStats : public testing::Test {
protected:
    uint64_t now = 5000000;
    void SetUp() override
    {
        capture_reports();
        reset_frame_stats(now);
    }
    void TearDown() override { release_reports(); }
    // One frame of `ms`, with `eye_ms` in each eye and a game frame when asked.
    void frame(double ms, double eye_ms = 0, bool game = false)
    {
        frame_stats_add(STAGE_EYE_LEFT, (uint64_t)(eye_ms * 1000));
        frame_stats_add(STAGE_EYE_RIGHT, (uint64_t)(eye_ms * 1000));
        if (game)
            frame_stats_game_frame();
        now += (uint64_t)(ms * 1000);
        frame_stats_frame_end(now);
    }
};

TEST_F(FrameStats, TheLastSecondGivesRatesAndPercentiles)
{
    // 90 frames of 10 ms and 10 of 30 ms (one second and a fifth), a game frame in
    // every other one.
    for (int i = 0; i < 100; i++)
        frame(i % 10 == 9 ? 30.0 : 10.0, 0, i % 2 == 0);
    frame_window w;
    frame_stats_window(&w);
    // The last second holds about 83 of them.
    EXPECT_NEAR(w.headset_fps, 83, 2);
    EXPECT_NEAR(w.game_fps, 42, 2);
    EXPECT_DOUBLE_EQ(w.p50_ms, 10.0);
    EXPECT_DOUBLE_EQ(w.p99_ms, 30.0);
    float recent[4];
    ASSERT_EQ(frame_stats_recent(recent, 4), 4);
    EXPECT_FLOAT_EQ(recent[3], 30.0f);
    EXPECT_FLOAT_EQ(recent[2], 10.0f);
}

// The last second's split by stage (the timing overlay's): each stage's mean a
// frame over the frames of that second only.
TEST_F(FrameStats, TheLastSecondSplitsTheFramesTimeByStage)
{
    for (int i = 0; i < 100; i++)
        frame(10.0, 1.0); // more than a second ago by the end
    for (int i = 0; i < 50; i++) {
        frame_stats_add(STAGE_EMULATION, 2000);
        frame_stats_add(STAGE_SUBMIT, i % 2 ? 1000 : 0);
        frame(10.0, 3.0);
    }
    frame_window w;
    frame_stats_window(&w);
    ASSERT_EQ(w.frames, 100);
    // 50 frames of the 100 in the last second had 3 ms an eye, the other 50 1 ms.
    EXPECT_NEAR(w.stage_ms[STAGE_EYE_LEFT], 2.0, 1e-9);
    EXPECT_NEAR(w.stage_ms[STAGE_EYE_RIGHT], 2.0, 1e-9);
    EXPECT_NEAR(w.stage_ms[STAGE_EMULATION], 1.0, 1e-9);
    EXPECT_NEAR(w.stage_ms[STAGE_SUBMIT], 0.25, 1e-9);
    EXPECT_EQ(w.stage_ms[STAGE_CAPTURE], 0.0);
    EXPECT_EQ(w.stage_ms[STAGE_INTERVAL], 0.0);
}

// The rank of a percentile is rounded up: of 5 values p50 is the 3rd and p99 the 5th.
TEST_F(FrameStats, PercentileRanksAreRoundedUp)
{
    const struct {
        int frames;
        int p50_rank, p99_rank; // 1 = the smallest
    } cases[] = {{5, 3, 5}, {7, 4, 7}, {101, 51, 100}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.frames);
        SetUp();
        // Frame i (from 1) lasts 5 ms + i * 0.05 ms with i * 0.5 ms in each eye:
        // all within the last second, each eye time in a bin of its own.
        for (int i = 1; i <= c.frames; i++)
            frame((5000 + 50 * i + 0.5) / 1000.0, (500 * i + 0.5) / 1000.0);
        stage_figures f;
        frame_stats_run(STAGE_EYE_LEFT, &f);
        EXPECT_NEAR(f.p50_ms, 0.5 * c.p50_rank, 0.03);
        EXPECT_NEAR(f.p99_ms, 0.5 * c.p99_rank, 0.03);
        frame_window w;
        frame_stats_window(&w);
        ASSERT_EQ(w.frames, c.frames);
        // The last second's median is the middle one (the lower of two).
        EXPECT_NEAR(w.p50_ms, 5.0 + 0.05 * ((c.frames + 1) / 2), 1e-9);
        EXPECT_NEAR(w.p99_ms, 5.0 + 0.05 * c.p99_rank, 1e-9);
    }
}

TEST_F(FrameStats, AFirstShortSecondCountsAtItsOwnLength)
{
    for (int i = 0; i < 5; i++)
        frame(20.0);
    frame_window w;
    frame_stats_window(&w);
    EXPECT_EQ(w.frames, 5);
    EXPECT_NEAR(w.headset_fps, 50.0, 0.01);
}

TEST_F(FrameStats, StagesKeepTheirMeansAndP99OverTheRun)
{
    for (int i = 0; i < 200; i++)
        frame(i == 199 ? 150.0 : 20.0, i < 100 ? 5.0 : 7.0, true);
    stage_figures f;
    frame_stats_run(STAGE_EYE_LEFT, &f);
    EXPECT_EQ(f.frames, 200);
    EXPECT_NEAR(f.mean_ms, 6.0, 1e-9);
    EXPECT_NEAR(f.p50_ms, 5.0, 0.05);
    EXPECT_NEAR(f.p99_ms, 7.0, 0.05);
    frame_stats_run(STAGE_INTERVAL, &f);
    EXPECT_NEAR(f.p99_ms, 20.0, 0.05);
    EXPECT_DOUBLE_EQ(f.max_ms, 150.0); // beyond the histogram's 100 ms, kept exactly
    double headset, game;
    frame_stats_run_rates(&headset, &game);
    EXPECT_NEAR(headset, 200 / (199 * 0.02 + 0.15), 1e-6);
    EXPECT_NEAR(game, headset, 1e-9);
}

TEST_F(FrameStats, OneLogLinePerFiveSecondsAndASummary)
{
    for (int i = 0; i < 600; i++) { // 12 s at 50 fps
        frame(20.0, 4.0, i % 5 == 0);
        frame_stats_log_period(now);
    }
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("headset 50.0 fps, game 10.0 fps, frame p50 20.0 ms p99 20.0 ms"), std::string::npos)
        << lines[0];
    EXPECT_NE(lines[0].find("eyes 4.0 + 4.0"), std::string::npos) << lines[0];
    frame_stats_log_summary();
    ASSERT_EQ(lines.size(), 4u + STAGE_COUNT); // and the head pose's age at submission
    EXPECT_NE(lines[2].find("600 frames, headset 50.0 fps, game 10.0 fps, mirror skipped in 0 frames"),
              std::string::npos)
        << lines[2];
    EXPECT_NE(lines.back().find("pose age"), std::string::npos) << lines.back();
}

TEST_F(FrameStats, MirrorSkipsAndPoseAgesAreCountedPerPeriodAndRun)
{
    // 10 frames: the mirror skipped in every third, the pose 3 ms old at submission
    // but in the last two, which were drawn without a pose.
    for (int i = 0; i < 10; i++) {
        if (i % 3 == 0)
            frame_stats_mirror_skipped();
        if (i < 8)
            frame_stats_pose_age(3000);
        frame(10.0);
    }
    EXPECT_EQ(frame_stats_period_mirror_skipped(), 4);
    EXPECT_EQ(frame_stats_run_mirror_skipped(), 4);
    stage_figures age;
    frame_stats_run_pose_age(&age);
    EXPECT_EQ(age.frames, 8);
    EXPECT_NEAR(age.mean_ms, 3.0, 1e-9);
    frame_stats_period_reset();
    EXPECT_EQ(frame_stats_period_mirror_skipped(), 0);
    frame_stats_period_pose_age(&age);
    EXPECT_EQ(age.frames, 0);
    EXPECT_EQ(frame_stats_run_mirror_skipped(), 4);
}

} // namespace
