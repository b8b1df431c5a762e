// Helpers for tests that run the whole program in its window on an X display and
// type real keys into it.
#pragma once

#include "libsdl/sdl.h"
#include "support/reports.h"
#include "vantor/app.h"
#include "vantor/loop.h"
#include "vantor/osd.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>

namespace desktop {

// Why such a test cannot run here, or null when it can.
inline const char *missing(bool needs_keys = true)
{
    const char *display = getenv("DISPLAY");
    if (!display || !*display)
        return "needs an X display (run under tools/with-display.sh)";
    if (needs_keys && system("command -v xdotool >/dev/null") != 0)
        return "needs xdotool";
    return nullptr;
}

// A command's standard output, its trailing line feed cut.
inline std::string run(const std::string &command)
{
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[256];
    while (fgets(buf, sizeof buf, p))
        out += buf;
    pclose(p);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// This process's window once found; key events go to it.
inline std::string own_window;

// Real key events through the X server's test extension. Other tests' windows may
// open meanwhile and take the keyboard focus, so it is given back to ours first.
inline void xdotool(const std::string &args)
{
    std::string focus = own_window.empty() ? "" : "windowfocus --sync " + own_window + " ";
    ASSERT_EQ(system(("xdotool " + focus + args).c_str()), 0) << args;
}

// Passes of the main loop until the condition holds or `max_ms` of emulated time
// have gone by (vertical blanks the loop emulated, 20 ms each), so that a busy
// machine, which makes fewer passes a second and skips real time it cannot catch up
// with, gets as much of the game as an idle one. While the game stands still (a help
// page) its clock does not move: then `max_ms` passes that did not move it bound the
// wait. Minutes of real time are only the last guard for a hung loop.
inline bool pump(const std::function<bool()> &done, int max_ms = 5000)
{
    const uint64_t start = loop_vertical_blanks();
    const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    int still = 0;
    while (std::chrono::steady_clock::now() < guard) {
        uint64_t before = loop_vertical_blanks();
        loop_pass();
        if (done())
            return true;
        if (loop_vertical_blanks() == before)
            still++;
        if ((loop_vertical_blanks() - start) * 20 >= (uint64_t)max_ms || still >= max_ms)
            break;
    }
    return done();
}

// Passes for `ms` of emulated time (or that many passes while the game stands still).
inline void pump_for(int ms)
{
    pump([] { return false; }, ms);
}

// Finds this process's window and gives it the keyboard focus; its id, or "".
inline std::string focus_own_window()
{
    own_window = run("timeout 10 xdotool search --sync --pid " + std::to_string(getpid()) + " | head -n 1");
    if (!own_window.empty() && system(("xdotool windowfocus --sync " + own_window).c_str()) != 0)
        own_window.clear();
    return own_window;
}

// The program started in its window (on the caller's settings, with its reports
// captured), the loop begun, and after 300 ms of emulated time its window found and
// given the keyboard focus, then 100 ms more. A step that fails fails the test
// fatally; *started says whether start-up itself succeeded (shutdown is then due).
inline void start_in_window(const char *title, bool *started = nullptr)
{
    ASSERT_EQ(startup(title), 0) << reports_text();
    if (started)
        *started = true;
    int w = 0, h = 0;
    sdl_window_size(&w, &h);
    ASSERT_GT(w, 0) << "start-up opened no window";
    loop_begin();
    pump_for(300);
    ASSERT_FALSE(focus_own_window().empty()) << "the program's window was not found";
    pump_for(100);
}

// From the third help page on through the rest with PAUSE (as many pages as the
// text scale makes), to the game.
inline void page_past_help()
{
    for (int page = 3; page < 40 && help_view != 0; page++) {
        xdotool("key Pause");
        ASSERT_TRUE(pump([page] { return help_view == page + 1 || help_view == 0; }));
    }
    ASSERT_EQ(help_view, 0);
}

} // namespace desktop
