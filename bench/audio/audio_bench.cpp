// Prints the host time of render_sound per 960-frame call with four channels playing,
// and of the audio callback per 512-frame chunk.
#include "chip_registers.h"
#include "libsound/sound.h"
#include "support/timing.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int RATE = 48000;
constexpr int RING = 3840;
constexpr int CHUNK = 512;

int interrupts;
void sound_irq() { interrupts++; }

void aud(int c, int reg, uint16_t value)
{
    emulate_sound_write(chip_address(AUD0LCH) + AUD_STRIDE * c + reg, value, RATE);
}

} // namespace

int main()
{
    std::vector<uint8_t> memory(0x80000);
    std::vector<stereo> ring(RING);
    if (sound_init(RATE, sound_irq, ring.data(), RING) != 0)
        return 1;
    for (int i = 0; i < 0x4000; i++)
        memory[0x10000 + i] = (uint8_t)(int8_t)(120 * std::sin(i * 0.05));
    // Four short looping samples at typical game periods, each interrupting at its end.
    const uint16_t periods[4] = {124, 214, 320, 428};
    for (int c = 0; c < 4; c++) {
        aud(c, 0, 1);
        aud(c, 2, (uint16_t)(0x1000 * c));
        aud(c, 4, 0x200);
        aud(c, 6, periods[c]);
        aud(c, 8, 48);
    }
    emulate_sound_write(chip_address(INTENA), 0xC780, RATE);
    emulate_sound_write(chip_address(DMACON), 0x820F, RATE);

    for (int filter = 1; filter >= 0; filter--) {
        interrupts = 0;
        double us = per_call(21, 2000, [&](int i) {
            render_sound(memory.data(), ring.data(), RING, (i * 960) % RING, 960, filter);
        });
        printf("render_sound, 960 frames, 4 channels, filter %s: %.2f us per call "
               "(%.1f ns per frame)\n",
               filter ? "on " : "off", us, us * 1000 / 960);
    }
    printf("level-4 interrupts in the last run: %d\n", interrupts);

    std::vector<float> data(2 * CHUNK);
    double us = per_call(21, 20000, [&](int) {
        sound_buffer_writep = (sound_buffer_readp + 1000) % RING; // never an underrun
        audio_sdl(data.data(), CHUNK);
    });
    printf("audio_sdl, 512 frames: %.2f us per call\n", us);
    sound_exit();
    return 0;
}
