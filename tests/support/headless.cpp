// The headless main loop shared by the loop, save-state and long-run tests and the benchmarks.
#include "support/headless.h"

#include "demo_assets.h"
#include "libcpu/execute.h"
#include "libframerate/framerate.h"
#include "libsound/sound.h"
#include "support/guest_ram.h"
#include "vantor/app.h"
#include "vantor/config.h"
#include "vantor/iobus.h"
#include "vantor/osd.h"
#include "vantor/sound_irq.h"
#include "vantor/vantor2.h"

#include <cstdlib>
#include <cstring>

namespace {

// Set once init_headless has tried its allocations, even if some failed, so it means "there may be
// something to free".
bool allocated;
// Neither init_headless nor exit_headless resets this: a test that needs a known start time sets
// it with set_headless_clock.
uint32_t clock_ms;
int swaps;

int no_events() { return 0; }
void swapped() { swaps++; }
void nothing() {}
void eye_begin(int, double *x, double *y, double *z) { *x = *y = *z = 0; }
void eye_end(int) {}
void mirror(int, int) {}
void clear(int) {}
void blit_image(uint8_t *, int, int, int, double, double, double, int) {}
void blit_osd(int, const uint8_t *, int, int, double, double, double, double, double, double, double) {}

} // namespace

int init_headless()
{
    // A repeated call first releases the earlier buffers, which would otherwise leak when the
    // pointers are overwritten.
    exit_headless();
    image = (uint8_t *)calloc((size_t)IMAGE_WIDTH * IMAGE_HEIGHT * 3, 1);
    memory = (uint8_t *)calloc(MEMORY_SIZE, 1);
    stop_event = (uint8_t *)calloc(MEMORY_SIZE, 1);
    chipreg = (uint16_t *)calloc(CHIPREG_ENTRIES, sizeof(uint16_t));
    sound_buffer_size = SOUND_BUFFER_FRAMES;
    sound_buffer = (stereo *)calloc(sound_buffer_size, sizeof(stereo));
    // This must come before the null check: exit_headless returns at once while it is false, and a
    // partly failed set would stay allocated.
    allocated = true;
    swaps = 0;
    if (!image || !memory || !stop_event || !chipreg || !sound_buffer) {
        exit_headless();
        return -1;
    }
    guest_ram_use(memory, MEMORY_SIZE);
    return 0;
}

int load_headless_demo()
{
    if (!allocated)
        return -1;
    // Clearing here as well as in init_headless lets a test load the demo again without traces of
    // the previous run.
    memset(memory, 0, MEMORY_SIZE);
    memset(chipreg, 0, CHIPREG_ENTRIES * sizeof(uint16_t));
    vantor2_set_hex(demo_image);
    execute_init(MEMORY_SIZE, memory, stop_event, chipreg, io_read, io_write, vantor_stop_at);
    vantor_load();
    vantor_patch();
    // A failure here keeps the buffers; exit_headless or the next init_headless frees them.
    if (sound_init(48000, sound_irq, sound_buffer, sound_buffer_size) != 0)
        return -1;
    reset_cpu();
    reset_config();
    reset_framerate();
    help_view = 0;
    loop_quit(0);
    intro_skipped = 0;
    return 0;
}

void exit_headless()
{
    if (!allocated)
        return;
    // The loop, sound and guest execution are ended before the buffers they were given are freed.
    loop_set_calls(nullptr);
    sound_exit();
    exit_execute();
    guest_ram_use(nullptr, 0);
    free(sound_buffer);
    free(chipreg);
    free(stop_event);
    free(memory);
    free(image);
    sound_buffer = nullptr;
    sound_buffer_size = 0;
    chipreg = nullptr;
    stop_event = memory = image = nullptr;
    allocated = false;
}

uint32_t headless_clock() { return clock_ms; }
void set_headless_clock(uint32_t ms) { clock_ms = ms; }
void advance_headless_clock(uint32_t ms) { clock_ms += ms; }

int headless_pass(uint32_t ms)
{
    // The clock moves first, so the pass sees the new time: set to 5000, a pass of 60 runs at
    // 5060.
    clock_ms += ms;
    return loop_pass();
}

int headless_swaps() { return swaps; }
uint32_t headless_ticks() { return clock_ms; }
void headless_measure() { framerate_measure_at(clock_ms); }

loop_calls headless_calls(int draw_eyes)
{
    swaps = 0;
    // Starting from the program's own table, any call not replaced below keeps its real behaviour.
    // The caller still has to install the result with loop_set_calls.
    loop_calls c = loop_default_calls();
    c.ticks_sdl = headless_ticks;
    c.event_sdl = no_events;
    c.swap_sdl = swapped;
    c.framerate_measure = headless_measure;
    c.render_mirror_ovr = mirror;
    c.opengl_blit_image = blit_image;
    c.opengl_blit_osd = blit_osd;
    if (!draw_eyes) {
        c.begin_render_ovr = nothing;
        c.begin_render_ovr_eye = eye_begin;
        c.end_render_ovr_eye = eye_end;
        c.end_render_ovr = nothing;
        c.opengl_clear = clear;
    }
    return c;
}
