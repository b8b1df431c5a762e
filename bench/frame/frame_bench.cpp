// The whole main loop on the demo guest with the simulated headset unpaced: a fixed
// number of presented frames through the five scenes, per stage mean and p99, at two
// multisampling settings, each with the improved view and with the emulated picture only.
#include "libframerate/frame_stats.h"
#include "libkeyboard/keyboard.h"
#include "libovr/hmd_backend.h"
#include "libovr/hmd_sim.h"
#include "libsdl/print.h"
#include "libsound/sound.h"
#include "vantor/app.h"
#include "vantor/config.h"
#include "vantor/loop.h"
#include "vantor/osd.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

const int FRAMES = 250; // presented frames measured per run, a fifth in each scene
const int WARM_UP = 20; // frames before the measurement (first textures, first frame lists)
// The demo guest's scene keys: the town, the hall, flying, space, between the stars.
const keycode SCENE_KEYS[5] = {KEYCODE_g, KEYCODE_b, KEYCODE_f, KEYCODE_o, KEYCODE_i};

int reports;
void quiet(int is_error, const char *, const char *text)
{
    if (is_error) {
        reports++;
        fprintf(stderr, "report: %s", text);
    }
}

struct run_result {
    double fps;
    double mean[STAGE_COUNT], p99[STAGE_COUNT];
    double underruns_per_minute;
    double seconds;
};

int run(const char *progname, int samples, int improved, run_result *out)
{
    reset_config();
    config_multisampling = samples;
    config_headset = HMD_BACKEND_SIMULATED;
    config_render = improved;
    config_skip_intro = 1;
    reset_hmd_sim();
    if (startup(progname) < 0) {
        shutdown();
        return -1;
    }
    hmd_sim_set_pacing(0);
    help_view = 0;
    loop_quit(0);
    loop_begin();
    int scene = -1;
    for (int i = 0; i < WARM_UP; i++)
        loop_pass();
    reset_frame_stats(frame_clock_us());
    long underruns = sound_underruns();
    uint64_t start = frame_clock_us();
    for (int i = 0; i < FRAMES; i++) {
        int want = i * 5 / FRAMES;
        if (want != scene) {
            if (scene >= 0)
                set_amiga_key(SCENE_KEYS[scene], 0);
            scene = want;
            set_amiga_key(SCENE_KEYS[scene], 1);
        }
        if (loop_pass() != 0)
            break;
    }
    set_amiga_key(SCENE_KEYS[scene], 0);
    double seconds = (double)(frame_clock_us() - start) / 1e6;
    underruns = sound_underruns() - underruns;
    double game;
    frame_stats_run_rates(&out->fps, &game);
    for (int s = 0; s < STAGE_COUNT; s++) {
        stage_figures f;
        frame_stats_run(s, &f);
        out->mean[s] = f.mean_ms;
        out->p99[s] = f.p99_ms;
    }
    out->seconds = seconds;
    out->underruns_per_minute = seconds > 0 ? underruns * 60.0 / seconds : 0.0;
    shutdown();
    return 0;
}

} // namespace

int main(int, char **argv)
{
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

    fprintf(out,
            "frame bench: %d presented frames per run through the five demo scenes, "
            "simulated headset unpaced; ms per frame, main thread\n",
            FRAMES);
    const int sample_counts[2] = {1, 8};
    int failed = 0;
    for (int samples : sample_counts) {
        run_result r[2];
        for (int improved = 1; improved >= 0; improved--)
            if (run(argv[0], samples, improved, &r[1 - improved]) < 0) {
                fprintf(out, "-m %d: start-up failed (needs an X display: tools/with-display.sh)\n", samples);
                failed = 1;
            }
        if (failed)
            break;
        fprintf(out, "\n-m %d            improved view       emulated picture only   ratio\n", samples);
        fprintf(out, "  %-12s %8s %8s       %8s %8s        %6s\n", "stage", "mean", "p99", "mean", "p99", "mean");
        for (int s = 0; s < STAGE_COUNT; s++)
            fprintf(out, "  %-12s %8.2f %8.2f       %8.2f %8.2f        %6.2f\n", frame_stage_name(s), r[0].mean[s],
                    r[0].p99[s], r[1].mean[s], r[1].p99[s], r[1].mean[s] > 0 ? r[0].mean[s] / r[1].mean[s] : 0.0);
        for (int k = 0; k < 2; k++) {

            double eyes = r[k].mean[STAGE_EYE_LEFT] + r[k].mean[STAGE_EYE_RIGHT];
            double frame = r[k].mean[STAGE_INTERVAL];
            fprintf(out,
                    "  %s: %.1f presented fps, %.0f%% of the frame outside drawing, "
                    "%.1f sound underruns per minute (%.1f s)\n",
                    k == 0 ? "improved view   " : "emulated picture", r[k].fps,
                    frame > 0 ? 100.0 * (frame - eyes) / frame : 0.0, r[k].underruns_per_minute, r[k].seconds);
        }
        fflush(out);
    }
    if (reports)
        fprintf(out, "(%d error reports)\n", reports);
    fclose(out);
    return failed;
}
