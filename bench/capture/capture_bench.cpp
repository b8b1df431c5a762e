// Host time per game frame of the demo guest's busiest scene (the town) with the
// improved renderer's capture off, with only its render patches, and on.
#include "demo_tour.h"

#include "support/reports.h"
#include "support/timing.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Eleven rounds of 40 frames give each mode 440 timed frames, and the odd round count gives the
// median a true middle value.
const int ROUNDS = 11, FRAMES_PER_ROUND = 40, WARM_UP = 20;

// The order is also the running order within a round; MODES comes last so that it is the count
// that sizes the arrays.
enum mode { CAPTURE_OFF, PATCHES_ONLY, CAPTURE_ON, MODES };
const char *const mode_names[MODES] = {"capture off", "render patches only", "capture on"};

struct round_result {
    double us_per_frame;
    double cycles_per_frame;
};

round_result run_round(mode m)
{
    // PATCHES_ONLY and CAPTURE_ON both pass 1 to demo_tour_frame, so this switch alone tells them
    // apart. It is cleared after the timing so that it does not outlast the round.
    demo_tour_set_patch_only(m == PATCHES_ONLY);
    long cycles = 0;
    double begin = now_us();
    for (int i = 0; i < FRAMES_PER_ROUND; i++)
        cycles += demo_tour_frame(m != CAPTURE_OFF).cycles;
    double us = (now_us() - begin) / FRAMES_PER_ROUND;
    demo_tour_set_patch_only(0);
    return {us, (double)cycles / FRAMES_PER_ROUND};
}

// Takes a copy, so sorting leaves the caller's samples in round order. The vector must not be
// empty; with 11 values the result is index 5, the sixth smallest.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **)
{
    if (argc > 1) {
        fprintf(stderr, "Usage: capture-bench (no options)\n");
        return 2;
    }
    count_reports_only();
    if (demo_tour_init() < 0)
        return 1;
    for (int i = 0; i < 5; i++)
        demo_tour_frame(1);
    demo_tour_key(KEYCODE_SPACE); // past the intro
    for (int i = 0; i < 5; i++)
        demo_tour_frame(1);
    demo_tour_key(KEYCODE_g); // the town, on foot at its start
    for (int i = 0; i < WARM_UP; i++)
        demo_tour_frame(1);
    // Tested before any timing, because figures from another scene would be printed under the
    // town's heading.
    if (demo_tour_scene() != 1) {
        fprintf(stderr, "capture-bench: the demo guest is not in its town (scene %d)\n", demo_tour_scene());
        demo_tour_exit();
        return 1;
    }

    std::vector<double> us[MODES], cycles[MODES];
    for (int r = 0; r < ROUNDS; r++) {
        demo_tour_key(KEYCODE_SPACE); // a key now and then keeps the attract mode away
        // Running the modes in turn within each round spreads slow drift in the host's speed over
        // all three; separate blocks would charge it to one mode.
        for (int m = 0; m < MODES; m++) {
            round_result rr = run_round((mode)m);
            us[m].push_back(rr.us_per_frame);
            cycles[m].push_back(rr.cycles_per_frame);
        }
    }
    double t[MODES];
    printf("demo guest, scene 1 (the town), %d rounds of %d game frames per mode, medians:\n", ROUNDS,
           FRAMES_PER_ROUND);
    for (int m = 0; m < MODES; m++) {
        t[m] = median(us[m]);
        printf("  %-20s %8.1f us per game frame, %9.0f guest cycles per frame\n", mode_names[m], t[m],
               median(cycles[m]));
    }
    printf("capture on / capture off: %.3f\n", t[CAPTURE_ON] / t[CAPTURE_OFF]);
    printf("capture on / render patches only (the capture's own cost, same guest paths): %.3f\n",
           t[CAPTURE_ON] / t[PATCHES_ONLY]);
    if (reports_seen(1))
        printf("(%ld error reports)\n", reports_seen(1));
    demo_tour_exit();
    return 0;
}
