// The one place that talks to SDL: window, events, controller, audio device, clock.
#pragma once

#include "keycodes.h"

#include <cstdint>

typedef void (*keyboard_sdl_fn)(int down, enum keycode keycode);
typedef void (*joystick_sdl_fn)(double x, double y, int fire);
typedef void (*audio_sdl_fn)(float *data, int frames);
typedef void (*resize_window_sdl_fn)(int width, int height);

// 0 when SDL can have no window: neither an X nor a Wayland display is named, and
// SDL_VIDEODRIVER names no other driver. The environment is all it reads.
int sdl_display_named();

// Opens SDL, the controller, the resizable OpenGL window with its context and the
// audio device (preferring a device named "Rift" when rift is set), and starts the
// audio; without a device it plays without sound (see sdl_set_sound_off).
// Negative joystick axis/button numbers keep the defaults (0, 1, any button).
// Returns 0, SDL's negative code for SDL_Init and the GL attribute calls, or -5
// for the other failures; everything created is released on failure.
// Only multisampling 0, vbl_sync 0 and rift 1 are used by the program.
int init_sdl(const char *progname, int width, int height, int sound_samplerate, int sound_chunk,
             keyboard_sdl_fn keyboard, int joysticknum, int joystick_x_axis, int joystick_y_axis,
             int joystick_fire_button, joystick_sdl_fn joystick, audio_sdl_fn audio,
             resize_window_sdl_fn resize_window, int multisampling, int vbl_sync, int rift);

// With off set before init_sdl, no audio device is opened ("Sound off (--no-sound)"
// is logged once). Then, as when no device can be opened ("No sound device: playing
// without sound (SDL's reason)" is logged once for that), a thread of ours calls the audio callback with chunks of frames at
// the device's rate and drops them, so the sound ring drains as if it were
// played. exit_sdl clears it.
void sdl_set_sound_off(int off);
// 1 while a sound device plays the audio callback's frames.
int sdl_sound_playing();

// Drains SDL's event queue into the callbacks; 1 when a quit request was among
// the events. CTRL+F toggles desktop full screen here.
int event_sdl();

// Presents the window's back buffer.
void swap_sdl();

// How the mirror window is presented, chosen (and logged) once by init_sdl.
enum {
    MIRROR_EVERY_FRAME = 0, // no vertical-sync wait: drawn and swapped every frame
    MIRROR_THROTTLED = 1,   // the driver keeps the wait: swapped at most once a refresh
};
int sdl_mirror_mode();
// 1 when this frame should draw and swap the mirror (a 1 takes the refresh: ask once
// a frame): never while the window is hidden, minimised or wholly covered, at most
// once per display refresh, and when the driver keeps its vertical-sync wait once
// `period_ms` have passed since the last swap (or before the first).
int mirror_due_sdl();
// 1 while the window can be seen: shown, not minimised, not wholly covered.
int mirror_shown_sdl();
// 1 when a mirror copied earlier may still be swapped: the window can be seen (or
// there is no window to hide, as mirror_due_sdl has it).
int mirror_seen_sdl();
int mirror_due_at(int mode, uint32_t now, int swapped, uint32_t last_swap, uint32_t period_ms);

// Milliseconds since SDL was initialised (wrapping 32-bit).
uint32_t ticks_sdl();

// Releases the controller, window, context, audio and SDL itself, each only if
// present. Safe in any state and more than once.
void exit_sdl();

// Prints "#N: name" for every attached game controller on standard output.
void sdl_list_joysticks();

// SDL's audio thread calls this: clears the stream, lets the audio callback fill
// len/8 stereo frames of floats and mixes them in at half volume.
void audio_cb(void *userdata, uint8_t *stream, int len);

// Window state for the presentation and for tests.
int sdl_fullscreen();                          // desktop full screen is on
void sdl_window_size(int *width, int *height); // drawable size, 0 x 0 without window

// For tests: stand-ins for SDL's audio device enumeration and opening (null
// restores SDL's own). Their signatures are SDL's.
struct SDL_AudioSpec;
typedef int (*sdl_num_audio_devices_fn)(int iscapture);
typedef const char *(*sdl_audio_device_name_fn)(int index, int iscapture);
typedef uint32_t (*sdl_open_audio_device_fn)(const char *device, int iscapture, const SDL_AudioSpec *desired,
                                             SDL_AudioSpec *obtained, int allowed_changes);
void sdl_set_audio_functions(sdl_num_audio_devices_fn num, sdl_audio_device_name_fn name,
                             sdl_open_audio_device_fn open);
