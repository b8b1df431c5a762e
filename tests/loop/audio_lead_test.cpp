// The sound ring under a slow main loop: the audio device, played on the loop's own fake
// clock, must find sound between passes and must never hear a block twice.
#include "chip_registers.h"
#include "libsound/sound.h"
#include "vantor/app.h"
#include "vantor/config.h"
#include "vantor/loop.h"
#include "vantor/osd.h"
#include "vantor/vantor.h"

#include "libframerate/framerate.h"
#include "support/headless.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unordered_set>
#include <vector>

namespace {

constexpr int RATE = 48000;
constexpr int CHUNK = 512;
constexpr int WINDOW = 32; // frames compared when looking for a replayed block

void nothing() {}
int guest(int irq, int *event)
{
    if (irq == 0)
        *event = STOP_AT_WAIT_VBL;
    return 1000;
}
unsigned int read16(unsigned int) { return 0; }
uint32_t palette_view() { return 0x7C00; }
int video(uint8_t *, const uint8_t *, const uint16_t *, int, int, int, const uint16_t *, int, int, int)
{
    return 0;
}
void capture_start(double, int, int, int, int, int, int) {}
void capture_event(int) {}
int not_interstellar() { return 0; }
int all_items(double, int) { return 0; }

struct run_case {
    const char *name;
    int pass_ms;  // the main loop's pace
    int stall_at; // this pass takes stall_ms instead (-1: none)
    int stall_ms;
};

class AudioLead : public testing::TestWithParam<run_case> {
protected:
    std::vector<float> heard; // left channel as the device got it
    double next_callback_ms = 0;

    void SetUp() override
    {
        reset_config();
        reset_framerate();
        loop_quit(0);
        intro_skipped = 1;
        help_view = 0;
        ASSERT_EQ(init_headless(), 0); // the program's buffers, the sound ring among them
        ASSERT_EQ(sound_init(RATE, nullptr, sound_buffer, sound_buffer_size), 0);
        // Channel 0 plays 128 KB of noise slowly: no stretch of it comes round again
        // within the run, so a block heard twice can only be a replay.
        uint32_t seed = 12345;
        for (int i = 0; i < 0x20000; i++) {
            seed = seed * 1103515245u + 12345u;
            memory[0x10000 + i] = (uint8_t)(seed >> 16);
        }
        emulate_sound_write(chip_address(AUD0LCH), 0x0001, RATE);
        emulate_sound_write(chip_address(AUD0LCL), 0x0000, RATE);
        emulate_sound_write(chip_address(AUD0LEN), 0xFFFF, RATE);
        emulate_sound_write(chip_address(AUD0PER), 300, RATE);
        emulate_sound_write(chip_address(AUD0VOL), 64, RATE);
        emulate_sound_write(chip_address(DMACON), 0x8001, RATE);

        loop_calls c = headless_calls();
        c.execute_cpu = guest;
        c.m68k_read_memory_16 = read16;
        c.vantor_palette_view = palette_view;
        c.reset_joystick = nothing;
        c.emul_video = video;
        c.render_capture_start = capture_start;
        c.render_capture_stop = nothing;
        c.reset_render_capture = nothing;
        c.render_capture_event = capture_event;
        c.render_capture_is_interstellar = not_interstellar;
        c.render_all_items = all_items;
        c.handle_vr_poses = nothing;
        loop_set_calls(&c);
        set_headless_clock(100000);
        next_callback_ms = headless_clock();
        loop_begin();
    }
    void TearDown() override { exit_headless(); }

    // The audio device's requests while the loop spends `ms` on a pass, then the pass.
    void pass(int ms)
    {
        float data[2 * CHUNK];
        for (int t = 0; t < ms; t++) {
            advance_headless_clock(1);
            while (next_callback_ms <= headless_clock()) {
                audio_sdl(data, CHUNK);
                for (int k = 0; k < CHUNK; k++)
                    heard.push_back(data[2 * k]);
                next_callback_ms += CHUNK * 1000.0 / RATE;
            }
        }
        ASSERT_EQ(loop_pass(), 0);
    }

    // Stretches of WINDOW sounding frames heard more than once.
    int replayed_blocks() const
    {
        std::unordered_set<uint64_t> seen;
        int replays = 0;
        for (size_t i = 0; i + WINDOW <= heard.size(); i++) {
            uint64_t hash = 1469598103934665603ull;
            bool silent = false;
            for (int k = 0; k < WINDOW && !silent; k++) {
                float v = heard[i + k];
                silent = v == 0.0f;
                uint32_t bits;
                memcpy(&bits, &v, sizeof bits);
                hash = (hash ^ bits) * 1099511628211ull;
            }
            if (!silent && !seen.insert(hash).second)
                replays++;
        }
        return replays;
    }
};

TEST_P(AudioLead, TheDeviceNeverHearsABlockTwice)
{
    const run_case &c = GetParam();
    for (int i = 0; i < 10; i++) // the first sound, at the loop's pace from the start
        pass(c.pass_ms);
    long dry = 0;
    int passes = 2000 / c.pass_ms;
    for (int i = 0; i < passes; i++) {
        long before = sound_underruns();
        pass(i == c.stall_at ? c.stall_ms : c.pass_ms);
        // The stall itself may run the ring dry (into silence); nothing else may.
        if (i != c.stall_at)
            dry += sound_underruns() - before;
    }
    EXPECT_EQ(replayed_blocks(), 0);
    EXPECT_EQ(dry, 0);
    // Sound was heard nearly all of the time.
    long sounding = 0;
    for (float v : heard)
        sounding += v != 0.0f;
    EXPECT_GT(sounding, (long)heard.size() * 8 / 10);
}

// The lead itself: two device requests plus the longest recent pass, planned for no
// less than 40 ms, and never so much that the next pass's three blanks find no room.
TEST(AudioLeadFrames, FloorAndCap)
{
    const struct {
        double peak_ms;
        int ring_frames;
        int lead;
    } cases[] = {
        {0, 24000, 2 * 512 + 40 * 48},      {39.9, 24000, 2 * 512 + 40 * 48}, {40, 24000, 2 * 512 + 40 * 48},
        {100, 24000, 2 * 512 + 100 * 48},   {418, 24000, 2 * 512 + 418 * 48}, {419, 24000, 24000 - 1 - 3 * 960},
        {1000, 24000, 24000 - 1 - 3 * 960}, {0, 3840, 3840 - 1 - 3 * 960},    {0, 2000, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(loop_audio_lead(c.peak_ms, c.ring_frames), c.lead) << c.peak_ms << " ms, ring " << c.ring_frames;
}

// clang-format off
const run_case cases[] = {
    {"passes_25_ms", 25, -1, 0},
    {"passes_66_ms", 66, -1, 0},
    {"passes_90_ms", 90, -1, 0},
    {"passes_25_ms_and_a_100_ms_stall", 25, 40, 100},
    {"passes_66_ms_and_a_100_ms_stall", 66, 15, 100},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(SlowLoop, AudioLead, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<run_case> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
