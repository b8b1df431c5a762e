// The whole program under an X server: real X key events typed into its window
// reach the demo guest, steer its viewer and switch the render mode.
#include "guest_map.h"
#include "libsdl/sdl.h"
#include "vantor/app.h"
#include "vantor/config.h"
#include "vantor/loop.h"
#include "vantor/osd.h"
#include "vantor/vantor2.h"

#include "desktop.h"
#include "support/reports.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>

namespace {

using desktop::pump;
using desktop::pump_for;
using desktop::xdotool;

const char *const TITLE = "vantor-vr input e2e";

// The demo guest's status word of the last raw key code it took from the serial
// line (guest/src/state.S); the code is its low byte.
const uint32_t DEMO_LAST_KEY = GUEST_STATUS_LAST_KEY + 1;

int32_t east, height, north;
void read_location() { vantor_get_location(&east, &height, &north); }
uint16_t heading() { return (uint16_t)((memory[GUEST_CONTROL_HEADING] << 8) | memory[GUEST_CONTROL_HEADING + 1]); }

TEST(InputE2e, KeysTypedIntoTheWindow)
{
    if (const char *why = desktop::missing())
        GTEST_SKIP() << why;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    capture_reports();
    reset_config();

    ASSERT_NO_FATAL_FAILURE(desktop::start_in_window(TITLE));

    // The splash page takes the first key, PAUSE pages through the help to the game.
    ASSERT_EQ(help_view, 1);
    xdotool("key space");
    EXPECT_TRUE(pump([] { return help_view == 2; }));
    pump_for(200);
    EXPECT_EQ(memory[DEMO_LAST_KEY], 0xFF) << "the splash key reached the guest";
    xdotool("key Pause");
    EXPECT_TRUE(pump([] { return help_view == 3; }));
    ASSERT_NO_FATAL_FAILURE(desktop::page_past_help());

    // CTRL+I fast-forwards the intro.
    xdotool("key ctrl+i");
    ASSERT_TRUE(pump([] { return intro_skipped == 1; }, 20000));

    // A typed key reaches the guest as its raw code, and so does its release.
    xdotool("keydown a");
    EXPECT_TRUE(pump([] { return memory[DEMO_LAST_KEY] == 0x20; })) << "last key seen by the guest";
    xdotool("keyup a");
    EXPECT_TRUE(pump([] { return memory[DEMO_LAST_KEY] == 0xA0; }));

    // The cursor keys are the joystick: LEFT turns the viewer, UP walks it.
    uint16_t heading_before = heading();
    xdotool("keydown Left");
    EXPECT_TRUE(pump([&] { return heading() != heading_before; })) << "LEFT did not turn";
    xdotool("keyup Left");
    read_location();
    int32_t east_before = east, north_before = north;
    xdotool("keydown Up");
    EXPECT_TRUE(pump([&] {
        read_location();
        return east != east_before || north != north_before;
    })) << "UP did not move the viewer";
    xdotool("keyup Up");

    // CTRL+R switches between the improved and the original picture, each time.
    ASSERT_EQ(config_render, 1);
    xdotool("key ctrl+r");
    EXPECT_TRUE(pump([] { return config_render == 0 && loop_get_state().render_legacy; }));
    xdotool("key ctrl+r");
    EXPECT_TRUE(pump([] { return config_render == 1 && !loop_get_state().render_legacy; }));

    // CTRL+Q is no shortcut and types nothing.
    uint8_t last = memory[DEMO_LAST_KEY];
    xdotool("key ctrl+q");
    pump_for(300);
    EXPECT_EQ(memory[DEMO_LAST_KEY], last);
    EXPECT_EQ(loop_quitting(), 0);

    shutdown();
    release_reports();
}

} // namespace
