// The 68000 core's interface: reset, decoding of invalid opcodes, exceptions, STOP and
// interrupts, trace, address errors and the double-fault halt, 24-bit addressing and
// register access.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "libcpu/m68k.h"
#include "libcpu/m68kcpu.h"
#include "support/flat_bus.h"

namespace {

// Code sits above the 1 KB vector table (256 vectors of 4 bytes, up to 0x400) and below the
// handlers, which start at 0x20000. A PC under 0x20000 therefore means that no exception was
// entered.
constexpr uint32_t code = 0x1000;
constexpr uint32_t stack = 0x8000;
// Vector n leads to its own address, so the PC tells which exception was taken.
constexpr uint32_t handler(uint32_t vector) { return 0x20000 + vector * 16; }

// Every test shares one global core and one RAM, so SetUp has to rebuild both; nothing may depend
// on what an earlier test left behind.
class M68kCore : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::fill(flat_bus_ram(), flat_bus_ram() + FLAT_BUS_SIZE, 0);
        // Vectors 0 and 1 hold the initial supervisor stack pointer and PC. They must be in RAM
        // before m68k_pulse_reset, which loads them.
        m68k_write_memory_32(0, stack);
        m68k_write_memory_32(4, code);
        // Entry v lives at v * 4, so TRAP #0 (vector 32) reads address 0x80 and finds 0x20200.
        for (uint32_t v = 2; v < 256; ++v)
            m68k_write_memory_32(v * 4, handler(v));
        m68k_init();
        m68k_set_cpu_type(M68K_CPU_TYPE_68000);
        m68k_pulse_reset();
        // Restarted last, so that the bus watch starts afresh after the table writes and the
        // reset.
        reset_flat_bus_watch();
    }
    // Writes instruction words one after another: put(code, {0x4E72, 0x2200}) leaves the opcode at
    // 0x1000 and its operand at 0x1002.
    void put(uint32_t address, std::initializer_list<uint16_t> words)
    {
        for (uint16_t w : words) {
            m68k_write_memory_16(address, w);
            address += 2;
        }
    }
    uint32_t word_at(uint32_t a) { return m68k_read_memory_16(a); }
    uint32_t long_at(uint32_t a) { return m68k_read_memory_32(a); }
};

TEST_F(M68kCore, ResetLoadsStackAndPcInSupervisorModeWithMaskSeven)
{
    EXPECT_EQ(m68k_get_reg(M68K_REG_PC), code);
    EXPECT_EQ(m68k_get_reg(M68K_REG_A7), stack);
    EXPECT_EQ(m68k_get_reg(M68K_REG_SSP), stack);
    // 0x2700 is the S bit (0x2000) plus interrupt mask 7 in bits 8 to 10; the trace bit and the
    // condition codes are clear.
    EXPECT_EQ(m68k_get_reg(M68K_REG_SR), 0x2700u);
    EXPECT_EQ(m68ki_cpu.pc, code);
    // dar holds D0 to D7 at 0 to 7 and A0 to A7 at 8 to 15, so index 15 is the active stack
    // pointer.
    EXPECT_EQ(m68ki_cpu.dar[15], stack);
}

// One opcode with the outcome expected of it. pushes_next has no effect when vector is -1, because
// the test returns before it looks at a frame.
struct opcode_case {
    const char *what;
    uint16_t opcode;
    bool user;        // run in user mode
    int vector;       // exception taken, or -1 for none
    bool pushes_next; // the stacked PC is the next instruction (else this one)
};

class M68kOpcodes : public M68kCore, public ::testing::WithParamInterface<opcode_case> {};

TEST_P(M68kOpcodes, ExecuteOrTakeTheRightException)
{
    const opcode_case &c = GetParam();
    // The zero words serve as extension words for opcodes that take an immediate or a
    // displacement.
    put(code, {c.opcode, 0, 0, 0});
    m68k_set_reg(M68K_REG_D0, 0xFFFF8000); // negative for CHK, a dividend for DIVU
    m68k_set_reg(M68K_REG_D1, 0);          // divisor / bound 0
    m68k_set_reg(M68K_REG_A0, 0x4000);
    uint32_t sr = c.user ? 0x0002 : 0x2702; // V set for TRAPV
    // The core is still in supervisor mode here, so this leaves A7 alone. The SR write that
    // follows makes 0x6000 the active stack in the user-mode cases.
    m68k_set_reg(M68K_REG_USP, 0x6000);
    m68k_set_reg(M68K_REG_SR, sr);
    // A budget of 0 still runs one step and returns the cycles it took. The tests in this suite
    // use it to single-step.
    int cycles = m68k_execute(0);
    EXPECT_GE(cycles, 4) << c.what;
    if (c.vector < 0) {
        EXPECT_LT(m68k_get_reg(M68K_REG_PC), 0x20000u) << c.what;
        return;
    }
    EXPECT_EQ(m68k_get_reg(M68K_REG_PC), handler(uint32_t(c.vector))) << c.what;
    EXPECT_EQ(m68k_get_reg(M68K_REG_SR) & 0x2000, 0x2000u) << c.what << ": supervisor mode";
    // The short frame is 6 bytes: the SR word at stack - 6 (0x7FFA) and the PC long at stack - 4
    // (0x7FFC).
    EXPECT_EQ(m68k_get_reg(M68K_REG_A7), stack - 6) << c.what << ": frame on the supervisor stack";
    // Only the system byte is compared, since CHK or a divide can change the condition codes in
    // the low byte before it traps.
    EXPECT_EQ(word_at(stack - 6) & 0xFF00, sr & 0xFF00) << c.what << ": stacked SR";
    uint32_t pushed = long_at(stack - 4);
    if (c.pushes_next)
        EXPECT_GT(pushed, code) << c.what;
    else
        EXPECT_EQ(pushed, code) << c.what;
    // An entry from user mode must switch stacks before it pushes; a frame pushed on the user
    // stack would have moved this to 0x5FFA.
    EXPECT_EQ(m68k_get_reg(M68K_REG_USP), 0x6000u) << c.what;
}

// Illegal, line A, line F and privileged opcodes stack their own address, while traps, CHK and
// division by zero stack the address after them. TRAP #n uses vector 32 + n, so TRAP #15 gives 47.
INSTANTIATE_TEST_SUITE_P(
    Decode, M68kOpcodes,
    ::testing::Values(
        opcode_case{"ILLEGAL", 0x4AFC, false, 4, false}, opcode_case{"RTD (68010)", 0x4E74, false, 4, false},
        opcode_case{"MOVEC (68010)", 0x4E7A, false, 4, false},
        opcode_case{"MOVE CCR,D0 (68010)", 0x42C0, false, 4, false},
        opcode_case{"EXTB.L (68020)", 0x49C0, false, 4, false},
        opcode_case{"LINK.L (68020)", 0x4808, false, 4, false},
        opcode_case{"CHK.L (68020)", 0x4100, false, 4, false}, opcode_case{"CAS (68020)", 0x0AD0, false, 4, false},
        opcode_case{"bit field (68020)", 0xE8C0, false, 4, false},
        opcode_case{"MOVEQ with bit 8 set", 0x7100, false, 4, false},
        opcode_case{"MOVE.B D0,A0", 0x1040, false, 4, false}, opcode_case{"ADDQ.B #8,A0", 0x5008, false, 4, false},
        opcode_case{"CMPI.B #,(d16,PC)", 0x0C3A, false, 4, false}, opcode_case{"TST.B #", 0x4A3C, false, 4, false},
        opcode_case{"ASL D0 memory form", 0xE1C0, false, 4, false},
        opcode_case{"line 1010", 0xA123, false, 10, false}, opcode_case{"line 1111", 0xFFFF, false, 11, false},
        opcode_case{"TRAP #0", 0x4E40, false, 32, true}, opcode_case{"TRAP #15", 0x4E4F, true, 47, true},
        opcode_case{"TRAPV with V set", 0x4E76, true, 7, true},
        opcode_case{"DIVU D1,D0 by zero", 0x80C1, false, 5, true},
        opcode_case{"DIVS D1,D0 by zero", 0x81C1, true, 5, true},
        opcode_case{"CHK D1,D0 negative", 0x4181, false, 6, true},
        opcode_case{"RESET in user mode", 0x4E70, true, 8, false},
        opcode_case{"STOP in user mode", 0x4E72, true, 8, false},
        opcode_case{"RTE in user mode", 0x4E73, true, 8, false},
        opcode_case{"MOVE D0,SR in user mode", 0x46C0, true, 8, false},
        opcode_case{"ORI #,SR in user mode", 0x007C, true, 8, false},
        opcode_case{"ANDI #,SR in user mode", 0x027C, true, 8, false},
        opcode_case{"EORI #,SR in user mode", 0x0A7C, true, 8, false},
        opcode_case{"MOVE A0,USP in user mode", 0x4E60, true, 8, false},
        opcode_case{"MOVE SR,D0 in user mode (allowed on the 68000)", 0x40C0, true, -1, false},
        opcode_case{"ORI #,CCR in user mode", 0x003C, true, -1, false},
        opcode_case{"NOP", 0x4E71, true, -1, false},
        opcode_case{"RESET in supervisor mode", 0x4E70, false, -1, false}));

TEST_F(M68kCore, EveryOpcodeHasAHandler)
{
    // Each opcode, run once from a clean supervisor state, either executes or vectors.
    for (uint32_t op = 0; op < 65536; ++op) {
        // Written anew each round, because an opcode run earlier may have stored over this area.
        put(code, {uint16_t(op), 0, 0, 0, 0, 0});
        // SR goes first: if the previous opcode left the core in user mode, writing A7 before this
        // would set the user stack pointer and not the supervisor one.
        m68k_set_reg(M68K_REG_SR, 0x2700);
        m68k_set_reg(M68K_REG_A7, stack);
        m68k_set_reg(M68K_REG_PC, code);
        m68k_set_reg(M68K_REG_D1, 1);
        // STOP (0x4E72) is among the opcodes tried. Left stopped, the core would return 0 cycles
        // for the next opcode and fail the check below.
        m68ki_cpu.stopped = 0;
        ASSERT_GE(m68k_execute(0), 4) << std::hex << op;
    }
}

TEST_F(M68kCore, StopWaitsForAnAdmittedInterrupt)
{
    // 0x2200 keeps supervisor mode and sets mask 2, so level 3 is the lowest that can wake the
    // core.
    put(code, {0x4E72, 0x2200, 0x4E71}); // STOP #$2200; NOP
    EXPECT_EQ(m68k_execute(0), 4);
    EXPECT_EQ(m68ki_cpu.stopped, 1u);
    EXPECT_EQ(m68k_get_reg(M68K_REG_PC), code + 4);
    EXPECT_EQ(m68k_execute(0), 0) << "stopped: nothing executes";
    m68k_set_irq(2);
    EXPECT_EQ(m68ki_cpu.stopped, 1u) << "level 2 is masked by mask 2";
    EXPECT_EQ(m68k_execute(0), 0);

    // Level n uses autovector 24 + n, hence 27 for level 3.
    put(handler(27), {0x4E71, 0x4E71});
    // The interrupt is entered inside this call, so PC, SR and frame can be checked before the
    // next m68k_execute. Only its 44 cycles are left for that step to report.
    m68k_set_irq(3);
    EXPECT_EQ(m68ki_cpu.stopped, 0u);
    EXPECT_EQ(m68k_get_reg(M68K_REG_PC), handler(27));
    // Entry raises the mask to the level taken, from 2 to 3, while the stacked SR keeps the old 2.
    EXPECT_EQ(m68k_get_reg(M68K_REG_SR), 0x2300u);
    EXPECT_EQ(m68k_get_reg(M68K_REG_A7), stack - 6);
    EXPECT_EQ(word_at(stack - 6), 0x2200u);
    EXPECT_EQ(long_at(stack - 4), code + 4);
    EXPECT_EQ(m68k_execute(0), 4 + 44) << "the NOP plus the interrupt entry";
    EXPECT_EQ(m68k_execute(0), 4) << "entry cycles are reported once";
}

TEST_F(M68kCore, InterruptReturnsThroughRte)
{
    // The reset leaves mask 7, which would hold back level 4; this MOVE lowers it to 0.
    put(code, {0x46FC, 0x2000, 0x4E71, 0x4E71}); // MOVE #$2000,SR; NOP; NOP
    put(handler(28), {0x4E73});                  // RTE
    m68k_execute(0);
    uint32_t save_pc = m68k_get_reg(M68K_REG_PC);
    m68k_set_irq(4);
    EXPECT_EQ(m68k_get_reg(M68K_REG_PC), handler(28));
    // RTE takes 20 cycles and the entry still owes 44, so the step reports 64.
    EXPECT_EQ(m68k_execute(0), 20 + 44);
    EXPECT_EQ(m68k_get_reg(M68K_REG_PC), save_pc);
    EXPECT_EQ(m68k_get_reg(M68K_REG_SR), 0x2000u);
    EXPECT_EQ(m68k_get_reg(M68K_REG_A7), stack);
}

TEST_F(M68kCore, InterruptFromUserModeUsesTheSupervisorStack)
{
    // With S clear, A7 names the user stack pointer, so the next write must come after this one.
    m68k_set_reg(M68K_REG_SR, 0x0000);
    m68k_set_reg(M68K_REG_A7, 0x6000);
    EXPECT_EQ(m68k_get_reg(M68K_REG_USP), 0x6000u);
    m68k_set_irq(1);
    EXPECT_EQ(m68k_get_reg(M68K_REG_A7), stack - 6);
    EXPECT_EQ(m68k_get_reg(M68K_REG_USP), 0x6000u);
    EXPECT_EQ(m68k_get_reg(M68K_REG_SR), 0x2100u);
    EXPECT_EQ(m68k_get_reg(M68K_REG_PC), handler(25));
}

TEST_F(M68kCore, LevelSevenIsTakenEvenUnderMaskSeven)
{
    // A level must exceed the mask to be admitted, which none can at mask 7; level 7 is the
    // non-maskable exception to that.
    m68k_set_irq(6);
    EXPECT_EQ(m68k_get_reg(M68K_REG_PC), code) << "level 6 is masked";
    m68k_set_irq(7);
    EXPECT_EQ(m68k_get_reg(M68K_REG_PC), handler(31));
    EXPECT_EQ(m68k_get_reg(M68K_REG_SR), 0x2700u);
}

TEST_F(M68kCore, EmptyAutovectorFallsBackToVectorFifteen)
{
    // 0x6C is 27 * 4. Only the handler address falls back to vector 15; the mask still rises to
    // the level of the interrupt, 3.
    m68k_write_memory_32(0x6C, 0); // level 3
    m68k_set_reg(M68K_REG_SR, 0x2000);
    m68k_set_irq(3);
    EXPECT_EQ(m68k_get_reg(M68K_REG_PC), handler(15));
    EXPECT_EQ(m68k_get_reg(M68K_REG_SR), 0x2300u);
}

TEST_F(M68kCore, AddressesAreCutTo24Bits)
{
    // Masking with 0xFFFFFF turns 0xFF003000 into 0x003000 and 0xAB002000 into 0x002000, where the
    // data and the NOP are placed.
    put(code, {0x2039, 0xFF00, 0x3000,   // MOVE.L $FF003000,D0
               0x4EF9, 0xAB00, 0x2000}); // JMP $AB002000
    m68k_write_memory_32(0x3000, 0x12345678);
    put(0x2000, {0x4E71});
    m68k_execute(0);
    EXPECT_EQ(m68k_get_reg(M68K_REG_D0), 0x12345678u);
    m68k_execute(0);
    EXPECT_EQ(m68k_get_reg(M68K_REG_PC), 0xAB002000u) << "the PC keeps its upper bits";
    // Cleared here so that the highest address seen belongs to the fetch through the PC with its
    // upper bits set.
    reset_flat_bus_watch();
    EXPECT_EQ(m68k_execute(0), 4) << "and fetches from the masked address";
    EXPECT_LT(flat_bus_highest_address(), FLAT_BUS_SIZE);
}

TEST_F(M68kCore, StackPointersFollowTheSupervisorBit)
{
    m68k_set_reg(M68K_REG_USP, 0x1111);
    // S is set after reset, so this write shows in A7 at once, while the USP write before it does
    // not.
    m68k_set_reg(M68K_REG_SSP, 0x2222);
    EXPECT_EQ(m68k_get_reg(M68K_REG_A7), 0x2222u);
    m68k_set_reg(M68K_REG_SR, 0x0000);
    EXPECT_EQ(m68k_get_reg(M68K_REG_A7), 0x1111u);
    EXPECT_EQ(m68k_get_reg(M68K_REG_SSP), 0x2222u);
    m68k_set_reg(M68K_REG_A7, 0x3333);
    EXPECT_EQ(m68k_get_reg(M68K_REG_USP), 0x3333u);
    m68k_set_reg(M68K_REG_SR, 0x2000);
    EXPECT_EQ(m68k_get_reg(M68K_REG_A7), 0x2222u);
    EXPECT_EQ(m68k_get_reg(M68K_REG_USP), 0x3333u);
    EXPECT_EQ(m68k_get_reg(M68K_REG_SR), 0x2000u);
}

TEST_F(M68kCore, RegisterRecordIsWhatTheHostSees)
{
    // Written straight into the record, past m68k_set_reg, to show that the core works on these
    // fields and keeps no separate copy.
    m68ki_cpu.dar[3] = 5;
    m68ki_cpu.dar[8 + 2] = 0x4000;
    put(code, {0xD6BC, 0, 7, 0x2480}); // ADD.L #7,D3; MOVE.L D0,(A2)
    m68k_set_reg(M68K_REG_D0, 0xCAFEF00D);
    m68k_execute(0);
    EXPECT_EQ(m68ki_cpu.dar[3], 12u);
    // ADD.L with a long immediate is 6 bytes, so the MOVE.L starts here.
    m68ki_cpu.pc = code + 6;
    m68k_execute(0);
    EXPECT_EQ(long_at(0x4000), 0xCAFEF00Du);
    EXPECT_EQ(m68ki_cpu.pc, code + 8);
}

// ---------------------------------------------------------------------------------------
// Trace: with T set at the start of an instruction, vector 9 is taken after it, before
// the next instruction (at the start of the next step).

constexpr uint16_t OP_NOP = 0x4E71;

TEST_F(M68kCore, TraceFollowsEachTracedInstruction)
{
    put(code, {OP_NOP, OP_NOP});
    put(handler(9), {OP_NOP});
    // 0xA700 is T (0x8000), S (0x2000) and mask 7.
    m68k_set_reg(M68K_REG_SR, 0xA700);
    EXPECT_EQ(m68k_execute(0), 4);
    EXPECT_EQ(m68k_get_reg(M68K_REG_PC), code + 2) << "the traced NOP itself runs as usual";
    EXPECT_EQ(m68k_execute(0), 34 + 4) << "the trace entry, then the handler's first instruction";
    EXPECT_EQ(m68k_get_reg(M68K_REG_PC), handler(9) + 2);
    EXPECT_EQ(m68k_get_reg(M68K_REG_SR), 0x2700u) << "T is clear in the handler";
    // The stacked SR still has T set, so an RTE from the handler would resume tracing.
    EXPECT_EQ(word_at(stack - 6), 0xA700u);
    EXPECT_EQ(long_at(stack - 4), code + 2);
    // An exact count of 1 relies on SetUp having brought the counters back to zero.
    EXPECT_EQ(m68k_exception_count[9], 1u);
}

TEST_F(M68kCore, TraceOfATrappingInstructionComesAfterTheTrap)
{
    put(code, {0x4E40}); // TRAP #0
    put(handler(9), {OP_NOP});
    put(handler(32), {OP_NOP});
    m68k_set_reg(M68K_REG_SR, 0xA700);
    // The trap entry alone. The trace is pending by now, but its 34 cycles belong to the next
    // step.
    EXPECT_EQ(m68k_execute(0), 34);
    EXPECT_EQ(m68k_get_reg(M68K_REG_PC), handler(32));
    EXPECT_EQ(m68k_execute(0), 34 + 4) << "the trace is taken before the trap handler runs";
    EXPECT_EQ(m68k_get_reg(M68K_REG_PC), handler(9) + 2);
    // Trace frame on top (returning into the trap handler), the trap's frame below it.
    EXPECT_EQ(m68k_get_reg(M68K_REG_A7), stack - 12);
    // T is already clear here because the trap entry cleared it; the SR from before the trap is in
    // the lower frame.
    EXPECT_EQ(word_at(stack - 12), 0x2700u);
    EXPECT_EQ(long_at(stack - 10), handler(32));
    EXPECT_EQ(word_at(stack - 6), 0xA700u);
    EXPECT_EQ(long_at(stack - 4), code + 2);
}

TEST_F(M68kCore, InstructionsThatNeverRunAreNotTraced)
{
    struct untraced_case {
        const char *what;
        uint16_t op;
        uint32_t sr;     // T set, in supervisor or user mode
        uint32_t a0;     // the operand address of the MOVE
        uint32_t vector; // the exception that takes the place of the instruction
        int cycles;      // of that exception
    };
    // clang-format off
    const untraced_case cases[] = {
        {"ILLEGAL", 0x4AFC, 0xA700, 0, 4, 34},
        {"line A", 0xA000, 0xA700, 0, 10, 34},
        {"line F", 0xF000, 0xA700, 0, 11, 34},
        {"RTE in user mode: privilege violation", 0x4E73, 0x8700, 0, 8, 34},
        {"MOVE.W D0,(A0) to an odd address: address error", 0x3080, 0xA700, 0x3001, 3, 58},
    };
    // clang-format on
    for (const untraced_case &c : cases) {
        // The framework calls SetUp once per test, not per case. Without this call the stack, RAM
        // and exception counts would carry over from the previous case.
        SetUp();
        put(code, {c.op});
        put(handler(c.vector), {OP_NOP});
        m68k_set_reg(M68K_REG_A0, c.a0);
        m68k_set_reg(M68K_REG_SR, c.sr);
        EXPECT_EQ(m68k_execute(0), c.cycles) << c.what;
        EXPECT_EQ(m68k_get_reg(M68K_REG_PC), handler(c.vector)) << c.what;
        // A trace left pending would make this step 34 + 4 cycles and end in handler 9.
        EXPECT_EQ(m68k_execute(0), 4) << c.what << ": straight into the handler, no trace after it";
        EXPECT_EQ(m68k_get_reg(M68K_REG_PC), handler(c.vector) + 2) << c.what;
        EXPECT_EQ(m68k_exception_count[9], 0u) << c.what;
    }
}

TEST_F(M68kCore, TracedStopIsLeftForTheTrace)
{
    put(code, {0x4E72, 0x2000}); // STOP #$2000 (clears T; the trace was decided before)
    put(handler(9), {OP_NOP});
    m68k_set_reg(M68K_REG_SR, 0xA700);
    EXPECT_EQ(m68k_execute(0), 4);
    EXPECT_EQ(m68ki_cpu.stopped, 1u);
    // Without the pending trace a stopped core would return 0 here.
    EXPECT_EQ(m68k_execute(0), 34 + 4) << "the trace ends the stop at once";
    EXPECT_EQ(m68ki_cpu.stopped, 0u);
    EXPECT_EQ(m68k_get_reg(M68K_REG_PC), handler(9) + 2);
    EXPECT_EQ(word_at(stack - 6), 0x2000u) << "the SR that STOP loaded";
    EXPECT_EQ(long_at(stack - 4), code + 4);
}

TEST_F(M68kCore, PendingTraceIsTakenBeforeAnInterrupt)
{
    put(code, {OP_NOP, OP_NOP});
    put(handler(27), {OP_NOP});
    // With mask 0 level 3 is admitted, so both the trace and the interrupt are due when
    // m68k_set_irq is called.
    m68k_set_reg(M68K_REG_SR, 0xA000); // mask 0
    m68k_execute(0);
    m68k_set_irq(3);
    // The trace is processed first, then the interrupt enters before the trace handler's
    // first instruction: the interrupt handler runs, returning into the trace handler.
    EXPECT_EQ(m68k_get_reg(M68K_REG_PC), handler(27));
    EXPECT_EQ(m68k_get_reg(M68K_REG_A7), stack - 12);
    EXPECT_EQ(word_at(stack - 12), 0x2000u) << "the trace handler's SR";
    EXPECT_EQ(long_at(stack - 10), handler(9));
    EXPECT_EQ(word_at(stack - 6), 0xA000u);
    EXPECT_EQ(long_at(stack - 4), code + 2);
    // 82 cycles in all: neither entry was reported when it happened, so both fall to this step.
    EXPECT_EQ(m68k_execute(0), 34 + 44 + 4) << "both entries and the interrupt handler's NOP";
    EXPECT_EQ(m68k_get_reg(M68K_REG_SR), 0x2300u);
}

TEST_F(M68kCore, InterruptWakingStopOwesItsEntryCyclesToTheNextStep)
{
    put(code, {0x4E72, 0x2000}); // STOP #$2000
    put(handler(28), {0x4E73});  // RTE
    EXPECT_EQ(m68k_execute(0), 4);
    EXPECT_EQ(m68k_execute(0), 0);
    m68k_set_irq(4);
    EXPECT_EQ(m68ki_cpu.stopped, 0u);
    EXPECT_EQ(m68k_execute(0), 44 + 20) << "the entry and the handler's RTE";
    // The frame held the address after the 4-byte STOP, so RTE resumes there.
    EXPECT_EQ(m68k_get_reg(M68K_REG_PC), code + 4) << "on past the STOP";
    EXPECT_EQ(m68ki_cpu.stopped, 0u) << "the RTE does not stop again";
}

// ---------------------------------------------------------------------------------------
// Address errors: the 14-byte frame, and the halt when one happens while taking another.

TEST_F(M68kCore, OddWordWriteTakesTheAddressErrorWithItsFrame)
{
    put(code, {0x3080, OP_NOP}); // MOVE.W D0,(A0)
    put(handler(3), {OP_NOP});
    m68k_set_reg(M68K_REG_A0, 0x4001);
    m68k_set_reg(M68K_REG_D0, 0x1234);
    // Z is set beforehand so that the stacked SR shows whether MOVE updated the flags: 0x1234 is
    // neither zero nor negative, which turns 0x2704 into 0x2700.
    m68k_set_reg(M68K_REG_SR, 0x2704);
    EXPECT_EQ(m68k_execute(0), 58);
    EXPECT_EQ(m68k_get_reg(M68K_REG_PC), handler(3));
    EXPECT_EQ(m68k_get_reg(M68K_REG_A7), stack - 14);
    // The low five bits describe the access: bit 4 clear for a write and function code 5 for
    // supervisor data, giving 0x3085.
    EXPECT_EQ(word_at(stack - 14), 0x3080u | 0x05) << "opcode bits, write, supervisor data";
    EXPECT_EQ(long_at(stack - 12), 0x4001u);
    EXPECT_EQ(word_at(stack - 8), 0x3080u) << "instruction register";
    EXPECT_EQ(word_at(stack - 6), 0x2700u) << "the SR with MOVE's flags already set";
    EXPECT_EQ(long_at(stack - 4), code + 4);
    EXPECT_EQ(word_at(0x4000), 0u) << "nothing written";
    EXPECT_EQ(m68k_exception_count[3], 1u);
}

TEST_F(M68kCore, JumpToAnOddAddressFaultsAtTheTarget)
{
    put(code, {0x4ED0}); // JMP (A0)
    m68k_set_reg(M68K_REG_A0, 0x5003);
    m68k_set_reg(M68K_REG_SR, 0x0000); // user mode
    m68k_set_reg(M68K_REG_USP, 0x6000);
    EXPECT_EQ(m68k_execute(0), 58);
    EXPECT_EQ(m68k_get_reg(M68K_REG_PC), handler(3));
    // The opcode 0x4ED0 without its low five bits is 0x4EC0. Bit 4 marks a read and function code
    // 2 user program, giving 0x4ED2.
    EXPECT_EQ(word_at(stack - 14), 0x4EC0u | 0x10 | 0x02) << "read, user program";
    EXPECT_EQ(long_at(stack - 12), 0x5003u);
    EXPECT_EQ(long_at(stack - 4), code + 2);
    EXPECT_EQ(m68k_get_reg(M68K_REG_USP), 0x6000u);
}

TEST_F(M68kCore, OddTrapVectorIsAnAddressErrorNotAHalt)
{
    put(code, {0x4E41}); // TRAP #1
    // The trap's own entry is complete before the fetch from 0x7001 faults, so this counts as a
    // first address error and not a double one.
    m68k_write_memory_32(33 * 4, 0x7001);
    m68k_execute(0);
    EXPECT_EQ(m68ki_cpu.halted, 0u);
    EXPECT_EQ(m68k_get_reg(M68K_REG_PC), handler(3));
}

struct halt_case {
    const char *what;
    uint32_t ssp;
    uint32_t vector3;
};

class M68kHalt : public M68kCore, public ::testing::WithParamInterface<halt_case> {};

TEST_P(M68kHalt, DoubleAddressErrorHalts)
{
    const halt_case &c = GetParam();
    put(code, {0x3080, OP_NOP}); // MOVE.W D0,(A0) with A0 odd
    // Address 12 is the entry of vector 3, the address error itself.
    m68k_write_memory_32(12, c.vector3);
    m68k_set_reg(M68K_REG_A0, 0x4001);
    // In supervisor mode this is the stack that the frame goes to, so an odd value makes the
    // pushes fault as well.
    m68k_set_reg(M68K_REG_A7, c.ssp);
    m68k_execute(0);
    EXPECT_EQ(m68ki_cpu.halted, 1u) << c.what;
    // The PC at the halt is not checked against a fixed value, only that it no longer moves.
    uint32_t pc = m68k_get_reg(M68K_REG_PC);
    EXPECT_EQ(m68k_execute(0), 0) << c.what << ": a halted core executes nothing";
    m68k_set_irq(7);
    EXPECT_EQ(m68k_execute(0), 0) << c.what << ": not even an interrupt wakes it";
    EXPECT_EQ(m68k_get_reg(M68K_REG_PC), pc) << c.what;
    m68k_pulse_reset();
    EXPECT_EQ(m68ki_cpu.halted, 0u) << c.what << ": only a reset";
    // A0 keeps 0x4001 through the reset, while PC and stack pointer are reloaded from addresses 0
    // and 4, so the same MOVE faults again.
    EXPECT_EQ(m68k_execute(0), 58) << c.what << ": and the same fault again";
}

// The second fault comes from either half of the entry: pushing the frame at 0x8001, or going to a
// handler at 0x7001.
INSTANTIATE_TEST_SUITE_P(AddressError, M68kHalt,
                         ::testing::Values(halt_case{"odd supervisor stack", stack + 1, handler(3)},
                                           halt_case{"odd address-error vector", stack, 0x7001}));

} // namespace
