// Guest execution: the memory map, the stop table and the runs of execute_cpu.
#include "guest_fixture.h"
#include "chip_registers.h"

#include <cstdio>
#include <string>

// GoogleTest finds this by argument-dependent lookup when a comparison of bus_call values fails,
// and prints the readable text in place of raw bytes. It therefore has to stay outside the unnamed
// namespace below, beside the type it prints.
void PrintTo(const bus_call &c, std::ostream *os)
{
    char text[64];
    snprintf(text, sizeof text, "%s(%06x, %04x)", c.write ? "io_write" : "io_read", c.address, c.value);
    *os << text;
}

namespace {

using Memory = guest_machine;

// Each access is checked against single bytes of ram or at another width, so a swapped byte order
// cannot cancel itself out. The long at 0x102 spans two earlier writes (33 44 from the first, 55
// 66 from the second), and the word at the odd 0x101 gives 22 33: the map raises no address error
// for it.
TEST_F(Memory, RamIsBigEndianAndNeverTouchesTheBus)
{
    m68k_write_memory_32(0x100, 0x11223344);
    m68k_write_memory_16(0x104, 0x5566);
    m68k_write_memory_8(0x106, 0x77);
    EXPECT_EQ(ram[0x100], 0x11);
    EXPECT_EQ(ram[0x103], 0x44);
    EXPECT_EQ(ram[0x104], 0x55);
    EXPECT_EQ(ram[0x106], 0x77);
    EXPECT_EQ(m68k_read_memory_32(0x102), 0x33445566u);
    EXPECT_EQ(m68k_read_memory_16(0x101), 0x2233u);
    EXPECT_EQ(m68k_read_memory_8(0x105), 0x66u);
    // The last bytes that fit.
    m68k_write_memory_32(GUEST_RAM - 4, 0xA1B2C3D4);
    EXPECT_EQ(m68k_read_memory_16(GUEST_RAM - 2), 0xC3D4u);
    EXPECT_EQ(m68k_read_memory_8(GUEST_RAM - 1), 0xD4u);
    EXPECT_TRUE(bus_log().empty());
}

// One read and what it must cause. The calls are compared in order; a read is logged with value 0,
// since what the bus answered is checked through result.
struct read_case {
    int width;
    uint32_t address;
    unsigned int result;
    std::vector<bus_call> calls;
};

// An access goes to RAM only if its whole width fits. The long at end - 2 shows this: its first
// word would still fit, yet both words come from the bus, high word first. A byte read fetches a
// word and takes the high half at an even address, the low half at an odd one.
TEST_F(Memory, ReadsThatDoNotFitInRamGoWhollyToTheBus)
{
    const uint32_t end = GUEST_RAM;
    // clang-format off
    const read_case cases[] = {
        {8, end, (unsigned)bus_value(end) >> 8, {{false, end, 0}}},
        {8, chip_address(COLOR00) + 1, bus_value(chip_address(COLOR00)) & 0xFFu, {{false, chip_address(COLOR00), 0}}},
        {8, CIAA_PRA, bus_value(cia_word(CIAA_PRA)) & 0xFFu, {{false, cia_word(CIAA_PRA), 0}}},
        {16, end - 1, bus_value(end - 1), {{false, end - 1, 0}}},
        {16, chip_address(INTREQR) + 1, bus_value(chip_address(INTREQR) + 1), {{false, chip_address(INTREQR) + 1, 0}}}, // no alignment
        {32, end - 2, (unsigned)bus_value(end - 2) << 16 | bus_value(end),
         {{false, end - 2, 0}, {false, end, 0}}},
        {32, chip_address(VPOSR), (unsigned)bus_value(chip_address(VPOSR)) << 16 | bus_value(chip_address(VHPOSR)),
         {{false, chip_address(VPOSR), 0}, {false, chip_address(VHPOSR), 0}}},
    };
    // clang-format on
    // Reads never answer from the shadow.
    for (uint16_t &s : shadow)
        s = 0x1111;
    for (const read_case &c : cases) {
        // The log is emptied before each case, so the calls compared below are those of this one
        // read.
        bus_log().clear();
        unsigned int value = c.width == 8    ? m68k_read_memory_8(c.address)
                             : c.width == 16 ? m68k_read_memory_16(c.address)
                                             : m68k_read_memory_32(c.address);
        EXPECT_EQ(value, c.result) << c.width << "-bit read at " << std::hex << c.address;
        EXPECT_EQ(bus_log(), c.calls) << c.width << "-bit read at " << std::hex << c.address;
    }
}

// One write, the bus calls it must cause in order, and the shadow entries it must change. An
// entry's index is the register's byte offset in the chip area, not a word number; an empty list
// means that the shadow stays as it was.
struct write_case {
    int width;
    uint32_t address;
    unsigned int value;
    std::vector<bus_call> calls;
    std::vector<std::pair<int, uint16_t>> shadow; // entries stored
};

// The bus takes words only, so a byte write fills the other half with ones: 0x34 goes out as
// 0x34FF at an even address and as 0xFF34 at an odd one. A long becomes two word writes, high word
// first. Chip register words are also stored in the shadow, while CIA addresses, the word at
// 0xDFEFFE and addresses just past RAM leave it alone.
TEST_F(Memory, WritesOutsideRamAreWordsAndChipWritesAreShadowed)
{
    const uint32_t end = GUEST_RAM;
    // clang-format off
    const write_case cases[] = {
        {8, chip_address(AUD0VOL) + 1, 0x34, {{true, chip_address(AUD0VOL), 0xFF34}}, {{AUD0VOL, 0xFF34}}},
        {8, chip_address(AUD0VOL), 0x34, {{true, chip_address(AUD0VOL), 0x34FF}}, {{AUD0VOL, 0x34FF}}},
        {8, cia_word(CIAB_PRB), 0x34, {{true, cia_word(CIAB_PRB), 0x34FF}}, {}},
        {8, CIAB_PRB + 1, 0x34, {{true, cia_word(CIAB_PRB), 0xFF34}}, {}},
        {8, chip_address(AUD0VOL) + 1, 0x1234, {{true, chip_address(AUD0VOL), 0xFF34}}, {{AUD0VOL, 0xFF34}}}, // byte only
        {16, chip_address(DMACON), 0x8200, {{true, chip_address(DMACON), 0x8200}}, {{DMACON, 0x8200}}},
        {16, CUSTOM_END - 1, 0x0001, {{true, CUSTOM_END - 1, 0x0001}}, {{0xFFE, 0x0001}}},
        {16, 0xDFEFFE, 0x0001, {{true, 0xDFEFFE, 0x0001}}, {}},
        {16, end - 1, 0xABCD, {{true, end - 1, 0xABCD}}, {}},
        {32, chip_address(COLOR00), 0x0FFF0ABC, {{true, chip_address(COLOR00), 0x0FFF}, {true, chip_address(COLOR01), 0x0ABC}},
         {{COLOR00, 0x0FFF}, {COLOR01, 0x0ABC}}},
        {32, end - 2, 0x11112222, {{true, end - 2, 0x1111}, {true, end, 0x2222}}, {}},
    };
    // clang-format on
    for (const write_case &c : cases) {
        bus_log().clear();
        // A pattern that none of the cases writes, so that a store into a wrong entry shows up.
        // The copy has the same size as shadow, so the vector keeps the buffer that the attached
        // core writes to.
        std::vector<uint16_t> before(shadow.size(), 0x5555);
        shadow = before;
        std::vector<uint8_t> ram_before = ram;
        if (c.width == 8)
            m68k_write_memory_8(c.address, c.value);
        else if (c.width == 16)
            m68k_write_memory_16(c.address, c.value);
        else
            m68k_write_memory_32(c.address, c.value);
        EXPECT_EQ(bus_log(), c.calls) << c.width << "-bit write at " << std::hex << c.address;
        // The expected shadow is the pattern with just the listed entries replaced; comparing the
        // whole vector also catches extra stores.
        std::vector<uint16_t> expected = before;
        for (auto [entry, word] : c.shadow)
            expected[entry] = word;
        EXPECT_EQ(shadow, expected) << c.width << "-bit write at " << std::hex << c.address;
        EXPECT_EQ(ram, ram_before) << c.width << "-bit write at " << std::hex << c.address;
    }
}

// After exit_execute even an address that was RAM reads as all ones, and writes go nowhere. The
// fixture's handlers must not be called any more, which the empty log shows.
TEST_F(Memory, DetachedBusIsHarmless)
{
    exit_execute();
    EXPECT_EQ(m68k_read_memory_16(0x100), 0xFFFFu);
    EXPECT_EQ(m68k_read_memory_8(chip_address(AUD0VOL) + 1), 0xFFu);
    m68k_write_memory_32(chip_address(COLOR00), 0x12345678);
    m68k_write_memory_8(0x10, 1);
    EXPECT_TRUE(bus_log().empty());
}

using StopTable = guest_machine;

TEST_F(StopTable, EntersRecordsUpToTheTerminatorAndClearsOldOnes)
{
    // A mark as an earlier table would leave it. Attaching the new table has to wipe it, or runs
    // would stop at an address that is no longer listed.
    stops[0x300] = 9;
    // clang-format off
    const cpu_stop table[] = {
        {0x100, STOP_AT_WAIT_VBL}, {0x200, STOP_AT_DRAW_GROUND}, {0x100, STOP_AT_WAIT_INPUT},
        {0x7FFFF, STOP_AT_DRAW_EXPLOSION}, {0, STOP_AT_END}, {0x400, STOP_AT_DRAW_SIGHTS},
    };
    // clang-format on
    attach(table);
    EXPECT_EQ(stops[0x100], STOP_AT_WAIT_INPUT); // the later record wins
    EXPECT_EQ(stops[0x200], STOP_AT_DRAW_GROUND);
    EXPECT_EQ(stops[0x7FFFF], STOP_AT_DRAW_EXPLOSION);
    EXPECT_EQ(stops[0x300], 0);
    // This record stands behind the terminator, so it must not be entered.
    EXPECT_EQ(stops[0x400], 0);
}

using StopTable = guest_machine;

// 0x80000 is the first address past the 512 KB of RAM, one more than the 0x7FFFF accepted in the
// test above. Entering it would write beyond the stop map, so the start is refused with -1 and one
// error report.
TEST_F(StopTable, RecordOutsideRamFailsTheStart)
{
    const cpu_stop table[] = {{0x100, STOP_AT_WAIT_VBL}, {0x80000, STOP_AT_DRAW_GROUND}, {0, STOP_AT_END}};
    EXPECT_EQ(execute_init((int32_t)ram.size(), ram.data(), stops.data(), shadow.data(), nullptr, nullptr, table),
              -1);
    ASSERT_EQ(capture.reports().size(), 1u);
    EXPECT_EQ(capture.reports()[0].is_error, 1);
    EXPECT_EQ(capture.reports()[0].text, "stop-event at PC=80000 is out of memory=80000\n");
}

using GuestRun = guest_machine;

// A stop is checked after an instruction, not before the first one. Otherwise a run that begins
// where the last one ended would report the same stop again and the guest would never move on.
TEST_F(GuestRun, StartingOnAStopAddressMovesOnToTheNext)
{
    const cpu_stop table[] = {{0x1000, STOP_AT_CLEAR_SCREEN1}, {0x1004, STOP_AT_DRAW_GROUND}, {0, STOP_AT_END}};
    attach(table);
    code(0x1000, {OP_NOP, OP_NOP, OP_NOP, OP_BRA_S_BACK_4});
    boot(0x1000);
    int event = -1;
    int cycles = execute_cpu(0, &event);
    EXPECT_EQ(event, STOP_AT_DRAW_GROUND);
    EXPECT_EQ(m68ki_cpu.pc, 0x1004u);
    // Each NOP takes 4 cycles, so the count also proves that the instruction at the stop address
    // itself has not run yet.
    EXPECT_EQ(cycles, 8); // two NOPs
    // From the stop at 0x1004: NOP, BRA back to 0x1004 (a stop again, but reached anew).
    event = -1;
    execute_cpu(0, &event);
    EXPECT_EQ(event, STOP_AT_DRAW_GROUND);
    EXPECT_EQ(m68ki_cpu.pc, 0x1004u);
    EXPECT_EQ(m68ki_cpu.dar[0], 0u);
}

// The loop has no stop, so the run ends by its instruction count: first the full watch, then the
// traced instructions. The event keeps the caller's 77, because it is written only when a stop is
// reached.
TEST_F(GuestRun, EndlessLoopIsReportedAndTracedAfterTenMillionInstructions)
{
    // ADDQ.L #1,D0 ; BRA.S back: D0 counts every second instruction.
    code(0x1000, {OP_ADDQ_L_1_D0, OP_BRA_S_BACK_4});
    boot(0x1000);
    int event = 77;
    testing::internal::CaptureStderr();
    execute_cpu(0, &event);
    std::string err = testing::internal::GetCapturedStderr();
    const int total = EXECUTE_STUCK_INSTRUCTIONS + EXECUTE_STUCK_TRACE;
    // ADDQ and BRA alternate, so D0 holds half of all the instructions run, the traced ones
    // included.
    EXPECT_EQ(m68ki_cpu.dar[0], (uint32_t)total / 2);
    EXPECT_EQ(m68ki_cpu.pc, 0x1000u); // the last one was a BRA
    EXPECT_EQ(event, 77);
    ASSERT_EQ(capture.reports().size(), 1u);
    EXPECT_EQ(capture.reports()[0].text, "!!! games seems to got stuck in an endless loop, please fix !!!\n");
    // The trace has one line more than EXECUTE_STUCK_TRACE, as i runs up to and including it. It
    // begins at 0x1000 because the watch ends after an even number of instructions, at the top of
    // the loop.
    std::string trace;
    for (int i = 0; i <= EXECUTE_STUCK_TRACE; i++)
        trace += i % 2 ? "program counter at: 001002\n" : "program counter at: 001000\n";
    // Other text may precede the trace on the error stream, so the comparison starts at its first
    // line.
    size_t at = err.find("program counter at:");
    ASSERT_NE(at, std::string::npos) << err;
    EXPECT_EQ(err.substr(at), trace);
}

TEST_F(GuestRun, HaltedCoreIsReportedOnceAndEveryRunReturns)
{
    // MOVE.W D0,(A0) at an odd A0, with an odd address-error vector: a double fault.
    code(0x1000, {0x3080, OP_NOP, OP_BRA_S_BACK_4});
    // Address error is vector 3, whose entry lies at 3 * 4 = 12. The odd handler address in it
    // causes the second fault while the first is being taken.
    poke32(12, 0x3001);
    boot(0x1000);
    m68k_set_reg(M68K_REG_A0, 0x2001);
    int event = 77;
    EXPECT_GT(execute_cpu(0, &event), 0);
    EXPECT_EQ(m68ki_cpu.halted, 1u);
    EXPECT_EQ(event, 77);
    EXPECT_EQ(execute_cpu(0, &event), 0);
    // With the mask at 0 a level 3 interrupt would be admitted, so the 0 returned below is due to
    // the halt and not to the mask.
    m68k_set_reg(M68K_REG_SR, 0x2000);
    EXPECT_EQ(execute_cpu(3, nullptr), 0) << "an interrupt run returns too";
    ASSERT_EQ(capture.reports().size(), 1u);
    EXPECT_EQ(capture.reports()[0].text,
              "The 68000 has halted: an address error while taking an address error (PC=1002)\n");
    // A reset starts it again, and a new halt is reported again.
    boot(0x1000);
    m68k_set_reg(M68K_REG_A0, 0x2001);
    execute_cpu(0, &event);
    EXPECT_EQ(capture.reports().size(), 2u);
}

// The first run uses up the full watch and reports. Later runs of a guest that is still stuck get
// only EXECUTE_STUCK_SLICE instructions, without report or trace, so that a hung guest does not
// cost the full count on every call. Reaching a stop clears the state, and the next hang is
// reported like a first one.
TEST_F(GuestRun, AGuestStillStuckIsNotReportedAgainAndGetsShorterRunsUntilItReachesAStop)
{
    // Spins at 0x1000; the stop at 0x1100 is reached only once D0 is patched.
    const cpu_stop table[] = {{0x1100, STOP_AT_WAIT_VBL}, {0, STOP_AT_END}};
    attach(table);
    code(0x1000, {OP_ADDQ_L_1_D0, OP_BRA_S_BACK_4});
    code(0x1100, {OP_NOP, OP_BRA_S_SELF});
    boot(0x1000);
    int event = 77;
    testing::internal::CaptureStderr();
    execute_cpu(0, &event);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(execute_stuck(), 1);
    ASSERT_EQ(capture.reports().size(), 1u);

    for (int run = 0; run < 3; run++) {
        uint32_t d0 = m68ki_cpu.dar[0];
        testing::internal::CaptureStderr();
        execute_cpu(0, &event);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "no trace again";
        // Half a slice, as only every second instruction is the ADDQ.
        EXPECT_EQ(m68ki_cpu.dar[0] - d0, (uint32_t)EXECUTE_STUCK_SLICE / 2);
        EXPECT_EQ(execute_stuck(), 1);
        EXPECT_EQ(event, 77);
    }
    EXPECT_EQ(capture.reports().size(), 1u) << "reported once";

    // Out of its loop, to the stop: the watch is armed again.
    m68k_set_reg(M68K_REG_PC, 0x10FE);
    // The NOP leads into the stop at 0x1100. Starting on 0x1100 itself would not do, since a run
    // passes over the stop it starts on.
    code(0x10FE, {OP_NOP});
    execute_cpu(0, &event);
    EXPECT_EQ(event, STOP_AT_WAIT_VBL);
    EXPECT_EQ(execute_stuck(), 0);
    m68k_set_reg(M68K_REG_PC, 0x1000);
    testing::internal::CaptureStderr();
    execute_cpu(0, &event);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(capture.reports().size(), 2u);
}

// The run ends, nothing more runs until a reset, and the loop is told.
TEST_F(GuestRun, ProgramCounterLeavingRamEndsTheGuest)
{
    // The two words after the opcode form the target 0x00080000, the first address past RAM.
    code(0x1000, {OP_NOP, OP_JMP_ABS_L, 0x0008, 0x0000});
    boot(0x1000);
    int event = 0;
    EXPECT_GT(execute_cpu(0, &event), 0);
    EXPECT_EQ(execute_failed(), 1);
    ASSERT_EQ(capture.reports().size(), 1u);
    EXPECT_EQ(capture.reports()[0].text, "CPU execution reaches PC=80000 that is out of memory=80000\n");
    EXPECT_EQ(execute_cpu(0, &event), 0);
    EXPECT_EQ(execute_cpu(3, nullptr), 0);
    EXPECT_EQ(capture.reports().size(), 1u) << "reported once";
    // Only the reset clears the failure; the runs above returned 0 cycles without running
    // anything.
    boot(0x1000);
    EXPECT_EQ(execute_failed(), 0);
}

// Level 3 autovector at 0x6C: ADDQ.L #1,D1 ; RTE, under a main program that spins.
class Interrupt : public guest_machine {
protected:
    // Both the handler and the main loop carry a stop, so the tests can tell that an interrupt run
    // passes over them. The level 3 autovector is number 27, and 27 * 4 = 0x6C is where its
    // address is poked.
    void SetUp() override
    {
        guest_machine::SetUp();
        const cpu_stop table[] = {{0x2000, STOP_AT_WAIT_VBL}, {0x1000, STOP_AT_WAIT_VBL}, {0, STOP_AT_END}};
        attach(table);
        poke32(0x6C, 0x2000);
        code(0x2000, {OP_ADDQ_L_1_D1, OP_RTE});
        code(0x1000, {OP_NOP, OP_BRA_S_BACK_4});
        boot(0x1000);
    }
};

TEST_F(Interrupt, RunReturnsWhenTheHandlersRteComesBack)
{
    m68k_set_reg(M68K_REG_SR, 0x2000); // supervisor, mask 0
    int event = 0;
    execute_cpu(0, &event); // NOP, BRA: back at 0x1000
    ASSERT_EQ(m68ki_cpu.pc, 0x1000u);
    // Register 15 of dar is A7. Taking the interrupt pushes a frame and RTE pops it, so the
    // pointer must end where it was.
    uint32_t stack = m68ki_cpu.dar[15];
    int cycles = execute_cpu(3, nullptr);
    EXPECT_EQ(m68ki_cpu.dar[1], 1u); // the handler ran once, its stops not reported
    EXPECT_EQ(m68ki_cpu.pc, 0x1000u);
    EXPECT_EQ(m68ki_cpu.dar[15], stack);
    EXPECT_EQ(m68k_get_reg(M68K_REG_SR) & 0x0700, 0u); // RTE restored the mask
    // ADDQ.L takes 8 cycles and RTE 20, so a larger sum shows that the interrupt's entry is
    // counted too.
    EXPECT_GT(cycles, 8 + 20);                         // entry, ADDQ.L and RTE
}

// The first handler that hangs gets 10000000 instructions and an error report. While the guest
// counts as stuck, the next gets 1000000 and an information line only.
TEST_F(Interrupt, AHandlerThatNeverReturnsIsLeftAfterItsBudgetAndReportedOnce)
{
    code(0x2000, {OP_BRA_S_SELF});
    m68k_set_reg(M68K_REG_SR, 0x2000);
    execute_cpu(3, nullptr);
    EXPECT_EQ(execute_stuck(), 1);
    ASSERT_EQ(capture.reports().size(), 1u);
    const std::string says = "The guest's level 3 interrupt handler (vector 27) did not return within 10000000 "
                             "instructions; it was left at PC=002000\n";
    EXPECT_TRUE(capture.reports()[0].is_error);
    EXPECT_EQ(capture.reports()[0].text, says);
    // Again: on the log only, after a shorter run.
    m68k_set_reg(M68K_REG_PC, 0x1000);
    // The abandoned handler left the mask at 3, which would shut out another level 3 interrupt. PC
    // and SR are both put back so that the next run enters the handler afresh.
    m68k_set_reg(M68K_REG_SR, 0x2000);
    execute_cpu(3, nullptr);
    ASSERT_EQ(capture.reports().size(), 2u);
    EXPECT_FALSE(capture.reports()[1].is_error);
    EXPECT_EQ(capture.reports()[1].text, "The guest's level 3 interrupt handler (vector 27) did not return within "
                                         "1000000 instructions; it was left at PC=002000\n");
    // A handler that returns clears the mark.
    code(0x2000, {OP_ADDQ_L_1_D1, OP_RTE});
    m68k_set_reg(M68K_REG_PC, 0x1000);
    m68k_set_reg(M68K_REG_SR, 0x2000);
    execute_cpu(3, nullptr);
    EXPECT_EQ(execute_stuck(), 0);
    EXPECT_EQ(m68ki_cpu.pc, 0x1000u);
}

TEST_F(Interrupt, NotAdmittedTheGuestRunsOnUntilItIsBack)
{
    // The mask is bits 8 to 10 of SR, so 0x2700 sets it to 7. The handler's ADDQ does not run and
    // D1 stays 0.
    m68k_set_reg(M68K_REG_SR, 0x2700); // mask 7 admits no level 3
    execute_cpu(3, nullptr);
    EXPECT_EQ(m68ki_cpu.dar[1], 0u);
    EXPECT_EQ(m68ki_cpu.pc, 0x1000u); // NOP, BRA
}

} // namespace
