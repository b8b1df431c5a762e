// The main loop's three clocks, driven by a clock, a guest and a display of the test's own.
#include "vantor/app.h"
#include "vantor/config.h"
#include "vantor/loop.h"
#include "vantor/msaa_auto.h"
#include "vantor/osd.h"
#include "vantor/render.h"
#include "vantor/vantor.h"

#include "libopengl/opengl_panel.h"

#include "libframerate/frame_stats.h"
#include "libframerate/framerate.h"
#include "libovr/ovr.h"
#include "libsdl/quit_signal.h"
#include "support/reports.h"

#include <csignal>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <deque>
#include <string>
#include <vector>

namespace {

enum { RENDER_EVENT = 10 }; // any drawing stop of the guest

// One answer of fake_execute: the cycles it returns and the stop it reports. A script of these
// plays the guest, and a frame goes on from step to step until a wait or a stuck run ends it.
struct guest_step {
    int cycles;
    int event;
    int stuck = 0; // the run ends at its instruction limit: event untouched
};

// What the loop did, in the order it did it.
struct record {
    uint32_t now = 100000;
    std::deque<guest_step> script; // irq 0 runs; afterwards WAIT_VBL at 1000 cycles
    // Used once the script is empty, so an unscripted frame ends after one run. Its 1000 cycles
    // are about 0.14 ms at 7093790 cycles a second, far less than one blank.
    guest_step otherwise = {1000, STOP_AT_WAIT_VBL};
    int window_ends_at_pass = -1; // event_sdl reports the end in this pass
    int passes = 0;
    int runs = 0; // execute_cpu(0, ...) calls
    int last_stuck = 0;
    int frames = 0;  // game frames finished (reset_joystick)
    int vblanks = 0; // execute_cpu(3, ...) calls
    int audio_steps = 0;
    int swaps = 0;
    int measures = 0;
    int vr_patches = 0;
    int capture_resets = 0;
    int capture_starts = 0;
    int capture_stops = 0;
    std::vector<int> capture_events;
    int interstellar = 0;
    // Nonzero makes the fake report that there was nothing to draw, which sends the loop to the
    // emulated picture.
    int captured_nothing = 0;     // render_all_items result
    std::vector<std::string> log; // drawing calls
    std::vector<std::pair<int, int>> video_bands;
    std::vector<int> frame_passes; // the pass in which each game frame ran
    std::vector<double> inters;
    int capture_start_args[6] = {};
    double capture_start_fov = 0;
};

// One record shared by the fakes, which are free functions and keep their state here. SetUp
// replaces it as a whole, so counts and script start afresh.
record r;

uint32_t fake_ticks() { return r.now; }
int fake_events()
{
    r.passes++;
    return r.passes == r.window_ends_at_pass ? 1 : 0;
}
void fake_swap()
{
    r.swaps++;
    r.log.push_back("swap");
}
void fake_measure()
{
    r.measures++;
    framerate_measure_at(r.now);
}
void fake_begin() { r.log.push_back("begin"); }
void fake_eye_begin(int eye, double *x, double *y, double *z)
{
    *x = 1.5 + eye;
    *y = 2.5;
    *z = 3.5;
    r.log.push_back("eye " + std::to_string(eye));
}
void fake_eye_end(int eye) { r.log.push_back("end eye " + std::to_string(eye)); }
void fake_end() { r.log.push_back("end"); }
void fake_mirror(int w, int h) { r.log.push_back("mirror " + std::to_string(w) + "x" + std::to_string(h)); }
void fake_clear(int flip) { r.log.push_back("clear " + std::to_string(flip)); }
void fake_blit_image(uint8_t *rgb, int filter, int at, int halvek_only, double fov, double distance, double halvek,
                     int box)
{
    char text[160];
    snprintf(text, sizeof text, "image %s %d %d %d %g %g %g %d", rgb == image ? "image" : "?", filter, at,
             halvek_only, fov, distance, halvek, box);
    r.log.push_back(text);
}
void fake_blit_osd(int num, const uint8_t *rgba, int filter, int at, double fov, double distance, double halvek,
                   double sx, double sy, double ox, double oy)
{
    char text[160];
    snprintf(text, sizeof text, "osd %d %s %d %d %g %g %g %g %g %g %g", num,
             rgba == info_osd      ? "info"
             : rgba == help_osd[1] ? "help2"
                                   : "?",
             filter, at, fov, distance, halvek, sx, sy, ox, oy);
    r.log.push_back(text);
}
panel_place panel_places[3];
void fake_blit_panel(int num, const uint8_t *rgba, int width, int height, int filter, const panel_place *place)
{
    char text[160];
    snprintf(text, sizeof text, "panel %d %s %dx%d %d", num,
             rgba == info_osd || (rgba && rgba == info_panel) ? "info"
             : rgba == help_panel[1]                          ? "help2"
             : rgba == prompt_osd                             ? "prompt"
                                                              : "?",
             width, height, filter);
    if (num >= 0 && num < 3)
        panel_places[num] = *place;
    r.log.push_back(text);
}
std::vector<double> vignettes;
double fake_vignette(double amount)
{
    vignettes.push_back(amount);
    r.log.push_back("vignette");
    return 0.0;
}
double fake_roll_value;
double fake_view_roll(double inter)
{
    r.log.push_back("roll at " + std::to_string(inter));
    return fake_roll_value;
}
void fake_roll_view(double roll)
{
    char text[64];
    snprintf(text, sizeof text, "roll view %g", roll);
    r.log.push_back(text);
}
int fake_execute(int irq, int *event)
{
    if (irq == 3) {
        r.vblanks++;
        return 44;
    }
    EXPECT_EQ(irq, 0);
    r.runs++;
    guest_step step = r.otherwise;
    if (!r.script.empty()) {
        step = r.script.front();
        r.script.pop_front();
    }
    r.last_stuck = step.stuck;
    if (!step.stuck)
        *event = step.event;
    return step.cycles;
}
int fake_stuck() { return r.last_stuck; }
unsigned int fake_read_16(unsigned int address) { return (address ^ 0x5A5A) & 0xFFFF; }
uint32_t fake_palette_view() { return 0x7C00; }
void fake_reset_joystick()
{
    r.frames++;
    r.frame_passes.push_back(r.passes);
}
int fake_video(uint8_t *rgb, const uint8_t *mem, const uint16_t *palette, int width, int height, int diwstart,
               const uint16_t *io, int start, int stop, int double_size)
{
    EXPECT_EQ(rgb, image);
    EXPECT_EQ(mem, memory);
    EXPECT_EQ(palette, loop_get_state().palette);
    EXPECT_EQ(io, chipreg);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 200);
    EXPECT_EQ(diwstart, 44);
    EXPECT_EQ(double_size, 1);
    r.video_bands.push_back({start, stop});
    if (start == 0)
        r.log.push_back("view " + std::to_string(start) + "-" + std::to_string(stop));
    return 0;
}
void fake_audio() { r.audio_steps++; }
void fake_capture_start(double fov, int a, int b, int c, int d, int e, int f)
{
    r.capture_starts++;
    r.capture_start_fov = fov;
    int args[6] = {a, b, c, d, e, f};
    std::copy(args, args + 6, r.capture_start_args);
}
void fake_capture_stop() { r.capture_stops++; }
void fake_capture_reset() { r.capture_resets++; }
void fake_capture_event(int event) { r.capture_events.push_back(event); }
int fake_interstellar() { return r.interstellar; }
int fake_all_items(double inter, int vr)
{
    EXPECT_EQ(vr, 1);
    r.inters.push_back(inter);
    r.log.push_back("items");
    return r.captured_nothing;
}
int fake_all_white(int vr)
{
    EXPECT_EQ(vr, 1);
    r.log.push_back("white");
    return 0;
}
void fake_patch_vr() { r.vr_patches++; }
void fake_controllers() {}
void fake_vr_keyboard(double, double) { r.log.push_back("keyboard"); }

// The information lines printed during the test.
const std::vector<std::string> &infos = captured_infos();

class Loop : public testing::Test {
protected:
    std::vector<uint8_t> image_buffer = std::vector<uint8_t>(640 * 400 * 3);
    std::vector<uint8_t> memory_buffer = std::vector<uint8_t>(0x80000);
    std::vector<uint16_t> chip_buffer = std::vector<uint16_t>(4096);
    std::vector<uint8_t> help_buffer = std::vector<uint8_t>(640 * 400 * 4);
    std::vector<uint8_t> info_buffer = std::vector<uint8_t>(320 * 16 * 4);
    loop_calls fakes;

    void SetUp() override
    {
        r = record{};
        capture_reports();
        reset_config();
        reset_framerate();
        loop_quit(0);
        intro_skipped = 1;
        help_view = 0;
        osd_timer = 0;
        image = image_buffer.data();
        memory = memory_buffer.data();
        chipreg = chip_buffer.data();
        help_osd[1] = help_buffer.data();
        info_osd = info_buffer.data();
        window_width = 1344;
        window_height = 800;
        loop_calls &c = fakes;
        c = loop_default_calls();
        c.ticks_sdl = fake_ticks;
        c.event_sdl = fake_events;
        c.swap_sdl = fake_swap;
        c.framerate_measure = fake_measure;
        c.begin_render_ovr = fake_begin;
        c.begin_render_ovr_eye = fake_eye_begin;
        c.end_render_ovr_eye = fake_eye_end;
        c.end_render_ovr = fake_end;
        c.render_mirror_ovr = fake_mirror;
        c.opengl_clear = fake_clear;
        c.opengl_blit_image = fake_blit_image;
        c.opengl_blit_osd = fake_blit_osd;
        c.opengl_blit_panel = fake_blit_panel;
        c.opengl_vignette = fake_vignette;
        c.opengl_roll_view = fake_roll_view;
        c.view_roll = fake_view_roll;
        fake_roll_value = 0.0;
        vignettes.clear();
        c.execute_cpu = fake_execute;
        c.execute_stuck = fake_stuck;
        c.m68k_read_memory_16 = fake_read_16;
        c.vantor_palette_view = fake_palette_view;
        c.reset_joystick = fake_reset_joystick;
        c.emul_video = fake_video;
        c.render_audio_step = fake_audio;
        c.render_capture_start = fake_capture_start;
        c.render_capture_stop = fake_capture_stop;
        c.reset_render_capture = fake_capture_reset;
        c.render_capture_event = fake_capture_event;
        c.render_capture_is_interstellar = fake_interstellar;
        c.render_all_items = fake_all_items;
        c.render_all_white = fake_all_white;
        c.vantor_patch_vr = fake_patch_vr;
        c.handle_vr_poses = fake_controllers;
        c.render_vr_keyboard = fake_vr_keyboard;
        loop_set_calls(&c);
        loop_begin();
    }
    void TearDown() override
    {
        loop_set_calls(nullptr);
        release_reports();
        image = memory = nullptr;
        chipreg = nullptr;
        help_osd[1] = info_osd = nullptr;
        help_view = 0;
        osd_timer = 0;
    }

    void pass_after(uint32_t ms)
    {
        r.now += ms;
        EXPECT_EQ(loop_pass(), 0);
    }
    // Presented frames 'ms' apart until the frame-rate measure has its window.
    void settle_frame_rate(uint32_t ms)
    {
        for (int i = 0; i < 12; i++)
            pass_after(ms);
    }
    const loop_state &state() { return loop_get_state(); }
};

// A blank is due once more than 20 ms have passed, with at most three in a pass. 55 gives two and
// carries 15, while 20 gives none yet. 81 would leave 21 after three blanks, and 500 far more;
// both are cut to 20, so a long pause is dropped and not caught up.
struct blank_case {
    uint32_t elapsed;
    int blanks;
    uint32_t carried;
};

// clang-format off
const blank_case blank_cases[] = {
    {55, 2, 15},
    {500, 3, 20},
    {20, 0, 20},
    {21, 1, 1},
    {80, 3, 20},
    {81, 3, 20},
    {0, 0, 0},
};
// clang-format on

TEST_F(Loop, VerticalBlanksFollowTheMillisecondClock)
{
    for (const blank_case &c : blank_cases) {
        SCOPED_TRACE(testing::Message() << c.elapsed << " ms");
        SetUp();
        pass_after(c.elapsed);
        EXPECT_EQ(r.vblanks, c.blanks);
        EXPECT_EQ(r.audio_steps, c.blanks);
        EXPECT_EQ(r.video_bands.size(), (size_t)c.blanks);
        for (auto band : r.video_bands)
            EXPECT_EQ(band, std::make_pair(136, 200));
        EXPECT_EQ(r.now - state().last_time, c.carried);
        EXPECT_EQ(state().had_first_irq, c.blanks > 0 ? 1 : 0);
    }
}

TEST_F(Loop, TheRemainderIsCarriedToTheNextPass)
{
    pass_after(55);
    ASSERT_EQ(r.vblanks, 2);
    pass_after(5); // 15 + 5 = 20: not yet
    EXPECT_EQ(r.vblanks, 2);
    pass_after(1);
    EXPECT_EQ(r.vblanks, 3);
    EXPECT_EQ(r.now - state().last_time, 1u);
}

TEST_F(Loop, TheClockMayWrap)
{
    // The pass moves the clock 16 ms up to zero and 39 beyond, 55 in total. Unsigned subtraction
    // gives that 55 across the wrap, hence the same two blanks and 15 ms as without it. loop_begin
    // is repeated so that last_time starts just before the wrap.
    r.now = 0xFFFFFFF0u;
    loop_begin();
    pass_after(0x10 + 39); // across zero
    EXPECT_EQ(r.vblanks, 2);
    EXPECT_EQ(r.now - state().last_time, 15u);
}

TEST_F(Loop, AQuarterFrameStepRunsAGameFrameEveryFourthPass)
{
    settle_frame_rate(25); // 40 presented frames a second, config_fps 10
    // The step is the game rate times the duration of a presented frame: 10 * 0.025 = 0.25. The 40
    // passes below therefore hold ten game frames, four passes apart.
    ASSERT_DOUBLE_EQ(vbl_duration, 0.025);
    ASSERT_DOUBLE_EQ(state().frame_step, 0.25);
    r.frame_passes.clear();
    for (int i = 0; i < 40; i++)
        pass_after(25);
    ASSERT_EQ(r.frame_passes.size(), 10u);
    for (size_t i = 1; i < r.frame_passes.size(); i++)
        EXPECT_EQ(r.frame_passes[i] - r.frame_passes[i - 1], 4);
}

TEST_F(Loop, FrameStepIsCappedAtOneFramePerPass)
{
    // Uncapped, 200 * 0.011 would be 2.2 game frames a pass. The cap of 1 leaves exactly one frame
    // for each of the ten passes.
    config_fps = 200;
    settle_frame_rate(11); // about 90 presented frames a second
    EXPECT_EQ(state().frame_step, 1.0);
    int frames = r.frames;
    for (int i = 0; i < 10; i++)
        pass_after(11);
    EXPECT_EQ(r.frames, frames + 10);
}

TEST_F(Loop, GameFrameRateDependsOnIntroAndFlight)
{
    // Too few passes follow to fill the measure's window, so the divisor stays at 60 presented
    // frames a second. The game rate is config_fps after the intro, 10 during it, and 50 in
    // interstellar flight whatever the other two say.
    config_fps = 30;
    pass_after(16);
    EXPECT_DOUBLE_EQ(state().frame_step, 30.0 / 60.0);
    intro_skipped = 0;
    pass_after(16);
    EXPECT_DOUBLE_EQ(state().frame_step, 10.0 / 60.0);
    r.interstellar = 1; // interstellar flight wins over both
    pass_after(16);
    EXPECT_DOUBLE_EQ(state().frame_step, 50.0 / 60.0);
    intro_skipped = 1;
    pass_after(16);
    EXPECT_DOUBLE_EQ(state().frame_step, 50.0 / 60.0);
}

struct pacing_case {
    int cycles;
    std::vector<int> frame_passes; // with one vertical blank per pass
};

// clang-format off
const pacing_case pacing_cases[] = {
    {141875, {1, 2, 3, 4, 5, 6}}, // just under 0.02 s: one blank pays it off
    {141876, {1, 3, 5}},          // just over: two blanks
    {283752, {1, 4}},             // just over 0.04 s: three
};
// clang-format on

TEST_F(Loop, OriginalSpeedWaitsUntilTheBlanksPaidTheFrame)
{
    for (const pacing_case &c : pacing_cases) {
        SCOPED_TRACE(testing::Message() << c.cycles << " cycles a frame");
        SetUp();
        config_amiga_speed = 1;
        r.otherwise = {c.cycles, STOP_AT_WAIT_VBL};
        // A blank needs more than 20 ms. With this spare millisecond the first pass sees 21 and
        // leaves 1, so the next sees 21 again.
        r.now += 1; // one blank per 20 ms pass from here on
        for (int i = 0; i < 6; i++)
            pass_after(20);
        EXPECT_EQ(r.vblanks, 6);
        EXPECT_EQ(r.frame_passes, c.frame_passes);
    }
}

TEST_F(Loop, OriginalSpeedDrawsTheNewestFrameUninterpolated)
{
    config_amiga_speed = 1;
    pass_after(7);
    pass_after(7);
    // Two passes with two eyes each give four entries. 1.0 shows the newest frame as it is, while
    // the fast mode below blends at frame_time minus frame_step.
    ASSERT_EQ(r.inters.size(), 4u);
    for (double inter : r.inters)
        EXPECT_EQ(inter, 1.0);
    config_amiga_speed = 0;
    pass_after(7);
    EXPECT_DOUBLE_EQ(r.inters.back(), state().frame_time - state().frame_step);
}

TEST_F(Loop, AFrameWaitingForInputContinuesNextPass)
{
    // The first pass runs two steps up to an input wait, 500 + 700 = 1200 cycles. The second
    // counts afresh and shows 900. The last step ends in a blank wait, after which the guest rests
    // until a frame is due.
    r.script = {
        {500, RENDER_EVENT}, {700, STOP_AT_WAIT_INPUT}, {900, STOP_AT_WAIT_INPUT}, {300, STOP_AT_WAIT_VBL}};
    pass_after(16);
    EXPECT_EQ(r.runs, 2);
    EXPECT_EQ(state().cycle_count, 1200);
    EXPECT_EQ(state().frame_render, 0.0);
    pass_after(16); // not due at fast speed, but the guest waits for input
    EXPECT_EQ(r.runs, 3);
    EXPECT_EQ(state().cycle_count, 900);
    pass_after(16);
    EXPECT_EQ(r.runs, 4);
    EXPECT_EQ(state().event, STOP_AT_WAIT_VBL);
    pass_after(16); // the frame ended at the vertical-blank wait: nothing due
    EXPECT_EQ(r.runs, 4);
    EXPECT_EQ(r.frame_passes, (std::vector<int>{1, 2, 3}));
}

TEST_F(Loop, AGuestStuckInItsFrameEndsTheFrameAndTheLoopGoesOn)
{
    // Stuck for good: a frame is one run, and every pass presents and asks the window.
    r.otherwise = {1000, RENDER_EVENT, 1};
    r.window_ends_at_pass = 4;
    for (int pass = 1; pass <= 3; pass++) {
        r.now += 16;
        EXPECT_EQ(loop_pass(), 0);
        EXPECT_EQ(r.runs, r.frames);
        EXPECT_EQ(r.swaps, pass - 1); // a frame's mirror is swapped in the next pass
    }
    EXPECT_EQ(r.frames, (int)r.frame_passes.size());
    EXPECT_GE(r.frames, 1);
    r.now += 16;
    EXPECT_EQ(loop_pass(), 1) << "the window's end still gets through";

    // The intro's fast-forward gives up on it at once.
    SetUp();
    intro_skipped = 0;
    clear_reports();
    r.otherwise = {1000, RENDER_EVENT, 1};
    skip_intro();
    EXPECT_EQ(intro_skipped, 0);
    EXPECT_EQ(r.runs, 1);
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[1], "The intro did not end; it plays on\n");
}

TEST_F(Loop, AQuitSignalEndsTheLoopWithItsNumberKept)
{
    // The handler has to be installed before raise, or SIGTERM would end the test program. raise
    // returns after the handler has run, so the number can be read at once.
    ASSERT_EQ(init_quit_signals(), 0);
    pass_after(16);
    raise(SIGTERM);
    EXPECT_EQ(quit_signal(), SIGTERM);
    r.now += 16;
    EXPECT_EQ(loop_pass(), 1);
    // The exit status is 128 plus the signal number: 128 + 15 = 143.
    EXPECT_EQ(quit_signal_status(quit_signal()), 143);
    // Forgets the stored signal too, which is why the last pass goes on again.
    exit_quit_signals();
    EXPECT_EQ(quit_signal(), 0);
    pass_after(16);
}

TEST_F(Loop, AFrameEndsWithTheViewPaletteAndItsCost)
{
    config_amiga_speed = 1;
    r.script = {{1000, RENDER_EVENT}, {2000, STOP_AT_WAIT_VBL}};
    // No time passes, so no blank pays off part of the cost, and the full (1000 + 2000) / 7093790
    // s, about 0.42 ms, is left in render_delay.
    pass_after(0);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(state().palette[i], fake_read_16(0x7C00 + 2 * i));
    EXPECT_DOUBLE_EQ(state().render_delay, 3000 / 7093790.0);
    EXPECT_EQ(r.frames, 1);
}

TEST_F(Loop, StopEventsWithoutTheImprovedView)
{
    // With config_render at 0 the stops are still acted on though nothing is captured:
    // STOP_AT_PATCH_VR patches and STOP_AT_CLEAR_SCREEN1 ends the intro. The capture is reset in
    // both passes, even in the second, where no game frame is due.
    config_render = 0;
    intro_skipped = 0;
    r.script = {{10, RENDER_EVENT},
                {10, STOP_AT_PATCH_VR},
                {10, STOP_AT_CLEAR_SCREEN1},
                {10, RENDER_EVENT},
                {10, STOP_AT_WAIT_VBL}};
    pass_after(5);
    pass_after(5);
    EXPECT_EQ(r.runs, 5);
    EXPECT_EQ(r.capture_resets, 2); // every pass
    EXPECT_EQ(r.capture_starts, 0);
    EXPECT_TRUE(r.capture_events.empty());
    EXPECT_EQ(r.vr_patches, 1);
    EXPECT_EQ(intro_skipped, 1);
}

// The capture brackets the game frame: it is started once, stopped once, and given each stop
// except STOP_AT_PATCH_VR, which goes to vantor_patch_vr instead.
TEST_F(Loop, StopEventsWithTheImprovedView)
{
    config_fov = 95;
    config_improve_round_planets = 1;
    config_debug_transparent = 1;
    r.script = {{10, RENDER_EVENT}, {10, STOP_AT_PATCH_VR}, {10, STOP_AT_CLEAR_SCREEN1}, {10, STOP_AT_WAIT_VBL}};
    pass_after(5);
    EXPECT_EQ(r.capture_resets, 0);
    EXPECT_EQ(r.capture_starts, 1);
    EXPECT_EQ(r.capture_stops, 1);
    EXPECT_EQ(r.capture_start_fov, 95);
    const int want[6] = {1, 1, 1, 0, 1, 1};
    EXPECT_TRUE(std::equal(want, want + 6, r.capture_start_args));
    EXPECT_EQ(r.capture_events, (std::vector<int>{RENDER_EVENT, STOP_AT_CLEAR_SCREEN1, STOP_AT_WAIT_VBL}));
    EXPECT_EQ(r.vr_patches, 1);
}

TEST_F(Loop, SpecialEventDispatch)
{
    pass_after(0); // the improved view is selected
    // The pass above captured events of its own; they are cleared so that the two direct calls
    // below stand alone.
    r.capture_events.clear();
    special_event(STOP_AT_PATCH_VR);
    special_event(RENDER_EVENT);
    EXPECT_EQ(r.vr_patches, 1);
    EXPECT_EQ(r.capture_events, std::vector<int>{RENDER_EVENT});
}

TEST_F(Loop, AHelpPageFreezesTheGameAfterTheFirstBlank)
{
    help_view = 1; // the splash: before the first blank the game still runs
    pass_after(25);
    EXPECT_EQ(r.frames, 1);
    EXPECT_EQ(r.vblanks, 1);
    double frame_time = state().frame_time;
    EXPECT_GT(frame_time, 0.0);

    // A page freezes the game from here on, because the first blank is done. The clock still moves
    // 20 * 100 ms while last_time stays put, so with the 5 ms left from the first pass 2005 ms are
    // waiting when the page closes.
    help_view = 2;
    int runs = r.runs, swaps = r.swaps, measures = r.measures;
    for (int i = 0; i < 20; i++)
        pass_after(100);
    EXPECT_EQ(r.runs, runs);
    EXPECT_EQ(r.vblanks, 1);
    EXPECT_EQ(r.audio_steps, 1);
    EXPECT_EQ(r.video_bands.size(), 1u);
    EXPECT_EQ(state().frame_time, frame_time);
    EXPECT_EQ(r.swaps, swaps + 20); // still presenting, with the page on top
    EXPECT_EQ(r.measures, measures + 20);

    help_view = 0;
    pass_after(0);
    EXPECT_EQ(r.vblanks, 1 + 3); // at most three blanks at once
    EXPECT_EQ(r.audio_steps, 4);
    EXPECT_GT(state().frame_time, frame_time);
}

TEST_F(Loop, WindowEndStopsThePassAtOnce)
{
    // 100 ms would be enough for three blanks, and a game frame is due in a first pass, so the
    // zeros below show that the window is asked before either.
    r.window_ends_at_pass = 1;
    r.now += 100;
    EXPECT_NE(loop_pass(), 0);
    EXPECT_EQ(r.runs, 0);
    EXPECT_EQ(r.vblanks, 0);
    EXPECT_TRUE(r.log.empty());
}

TEST_F(Loop, MainLoopEndsOnWindowEndOrQuit)
{
    r.window_ends_at_pass = 4;
    main_loop();
    EXPECT_EQ(r.passes, 4);
    EXPECT_EQ(r.swaps, 2); // the third frame's mirror was still owed when the window ended

    SetUp();
    loop_quit(1);
    EXPECT_EQ(main_loop(), 0);
    EXPECT_EQ(r.passes, 0);
}

// A guest whose program counter left its RAM ends the loop after that pass's game
// frame, with the status 1 the program then ends with (through its shutdown).
TEST_F(Loop, GuestThatCannotGoOnEndsTheLoopWithStatusOne)
{
    static int failed_after;
    failed_after = 2;
    fakes.execute_failed = [] { return r.runs >= failed_after ? 1 : 0; };
    loop_set_calls(&fakes);
    r.window_ends_at_pass = 50;
    EXPECT_EQ(main_loop(), 1);
    EXPECT_LT(r.passes, 50);
    EXPECT_GE(r.runs, 2);
}

// Cuts out the calls between the begin and end marks of one eye, without the marks. If the log
// holds several frames, their parts are joined, so the log has to be cleared before a single frame
// is compared.
std::vector<std::string> eye_log(const std::vector<std::string> &log, int eye)
{
    std::vector<std::string> out;
    bool in = false;
    for (const std::string &s : log) {
        if (s == "eye " + std::to_string(eye))
            in = true;
        else if (s == "end eye " + std::to_string(eye))
            in = false;
        else if (in)
            out.push_back(s);
    }
    return out;
}

// Expected texts of fake_blit_image, with the fields in its order: buffer, filter, at,
// halvek_only, fov, distance, halvek, box. PANEL is the blit that follows the improved view, with
// halvek_only set; PICTURE is the emulated picture, with it clear.
const char *const PANEL = "image image 1 272 1 80 41.5 0.7 1";
const char *const PICTURE = "image image 1 272 0 64 41.5 1 0";

TEST_F(Loop, APresentedFrameDrawsBothEyesThenSubmits)
{
    pass_after(0);
    std::vector<std::string> frame = {"begin",     "eye 0",           "clear 1", "items", PANEL,
                                      "end eye 0", "eye 1",           "clear 1", "items", PANEL,
                                      "end eye 1", "mirror 1344x800", "end"};
    EXPECT_EQ(r.log, frame);
    // The mirror is swapped just before the next frame waits for the headset, never
    // between the head pose and the submission.
    r.log.clear();
    pass_after(10);
    frame.insert(frame.begin(), "swap");
    EXPECT_EQ(r.log, frame);
}

TEST_F(Loop, AMirrorCopiedBeforeTheWindowWasResizedIsNeverSwapped)
{
    pass_after(0);
    window_width = 1000; // as the window's resize reports it, between the two passes
    r.log.clear();
    pass_after(10);
    ASSERT_FALSE(r.log.empty());
    EXPECT_EQ(r.log.front(), "begin"); // the back buffer's content went with the old size
    EXPECT_EQ(r.swaps, 0);
    r.log.clear();
    pass_after(10);
    ASSERT_FALSE(r.log.empty());
    EXPECT_EQ(r.log.front(), "swap"); // the copy at the new size is shown
    EXPECT_EQ(r.swaps, 1);
    EXPECT_NE(std::find(r.log.begin(), r.log.end(), "mirror 1000x800"), r.log.end());
}

int mirror_due_now;
int fake_mirror_due() { return mirror_due_now; }

TEST_F(Loop, AMirrorThatIsNotDueIsNeitherDrawnNorSwapped)
{
    fakes.mirror_due = fake_mirror_due;
    loop_set_calls(&fakes);
    mirror_due_now = 0;
    pass_after(0);
    EXPECT_EQ(r.log.back(), "end");
    EXPECT_EQ(r.swaps, 0);
    // The headset's frames go on all the same.
    r.log.clear();
    mirror_due_now = 1;
    pass_after(10);
    ASSERT_GE(r.log.size(), 2u);
    EXPECT_EQ(r.log[r.log.size() - 2], "mirror 1344x800"); // copied before the eyes go to the headset
    EXPECT_EQ(r.swaps, 0);
    mirror_due_now = 0;
    pass_after(10); // swapped before this frame's wait, though this frame copies none
    EXPECT_EQ(r.swaps, 1);
    pass_after(10);
    EXPECT_EQ(r.swaps, 1);
}

// render and debug go to config_render and config_debug_opengl. The emulated picture appears when
// the improved view is off, when it captured nothing, or when debug wants both. Its rows 0 to 136
// are converted at drawing time, but not before the first blank is done.
struct draw_case {
    const char *what;
    int render, debug, first_blank_done, nothing_captured;
    std::vector<std::string> eye;
};

// clang-format off
const draw_case draw_cases[] = {
    {"improved view", 1, 0, 1, 0, {"clear 1", "items", PANEL}},
    {"nothing captured", 1, 0, 1, 1, {"clear 1", "items", "view 0-136", PICTURE}},
    {"nothing captured before the first blank", 1, 0, 0, 1, {"clear 1", "items", PICTURE}},
    {"emulated picture", 0, 0, 1, 0, {"clear 1", "view 0-136", PICTURE}},
    {"emulated picture before the first blank", 0, 0, 0, 0, {"clear 1", PICTURE}},
    {"both, improved first", 1, 1, 1, 0, {"clear 1", "items", PANEL, "view 0-136", PICTURE}},
    {"both from the emulated setting", 0, 1, 1, 0, {"clear 1", "items", PANEL, "view 0-136", PICTURE}},
};
// clang-format on

TEST_F(Loop, WhatEachEyeDraws)
{
    for (const draw_case &c : draw_cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        // 21 ms is the shortest time that gives a blank. This pass still runs with the default
        // settings, so the log is cleared after it.
        if (c.first_blank_done)
            pass_after(21);
        config_render = c.render;
        config_debug_opengl = c.debug;
        r.captured_nothing = c.nothing_captured;
        r.log.clear();
        pass_after(0);
        EXPECT_EQ(eye_log(r.log, 0), c.eye);
        EXPECT_EQ(eye_log(r.log, 1), c.eye);
    }
}

int white_video(uint8_t *, const uint8_t *, const uint16_t *, int, int, int, const uint16_t *, int, int, int)
{
    return 1;
}

TEST_F(Loop, AnAllWhiteBlankTurnsTheImprovedViewWhite)
{
    fakes.emul_video = white_video;
    loop_set_calls(&fakes);
    pass_after(0); // no blank yet: the captured items
    EXPECT_EQ(eye_log(r.log, 0), (std::vector<std::string>{"clear 1", "items", PANEL}));
    // The blank in this pass reports white. Its drawing is not compared: the log is cleared, and
    // the next pass, which has no blank, shows that all_white is remembered.
    pass_after(21);
    EXPECT_EQ(state().all_white, 1);
    r.log.clear();
    pass_after(0);
    EXPECT_EQ(eye_log(r.log, 0), (std::vector<std::string>{"clear 1", "white", PANEL}));
    EXPECT_EQ(eye_log(r.log, 1), (std::vector<std::string>{"clear 1", "white", PANEL}));
}

TEST_F(Loop, OsdLayersOverEitherPicture)
{
    config_text_scale = 0.0; // the flat layers of the emulated picture
    help_view = 2;
    osd_timer = (int32_t)(r.now + 10);
    pass_after(0);
    const char *help = "osd 0 help2 1 272 64 41.5 1 1 1 0 0";
    const char *info = "osd 1 info 1 272 64 41.5 1 0.5 0.04 0.5 -0.95";
    EXPECT_EQ(eye_log(r.log, 0), (std::vector<std::string>{"clear 1", "items", PANEL, help, info}));
    EXPECT_EQ(osd_timer, (int32_t)(r.now + 10));

    r.log.clear();
    config_render = 0;
    // The deadline was set to now + 10, so the clock stands 1 ms past it. The timer is cleared
    // while the frame is being drawn, which ends the line between the two eyes.
    r.now += 11; // past the line's time: hidden after this drawing
    help_view = 0;
    loop_pass();
    // No blank yet, so the view area is not converted; the second eye no longer
    // shows the line.
    EXPECT_EQ(eye_log(r.log, 0), (std::vector<std::string>{"clear 1", PICTURE, info}));
    EXPECT_EQ(eye_log(r.log, 1), (std::vector<std::string>{"clear 1", PICTURE}));
    EXPECT_EQ(osd_timer, 0);
}

TEST_F(Loop, HeadsetPanelsForPagesPromptAndLine)
{
    std::vector<uint8_t> page(640 * 752 * 4), prompt(320 * 16 * 4), line_panel(320 * 16 * 4);
    help_panel[1] = page.data();
    help_panel_width[1] = 640;
    help_panel_height[1] = 752;
    help_panels = 2;
    prompt_osd = prompt.data();
    prompt_panel_width = 320;
    prompt_panel_height = 16;
    info_panel = line_panel.data();
    info_panel_width = 320;
    info_panel_height = 16;
    osd_prompt_start();
    help_view = 2;
    osd_timer = (int32_t)(r.now + 10);
    pass_after(0);
    EXPECT_EQ(eye_log(r.log, 0), (std::vector<std::string>{"clear 1", "items", PANEL, "panel 0 help2 640x752 1",
                                                           "panel 2 prompt 320x16 1", "panel 1 info 320x16 1"}));
    EXPECT_EQ(eye_log(r.log, 1), eye_log(r.log, 0));

    // Rows of 16 texels span 0.034 of tangent at text scale 1, twice that at 2.
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        config_text_scale = scale;
        pass_after(0);
        const panel_place &help = panel_places[0], &line = panel_places[1], &top = panel_places[2];
        EXPECT_NEAR(help.height / help.distance / (752 / 16), 0.034 * scale, 1e-9);
        EXPECT_NEAR(line.height / line.distance, 0.034 * scale, 1e-9);
        EXPECT_NEAR(help.distance, 41.5, 1e-9);
        EXPECT_LT(line.distance, help.distance); // in front of the page
        EXPECT_LT(line.pitch, -0.2);             // below the view centre
        EXPECT_GT(top.pitch, line.pitch);        // the prompt above the line
        EXPECT_GE(top.pitch - line.pitch, line.height / line.distance) << "the prompt covers the line";
        // Both under the page, not over it.
        EXPECT_LT(top.pitch + atan(top.height / 2 / top.distance),
                  help.pitch - atan(help.height / 2 / help.distance));
        EXPECT_GT(line.backing, 0.5); // on a dark backing
        EXPECT_EQ(help.backing, 0.0); // the page itself is opaque
    }

    // The prompt goes after 500 emulated vertical blanks.
    help_view = 0;
    while (r.vblanks < 499)
        pass_after(20);
    EXPECT_TRUE(osd_prompt_shown());
    while (r.vblanks < 500)
        pass_after(20);
    EXPECT_FALSE(osd_prompt_shown());
    r.log.clear();
    pass_after(0);
    EXPECT_EQ(eye_log(r.log, 0), (std::vector<std::string>{"clear 1", "items", PANEL}));

    help_panel[1] = nullptr;
    help_panel_width[1] = help_panel_height[1] = 0;
    help_panels = 0;
    prompt_osd = nullptr;
    info_panel = nullptr;
}

// The vignette follows changes of the flight's speed (and of its direction), not
// the speed itself: steady flight, however fast, leaves the view clear.
TEST_F(Loop, TheVignetteClosesInWhileTheFlightSpeedsUpNotInSteadyFlightOrWhenOff)
{
    motion_old = motion{};
    motion_new = motion{};
    motion_new.position_east = 400; // from rest to ten times walking speed in one game frame
    pass_after(0);
    EXPECT_EQ(eye_log(r.log, 0), (std::vector<std::string>{"clear 1", "items", PANEL, "vignette"}));
    EXPECT_EQ(eye_log(r.log, 1), eye_log(r.log, 0)); // in both eyes, after the scene
    ASSERT_EQ(vignettes.size(), 2u);
    EXPECT_EQ(vignettes[0], vignettes[1]);
    // Speeding up and slowing down by 400 units every frame: full strength.
    for (int i = 0; i < 40; i++) {
        motion_new.position_east = i % 2 ? 400 : 0;
        pass_after(0);
    }
    ASSERT_GE(vignettes.size(), 4u);
    EXPECT_GT(vignettes[2], vignettes[0]); // eased in, frame by frame
    EXPECT_NEAR(vignettes.back(), config_vignette, 1e-3);

    // Steady fast flight: it fades out and stays out.
    motion_new.position_east = 4000;
    for (int i = 0; i < 400; i++)
        pass_after(0);
    r.log.clear();
    vignettes.clear();
    pass_after(0);
    EXPECT_EQ(eye_log(r.log, 0), (std::vector<std::string>{"clear 1", "items", PANEL}));
    for (int i = 0; i < 4; i++)
        pass_after(0);
    EXPECT_TRUE(vignettes.empty());

    config_vignette = 0.0;
    for (int i = 0; i < 5; i++) {
        motion_new.position_east = i % 2 ? 4000 : 0;
        pass_after(0);
    }
    EXPECT_TRUE(vignettes.empty());
    motion_new = motion{};
}

TEST_F(Loop, ALevelHorizonTurnsTheSceneAndPanelBackByTheRoll)
{
    config_level_horizon = 1;
    fake_roll_value = 0.25;
    // The roll is asked for at the blend the scene is drawn at.
    auto at = [] { return "roll at " + std::to_string(r.inters.back()); };
    pass_after(0);
    // Built after the pass, because at() reads the blend that render_all_items was last given. The
    // turn is the negative of the roll, -0.25 for 0.25, and covers scene and panel. It is set back
    // to 0 before the eye ends, so that it does not tilt what is drawn later.
    const std::vector<std::string> rolled = {"clear 1", at(), "roll view -0.25", "items", PANEL, "roll view 0"};
    EXPECT_EQ(eye_log(r.log, 0), rolled);
    EXPECT_EQ(eye_log(r.log, 1), rolled);
    // Nothing captured: back to level before the emulated picture.
    r.log.clear();
    r.captured_nothing = 1;
    pass_after(0);
    EXPECT_EQ(eye_log(r.log, 0),
              (std::vector<std::string>{"clear 1", at(), "roll view -0.25", "items", "roll view 0", PICTURE}));
    // Without a roll, or without the option, the view is never turned.
    r.captured_nothing = 0;
    fake_roll_value = 0.0;
    r.log.clear();
    pass_after(0);
    // A roll of 0 is still asked for, though no turn follows; with the option off, view_roll is
    // not even asked.
    EXPECT_EQ(eye_log(r.log, 0), (std::vector<std::string>{"clear 1", at(), "items", PANEL}));
    config_level_horizon = 0;
    fake_roll_value = 0.25;
    r.log.clear();
    pass_after(0);
    EXPECT_EQ(eye_log(r.log, 0), (std::vector<std::string>{"clear 1", "items", PANEL}));
}

TEST_F(Loop, SkipIntroFastForwardsAtTheOriginalPace)
{
    intro_skipped = 0;
    // Each frame costs 0.03 s: two blanks after it before the next one starts.
    r.script = {{212814, STOP_AT_WAIT_INPUT},
                {1, STOP_AT_WAIT_VBL},
                {212815, STOP_AT_WAIT_VBL},
                {212815, STOP_AT_PATCH_VR},
                {0, STOP_AT_CLEAR_SCREEN1}};
    skip_intro();
    EXPECT_EQ(intro_skipped, 1);
    EXPECT_EQ(r.runs, 5);
    EXPECT_EQ(r.vr_patches, 0); // passed over without action
    // The first two steps are one frame of 212814 + 1 cycles, because an input wait does not end
    // it here. At 0.03 s it takes two blanks of 0.02 s, and so does the second frame. The frame
    // that reaches STOP_AT_CLEAR_SCREEN1 is followed by a single blank.
    EXPECT_EQ(r.vblanks, 2 + 2 + 1);
    // The guest's blanks are run while fast-forwarding, but nothing is presented and no sound is
    // stepped.
    EXPECT_EQ(r.swaps, 0);
    EXPECT_EQ(r.audio_steps, 0);
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0], "*** Skipping intro, fast forwarding... ***\n\n");

    skip_intro(); // already over: nothing
    EXPECT_EQ(r.runs, 5);
    EXPECT_EQ(infos.size(), 1u);
}

TEST_F(Loop, SkipIntroGivesUpOnAnIntroThatNeverEnds)
{
    intro_skipped = 0;
    r.otherwise = {1, STOP_AT_WAIT_VBL}; // cheap frames: the blanks run out
    skip_intro();
    EXPECT_EQ(intro_skipped, 0);
    // The limit of 300 s is reached after 300 / 0.02 = 15000 blanks.
    EXPECT_EQ(r.vblanks, 15000);
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[1], "The intro did not end within 300 s of emulated time; it plays on\n");

    SetUp();
    intro_skipped = 0;
    clear_reports();
    r.otherwise = {100000, STOP_AT_WAIT_INPUT}; // waiting for input: the cycles run out
    skip_intro();
    EXPECT_EQ(intro_skipped, 0);
    EXPECT_EQ(r.vblanks, 1);
    // 300 s are 300 * 7093790 = 2128137000 cycles. 21281 runs of 100000 stay below that, and one
    // more passes it. The limit on cycles is needed because a guest that stops just for input
    // never arrives at the blank wait, so counting blanks would not end the loop.
    EXPECT_EQ(r.runs, 21282);
    EXPECT_EQ(infos.size(), 2u);
}

} // namespace

// Stand-ins for the newer modules the loop reaches through its calls: the comfort
// options, the VR controls' head and turn, the frame statistics, the automatic
// multisampling and the headset's side of it, the information line and prompt,
// the timing overlay.
struct newer_record {
    std::vector<std::string> log;
    double head_yaw = 0.25, head_pitch = -0.125, turn_rate = 1.5, vignette_step = 0.375;
    int prompt_vblanks = 0;
    std::vector<int> stages_added; // each stage given time, in order
    int game_frames = 0, mirror_skips = 0, frame_ends = 0, stat_resets = 0;
    uint64_t last_frame_end = 0;
    int timing_result = 0; // frame_timing_ovr's
    ovr_frame_timing timing{};
    std::vector<msaa_auto_input> msaa_frames;
    int msaa_step = 0, step_up = 0, set_result = 0, msaa_ends = 0, eye_samples = 8;
    std::vector<int> samples_set;
    std::vector<std::string> osd;
};
newer_record n;

void stand_in_reset_comfort() { n.log.push_back("reset comfort"); }
void stand_in_follow_head(double yaw, double pitch, int page)
{
    char text[64];
    snprintf(text, sizeof text, "follow %g %g %d", yaw, pitch, page);
    n.log.push_back(text);
}
double stand_in_flight(int) { return 0.0; }
double stand_in_vignette_target(double strength, double turn_rate, double flight)
{
    char text[64];
    snprintf(text, sizeof text, "vignette target %g %g %g", strength, turn_rate, flight);
    n.log.push_back(text);
    return 0.5;
}
double stand_in_vignette_step(double target)
{
    EXPECT_EQ(target, 0.5);
    return n.vignette_step;
}
void stand_in_head(double *yaw, double *pitch)
{
    *yaw = n.head_yaw;
    *pitch = n.head_pitch;
}
double stand_in_turn_rate() { return n.turn_rate; }
void stand_in_reset_stats(uint64_t) { n.stat_resets++; }
void stand_in_stats_add(int stage, uint64_t) { n.stages_added.push_back(stage); }
void stand_in_game_frame() { n.game_frames++; }
void stand_in_mirror_skipped() { n.mirror_skips++; }
void stand_in_pose_age(uint64_t) {}
void stand_in_frame_end(uint64_t now)
{
    n.frame_ends++;
    n.last_frame_end = now;
}
void stand_in_log_period(uint64_t) {}
void stand_in_log_summary() { n.log.push_back("summary"); }
int stand_in_msaa_frame(const msaa_auto_input &frame)
{
    n.msaa_frames.push_back(frame);
    return n.msaa_step;
}
void stand_in_msaa_end() { n.msaa_ends++; }
int stand_in_step_up() { return n.step_up; }
double stand_in_late_share() { return 0.25; }
int stand_in_timing(ovr_frame_timing *timing)
{
    *timing = n.timing;
    return n.timing_result;
}
int stand_in_eye_samples() { return n.eye_samples; }
int stand_in_set_samples(int samples)
{
    n.samples_set.push_back(samples);
    return n.set_result;
}
void stand_in_osd_info(const char *label, const char *value) { n.osd.push_back(std::string(label) + "|" + value); }
void stand_in_osd_drawn(uint32_t) {}
int stand_in_prompt_shown() { return 0; }
void stand_in_prompt_vblank() { n.prompt_vblanks++; }
uint64_t fake_us;
uint64_t stand_in_clock_us() { return fake_us += 100; }

class LoopNewerModules : public Loop {
protected:
    void SetUp() override
    {
        Loop::SetUp();
        n = newer_record{};
        n.timing.period = 1.0 / 90.0;
        loop_calls &c = fakes;
        c.reset_comfort = stand_in_reset_comfort;
        c.comfort_follow_head = stand_in_follow_head;
        c.comfort_flight = stand_in_flight;
        c.comfort_vignette_target = stand_in_vignette_target;
        c.comfort_vignette_step = stand_in_vignette_step;
        c.vr_controls_head = stand_in_head;
        c.vr_controls_turn_rate = stand_in_turn_rate;
        c.reset_frame_stats = stand_in_reset_stats;
        c.frame_stats_add = stand_in_stats_add;
        c.frame_stats_game_frame = stand_in_game_frame;
        c.frame_stats_mirror_skipped = stand_in_mirror_skipped;
        c.frame_stats_pose_age = stand_in_pose_age;
        c.frame_stats_frame_end = stand_in_frame_end;
        c.frame_stats_log_period = stand_in_log_period;
        c.frame_stats_log_summary = stand_in_log_summary;
        c.msaa_auto_frame = stand_in_msaa_frame;
        c.msaa_auto_end = stand_in_msaa_end;
        c.msaa_auto_last_step_up = stand_in_step_up;
        c.msaa_auto_last_late_share = stand_in_late_share;
        c.frame_timing_ovr = stand_in_timing;
        c.eye_samples_ovr = stand_in_eye_samples;
        c.set_multisampling_ovr = stand_in_set_samples;
        c.osd_info = stand_in_osd_info;
        c.osd_info_drawn = stand_in_osd_drawn;
        c.osd_prompt_shown = stand_in_prompt_shown;
        c.osd_prompt_vblank = stand_in_prompt_vblank;
        c.clock_us = stand_in_clock_us;
        loop_set_calls(&c);
        loop_begin();
    }
};

// Each presented frame: the comfort options follow the controls' head and turn, and
// the vignette they give is drawn into both eyes; the statistics hear of the game
// frame, every stage and the frame's end; a vertical blank reaches the prompt.
TEST_F(LoopNewerModules, ComfortStatisticsAndPromptAreTheLoopsCalls)
{
    EXPECT_EQ(n.log, std::vector<std::string>{"reset comfort"});
    EXPECT_EQ(n.stat_resets, 1);
    n.log.clear();
    config_vignette = 0.75;
    pass_after(21); // a game frame and a vertical blank
    EXPECT_EQ(n.log, (std::vector<std::string>{"follow 0.25 -0.125 0", "vignette target 0.75 1.5 0"}));
    EXPECT_EQ(vignettes, (std::vector<double>{0.375, 0.375}));
    EXPECT_EQ(n.game_frames, 1);
    EXPECT_EQ(n.prompt_vblanks, 1);
    for (int stage :
         {STAGE_CAPTURE, STAGE_EMULATION, STAGE_WAIT, STAGE_EYE_LEFT, STAGE_EYE_RIGHT, STAGE_MIRROR, STAGE_SUBMIT})
        EXPECT_NE(std::find(n.stages_added.begin(), n.stages_added.end(), stage), n.stages_added.end()) << stage;
    EXPECT_EQ(n.frame_ends, 1);
    // A help page: the panels follow the head for it; no vignette from a step of 0.
    help_view = 2;
    n.vignette_step = 0.0;
    n.log.clear();
    vignettes.clear();
    pass_after(0);
    EXPECT_EQ(n.log[0], "follow 0.25 -0.125 2");
    EXPECT_TRUE(vignettes.empty());
    // A mirror not due is a skip for the statistics.
    fakes.mirror_due = fake_mirror_due;
    mirror_due_now = 0;
    loop_set_calls(&fakes);
    pass_after(0);
    EXPECT_EQ(n.mirror_skips, 1);
}

// The automatic multisampling hears of each frame as the headset timed it, and a
// step it asks for goes to the headset, is said in the log and on the information
// line; a step the headset refuses ends it.
TEST_F(LoopNewerModules, AutoMultisamplingStepsThroughTheCalls)
{
    const struct {
        const char *what;
        int timing_result, late, help, step, step_up, set_result;
        size_t frames_heard;
        std::vector<int> set;
        std::vector<std::string> osd;
        const char *said; // the log line, or null
        int ends;
    } cases[] = {
        {"no headset timing", -1, 0, 0, 4, 0, 0, 0, {}, {}, nullptr, 0},
        {"no step", 0, 1, 0, 0, 0, 0, 1, {}, {}, nullptr, 0},
        {"a help page is not play", 0, 0, 2, 0, 0, 0, 1, {}, {}, nullptr, 0},
        {"down",
         0,
         1,
         0,
         4,
         0,
         0,
         1,
         {4},
         {"multisampling|4 (auto)"},
         "Multisampling lowered from 8 to 4 samples: 25% of the headset's frames were late for 3 s\n",
         0},
        {"up",
         0,
         0,
         0,
         8,
         1,
         0,
         1,
         {8},
         {"multisampling|8 (auto)"},
         "Multisampling raised from 4 to 8 samples: every frame on time for 10 s\n",
         0},
        {"refused", 0, 1, 0, 4, 0, -1, 1, {4}, {}, nullptr, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        n.timing_result = c.timing_result;
        n.timing.late = c.late;
        n.msaa_step = c.step;
        n.step_up = c.step_up;
        n.set_result = c.set_result;
        n.eye_samples = c.step_up ? 4 : 8;
        help_view = c.help;
        size_t said_before = infos.size();
        pass_after(21);
        ASSERT_EQ(n.msaa_frames.size(), c.frames_heard);
        if (c.frames_heard) {
            const msaa_auto_input &f = n.msaa_frames[0];
            EXPECT_EQ(f.late, c.late);
            EXPECT_EQ(f.in_play, c.help == 0);
            EXPECT_DOUBLE_EQ(f.period_us, 1e6 / 90.0);
            EXPECT_EQ(f.now_us, n.last_frame_end); // the frame's end the statistics have
            EXPECT_GT(f.busy_us, 0u);
        }
        EXPECT_EQ(n.samples_set, c.set);
        EXPECT_EQ(n.osd, c.osd);
        std::vector<std::string> said(infos.begin() + (long)said_before, infos.end());
        EXPECT_EQ(said, c.said ? std::vector<std::string>{c.said} : std::vector<std::string>{});
        EXPECT_EQ(n.msaa_ends, c.ends);
    }
}

// The end of the loop gives the statistics' summary only with --stats.
TEST_F(LoopNewerModules, TheSummaryIsTheLoopsCallToo)
{
    r.window_ends_at_pass = 2;
    config_stats = 1;
    EXPECT_EQ(main_loop(), 0);
    EXPECT_EQ(n.log.back(), "summary");
    SetUp();
    r.window_ends_at_pass = 2;
    config_stats = 0;
    EXPECT_EQ(main_loop(), 0);
    EXPECT_TRUE(std::find(n.log.begin(), n.log.end(), "summary") == n.log.end());
}

int menu_open;
std::vector<uint8_t> menu_picture(100 * 50 * 4);
int menu_places;
int stand_in_menu_shown() { return menu_open; }
const uint8_t *stand_in_menu_image(double, int *width, int *height)
{
    if (!menu_open)
        return nullptr;
    *width = 100;
    *height = 50;
    return menu_picture.data();
}
void stand_in_menu_placed(const panel_place *) { menu_places++; }
void stand_in_menu_ray() { r.log.push_back("menu ray"); }

// The settings menu stands as a page: the game waits while it is open, its picture
// is the page's panel (at text scale 0 too), the menu hears where it was placed and
// draws its ray last in each eye.
TEST_F(LoopNewerModules, TheSettingsMenuIsTheLoopsCallToo)
{
    fakes.settings_menu_shown = stand_in_menu_shown;
    fakes.settings_menu_image = stand_in_menu_image;
    fakes.settings_menu_placed = stand_in_menu_placed;
    fakes.settings_menu_draw_ray = stand_in_menu_ray;
    loop_set_calls(&fakes);
    menu_open = 0;
    menu_places = 0;
    pass_after(21); // the first blank: from here on the menu pauses the game
    int frames = r.frames, vblanks = r.vblanks;
    menu_open = 1;
    config_text_scale = 0.0;
    n.log.clear();
    r.log.clear();
    for (int i = 0; i < 5; i++)
        pass_after(100);
    EXPECT_EQ(r.frames, frames);
    EXPECT_EQ(n.log[0], "follow 0.25 -0.125 -1");
    EXPECT_NE(std::find(r.log.begin(), r.log.end(), "panel 0 ? 100x50 1"), r.log.end());
    EXPECT_EQ(menu_places, 5 * 2); // each eye
    EXPECT_EQ(std::count(r.log.begin(), r.log.end(), "menu ray"), 5 * 2);
    // The ray comes last in the eye, over the panels.
    auto ray = std::find(r.log.begin(), r.log.end(), "menu ray");
    ASSERT_NE(ray + 1, r.log.end());
    EXPECT_EQ(ray[1], "end eye 0");
    ASSERT_FALSE(n.msaa_frames.empty());
    EXPECT_EQ(n.msaa_frames.back().in_play, 0);
    EXPECT_EQ(r.vblanks, vblanks);
    menu_open = 0;
    pass_after(0);
    EXPECT_GT(r.vblanks, vblanks);
}
