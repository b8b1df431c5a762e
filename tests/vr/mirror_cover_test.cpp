// The mirror window is not drawn while another window covers it wholly: the whole
// program on the demo guest with the simulated headset unpaced, a window of another
// X client laid over the whole screen and taken away again, the mirror's copies and
// buffer swaps counted as the loop makes them.
#include "libframerate/frame_stats.h"
#include "libovr/hmd_sim.h"
#include "libovr/ovr.h"
#include "libsdl/sdl.h"
#include "vantor/app.h"
#include "vantor/config.h"
#include "vantor/loop.h"
#include "vantor/osd.h"

#include "desktop.h"
#include "support/reports.h"
#include "vr/headset_run.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

int swaps, copies;
void counted_swap()
{
    swaps++;
    swap_sdl();
}
void counted_copy(int width, int height)
{
    copies++;
    render_mirror_ovr(width, height);
}

// A copy is swapped in the pass after it (before that frame's wait for the headset):
// the last one may still be owed.
void expect_each_copy_swapped()
{
    EXPECT_GE(copies, swaps);
    EXPECT_LE(copies, swaps + 1);
}

// Passes until the condition holds, at most `most` of them; whether it came to hold.
template <typename F> bool passes_until(F holds, int most)
{
    for (int i = 0; i < most; i++) {
        if (holds())
            return true;
        loop_pass();
    }
    return holds();
}

class MirrorCover : public ::testing::Test {
protected:
    bool started = false;
    Display *other = nullptr; // another client's connection, as another program's
    Window cover = 0;

    void TearDown() override
    {
        if (other) {
            if (cover)
                XDestroyWindow(other, cover);
            XCloseDisplay(other);
        }
        headset_run::stop(started);
    }
};

TEST_F(MirrorCover, ACoveredWindowIsNeitherCopiedToNorSwapped)
{
    if (const char *why = desktop::missing(false))
        GTEST_SKIP() << why;
    headset_run::fresh_settings();
    config_multisampling = 1;
    config_mirror = MIRROR_VIEW_BOTH;
    intro_skipped = 0;
    ASSERT_NO_FATAL_FAILURE(headset_run::start("vantor-vr mirror cover", &started));
    help_view = 0;
    loop_calls calls = loop_default_calls();
    calls.swap_sdl = counted_swap;
    calls.render_mirror_ovr = counted_copy;
    loop_set_calls(&calls);
    loop_begin();

    // Shown: the mirror is drawn (at most once a display refresh, so not every pass).
    swaps = copies = 0;
    ASSERT_TRUE(passes_until([] { return swaps >= 3; }, 2000)) << "the mirror is never swapped";
    expect_each_copy_swapped();

    // Covered by a window over the whole screen (no window manager moves it aside).
    other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    int screen = DefaultScreen(other);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(other, screen);
    cover = XCreateWindow(other, RootWindow(other, screen), 0, 0, (unsigned)DisplayWidth(other, screen),
                          (unsigned)DisplayHeight(other, screen), 0, CopyFromParent, InputOutput, CopyFromParent,
                          CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(other, cover);
    XSync(other, False);
    ASSERT_TRUE(passes_until([] { return !mirror_shown_sdl(); }, 2000)) << "the cover is never seen";
    swaps = copies = 0;
    long skipped = frame_stats_run_mirror_skipped();
    const int COVERED_PASSES = 60;
    for (int i = 0; i < COVERED_PASSES; i++)
        loop_pass();
    EXPECT_EQ(swaps, 0);
    EXPECT_EQ(copies, 0);
    EXPECT_EQ(frame_stats_run_mirror_skipped() - skipped, COVERED_PASSES)
        << "every covered frame counts as skipped";

    // Uncovered: drawn again.
    XUnmapWindow(other, cover);
    XSync(other, False);
    ASSERT_TRUE(passes_until([] { return mirror_shown_sdl() != 0; }, 2000)) << "the window stays covered";
    ASSERT_TRUE(passes_until([] { return swaps >= 3; }, 2000)) << "the mirror is not swapped again";
    expect_each_copy_swapped();
}

} // namespace
