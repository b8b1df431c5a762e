// Prints the host time of emul_video for the 136-row view and the 64-row panel at
// double size, and of one game frame of the demo guest run through the main loop.
#include "libcpu/execute.h"
#include "libvideo/video.h"
#include "support/guest_ram.h"
#include "support/headless.h"
#include "support/reports.h"
#include "vantor/app.h"
#include "vantor/config.h"
#include "vantor/iobus.h"
#include "vantor/loop.h"
#include "vantor/osd.h"
#include "vantor/vantor2.h"
#include "support/timing.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// A typical list: four plane pointers, sixteen colours, a colour change at the
// panel and the usual end; planes filled with a varied pattern.
void synthetic_display(uint16_t *palette)
{
    const uint32_t list = 0x1000, plane = 0x20000;
    uint32_t at = list;
    auto move = [&](uint16_t reg, uint16_t value) {
        poke16(at, reg);
        poke16(at + 2, value);
        at += 4;
    };
    for (int n = 0; n < 4; n++) {
        move((uint16_t)(0x0E0 + 4 * n), (uint16_t)((plane + 8000 * n) >> 16));
        move((uint16_t)(0x0E2 + 4 * n), (uint16_t)(plane + 8000 * n));
    }
    for (int i = 0; i < 16; i++)
        move((uint16_t)(0x180 + 2 * i), (uint16_t)(0x111 * i));
    move((uint16_t)((44 + 136) << 8 | 1), 0xFFFE);
    move(0x182, 0x0F80);
    move(0xFFFF, 0xFFFE);
    for (int i = 0; i < 4 * 8000; i++)
        memory[plane + i] = (uint8_t)(i * 37 + (i >> 7));
    chipreg[0x080] = (uint16_t)(list >> 16);
    chipreg[0x082] = (uint16_t)list;
    for (int i = 0; i < 16; i++)
        palette[i] = (uint16_t)(0x123 * i);
}

// The loop's frame-rate measure and capture reset left out, as the benchmark always did.
void no_measure() {}
void capture_reset() {}

} // namespace

int main()
{
    count_reports_only();
    if (init_headless() != 0)
        return 1;

    execute_init(MEMORY_SIZE, memory, stop_event, chipreg, io_read, io_write, vantor_stop_at);
    uint16_t palette[16];
    synthetic_display(palette);
    double view =
        per_call(21, 2000, [&](int) { emul_video(image, memory, palette, 320, 200, 44, chipreg, 0, 136, 1); });
    double panel =
        per_call(21, 2000, [&](int) { emul_video(image, memory, palette, 320, 200, 44, chipreg, 136, 200, 1); });
    printf("emul_video, view rows 0-135, double size: %.2f us per call\n", view);
    printf("emul_video, panel rows 136-199, double size: %.2f us per call\n", panel);
    if (reports_seen(1))
        printf("(%ld reports from the synthetic display)\n", reports_seen(1));

    // The demo guest as start-up prepares it, then game frames through the loop:
    // one per pass (frame step capped at 1), three vertical blanks per pass.
    clear_reports();
    if (load_headless_demo() != 0)
        return 1;
    config_render = 0; // the emulated picture: the improved view needs OpenGL
    config_fps = 1000; // a game frame due in every pass
    intro_skipped = 1;

    // The platform as the loop sees it, without a window: a clock advanced by the
    // benchmark, displays that draw nothing.
    loop_calls calls = headless_calls();
    calls.framerate_measure = no_measure;
    calls.reset_render_capture = capture_reset;
    loop_set_calls(&calls);
    set_headless_clock(1000);
    loop_begin();
    for (int i = 0; i < 200; i++) // past the intro's start
        headless_pass(61);
    long cycles = 0;
    int frames = 0;
    double frame = per_call(11, 100, [&](int) {
        headless_pass(61);
        cycles += loop_get_state().cycle_count;
        frames++;
    });
    printf("demo guest game frame (guest to its frame end, 3 vertical blanks, view converted "
           "for 2 eyes): %.1f us per frame, %.0f guest cycles a frame (%.2f ms emulated)\n",
           frame, (double)cycles / frames, cycles / (double)frames / 7093.79);
    if (reports_seen(1))
        printf("(%ld reports from the demo guest's display)\n", reports_seen(1));
    exit_headless();
    release_reports();
    return 0;
}
