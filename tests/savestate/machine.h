// The whole emulated machine of the program on the demo guest, driven through the main
// loop on a fake clock without a window: what save states are taken from and put back.
#pragma once

#include "demo_assets.h"
#include "libcpu/execute.h"
#include "libdisk/disk.h"
#include "libframerate/framerate.h"
#include "libkeyboard/keyboard.h"
#include "libjoystick/joystick.h"
#include "libsdl/print.h"
#include "libsound/sound.h"
#include "vantor/app.h"
#include "vantor/config.h"
#include "vantor/iobus.h"
#include "vantor/loop.h"
#include "vantor/osd.h"
#include "vantor/render.h"
#include "vantor/saves.h"
#include "vantor/savestate.h"
#include "vantor/shortcuts.h"
#include "vantor/sound_irq.h"
#include "vantor/vantor2.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace machine {

inline uint32_t clock_ms;
inline std::vector<std::string> errors;
inline std::vector<std::string> infos;
inline std::vector<std::string> osd; // "label|value"
// What the drawing pass was asked for in each eye: the blend it computed.
inline std::vector<uint8_t> drawn;

inline uint32_t ticks() { return clock_ms; }
inline int no_events() { return 0; }
inline void nothing() {}
inline void swapped() {}
inline void measure() { framerate_measure_at(clock_ms); }
inline void eye_begin(int, double *x, double *y, double *z) { *x = *y = *z = 0; }
inline void eye_end(int) {}
inline void mirror(int, int) {}
inline void clear(int) {}
inline void blit_image(uint8_t *, int, int, int, double, double, double, int) {}
inline void blit_osd(int, const uint8_t *, int, int, double, double, double, double, double, double, double) {}
inline void sink(int is_error, const char *, const char *text) { (is_error ? errors : infos).push_back(text); }
inline void osd_record(const char *label, const char *value) { osd.push_back(std::string(label) + "|" + value); }

// The drawing pass without OpenGL: the blend is computed as for drawing and kept.
inline int draw_items(double inter, int)
{
    render_interpolate(inter);
    const interpolation &ip = interpolation_state;
    const double values[] = {ip.offset_east, ip.offset_height, ip.offset_north, ip.orientation_roll,
        ip.orientation_pitch, ip.orientation_yaw, ip.orientation_raw_yaw, ip.orientation_raw_pitch,
        ip.planet_inclination, ip.planet_azimuth};
    const uint8_t *p = (const uint8_t *)values;
    drawn.insert(drawn.end(), p, p + sizeof values);
    for (int k = 0; k < ip.object_count; k++) {
        const double object[] = {(double)ip.object_id[k], ip.object_offset_east[k], ip.object_offset_height[k],
            ip.object_offset_north[k]};
        p = (const uint8_t *)object;
        drawn.insert(drawn.end(), p, p + sizeof object);
    }
    drawn.push_back(ip.interior ? 1 : 0);
    drawn.push_back(ip.planets ? 1 : 0);
    return render_list_new ? 0 : -1;
}
inline int draw_white(int) { return 0; }

// Everything the program's start-up sets up for the guest, on the demo guest.
inline void boot()
{
    errors.clear();
    infos.clear();
    osd.clear();
    drawn.clear();
    print_set_sink(sink);
    image = (uint8_t *)calloc((size_t)IMAGE_WIDTH * IMAGE_HEIGHT * 3, 1);
    memory = (uint8_t *)calloc(MEMORY_SIZE, 1);
    stop_event = (uint8_t *)calloc(MEMORY_SIZE, 1);
    chipreg = (uint16_t *)calloc(CHIPREG_ENTRIES, sizeof(uint16_t));
    sound_buffer_size = SOUND_BUFFER_FRAMES;
    sound_buffer = (stereo *)calloc(sound_buffer_size, sizeof(stereo));
    if (!image || !memory || !stop_event || !chipreg || !sound_buffer)
        abort();
    vantor2_set_hex(demo_image);
    vantor2_set_mission_disk(1, demo_mission_disk_1);
    vantor2_set_mission_disk(2, demo_mission_disk_2);
    execute_init(MEMORY_SIZE, memory, stop_event, chipreg, io_read, io_write, vantor_stop_at);
    disk_init(disk_read, disk_write);
    vantor_load();
    vantor_patch();
    if (sound_init(48000, sound_irq, sound_buffer, sound_buffer_size) != 0)
        abort();
    reset_cpu();
    reset_config();
    reset_framerate();
    reset_keyboard();
    set_joystick(0, 0, 0, 0, 0);
    reset_joystick();
    reset_shortcuts();
    exit_saves();
    render_lists_free();
    saves_set_osd(osd_record);
    savestate_set_osd(osd_record);
    help_view = 0;
    quit = 0;
    intro_skipped = 0;

    loop_calls calls = loop_default_calls();
    calls.ticks_sdl = ticks;
    calls.event_sdl = no_events;
    calls.swap_sdl = swapped;
    calls.framerate_measure = measure;
    calls.begin_render_ovr = nothing;
    calls.begin_render_ovr_eye = eye_begin;
    calls.end_render_ovr_eye = eye_end;
    calls.end_render_ovr = nothing;
    calls.render_mirror_ovr = mirror;
    calls.opengl_clear = clear;
    calls.opengl_blit_image = blit_image;
    calls.opengl_blit_osd = blit_osd;
    calls.render_all_items = draw_items;
    calls.render_all_white = draw_white;
    loop_set_calls(&calls);
    clock_ms = 5001; // one millisecond ahead: one vertical blank every 20 ms pass
    loop_begin();
}

// Everything back, as the program's shutdown leaves it.
inline void halt()
{
    loop_set_calls(nullptr);
    render_lists_free();
    savestate_set_osd(nullptr);
    saves_set_osd(nullptr);
    exit_savestate();
    exit_saves();
    exit_disk();
    sound_exit();
    exit_execute();
    print_set_sink(nullptr);
    free(sound_buffer);
    free(chipreg);
    free(stop_event);
    free(memory);
    free(image);
    sound_buffer = nullptr;
    chipreg = nullptr;
    stop_event = memory = image = nullptr;
}

// One presented frame 20 ms after the last.
inline void pass()
{
    clock_ms += 20;
    loop_pass();
}

inline void key(keycode k, int down) { keyboard_sdl(down, k); }
inline void ctrl_key(keycode k)
{
    key(KEYCODE_LCTRL, 1);
    key(k, 1);
    key(k, 0);
    key(KEYCODE_LCTRL, 0);
}

} // namespace machine
