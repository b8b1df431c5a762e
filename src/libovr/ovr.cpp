// The head-mounted display session: eye render targets, poses and controller
// input, frame submission and the mirror in the window.
#include "ovr.h"

#include "helper.h"
#include "hmd.h"
#include "hmd_gl.h"
#include "libsdl/print.h"

#include <GL/glew.h>

#include <cmath>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

static int ovr_initialized;
static ovrSession session;
static ovrGraphicsLuid luid;
static ovrHmdDesc hmdDesc;
static ovrSizei TextureSize[ovrEye_Count];
static ovrTextureSwapChain textureSwapChain[ovrEye_Count];
// The eyes as two layers of one chain (both entries above name it), drawn in one
// pass straight into it; eye_layers_wish: asked for (set_eye_layers_ovr).
static int eye_layers, eye_layers_wish;
// Each eye's depth, where the compositor takes it (the eyes are drawn with it
// attached and it goes with them in a depth layer); null without.
static ovrTextureSwapChain depthSwapChain[ovrEye_Count];
static GLuint fboId[ovrEye_Count];
// With multisampling the mirror copies each eye it shows out of a single-sampled
// image of our own, resolved from the eye's multisampled one.
static GLuint mirrorResolve[ovrEye_Count];
// The image each eye was last drawn into, which the mirror copies.
static GLuint drawnTexture[ovrEye_Count];
// The eyes drawn in this frame (none while the runtime shows something else): 1 until
// committed, then 2 until the next frame begins.
static int drawn[ovrEye_Count];
static int mirror_view = MIRROR_VIEW_BOTH;
static int scene_depth = 1;
static ovrEyeRenderDesc eyeRenderDesc[ovrEye_Count];
static ovrPosef hmdToEyeViewPose[ovrEye_Count];
static ovrPosef headPose;
static ovrPosef handPoses[ovrHand_Count];
static ovrInputState inputState;
static int input_valid;
static ovrPosef aimPose;
static int pointer_hand = ovrHand_Right; // the hand get_poses_ovr and aim_ovr report
static int eyes_shown = 1;
// The headset is away (its runtime asks for it again): the eyes are drawn for the
// window alone, with the simulated view, and nothing is submitted.
static int headset_lost;

// The panels' quad layers: each slot's swap chain, the layer of the frame it
// was last shown in, and the texture its picture is uploaded into.
struct panel_layer {
    ovrTextureSwapChain chain;
    int width, height;               // of the chain
    int failed_width, failed_height; // a chain of this size was refused: drawn into the eyes
    int64_t frame;                   // shown in this frame
    int shown;
    ovrLayerQuad layer;
    GLuint picture;
    int picture_width, picture_height;
    // What the chain's committed image shows: a copy of the picture and how it was
    // drawn. The same again is not drawn nor committed again (the layer keeps
    // showing the image last committed), so that a picture that changes a few
    // times a second costs no drawing in the frames between.
    uint8_t *drawn;
    size_t drawn_capacity;
    int drawn_valid, drawn_width, drawn_height, drawn_margin_x, drawn_margin_y;
    double drawn_backing;
};
static panel_layer panels[OVR_PANEL_SLOTS];
static GLuint panel_fbo;
static int panels_submitted;
static int in_frame; // between begin_render_ovr and end_render_ovr
static ovrLayerEyeFovDepth layer;
static int multisampling;
static int64_t frameIndex;
// When the first eye's pose of this frame was read, and how old it was at submission.
static std::chrono::steady_clock::time_point pose_read_at;
static int pose_read;
static double pose_age_us;
static double observer_x, observer_y, observer_z;
// The left eye's position as last rendered: every recentring makes it the origin,
// as the first one does (the left eye is rendered first), whichever eye came last.
static double left_eye_x, left_eye_y, left_eye_z;
static double observer_x_reset, observer_y_reset, observer_z_reset;
static double hand_x_reset, hand_y_reset, hand_z_reset;
static int initial_observer_reset = 1;
// The play space: tracked positions count 1/world_scale (the world looks that
// much larger), and the view and the hand are lifted by view_lift metres.
static double world_scale = 1.0;
static double view_lift;
// The head's facing at the last recentring, turned back out of every pose (yaw
// only, as headset runtimes recentre), and the tracked height of the eye that is
// the game's eye height once calibrated.
static double yaw_reset;
static int eye_level_known;
static double eye_level;
static int eye_level_from_floor; // known from the runtime's floor, for this session only

// Scene units per metre: one unit is 0.0254 m.
static const double metres_per_unit = 0.0254;
// The eyes' projection planes, in scene units.
static const double eye_near = 1.0, eye_far = 5e9f;
static const double pi = 3.141592653589793;

static void release_panels()
{
    for (panel_layer &p : panels) {
        if (p.chain && session)
            ovr_DestroyTextureSwapChain(session, p.chain);
        if (p.picture)
            glDeleteTextures(1, &p.picture);
        free(p.drawn);
        p = panel_layer();
    }
    if (panel_fbo)
        glDeleteFramebuffers(1, &panel_fbo);
    panel_fbo = 0;
    panels_submitted = 0;
    in_frame = 0;
}

static void release_mirror_resolve()
{
    for (GLuint &texture : mirrorResolve)
        if (texture) {
            glDeleteTextures(1, &texture);
            texture = 0;
        }
}

static GLenum depth_texture_target() { return multisampling > 1 ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D; }
static GLenum eye_texture_target()
{
    if (eye_layers)
        return multisampling > 1 ? GL_TEXTURE_2D_MULTISAMPLE_ARRAY : GL_TEXTURE_2D_ARRAY;
    return depth_texture_target();
}

// An eye's image onto the bound framebuffer's colour (0: taken away): its chain's
// texture, or its layer of the chain both eyes share.
static void attach_eye_image(GLenum framebuffer, int eye, GLuint texture)
{
    hmd_gl_attach(framebuffer, GL_COLOR_ATTACHMENT0, eye_texture_target(), texture, eye_layers ? eye : 0);
}

// Each eye's chain goes, the one both share once.
static void destroy_eye_chains(ovrTextureSwapChain chains[ovrEye_Count])
{
    if (chains[0] && chains[0] != chains[1])
        ovr_DestroyTextureSwapChain(session, chains[0]);
    if (chains[1])
        ovr_DestroyTextureSwapChain(session, chains[1]);
    chains[0] = chains[1] = nullptr;
}

static void release_depth()
{
    for (ovrTextureSwapChain &chain : depthSwapChain)
        if (chain) {
            ovr_DestroyTextureSwapChain(session, chain);
            chain = nullptr;
        }
}

void exit_ovr()
{
    release_panels();
    release_depth();
    destroy_eye_chains(textureSwapChain);
    eye_layers = eye_layers_wish = 0;
    for (int eye = 0; eye < ovrEye_Count; eye++) {
        if (fboId[eye]) {
            glDeleteFramebuffers(1, &fboId[eye]);
            fboId[eye] = 0;
        }
    }
    release_mirror_resolve();
    memset(drawnTexture, 0, sizeof drawnTexture);
    memset(drawn, 0, sizeof drawn);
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
    headset_lost = 0;
    multisampling = 0;
    frameIndex = 0;
    pose_read = 0;
    pose_age_us = 0.0;
    observer_x = observer_y = observer_z = 0.0;
    left_eye_x = left_eye_y = left_eye_z = 0.0;
    observer_x_reset = observer_y_reset = observer_z_reset = 0.0;
    hand_x_reset = hand_y_reset = hand_z_reset = 0.0;
    yaw_reset = 0.0;
    initial_observer_reset = 1;
    if (eye_level_from_floor)
        eye_level_known = eye_level_from_floor = 0;
}

// The way out of init_ovr on failure: what was opened so far is closed, so the caller need not
// call exit_ovr after a -22.
static int fail()
{
    exit_ovr();
    return -22;
}

// One eye's colour swap chain with `samples` samples per pixel (1 or less: none),
// or with layers 2 the chain of both eyes (of the left eye's size), its buffers
// bound once as the sample count asks; the chain's result code.
static ovrResult create_eye_chain(int eye, int samples, int layers, ovrTextureSwapChain *chain)
{
    ovrTextureSwapChainDesc desc;
    memset(&desc, 0, sizeof desc);
    desc.Type = ovrTexture_2D;
    desc.Format = OVR_FORMAT_R8G8B8A8_UNORM_SRGB;
    desc.ArraySize = layers;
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
    // Filters and wraps of a multisampled texture cannot be set; these therefore
    // reach single-sampled chains only.
    GLenum target = layers > 1 ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D;
    for (int i = 0; i < length && samples < 2; i++) {
        GLuint texture = 0;
        ovr_GetTextureSwapChainBufferGL(session, *chain, i, &texture);
        glBindTexture(target, texture);
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    if (samples < 2)
        glBindTexture(target, 0);
    return result;
}

// Both eyes' colour chains of `samples` samples: one chain of two layers when
// `layers` asks for it, the eyes are alike and the headset makes one (*layered
// then 1), else one chain each.
static ovrResult create_eye_chains(int samples, int layers, ovrTextureSwapChain fresh[ovrEye_Count], int *layered)
{
    *layered = 0;
    fresh[0] = fresh[1] = nullptr;
    if (layers && TextureSize[0].w == TextureSize[1].w && TextureSize[0].h == TextureSize[1].h &&
        ovr_success(create_eye_chain(ovrEye_Left, samples, 2, &fresh[0]))) {
        fresh[1] = fresh[0];
        *layered = 1;
        return ovrSuccess;
    }
    for (int eye = 0; eye < ovrEye_Count; eye++) {
        ovrResult result = create_eye_chain(eye, samples, 1, &fresh[eye]);
        if (!ovr_success(result)) {
            destroy_eye_chains(fresh);
            return result;
        }
    }
    return ovrSuccess;
}

// The eyes' depth chains, of `samples` samples as the colour's, where the
// compositor takes depth; without them (none taken, none to be had, or the
// driver draws into none with the colour) the eyes go without, as before.
static void make_depth_chains(int samples)
{
    release_depth();
    if (!ovr_TakesDepthLayers(session))
        return;
    for (int eye = 0; eye < ovrEye_Count; eye++) {
        ovrTextureSwapChainDesc desc;
        memset(&desc, 0, sizeof desc);
        desc.Type = ovrTexture_2D;
        desc.Format = OVR_FORMAT_D32_FLOAT; // or whichever depth the compositor offers
        desc.ArraySize = 1;
        desc.Width = TextureSize[eye].w;
        desc.Height = TextureSize[eye].h;
        desc.MipLevels = 1;
        desc.SampleCount = samples > 0 ? samples : 1;
        ovrResult result = ovr_CreateTextureSwapChainGL(session, &desc, &depthSwapChain[eye]);
        if (!ovr_success(result)) {
            depthSwapChain[eye] = nullptr;
            release_depth();
            _print_info("The eyes go without depth (error %d)\n", result);
            return;
        }
    }
    // Colour and depth must make a whole framebuffer.
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    int whole = 1;
    for (int eye = 0; eye < ovrEye_Count && whole; eye++) {
        GLuint colour = 0, depth = 0;
        ovr_GetTextureSwapChainBufferGL(session, textureSwapChain[eye], 0, &colour);
        ovr_GetTextureSwapChainBufferGL(session, depthSwapChain[eye], 0, &depth);
        glBindFramebuffer(GL_FRAMEBUFFER, fboId[eye]);
        attach_eye_image(GL_FRAMEBUFFER, eye, colour);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, depth_texture_target(), depth, 0);
        whole = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        attach_eye_image(GL_FRAMEBUFFER, eye, 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, depth_texture_target(), 0, 0);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, (GLuint)bound);
    if (!whole) {
        release_depth();
        _print_info("The eyes go without depth: the driver draws into no depth of their samples\n");
        return;
    }
}

int init_ovr(int _multisampling)
{
    multisampling = _multisampling;
    // The eye images are a few large blocks each, made anew when multisampling steps:
    // always mapped on their own, so that freeing one gives its memory back at once.
    // (Left to itself the allocator raises this bound to the largest block freed, and
    // the next images of fewer samples land in its heap, which keeps what it frees.)
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    glewExperimental = GL_TRUE;
    GLenum glew = glewInit();
    // GLEW may report a missing GLX extension string on some systems while the
    // entry points themselves are there: only their absence is a failure.
    if (glew != GLEW_OK && !(glGenFramebuffers && glBlitFramebuffer)) {
        print_error("Failed to init GLEW\n");
        return fail();
    }
    ovrErrorInfo why;
    if (!ovr_success(ovr_Initialize(nullptr))) {
        ovr_GetLastErrorInfo(&why);
        if (why.ErrorString[0])
            print_error("Failed to init OVR (is Oculus Rift service running?)\n%s: start the headset's OpenXR "
                        "runtime, or play without the headset with --headset simulated\n",
                        why.ErrorString);
        else
            print_error("Failed to init OVR (is Oculus Rift service running?)\n");
        return fail();
    }
    ovr_initialized = 1;
    if (!ovr_success(ovr_Create(&session, &luid))) {
        session = nullptr;
        ovr_GetLastErrorInfo(&why);
        if (why.ErrorString[0])
            print_error("Failed to create OVR session (is the HMD connected?)\n%s: connect the headset and wake "
                        "it, or play without it with --headset simulated\n",
                        why.ErrorString);
        else
            print_error("Failed to create OVR session (is the HMD connected?)\n");
        return fail();
    }
    hmdDesc = ovr_GetHmdDesc(session);
    memset(&layer, 0, sizeof layer);
    layer.Header.Type = ovrLayerType_EyeFov;
    layer.Header.Flags = 0;

    if (multisampling > 1)
        glEnable(GL_MULTISAMPLE);

    for (int eye = 0; eye < ovrEye_Count; eye++)
        TextureSize[eye] = ovr_GetFovTextureSize(session, (ovrEyeType)eye, hmdDesc.DefaultEyeFov[eye], 1.0f);
    ovrResult made = create_eye_chains(multisampling, 0, textureSwapChain, &eye_layers);
    if (!ovr_success(made)) {
        print_error("ovr_CreateTextureSwapChainGL() failed! (error %d)\n", made);
        return fail();
    }
    for (int eye = 0; eye < ovrEye_Count; eye++) {
        ovrEyeType e = (ovrEyeType)eye;
        glGenFramebuffers(1, &fboId[eye]);
        eyeRenderDesc[eye] = ovr_GetRenderDesc(session, e, hmdDesc.DefaultEyeFov[eye]);
        hmdToEyeViewPose[eye] = eyeRenderDesc[eye].HmdToEyePose;
        layer.ColorTexture[eye] = textureSwapChain[eye];
        layer.Fov[eye] = eyeRenderDesc[eye].Fov;
        layer.Viewport[eye].Pos = {0, 0};
        layer.Viewport[eye].Size = TextureSize[eye];
    }
    make_depth_chains(multisampling);
    if (depthSwapChain[0])
        _print_info("The eyes go to the headset with their depth\n");

    // No mirror texture of the runtime's: the window copies the eye images themselves,
    // which spares the runtime a copy of both eyes every frame.
    return 0;
}

static void reset_origin(int with_facing);

static double wrap_angle(double a)
{
    while (a > pi)
        a -= 2 * pi;
    while (a <= -pi)
        a += 2 * pi;
    return a;
}

// A tracked position as the program sees it: from the recentred origin, turned
// back by the facing of the recentring, scaled and lifted.
static void from_origin(const ovrVector3f &p, double rx, double ry, double rz, double *x, double *y, double *z)
{
    double dx = p.x + rx, dz = p.z + rz;
    double c = cos(yaw_reset), s = sin(yaw_reset);
    *x = (dx * c - dz * s) / world_scale;
    *y = (p.y + ry) / world_scale + view_lift;
    *z = (dx * s + dz * c) / world_scale;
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
    ovrSessionStatus status;
    if (ovr_success(ovr_GetSessionStatus(session, &status)) && status.DisplayLost) {
        // The simulated view while the headset is away: a still, level head
        // looking ahead (as last recentred) from where it was last.
        headPose.Orientation = {0.0f, (float)sin(yaw_reset / 2.0), 0.0f, (float)cos(yaw_reset / 2.0)};
        state.HeadPose.ThePose = headPose;
        ovr_CalcEyePoses2(headPose, hmdToEyeViewPose, layer.RenderPose);
        for (int hand = 0; hand < ovrHand_Count; hand++)
            state.HandStatusFlags[hand] = state.HandAimStatusFlags[hand] = 0;
    }
    for (int hand = 0; hand < ovrHand_Count; hand++) {
        const uint32_t tracked = ovrStatus_OrientationTracked | ovrStatus_PositionTracked;
        handPoses[hand] = state.HandStatusFlags[hand] == tracked ? state.HandPoses[hand].ThePose : headPose;
    }
    {
        const uint32_t tracked = ovrStatus_OrientationTracked | ovrStatus_PositionTracked;
        aimPose = state.HandAimStatusFlags[pointer_hand] == tracked ? state.HandAimPoses[pointer_hand].ThePose
                                                                    : handPoses[pointer_hand];
    }
    const ovrPosef &right = handPoses[pointer_hand];
    double hx, hy, hz;
    from_origin(right.Position, hand_x_reset, hand_y_reset, hand_z_reset, &hx, &hy, &hz);
    *hand_right_x = hx / metres_per_unit;
    *hand_right_y = hy / metres_per_unit;
    *hand_right_z = hz / metres_per_unit;

    float yaw, pitch, roll;
    ovrOrientation2yawpitchroll(headPose.Orientation, &yaw, &pitch, &roll);
    *head_yaw = wrap_angle(yaw - yaw_reset);
    *head_pitch = pitch;
    *head_roll = roll;
    ovrOrientation2yawpitchroll(right.Orientation, &yaw, &pitch, &roll);
    *hand_right_yaw = wrap_angle(yaw - yaw_reset);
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

// The headset came back: its views may be of other sizes than those the eyes
// were made for (when it was not there at start); the eyes follow them.
static void headset_back()
{
    // The panels' chains have new images, which show nothing yet.
    for (panel_layer &p : panels)
        p.drawn_valid = 0;
    hmdDesc = ovr_GetHmdDesc(session);
    int changed = 0;
    for (int eye = 0; eye < ovrEye_Count; eye++) {
        ovrSizei size = ovr_GetFovTextureSize(session, (ovrEyeType)eye, hmdDesc.DefaultEyeFov[eye], 1.0f);
        changed |= size.w != TextureSize[eye].w || size.h != TextureSize[eye].h;
    }
    if (!changed)
        return;
    ovrSizei before[ovrEye_Count] = {TextureSize[0], TextureSize[1]};
    for (int eye = 0; eye < ovrEye_Count; eye++)
        TextureSize[eye] = ovr_GetFovTextureSize(session, (ovrEyeType)eye, hmdDesc.DefaultEyeFov[eye], 1.0f);
    if (set_multisampling_ovr(multisampling) < 0) {
        TextureSize[0] = before[0];
        TextureSize[1] = before[1];
        return;
    }
    for (int eye = 0; eye < ovrEye_Count; eye++) {
        layer.Viewport[eye].Size = TextureSize[eye];
        eyeRenderDesc[eye] = ovr_GetRenderDesc(session, (ovrEyeType)eye, hmdDesc.DefaultEyeFov[eye]);
        hmdToEyeViewPose[eye] = eyeRenderDesc[eye].HmdToEyePose;
        layer.Fov[eye] = eyeRenderDesc[eye].Fov;
    }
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
    memset(drawn, 0, sizeof drawn);
    ovrSessionStatus status;
    eyes_shown = 1;
    in_frame = 1;
    if (ovr_success(ovr_GetSessionStatus(session, &status))) {
        if (headset_lost && !status.DisplayLost)
            headset_back();
        headset_lost = status.DisplayLost != 0;
        // While the headset is away the eyes are still drawn, for the window.
        eyes_shown = status.IsVisible || headset_lost;
        if (status.ShouldRecenter) {
            // The runtime moved its space under us: the next eye rendered is the origin again.
            ovr_ClearShouldRecenterFlag(session);
            initial_observer_reset = 1;
            _print_info("The headset recentred its space; the view follows\n");
        }
    }
}

int eyes_shown_ovr() { return session ? eyes_shown : 1; }

int headset_lost_ovr() { return session ? headset_lost : 0; }

int headset_gone_ovr()
{
    ovrSessionStatus status;
    return session && ovr_success(ovr_GetSessionStatus(session, &status)) && status.DisplayLost &&
           status.ShouldQuit;
}

// The head as late as can be, just before the eye is drawn: its pose predicted for this
// frame's display time, after the emulation, the capture and the wait for the frame.
static void read_eye_pose(int eye)
{
    double t = ovr_GetPredictedDisplayTime(session, frameIndex);
    ovrTrackingState state = ovr_GetTrackingState(session, t, 1);
    ovrPosef eyes[ovrEye_Count];
    ovr_CalcEyePoses2(state.HeadPose.ThePose, hmdToEyeViewPose, eyes);
    layer.RenderPose[eye] = eyes[eye];
    // The field of view the runtime gives this eye now, drawn and submitted alike.
    ovrFovPort fov[ovrEye_Count];
    if (ovr_success(ovr_GetEyeFov(session, fov)))
        layer.Fov[eye] = fov[eye];
    if (!pose_read) {
        pose_read = 1;
        pose_read_at = std::chrono::steady_clock::now();
    }
}

void begin_render_ovr_eye(int eye, double *camera_x, double *camera_y, double *camera_z)
{
    if (!session || eye < 0 || eye >= ovrEye_Count)
        return;
    int index = 0;
    GLuint texture = 0;
    ovr_GetTextureSwapChainCurrentIndex(session, textureSwapChain[eye], &index);
    ovr_GetTextureSwapChainBufferGL(session, textureSwapChain[eye], index, &texture);
    drawnTexture[eye] = texture;
    drawn[eye] = 1;
    read_eye_pose(eye);
    glBindFramebuffer(GL_FRAMEBUFFER, fboId[eye]);
    attach_eye_image(GL_FRAMEBUFFER, eye, texture);
    glViewport(0, 0, TextureSize[eye].w, TextureSize[eye].h);
    if (depthSwapChain[eye]) {
        // Nothing is depth-tested (what is drawn later covers what came before),
        // but every fragment writes its depth: the depth left is that of what shows.
        GLuint depth = 0;
        ovr_GetTextureSwapChainCurrentIndex(session, depthSwapChain[eye], &index);
        ovr_GetTextureSwapChainBufferGL(session, depthSwapChain[eye], index, &depth);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, depth_texture_target(), depth, 0);
        glDepthMask(GL_TRUE);
        glClearDepth(1.0);
        glClear(GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_ALWAYS);
    }

    // Bottom and top swapped in sign: the picture is rendered upside down, which
    // the layer's top-left texture origin shows upright.
    const ovrFovPort &fov = layer.Fov[eye];
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-fov.LeftTan, fov.RightTan, fov.UpTan, -fov.DownTan, eye_near, eye_far);

    const ovrPosef &pose = layer.RenderPose[eye];
    float yaw, pitch, roll;
    ovrOrientation2yawpitchroll(pose.Orientation, &yaw, &pitch, &roll);
    observer_x = pose.Position.x;
    observer_y = pose.Position.y;
    observer_z = pose.Position.z;
    if (eye == ovrEye_Left) {
        left_eye_x = observer_x;
        left_eye_y = observer_y;
        left_eye_z = observer_z;
    }
    if (initial_observer_reset) {
        // Where the player is at the start, facing as the runtime has it.
        initial_observer_reset = 0;
        // On the runtime's floor the eye's height is the player's own: standing, it
        // is the game's eye height from the start, as a calibration would make it
        // (not remembered), and later recentrings keep it.
        if (!eye_level_known && view_lift == 0.0 &&
            ovr_GetTrackingOriginType(session) == ovrTrackingOrigin_FloorLevel) {
            eye_level = left_eye_y;
            eye_level_known = eye_level_from_floor = 1;
        }
        reset_origin(0);
    }
    double x, y, z;
    from_origin(pose.Position, observer_x_reset, observer_y_reset, observer_z_reset, &x, &y, &z);

    glRotated(-roll / pi * 180.0, 0.0, 0.0, 1.0);
    glRotated(-pitch / pi * 180.0, 1.0, 0.0, 0.0);
    glRotated(-(yaw - yaw_reset) / pi * 180.0, 0.0, 1.0, 0.0);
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
    attach_eye_image(GL_FRAMEBUFFER, eye, 0);
    if (depthSwapChain[eye]) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, depth_texture_target(), 0, 0);
        glDisable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void end_render_ovr()
{
    if (!session)
        return;
    // Committed only now, so that the mirror may still copy this frame's images;
    // the chain both eyes share once.
    for (int eye = 0; eye < ovrEye_Count; eye++)
        if (drawn[eye] == 1) {
            if (eye == ovrEye_Left || !eye_layers || drawn[ovrEye_Left] != 2)
                ovr_CommitTextureSwapChain(session, textureSwapChain[eye]);
            if (depthSwapChain[eye])
                ovr_CommitTextureSwapChain(session, depthSwapChain[eye]);
            drawn[eye] = 2;
        }
    // With depth: its planes in metres of tracking space, as the scene's units
    // are scaled into it.
    int with_depth = scene_depth && depthSwapChain[0] && depthSwapChain[1];
    layer.Header.Type = with_depth ? ovrLayerType_EyeFovDepth : ovrLayerType_EyeFov;
    layer.DepthTexture[0] = depthSwapChain[0];
    layer.DepthTexture[1] = depthSwapChain[1];
    layer.DepthNear = (float)(eye_near * metres_per_unit * world_scale);
    layer.DepthFar = (float)(eye_far * metres_per_unit * world_scale);
    pose_age_us =
        pose_read
            ? std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - pose_read_at).count()
            : 0.0;
    pose_read = 0;
    // The eyes, then the panels shown in this frame over them.
    const ovrLayerHeader *layers[1 + OVR_PANEL_SLOTS];
    unsigned count = 0;
    int submitted = eyes_shown && !headset_lost;
    if (submitted) {
        layers[count++] = &layer.Header;
        for (panel_layer &p : panels)
            if (p.shown && p.frame == frameIndex)
                layers[count++] = &p.layer.Header;
    }
    panels_submitted = (int)count - (submitted ? 1 : 0);
    in_frame = 0;
    ovrResult result = ovr_EndFrame(session, frameIndex, nullptr, layers, count);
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
    // Compares view_height / view_width with mirror_height_ / mirror_width_ by cross-multiplying.
    // A 1280 x 1024 window and a 1344 x 800 mirror give 1376256 > 1024000: full width, height
    // 1024000 / 1344 = 761, y = 512 - 380 = 132.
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
    // Rounding down can leave nothing: with a 1344 x 800 mirror, a window 1 wide and 100 high gets
    // a height of 800 / 1344 = 0.
    return *width < 1 || *height < 1 ? -1 : 0;
}

void set_mirror_view_ovr(int view) { mirror_view = view; }

void set_scene_depth_ovr(int holds) { scene_depth = holds; }
int mirror_view_ovr() { return mirror_view; }

void render_mirror_ovr(int view_width, int view_height)
{
    if (!session || mirror_view == MIRROR_VIEW_OFF)
        return;
    int both = mirror_view == MIRROR_VIEW_BOTH;
    int first = mirror_view == MIRROR_VIEW_RIGHT ? ovrEye_Right : ovrEye_Left;
    int last = both ? ovrEye_Right : first;
    int ew = TextureSize[first].w, eh = TextureSize[first].h;
    int x, y, width, height;
    // Only this frame's images: those of the frames before are the runtime's again.
    if (!drawn[first] || !drawn[last] || !drawnTexture[first] || !drawnTexture[last] ||
        mirror_viewport_ovr(view_width, view_height, both ? 2 * ew : ew, eh, &x, &y, &width, &height) < 0)
        return;
    hmd_gl_guard guard;
    // Everything around the picture is cleared, the picture itself is only written.
    const int far = 1 << 14; // past any framebuffer's edge
    const int around[4][4] = {
        {0, 0, x, far}, {x + width, 0, far, far}, {x, 0, width, y}, {x, y + height, width, far}};
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glEnable(GL_SCISSOR_TEST);
    for (const int *r : around)
        if (r[2] > 0 && r[3] > 0) {
            glScissor(r[0], r[1], r[2], r[3]);
            glClear(GL_COLOR_BUFFER_BIT);
        }
    glDisable(GL_SCISSOR_TEST);
    for (int eye = first; eye <= last; eye++) {
        int x0 = both ? x + (eye - first) * width / 2 : x;
        int x1 = both ? x + (eye - first + 1) * width / 2 : x + width;
        GLuint source = drawnTexture[eye];
        GLenum source_target = eye_texture_target();
        int source_layer = eye_layers ? eye : 0; // of the image both eyes share
        if (multisampling > 1) {
            // A multisampled image is resolved at its own size before it is scaled.
            if (!mirrorResolve[eye]) {
                GLenum target;
                mirrorResolve[eye] =
                    hmd_gl_make_texture(1, GL_SRGB8_ALPHA8, TextureSize[eye].w, TextureSize[eye].h, &target);
            }
            hmd_gl_blit_layer(source_target, source, source_layer, 0, 0, TextureSize[eye].w, TextureSize[eye].h,
                              GL_TEXTURE_2D, mirrorResolve[eye], 0, 0, TextureSize[eye].w, TextureSize[eye].h,
                              GL_NEAREST);
            source = mirrorResolve[eye];
            source_target = GL_TEXTURE_2D;
            source_layer = 0;
        }
        glBindFramebuffer(GL_READ_FRAMEBUFFER, hmd_gl_read_fbo());
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        hmd_gl_attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, source_target, source, source_layer);
        // Source rows run bottom up: the eye images hold their rows top first.
        glBlitFramebuffer(0, TextureSize[eye].h, TextureSize[eye].w, 0, x0, y, x1, y + height, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
    }
    hmd_gl_attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
}

// The eyes' chains made anew with `samples` samples, as two layers of one chain
// where `layers` asks and the headset makes one; -1 (the eyes as they were) when
// the headset makes none at all.
static int remake_eye_chains(int samples, int layers)
{
    if (!session)
        return -1;
    ovrTextureSwapChain fresh[ovrEye_Count] = {nullptr, nullptr};
    int layered = 0;
    ovrResult result = create_eye_chains(samples, layers, fresh, &layered);
    if (!ovr_success(result)) {
        _print_info("Cannot change the eyes to %d samples (error %d); they keep %d\n", samples, result,
                    multisampling);
        return -1;
    }
    destroy_eye_chains(textureSwapChain);
    for (int eye = 0; eye < ovrEye_Count; eye++) {
        textureSwapChain[eye] = fresh[eye];
        layer.ColorTexture[eye] = fresh[eye];
        drawnTexture[eye] = 0;
    }
    eye_layers = layered;
    release_mirror_resolve();
    multisampling = samples;
    if (depthSwapChain[0] || ovr_TakesDepthLayers(session))
        make_depth_chains(samples);
    if (multisampling > 1)
        glEnable(GL_MULTISAMPLE);
    else
        glDisable(GL_MULTISAMPLE);
    // The old images' memory goes back to the system at once: the driver lets go of
    // them when the GL is done with them, and the allocator would keep a few large blocks.
    glFinish();
    malloc_trim(0);
    return 0;
}

int set_multisampling_ovr(int samples) { return remake_eye_chains(samples, eye_layers_wish); }

int set_eye_layers_ovr(int wish)
{
    wish = wish ? 1 : 0;
    if (!session || wish == eye_layers_wish)
        return eye_layers;
    eye_layers_wish = wish;
    if (wish == eye_layers || remake_eye_chains(multisampling, wish) < 0)
        return eye_layers;
    if (wish && eye_layers)
        _print_info("The eyes are two layers of one image: one pass draws straight into them\n");
    else if (wish)
        _print_info("The headset takes no eye images of two layers: one pass copies each eye out of its own\n");
    return eye_layers;
}

int eye_layers_ovr() { return session ? eye_layers : 0; }

int multisampling_ovr() { return multisampling; }
int eye_samples_ovr() { return session ? hmd_gl_usable_samples(multisampling) : 0; }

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

void set_pointer_hand_ovr(int hand) { pointer_hand = hand == 0 ? ovrHand_Left : ovrHand_Right; }

double hand_trigger_ovr(int hand)
{
    if (!session || !input_valid || hand < 0 || hand >= ovrHand_Count)
        return 0.0;
    return inputState.HandTrigger[hand];
}

void aim_ovr(double *x, double *y, double *z, double *yaw, double *pitch, double *roll)
{
    double ax, ay, az;
    from_origin(aimPose.Position, hand_x_reset, hand_y_reset, hand_z_reset, &ax, &ay, &az);
    *x = ax / metres_per_unit;
    *y = ay / metres_per_unit;
    *z = az / metres_per_unit;
    float a, b, c;
    ovrOrientation2yawpitchroll(aimPose.Orientation, &a, &b, &c);
    *yaw = wrap_angle(a - yaw_reset);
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

double pose_age_ovr() { return session ? pose_age_us : 0.0; }

void set_play_space_ovr(double _world_scale, double _view_lift)
{
    // Zero, negative and NaN scales become 1, as positions are divided by the scale. Scale 2 turns
    // a step of 1 m into 0.5 m.
    world_scale = _world_scale > 0.0 ? _world_scale : 1.0;
    view_lift = _view_lift;
}

double left_squeeze_ovr() { return session ? inputState.HandTrigger[ovrHand_Left] : 0.0; }

// The left eye becomes the origin; with_facing: the head's yaw straight ahead too.
static void reset_origin(int with_facing)
{
    double level = eye_level_known ? eye_level : left_eye_y;
    observer_x_reset = -left_eye_x;
    observer_y_reset = -level;
    observer_z_reset = -left_eye_z;
    hand_x_reset = -left_eye_x;
    hand_y_reset = -level;
    hand_z_reset = -left_eye_z;
    const ovrQuatf &q = headPose.Orientation;
    if (with_facing && q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w > 0.5f) {
        float yaw, pitch, roll;
        ovrOrientation2yawpitchroll(q, &yaw, &pitch, &roll);
        yaw_reset = yaw;
    }
}

void reset_observer_ovr() { reset_origin(1); }

double calibrate_height_ovr()
{
    eye_level = left_eye_y;
    eye_level_known = 1;
    eye_level_from_floor = 0;
    observer_y_reset = hand_y_reset = -eye_level;
    return eye_level;
}

void set_eye_level_ovr(int known, double level)
{
    eye_level_known = known ? 1 : 0;
    eye_level = level;
    eye_level_from_floor = 0;
}

int panels_submitted_ovr() { return panels_submitted; }

// A quad layer's swap chain for pictures of this size, made anew when the size changes.
static int panel_chain(panel_layer &p, int width, int height)
{
    if (p.chain && p.width == width && p.height == height)
        return 0;
    if (p.failed_width == width && p.failed_height == height)
        return -1;
    if (p.chain)
        ovr_DestroyTextureSwapChain(session, p.chain);
    p.chain = nullptr;
    p.drawn_valid = 0;
    ovrTextureSwapChainDesc desc;
    memset(&desc, 0, sizeof desc);
    desc.Type = ovrTexture_2D;
    desc.Format = OVR_FORMAT_R8G8B8A8_UNORM_SRGB;
    desc.ArraySize = 1;
    desc.Width = width;
    desc.Height = height;
    desc.MipLevels = 1;
    desc.SampleCount = 1;
    desc.MiscFlags = ovrTextureMisc_QuadLayer;
    if (!ovr_success(ovr_CreateTextureSwapChainGL(session, &desc, &p.chain))) {
        p.chain = nullptr;
        p.failed_width = width;
        p.failed_height = height;
        return -1;
    }
    p.width = width;
    p.height = height;
    return 0;
}

// The picture over its backing into the chain's current image, rows bottom
// first and colours premultiplied, as a quad layer takes them. The caller's
// GL state is left as it was.
static void draw_panel_image(panel_layer &p, const uint8_t *rgba, int width, int height, int margin_x,
                             int margin_y, double backing)
{
    int index = 0;
    GLuint target = 0;
    ovr_GetTextureSwapChainCurrentIndex(session, p.chain, &index);
    ovr_GetTextureSwapChainBufferGL(session, p.chain, index, &target);
    GLint draw = 0, read = 0, texture = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    GLboolean srgb = glIsEnabled(GL_FRAMEBUFFER_SRGB);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    if (!p.picture || p.picture_width != width || p.picture_height != height) {
        if (!p.picture)
            glGenTextures(1, &p.picture);
        glBindTexture(GL_TEXTURE_2D, p.picture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        p.picture_width = width;
        p.picture_height = height;
    }
    glBindTexture(GL_TEXTURE_2D, p.picture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    if (!panel_fbo)
        glGenFramebuffers(1, &panel_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, panel_fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    // Display values go in as they are: no conversion on the way.
    glDisable(GL_FRAMEBUFFER_SRGB);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_ALPHA_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glViewport(0, 0, p.width, p.height);
    glClearColor(0.0f, 0.0f, (float)(0.06 * backing), (float)backing);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, p.width, 0.0, p.height, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    // The picture's first row (its top) at the image's top, i.e. its last row.
    double x0 = margin_x, x1 = margin_x + width, y0 = margin_y, y1 = margin_y + height;
    glBegin(GL_QUADS);
    glTexCoord2d(0.0, 1.0);
    glVertex2d(x0, y0);
    glTexCoord2d(1.0, 1.0);
    glVertex2d(x1, y0);
    glTexCoord2d(1.0, 0.0);
    glVertex2d(x1, y1);
    glTexCoord2d(0.0, 0.0);
    glVertex2d(x0, y1);
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glPopAttrib();
    if (srgb)
        glEnable(GL_FRAMEBUFFER_SRGB);
    glBindTexture(GL_TEXTURE_2D, (GLuint)texture);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, (GLuint)draw);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, (GLuint)read);
    ovr_CommitTextureSwapChain(session, p.chain);
}

// 1 when the chain's committed image already shows this picture, drawn so.
static int panel_drawn_already(const panel_layer &p, const uint8_t *rgba, int width, int height, int margin_x,
                               int margin_y, double backing)
{
    return p.drawn_valid && p.drawn_width == width && p.drawn_height == height && p.drawn_margin_x == margin_x &&
           p.drawn_margin_y == margin_y && p.drawn_backing == backing &&
           !memcmp(p.drawn, rgba, (size_t)width * height * 4);
}

// Notes what was drawn; the copy's memory is had again only when a picture is larger.
static void panel_keep_drawn(panel_layer &p, const uint8_t *rgba, int width, int height, int margin_x,
                             int margin_y, double backing)
{
    size_t bytes = (size_t)width * height * 4;
    if (bytes > p.drawn_capacity) {
        uint8_t *more = (uint8_t *)realloc(p.drawn, bytes);
        if (!more) {
            p.drawn_valid = 0; // drawn every frame then, as before
            return;
        }
        p.drawn = more;
        p.drawn_capacity = bytes;
    }
    memcpy(p.drawn, rgba, bytes);
    p.drawn_width = width;
    p.drawn_height = height;
    p.drawn_margin_x = margin_x;
    p.drawn_margin_y = margin_y;
    p.drawn_backing = backing;
    p.drawn_valid = 1;
}

// The rotation of a panel facing the origin from (yaw, pitch): turned about y,
// then tipped about x.
static ovrQuatf panel_orientation(double yaw, double pitch)
{
    double cy = cos(yaw / 2.0), sy = sin(yaw / 2.0), cp = cos(pitch / 2.0), sp = sin(pitch / 2.0);
    // (0, sy, 0, cy) * (sp, 0, 0, cp)
    return {(float)(cy * sp), (float)(sy * cp), (float)(-sy * sp), (float)(cy * cp)};
}

int panel_ovr(int slot, const uint8_t *rgba, int width, int height, const ovr_panel *where)
{
    if (!session || slot < 0 || slot >= OVR_PANEL_SLOTS || !rgba || width < 1 || height < 1 || !where ||
        !(where->width > 0.0) || !(where->height > 0.0) || !eyes_shown || headset_lost || !in_frame)
        return 0;
    panel_layer &p = panels[slot];
    if (p.shown && p.frame == frameIndex)
        return 1;
    double margin = where->backing > 0.0 && where->margin > 0.0 ? where->margin : 0.0;
    int margin_x = (int)lround(margin * width / where->width);
    int margin_y = (int)lround(margin * height / where->height);
    if (panel_chain(p, width + 2 * margin_x, height + 2 * margin_y) < 0)
        return 0;
    double backing = where->backing > 0.0 ? where->backing : 0.0;
    if (!panel_drawn_already(p, rgba, width, height, margin_x, margin_y, backing)) {
        draw_panel_image(p, rgba, width, height, margin_x, margin_y, backing);
        panel_keep_drawn(p, rgba, width, height, margin_x, margin_y, backing);
    }
    // From the eyes' scene units back into the runtime's tracking space.
    const double scale = metres_per_unit * world_scale;
    memset(&p.layer, 0, sizeof p.layer);
    p.layer.Header.Type = ovrLayerType_Quad;
    p.layer.Header.Flags = ovrLayerFlag_TextureOriginAtBottomLeft;
    p.layer.ColorTexture = p.chain;
    p.layer.Viewport = {{0, 0}, {p.width, p.height}};
    // Turned by the recentring's facing, as the eyes are turned back by it.
    p.layer.QuadPoseCenter.Orientation = panel_orientation(where->yaw + yaw_reset, where->pitch);
    double cx = where->centre[0] * scale, cz = where->centre[2] * scale;
    double c = cos(yaw_reset), s = sin(yaw_reset);
    p.layer.QuadPoseCenter.Position = {
        (float)(cx * c + cz * s - observer_x_reset),
        (float)((where->centre[1] * metres_per_unit - view_lift) * world_scale - observer_y_reset),
        (float)(-cx * s + cz * c - observer_z_reset)};
    p.layer.QuadSize = {(float)((where->width + 2.0 * margin) * scale),
                        (float)((where->height + 2.0 * margin) * scale)};
    p.frame = frameIndex;
    p.shown = 1;
    return 1;
}
