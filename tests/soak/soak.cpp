// The long run: the demo guest's attract mode through the main loop on a fake clock,
// captured and drawn into the simulated headset's eyes, watched for growth and reports.
#include "guest_map.h"
#include "eye_target.h"
#include "support/guest_ram.h"
#include "support/headless.h"
#include "support/reports.h"
#include "vantor/config.h"
#include "vantor/loop.h"
#include "vantor/osd.h"
#include "vantor/render.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <GL/gl.h>
#include <fcntl.h>
#include <malloc.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The demo's status words (guest/README.md).
enum { SCENES = 5 };
const int PASS_MS = 60; // a pass of the loop: three vertical blanks

long kilobytes(const char *field) // from /proc/self/status
{
    FILE *f = fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long value = -1;
    size_t n = strlen(field);
    while (fgets(line, sizeof line, f))
        if (!strncmp(line, field, n) && line[n] == ':')
            value = atol(line + n + 1);
    fclose(f);
    return value;
}

// What the allocator holds: bytes in use, bytes it has from the system, and its arenas
// (one per thread that allocated, up to its bound), read from its own report.
struct heap_figures {
    long in_use_kb = 0, held_kb = 0;
    int arenas = 0;
};

heap_figures heap_now()
{
    heap_figures h;
    struct mallinfo2 m = mallinfo2();
    h.in_use_kb = (long)((m.uordblks + m.hblkhd) / 1024);
    h.held_kb = (long)((m.arena + m.hblkhd) / 1024);
    char *text = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&text, &size);
    if (f) {
        malloc_info(0, f);
        fclose(f);
        for (const char *p = text; p && (p = strstr(p, "<heap nr=")); p++)
            h.arenas++;
        free(text);
    }
    return h;
}

// A headset takes each frame's eye images once they are drawn, which keeps the driver
// at most a frame behind. The simulated headset, unpaced and with no mirror swap here,
// never waits: on a busy machine the software GL then queues frames behind its drawing
// threads, and the memory of that queue came and went with the load (65 to 280 MB in
// use); that is the growth of a queue, not of the program.
void submit_drawn_frame()
{
    end_render_ovr();
    glFinish();
}

int list_length(const render_item *i)
{
    int n = 0;
    for (; i; i = i->next)
        n++;
    return n;
}

// Distinct colours in the left eye: a drawn scene has several, an empty view one.
int eye_colours()
{
    static std::vector<uint8_t> rgba;
    if (!eye_target::read_left(rgba))
        return 0;
    std::vector<uint32_t> seen;
    for (size_t i = 0; i < rgba.size() && seen.size() < 8; i += 4 * 7) {
        uint32_t c = (uint32_t)rgba[i] << 16 | rgba[i + 1] << 8 | rgba[i + 2];
        if (std::find(seen.begin(), seen.end(), c) == seen.end())
            seen.push_back(c);
    }
    return (int)seen.size();
}

bool sanitized()
{
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
#ifdef __SANITIZE_ADDRESS__
    return true;
#endif
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    double minutes = argc > 1 ? atof(argv[1]) : 30.0;
    // A leak planted on purpose (KB per pass, kept to the end): the growth check must see it.
    long leak_kb = argc > 3 && !strcmp(argv[2], "--plant-leak") ? atol(argv[3]) : 0;
    if (!(minutes > 0) || (argc > 2 && leak_kb <= 0)) {
        fprintf(stderr, "usage: %s [emulated minutes [--plant-leak KB per pass]]\n", argv[0]);
        return 2;
    }
    count_reports_only();
    if (!eye_target::open()) {
        fprintf(stderr, "soak: needs an X display for the headset's eyes (run under tools/with-display.sh)\n");
        return 1;
    }
    if (init_headless() != 0 || load_headless_demo() != 0)
        return 1;
    config_render = 1; // the improved view

    // The headset's eyes are drawn for real; only the window shows nothing.
    loop_calls calls = headless_calls(1);
    calls.end_render_ovr = submit_drawn_frame;
    loop_set_calls(&calls);
    set_headless_clock(5000);
    loop_begin();

    // The capture's per-item debug lines ("line island") would bury the figures.
    fflush(stdout);
    int figures_out = dup(1), null_out = open("/dev/null", O_WRONLY);
    if (figures_out >= 0 && null_out >= 0)
        dup2(null_out, 1);
    const long passes = (long)(minutes * 60000.0 / PASS_MS);
    int alive_max = 0, attract_passes = 0, bad_lists = 0;
    long drawn_at[SCENES + 1] = {}, seen_at[SCENES + 1] = {};
    long last_tour_start = -1;
    std::vector<void *> planted;
    // Resident memory is read READINGS times, each time after the allocator has given
    // back the pages it holds free (malloc_trim). What it keeps free follows the highest
    // use so far, which on a busy machine depends on how far the driver's drawing
    // threads fall behind, one arena each: that is a cache, not a leak; a leak stays.
    // Use itself passes through peaks that last a few readings, so the run's growth is
    // the lowest of the last few readings against the lowest a little after the first
    // quarter (when every drawing thread has run): a steady leak still shows in full.
    // Without a leak the two differ by well under 1 MB, busy machine or not; a leak of
    // 4 KB a pass shows as 9 MB over 3 emulated minutes.
    enum { READINGS = 64, WINDOW = 4, GROWTH_LIMIT_KB = 8 * 1024 };
    struct reading {
        long pass, rss_kb, trimmed_kb, threads;
        heap_figures heap;
    };
    std::vector<reading> curve;
    const long step = std::max(1L, passes / READINGS);
    for (long pass = 0; pass < passes && !loop_quitting(); pass++) {
        if (headless_pass(PASS_MS) != 0)
            break;
        // Nothing outlives the two lists the drawing blends between.
        int alive = render_items_alive();
        if (alive != list_length(render_list_new) + list_length(render_list_old))
            bad_lists++;
        alive_max = std::max(alive_max, alive);
        int scene = peek16(GUEST_STATUS_SCENE3D);
        if (peek16(GUEST_STATUS_ATTRACT) && scene >= 1 && scene <= SCENES) {
            attract_passes++;
            if (scene == 1 && (pass == 0 || seen_at[1] != pass - 1))
                last_tour_start = pass;
            seen_at[scene] = pass;
            // Now and then the left eye is read back: this scene was drawn.
            if (pass % 25 == 0 && eye_colours() >= 2)
                drawn_at[scene] = pass;
        }
        if (leak_kb) {
            void *p = malloc((size_t)leak_kb * 1024);
            if (p)
                memset(p, 0x5a, (size_t)leak_kb * 1024);
            planted.push_back(p);
        }
        if ((pass + 1) % step == 0 && (long)curve.size() < READINGS) {
            reading r{pass + 1, kilobytes("VmRSS"), 0, kilobytes("Threads"), heap_now()};
            malloc_trim(0);
            r.trimmed_kb = kilobytes("VmRSS");
            curve.push_back(r);
        }
    }
    long rss_end = kilobytes("VmRSS");
    long peak = kilobytes("VmHWM");
    loop_set_calls(nullptr);
    fflush(stdout);
    if (figures_out >= 0 && null_out >= 0) {
        dup2(figures_out, 1);
        close(null_out);
        close(figures_out);
    }

    // Every scene drawn during the last complete tour, or the last quarter of the run.
    long recent = std::min(last_tour_start >= 0 ? last_tour_start : passes, passes - passes / 4);
    int scenes_drawn = 0;
    std::string missing;
    for (int s = 1; s <= SCENES; s++) {
        if (drawn_at[s] > 0 && drawn_at[s] >= recent - 1000)
            scenes_drawn++;
        else
            missing += " " + std::to_string(s);
    }
    // The lowest trimmed reading in each window (see above).
    auto lowest = [&](size_t from) {
        long low = -1;
        for (size_t i = from; i < from + WINDOW && i < curve.size(); i++)
            if (low < 0 || curve[i].trimmed_kb < low)
                low = curve[i].trimmed_kb;
        return low;
    };
    const bool judged = curve.size() == READINGS;
    const long rss_settled = judged ? lowest(READINGS / 4 - 1) : -1;
    const long rss_last = judged ? lowest(READINGS - WINDOW) : -1;
    const long growth = rss_last - rss_settled;

    const uint32_t clock_ms = headless_clock();
    const long errors = reports_seen(1), infos = reports_seen(0);
    printf("emulated minutes:        %.1f\n", clock_ms > 5000 ? (clock_ms - 5000) / 60000.0 : 0.0);
    printf("vertical blanks:         %ld\n", (long)(clock_ms - 5000) / 20);
    printf("passes in attract mode:  %d\n", attract_passes);
    printf("scenes drawn at the end: %d of %d%s%s\n", scenes_drawn, SCENES, missing.empty() ? "" : ", missing",
           missing.c_str());
    printf("render items alive max:  %d (peak ever %d)\n", alive_max, render_items_alive_peak());
    printf("peak resident memory:    %ld KB (%ld KB at the end)\n", peak, rss_end);
    printf("resident, allocator's free pages given back: %ld KB after a quarter, %ld KB at the end "
           "(lowest of %d readings each)\n",
           rss_settled, rss_last, (int)WINDOW);
    printf("memory over the run:     pass, resident KB, after giving back KB, allocator's in use KB, from the "
           "system KB, arenas, threads\n");
    for (const reading &c : curve)
        printf("  %6ld %8ld %8ld %8ld %8ld %3d %3ld\n", c.pass, c.rss_kb, c.trimmed_kb, c.heap.in_use_kb,
               c.heap.held_kb, c.heap.arenas, c.threads);
    printf("error reports seen:      %ld%s%s\n", errors, errors ? ", first: " : "", first_error().c_str());
    printf("information lines:       %ld\n", infos);

    int failed = 0;
    if (errors) {
        fprintf(stderr, "soak: %ld error reports\n", errors);
        failed = 1;
    }
    if (bad_lists) {
        fprintf(stderr, "soak: in %d passes more items were alive than the two frame lists hold\n", bad_lists);
        failed = 1;
    }
    if (attract_passes == 0) {
        fprintf(stderr, "soak: the guest never entered its attract mode\n");
        failed = 1;
    } else if (scenes_drawn != SCENES) {
        fprintf(stderr, "soak: scenes not drawn near the end:%s\n", missing.c_str());
        failed = 1;
    }
    // The sanitizer's quarantine grows by design; its leak check stands in there.
    if (!sanitized() && !judged) {
        fprintf(stderr, "soak: the run ended before its %d memory readings\n", (int)READINGS);
        failed = 1;
    } else if (!sanitized() && growth > GROWTH_LIMIT_KB) {
        fprintf(stderr, "soak: resident memory grew by %ld KB after the first quarter\n", growth);
        failed = 1;
    }

    for (void *p : planted)
        free(p);
    exit_headless();
    reset_render_capture();
    eye_target::close();
    release_reports();
    return failed;
}
