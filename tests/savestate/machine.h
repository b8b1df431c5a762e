// The whole emulated machine of the program on the demo guest, driven through the main
// loop on a fake clock without a window: what save states are taken from and put back.
#pragma once

#include "demo_assets.h"
#include "libdisk/disk.h"
#include "libkeyboard/keyboard.h"
#include "libjoystick/joystick.h"
#include "libsound/sound.h"
#include "support/headless.h"
#include "support/reports.h"
#include "vantor/app.h"
#include "vantor/config.h"
#include "vantor/loop.h"
#include "vantor/osd.h"
#include "vantor/render.h"
#include "vantor/saves.h"
#include "vantor/savestate.h"
#include "vantor/shortcuts.h"
#include "vantor/vantor2.h"
#include "libcpu/m68k.h"
#include "libframerate/framerate.h"

#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace machine {

inline std::vector<std::string> osd; // "label|value"
// What the drawing pass was asked for in each eye: the blend it computed.
inline std::vector<uint8_t> drawn;

inline void osd_record(const char *label, const char *value) { osd.push_back(std::string(label) + "|" + value); }

// The drawing pass without OpenGL: the blend is computed as for drawing and kept.
inline int draw_items(double inter, int)
{
    render_interpolate(inter);
    const interpolation &ip = interpolation_state;
    const double values[] = {ip.offset_east,         ip.offset_height,         ip.offset_north,
                             ip.orientation_roll,    ip.orientation_pitch,     ip.orientation_yaw,
                             ip.orientation_raw_yaw, ip.orientation_raw_pitch, ip.planet_inclination,
                             ip.planet_azimuth};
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
    osd.clear();
    drawn.clear();
    capture_reports();
    if (init_headless() != 0)
        abort();
    vantor2_set_mission_disk(1, demo_mission_disk_1);
    vantor2_set_mission_disk(2, demo_mission_disk_2);
    disk_init(disk_read, disk_write);
    if (load_headless_demo() != 0)
        abort();
    reset_keyboard();
    set_joystick(0, 0, 0, 0, 0);
    reset_joystick();
    reset_shortcuts();
    exit_saves();
    render_lists_free();
    saves_set_osd(osd_record);
    savestate_set_osd(osd_record);

    loop_calls calls = headless_calls();
    calls.render_all_items = draw_items;
    calls.render_all_white = draw_white;
    loop_set_calls(&calls);
    set_headless_clock(5001); // one millisecond ahead: one vertical blank every 20 ms pass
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
    exit_headless();
    release_reports();
}

// The machine as it is, read from each part directly (not through the save-state
// writer): guest RAM, chip registers, the CPU's register record, the picture, the
// sound channels and what the ring holds, the loop's fields, the settings a state
// carries, the help page, the frame-rate measure, the capture lists, keyboard and
// joystick.
inline std::vector<uint8_t> view()
{
    std::vector<uint8_t> v;
    auto add = [&v](const void *p, size_t n) { v.insert(v.end(), (const uint8_t *)p, (const uint8_t *)p + n); };
    auto num = [&add](auto x) { add(&x, sizeof x); };
    add(memory, MEMORY_SIZE);
    add(chipreg, CHIPREG_ENTRIES * sizeof chipreg[0]);
    add(&m68ki_cpu, sizeof m68ki_cpu);
    add(image, (size_t)IMAGE_WIDTH * IMAGE_HEIGHT * 3);
    for (int c = 0; c < SOUND_CHANNELS; c++) {
        const audio_channel &ch = sound_channel(c);
        for (auto x : {ch.dma_on, ch.irq_on, ch.length})
            num(x);
        for (auto x : {ch.start, ch.pointer, ch.end})
            num(x);
        for (auto x : {ch.offset, ch.step, ch.volume})
            num(x);
        num(ch.sample);
    }
    num(sound_ring_fill());
    const loop_state &l = loop_get_state();
    for (double x : {l.frame_step, l.frame_time, l.frame_render, l.render_delay, l.halvek_size, l.pass_peak_ms})
        num(x);
    for (int x : {l.had_first_irq, l.event, l.cycle_count, l.all_white, l.render_legacy, l.render_improved})
        num(x);
    add(l.palette, sizeof l.palette);
    for (int x : {intro_skipped, config_render, config_amiga_speed, mission_disk, help_view})
        num(x);
    num(config_fps);
    num(vbl_duration);
    std::vector<uint8_t> rec(render_lists_state_size());
    render_lists_state_save(rec.data());
    add(rec.data(), rec.size());
    rec.assign(keyboard_state_size(), 0);
    keyboard_state_save(rec.data());
    add(rec.data(), rec.size());
    rec.assign(joystick_state_size(), 0);
    joystick_state_save(rec.data());
    add(rec.data(), rec.size());
    return v;
}

// One presented frame 20 ms after the last.
inline void pass() { headless_pass(20); }

inline void key(keycode k, int down) { keyboard_sdl(down, k); }
inline void ctrl_key(keycode k)
{
    key(KEYCODE_LCTRL, 1);
    key(k, 1);
    key(k, 0);
    key(KEYCODE_LCTRL, 0);
}

// One key of a scripted player: pressed at pass `down` and let go at pass `up` (both at
// the same pass: tapped, pressed and let go at once, with CTRL held around it where
// `ctrl` says so); or, with `every`, at each pass k from `from` on where k % every is
// `down` or `up`.
struct key_step {
    keycode key;
    int down, up;
    int every = 0;
    int from = 0;
    bool ctrl = false;
};

// What a script does at pass k, key by key in the table's order, sent through `send`
// (the keyboard, unless the caller follows the keys another way).
inline void play(std::span<const key_step> script, int k, void (*send)(keycode, int) = key)
{
    for (const key_step &s : script) {
        const int at = s.every ? k % s.every : k;
        if (k < s.from || (at != s.down && at != s.up))
            continue;
        if (s.ctrl)
            send(KEYCODE_LCTRL, 1);
        if (at == s.down)
            send(s.key, 1);
        if (at == s.up)
            send(s.key, 0);
        if (s.ctrl)
            send(KEYCODE_LCTRL, 0);
    }
}

// The keys a script (`play` or one written by hand) holds before pass k, in the
// order pressed: what a player who goes on from a state saved there holds as it is
// loaded.
inline std::vector<keycode> held_before(void (*script)(int, void (*)(keycode, int)), int k)
{
    static std::vector<keycode> held;
    held.clear();
    for (int i = 0; i < k; i++)
        script(i, [](keycode c, int down) {
            std::erase(held, c);
            if (down)
                held.push_back(c);
        });
    return held;
}

// Only what the guest sees, read directly: RAM, the chip registers, the CPU record. A
// replay or a rewind must bring these back; host-side fields of view() (the sound ring's
// fill, the frame-rate measure) may differ between such runs by design.
struct guest_view {
    std::vector<uint8_t> ram, chips, cpu;
    static guest_view now()
    {
        guest_view v;
        v.ram.assign(memory, memory + MEMORY_SIZE);
        v.chips.assign((uint8_t *)chipreg, (uint8_t *)(chipreg + CHIPREG_ENTRIES));
        v.cpu.resize(m68k_state_size());
        m68k_state_save(v.cpu.data());
        return v;
    }
    bool operator==(const guest_view &) const = default;
};

} // namespace machine
