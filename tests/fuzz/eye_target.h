// An off-screen eye target to draw captured scenes into: a window with the
// simulated headset (Mesa under Xvfb) whose eye buffers are read back; none without a display.
#pragma once

#include "libopengl/opengl.h"
#include "libovr/hmd_sim.h"
#include "libovr/ovr.h"
#include "libsdl/sdl.h"
#include "vantor/render.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace eye_target {

inline bool opened;
inline int width, height;

// 1 when the target exists; without a display the callers capture only.
inline bool open()
{
    if (opened)
        return true;
    const char *d = getenv("DISPLAY");
    if (!d || !*d)
        return false;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    reset_hmd_sim();
    hmd_sim_set_pacing(0);
    if (init_sdl("vantor-reliability", 1344, 800, 48000, 512, nullptr, -1, -1, -1, -1, nullptr, nullptr, nullptr,
                 0, 0, 1) != 0)
        return false;
    if (init_ovr(0) != 0) {
        exit_sdl();
        return false;
    }
    const ovrTextureSwapChainDesc *desc = hmd_sim_chain_desc(0);
    width = desc->Width;
    height = desc->Height;
    opened = true;
    return true;
}

inline void close()
{
    if (!opened)
        return;
    exit_ovr();
    exit_sdl();
    opened = false;
}

// Both eyes drawn from the captured lists at this blend, as the main loop does;
// the result of render_all_items for the left eye.
inline int draw(double inter)
{
    int b[9];
    double p[13];
    get_poses_ovr(&b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7], &b[8], &p[0], &p[1], &p[2], &p[3], &p[4],
                  &p[5], &p[6], &p[7], &p[8], &p[9], &p[10], &p[11], &p[12]);
    begin_render_ovr();
    int result = 0;
    for (int eye = 0; eye < 2; eye++) {
        double x, y, z;
        begin_render_ovr_eye(eye, &x, &y, &z);
        opengl_clear(1);
        render_eye_position(x, y, z);
        int r = render_all_items(inter, 1);
        if (eye == 0)
            result = r;
        end_render_ovr_eye(eye);
    }
    end_render_ovr();
    return result;
}

// The left eye's last picture, RGBA rows top first.
inline bool read_left(std::vector<uint8_t> &rgba)
{
    rgba.assign((size_t)width * height * 4, 0);
    return hmd_sim_read_eye(0, rgba.data(), width, height) == 0;
}

} // namespace eye_target
