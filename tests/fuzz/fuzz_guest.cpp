// Fuzz target: guest execution itself on random images: game frames run to
// their stop events, vertical-blank and audio interrupts raised between them,
// over a memory map as large as the 68000's address space. Each input's work is
// bounded by emulated instructions (execute_set_budget), not by time. A core that
// halts (an address error while taking one) ends the input, as it ends the
// guest. A program counter beyond the space ends the program by design (exit):
// linked with --wrap=exit, that exit only ends the input.
#include "fuzz_common.h"
#include "libcpu/m68k.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <csetjmp>

namespace {
jmp_buf run_ended;
bool in_run;
} // namespace

extern "C" [[noreturn]] void __real_exit(int status);
extern "C" [[noreturn]] void __wrap_exit(int status)
{
    if (in_run) {
        in_run = false;
        longjmp(run_ended, 1);
    }
    __real_exit(status);
}

namespace {

enum { SPACE = 0x1000000, STOPS = 16 };
// Instructions an input may run in all: two frames and two interrupts of a busy guest.
constexpr uint64_t BUDGET = 400000;

std::vector<uint8_t> ram(SPACE), stops(SPACE);
std::vector<uint16_t> chip(4096);
const cpu_stop none[] = {{0, CPU_STOP_END}};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quiet_reports();
    execute_init(SPACE, ram.data(), stops.data(), chip.data(), fuzz::no_io_read, fuzz::no_io_write, none);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    // Stop addresses at random even places, each with some event.
    uint32_t placed[STOPS];
    int n_stops = in.ConsumeIntegralInRange<int>(0, STOPS);
    for (int i = 0; i < n_stops; i++) {
        placed[i] = in.ConsumeIntegralInRange<uint32_t>(0, SPACE - 2) & ~1u;
        stops[placed[i]] = in.ConsumeIntegralInRange<uint8_t>(1, 255);
    }
    int runs = in.ConsumeIntegralInRange<int>(1, 2);
    uint8_t irq_levels = in.ConsumeIntegral<uint8_t>();
    std::vector<uint8_t> image = in.ConsumeRemainingBytes<uint8_t>();
    // The image repeats over the first 512 KB (vectors included); the rest of the
    // space repeats it too, so that every jump lands in code of the input.
    fuzz::fill_repeating(ram.data(), 0x80000, image.data(), image.size());
    for (uint32_t at = 0x80000; at < SPACE; at += 0x80000)
        memcpy(&ram[at], ram.data(), 0x80000);

    reset_cpu(); // also forgets a program counter that left the space last time
    if (setjmp(run_ended)) {
        execute_set_budget(UINT64_MAX);
        for (int i = 0; i < n_stops; i++)
            stops[placed[i]] = 0;
        return 0;
    }
    in_run = true;
    execute_set_budget(BUDGET);
    for (int r = 0; r < runs && !m68ki_cpu.halted; r++) {
        int event = -1;
        execute_cpu(0, &event);
        if (m68ki_cpu.halted || execute_failed())
            break; // the guest is over; nothing runs on from a halt or from outside RAM
        if (!execute_stuck() && (event <= 0 || stops[m68ki_cpu.pc] != event))
            abort(); // a run that returned stands on the stop it reports
        int level = (irq_levels >> (r % 4 * 2)) & 3 ? 3 : 4;
        execute_cpu(level, nullptr);
    }
    execute_set_budget(UINT64_MAX);
    in_run = false;
    for (int i = 0; i < n_stops; i++)
        stops[placed[i]] = 0;
    return 0;
}
