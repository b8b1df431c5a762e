// Runs the demo guest on our 68000 core through guest execution, with a chip bus of the
// test's own: keyboard queue, joystick, drive and disk DMA, and a log of audio writes.
#pragma once

#include "demo_assets.h"
#include "chip_registers.h"
#include "guest_map.h"
#include "libcpu/execute.h"
#include "libcpu/m68k.h"
#include "support/guest_ram.h"
#include "support/reports.h"
#include "vantor/vantor.h"
#include "vantor/vantor2.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace demo {

// Short names for the guest addresses the demo's tests read.
// clang-format off
enum : uint32_t {
    LAST_KEY = GUEST_STATUS_LAST_KEY, JOYSTICK = GUEST_STATUS_JOYSTICK, SPEED = GUEST_STATUS_SPEED,
    MODE = GUEST_STATUS_MODE, FRAMES = GUEST_STATUS_FRAMES, DISK_RESULT = GUEST_STATUS_DISK_RESULT,
    DISK_SLOT = GUEST_STATUS_DISK_SLOT, SCENE = GUEST_STATUS_SCENE, INTRO_DONE = GUEST_STATUS_INTRO_DONE,
    LEVEL3 = GUEST_STATUS_LEVEL3, LEVEL4 = GUEST_STATUS_LEVEL4, MENU = GUEST_STATUS_MENU,
    VIEW = GUEST_STATUS_VIEW, SCENE3D = GUEST_STATUS_SCENE3D, ATTRACT = GUEST_STATUS_ATTRACT,
    EAST = GUEST_VIEWER_EAST, NORTH = GUEST_VIEWER_NORTH, HEIGHT = GUEST_VIEWER_HEIGHT,
    ROLL = GUEST_VIEW_ROLL, PITCH = GUEST_VIEW_PITCH, YAW = GUEST_VIEW_YAW,
    CONTROL_PITCH = GUEST_CONTROL_PITCH, HEADING = GUEST_CONTROL_HEADING, HOLD = GUEST_HOLD,
    KEY_FLAG = GUEST_KEY_FLAG, FRAME_COUNTER = GUEST_FRAME_COUNTER,
};
// clang-format on
enum { DISK_SAVED = 1, DISK_LOADED = 2, DISK_LOAD_FAILED = 3 };
enum { MENU_NONE = 0, MENU_DISK = 1, MENU_SLOT = 2, MENU_RESULT = 3, MENU_PAUSE = 4 };
enum {
    RAW_C = 0x33,
    RAW_V = 0x34,
    RAW_P = 0x19,
    RAW_S = 0x21,
    RAW_L = 0x28,
    RAW_HELP = 0x5F,
    RAW_ESC = 0x45,
    RAW_SPACE = 0x40,
    RAW_G = 0x24,
    RAW_B = 0x35,
    RAW_F = 0x23,
    RAW_O = 0x18,
    RAW_I = 0x17
};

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
// The error reports printed since the last boot.
inline const std::vector<std::string> &errors = captured_errors();

// Guest RAM as signed words and longs (the peeks and pokes go to `memory` once booted).
inline int16_t sread16(uint32_t a) { return int16_t(peek16(a)); }
inline int32_t sread32(uint32_t a) { return int32_t(peek32(a)); }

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
    case chip_address(JOY1DAT): {
        uint16_t v = 0;
        if (bus.right)
            v |= 0x0002;
        if (bus.left)
            v |= 0x0200;
        if (bus.right != bus.down)
            v |= 0x0001;
        if (bus.left != bus.up)
            v |= 0x0100;
        return v;
    }
    case cia_word(CIAA_PRA):
        return uint16_t((bus.fire ? 0xFF7F : 0xFFFF) & (bus.track == 0 ? 0xFFCF : 0xFFDF));
    case cia_word(CIAA_ICR):
        return bus.keys.empty() ? 0xFF00 : 0xFF08;
    case cia_word(CIAA_SDR): {
        if (bus.keys.empty())
            return 0xFFFF;
        uint8_t k = bus.keys.front();
        bus.keys.pop_front();
        return uint16_t(0xFF00 | (~((k << 1) | (k >> 7)) & 0xFF));
    }
    case cia_word(CIAB_PRB):
        return bus.ciabprb;
    case chip_address(INTREQR):
        if (bus.dsklen & 0x8000)
            do_transfer();
        return 0xFFFF;
    default:
        return 0xFFFF;
    }
}

inline void io_write(uint32_t address, uint16_t value)
{
    if (address == cia_word(CIAB_PRB)) {
        if ((bus.ciabprb & 0x100) && !(value & 0x100)) {
            if (value & 0x200)
                bus.track = bus.track > 0 ? bus.track - 1 : 0;
            else
                bus.track = bus.track < 84 ? bus.track + 1 : 84;
        }
        bus.ciabprb = value;
    } else if (address == chip_address(DSKPTH)) {
        bus.dskptr = (bus.dskptr & 0xFFFF) | uint32_t(value) << 16;
    } else if (address == chip_address(DSKPTL)) {
        bus.dskptr = (bus.dskptr & 0xFFFF0000u) | value;
    } else if (address == chip_address(DSKLEN)) {
        bus.dsklen = value;
    } else if (address == chip_address(DMACON) || address == chip_address(INTENA) ||
               (address >= chip_address(AUD0LCH) && address <= chip_address(AUD_END))) {
        bus.audio_writes.emplace_back(address, value);
    }
}

// Loads and patches the image as the host's start-up does, and resets the core.
inline void boot(bool patched = true)
{
    bus = bus_state();
    capture_reports();
    std::memset(chipreg, 0, sizeof chipreg);
    execute_init(sizeof memory, memory, stop_event, chipreg, io_read, io_write, vantor_stop_at);
    guest_ram_use(memory, sizeof memory);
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
    int count(uint32_t at) const
    {
        auto i = seen.find(at);
        return i == seen.end() ? 0 : i->second;
    }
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
    for (int i = 0; i < 10 && peek16(INTRO_DONE) == 0; i++)
        frame();
    frame();
}

} // namespace demo
