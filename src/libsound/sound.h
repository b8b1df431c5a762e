// Paula's four audio channels, their rendering at 48000 frames per second and the sound ring.
#pragma once

#include "stereo.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// One audio channel as the guest's register writes left it; all zero at start.
struct audio_channel {
    int dma_on;       // the channel is playing
    int irq_on;       // its level-4 interrupt is enabled
    uint32_t start;   // sample location from AUDxLCH/AUDxLCL
    int length;       // sample length in bytes (AUDxLEN x 2)
    uint32_t pointer; // next sample byte
    uint32_t end;     // start + length as latched at the last (re)start
    double offset;    // position between the previous and the next byte, 0 <= offset < 1
    double step;      // sample bytes per output frame, at most 0.999
    double volume;    // gain, 0 to 0.25
    float sample;     // the last byte read, -1.0 to 127/128
};

enum {
    SOUND_CHANNELS = 4,
    SOUND_FRAMES_PER_VBL = 960, // 20 ms at 48000 frames per second
    SOUND_RAMP_MS = 5,          // pause, resume and a dry ring fade over this long
};

// The guest's level-4 interrupt, run to its end (it may write the audio registers).
typedef void (*sound_irq_callback)();

// Stores the interrupt callback and the ring (owned by the caller, `ring_size` frames,
// zero-filled), resets the channels, the filter state and both ring positions, and sets
// the filter coefficient for `samplerate`. The ring is published last, so the audio
// thread may already be running: until then audio_sdl plays silence. Returns 0, or -1
// after reporting a non-positive rate, a missing ring or one shorter than two frames.
int sound_init(int samplerate, sound_irq_callback _sound_irq, stereo *ring, int ring_size);
// Forgets the ring and the callback and clears every channel; safe in any state. The
// audio thread must have stopped (or be about to), since the ring is freed after this.
void sound_exit();

// A guest write of DMACON, INTENA or AUD0..AUD3 (chip_address() of chip_registers.h).
void emulate_sound_write(uint32_t address, uint16_t value, int samplerate);

// Renders `length` frames (nothing if <= 0) into `sample` (a ring of `buffer_size` frames)
// from index `buffer_pos` on, wrapping; `filter` non-zero applies the RC low-pass. A
// sample end with its interrupt enabled runs the interrupt callback right there.
// Main thread only. Frames are stored with relaxed atomic stores, so the audio thread
// may read a frame that is being overwritten after an underrun without undefined
// behaviour; it then only hears a glitch.
void render_sound(const uint8_t *memory, stereo *sample, int buffer_size, int buffer_pos, int length, int filter);

// Ring positions: the next frame the main thread writes, the next frame the audio thread
// reads. One frame always stays free, so the ring holds at most size - 1 frames. Only the
// main thread stores sound_buffer_writep, and only after the frames are in the ring; only
// audio_sdl stores sound_buffer_readp, and only after it has copied.
extern std::atomic<uint32_t> sound_buffer_writep;
extern std::atomic<uint32_t> sound_buffer_readp;

// One vertical-blank step of the main thread on the ring given to sound_init: renders
// min(free frames, `max_length`) frames at the write position, then moves the write
// position past them. Returns the frames rendered; 0 with the ring full, in which case
// the channels stand still (no sample ends, no interrupts). 0 before sound_init.
int render_sound_ring(const uint8_t *memory, int max_length, int filter);

// What the emulation renders, as it is rendered (a recording of the sound as the game
// made it, whatever the device then plays): called by render_sound_ring with the frames
// it has just rendered, in order, in one or two pieces when they wrap round the ring.
// Main thread. Null (the start, and after sound_exit) calls nothing.
typedef void (*sound_tap_callback)(const stereo *frames, int count);
void sound_set_tap(sound_tap_callback tap);

// Frames queued in the ring (written, not yet read); 0 before sound_init.
int sound_ring_fill();
// Renders ahead, so that the audio thread finds enough between two passes of a slow
// main loop: when fewer than `target_fill` frames are queued, renders the difference
// (as far as the ring has room). Returns the frames rendered. Main thread only.
int render_sound_ahead(const uint8_t *memory, int target_fill, int filter);

// The game stands still (1) or goes on (0): while paused the audio thread fades out over
// SOUND_RAMP_MS and then plays silence, keeping the rest of the ring for the resume,
// which fades in again. Main thread; cheap enough for every pass.
void sound_pause(int paused);

// The audio thread's fill callback: `length` frames, left and right interleaved, from the
// read position on. Old frames are never played twice: a ring that runs dry fades out
// over the frames it still holds and the rest of the callback is silence (one underrun
// counted), and the next frames fade in. Until the first frame is queued after
// sound_init it plays silence without counting; before sound_init (or after
// sound_exit) it plays silence and moves nothing.
void audio_sdl(float *data, int length);
// Callbacks that ran dry since sound_init (pauses and the silence before the first
// frame do not count).
long sound_underruns();

// The channels and the filter as a plain byte record (save states): its size, writing
// it, checking a record (0, or STATE_RECORD_LENGTH / STATE_RECORD_VALUE of
// state_record.h) and taking one that passed the check. The ring and its positions
// belong to the audio device's playback and are not part of it.
size_t sound_state_size();
void sound_state_save(uint8_t *out);
int sound_state_check(const uint8_t *in, size_t size);
void sound_state_load(const uint8_t *in);

// The frames queued in the ring, as a record of its own (save states: what the audio
// device has still to play, and so how far the sound is rendered ahead): its size now,
// writing it (the frames queued when its size was asked for: ask right before), checking
// one (any length up to SOUND_RING_STATE_MAX frames) and taking one.
// Taking one puts its frames into the ring and makes the audio thread skip what was queued
// before; the ring fill the main thread sees is the saved one at once. Main thread only.
enum { SOUND_RING_STATE_MAX = 1 << 16 };
size_t sound_ring_state_size();
void sound_ring_state_save(uint8_t *out);
int sound_ring_state_check(const uint8_t *in, size_t size);
void sound_ring_state_load(const uint8_t *in, size_t size);

// For tests and the benchmark: the channel records as they are now (c = 0..3).
const audio_channel &sound_channel(int c);
