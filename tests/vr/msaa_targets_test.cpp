// Automatic multisampling frees the targets it no longer uses: after stepping down and
// back up again and again, the GL objects alive (the eye-sized textures with their
// sample counts, the framebuffers, the renderbuffers) and the headset's swap chains are
// those of a program started at that count. Read from the GL itself, name by name, and
// from the simulated headset; a fake clock moves a quarter of a second per loop pass.
#include "libovr/hmd_backend.h"
#include "libovr/hmd_sim.h"
#include "libovr/ovr.h"
#include "vantor/app.h"
#include "vantor/config.h"
#include "vantor/loop.h"
#include "vantor/msaa_auto.h"
#include "vantor/osd.h"

#include "desktop.h"
#include "support/reports.h"
#include "support/work_dir.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <tuple>

namespace {

const uint64_t PASS_US = 250000;
uint64_t fake_now_us;
uint64_t fake_clock() { return fake_now_us; }

// Names are given out from 1 and reused: far more than the program ever holds at once.
const GLuint NAMES_SCANNED = 1u << 16;

// What the program holds at one moment.
struct targets {
    std::map<std::tuple<int, int, int>, int> eye_textures; // (width, height, samples): how many
    int framebuffers = 0, renderbuffers = 0;
    std::map<int, int> eye_chains; // sample count: how many eye-sized swap chains

    bool operator==(const targets &o) const
    {
        return eye_textures == o.eye_textures && framebuffers == o.framebuffers &&
               renderbuffers == o.renderbuffers && eye_chains == o.eye_chains;
    }
    std::string text() const
    {
        std::ostringstream s;
        for (const auto &[key, n] : eye_textures)
            s << n << " x " << std::get<0>(key) << "x" << std::get<1>(key) << " at " << std::get<2>(key)
              << " samples; ";
        s << framebuffers << " framebuffers, " << renderbuffers << " renderbuffers; chains:";
        for (const auto &[samples, n] : eye_chains)
            s << " " << n << " at " << samples;
        return s.str();
    }
};

class MsaaTargets : public ::testing::Test {
protected:
    bool started = false;
    int eye_width = 0, eye_height = 0;

    void SetUp() override
    {
        if (const char *why = desktop::missing(false))
            GTEST_SKIP() << why;
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(enter_work_dir("msaa-targets"), 0);
        setenv("XDG_CONFIG_HOME", work_dir().c_str(), 1);
        setenv("XDG_STATE_HOME", work_dir().c_str(), 1);
        capture_reports();
    }
    void TearDown() override
    {
        stop();
        release_reports();
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_STATE_HOME");
        leave_work_dir();
    }

    // The program at -m `samples` (MULTISAMPLING_AUTO: auto), past its splash page
    // (which shows the panels, so that every run made what they need).
    void start(int samples)
    {
        reset_config();
        config_skip_intro = 1;
        config_render = 0; // the emulated picture: the scene is not what is tested
        config_rewind_seconds = 0.0;
        config_multisampling = samples;
        config_headset = HMD_BACKEND_SIMULATED;
        reset_hmd_sim();
        ASSERT_EQ(startup("vantor-vr msaa targets"), 0) << reports_text();
        started = true;
        hmd_sim_set_pacing(0);
        loop_calls calls = loop_default_calls();
        calls.clock_us = fake_clock;
        loop_set_calls(&calls);
        fake_now_us = 1000000;
        loop_begin();
        passes(4, 0);
        help_view = 0;
        for (int i = 0; hmd_sim_chain_desc(i); i++)
            if (hmd_sim_chain_desc(i)->Width > eye_width) {
                eye_width = hmd_sim_chain_desc(i)->Width;
                eye_height = hmd_sim_chain_desc(i)->Height;
            }
    }
    void stop()
    {
        if (!started)
            return;
        loop_set_calls(nullptr);
        shutdown();
        started = false;
    }

    // `n` passes, every `late_every`-th one late (0: none).
    void passes(int n, int late_every)
    {
        for (int i = 1; i <= n; i++) {
            if (late_every && i % late_every == 0)
                hmd_sim_skip_periods(1);
            fake_now_us += PASS_US;
            loop_pass();
        }
    }
    // Passes until the eyes have `samples` (late frames step down, frames on time up),
    // at most `most` of them; then a few more at that count.
    void step_to(int samples, int most = 400)
    {
        bool down = samples < eye_samples_ovr();
        for (int i = 0; i < most && eye_samples_ovr() != samples; i++) {
            if (down && i % 4 == 3)
                hmd_sim_skip_periods(1);
            fake_now_us += PASS_US;
            loop_pass();
        }
        ASSERT_EQ(eye_samples_ovr(), samples) << reports_text();
        passes(6, 0);
    }

    targets read() const
    {
        targets t;
        for (GLuint name = 1; name < NAMES_SCANNED; name++) {
            if (glIsFramebuffer(name))
                t.framebuffers++;
            if (glIsRenderbuffer(name))
                t.renderbuffers++;
            if (!glIsTexture(name))
                continue;
            GLint w = 0, h = 0, samples = 0;
            glGetTextureLevelParameteriv(name, 0, GL_TEXTURE_WIDTH, &w);
            glGetTextureLevelParameteriv(name, 0, GL_TEXTURE_HEIGHT, &h);
            glGetTextureLevelParameteriv(name, 0, GL_TEXTURE_SAMPLES, &samples);
            if (w == eye_width && h == eye_height)
                t.eye_textures[{w, h, samples > 1 ? samples : 1}]++;
        }
        while (glGetError() != GL_NO_ERROR) {
        }
        for (int i = 0; hmd_sim_chain_desc(i); i++) {
            const ovrTextureSwapChainDesc &d = *hmd_sim_chain_desc(i);
            if (d.Width == eye_width && d.Height == eye_height)
                t.eye_chains[d.SampleCount]++;
        }
        return t;
    }

    // What a program started at -m `samples` holds after the same start.
    targets fixed(int samples)
    {
        start(samples);
        passes(10, 0);
        targets t = read();
        stop();
        return t;
    }
};

TEST_F(MsaaTargets, SteppingDownAndUpLeavesWhatAFixedCountHas)
{
    start(MULTISAMPLING_AUTO);
    const int most = eye_samples_ovr();
    stop();
    if (most < 2)
        GTEST_SKIP() << "the driver has no multisampling";
    if (!glGetTextureLevelParameteriv)
        GTEST_SKIP() << "the GL cannot tell a texture's size by its name";
    // The counts a step passes through, from the most the driver gives down to 1.
    std::map<int, targets> at;
    for (int samples = most; samples >= 1; samples /= 2)
        at[samples] = fixed(samples);
    // Each count holds its eye images (and their resolves) and nothing of the others'.
    ASSERT_NE(at[most].eye_textures, at[1].eye_textures);
    ASSERT_EQ(at[1].eye_chains, (std::map<int, int>{{1, 2}})) << at[1].text();

    start(MULTISAMPLING_AUTO);
    for (int cycle = 0; cycle < 2; cycle++) {
        SCOPED_TRACE("cycle " + std::to_string(cycle + 1));
        for (int samples = most / 2; samples >= 1; samples /= 2) {
            step_to(samples);
            EXPECT_EQ(read().text(), at[samples].text()) << "after stepping down to " << samples;
        }
        for (int samples = 2; samples <= most; samples *= 2) {
            step_to(samples);
            EXPECT_EQ(read().text(), at[samples].text()) << "after stepping up to " << samples;
        }
    }
    int steps = 0;
    for (int samples = most; samples > 1; samples /= 2)
        steps++;
    EXPECT_EQ(count_reports_starting("Multisampling lowered", 0), 2 * steps) << reports_text();
    EXPECT_EQ(count_reports_starting("Multisampling raised", 0), 2 * steps) << reports_text();
}

} // namespace
