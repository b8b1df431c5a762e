// Fuzz target: the video emulation over random copper lists, chip registers and memory.
#include "fuzz_common.h"
#include "libvideo/video.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace {

enum { WIDTH = 320, HEIGHT = 200, PICTURE_BYTES = 640 * 400 * 3 };
std::vector<uint8_t> picture(PICTURE_BYTES);

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quiet_reports();
    fuzz::attach_bus();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    fuzz::guest_bus &b = fuzz::bus();
    std::fill(b.chip.begin(), b.chip.end(), 0);
    // The copper pointers and colours the display reads; anywhere on the bus.
    b.chip[0x080] = in.ConsumeIntegral<uint16_t>();
    b.chip[0x082] = in.ConsumeIntegral<uint16_t>();
    b.chip[0x084] = in.ConsumeIntegral<uint16_t>();
    b.chip[0x086] = in.ConsumeIntegral<uint16_t>();
    for (int i = 0; i < 16; i++)
        b.chip[0x180 + 2 * i] = in.ConsumeBool() ? 0x0FFF : in.ConsumeIntegral<uint16_t>();
    uint16_t palette[16];
    for (uint16_t &c : palette)
        c = in.ConsumeIntegral<uint16_t>();
    int diwstart = in.ConsumeIntegralInRange<int>(0, 300);
    int start = in.ConsumeIntegralInRange<int>(0, HEIGHT);
    int stop = in.ConsumeIntegralInRange<int>(0, HEIGHT);
    int double_size = in.ConsumeBool();
    // The copper list itself at the pointer, the rest of RAM repeats it.
    std::vector<uint8_t> list = in.ConsumeRemainingBytes<uint8_t>();
    fuzz::fill_repeating(b.ram.data(), fuzz::RAM, list.data(), list.size());
    uint32_t at = ((uint32_t)b.chip[0x080] << 16 | b.chip[0x082]) & ~1u;
    for (size_t i = 0; i < list.size() && at + i < fuzz::RAM; i++)
        b.ram[at + i] = list[i];

    int white = emul_video(picture.data(), b.ram.data(), palette, WIDTH, HEIGHT, diwstart, b.chip.data(), start,
                           stop, double_size);
    if (white != 0 && white != 1)
        abort();
    return 0;
}
