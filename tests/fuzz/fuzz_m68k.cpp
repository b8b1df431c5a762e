// Fuzz target: the 68000 core over random registers, instruction streams and memory.
#include "fuzz_common.h"
#include "libcpu/m68k.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace {

// Chip-register reads answer with input bytes, so both bus sides are random.
const uint8_t *io_bytes;
size_t io_size, io_pos;

// Ignores the address and hands out big-endian words, wrapping at the end: three bytes A B C give
// AB, CA, BC. Below two bytes it answers all ones, which also keeps the modulo from dividing by
// zero.
uint16_t io_read(uint32_t)
{
    if (io_size < 2)
        return 0xFFFF;
    uint16_t v = (uint16_t)(io_bytes[io_pos % io_size] << 8 | io_bytes[(io_pos + 1) % io_size]);
    io_pos += 2;
    return v;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quiet_reports();
    fuzz::attach_bus(io_read);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    uint32_t regs[16];
    for (uint32_t &r : regs)
        r = in.ConsumeIntegral<uint32_t>();
    uint32_t pc = in.ConsumeIntegral<uint32_t>();
    uint16_t sr = in.ConsumeIntegral<uint16_t>();
    uint32_t usp = in.ConsumeIntegral<uint32_t>();
    int steps = in.ConsumeIntegralInRange<int>(1, 4000);
    // May be at or past the step count, as with 100 steps and 250 here; that run gets no
    // interrupt.
    int irq_at = in.ConsumeIntegralInRange<int>(0, 4000);
    unsigned irq_level = in.ConsumeIntegralInRange<unsigned>(1, 7);
    std::vector<uint8_t> io = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 64));
    std::vector<uint8_t> code = in.ConsumeRemainingBytes<uint8_t>();

    // The stream lies at the program counter and repeats over all of RAM, vectors included.
    fuzz::guest_bus &b = fuzz::bus();
    fuzz::fill_repeating(b.ram.data(), fuzz::RAM, code.data(), code.size());
    // Wrapped into RAM and made even, as the 68000 fetches whole words: pc 0x123457 gives 0x23456.
    uint32_t start = pc % fuzz::RAM & ~1u;
    for (size_t i = 0; i < code.size() && start + i < fuzz::RAM; i++)
        b.ram[start + i] = code[i];
    io_bytes = io.data();
    io_size = io.size();
    io_pos = 0;

    m68k_pulse_reset();
    // SR comes after the reset, which would overwrite it, and before the registers, because its
    // supervisor bit decides which stack pointer A7 means.
    m68k_set_reg(M68K_REG_SR, sr);
    m68k_set_reg(M68K_REG_USP, usp);
    // The cast relies on the first sixteen register numbers being D0 to D7, then A0 to A7.
    for (int r = 0; r < 16; r++)
        m68k_set_reg((m68k_register)r, regs[r]);
    m68k_set_reg(M68K_REG_PC, (pc & 0xFFFFFF) & ~1u);

    for (int i = 0; i < steps; i++) {
        if (i == irq_at)
            m68k_set_irq(irq_level);
        // A budget of zero cycles still runs one instruction, so the checks below apply to single
        // instructions and the interrupt is raised on an instruction boundary.
        int cycles = m68k_execute(0);
        if (cycles < 0 || cycles > 1000) {
            fprintf(stderr, "one instruction took %d cycles\n", cycles);
            abort();
        }
        if (m68ki_cpu.int_mask > 7) {
            fprintf(stderr, "interrupt mask %u\n", m68ki_cpu.int_mask);
            abort();
        }
    }
    return 0;
}
