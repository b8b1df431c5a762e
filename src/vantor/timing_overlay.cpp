// The timing overlay: figures of the last second and a graph of frame times, drawn
// in software into an RGBA layer from the frame statistics.
#include "timing_overlay.h"

#include "osd.h"
#include "libframerate/frame_stats.h"
#include "libtext/text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Keeps one RGBA picture of the frame timing and redraws it at most every 100 ms, however often it
// is asked for. init_timing_overlay must have allocated the picture before timing_overlay_image
// returns anything but null. Switching the overlay on or off only changes the flag; drawing does
// not look at it.
int timing_overlay_on;

namespace {

enum {
    TEXT_LINES = 2,
    GRAPH_TOP = 8 * TEXT_LINES + 2,
    GRAPH_HEIGHT = TIMING_OVERLAY_HEIGHT - GRAPH_TOP - 1,
    BAR_WIDTH = 2,
    BARS = TIMING_OVERLAY_WIDTH / BAR_WIDTH,
    BACKGROUND_ALPHA = 176,
    TEXT_COLOR = 1, // white
};
const uint64_t REDRAW_US = 100000;

uint8_t *picture;
uint64_t drawn_at;
int drawn_once;

// x1 and y1 are exclusive. Pixels are replaced, not blended, and nothing is clipped, so callers
// must stay inside the picture.
void fill(int x0, int y0, int x1, int y1, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            uint8_t *p = picture + 4 * ((size_t)y * TIMING_OVERLAY_WIDTH + x);
            p[0] = r;
            p[1] = g;
            p[2] = b;
            p[3] = a;
        }
}

void redraw(double refresh_hz)
{
    frame_window w;
    frame_stats_window(&w);
    char line[2][48];
    snprintf(line[0], sizeof line[0], "headset %5.1f fps   game %5.1f fps", w.headset_fps, w.game_fps);
    snprintf(line[1], sizeof line[1], "frame p50 %5.1f ms  p99 %5.1f ms", w.p50_ms, w.p99_ms);
    fill(0, 0, TIMING_OVERLAY_WIDTH, TIMING_OVERLAY_HEIGHT, 0, 0, 0, BACKGROUND_ALPHA);
    for (int i = 0; i < TEXT_LINES; i++)
        text_render(picture, TIMING_OVERLAY_WIDTH, TIMING_OVERLAY_HEIGHT, line[i], BACKGROUND_ALPHA, TEXT_COLOR,
                    1.0, i, 0);

    // The budget sits at half the graph's height: a bar twice the budget fills it.
    double budget_ms = refresh_hz > 0 ? 1000.0 / refresh_hz : 1000.0 / 90.0;
    float ms[BARS];
    int n = frame_stats_recent(ms, BARS);
    int bottom = GRAPH_TOP + GRAPH_HEIGHT;
    for (int i = 0; i < n; i++) {
        // Bars are aligned to the right edge: with fewer than BARS frames the left part stays
        // empty.
        int x = (BARS - n + i) * BAR_WIDTH;
        // At 90 Hz the budget is about 11.1 ms: a frame of 11.1 ms gets half the height, 22.2 ms
        // all of it. A 30 ms frame would need 1.35 times the height and is cut, or it would run
        // into the text above. Very short frames keep one pixel.
        double share = ms[i] / (2.0 * budget_ms);
        int h = (int)(share * (int)GRAPH_HEIGHT + 0.5);
        if (h > GRAPH_HEIGHT)
            h = GRAPH_HEIGHT;
        if (h < 1)
            h = 1;
        // The fill ends one column before the next bar, which leaves a gap between bars.
        if (ms[i] <= budget_ms)
            fill(x, bottom - h, x + BAR_WIDTH - 1, bottom, 64, 208, 64, 255);
        else if (ms[i] <= 2.0 * budget_ms)
            fill(x, bottom - h, x + BAR_WIDTH - 1, bottom, 232, 200, 40, 255);
        else
            fill(x, bottom - h, x + BAR_WIDTH - 1, bottom, 232, 48, 40, 255);
    }
    // Drawn last so that the line stays visible across the bars.
    int budget_y = bottom - GRAPH_HEIGHT / 2;
    fill(0, budget_y, TIMING_OVERLAY_WIDTH, budget_y + 1, 255, 255, 255, 255);
}

} // namespace

int init_timing_overlay()
{
    // A repeated call keeps the existing picture.
    if (picture)
        return 0;
    picture = (uint8_t *)calloc((size_t)TIMING_OVERLAY_WIDTH * TIMING_OVERLAY_HEIGHT, 4);
    drawn_once = 0;
    return picture ? 0 : -1;
}

void exit_timing_overlay()
{
    free(picture);
    picture = nullptr;
    drawn_once = 0;
    timing_overlay_on = 0;
}

void timing_overlay_toggle()
{
    timing_overlay_on = !timing_overlay_on;
    osd_info("timing overlay", timing_overlay_on ? "on" : "off");
}

// The buffer stays owned here and is valid until exit_timing_overlay; later calls draw into the
// same one.
const uint8_t *timing_overlay_image(uint64_t now_us, double refresh_hz)
{
    if (!picture)
        return nullptr;
    // drawn_once forces the first drawing even when the clock is still below 100 ms. After that, a
    // picture drawn at 1000000 is returned unchanged at 1060000 and redrawn at 1100000.
    if (!drawn_once || now_us - drawn_at >= REDRAW_US) {
        redraw(refresh_hz);
        drawn_at = now_us;
        drawn_once = 1;
    }
    return picture;
}
