// The whole program on the demo guest in the simulated headset, for the tests that drive
// it from here: the settings a new process starts from, the start-up with the headset
// unpaced, the way past the splash and the help pages into the walk, and the shutdown;
// and a game controller (SDL's virtual one) as a player without a headset uses.
#pragma once

#include "desktop.h"
#include "libovr/hmd_sim.h"
#include "libovr/ovr.h"
#include "support/reports.h"
#include "vantor/app.h"
#include "vantor/config.h"
#include "vantor/loop.h"
#include "vantor/osd.h"
#include "vantor/vantor2.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace headset_run {

// The settings a new process starts from, with the intro skipped, its reports captured
// and its sound sent to SDL's dummy driver. The caller's own settings come after these.
inline void fresh_settings()
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    capture_reports();
    reset_config();
    config_skip_intro = 1;
}

// The simulated headset reset (its controllers then reading `input` when given) and the
// program started on the settings as they are, the headset unpaced: each frame is
// presented at once. A failed start-up fails the test fatally (call it through
// ASSERT_NO_FATAL_FAILURE); *started says whether it succeeded (shutdown is then due).
inline void start(const char *title, bool *started, const ovrInputState *input = nullptr)
{
    reset_hmd_sim();
    if (input)
        hmd_sim_set_input(input);
    ASSERT_EQ(startup(title), 0) << reports_text();
    *started = true;
    hmd_sim_set_pacing(0);
}

// Past the splash and the help pages with the A button of `controls`, then into the walk
// through the town. Fails the test fatally where a page stays or the demo does not walk.
inline void into_walk(ovrInputState *controls)
{
    for (int page = 0; page < 40 && help_view != 0; page++) {
        controls->Buttons = ovrButton_A;
        hmd_sim_set_input(controls);
        loop_pass();
        controls->Buttons = 0;
        hmd_sim_set_input(controls);
        loop_pass();
    }
    ASSERT_EQ(help_view, 0);
    ASSERT_TRUE(desktop::pump([] { return vantor_get_info_walking() == 1; })) << "the demo does not walk";
}

// A two-stick game controller, SDL's virtual one, attached and opened (its events read
// while the window is in the background too); `rumble`, when given, is told of each
// rumble asked of it. Fails the test fatally where SDL refuses it.
inline void attach_pad(SDL_Joystick **pad, int(SDLCALL *rumble)(void *, Uint16, Uint16) = nullptr)
{
    setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "test pad";
    desc.Rumble = rumble;
    int index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    *pad = SDL_JoystickOpen(index);
    ASSERT_NE(*pad, nullptr);
}

// Past the splash and the help pages with the game controller's A button (pressed at
// least three times), then into the walk. The loop reads the controller at the start of
// a pass, after the last one's events: two passes for each change. Fails the test
// fatally where a page stays or the demo does not walk.
inline void pad_into_walk(SDL_Joystick *pad)
{
    for (int page = 0; page < 40 && (page < 3 || help_view != 0); page++) {
        SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 1);
        loop_pass();
        loop_pass();
        SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 0);
        loop_pass();
        loop_pass();
    }
    ASSERT_EQ(help_view, 0);
    ASSERT_TRUE(desktop::pump([] { return vantor_get_info_walking() == 1; })) << "the demo does not walk";
}

// The loop's own calls back, the program shut down if it started, the headset reset and
// the reports released; nothing may have been reported that the test did not look at.
inline void stop(bool started)
{
    loop_set_calls(nullptr);
    if (started)
        shutdown();
    reset_hmd_sim();
    release_reports();
    EXPECT_EQ(reports_text(true), "");
}

} // namespace headset_run
