// The whole main loop on the demo guest with the simulated headset unpaced: for each
// case (multisampling, improved view or emulated picture, timing overlay, mirror mode,
// stereo path) several runs of presented frames through the five scenes; per stage the
// median of the runs' medians, means and p99s. A saved result (--save FILE) read back
// with --compare FILE prints each figure's ratio new / old, so a change is judged in
// one run of this program.
#include "libframerate/frame_stats.h"
#include "libframerate/framerate.h"
#include "libkeyboard/keyboard.h"
#include "libopengl/opengl_stereo.h"
#include "libovr/hmd_backend.h"
#include "libovr/hmd_sim.h"
#include "libovr/ovr.h"
#include "libsdl/print.h"
#include "libsdl/sdl.h"
#include "libsound/sound.h"
#include "vantor/app.h"
#include "vantor/config.h"
#include "vantor/loop.h"
#include "vantor/msaa_auto.h"
#include "vantor/osd.h"
#include "vantor/timing_overlay.h"

#include <GL/glew.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

int frames_per_run = 300; // presented frames measured per run, a fifth in each scene
int runs = 5;             // runs per case; the median run figure is kept
const int WARM_UP = 30;   // frames before the measurement (first textures, first frame lists)
// The demo guest's scene keys: the town, the hall, flying, space, between the stars.
const keycode SCENE_KEYS[5] = {KEYCODE_g, KEYCODE_b, KEYCODE_f, KEYCODE_o, KEYCODE_i};

// --finish: every stage ends when the GL has done what the stage asked of it, so
// that work a driver defers (Mesa's software one draws in threads of its own, and
// waits for them only at a copy, an upload or a swap) counts in the stage that asked
// for it and not in the one that happened to wait.
int finish_stages = 0;
uint64_t finished_clock_us()
{
    glFinish();
    return frame_clock_us();
}

// --trace FILE: every measured frame's stages, one line each, for the distribution
// behind a p99 (which frames are long, and what they spent it on).
struct traced_frame {
    uint32_t stage_us[STAGE_COUNT];
    uint8_t game, mirror_skipped, panels;
};
std::vector<traced_frame> trace;
traced_frame tracing;
int trace_on;
FILE *trace_file;
int trace_run;
void write_trace(const char *case_name)
{
    if (!trace_file)
        return;
    for (size_t i = 0; i < trace.size(); i++) {
        const traced_frame &f = trace[i];
        fprintf(trace_file, "%s %d %zu %d %d %d", case_name, trace_run, i, f.game, !f.mirror_skipped, f.panels);
        for (uint32_t us : f.stage_us)
            fprintf(trace_file, " %u", us);
        fprintf(trace_file, "\n");
    }
    trace_run++;
}
void trace_add(int stage, uint64_t us)
{
    if (stage >= 0 && stage < STAGE_INTERVAL)
        tracing.stage_us[stage] += (uint32_t)us;
    frame_stats_add(stage, us);
}
void trace_game_frame()
{
    tracing.game = 1;
    frame_stats_game_frame();
}
void trace_mirror_skipped()
{
    tracing.mirror_skipped = 1;
    frame_stats_mirror_skipped();
}
uint64_t trace_last_end;
void trace_frame_end(uint64_t now_us)
{
    tracing.stage_us[STAGE_INTERVAL] = (uint32_t)(now_us - trace_last_end);
    trace_last_end = now_us;
    tracing.panels = (uint8_t)panels_submitted_ovr();
    trace.push_back(tracing);
    tracing = {};
    frame_stats_frame_end(now_us);
}

// Unpaced runs play as at the headset's 90 Hz all the same, so that every run draws
// the same frames whatever the machine's speed: the loop's clock steps a display
// period a pass (the guest's frames and vertical blanks, and so the scenes, follow
// it), and the mirror window is drawn in two passes of three, as a 60 Hz window
// beside a 90 Hz headset is. On the wall clock, both followed the speed of the run:
// a slower run drew the mirror in more of its frames and the guest further on in
// each, and its figures swung with it. The frame rate the loop measures (how far the
// game's frames step between two presented frames) is taken on the same clock: on the
// wall clock a slower run played more game frames (m8 139 in 300 presented frames
// against m1's 75; mirror off 62 to 69 from run to run), each with its emulation and
// capture, and so ran slower still.
const uint64_t STEADY_PASS_US = (uint64_t)(1e6 / HMD_SIM_REFRESH_RATE + 0.5);
uint64_t steady_us;
long steady_passes;
uint32_t steady_ticks() { return (uint32_t)(steady_us / 1000); }
int steady_mirror_due() { return mirror_view_ovr() != MIRROR_VIEW_OFF && steady_passes % 3 != 2; }
void steady_framerate_measure() { framerate_measure_at(steady_ticks()); }
void steady_pass()
{
    steady_us += STEADY_PASS_US;
    steady_passes++;
}

int reports;
void quiet(int is_error, const char *, const char *text)
{
    if (is_error) {
        reports++;
        fprintf(stderr, "report: %s", text);
    }
}

// One configuration measured.
struct bench_case {
    const char *name;
    int samples;
    int improved;
    int overlay;
    int mirror; // MIRROR_VIEW_*
    int stereo; // STEREO_*: the eyes in two passes or one
    int paced;  // > 0: paced by the headset at its 90 Hz for this many seconds, once (only by --case)
};

const bench_case CASES[] = {
    {"m1", 1, 1, 0, MIRROR_VIEW_BOTH, STEREO_TWO_PASS, 0},
    {"m8", 8, 1, 0, MIRROR_VIEW_BOTH, STEREO_TWO_PASS, 0},
    {"m1-overlay", 1, 1, 1, MIRROR_VIEW_BOTH, STEREO_TWO_PASS, 0},
    {"m1-emulated", 1, 0, 0, MIRROR_VIEW_BOTH, STEREO_TWO_PASS, 0},
    {"m1-mirror-left", 1, 1, 0, MIRROR_VIEW_LEFT, STEREO_TWO_PASS, 0},
    {"m1-mirror-off", 1, 1, 0, MIRROR_VIEW_OFF, STEREO_TWO_PASS, 0},
    {"m1-one-pass", 1, 1, 0, MIRROR_VIEW_BOTH, STEREO_ONE_PASS, 0},
    {"m8-one-pass", 8, 1, 0, MIRROR_VIEW_BOTH, STEREO_ONE_PASS, 0},
    // As a player's frames go: does the loop keep the headset's rate, and how long is its p99?
    {"m1-paced", 1, 1, 0, MIRROR_VIEW_BOTH, STEREO_TWO_PASS, 25},
};
const int CASE_COUNT = (int)(sizeof CASES / sizeof CASES[0]);

// The figures kept per stage: median, mean and p99 over a run's frames.
enum { FIG_MEDIAN, FIG_MEAN, FIG_P99, FIG_COUNT };
const char *const FIG_NAMES[FIG_COUNT] = {"median", "mean", "p99"};

struct run_result {
    double fig[STAGE_COUNT][FIG_COUNT];
    double fps;
    double pose_age_ms, pose_age_p99_ms; // head pose read to submission
};

int run(const char *progname, const bench_case &c, run_result *out)
{
    reset_config();
    config_multisampling = c.samples;
    config_headset = HMD_BACKEND_SIMULATED;
    config_render = c.improved;
    config_skip_intro = 1;
    config_mirror = c.mirror;
    config_stereo = c.stereo;
    reset_hmd_sim();
    if (startup(progname) < 0) {
        shutdown();
        return -1;
    }
    hmd_sim_set_pacing(c.paced > 0);
    loop_calls calls = loop_default_calls();
    if (finish_stages)
        calls.clock_us = finished_clock_us;
    if (c.paced == 0) {
        steady_us = (uint64_t)ticks_sdl() * 1000;
        steady_passes = 0;
        reset_framerate(); // the last run's frames are not this one's
        calls.ticks_sdl = steady_ticks;
        calls.mirror_due = steady_mirror_due;
        calls.framerate_measure = steady_framerate_measure;
    }
    if (trace_on) {
        calls.frame_stats_add = trace_add;
        calls.frame_stats_game_frame = trace_game_frame;
        calls.frame_stats_mirror_skipped = trace_mirror_skipped;
        calls.frame_stats_frame_end = trace_frame_end;
    }
    loop_set_calls(&calls);
    help_view = 0;
    loop_quit(0);
    timing_overlay_on = c.overlay;
    int frames = c.paced > 0 ? c.paced * (int)HMD_SIM_REFRESH_RATE : frames_per_run;
    loop_begin();
    int scene = -1;
    for (int i = 0; i < WARM_UP; i++) {
        steady_pass();
        loop_pass();
    }
    trace_last_end = frame_clock_us();
    reset_frame_stats(trace_last_end);
    trace.clear();
    trace.reserve(frames + 1);
    tracing = {};
    for (int i = 0; i < frames; i++) {
        int want = i * 5 / frames;
        if (want != scene) {
            if (scene >= 0)
                set_amiga_key(SCENE_KEYS[scene], 0);
            scene = want;
            set_amiga_key(SCENE_KEYS[scene], 1);
        }
        steady_pass();
        if (loop_pass() != 0)
            break;
    }
    set_amiga_key(SCENE_KEYS[scene], 0);
    write_trace(c.name);
    double game;
    frame_stats_run_rates(&out->fps, &game);
    for (int s = 0; s < STAGE_COUNT; s++) {
        stage_figures f;
        frame_stats_run(s, &f);
        out->fig[s][FIG_MEDIAN] = f.p50_ms;
        out->fig[s][FIG_MEAN] = f.mean_ms;
        out->fig[s][FIG_P99] = f.p99_ms;
    }
    stage_figures age;
    frame_stats_run_pose_age(&age);
    out->pose_age_ms = age.p50_ms;
    out->pose_age_p99_ms = age.p99_ms;
    timing_overlay_on = 0;
    loop_set_calls(nullptr);
    shutdown();
    return 0;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// One saved figure: "case stage figure value", the stage's spaces as '_'.
struct saved_figure {
    std::string key;
    double value;
};

std::string figure_key(const char *case_name, int stage, int fig)
{
    std::string stage_name = frame_stage_name(stage);
    std::replace(stage_name.begin(), stage_name.end(), ' ', '_');
    return std::string(case_name) + " " + stage_name + " " + FIG_NAMES[fig];
}

int read_saved(const char *path, std::vector<saved_figure> *out)
{
    FILE *f = fopen(path, "r");
    if (!f) {
        fprintf(stderr, "frame-bench: cannot read %s: %s\n", path, strerror(errno));
        return -1;
    }
    char a[64], b[64], c[64];
    double v;
    char line[256];
    while (fgets(line, sizeof line, f)) {
        if (line[0] == '#')
            continue;
        if (sscanf(line, "%63s %63s %63s %lf", a, b, c, &v) == 4)
            out->push_back({std::string(a) + " " + b + " " + c, v});
    }
    fclose(f);
    return 0;
}

const double *find_saved(const std::vector<saved_figure> &saved, const std::string &key)
{
    for (const saved_figure &s : saved)
        if (s.key == key)
            return &s.value;
    return nullptr;
}

// Resident memory of this process in kilobytes, -1 when unknown.
long resident_kb()
{
    FILE *f = fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long kb = -1;
    while (fgets(line, sizeof line, f))
        if (sscanf(line, "VmRSS: %ld kB", &kb) == 1)
            break;
    fclose(f);
    return kb;
}

// The memory figures' clock: a quarter of a second per loop pass, so that the
// automatic multisampling's seconds are counted in passes and every process runs the
// same passes whatever the machine's load.
const uint64_t MEMORY_PASS_US = 250000;
uint64_t memory_now_us;
uint64_t memory_clock() { return memory_now_us; }
const int MEMORY_STEP_PASSES = 80; // at most, for one step either way (3 s or 10 s here)
const int MEMORY_FRAMES = 100;     // at the count reached, before the memory is read

// One process's part of the memory figures: the program at -m `samples`, or at -m auto
// (`samples` 0) stepped down to `down` samples by late frames (one in four) and then up
// to `up` (0: not) by frames on time. The passes of each phase are printed, and a process
// at a fixed count given them (`down_passes`, `up_passes`) runs the same phases, so that
// both play alike; then MEMORY_FRAMES more, and the resident memory.
int memory_child(const char *progname, int samples, int down, int up, int down_passes, int up_passes, FILE *out)
{
    reset_config();
    config_multisampling = samples > 0 ? samples : MULTISAMPLING_AUTO;
    config_headset = HMD_BACKEND_SIMULATED;
    config_skip_intro = 1;
    config_rewind_seconds = 0.0;
    reset_hmd_sim();
    if (startup(progname) < 0) {
        shutdown();
        return -1;
    }
    hmd_sim_set_pacing(0);
    help_view = 0;
    loop_quit(0);
    loop_calls calls = loop_default_calls();
    calls.clock_us = memory_clock;
    loop_set_calls(&calls);
    memory_now_us = 1000000;
    loop_begin();
    auto pass = [](int late) {
        if (late)
            hmd_sim_skip_periods(1);
        memory_now_us += MEMORY_PASS_US;
        loop_pass();
    };
    int passes = 0;
    if (samples == 0) {
        int cap = 3 * MEMORY_STEP_PASSES;
        int most = eye_samples_ovr(); // where auto starts: 8, or fewer where the driver has fewer
        if (up > most)
            up = most;
        for (; eye_samples_ovr() > down && passes < cap; passes++)
            pass(passes % 4 == 3);
        down_passes = passes;
        for (passes = 0; up > 0 && eye_samples_ovr() < up && passes < cap; passes++)
            pass(0);
        up_passes = passes;
        // The count reached holds for the frames measured.
        msaa_auto_end();
    } else {
        for (int i = 0; i < down_passes; i++)
            pass(i % 4 == 3);
        for (int i = 0; i < up_passes; i++)
            pass(0);
    }
    for (int i = 0; i < MEMORY_FRAMES; i++)
        pass(0);
    int got = eye_samples_ovr();
    long kb = resident_kb();
    // What the allocator's arenas keep free is resident too but no one's, and the GL's
    // queue of unfinished drawing holds memory for a while: what is in use before and
    // after the GL finished, and resident after the allocator gave back its free pages,
    // tell a cache or a queue from a held image.
    struct mallinfo2 m = mallinfo2();
    long queued_in_use_kb = (long)((m.uordblks + m.hblkhd) / 1024);
    glFinish();
    m = mallinfo2();
    long in_use_kb = (long)((m.uordblks + m.hblkhd) / 1024);
    malloc_trim(0);
    long trimmed_kb = resident_kb();
    loop_set_calls(nullptr);
    shutdown();
    fprintf(out, "%d %ld %d %d %ld %ld %ld\n", got, kb, down_passes, up_passes, trimmed_kb, in_use_kb,
            queued_in_use_kb);
    return 0;
}

struct memory_result {
    int samples; // the count reached, -1 when the process failed
    long kb;
    int down_passes, up_passes;
    long trimmed_kb, in_use_kb; // resident after the allocator gave back its free pages; its use
    long queued_in_use_kb;      // its use before the GL had finished
};

memory_result memory_process(const char *self, const char *arguments)
{
    char command[4096];
    snprintf(command, sizeof command, "'%s' --memory-child %s 2>/dev/null", self, arguments);
    memory_result r = {-1, -1, 0, 0, -1, -1, -1};
    FILE *p = popen(command, "r");
    if (p && fscanf(p, "%d %ld %d %d %ld %ld %ld", &r.samples, &r.kb, &r.down_passes, &r.up_passes, &r.trimmed_kb,
                    &r.in_use_kb, &r.queued_in_use_kb) != 7)
        r.samples = -1;
    if (p)
        pclose(p);
    return r;
}

// Resident memory at -m auto after it stepped down (to 2, to 1) and back up (to 2, to
// the most the driver gives), each against the fixed count reached, every figure in a
// process of its own that played the same passes. The rewind is off in all of them:
// its history grows with the seconds played, which are not what is measured.
void memory_figures(FILE *out, const char *self)
{
    fprintf(out, "\nresident memory after %d frames at the count reached, one process each (rewind off):\n",
            MEMORY_FRAMES);
    struct path {
        int down, up;
        const char *what;
    };
    const path PATHS[] = {{2, 0, "stepped down to"},
                          {1, 0, "stepped down to"},
                          {1, 2, "down to 1, back up to"},
                          {1, 8, "down to 1, back up to"}};
    for (const path &w : PATHS) {
        char arguments[128];
        snprintf(arguments, sizeof arguments, "0 %d %d 0 0", w.down, w.up);
        memory_result a = memory_process(self, arguments);
        if (a.samples < 0) {
            fprintf(out, "  -m auto, %s %d: failed\n", w.what, w.up ? w.up : w.down);
            continue;
        }
        snprintf(arguments, sizeof arguments, "%d 0 0 %d %d", a.samples, a.down_passes, a.up_passes);
        memory_result f = memory_process(self, arguments);
        char label[64];
        snprintf(label, sizeof label, "-m auto, %s %d:", w.what, a.samples);
        if (f.samples < 0) {
            fprintf(out, "  %-34s %7.1f MB; -m %d failed\n", label, a.kb / 1024.0, a.samples);
            continue;
        }
        double difference = (a.kb - f.kb) / 1024.0;
        fprintf(out, "  %-34s %7.1f MB, -m %d %7.1f MB: %+5.1f MB (goal <= 10)%s\n", label, a.kb / 1024.0,
                a.samples, f.kb / 1024.0, difference, difference <= 10.0 ? "" : "  MISSED");
        fprintf(out, "  %-34s %7.1f MB, %12.1f MB: %+5.1f MB; allocator's in use %+5.1f MB (%+5.1f MB before)\n",
                "  GL finished, free pages back:", a.trimmed_kb / 1024.0, f.trimmed_kb / 1024.0,
                (a.trimmed_kb - f.trimmed_kb) / 1024.0, (a.in_use_kb - f.in_use_kb) / 1024.0,
                (a.queued_in_use_kb - f.queued_in_use_kb) / 1024.0);
    }
}

// The runs of one case and the medians printed for it.
struct case_runs {
    std::vector<double> figs[STAGE_COUNT][FIG_COUNT];
    std::vector<double> fps, ages, age_p99s;
    double median[STAGE_COUNT][FIG_COUNT] = {};
    double spread[STAGE_COUNT][FIG_COUNT] = {}; // (largest - smallest run) / median run
    int measured = 0;
};

int case_index(const char *name)
{
    for (int k = 0; k < CASE_COUNT; k++)
        if (!strcmp(CASES[k].name, name))
            return k;
    return -1;
}

// A case's stage figure (the median of its runs), or NAN when the case was not run.
double figure(const case_runs *results, const char *name, int stage, int fig)
{
    int k = case_index(name);
    return k >= 0 && results[k].measured ? results[k].median[stage][fig] : NAN;
}

double eyes(const case_runs *results, const char *name)
{
    double left = figure(results, name, STAGE_EYE_LEFT, FIG_MEAN),
           right = figure(results, name, STAGE_EYE_RIGHT, FIG_MEAN);
    return left + right; // NAN when not run
}

void target_line(FILE *out, const char *what, double value, const char *unit, double goal, bool at_most)
{
    if (std::isnan(value)) {
        fprintf(out, "  %-46s %8s\n", what, "not run");
        return;
    }
    bool met = at_most ? value <= goal : value >= goal;
    fprintf(out, "  %-46s %8.3f %-3s (goal %s %.2f): %s\n", what, value, unit, at_most ? "<=" : ">=", goal,
            met ? "met" : "NOT met");
}

// What a goal's figure compares, under its line: "a / b" or "a - b", both figures given.
void compared(FILE *out, const char *a, double va, const char *op, const char *b, double vb)
{
    if (!std::isnan(va) && !std::isnan(vb))
        fprintf(out, "      = %s (%.3f) %s %s (%.3f)\n", a, va, op, b, vb);
}

// The frame's goals, each as one figure of this run, mostly two cases of this run
// against each other; submission at 8 samples against kept results of other code.
void target_figures(FILE *out, const case_runs *results, const std::vector<saved_figure> &kept,
                    const char *kept_path, const std::vector<saved_figure> &today, const char *today_path)
{
    fprintf(out, "\ngoals (each figure: the median run's, as in the tables; ms a frame):\n");
    double v = figure(results, "m1", STAGE_MIRROR, FIG_MEDIAN);
    target_line(out, "mirror stage, m1, median", v, "ms", 0.5, true);
    fprintf(out, "      = the m1 case's mirror stage, median frame (it holds the main thread's wait for the "
                 "eyes' drawing)\n");
    // The mirror stage holds the main thread's wait for the eyes' drawing where the
    // driver draws in threads; the mirror's own cost is what the frame loses by it.
    double a = figure(results, "m1", STAGE_INTERVAL, FIG_MEAN);
    double b = figure(results, "m1-mirror-off", STAGE_INTERVAL, FIG_MEAN);
    target_line(out, "mirror's cost, m1", a - b, "ms", 0.5, true);
    compared(out, "m1 frame mean", a, "-", "m1-mirror-off frame mean", b);
    a = eyes(results, "m1-one-pass");
    b = eyes(results, "m1");
    target_line(out, "eyes, one pass / two passes, m1", a / b, "", 0.6, true);
    compared(out, "m1-one-pass left + right eye means", a, "/", "m1 left + right eye means", b);
    a = eyes(results, "m8-one-pass");
    b = eyes(results, "m8");
    target_line(out, "eyes, one pass / two passes, m8", a / b, "", 0.6, true);
    compared(out, "m8-one-pass left + right eye means", a, "/", "m8 left + right eye means", b);
    a = figure(results, "m1-overlay", STAGE_INTERVAL, FIG_MEAN);
    b = figure(results, "m1", STAGE_INTERVAL, FIG_MEAN);
    target_line(out, "overlay's cost, m1", a / b - 1.0, "", 0.05, true);
    compared(out, "m1-overlay frame mean", a, "/", "m1 frame mean, less 1,", b);
    a = figure(results, "m1-one-pass", STAGE_INTERVAL, FIG_MEAN);
    target_line(out, "frame, one pass / two passes, m1", a / b, "", 1.0, true);
    compared(out, "m1-one-pass frame mean", a, "/", "m1 frame mean", b);
    target_line(out, "frame p99, m1 unpaced", figure(results, "m1", STAGE_INTERVAL, FIG_P99), "ms", 14.0, true);
    fprintf(out, "      = the m1 case's frame, 99th percentile (unpaced: as fast as it goes)\n");
    target_line(out, "frame p99, m1 paced 25 s (--case m1-paced)",
                figure(results, "m1-paced", STAGE_INTERVAL, FIG_P99), "ms", 14.0, true);
    int paced = case_index("m1-paced");
    target_line(out, "presented fps, m1 paced 25 s", results[paced].measured ? median(results[paced].fps) : NAN,
                "", 89.0, false);
    double submit = figure(results, "m8", STAGE_SUBMIT, FIG_MEDIAN);
    std::string key = figure_key("m8", STAGE_SUBMIT, FIG_MEDIAN);
    const double *was = find_saved(today, key);
    target_line(out, "submit m8, this build / the code of the issue", was && *was > 0 ? submit / *was : NAN, "",
                0.5, true);
    if (was && *was > 0)
        compared(out, "m8 submit median", submit, "/", "the same kept in", *was);
    if (today_path)
        fprintf(out, "        %s\n", today_path);
    else
        fprintf(out, "      (the code the issue was measured on: --today FILE)\n");
    was = find_saved(kept, key);
    if (was && *was > 0) {
        fprintf(out, "  %-46s %8.3f     (no goal: the kept result --compare reads)\n",
                "submit m8, this build / the kept result", submit / *was);
        compared(out, "m8 submit median", submit, "/", "the same kept in", *was);
        fprintf(out, "        %s\n", kept_path);
    }
    // Whether the figures above hold still: every case's frame, run against run.
    for (int k = 0; k < CASE_COUNT; k++) {
        if (!results[k].measured || CASES[k].paced > 0 || results[k].fps.size() < 2)
            continue; // one run has no spread
        char what[80];
        snprintf(what, sizeof what, "frame spread between runs, %s", CASES[k].name);
        target_line(out, what, results[k].spread[STAGE_INTERVAL][FIG_MEAN], "", 0.10, true);
        fprintf(out, "      = (largest - smallest run's frame mean) / median run's; of the medians %.3f\n",
                results[k].spread[STAGE_INTERVAL][FIG_MEDIAN]);
    }
}

void usage(FILE *out)
{
    fprintf(out, "usage: frame-bench [--frames N] [--runs N] [--case NAME]... [--save FILE] [--compare FILE] "
                 "[--today FILE] "
                 "[--memory] [--finish] [--trace FILE]\n"
                 "  --today: a kept result of the code the goals were set on, for submission at -m 8\n"
                 "    (default: today.txt beside the --compare file, where there is one)\n"
                 "  --finish: the GL's work finished at each stage's end (stages honest, frames slower)\n"
                 "  --trace: every measured frame's stages in microseconds, a line each, into FILE\n"
                 "cases:");
    for (const bench_case &c : CASES)
        fprintf(out, " %s", c.name);
    fprintf(out, "\n");
}

} // namespace

int main(int argc, char **argv)
{
    const char *save_path = nullptr, *compare_path = nullptr, *today_path = nullptr;
    std::vector<std::string> only;
    int memory = 0, memory_child_samples = -1, memory_child_path[4] = {0, 0, 0, 0};
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        const char *v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!strcmp(a, "--frames") && v && atoi(v) > 0)
            frames_per_run = atoi(argv[++i]);
        else if (!strcmp(a, "--runs") && v && atoi(v) > 0)
            runs = atoi(argv[++i]);
        else if (!strcmp(a, "--case") && v)
            only.push_back(argv[++i]);
        else if (!strcmp(a, "--save") && v)
            save_path = argv[++i];
        else if (!strcmp(a, "--compare") && v)
            compare_path = argv[++i];
        else if (!strcmp(a, "--today") && v)
            today_path = argv[++i];
        else if (!strcmp(a, "--memory"))
            memory = 1;
        else if (!strcmp(a, "--finish"))
            finish_stages = 1;
        else if (!strcmp(a, "--trace") && v) {
            if (!(trace_file = fopen(argv[++i], "w"))) {
                fprintf(stderr, "frame-bench: cannot write %s: %s\n", argv[i], strerror(errno));
                return 2;
            }
            trace_on = 1;
            fprintf(trace_file, "# case run frame game mirrored panels");
            for (int st = 0; st < STAGE_COUNT; st++) {
                std::string name = frame_stage_name(st);
                std::replace(name.begin(), name.end(), ' ', '_');
                fprintf(trace_file, " %s_us", name.c_str());
            }
            fprintf(trace_file, "\n");
        } else if (!strcmp(a, "--memory-child") && i + 5 < argc) {
            // samples (0: auto), down, up, and the passes of a fixed count's phases
            memory_child_samples = atoi(argv[++i]);
            for (int &field : memory_child_path)
                field = atoi(argv[++i]);
        } else {
            usage(stderr);
            return 2;
        }
    }
    std::vector<saved_figure> old;
    if (compare_path && read_saved(compare_path, &old) < 0)
        return 2;
    // A kept result of the code the frame's goals were set against (submission at 8
    // samples: half of it), in the --save form.
    // Without --today, today.txt beside the --compare file where there is one.
    std::string today_beside;
    if (!today_path && compare_path) {
        const char *slash = strrchr(compare_path, '/');
        today_beside = std::string(compare_path, slash ? slash + 1 - compare_path : 0) + "today.txt";
        if (access(today_beside.c_str(), R_OK) == 0)
            today_path = today_beside.c_str();
    }
    std::vector<saved_figure> today;
    if (today_path && read_saved(today_path, &today) < 0)
        return 2;
    FILE *saved = nullptr;
    if (save_path && !(saved = fopen(save_path, "w"))) {
        fprintf(stderr, "frame-bench: cannot write %s: %s\n", save_path, strerror(errno));
        return 2;
    }

    // The audio device plays in real time into nothing, so that the ring is drained as
    // by a sound card; the capture's per-item debug lines go nowhere either.
    setenv("SDL_AUDIODRIVER", "disk", 0);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 0);
    print_set_sink(quiet);
    fflush(stdout);
    int table = dup(1), null_out = open("/dev/null", O_WRONLY);
    if (table < 0 || null_out < 0)
        return 1;
    FILE *out = fdopen(table, "w");
    if (!out)
        return 1;
    dup2(null_out, 1);
    if (memory_child_samples >= 0) {
        int rc = memory_child(argv[0], memory_child_samples, memory_child_path[0], memory_child_path[1],
                              memory_child_path[2], memory_child_path[3], out);
        fclose(out);
        return rc < 0 ? 1 : 0;
    }

    fprintf(out,
            "frame bench: %d runs of %d presented frames per case through the five demo scenes, "
            "simulated headset unpaced, played as at 90 Hz; ms per frame, main thread\n"
            "  median, mean, p99: each run's median, mean and 99th percentile of the stage's time a frame, "
            "and of these the median run's\n"
            "  spr-med, spr-mean: spread between the runs, (largest - smallest) / median run, of the runs' "
            "medians and of the runs' means\n",
            runs, frames_per_run);
    if (finish_stages)
        fprintf(out, "the GL's work finished at each stage's end (--finish): each stage holds its own drawing\n");
    if (compare_path)
        fprintf(out, "  ratio: this build's median run / the one kept in %s, of the median and of the mean\n",
                compare_path);
    if (saved)
        fprintf(saved, "# frame-bench result: case stage figure ms (%d runs of %d frames)\n", runs,
                frames_per_run);
    int failed = 0;
    // The cases' runs take turns, so that a machine's load drifting during the bench
    // weighs on every case alike and their ratios hold.
    std::vector<case_runs> results(CASE_COUNT);
    auto chosen = [&](const bench_case &c) {
        if (std::find(only.begin(), only.end(), c.name) != only.end())
            return true;
        return only.empty() && c.paced == 0;
    };
    // The process's first start-up is unlike the later ones (the driver's first
    // shaders, the allocator's first arenas, the guest's first frames): one run of
    // the first case chosen is played and thrown away.
    for (int k = 0; k < CASE_COUNT; k++) {
        if (!chosen(CASES[k]) || CASES[k].paced > 0)
            continue;
        FILE *traced = trace_file;
        trace_file = nullptr;
        run_result discarded;
        failed = run(argv[0], CASES[k], &discarded) < 0;
        trace_file = traced;
        if (failed)
            fprintf(out, "%s: start-up failed (needs an X display: tools/with-display.sh)\n", CASES[k].name);
        break;
    }
    for (int r = 0; r < runs && !failed; r++)
        for (int k = 0; k < CASE_COUNT && !failed; k++) {
            const bench_case &c = CASES[k];
            if (!chosen(c) || (c.paced > 0 && r > 0))
                continue;
            run_result result;
            if (run(argv[0], c, &result) < 0) {
                fprintf(out, "%s: start-up failed (needs an X display: tools/with-display.sh)\n", c.name);
                failed = 1;
                break;
            }
            case_runs &cr = results[k];
            for (int s = 0; s < STAGE_COUNT; s++)
                for (int f = 0; f < FIG_COUNT; f++)
                    cr.figs[s][f].push_back(result.fig[s][f]);
            cr.fps.push_back(result.fps);
            cr.ages.push_back(result.pose_age_ms);
            cr.age_p99s.push_back(result.pose_age_p99_ms);
            cr.measured = 1;
        }
    for (int k = 0; k < CASE_COUNT && !failed; k++) {
        const bench_case &c = CASES[k];
        case_runs &cr = results[k];
        if (!cr.measured)
            continue;
        auto &figs = cr.figs;
        auto &fps = cr.fps;
        auto &ages = cr.ages;
        auto &age_p99s = cr.age_p99s;
        fprintf(out, "\n%s: %.1f presented fps; head pose to submission median %.2f ms, p99 %.2f ms\n", c.name,
                median(fps), median(ages), median(age_p99s));
        fprintf(out, "  %-10s %8s %8s %8s   %7s %7s %8s  %s\n", "stage", "median", "mean", "p99", "spr-med",
                "spr-mean", "ratio", compare_path ? "(of the median; of the mean)" : "");
        for (int s = 0; s < STAGE_COUNT; s++) {
            double m[FIG_COUNT];
            for (int f = 0; f < FIG_COUNT; f++) {
                m[f] = cr.median[s][f] = median(figs[s][f]);
                if (saved)
                    fprintf(saved, "%s %.4f\n", figure_key(c.name, s, f).c_str(), m[f]);
            }
            // How far the runs' medians and the runs' means lie apart, each as a share of
            // the median run's.
            for (int f = 0; f < FIG_COUNT; f++) {
                auto [lo, hi] = std::minmax_element(figs[s][f].begin(), figs[s][f].end());
                cr.spread[s][f] = m[f] > 0 ? (*hi - *lo) / m[f] : 0.0;
            }
            fprintf(out, "  %-10s %8.2f %8.2f %8.2f   %6.0f%% %7.0f%%", frame_stage_name(s), m[FIG_MEDIAN],
                    m[FIG_MEAN], m[FIG_P99], 100.0 * cr.spread[s][FIG_MEDIAN], 100.0 * cr.spread[s][FIG_MEAN]);
            const double *old_median = find_saved(old, figure_key(c.name, s, FIG_MEDIAN));
            const double *old_mean = find_saved(old, figure_key(c.name, s, FIG_MEAN));
            if (old_median && *old_median > 0)
                fprintf(out, " %8.2f", m[FIG_MEDIAN] / *old_median);
            else if (compare_path)
                fprintf(out, " %8s", "-");
            if (old_mean && *old_mean > 0)
                fprintf(out, "  %.2f", m[FIG_MEAN] / *old_mean);
            fprintf(out, "\n");
        }
        fflush(out);
    }
    if (!failed)
        target_figures(out, results.data(), old, compare_path, today, today_path);
    if (!failed && (memory || only.empty())) {
        // The shell popen starts is not this program: its own path, read before.
        char self[4096];
        ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        self[n > 0 ? n : 0] = 0;
        memory_figures(out, n > 0 ? self : argv[0]);
    }
    if (reports)
        fprintf(out, "(%d error reports)\n", reports);
    if (saved)
        fclose(saved);
    if (trace_file)
        fclose(trace_file);
    fclose(out);
    return failed;
}
