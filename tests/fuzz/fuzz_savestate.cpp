// Fuzz target: save-state files and snapshots of any content and size, read into a running
// machine. A state that is taken runs on for three loop passes, bounded by emulated
// instructions.
#include "fuzz_common.h"
#include "../savestate/machine.h"

#include "libcpu/m68k.h"

namespace {

// What a refused state must leave as it was.
struct snapshot {
    std::vector<uint8_t> ram, chips, picture;
    m68ki_cpu_core cpu;
    void take()
    {
        ram.assign(memory, memory + MEMORY_SIZE);
        chips.assign((uint8_t *)chipreg, (uint8_t *)(chipreg + CHIPREG_ENTRIES));
        picture.assign(image, image + (size_t)IMAGE_WIDTH * IMAGE_HEIGHT * 3);
        cpu = m68ki_cpu;
    }
    bool same() const
    {
        return memcmp(ram.data(), memory, MEMORY_SIZE) == 0 && memcmp(chips.data(), chipreg, chips.size()) == 0 &&
               memcmp(picture.data(), image, picture.size()) == 0 && memcmp(&cpu, &m68ki_cpu, sizeof cpu) == 0;
    }
};

snapshot before;
std::vector<uint8_t> start; // the running game the inputs land in
// Three loop passes of the demo take some 60000 instructions; a guest that never ends
// its frame is cut there instead of at the endless-loop watch's 10 million.
constexpr uint64_t BUDGET = 1000000;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    machine::boot();
    fuzz::quiet_reports();
    // A few frames in: a running game for the states to land in.
    for (int k = 0; k < 30; k++)
        machine::pass();
    savestate_snapshot(start);
    return 0;
}

// Each way in: a state file's bytes, and a snapshot's (what rewind and recordings take).
int (*const readers[])(const uint8_t *, size_t, const char *) = {savestate_apply, savestate_apply_snapshot};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    for (auto read : readers) {
        before.take();
        int result = read(data, size, "fuzz.v2state");
        if (result != SAVESTATE_OK) {
            if (!before.same())
                abort(); // a refused state changed the running game
            continue;
        }
        // Taken: the machine must run on from it, for three passes of at most BUDGET
        // emulated instructions in all (a random RAM section runs into no frame end).
        execute_set_budget(BUDGET);
        for (int k = 0; k < 3; k++)
            machine::pass();
        execute_set_budget(UINT64_MAX);
        // A guest whose program counter left RAM runs no more until a reset: the next
        // input starts from the running game again.
        if (execute_failed()) {
            reset_cpu();
            if (savestate_apply_snapshot(start.data(), start.size(), "start") != SAVESTATE_OK)
                abort();
        }
    }
    return 0;
}
