// Where each presented frame's time goes: per-stage timings, the last second's frame
// times for the timing overlay, 5-second periods for --stats and the whole run.
#pragma once

#include <cstdint>

// The stages of one pass of the main loop, in microseconds each.
enum frame_stage {
    STAGE_EMULATION = 0, // the guest's frame and vertical blanks, the capture excluded
    STAGE_CAPTURE,       // the render capture at the guest's drawing stops
    STAGE_WAIT,          // waiting for the headset's turn (frame begin)
    STAGE_EYE_LEFT,      // drawing the left eye
    STAGE_EYE_RIGHT,     // drawing the right eye
    STAGE_SUBMIT,        // submitting both eyes
    STAGE_MIRROR,        // the mirror window's copy and buffer swap
    STAGE_INTERVAL,      // from the end of the previous frame to the end of this one
    STAGE_COUNT,
};
// Short names for logs and tables ("emulation", "capture", ...).
const char *frame_stage_name(int stage);

// A monotonic clock in microseconds.
uint64_t frame_clock_us();

// Everything back to empty, with `now_us` as the end of a frame that never was.
void reset_frame_stats(uint64_t now_us);
// Time spent in a stage of the current frame (adds up within the frame).
void frame_stats_add(int stage, uint64_t us);
// The current frame ran a game frame of the guest.
void frame_stats_game_frame();
// The current frame did not draw the mirror window (hidden, covered, off, or a
// display refresh that already had its swap).
void frame_stats_mirror_skipped();
// How old the head pose the current frame was drawn with was when it was submitted.
void frame_stats_pose_age(uint64_t us);
// Ends the current frame at `now_us`: its interval and stages go into the last
// second, the current period and the whole run. No allocation, no lock.
void frame_stats_frame_end(uint64_t now_us);

// The last second up to the last frame end.
struct frame_window {
    double headset_fps;    // presented frames in the last second
    double game_fps;       // game frames in the last second
    double p50_ms, p99_ms; // frame intervals of the last second
    int frames;            // presented frames in the last second
    // Each stage's mean time a presented frame in the last second (milliseconds;
    // STAGE_INTERVAL's is 0: p50_ms and p99_ms say it).
    double stage_ms[STAGE_COUNT];
};
void frame_stats_window(frame_window *out);
// The last `count` frame intervals in milliseconds, oldest first, into `ms`;
// returns how many there were (at most count).
int frame_stats_recent(float *ms, int count);

// One stage's figures over the current period (since the last period reset) or the
// whole run (since reset_frame_stats).
struct stage_figures {
    long frames;
    double mean_ms;
    double p50_ms, p99_ms, max_ms;
};
void frame_stats_period(int stage, stage_figures *out);
void frame_stats_run(int stage, stage_figures *out);
// Presented and game frames, and the microseconds they took, of the period / the run.
void frame_stats_period_rates(double *headset_fps, double *game_fps);
void frame_stats_run_rates(double *headset_fps, double *game_fps);
// The pose ages of the period / the run.
void frame_stats_period_pose_age(stage_figures *out);
void frame_stats_run_pose_age(stage_figures *out);
// Frames of the period / the run that skipped the mirror.
long frame_stats_period_mirror_skipped();
long frame_stats_run_mirror_skipped();
void frame_stats_period_reset();

// --stats: a log line about the period when `now_us` is 5 s past its start (then a new
// period begins); the summary of the run.
void frame_stats_log_period(uint64_t now_us);
void frame_stats_log_summary();
