// Prints the size of a save state of the demo guest in play and the median host time to
// take a snapshot of it (all the main thread does for a save), to take one back, to
// encode it, to write it to a file (flushed to the disk), and to read, check and take it.
#include "savestate/machine.h"
#include "support/timing.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// The median of 21 timed calls, in milliseconds.
template <class F> double median_ms(F f)
{
    return per_call(21, 1, [&](int) { f(); }) / 1000.0;
}

} // namespace

int main()
{
    machine::boot();
    // Into the game: the intro skipped, then flying for a while with the capture full.
    for (int k = 0; k < 400; k++) {
        if (k == 5)
            machine::key(KEYCODE_SPACE, 1);
        if (k == 6)
            machine::key(KEYCODE_SPACE, 0);
        machine::pass();
        std::vector<float> drained(2 * 3840);
        uint32_t w = sound_buffer_writep.load(), r = sound_buffer_readp.load();
        audio_sdl(drained.data(), (int)((w + sound_buffer_size - r) % sound_buffer_size));
    }
    std::vector<uint8_t> state = savestate_encode();
    std::string path = "/tmp/savestate-bench-" + std::to_string(getpid()) + ".v2state";
    double encode = median_ms([] { savestate_encode(); });
    double save = median_ms([&] { savestate_write(path.c_str()); });
    double load = median_ms([&] { savestate_read(path.c_str()); });
    double apply = median_ms([&] { savestate_apply(state.data(), state.size(), "bench"); });
    std::vector<uint8_t> snap;
    savestate_snapshot(snap);
    double snapshot = median_ms([&] { savestate_snapshot(snap); });
    double take = median_ms([&] { savestate_apply_snapshot(snap.data(), snap.size(), "bench"); });
    // A save as the shortcut makes it: only the main thread's part is timed (the
    // snapshot and handing it to the worker), each after the last write ended.
    std::vector<double> parts;
    for (int i = 0; i < 21; i++) {
        savestate_wait();
        double begin = now_us();
        savestate_write_async(path.c_str(), nullptr);
        parts.push_back(now_us() - begin);
    }
    savestate_wait();
    std::sort(parts.begin(), parts.end());
    double async = parts[parts.size() / 2] / 1000.0;
    unlink(path.c_str());
    printf("save state of the demo guest: %zu bytes (%d items in the two frame lists)\n", state.size(),
           render_items_alive());
    printf("encode %.2f ms, save to a file %.2f ms, load from the file %.2f ms (check and take %.2f ms)\n", encode,
           save, load, apply);
    printf("snapshot %.3f ms (%zu bytes), take a snapshot back %.3f ms\n", snapshot, snap.size(), take);
    printf("main-thread time of a save written on the worker thread: %.3f ms (target 1 ms)\n", async);
    machine::halt();
    return 0;
}
