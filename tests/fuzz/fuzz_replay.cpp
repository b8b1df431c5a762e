// Fuzz target: input recordings of any content and size, read into a running machine
// and, when taken, played on for a few passes of the loop's clock.
#include "fuzz_common.h"
#include "../savestate/machine.h"

#include "libcpu/m68k.h"
#include "vantor/replay.h"

namespace {

// What a refused recording must leave as it was.
struct snapshot {
    std::vector<uint8_t> ram, chips;
    m68ki_cpu_core cpu;
    void take()
    {
        ram.assign(memory, memory + MEMORY_SIZE);
        chips.assign((uint8_t *)chipreg, (uint8_t *)(chipreg + CHIPREG_ENTRIES));
        cpu = m68ki_cpu;
    }
    bool same() const
    {
        return memcmp(ram.data(), memory, MEMORY_SIZE) == 0 && memcmp(chips.data(), chipreg, chips.size()) == 0 &&
               memcmp(&cpu, &m68ki_cpu, sizeof cpu) == 0;
    }
};

snapshot before;
uint32_t clock_ms;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    machine::boot();
    fuzz::quiet_reports();
    for (int k = 0; k < 30; k++)
        machine::pass();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    before.take();
    if (replay_open_bytes(data, size, "fuzz.v2rec") != 0) {
        if (!before.same())
            abort(); // a refused recording changed the running game
        return 0;
    }
    // Taken: the replay runs on for a few passes (at most 4 blanks each), then ends.
    for (int k = 0; k < 8 && replay_playing(); k++) {
        clock_ms += 80;
        replay_advance(clock_ms);
    }
    replay_stop("fuzz");
    return 0;
}
