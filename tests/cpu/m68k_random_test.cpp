// Robustness of the 68000 core: random instruction streams over random memory must never
// crash or reach outside the 24-bit bus, and must take every kind of exception.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "libcpu/m68kcpu.h"
#include "support/flat_bus.h"

namespace {

struct xorshift {
    uint64_t s;
    uint64_t next()
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    uint32_t below(uint32_t n) { return uint32_t(next() % n); }
};

// Register values that make division by zero, CHK bounds, shifts and carries likely.
uint32_t interesting(xorshift &rng)
{
    static const uint32_t values[] = {0,      1,      2,       7,          8,           31,
                                      32,     63,     0x7F,    0x80,       0xFF,        0x7FFF,
                                      0x8000, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu};
    return rng.below(3) ? uint32_t(rng.next()) : values[rng.below(sizeof values / sizeof values[0])];
}

// An address: odd one time in eight, so that address errors are common but do not end
// nearly every stream before it has run.
uint32_t address(xorshift &rng)
{
    uint32_t a = interesting(rng);
    return rng.below(8) ? a & ~1u : a | 1u;
}

void scramble_registers(xorshift &rng)
{
    m68k_set_reg(M68K_REG_SR, uint32_t(rng.next()) & 0xA71F);
    m68k_set_reg(M68K_REG_USP, address(rng));
    m68k_set_reg(M68K_REG_SSP, address(rng));
    for (int r = M68K_REG_D0; r <= M68K_REG_D7; ++r)
        m68k_set_reg(m68k_register(r), interesting(rng));
    for (int r = M68K_REG_A0; r <= M68K_REG_A6; ++r)
        m68k_set_reg(m68k_register(r), address(rng));
    m68k_set_reg(M68K_REG_PC, uint32_t(rng.next()) & ~1u);
    m68ki_cpu.stopped = 0;
    m68ki_cpu.halted = 0; // what a reset would do; the stream goes on from new registers
    m68ki_cpu.trace_pending = 0;
}

// A fresh stream: random registers, random code at a random PC, some vectors renewed
// (autovectors 25-27 stay empty so that the fall-back to vector 15 is taken too).
void scramble(xorshift &rng)
{
    uint32_t pc = uint32_t(rng.next()) & ~1u;
    for (uint32_t i = 0; i < 64; i += 2)
        m68k_write_memory_16((pc + i) & 0xFFFFFF, uint32_t(rng.next()) & 0xFFFF);
    for (int i = 0; i < 8; ++i) {
        uint32_t v = 2 + rng.below(254);
        m68k_write_memory_32(v * 4, v >= 25 && v <= 27 ? 0 : address(rng));
    }
    // Opcodes too rare in random words to be met often enough: TRAPV, STOP, RTE, RTR, RESET,
    // TRAP #n.
    static const uint16_t rare[] = {0x4E76, 0x4E72, 0x4E73, 0x4E77, 0x4E70, 0x4E40};
    constexpr uint32_t n_rare = sizeof rare / sizeof rare[0];
    if (rng.below(4) == 0) {
        uint32_t pick = rng.below(n_rare);
        m68k_write_memory_16(pc & 0xFFFFFF, rare[pick] | (pick == n_rare - 1 ? rng.below(16) : 0));
    }
    scramble_registers(rng);
    m68k_set_reg(M68K_REG_PC, pc);
}

TEST(M68kRandom, StreamsStayInsideTheCoreAndTakeEveryException)
{
    const uint64_t instructions = 10000000;
    xorshift rng{0x9E3779B97F4A7C15ull};
    for (uint32_t i = 0; i < FLAT_BUS_SIZE; ++i)
        flat_bus_ram()[i] = uint8_t(rng.next());
    for (uint32_t v = 2; v < 256; ++v)
        m68k_write_memory_32(v * 4, address(rng));
    // Some autovectors empty, so that the fall-back to vector 15 is taken too.
    for (uint32_t v = 25; v <= 27; ++v)
        m68k_write_memory_32(v * 4, 0);

    m68k_init();
    m68k_set_cpu_type(M68K_CPU_TYPE_68000);
    m68k_pulse_reset();
    scramble(rng);

    uint64_t stops = 0, halts = 0, executed = 0;
    int64_t cycles = 0;
    while (executed < instructions) {
        if (rng.below(256) == 0)
            scramble(rng);
        if (rng.below(2048) == 0)
            m68k_set_irq(1 + rng.below(7));
        if (m68ki_cpu.stopped && !m68ki_cpu.trace_pending) { // a traced STOP goes on to its trace
            ++stops;
            ASSERT_EQ(m68k_execute(0), 0) << "a stopped core executes nothing";
            m68k_set_irq(7);
            ASSERT_EQ(m68ki_cpu.stopped, 0u) << "level 7 always wakes the core";
        }
        int c = m68k_execute(0);
        ++executed;
        if (m68ki_cpu.halted) {
            // A double fault (an odd stack or vector 3 while taking an address error).
            ++halts;
            ASSERT_EQ(m68k_execute(0), 0) << "a halted core executes nothing";
            scramble(rng);
            continue;
        }
        ASSERT_GE(c, 4);
        ASSERT_LE(c, 300); // the longest instruction plus interrupt entries
        cycles += c;
        ASSERT_LE(m68ki_cpu.int_mask, 7u);
        ASSERT_LE(m68ki_cpu.s_flag | m68ki_cpu.x_flag | m68ki_cpu.n_flag | m68ki_cpu.z_flag | m68ki_cpu.v_flag |
                      m68ki_cpu.c_flag | m68ki_cpu.t_flag,
                  1u);
    }
    // Every address the core hands out must already be cut to 24 bits, and every value
    // it writes must fit its access.
    EXPECT_EQ(flat_bus_wide_addresses(), 0u);
    EXPECT_EQ(flat_bus_wide_values(), 0u);
    EXPECT_GT(stops, 0u);

    struct expectation {
        uint32_t vector;
        const char *name;
    };
    // clang-format off
    const expectation paths[] = {
        {VEC_ADDRESS_ERROR, "address error"}, {VEC_TRACE, "trace"},
        {VEC_ILLEGAL, "illegal instruction"}, {VEC_ZERO_DIVIDE, "divide by zero"},
        {VEC_CHK, "CHK"}, {VEC_TRAPV, "TRAPV"}, {VEC_PRIVILEGE, "privilege violation"},
        {VEC_LINE_A, "line 1010"}, {VEC_LINE_F, "line 1111"},
        {VEC_UNINITIALISED, "uninitialised interrupt vector"},
    };
    // clang-format on
    for (const auto &p : paths)
        EXPECT_GT(m68k_exception_count[p.vector], 0u) << p.name << " never taken";
    for (uint32_t level = 1; level <= 7; ++level) {
        uint32_t v = VEC_AUTOVECTOR_BASE + level;
        if (v >= 25 && v <= 27)
            continue; // emptied above: they go to vector 15
        EXPECT_GT(m68k_exception_count[v], 0u) << "interrupt level " << level << " never taken";
    }
    for (uint32_t t = 0; t < 16; ++t)
        EXPECT_GT(m68k_exception_count[VEC_TRAP_BASE + t], 0u) << "TRAP #" << t << " never taken";
    EXPECT_GT(halts, 0u);
    std::printf("%llu instructions, %lld cycles, %llu stops, %u address errors, %llu halts\n",
                (unsigned long long)executed, (long long)cycles, (unsigned long long)stops,
                m68k_exception_count[VEC_ADDRESS_ERROR], (unsigned long long)halts);
}

} // namespace
