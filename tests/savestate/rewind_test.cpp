// Rewind on the demo guest: holding CTRL+BACKSPACE runs time back through the kept
// snapshots; 10 s back is the machine as it was 10 s before, read directly, and the game
// goes on from there. The ring keeps to its seconds and memory.
#include "savestate/machine.h"

#include "libcpu/m68k.h"
#include "vantor/rewind.h"

#include <gtest/gtest.h>

namespace {

using bytes = std::vector<uint8_t>;

// Scripted input by pass number: the intro skipped, then the stick and keys moving.
const machine::key_step keys[] = {
    {KEYCODE_SPACE, 5, 6},
    {KEYCODE_RIGHT, 0, 11, 37, 31},
    {KEYCODE_UP, 3, 9, 23, 31},
    {KEYCODE_g, 30, 30, 53, 31},
};
void script(int k) { machine::play(keys, k); }

class Rewind : public testing::Test {
protected:
    void SetUp() override { machine::boot(); }
    void TearDown() override
    {
        exit_rewind();
        machine::halt();
    }
};

TEST_F(Rewind, TenSecondsBackIsTheMachineOfTenSecondsAgo)
{
    ASSERT_EQ(init_rewind(30, 64), 0);
    int k = 0;
    for (; k < 200; k++) {
        script(k);
        machine::pass();
    }
    // The moment a snapshot is taken, read directly.
    int before = rewind_snapshots();
    while (rewind_snapshots() == before) {
        script(k++);
        machine::pass();
    }
    const int k0 = k;
    const machine::guest_view then = machine::guest_view::now();
    const int taken = rewind_snapshots();
    // Ten seconds more (a vertical blank a pass): a snapshot every 5.
    while (rewind_snapshots() < taken + 500 / REWIND_EVERY) {
        script(k++);
        machine::pass();
    }
    ASSERT_EQ(k, k0 + 500) << "a snapshot every 5 vertical blanks";
    EXPECT_FALSE(machine::guest_view::now() == then);

    machine::key(KEYCODE_LCTRL, 1);
    machine::key(KEYCODE_BACKSPACE, 1);
    int passes = 0, loud = 0;
    while (rewind_offset() < 10.0 - 1e-9 && passes < 1000) {
        headless_pass(REWIND_STEP_MS);
        passes++;
        // The sound device meanwhile: a fade, then silence.
        std::vector<float> out(2 * SOUND_FRAMES_PER_VBL);
        audio_sdl(out.data(), SOUND_FRAMES_PER_VBL);
        if (passes > 1)
            for (float f : out)
                loud += f != 0.0f;
    }
    EXPECT_EQ(loud, 0) << "the sound is muted while rewinding";
    EXPECT_NEAR(rewind_offset(), 10.0, 1e-9);
    EXPECT_LT(passes, 120) << "about one snapshot a pass at 50 ms a pass";
    machine::key(KEYCODE_BACKSPACE, 0);
    machine::key(KEYCODE_LCTRL, 0);
    EXPECT_EQ(rewind_offset(), 0.0);
    EXPECT_TRUE(machine::guest_view::now() == then) << "RAM, chips and CPU as 10 s before";
    // The game goes on from there.
    for (int j = k0; j < k0 + 50; j++) {
        script(j);
        machine::pass();
    }
    EXPECT_FALSE(machine::guest_view::now() == then);
    EXPECT_TRUE(captured_errors().empty()) << captured_errors()[0];
}

// The audio device: all the ring holds, or half of it every third pass; the frames it
// took as the emulation rendered them (its own fades after a pause are not the
// emulation's), read from the ring where the device reads next.
std::vector<float> drained;
void drain(int k)
{
    int fill = sound_ring_fill();
    int take = k % 3 == 0 ? fill / 2 : fill;
    uint32_t size = (uint32_t)sound_buffer_size;
    uint32_t from = (sound_buffer_writep.load() + size - (uint32_t)fill) % size;
    drained.clear();
    for (int i = 0; i < take; i++) {
        const stereo &f = sound_buffer[(from + (uint32_t)i) % size];
        drained.push_back(f.left);
        drained.push_back(f.right);
    }
    std::vector<float> played(2 * (size_t)take + 2);
    if (take > 0)
        audio_sdl(played.data(), take);
}

// What one pass left, read where it lies, part by part: guest RAM, chips, CPU (without
// the next fetch's scratch), the picture, the capture lists, the blend drawn, the sound
// taken, the loop's pacing, the frame-rate measure and the sound's lead.
using pass_parts = std::vector<std::pair<const char *, bytes>>;
pass_parts pass_record()
{
    pass_parts v;
    auto add = [&v](const char *name, const void *p, size_t n) {
        v.emplace_back(name, bytes((const uint8_t *)p, (const uint8_t *)p + n));
    };
    m68ki_cpu_core cpu = m68ki_cpu;
    cpu.ir = cpu.ir_pc = 0;
    add("guest RAM", memory, MEMORY_SIZE);
    add("chip registers", chipreg, CHIPREG_ENTRIES * sizeof chipreg[0]);
    add("CPU registers", &cpu, sizeof cpu);
    add("picture", image, (size_t)IMAGE_WIDTH * IMAGE_HEIGHT * 3);
    bytes lists(render_lists_state_size());
    render_lists_state_save(lists.data());
    add("capture lists", lists.data(), lists.size());
    add("blend drawn", machine::drawn.data(), machine::drawn.size());
    machine::drawn.clear();
    add("sound taken", drained.data(), drained.size() * sizeof(float));
    const loop_state &l = loop_get_state();
    add("frame step", &l.frame_step, sizeof l.frame_step);
    add("frame time", &l.frame_time, sizeof l.frame_time);
    add("frame render", &l.frame_render, sizeof l.frame_render);
    add("render delay", &l.render_delay, sizeof l.render_delay);
    add("frame-rate measure", &vbl_duration, sizeof vbl_duration);
    int fill = sound_ring_fill();
    add("sound queued", &fill, sizeof fill);
    return v;
}

// The parts of two pass records that differ, by name.
std::string differences(const pass_parts &a, const pass_parts &b)
{
    std::string out;
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
        if (a[i].second != b[i].second)
            out += std::string(out.empty() ? "" : ", ") + a[i].first;
    return out;
}

TEST_F(Rewind, GoingOnFromTheStateReachedIsTheRunThatNeverRewound)
{
    ASSERT_EQ(init_rewind(30, 64), 0);
    int last_fill = 0; // the sound queued when the pass ended, before the device's turn
    auto step = [&last_fill](int k) {
        script(k);
        machine::pass();
        last_fill = sound_ring_fill();
        drain(k);
        return pass_record();
    };
    int k = 0;
    for (; k < 200; k++)
        step(k);
    int before = rewind_snapshots();
    while (rewind_snapshots() == before)
        step(k++);
    // The snapshot was taken at the end of pass k0 - 1: the run never rewound goes on
    // from there with these passes.
    const int k0 = k;
    const int taken = rewind_snapshots();
    const int never_rewound_fill = last_fill;
    std::vector<pass_parts> never_rewound;
    while (rewind_snapshots() < taken + 500 / REWIND_EVERY) {
        pass_parts b = step(k++);
        if (never_rewound.size() < 300)
            never_rewound.push_back(std::move(b));
    }
    ASSERT_EQ(never_rewound.size(), 300u);

    // The keys the script held at k0 are what the player holds when letting go.
    for (keycode c : {KEYCODE_RIGHT, KEYCODE_UP})
        machine::key(c, 0);
    for (int j = 0; j < k0; j++) {
        if (j > 30 && j % 37 == 0)
            machine::key(KEYCODE_RIGHT, 1);
        if (j > 30 && j % 37 == 11)
            machine::key(KEYCODE_RIGHT, 0);
        if (j > 30 && j % 23 == 3)
            machine::key(KEYCODE_UP, 1);
        if (j > 30 && j % 23 == 9)
            machine::key(KEYCODE_UP, 0);
    }
    machine::key(KEYCODE_LCTRL, 1);
    machine::key(KEYCODE_BACKSPACE, 1);
    for (int passes = 0; rewind_offset() < 10.0 - 1e-9 && passes < 1000; passes++)
        headless_pass(REWIND_STEP_MS);
    ASSERT_NEAR(rewind_offset(), 10.0, 1e-9);
    // Held a little longer without stepping further: passes that show the state reached
    // (the loop's pacing and the frame-rate measure see them) at an uneven clock.
    for (int ms : {7, 3, 19, 1, 9})
        headless_pass((uint32_t)ms);
    ASSERT_NEAR(rewind_offset(), 10.0, 1e-9);
    machine::key(KEYCODE_BACKSPACE, 0);
    machine::key(KEYCODE_LCTRL, 0);
    // The snapshot came before the audio device's turn after pass k0 - 1: it takes its
    // share now, from the sound restored, once the loop has let the sound go on again.
    // What the passes held drew is not compared.
    EXPECT_EQ(sound_ring_fill(), never_rewound_fill);
    sound_pause(0);
    drain(k0 - 1);
    machine::drawn.clear();
    for (int i = 0; i < 300; i++) {
        pass_parts b = step(k0 + i);
        ASSERT_EQ(differences(b, never_rewound[(size_t)i]), "") << "pass " << i + 1 << " after the rewind";
    }
    EXPECT_TRUE(captured_errors().empty()) << captured_errors()[0];
}

// The moments kept from now until `n` more are: the machine at each, by its index.
void keep_moments(std::vector<machine::guest_view> &kept, int n, int &k)
{
    int target = rewind_snapshots() + n;
    while (rewind_snapshots() < target) {
        script(k++);
        machine::pass();
        int count = rewind_snapshots();
        if (count > (int)kept.size()) {
            kept.resize((size_t)count);
            kept[(size_t)count - 1] = machine::guest_view::now();
        }
    }
}

// A kept moment the program cannot take (here one whose --fps lies out of range) stops the
// rewind at the moment after it; letting go there and rewinding again later steps through
// every moment as it was (a refused step used to leave its half-undone difference behind,
// and every later step and snapshot went wrong from it).
TEST_F(Rewind, AMomentThatCannotBeTakenStopsTheRewindAndBreaksNothing)
{
    ASSERT_EQ(init_rewind(30, 64), 0);
    std::vector<machine::guest_view> kept;
    int k = 0;
    keep_moments(kept, 20, k);
    config_fps = 5000;
    keep_moments(kept, 1, k);
    const int refused = (int)kept.size() - 1;
    config_fps = 25;
    keep_moments(kept, 20, k);

    auto hold = [](int passes) {
        machine::key(KEYCODE_LCTRL, 1);
        machine::key(KEYCODE_BACKSPACE, 1);
        for (int p = 0; p < passes; p++)
            headless_pass(REWIND_STEP_MS);
    };
    auto let_go = [] {
        machine::key(KEYCODE_BACKSPACE, 0);
        machine::key(KEYCODE_LCTRL, 0);
    };
    hold(40);
    EXPECT_TRUE(machine::guest_view::now() == kept[(size_t)refused + 1]) << "stopped after the moment refused";
    let_go();
    EXPECT_EQ(rewind_snapshots(), refused + 2);
    EXPECT_TRUE(machine::guest_view::now() == kept[(size_t)refused + 1]) << "let go there";
    kept.resize((size_t)refused + 2);
    keep_moments(kept, 10, k);
    // Back again, one moment a pass: each as it was kept.
    machine::key(KEYCODE_LCTRL, 1);
    machine::key(KEYCODE_BACKSPACE, 1);
    headless_pass(REWIND_STEP_MS);
    for (int at = (int)kept.size() - 1; at > refused; at--) {
        EXPECT_TRUE(machine::guest_view::now() == kept[(size_t)at]) << "moment " << at;
        headless_pass(REWIND_STEP_MS);
    }
    EXPECT_TRUE(machine::guest_view::now() == kept[(size_t)refused + 1]);
    let_go();
    for (const std::string &e : captured_errors())
        ADD_FAILURE() << e;
    int refusals = 0;
    for (const std::string &i : captured_infos()) {
        if (i.find("state 'rewind' refused") == std::string::npos)
            continue;
        refusals++;
        EXPECT_NE(i.find("section 'CONF' holds a value out of range"), std::string::npos) << i;
    }
    EXPECT_GE(refusals, 2);
}

// Frames presented within one millisecond of the clock (a loop that waits for nothing)
// measure nothing: the last figure stays. A measure of 0, as such a loop once made it, is
// a state too (a moment of it could not be rewound to).
TEST_F(Rewind, AMeasureOfFramesWithinAMillisecondIsAStateToo)
{
    const double before = vbl_duration;
    for (int i = 0; i < 12; i++)
        framerate_measure_at(headless_clock());
    EXPECT_EQ(vbl_duration, before);
    vbl_duration = 0.0;
    std::vector<uint8_t> snapshot;
    savestate_snapshot(snapshot);
    vbl_duration = before;
    EXPECT_EQ(savestate_apply_snapshot(snapshot.data(), snapshot.size(), "test"), SAVESTATE_OK)
        << savestate_last_refusal();
    EXPECT_EQ(vbl_duration, 0.0);
}

TEST_F(Rewind, TheRingKeepsToItsSecondsAndMemory)
{
    // Seconds: 2 s are 21 snapshots at most, the oldest dropped first.
    ASSERT_EQ(init_rewind(2, 64), 0);
    for (int k = 0; k < 400; k++) {
        script(k);
        machine::pass();
        rewind_snapshots(); // the worker keeps up, as it does at the loop's real pace
    }
    EXPECT_EQ(rewind_snapshots(), 2 * 50 / REWIND_EVERY + 1);
    EXPECT_NEAR(rewind_seconds_kept(), 2.0, 1e-9);
    // Memory: 1 MB holds what it holds, never more.
    ASSERT_EQ(init_rewind(30, 1), 0);
    for (int k = 400; k < 1200; k++) {
        script(k);
        machine::pass();
        ASSERT_LE(rewind_bytes(), (size_t)1 << 20);
    }
    EXPECT_LT(rewind_seconds_kept(), 30.0);
    EXPECT_GT(rewind_snapshots(), 3);
    EXPECT_LT(rewind_snapshots(), 30 * 50 / REWIND_EVERY);
    // Off: nothing kept, the keys do nothing.
    ASSERT_EQ(init_rewind(0, 64), 0);
    machine::pass();
    EXPECT_EQ(rewind_snapshots(), 0);
    machine::key(KEYCODE_LCTRL, 1);
    machine::key(KEYCODE_BACKSPACE, 1);
    machine::pass();
    EXPECT_EQ(rewind_offset(), 0.0);
    machine::key(KEYCODE_BACKSPACE, 0);
    machine::key(KEYCODE_LCTRL, 0);
}

} // namespace
