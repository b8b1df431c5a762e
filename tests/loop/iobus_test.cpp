// The chip register bus: which emulation each guest word access reaches.
#include "vantor/iobus.h"

#include "libcpu/execute.h"
#include "libcpu/m68k.h"

#include "libdisk/disk.h"
#include "libjoystick/joystick.h"
#include "libkeyboard/keyboard.h"
#include "libsound/sound.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

enum chip { CHIP_NONE, CHIP_SOUND, CHIP_DISK, CHIP_JOYSTICK, CHIP_KEYBOARD };

struct access {
    chip who;
    uint32_t address;
    uint16_t value;
    int rate;
};

std::vector<access> seen;

// Each emulation pulls different bits low, so the AND of two is recognisable.
const uint16_t JOYSTICK_ANSWER = 0xFF7E;
const uint16_t DISK_ANSWER = 0xF3DF;
const uint16_t KEYBOARD_ANSWER = 0xFFC3;

} // namespace

// Stand-ins for the chip emulations: they record what reaches them.
void emulate_sound_write(uint32_t address, uint16_t value, int rate)
{
    seen.push_back({CHIP_SOUND, address, value, rate});
}
void emulate_disk_write(uint32_t address, uint16_t value) { seen.push_back({CHIP_DISK, address, value, 0}); }
uint16_t emulate_disk_read(uint32_t address)
{
    seen.push_back({CHIP_DISK, address, 0, 0});
    return DISK_ANSWER;
}
uint16_t emulate_joystick_read(uint32_t address)
{
    seen.push_back({CHIP_JOYSTICK, address, 0, 0});
    return JOYSTICK_ANSWER;
}
uint16_t emulate_keyboard_read(uint32_t address)
{
    seen.push_back({CHIP_KEYBOARD, address, 0, 0});
    return KEYBOARD_ANSWER;
}

namespace {

struct write_case {
    uint32_t address;
    chip handler;
};

const write_case write_cases[] = {
    {0xDFF096, CHIP_SOUND},    // DMACON
    {0xDFF09A, CHIP_SOUND},    // INTENA
    {0xDFF09C, CHIP_NONE},     // INTREQ
    {0xDFF09E, CHIP_NONE},     // ADKCON
    {0xDFF09E + 1, CHIP_NONE},
    {0xDFF0A0, CHIP_SOUND},    // AUD0LCH, first audio register
    {0xDFF0A8, CHIP_SOUND},    // AUD0VOL
    {0xDFF0D8, CHIP_SOUND},    // AUD3VOL
    {0xDFF0DE, CHIP_SOUND},    // last word of AUD3
    {0xDFF0DF, CHIP_SOUND},
    {0xDFF0E0, CHIP_NONE},     // BPL1PTH
    {0xDFF01E, CHIP_NONE},
    {0xDFF020, CHIP_DISK},     // DSKPTH
    {0xDFF022, CHIP_DISK},     // DSKPTL
    {0xDFF024, CHIP_DISK},     // DSKLEN
    {0xDFF026, CHIP_NONE},     // DSKDAT
    {0xDFF080, CHIP_NONE},     // COP1LCH
    {0xDFF180, CHIP_NONE},     // COLOR00
    {0xDFF19E, CHIP_NONE},     // COLOR15
    {0xBFD100, CHIP_DISK},     // CIA-B port B
    {0xBFD000, CHIP_NONE},
    {0xBFE000, CHIP_NONE},     // CIA-A port A is read only here
    {0xBFEC00, CHIP_NONE},
    {0x080000, CHIP_NONE},
    {0xFFFFFE, CHIP_NONE},
};

TEST(iobus, writes_reach_at_most_one_emulation)
{
    for (const write_case &c : write_cases) {
        seen.clear();
        io_write(c.address, 0x1234);
        SCOPED_TRACE(testing::Message() << std::hex << "write to 0x" << c.address);
        if (c.handler == CHIP_NONE) {
            EXPECT_TRUE(seen.empty());
            continue;
        }
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].who, c.handler);
        EXPECT_EQ(seen[0].address, c.address);
        EXPECT_EQ(seen[0].value, 0x1234);
        if (c.handler == CHIP_SOUND) {
            EXPECT_EQ(seen[0].rate, 48000);
        }
    }
}

struct read_case {
    uint32_t address;
    std::vector<chip> consulted; // in this order
    uint16_t value;
};

const read_case read_cases[] = {
    {0xDFF00C, {CHIP_JOYSTICK}, JOYSTICK_ANSWER},                     // JOY1DAT
    {0xBFE000, {CHIP_JOYSTICK, CHIP_DISK}, JOYSTICK_ANSWER & DISK_ANSWER}, // CIA-A port A
    {0xBFEC00, {CHIP_KEYBOARD}, KEYBOARD_ANSWER},                     // serial data
    {0xBFED00, {CHIP_KEYBOARD}, KEYBOARD_ANSWER},                     // interrupt control
    {0xBFEE00, {CHIP_KEYBOARD}, KEYBOARD_ANSWER},                     // control A
    {0xBFD100, {CHIP_DISK}, DISK_ANSWER},                             // CIA-B port B
    {0xDFF01A, {CHIP_DISK}, DISK_ANSWER},                             // DSKBYTR
    {0xDFF01E, {CHIP_DISK}, DISK_ANSWER},                             // INTREQR
    {0xDFF006, {}, 0xFFFF},                                           // VHPOSR
    {0xDFF00A, {}, 0xFFFF},                                           // JOY0DAT
    {0xDFF096, {}, 0xFFFF},                                           // write-only DMACON
    {0xDFF180, {}, 0xFFFF},                                           // COLOR00
    {0xBFE001, {}, 0xFFFF},                                           // bytes arrive as words
    {0xBFE100, {}, 0xFFFF},
    {0xBFEF00, {}, 0xFFFF},
    {0x080000, {}, 0xFFFF},
};

TEST(iobus, reads_combine_the_emulations_of_a_port)
{
    for (const read_case &c : read_cases) {
        seen.clear();
        SCOPED_TRACE(testing::Message() << std::hex << "read of 0x" << c.address);
        EXPECT_EQ(io_read(c.address), c.value);
        ASSERT_EQ(seen.size(), c.consulted.size());
        for (size_t i = 0; i < seen.size(); i++) {
            EXPECT_EQ(seen[i].who, c.consulted[i]);
            EXPECT_EQ(seen[i].address, c.address);
        }
    }
}

TEST(iobus, a_written_register_still_reads_as_all_ones)
{
    io_write(0xDFF006, 0x0000);
    io_write(0xDFF0A8, 0x0040);
    seen.clear();
    EXPECT_EQ(io_read(0xDFF006), 0xFFFF);
    EXPECT_EQ(io_read(0xDFF0A8), 0xFFFF);
    EXPECT_TRUE(seen.empty());
}

// The same bus as the guest reaches it through the memory map, bytes included.
class iobus_memory_map : public testing::Test {
protected:
    std::vector<uint8_t> ram = std::vector<uint8_t>(0x80000);
    std::vector<uint8_t> stops = std::vector<uint8_t>(0x80000);
    std::vector<uint16_t> shadow = std::vector<uint16_t>(4096);

    void SetUp() override
    {
        static const cpu_stop none[] = {{0, STOP_AT_END}};
        execute_init((int32_t)ram.size(), ram.data(), stops.data(), shadow.data(), io_read, io_write, none);
        seen.clear();
    }
    void TearDown() override { exit_execute(); }
};

TEST_F(iobus_memory_map, byte_reads_take_their_half_of_the_port_word)
{
    EXPECT_EQ(m68k_read_memory_8(0xBFE001), (JOYSTICK_ANSWER & DISK_ANSWER) & 0xFF);
    EXPECT_EQ(m68k_read_memory_8(0xBFD100), DISK_ANSWER >> 8);
    EXPECT_EQ(m68k_read_memory_8(0xBFEC01), KEYBOARD_ANSWER & 0xFF);
    EXPECT_EQ(m68k_read_memory_16(0xDFF00C), JOYSTICK_ANSWER);
    EXPECT_EQ(m68k_read_memory_8(0xDFF007), 0xFF);
}

TEST_F(iobus_memory_map, byte_and_long_writes_reach_the_emulations_as_words)
{
    m68k_write_memory_8(0xDFF0A9, 0x40); // AUD0VOL low byte
    m68k_write_memory_8(0xBFD100, 0x7B); // CIA-B port B
    m68k_write_memory_32(0xDFF020, 0x00012345); // DSKPTH, DSKPTL
    m68k_write_memory_16(0xDFF09C, 0x7FFF);     // INTREQ: nowhere but the shadow
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].who, CHIP_SOUND);
    EXPECT_EQ(seen[0].address, 0xDFF0A8u);
    EXPECT_EQ(seen[0].value, 0xFF40);
    EXPECT_EQ(seen[1].who, CHIP_DISK);
    EXPECT_EQ(seen[1].address, 0xBFD100u);
    EXPECT_EQ(seen[1].value, 0x7BFF);
    EXPECT_EQ(seen[2].address, 0xDFF020u);
    EXPECT_EQ(seen[2].value, 0x0001);
    EXPECT_EQ(seen[3].address, 0xDFF022u);
    EXPECT_EQ(seen[3].value, 0x2345);
    EXPECT_EQ(shadow[0x09C], 0x7FFF);
    EXPECT_EQ(shadow[0x0A8], 0xFF40);
}

} // namespace
