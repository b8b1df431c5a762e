// The whole program under an X server: the splash at start, the help pages on
// real key presses, and the information line for its 2.5 seconds, seen in the
// headset's eye image.
#include "libovr/hmd_sim.h"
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
#include <vector>

namespace {

using desktop::pump;
using desktop::pump_for;
using desktop::xdotool;

// Pixels of the left eye's last image that have exactly this colour.
int eye_pixels(uint8_t r, uint8_t g, uint8_t b)
{
    const ovrTextureSwapChainDesc *desc = hmd_sim_chain_desc(0);
    if (!desc)
        return -1;
    std::vector<uint8_t> rgba((size_t)desc->Width * desc->Height * 4);
    if (hmd_sim_read_eye(0, rgba.data(), desc->Width, desc->Height) < 0)
        return -1;
    int n = 0;
    for (size_t i = 0; i < rgba.size(); i += 4)
        n += rgba[i] == r && rgba[i + 1] == g && rgba[i + 2] == b;
    return n;
}

// Rows (top first) of the left eye's last image holding pixels of this colour.
std::vector<int> eye_rows(uint8_t r, uint8_t g, uint8_t b, int *height = nullptr)
{
    std::vector<int> rows;
    const ovrTextureSwapChainDesc *desc = hmd_sim_chain_desc(0);
    if (!desc)
        return rows;
    std::vector<uint8_t> rgba((size_t)desc->Width * desc->Height * 4);
    if (hmd_sim_read_eye(0, rgba.data(), desc->Width, desc->Height) < 0)
        return rows;
    if (height)
        *height = desc->Height;
    for (int y = 0; y < desc->Height; y++) {
        const uint8_t *p = &rgba[(size_t)y * desc->Width * 4];
        for (int x = 0; x < desc->Width; x++, p += 4)
            if (p[0] == r && p[1] == g && p[2] == b) {
                rows.push_back(y);
                break;
            }
    }
    return rows;
}

// Runs of consecutive rows: their first rows and their lengths.
void bands(const std::vector<int> &rows, std::vector<int> *starts, std::vector<int> *lengths)
{
    for (size_t i = 0; i < rows.size(); i++) {
        if (i == 0 || rows[i] != rows[i - 1] + 1) {
            starts->push_back(rows[i]);
            lengths->push_back(0);
        }
        lengths->back()++;
    }
}

// The splash's most used colour: large areas of it show wherever the page is drawn.
void splash_main_colour(uint8_t rgb[3])
{
    int count[16] = {};
    for (uint8_t index : vantor_splash_pixels)
        count[index & 15]++;
    int best = 0;
    for (int i = 1; i < 16; i++)
        if (count[i] > count[best])
            best = i;
    for (int c = 0; c < 3; c++)
        rgb[c] = vantor_splash_palette[3 * best + c];
}

TEST(OsdE2e, SplashHelpPagesAndInformationLine)
{
    if (const char *why = desktop::missing())
        GTEST_SKIP() << why;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    capture_reports();
    reset_config();
    config_video_filter = 0; // nearest filtering keeps the layers' colours exact
    // A fixed sample count: stepping it down on a slow machine puts messages of its
    // own on the information line that this test watches.
    config_multisampling = 8;
    ASSERT_EQ(startup("vantor-vr osd e2e"), 0) << reports_text();
    loop_begin();
    pump_for(300);
    ASSERT_FALSE(desktop::focus_own_window().empty()) << "the program\'s window was not found";

    uint8_t splash[3];
    splash_main_colour(splash);
    ASSERT_EQ(help_view, 1);
    pump_for(200);
    int splash_shown = eye_pixels(splash[0], splash[1], splash[2]);
    EXPECT_GT(splash_shown, 5000) << "the splash page is not in the eye image";

    // The first key opens the keyboard help: white text over the tinted scene.
    xdotool("key space");
    ASSERT_TRUE(pump([] { return help_view == 2; }));
    pump_for(200);
    EXPECT_LT(eye_pixels(splash[0], splash[1], splash[2]), splash_shown / 10);
    int help_text = eye_pixels(255, 255, 255);
    EXPECT_GT(help_text, 2000) << "no help text in the eye image";
    // An opaque page: its background colour exactly, not blended with the scene;
    // every text row at least 16 eye pixels high; the title above the text and
    // the way on in the same orange under it.
    EXPECT_GT(eye_pixels(0, 40, 100), 100000) << "the page is not opaque";
    {
        std::vector<int> starts, lengths, orange_starts, orange_lengths;
        // The page's rows from its backing's first row to its last; the white
        // and orange ones within them (the recentring prompt stands under it).
        std::vector<int> page = eye_rows(0, 40, 100);
        ASSERT_FALSE(page.empty());
        auto on_page = [&](std::vector<int> rows) {
            std::vector<int> kept;
            for (int y : rows)
                if (y >= page.front() && y <= page.back())
                    kept.push_back(y);
            return kept;
        };
        std::vector<int> white = on_page(eye_rows(255, 255, 255));
        bands(white, &starts, &lengths);
        // Descenders join neighbouring rows; the blank lines keep groups apart.
        ASSERT_GE(starts.size(), 3u) << "the keyboard help's groups of lines are not apart";
        ASSERT_FALSE(white.empty());
        double pitch = (page.back() - page.front() + 1) / (help_panel_height[help_view - 1] / 16.0);
        EXPECT_GE(pitch, 16.0);
        EXPECT_LT(pitch, 20.0);
        bands(on_page(eye_rows(255, 136, 0)), &orange_starts, &orange_lengths);
        ASSERT_EQ(orange_starts.size(), 2u) << "title and the line under the page";
        EXPECT_LT(orange_starts[0], starts.front());
        EXPECT_GT(orange_starts[1], starts.back());
    }

    // PAUSE cycles through the pages after the splash, then off, then from the first again.
    std::vector<int> cycle;
    for (int page = 3; page <= help_page_count(); page++)
        cycle.push_back(page);
    cycle.push_back(0);
    cycle.push_back(2);
    cycle.push_back(3);
    for (int page : cycle) {
        xdotool("key Pause");
        EXPECT_TRUE(pump([page] { return help_view == page; })) << page;
    }
    pump_for(200);
    for (int page = 4; page <= help_page_count(); page++)
        xdotool("key Pause");
    xdotool("key Pause");
    EXPECT_TRUE(pump([] { return help_view == 0; }));
    pump_for(200);
    EXPECT_LT(eye_pixels(255, 255, 255), help_text / 4) << "a help page is still shown";

    // CTRL+V: the information line in red for 2.5 seconds, then gone.
    ASSERT_EQ(eye_pixels(INFO_RED[0], INFO_RED[1], INFO_RED[2]), 0);
    int filter = config_video_filter;
    xdotool("key ctrl+v");
    ASSERT_TRUE(pump([filter] { return config_video_filter != filter; }));
    auto shown_at = std::chrono::steady_clock::now();
    config_video_filter = 0; // keep the strip's colours exact for the check
    pump_for(300);
    EXPECT_GT(eye_pixels(INFO_RED[0], INFO_RED[1], INFO_RED[2]), 50) << "the information line is not shown";
    {
        // In double height below the view centre, on its dark backing.
        int height = 0;
        std::vector<int> rows = eye_rows(INFO_RED[0], INFO_RED[1], INFO_RED[2], &height), starts, lengths;
        bands(rows, &starts, &lengths);
        ASSERT_EQ(starts.size(), 1u);
        EXPECT_GE(lengths[0], 14);
        EXPECT_GT(starts[0], height / 2);
        EXPECT_GT(eye_pixels(0, 0, 0), 0);
    }
    EXPECT_TRUE(pump([] { return osd_timer == 0; }, 4000));
    double shown_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - shown_at).count();
    EXPECT_GT(shown_ms, 2000);
    pump_for(200);
    EXPECT_EQ(eye_pixels(INFO_RED[0], INFO_RED[1], INFO_RED[2]), 0) << "the information line outlived its time";

    shutdown();
    release_reports();
}

} // namespace
