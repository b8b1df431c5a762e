// The OpenXR backend through the Khronos loader and our test runtime, with the
// loader's core validation layer in between: start-up, frames, swapchains,
// poses, input, recentering, pauses, image waits that time out, quitting, a
// runtime that refuses or goes away, and the demo guest played in VR end to end.
#include "libovr/hmd.h"
#include "guest_map.h"
#include "libovr/hmd_backend.h"
#include "libovr/hmd_openxr.h"
#include "libovr/ovr.h"
#include "libsdl/sdl.h"
#include "openxr/runtime/xrt_control.h"
#include "vantor/app.h"
#include "vantor/config.h"
#include "vantor/loop.h"
#include "vantor/msaa_auto.h"
#include "vantor/osd.h"
#include "vantor/vr_controls.h"

#include "desktop.h"
#include "support/guest_ram.h"
#include "support/reports.h"

#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>
#include <openxr/openxr.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Runs the headset layer against a test runtime living in the same process, whose xrt_ calls set
// what it pretends to be and whose counters tell what it was asked to do. The fixture opens a
// window before a test calls init_ovr, because the session needs its OpenGL context, and closes
// things in the opposite order. Tests then push frames through the helper in the main loop's order
// and compare counters, submitted images and printed reports. Runtime state, environment variables
// and the validation log are shared by the whole process, so they are reset or measured from a
// mark. The last test goes through the program's own startup, loop and shutdown instead.
const char *const manifest = VANTOR_XRT_MANIFEST;
const double unit = 0.0254; // metres per scene unit
// The view size the test runtime asks for. A fully drawn eye has 320 * 360 = 115200 lit pixels,
// and the read-back buffers are laid out for this size.
const int view_w = 320, view_h = 360;

// Every instance of this process goes through the Khronos core validation
// layer, which appends what it finds wrong to a file of this process's own.
struct validation_log {
    std::string path;
    // Runs while globals are constructed, before main, so the variables are in place before a test
    // creates an instance. If no temporary file can be made, the path stays empty.
    validation_log()
    {
        // A writable array is needed, because mkstemp replaces the X's in place.
        char name[] = "/tmp/vantor-xr-validation-XXXXXX";
        int fd = mkstemp(name);
        if (fd >= 0) {
            // mkstemp is used for the unique name and the file it creates. The layer opens the
            // file by name itself, so this descriptor is not needed.
            close(fd);
            path = name;
        }
        setenv("XR_ENABLE_API_LAYERS", "XR_APILAYER_LUNARG_core_validation", 1);
        setenv("XR_CORE_VALIDATION_FILE_NAME", path.c_str(), 1);
    }
    ~validation_log()
    {
        if (!path.empty())
            unlink(path.c_str());
    }
    // Reads the whole file anew on each call, since the layer keeps appending to it. A file that
    // cannot be opened gives an empty string.
    std::string text() const
    {
        std::ifstream in(path);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
} const validation;

// The instances made while one of these lives go without the layer. Debian's
// layer (1.0.20) predates XR_EXT_local_floor: it refuses that space type as an
// unknown value (with two messages), so runs on a local floor do without it.
struct without_validation_layer {
    without_validation_layer() { unsetenv("XR_ENABLE_API_LAYERS"); }
    ~without_validation_layer() { setenv("XR_ENABLE_API_LAYERS", "XR_APILAYER_LUNARG_core_validation", 1); }
};

// What the layer said since `mark` (the log's length at some earlier point).
std::string validation_messages(size_t mark)
{
    std::string all = validation.text();
    // Nothing new since the mark gives an empty string, which is what a test without validation
    // messages expects.
    return all.size() > mark ? all.substr(mark) : std::string();
}

// A snapshot by value: the returned numbers do not move on while further frames run, so a test
// calls this again for newer ones.
xrt_stats stats()
{
    xrt_stats s;
    xrt_get_stats(&s);
    return s;
}

// Meant for the time after exit_ovr. A handle left open by the backend shows up as a count above
// zero.
void expect_nothing_alive()
{
    xrt_stats s = stats();
    EXPECT_EQ(s.instances_alive, 0);
    EXPECT_EQ(s.sessions_alive, 0);
    EXPECT_EQ(s.swapchains_alive, 0);
    EXPECT_EQ(s.spaces_alive, 0);
    EXPECT_EQ(s.action_sets_alive, 0);
}

struct poses {
    int a, b, x, y, menu, left_trigger, right_trigger, left_thumb, right_thumb;
    double hand_x, hand_y, hand_z, hand_yaw, hand_pitch, hand_roll;
    double left_x, left_y, right_x, right_y;
    double head_yaw, head_pitch, head_roll;
};

// get_poses_ovr with every output preset to the given value.
poses read_poses(int preset = 0)
{
    // The preset reveals outputs that get_poses_ovr leaves alone: preset to 7, a field that still
    // holds 7 was not written.
    poses p;
    p.a = p.b = p.x = p.y = p.menu = p.left_trigger = p.right_trigger = p.left_thumb = p.right_thumb = preset;
    p.hand_x = p.hand_y = p.hand_z = p.hand_yaw = p.hand_pitch = p.hand_roll = preset;
    p.left_x = p.left_y = p.right_x = p.right_y = preset;
    p.head_yaw = p.head_pitch = p.head_roll = preset;
    // The outputs are told apart by position alone, and neighbours share a type, so swapping two
    // of them would compile and mix up the results.
    get_poses_ovr(&p.a, &p.b, &p.x, &p.y, &p.menu, &p.left_trigger, &p.right_trigger, &p.left_thumb,
                  &p.right_thumb, &p.hand_x, &p.hand_y, &p.hand_z, &p.hand_yaw, &p.hand_pitch, &p.hand_roll,
                  &p.left_x, &p.left_y, &p.right_x, &p.right_y, &p.head_yaw, &p.head_pitch, &p.head_roll);
    return p;
}

// The eye position that begin_render_ovr_eye returns, in scene units of 0.0254 m.
struct camera {
    double x, y, z;
};

// One frame as the main loop runs it; each eye is drawn by the callback (default:
// cleared red for the left eye, green for the right).
void frame(camera cams[2] = nullptr, const std::function<void(int, const camera &)> &draw = nullptr)
{
    // The poses are read before the frame begins, as part of the loop's order; their values are
    // dropped here.
    read_poses();
    begin_render_ovr();
    for (int eye = 0; eye < 2; eye++) {
        camera c;
        begin_render_ovr_eye(eye, &c.x, &c.y, &c.z);
        if (cams)
            cams[eye] = c;
        if (draw) {
            draw(eye, c);
        } else {
            // Clearing covers the eye's whole target, so each pixel counts as lit and the two eyes
            // can be told apart by colour.
            glClearColor(eye == 0 ? 1.0f : 0.0f, eye == 1 ? 1.0f : 0.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        end_render_ovr_eye(eye);
    }
    end_render_ovr();
    int w = 0, h = 0;
    sdl_window_size(&w, &h);
    render_mirror_ovr(w, h);
}

// A white wall above eye level, 10 units ahead, on black.
void draw_wall(int, const camera &c)
{
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1.0f, 1.0f, 1.0f);
    glBegin(GL_QUADS);
    glVertex3d(c.x - 1000, c.y + 0.01, c.z - 10);
    glVertex3d(c.x + 1000, c.y + 0.01, c.z - 10);
    glVertex3d(c.x + 1000, c.y + 1000, c.z - 10);
    glVertex3d(c.x - 1000, c.y + 1000, c.z - 10);
    glEnd();
}

void frames(int n)
{
    for (int i = 0; i < n; i++)
        frame();
}

// Returns tightly packed RGBA, or an empty vector if the runtime has no image to give. Callers
// assert that it is not empty before they index it.
std::vector<uint8_t> eye_image(int eye)
{
    std::vector<uint8_t> rgba((size_t)view_w * view_h * 4);
    if (xrt_read_eye(eye, rgba.data(), view_w, view_h) < 0)
        rgba.clear();
    return rgba;
}

// Four bytes per pixel with row 0 first; the centre (160, 180) lies at offset (180 * 320 + 160) *
// 4 = 231040. Coordinates are not checked.
const uint8_t *pixel(const std::vector<uint8_t> &rgba, int x, int y)
{
    return &rgba[((size_t)y * view_w + x) * 4];
}

// Under Xvfb a connection is now and then refused, and SDL then opens its
// window on the offscreen driver, where no OpenXR session can be had: these
// tests insist on X11 and try again.
int open_window_on_x11()
{
    setenv("SDL_VIDEODRIVER", "x11", 1);
    for (int attempt = 0; attempt < 10; attempt++) {
        if (init_sdl("openxr-test", 1344, 800, 48000, 512, nullptr, -1, -1, -1, -1, nullptr, nullptr, nullptr, 0,
                     0, 1) == 0) {
            // Earlier attempts may have left error reports, which would spoil the tests that count
            // them.
            clear_reports();
            return 0;
        }
        // What a failed attempt has set up is taken down before the next one, and the short pause
        // gives the X server time to recover.
        exit_sdl();
        SDL_Delay(50);
    }
    return -1;
}

// One window and a freshly reset runtime for each test. init_ovr is left to the tests, because
// many of them must first tell the runtime how to behave.
class OpenxrLayer : public ::testing::Test {
protected:
    size_t validation_mark = 0;
    void SetUp() override
    {
        // GoogleTest runs TearDown even after a skip here, so the clean-up below also runs when no
        // window was opened.
        if (const char *why = desktop::missing(false))
            GTEST_SKIP() << why;
        // The log grows over the whole process; remembering its length lets TearDown blame this
        // test for its own messages alone.
        validation_mark = validation.text().size();
        capture_reports();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // The OpenXR loader takes the runtime from this variable, so a runtime installed on the
        // machine plays no part.
        setenv("XR_RUNTIME_JSON", manifest, 1);
        xrt_reset();
        hmd_select_backend(HMD_BACKEND_OPENXR);
        ASSERT_EQ(open_window_on_x11(), 0) << reports_text();
    }
    void TearDown() override
    {
        // Comes first for two reasons: the session goes while the window's OpenGL context still
        // exists, and mistakes made during shutdown are included in the checks that follow.
        exit_ovr();
        EXPECT_EQ(stats().protocol_errors, 0) << stats().last_protocol_error;
        EXPECT_EQ(stats().sessions_destroyed_running, 0);
        EXPECT_EQ(validation_messages(validation_mark), "") << "the core validation layer";
        exit_sdl();
        // A quit event still in the queue would otherwise reach the next test.
        SDL_FlushEvent(SDL_QUIT);
        // Other tests in the process get the simulated headset back rather than this backend.
        hmd_select_backend(HMD_BACKEND_SIMULATED);
        unsetenv("XR_RUNTIME_JSON");
        unsetenv("SDL_VIDEODRIVER");
        release_reports();
        xrt_reset();
    }
};

TEST_F(OpenxrLayer, StartsSubmitsBothEyesAtTheRuntimesPaceMirrorsAndShutsDown)
{
    ASSERT_EQ(init_ovr(0), 0) << reports_text();
    EXPECT_EQ(hmd_current_backend(), &hmd_openxr_backend);
    EXPECT_EQ(count_reports("OpenXR runtime: vantor-vr test runtime 1.0.0\n", 0), 1);
    xrt_stats s = stats();
    EXPECT_EQ(s.requirements_queried, 1);
    EXPECT_EQ(s.sessions_begun, 1);
    EXPECT_EQ(s.swapchains_alive, 2);
    for (int e = 0; e < 2; e++) {
        EXPECT_EQ(s.swapchain_format[e], GL_SRGB8_ALPHA8);
        EXPECT_EQ(s.swapchain_samples[e], 1);
    }
    // With this switch off, OpenGL stores colours in the sRGB images unchanged. Switched on, it
    // would encode them a second time and brighten the picture.
    EXPECT_FALSE(glIsEnabled(GL_FRAMEBUFFER_SRGB));
    // Ended frames are compared as a difference from here, while frames with a layer must be 12 in
    // total, so start-up itself may not submit one.
    long ended_before = s.frames_ended;

    // The time gives an upper bound on the frame count. Twelve frames at 60 Hz take about 0.2 s,
    // which allows 0.2 * 60 + 2 = 14 waits; a slower machine just raises the bound.
    auto start = std::chrono::steady_clock::now();
    frames(12);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    s = stats();
    EXPECT_EQ(s.protocol_errors, 0) << s.last_protocol_error;
    EXPECT_EQ(s.frames_with_layer, 12);
    EXPECT_EQ(s.frames_ended - ended_before, 12);
    EXPECT_EQ(s.frames_late_begun, 0);
    EXPECT_EQ(s.last_display_time, s.last_predicted_time);
    // Never more frames than the runtime's 60 Hz slots.
    EXPECT_LE(s.frames_waited, (long)(seconds * 60.0) + 2);
    EXPECT_EQ(hmd_openxr_frames_submitted(), s.frames_ended);

    const uint8_t colours[2][3] = {{255, 0, 0}, {0, 255, 0}};
    for (int e = 0; e < 2; e++) {
        EXPECT_EQ(s.eye_width[e], view_w);
        EXPECT_EQ(s.eye_height[e], view_h);
        EXPECT_EQ(s.eye_lit_pixels[e], (long)view_w * view_h) << "eye " << e;
        std::vector<uint8_t> img = eye_image(e);
        ASSERT_FALSE(img.empty());
        const uint8_t *p = pixel(img, view_w / 2, view_h / 2);
        EXPECT_EQ(p[0], colours[e][0]);
        EXPECT_EQ(p[1], colours[e][1]);
        EXPECT_EQ(p[2], colours[e][2]);
    }

    // The window shows the last submitted eyes side by side.
    uint8_t left[4], right[4];
    // The samples are taken at x = 336 and x = 1008, the centres of the left and right halves of
    // the 1344 pixel wide window, halfway up.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glReadPixels(1344 / 4, 400, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, left);
    glReadPixels(1344 * 3 / 4, 400, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, right);
    EXPECT_EQ(left[0], 255);
    EXPECT_EQ(left[1], 0);
    EXPECT_EQ(right[0], 0);
    EXPECT_EQ(right[1], 255);

    exit_ovr();
    EXPECT_EQ(hmd_current_backend(), nullptr);
    expect_nothing_alive();
    exit_ovr(); // again: harmless
}

TEST_F(OpenxrLayer, ViewsComeWithTheRuntimesSizesAndFieldsOfViewAndArriveUpright)
{
    ASSERT_EQ(init_ovr(0), 0) << reports_text();
    camera cams[2];
    frame(cams, draw_wall);
    xrt_stats s = stats();
    EXPECT_EQ(s.protocol_errors, 0) << s.last_protocol_error;
    // The runtime's left eye: left -0.90, right 0.75, up 0.80, down -0.95. Our
    // images hold their top row first, so the submitted view says so with up
    // and down exchanged.
    EXPECT_NEAR(s.last_fov[0][0], -0.90f, 1e-5);
    EXPECT_NEAR(s.last_fov[0][1], 0.75f, 1e-5);
    EXPECT_NEAR(s.last_fov[0][2], -0.95f, 1e-5);
    EXPECT_NEAR(s.last_fov[0][3], 0.80f, 1e-5);
    EXPECT_NEAR(s.last_fov[1][0], -0.75f, 1e-5);
    EXPECT_NEAR(s.last_fov[1][1], 0.90f, 1e-5);

    // With the first image row at the view's top edge (angle up 0.80), the wall
    // fills the rows down to the horizon, which lies tan(0.80) / (tan(0.80) +
    // tan(0.95)) of the height from that edge.
    std::vector<uint8_t> img = eye_image(0);
    ASSERT_FALSE(img.empty());
    int horizon = (int)(view_h * tanf(0.80f) / (tanf(0.80f) + tanf(0.95f)));
    EXPECT_EQ(pixel(img, view_w / 2, 2)[0], 255);
    EXPECT_EQ(pixel(img, view_w / 2, horizon - 3)[0], 255);
    EXPECT_EQ(pixel(img, view_w / 2, horizon + 3)[0], 0);
    EXPECT_EQ(pixel(img, view_w / 2, view_h - 3)[0], 0);
}

TEST_F(OpenxrLayer, EachFrameTakesTheFieldOfViewTheRuntimeLocatesItsEyesWith)
{
    ASSERT_EQ(init_ovr(0), 0) << reports_text();
    struct {
        float left, right, up, down;
    } const cases[] = {{-0.90f, 0.75f, 0.80f, -0.95f}, {-0.60f, 0.70f, 0.50f, -0.30f}, {-1.0f, 1.0f, 0.2f, -1.1f}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "up " << c.up << ", down " << c.down);
        // From this frame on; the eyes are drawn and submitted with it.
        xrt_set_fov(0, c.left, c.right, c.up, c.down);
        frame(nullptr, draw_wall);
        xrt_stats s = stats();
        EXPECT_NEAR(s.last_fov[0][0], c.left, 1e-5);
        EXPECT_NEAR(s.last_fov[0][1], c.right, 1e-5);
        EXPECT_NEAR(s.last_fov[0][2], c.down, 1e-5);
        EXPECT_NEAR(s.last_fov[0][3], c.up, 1e-5);
        std::vector<uint8_t> img = eye_image(0);
        ASSERT_FALSE(img.empty());
        int horizon = (int)(view_h * tanf(c.up) / (tanf(c.up) - tanf(c.down)));
        EXPECT_EQ(pixel(img, view_w / 2, horizon - 3)[0], 255) << horizon;
        EXPECT_EQ(pixel(img, view_w / 2, horizon + 3)[0], 0) << horizon;
    }
    EXPECT_EQ(stats().protocol_errors, 0) << stats().last_protocol_error;
}

TEST_F(OpenxrLayer, StandingPlayTracksOnTheRuntimesFloorWhereItHasOneAndKeepsTheEyesHeight)
{
    set_play_space_ovr(1.0, 0.0);
    set_eye_level_ovr(0, 0.0);
    const XrReferenceSpaceType local_floor = (XrReferenceSpaceType)1000426000; // XR_EXT_local_floor's
    struct {
        const char *what;
        int stage, local_floor;
        XrReferenceSpaceType space;
        const char *note;
    } const cases[] = {
        {"no floor", 0, 0, XR_REFERENCE_SPACE_TYPE_LOCAL, nullptr},
        {"a stage", 1, 0, XR_REFERENCE_SPACE_TYPE_STAGE,
         "OpenXR: tracking on the runtime's floor (its stage space)\n"},
        {"a local floor", 0, 1, local_floor, "OpenXR: tracking on the runtime's floor (its local floor space)\n"},
        {"both", 1, 1, local_floor, "OpenXR: tracking on the runtime's floor (its local floor space)\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        clear_reports();
        xrt_reset();
        xrt_set_stage(c.stage);
        xrt_set_extensions(c.local_floor ? (uint32_t)XRT_EXT_LOCAL_FLOOR : 0u);
        {
            std::unique_ptr<without_validation_layer> unchecked;
            if (c.local_floor)
                unchecked = std::make_unique<without_validation_layer>();
            ASSERT_EQ(init_ovr(0), 0) << reports_text();
        }
        EXPECT_EQ(stats().extensions_enabled, c.local_floor ? (uint32_t)XRT_EXT_LOCAL_FLOOR : 0u);
        camera cams[2];
        frame(cams);
        EXPECT_EQ(stats().projection_space, c.space);
        int on_floor = c.note != nullptr;
        if (on_floor) {
            EXPECT_EQ(count_reports(c.note, 0), 1) << reports_text();
        }
        EXPECT_EQ(count_reports_starting("OpenXR: tracking on the runtime's floor"), on_floor) << reports_text();
        EXPECT_NEAR(cams[0].y, 0.0, 1e-3) << "the eye at the start is the game's eye height";
        // Recentred while crouching (0.6 m lower): on the floor the eye height stays
        // the standing one; without a floor each recentring takes the eye's height.
        float o[4] = {0, 0, 0, 1}, p[3] = {0.0f, 1.0f, 0.0f};
        xrt_set_head(o, p);
        frame(cams);
        reset_observer_ovr();
        frame(cams);
        EXPECT_NEAR(cams[0].y, on_floor ? -0.6 / unit : 0.0, 1e-2);
        // The runtime recentres its local space a step aside: the view follows on
        // it and on the local floor that goes with it; the stage stays where it is.
        p[0] = 0.5f;
        xrt_set_head(o, p);
        frame(cams);
        EXPECT_NEAR(cams[0].x, 0.5 / unit, 1e-2);
        xrt_change_reference_space();
        frame(cams);
        int follows = c.space != XR_REFERENCE_SPACE_TYPE_STAGE;
        EXPECT_NEAR(cams[0].x, follows ? 0.0 : 0.5 / unit, 1e-2);
        EXPECT_NEAR(cams[0].y, on_floor ? -0.6 / unit : 0.0, 1e-2);
        EXPECT_EQ(count_reports("The headset recentred its space; the view follows\n", 0), follows)
            << reports_text();
        exit_ovr();
    }
    // Under Debian's validation layer the local floor is refused (see
    // without_validation_layer): the program goes on on the stage.
    clear_reports();
    xrt_reset();
    xrt_set_stage(1);
    xrt_set_extensions(XRT_EXT_LOCAL_FLOOR);
    ASSERT_EQ(init_ovr(0), 0) << reports_text();
    frames(1);
    EXPECT_EQ(stats().projection_space, XR_REFERENCE_SPACE_TYPE_STAGE);
    EXPECT_EQ(count_reports("OpenXR: tracking on the runtime's floor (its stage space)\n", 0), 1)
        << reports_text();
    exit_ovr();
    // What it says is about that space type alone.
    std::string said = validation_messages(validation_mark);
    const std::string refused[] = {"[VALID_ERROR | VUID-XrReferenceSpaceCreateInfo-referenceSpaceType-parameter",
                                   "[VALID_ERROR | VUID-xrCreateReferenceSpace-createInfo-parameter"};
    EXPECT_NE(said.find(refused[0]), std::string::npos) << said;
    for (size_t at = said.find("[VALID_"); at != std::string::npos; at = said.find("[VALID_", at + 1))
        EXPECT_TRUE(said.compare(at, refused[0].size(), refused[0]) == 0 ||
                    said.compare(at, refused[1].size(), refused[1]) == 0)
            << said.substr(at, 160);
    validation_mark = validation.text().size();

    // The height taken from the floor is that session's alone.
    xrt_reset();
    ASSERT_EQ(init_ovr(0), 0) << reports_text();
    float o[4] = {0, 0, 0, 1}, p[3] = {0.0f, 1.0f, 0.0f};
    xrt_set_head(o, p);
    camera cams[2];
    frame(cams);
    EXPECT_NEAR(cams[0].y, 0.0, 1e-3);
    EXPECT_EQ(stats().protocol_errors, 0) << stats().last_protocol_error;
}

TEST_F(OpenxrLayer, SwapchainsTakeTheSampleCountWhereOfferedElseAResolvedTarget)
{
    struct {
        // A count within the offer goes to the swapchain itself: 4 wanted with 8 offered gives 4,
        // drawn directly. With 8 wanted and 2 offered the swapchain is not given 2 but 1, and the
        // eye is drawn to a separate target and resolved. Both 0 and 1 mean no multisampling.
        int offered, multisampling, swapchain_samples, direct;
    } const cases[] = {
        {1, 0, 1, 1}, {1, 1, 1, 1}, {1, 8, 1, 0}, {8, 4, 4, 1}, {2, 8, 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "offered " << c.offered << ", multisampling " << c.multisampling);
        xrt_reset();
        // The offer is made after the reset, which would undo it, and before init_ovr, which
        // creates the swapchains.
        xrt_set_max_samples(c.offered);
        ASSERT_EQ(init_ovr(c.multisampling), 0) << reports_text();
        frames(3);
        xrt_stats s = stats();
        EXPECT_EQ(s.protocol_errors, 0) << s.last_protocol_error;
        for (int e = 0; e < 2; e++) {
            EXPECT_EQ(s.swapchain_samples[e], c.swapchain_samples);
            EXPECT_EQ(hmd_openxr_renders_direct(e), c.direct);
            EXPECT_EQ(s.eye_lit_pixels[e], (long)view_w * view_h);
            std::vector<uint8_t> img = eye_image(e);
            ASSERT_FALSE(img.empty());
            // The index picks the channel the eye was cleared in: red for the left, green for the
            // right. It shows that the resolved picture arrived too.
            EXPECT_EQ(pixel(img, 10, 10)[e == 0 ? 0 : 1], 255);
        }
        exit_ovr();
        expect_nothing_alive();
    }
}

TEST_F(OpenxrLayer, TheEyesGoWithTheirDepthWhereTheRuntimeTakesItAndWithTheSameColourWithout)
{
    struct {
        int offered, multisampling, samples;
    } const cases[] = {{1, 0, 1}, {8, 4, 4}, {1, 8, 1}};
    // Near and far planes at 1 and 5e9 scene units of 0.0254 m: the wall at 10
    // units has the depth 1 - 1/10 (to 1e-9) between them.
    const float near_m = 0.0254f, far_m = (float)(5e9f * 0.0254);
    const float wall = 0.9f;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "offered " << c.offered << ", multisampling " << c.multisampling);
        std::vector<uint8_t> without[2];
        for (int depth : {0, 1}) {
            SCOPED_TRACE(depth ? "depth taken" : "no depth");
            clear_reports();
            xrt_reset();
            xrt_set_max_samples(c.offered);
            xrt_set_extensions(depth ? (uint32_t)XRT_EXT_DEPTH : 0u);
            ASSERT_EQ(init_ovr(c.multisampling), 0) << reports_text();
            EXPECT_EQ(count_reports("The eyes go to the headset with their depth\n", 0), depth) << reports_text();
            for (int i = 0; i < 3; i++)
                frame(nullptr, draw_wall);
            xrt_stats s = stats();
            EXPECT_EQ(s.protocol_errors, 0) << s.last_protocol_error;
            EXPECT_EQ(s.extensions_enabled, depth ? (uint32_t)XRT_EXT_DEPTH : 0u);
            EXPECT_EQ(s.swapchains_alive, depth ? 4 : 2);
            EXPECT_EQ(s.depth_views, depth ? 2 : 0);
            for (int e = 0; e < 2; e++) {
                std::vector<uint8_t> img = eye_image(e);
                ASSERT_FALSE(img.empty());
                if (!depth) {
                    without[e] = img;
                    continue;
                }
                EXPECT_TRUE(img == without[e]) << "eye " << e << ": the colour as without depth";
                EXPECT_EQ(s.depth_format, GL_DEPTH24_STENCIL8) << "the runtime's first depth format";
                EXPECT_EQ(s.depth_samples, c.samples);
                EXPECT_EQ(s.depth_rects_match, 1);
                EXPECT_EQ(s.depth_range[e][0], 0.0f);
                EXPECT_EQ(s.depth_range[e][1], 1.0f);
                EXPECT_FLOAT_EQ(s.depth_planes[e][0], near_m);
                EXPECT_FLOAT_EQ(s.depth_planes[e][1], far_m);
                std::vector<float> d((size_t)view_w * view_h);
                ASSERT_EQ(xrt_read_depth(e, d.data(), view_w, view_h), 0);
                // The wall near at the top (the first rows), nothing (the far plane) below the horizon.
                EXPECT_NEAR(d[(size_t)2 * view_w + view_w / 2], wall, 1e-4);
                EXPECT_EQ(d[(size_t)(view_h - 3) * view_w + view_w / 2], 1.0f);
            }
            exit_ovr();
            expect_nothing_alive();
        }
    }
    // Eyes whose depth does not hold the scene (drawn in one pass elsewhere and
    // copied in as colour) go without depth, although the runtime takes it.
    clear_reports();
    xrt_reset();
    xrt_set_extensions(XRT_EXT_DEPTH);
    set_scene_depth_ovr(0);
    ASSERT_EQ(init_ovr(0), 0) << reports_text();
    for (int i = 0; i < 3; i++)
        frame(nullptr, draw_wall);
    xrt_stats s = stats();
    set_scene_depth_ovr(1);
    EXPECT_EQ(s.protocol_errors, 0) << s.last_protocol_error;
    EXPECT_GE(s.frames_with_layer, 3);
    EXPECT_EQ(s.depth_views, 0);
    exit_ovr();
    expect_nothing_alive();
}

// A rotation about an axis as a quaternion; the axis must have length 1. Thirty degrees about y
// gives (0, 0.259, 0, 0.966), from the sine and cosine of 15 degrees.
ovrQuatf about(float x, float y, float z, float angle)
{
    float s = sinf(angle / 2);
    return {x * s, y * s, z * s, cosf(angle / 2)};
}

TEST_F(OpenxrLayer, HeadAndHandPosesReachTheLayerAndRecenteringStaysOurs)
{
    const float yaw = 0.5235988f; // 30 degrees to the left
    ovrQuatf head_q = about(0, 1, 0, yaw);
    float head_o[4] = {head_q.x, head_q.y, head_q.z, head_q.w}, head_p[3] = {0.1f, 1.7f, -0.2f};
    ovrQuatf hand_q = about(1, 0, 0, -0.3490659f); // pointing 20 degrees down
    float hand_o[4] = {hand_q.x, hand_q.y, hand_q.z, hand_q.w}, hand_p[3] = {0.25f, 1.2f, -0.45f};
    xrt_set_head(head_o, head_p);
    xrt_set_hand(1, hand_o, hand_p, 1);
    ASSERT_EQ(init_ovr(0), 0) << reports_text();

    poses p = read_poses();
    EXPECT_NEAR(p.head_yaw, yaw, 1e-4);
    EXPECT_NEAR(p.head_pitch, 0.0, 1e-4);
    EXPECT_NEAR(p.hand_x, 0.25 / unit, 1e-3);
    EXPECT_NEAR(p.hand_y, 1.2 / unit, 1e-3);
    EXPECT_NEAR(p.hand_z, -0.45 / unit, 1e-3);
    EXPECT_NEAR(p.hand_pitch, -0.3490659, 1e-4);

    // The first eye rendered becomes the origin; the submitted views are the
    // runtime's eyes (0.064 m apart) for the predicted time.
    camera cams[2];
    frame(cams);
    const double ipd = 0.064, c = cos(yaw), s = sin(yaw);
    EXPECT_NEAR(cams[0].x, 0.0, 1e-3);
    EXPECT_NEAR(cams[0].y, 0.0, 1e-3);
    EXPECT_NEAR(cams[1].x, ipd * c / unit, 1e-2);
    EXPECT_NEAR(cams[1].z, -ipd * s / unit, 1e-2);
    xrt_stats st = stats();
    EXPECT_NEAR(st.last_position[0][0], 0.1 - 0.032 * c, 1e-5);
    EXPECT_NEAR(st.last_position[1][0], 0.1 + 0.032 * c, 1e-5);
    EXPECT_NEAR(st.last_position[0][1], 1.7, 1e-5);
    EXPECT_NEAR(st.last_position[1][2], -0.2 - 0.032 * s, 1e-5);

    // The hand moved with the origin.
    p = read_poses();
    EXPECT_NEAR(p.hand_x, (0.25 - (0.1 - 0.032 * c)) / unit, 1e-2);
    EXPECT_NEAR(p.hand_y, (1.2 - 1.7) / unit, 1e-2);

    // Half a metre to the right; recentering makes the left eye the origin again
    // and the head's facing straight ahead.
    head_p[0] += 0.5f;
    xrt_set_head(head_o, head_p);
    frame(cams);
    EXPECT_NEAR(cams[0].x, 0.5 / unit, 1e-2);
    reset_observer_ovr();
    frame(cams);
    EXPECT_NEAR(cams[0].x, 0.0, 1e-3);
    EXPECT_NEAR(cams[0].z, 0.0, 1e-3);
    EXPECT_NEAR(cams[1].x, ipd / unit, 1e-2);
    EXPECT_NEAR(cams[1].z, 0.0, 1e-2);

    // A hand that loses tracking reports the head instead: half the eyes' gap to
    // the right of the left eye, facing straight ahead.
    xrt_set_hand(1, hand_o, hand_p, 0);
    p = read_poses();
    EXPECT_NEAR(p.hand_x, ipd / 2 / unit, 1e-2);
    EXPECT_NEAR(p.hand_z, 0.0, 1e-2);
    EXPECT_NEAR(p.hand_yaw, 0.0, 1e-4);
    EXPECT_NEAR(p.head_yaw, 0.0, 1e-4);
    EXPECT_EQ(stats().protocol_errors, 0) << stats().last_protocol_error;
}

// A runtime input path with its state. Buttons and triggers use x and leave y at 0; sticks and
// trackpads use both.
struct input {
    const char *path;
    float x, y;
};

TEST_F(OpenxrLayer, ControllerInputOfEachProfileReachesTheLayer)
{
    struct expected {
        int a, b, x, y, menu, left_trigger, right_trigger, left_thumb, right_thumb;
        double left_x, left_y, right_x, right_y;
    };
    struct {
        const char *profile;
        std::vector<input> inputs;
        expected out;
    } const cases[] = {
        {"/interaction_profiles/oculus/touch_controller",
         {{"/user/hand/right/input/a/click", 1, 0},
          {"/user/hand/left/input/y/click", 1, 0},
          {"/user/hand/left/input/menu/click", 1, 0},
          {"/user/hand/left/input/trigger/value", 0.9f, 0},
          {"/user/hand/right/input/trigger/value", 0.7f, 0},
          {"/user/hand/left/input/thumbstick", 0.25f, -0.5f},
          {"/user/hand/right/input/thumbstick/click", 1, 0}},
         {1, 0, 0, 1, 1, 1, 0, 0, 1, 0.25, -0.5, 0, 0}},
        {"/interaction_profiles/oculus/touch_controller",
         {{"/user/hand/right/input/b/click", 1, 0},
          {"/user/hand/left/input/x/click", 1, 0},
          {"/user/hand/right/input/thumbstick", -1.0f, 0.4f},
          {"/user/hand/left/input/thumbstick/click", 1, 0}},
         {0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, -1.0, 0.4}},
        {"/interaction_profiles/valve/index_controller",
         {{"/user/hand/left/input/a/click", 1, 0},
          {"/user/hand/left/input/b/click", 1, 0},
          {"/user/hand/right/input/trigger/value", 0.85f, 0},
          {"/user/hand/right/input/thumbstick", 0.5f, 0.5f}},
         {0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0.5, 0.5}},
        {"/interaction_profiles/htc/vive_controller",
         {{"/user/hand/right/input/menu/click", 1, 0},
          {"/user/hand/right/input/squeeze/click", 1, 0},
          {"/user/hand/left/input/menu/click", 1, 0},
          {"/user/hand/left/input/trackpad", 0.1f, 0.9f},
          {"/user/hand/left/input/trackpad/click", 1, 0}},
         {1, 1, 0, 0, 1, 0, 0, 1, 0, 0.1, 0.9, 0, 0}},
        {"/interaction_profiles/khr/simple_controller",
         {{"/user/hand/right/input/select/click", 1, 0}, {"/user/hand/left/input/menu/click", 1, 0}},
         {0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0}},
        {"/interaction_profiles/microsoft/motion_controller",
         {{"/user/hand/right/input/menu/click", 1, 0},
          {"/user/hand/right/input/trackpad/click", 1, 0},
          {"/user/hand/left/input/trigger/value", 0.95f, 0},
          {"/user/hand/right/input/thumbstick", 0.0f, -0.75f}},
         {1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, -0.75}},
    };
    ASSERT_EQ(init_ovr(0), 0) << reports_text();
    EXPECT_EQ(stats().suggested_profiles, 5);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.profile);
        xrt_set_profile(c.profile);
        xrt_clear_input();
        for (const input &i : c.inputs)
            xrt_set_input(i.path, i.x, i.y);
        frame();
        poses p = read_poses();
        const expected &e = c.out;
        EXPECT_EQ(p.a, e.a);
        EXPECT_EQ(p.b, e.b);
        EXPECT_EQ(p.x, e.x);
        EXPECT_EQ(p.y, e.y);
        EXPECT_EQ(p.menu, e.menu);
        EXPECT_EQ(p.left_trigger, e.left_trigger);
        EXPECT_EQ(p.right_trigger, e.right_trigger);
        EXPECT_EQ(p.left_thumb, e.left_thumb);
        EXPECT_EQ(p.right_thumb, e.right_thumb);
        EXPECT_NEAR(p.left_x, e.left_x, 1e-6);
        EXPECT_NEAR(p.left_y, e.left_y, 1e-6);
        EXPECT_NEAR(p.right_x, e.right_x, 1e-6);
        EXPECT_NEAR(p.right_y, e.right_y, 1e-6);
    }

    // No controllers: buttons and sticks keep what the caller put there.
    xrt_set_profile("");
    frame();
    poses p = read_poses(7);
    EXPECT_EQ(p.a, 7);
    EXPECT_EQ(p.right_trigger, 7);
    EXPECT_EQ(p.left_x, 7.0);
    EXPECT_EQ(stats().protocol_errors, 0) << stats().last_protocol_error;
}

// The runtime's own profiles in the order of xrt_stats::profiles_suggested.
const char *const all_profiles[] = {
    "/interaction_profiles/khr/simple_controller",       "/interaction_profiles/oculus/touch_controller",
    "/interaction_profiles/valve/index_controller",      "/interaction_profiles/htc/vive_controller",
    "/interaction_profiles/microsoft/motion_controller", "/interaction_profiles/hp/mixed_reality_controller",
    "/interaction_profiles/htc/vive_cosmos_controller",  "/interaction_profiles/htc/vive_focus3_controller",
    "/interaction_profiles/bytedance/pico4_controller",  "/interaction_profiles/facebook/touch_controller_pro",
    "/interaction_profiles/meta/touch_controller_plus",
};

TEST_F(OpenxrLayer, EveryProfileIsSuggestedWhereItsExtensionIsListedAndTakenWhole)
{
    const uint32_t controllers =
        XRT_EXT_HP | XRT_EXT_COSMOS | XRT_EXT_FOCUS3 | XRT_EXT_PICO4 | XRT_EXT_TOUCH_PRO | XRT_EXT_TOUCH_PLUS;
    struct {
        uint32_t listed;
        uint32_t suggested; // bits of all_profiles
    } const cases[] = {
        {0, 0x1f},
        {controllers, 0x7ff},
        {XRT_EXT_HP | XRT_EXT_PICO4, 0x1f | 1u << 5 | 1u << 8},
        {XRT_EXT_TOUCH_PLUS | XRT_EXT_REFRESH_RATE, 0x1f | 1u << 10},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "listed 0x" << std::hex << c.listed);
        xrt_reset();
        xrt_set_extensions(c.listed);
        ASSERT_EQ(init_ovr(0), 0) << reports_text();
        xrt_stats s = stats();
        // A binding the profile lacks, or a profile without its extension, is
        // a protocol error of the runtime's and a refusal.
        EXPECT_EQ(s.protocol_errors, 0) << s.last_protocol_error;
        EXPECT_EQ(s.extensions_enabled, c.listed);
        EXPECT_EQ(s.profiles_suggested, c.suggested);
        EXPECT_EQ(reports_text().find("takes no bindings"), std::string::npos) << reports_text();
        exit_ovr();
        expect_nothing_alive();
    }

    // Each profile's controllers work: the right trigger and the left squeeze,
    // and the change of profile is logged.
    xrt_reset();
    xrt_set_extensions(controllers);
    ASSERT_EQ(init_ovr(0), 0) << reports_text();
    for (const char *profile : all_profiles) {
        SCOPED_TRACE(profile);
        clear_reports();
        xrt_set_profile(profile);
        xrt_clear_input();
        bool simple = strstr(profile, "simple") != nullptr;
        xrt_set_input(simple ? "/user/hand/right/input/select/click" : "/user/hand/right/input/trigger/value", 1,
                      0);
        const char *squeeze = strstr(profile, "vive_controller") || strstr(profile, "microsoft") ||
                                      strstr(profile, "cosmos") || strstr(profile, "focus3")
                                  ? "/user/hand/left/input/squeeze/click"
                                  : "/user/hand/left/input/squeeze/value";
        bool clicks = strstr(squeeze, "click") != nullptr;
        if (!simple)
            xrt_set_input(squeeze, clicks ? 1.0f : 0.75f, 0);
        frame();
        poses p = read_poses();
        EXPECT_EQ(p.right_trigger, 1);
        EXPECT_NEAR(hand_trigger_ovr(0), simple ? 0.0 : clicks ? 1.0 : 0.75, 1e-6);
        EXPECT_EQ(hand_trigger_ovr(1), 0.0);
        std::string line = std::string("OpenXR: controllers: left ") + profile + ", right " + profile + "\n";
        EXPECT_EQ(count_reports(line.c_str(), 0), 1) << reports_text();
    }
    EXPECT_EQ(stats().protocol_errors, 0) << stats().last_protocol_error;
}

TEST_F(OpenxrLayer, ActionsAreSyncedOncePerFrame)
{
    ASSERT_EQ(init_ovr(0), 0) << reports_text();
    frames(5);
    long syncs = stats().syncs, waited = stats().frames_waited;
    for (int i = 0; i < 5; i++) {
        read_poses(); // the frame's wait and its sync
        read_poses(); // a second reading within the frame needs no second sync
        frame();
    }
    EXPECT_EQ(stats().most_syncs_in_a_frame, 1);
    EXPECT_EQ(stats().frames_waited - waited, 5);
    EXPECT_EQ(stats().syncs - syncs, 5);
}

TEST_F(OpenxrLayer, ThePointerTakesTheAimPoseAndTheHandItsGrip)
{
    ovrQuatf level = about(0, 1, 0, 0.0f);
    float o[4] = {level.x, level.y, level.z, level.w}, p[3] = {0.2f, 1.2f, -0.4f};
    xrt_set_hand(1, o, p, 1);
    ASSERT_EQ(init_ovr(0), 0) << reports_text();
    poses grip = read_poses();
    double x, y, z, yaw, pitch, roll;
    aim_ovr(&x, &y, &z, &yaw, &pitch, &roll);
    // The runtime's aim: 15 degrees down and 5 cm ahead of the grip.
    EXPECT_NEAR(grip.hand_pitch, 0.0, 1e-4);
    EXPECT_NEAR(pitch, -0.2617994, 1e-4);
    EXPECT_NEAR(x, grip.hand_x, 1e-3);
    EXPECT_NEAR(z, grip.hand_z - 0.05 / unit, 1e-2);
    EXPECT_NEAR(y, grip.hand_y, 1e-3);
}

TEST_F(OpenxrLayer, VibrationsGoToEachHandsHapticOutput)
{
    ASSERT_EQ(init_ovr(0), 0) << reports_text();
    frames(2);
    EXPECT_EQ(vibrate_ovr(0, 0.5, 0.1), 0);
    EXPECT_EQ(vibrate_ovr(-1, 1.0, 0.02), 0);
    EXPECT_EQ(vibrate_ovr(1, 0.0, 0.1), 0); // a stop
    EXPECT_EQ(vibrate_ovr(2, 0.5, 0.1), -1);
    ASSERT_EQ(xrt_pulse_count(), 4);
    const struct {
        int hand;
        float amplitude;
        double seconds;
    } expected[] = {{0, 0.5f, 0.1}, {0, 1.0f, 0.02}, {1, 1.0f, 0.02}, {1, 0.0f, 0.0}};
    for (int i = 0; i < 4; i++) {
        xrt_pulse pulse;
        ASSERT_EQ(xrt_get_pulse(i, &pulse), 0);
        EXPECT_EQ(pulse.hand, expected[i].hand) << i;
        EXPECT_FLOAT_EQ(pulse.amplitude, expected[i].amplitude) << i;
        EXPECT_NEAR(pulse.seconds, expected[i].seconds, 1e-9) << i;
        EXPECT_EQ(pulse.frequency, 0.0f) << i; // the controller's own
    }
    // Without the focus the controllers are not ours; nothing reaches them.
    xrt_set_visible(0);
    frames(2);
    vibrate_ovr(0, 0.5, 0.1);
    EXPECT_EQ(xrt_pulse_count(), 4);
    EXPECT_EQ(stats().protocol_errors, 0) << stats().last_protocol_error;
}

TEST_F(OpenxrLayer, TheRefreshRateIsEachFramesAndLateFramesAreTheRuntimes)
{
    for (uint32_t listed : {0u, (uint32_t)XRT_EXT_REFRESH_RATE}) {
        SCOPED_TRACE(listed ? "with XR_FB_display_refresh_rate" : "from the display period");
        xrt_reset();
        xrt_set_extensions(listed);
        xrt_set_virtual_time(1);
        ASSERT_EQ(init_ovr(0), 0) << reports_text();
        frames(3);
        ovr_frame_timing t;
        ASSERT_EQ(frame_timing_ovr(&t), 0);
        EXPECT_NEAR(t.refresh_rate, 60.0, 0.01);
        EXPECT_NEAR(refresh_rate_ovr(), 60.0, 0.01);
        EXPECT_EQ(t.late_frames, 0);
        // From the next frame on, 50 ms between displays: slower, never late.
        xrt_set_refresh_rate(20.0f);
        frames(40);
        frame_timing_ovr(&t);
        EXPECT_NEAR(t.refresh_rate, 20.0, 0.01);
        EXPECT_NEAR(t.period, 0.05, 1e-6);
        EXPECT_EQ(t.late_frames, 0);
        EXPECT_EQ(t.late, 0);
        // The runtime skips two displays: that frame is late, the next is not.
        xrt_skip_periods(2);
        frame();
        frame_timing_ovr(&t);
        EXPECT_EQ(t.late, 1);
        EXPECT_EQ(t.skipped, 2);
        EXPECT_EQ(t.late_frames, 1);
        frame();
        frame_timing_ovr(&t);
        EXPECT_EQ(t.late, 0);
        EXPECT_EQ(t.late_frames, 1);
        EXPECT_EQ(t.frames, stats().frames_waited);
        EXPECT_EQ(stats().protocol_errors, 0) << stats().last_protocol_error;
        exit_ovr();
        EXPECT_EQ(frame_timing_ovr(&t), -1);
    }
}

TEST_F(OpenxrLayer, FramesTheRuntimeWillNotShowAreNotDrawnAndSubmitNothing)
{
    ASSERT_EQ(init_ovr(0), 0) << reports_text();
    frames(2);
    long layers = stats().frames_with_layer, ended = stats().frames_ended;
    xrt_set_should_render(0);
    int drawn = 0;
    for (int i = 0; i < 4; i++) {
        read_poses();
        begin_render_ovr();
        if (eyes_shown_ovr())
            drawn++;
        end_render_ovr();
    }
    EXPECT_EQ(drawn, 0);
    EXPECT_EQ(stats().frames_ended, ended + 4);
    EXPECT_EQ(stats().frames_with_layer, layers);
    xrt_set_should_render(1);
    frames(3);
    EXPECT_TRUE(eyes_shown_ovr());
    EXPECT_GE(stats().frames_with_layer, layers + 2);
    EXPECT_EQ(stats().protocol_errors, 0) << stats().last_protocol_error;
}

TEST_F(OpenxrLayer, TheRuntimesRecentringRecentresTheView)
{
    float o[4] = {0, 0, 0, 1}, p[3] = {0.0f, 1.6f, 0.0f};
    ASSERT_EQ(init_ovr(0), 0) << reports_text();
    camera cams[2];
    frame(cams);
    EXPECT_NEAR(cams[0].x, 0.0, 1e-3);
    p[0] = 0.5f;
    xrt_set_head(o, p);
    frame(cams);
    EXPECT_NEAR(cams[0].x, 0.5 / unit, 1e-2);
    xrt_change_reference_space();
    frame(cams);
    EXPECT_NEAR(cams[0].x, 0.0, 1e-3);
    EXPECT_EQ(count_reports("The headset recentred its space; the view follows\n", 0), 1) << reports_text();
}

// A picture whose top half is red and bottom half blue, opaque.
std::vector<uint8_t> two_halves(int w, int h)
{
    std::vector<uint8_t> rgba((size_t)w * h * 4);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint8_t *p = &rgba[((size_t)y * w + x) * 4];
            p[0] = y < h / 2 ? 255 : 0;
            p[1] = 0;
            p[2] = y < h / 2 ? 0 : 255;
            p[3] = 255;
        }
    return rgba;
}

TEST_F(OpenxrLayer, PanelsArriveAsQuadLayersOverTheEyes)
{
    ASSERT_EQ(init_ovr(0), 0) << reports_text();
    std::vector<uint8_t> picture = two_halves(40, 20);
    ovr_panel where = {{0.0, 0.0, -20.0}, 0.0, 0.0, 10.0, 5.0, 0.5, 1.0};
    EXPECT_EQ(panel_ovr(OVR_PANEL_PAGE, picture.data(), 40, 20, &where), 0) << "outside a frame";
    for (int i = 0; i < 2; i++)
        frame(nullptr, [&](int eye, const camera &) {
            glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            // Once per eye, as the program's panels are; the second call adds nothing.
            EXPECT_EQ(panel_ovr(OVR_PANEL_PAGE, picture.data(), 40, 20, &where), 1) << eye;
        });
    xrt_stats s = stats();
    EXPECT_EQ(s.protocol_errors, 0) << s.last_protocol_error;
    EXPECT_EQ(s.quads_last_frame, 1);
    EXPECT_EQ(panels_submitted_ovr(), 1);
    EXPECT_EQ(s.quad_blends, 1);
    // 10 x 5 units and a margin of 1 around, in metres.
    EXPECT_NEAR(s.quad_size[0], 12 * unit, 1e-5);
    EXPECT_NEAR(s.quad_size[1], 7 * unit, 1e-5);
    // The origin is the left eye of the first frame (x -0.032 m, 1.6 m up).
    EXPECT_NEAR(s.quad_position[0], -0.032, 1e-4);
    EXPECT_NEAR(s.quad_position[1], 1.6, 1e-4);
    EXPECT_NEAR(s.quad_position[2], -20 * unit, 1e-4);
    // Margins of 4 pixels; rows bottom first: blue at the bottom, red on top,
    // the backing's premultiplied dark blue at half opacity in the margin.
    ASSERT_EQ(s.quad_width, 48);
    ASSERT_EQ(s.quad_height, 28);
    std::vector<uint8_t> img(48 * 28 * 4);
    ASSERT_EQ(xrt_read_quad(img.data(), 48, 28), 0);
    auto at = [&](int x, int y) { return &img[((size_t)y * 48 + x) * 4]; };
    EXPECT_EQ(at(24, 6)[2], 255);
    EXPECT_EQ(at(24, 6)[0], 0);
    EXPECT_EQ(at(24, 21)[0], 255);
    EXPECT_EQ(at(24, 21)[3], 255);
    EXPECT_NEAR(at(1, 1)[3], 128, 1);
    EXPECT_NEAR(at(1, 1)[2], 8, 1);
    EXPECT_EQ(at(1, 1)[0], 0);
    // A frame without the panel submits no quad.
    frame();
    EXPECT_EQ(stats().quads_last_frame, 0);
    EXPECT_EQ(panels_submitted_ovr(), 0);
}

TEST_F(OpenxrLayer, AHiddenOrStoppedSessionPausesAndComesBack)
{
    xrt_set_input("/user/hand/right/input/a/click", 1, 0);
    ASSERT_EQ(init_ovr(0), 0) << reports_text();
    frames(3);
    EXPECT_EQ(read_poses().a, 1);

    // Hidden: frames go on without layers and the controllers are not ours.
    xrt_set_visible(0);
    // These frames let the change of visibility arrive before the counters are noted; the next
    // three must then add no layer.
    frames(2);
    long layers = stats().frames_with_layer, ended = stats().frames_ended;
    frames(3);
    EXPECT_EQ(stats().frames_with_layer, layers);
    EXPECT_EQ(stats().frames_ended, ended + 3);
    EXPECT_EQ(read_poses(7).a, 7);
    xrt_set_visible(1);
    frames(3);
    EXPECT_GT(stats().frames_with_layer, layers);
    EXPECT_EQ(read_poses().a, 1);

    // Stopped: the session ends, the loop goes on without frames, and starts again.
    xrt_stop_session();
    // Within these frames the loop takes in the stop and ends the session. Ended frames are
    // counted again afterwards, when no more may come.
    frames(3);
    EXPECT_EQ(hmd_openxr_running(), 0);
    EXPECT_EQ(stats().sessions_ended, 1);
    ended = stats().frames_ended;
    frames(3);
    EXPECT_EQ(stats().frames_ended, ended);
    xrt_resume_session();
    frames(3);
    EXPECT_EQ(hmd_openxr_running(), 1);
    // The same session is begun a second time; start-up is not repeated.
    EXPECT_EQ(stats().sessions_begun, 2);
    EXPECT_GT(stats().frames_ended, ended);
    EXPECT_EQ(stats().eye_lit_pixels[1], (long)view_w * view_h);
    // A stopped session is a pause, unlike a request to exit, so the program must not have been
    // told to quit.
    EXPECT_EQ(hmd_openxr_quit_requested(), 0);
    EXPECT_EQ(stats().protocol_errors, 0) << stats().last_protocol_error;
}

TEST_F(OpenxrLayer, ARuntimeThatEndsTheSessionQuitsTheProgram)
{
    ASSERT_EQ(init_ovr(0), 0) << reports_text();
    frames(2);
    xrt_request_exit();
    frames(3);
    EXPECT_EQ(hmd_openxr_quit_requested(), 1);
    EXPECT_EQ(count_reports("The headset's runtime ended the session; quitting\n", 0), 1) << reports_text();
    SDL_PumpEvents();
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT), 1) << "a quit event";
    SDL_FlushEvent(SDL_QUIT);
    EXPECT_EQ(headset_gone_ovr(), 0) << "an ordinary quit";
    EXPECT_EQ(hmd_openxr_headset_lost(), 0);
    EXPECT_EQ(stats().protocol_errors, 0) << stats().last_protocol_error;
    exit_ovr();
    expect_nothing_alive();
}

// The clock of the backend's tries to bring a headset back, moved by the tests.
uint32_t fake_ms = 1000;
uint32_t fake_clock() { return fake_ms; }

// The window's pixel at (x, y) of the back buffer the mirror drew into.
void window_pixel(int x, int y, uint8_t rgba[4])
{
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

TEST_F(OpenxrLayer, ALostHeadsetIsAskedForEveryTwoSecondsWhileTheWindowPlaysOnAndComesBack)
{
    struct {
        const char *what;
        void (*lose)();
        uint32_t while_away; // failures while it is away: the tries go on
        int instances;       // created again when it is back
    } const cases[] = {
        {"the session lost", xrt_lose_session, 0, 0},
        {"the session lost, the headset asleep for a while", xrt_lose_session, XRT_FAIL_GET_SYSTEM, 0},
        {"the runtime going away", xrt_lose_instance, 0, 1},
        {"the runtime restarting", xrt_lose_instance, XRT_FAIL_CREATE_INSTANCE, 1},
    };
    hmd_openxr_set_clock(fake_clock);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        clear_reports();
        xrt_reset();
        ASSERT_EQ(init_ovr(0), 0) << reports_text();
        frames(3);
        xrt_stats before = stats();
        c.lose();
        xrt_set_failures(c.while_away);
        frames(2);
        EXPECT_EQ(hmd_openxr_headset_lost(), 1);
        EXPECT_EQ(headset_lost_ovr(), 1);
        EXPECT_EQ(stats().sessions_alive, 0);
        EXPECT_EQ(stats().swapchains_alive, 0);
        EXPECT_EQ(stats().instances_alive, c.instances ? 0 : 1);
        // The eyes are drawn for the window, nothing goes to the headset.
        long ended = stats().frames_ended;
        frames(3);
        EXPECT_EQ(stats().frames_ended, ended);
        EXPECT_TRUE(eyes_shown_ovr());
        uint8_t left[4], right[4];
        window_pixel(1344 / 4, 400, left);
        window_pixel(1344 * 3 / 4, 400, right);
        EXPECT_EQ(left[0], 255);
        EXPECT_EQ(right[1], 255);
        // Not asked for again before 2 s.
        fake_ms += 1999;
        frames(2);
        EXPECT_EQ(stats().sessions_created, before.sessions_created);
        EXPECT_EQ(stats().instances_created, before.instances_created);
        fake_ms += 1;
        frames(2);
        if (c.while_away) {
            // Still away at that try; the next one, 2 s later, finds it.
            EXPECT_EQ(hmd_openxr_headset_lost(), 1);
            EXPECT_EQ(stats().sessions_created, before.sessions_created);
            xrt_set_failures(0);
            fake_ms += 2000;
            frames(2);
        }
        EXPECT_EQ(hmd_openxr_headset_lost(), 0) << reports_text();
        frames(3);
        xrt_stats s = stats();
        EXPECT_EQ(s.sessions_created, before.sessions_created + 1);
        EXPECT_EQ(s.instances_created, before.instances_created + c.instances);
        EXPECT_EQ(s.sessions_begun, before.sessions_begun + 1);
        EXPECT_EQ(s.swapchains_alive, 2);
        // The hands come back with it (a layer that kept the old actions
        // once refused the new ones).
        EXPECT_EQ(s.action_sets_alive, 1);
        EXPECT_FALSE(reported("no hand controllers")) << reports_text();
        EXPECT_GE(s.frames_with_layer, before.frames_with_layer + 2);
        EXPECT_EQ(s.eye_lit_pixels[0], (long)view_w * view_h);
        EXPECT_EQ(s.eye_lit_pixels[1], (long)view_w * view_h);
        EXPECT_EQ(headset_lost_ovr(), 0);
        EXPECT_EQ(count_reports("Headset lost; waiting for it to come back\n", 0), 1) << reports_text();
        EXPECT_EQ(count_reports("Headset back: Scripted test headset\n", 0), 1) << reports_text();
        EXPECT_EQ(hmd_openxr_quit_requested(), 0);
        SDL_PumpEvents();
        EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT), 0) << "no quit event";
        EXPECT_EQ(s.protocol_errors, 0) << s.last_protocol_error;
        exit_ovr();
        expect_nothing_alive();
    }
    hmd_openxr_set_clock(nullptr);
}

TEST_F(OpenxrLayer, AHeadsetThatCannotComeBackEndsTheProgramWithItsOwnStatus)
{
    hmd_openxr_set_clock(fake_clock);
    ASSERT_EQ(init_ovr(0), 0) << reports_text();
    frames(2);
    // The runtime restarts without OpenGL: waiting will not mend that.
    xrt_lose_instance();
    xrt_set_failures(XRT_NO_OPENGL);
    frames(2);
    EXPECT_EQ(headset_gone_ovr(), 0);
    fake_ms += 2000;
    frames(2);
    EXPECT_EQ(hmd_openxr_gone(), 1);
    EXPECT_EQ(headset_gone_ovr(), 1);
    EXPECT_EQ(count_reports("The headset cannot come back (XR_ERROR_EXTENSION_NOT_PRESENT); quitting\n", 0), 1)
        << reports_text();
    SDL_PumpEvents();
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT), 1) << "a quit event";
    SDL_FlushEvent(SDL_QUIT);
    // No more tries.
    long created = stats().instances_created;
    fake_ms += 4000;
    frames(2);
    EXPECT_EQ(stats().instances_created, created);
    exit_ovr();
    expect_nothing_alive();
    EXPECT_EQ(headset_gone_ovr(), 0);
    hmd_openxr_set_clock(nullptr);
}

TEST_F(OpenxrLayer, AHeadsetNotReadyAtStartIsWaitedForAndTheEyesTakeItsSizes)
{
    hmd_openxr_set_clock(fake_clock);
    xrt_set_failures(XRT_FAIL_GET_SYSTEM);
    ASSERT_EQ(init_ovr(0), 0) << reports_text();
    EXPECT_EQ(captured_errors().size(), 0u) << reports_text();
    EXPECT_EQ(count_reports("Headset not ready (XR_ERROR_FORM_FACTOR_UNAVAILABLE); waiting for it to come: "
                            "connect the headset and wake it (the game goes on in the window meanwhile)\n",
                            0),
              1)
        << reports_text();
    EXPECT_EQ(headset_lost_ovr(), 0) << "until the first frame";
    frames(3);
    EXPECT_EQ(headset_lost_ovr(), 1);
    EXPECT_TRUE(eyes_shown_ovr());
    EXPECT_EQ(stats().sessions_created, 0);
    uint8_t left[4];
    window_pixel(1344 / 4, 400, left);
    EXPECT_EQ(left[0], 255) << "the window plays on";
    fake_ms += 2000;
    frames(2);
    EXPECT_EQ(headset_lost_ovr(), 1) << "still asleep";
    xrt_set_failures(0);
    fake_ms += 2000;
    frames(4);
    EXPECT_EQ(headset_lost_ovr(), 0) << reports_text();
    xrt_stats s = stats();
    EXPECT_EQ(s.sessions_begun, 1);
    EXPECT_GE(s.frames_with_layer, 2);
    // The eyes were made again at the headset's own sizes.
    EXPECT_EQ(s.eye_width[0], view_w);
    EXPECT_EQ(s.eye_height[1], view_h);
    EXPECT_EQ(s.eye_lit_pixels[0], (long)view_w * view_h);
    EXPECT_EQ(s.swapchains_alive, 2);
    EXPECT_EQ(s.protocol_errors, 0) << s.last_protocol_error;
    hmd_openxr_set_clock(nullptr);
}

TEST_F(OpenxrLayer, StartUpFailsOrFallsBackAsTheChoiceSays)
{
    const char *const create = "Failed to create OVR session (is the HMD connected?)\n";
    const char *const init = "Failed to init OVR (is Oculus Rift service running?)\n";
    struct {
        const char *manifest;
        uint32_t failures;
        int choice;
        int result;
        const hmd_backend *backend;
        const char *error;
        const char *info;
    } const cases[] = {
        // The validation layer's own instance creation answers the runtime's
        // refusal for it.
        {manifest, XRT_FAIL_CREATE_INSTANCE, HMD_BACKEND_OPENXR, -22, nullptr, init,
         "No OpenXR runtime answered (XR_ERROR_INITIALIZATION_FAILED)\n"},
        {"/nonexistent/runtime.json", 0, HMD_BACKEND_OPENXR, -22, nullptr, init,
         "No OpenXR runtime answered (XR_ERROR_RUNTIME_UNAVAILABLE)\n"},
        {manifest, XRT_NO_OPENGL, HMD_BACKEND_OPENXR, -22, nullptr, init,
         "The OpenXR runtime does not support OpenGL\n"},
        {manifest, XRT_NO_OPENGL, HMD_BACKEND_AUTO, 0, &hmd_sim_backend, nullptr,
         "The OpenXR runtime does not support OpenGL; using the simulated headset\n"},
        // A headset that is not ready is waited for (see below).
        {manifest, XRT_FAIL_GET_SYSTEM, HMD_BACKEND_OPENXR, 0, &hmd_openxr_backend, nullptr,
         "Headset not ready (XR_ERROR_FORM_FACTOR_UNAVAILABLE); waiting for it to come: connect the headset and "
         "wake it (the game goes on in the window meanwhile)\n"},
        {manifest, XRT_FAIL_CREATE_SESSION, HMD_BACKEND_OPENXR, -22, nullptr, create,
         "OpenXR: xrCreateSession failed (XR_ERROR_INITIALIZATION_FAILED)\n"},
        {manifest, XRT_FAIL_CREATE_INSTANCE, HMD_BACKEND_AUTO, 0, &hmd_sim_backend, nullptr,
         "No OpenXR runtime answered (XR_ERROR_INITIALIZATION_FAILED); using the simulated headset\n"},
        {"/nonexistent/runtime.json", 0, HMD_BACKEND_AUTO, 0, &hmd_sim_backend, nullptr,
         "No OpenXR runtime answered (XR_ERROR_RUNTIME_UNAVAILABLE); using the simulated headset\n"},
        {manifest, XRT_FAIL_GET_SYSTEM, HMD_BACKEND_AUTO, 0, &hmd_sim_backend, nullptr,
         "The OpenXR runtime has no headset (XR_ERROR_FORM_FACTOR_UNAVAILABLE); using the simulated headset\n"},
        {manifest, 0, HMD_BACKEND_AUTO, 0, &hmd_openxr_backend, nullptr,
         "OpenXR runtime: vantor-vr test runtime 1.0.0\n"},
        {manifest, 0, HMD_BACKEND_SIMULATED, 0, &hmd_sim_backend, nullptr, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.manifest << ", failures " << c.failures << ", choice " << c.choice);
        clear_reports();
        xrt_reset();
        xrt_set_failures(c.failures);
        setenv("XR_RUNTIME_JSON", c.manifest, 1);
        hmd_select_backend(c.choice);
        EXPECT_EQ(init_ovr(0), c.result) << reports_text();
        EXPECT_EQ(hmd_current_backend(), c.backend);
        int errors = (int)captured_errors().size();
        EXPECT_EQ(errors, c.error ? 1 : 0) << reports_text();
        if (c.error) {
            // The system's line, then the runtime's answer and what to try.
            std::string whole = std::string(c.error) + c.info;
            whole.insert(whole.size() - 1,
                         std::string(": ") + (c.error == init ? "start the headset's OpenXR "
                                                                "runtime, or play without the "
                                                                "headset with --headset simulated"
                                                              : "connect the headset and wake it, "
                                                                "or play without it with "
                                                                "--headset simulated"));
            EXPECT_EQ(count_reports(whole, 1), 1) << reports_text();
        }
        if (c.info) {
            EXPECT_EQ(count_reports(c.info, 0), 1) << reports_text();
        }
        if (c.backend)
            frames(2);
        exit_ovr();
        expect_nothing_alive();
    }
}

TEST_F(OpenxrLayer, ATimedOutImageWaitIsWaitedForAgainBeforeTheImageIsReleased)
{
    // Each eye waits twice within a frame; an image still not ready stays
    // acquired, its eye goes without a layer, and the next frame waits again.
    struct {
        // The left eye waits first. One timeout is made good by its second wait, so all three
        // frames have a layer. Two use up the left eye's waits and cost frame one; four use up
        // both eyes' waits and still cost just that frame. Six also take the left eye's waits in
        // frame two, which leaves frame three alone with a layer.
        int timeouts;
        long layers_of_3;
    } const cases[] = {{1, 3}, {2, 2}, {4, 2}, {6, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.timeouts << " waits time out");
        xrt_reset();
        ASSERT_EQ(init_ovr(0), 0) << reports_text();
        long layers = stats().frames_with_layer;
        // Set once init_ovr is through, so the timeouts fall on the waits of the three frames
        // below.
        xrt_set_image_timeouts(c.timeouts);
        frames(3);
        xrt_stats s = stats();
        EXPECT_EQ(s.image_waits_timed_out, c.timeouts);
        EXPECT_EQ(s.frames_with_layer - layers, c.layers_of_3);
        EXPECT_EQ(s.protocol_errors, 0) << s.last_protocol_error;
        EXPECT_EQ(s.eye_lit_pixels[0], (long)view_w * view_h);
        EXPECT_EQ(s.eye_lit_pixels[1], (long)view_w * view_h);
        exit_ovr();
        expect_nothing_alive();
    }

    // An image that never gets ready: no layer, no second acquisition, and
    // quitting still ends cleanly.
    xrt_reset();
    ASSERT_EQ(init_ovr(0), 0) << reports_text();
    long layers = stats().frames_with_layer;
    xrt_set_image_timeouts(1000);
    frames(4);
    EXPECT_EQ(stats().frames_with_layer, layers);
    // Four frames with two eyes and two waits per eye make 16: the waiting goes on in later frames
    // but is limited within each one.
    EXPECT_EQ(stats().image_waits_timed_out, 16);
    EXPECT_EQ(stats().protocol_errors, 0) << stats().last_protocol_error;
    exit_ovr();
    expect_nothing_alive();
}

TEST_F(OpenxrLayer, QuittingAsksTheRuntimeToEndTheSessionBeforeItIsDestroyed)
{
    // Each case leaves the session in a different state for exit_ovr to end in an orderly way.
    struct {
        const char *when;
        void (*before)();
    } const cases[] = {
        {"between frames", [] { frames(3); }},
        {"inside a frame",
         [] {
             frames(2);
             read_poses();
             begin_render_ovr();
             double x, y, z;
             // The eye is begun and not ended, so exit_ovr finds both a frame and an eye image
             // still open.
             begin_render_ovr_eye(0, &x, &y, &z);
         }},
        {"while the session is hidden",
         [] {
             frames(2);
             xrt_set_visible(0);
             frames(2);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.when);
        clear_reports();
        xrt_reset();
        ASSERT_EQ(init_ovr(0), 0) << reports_text();
        c.before();
        exit_ovr();
        xrt_stats s = stats();
        // The runtime is asked to end the session once, and the session has to reach its end
        // before it is destroyed.
        EXPECT_EQ(s.exits_requested, 1);
        EXPECT_EQ(s.sessions_ended, 1);
        EXPECT_EQ(s.sessions_destroyed_running, 0);
        EXPECT_EQ(s.protocol_errors, 0) << s.last_protocol_error;
        expect_nothing_alive();
        // Our own quitting is no news from the runtime.
        EXPECT_EQ(reports_text().find("quitting"), std::string::npos) << reports_text();
        SDL_PumpEvents();
        // The program is already on its way out, so the end of the session must not put a quit
        // event into the queue.
        EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT), 0);
    }

    // A session the runtime already stopped is not asked again.
    xrt_reset();
    ASSERT_EQ(init_ovr(0), 0) << reports_text();
    frames(2);
    xrt_stop_session();
    // The layer learns of the stop in these frames and ends the session itself, which leaves
    // nothing to ask for in exit_ovr.
    frames(2);
    exit_ovr();
    EXPECT_EQ(stats().exits_requested, 0);
    EXPECT_EQ(stats().sessions_destroyed_running, 0);
}

// The other tests take an empty log as a good sign. That means something only if the layer is
// loaded and its messages reach the file, which a deliberate mistake proves here.
TEST(OpenxrValidation, TheCoreValidationLayerIsInPlaceAndHeard)
{
    // A call the layer must object to, straight through the loader.
    size_t mark = validation.text().size();
    setenv("XR_RUNTIME_JSON", manifest, 1);
    xrt_reset();
    XrInstanceCreateInfo info;
    // Zeroing sets the next pointers to null and the layer and extension counts to 0, so just the
    // fields filled in below matter.
    memset(&info, 0, sizeof info);
    info.type = XR_TYPE_INSTANCE_CREATE_INFO;
    snprintf(info.applicationInfo.applicationName, sizeof info.applicationInfo.applicationName, "check");
    info.applicationInfo.apiVersion = XR_MAKE_VERSION(1, 0, 0);
    XrInstance instance = XR_NULL_HANDLE;
    ASSERT_EQ(xrCreateInstance(&info, &instance), XR_SUCCESS) << "is openxr-layer-corevalidation installed?";
    XrSystemGetInfo wrong;
    memset(&wrong, 0, sizeof wrong);
    // The deliberate mistake: the type of another structure, which the layer must refuse with a
    // message.
    wrong.type = XR_TYPE_SESSION_BEGIN_INFO;
    XrSystemId system = XR_NULL_SYSTEM_ID;
    EXPECT_NE(xrGetSystem(instance, &wrong, &system), XR_SUCCESS);
    xrDestroyInstance(instance);
    unsetenv("XR_RUNTIME_JSON");
    EXPECT_NE(validation_messages(mark).find("VUID-XrSystemGetInfo-type-type"), std::string::npos)
        << validation_messages(mark);
}

TEST_F(OpenxrLayer, ASessionThatIsNotReadyAtStartShowsNothingUntilItIs)
{
    xrt_set_failures(XRT_NO_READY);
    // Succeeds although the session does not get ready; start-up gives up waiting for the views
    // and uses a substitute field of view.
    ASSERT_EQ(init_ovr(0), 0) << reports_text();
    EXPECT_EQ(count_reports("OpenXR: the headset did not show its views within 5 s; the eyes get a 90 degree "
                            "field of view\n",
                            0),
              1)
        << reports_text();
    frames(3);
    // Frames may not be begun before the session is, so the loop has to go round without any.
    EXPECT_EQ(stats().frames_ended, 0);
    xrt_resume_session();
    frames(3);
    // One of the three passes may go into starting the session, so two frames with a layer are
    // enough.
    EXPECT_GE(stats().frames_with_layer, 2);
    EXPECT_EQ(stats().protocol_errors, 0) << stats().last_protocol_error;
}

// ---- the whole program ----

// The program started as a user starts it; again after a short wait where the
// start failed (a refused X connection now and then), up to ten times.
int start_program(const char *title)
{
    int started = -1;
    for (int attempt = 0; attempt < 10 && started < 0; attempt++) {
        clear_reports();
        started = startup(title);
        if (started < 0) {
            shutdown();
            SDL_Delay(50);
        }
    }
    return started;
}

void press(const char *path, float value)
{
    xrt_set_input(path, value, 0.0f);
    desktop::pump_for(60);
}

TEST(OpenxrProgram, PlaysTheDemoInVrFromStartToTheRuntimesExit)
{
    if (const char *why = desktop::missing(false))
        GTEST_SKIP() << why;
    capture_reports();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("XR_RUNTIME_JSON", manifest, 1);
    xrt_reset();
    xrt_set_extensions(XRT_EXT_DEPTH); // the eyes go with their depth, through the loss and return too
    float o[4] = {0, 0, 0, 1}, hand[3] = {0.2f, 1.2f, -0.4f};
    xrt_set_hand(1, o, hand, 1);
    reset_config();
    config_headset = HMD_BACKEND_OPENXR;
    config_skip_intro = 1;
    config_multisampling = 0;
    reset_vr_controls();
    setenv("SDL_VIDEODRIVER", "x11", 1);
    size_t validation_mark = validation.text().size();
    ASSERT_EQ(start_program("vantor-vr openxr e2e"), 0) << reports_text();
    guest_ram_use(memory, MEMORY_SIZE);
    EXPECT_EQ(hmd_current_backend(), &hmd_openxr_backend);
    loop_begin();
    EXPECT_TRUE(desktop::pump([] { return stats().frames_with_layer >= 20; }, 20000));
    xrt_stats s = stats();
    EXPECT_GT(s.eye_lit_pixels[0], 0);
    EXPECT_GT(s.eye_lit_pixels[1], 0);
    EXPECT_EQ(s.frames_late_begun, 0);
    // The splash and help pages come as quad layers.
    EXPECT_GE(s.quads_last_frame, 1);
    // At text scale 0 too, as the flat see-through page it is there (no backing around it).
    double scale = config_text_scale;
    config_text_scale = 0.0;
    desktop::pump_for(100);
    s = stats();
    EXPECT_GE(s.quads_last_frame, 1);
    EXPECT_EQ(s.quad_width, 640);
    EXPECT_EQ(s.quad_height, 400);
    EXPECT_EQ(s.quad_blends, 1);
    config_text_scale = scale;
    desktop::pump_for(100);

    // A pages through the splash and the help to the game.
    for (int page = 0; page < 5 && help_view != 0; page++) {
        press("/user/hand/right/input/a/click", 1);
        press("/user/hand/right/input/a/click", 0);
    }
    ASSERT_EQ(help_view, 0);

    // In the game the depth that arrives is the scene's: the sky (the view's
    // top, the image's first rows) at the far plane, the ground below the
    // horizon near.
    desktop::pump_for(20);
    s = stats();
    EXPECT_EQ(s.depth_views, 2);
    EXPECT_EQ(s.depth_rects_match, 1);
    EXPECT_FLOAT_EQ(s.depth_planes[0][0], 0.0254f);
    std::vector<float> depth((size_t)s.eye_width[0] * s.eye_height[0]);
    ASSERT_EQ(xrt_read_depth(0, depth.data(), s.eye_width[0], s.eye_height[0]), 0);
    // Distances in scene units (1 - n/z between planes at 1 and far) of the
    // view's top and bottom fifths, each region's median.
    auto median_distance = [&](double y0, double y1) {
        std::vector<double> z;
        int w = s.eye_width[0], h = s.eye_height[0];
        for (int y = (int)(y0 * h); y < (int)(y1 * h); y++)
            for (int x = 0; x < w; x++) {
                float d = depth[(size_t)y * w + x];
                EXPECT_TRUE(d >= 0.0f && d <= 1.0f) << d;
                z.push_back(d < 1.0f ? 1.0 / (1.0 - d) : 1e9);
            }
        std::nth_element(z.begin(), z.begin() + (long)(z.size() / 2), z.end());
        return z[z.size() / 2];
    };
    double sky = median_distance(0.0, 0.2), ground = median_distance(0.8, 1.0);
    EXPECT_GT(sky, ground) << "the sky beyond the ground";
    EXPECT_GT(sky, 900.0);
    EXPECT_LT(ground, 2000.0);

    // The right trigger fires the guest's joystick, the left stick sets its speed.
    press("/user/hand/right/input/trigger/value", 1.0f);
    EXPECT_TRUE(desktop::pump([] { return (peek16(GUEST_STATUS_JOYSTICK) & 16) != 0; }))
        << peek16(GUEST_STATUS_JOYSTICK);
    press("/user/hand/right/input/trigger/value", 0.0f);
    EXPECT_TRUE(desktop::pump([] { return (peek16(GUEST_STATUS_JOYSTICK) & 16) == 0; }));
    xrt_set_input("/user/hand/left/input/thumbstick", 0.0f, 1.0f);
    EXPECT_TRUE(desktop::pump([] { return (int16_t)peek16(GUEST_STATUS_SPEED) >= 2; }))
        << (int16_t)peek16(GUEST_STATUS_SPEED);
    xrt_set_input("/user/hand/left/input/thumbstick", 0.0f, 0.0f);

    // The session lost mid-game: the game goes on in the window, and in the
    // headset again once the runtime has it back.
    hmd_openxr_set_clock(fake_clock);
    xrt_lose_session();
    EXPECT_TRUE(desktop::pump([] { return headset_lost_ovr() == 1; }));
    long ended = stats().frames_ended;
    uint32_t at_loss = peek32(GUEST_STATUS_FRAMES);
    desktop::pump_for(400);
    EXPECT_GT(peek32(GUEST_STATUS_FRAMES), at_loss) << "the game goes on";
    EXPECT_EQ(stats().frames_ended, ended);
    fake_ms += 2000;
    long layers = stats().frames_with_layer;
    EXPECT_TRUE(desktop::pump([&] { return stats().frames_with_layer >= layers + 5; }));
    EXPECT_EQ(headset_lost_ovr(), 0);
    EXPECT_GT(stats().eye_lit_pixels[0], 0);
    hmd_openxr_set_clock(nullptr);

    // The runtime's own menu quits the program.
    xrt_request_exit();
    bool quit = false;
    for (int i = 0; i < 200 && !quit; i++)
        quit = loop_pass() != 0;
    EXPECT_TRUE(quit);
    shutdown();
    s = stats();
    EXPECT_EQ(s.protocol_errors, 0) << s.last_protocol_error;
    EXPECT_EQ(s.sessions_ended, 1);
    expect_nothing_alive();
    EXPECT_EQ(validation_messages(validation_mark), "") << "the core validation layer";
    int errors = (int)captured_errors().size();
    EXPECT_EQ(errors, 0) << reports_text();
    release_reports();
    unsetenv("XR_RUNTIME_JSON");
    unsetenv("SDL_VIDEODRIVER");
    hmd_select_backend(HMD_BACKEND_SIMULATED);
}

// The loop's clock, moved 50 ms a pass: one display of a 20 Hz headset each.
uint64_t loop_now_us;
uint64_t loop_clock() { return loop_now_us; }

TEST(OpenxrProgram, AutoMultisamplingHoldsThirtySecondsOnTimeAtA50MsPeriodAndFollowsLateFrames)
{
    if (const char *why = desktop::missing(false))
        GTEST_SKIP() << why;
    capture_reports();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("XR_RUNTIME_JSON", manifest, 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    xrt_reset();
    xrt_set_max_samples(8);
    // The runtime's frames follow each other in its own time, a period apart.
    xrt_set_virtual_time(1);
    reset_config();
    config_headset = HMD_BACKEND_OPENXR;
    config_skip_intro = 1;
    config_render = 0; // the emulated picture: the eyes' cost is not what is tested
    ASSERT_EQ(config_multisampling, MULTISAMPLING_AUTO);
    reset_vr_controls();
    size_t validation_mark = validation.text().size();
    ASSERT_EQ(start_program("vantor-vr openxr msaa"), 0) << reports_text();
    loop_calls calls = loop_default_calls();
    calls.clock_us = loop_clock;
    loop_set_calls(&calls);
    loop_now_us = 1000000;
    loop_begin();
    const int most = eye_samples_ovr();
    auto passes = [](int n, int late_every) {
        for (int i = 1; i <= n; i++) {
            if (late_every && i % late_every == 0)
                xrt_skip_periods(1);
            loop_now_us += 50000;
            loop_pass();
        }
    };
    // The first frame at the runtime's 60 Hz, then 50 ms from the second frame on.
    passes(1, 0);
    xrt_set_refresh_rate(20.0f);
    help_view = 0;
    // 30 s of play, every frame on time: slower than the first frame, never late.
    passes(600, 0);
    ovr_frame_timing t;
    ASSERT_EQ(frame_timing_ovr(&t), 0);
    EXPECT_NEAR(t.period, 0.05, 1e-6);
    EXPECT_EQ(t.late_frames, 0);
    EXPECT_EQ(eye_samples_ovr(), most);
    EXPECT_EQ(count_reports_starting("Multisampling", 0), 0) << reports_text();
    if (most >= 2) {
        // One frame in four late for 3 s: down a step; 10 s on time: back up.
        passes(61, 4);
        EXPECT_EQ(eye_samples_ovr(), most / 2);
        EXPECT_EQ(count_reports_starting("Multisampling lowered", 0), 1) << reports_text();
        passes(210, 0);
        EXPECT_EQ(eye_samples_ovr(), most);
        EXPECT_EQ(count_reports_starting("Multisampling raised", 0), 1) << reports_text();
    }
    loop_set_calls(nullptr);
    shutdown();
    xrt_stats s = stats();
    EXPECT_EQ(s.protocol_errors, 0) << s.last_protocol_error;
    expect_nothing_alive();
    EXPECT_EQ(validation_messages(validation_mark), "") << "the core validation layer";
    EXPECT_EQ(captured_errors().size(), 0u) << reports_text();
    release_reports();
    unsetenv("XR_RUNTIME_JSON");
    unsetenv("SDL_VIDEODRIVER");
    hmd_select_backend(HMD_BACKEND_SIMULATED);
}

} // namespace
