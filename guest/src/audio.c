/* Sound: a plucked tune looping on channel 0, its next note queued by the audio interrupt, and a click on channel 1 for each key. */
#include "demo.h"
#include "chip_registers.h"

/* A channel's registers from its first: location, length, period, volume. */
/* clang-format off */
enum {
    AUD_LC = 0, AUD_LEN = AUD0LEN - AUD0LCH, AUD_PER = AUD0PER - AUD0LCH, AUD_VOL = AUD0VOL - AUD0LCH,
    TUNE_VOLUME = 36, CLICK_VOLUME = 48,
};
/* clang-format on */
#define AUD0 (CUSTOM + AUD0LCH)
#define AUD1 (CUSTOM + AUD1LCH)

/* Periods of our tune, 0 for a rest: a slow pentatonic walk. */
/* clang-format off */
static const uint16_t tune[32] = {
    428, 0, 339, 285, 254, 0, 285, 339,
    381, 0, 339, 381, 428, 0, 0, 508,
    428, 0, 339, 285, 214, 0, 254, 285,
    339, 0, 285, 339, 428, 0, 0, 0,
};
/* clang-format on */
static uint8_t tune_pos;

static void channel(uint32_t base, const int8_t *sample, int bytes, int period, int volume)
{
    CHIP32(base + AUD_LC) = (uint32_t)sample;
    CHIP16(base + AUD_LEN) = (uint16_t)(bytes / 2);
    CHIP16(base + AUD_PER) = (uint16_t)period;
    CHIP16(base + AUD_VOL) = (uint16_t)volume;
}

void audio_init(void)
{
    int i;
    uint16_t r = 0x1234;
    /* 32 cycles of a triangle that fades away */
    for (i = 0; i < 1024; i++) {
        int pos = i & 31;
        int tri = pos < 16 ? pos * 16 - 120 : 376 - pos * 16;
        int env = 127 - (i >> 3);
        sample_tone[i] = (int8_t)(((int16_t)tri * (int16_t)env) >> 7);
    }
    /* a short burst of noise */
    for (i = 0; i < 512; i++) {
        r ^= (uint16_t)(r << 7);
        r ^= (uint16_t)(r >> 9);
        r ^= (uint16_t)(r << 8);
        sample_click[i] = (int8_t)(((int16_t)(int8_t)(r >> 8) * (int16_t)(511 - i)) >> 9);
    }
    for (i = 0; i < 4; i++)
        sample_silence[i] = 0;
    CHIP16(CUSTOM + DMACON) = 0x000F; /* all four channels off */
    CHIP16(CUSTOM + INTENA) = 0x0780; /* no audio interrupts yet */
    channel(AUD1, sample_silence, 4, 400, 0);
}

void audio_start_music(void)
{
    tune_pos = 0;
    channel(AUD0, sample_tone, 1024, tune[0], TUNE_VOLUME);
    CHIP16(CUSTOM + INTENA) = 0xC080; /* channel 0's interrupt on */
    CHIP16(CUSTOM + DMACON) = 0x8201; /* channel 0 plays */
}

/* Level 4: channel 0 has started its sample again; give it the next note. */
void audio_tick(void)
{
    uint16_t period;
    status_level4++;
    tune_pos = (uint8_t)((tune_pos + 1) & 31);
    period = tune[tune_pos];
    if (period) {
        CHIP16(AUD0 + AUD_PER) = period;
        CHIP16(AUD0 + AUD_VOL) = TUNE_VOLUME;
    } else
        CHIP16(AUD0 + AUD_VOL) = 0;
    CHIP32(AUD0 + AUD_LC) = (uint32_t)sample_tone; /* queued for the restart after this one */
    CHIP16(AUD0 + AUD_LEN) = 512;
}

/* The click plays once: after it starts, the channel is pointed at a silent loop,
   which it takes up when the click has run out. */
void sfx_click(int code)
{
    CHIP16(CUSTOM + DMACON) = 0x0002;
    channel(AUD1, sample_click, 512, 180 + 16 * (code & 15), CLICK_VOLUME);
    CHIP16(CUSTOM + DMACON) = 0x8202;
    CHIP32(AUD1 + AUD_LC) = (uint32_t)sample_silence;
    CHIP16(AUD1 + AUD_LEN) = 2;
}
