// Shows the presentation path on its own: a test picture in both eyes of the
// simulated headset, mirrored into a resizable window (CTRL+F: full screen).
// Runs until the window is closed, or for --frames N; --multisampling N sets the
// eye targets' samples (8 as in the program). Prints the frame rate.
#include "libopengl/opengl.h"
#include "libovr/ovr.h"
#include "libsdl/print.h"
#include "libsdl/sdl.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

static int view_width = 1344, view_height = 800;

static void resized(int width, int height)
{
    view_width = width;
    view_height = height;
}

static void silence(float *data, int frames) { memset(data, 0, sizeof(float) * 2 * frames); }

// Colour bars of game colours (12-bit, each nibble times 17), a one-pixel grid
// to judge the filtering, and the panel rows in grey with orange 0x0F80.
static void test_picture(std::vector<uint8_t> &rgb)
{
    static const unsigned bars[8] = {0xFFF, 0xFF0, 0x0FF, 0x0F0, 0xF0F, 0xF00, 0x00F, 0x0F80};
    for (int y = 0; y < 400; y++)
        for (int x = 0; x < 640; x++) {
            unsigned c = y < 272 ? bars[x / 80] : (x / 40) % 2 ? 0x0F80 : 0x888;
            if (y < 272 && (x % 64 == 0 || y % 64 == 0))
                c = 0x000;
            uint8_t *p = &rgb[(y * 640 + x) * 3];
            p[0] = (uint8_t)(((c >> 8) & 15) * 17);
            p[1] = (uint8_t)(((c >> 4) & 15) * 17);
            p[2] = (uint8_t)((c & 15) * 17);
        }
}

int main(int argc, char *argv[])
{
    long frames = -1;
    int multisampling = 8;
    for (int i = 1; i < argc; i++) {
        if (i + 1 < argc && !strcmp(argv[i], "--frames"))
            frames = atol(argv[++i]);
        else if (i + 1 < argc && !strcmp(argv[i], "--multisampling"))
            multisampling = atoi(argv[++i]);
        else {
            fprintf(stderr, "usage: %s [--frames N] [--multisampling N]\n", argv[0]);
            return 2;
        }
    }
    int status = 1;
    std::vector<uint8_t> picture(640 * 400 * 3);
    std::vector<uint8_t> strip(320 * 16 * 4, 0);
    for (size_t i = 0; i < strip.size(); i += 4) {
        strip[i + 3] = 160; // half-transparent black strip with a white edge
        if (i < 320 * 4)
            strip[i] = strip[i + 1] = strip[i + 2] = strip[i + 3] = 255;
    }
    test_picture(picture);
    int ok =
        init_sdl(argv[0], 1344, 800, 48000, 512, nullptr, -1, -1, -1, -1, nullptr, silence, resized, 0, 0, 1) == 0;
    if (ok && init_ovr(multisampling) == 0 && init_opengl_image(640, 400) == 0 &&
        init_opengl_osd(1, 320, 16) == 0) {
        uint32_t start = ticks_sdl();
        long shown = 0;
        while (frames < 0 || shown < frames) {
            if (event_sdl())
                break;
            int b[9];
            double v[13];
            get_poses_ovr(&b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7], &b[8], &v[0], &v[1], &v[2],
                          &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11], &v[12]);
            begin_render_ovr();
            for (int eye = 0; eye < 2; eye++) {
                double cx, cy, cz;
                begin_render_ovr_eye(eye, &cx, &cy, &cz);
                opengl_clear(1);
                opengl_blit_image(picture.data(), 1, 272, 0, 64.0, 41.5, 1.0, 0);
                opengl_blit_osd(1, strip.data(), 1, 272, 64.0, 41.5, 1.0, 0.5, 0.04, 0.5, -0.95);
                end_render_ovr_eye(eye);
            }
            end_render_ovr();
            render_mirror_ovr(view_width, view_height);
            swap_sdl();
            shown++;
        }
        uint32_t ms = ticks_sdl() - start;
        _print_info("%ld frames in %u ms: %.1f frames per second\n", shown, ms, ms ? shown * 1000.0 / ms : 0.0);
        status = 0;
    }
    exit_opengl();
    exit_ovr();
    exit_sdl();
    return status;
}
