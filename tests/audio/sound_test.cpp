// Audio channels, rendering, filter and the sound ring, driven through the guest's registers.
#include "chip_registers.h"
#include "libsound/sound.h"
#include "support/reports.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Byte offsets from a channel's first register. aud() adds them to AUD0LCH plus the channel's
// stride, so they hold for all four channels.
enum { LCH = 0, LCL = 2, LEN = 4, PER = 6, VOL = 8, DAT = 0xA };
constexpr int RATE = 48000;
// Size in frames. One frame stays free to tell a full ring from an empty one, so at most 3839
// frames are ever queued.
constexpr int RING = 3840;
// With period 1 these rates give exact steps.
constexpr int RATE_STEP_HALF = 7093790; // 0.5 bytes per frame
// 3546895 / 5675032 = 5/8. Like 1/2 this is exact in binary, so offsets add up without rounding
// and frame numbers can be worked out by hand.
constexpr int RATE_STEP_5_8 = 5675032;  // 0.625 bytes per frame

// The error reports printed during the test.
const std::vector<std::string> &errors = captured_errors();
// Globals, because the interrupt callback is a plain function and the handlers set by the tests
// capture nothing. SetUp resets both.
int irq_count;
std::function<void()> irq_action;

// Runs inside render_sound, in the middle of the frame loop. The count goes up before the action
// runs, so an action sees 1 during the first interrupt.
void count_irq()
{
    irq_count++;
    if (irq_action)
        irq_action();
}

// Exact comparison, doubles included: it is meant for a channel that must not have been touched at
// all. A field missing from the list would change unnoticed.
bool same(const audio_channel &a, const audio_channel &b)
{
    return a.dma_on == b.dma_on && a.irq_on == b.irq_on && a.start == b.start && a.length == b.length &&
           a.pointer == b.pointer && a.end == b.end && a.offset == b.offset && a.step == b.step &&
           a.volume == b.volume && a.sample == b.sample;
}

// The rate takes effect through PER, where period and rate together become the step. Tests that
// need an exact step pass their own rate there.
void aud(int c, int reg, uint16_t value, int rate = RATE)
{
    emulate_sound_write(chip_address(AUD0LCH) + AUD_STRIDE * c + reg, value, rate);
}

class Sound : public ::testing::Test {
protected:
    // Guest addresses index this directly. Its size matches the limit of the start checks: 0x80000
    // is the first address they refuse.
    std::vector<uint8_t> memory = std::vector<uint8_t>(0x80000);
    // sound_init gets the raw pointer and render_sound_ring later writes through it, so the vector
    // must not be resized during a test.
    std::vector<stereo> ring = std::vector<stereo>(RING);

    void SetUp() override
    {
        irq_count = 0;
        irq_action = nullptr;
        // Capturing begins before sound_init, so that a report from the initialisation would be
        // caught too.
        capture_reports();
        ASSERT_EQ(sound_init(RATE, count_irq, ring.data(), RING), 0);
    }
    void TearDown() override
    {
        // Fixture members are destroyed after TearDown, so the sound code lets go of the ring
        // while its memory still exists.
        sound_exit();
        release_reports();
        irq_action = nullptr;
    }

    // Sample bytes at `address` and the channel's registers for it (not started).
    void sample(int c, uint32_t address, const std::vector<int8_t> &bytes, uint16_t period, uint16_t volume,
                int rate = RATE)
    {
        memcpy(&memory[address], bytes.data(), bytes.size());
        aud(c, LCH, address >> 16);
        aud(c, LCL, address & 0xFFFF);
        // The register counts 16-bit words: 64 bytes give 32. An odd last byte would not be
        // played.
        aud(c, LEN, (uint16_t)(bytes.size() / 2));
        aud(c, PER, period, rate);
        aud(c, VOL, volume);
    }
    // Bit 15 selects set rather than clear, and bit c of the mask stands for channel c, so
    // start(4) starts channel 2. A channel already running is left as it is.
    void start(int mask) { emulate_sound_write(chip_address(DMACON), 0x8000 | mask, RATE); }
    // Renders `frames` frames at ring index 0 and returns their left values.
    std::vector<float> render(int frames, int filter = 0)
    {
        // Each call writes from index 0 again and overwrites the last result, but the channels
        // carry on where they stopped.
        render_sound(memory.data(), ring.data(), RING, 0, frames, filter);
        std::vector<float> out;
        for (int i = 0; i < frames; i++)
            out.push_back(ring[i].left);
        return out;
    }
};

// The step is 3546895 / period / rate. At 48000 the cap falls between two neighbouring periods: 74
// gives 0.99856 and stays, 73 gives 1.0122 and is cut to 0.999. Period 0 must not divide by zero
// and takes the cap.
TEST_F(Sound, PeriodGivesStepCappedBelowOneBytePerFrame)
{
    struct {
        uint16_t period;
        double step;
    } cases[] = {
        {0, 0.999},
        {1, 0.999},
        {73, 0.999}, // 1.0122 bytes per frame would skip bytes
        {74, 3546895.0 / 74 / RATE},
        {428, 3546895.0 / 428 / RATE},
        {65535, 3546895.0 / 65535 / RATE},
    };
    for (auto &t : cases) {
        aud(1, PER, t.period);
        EXPECT_DOUBLE_EQ(sound_channel(1).step, t.step) << "period " << t.period;
    }
    EXPECT_LT(sound_channel(1).step, 0.999);
}

// The gain is min(volume, 64) / 64 * 0.25. The quarter leaves room for four channels at full
// volume to add up to exactly 1.
TEST_F(Sound, VolumeIsCappedAt64)
{
    struct {
        uint16_t volume;
        double gain;
    } cases[] = {{0, 0.0}, {1, 0.25 / 64}, {32, 0.125}, {64, 0.25}, {100, 0.25}, {65535, 0.25}};
    for (auto &t : cases) {
        aud(3, VOL, t.volume);
        EXPECT_DOUBLE_EQ(sound_channel(3).volume, t.gain) << "volume " << t.volume;
    }
}

TEST_F(Sound, LocationLengthAndIgnoredRegisters)
{
    aud(2, LCL, 0x1235); // bit 0 dropped: samples start on words
    // The halves may come in either order, as each write replaces just its own 16 bits: 0x0007 and
    // 0x1234 make 0x71234.
    aud(2, LCH, 0x0007);
    aud(2, LEN, 0x0100);
    EXPECT_EQ(sound_channel(2).start, 0x71234u);
    EXPECT_EQ(sound_channel(2).length, 0x200);
    // A copy, not a reference, so the writes that follow cannot change it along with the channel.
    audio_channel before = sound_channel(2);
    for (int reg : {(int)DAT, 0xC, 0xE, 1, 3})
        aud(2, reg, 0x5555);
    emulate_sound_write(chip_address(AUD_END) + 1, 0x5555, RATE); // past AUD3
    EXPECT_TRUE(same(before, sound_channel(2)));
    // Writes to channel 2 must not reach its neighbours, which a wrong stride or channel number
    // would show.
    for (int c : {0, 1, 3})
        EXPECT_EQ(sound_channel(c).start, 0u) << "channel " << c;
}

TEST_F(Sound, StartChecksReportAndLeaveTheChannelOff)
{
    struct {
        int channel;
        uint32_t start;
        uint16_t words;
        const char *message; // null: the channel plays
    } cases[] = {
        {0, 0x1000, 0, "Sample length of channel 0 is 0, please fix!\n"},
        {2, 0x80000, 0, "Sample length of channel 2 is 0, please fix!\n"}, // first check wins
        {1, 0x80000, 1, "Sample pointer 0x00080000 of channel 1 is outside memory, please fix!\n"},
        {3, 0xFF0000, 1, "Sample pointer 0x00ff0000 of channel 3 is outside memory, please fix!\n"},
        {2, 0x7FFFE, 2,
         "Sample end (pointer 0x0007fffe + length 0x4) of channel 2 is outside memory, please fix!\n"},
        {0, 0x7FFFC, 2, nullptr}, // ends exactly at the end of RAM
        {1, 0, 0xFFFF, nullptr},
    };
    for (auto &t : cases) {
        clear_reports();
        aud(t.channel, LCH, t.start >> 16);
        aud(t.channel, LCL, t.start & 0xFFFF);
        aud(t.channel, LEN, t.words);
        start(1 << t.channel);
        if (t.message) {
            // errors refers to the live list, so it follows clear_reports. ASSERT stops here on an
            // empty list, before errors[0] would read past its end.
            ASSERT_EQ(errors.size(), 1u) << t.message;
            EXPECT_EQ(errors[0], t.message);
            EXPECT_EQ(sound_channel(t.channel).dma_on, 0);
        } else {
            // The streamed errors[0] is evaluated just when the expectation fails, and then the
            // list has an element.
            EXPECT_TRUE(errors.empty()) << errors[0];
            EXPECT_EQ(sound_channel(t.channel).dma_on, 1);
            EXPECT_EQ(sound_channel(t.channel).end, t.start + 2u * t.words);
        }
        // Without bit 15 this clears all four channel bits. A channel still running would ignore
        // the next case's start, and its checks would not run.
        emulate_sound_write(chip_address(DMACON), 0x000F, RATE);
    }
}

TEST_F(Sound, DmaconSetStartsOnlyStoppedChannels)
{
    sample(0, 0x1000, std::vector<int8_t>(64, 10), 0, 64);
    emulate_sound_write(chip_address(DMACON), 0x8200, RATE); // master enable alone starts nothing
    EXPECT_EQ(sound_channel(0).dma_on, 0);
    start(1);
    ASSERT_EQ(sound_channel(0).dma_on, 1);
    // At step 0.999 twenty frames move 19 bytes on, well inside the 64, so the pointer has moved
    // but has not looped.
    render(20);
    uint32_t pointer = sound_channel(0).pointer;
    EXPECT_GT(pointer, 0x1000u);
    // A new location and a second SET leave the playing sample alone.
    aud(0, LCL, 0x2000);
    start(1);
    EXPECT_EQ(sound_channel(0).pointer, pointer);
    // 0x1000 + 64 bytes: start and length are latched when the channel starts, so the new location
    // does not show here yet.
    EXPECT_EQ(sound_channel(0).end, 0x1040u);
    // Off and on again restarts from the new location.
    emulate_sound_write(chip_address(DMACON), 0x0001, RATE);
    EXPECT_EQ(sound_channel(0).dma_on, 0);
    start(1);
    EXPECT_EQ(sound_channel(0).pointer, 0x2000u);
    EXPECT_EQ(sound_channel(0).end, 0x2040u);
}

// Channel c has bit 7 + c, and bit 15 chooses between set and clear. Bit 14 changes no channel:
// 0x4000 leaves all four on. The steps build on each other: 0x0500 clears bits 8 and 10, channels
// 1 and 3, out of the four that 0x8700 left on.
TEST_F(Sound, IntenaSetsAndClearsChannelInterrupts)
{
    struct {
        uint16_t value;
        int on[4];
    } steps[] = {
        {0xC080, {1, 0, 0, 0}}, {0x8700, {1, 1, 1, 1}}, {0x4000, {1, 1, 1, 1}},
        {0x0500, {1, 0, 1, 0}}, {0x007F, {1, 0, 1, 0}}, {0x4780, {0, 0, 0, 0}},
    };
    for (auto &s : steps) {
        emulate_sound_write(chip_address(INTENA), s.value, RATE);
        for (int c = 0; c < 4; c++)
            EXPECT_EQ(sound_channel(c).irq_on, s.on[c]) << std::hex << s.value << " channel " << c;
    }
}

// When the offset passes 1 within a frame, the next byte is fetched and weighted by the part of
// the step beyond 1; the old byte gets the rest.
TEST_F(Sound, NewByteIsAveragedWithTheOldByThePartOfTheFrameEachCovers)
{
    sample(0, 0x100, {64, -64, 32, 0}, 1, 64, RATE_STEP_5_8);
    start(1);
    // Worked by hand for step 0.625 and gain 0.25, starting from offset 0 and sample 0.
    std::vector<float> expected = {0.0f, 0.05f, 0.125f, -0.075f, -0.0875f};
    // The bytes scale to 0.125, -0.125, 0.0625. Frame 1 goes from 0.625 to 1.25: 0.25 / 0.625 =
    // 0.4 of the first byte, 0.05. Frame 2 stays within it. Frame 3 goes from 0.875 to 1.5: 0.2 *
    // 0.125 - 0.8 * 0.125 = -0.075. Frame 4 ends at 1.125: -0.8 * 0.125 + 0.2 * 0.0625 = -0.0875.
    std::vector<float> out = render(5);
    for (size_t i = 0; i < expected.size(); i++)
        EXPECT_NEAR(out[i], expected[i], 1e-6) << "frame " << i;
}

TEST_F(Sound, SteadyBytesGiveSteadyOutputAtEveryPeriod)
{
    for (uint16_t period : {0, 80, 124, 214, 428, 1000}) {
        // A channel still playing from the previous period would ignore start(), so each period
        // begins from a fresh state.
        sound_exit();
        ASSERT_EQ(sound_init(RATE, count_irq, ring.data(), RING), 0);
        sample(1, 0x400, std::vector<int8_t>(32, 96), period, 32);
        start(2);
        std::vector<float> out = render(500);
        // The slowest period, 1000, steps 0.0739 bytes per frame and fetches its first byte after
        // about 14 frames, so by frame 400 the start from silence is over. Its 32 bytes have also
        // looped by frame 500, so the seam is covered.
        for (int i = 400; i < 500; i++)
            ASSERT_NEAR(out[i], 0.75 * 0.125, 1e-6) << "period " << period << " frame " << i;
    }
}

TEST_F(Sound, FourChannelsAddUpToFullScale)
{
    for (int c = 0; c < 4; c++)
        sample(c, 0x1000 * (c + 1), std::vector<int8_t>(8, -128), 100, 64);
    start(0xF);
    std::vector<float> out = render(100);
    // -128 is -1.0, and four channels at a gain of 0.25 reach exactly -1. The last frame is used
    // because the first ones still blend in the initial silence.
    EXPECT_FLOAT_EQ(out[99], -1.0f);
    for (int i = 0; i < 100; i++)
        EXPECT_EQ(ring[i].right, ring[i].left);
}

TEST_F(Sound, OneInterruptPerSampleEndOnlyWhenEnabled)
{
    // Step 0.5 and 4 bytes: a sample end every 8 frames, the first at frame 7.
    struct {
        uint16_t intena;
        int frames;
        int interrupts;
    } cases[] = {{0x8080, 80, 10}, {0x8080, 7, 0}, {0x8080, 8, 1}, {0x0080, 80, 0}, {0x8100, 80, 0}};
    // 0x8080 enables channel 0, 0x0080 clears it and 0x8100 enables channel 1 instead. Ends come
    // at frames 7, 15, 23 and so on: 7 frames stop just short of one, 8 include it and 80 hold
    // ten.
    for (auto &t : cases) {
        sound_exit();
        ASSERT_EQ(sound_init(RATE, count_irq, ring.data(), RING), 0);
        irq_count = 0;
        sample(0, 0x800, {1, 2, 3, 4}, 1, 64, RATE_STEP_HALF);
        emulate_sound_write(chip_address(INTENA), t.intena, RATE);
        start(1);
        render(t.frames);
        EXPECT_EQ(irq_count, t.interrupts) << std::hex << t.intena << std::dec << " " << t.frames;
        // Without the interrupt the sample simply keeps looping.
        EXPECT_EQ(sound_channel(0).dma_on, 1);
        // One byte every two frames, modulo the length of 4: after 7 frames the pointer is 3 bytes
        // in, after 8 it is back at the start.
        EXPECT_EQ(sound_channel(0).pointer, 0x800u + (t.frames / 2) % 4);
    }
}

TEST_F(Sound, InterruptHandlerRewritesTheChannelInPlace)
{
    sample(0, 0x1000, {64, 64, 64, 64}, 1, 64, RATE_STEP_HALF);
    // Stored as 0xC0 and read back as the signed byte -64.
    memset(&memory[0x2000], (uint8_t)-64, 4);
    emulate_sound_write(chip_address(INTENA), 0x8080, RATE);
    start(1);
    // The second interrupt, at frame 15, changes nothing: by then the restart has already picked
    // up the location written during the first.
    irq_action = [] {
        if (irq_count == 1) { // queue the next sample and turn it down
            aud(0, LCH, 0);
            aud(0, LCL, 0x2000);
            aud(0, VOL, 32);
        }
    };
    std::vector<float> out = render(20);
    EXPECT_EQ(irq_count, 2);
    EXPECT_FLOAT_EQ(out[6], 0.125f);  // 0.5 at full gain
    EXPECT_FLOAT_EQ(out[7], 0.0625f); // the end's own frame already at the new gain
    // The restart before the interrupt had latched the old location: one more round of it.
    for (int i = 8; i <= 17; i++)
        EXPECT_FLOAT_EQ(out[i], 0.0625f) << "frame " << i;
    // The first queued byte is fetched in frame 17, where the offset lands exactly on 1 and the
    // new byte's share is 0. It is heard from frame 18, as -0.5 * 0.125.
    EXPECT_FLOAT_EQ(out[18], -0.0625f); // the queued sample
    EXPECT_EQ(sound_channel(0).end, 0x2004u);
}

TEST_F(Sound, InterruptHandlerMayStopItsChannelAndStartAnother)
{
    sample(0, 0x1000, {64, 64}, 1, 64, RATE_STEP_HALF);
    sample(1, 0x2000, {32, 32}, 1, 64, RATE_STEP_HALF);
    emulate_sound_write(chip_address(INTENA), 0x8080, RATE);
    start(1);
    // Changes the channels while the renderer is still working on the frame, so the renderer has
    // to cope with its current channel going off and a later one coming on.
    irq_action = [] {
        emulate_sound_write(chip_address(DMACON), 0x0001, RATE);
        emulate_sound_write(chip_address(DMACON), 0x8002, RATE);
    };
    std::vector<float> out = render(12);
    // The sample ends at frame 3. Channel 1 loops too within the 12 frames, but its interrupt was
    // never enabled, so the count stays 1.
    EXPECT_EQ(irq_count, 1);
    EXPECT_EQ(sound_channel(0).dma_on, 0);
    EXPECT_EQ(sound_channel(1).dma_on, 1);
    EXPECT_FLOAT_EQ(out[2], 0.125f);
    EXPECT_FLOAT_EQ(out[11], 0.0625f); // only channel 1 is left
}

TEST_F(Sound, FailingRestartAtTheSampleEndStopsTheChannel)
{
    sample(0, 0x1000, {64, 64}, 1, 64, RATE_STEP_HALF);
    start(1);
    aud(0, LEN, 0); // latched at the next start, which is the sample end
    render(10);
    // Ten frames would hold a second end, at frame 7. A single report shows that the channel
    // really stopped at the first.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Sample length of channel 0 is 0, please fix!\n");
    EXPECT_EQ(sound_channel(0).dma_on, 0);
}

TEST_F(Sound, RenderingWrapsAroundTheRingAndSkipsEmptyRequests)
{
    // 7.0 marks frames not written; one channel cannot mix to more than 0.25.
    for (int i = 0; i < RING; i++)
        ring[i] = {7.0f, 7.0f};
    sample(0, 0x100, {64, 64}, 0, 64);
    start(1);
    render_sound(memory.data(), ring.data(), RING, RING - 10, 0, 0);
    render_sound(memory.data(), ring.data(), RING, RING - 10, -5, 0);
    EXPECT_EQ(ring[RING - 10].left, 7.0f);
    // Ten frames go before the wrap and ten to the start of the ring.
    render_sound(memory.data(), ring.data(), RING, RING - 10, 20, 0);
    for (int i = 0; i < RING; i++) {
        bool written = i >= RING - 10 || i < 10;
        ASSERT_EQ(ring[i].left != 7.0f, written) << "frame " << i;
    }
}

TEST_F(Sound, FilterOffIsTheMixAndOnContinuesFromItsKeptState)
{
    sample(2, 0x100, std::vector<int8_t>(2, 64), 0, 64);
    start(4);
    // Frame 1 still blends the initial silence with the first byte; after that both bytes blended
    // are 64, so the mix is exact.
    render(2); // from here every frame mixes to 0.125
    const float mix = 0.125f;
    const double alpha = (1.0 / RATE) / (3.6e-5 + 1.0 / RATE);
    EXPECT_NEAR(alpha, 0.36657, 1e-5);

    // A one-pole low-pass, y += alpha * (x - y), starting from 0: about 0.0458, 0.0748, 0.0932.
    // The unfiltered frames before it have left its state alone.
    std::vector<float> on = render(3, 1);
    EXPECT_NEAR(on[0], alpha * mix, 1e-7);
    EXPECT_NEAR(on[1], on[0] + alpha * (mix - on[0]), 1e-7);
    EXPECT_NEAR(on[2], on[1] + alpha * (mix - on[1]), 1e-7);

    // With the filter off the output must equal the mix bit for bit.
    for (float v : render(50, 0))
        ASSERT_EQ(v, mix);

    // The state was frozen at 0.0932 during the 50 unfiltered frames, so the next value is about
    // 0.1049, not the mix and not a start from 0.
    std::vector<float> again = render(1, 1);
    EXPECT_NEAR(again[0], on[2] + alpha * (mix - on[2]), 1e-7);
    EXPECT_EQ(ring[0].right, again[0]);
}

TEST_F(Sound, RingStepRendersOnlyIntoFreeFrames)
{
    struct {
        uint32_t readp, writep;
        int rendered;
    } cases[] = {
        {1, 0, 0},        // full: writer one frame behind the reader
        {0, RING - 1, 0}, // full across the wrap
        {0, 0, 960},      // empty
        {501, 0, 500},    {100, 3000, 939}, {3000, 3000, 960},
    };
    sample(0, 0x100, {1, 2, 3, 4}, 0, 64);
    emulate_sound_write(chip_address(INTENA), 0x8080, RATE);
    start(1);
    for (auto &t : cases) {
        sound_buffer_readp = t.readp;
        sound_buffer_writep = t.writep;
        audio_channel before = sound_channel(0);
        int count = irq_count;
        // Free frames are (readp - writep - 1) modulo 3840, and the request of 960 is cut to that:
        // 100 and 3000 leave 939, 501 and 0 leave 500.
        EXPECT_EQ(render_sound_ring(memory.data(), SOUND_FRAMES_PER_VBL, 1), t.rendered)
            << t.readp << " " << t.writep;
        EXPECT_EQ(sound_buffer_writep, (t.writep + t.rendered) % RING);
        EXPECT_EQ(sound_buffer_readp, t.readp);
        if (t.rendered == 0) { // the channels stand still
            EXPECT_TRUE(same(before, sound_channel(0)));
            EXPECT_EQ(irq_count, count);
        } else {
            // Even 500 frames at step 0.999 run through the 4-byte sample many times, so an
            // interrupt is certain.
            EXPECT_GT(irq_count, count);
        }
    }
}

// The tap sees every rendered frame once, in order, also across the ring's wrap; a full
// ring renders nothing and taps nothing; sound_exit forgets it.
std::vector<float> tapped;
int tap_calls;
// Each call gets one unbroken run of frames, so a rendering that wraps arrives in two calls. The
// values are copied out at once, as the ring will be overwritten.
void tap(const stereo *frames, int count)
{
    tap_calls++;
    for (int i = 0; i < count; i++)
        tapped.push_back(frames[i].left);
}

TEST_F(Sound, TapSeesTheRenderedFramesInOrderAcrossTheWrap)
{
    tapped.clear();
    tap_calls = 0;
    sound_set_tap(tap);
    sample(0, 0x100, {8, 16, 24, 32, 40, 48, 56, 64}, 0, 64);
    start(1);
    sound_buffer_readp = RING - 200; // 200 frames before the wrap, the ring empty
    sound_buffer_writep = RING - 200;
    ASSERT_EQ(render_sound_ring(memory.data(), SOUND_FRAMES_PER_VBL, 0), 960);
    // 200 frames up to the end of the ring, then 760 from its start.
    EXPECT_EQ(tap_calls, 2);
    ASSERT_EQ(tapped.size(), 960u);
    for (int i = 0; i < 960; i++)
        ASSERT_EQ(tapped[i], ring[(RING - 200 + i) % RING].left) << i;
    // The writer now stands at 760 and the reader at 761, which leaves no free frame.
    sound_buffer_readp = sound_buffer_writep + 1; // full
    EXPECT_EQ(render_sound_ring(memory.data(), SOUND_FRAMES_PER_VBL, 0), 0);
    EXPECT_EQ(tap_calls, 2);
    sound_exit();
    ASSERT_EQ(sound_init(RATE, count_irq, ring.data(), RING), 0);
    sound_buffer_readp = 0;
    sound_buffer_writep = 0;
    EXPECT_EQ(render_sound_ring(memory.data(), SOUND_FRAMES_PER_VBL, 0), 960);
    // Still 2 although 960 frames were rendered: the new sound_init did not bring the old tap
    // back.
    EXPECT_EQ(tap_calls, 2);
}

// The level ramps over 5 ms: 240 frames at 48000 per second.
constexpr int RAMP = 240;

// Frames {i, -i} at ring index i, and the callback brought to full level.
class Callback : public Sound {
protected:
    std::vector<float> data;
    // Each frame carries its own ring index, so an output value tells which frame was read and at
    // what level. The negated right side would show swapped or mixed sides.
    void SetUp() override
    {
        Sound::SetUp();
        for (int i = 0; i < RING; i++)
            ring[i] = {(float)i, -(float)i};
    }
    void play(uint32_t readp, uint32_t writep, int length)
    {
        sound_buffer_readp = readp;
        sound_buffer_writep = writep;
        // Two floats per frame, preset to 99 so that a frame the callback fails to write stands
        // out from silence.
        data.assign(2 * (size_t)length, 99.0f);
        audio_sdl(data.data(), length);
    }
    // 256 frames with plenty queued: 240 finish the ramp and the rest play at full level, without
    // an underrun.
    void full_level() { play(0, RING - 1, RAMP + 16); }
};

TEST_F(Callback, SilenceUntilTheFirstFrameThenAFadeIn)
{
    play(0, 0, 512);
    for (float v : data)
        ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(sound_buffer_readp, 0u);
    // Waiting for the very first frame is not an underrun.
    EXPECT_EQ(sound_underruns(), 0);
    play(100, 1100, 512);
    for (int k = 0; k < 512; k++) {
        // The ramp moves before the frame is scaled: frame 0 is already at 1/240, so 100 plays as
        // 0.417, and frame 239 is the first at full level.
        double level = k + 1 < RAMP ? (k + 1) / (double)RAMP : 1.0;
        ASSERT_NEAR(data[2 * k], (100 + k) * level, 1e-3 * (100 + k)) << "frame " << k;
        ASSERT_EQ(data[2 * k + 1], -data[2 * k]);
    }
    EXPECT_EQ(sound_buffer_readp, 612u);
}

TEST_F(Callback, FramesAreCopiedOnceAndADryRingFadesOutIntoSilence)
{
    struct {
        uint32_t readp, writep;
        int length;
    } cases[] = {
        {0, 960, 512},     {3500, 200, 512}, // wraps
        {0, 512, 512},                       // exactly enough
        {900, 1000, 512},                    // 100 queued: they fade out, then silence
        {3790, 50, 512},                     // 100 queued across the wrap
        {1000, 1400, 512},                   // 400 queued: the fade takes the last 240
        {700, 700, 512},                     // nothing queued
        {10, 9, 4000},                       // a full ring, and more asked for
    };
    for (auto &t : cases) {
        SCOPED_TRACE(testing::Message() << t.readp << " -> " << t.writep);
        // A case that ran dry leaves the level at 0; without this the next one would start with a
        // fade-in.
        full_level();
        long underruns = sound_underruns();
        play(t.readp, t.writep, t.length);
        int fill = (int)((t.writep + RING - t.readp) % RING);
        int played = fill < t.length ? fill : t.length;
        // A fade happens when the queue is shorter than the request, and it takes the last 240
        // queued frames or all of them if fewer. With 400 queued, frames 0 to 159 play in full and
        // the fade starts at 160.
        int fade = fill < t.length ? (played < RAMP ? played : RAMP) : 0;
        EXPECT_EQ(sound_buffer_readp, (t.readp + played) % RING);
        EXPECT_EQ(sound_buffer_writep, t.writep);
        // Counted once per callback, however many frames are missing. Exactly enough frames, as
        // with 512 of 512, is no underrun.
        EXPECT_EQ(sound_underruns(), underruns + (fill < t.length));
        for (int k = 0; k < t.length; k++) {
            double index = (t.readp + k) % RING;
            // The fade divides by fade + 1, so it starts just below full level and ends just above
            // zero: with 100 frames, from 100/101 down to 1/101.
            double expect = k >= played ? 0.0 : k < played - fade ? index : index * (played - k) / (fade + 1);
            ASSERT_NEAR(data[2 * k], expect, 1e-4 * index) << "frame " << k;
            ASSERT_EQ(data[2 * k + 1], -data[2 * k]) << "frame " << k;
        }
    }
    // After running dry the next frames fade in again.
    play(2000, 3000, 512);
    EXPECT_NEAR(data[0], 2000.0 / RAMP, 0.01);
    EXPECT_NEAR(data[2 * (RAMP - 1)], 2000.0 + RAMP - 1, 0.5);
}

TEST_F(Callback, PauseFadesOutKeepsTheRestForTheResume)
{
    full_level();
    sound_pause(1);
    play(1000, 3000, 512);
    for (int k = 0; k < 512; k++) {
        // The pause uses the same ramp as a dry ring: frame 0 is 1000 * 240/241 = 995.9, frame 239
        // is 1239 / 241 = 5.1.
        double expect = k < RAMP ? (1000.0 + k) * (RAMP - k) / (RAMP + 1) : 0.0;
        ASSERT_NEAR(data[2 * k], expect, 0.01) << "frame " << k;
    }
    // The faded frames count as played, while the 1760 after them stay queued.
    EXPECT_EQ(sound_buffer_readp, 1000u + RAMP);
    // Paused and faded: silence, nothing consumed.
    play(1000 + RAMP, 3000, 512);
    for (float v : data)
        ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(sound_buffer_readp, 1000u + RAMP);
    sound_pause(0);
    play(1000 + RAMP, 3000, 512);
    // The resume picks up at frame 1240 and fades in from there: 1240 / 240 = 5.17.
    EXPECT_NEAR(data[0], (1000.0 + RAMP) / RAMP, 0.01);
    EXPECT_NEAR(data[2 * 511], 1000.0 + RAMP + 511, 0.5);
    EXPECT_EQ(sound_underruns(), 0);
}

// The argument is a fill level to reach, not a number of frames to add: a ring already above it
// gets nothing.
TEST_F(Sound, RenderingAheadTopsTheRingUpToItsTarget)
{
    sample(0, 0x1000, std::vector<int8_t>(512, 40), 200, 64);
    emulate_sound_write(DMACON, 0x8001, RATE);
    EXPECT_EQ(sound_ring_fill(), 0);
    EXPECT_EQ(render_sound_ahead(memory.data(), 1500, 0), 1500);
    EXPECT_EQ(sound_ring_fill(), 1500);
    EXPECT_EQ(render_sound_ahead(memory.data(), 1000, 0), 0);
    // The reader has taken 1000 of the 1500 frames, so 500 remain and 1000 more restore the
    // target.
    sound_buffer_readp = 1000;
    EXPECT_EQ(render_sound_ahead(memory.data(), 1500, 0), 1000);
    EXPECT_EQ(sound_buffer_writep, 2500u);
    // Never past the one frame kept free.
    EXPECT_EQ(render_sound_ahead(memory.data(), 2 * RING, 0), RING - 1 - 1500);
    EXPECT_EQ(sound_ring_fill(), RING - 1);
}

TEST_F(Sound, CallbackPlaysSilenceWithoutARing)
{
    // From here on there is no ring: the callback still has to fill its buffer, and must not move
    // the read position.
    sound_exit();
    sound_buffer_readp = 0;
    std::vector<float> data(1024, 5.0f);
    audio_sdl(data.data(), 512);
    for (float v : data)
        ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(sound_buffer_readp, 0u);
    EXPECT_EQ(render_sound_ring(memory.data(), 960, 0), 0);
}

TEST_F(Sound, InitRejectsUnusableArgumentsAndResetsState)
{
    sample(0, 0x100, {1, 2}, 0, 64);
    start(1);
    sound_buffer_writep = 17;
    EXPECT_EQ(sound_init(0, count_irq, ring.data(), RING), -1);
    EXPECT_EQ(sound_init(RATE, count_irq, nullptr, RING), -1);
    // A ring of one frame could never hold anything, as one is always kept free.
    EXPECT_EQ(sound_init(RATE, count_irq, ring.data(), 1), -1);
    // One report for each refused call.
    EXPECT_EQ(errors.size(), 3u);
    ASSERT_EQ(sound_init(RATE, count_irq, ring.data(), RING), 0);
    EXPECT_EQ(sound_channel(0).dma_on, 0);
    // The successful call has cleared the 17 put there above and switched off the running channel.
    EXPECT_EQ(sound_buffer_writep, 0u);
    sound_exit();
    sound_exit(); // safe twice
}

} // namespace
