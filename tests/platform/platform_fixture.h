// Shared by the platform tests: captured reports, a window with its GL context,
// and pixel helpers.
#pragma once

#include "libsdl/print.h"
#include "libsdl/sdl.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

struct report {
    int is_error;
    std::string text;
};

inline std::vector<report> &reports()
{
    static std::vector<report> all;
    return all;
}

inline void capture_report(int is_error, const char *, const char *text)
{
    reports().push_back({is_error, text});
}

// Counts captured reports that are exactly this text (errors or information lines).
inline int count_reports(const std::string &text, int is_error)
{
    int n = 0;
    for (const report &r : reports())
        n += r.is_error == is_error && r.text == text;
    return n;
}

inline int count_reports_starting(const std::string &prefix, int is_error)
{
    int n = 0;
    for (const report &r : reports())
        n += r.is_error == is_error && r.text.compare(0, prefix.size(), prefix) == 0;
    return n;
}

inline bool have_display()
{
    const char *d = getenv("DISPLAY");
    return d && *d;
}

// Opens the program's window (with the given size) for tests that draw.
inline int open_window(int width = 1344, int height = 800)
{
    return init_sdl("platform-test", width, height, 48000, 512, nullptr, -1, -1, -1, -1, nullptr,
                    nullptr, nullptr, 0, 0, 1);
}


// Every test gets a fresh report list, never a message box, and SDL's silent
// audio driver unless it chooses another.
class platform_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        print_set_sink(capture_report);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("SDL_VIDEODRIVER");
        sdl_set_audio_functions(nullptr, nullptr, nullptr);
        reports().clear();
    }
    void TearDown() override
    {
        exit_sdl();
        sdl_set_audio_functions(nullptr, nullptr, nullptr);
    }
};

struct rgb {
    int r, g, b;
    bool operator==(const rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};

inline std::ostream &operator<<(std::ostream &os, const rgb &c)
{
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// 12-bit game colour to the 8-bit channels the picture holds (0xF -> 255).
inline rgb game_colour(unsigned c)
{
    return {(int)((c >> 8) & 15) * 17, (int)((c >> 4) & 15) * 17, (int)(c & 15) * 17};
}
