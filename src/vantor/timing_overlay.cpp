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
    TEXT_LINES = 4,
    TEXT_ROW = 16, // double-height rows, as the other panels' text
    GRAPH_TOP = TEXT_ROW * TEXT_LINES + 2,
    GRAPH_HEIGHT = TIMING_OVERLAY_HEIGHT - GRAPH_TOP - 1,
    BAR_WIDTH = 2,
    BARS = TIMING_OVERLAY_WIDTH / BAR_WIDTH,
    TEXT_COLOR = 1, // white
    LINE_CHARS = TIMING_OVERLAY_WIDTH / 8 + 1,
};
const uint64_t REDRAW_US = 100000;

uint8_t *picture;
uint64_t drawn_at;
int drawn_once;
int redraws;
// What the picture shows now: its lines and its bars' heights and colours.
char shown_lines[TEXT_LINES][LINE_CHARS];
uint8_t shown_bars[BARS], shown_colours[BARS];

void fill(int x0, int y0, int x1, int y1, uint8_t r, uint8_t g, uint8_t b)
{
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            uint8_t *p = picture + 4 * ((size_t)y * TIMING_OVERLAY_WIDTH + x);
            p[0] = r;
            p[1] = g;
            p[2] = b;
            p[3] = 255; // opaque: nothing of the scene shows through the figures
        }
}

// Bars on, over and far over the budget.
const uint8_t BAR_RGB[3][3] = {{64, 208, 64}, {232, 200, 40}, {232, 48, 40}};

void redraw(double refresh_hz)
{
    frame_window w;
    frame_stats_window(&w);
    char line[TEXT_LINES][LINE_CHARS] = {}; // whole, for the comparison below
    const double *ms = w.stage_ms;
    snprintf(line[0], LINE_CHARS, "headset %5.1f fps   game %5.1f fps", w.headset_fps, w.game_fps);
    snprintf(line[1], LINE_CHARS, "frame p50 %5.1f ms  p99 %5.1f ms", w.p50_ms, w.p99_ms);
    // Where a frame's time goes (the mean of the last second), as --stats says it.
    snprintf(line[2], LINE_CHARS, "emul %4.1f capt %4.1f wait %4.1f", ms[STAGE_EMULATION], ms[STAGE_CAPTURE],
             ms[STAGE_WAIT]);
    snprintf(line[3], LINE_CHARS, "eyes %4.1f+%4.1f subm %4.1f mirr %4.1f", ms[STAGE_EYE_LEFT],
             ms[STAGE_EYE_RIGHT], ms[STAGE_SUBMIT], ms[STAGE_MIRROR]);

    // The budget sits at half the graph's height: a bar twice the budget fills it.
    double budget_ms = refresh_hz > 0 ? 1000.0 / refresh_hz : 1000.0 / 90.0;
    float recent[BARS];
    int n = frame_stats_recent(recent, BARS);
    uint8_t bars[BARS] = {}, colours[BARS] = {};
    for (int i = 0; i < n; i++) {
        int b = BARS - n + i;
        double share = recent[i] / (2.0 * budget_ms);
        int h = (int)(share * (int)GRAPH_HEIGHT + 0.5);
        bars[b] = (uint8_t)(h > GRAPH_HEIGHT ? GRAPH_HEIGHT : h < 1 ? 1 : h);
        colours[b] = recent[i] <= budget_ms ? 0 : recent[i] <= 2.0 * budget_ms ? 1 : 2;
    }
    // The same figures: the picture stays as it is.
    if (drawn_once && !memcmp(line, shown_lines, sizeof line) && !memcmp(bars, shown_bars, sizeof bars) &&
        !memcmp(colours, shown_colours, sizeof colours))
        return;
    memcpy(shown_lines, line, sizeof line);
    memcpy(shown_bars, bars, sizeof bars);
    memcpy(shown_colours, colours, sizeof colours);
    redraws++;

    fill(0, 0, TIMING_OVERLAY_WIDTH, TIMING_OVERLAY_HEIGHT, 0, 0, 0);
    for (int i = 0; i < TEXT_LINES; i++)
        text_render(picture, TIMING_OVERLAY_WIDTH, TIMING_OVERLAY_HEIGHT, line[i], 255, TEXT_COLOR, 0.0, i, 1);
    int bottom = GRAPH_TOP + GRAPH_HEIGHT;
    for (int b = 0; b < BARS; b++) {
        if (!bars[b])
            continue;
        const uint8_t *c = BAR_RGB[colours[b]];
        fill(b * BAR_WIDTH, bottom - bars[b], b * BAR_WIDTH + BAR_WIDTH - 1, bottom, c[0], c[1], c[2]);
    }
    int budget_y = bottom - GRAPH_HEIGHT / 2;
    fill(0, budget_y, TIMING_OVERLAY_WIDTH, budget_y + 1, 255, 255, 255);
}

} // namespace

int init_timing_overlay()
{
    if (picture)
        return 0;
    picture = (uint8_t *)calloc((size_t)TIMING_OVERLAY_WIDTH * TIMING_OVERLAY_HEIGHT, 4);
    drawn_once = 0;
    redraws = 0;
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

int timing_overlay_redraws() { return redraws; }
