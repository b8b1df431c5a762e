// The SDL layer: start-up failures, audio device choice and mixing, key,
// controller, resize and quit events, the full-screen toggle.
#include "platform_fixture.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {

class SdlTest : public platform_test {};

// clang-format off
#define NEED_DISPLAY()                                                                   \
    if (!have_display())                                                                 \
    GTEST_SKIP() << "needs an X display (run under tools/with-display.sh)"
// clang-format on

// Audio stand-ins: SDL's real device, with the obtained format bent as a device
// that grants something else would.
int grant_freq, grant_format, grant_channels;
std::string opened_device;
int open_calls;

uint32_t open_granting(const char *device, int iscapture, const SDL_AudioSpec *desired, SDL_AudioSpec *obtained,
                       int allowed)
{
    open_calls++;
    opened_device = device ? device : "(default)";
    // The named devices are made up: SDL's silent default device stands in for them.
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, iscapture, desired, obtained, allowed);
    if (id) {
        if (grant_freq)
            obtained->freq = grant_freq;
        if (grant_format)
            obtained->format = (SDL_AudioFormat)grant_format;
        if (grant_channels)
            obtained->channels = (Uint8)grant_channels;
    }
    return id;
}

uint32_t open_nothing(const char *, int, const SDL_AudioSpec *, SDL_AudioSpec *, int) { return 0; }

std::vector<std::string> device_names;
int num_devices(int) { return (int)device_names.size(); }
const char *device_name(int i, int) { return device_names[i].c_str(); }

struct audio_failure_case {
    int freq, format, channels;
    const char *message;
};

// Whether a thread of this process has this name (as the kernel keeps it: 15 bytes).
static bool thread_named(const std::string &name)
{
    DIR *d = opendir("/proc/self/task");
    bool found = false;
    while (dirent *e = d && !found ? readdir(d) : nullptr) {
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string line;
        found = std::getline(comm, line) && line == name;
    }
    if (d)
        closedir(d);
    return found;
}

TEST_F(SdlTest, RefusesAnAudioDeviceThatGrantsSomethingElse)
{
    NEED_DISPLAY();
    // clang-format off
    const audio_failure_case cases[] = {
        {44100, 0, 0, "Failed to open audio with desired sample rate (want 48000, got 44100)\n"},
        {0, AUDIO_S16LSB, 0,
         "Failed to open audio with desired audio format (want 33056, got 32784)\n"},
        {0, 0, 1, "Failed to open audio with desired number of channels (want 2, got 1)\n"},
        // Format is tested before the rate.
        {44100, AUDIO_S16LSB, 0,
         "Failed to open audio with desired audio format (want 33056, got 32784)\n"},
    };
    // clang-format on
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        clear_reports();
        grant_freq = c.freq;
        grant_format = c.format;
        grant_channels = c.channels;
        sdl_set_audio_functions(nullptr, nullptr, open_granting);
        EXPECT_EQ(open_window(), -5);
        EXPECT_EQ(count_reports(c.message, 1), 1);
        // Nothing stays open: SDL itself is shut down again.
        EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
    }
    grant_freq = grant_format = grant_channels = 0;
}

// Without a sound device the program plays on: the callback's frames are taken
// at the device's pace in whole chunks, and nothing is opened.
std::atomic<int> drained_calls;
std::atomic<int> drained_bad_chunks;

void count_drained(float *data, int frames)
{
    for (int i = 0; i < 2 * frames; i++)
        data[i] = 1.0f; // the whole buffer is ours to write
    drained_bad_chunks += frames != 512;
    drained_calls++;
}

struct no_sound_case {
    const char *name;
    const char *audio_driver; // SDL_AUDIODRIVER, null = the fixture's dummy one
    int open_fails;           // the device cannot be opened
    int sound_off;            // --no-sound
    int messages;             // "No sound device: playing without sound (SDL's reason)" lines
    int off_lines;            // "Sound off (--no-sound)" lines
};

TEST_F(SdlTest, PlaysWithoutASoundDevice)
{
    NEED_DISPLAY();
    // clang-format off
    const no_sound_case cases[] = {
        {"device cannot be opened", nullptr, 1, 0, 1, 0},
        {"no audio driver at all", "no-such-driver", 0, 0, 1, 0},
        {"sound turned off", nullptr, 0, 1, 0, 1},
    };
    // clang-format on
    for (const no_sound_case &c : cases) {
        SCOPED_TRACE(c.name);
        clear_reports();
        if (c.audio_driver)
            setenv("SDL_AUDIODRIVER", c.audio_driver, 1);
        open_calls = 0;
        sdl_set_audio_functions(nullptr, nullptr, c.open_fails ? open_nothing : open_granting);
        sdl_set_sound_off(c.sound_off);
        drained_calls = drained_bad_chunks = 0;
        ASSERT_EQ(
            init_sdl("t", 320, 200, 48000, 512, nullptr, -1, -1, -1, -1, nullptr, count_drained, nullptr, 0, 0, 1),
            0);
        EXPECT_EQ(sdl_sound_playing(), 0);
        EXPECT_EQ(count_reports_starting("No sound device: playing without sound (", 0), c.messages);
        EXPECT_EQ(count_reports("Sound off (--no-sound)\n", 0), c.off_lines);
        EXPECT_EQ(count_reports_starting("Failed", 1), 0); // no box stops the start
        if (c.sound_off) {
            EXPECT_EQ(open_calls, 0);
        }
        // A few chunks at 10.7 ms each; the bound only guards against a hang.
        for (int i = 0; i < 1000 && drained_calls < 4; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(thread_named("vantor-sound-dr")) << "the drain runs on a thread of its own";
        exit_sdl();
        EXPECT_GE(drained_calls, 4);
        EXPECT_EQ(drained_bad_chunks, 0);
        // exit_sdl stopped the drain: its thread is gone (joined), so nothing calls on.
        EXPECT_FALSE(thread_named("vantor-sound-dr")) << "the drain thread still runs";
        EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    // exit_sdl forgot the request: the next start opens the device again.
    sdl_set_audio_functions(nullptr, nullptr, open_granting);
    open_calls = 0;
    ASSERT_EQ(open_window(), 0);
    EXPECT_EQ(open_calls, 1);
    EXPECT_EQ(sdl_sound_playing(), 1);
}

TEST_F(SdlTest, PrefersTheLastHeadsetAudioDevice)
{
    NEED_DISPLAY();
    device_names = {"Speakers", "Rift Audio (1)", "Headphones", "Rift Audio (2)"};
    open_calls = 0;
    sdl_set_audio_functions(num_devices, device_name, open_granting);
    ASSERT_EQ(open_window(), 0);
    EXPECT_EQ(open_calls, 1);
    EXPECT_EQ(opened_device, "Rift Audio (2)");
    EXPECT_EQ(count_reports_starting("Oculus Rift headset not found", 0), 0);
    exit_sdl();

    device_names = {"Speakers"};
    ASSERT_EQ(open_window(), 0);
    EXPECT_EQ(opened_device, "(default)");
    EXPECT_EQ(count_reports("Oculus Rift headset not found, falling back to default audio device.\n", 0), 1);
}

TEST_F(SdlTest, WindowAndSdlFailuresLeaveNothingOpen)
{
    // SDL's dummy video driver has no OpenGL, so the window cannot be made.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    EXPECT_EQ(open_window(), -5);
    EXPECT_EQ(count_reports_starting("Failed to open SDL window: ", 1), 1);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);

    clear_reports();
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    EXPECT_LT(open_window(), 0);
    // SDL's reason follows.
    EXPECT_EQ(count_reports_starting("Failed to init SDL: ", 1), 1);
    EXPECT_EQ(count_reports("Failed to init SDL: \n", 1), 0);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
    unsetenv("SDL_VIDEODRIVER");
    exit_sdl(); // again, harmlessly
}

TEST_F(SdlTest, AnXDisplayThatDoesNotAnswerIsAFailureNotAnInvisibleWindow)
{
    // Left to itself SDL would go on to a driver of its own and open a window nobody sees.
    const char *display = getenv("DISPLAY");
    const std::string saved = display ? display : "";
    const char *wayland = getenv("WAYLAND_DISPLAY");
    const std::string saved_wayland = wayland ? wayland : "";
    setenv("DISPLAY", ":9999", 1); // no server there
    unsetenv("WAYLAND_DISPLAY");
    EXPECT_LT(open_window(), 0);
    EXPECT_EQ(count_reports_starting("Failed to init SDL: x11 not available", 1), 1);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
    if (display)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
    if (wayland)
        setenv("WAYLAND_DISPLAY", saved_wayland.c_str(), 1);
}

TEST_F(SdlTest, JoystickZeroMustExistWhenAskedFor)
{
    NEED_DISPLAY();
    ASSERT_EQ(SDL_NumJoysticks(), 0) << "a real controller is attached";
    EXPECT_EQ(init_sdl("t", 320, 200, 48000, 512, nullptr, 0, -1, -1, -1, nullptr, nullptr, nullptr, 0, 0, 1), -5);
    EXPECT_EQ(count_reports("Failed to open joystick #0, see help!\n", 1), 1);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
    // The first controller "if one is attached": none is, and that is fine.
    EXPECT_EQ(init_sdl("t", 320, 200, 48000, 512, nullptr, -1, -1, -1, -1, nullptr, nullptr, nullptr, 0, 0, 1), 0);
}

TEST_F(SdlTest, WindowHasTheTitleSizeAndACompatibilityContext)
{
    NEED_DISPLAY();
    ASSERT_EQ(init_sdl("/path/to/vantor-vr", 1344, 800, 48000, 512, nullptr, -1, -1, -1, -1, nullptr, nullptr,
                       nullptr, 0, 0, 1),
              0);
    SDL_Window *window = SDL_GL_GetCurrentWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(window), "/path/to/vantor-vr");
    int w, h;
    sdl_window_size(&w, &h);
    EXPECT_EQ(w, 1344);
    EXPECT_EQ(h, 800);
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_RESIZABLE);
    // The core-profile attributes are set only after the context exists, so
    // fixed-function drawing still works in it.
    int mask = -1;
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &mask);
    EXPECT_EQ(mask, SDL_GL_CONTEXT_PROFILE_CORE); // the attribute, for later contexts
    glBegin(GL_POINTS);
    glVertex2f(0.0f, 0.0f);
    glEnd();
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(SDL_GL_GetSwapInterval(), 0);
    // The mirror's presentation is told once, and as what happened: without a wait for
    // vertical sync the mirror is swapped every frame.
    EXPECT_EQ(count_reports_starting("Mirror window: ", 0), 1);
    EXPECT_EQ(count_reports_starting("Failed to set SDL's OpenGL swap interval", 0), 0);
    EXPECT_EQ(sdl_mirror_mode(), MIRROR_EVERY_FRAME);
    EXPECT_EQ(mirror_due_sdl(), 1);
}

TEST(MirrorPacing, ADriverThatKeepsVerticalSyncGetsASwapPerRefreshAtMost)
{
    struct {
        int mode, swapped;
        uint32_t now, last, period;
        int due;
    } cases[] = {
        {MIRROR_EVERY_FRAME, 1, 1000, 999, 17, 1},
        {MIRROR_THROTTLED, 0, 1000, 0, 17, 1},    // the first swap
        {MIRROR_THROTTLED, 1, 1016, 1000, 17, 0}, // the last one's refresh is not over
        {MIRROR_THROTTLED, 1, 1017, 1000, 17, 1},
        {MIRROR_THROTTLED, 1, 5, 0xFFFFFFF0u, 17, 1}, // across the clock's wrap
        {MIRROR_THROTTLED, 1, 0, 0xFFFFFFF0u, 17, 0},
    };
    for (auto &c : cases)
        EXPECT_EQ(mirror_due_at(c.mode, c.now, c.swapped, c.last, c.period), c.due)
            << c.mode << " " << c.now << " " << c.last;
}

// Audio: the callback fills len/8 frames and they are mixed in at half volume.
std::atomic<int> audio_calls;
std::atomic<int> last_frames;

void fill_pattern(float *data, int frames)
{
    for (int i = 0; i < frames; i++) {
        data[2 * i] = 0.5f;
        data[2 * i + 1] = -0.25f;
    }
    last_frames = frames;
    audio_calls++;
}

TEST_F(SdlTest, AudioCallbackIsMixedAtHalfVolume)
{
    NEED_DISPLAY();
    ASSERT_EQ(
        init_sdl("t", 320, 200, 48000, 512, nullptr, -1, -1, -1, -1, nullptr, fill_pattern, nullptr, 0, 0, 1), 0);
    float stream[1024];
    for (float &f : stream)
        f = 9.0f; // stale data must be cleared first
    audio_cb(nullptr, (uint8_t *)stream, sizeof stream);
    EXPECT_EQ(last_frames, 512);
    for (int i = 0; i < 512; i++) {
        ASSERT_FLOAT_EQ(stream[2 * i], 0.25f) << i;
        ASSERT_FLOAT_EQ(stream[2 * i + 1], -0.125f) << i;
    }
}

TEST_F(SdlTest, AudioReachesSdlDiskDriver)
{
    NEED_DISPLAY();
    char path[] = "/tmp/vantor-audio-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path, 1);
    audio_calls = 0;
    ASSERT_EQ(
        init_sdl("t", 320, 200, 48000, 512, nullptr, -1, -1, -1, -1, nullptr, fill_pattern, nullptr, 0, 0, 1), 0);
    // Wait for a few chunks, but never for ever.
    for (int i = 0; i < 500 && audio_calls < 4; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    exit_sdl();
    unsetenv("SDL_DISKAUDIOFILE");
    ASSERT_GE(audio_calls, 4);
    std::ifstream in(path, std::ios::binary);
    std::vector<float> samples;
    float f;
    while (in.read((char *)&f, sizeof f))
        samples.push_back(f);
    unlink(path);
    ASSERT_GE(samples.size(), 1024u);
    for (size_t i = 0; i + 1 < 1024; i += 2) {
        ASSERT_FLOAT_EQ(samples[i], 0.25f) << i;
        ASSERT_FLOAT_EQ(samples[i + 1], -0.125f) << i;
    }
}

// Events.
struct key_call {
    int down;
    keycode code;
};
std::vector<key_call> keys;
void record_key(int down, keycode code) { keys.push_back({down, code}); }

struct stick_call {
    double x, y;
    int fire;
};
std::vector<stick_call> sticks;
void record_stick(double x, double y, int fire) { sticks.push_back({x, y, fire}); }

std::vector<std::pair<int, int>> resizes;
void record_resize(int w, int h) { resizes.push_back({w, h}); }

void push_key(int down, SDL_Keycode sym, int repeat = 0)
{
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = (Uint8)repeat;
    e.key.keysym.sym = sym;
    SDL_PushEvent(&e);
}

class SdlEvents : public SdlTest {
protected:
    void open(int x_axis = -1, int y_axis = -1, int fire = -1)
    {
        keys.clear();
        sticks.clear();
        resizes.clear();
        ASSERT_EQ(init_sdl("t", 320, 200, 48000, 512, record_key, -1, x_axis, y_axis, fire, record_stick, nullptr,
                           record_resize, 0, 0, 1),
                  0);
        event_sdl(); // whatever the window system said on opening
        keys.clear();
        sticks.clear();
        resizes.clear();
    }
};

TEST_F(SdlEvents, KeysReachTheCallbackTranslatedEvenUnknownOnes)
{
    NEED_DISPLAY();
    open();
    push_key(1, SDLK_a);
    push_key(1, SDLK_a, 1); // a key repeat is one more press
    push_key(0, SDLK_a);
    push_key(1, SDLK_F12); // not in the table
    push_key(1, SDLK_SPACE);
    EXPECT_EQ(event_sdl(), 0);
    ASSERT_EQ(keys.size(), 5u);
    EXPECT_EQ(keys[0].down, 1);
    EXPECT_EQ(keys[0].code, KEYCODE_a);
    EXPECT_EQ(keys[1].down, 1);
    EXPECT_EQ(keys[2].down, 0);
    EXPECT_EQ(keys[2].code, KEYCODE_a);
    EXPECT_EQ(keys[3].code, KEYCODE_UNDEFINED);
    EXPECT_EQ(keys[4].code, KEYCODE_SPACE);
}

TEST_F(SdlEvents, CtrlFTogglesFullScreenOncePerPress)
{
    NEED_DISPLAY();
    open();
    push_key(1, SDLK_LCTRL);
    push_key(1, SDLK_f);
    push_key(1, SDLK_f, 1); // held: repeats do not toggle again
    push_key(1, SDLK_f, 1);
    event_sdl();
    EXPECT_EQ(sdl_fullscreen(), 1);
    push_key(0, SDLK_f);
    push_key(1, SDLK_f); // CTRL still held: back to the window
    event_sdl();
    EXPECT_EQ(sdl_fullscreen(), 0);
    push_key(0, SDLK_f);
    push_key(0, SDLK_LCTRL);
    push_key(1, SDLK_f); // without CTRL nothing happens
    push_key(0, SDLK_f);
    push_key(1, SDLK_RCTRL);
    push_key(1, SDLK_f); // the right CTRL works as well
    event_sdl();
    EXPECT_EQ(sdl_fullscreen(), 1);
    // F always reaches the keyboard callback.
    int f_presses = 0;
    for (const key_call &k : keys)
        f_presses += k.code == KEYCODE_f && k.down;
    EXPECT_EQ(f_presses, 6);
}

TEST_F(SdlEvents, QuitAndResize)
{
    NEED_DISPLAY();
    open();
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    e.window.data1 = 640;
    e.window.data2 = 480;
    SDL_PushEvent(&e);
    e.window.event = SDL_WINDOWEVENT_MOVED; // ignored
    SDL_PushEvent(&e);
    SDL_zero(e);
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    push_key(1, SDLK_b); // polling goes on after the quit request
    EXPECT_EQ(event_sdl(), 1);
    ASSERT_EQ(resizes.size(), 1u);
    EXPECT_EQ(resizes[0], std::make_pair(640, 480));
    EXPECT_EQ(keys.size(), 1u);
    EXPECT_EQ(event_sdl(), 0);
}

// A virtual controller attached before the SDL layer opens it: its axis and
// button changes arrive as SDL's own events.
int attach_pad(const char *name)
{
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = 3;
    desc.nbuttons = 4;
    desc.name = name;
    return SDL_JoystickAttachVirtualEx(&desc);
}

struct stick_case {
    const char *what;
    int x_axis, y_axis, fire_button;
    int axis;
    int16_t value;
    int button;
    std::vector<stick_call> expected;
};

TEST_F(SdlEvents, ControllerAxesAndFireButton)
{
    NEED_DISPLAY();
    // clang-format off
    const stick_case cases[] = {
        {"x axis full right", -1, -1, -1, 0, 32767, -1, {{1.0, 0.0, 0}}},
        {"y axis full up", -1, -1, -1, 1, -32768, -1, {{0.0, -32768 / 32767.0, 0}}},
        {"one axis drives both", 2, 2, -1, 2, 16384, -1,
         {{0.0, 16384 / 32767.0, 0}, {16384 / 32767.0, 16384 / 32767.0, 0}}},
        {"an unused axis", -1, -1, -1, 2, 20000, -1, {}},
        {"any button fires", -1, -1, -1, -1, 0, 3, {{0.0, 0.0, 1}, {0.0, 0.0, 0}}},
        {"only button 2 fires", -1, -1, 2, -1, 0, 2, {{0.0, 0.0, 1}, {0.0, 0.0, 0}}},
        {"button 3 is not button 2", -1, -1, 2, -1, 0, 3, {}},
    };
    // clang-format on
    // Without a window manager the window may not have the focus, and SDL drops
    // controller events of unfocused programs unless told otherwise.
    setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
    for (const stick_case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(SDL_Init(SDL_INIT_JOYSTICK), 0);
        int index = attach_pad("Test Pad");
        ASSERT_GE(index, 0);
        keys.clear();
        sticks.clear();
        ASSERT_EQ(init_sdl("t", 320, 200, 48000, 512, record_key, index, c.x_axis, c.y_axis, c.fire_button,
                           record_stick, nullptr, record_resize, 0, 0, 1),
                  0);
        SDL_Joystick *pad = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
        ASSERT_NE(pad, nullptr);
        // SDL reads the virtual controller when it pumps events: pump until the
        // calls are there (or a while, when none are expected).
        auto pump = [](size_t calls) {
            for (int i = 0; i < 200 && (calls == 0 ? i < 20 : sticks.size() < calls); i++) {
                event_sdl();
                SDL_Delay(1);
            }
        };
        pump(0);
        sticks.clear();
        size_t after_press = c.button >= 0 ? (c.expected.size() + 1) / 2 : c.expected.size();
        if (c.axis >= 0)
            SDL_JoystickSetVirtualAxis(pad, c.axis, c.value);
        if (c.button >= 0)
            SDL_JoystickSetVirtualButton(pad, c.button, SDL_PRESSED);
        pump(after_press);
        if (c.button >= 0) {
            SDL_JoystickSetVirtualButton(pad, c.button, SDL_RELEASED);
            pump(c.expected.size());
        }
        ASSERT_EQ(sticks.size(), c.expected.size());
        for (size_t i = 0; i < sticks.size(); i++) {
            EXPECT_DOUBLE_EQ(sticks[i].x, c.expected[i].x) << i;
            EXPECT_DOUBLE_EQ(sticks[i].y, c.expected[i].y) << i;
            EXPECT_EQ(sticks[i].fire, c.expected[i].fire) << i;
        }
        exit_sdl();
    }
}

TEST_F(SdlTest, ListsTheAttachedControllers)
{
    ASSERT_EQ(SDL_Init(SDL_INIT_JOYSTICK), 0);
    ASSERT_GE(attach_pad("Test Pad"), 0);
    ::testing::internal::CaptureStdout();
    sdl_list_joysticks();
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "#0: Test Pad\n");
    SDL_Quit();
}

} // namespace
