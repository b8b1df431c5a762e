// The headset session on the simulated headset: start-up and its failures,
// poses, hands and controller input, observer resets, the eye images, the
// mirror's letterboxing and the colours that reach the window.
#include "platform_fixture.h"

#include "libopengl/opengl.h"
#include "libopengl/opengl_uploads.h"
#include "libovr/helper.h"
#include "libovr/hmd_sim.h"
#include "libovr/ovr.h"

#include <GL/glew.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cmath>

namespace {

// Runs the headset session against the simulated headset and checks what comes out at each end:
// camera positions, hand and controller values, eye images, the mirror and the window's pixels.
// Two groups of pure maths tests, for angles and for letterboxing, need no display. The others go
// through a fixture whose open() starts the session and whose frame() reads poses, draws both
// eyes, submits them and draws the mirror. Poses go into the simulated headset in metres and come
// back in scene units, so expected values are divided by this constant.
const double unit = 0.0254; // metres per scene unit

// Rotation of angle a (radians) about a unit axis.
ovrQuatf axis_angle(double x, double y, double z, double a)
{
    // A quaternion holds half the angle: its vector part is the axis times sin(a / 2), its scalar
    // part cos(a / 2).
    double s = sin(a / 2);
    return {(float)(x * s), (float)(y * s), (float)(z * s), (float)cos(a / 2)};
}

// The Hamilton product: as a rotation, b acts first and then a. Swapping the arguments gives a
// different rotation.
ovrQuatf mul(ovrQuatf a, ovrQuatf b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

ovrQuatf from_ypr(double yaw, double pitch, double roll)
{
    // Roll acts first, then pitch, then yaw about the vertical axis. This order is the convention
    // that ovrOrientation2yawpitchroll() is held to.
    return mul(mul(axis_angle(0, 1, 0, yaw), axis_angle(1, 0, 0, pitch)), axis_angle(0, 0, 1, roll));
}

// The rotation matrix of a unit quaternion, row-major.
void matrix(ovrQuatf q, double m[9])
{
    double x = q.x, y = q.y, z = q.z, w = q.w;
    m[0] = 1 - 2 * (y * y + z * z);
    m[1] = 2 * (x * y - z * w);
    m[2] = 2 * (x * z + y * w);
    m[3] = 2 * (x * y + z * w);
    m[4] = 1 - 2 * (x * x + z * z);
    m[5] = 2 * (y * z - x * w);
    m[6] = 2 * (x * z - y * w);
    m[7] = 2 * (y * z + x * w);
    m[8] = 1 - 2 * (x * x + y * y);
}

struct angle_case {
    double yaw, pitch, roll;
};

// The cases keep pitch inside +-pi/2 (about 1.571) and yaw and roll inside +-pi. Within those
// ranges the three angles of a rotation are unique, so the same numbers must come back.
TEST(Orientation, YawPitchRollRecomposeTheRotation)
{
    // clang-format off
    const angle_case cases[] = {
        {0, 0, 0},      {0.5, 0, 0},      {0, 0.4, 0},      {0, 0, -0.7},     {1.0, -0.3, 0.2},
        {-2.5, 1.2, 3.0}, {3.0, -1.4, -2.0}, {0.1, 1.5, 0.1},
    };
    // clang-format on
    for (const angle_case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.yaw << " " << c.pitch << " " << c.roll);
        float yaw, pitch, roll;
        ovrOrientation2yawpitchroll(from_ypr(c.yaw, c.pitch, c.roll), &yaw, &pitch, &roll);
        // The tolerance is wide because the quaternion is in single precision and a pitch close to
        // the vertical, such as 1.5, magnifies its rounding in yaw and roll.
        EXPECT_NEAR(yaw, c.yaw, 2e-3);
        EXPECT_NEAR(pitch, c.pitch, 2e-3);
        EXPECT_NEAR(roll, c.roll, 2e-3);
    }
}

TEST(Orientation, LookingStraightUpOrDownPutsTheTurnIntoRoll)
{
    // At these pitches the yaw and roll axes fall together, so only their combined turn is
    // defined; the function has to give all of it to roll.
    for (double pitch : {M_PI / 2, -M_PI / 2}) {
        // Turns whose quaternion keeps 2(wx - yz) at +-1 in single precision.
        for (double turn : {0.0, 0.6, -1.1, 3.0}) {
            SCOPED_TRACE(testing::Message() << "pitch " << pitch << " turn " << turn);
            ovrQuatf q = mul(axis_angle(0, 1, 0, turn), axis_angle(1, 0, 0, pitch));
            float yaw, p, roll;
            ovrOrientation2yawpitchroll(q, &yaw, &p, &roll);
            EXPECT_EQ(yaw, 0.0f);
            EXPECT_FLOAT_EQ(p, (float)pitch);
            // Only the size is compared, since the sign depends on the direction: looking up, a
            // turn of 0.6 comes back as roll -0.6, looking down as +0.6. The matrices below settle
            // the sign.
            EXPECT_NEAR(fabs(roll), fabs(turn), 1e-5);
            // And yaw 0, that pitch and that roll are the same rotation.
            double a[9], b[9];
            // Matrices are compared rather than quaternions because q and -q are the same
            // rotation.
            matrix(q, a);
            matrix(from_ypr(0, p, roll), b);
            for (int i = 0; i < 9; i++)
                EXPECT_NEAR(a[i], b[i], 1e-5) << i;
        }
    }
}

// The first four numbers go in; rc and the rectangle are what is expected back.
struct viewport_case {
    const char *what;
    int view_w, view_h, mirror_w, mirror_h;
    int rc, x, y, w, h;
};

TEST(MirrorViewport, LetterboxesKeepingTheAspect)
{
    // clang-format off
    const viewport_case cases[] = {
        {"program window", 1344, 800, 1000, 546, 0, 0, 34, 1344, 733},
        {"wide: bars left and right", 1344, 400, 1000, 546, 0, 306, 0, 732, 400},
        {"tall: bars above and below", 400, 800, 1000, 546, 0, 0, 291, 400, 218},
        {"same aspect", 500, 273, 1000, 546, 0, 0, 0, 500, 273},
        {"zero width", 0, 800, 1000, 546, -1, 0, 0, 0, 0},
        {"zero height", 1344, 0, 1000, 546, -1, 0, 0, 0, 0},
        {"negative", -5, 800, 1000, 546, -1, 0, 0, 0, 0},
        {"too narrow for one row", 1, 1000, 1000, 546, -1, 0, 0, 0, 0},
        {"huge", 60000, 60000, 1000, 546, 0, 0, 13620, 60000, 32760},
    };
    // clang-format on
    for (const viewport_case &c : cases) {
        SCOPED_TRACE(c.what);
        int x = 0, y = 0, w = 0, h = 0;
        // The tighter side decides and sizes round down. For 1344 x 800 the height is 1344 * 546 /
        // 1000 = 733, which leaves 67 spare rows and y = 34. For 1344 x 400 the width is 400 *
        // 1000 / 546 = 732, with (1344 - 732) / 2 = 306 columns on the left. A 1 pixel wide view
        // would get 0 rows and fails.
        int rc = mirror_viewport_ovr(c.view_w, c.view_h, c.mirror_w, c.mirror_h, &x, &y, &w, &h);
        EXPECT_EQ(rc, c.rc);
        // On failure only the return code counts; the zeros in those cases are placeholders.
        if (rc == 0) {
            EXPECT_EQ(x, c.x);
            EXPECT_EQ(y, c.y);
            EXPECT_EQ(w, c.w);
            EXPECT_EQ(h, c.h);
        }
    }
}

struct frame_outputs {
    int button[9]; // a, b, x, y, menu, left trigger, right trigger, left thumb, right thumb
    // Hand position in scene units; angles in radians as yaw, pitch, roll; sticks as left x, left
    // y, right x, right y.
    double hand[3], hand_angles[3], sticks[4], head[3];
};

// The outputs also act as inputs: without controller input the buttons and sticks keep what o held
// before the call, so o must be initialized if they are read afterwards.
void read_poses(frame_outputs &o)
{
    get_poses_ovr(&o.button[0], &o.button[1], &o.button[2], &o.button[3], &o.button[4], &o.button[5], &o.button[6],
                  &o.button[7], &o.button[8], &o.hand[0], &o.hand[1], &o.hand[2], &o.hand_angles[0],
                  &o.hand_angles[1], &o.hand_angles[2], &o.sticks[0], &o.sticks[1], &o.sticks[2], &o.sticks[3],
                  &o.head[0], &o.head[1], &o.head[2]);
}

class OvrTest : public platform_test {
protected:
    void SetUp() override
    {
        platform_test::SetUp();
        if (!have_display())
            GTEST_SKIP() << "needs an X display (run under tools/with-display.sh)";
        reset_hmd_sim();
        hmd_sim_set_pacing(0);
        ASSERT_EQ(open_window(), 0);
        picture.assign(640 * 400 * 3, 0);
    }
    // exit_ovr() may follow a test that has already closed its session, as a second call does no
    // harm. The reset drops poses, input and failures set by the test.
    void TearDown() override
    {
        exit_opengl();
        exit_ovr();
        reset_hmd_sim();
        platform_test::TearDown();
    }

    // Needs the window that SetUp() opened, since both the eye chains and the picture's texture
    // live in its GL context.
    void open(int multisampling)
    {
        ASSERT_EQ(init_ovr(multisampling), 0);
        ASSERT_EQ(init_opengl_image(640, 400), 0);
    }

    // One presented frame as the main loop makes it: the emulated picture in
    // both eyes, submitted, mirrored into the window.
    void frame(frame_outputs *outputs = nullptr, bool white = false, bool shared_uploads = false)
    {
        frame_outputs o = {};
        read_poses(o);
        if (outputs)
            *outputs = o;
        begin_render_ovr();
        if (shared_uploads)
            opengl_eyes_begin();
        for (int eye = 0; eye < 2; eye++) {
            begin_render_ovr_eye(eye, &camera[eye][0], &camera[eye][1], &camera[eye][2]);
            opengl_clear(1);
            if (white) {
                glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
                glClear(GL_COLOR_BUFFER_BIT);
            } else {
                opengl_blit_image(picture.data(), 0, 272, 0, 64.0, 41.5, 1.0, 0);
            }
            end_render_ovr_eye(eye);
        }
        if (shared_uploads)
            opengl_eyes_end();
        end_render_ovr();
        render_mirror_ovr(1344, 800);
    }

    // Paints full rows from from_row up to but not including to_row, so fill(0, 100) and fill(100,
    // 400) meet without overlap.
    void fill(int from_row, int to_row, rgb c)
    {
        for (int y = from_row; y < to_row; y++)
            for (int x = 0; x < 640; x++) {
                uint8_t *p = &picture[(y * 640 + x) * 3];
                p[0] = (uint8_t)c.r;
                p[1] = (uint8_t)c.g;
                p[2] = (uint8_t)c.b;
            }
    }

    // A frame as the main loop makes it: the left eye red, the right green, copied to
    // the window before the images go to the headset.
    void present_red_green()
    {
        begin_render_ovr();
        for (int eye = 0; eye < 2; eye++) {
            begin_render_ovr_eye(eye, &camera[eye][0], &camera[eye][1], &camera[eye][2]);
            glClearColor(eye == 0 ? 1.0f : 0.0f, eye == 0 ? 0.0f : 1.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            end_render_ovr_eye(eye);
        }
        render_mirror_ovr(1344, 800);
        end_render_ovr();
    }

    std::vector<uint8_t> picture;
    double camera[2][3] = {};
};

// width is the row length of the buffer, not of the window; the alpha byte is dropped.
rgb pixel(const std::vector<uint8_t> &rgba, int width, int x, int y)
{
    const uint8_t *p = &rgba[((size_t)y * width + x) * 4];
    return {p[0], p[1], p[2]};
}

// The window's back buffer, rows top first.
rgb window_pixel(int x, int y)
{
    GLint viewport[4];
    int w, h;
    sdl_window_size(&w, &h);
    (void)viewport;
    uint8_t p[4];
    // An eye or mirror framebuffer may still be bound for reading, so the window's own is chosen
    // first.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    // GL counts rows from the bottom: in a window 800 high, row 10 from the top is GL row 789.
    glReadPixels(x, h - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
}

// What the X server shows in the window, read back through the X protocol.
rgb screen_pixel(int x, int y)
{
    SDL_SysWMinfo info;
    // SDL requires the version to be filled in before SDL_GetWindowWMInfo() is called.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(SDL_GL_GetCurrentWindow(), &info) || info.subsystem != SDL_SYSWM_X11)
        return {-1, -1, -1};
    // The failure value -1 equals no real colour, so a comparison with an expected colour fails
    // instead of passing by chance.
    Display *display = info.info.x11.display;
    // Waits until the server has handled the requests this connection has sent so far, before the
    // image is fetched.
    XSync(display, False);
    XImage *image = XGetImage(display, info.info.x11.window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return {-1, -1, -1};
    unsigned long v = XGetPixel(image, 0, 0);
    // Shifts the channel's mask down to bit 0 and scales the value to 0..255. With an 8-bit mask a
    // value stays as it is; with a 5-bit mask 31 becomes 31 * 255 / 31 = 255. An empty mask gives
    // 0, with 1 as the divisor.
    auto channel = [v](unsigned long mask) {
        int shift = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            shift++;
        }
        return (int)(((v >> shift) & mask) * 255 / (mask ? mask : 1));
    };
    // The masks belong to the image, so the colour is worked out before the image is destroyed.
    rgb c = {channel(image->red_mask), channel(image->green_mask), channel(image->blue_mask)};
    XDestroyImage(image);
    return c;
}

TEST_F(OvrTest, OpensAPlausibleHeadsetWithChainsAsAsked)
{
    struct chain_case {
        int multisampling, samples;
    };
    GLint max_samples = 1;
    glGetIntegerv(GL_MAX_COLOR_TEXTURE_SAMPLES, &max_samples);
    const chain_case cases[] = {
        {0, 1}, {1, 1}, {4, 4 < max_samples ? 4 : max_samples}, {8, 8 < max_samples ? 8 : max_samples}};
    for (const chain_case &c : cases) {
        SCOPED_TRACE(testing::Message() << "multisampling " << c.multisampling);
        ASSERT_EQ(init_ovr(c.multisampling), 0);
        for (int eye = 0; eye < 2; eye++) {
            const ovrTextureSwapChainDesc *d = hmd_sim_chain_desc(eye);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->Format, OVR_FORMAT_R8G8B8A8_UNORM_SRGB);
            EXPECT_EQ(d->SampleCount, c.samples);
            // About 1000 x 1100 for 90 x 95 degrees at one pixel per display pixel.
            EXPECT_EQ(d->Width, 1000);
            EXPECT_EQ(d->Height, 1092);
        }
        EXPECT_EQ(eye_samples_ovr(), c.samples);
        EXPECT_EQ(hmd_sim_chain_desc(2), nullptr);
        // Runtime, session, two chains: no mirror texture, the window copies the eyes.
        EXPECT_EQ(hmd_sim_live_objects(), 4);
        if (c.multisampling > 1) {
            EXPECT_TRUE(glIsEnabled(GL_MULTISAMPLE));
        }
        exit_ovr();
        EXPECT_EQ(hmd_sim_live_objects(), 0);
        exit_ovr(); // twice is harmless
        glEnable(GL_MULTISAMPLE);
    }
}

struct failure_case {
    uint32_t failure;
    const char *message;
};

TEST_F(OvrTest, StartUpFailuresReportAndReleaseEverything)
{
    const failure_case cases[] = {
        {HMD_SIM_FAIL_INITIALIZE, "Failed to init OVR (is Oculus Rift service running?)\n"},
        {HMD_SIM_FAIL_CREATE, "Failed to create OVR session (is the HMD connected?)\n"},
        {HMD_SIM_FAIL_SWAP_CHAIN, "ovr_CreateTextureSwapChainGL() failed! (error "},
    };
    for (const failure_case &c : cases) {
        SCOPED_TRACE(c.message);
        clear_reports();
        hmd_sim_set_failures(c.failure);
        EXPECT_EQ(init_ovr(8), -22);
        EXPECT_EQ(count_reports_starting(c.message, 1), 1);
        EXPECT_EQ(captured_reports().size(), 1u);
        EXPECT_EQ(hmd_sim_live_objects(), 0);
        // The per-frame calls do nothing without a session.
        frame();
    }
    // The runtime's mirror is not asked for: a runtime that cannot make one is fine.
    clear_reports();
    hmd_sim_set_failures(HMD_SIM_FAIL_MIRROR);
    EXPECT_EQ(init_ovr(8), 0);
    EXPECT_EQ(captured_reports().size(), 0u);
    exit_ovr();
    hmd_sim_set_failures(0);
    EXPECT_EQ(init_ovr(8), 0);
}

TEST_F(OvrTest, FrameFailuresAreLoggedAndTheLoopGoesOn)
{
    open(1);
    // All three steps fail in the same frame, so each must be tried and logged even after the one
    // before it failed.
    hmd_sim_set_failures(HMD_SIM_FAIL_WAIT | HMD_SIM_FAIL_BEGIN | HMD_SIM_FAIL_END);
    frame();
    frame();
    EXPECT_EQ(count_reports_starting("Failed to wait to begin frame (error ", 0), 2);
    EXPECT_EQ(count_reports_starting("Failed to begin frame (error ", 0), 2);
    EXPECT_EQ(count_reports_starting("Failed to submit frame (error ", 0), 2);
    EXPECT_EQ(count_reports_starting("", 1), 0); // never a box
    hmd_sim_set_failures(0);
    frame();
    // Only the last frame counts; the two with failures were not submitted.
    EXPECT_EQ(hmd_sim_frames_submitted(), 1);
}

TEST_F(OvrTest, FirstFrameAndEveryResetSetTheOriginAtTheLeftEye)
{
    open(1);
    const double eye_gap = 2 * HMD_SIM_EYE_OFFSET / unit;
    frame();
    EXPECT_NEAR(camera[0][0], 0.0, 1e-4);
    EXPECT_NEAR(camera[0][1], 0.0, 1e-4);
    EXPECT_NEAR(camera[0][2], 0.0, 1e-4);
    EXPECT_NEAR(camera[1][0], eye_gap, 1e-3);
    EXPECT_NEAR(camera[1][1], 0.0, 1e-4);

    // Stepping forward 0.254 m moves both cameras ten units along -z.
    ovrPosef head = {{0, 0, 0, 1}, {0.0f, HMD_SIM_EYE_HEIGHT, -0.254f}};
    hmd_sim_set_head_pose(head);
    frame();
    EXPECT_NEAR(camera[0][2], -10.0, 1e-3);
    EXPECT_NEAR(camera[1][2], -10.0, 1e-3);

    // Between frames the right eye was rendered last; the origin is the left eye
    // all the same, as at the start (it used to be the right one: the view then
    // stood one eye's gap aside after every recentring).
    reset_observer_ovr();
    frame();
    EXPECT_NEAR(camera[0][0], 0.0, 1e-4);
    EXPECT_NEAR(camera[0][2], 0.0, 1e-4);
    EXPECT_NEAR(camera[1][0], eye_gap, 1e-3);
    EXPECT_NEAR(camera[1][2], 0.0, 1e-4);
}

// Recentring with the head turned takes the facing too (yaw only): the head then
// reads straight ahead and the cameras stand as they would straight ahead.
TEST_F(OvrTest, ResetTurnsTheHeadsYawBackToStraightAhead)
{
    open(1);
    const double eye_gap = 2 * HMD_SIM_EYE_OFFSET / unit;
    frame();
    struct turn_case {
        double yaw, pitch;
    };
    double facing = 0.0; // the yaw of the last recentring
    for (turn_case c : {turn_case{0.52, 0.0}, turn_case{-1.2, 0.3}, turn_case{3.0, -0.2}}) {
        SCOPED_TRACE(c.yaw);
        ovrQuatf qp = mul(axis_angle(0, 1, 0, c.yaw), axis_angle(1, 0, 0, c.pitch));
        hmd_sim_set_head_pose({qp, {0.2f, HMD_SIM_EYE_HEIGHT, 0.1f}});
        frame_outputs o;
        frame(&o);
        EXPECT_NEAR(remainder(o.head[0] - (c.yaw - facing), 2 * 3.141592653589793), 0.0, 1e-4);
        reset_observer_ovr();
        facing = c.yaw;
        frame(&o);
        EXPECT_NEAR(o.head[0], 0.0, 1e-4) << "facing straight ahead";
        EXPECT_NEAR(o.head[1], c.pitch, 1e-4) << "the pitch is the player's";
        EXPECT_NEAR(camera[0][0], 0.0, 1e-3);
        EXPECT_NEAR(camera[0][2], 0.0, 1e-3);
        EXPECT_NEAR(camera[1][0], eye_gap, 1e-2); // the eyes side by side across the view again
        EXPECT_NEAR(camera[1][1], 0.0, 1e-2);
        EXPECT_NEAR(camera[1][2], 0.0, 1e-2);
    }
}

TEST_F(OvrTest, WorldScaleShrinksMovementsAndEyeGapAndTheSeatedViewIsLifted)
{
    struct space_case {
        double scale, lift;
    };
    // Scale and lift vary one at a time, so a failure points at one of them.
    for (space_case c : {space_case{2.0, 0.0}, space_case{0.5, 0.0}, space_case{1.0, 0.3}}) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " lift " << c.lift);
        // Each round needs a new session, because the first frame after the start sets the origin.
        // The play space is set before that session opens.
        exit_ovr();
        reset_hmd_sim();
        set_play_space_ovr(c.scale, c.lift);
        open(1);
        ovrPosef hand = {{0, 0, 0, 1}, {0.1f, HMD_SIM_EYE_HEIGHT - 0.5f, -0.3f}};
        hmd_sim_set_hand(ovrHand_Right, hand, ovrStatus_OrientationTracked | ovrStatus_PositionTracked);
        frame_outputs o;
        frame(&o);
        // The lift is turned into scene units but not divided by the scale: 0.3 m is about 11.8
        // units.
        const double lift = c.lift / unit;
        EXPECT_NEAR(camera[0][1], lift, 1e-4);
        // A scale of 2 halves the gap between the cameras and 0.5 doubles it; the forward step
        // below likewise becomes -5 or -20 units.
        EXPECT_NEAR(camera[1][0], 2 * HMD_SIM_EYE_OFFSET / unit / c.scale, 1e-3);
        EXPECT_NEAR(camera[1][1], lift, 1e-4);
        // Stepping forward 0.254 m: ten units, scaled.
        hmd_sim_set_head_pose({{0, 0, 0, 1}, {0.0f, HMD_SIM_EYE_HEIGHT, -0.254f}});
        frame(&o);
        EXPECT_NEAR(camera[0][2], -10.0 / c.scale, 1e-3);
        // The hand keeps its place to the eyes: scaled and lifted with them.
        EXPECT_NEAR(o.hand[0], (0.1 + HMD_SIM_EYE_OFFSET) / c.scale / unit, 1e-3);
        // Only the distance below the eyes is scaled, then the lift is added: scale 2 gives -0.25
        // m, and lift 0.3 at scale 1 gives -0.2 m.
        EXPECT_NEAR(o.hand[1], (-0.5 / c.scale + c.lift) / unit, 1e-3);
        EXPECT_NEAR(o.hand[2], -0.3 / c.scale / unit, 1e-3);
    }
    // The play space is kept outside the session, so it is put back for the tests that follow.
    set_play_space_ovr(1.0, 0.0);
}

TEST_F(OvrTest, AHandThatIsNotFullyTrackedReportsTheHead)
{
    open(1);
    ovrPosef head = {axis_angle(0, 1, 0, 0.5), {0.1f, 1.6f, 0.2f}};
    ovrPosef hand = {axis_angle(1, 0, 0, -0.3), {0.3f, 1.1f, -0.4f}};
    hmd_sim_set_head_pose(head);
    frame(); // the first frame makes the left eye the origin
    // The left eye's offset (-e, 0, 0), turned by 0.5 about the vertical axis, becomes (-e cos
    // 0.5, 0, e sin 0.5); the head's position is added to that.
    const double left_eye_x = 0.1 - HMD_SIM_EYE_OFFSET * cos(0.5);
    const double left_eye_z = 0.2 + HMD_SIM_EYE_OFFSET * sin(0.5);
    struct hand_case {
        uint32_t status;
        bool tracked;
    };
    // Either tracking bit alone is not enough; position and angles come from the hand only when
    // both are set.
    for (hand_case c : {hand_case{0, false}, hand_case{ovrStatus_OrientationTracked, false},
                        hand_case{ovrStatus_PositionTracked, false},
                        hand_case{ovrStatus_OrientationTracked | ovrStatus_PositionTracked, true}}) {
        SCOPED_TRACE(testing::Message() << "status " << c.status);
        hmd_sim_set_hand(ovrHand_Right, hand, c.status);
        frame_outputs o;
        frame(&o);
        const ovrPosef &seen = c.tracked ? hand : head;
        EXPECT_NEAR(o.hand[0], (seen.Position.x - left_eye_x) / unit, 1e-3);
        EXPECT_NEAR(o.hand[1], (seen.Position.y - 1.6) / unit, 1e-3);
        EXPECT_NEAR(o.hand[2], (seen.Position.z - left_eye_z) / unit, 1e-3);
        // The hand is only pitched and the head only turned, so yaw and pitch tell which of the
        // two was reported.
        EXPECT_NEAR(o.hand_angles[0], c.tracked ? 0.0 : 0.5, 1e-5);
        EXPECT_NEAR(o.hand_angles[1], c.tracked ? -0.3 : 0.0, 1e-5);
        EXPECT_NEAR(o.head[0], 0.5, 1e-5);
    }
}

TEST_F(OvrTest, ControllerInputOrTheCallersValuesWhenThereIsNone)
{
    open(1);
    frame_outputs o;
    // Values that no button or stick in this test would deliver, so any write without input shows.
    for (int &b : o.button)
        b = 7;
    for (double &s : o.sticks)
        s = 0.25;
    read_poses(o);
    for (int b : o.button)
        EXPECT_EQ(b, 7);
    for (double s : o.sticks)
        EXPECT_EQ(s, 0.25);

    ovrInputState in = {};
    in.Buttons = ovrButton_A | ovrButton_Y | ovrButton_Enter | ovrButton_RThumb;
    // The two triggers stand on either side of the limit: 0.79 is not a press, 0.8 is.
    in.IndexTrigger[ovrHand_Left] = 0.79f;
    in.IndexTrigger[ovrHand_Right] = 0.8f;
    in.Thumbstick[ovrHand_Left] = {0.0f, 0.0f}; // with dead zone: not used
    in.ThumbstickNoDeadzone[ovrHand_Left] = {-0.5f, 0.125f};
    in.ThumbstickNoDeadzone[ovrHand_Right] = {1.0f, -1.0f};
    hmd_sim_set_input(&in);
    read_poses(o);
    const int expected[9] = {1, 0, 0, 1, 1, 0, 1, 0, 1};
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(o.button[i], expected[i]) << i;
    EXPECT_EQ(o.sticks[0], -0.5);
    EXPECT_EQ(o.sticks[1], 0.125);
    EXPECT_EQ(o.sticks[2], 1.0);
    EXPECT_EQ(o.sticks[3], -1.0);
    // The other buttons this time, so each one but the right trigger is seen both pressed and
    // released. That trigger keeps its 0.8 from before, hence the 1 at index 6 in both lists.
    in.Buttons = ovrButton_B | ovrButton_X | ovrButton_LThumb;
    in.IndexTrigger[ovrHand_Left] = 1.0f;
    hmd_sim_set_input(&in);
    read_poses(o);
    const int expected2[9] = {0, 1, 1, 0, 0, 1, 1, 1, 0};
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(o.button[i], expected2[i]) << i;
}

// The eyes' sample count changed between frames: new chains, the picture still there.
TEST_F(OvrTest, TheSampleCountChangesBetweenFramesAndTheEyesStillArrive)
{
    const rgb orange = game_colour(0x0F80);
    open(8);
    fill(0, 400, orange);
    frame();
    GLint max_samples = 1;
    glGetIntegerv(GL_MAX_COLOR_TEXTURE_SAMPLES, &max_samples);
    for (int samples : {4, 2, 1}) {
        SCOPED_TRACE(testing::Message() << samples << " samples");
        ASSERT_EQ(set_multisampling_ovr(samples), 0);
        EXPECT_EQ(multisampling_ovr(), samples);
        EXPECT_EQ(eye_samples_ovr(), samples < max_samples ? samples : max_samples);
        EXPECT_EQ(hmd_sim_live_objects(), 4); // the old chains went
        const ovrTextureSwapChainDesc *d = hmd_sim_chain_desc(0);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->SampleCount, samples < max_samples ? samples : max_samples);
        EXPECT_EQ(glIsEnabled(GL_MULTISAMPLE), samples > 1);
        frame();
        std::vector<uint8_t> eye(d->Width * d->Height * 4);
        for (int e = 0; e < 2; e++) {
            ASSERT_EQ(hmd_sim_read_eye(e, eye.data(), d->Width, d->Height), 0);
            EXPECT_EQ(pixel(eye, d->Width, 500, 450), orange) << "eye " << e;
        }
    }
    // A chain the headset refuses leaves the old ones in place.
    hmd_sim_set_failures(HMD_SIM_FAIL_SWAP_CHAIN);
    EXPECT_EQ(set_multisampling_ovr(8), -1);
    hmd_sim_set_failures(0);
    EXPECT_EQ(multisampling_ovr(), 1);
    EXPECT_EQ(hmd_sim_live_objects(), 4);
    frame();
    EXPECT_EQ(hmd_sim_chain_desc(0)->SampleCount, 1);
}

// The picture is uploaded once for both eyes of a frame, and anew in the next frame
// even from the same buffer.
TEST_F(OvrTest, BothEyesShowEachFramesPictureUploadedOnce)
{
    const rgb orange = game_colour(0x0F80), blue = game_colour(0x004A);
    for (int multisampling : {0, 8}) {
        SCOPED_TRACE(testing::Message() << "multisampling " << multisampling);
        open(multisampling);
        const ovrTextureSwapChainDesc *d = hmd_sim_chain_desc(0);
        ASSERT_NE(d, nullptr);
        std::vector<uint8_t> eye(d->Width * d->Height * 4);
        for (rgb c : {orange, blue, orange}) {
            fill(0, 400, c);
            frame(nullptr, false, true);
            for (int e = 0; e < 2; e++) {
                ASSERT_EQ(hmd_sim_read_eye(e, eye.data(), d->Width, d->Height), 0);
                EXPECT_EQ(pixel(eye, d->Width, 500, 450), c) << "eye " << e;
            }
        }
        exit_opengl();
        exit_ovr();
    }
}

// What the window shows of each eye, by mirror view, from the single-sampled and
// the resolved multisampled images alike: each eye cleared to a colour of its own.
TEST_F(OvrTest, TheMirrorShowsTheEyesItsViewAsks)
{
    struct view_case {
        int view;
        rgb left_half, right_half; // at the window's rows 400, columns 336 and 1008
    };
    const rgb red = {255, 0, 0}, green = {0, 255, 0}, blue = {0, 0, 255};
    const view_case cases[] = {
        {MIRROR_VIEW_BOTH, red, green},
        {MIRROR_VIEW_LEFT, red, red},
        {MIRROR_VIEW_RIGHT, green, green},
        {MIRROR_VIEW_OFF, blue, blue}, // the window untouched
    };
    for (int multisampling : {0, 8}) {
        open(multisampling);
        for (const view_case &c : cases) {
            SCOPED_TRACE(testing::Message() << "multisampling " << multisampling << ", view " << c.view);
            set_mirror_view_ovr(c.view);
            EXPECT_EQ(mirror_view_ovr(), c.view);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            present_red_green();
            EXPECT_EQ(window_pixel(336, 400), c.left_half);
            EXPECT_EQ(window_pixel(1008, 400), c.right_half);
            if (c.view == MIRROR_VIEW_LEFT || c.view == MIRROR_VIEW_RIGHT) {
                // One eye, 1000 x 1092, fits 733 x 800 from column 305: bars beside it.
                EXPECT_EQ(window_pixel(300, 400), (rgb{0, 0, 0}));
                EXPECT_EQ(window_pixel(310, 400), c.left_half);
                EXPECT_EQ(window_pixel(1035, 400), c.left_half);
                EXPECT_EQ(window_pixel(1044, 400), (rgb{0, 0, 0}));
            }
            swap_sdl();
            EXPECT_EQ(screen_pixel(336, 400), c.left_half);
            EXPECT_EQ(screen_pixel(1008, 400), c.right_half);
        }
        set_mirror_view_ovr(MIRROR_VIEW_BOTH);
        exit_opengl();
        exit_ovr();
    }
}

// A game colour reaches the eyes, the mirror and the window unchanged, the
// right way up, with and without multisampling.
TEST_F(OvrTest, GameColourArrivesUnchangedInTheWindow)
{
    const rgb orange = game_colour(0x0F80);
    ASSERT_EQ(orange, (rgb{255, 136, 0}));
    const rgb blue = game_colour(0x004A);
    for (int multisampling : {0, 8}) {
        SCOPED_TRACE(testing::Message() << "multisampling " << multisampling);
        open(multisampling);
        fill(0, 100, orange);
        fill(100, 400, blue);
        frame();
        const ovrTextureSwapChainDesc *d = hmd_sim_chain_desc(0);
        ASSERT_NE(d, nullptr);
        int ew = d->Width, eh = d->Height;
        std::vector<uint8_t> eye(ew * eh * 4);
        for (int e = 0; e < 2; e++) {
            ASSERT_EQ(hmd_sim_read_eye(e, eye.data(), ew, eh), 0);
            // Rows top first: the orange top of the picture above the centre.
            EXPECT_EQ(pixel(eye, ew, 500, 450), orange) << "eye " << e;
            EXPECT_EQ(pixel(eye, ew, 500, 650), blue) << "eye " << e;
            EXPECT_EQ(pixel(eye, ew, 10, 10), (rgb{0, 0, 0})) << "eye " << e;
        }
        // No runtime mirror: the window copies the eyes itself.
        std::vector<uint8_t> mirror(1000 * 546 * 4);
        EXPECT_EQ(hmd_sim_read_mirror(mirror.data(), 1000, 546), -1);
        // The window: both eyes, 2000 x 1092, letterboxed to 1344 x 733 from row 34.
        const int wy_orange = 34 + 450 * 733 / 1092, wy_blue = 34 + 650 * 733 / 1092;
        EXPECT_EQ(window_pixel(336, wy_orange), orange);
        EXPECT_EQ(window_pixel(1008, wy_orange), orange);
        EXPECT_EQ(window_pixel(336, wy_blue), blue);
        EXPECT_EQ(window_pixel(336, 10), (rgb{0, 0, 0}));  // the bar above
        EXPECT_EQ(window_pixel(336, 790), (rgb{0, 0, 0})); // and below
        swap_sdl();
        EXPECT_EQ(screen_pixel(336, wy_orange), orange);
        EXPECT_EQ(screen_pixel(1008, wy_orange), orange);
        EXPECT_EQ(screen_pixel(1008, wy_blue), blue);
        EXPECT_EQ(screen_pixel(1008, 5), (rgb{0, 0, 0}));
        exit_opengl();
        exit_ovr();
    }
}

TEST_F(OvrTest, MirrorFitsAnyWindowAndSkipsAnEmptyOne)
{
    open(1);
    frame(nullptr, true); // eyes all white, so the mirror is white edge to edge
    // A tall area: 400 x 800 gets 400 x 218 from row 291 (rows counted from the top
    // of an 800-row area at the bottom of the window's framebuffer).
    render_mirror_ovr(400, 800);
    int fw, fh;
    sdl_window_size(&fw, &fh);
    // Converts a row within the area to a window row. In a window 800 high, row 200 of a 400-row
    // area is window row 600.
    auto area_pixel = [fh](int x, int y, int area_h) { return window_pixel(x, fh - area_h + y); };
    EXPECT_EQ(area_pixel(100, 285, 800), (rgb{0, 0, 0}));
    EXPECT_EQ(area_pixel(100, 400, 800), (rgb{255, 255, 255}));
    EXPECT_EQ(area_pixel(100, 515, 800), (rgb{0, 0, 0}));
    EXPECT_EQ(area_pixel(600, 400, 800), (rgb{0, 0, 0})); // outside the area: cleared
    // A wide area: 1344 x 400 gets 732 x 400 from column 306.
    render_mirror_ovr(1344, 400);
    EXPECT_EQ(area_pixel(300, 200, 400), (rgb{0, 0, 0}));
    // The picture covers columns 306 to 1037; the samples lie a few columns to either side of both
    // edges.
    EXPECT_EQ(area_pixel(310, 200, 400), (rgb{255, 255, 255}));
    EXPECT_EQ(area_pixel(1035, 200, 400), (rgb{255, 255, 255}));
    EXPECT_EQ(area_pixel(1042, 200, 400), (rgb{0, 0, 0}));
    // Zero-sized: nothing is touched, not even cleared.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Green is neither the black of the bars nor the white of the mirror, so both a clear and a
    // draw would show.
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    render_mirror_ovr(0, 800);
    render_mirror_ovr(1344, 0);
    EXPECT_EQ(window_pixel(672, 400), (rgb{0, 255, 0}));
}

// Uses no fixture, so it makes and releases window, runtime and reports itself.
TEST(SimulatedHeadset, SwapChainBuffersAreCommittedInTurn)
{
    if (!have_display())
        GTEST_SKIP() << "needs an X display";
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    capture_reports();
    ASSERT_EQ(open_window(320, 200), 0);
    glewExperimental = GL_TRUE;
    glewInit();
    reset_hmd_sim();
    ASSERT_EQ(ovr_Initialize(nullptr), ovrSuccess);
    ovrSession session;
    ovrGraphicsLuid luid;
    ASSERT_EQ(ovr_Create(&session, &luid), ovrSuccess);
    ovrSession second;
    // A negative result is a failure in this API; the exact code is left open.
    EXPECT_LT(ovr_Create(&second, &luid), 0); // one session at a time
    ovrTextureSwapChainDesc desc = {};
    desc.Type = ovrTexture_2D;
    desc.Format = OVR_FORMAT_R8G8B8A8_UNORM;
    desc.ArraySize = 1;
    desc.Width = 64;
    desc.Height = 32;
    desc.MipLevels = 1;
    desc.SampleCount = 1;
    ovrTextureSwapChain chain;
    ASSERT_EQ(ovr_CreateTextureSwapChainGL(session, &desc, &chain), ovrSuccess);
    int length = 0;
    ASSERT_EQ(ovr_GetTextureSwapChainLength(session, chain, &length), ovrSuccess);
    EXPECT_GE(length, 2);
    std::vector<unsigned> seen;
    // Two full turns, so each buffer comes up twice. The current index moves only with the commit
    // at the end of the round, and wraps to 0 after length commits.
    for (int i = 0; i < 2 * length; i++) {
        int index = -1;
        unsigned texture = 0;
        ASSERT_EQ(ovr_GetTextureSwapChainCurrentIndex(session, chain, &index), ovrSuccess);
        ASSERT_EQ(ovr_GetTextureSwapChainBufferGL(session, chain, index, &texture), ovrSuccess);
        EXPECT_EQ(index, i % length);
        EXPECT_TRUE(glIsTexture(texture));
        seen.push_back(texture);
        ovr_CommitTextureSwapChain(session, chain);
    }
    for (int i = 0; i < length; i++)
        EXPECT_EQ(seen[i], seen[i + length]);
    EXPECT_NE(seen[0], seen[1]);
    // An unusable description is refused.
    desc.Format = OVR_FORMAT_UNKNOWN;
    ovrTextureSwapChain bad;
    EXPECT_EQ(ovr_CreateTextureSwapChainGL(session, &desc, &bad), ovrError_InvalidParameter);
    EXPECT_EQ(bad, nullptr);
    // The session takes what is left with it.
    ovr_Destroy(session);
    // The chain was not destroyed by hand, so its texture must have gone with the session. The
    // question needs the GL context, so it comes before exit_sdl().
    EXPECT_FALSE(glIsTexture(seen[0]));
    ovr_Shutdown();
    EXPECT_EQ(hmd_sim_live_objects(), 0);
    exit_sdl();
    release_reports();
}

} // namespace

TEST_F(OvrTest, TheSimulatedHeadsetsTimingIsEachFramesAndItsLateFramesItsOwn)
{
    open(0);
    frame();
    ovr_frame_timing t;
    ASSERT_EQ(frame_timing_ovr(&t), 0);
    EXPECT_NEAR(t.refresh_rate, HMD_SIM_REFRESH_RATE, 1e-3);
    EXPECT_EQ(t.late_frames, 0);
    // Unpaced, slow frames are not late; the display's own rate changes.
    hmd_sim_set_refresh_rate(20.0f);
    frame();
    frame_timing_ovr(&t);
    EXPECT_NEAR(t.refresh_rate, 20.0, 1e-3);
    EXPECT_NEAR(refresh_rate_ovr(), 20.0, 1e-3);
    EXPECT_NEAR(t.period, 0.05, 1e-6);
    hmd_sim_skip_periods(3);
    frame();
    frame_timing_ovr(&t);
    EXPECT_EQ(t.late, 1);
    EXPECT_EQ(t.skipped, 3);
    frame();
    frame_timing_ovr(&t);
    EXPECT_EQ(t.late, 0);
    EXPECT_EQ(t.late_frames, 1);
    EXPECT_EQ(t.frames, 4);
}

TEST_F(OvrTest, FramesTheHeadsetDoesNotShowSubmitNoLayersAndRecentringResetsTheView)
{
    open(0);
    frame();
    EXPECT_TRUE(eyes_shown_ovr());
    hmd_sim_set_visible(0);
    frame_outputs outputs = {};
    read_poses(outputs);
    begin_render_ovr();
    EXPECT_FALSE(eyes_shown_ovr());
    int64_t before = hmd_sim_frames_submitted();
    end_render_ovr();
    EXPECT_EQ(hmd_sim_frames_submitted(), before + 1);
    hmd_sim_set_visible(1);
    frame();
    EXPECT_TRUE(eyes_shown_ovr());

    ovrPosef head = hmd_sim_head_pose();
    head.Position.x += 0.5f;
    hmd_sim_set_head_pose(head);
    frame();
    EXPECT_NEAR(camera[0][0], 0.5 / 0.0254, 1e-2);
    hmd_sim_request_recenter();
    frame();
    EXPECT_NEAR(camera[0][0], 0.0, 1e-3);
}

TEST_F(OvrTest, VibrationsAndTheSqueezeReachTheSimulatedControllers)
{
    open(0);
    EXPECT_EQ(vibrate_ovr(0, 0.5, 0.1), 0);
    EXPECT_EQ(vibrate_ovr(-1, 2.0, 5.0), 0); // clamped: full strength, 2.5 s
    EXPECT_EQ(vibrate_ovr(1, 0.5, 0.0), -1);
    ASSERT_EQ(hmd_sim_pulse_count(), 3);
    EXPECT_EQ(hmd_sim_pulse_at(0)->hand, 0);
    EXPECT_FLOAT_EQ(hmd_sim_pulse_at(0)->amplitude, 0.5f);
    EXPECT_NEAR(hmd_sim_pulse_at(0)->seconds, 0.1, 1e-9);
    EXPECT_EQ(hmd_sim_pulse_at(1)->hand, 0);
    EXPECT_EQ(hmd_sim_pulse_at(2)->hand, 1);
    EXPECT_FLOAT_EQ(hmd_sim_pulse_at(2)->amplitude, 1.0f);
    EXPECT_NEAR(hmd_sim_pulse_at(2)->seconds, 2.5, 1e-9);
    EXPECT_EQ(hmd_sim_pulse_at(3), nullptr);

    ovrInputState in;
    memset(&in, 0, sizeof in);
    in.HandTrigger[ovrHand_Left] = 0.8f;
    hmd_sim_set_input(&in);
    frame();
    EXPECT_NEAR(hand_trigger_ovr(0), 0.8, 1e-6);
    EXPECT_EQ(hand_trigger_ovr(1), 0.0);
    exit_ovr();
    EXPECT_EQ(vibrate_ovr(0, 0.5, 0.1), -1);
    EXPECT_EQ(hand_trigger_ovr(0), 0.0);
}

TEST_F(OvrTest, PanelsAreComposedIntoTheEyesAsAHeadsetShowsThem)
{
    open(0);
    std::vector<uint8_t> rgba(40 * 20 * 4);
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 40; x++) {
            uint8_t *p = &rgba[(y * 40 + x) * 4];
            p[0] = y < 10 ? 255 : 0;
            p[1] = 0;
            p[2] = y < 10 ? 0 : 255;
            p[3] = 255;
        }
    // 0.5 m ahead of the origin (the left eye of the first frame), 10 x 5 units.
    ovr_panel where = {{0.0, 0.0, -20.0}, 0.0, 0.0, 10.0, 5.0, 0.0, 0.0};
    for (int i = 0; i < 2; i++) {
        frame_outputs o = {};
        read_poses(o);
        begin_render_ovr();
        for (int eye = 0; eye < 2; eye++) {
            begin_render_ovr_eye(eye, &camera[eye][0], &camera[eye][1], &camera[eye][2]);
            glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            EXPECT_EQ(panel_ovr(OVR_PANEL_INFO, rgba.data(), 40, 20, &where), 1);
            end_render_ovr_eye(eye);
        }
        end_render_ovr();
    }
    EXPECT_EQ(hmd_sim_quads_shown(), 1);
    const ovrTextureSwapChainDesc *d = hmd_sim_chain_desc(0);
    ASSERT_NE(d, nullptr);
    int w = d->Width, h = d->Height;
    std::vector<uint8_t> eye((size_t)w * h * 4);
    ASSERT_EQ(hmd_sim_read_eye(0, eye.data(), w, h), 0);
    // Straight ahead of the left eye: red above the centre, blue below, black
    // beside the panel (5 units high at 20: about 7 degrees each way).
    auto px = [&](int x, int y) { return pixel(eye, w, x, y); };
    EXPECT_EQ(px(w / 2, h / 2 - 10).r, 255);
    EXPECT_EQ(px(w / 2, h / 2 - 10).b, 0);
    EXPECT_EQ(px(w / 2, h / 2 + 10).b, 255);
    EXPECT_EQ(px(w / 2, h / 2 + 10).r, 0);
    EXPECT_EQ(px(w / 2, h / 4).r, 0);
    EXPECT_EQ(px(w / 4, h / 2).b, 0);
    // Without a session nothing goes as a layer.
    exit_ovr();
    EXPECT_EQ(panel_ovr(OVR_PANEL_INFO, rgba.data(), 40, 20, &where), 0);
}

// A panel's layer keeps its image while the picture stays the same, and shows a
// picture changed in place (the same memory, other texels) in the next frame.
TEST_F(OvrTest, APanelChangedInPlaceShowsTheChangeAndAnUnchangedOneStays)
{
    open(0);
    std::vector<uint8_t> rgba(40 * 20 * 4);
    auto paint = [&](uint8_t r, uint8_t g, uint8_t b) {
        for (size_t i = 0; i < rgba.size(); i += 4) {
            rgba[i] = r;
            rgba[i + 1] = g;
            rgba[i + 2] = b;
            rgba[i + 3] = 255;
        }
    };
    ovr_panel where = {{0.0, 0.0, -20.0}, 0.0, 0.0, 10.0, 5.0, 0.0, 0.0};
    const ovrTextureSwapChainDesc *d = hmd_sim_chain_desc(0);
    ASSERT_NE(d, nullptr);
    int w = d->Width, h = d->Height;
    std::vector<uint8_t> eye((size_t)w * h * 4);
    struct step {
        rgb paint; // painted into the picture before the frame, or -1: left as it is
        rgb seen;  // at the view centre afterwards
    };
    const step steps[] = {
        {{255, 0, 0}, {255, 0, 0}},  {{-1, -1, -1}, {255, 0, 0}}, {{0, 255, 0}, {0, 255, 0}},
        {{-1, -1, -1}, {0, 255, 0}}, {{-1, -1, -1}, {0, 255, 0}}, {{0, 0, 255}, {0, 0, 255}},
    };
    for (const step &s : steps) {
        SCOPED_TRACE(testing::Message() << "painted " << s.paint);
        if (s.paint.r >= 0)
            paint((uint8_t)s.paint.r, (uint8_t)s.paint.g, (uint8_t)s.paint.b);
        frame_outputs o = {};
        read_poses(o);
        begin_render_ovr();
        for (int e = 0; e < 2; e++) {
            begin_render_ovr_eye(e, &camera[e][0], &camera[e][1], &camera[e][2]);
            glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            EXPECT_EQ(panel_ovr(OVR_PANEL_INFO, rgba.data(), 40, 20, &where), 1);
            end_render_ovr_eye(e);
        }
        end_render_ovr();
        EXPECT_EQ(hmd_sim_quads_shown(), 1);
        ASSERT_EQ(hmd_sim_read_eye(0, eye.data(), w, h), 0);
        EXPECT_EQ(pixel(eye, w, w / 2, h / 2), s.seen);
    }
}

// The eyes as two layers of one image (what one pass in layers draws straight
// into): one chain of two layers, each eye drawn into its layer and shown from
// it, the mirror copying each eye's layer, one commit a frame; it keeps its layers
// through a change of samples and goes back to a chain an eye when asked.
TEST_F(OvrTest, TheEyesAsTwoLayersOfOneImageShowAndMirrorEachEye)
{
    const rgb red = {255, 0, 0}, green = {0, 255, 0};
    for (int multisampling : {0, 8}) {
        SCOPED_TRACE(testing::Message() << "multisampling " << multisampling);
        open(multisampling);
        EXPECT_EQ(eye_layers_ovr(), 0);
        clear_reports();
        ASSERT_EQ(set_eye_layers_ovr(1), 1);
        EXPECT_TRUE(reported("The eyes are two layers of one image", 0)) << reports_text();
        const ovrTextureSwapChainDesc *d = hmd_sim_chain_desc(0);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->ArraySize, 2);
        EXPECT_EQ(hmd_sim_chain_desc(1), nullptr);
        EXPECT_EQ(hmd_sim_live_objects(), 3); // runtime, session, one chain
        for (int samples : {multisampling, 4}) {
            SCOPED_TRACE(testing::Message() << samples << " samples now");
            if (samples != multisampling) {
                ASSERT_EQ(set_multisampling_ovr(samples), 0);
            }
            EXPECT_EQ(eye_layers_ovr(), 1);
            EXPECT_EQ(hmd_sim_chain_desc(0)->ArraySize, 2);
            for (int view : {MIRROR_VIEW_BOTH, MIRROR_VIEW_LEFT, MIRROR_VIEW_RIGHT}) {
                SCOPED_TRACE(testing::Message() << "view " << view);
                set_mirror_view_ovr(view);
                int64_t submitted = hmd_sim_frames_submitted();
                present_red_green();
                EXPECT_EQ(hmd_sim_frames_submitted(), submitted + 1);
                const ovrTextureSwapChainDesc *shown = hmd_sim_chain_desc(0);
                std::vector<uint8_t> eye(shown->Width * shown->Height * 4);
                for (int e = 0; e < 2; e++) {
                    ASSERT_EQ(hmd_sim_read_eye(e, eye.data(), shown->Width, shown->Height), 0);
                    EXPECT_EQ(pixel(eye, shown->Width, 500, 450), e == 0 ? red : green) << "eye " << e;
                }
                EXPECT_EQ(window_pixel(336, 400), view == MIRROR_VIEW_RIGHT ? green : red);
                EXPECT_EQ(window_pixel(1008, 400), view == MIRROR_VIEW_LEFT ? red : green);
            }
        }
        set_mirror_view_ovr(MIRROR_VIEW_BOTH);
        // Committed once a frame, not once an eye: the headset shows each frame's
        // own picture (a second commit would show an image not drawn in this frame).
        const ovrTextureSwapChainDesc *now = hmd_sim_chain_desc(0);
        ASSERT_NE(now, nullptr);
        std::vector<uint8_t> eye(now->Width * now->Height * 4);
        for (rgb c : {game_colour(0x0F80), game_colour(0x004A), game_colour(0x0F80), game_colour(0x004A)}) {
            fill(0, 400, c);
            frame();
            for (int e = 0; e < 2; e++) {
                ASSERT_EQ(hmd_sim_read_eye(e, eye.data(), now->Width, now->Height), 0);
                EXPECT_EQ(pixel(eye, now->Width, 500, 450), c) << "eye " << e;
            }
        }
        // Back to a chain an eye.
        EXPECT_EQ(set_eye_layers_ovr(0), 0);
        EXPECT_EQ(hmd_sim_chain_desc(0)->ArraySize, 1);
        EXPECT_EQ(hmd_sim_chain_desc(1)->ArraySize, 1);
        EXPECT_EQ(hmd_sim_live_objects(), 4);
        now = hmd_sim_chain_desc(0);
        fill(0, 400, game_colour(0x0F80));
        frame();
        for (int e = 0; e < 2; e++) {
            ASSERT_EQ(hmd_sim_read_eye(e, eye.data(), now->Width, now->Height), 0);
            EXPECT_EQ(pixel(eye, now->Width, 500, 450), game_colour(0x0F80)) << "eye " << e;
        }
        exit_opengl();
        exit_ovr();
    }
}
