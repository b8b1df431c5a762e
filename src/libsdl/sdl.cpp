// SDL window, events, game controller, audio device and millisecond clock.
#include "sdl.h"

#include "print.h"
#include "sdl_keycode.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

static int sdl_initialized;
static int audio_initialized;
static const char *device_string;
static SDL_AudioDeviceID audio_devid;
static SDL_Window *gl_window;
static SDL_GLContext gl_context;
static SDL_Joystick *sdl_joystick;
static keyboard_sdl_fn keyboard_sdl;
static joystick_sdl_fn joystick_sdl;
static audio_sdl_fn audio_sdl;
static resize_window_sdl_fn resize_window_sdl;
static int joystick_x_axis_sdl = 0;
static int joystick_y_axis_sdl = 1;
static int joystick_fire_button_sdl = -1;
static double joystick_x, joystick_y;
static int joystick_fire;
static int key_ctrl;
static int key_f;
static int fullscreen;
// Without a sound device (or with sound turned off) a thread of ours takes the
// audio callback's frames at the device's pace and drops them.
static int sound_off;
static SDL_Thread *drain_thread;
static std::atomic<int> drain_running;
static int drain_rate;
static int drain_chunk;
static int mirror_mode = MIRROR_EVERY_FRAME;
static uint32_t mirror_period_ms;
static uint32_t mirror_swapped_at;
static int mirror_swapped;
// The display's refresh period and the refresh in which the last copy was decided:
// the window is drawn at most once a refresh. Counted when decided, not when
// swapped: the swap follows the frame's submission, which may end in the next
// refresh, and a refresh taken by it left the mirror at a third of the frames.
static uint64_t refresh_period_us;
static int mirror_decided;
static uint64_t decided_refresh;
// The X server told us the window is wholly covered by others.
static int window_covered;

static sdl_num_audio_devices_fn num_audio_devices = SDL_GetNumAudioDevices;
static sdl_audio_device_name_fn audio_device_name = SDL_GetAudioDeviceName;
static sdl_open_audio_device_fn open_audio_device = SDL_OpenAudioDevice;

// Replaces the calls init_sdl uses to find and open the sound device, so it has to come before
// init_sdl. A null argument puts SDL's own function back; exit_sdl leaves the choice alone.
void sdl_set_audio_functions(sdl_num_audio_devices_fn num, sdl_audio_device_name_fn name,
                             sdl_open_audio_device_fn open)
{
    num_audio_devices = num ? num : SDL_GetNumAudioDevices;
    audio_device_name = name ? name : SDL_GetAudioDeviceName;
    open_audio_device = open ? open : SDL_OpenAudioDevice;
}

// The callback's frames go through this stack buffer; a larger request than it
// holds (SDL asks for one chunk, 512 frames) is served in pieces.
enum { AUDIO_CB_FLOATS = 8192 };

// Runs on SDL's audio thread. A frame is two 32-bit floats, 8 bytes, so len / 8 frames are asked
// of audio_sdl; the buffer holds 4096 of them, and a request for 5000 is served as 4096 and then
// 904.
void audio_cb(void *, uint8_t *stream, int len)
{
    // SDL_MixAudioFormat adds to what the stream already holds, so it must start as silence. An
    // incomplete frame at the end also stays silent.
    SDL_memset(stream, 0, len);
    float buffer[AUDIO_CB_FLOATS];
    int done = 0;
    while (len - done >= 8) {
        int bytes = len - done;
        if (bytes > (int)sizeof buffer)
            bytes = sizeof buffer;
        bytes &= ~7;
        if (audio_sdl)
            audio_sdl(buffer, bytes / 8);
        else
            memset(buffer, 0, bytes);
        // Mixing at half of SDL's full volume halves the amplitude of the callback's samples.
        SDL_MixAudioFormat(stream + done, (const Uint8 *)buffer, AUDIO_F32LSB, bytes, SDL_MIX_MAXVOLUME / 2);
        done += bytes;
    }
}

// Takes effect at the next init_sdl; exit_sdl clears it, so it must be set again before a restart.
void sdl_set_sound_off(int off) { sound_off = off; }

int sdl_display_named()
{
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char *value = getenv(name);
        if (value && *value)
            return 1;
    }
    // A driver of its own (offscreen, kmsdrm, ...) needs neither.
    const char *driver = getenv("SDL_VIDEODRIVER");
    return driver && *driver && strcmp(driver, "x11") && strcmp(driver, "wayland");
}

// SDL's reason for the last failure, or a word saying it gave none.
static const char *sdl_reason()
{
    const char *reason = SDL_GetError();
    return reason && *reason ? reason : "SDL gave no reason";
}

// The ALSA library writes its own error lines to standard error when SDL probes a
// machine without a sound card (nine "ALSA lib ... cannot find card" lines); what
// happened is said once, in our no-sound line, with SDL's reason. The library is
// the one SDL loads itself (it is not linked): its error handler is set to one that
// drops the lines, where the library is there at all.
typedef void (*alsa_error_handler)(const char *file, int line, const char *function, int err, const char *format,
                                   ...);
static void drop_alsa_error(const char *, int, const char *, int, const char *, ...) {}

static void quiet_alsa()
{
    static int done;
    if (done)
        return;
    done = 1;
    void *alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa)
        return;
    // Kept loaded: ALSA holds the handler for the rest of the run.
    auto set_handler = (int (*)(alsa_error_handler))dlsym(alsa, "snd_lib_error_set_handler");
    if (set_handler)
        set_handler(drop_alsa_error);
}

int sdl_sound_playing() { return audio_initialized; }

// Frames a device would have played in `ticks` of a counter running at `frequency`.
static uint64_t frames_due(uint64_t ticks, uint64_t frequency, int rate)
{
    // Whole seconds and the remainder are scaled apart, so a long run does not overflow 64 bits as
    // ticks * rate would. With 2,500,000,000 ticks at 1,000,000,000 per second and rate 48000: 2 *
    // 48000 + 24000 = 120000 frames.
    return ticks / frequency * (uint64_t)rate + ticks % frequency * (uint64_t)rate / frequency;
}

// Compares the frames due since the start with those already taken and requests whole chunks until
// it has caught up. Working from the total elapsed time keeps inexact sleeps from adding up to
// drift.
static int drain_audio(void *)
{
    float buffer[AUDIO_CB_FLOATS];
    int chunk = drain_chunk;
    uint64_t frequency = SDL_GetPerformanceFrequency();
    uint64_t start = SDL_GetPerformanceCounter();
    uint64_t played = 0;
    // Half a chunk's time between looks, so each chunk goes out close to when a
    // device would have asked for it.
    uint32_t nap = (uint32_t)(chunk * 500 / drain_rate);
    if (nap < 1)
        nap = 1;
    while (drain_running.load(std::memory_order_acquire)) {
        uint64_t due = frames_due(SDL_GetPerformanceCounter() - start, frequency, drain_rate);
        // After a stall (the machine suspended) a device underruns and goes on
        // from now; so does this, rather than racing through the lost time.
        if (due > played + 4 * (uint64_t)chunk)
            played = due - chunk;
        while (played + chunk <= due) {
            if (audio_sdl)
                audio_sdl(buffer, chunk);
            played += chunk;
        }
        SDL_Delay(nap);
    }
    return 0;
}

static int start_drain(int rate, int chunk)
{
    drain_rate = rate > 0 ? rate : 48000;
    // The buffer holds two floats per frame, so at most 4096 frames fit; a chunk of 4097, zero or
    // less becomes 512.
    drain_chunk = chunk > 0 && chunk <= AUDIO_CB_FLOATS / 2 ? chunk : 512;
    // Set before the thread exists, or the thread could see 0 at its first test and end at once.
    drain_running.store(1, std::memory_order_release);
    drain_thread = SDL_CreateThread(drain_audio, "vantor-sound-drain", nullptr);
    if (!drain_thread) {
        drain_running.store(0, std::memory_order_release);
        print_error("Failed to start the sound thread: %s\n", SDL_GetError());
        return -5;
    }
    return 0;
}

// Returns after the thread has finished its current callback and nap, so no further sound request
// comes from it.
static void stop_drain()
{
    if (!drain_thread)
        return;
    drain_running.store(0, std::memory_order_release);
    SDL_WaitThread(drain_thread, nullptr);
    drain_thread = nullptr;
}

void exit_sdl()
{
    if (sdl_joystick) {
        SDL_JoystickClose(sdl_joystick);
        sdl_joystick = nullptr;
    }
    if (gl_window) {
        SDL_DestroyWindow(gl_window);
        gl_window = nullptr;
    }
    if (gl_context) {
        SDL_GL_DeleteContext(gl_context);
        gl_context = nullptr;
    }
    if (audio_initialized) {
        SDL_PauseAudioDevice(audio_devid, 1);
        audio_initialized = 0;
    }
    if (audio_devid) {
        SDL_CloseAudioDevice(audio_devid);
        audio_devid = 0;
    }
    stop_drain();
    sound_off = 0;
    if (sdl_initialized) {
        SDL_Quit();
        sdl_initialized = 0;
    }
    device_string = nullptr;
    fullscreen = 0;
    mirror_mode = MIRROR_EVERY_FRAME;
    mirror_period_ms = 0;
    mirror_swapped = 0;
    refresh_period_us = 0;
    mirror_decided = 0;
    decided_refresh = 0;
    window_covered = 0;
    key_ctrl = 0;
    key_f = 0;
    joystick_x = joystick_y = 0.0;
    joystick_fire = 0;
    joystick_x_axis_sdl = 0;
    joystick_y_axis_sdl = 1;
    joystick_fire_button_sdl = -1;
    keyboard_sdl = nullptr;
    joystick_sdl = nullptr;
    audio_sdl = nullptr;
    resize_window_sdl = nullptr;
}

// The window only mirrors the headset, which paces the frames: its buffer swap must
// never wait for the desktop's vertical blank. Where the driver keeps that wait, the
// mirror is swapped only once a refresh has passed since the last swap, when the
// swap finds its buffer free again.
static void choose_mirror_mode()
{
    SDL_DisplayMode display;
    int refresh_hz =
        SDL_GetWindowDisplayMode(gl_window, &display) == 0 && display.refresh_rate > 0 ? display.refresh_rate : 60;
    refresh_period_us = 1000000u / (uint64_t)refresh_hz;
    if (SDL_GL_SetSwapInterval(0) == 0) {
        mirror_mode = MIRROR_EVERY_FRAME;
        _print_info("Mirror window: swapped every frame, without waiting for vertical sync\n");
        return;
    }
    const char *why = SDL_GetError();
    int interval = SDL_GL_GetSwapInterval();
    if (interval == 0) {
        mirror_mode = MIRROR_EVERY_FRAME;
        _print_info("Mirror window: the driver has no swap control (%s) and does not wait for "
                    "vertical sync; swapped every frame\n",
                    why && *why ? why : "no reason given");
        return;
    }
    SDL_DisplayMode mode;
    int hz = SDL_GetWindowDisplayMode(gl_window, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate : 60;
    mirror_mode = MIRROR_THROTTLED;
    mirror_period_ms = (uint32_t)((1000 + hz - 1) / hz);
    _print_info("Mirror window: the driver keeps vertical sync on (%s); swapped at most once "
                "per display refresh (%d Hz) so that it never holds up the headset\n",
                why && *why ? why : "swap interval stays 1", hz);
}

int mirror_due_at(int mode, uint32_t now, int swapped, uint32_t last_swap, uint32_t period_ms)
{
    if (mode != MIRROR_THROTTLED || !swapped)
        return 1;
    // The unsigned difference stays right when the millisecond counter wraps: from 0xFFFFFFF0 to 5
    // is 21 ms, which is due for a period of 17.
    return (uint32_t)(now - last_swap) >= period_ms;
}

static uint64_t now_us() { return SDL_GetPerformanceCounter() * 1000000u / SDL_GetPerformanceFrequency(); }

int mirror_shown_sdl()
{
    if (!gl_window)
        return 0;
    uint32_t flags = SDL_GetWindowFlags(gl_window);
    return !(flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) && !window_covered;
}

int mirror_seen_sdl() { return !gl_window || mirror_shown_sdl(); }

int mirror_due_sdl()
{
    if (!gl_window)
        return 1; // nothing to pace or hide
    if (!mirror_shown_sdl())
        return 0;
    uint64_t refresh = refresh_period_us ? now_us() / refresh_period_us : 0;
    if (mirror_decided && refresh_period_us && refresh == decided_refresh)
        return 0;
    if (!mirror_due_at(mirror_mode, SDL_GetTicks(), mirror_swapped, mirror_swapped_at, mirror_period_ms))
        return 0;
    mirror_decided = 1;
    decided_refresh = refresh;
    return 1;
}

// The X server tells of a window wholly covered (or no longer) only to those who ask.
static void watch_window_cover()
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(gl_window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes))
        return;
    XSelectInput(info.info.x11.display, info.info.x11.window, attributes.your_event_mask | VisibilityChangeMask);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

static void window_system_event(const SDL_SysWMmsg *msg)
{
    if (msg->subsystem != SDL_SYSWM_X11 || msg->msg.x11.event.type != VisibilityNotify)
        return;
    window_covered = msg->msg.x11.event.xvisibility.state == VisibilityFullyObscured;
}

int sdl_mirror_mode() { return mirror_mode; }

// Callers report the error first, since the cleanup may change SDL's error text.
static int fail(int result)
{
    exit_sdl();
    return result;
}

// 0 stays 0; a failure releases everything.
static int fail_or(int result) { return result < 0 ? fail(result) : 0; }

int init_sdl(const char *progname, int width, int height, int sound_samplerate, int sound_chunk,
             keyboard_sdl_fn keyboard, int joysticknum, int joystick_x_axis, int joystick_y_axis,
             int joystick_fire_button, joystick_sdl_fn joystick, audio_sdl_fn audio,
             resize_window_sdl_fn resize_window, int multisampling, int vbl_sync, int rift)
{
    // The program always asks for no window multisampling, no vertical-blank
    // wait (the headset paces the frames) and the headset's audio device.
    (void)multisampling;
    (void)vbl_sync;
    (void)rift;

    keyboard_sdl = keyboard;
    joystick_sdl = joystick;
    audio_sdl = audio;
    resize_window_sdl = resize_window;
    if (joystick_x_axis >= 0)
        joystick_x_axis_sdl = joystick_x_axis;
    if (joystick_y_axis >= 0)
        joystick_y_axis_sdl = joystick_y_axis;
    if (joystick_fire_button >= 0)
        joystick_fire_button_sdl = joystick_fire_button;

    // On an X display (and no Wayland one) the window goes there or nowhere: left to
    // itself, SDL moves on to a driver of its own when its X start fails, and the program
    // ran on in an invisible window (seen on a busy machine). A driver the user names wins.
    const char *driver = getenv("SDL_VIDEODRIVER");
    const char *x11 = getenv("DISPLAY");
    const char *wayland = getenv("WAYLAND_DISPLAY");
    const bool x11_only = !(driver && *driver) && x11 && *x11 && !(wayland && *wayland);
    if (x11_only)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    else
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    // A busy X server refuses a connection now and then (one in twenty, measured with
    // two loaded cores): the start is tried again for about half a second.
    int rc = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK);
    for (int attempt = 1; rc < 0 && attempt < 10 && x11_only; attempt++) {
        SDL_Delay(50); // SDL_Init has undone what it started
        rc = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK);
    }
    if (rc < 0) {
        print_error("Failed to init SDL: %s\n", sdl_reason());
        // SDL_Init cleans up after itself, but a half-started subsystem must not stay.
        SDL_Quit();
        return fail(rc);
    }
    sdl_initialized = 1;

    SDL_JoystickEventState(SDL_ENABLE);
    sdl_joystick = SDL_JoystickOpen(joysticknum < 0 ? 0 : joysticknum);
    if (!sdl_joystick && joysticknum >= 0) {
        print_error("Failed to open joystick #%d, see help!\n", joysticknum);
        return fail(-5);
    }

    gl_window = SDL_CreateWindow(progname, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                 SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
    if (!gl_window) {
        print_error("Failed to open SDL window: %s\n", SDL_GetError());
        return fail(-5);
    }
    gl_context = SDL_GL_CreateContext(gl_window);
    if (!gl_context) {
        print_error("Failed to create SDL's OpenGL context: %s\n", SDL_GetError());
        return fail(-5);
    }
    // Set only after the context exists, so they leave it SDL's default one with
    // the fixed-function OpenGL all drawing here relies on.
    rc = SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    if (rc < 0) {
        print_error("Failed to set SDL's OpenGL context profile\n");
        return fail(rc);
    }
    rc = SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    if (rc < 0) {
        print_error("Failed to set SDL's OpenGL major version\n");
        return fail(rc);
    }
    rc = SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
    if (rc < 0) {
        print_error("Failed to set SDL's OpenGL minor version\n");
        return fail(rc);
    }
    rc = SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    if (rc < 0) {
        print_error("Failed to set SDL's OpenGL doublebuffer\n");
        return fail(rc);
    }
    choose_mirror_mode();
    watch_window_cover();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);

    if (sound_off) {
        _print_info("Sound off (--no-sound)\n");
        return fail_or(start_drain(sound_samplerate, sound_chunk));
    }
    // Audio comes up on its own: a machine without any sound device still plays.
    quiet_alsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) {
        _print_info("No sound device: playing without sound (%s)\n", sdl_reason());
        return fail_or(start_drain(sound_samplerate, sound_chunk));
    }
    int devices = num_audio_devices(0);
    for (int i = 0; i < devices; i++) {
        const char *name = audio_device_name(i, 0);
        if (name && strstr(name, "Rift"))
            device_string = name;
    }
    // Logged rather than shown in a box: without that headset this is the normal
    // case, and a box would stop every start until somebody closes it.
    if (!device_string)
        _print_info("Oculus Rift headset not found, falling back to default audio device.\n");

    SDL_AudioSpec want, have;
    SDL_zero(want);
    SDL_zero(have);
    want.freq = sound_samplerate;
    want.format = AUDIO_F32LSB;
    want.channels = 2;
    want.samples = (Uint16)sound_chunk;
    want.callback = audio_cb;
    want.userdata = nullptr;
    audio_devid = open_audio_device(device_string, 0, &want, &have,
                                    SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_FORMAT_CHANGE |
                                        SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (!audio_devid) {
        _print_info("No sound device: playing without sound (%s)\n", sdl_reason());
        return fail_or(start_drain(sound_samplerate, sound_chunk));
    }
    if (have.format != want.format) {
        print_error("Failed to open audio with desired audio format (want %d, got %d)\n", want.format,
                    have.format);
        return fail(-5);
    }
    if (have.freq != want.freq) {
        print_error("Failed to open audio with desired sample rate (want %d, got %d)\n", want.freq, have.freq);
        return fail(-5);
    }
    if (have.channels != want.channels) {
        print_error("Failed to open audio with desired number of channels (want %d, got %d)\n", want.channels,
                    have.channels);
        return fail(-5);
    }
    SDL_PauseAudioDevice(audio_devid, 0);
    audio_initialized = 1;
    return 0;
}

static void toggle_fullscreen()
{
    if (fullscreen) {
        SDL_SetWindowFullscreen(gl_window, 0);
        SDL_ShowCursor(SDL_ENABLE);
        fullscreen = 0;
    } else {
        SDL_SetWindowFullscreen(gl_window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        SDL_ShowCursor(SDL_DISABLE);
        fullscreen = 1;
    }
}

// Key repeat sends further key-down events while F is held; key_f lets just the first one toggle
// fullscreen. Ctrl and F are still passed on to the keyboard callback like other keys.
static void key_event(int down, SDL_Keycode sym)
{
    if (down) {
        if (sym == SDLK_LCTRL || sym == SDLK_RCTRL)
            key_ctrl = 1;
        if (sym == SDLK_f) {
            if (key_ctrl && !key_f && gl_window)
                toggle_fullscreen();
            key_f = 1;
        }
    } else {
        if (sym == SDLK_LCTRL || sym == SDLK_RCTRL)
            key_ctrl = 0;
        if (sym == SDLK_f)
            key_f = 0;
    }
    if (keyboard_sdl)
        keyboard_sdl(down, sdl2keycode(sym));
}

static void joystick_changed()
{
    if (joystick_sdl)
        joystick_sdl(joystick_x, joystick_y, joystick_fire);
}

int event_sdl()
{
    int quit = 0;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            quit = 1;
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && resize_window_sdl)
                resize_window_sdl(event.window.data1, event.window.data2);
            break;
        case SDL_SYSWMEVENT:
            window_system_event(event.syswm.msg);
            break;
        case SDL_KEYDOWN:
            key_event(1, event.key.keysym.sym);
            break;
        case SDL_KEYUP:
            key_event(0, event.key.keysym.sym);
            break;
        case SDL_JOYAXISMOTION: {
            double value = event.jaxis.value / 32767.0;
            if (event.jaxis.axis == joystick_y_axis_sdl) {
                joystick_y = value;
                joystick_changed();
            }
            if (event.jaxis.axis == joystick_x_axis_sdl) {
                joystick_x = value;
                joystick_changed();
            }
            break;
        }
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP:
            if (joystick_fire_button_sdl == -1 || joystick_fire_button_sdl == event.jbutton.button) {
                joystick_fire = event.type == SDL_JOYBUTTONDOWN;
                joystick_changed();
            }
            break;
        default:
            break;
        }
    }
    return quit;
}

void swap_sdl()
{
    if (!gl_window)
        return;
    SDL_GL_SwapWindow(gl_window);
    // Taken after the swap, so time spent waiting inside it does not count towards the next
    // period.
    mirror_swapped_at = SDL_GetTicks();
    mirror_swapped = 1;
}

uint32_t ticks_sdl() { return SDL_GetTicks(); }

int sdl_fullscreen() { return fullscreen; }

void sdl_window_size(int *width, int *height)
{
    *width = 0;
    *height = 0;
    // Gives pixels, which can differ from the window's own units on high-density displays; without
    // a window both sizes stay 0.
    if (gl_window)
        SDL_GL_GetDrawableSize(gl_window, width, height);
}

void sdl_list_joysticks()
{
    if (SDL_Init(SDL_INIT_JOYSTICK) < 0) {
        print_error("Failed to init SDL: %s\n", sdl_reason());
        return;
    }
    int count = SDL_NumJoysticks();
    for (int i = 0; i < count; i++) {
        const char *name = SDL_JoystickNameForIndex(i);
        printf("#%d: %s\n", i, name ? name : "");
    }
    fflush(stdout);
    SDL_Quit();
}
