// Prints the host time of emul_video for the 136-row view and the 64-row panel at
// double size, and of one game frame of the demo guest run through the main loop.
#include "demo_assets.h"
#include "libcpu/execute.h"
#include "libcpu/m68k.h"
#include "libsdl/print.h"
#include "libsound/sound.h"
#include "libvideo/video.h"
#include "vantor/app.h"
#include "vantor/config.h"
#include "vantor/iobus.h"
#include "vantor/loop.h"
#include "vantor/osd.h"
#include "vantor/sound_irq.h"
#include "vantor/vantor2.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

double now_us()
{
    using namespace std::chrono;
    return duration<double, std::micro>(steady_clock::now().time_since_epoch()).count();
}

// Median of `rounds` timings of `calls` calls each, in microseconds per call.
template <typename F> double per_call(int rounds, int calls, F f)
{
    std::vector<double> t;
    for (int r = 0; r < rounds; r++) {
        double begin = now_us();
        for (int i = 0; i < calls; i++)
            f(i);
        t.push_back((now_us() - begin) / calls);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

int errors;
void count_errors(int is_error, const char *, const char *)
{
    if (is_error)
        errors++;
}

void poke16(uint32_t a, uint16_t v)
{
    memory[a] = (uint8_t)(v >> 8);
    memory[a + 1] = (uint8_t)v;
}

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

// The platform as the loop sees it, without a window: a clock advanced by the
// benchmark, displays that draw nothing.
uint32_t clock_ms = 1000;
uint32_t bench_ticks() { return clock_ms; }
int no_events() { return 0; }
void nothing() {}
void no_measure() {}
void eye_begin(int, double *x, double *y, double *z) { *x = *y = *z = 0; }
void eye_end(int) {}
void mirror(int, int) {}
void clear(int) {}
void blit_image(uint8_t *, int, int, int, double, double, double, int) {}
void blit_osd(int, const uint8_t *, int, int, double, double, double, double, double, double, double) {}
void capture_reset() {}

} // namespace

int main()
{
    print_set_sink(count_errors);
    image = (uint8_t *)calloc((size_t)IMAGE_WIDTH * IMAGE_HEIGHT * 3, 1);
    memory = (uint8_t *)calloc(MEMORY_SIZE, 1);
    stop_event = (uint8_t *)calloc(MEMORY_SIZE, 1);
    chipreg = (uint16_t *)calloc(CHIPREG_ENTRIES, sizeof(uint16_t));
    sound_buffer_size = SOUND_BUFFER_FRAMES;
    sound_buffer = (stereo *)calloc(sound_buffer_size, sizeof(stereo));
    if (!image || !memory || !stop_event || !chipreg || !sound_buffer)
        return 1;

    execute_init(MEMORY_SIZE, memory, stop_event, chipreg, io_read, io_write, vantor_stop_at);
    uint16_t palette[16];
    synthetic_display(palette);
    double view = per_call(21, 2000, [&](int) {
        emul_video(image, memory, palette, 320, 200, 44, chipreg, 0, 136, 1);
    });
    double panel = per_call(21, 2000, [&](int) {
        emul_video(image, memory, palette, 320, 200, 44, chipreg, 136, 200, 1);
    });
    printf("emul_video, view rows 0-135, double size: %.2f us per call\n", view);
    printf("emul_video, panel rows 136-199, double size: %.2f us per call\n", panel);
    if (errors)
        printf("(%d reports from the synthetic display)\n", errors);

    // The demo guest as start-up prepares it, then game frames through the loop:
    // one per pass (frame step capped at 1), three vertical blanks per pass.
    errors = 0;
    std::fill(memory, memory + MEMORY_SIZE, 0);
    std::fill(chipreg, chipreg + CHIPREG_ENTRIES, 0);
    vantor2_set_hex(demo_image);
    execute_init(MEMORY_SIZE, memory, stop_event, chipreg, io_read, io_write, vantor_stop_at);
    vantor_load();
    vantor_patch();
    if (sound_init(48000, sound_irq, sound_buffer, sound_buffer_size) < 0)
        return 1;
    reset_cpu();
    reset_config();
    config_render = 0;     // the emulated picture: the improved view needs OpenGL
    config_fps = 1000;     // a game frame due in every pass
    help_view = 0;
    intro_skipped = 1;

    loop_calls calls = loop_default_calls();
    calls.ticks_sdl = bench_ticks;
    calls.event_sdl = no_events;
    calls.swap_sdl = nothing;
    calls.framerate_measure = no_measure;
    calls.begin_render_ovr = nothing;
    calls.begin_render_ovr_eye = eye_begin;
    calls.end_render_ovr_eye = eye_end;
    calls.end_render_ovr = nothing;
    calls.render_mirror_ovr = mirror;
    calls.opengl_clear = clear;
    calls.opengl_blit_image = blit_image;
    calls.opengl_blit_osd = blit_osd;
    calls.reset_render_capture = capture_reset;
    loop_set_calls(&calls);
    loop_begin();
    for (int i = 0; i < 200; i++) { // past the intro's start
        clock_ms += 61;
        loop_pass();
    }
    long cycles = 0;
    int frames = 0;
    double frame = per_call(11, 100, [&](int) {
        clock_ms += 61;
        loop_pass();
        cycles += loop_get_state().cycle_count;
        frames++;
    });
    printf("demo guest game frame (guest to its frame end, 3 vertical blanks, view converted "
           "for 2 eyes): %.1f us per frame, %.0f guest cycles a frame (%.2f ms emulated)\n",
        frame, (double)cycles / frames, cycles / (double)frames / 7093.79);
    if (errors)
        printf("(%d reports from the demo guest's display)\n", errors);
    loop_set_calls(nullptr);
    sound_exit();
    exit_execute();
    free(sound_buffer);
    free(chipreg);
    free(stop_event);
    free(memory);
    free(image);
    return 0;
}
