// Runs the demo guest on our 68000 core through guest execution, with a chip bus of the
// test's own: keyboard queue, joystick, drive and disk DMA, and a log of audio writes.
#pragma once

#include "demo_assets.h"
#include "libcpu/execute.h"
#include "libcpu/m68k.h"
#include "libsdl/print.h"
#include "vantor/vantor.h"
#include "vantor/vantor2.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace demo {

// Guest addresses of the demo's status block and of the state the host reads.
enum : uint32_t {
    LAST_KEY = 0x7C40, JOYSTICK = 0x7C42, SPEED = 0x7C44, MODE = 0x7C46, FRAMES = 0x7C48,
    DISK_RESULT = 0x7C4C, DISK_SLOT = 0x7C4E, SCENE = 0x7C50, INTRO_DONE = 0x7C52,
    LEVEL3 = 0x7C54, LEVEL4 = 0x7C56, MENU = 0x7C58, VIEW = 0x7C5A, SCENE3D = 0x7C5C, ATTRACT = 0x7C5E,
    EAST = 0x7A92, NORTH = 0x7A9A, HEIGHT = 0x7A30, ROLL = 0x7A9E, PITCH = 0x7AA0, YAW = 0x7AA2,
    CONTROL_PITCH = 0x7AC0, HEADING = 0x7AC2, HOLD = 0x7BA0, KEY_FLAG = 0x055406,
    FRAME_COUNTER = 0x0516CC,
};
enum { DISK_SAVED = 1, DISK_LOADED = 2, DISK_LOAD_FAILED = 3 };
enum { MENU_NONE = 0, MENU_DISK = 1, MENU_SLOT = 2, MENU_RESULT = 3, MENU_PAUSE = 4 };
enum { RAW_C = 0x33, RAW_V = 0x34, RAW_P = 0x19, RAW_S = 0x21, RAW_L = 0x28, RAW_HELP = 0x5F,
       RAW_ESC = 0x45, RAW_SPACE = 0x40, RAW_G = 0x24, RAW_B = 0x35, RAW_F = 0x23, RAW_O = 0x18,
       RAW_I = 0x17 };

struct transfer {
    int track;
    int side;
    uint32_t data;
    uint16_t length;
    bool write;
    std::vector<uint8_t> bytes; // what a write took from guest RAM
};

struct bus_state {
    std::deque<uint8_t> keys;
    bool left = false, right = false, up = false, down = false, fire = false;
    uint16_t ciabprb = 0xFFFF;
    int track = 0;
    uint32_t dskptr = 0;
    uint16_t dsklen = 0;
    std::vector<transfer> transfers;
    std::map<int, std::vector<uint8_t>> disk; // track -> bytes served to reads
    std::vector<std::pair<uint32_t, uint16_t>> audio_writes;
    int bad_accesses = 0;
};

inline bus_state bus;
inline uint8_t memory[0x80000];
inline uint8_t stop_event[0x80000];
inline uint16_t chipreg[4096];
inline std::vector<std::string> errors;

inline uint16_t read16(uint32_t a) { return uint16_t(memory[a] << 8 | memory[a + 1]); }
inline uint32_t read32(uint32_t a) { return uint32_t(read16(a)) << 16 | read16(a + 2); }
inline int16_t sread16(uint32_t a) { return int16_t(read16(a)); }
inline int32_t sread32(uint32_t a) { return int32_t(read32(a)); }
inline void write16(uint32_t a, uint16_t v) { memory[a] = uint8_t(v >> 8); memory[a + 1] = uint8_t(v); }

inline void do_transfer()
{
    transfer t;
    t.track = bus.track;
    t.side = (bus.ciabprb >> 10) & 1;
    t.data = bus.dskptr;
    t.length = uint16_t((bus.dsklen & 0x3FFF) * 2);
    t.write = (bus.dsklen & 0x4000) != 0;
    if (t.data + t.length > sizeof memory) {
        bus.bad_accesses++;
        return;
    }
    if (t.write) {
        t.bytes.assign(memory + t.data, memory + t.data + t.length);
    } else {
        std::vector<uint8_t> &src = bus.disk[t.track];
        for (uint32_t i = 0; i < t.length; i++)
            memory[t.data + i] = i < src.size() ? src[i] : 0;
    }
    bus.transfers.push_back(std::move(t));
}

inline uint16_t io_read(uint32_t address)
{
    switch (address) {
    case 0xDFF00C: {
        uint16_t v = 0;
        if (bus.right) v |= 0x0002;
        if (bus.left) v |= 0x0200;
        if (bus.right != bus.down) v |= 0x0001;
        if (bus.left != bus.up) v |= 0x0100;
        return v;
    }
    case 0xBFE000:
        return uint16_t((bus.fire ? 0xFF7F : 0xFFFF) & (bus.track == 0 ? 0xFFCF : 0xFFDF));
    case 0xBFED00:
        return bus.keys.empty() ? 0xFF00 : 0xFF08;
    case 0xBFEC00: {
        if (bus.keys.empty())
            return 0xFFFF;
        uint8_t k = bus.keys.front();
        bus.keys.pop_front();
        return uint16_t(0xFF00 | (~((k << 1) | (k >> 7)) & 0xFF));
    }
    case 0xBFD100:
        return bus.ciabprb;
    case 0xDFF01E:
        if (bus.dsklen & 0x8000)
            do_transfer();
        return 0xFFFF;
    default:
        return 0xFFFF;
    }
}

inline void io_write(uint32_t address, uint16_t value)
{
    if (address == 0xBFD100) {
        if ((bus.ciabprb & 0x100) && !(value & 0x100)) {
            if (value & 0x200)
                bus.track = bus.track > 0 ? bus.track - 1 : 0;
            else
                bus.track = bus.track < 84 ? bus.track + 1 : 84;
        }
        bus.ciabprb = value;
    } else if (address == 0xDFF020) {
        bus.dskptr = (bus.dskptr & 0xFFFF) | uint32_t(value) << 16;
    } else if (address == 0xDFF022) {
        bus.dskptr = (bus.dskptr & 0xFFFF0000u) | value;
    } else if (address == 0xDFF024) {
        bus.dsklen = value;
    } else if (address == 0xDFF096 || address == 0xDFF09A || (address >= 0xDFF0A0 && address <= 0xDFF0DF)) {
        bus.audio_writes.emplace_back(address, value);
    }
}

inline void sink(int is_error, const char *, const char *text)
{
    if (is_error)
        errors.emplace_back(text);
}

// Loads and patches the image as the host's start-up does, and resets the core.
inline void boot(bool patched = true)
{
    bus = bus_state();
    errors.clear();
    print_set_sink(sink);
    std::memset(chipreg, 0, sizeof chipreg);
    execute_init(sizeof memory, memory, stop_event, chipreg, io_read, io_write, vantor_stop_at);
    vantor2_set_hex(demo_image);
    vantor_load();
    if (patched)
        vantor_patch();
    reset_cpu();
}

// Runs until the guest ends its frame; every stop met on the way is counted by PC.
struct frame_run {
    int event = 0;
    uint32_t pc = 0;
    long cycles = 0;
    int stops = 0;
    std::map<uint32_t, int> seen;
    int count(uint32_t at) const { auto i = seen.find(at); return i == seen.end() ? 0 : i->second; }
};

// hook: called at every stop before the guest goes on (the host's special_event).
typedef void (*stop_hook)(int event, uint32_t pc);
inline stop_hook hook = nullptr;

inline frame_run run_frame(int limit = 20000)
{
    frame_run r;
    for (int i = 0; i < limit; i++) {
        int ev = -1;
        r.cycles += execute_cpu(0, &ev);
        r.stops++;
        r.event = ev;
        r.pc = m68k_get_reg(M68K_REG_PC);
        r.seen[r.pc]++;
        if (hook)
            hook(ev, r.pc);
        if (ev == STOP_AT_WAIT_VBL || ev == STOP_AT_WAIT_INPUT)
            return r;
    }
    return r;
}

inline void vbl() { execute_cpu(3, nullptr); }

// One host pass: a game frame and one vertical blank.
inline frame_run frame()
{
    frame_run r = run_frame();
    vbl();
    return r;
}

inline void press(uint8_t code)
{
    bus.keys.push_back(code);
    bus.keys.push_back(uint8_t(code | 0x80));
}

// A key pressed and released, read by the guest's next vertical blank.
inline void key(uint8_t code)
{
    press(code);
    vbl();
}

// Boots and runs the intro to its end (a key skips it).
inline void boot_past_intro()
{
    boot();
    for (int i = 0; i < 5; i++)
        frame();
    press(RAW_SPACE);
    for (int i = 0; i < 10 && read16(INTRO_DONE) == 0; i++)
        frame();
    frame();
}

} // namespace demo
