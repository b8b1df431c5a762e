// Per-stage frame timings kept in fixed tables: a ring of the last frames, and
// histograms of 0.05 ms bins for the current period and the whole run.
#include "frame_stats.h"

#include "libsdl/print.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace {

// RECENT bounds the last-second window as well: above 512 frames a second the ring holds less than
// a second, and frame_stats_window then scales its rates by the time really covered.
enum {
    RECENT = 512, // frames kept for the last second (and the overlay's graph)
    BINS = 2000,  // 0.05 ms each: up to 100 ms, longer ones in the last bin
};
const uint64_t BIN_US = 50;
const uint64_t SECOND_US = 1000000;
const uint64_t PERIOD_US = 5 * SECOND_US;

// The entry past BINS collects times of 100 ms and more, so the bins always add up to count. That
// is what lets percentile find a rank by summing them.
struct histogram {
    long count;
    uint64_t sum_us, max_us;
    uint32_t bins[BINS + 1];
};

struct figures_set {
    histogram stage[STAGE_COUNT];
    histogram pose_age;
    uint64_t start_us;
    long game_frames;
    long mirror_skipped;
};

struct recent_frame {
    uint64_t end_us;
    uint32_t interval_us;
    uint8_t game;
    uint32_t stage_us[STAGE_INTERVAL]; // each stage's time in it, for the last second's split
};

// Scratch values of the frame in progress. The frame_stats_* setters fill them, and
// frame_stats_frame_end files them and zeroes them for the next frame.
uint64_t current[STAGE_COUNT];
int current_game;
int current_mirror_skipped;
uint64_t current_pose_age;
// Tells whether this frame reported a pose age. current_pose_age is read only when it is set, so
// its old value need not be cleared.
int current_pose_aged;
uint64_t last_end_us;
recent_frame recent[RECENT];
int recent_next, recent_count;
figures_set period_set, run_set;

const char *const names[STAGE_COUNT] = {"emulation", "capture", "wait",   "left eye",
                                        "right eye", "submit",  "mirror", "frame"};

// The bin is the time divided by 50 us, rounded down: 16683 us goes to bin 333, while 120000 us
// gives 2400 and lands in the overflow bin. Sum and maximum stay exact.
void add(histogram &h, uint64_t us)
{
    h.count++;
    h.sum_us += us;
    if (us > h.max_us)
        h.max_us = us;
    uint64_t bin = us / BIN_US;
    h.bins[bin < (uint64_t)BINS ? bin : (uint64_t)BINS]++;
}

double percentile(const histogram &h, double share)
{
    if (h.count == 0)
        return 0.0;
    // The rank wanted, rounded up without ceil: 99% of 50 samples is 49.5, so the 50th; 99% of 100
    // stays the 99th.
    long wanted = (long)(share * (double)h.count + 0.999999);
    if (wanted < 1)
        wanted = 1;
    long seen = 0;
    // The answer is the middle of the bin that reaches the rank, so bin 333 gives 16.675 ms. It is
    // capped at the true maximum, otherwise a stage that always took 0 us would show 0.025 ms.
    for (int b = 0; b < BINS; b++) {
        seen += h.bins[b];
        if (seen >= wanted)
            return std::min((b + 0.5) * (double)BIN_US, (double)h.max_us) / 1000.0;
    }
    // The rank lies in the overflow bin, which has no middle, so the maximum stands in for it.
    return (double)h.max_us / 1000.0;
}

void figures(const histogram &h, stage_figures *out)
{
    out->frames = h.count;
    out->mean_ms = h.count ? (double)h.sum_us / (double)h.count / 1000.0 : 0.0;
    out->p50_ms = percentile(h, 0.50);
    out->p99_ms = percentile(h, 0.99);
    out->max_ms = (double)h.max_us / 1000.0;
}

// Time here is the sum of the frame intervals, not the clock since start_us: 300 frames adding up
// to 5000000 us give 60 fps.
void rates(const figures_set &set, double *headset_fps, double *game_fps)
{
    const histogram &frames = set.stage[STAGE_INTERVAL];
    double seconds = (double)frames.sum_us / 1e6;
    *headset_fps = seconds > 0 ? (double)frames.count / seconds : 0.0;
    *game_fps = seconds > 0 ? (double)set.game_frames / seconds : 0.0;
}

void clear_set(figures_set &set, uint64_t now_us)
{
    memset(&set, 0, sizeof set);
    set.start_us = now_us;
}

} // namespace

const char *frame_stage_name(int stage) { return stage >= 0 && stage < STAGE_COUNT ? names[stage] : "?"; }

uint64_t frame_clock_us()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint64_t)t.tv_sec * 1000000u + (uint64_t)t.tv_nsec / 1000u;
}

void reset_frame_stats(uint64_t now_us)
{
    memset(current, 0, sizeof current);
    current_game = 0;
    current_mirror_skipped = 0;
    current_pose_aged = 0;
    // The first frame's interval is measured from here.
    last_end_us = now_us;
    // Old ring entries can stay, since readers go no further back than recent_count.
    recent_next = recent_count = 0;
    clear_set(period_set, now_us);
    clear_set(run_set, now_us);
}

void frame_stats_add(int stage, uint64_t us)
{
    // STAGE_INTERVAL is refused because frame_stats_frame_end works it out itself.
    if (stage >= 0 && stage < STAGE_INTERVAL)
        current[stage] += us;
}

void frame_stats_game_frame() { current_game = 1; }
void frame_stats_mirror_skipped() { current_mirror_skipped = 1; }
void frame_stats_pose_age(uint64_t us)
{
    current_pose_age = us;
    current_pose_aged = 1;
}

void frame_stats_frame_end(uint64_t now_us)
{
    // A clock that did not advance gives 0; the unsigned subtraction would otherwise wrap to a
    // huge interval.
    current[STAGE_INTERVAL] = now_us > last_end_us ? now_us - last_end_us : 0;
    last_end_us = now_us;
    // Stages that did not run are added as 0, so each stage has one sample a frame and its mean is
    // per presented frame. Pose ages are added only when reported, so their count may be lower.
    for (int s = 0; s < STAGE_COUNT; s++) {
        add(period_set.stage[s], current[s]);
        add(run_set.stage[s], current[s]);
    }
    period_set.game_frames += current_game;
    run_set.game_frames += current_game;
    period_set.mirror_skipped += current_mirror_skipped;
    run_set.mirror_skipped += current_mirror_skipped;
    if (current_pose_aged) {
        add(period_set.pose_age, current_pose_age);
        add(run_set.pose_age, current_pose_age);
    }
    recent_frame &f = recent[recent_next];
    f.end_us = now_us;
    f.interval_us = (uint32_t)std::min<uint64_t>(current[STAGE_INTERVAL], UINT32_MAX);
    f.game = (uint8_t)current_game;
    for (int s = 0; s < STAGE_INTERVAL; s++)
        f.stage_us[s] = (uint32_t)std::min<uint64_t>(current[s], UINT32_MAX);
    recent_next = (recent_next + 1) % RECENT;
    if (recent_count < RECENT)
        recent_count++;
    memset(current, 0, sizeof current);
    current_game = 0;
    current_mirror_skipped = 0;
    current_pose_aged = 0;
}

void frame_stats_window(frame_window *out)
{
    uint32_t intervals[RECENT];
    uint64_t stage_sum[STAGE_INTERVAL] = {};
    int n = 0, games = 0;
    // Walks from the newest frame back. Adding RECENT keeps the index from going negative: with
    // recent_next at 0, the newest frame is entry 511.
    for (int i = 0; i < recent_count; i++) {
        const recent_frame &f = recent[(recent_next - 1 - i + RECENT) % RECENT];
        if (last_end_us - f.end_us >= SECOND_US)
            break;
        intervals[n++] = f.interval_us;
        games += f.game;
        for (int s = 0; s < STAGE_INTERVAL; s++)
            stage_sum[s] += f.stage_us[s];
    }
    out->frames = n;
    out->headset_fps = n;
    out->game_fps = games;
    out->p50_ms = out->p99_ms = 0.0;
    for (int s = 0; s < STAGE_COUNT; s++)
        out->stage_ms[s] = s < STAGE_INTERVAL && n > 0 ? stage_sum[s] / 1000.0 / n : 0.0;
    if (n == 0)
        return;
    // A second not yet full (the first one) counts at its own length.
    const recent_frame &oldest = recent[(recent_next - n + RECENT) % RECENT];
    // Runs from the start of the oldest counted frame to the last frame end. With 30 frames of
    // 16667 us it is 500010 us, and the rate comes out near 60 instead of 30.
    uint64_t span = last_end_us - oldest.end_us + oldest.interval_us;
    if (span > 0 && span < SECOND_US) {
        out->headset_fps = n * 1e6 / (double)span;
        out->game_fps = games * 1e6 / (double)span;
    }
    // Sorts the local copy; the ring must stay in time order.
    std::sort(intervals, intervals + n);
    out->p50_ms = intervals[(n - 1) / 2] / 1000.0;
    // The same rounded-up rank as in percentile, made an index. Below 100 frames it is the longest
    // interval: 60 frames give index 59.
    int p99 = (int)(0.99 * n + 0.999999) - 1;
    out->p99_ms = intervals[std::clamp(p99, 0, n - 1)] / 1000.0;
}

int frame_stats_recent(float *ms, int count)
{
    int n = std::min(count, recent_count);
    for (int i = 0; i < n; i++)
        ms[i] = recent[(recent_next - n + i + RECENT) % RECENT].interval_us / 1000.0f;
    return n;
}

// The stage indexes the table directly in this and the next function, so it must be from 0 to
// STAGE_COUNT - 1.
void frame_stats_period(int stage, stage_figures *out) { figures(period_set.stage[stage], out); }
void frame_stats_run(int stage, stage_figures *out) { figures(run_set.stage[stage], out); }
void frame_stats_period_rates(double *headset_fps, double *game_fps) { rates(period_set, headset_fps, game_fps); }
void frame_stats_run_rates(double *headset_fps, double *game_fps) { rates(run_set, headset_fps, game_fps); }
void frame_stats_period_pose_age(stage_figures *out) { figures(period_set.pose_age, out); }
void frame_stats_run_pose_age(stage_figures *out) { figures(run_set.pose_age, out); }
long frame_stats_period_mirror_skipped() { return period_set.mirror_skipped; }
long frame_stats_run_mirror_skipped() { return run_set.mirror_skipped; }
void frame_stats_period_reset() { clear_set(period_set, last_end_us); }

void frame_stats_log_period(uint64_t now_us)
{
    if (now_us - period_set.start_us < PERIOD_US)
        return;
    double headset, game;
    frame_stats_period_rates(&headset, &game);
    stage_figures f[STAGE_COUNT];
    for (int s = 0; s < STAGE_COUNT; s++)
        frame_stats_period(s, &f[s]);
    stage_figures age;
    frame_stats_period_pose_age(&age);
    _print_info("Frames: headset %.1f fps, game %.1f fps, frame p50 %.1f ms p99 %.1f ms; "
                "means: emulation %.1f, capture %.1f, wait %.1f, eyes %.1f + %.1f, submit %.1f, "
                "mirror %.1f ms (skipped in %ld frames); pose to submission p50 %.1f ms p99 %.1f ms\n",
                headset, game, f[STAGE_INTERVAL].p50_ms, f[STAGE_INTERVAL].p99_ms, f[STAGE_EMULATION].mean_ms,
                f[STAGE_CAPTURE].mean_ms, f[STAGE_WAIT].mean_ms, f[STAGE_EYE_LEFT].mean_ms,
                f[STAGE_EYE_RIGHT].mean_ms, f[STAGE_SUBMIT].mean_ms, f[STAGE_MIRROR].mean_ms,
                period_set.mirror_skipped, age.p50_ms, age.p99_ms);
    // Must follow the log line, which still reads period_set. Starting at now_us rather than 5 s
    // after the old start keeps a late call from shortening the next period.
    clear_set(period_set, now_us);
}

// Reads the run's totals without clearing them, so counting can go on afterwards.
void frame_stats_log_summary()
{
    double headset, game;
    frame_stats_run_rates(&headset, &game);
    stage_figures frame;
    frame_stats_run(STAGE_INTERVAL, &frame);
    _print_info("Frame summary: %ld frames, headset %.1f fps, game %.1f fps, mirror skipped in %ld frames\n",
                frame.frames, headset, game, run_set.mirror_skipped);
    for (int s = 0; s < STAGE_COUNT; s++) {
        stage_figures f;
        frame_stats_run(s, &f);
        _print_info("  %-10s mean %6.2f ms, p50 %6.2f ms, p99 %6.2f ms, max %7.2f ms\n", frame_stage_name(s),
                    f.mean_ms, f.p50_ms, f.p99_ms, f.max_ms);
    }
    stage_figures age;
    frame_stats_run_pose_age(&age);
    _print_info("  %-10s mean %6.2f ms, p50 %6.2f ms, p99 %6.2f ms, max %7.2f ms (head pose to submission)\n",
                "pose age", age.mean_ms, age.p50_ms, age.p99_ms, age.max_ms);
}
