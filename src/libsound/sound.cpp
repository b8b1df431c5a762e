// Paula's four audio channels rendered into the sound ring, and the ring's audio-thread side.
#include "sound.h"

#include "chip_registers.h"
#include "guest_map.h"

#include "libsdl/print.h"
#include "state_record.h"

#include <cstring>

enum : uint32_t { GUEST_RAM_END = GUEST_RAM_SIZE };

static const double PAULA_CLOCK = 3546895.0;   // PAL
static const double STEP_LIMIT = 0.999;        // at most one sample byte per output frame
static const double FILTER_TAU = 360.0 * 1e-7; // 360 ohm, 100 nF

static audio_channel channel[SOUND_CHANNELS];
static double filter_alpha;
static double filter_last;
static sound_irq_callback sound_irq;
static sound_tap_callback sound_tap;

// The ring is read by the audio thread, which may run before sound_init and after
// sound_exit: it sees either nothing or a complete ring.
static std::atomic<stereo *> ring;
static std::atomic<int> ring_frames;

std::atomic<uint32_t> sound_buffer_writep;
std::atomic<uint32_t> sound_buffer_readp;
// A save state put its own frames into the ring: the audio thread's next callback
// starts reading there, skipping what was queued before. NO_SKIP when none waits.
enum : uint32_t { NO_SKIP = 0xFFFFFFFFu };
static std::atomic<uint32_t> ring_skip{NO_SKIP};

// Where the audio thread reads next, counting a skip it has not taken yet.
static uint32_t reader_position()
{
    uint32_t skip = ring_skip.load(std::memory_order_acquire);
    return skip != NO_SKIP ? skip : sound_buffer_readp.load(std::memory_order_acquire);
}

// Set by the main thread while the game stands still (a help page): the audio thread
// fades out and then plays silence without consuming the ring.
static std::atomic<int> paused;
// Audio-thread state: the level applied to the ring's frames (0..1, ramped over
// ramp_frames), whether a frame was ever queued, and the callbacks that ran dry.
static float gain;
static int ramp_frames = 1;
static int started;
static std::atomic<long> underruns;

int sound_init(int samplerate, sound_irq_callback _sound_irq, stereo *buffer, int buffer_size)
{
    if (samplerate <= 0) {
        print_error("Audio emulation needs a positive sample rate, got %d\n", samplerate);
        return -1;
    }
    if (!buffer || buffer_size < 2) {
        print_error("Audio emulation needs a sound ring of at least 2 frames, got %d\n", buffer ? buffer_size : 0);
        return -1;
    }
    memset(channel, 0, sizeof(channel));
    double dt = 1.0 / samplerate;
    filter_alpha = dt / (FILTER_TAU + dt);
    filter_last = 0.0;
    sound_irq = _sound_irq;
    sound_buffer_writep.store(0);
    sound_buffer_readp.store(0);
    ring_skip.store(NO_SKIP);
    paused.store(0, std::memory_order_relaxed);
    underruns.store(0, std::memory_order_relaxed);
    gain = 0.0f;
    started = 0;
    ramp_frames = samplerate * SOUND_RAMP_MS / 1000;
    if (ramp_frames < 1)
        ramp_frames = 1;
    ring_frames.store(buffer_size, std::memory_order_relaxed);
    ring.store(buffer, std::memory_order_release);
    return 0;
}

void sound_exit()
{
    ring.store(nullptr, std::memory_order_release);
    ring_frames.store(0, std::memory_order_relaxed);
    sound_buffer_writep.store(0);
    sound_buffer_readp.store(0);
    ring_skip.store(NO_SKIP);
    memset(channel, 0, sizeof(channel));
    filter_alpha = 0.0;
    filter_last = 0.0;
    sound_irq = nullptr;
    sound_tap = nullptr;
}

void sound_set_tap(sound_tap_callback tap) { sound_tap = tap; }

const audio_channel &sound_channel(int c) { return channel[c & (SOUND_CHANNELS - 1)]; }

// Latches location and length; a failed check leaves the channel off.
static int start_channel(int c)
{
    audio_channel &ch = channel[c];
    ch.pointer = ch.start;
    ch.end = ch.start + (uint32_t)ch.length;
    if (ch.length == 0) {
        print_error("Sample length of channel %d is 0, please fix!\n", c);
    } else if (ch.start > GUEST_RAM_END - 1) {
        print_error("Sample pointer 0x%08x of channel %d is outside memory, please fix!\n", ch.start, c);
    } else if (ch.end > GUEST_RAM_END) {
        print_error("Sample end (pointer 0x%08x + length 0x%x) of channel %d is outside memory, "
                    "please fix!\n",
                    ch.start, ch.length, c);
    } else {
        return 0;
    }
    ch.dma_on = 0;
    return -1;
}

void emulate_sound_write(uint32_t address, uint16_t value, int samplerate)
{
    if (address == chip_address(DMACON)) {
        for (int c = 0; c < SOUND_CHANNELS; c++) {
            if (!(value & (1u << c)))
                continue;
            if (!(value & 0x8000))
                channel[c].dma_on = 0;
            else if (!channel[c].dma_on && start_channel(c) == 0)
                channel[c].dma_on = 1;
        }
        return;
    }
    if (address == chip_address(INTENA)) {
        for (int c = 0; c < SOUND_CHANNELS; c++)
            if (value & (1u << (7 + c)))
                channel[c].irq_on = (value >> 15) & 1;
        return;
    }
    if (address < chip_address(AUD0LCH) || address > chip_address(AUD_END))
        return;
    audio_channel &ch = channel[(address - chip_address(AUD0LCH)) / AUD_STRIDE];
    switch (address & 0xF) {
    case AUD0LCH & 0xF:
        ch.start = (ch.start & 0x0000FFFFu) | ((uint32_t)value << 16);
        break;
    case AUD0LCL & 0xF:
        ch.start = (ch.start & 0xFFFF0000u) | (value & 0xFFFEu);
        break;
    case AUD0LEN & 0xF:
        ch.length = value * 2;
        break;
    case AUD0PER & 0xF: { // period 0 counts as the bare clock
        double rate = value ? PAULA_CLOCK / value : PAULA_CLOCK;
        double step = rate / samplerate;
        ch.step = step > STEP_LIMIT ? STEP_LIMIT : step;
        break;
    }
    case AUD0VOL & 0xF:
        ch.volume = (value > 64 ? 64 : value) / 64.0 * 0.25;
        break;
    default: // AUDxDAT and the unused words
        break;
    }
}

// The audio thread may read a frame being stored here (only after an underrun), so
// both sides access the frames atomically; relaxed order costs nothing on the host.
static inline void store_frame(stereo &frame, float value)
{
    std::atomic_ref<float>(frame.left).store(value, std::memory_order_relaxed);
    std::atomic_ref<float>(frame.right).store(value, std::memory_order_relaxed);
}

void render_sound(const uint8_t *memory, stereo *sample, int buffer_size, int buffer_pos, int length, int filter)
{
    if (length <= 0 || buffer_size <= 0)
        return;
    int index = buffer_pos % buffer_size;
    if (index < 0)
        index += buffer_size;
    for (int i = 0; i < length; i++) {
        float left = 0.0f;
        for (int c = 0; c < SOUND_CHANNELS; c++) {
            // The interrupt below re-enters the guest, which may rewrite this record:
            // every field is read from it again afterwards.
            audio_channel &ch = channel[c];
            if (!ch.dma_on)
                continue;
            double n = ch.offset + ch.step;
            if (n < 1.0) {
                left += ch.sample * ch.volume;
                ch.offset = n;
                continue;
            }
            n -= 1.0;
            float s = (float)(int8_t)memory[ch.pointer] / 128.0f;
            ch.pointer++;
            if (ch.pointer == ch.end) {
                start_channel(c);
                if (ch.irq_on && sound_irq)
                    sound_irq();
            }
            // Old and new byte, each weighted by the part of this frame it covers.
            left += ((1.0 - ch.offset) * ch.sample + s * n) / ch.step * ch.volume;
            ch.sample = s;
            ch.offset = n;
        }
        // The mix of a frame never depends on the filter, so filtering frame by frame
        // gives the same result as a second pass.
        if (filter) {
            double y = filter_last + filter_alpha * (left - filter_last);
            left = (float)y;
            filter_last = left;
        }
        store_frame(sample[index], left);
        if (++index == buffer_size)
            index = 0;
    }
}

int render_sound_ring(const uint8_t *memory, int max_length, int filter)
{
    stereo *frames = ring.load(std::memory_order_relaxed);
    int size = ring_frames.load(std::memory_order_relaxed);
    if (!frames || size <= 0)
        return 0;
    uint32_t writep = sound_buffer_writep.load(std::memory_order_relaxed);
    uint32_t readp = reader_position();
    int space = (int)((readp + size - writep - 1) % (uint32_t)size);
    int length = space < max_length ? space : max_length;
    if (length <= 0)
        return 0;
    render_sound(memory, frames, size, (int)writep, length, filter);
    if (sound_tap) {
        int first = size - (int)writep < length ? size - (int)writep : length;
        sound_tap(frames + writep, first);
        if (first < length)
            sound_tap(frames, length - first);
    }
    sound_buffer_writep.store((writep + length) % (uint32_t)size, std::memory_order_release);
    return length;
}

int sound_ring_fill()
{
    int size = ring_frames.load(std::memory_order_relaxed);
    if (size <= 0)
        return 0;
    uint32_t writep = sound_buffer_writep.load(std::memory_order_relaxed);
    uint32_t readp = reader_position();
    return (int)((writep + size - readp) % (uint32_t)size);
}

int render_sound_ahead(const uint8_t *memory, int target_fill, int filter)
{
    int fill = sound_ring_fill();
    return fill < target_fill ? render_sound_ring(memory, target_fill - fill, filter) : 0;
}

void sound_pause(int on) { paused.store(on ? 1 : 0, std::memory_order_release); }

long sound_underruns() { return underruns.load(std::memory_order_relaxed); }

void audio_sdl(float *data, int length)
{
    if (length <= 0)
        return;
    stereo *frames = ring.load(std::memory_order_acquire);
    int size = ring_frames.load(std::memory_order_relaxed);
    if (!frames || size <= 0) {
        memset(data, 0, sizeof(float) * 2 * (size_t)length);
        return;
    }
    uint32_t skip = ring_skip.exchange(NO_SKIP, std::memory_order_acq_rel);
    if (skip != NO_SKIP)
        sound_buffer_readp.store(skip, std::memory_order_relaxed);
    uint32_t writep = sound_buffer_writep.load(std::memory_order_acquire) % (uint32_t)size;
    uint32_t readp = sound_buffer_readp.load(std::memory_order_relaxed) % (uint32_t)size;
    int fill = (int)((writep + size - readp) % (uint32_t)size);
    if (fill > 0)
        started = 1;
    // How many ring frames this callback plays, and over how many of the last of them
    // the level falls to zero: a pause fades out over ramp_frames, a ring that runs dry
    // over what it still holds. Old frames are never played again: the rest is silence.
    int play = fill < length ? fill : length;
    int fade = 0;
    if (paused.load(std::memory_order_acquire)) {
        int needed = (int)(gain * (float)ramp_frames + 0.5f);
        if (play > needed)
            play = needed;
        fade = play;
    } else if (fill < length) {
        if (started)
            underruns.fetch_add(1, std::memory_order_relaxed);
        fade = play < ramp_frames ? play : ramp_frames;
    }
    const float step = 1.0f / (float)ramp_frames;
    int pos = (int)readp;
    int fade_from = play - fade;
    float fade_gain = gain;
    for (int k = 0; k < play; k++) {
        float g;
        if (k < fade_from) {
            gain = gain + step < 1.0f ? gain + step : 1.0f;
            g = gain;
            fade_gain = gain;
        } else {
            g = fade_gain * (float)(play - k) / (float)(fade + 1);
        }
        stereo &frame = frames[pos];
        data[2 * k] = g * std::atomic_ref<float>(frame.left).load(std::memory_order_relaxed);
        data[2 * k + 1] = g * std::atomic_ref<float>(frame.right).load(std::memory_order_relaxed);
        if (++pos == size)
            pos = 0;
    }
    if (play < length || fade > 0)
        gain = 0.0f;
    if (play < length)
        memset(data + 2 * play, 0, sizeof(float) * 2 * (size_t)(length - play));
    sound_buffer_readp.store((uint32_t)pos, std::memory_order_release);
}

// The save-state record: the four channels field by field, then the filter's memory.
enum { CHANNEL_STATE_SIZE = 4 * 6 + 8 * 3 + 4, SOUND_STATE_SIZE = SOUND_CHANNELS * CHANNEL_STATE_SIZE + 8 };
// A field added to a channel belongs in the save-state record too.
static_assert(sizeof(audio_channel) == 56, "extend the save-state record with the new channel field");

size_t sound_state_size() { return SOUND_STATE_SIZE; }

void sound_state_save(uint8_t *out)
{
    state_writer w{out};
    for (const audio_channel &ch : channel) {
        w.i32(ch.dma_on);
        w.i32(ch.irq_on);
        w.u32(ch.start);
        w.i32(ch.length);
        w.u32(ch.pointer);
        w.u32(ch.end);
        w.f64(ch.offset);
        w.f64(ch.step);
        w.f64(ch.volume);
        w.f32(ch.sample);
    }
    w.f64(filter_last);
}

static void read_sound_state(const uint8_t *in, audio_channel *channels, double &last)
{
    state_reader r{in, in + SOUND_STATE_SIZE};
    for (int c = 0; c < SOUND_CHANNELS; c++) {
        audio_channel &ch = channels[c];
        ch.dma_on = r.i32();
        ch.irq_on = r.i32();
        ch.start = r.u32();
        ch.length = r.i32();
        ch.pointer = r.u32();
        ch.end = r.u32();
        ch.offset = r.f64();
        ch.step = r.f64();
        ch.volume = r.f64();
        ch.sample = r.f32();
    }
    last = r.f64();
}

int sound_state_check(const uint8_t *in, size_t size)
{
    if (size != SOUND_STATE_SIZE)
        return STATE_RECORD_LENGTH;
    audio_channel channels[SOUND_CHANNELS];
    double last;
    read_sound_state(in, channels, last);
    if (!state_finite(last))
        return STATE_RECORD_VALUE;
    for (const audio_channel &ch : channels) {
        if (!state_flag((uint32_t)ch.dma_on) || !state_flag((uint32_t)ch.irq_on) || ch.length < 0 ||
            ch.length > 0x1FFFE || !(ch.offset >= 0.0 && ch.offset < 1.0) ||
            !(ch.step >= 0.0 && ch.step <= STEP_LIMIT) || !(ch.volume >= 0.0 && ch.volume <= 0.25) ||
            !(ch.sample >= -1.0f && ch.sample < 1.0f))
            return STATE_RECORD_VALUE;
        // A playing channel reads guest RAM from its pointer up to its end.
        if (ch.dma_on && !(ch.pointer < ch.end && ch.end <= GUEST_RAM_END))
            return STATE_RECORD_VALUE;
    }
    return STATE_RECORD_OK;
}

void sound_state_load(const uint8_t *in) { read_sound_state(in, channel, filter_last); }

// The queued frames of the ring as a record: their count, then each frame's left and
// right level. The audio thread drains the ring meanwhile: the frames are the ones
// queued when the size was asked for, so that the record is as long as it said.
static uint32_t record_from;
static int record_count;

size_t sound_ring_state_size()
{
    record_from = reader_position();
    record_count = sound_ring_fill();
    return 4 + 8 * (size_t)record_count;
}

void sound_ring_state_save(uint8_t *out)
{
    stereo *frames = ring.load(std::memory_order_relaxed);
    int size = ring_frames.load(std::memory_order_relaxed);
    state_writer w{out};
    w.u32((uint32_t)record_count);
    for (int k = 0; k < record_count; k++) {
        stereo &frame = frames[(record_from + (uint32_t)k) % (uint32_t)size];
        w.f32(std::atomic_ref<float>(frame.left).load(std::memory_order_relaxed));
        w.f32(std::atomic_ref<float>(frame.right).load(std::memory_order_relaxed));
    }
}

int sound_ring_state_check(const uint8_t *in, size_t size)
{
    state_reader r{in, in + size};
    uint32_t count = r.u32();
    if (!r.ok || size != 4 + 8 * (size_t)count)
        return STATE_RECORD_LENGTH;
    if (count > SOUND_RING_STATE_MAX)
        return STATE_RECORD_VALUE;
    for (uint32_t k = 0; k < 2 * count; k++) {
        float v = r.f32();
        if (!(v >= -4.0f && v <= 4.0f))
            return STATE_RECORD_VALUE;
    }
    return STATE_RECORD_OK;
}

void sound_ring_state_load(const uint8_t *in, size_t size)
{
    stereo *frames = ring.load(std::memory_order_relaxed);
    int ring_size = ring_frames.load(std::memory_order_relaxed);
    if (!frames || ring_size < 2)
        return;
    state_reader r{in, in + size};
    uint32_t count = r.u32();
    // The saved frames replace what is queued now: they are written from where the
    // audio thread reads next, and its next callback starts there (one it is in the
    // middle of may hear a glitch, never a ring out of order).
    uint32_t from = reader_position();
    if ((int)count > ring_size - 1)
        count = (uint32_t)(ring_size - 1);
    for (uint32_t k = 0; k < count; k++) {
        stereo &frame = frames[(from + k) % (uint32_t)ring_size];
        std::atomic_ref<float>(frame.left).store(r.f32(), std::memory_order_relaxed);
        std::atomic_ref<float>(frame.right).store(r.f32(), std::memory_order_relaxed);
    }
    // An empty ring that the audio thread has caught up with needs no skip.
    uint32_t writep = sound_buffer_writep.load(std::memory_order_relaxed);
    bool skip = ring_skip.load(std::memory_order_acquire) != NO_SKIP || writep != from;
    sound_buffer_writep.store((from + count) % (uint32_t)ring_size, std::memory_order_release);
    if (skip)
        ring_skip.store(from, std::memory_order_release);
}
