// The head-mounted display session: eye render targets, poses and controller
// input, frame submission and the mirror in the window.
#include "ovr.h"

#include "helper.h"
#include "hmd.h"
#include "libsdl/print.h"

#include <GL/glew.h>

#include <cstring>

static int ovr_initialized;
static ovrSession session;
static ovrGraphicsLuid luid;
static ovrHmdDesc hmdDesc;
static ovrSizei TextureSize[ovrEye_Count];
static ovrTextureSwapChain textureSwapChain[ovrEye_Count];
static GLuint fboId[ovrEye_Count];
static GLuint mirrorFBO;
static ovrMirrorTexture mirrorTexture;
static int mirror_width, mirror_height;
static ovrEyeRenderDesc eyeRenderDesc[ovrEye_Count];
static ovrPosef hmdToEyeViewPose[ovrEye_Count];
static ovrPosef headPose;
static ovrPosef handPoses[ovrHand_Count];
static ovrInputState inputState;
static int input_valid;
static ovrPosef aimPose;
static int eyes_shown = 1;
static ovrLayerEyeFov layer;
static int multisampling;
static int64_t frameIndex;
static double observer_x, observer_y, observer_z;
static double observer_x_reset, observer_y_reset, observer_z_reset;
static double hand_x_reset, hand_y_reset, hand_z_reset;
static int initial_observer_reset = 1;
// The play space: tracked positions count 1/world_scale (the world looks that
// much larger), and the view and the hand are lifted by view_lift metres.
static double world_scale = 1.0;
static double view_lift;

// Scene units per metre: one unit is 0.0254 m.
static const double metres_per_unit = 0.0254;
static const double pi = 3.141592653589793;

void exit_ovr()
{
    for (int eye = 0; eye < ovrEye_Count; eye++) {
        if (textureSwapChain[eye]) {
            ovr_DestroyTextureSwapChain(session, textureSwapChain[eye]);
            textureSwapChain[eye] = nullptr;
        }
    }
    for (int eye = 0; eye < ovrEye_Count; eye++) {
        if (fboId[eye]) {
            glDeleteFramebuffers(1, &fboId[eye]);
            fboId[eye] = 0;
        }
    }
    if (mirrorFBO) {
        glDeleteFramebuffers(1, &mirrorFBO);
        mirrorFBO = 0;
    }
    // The mirror texture goes with the session.
    mirrorTexture = nullptr;
    if (session) {
        ovr_Destroy(session);
        session = nullptr;
    }
    if (ovr_initialized) {
        ovr_Shutdown();
        ovr_initialized = 0;
    }
    memset(&layer, 0, sizeof layer);
    memset(TextureSize, 0, sizeof TextureSize);
    memset(&inputState, 0, sizeof inputState);
    input_valid = 0;
    aimPose = {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}};
    eyes_shown = 1;
    mirror_width = mirror_height = 0;
    multisampling = 0;
    frameIndex = 0;
    observer_x = observer_y = observer_z = 0.0;
    observer_x_reset = observer_y_reset = observer_z_reset = 0.0;
    hand_x_reset = hand_y_reset = hand_z_reset = 0.0;
    initial_observer_reset = 1;
}

static int fail()
{
    exit_ovr();
    return -22;
}

// One eye's colour swap chain with `samples` samples per pixel (1 or less: none),
// its buffers bound once as the sample count asks; the chain's result code.
static ovrResult create_eye_chain(int eye, int samples, ovrTextureSwapChain *chain)
{
    ovrTextureSwapChainDesc desc;
    memset(&desc, 0, sizeof desc);
    desc.Type = ovrTexture_2D;
    desc.Format = OVR_FORMAT_R8G8B8A8_UNORM_SRGB;
    desc.ArraySize = 1;
    desc.Width = TextureSize[eye].w;
    desc.Height = TextureSize[eye].h;
    desc.MipLevels = 1;
    desc.SampleCount = samples > 0 ? samples : 1;
    desc.StaticImage = 0;
    ovrResult result = ovr_CreateTextureSwapChainGL(session, &desc, chain);
    if (!ovr_success(result)) {
        *chain = nullptr;
        return result;
    }
    int length = 0;
    ovr_GetTextureSwapChainLength(session, *chain, &length);
    for (int i = 0; i < length; i++) {
        GLuint texture = 0;
        ovr_GetTextureSwapChainBufferGL(session, *chain, i, &texture);
        glBindTexture(samples >= 2 ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D, texture);
        // Filters and wraps of a multisampled texture cannot be set; these
        // therefore reach single-sampled chains only.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    glBindTexture(samples >= 2 ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D, 0);
    return result;
}

int init_ovr(int _multisampling)
{
    multisampling = _multisampling;
    glewExperimental = GL_TRUE;
    GLenum glew = glewInit();
    // GLEW may report a missing GLX extension string on some systems while the
    // entry points themselves are there: only their absence is a failure.
    if (glew != GLEW_OK && !(glGenFramebuffers && glBlitFramebuffer)) {
        print_error("Failed to init GLEW\n");
        return fail();
    }
    if (!ovr_success(ovr_Initialize(nullptr))) {
        print_error("Failed to init OVR (is Oculus Rift service running?)\n");
        return fail();
    }
    ovr_initialized = 1;
    if (!ovr_success(ovr_Create(&session, &luid))) {
        session = nullptr;
        print_error("Failed to create OVR session (is the HMD connected?)\n");
        return fail();
    }
    hmdDesc = ovr_GetHmdDesc(session);
    memset(&layer, 0, sizeof layer);
    layer.Header.Type = ovrLayerType_EyeFov;
    layer.Header.Flags = 0;

    if (multisampling > 1)
        glEnable(GL_MULTISAMPLE);

    for (int eye = 0; eye < ovrEye_Count; eye++) {
        ovrEyeType e = (ovrEyeType)eye;
        TextureSize[eye] = ovr_GetFovTextureSize(session, e, hmdDesc.DefaultEyeFov[eye], 1.0f);
        ovrResult result = create_eye_chain(eye, multisampling, &textureSwapChain[eye]);
        if (!ovr_success(result)) {
            print_error("ovr_CreateTextureSwapChainGL() failed! (error %d)\n", result);
            return fail();
        }
        glGenFramebuffers(1, &fboId[eye]);
        eyeRenderDesc[eye] = ovr_GetRenderDesc(session, e, hmdDesc.DefaultEyeFov[eye]);
        hmdToEyeViewPose[eye] = eyeRenderDesc[eye].HmdToEyePose;
        layer.ColorTexture[eye] = textureSwapChain[eye];
        layer.Fov[eye] = eyeRenderDesc[eye].Fov;
        layer.Viewport[eye].Pos = {0, 0};
        layer.Viewport[eye].Size = TextureSize[eye];
    }

    mirror_width = TextureSize[ovrEye_Left].w;
    mirror_height = TextureSize[ovrEye_Left].h / 2;
    ovrMirrorTextureDesc mirror_desc;
    memset(&mirror_desc, 0, sizeof mirror_desc);
    mirror_desc.Format = OVR_FORMAT_R8G8B8A8_UNORM_SRGB;
    mirror_desc.Width = mirror_width;
    mirror_desc.Height = mirror_height;
    mirror_desc.MiscFlags = 0;
    mirror_desc.MirrorOptions = ovrMirrorOption_PostDistortion | ovrMirrorOption_IncludeGuardian |
                                ovrMirrorOption_IncludeNotifications | ovrMirrorOption_IncludeSystemGui;
    ovrResult result = ovr_CreateMirrorTextureWithOptionsGL(session, &mirror_desc, &mirrorTexture);
    if (!ovr_success(result)) {
        mirrorTexture = nullptr;
        print_error("ovr_CreateMirrorTextureWithOptionsGL() failed! (error %d)\n", result);
        return fail();
    }
    GLuint texture = 0;
    ovr_GetMirrorTextureBufferGL(session, mirrorTexture, &texture);
    glGenFramebuffers(1, &mirrorFBO);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, mirrorFBO);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return 0;
}

void get_poses_ovr(int *button_a, int *button_b, int *button_x, int *button_y, int *button_menu,
                   int *button_left_trigger, int *button_right_trigger, int *button_left_thumb,
                   int *button_right_thumb, double *hand_right_x, double *hand_right_y, double *hand_right_z,
                   double *hand_right_yaw, double *hand_right_pitch, double *hand_right_roll, double *stick_left_x,
                   double *stick_left_y, double *stick_right_x, double *stick_right_y, double *head_yaw,
                   double *head_pitch, double *head_roll)
{
    if (!session)
        return;
    double t = ovr_GetPredictedDisplayTime(session, frameIndex);
    ovrTrackingState state = ovr_GetTrackingState(session, t, 1);
    ovr_CalcEyePoses2(state.HeadPose.ThePose, hmdToEyeViewPose, layer.RenderPose);

    headPose = state.HeadPose.ThePose;
    for (int hand = 0; hand < ovrHand_Count; hand++) {
        const uint32_t tracked = ovrStatus_OrientationTracked | ovrStatus_PositionTracked;
        handPoses[hand] = state.HandStatusFlags[hand] == tracked ? state.HandPoses[hand].ThePose : headPose;
    }
    {
        const uint32_t tracked = ovrStatus_OrientationTracked | ovrStatus_PositionTracked;
        aimPose = state.HandAimStatusFlags[ovrHand_Right] == tracked ? state.HandAimPoses[ovrHand_Right].ThePose
                                                                     : handPoses[ovrHand_Right];
    }
    const ovrPosef &right = handPoses[ovrHand_Right];
    *hand_right_x = (right.Position.x + hand_x_reset) / world_scale / metres_per_unit;
    *hand_right_y = ((right.Position.y + hand_y_reset) / world_scale + view_lift) / metres_per_unit;
    *hand_right_z = (right.Position.z + hand_z_reset) / world_scale / metres_per_unit;

    float yaw, pitch, roll;
    ovrOrientation2yawpitchroll(headPose.Orientation, &yaw, &pitch, &roll);
    *head_yaw = yaw;
    *head_pitch = pitch;
    *head_roll = roll;
    ovrOrientation2yawpitchroll(right.Orientation, &yaw, &pitch, &roll);
    *hand_right_yaw = yaw;
    *hand_right_pitch = pitch;
    *hand_right_roll = roll;

    input_valid = ovr_success(ovr_GetInputState(session, ovrControllerType_Active, &inputState));
    if (!input_valid)
        return;
    uint32_t buttons = inputState.Buttons;
    *button_a = (buttons & ovrButton_A) ? 1 : 0;
    *button_b = (buttons & ovrButton_B) ? 1 : 0;
    *button_x = (buttons & ovrButton_X) ? 1 : 0;
    *button_y = (buttons & ovrButton_Y) ? 1 : 0;
    *button_menu = (buttons & ovrButton_Enter) ? 1 : 0;
    *button_left_thumb = (buttons & ovrButton_LThumb) ? 1 : 0;
    *button_right_thumb = (buttons & ovrButton_RThumb) ? 1 : 0;
    *button_left_trigger = inputState.IndexTrigger[ovrHand_Left] >= 0.8;
    *button_right_trigger = inputState.IndexTrigger[ovrHand_Right] >= 0.8;
    *stick_left_x = inputState.ThumbstickNoDeadzone[ovrHand_Left].x;
    *stick_left_y = inputState.ThumbstickNoDeadzone[ovrHand_Left].y;
    *stick_right_x = inputState.ThumbstickNoDeadzone[ovrHand_Right].x;
    *stick_right_y = inputState.ThumbstickNoDeadzone[ovrHand_Right].y;
}

void begin_render_ovr()
{
    if (!session)
        return;
    ovrResult result = ovr_WaitToBeginFrame(session, frameIndex);
    if (!ovr_success(result))
        _print_info("Failed to wait to begin frame (error %d)\n", result);
    result = ovr_BeginFrame(session, frameIndex);
    if (!ovr_success(result))
        _print_info("Failed to begin frame (error %d)\n", result);
    ovrSessionStatus status;
    eyes_shown = 1;
    if (ovr_success(ovr_GetSessionStatus(session, &status))) {
        eyes_shown = status.IsVisible != 0;
        if (status.ShouldRecenter) {
            // The runtime moved its space under us: the next eye rendered is the origin again.
            ovr_ClearShouldRecenterFlag(session);
            initial_observer_reset = 1;
            _print_info("The headset recentred its space; the view follows\n");
        }
    }
}

int eyes_shown_ovr() { return session ? eyes_shown : 1; }

static GLenum eye_texture_target() { return multisampling > 1 ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D; }

void begin_render_ovr_eye(int eye, double *camera_x, double *camera_y, double *camera_z)
{
    if (!session || eye < 0 || eye >= ovrEye_Count)
        return;
    int index = 0;
    GLuint texture = 0;
    ovr_GetTextureSwapChainCurrentIndex(session, textureSwapChain[eye], &index);
    ovr_GetTextureSwapChainBufferGL(session, textureSwapChain[eye], index, &texture);
    glBindFramebuffer(GL_FRAMEBUFFER, fboId[eye]);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, eye_texture_target(), texture, 0);
    glViewport(0, 0, TextureSize[eye].w, TextureSize[eye].h);

    // Bottom and top swapped in sign: the picture is rendered upside down, which
    // the layer's top-left texture origin shows upright.
    const ovrFovPort &fov = layer.Fov[eye];
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-fov.LeftTan, fov.RightTan, fov.UpTan, -fov.DownTan, 1.0, 5e9f);

    const ovrPosef &pose = layer.RenderPose[eye];
    float yaw, pitch, roll;
    ovrOrientation2yawpitchroll(pose.Orientation, &yaw, &pitch, &roll);
    observer_x = pose.Position.x;
    observer_y = pose.Position.y;
    observer_z = pose.Position.z;
    if (initial_observer_reset) {
        initial_observer_reset = 0;
        reset_observer_ovr();
    }
    double x = (observer_x + observer_x_reset) / world_scale;
    double y = (observer_y + observer_y_reset) / world_scale + view_lift;
    double z = (observer_z + observer_z_reset) / world_scale;

    glRotated(-roll / pi * 180.0, 0.0, 0.0, 1.0);
    glRotated(-pitch / pi * 180.0, 1.0, 0.0, 0.0);
    glRotated(-yaw / pi * 180.0, 0.0, 1.0, 0.0);
    *camera_x = x / metres_per_unit;
    *camera_y = y / metres_per_unit;
    *camera_z = z / metres_per_unit;
    glTranslated(-*camera_x, -*camera_y, -*camera_z);
    glMatrixMode(GL_MODELVIEW);
}

void end_render_ovr_eye(int eye)
{
    if (!session || eye < 0 || eye >= ovrEye_Count)
        return;
    glBindFramebuffer(GL_FRAMEBUFFER, fboId[eye]);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, eye_texture_target(), 0, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, eye_texture_target(), 0, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ovr_CommitTextureSwapChain(session, textureSwapChain[eye]);
}

void end_render_ovr()
{
    if (!session)
        return;
    const ovrLayerHeader *layers = &layer.Header;
    ovrResult result = ovr_EndFrame(session, frameIndex, nullptr, &layers, eyes_shown ? 1 : 0);
    if (!ovr_success(result))
        _print_info("Failed to submit frame (error %d)\n", result);
    frameIndex++;
}

int mirror_viewport_ovr(int view_width, int view_height, int mirror_width_, int mirror_height_, int *x, int *y,
                        int *width, int *height)
{
    if (view_width < 1 || view_height < 1 || mirror_width_ < 1 || mirror_height_ < 1)
        return -1;
    // Products in 64 bits: a huge window must not overflow the comparison.
    long long tall = (long long)view_height * mirror_width_;
    long long wide = (long long)view_width * mirror_height_;
    if (tall > wide) {
        *height = (int)((long long)view_width * mirror_height_ / mirror_width_);
        *x = 0;
        *y = view_height / 2 - *height / 2;
        *width = view_width;
    } else if (tall < wide) {
        *width = (int)((long long)view_height * mirror_width_ / mirror_height_);
        *x = view_width / 2 - *width / 2;
        *y = 0;
        *height = view_height;
    } else {
        *x = 0;
        *y = 0;
        *width = view_width;
        *height = view_height;
    }
    return *width < 1 || *height < 1 ? -1 : 0;
}

void render_mirror_ovr(int view_width, int view_height)
{
    int x, y, width, height;
    if (!mirrorFBO ||
        mirror_viewport_ovr(view_width, view_height, mirror_width, mirror_height, &x, &y, &width, &height) < 0)
        return;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, mirrorFBO);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Source rows run bottom up: the mirror holds its rows top first.
    glBlitFramebuffer(0, mirror_height, mirror_width, 0, x, y, x + width, y + height, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

int set_multisampling_ovr(int samples)
{
    if (!session)
        return -1;
    ovrTextureSwapChain fresh[ovrEye_Count] = {nullptr, nullptr};
    for (int eye = 0; eye < ovrEye_Count; eye++) {
        ovrResult result = create_eye_chain(eye, samples, &fresh[eye]);
        if (!ovr_success(result)) {
            _print_info("Cannot change the eyes to %d samples (error %d); they keep %d\n", samples, result,
                        multisampling);
            for (int e = 0; e < eye; e++)
                ovr_DestroyTextureSwapChain(session, fresh[e]);
            return -1;
        }
    }
    for (int eye = 0; eye < ovrEye_Count; eye++) {
        ovr_DestroyTextureSwapChain(session, textureSwapChain[eye]);
        textureSwapChain[eye] = fresh[eye];
        layer.ColorTexture[eye] = fresh[eye];
    }
    multisampling = samples;
    if (multisampling > 1)
        glEnable(GL_MULTISAMPLE);
    else
        glDisable(GL_MULTISAMPLE);
    return 0;
}

int multisampling_ovr() { return multisampling; }

double refresh_rate_ovr()
{
    ovr_frame_timing t;
    if (frame_timing_ovr(&t) < 0)
        return 0.0;
    return t.refresh_rate > 0.0 ? t.refresh_rate : hmdDesc.DisplayRefreshRate;
}

int frame_timing_ovr(ovr_frame_timing *timing)
{
    memset(timing, 0, sizeof *timing);
    ovrPerfStats perf;
    if (!session || !ovr_success(ovr_GetPerfStats(session, &perf)))
        return -1;
    timing->refresh_rate = perf.DisplayRefreshRate;
    timing->period = perf.DisplayPeriod;
    timing->late = perf.FrameLate != 0;
    timing->skipped = perf.SkippedPeriods;
    timing->late_frames = perf.LateFrameCount;
    timing->frames = perf.FrameIndex;
    return 0;
}

double hand_trigger_ovr(int hand)
{
    if (!session || !input_valid || hand < 0 || hand >= ovrHand_Count)
        return 0.0;
    return inputState.HandTrigger[hand];
}

void aim_ovr(double *x, double *y, double *z, double *yaw, double *pitch, double *roll)
{
    *x = (aimPose.Position.x + hand_x_reset) / world_scale / metres_per_unit;
    *y = ((aimPose.Position.y + hand_y_reset) / world_scale + view_lift) / metres_per_unit;
    *z = (aimPose.Position.z + hand_z_reset) / world_scale / metres_per_unit;
    float a, b, c;
    ovrOrientation2yawpitchroll(aimPose.Orientation, &a, &b, &c);
    *yaw = a;
    *pitch = b;
    *roll = c;
}

int vibrate_ovr(int hand, double amplitude, double seconds)
{
    if (!session || hand < -1 || hand > 1)
        return -1;
    ovrControllerType type = hand < 0    ? ovrControllerType_Touch
                             : hand == 0 ? ovrControllerType_LTouch
                                         : ovrControllerType_RTouch;
    if (amplitude < 0.0)
        amplitude = 0.0;
    if (amplitude > 1.0)
        amplitude = 1.0;
    if (seconds > 2.5)
        seconds = 2.5;
    if (!(seconds > 0.0))
        return -1;
    return ovr_success(ovr_SubmitControllerPulse(session, type, (float)amplitude, seconds)) ? 0 : -1;
}

void set_play_space_ovr(double _world_scale, double _view_lift)
{
    world_scale = _world_scale > 0.0 ? _world_scale : 1.0;
    view_lift = _view_lift;
}

void reset_observer_ovr()
{
    observer_x_reset = -observer_x;
    observer_y_reset = -observer_y;
    observer_z_reset = -observer_z;
    hand_x_reset = -observer_x;
    hand_y_reset = -observer_y;
    hand_z_reset = -observer_z;
}
