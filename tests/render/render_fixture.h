// Shared by the drawing tests: a window with the simulated headset, the bare guest's
// RAM for the renderer's palette reads, scenes built as captured item lists, and the
// left eye's picture read back with the projection it was drawn with.
#pragma once

#include "libcpu/execute.h"
#include "guest_map.h"
#include "libopengl/opengl.h"
#include "libovr/hmd_sim.h"
#include "libovr/ovr.h"
#include "libsdl/sdl.h"
#include "vantor/render.h"
#include "vantor/vantor.h"
#include "support/bare_guest.h"
#include "support/colour.h"
#include "support/guest_ram.h"
#include "support/reports.h"
#include "support/scene_items.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

class RenderScene : public ::testing::Test {
    friend struct render_scene_access;

protected:
    static inline bool opened = false;
    static inline int eye_width = 0, eye_height = 0;
    static inline std::vector<uint8_t> eyes[2];

    static void SetUpTestSuite()
    {
        capture_reports();
        const char *d = getenv("DISPLAY");
        if (!d || !*d)
            return;
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        reset_hmd_sim();
        hmd_sim_set_pacing(0);
        if (init_sdl("render-test", 1344, 800, 48000, 512, nullptr, -1, -1, -1, -1, nullptr, nullptr, nullptr, 0,
                     0, 1) != 0)
            return;
        if (init_ovr(0) != 0) {
            exit_sdl();
            return;
        }
        const ovrTextureSwapChainDesc *desc = hmd_sim_chain_desc(0);
        eye_width = desc->Width;
        eye_height = desc->Height;
        eyes[0].assign((size_t)eye_width * eye_height * 4, 0);
        eyes[1].assign((size_t)eye_width * eye_height * 4, 0);
        opened = true;
    }
    static void TearDownTestSuite()
    {
        if (opened) {
            exit_ovr();
            exit_sdl();
            opened = false;
        }
        reset_render_capture();
        release_reports();
    }
    void SetUp() override
    {
        if (!opened)
            GTEST_SKIP() << "needs an X display (run under tools/with-display.sh)";
        attach_bare_guest();
        poke32(GUEST_PALETTE_RENDER_PTR, 0x1000); // the render palette
        reset_render_capture();
        clear_reports();
    }
    void TearDown() override
    {
        reset_render_capture();
        detach_bare_guest();
    }

    // One captured game frame: a still viewer at the origin looking north, then
    // setup's changes to the viewer, then the items.
    static void frame(const std::function<void()> &items, const std::function<void()> &setup = {}, int extend = 0,
                      int debug = 0, int round = 0)
    {
        render_capture_start(80.0, extend, 0, 0, 0, round, debug);
        motion_new = motion{};
        if (setup)
            setup();
        items();
        render_capture_stop();
    }

    static void begin_frame()
    {
        int b[9];
        double d[13];
        get_poses_ovr(&b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7], &b[8], &d[0], &d[1], &d[2], &d[3],
                      &d[4], &d[5], &d[6], &d[7], &d[8], &d[9], &d[10], &d[11], &d[12]);
        begin_render_ovr();
    }
    static void begin_eye(int eye)
    {
        double x, y, z;
        begin_render_ovr_eye(eye, &x, &y, &z);
        opengl_clear(1);
        render_eye_position(x, y, z);
    }
    static void end_frame()
    {
        end_render_ovr();
        for (int eye = 0; eye < 2; eye++)
            ASSERT_EQ(hmd_sim_read_eye(eye, eyes[eye].data(), eye_width, eye_height), 0);
        if (const char *dump = getenv("VANTOR_RENDER_DUMP"))
            dump_eye(dump);
    }
    // Both eyes drawn from the captured lists at this blend.
    static void draw(double inter = 1.0)
    {
        begin_frame();
        for (int eye = 0; eye < 2; eye++) {
            begin_eye(eye);
            EXPECT_EQ(render_all_items(inter, 1), 0);
            end_render_ovr_eye(eye);
        }
        end_frame();
    }

    static rgb pixel(int x, int y, int eye = 0)
    {
        x = std::clamp(x, 0, eye_width - 1);
        y = std::clamp(y, 0, eye_height - 1);
        const uint8_t *p = &eyes[eye][((size_t)y * eye_width + x) * 4];
        return {p[0], p[1], p[2]};
    }
    static int count_pixels(rgb c, int eye = 0)
    {
        int n = 0;
        for (int y = 0; y < eye_height; y++)
            for (int x = 0; x < eye_width; x++)
                n += pixel(x, y, eye) == c;
        return n;
    }
    // Where a point of the renderer's frame (x right, y up, z ahead) lands in the
    // left eye's picture, rows top first: the simulated headset's frustum has
    // tangents 1 to the sides and 1.0913085 up and down.
    static double project_col(double x, double z) { return (x / z + 1.0) / 2.0 * eye_width; }
    static double project_row(double y, double z) { return (1.0 - y / (z * 1.0913085)) / 2.0 * eye_height; }

    // The left eye as a PPM file, for looking at a failing case.
    static void dump_eye(const char *path)
    {
        FILE *f = fopen(path, "wb");
        if (!f)
            return;
        fprintf(f, "P6\n%d %d\n255\n", eye_width, eye_height);
        for (size_t i = 0; i < (size_t)eye_width * eye_height; i++)
            fwrite(&eyes[0][i * 4], 1, 3, f);
        fclose(f);
    }
};

// The frame helpers for code outside the fixture's own cases.
struct render_scene_access {
    static void begin_frame() { RenderScene::begin_frame(); }
    static void end_frame() { RenderScene::end_frame(); }
};
