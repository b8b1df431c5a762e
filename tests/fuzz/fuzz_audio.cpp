// Fuzz target: the audio registers and the interrupts they raise: random writes
// of DMACON, INTENA and the four channels' registers over random sample memory,
// rendered into the sound ring in random steps; every sample end with its
// interrupt enabled runs a guest handler (made of input bytes) that writes the
// registers again before its RTE.
#include "fuzz_common.h"
#include "chip_registers.h"
#include "libcpu/m68k.h"
#include "libsound/sound.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace {

enum { RATE = 48000, RING = 4096, HANDLER = 0x1000, VECTOR_4 = 0x70 };

const uint16_t audio_registers[] = {DMACON, INTENA, AUD0LCH, AUD0LCL, AUD0LEN, AUD0PER, AUD0VOL, AUD0DAT};

stereo ring[RING];
int irqs;

void io_write(uint32_t address, uint16_t value)
{
    if (address >= chip_address(DMACON) && address < chip_address(AUD0LCH + 4 * AUD_STRIDE))
        emulate_sound_write(address, value, RATE);
}

void audio_irq()
{
    irqs++;
    execute_cpu(4, nullptr);
}

uint16_t pick_register(FuzzedDataProvider &in)
{
    uint16_t r = in.PickValueInArray(audio_registers);
    if (r >= AUD0LCH)
        r = (uint16_t)(r + in.ConsumeIntegralInRange<int>(0, 3) * AUD_STRIDE);
    return r;
}

void poke16(uint32_t at, uint16_t v)
{
    fuzz::bus().ram[at] = (uint8_t)(v >> 8);
    fuzz::bus().ram[at + 1] = (uint8_t)v;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quiet_reports();
    fuzz::attach_bus(fuzz::no_io_read, io_write);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    fuzz::guest_bus &b = fuzz::bus();
    std::vector<uint8_t> samples = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 4096));
    fuzz::fill_repeating(b.ram.data(), fuzz::RAM, samples.data(), samples.size());

    // The level-4 handler: up to eight MOVE.W #value,(abs).L to audio registers, RTE.
    uint32_t at = HANDLER;
    for (int n = in.ConsumeIntegralInRange<int>(0, 8); n > 0; n--) {
        poke16(at, 0x33FC);
        poke16(at + 2, in.ConsumeIntegral<uint16_t>());
        uint32_t target = chip_address(pick_register(in));
        poke16(at + 4, (uint16_t)(target >> 16));
        poke16(at + 6, (uint16_t)target);
        at += 8;
    }
    poke16(at, 0x4E73);
    poke16(VECTOR_4, 0);
    poke16(VECTOR_4 + 2, HANDLER);
    // The interrupted program: a loop in supervisor mode with the mask open.
    poke16(0x800, 0x60FE);
    m68k_pulse_reset();
    m68k_set_reg(M68K_REG_PC, 0x800);
    m68k_set_reg(M68K_REG_SR, 0x2000);
    m68k_set_reg(M68K_REG_A7, 0x7F000);

    memset(ring, 0, sizeof ring);
    if (sound_init(RATE, audio_irq, ring, RING) < 0)
        abort();
    irqs = 0;
    while (in.remaining_bytes() > 0) {
        if (in.ConsumeBool()) {
            uint16_t r = pick_register(in);
            emulate_sound_write(chip_address(r), in.ConsumeIntegral<uint16_t>(), RATE);
        } else {
            int frames = in.ConsumeIntegralInRange<int>(0, 2 * SOUND_FRAMES_PER_VBL);
            render_sound_ring(b.ram.data(), frames, in.ConsumeBool());
            // The audio thread's side: take what was written.
            if (in.ConsumeBool())
                sound_buffer_readp.store(sound_buffer_writep.load());
        }
        if (sound_ring_fill() > RING - 1)
            abort();
        if (m68ki_cpu.pc != 0x800 && !execute_stuck())
            abort(); // an interrupt run that returned came back where it was raised
    }
    for (int c = 0; c < SOUND_CHANNELS; c++)
        if (!(sound_channel(c).volume >= 0.0 && sound_channel(c).volume <= 0.25) || !(sound_channel(c).step < 1.0))
            abort();
    sound_exit();
    return 0;
}
