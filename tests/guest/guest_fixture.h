// A guest machine for tests: RAM, stop bytes and shadow, a recording chip bus,
// and helpers to place hand-encoded 68000 code.
#pragma once

#include "libcpu/execute.h"
#include "libcpu/m68k.h"
#include "support/guest_ram.h"
#include "support/reports.h"
#include "vantor/vantor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

struct bus_call {
    bool write;
    uint32_t address;
    uint16_t value;
    bool operator==(const bus_call &) const = default;
};

inline std::vector<bus_call> &bus_log()
{
    static std::vector<bus_call> log;
    return log;
}

// Every register reads as a value of its own address, so a test sees which one was read.
inline uint16_t bus_value(uint32_t address) { return (uint16_t)(address ^ 0x5A5A); }

inline uint16_t recording_read(uint32_t address)
{
    bus_log().push_back({false, address, 0});
    return bus_value(address);
}

inline void recording_write(uint32_t address, uint16_t value) { bus_log().push_back({true, address, value}); }

enum : uint32_t { GUEST_RAM = 0x80000, GUEST_STACK = 0x7FFF0, GUEST_CODE = 0x1000 };

// 68000 opcodes used by the fixtures.
enum : uint16_t {
    OP_NOP = 0x4E71,
    OP_RTE = 0x4E73,
    OP_JMP_ABS_L = 0x4EF9,
    OP_BRA_S_SELF = 0x60FE,   // BRA.S to itself
    OP_BRA_S_BACK_4 = 0x60FC, // BRA.S to 2 bytes before itself
    OP_ADDQ_L_1_D0 = 0x5280,
    OP_ADDQ_L_1_D1 = 0x5281,
};

class guest_machine : public testing::Test {
protected:
    std::vector<uint8_t> ram = std::vector<uint8_t>(GUEST_RAM);
    std::vector<uint8_t> stops = std::vector<uint8_t>(GUEST_RAM);
    std::vector<uint16_t> shadow = std::vector<uint16_t>(4096);
    report_capture capture;

    void SetUp() override
    {
        bus_log().clear();
        attach(nullptr);
    }
    void TearDown() override
    {
        exit_execute();
        guest_ram_use(nullptr, 0);
    }

    // Guest execution over this machine's RAM, where the peeks and pokes go too.
    void attach(const cpu_stop *table)
    {
        static const cpu_stop empty[] = {{0, STOP_AT_END}};
        execute_init((int32_t)ram.size(), ram.data(), stops.data(), shadow.data(), recording_read, recording_write,
                     table ? table : empty);
        guest_ram_use(ram.data(), ram.size());
    }

    static void code(uint32_t at, std::initializer_list<uint16_t> words) { poke_words(at, words); }
    // Reset vectors, then the core's reset: supervisor mode, mask 7, PC at entry.
    void boot(uint32_t entry = GUEST_CODE)
    {
        poke32(0, GUEST_STACK);
        poke32(4, entry);
        reset_cpu();
    }
};
