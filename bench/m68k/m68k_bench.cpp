// m68k-bench: single-steps the 68000 core through the benchmark workload, the way the
// host's guest loop does (one instruction per call, then a stop-byte test), and reports speed.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "libcpu/m68k.h"

namespace {

constexpr uint32_t ram_size = 0x80000;
uint8_t ram[ram_size];

constexpr uint32_t load_address = 0x1000;
constexpr uint32_t expected_checksum = 0xF92B1970;

// Big-endian, as the 68000 stores words. There is no bounds check here, so callers must make sure
// that a + 1 is still inside RAM.
inline uint32_t load16(uint32_t a) { return (uint32_t(ram[a]) << 8) | ram[a + 1]; }

} // namespace

// 512 KB of RAM at 0; everything beyond reads 0 and ignores writes.
unsigned int m68k_read_memory_8(unsigned int a) { return a < ram_size ? ram[a] : 0; }
// The limit is written as ram_size - 2 because a test on a + 1 would wrap to 0 for address
// 0xFFFFFFFF and let it through.
unsigned int m68k_read_memory_16(unsigned int a) { return a <= ram_size - 2 ? load16(a) : 0; }
unsigned int m68k_read_memory_32(unsigned int a)
{
    return a <= ram_size - 4 ? (load16(a) << 16) | load16(a + 2) : 0;
}
void m68k_write_memory_8(unsigned int a, unsigned int v)
{
    if (a < ram_size)
        ram[a] = uint8_t(v);
}
void m68k_write_memory_16(unsigned int a, unsigned int v)
{
    if (a <= ram_size - 2) {
        ram[a] = uint8_t(v >> 8);
        ram[a + 1] = uint8_t(v);
    }
}
// A longword that would straddle the end of RAM is dropped whole: 0x7FFFC is the last address that
// stores anything.
void m68k_write_memory_32(unsigned int a, unsigned int v)
{
    if (a <= ram_size - 4) {
        ram[a] = uint8_t(v >> 24);
        ram[a + 1] = uint8_t(v >> 16);
        ram[a + 2] = uint8_t(v >> 8);
        ram[a + 3] = uint8_t(v);
    }
}

int main(int argc, char **argv)
{
    bool help = argc == 2 && !std::strcmp(argv[1], "--help");
    // --help also starts with a dash, so it lands here too; the help flag then picks stdout and
    // exit status 0 instead of stderr and 2.
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
        std::fprintf(help ? stdout : stderr,
                     "usage: m68k-bench [FILE]\nRuns the workload FILE (loaded at 0x%x) to its STOP #$2700;\n"
                     "without FILE the repository's %s.\n",
                     load_address, VANTOR_M68K_WORKLOAD);
        return help ? 0 : 2;
    }
    const char *path = argc == 2 ? argv[1] : VANTOR_M68K_WORKLOAD;
    FILE *f = std::fopen(path, "rb");
    if (!f) {
        std::fprintf(stderr, "m68k-bench: cannot open workload %s\n", path);
        return 1;
    }
    // Leaves the top 256 bytes of RAM free: at most 0x7EF00 bytes are read, ending at 0x7FEFF,
    // below the initial stack pointer and the checksum longword.
    size_t n = std::fread(ram + load_address, 1, ram_size - load_address - 0x100, f);
    // One more read tells a file that exactly fills the space, which is accepted, from a longer
    // one.
    bool too_big = std::fgetc(f) != EOF;
    std::fclose(f);
    if (n == 0 || too_big) {
        std::fprintf(stderr, "m68k-bench: workload %s is %s\n", path, n ? "too large for 512 KB" : "empty");
        return 1;
    }
    // Longwords 0 and 4 are the stack pointer and PC that the 68000 fetches at reset, so they must
    // be in place before m68k_pulse_reset. The stack grows down from 0x7FFF0 and so stays clear of
    // the checksum at 0x7FFF8.
    m68k_write_memory_32(0, 0x0007FFF0);
    m68k_write_memory_32(4, load_address);
    // The remaining vectors, up to 0x3FC, all lead to the workload's second longword, so any
    // exception continues there.
    for (uint32_t v = 8; v < 0x400; v += 4)
        m68k_write_memory_32(v, load_address + 4);

    // The host's stop-event table: one byte per RAM address, all zero here.
    std::vector<uint8_t> stop_event(ram_size, 0);

    m68k_init();
    m68k_set_cpu_type(M68K_CPU_TYPE_68000);
    m68k_pulse_reset();

    uint64_t instructions = 0, cycles = 0, stops = 0;
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        cycles += uint32_t(m68k_execute(0));
        ++instructions;
        uint32_t pc = m68ki_cpu.pc;
        // This test must come before the table lookup, which has only ram_size entries.
        if (pc >= ram_size) {
            std::fprintf(stderr, "m68k-bench: PC=%x left RAM after %llu instructions\n", pc,
                         (unsigned long long)instructions);
            return 1;
        }
        if (stop_event[pc])
            ++stops;
        if (m68ki_cpu.stopped)
            break;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    uint32_t checksum = m68k_read_memory_32(0x7FFF8);
    std::printf("instructions: %llu, cycles: %llu, seconds: %.3f, MIPS: %.1f, checksum: 0x%08X\n",
                (unsigned long long)instructions, (unsigned long long)cycles, seconds,
                double(instructions) / seconds / 1e6, checksum);
    if (stops)
        std::printf("unexpected stop events: %llu\n", (unsigned long long)stops);
    // The speed line is already printed by now, so a mismatch still shows its figures. A workload
    // given as FILE has to leave this same checksum to exit with 0.
    if (checksum != expected_checksum) {
        std::fprintf(stderr, "m68k-bench: checksum 0x%08X, expected 0x%08X\n", checksum, expected_checksum);
        return 1;
    }
    return 0;
}
