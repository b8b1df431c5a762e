// The chip register bus: which emulation each guest word access reaches.
#include "vantor/iobus.h"
#include "chip_registers.h"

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

// One recorded call. Reads store 0 as the value, and the disk writes store 0 as the rate, so these
// fields tell something only for the calls that carry them.
struct access {
    chip who;
    uint32_t address;
    uint16_t value;
    int rate;
};

// Shared by the stubs and the tests, in call order. Nothing empties it by itself between tests, so
// a test or its fixture clears it before the accesses to be judged.
std::vector<access> seen;

// Each emulation pulls different bits low, so the AND of two is recognisable.
const uint16_t JOYSTICK_ANSWER = 0xFF7E;
// ANDed with the joystick answer this gives 0xFF7E & 0xF3DF = 0xF35E, which neither emulation
// returns alone, so a port that asked just one of them is noticed.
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

// Several cases sit at the borders of the decoded ranges: the address just below AUD_END and
// AUD_END itself belong to sound, BPL1PTH to no emulation. CIA registers go through cia_word
// because the bus is called with word addresses.
const write_case write_cases[] = {
    {chip_address(DMACON), CHIP_SOUND}, // DMACON
    {chip_address(INTENA), CHIP_SOUND}, // INTENA
    {chip_address(INTREQ), CHIP_NONE},  // INTREQ
    {chip_address(ADKCON), CHIP_NONE},  // ADKCON
    {chip_address(ADKCON) + 1, CHIP_NONE},
    {chip_address(AUD0LCH), CHIP_SOUND},     // AUD0LCH, first audio register
    {chip_address(AUD0VOL), CHIP_SOUND},     // AUD0VOL
    {chip_address(AUD3VOL), CHIP_SOUND},     // AUD3VOL
    {chip_address(AUD_END) - 1, CHIP_SOUND}, // last word of AUD3
    {chip_address(AUD_END), CHIP_SOUND},
    {chip_address(BPL1PTH), CHIP_NONE}, // BPL1PTH
    {chip_address(INTREQR), CHIP_NONE},
    {chip_address(DSKPTH), CHIP_DISK},  // DSKPTH
    {chip_address(DSKPTL), CHIP_DISK},  // DSKPTL
    {chip_address(DSKLEN), CHIP_DISK},  // DSKLEN
    {chip_address(DSKDAT), CHIP_NONE},  // DSKDAT
    {chip_address(COP1LCH), CHIP_NONE}, // COP1LCH
    {chip_address(COLOR00), CHIP_NONE}, // COLOR00
    {chip_address(COLOR15), CHIP_NONE}, // COLOR15
    {cia_word(CIAB_PRB), CHIP_DISK},    // CIA-B port B
    {cia_word(CIAB_PRA), CHIP_NONE},
    {cia_word(CIAA_PRA), CHIP_NONE}, // CIA-A port A is read only here
    {cia_word(CIAA_SDR), CHIP_NONE},
    {0x080000, CHIP_NONE},
    {0xFFFFFE, CHIP_NONE},
};

TEST(Iobus, WritesReachAtMostOneEmulation)
{
    for (const write_case &c : write_cases) {
        seen.clear();
        io_write(c.address, 0x1234);
        SCOPED_TRACE(testing::Message() << std::hex << "write to 0x" << c.address);
        if (c.handler == CHIP_NONE) {
            EXPECT_TRUE(seen.empty());
            continue;
        }
        // Stops the test on a wrong count, since seen[0] does not exist in an empty record. The
        // count of one also rules out a second emulation seeing the same write.
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].who, c.handler);
        EXPECT_EQ(seen[0].address, c.address);
        EXPECT_EQ(seen[0].value, 0x1234);
        if (c.handler == CHIP_SOUND) {
            EXPECT_EQ(seen[0].rate, 48000);
        }
    }
}

// An empty consulted list means that no emulation may be asked; the value is then 0xFFFF, with no
// bit pulled low.
struct read_case {
    uint32_t address;
    std::vector<chip> consulted; // in this order
    uint16_t value;
};

// clang-format off
const read_case read_cases[] = {
    {chip_address(JOY1DAT), {CHIP_JOYSTICK}, JOYSTICK_ANSWER},                     // JOY1DAT
    {cia_word(CIAA_PRA), {CHIP_JOYSTICK, CHIP_DISK}, JOYSTICK_ANSWER & DISK_ANSWER}, // CIA-A port A
    {cia_word(CIAA_SDR), {CHIP_KEYBOARD}, KEYBOARD_ANSWER},                     // serial data
    {cia_word(CIAA_ICR), {CHIP_KEYBOARD}, KEYBOARD_ANSWER},                     // interrupt control
    {cia_word(CIAA_CRA), {CHIP_KEYBOARD}, KEYBOARD_ANSWER},                     // control A
    {cia_word(CIAB_PRB), {CHIP_DISK}, DISK_ANSWER},                             // CIA-B port B
    {chip_address(DSKBYTR), {CHIP_DISK}, DISK_ANSWER},                             // DSKBYTR
    {chip_address(INTREQR), {CHIP_DISK}, DISK_ANSWER},                             // INTREQR
    {chip_address(VHPOSR), {}, 0xFFFF},                                           // VHPOSR
    {chip_address(JOY0DAT), {}, 0xFFFF},                                           // JOY0DAT
    {chip_address(DMACON), {}, 0xFFFF},                                           // write-only DMACON
    {chip_address(COLOR00), {}, 0xFFFF},                                           // COLOR00
    {CIAA_PRA, {}, 0xFFFF},                                           // bytes arrive as words
    {cia_word(CIAA_PRB), {}, 0xFFFF},
    {cia_word(CIAA_CRB), {}, 0xFFFF},
    {0x080000, {}, 0xFFFF},
};
// clang-format on

TEST(Iobus, ReadsCombineTheEmulationsOfAPort)
{
    for (const read_case &c : read_cases) {
        seen.clear();
        SCOPED_TRACE(testing::Message() << std::hex << "read of 0x" << c.address);
        EXPECT_EQ(io_read(c.address), c.value);
        // The sizes must agree before the loop, which uses one index for both lists. Comparing by
        // position also pins the order, joystick before disk on CIA-A port A.
        ASSERT_EQ(seen.size(), c.consulted.size());
        for (size_t i = 0; i < seen.size(); i++) {
            EXPECT_EQ(seen[i].who, c.consulted[i]);
            EXPECT_EQ(seen[i].address, c.address);
        }
    }
}

// The bus keeps no written value for later reads: 0x0000 and 0x0040 go in, 0xFFFF comes back. The
// record is cleared after the writes because the one to AUD0VOL has reached the sound stub.
TEST(Iobus, AWrittenRegisterStillReadsAsAllOnes)
{
    io_write(chip_address(VHPOSR), 0x0000);
    io_write(chip_address(AUD0VOL), 0x0040);
    seen.clear();
    EXPECT_EQ(io_read(chip_address(VHPOSR)), 0xFFFF);
    EXPECT_EQ(io_read(chip_address(AUD0VOL)), 0xFFFF);
    EXPECT_TRUE(seen.empty());
}

// The same bus as the guest reaches it through the memory map, bytes included.
class IobusMemoryMap : public testing::Test {
protected:
    // The buffers belong to the fixture, so they are still alive when TearDown calls exit_execute;
    // the CPU gets raw pointers to them in SetUp.
    std::vector<uint8_t> ram = std::vector<uint8_t>(0x80000);
    std::vector<uint8_t> stops = std::vector<uint8_t>(0x80000);
    std::vector<uint16_t> shadow = std::vector<uint16_t>(4096);

    void SetUp() override
    {
        static const cpu_stop none[] = {{0, CPU_STOP_END}};
        execute_init((int32_t)ram.size(), ram.data(), stops.data(), shadow.data(), io_read, io_write, none);
        seen.clear();
    }
    void TearDown() override { exit_execute(); }
};

// An even address takes the high byte of the word and an odd one the low byte. CIA-A port A gives
// 0xF35E & 0xFF = 0x5E, CIA-B port B gives 0xF3DF >> 8 = 0xF3.
TEST_F(IobusMemoryMap, ByteReadsTakeTheirHalfOfThePortWord)
{
    EXPECT_EQ(m68k_read_memory_8(CIAA_PRA), (JOYSTICK_ANSWER & DISK_ANSWER) & 0xFF);
    EXPECT_EQ(m68k_read_memory_8(cia_word(CIAB_PRB)), DISK_ANSWER >> 8);
    EXPECT_EQ(m68k_read_memory_8(CIAA_SDR), KEYBOARD_ANSWER & 0xFF);
    EXPECT_EQ(m68k_read_memory_16(chip_address(JOY1DAT)), JOYSTICK_ANSWER);
    EXPECT_EQ(m68k_read_memory_8(chip_address(VHPOSR) + 1), 0xFF);
}

// A byte write becomes a word with 0xFF in the other half: 0x40 at the odd address arrives as
// 0xFF40, 0x7B at the even one as 0x7BFF. A long write becomes two word writes, high half first,
// so 0x00012345 arrives as 0x0001 and then 0x2345.
TEST_F(IobusMemoryMap, ByteAndLongWritesReachTheEmulationsAsWords)
{
    m68k_write_memory_8(chip_address(AUD0VOL) + 1, 0x40);   // AUD0VOL low byte
    m68k_write_memory_8(cia_word(CIAB_PRB), 0x7B);          // CIA-B port B
    m68k_write_memory_32(chip_address(DSKPTH), 0x00012345); // DSKPTH, DSKPTL
    m68k_write_memory_16(chip_address(INTREQ), 0x7FFF);     // INTREQ: nowhere but the shadow
    // Five word writes are made, counting the long one as two, and four are recorded: INTREQ has
    // no emulation behind it.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].who, CHIP_SOUND);
    EXPECT_EQ(seen[0].address, chip_address(AUD0VOL));
    EXPECT_EQ(seen[0].value, 0xFF40);
    EXPECT_EQ(seen[1].who, CHIP_DISK);
    EXPECT_EQ(seen[1].address, cia_word(CIAB_PRB));
    EXPECT_EQ(seen[1].value, 0x7BFF);
    EXPECT_EQ(seen[2].address, chip_address(DSKPTH));
    EXPECT_EQ(seen[2].value, 0x0001);
    EXPECT_EQ(seen[3].address, chip_address(DSKPTL));
    EXPECT_EQ(seen[3].value, 0x2345);
    // The shadow is indexed by the register's byte offset, not halved, and holds the word as the
    // bus sees it, with the 0xFF filling included. INTREQ shows that it is filled even where no
    // emulation listens.
    EXPECT_EQ(shadow[0x09C], 0x7FFF);
    EXPECT_EQ(shadow[0x0A8], 0xFF40);
}

} // namespace
