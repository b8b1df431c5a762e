// Both eyes drawn in one pass show what two passes show: the whole program on the
// demo guest in the simulated headset, the scene held still (the loop's clock
// stopped), each eye's image read back after two passes, after one pass as two
// layers (drawn straight into the eyes' images, two layers of one, or copied out
// of a target where the headset makes no such image) and as two viewports, with
// and without multisampling, compared pixel by pixel, and whatever the window
// mirrors meanwhile.
#include "libopengl/opengl_stereo.h"
#include "libovr/hmd_sim.h"
#include "libovr/ovr.h"
#include "vantor/app.h"
#include "vantor/config.h"
#include "vantor/loop.h"
#include "vantor/osd.h"
#include "vantor/vantor2.h"

#include "desktop.h"
#include "support/reports.h"
#include "vr/headset_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

const int EYE_W = 1000, EYE_H = 1092; // the simulated eye

void read_eyes(std::vector<uint8_t> (&eyes)[2])
{
    for (int eye = 0; eye < 2; eye++) {
        eyes[eye].assign((size_t)EYE_W * EYE_H * 4, 0);
        EXPECT_EQ(hmd_sim_read_eye(eye, eyes[eye].data(), EYE_W, EYE_H), 0);
    }
}

// Pixels that differ, and where the first one is ("" when none do). With `edge_per_mille`,
// pixels on an edge (a neighbour of another colour, in either image: a sliver one of them
// has and the other has not is an edge too) may differ, that many per thousand of the edge
// pixels of `a`; away from the edges every pixel must be the same.
std::string differences(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, long edge_per_mille = 0)
{
    auto colour = [](const std::vector<uint8_t> &e, long x, long y) {
        size_t i = ((size_t)y * EYE_W + (size_t)x) * 4;
        return (uint32_t)(e[i] | e[i + 1] << 8 | e[i + 2] << 16);
    };
    auto on_edge = [&](const std::vector<uint8_t> &e, long x, long y) {
        uint32_t c = colour(e, x, y);
        return (x > 0 && colour(e, x - 1, y) != c) || (x + 1 < EYE_W && colour(e, x + 1, y) != c) ||
               (y > 0 && colour(e, x, y - 1) != c) || (y + 1 < EYE_H && colour(e, x, y + 1) != c);
    };
    long edges = 0, on_edges = 0, elsewhere = 0, first = -1;
    for (size_t i = 0; i < a.size(); i += 4) {
        long x = (long)(i / 4) % EYE_W, y = (long)(i / 4) / EYE_W;
        bool edge = edge_per_mille > 0 && on_edge(a, x, y);
        edges += edge;
        if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) {
            if (first < 0)
                first = (long)(i / 4);
            (edge || (edge_per_mille > 0 && on_edge(b, x, y)) ? on_edges : elsewhere)++;
        }
    }
    if (elsewhere == 0 && on_edges * 1000 <= edges * edge_per_mille)
        return "";
    return std::to_string(on_edges + elsewhere) + " pixels differ (" + std::to_string(on_edges) + " on edges; " +
           std::to_string(edges) + " edge pixels), the first at (" + std::to_string(first % EYE_W) + ", " +
           std::to_string(first / EYE_W) + ")";
}

int colours(const std::vector<uint8_t> &e)
{
    std::set<uint32_t> seen;
    for (size_t i = 0; i < e.size(); i += 4)
        seen.insert(e[i] | e[i + 1] << 8 | e[i + 2] << 16);
    return (int)seen.size();
}

uint32_t frozen_ms;
uint32_t frozen_ticks() { return frozen_ms; }

// Pixels allowed to differ: none, but for viewports with multisampling. There the right
// eye's view lies a whole eye's width aside, where its edges' positions round a little
// differently, and an edge pixel's samples now and then fall the other way (8 to 217 of
// the 1,092,000 pixels at 4 samples, as the scene reached differs): edge pixels only, a
// few per thousand of them.
struct stereo_case {
    const char *name;
    int samples;
    int way; // STEREO_LAYERED or STEREO_VIEWPORTS
    long edge_per_mille;
    // Drawn straight into the eyes' images, two layers of one (no target, no copies).
    bool straight;
    bool no_layers; // the headset makes no image of two layers: copied as before
};

class OnePass : public ::testing::TestWithParam<stereo_case> {
protected:
    bool started = false;
    ovrInputState controls{};

    void TearDown() override { headset_run::stop(started); }
};

TEST_P(OnePass, ShowsTheTwoPassPixelsInBothEyes)
{
    if (const char *why = desktop::missing(false))
        GTEST_SKIP() << why;
    const stereo_case &c = GetParam();
    headset_run::fresh_settings();
    config_multisampling = c.samples;
    intro_skipped = 0; // as in a new process: the start skips the intro again
    ASSERT_NO_FATAL_FAILURE(headset_run::start("vantor-vr stereo", &started, &controls));
    loop_begin();
    // Past the splash and the help pages, then into the walk through the town.
    ASSERT_NO_FATAL_FAILURE(headset_run::into_walk(&controls));
    for (int i = 0; i < 20; i++)
        loop_pass();

    // The scene held still: no vertical blank, no game frame, the newest capture shown whole.
    config_amiga_speed = 1;
    frozen_ms = loop_clock();
    loop_calls calls = loop_default_calls();
    calls.ticks_sdl = frozen_ticks;
    loop_set_calls(&calls);
    for (int i = 0; i < 3; i++)
        loop_pass();
    std::vector<uint8_t> two[2], again[2], one[2];
    read_eyes(two);
    loop_pass();
    read_eyes(again);
    for (int eye = 0; eye < 2; eye++)
        ASSERT_EQ(differences(two[eye], again[eye]), "") << "the scene does not hold still, eye " << eye;
    ASSERT_GT(colours(two[0]), 4) << "the scene shows too little to compare";
    ASSERT_NE(differences(two[0], two[1]), "") << "both eyes see the same";

    clear_reports();
    if (c.no_layers)
        hmd_sim_set_failures(HMD_SIM_FAIL_LAYERS);
    int way = init_opengl_stereo(c.way);
    if (way != c.way)
        GTEST_SKIP() << "this GL offers no such drawing: " << captured_texts().back();
    EXPECT_TRUE(reported("Stereo: one pass", 0)) << reports_text();
    loop_pass();
    loop_pass();
    read_eyes(one);
    EXPECT_GT(hmd_sim_frames_submitted(), 0);
    EXPECT_EQ(eye_layers_ovr(), c.straight ? 1 : 0);
    EXPECT_EQ(opengl_stereo_straight(), c.straight ? 1 : 0) << reports_text();
    if (c.straight) {
        EXPECT_TRUE(reported("The eyes are two layers of one image: one pass draws straight into them", 0))
            << reports_text();
        int layered = 0, single = 0; // eye-sized chains (the panels have chains of their own)
        for (int i = 0; const ovrTextureSwapChainDesc *d = hmd_sim_chain_desc(i); i++)
            if (d->Width == EYE_W && d->Height == EYE_H)
                (d->ArraySize == 2 ? layered : single)++;
        EXPECT_EQ(layered, 1);
        EXPECT_EQ(single, 0);
        EXPECT_EQ(opengl_stereo_target_bytes(), 0) << "a target beside the eyes' images";
    } else {
        EXPECT_GT(opengl_stereo_target_bytes(), 0);
    }
    if (c.no_layers) {
        EXPECT_TRUE(reported("The headset takes no eye images of two layers", 0)) << reports_text();
    }
    for (int eye = 0; eye < 2; eye++)
        EXPECT_EQ(differences(two[eye], one[eye], c.edge_per_mille), "") << (eye ? "right" : "left") << " eye";

    // Whatever the window mirrors, the eyes stay as they were.
    for (int view : {MIRROR_VIEW_LEFT, MIRROR_VIEW_RIGHT, MIRROR_VIEW_OFF, MIRROR_VIEW_BOTH}) {
        set_mirror_view_ovr(view);
        loop_pass();
        read_eyes(one);
        for (int eye = 0; eye < 2; eye++)
            EXPECT_EQ(differences(two[eye], one[eye], c.edge_per_mille), "")
                << "mirror view " << view << ", eye " << eye;
    }

    // And back: two passes again show the same, and say so.
    clear_reports();
    init_opengl_stereo(STEREO_TWO_PASS);
    EXPECT_TRUE(reported("Stereo: two passes, one for each eye", 0)) << reports_text();
    loop_pass();
    EXPECT_EQ(eye_layers_ovr(), c.straight ? 1 : 0) << "two passes draw into the layers as well";
    read_eyes(again);
    for (int eye = 0; eye < 2; eye++)
        EXPECT_EQ(differences(two[eye], again[eye]), "") << "after going back, eye " << eye;
}

INSTANTIATE_TEST_SUITE_P(
    Ways, OnePass,
    ::testing::Values(stereo_case{"layers", 1, STEREO_LAYERED, 0, true, false},
                      stereo_case{"viewports", 1, STEREO_VIEWPORTS, 0, false, false},
                      stereo_case{"layers_4_samples", 4, STEREO_LAYERED, 0, true, false},
                      stereo_case{"viewports_4_samples", 4, STEREO_VIEWPORTS, 20, false, false},
                      stereo_case{"layers_copied", 1, STEREO_LAYERED, 0, false, true},
                      stereo_case{"layers_copied_4_samples", 4, STEREO_LAYERED, 0, false, true}),
    [](const ::testing::TestParamInfo<stereo_case> &info) { return info.param.name; });

} // namespace
