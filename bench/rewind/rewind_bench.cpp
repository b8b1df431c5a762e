// Prints the memory a minute of rewind takes on the demo guest in play (snapshots every
// REWIND_EVERY vertical blanks through the main loop), the bytes of one snapshot, and the
// main thread's median time to take one and to step back to one, beside a whole pass.
#include "savestate/machine.h"
#include "support/timing.h"
#include "vantor/rewind.h"

#include <cstdio>

int main()
{
    machine::boot();
    init_rewind(120, 1024);
    std::vector<float> drained(2 * 24000);
    auto pass = [&](int k) {
        if (k == 5)
            machine::key(KEYCODE_SPACE, 1);
        if (k == 6)
            machine::key(KEYCODE_SPACE, 0);
        if (k > 30 && k % 37 == 0)
            machine::key(KEYCODE_RIGHT, 1);
        if (k > 30 && k % 37 == 11)
            machine::key(KEYCODE_RIGHT, 0);
        machine::pass();
        int fill = sound_ring_fill();
        if (fill > 0)
            audio_sdl(drained.data(), fill);
    };
    int k = 0;
    for (; k < 400; k++)
        pass(k); // into the game first
    init_rewind(120, 1024);
    // One emulated minute, a vertical blank a pass.
    double begin = now_us();
    // The loop runs far faster than real time here: each pass waits for the worker to
    // pack the last snapshot, as the 20 ms of a real vertical blank let it.
    for (int end = k + 3000; k < end; k++) {
        pass(k);
        rewind_snapshots();
    }
    double minute_ms = (now_us() - begin) / 1000.0;
    int snapshots = rewind_snapshots();
    size_t bytes = rewind_bytes();
    std::vector<uint8_t> raw;
    raw.reserve(4u << 20);
    double taking = per_call(21, 1, [&](int) { savestate_snapshot(raw); }) / 1000.0;
    double whole = per_call(21, 1, [](int) { rewind_snapshot(); }) / 1000.0;
    double pass_ms = per_call(21, 5, [&](int) { pass(k++); }) / 1000.0;
    machine::key(KEYCODE_LCTRL, 1);
    machine::key(KEYCODE_BACKSPACE, 1);
    headless_pass(REWIND_STEP_MS);
    double back = per_call(21, 1, [](int) { rewind_step_back(); }) / 1000.0;
    machine::key(KEYCODE_BACKSPACE, 0);
    machine::key(KEYCODE_LCTRL, 0);
    printf("rewind of the demo guest: %d snapshots a minute, %.1f MB a minute (%.1f KB a snapshot)\n", snapshots,
           bytes / 1048576.0, bytes / 1024.0 / (snapshots ? snapshots : 1));
    printf("main thread: %.3f ms to take a snapshot (%zu bytes), the worker %.2f ms to pack it; %.2f ms to "
           "step back to one; a pass %.2f ms (the minute took %.0f ms with the waits)\n",
           taking, raw.size(), whole - taking, back, pass_ms, minute_ms);
    exit_rewind();
    machine::halt();
    return 0;
}
