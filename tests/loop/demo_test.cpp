// The demo guest run frame by frame through the main loop on our core, without a window.
#include "demo_assets.h"
#include "libcpu/execute.h"
#include "libcpu/m68k.h"
#include "libframerate/framerate.h"
#include "libsdl/print.h"
#include "libsound/sound.h"
#include "vantor/app.h"
#include "vantor/config.h"
#include "vantor/iobus.h"
#include "vantor/loop.h"
#include "vantor/osd.h"
#include "vantor/sound_irq.h"
#include "vantor/vantor2.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

uint32_t clock_ms = 5000;
int presented;
std::vector<std::string> errors;

uint32_t test_ticks() { return clock_ms; }
int no_events() { return 0; }
void swapped() { presented++; }
void measure() { framerate_measure_at(clock_ms); }
void nothing() {}
void eye_begin(int, double *x, double *y, double *z) { *x = *y = *z = 0; }
void eye_end(int) {}
void mirror(int, int) {}
void clear(int) {}
void blit_image(uint8_t *, int, int, int, double, double, double, int) {}
void blit_osd(int, const uint8_t *, int, int, double, double, double, double, double, double, double) {}
void sink(int is_error, const char *, const char *text)
{
    if (is_error)
        errors.push_back(text);
}

uint16_t guest16(uint32_t a) { return (uint16_t)((memory[a] << 8) | memory[a + 1]); }

// The display as a plain copper list of MOVEs and WAITs describes it: for each
// picture row, the plane pointers and the colours in force.
struct row_setup {
    uint32_t plane[4];
    uint16_t colour[16];
};

std::vector<row_setup> decode_display(const uint16_t *palette)
{
    std::vector<row_setup> rows(200);
    row_setup now = {};
    std::copy(palette, palette + 16, now.colour);
    uint32_t pc = ((uint32_t)chipreg[0x080] << 16) | chipreg[0x082];
    int line = 0;
    for (int n = 0; n < 99 && line < 200; n++, pc += 4) {
        uint16_t w1 = guest16(pc), w2 = guest16(pc + 2);
        if (!(w1 & 1)) {
            if (w1 >= 0x0E0 && w1 < 0x0F0) {
                uint32_t &p = now.plane[(w1 - 0x0E0) / 4];
                p = (w1 & 2) ? ((p & 0xFFFF0000u) | w2) : ((p & 0xFFFFu) | (uint32_t)w2 << 16);
            } else if (w1 >= 0x180 && w1 < 0x1A0) {
                now.colour[(w1 - 0x180) / 2] = w2;
            }
            continue;
        }
        int next = std::min((w1 >> 8) - 44, 200);
        for (; line < next; line++)
            rows[line] = now;
    }
    EXPECT_EQ(line, 200) << "the list did not end with the usual WAIT";
    return rows;
}

class LoopDemo : public testing::Test {
protected:
    void TearDown() override
    {
        loop_set_calls(nullptr);
        sound_exit();
        exit_execute();
        print_set_sink(nullptr);
        free(sound_buffer);
        free(chipreg);
        free(stop_event);
        free(memory);
        free(image);
        sound_buffer = nullptr;
        chipreg = nullptr;
        stop_event = memory = image = nullptr;
    }
};

TEST_F(LoopDemo, PanelRowsShowTheGuestBitplanesInItsColours)
{
    print_set_sink(sink);
    image = (uint8_t *)calloc((size_t)IMAGE_WIDTH * IMAGE_HEIGHT * 3, 1);
    memory = (uint8_t *)calloc(MEMORY_SIZE, 1);
    stop_event = (uint8_t *)calloc(MEMORY_SIZE, 1);
    chipreg = (uint16_t *)calloc(CHIPREG_ENTRIES, sizeof(uint16_t));
    sound_buffer_size = SOUND_BUFFER_FRAMES;
    sound_buffer = (stereo *)calloc(sound_buffer_size, sizeof(stereo));
    ASSERT_TRUE(image && memory && stop_event && chipreg && sound_buffer);

    vantor2_set_hex(demo_image);
    execute_init(MEMORY_SIZE, memory, stop_event, chipreg, io_read, io_write, vantor_stop_at);
    vantor_load();
    vantor_patch();
    ASSERT_EQ(sound_init(48000, sound_irq, sound_buffer, sound_buffer_size), 0);
    reset_cpu();
    reset_config();
    reset_framerate();
    config_render = 0;
    help_view = 0;
    quit = 0;
    intro_skipped = 0;

    loop_calls calls = loop_default_calls();
    calls.ticks_sdl = test_ticks;
    calls.event_sdl = no_events;
    calls.swap_sdl = swapped;
    calls.framerate_measure = measure;
    calls.begin_render_ovr = nothing;
    calls.begin_render_ovr_eye = eye_begin;
    calls.end_render_ovr_eye = eye_end;
    calls.end_render_ovr = nothing;
    calls.render_mirror_ovr = mirror;
    calls.opengl_clear = clear;
    calls.opengl_blit_image = blit_image;
    calls.opengl_blit_osd = blit_osd;
    loop_set_calls(&calls);
    loop_begin();
    // 400 emulated vertical blanks, one per presented frame at 50 Hz.
    clock_ms += 1;
    for (int i = 0; i < 400; i++) {
        clock_ms += 20;
        ASSERT_EQ(loop_pass(), 0);
    }
    loop_set_calls(nullptr);
    EXPECT_EQ(presented, 400);
    EXPECT_TRUE(loop_get_state().had_first_irq);

    if (chipreg[0x080] == 0 && chipreg[0x082] == 0)
        GTEST_SKIP() << "the demo guest sets no copper list yet";
    EXPECT_TRUE(errors.empty()) << errors[0];
    std::vector<row_setup> rows = decode_display(loop_get_state().palette);
    int differing = 0;
    for (int y = 136; y < 200; y++) {
        const row_setup &s = rows[y];
        for (int x = 0; x < 320; x++) {
            int index = 0;
            for (int n = 0; n < 4; n++)
                index |= ((memory[s.plane[n] + y * 40 + x / 8] >> (7 - x % 8)) & 1) << n;
            uint16_t c = s.colour[index];
            uint8_t want[3] = {(uint8_t)(((c >> 8) & 15) * 17), (uint8_t)(((c >> 4) & 15) * 17),
                (uint8_t)((c & 15) * 17)};
            for (int dy = 0; dy < 2; dy++)
                for (int dx = 0; dx < 2; dx++) {
                    const uint8_t *p = image + 3 * ((2 * y + dy) * 640 + 2 * x + dx);
                    if (p[0] != want[0] || p[1] != want[1] || p[2] != want[2])
                        differing++;
                }
        }
    }
    EXPECT_EQ(differing, 0);
    // The panel is not one flat colour: the guest draws text into it.
    int colours_seen = 0;
    std::vector<bool> seen(1 << 24);
    for (int y = 272; y < 400; y++)
        for (int x = 0; x < 640; x++) {
            const uint8_t *p = image + 3 * (y * 640 + x);
            int rgb = (p[0] << 16) | (p[1] << 8) | p[2];
            if (!seen[rgb]) {
                seen[rgb] = true;
                colours_seen++;
            }
        }
    EXPECT_GE(colours_seen, 2);
}

} // namespace
