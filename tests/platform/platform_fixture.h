// Shared by the platform tests: captured reports, a window with its GL context,
// and pixel helpers.
#pragma once

#include "libsdl/sdl.h"
#include "support/colour.h"
#include "support/reports.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

inline bool have_display()
{
    const char *d = getenv("DISPLAY");
    return d && *d;
}

// Opens the program's window (with the given size) for tests that draw.
inline int open_window(int width = 1344, int height = 800)
{
    return init_sdl("platform-test", width, height, 48000, 512, nullptr, -1, -1, -1, -1, nullptr, nullptr, nullptr,
                    0, 0, 1);
}

// Every test gets a fresh report list, never a message box, and SDL's silent
// audio driver unless it chooses another.
class platform_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        capture_reports();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("SDL_VIDEODRIVER");
        sdl_set_audio_functions(nullptr, nullptr, nullptr);
    }
    void TearDown() override
    {
        exit_sdl();
        sdl_set_audio_functions(nullptr, nullptr, nullptr);
    }
};
