// ThreadSanitizer run of the sound ring: the main thread renders, a second thread drains it.
#include "libsound/sound.h"
#include "chip_registers.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

// This program links the sound module alone: reports go to standard error.
void _print_info(const char *, ...) {}
void _print_error(const char *file, int line, const char *format, ...)
{
    fprintf(stderr, "unexpected report from %s line %d: %s", file, line, format);
    exit(1);
}

namespace {

constexpr int RATE = 48000;
constexpr int RING = 3840;
constexpr int CHUNK = 512;

std::vector<uint8_t> memory(0x80000);
std::vector<stereo> ring(RING);
std::atomic<int> stop;
int interrupts;

void aud(int c, int reg, uint16_t value)
{
    emulate_sound_write(chip_address(AUD0LCH) + AUD_STRIDE * c + reg, value, RATE);
}

// What a game's level-4 handler does: queue the next sample and change the period.
void sound_irq()
{
    interrupts++;
    aud(interrupts & 3, 6, (uint16_t)(124 + (interrupts & 63)));
}

struct phase {
    const char *name;
    int seconds_x10;
    int producer_sleep_us; // 0: as fast as possible
    int consumer_sleep_us;
    int ahead; // also tops the ring up to this many frames, pausing now and then
};

// The consumer is SDL's audio thread: it only calls the fill callback.
void consume(std::atomic<const phase *> *current, std::atomic<long> *frames, std::atomic<int> *bad)
{
    std::vector<float> data(2 * CHUNK);
    while (!stop.load()) {
        audio_sdl(data.data(), CHUNK);
        for (float v : data)
            if (!(std::fabs(v) <= 1.0f))
                bad->fetch_add(1);
        frames->fetch_add(CHUNK);
        int sleep = current->load()->consumer_sleep_us;
        if (sleep)
            std::this_thread::sleep_for(std::chrono::microseconds(sleep));
    }
}

} // namespace

int main()
{
    if (sound_init(RATE, sound_irq, ring.data(), RING) != 0)
        return 1;
    for (int i = 0; i < 0x1000; i++)
        memory[0x1000 + i] = (uint8_t)(int8_t)(100 * std::sin(i * 0.3));
    for (int c = 0; c < 4; c++) {
        aud(c, 0, 0);
        aud(c, 2, (uint16_t)(0x1000 + 0x400 * c));
        aud(c, 4, (uint16_t)(0x80 + 0x40 * c));
        aud(c, 6, (uint16_t)(124 + 50 * c));
        aud(c, 8, 64);
    }
    emulate_sound_write(chip_address(INTENA), 0xC780, RATE);
    emulate_sound_write(chip_address(DMACON), 0x820F, RATE);

    // Real time as in the program, then a consumer faster than the producer (underruns),
    // then one slower (a full ring), then both unpaced for the most interleavings.
    // clang-format off
    static const phase phases[] = {
        {"paced", 15, 20000, 10667, 0},
        {"underruns", 5, 20000, 2000, 0},
        {"full ring", 5, 2000, 20000, 0},
        {"unpaced", 10, 0, 0, 0},
        {"ahead and pauses", 10, 5000, 1000, 2000},
    };
    // clang-format on
    std::atomic<const phase *> current{&phases[0]};
    std::atomic<long> consumed{0};
    std::atomic<int> bad{0};
    std::thread audio(consume, &current, &consumed, &bad);
    long produced = 0, steps = 0;
    int full = 0;
    for (const phase &p : phases) {
        current = &p;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(100 * p.seconds_x10);
        while (std::chrono::steady_clock::now() < end) {
            int n = render_sound_ring(memory.data(), SOUND_FRAMES_PER_VBL, 1);
            if (p.ahead) {
                n += render_sound_ahead(memory.data(), p.ahead, 1);
                sound_pause((++steps / 20) & 1); // 100 ms on, 100 ms off
            }
            produced += n;
            full += n == 0;
            if (p.producer_sleep_us)
                std::this_thread::sleep_for(std::chrono::microseconds(p.producer_sleep_us));
        }
    }
    stop = 1;
    audio.join();
    sound_pause(0);
    sound_exit();
    printf("produced %ld frames, consumed %ld, %d full-ring steps, %d interrupts\n", produced, consumed.load(),
           full, interrupts);
    if (bad.load()) {
        printf("%d frames outside -1..1\n", bad.load());
        return 1;
    }
    if (produced == 0 || consumed.load() == 0 || interrupts == 0 || full == 0) {
        printf("a side did not run\n");
        return 1;
    }
    return 0;
}
