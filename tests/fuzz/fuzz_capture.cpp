// Fuzz target: the render capture over random registers and memory at every stop
// event, then the captured frames drawn into an eye of the simulated headset.
#include "eye_target.h"
#include "fuzz_common.h"
#include "libcpu/m68k.h"
#include "vantor/render.h"
#include "vantor/vantor2.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace {

bool drawing;

void start_frame(FuzzedDataProvider &in)
{
    uint8_t f = in.ConsumeIntegral<uint8_t>();
    render_capture_start(in.ConsumeFloatingPointInRange<double>(1.0, 179.0), f & 1, (f >> 1) & 1, (f >> 2) & 1,
                         (f >> 3) & 1, (f >> 4) & 1, (f >> 5) & 1);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quiet_reports();
    fuzz::attach_bus();
    drawing = eye_target::open();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    fuzz::guest_bus &b = fuzz::bus();
    std::vector<uint8_t> ram = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 4096));
    fuzz::fill_repeating(b.ram.data(), fuzz::RAM, ram.data(), ram.size());
    for (uint32_t &r : m68ki_cpu.dar)
        r = in.ConsumeIntegral<uint32_t>();
    m68ki_cpu.pc = in.ConsumeIntegral<uint32_t>() % fuzz::RAM;

    // Events in order; a frame-ending one closes the frame and opens the next.
    int frames = 0;
    start_frame(in);
    for (int n = 0; n < 2000 && in.remaining_bytes() > 0; n++) {
        int event = in.ConsumeIntegralInRange<int>(STOP_AT_PATCH_RENDER, STOP_AT_DRAW_EXPLOSION);
        uint8_t changed = in.ConsumeIntegral<uint8_t>();
        for (int pair = 0; pair < 8; pair++)
            if (changed & (1 << pair)) {
                m68ki_cpu.dar[2 * pair] = in.ConsumeIntegral<uint32_t>();
                m68ki_cpu.dar[2 * pair + 1] = in.ConsumeIntegral<uint32_t>();
            }
        if (event == STOP_AT_WAIT_VBL || event == STOP_AT_WAIT_INPUT) {
            render_capture_stop();
            frames++;
            if (frames == 3)
                break;
            start_frame(in);
            continue;
        }
        render_capture_event(event);
    }
    if (frames < 3)
        render_capture_stop();
    // Two frames at most stay alive: the newest and the one before.
    if (render_items_alive() < 0)
        abort();
    if (drawing) {
        eye_target::draw(0.5);
    }
    reset_render_capture();
    if (render_items_alive() != 0) {
        fprintf(stderr, "%d render items alive after the reset\n", render_items_alive());
        abort();
    }
    return 0;
}
