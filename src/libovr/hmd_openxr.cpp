// The headset layer on an OpenXR runtime through the Khronos loader: an OpenGL
// (Xlib/GLX) session, the stereo views, sRGB swapchains, both hands' actions and
// a mirror of the submitted eye images.
#include "hmd_openxr.h"

#include "hmd.h"
#include "hmd_backend.h"
#include "pose_math.h"
#include "libsdl/print.h"

#include <GL/glew.h>
#include <GL/glx.h>
#include <SDL.h>
#include <SDL_syswm.h>

#define XR_USE_PLATFORM_XLIB
#define XR_USE_GRAPHICS_API_OPENGL
#include <openxr/openxr.h>
#include <openxr/openxr_platform.h>

#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

enum { MAX_CHAINS = 4, MAX_IMAGES = 8, MAX_BINDINGS = 24 };

// What the session waits for the runtime at start-up before it guesses the views.
const std::chrono::milliseconds start_timeout(5000);
// The loop's pace while the runtime shows nothing of ours (no session running).
const std::chrono::milliseconds idle_pause(11);
const XrDuration image_timeout = 1000000000;   // 1 s
// What quitting waits for the runtime to stop the session we asked to leave.
const std::chrono::milliseconds exit_timeout(2000);

// One eye's colour swap chain. The caller renders either into the runtime's
// images themselves (direct) or into our own multisampled texture, resolved
// into the acquired image when committed.
struct xr_chain {
    int in_use;
    int eye;                        // half of the mirror it fills
    ovrTextureSwapChainDesc desc;   // with the sample count the caller really got
    XrSwapchain handle;
    int direct;
    uint32_t image_count;
    GLuint images[MAX_IMAGES];
    GLenum image_target;
    GLuint own;                     // our render target (not direct), or scratch (direct)
    GLenum own_target;
    GLuint resolved;                // single-sample copy of a multisampled image
    int acquired;                   // an image is ours until released
    int ready;                      // and its wait succeeded: it may be drawn into and released
    uint32_t acquired_index;
    int released;                   // an image was released in this frame
    int reported_index;             // -1 outside a frame
    GLuint target;                  // what this frame renders into
};

struct xr_mirror {
    int in_use;
    int width, height;
    GLuint texture;
};

struct xr_session_object {
    int open;
};

enum frame_stage { FRAME_NONE, FRAME_WAITED, FRAME_BEGUN };

XrInstance instance;
XrSystemId system_id;
int probing;
char failure[256];
PFN_xrGetOpenGLGraphicsRequirementsKHR get_gl_requirements;
char system_name[XR_MAX_SYSTEM_NAME_SIZE];
XrViewConfigurationView config_views[2];
XrEnvironmentBlendMode blend_mode = XR_ENVIRONMENT_BLEND_MODE_OPAQUE;

xr_session_object session_object;
XrSession xr_session;
XrSessionState session_state;
int running;
int quit_requested;
int leaving;                        // we asked the runtime to end the session
XrSpace local_space, view_space;

XrFovf view_fov[2];
XrPosef eye_in_head[2];

frame_stage stage;
XrFrameState frame;
double predicted_seconds;
long frames_submitted;

ovrPosef last_head = {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}};
uint32_t last_head_status;
ovrPosef located_eyes[2];
int eyes_located;
ovrPosef hand_pose[2];
uint32_t hand_status[2];

XrActionSet action_set;
XrAction act_a, act_b, act_x, act_y, act_menu, act_trigger, act_stick, act_stick_click, act_grip;
XrPath hand_path[2];
XrSpace grip_space[2];
int actions_synced;

xr_chain chains[MAX_CHAINS];
int chains_created;
xr_mirror mirror;
GLuint read_fbo, draw_fbo;

// An OpenXR structure of this type, everything else zero.
template <typename T> T xr_struct(XrStructureType type)
{
    T t;
    memset(&t, 0, sizeof t);
    t.type = type;
    return t;
}

const XrPosef identity_xr = {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}};
const ovrPosef identity_ovr = {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}};

ovrSession the_session() { return reinterpret_cast<ovrSession>(&session_object); }
int valid(ovrSession s) { return s == the_session() && session_object.open; }
xr_chain *chain_of(ovrTextureSwapChain c)
{
    xr_chain *chain = reinterpret_cast<xr_chain *>(c);
    return chain >= chains && chain < chains + MAX_CHAINS && chain->in_use ? chain : nullptr;
}

const char *result_name(XrResult r)
{
    switch (r) {
    case XR_ERROR_VALIDATION_FAILURE: return "XR_ERROR_VALIDATION_FAILURE";
    case XR_ERROR_RUNTIME_FAILURE: return "XR_ERROR_RUNTIME_FAILURE";
    case XR_ERROR_API_VERSION_UNSUPPORTED: return "XR_ERROR_API_VERSION_UNSUPPORTED";
    case XR_ERROR_INITIALIZATION_FAILED: return "XR_ERROR_INITIALIZATION_FAILED";
    case XR_ERROR_EXTENSION_NOT_PRESENT: return "XR_ERROR_EXTENSION_NOT_PRESENT";
    case XR_ERROR_INSTANCE_LOST: return "XR_ERROR_INSTANCE_LOST";
    case XR_ERROR_SESSION_LOST: return "XR_ERROR_SESSION_LOST";
    case XR_ERROR_FORM_FACTOR_UNAVAILABLE: return "XR_ERROR_FORM_FACTOR_UNAVAILABLE";
    case XR_ERROR_GRAPHICS_DEVICE_INVALID: return "XR_ERROR_GRAPHICS_DEVICE_INVALID";
    case XR_ERROR_RUNTIME_UNAVAILABLE: return "XR_ERROR_RUNTIME_UNAVAILABLE";
    default: return nullptr;
    }
}

void set_failure(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(failure, sizeof failure, format, args);
    va_end(args);
}

// "XR_ERROR_..." or the number, for messages.
struct result_text {
    char text[48];
    explicit result_text(XrResult r)
    {
        const char *name = result_name(r);
        if (name)
            snprintf(text, sizeof text, "%s", name);
        else
            snprintf(text, sizeof text, "error %d", (int)r);
    }
};

// The runtime ended or lost us: the program quits as if its window were closed.
void request_quit(const char *why)
{
    running = 0;
    stage = FRAME_NONE;
    if (quit_requested || leaving)
        return;
    quit_requested = 1;
    _print_info("%s", why);
    if (SDL_WasInit(SDL_INIT_EVENTS)) {
        SDL_Event event;
        memset(&event, 0, sizeof event);
        event.type = SDL_QUIT;
        SDL_PushEvent(&event);
    }
}

void note_loss(XrResult r)
{
    if (r == XR_ERROR_SESSION_LOST)
        request_quit("The headset's session was lost; quitting\n");
    else if (r == XR_ERROR_INSTANCE_LOST)
        request_quit("The headset's runtime went away; quitting\n");
}

ovrPosef to_ovr(const XrPosef &p)
{
    return {{p.orientation.x, p.orientation.y, p.orientation.z, p.orientation.w},
            {p.position.x, p.position.y, p.position.z}};
}

XrPosef to_xr(const ovrPosef &p)
{
    XrPosef x;
    x.orientation = {p.Orientation.x, p.Orientation.y, p.Orientation.z, p.Orientation.w};
    x.position = {p.Position.x, p.Position.y, p.Position.z};
    return x;
}

uint32_t status_of(XrSpaceLocationFlags flags)
{
    uint32_t status = 0;
    if ((flags & XR_SPACE_LOCATION_ORIENTATION_VALID_BIT) &&
        (flags & XR_SPACE_LOCATION_ORIENTATION_TRACKED_BIT))
        status |= ovrStatus_OrientationTracked;
    if ((flags & XR_SPACE_LOCATION_POSITION_VALID_BIT) &&
        (flags & XR_SPACE_LOCATION_POSITION_TRACKED_BIT))
        status |= ovrStatus_PositionTracked;
    return status;
}

int same_pose(const ovrPosef &a, const ovrPosef &b) { return memcmp(&a, &b, sizeof a) == 0; }

void clear_gl_errors()
{
    while (glGetError() != GL_NO_ERROR) {
    }
}

// The caller's framebuffers, scissor and sRGB switch around our blits, which
// copy display values as they are.
struct saved_gl_state {
    GLint read = 0, draw = 0;
    GLboolean scissor, srgb;
    saved_gl_state()
    {
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
        scissor = glIsEnabled(GL_SCISSOR_TEST);
        srgb = glIsEnabled(GL_FRAMEBUFFER_SRGB);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_FRAMEBUFFER_SRGB);
        if (!read_fbo)
            glGenFramebuffers(1, &read_fbo);
        if (!draw_fbo)
            glGenFramebuffers(1, &draw_fbo);
    }
    ~saved_gl_state()
    {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw);
        if (scissor)
            glEnable(GL_SCISSOR_TEST);
        if (srgb)
            glEnable(GL_FRAMEBUFFER_SRGB);
    }
};

void blit(GLenum src_target, GLuint src, int sw, int sh, GLenum dst_target, GLuint dst, int dx0,
          int dy0, int dx1, int dy1, GLenum filter)
{
    glBindFramebuffer(GL_READ_FRAMEBUFFER, read_fbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, src_target, src, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw_fbo);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, dst_target, dst, 0);
    glBlitFramebuffer(0, 0, sw, sh, dx0, dy0, dx1, dy1, GL_COLOR_BUFFER_BIT, filter);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, src_target, 0, 0);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, dst_target, 0, 0);
}

// A colour texture of our own: multisampled when samples > 1.
GLuint make_texture(int samples, GLenum format, int width, int height, GLenum *target)
{
    *target = samples > 1 ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
    GLint bound = 0;
    glGetIntegerv(*target == GL_TEXTURE_2D ? GL_TEXTURE_BINDING_2D : GL_TEXTURE_BINDING_2D_MULTISAMPLE,
                  &bound);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(*target, texture);
    if (*target == GL_TEXTURE_2D) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    } else {
        glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, samples, format, width, height, GL_TRUE);
    }
    glBindTexture(*target, bound);
    return texture;
}

GLenum gl_format(ovrTextureFormat format)
{
    switch (format) {
    case OVR_FORMAT_R8G8B8A8_UNORM: return GL_RGBA8;
    case OVR_FORMAT_R8G8B8A8_UNORM_SRGB: return GL_SRGB8_ALPHA8;
    default: return 0;
    }
}

// ---- events and session state ----

// Images whose wait never succeeded stay acquired: the runtime refuses their
// release, and they are waited for again in the next frame.
void release_images()
{
    for (xr_chain &c : chains)
        if (c.in_use && c.acquired && c.ready) {
            XrSwapchainImageReleaseInfo info = xr_struct<XrSwapchainImageReleaseInfo>(XR_TYPE_SWAPCHAIN_IMAGE_RELEASE_INFO);
            xrReleaseSwapchainImage(c.handle, &info);
            c.acquired = c.ready = 0;
        }
}

// A wait that times out leaves the image acquired and not ours to draw into or
// release: it is waited for once more now, and else again in the next frame.
XrResult wait_for_image(xr_chain &c)
{
    XrSwapchainImageWaitInfo wait = {XR_TYPE_SWAPCHAIN_IMAGE_WAIT_INFO, nullptr, image_timeout};
    XrResult r = XR_TIMEOUT_EXPIRED;
    for (int attempt = 0; attempt < 2 && r == XR_TIMEOUT_EXPIRED; attempt++)
        r = xrWaitSwapchainImage(c.handle, &wait);
    c.ready = r == XR_SUCCESS;
    return r;
}

void begin_session()
{
    XrSessionBeginInfo info = {XR_TYPE_SESSION_BEGIN_INFO, nullptr,
                               XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO};
    XrResult r = xrBeginSession(xr_session, &info);
    if (XR_FAILED(r)) {
        _print_info("OpenXR: xrBeginSession failed (%s)\n", result_text(r).text);
        note_loss(r);
        return;
    }
    running = 1;
    stage = FRAME_NONE;
}

void end_session()
{
    release_images();
    xrEndSession(xr_session);
    running = 0;
    stage = FRAME_NONE;
}

void poll_events()
{
    while (instance) {
        XrEventDataBuffer event;
        memset(&event, 0, sizeof event);
        event.type = XR_TYPE_EVENT_DATA_BUFFER;
        if (xrPollEvent(instance, &event) != XR_SUCCESS)
            return;
        if (event.type == XR_TYPE_EVENT_DATA_INSTANCE_LOSS_PENDING) {
            request_quit("The headset's runtime is going away; quitting\n");
            continue;
        }
        if (event.type != XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED || !xr_session)
            continue;
        const XrEventDataSessionStateChanged *change =
            reinterpret_cast<const XrEventDataSessionStateChanged *>(&event);
        if (change->session != xr_session)
            continue;
        session_state = change->state;
        switch (change->state) {
        case XR_SESSION_STATE_READY:
            if (!quit_requested && !leaving)
                begin_session();
            break;
        case XR_SESSION_STATE_STOPPING:
            end_session();
            break;
        case XR_SESSION_STATE_EXITING:
            request_quit("The headset's runtime ended the session; quitting\n");
            break;
        case XR_SESSION_STATE_LOSS_PENDING:
            request_quit("The headset's session was lost; quitting\n");
            break;
        default:
            break;
        }
    }
}

XrResult wait_frame()
{
    XrFrameWaitInfo info = xr_struct<XrFrameWaitInfo>(XR_TYPE_FRAME_WAIT_INFO);
    XrFrameState state;
    memset(&state, 0, sizeof state);
    state.type = XR_TYPE_FRAME_STATE;
    XrResult r = xrWaitFrame(xr_session, &info, &state);
    if (XR_FAILED(r)) {
        note_loss(r);
        return r;
    }
    frame = state;
    stage = FRAME_WAITED;
    predicted_seconds = (double)frame.predictedDisplayTime * 1e-9;
    return r;
}

XrResult end_frame_with(const XrCompositionLayerBaseHeader *layer)
{
    XrFrameEndInfo info = xr_struct<XrFrameEndInfo>(XR_TYPE_FRAME_END_INFO);
    info.displayTime = frame.predictedDisplayTime;
    info.environmentBlendMode = blend_mode;
    info.layerCount = layer ? 1 : 0;
    info.layers = layer ? &layer : nullptr;
    XrResult r = xrEndFrame(xr_session, &info);
    stage = FRAME_NONE;
    for (xr_chain &c : chains)
        c.released = 0;
    if (XR_FAILED(r))
        note_loss(r);
    else
        frames_submitted++;
    return r;
}

// ---- system, actions, views ----

XrResult find_system()
{
    XrSystemGetInfo info = {XR_TYPE_SYSTEM_GET_INFO, nullptr, XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY};
    XrResult r = xrGetSystem(instance, &info, &system_id);
    if (XR_FAILED(r)) {
        system_id = XR_NULL_SYSTEM_ID;
        set_failure("The OpenXR runtime has no headset (%s)", result_text(r).text);
        return r;
    }
    uint32_t count = 0;
    for (XrViewConfigurationView &v : config_views) {
        memset(&v, 0, sizeof v);
        v.type = XR_TYPE_VIEW_CONFIGURATION_VIEW;
    }
    r = xrEnumerateViewConfigurationViews(instance, system_id, XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO,
                                          2, &count, config_views);
    if (XR_FAILED(r) || count != 2 || config_views[0].recommendedImageRectWidth < 1 ||
        config_views[1].recommendedImageRectWidth < 1) {
        system_id = XR_NULL_SYSTEM_ID;
        set_failure("The OpenXR headset offers no stereo views (%s)",
                    XR_FAILED(r) ? result_text(r).text : "no two views");
        return XR_FAILED(r) ? r : XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED;
    }
    XrSystemProperties props;
    memset(&props, 0, sizeof props);
    props.type = XR_TYPE_SYSTEM_PROPERTIES;
    if (XR_SUCCEEDED(xrGetSystemProperties(instance, system_id, &props)))
        snprintf(system_name, sizeof system_name, "%s", props.systemName);
    else
        snprintf(system_name, sizeof system_name, "OpenXR headset");
    return XR_SUCCESS;
}

XrPath path(const char *text)
{
    XrPath p = XR_NULL_PATH;
    xrStringToPath(instance, text, &p);
    return p;
}

XrResult make_action(XrAction *action, const char *name, const char *localized, XrActionType type,
                     int per_hand)
{
    XrActionCreateInfo info;
    memset(&info, 0, sizeof info);
    info.type = XR_TYPE_ACTION_CREATE_INFO;
    snprintf(info.actionName, sizeof info.actionName, "%s", name);
    snprintf(info.localizedActionName, sizeof info.localizedActionName, "%s", localized);
    info.actionType = type;
    info.countSubactionPaths = per_hand ? 2 : 0;
    info.subactionPaths = per_hand ? hand_path : nullptr;
    return xrCreateAction(action_set, &info, action);
}

struct suggested_binding {
    const char *profile;
    XrAction *action;
    const char *path;
};

const char *const touch = "/interaction_profiles/oculus/touch_controller";
const char *const index_profile = "/interaction_profiles/valve/index_controller";
const char *const vive = "/interaction_profiles/htc/vive_controller";
const char *const simple = "/interaction_profiles/khr/simple_controller";

// Where each profile has them; controllers without A, B, X, Y get the jobs that
// matter (help, observer reset) on their menu and grip buttons.
const suggested_binding bindings[] = {
    {touch, &act_a, "/user/hand/right/input/a/click"},
    {touch, &act_b, "/user/hand/right/input/b/click"},
    {touch, &act_x, "/user/hand/left/input/x/click"},
    {touch, &act_y, "/user/hand/left/input/y/click"},
    {touch, &act_menu, "/user/hand/left/input/menu/click"},
    {touch, &act_trigger, "/user/hand/left/input/trigger/value"},
    {touch, &act_trigger, "/user/hand/right/input/trigger/value"},
    {touch, &act_stick, "/user/hand/left/input/thumbstick"},
    {touch, &act_stick, "/user/hand/right/input/thumbstick"},
    {touch, &act_stick_click, "/user/hand/left/input/thumbstick/click"},
    {touch, &act_stick_click, "/user/hand/right/input/thumbstick/click"},
    {touch, &act_grip, "/user/hand/left/input/grip/pose"},
    {touch, &act_grip, "/user/hand/right/input/grip/pose"},

    {index_profile, &act_a, "/user/hand/right/input/a/click"},
    {index_profile, &act_b, "/user/hand/right/input/b/click"},
    {index_profile, &act_x, "/user/hand/left/input/a/click"},
    {index_profile, &act_y, "/user/hand/left/input/b/click"},
    {index_profile, &act_trigger, "/user/hand/left/input/trigger/value"},
    {index_profile, &act_trigger, "/user/hand/right/input/trigger/value"},
    {index_profile, &act_stick, "/user/hand/left/input/thumbstick"},
    {index_profile, &act_stick, "/user/hand/right/input/thumbstick"},
    {index_profile, &act_stick_click, "/user/hand/left/input/thumbstick/click"},
    {index_profile, &act_stick_click, "/user/hand/right/input/thumbstick/click"},
    {index_profile, &act_grip, "/user/hand/left/input/grip/pose"},
    {index_profile, &act_grip, "/user/hand/right/input/grip/pose"},

    {vive, &act_menu, "/user/hand/left/input/menu/click"},
    {vive, &act_a, "/user/hand/right/input/menu/click"},
    {vive, &act_b, "/user/hand/right/input/squeeze/click"},
    {vive, &act_y, "/user/hand/left/input/squeeze/click"},
    {vive, &act_trigger, "/user/hand/left/input/trigger/value"},
    {vive, &act_trigger, "/user/hand/right/input/trigger/value"},
    {vive, &act_stick, "/user/hand/left/input/trackpad"},
    {vive, &act_stick, "/user/hand/right/input/trackpad"},
    {vive, &act_stick_click, "/user/hand/left/input/trackpad/click"},
    {vive, &act_stick_click, "/user/hand/right/input/trackpad/click"},
    {vive, &act_grip, "/user/hand/left/input/grip/pose"},
    {vive, &act_grip, "/user/hand/right/input/grip/pose"},

    {simple, &act_menu, "/user/hand/left/input/menu/click"},
    {simple, &act_a, "/user/hand/right/input/menu/click"},
    {simple, &act_trigger, "/user/hand/left/input/select/click"},
    {simple, &act_trigger, "/user/hand/right/input/select/click"},
    {simple, &act_grip, "/user/hand/left/input/grip/pose"},
    {simple, &act_grip, "/user/hand/right/input/grip/pose"},
};

void destroy_actions()
{
    for (XrSpace &s : grip_space)
        if (s != XR_NULL_HANDLE) {
            xrDestroySpace(s);
            s = XR_NULL_HANDLE;
        }
    if (action_set != XR_NULL_HANDLE)
        xrDestroyActionSet(action_set);   // its actions go with it
    action_set = XR_NULL_HANDLE;
    act_a = act_b = act_x = act_y = act_menu = XR_NULL_HANDLE;
    act_trigger = act_stick = act_stick_click = act_grip = XR_NULL_HANDLE;
    actions_synced = 0;
}

// Both hands' actions, suggested for each profile, attached to the session.
// Without them the program runs on, only without the hand controllers.
void create_actions()
{
    XrActionSetCreateInfo set_info;
    memset(&set_info, 0, sizeof set_info);
    set_info.type = XR_TYPE_ACTION_SET_CREATE_INFO;
    snprintf(set_info.actionSetName, sizeof set_info.actionSetName, "vantor");
    snprintf(set_info.localizedActionSetName, sizeof set_info.localizedActionSetName, "vantor-vr");
    XrResult r = xrCreateActionSet(instance, &set_info, &action_set);
    if (XR_FAILED(r)) {
        action_set = XR_NULL_HANDLE;
        _print_info("OpenXR: no hand controllers (xrCreateActionSet: %s)\n", result_text(r).text);
        return;
    }
    hand_path[0] = path("/user/hand/left");
    hand_path[1] = path("/user/hand/right");
    struct {
        XrAction *action;
        const char *name, *localized;
        XrActionType type;
        int per_hand;
    } const actions[] = {
        {&act_a, "button_a", "A: help", XR_ACTION_TYPE_BOOLEAN_INPUT, 0},
        {&act_b, "button_b", "B: reset observer", XR_ACTION_TYPE_BOOLEAN_INPUT, 0},
        {&act_x, "button_x", "X: help", XR_ACTION_TYPE_BOOLEAN_INPUT, 0},
        {&act_y, "button_y", "Y: reset observer", XR_ACTION_TYPE_BOOLEAN_INPUT, 0},
        {&act_menu, "menu", "Menu", XR_ACTION_TYPE_BOOLEAN_INPUT, 0},
        {&act_trigger, "trigger", "Fire, stop, type a key", XR_ACTION_TYPE_FLOAT_INPUT, 1},
        {&act_stick, "thumbstick", "Walk, turn, steer, speed", XR_ACTION_TYPE_VECTOR2F_INPUT, 1},
        {&act_stick_click, "thumbstick_click", "Escape", XR_ACTION_TYPE_BOOLEAN_INPUT, 1},
        {&act_grip, "grip", "Hand pose", XR_ACTION_TYPE_POSE_INPUT, 1},
    };
    for (const auto &a : actions) {
        r = make_action(a.action, a.name, a.localized, a.type, a.per_hand);
        if (XR_FAILED(r)) {
            _print_info("OpenXR: no hand controllers (xrCreateAction %s: %s)\n", a.name,
                        result_text(r).text);
            destroy_actions();
            return;
        }
    }
    for (const char *profile : {touch, index_profile, vive, simple}) {
        XrActionSuggestedBinding list[MAX_BINDINGS];
        uint32_t n = 0;
        for (const suggested_binding &b : bindings)
            if (b.profile == profile && n < MAX_BINDINGS)
                list[n++] = {*b.action, path(b.path)};
        XrInteractionProfileSuggestedBinding suggestion = {
            XR_TYPE_INTERACTION_PROFILE_SUGGESTED_BINDING, nullptr, path(profile), n, list};
        r = xrSuggestInteractionProfileBindings(instance, &suggestion);
        if (XR_FAILED(r))
            _print_info("OpenXR: the runtime takes no bindings for %s (%s)\n", profile,
                        result_text(r).text);
    }
    for (int h = 0; h < 2; h++) {
        XrActionSpaceCreateInfo space_info = {XR_TYPE_ACTION_SPACE_CREATE_INFO, nullptr, act_grip,
                                              hand_path[h], identity_xr};
        r = xrCreateActionSpace(xr_session, &space_info, &grip_space[h]);
        if (XR_FAILED(r))
            grip_space[h] = XR_NULL_HANDLE;
    }
    XrSessionActionSetsAttachInfo attach = {XR_TYPE_SESSION_ACTION_SETS_ATTACH_INFO, nullptr, 1,
                                            &action_set};
    r = xrAttachSessionActionSets(xr_session, &attach);
    if (XR_FAILED(r)) {
        _print_info("OpenXR: no hand controllers (xrAttachSessionActionSets: %s)\n",
                    result_text(r).text);
        destroy_actions();
    }
}

void sync_actions()
{
    actions_synced = 0;
    if (action_set == XR_NULL_HANDLE || !running)
        return;
    XrActiveActionSet active = {action_set, XR_NULL_PATH};
    XrActionsSyncInfo info = {XR_TYPE_ACTIONS_SYNC_INFO, nullptr, 1, &active};
    XrResult r = xrSyncActions(xr_session, &info);
    note_loss(r);
    // XR_SESSION_NOT_FOCUSED: the controllers belong to someone else for now.
    actions_synced = r == XR_SUCCESS;
}

int read_bool(XrAction action, XrPath sub, int *any)
{
    XrActionStateGetInfo info = {XR_TYPE_ACTION_STATE_GET_INFO, nullptr, action, sub};
    XrActionStateBoolean state = xr_struct<XrActionStateBoolean>(XR_TYPE_ACTION_STATE_BOOLEAN);
    if (action == XR_NULL_HANDLE || XR_FAILED(xrGetActionStateBoolean(xr_session, &info, &state)) ||
        !state.isActive)
        return 0;
    *any = 1;
    return state.currentState ? 1 : 0;
}

float read_float(XrAction action, XrPath sub, int *any)
{
    XrActionStateGetInfo info = {XR_TYPE_ACTION_STATE_GET_INFO, nullptr, action, sub};
    XrActionStateFloat state = xr_struct<XrActionStateFloat>(XR_TYPE_ACTION_STATE_FLOAT);
    if (action == XR_NULL_HANDLE || XR_FAILED(xrGetActionStateFloat(xr_session, &info, &state)) ||
        !state.isActive)
        return 0.0f;
    *any = 1;
    return state.currentState;
}

ovrVector2f read_vector(XrAction action, XrPath sub, int *any)
{
    XrActionStateGetInfo info = {XR_TYPE_ACTION_STATE_GET_INFO, nullptr, action, sub};
    XrActionStateVector2f state = xr_struct<XrActionStateVector2f>(XR_TYPE_ACTION_STATE_VECTOR2F);
    if (action == XR_NULL_HANDLE || XR_FAILED(xrGetActionStateVector2f(xr_session, &info, &state)) ||
        !state.isActive)
        return {0.0f, 0.0f};
    *any = 1;
    return {state.currentState.x, state.currentState.y};
}

int pose_active(XrAction action, XrPath sub)
{
    XrActionStateGetInfo info = {XR_TYPE_ACTION_STATE_GET_INFO, nullptr, action, sub};
    XrActionStatePose state = xr_struct<XrActionStatePose>(XR_TYPE_ACTION_STATE_POSE);
    return action != XR_NULL_HANDLE && XR_SUCCEEDED(xrGetActionStatePose(xr_session, &info, &state)) &&
           state.isActive;
}

// The graphics binding from SDL's window and the current GLX context.
int make_binding(XrGraphicsBindingOpenGLXlibKHR *binding)
{
    SDL_Window *window = SDL_GL_GetCurrentWindow();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window) {
        set_failure("The OpenXR session needs the OpenGL window current");
        return -1;
    }
    if (!SDL_GetWindowWMInfo(window, &info)) {
        set_failure("The OpenXR session needs the window on X11, not on SDL's %s video driver (%s)",
                    SDL_GetCurrentVideoDriver(), SDL_GetError());
        return -1;
    }
    if (info.subsystem != SDL_SYSWM_X11) {
        set_failure("The OpenXR session needs the window on X11, not on SDL's %s video driver",
                    SDL_GetCurrentVideoDriver());
        return -1;
    }
    Display *display = info.info.x11.display;
    GLXContext context = glXGetCurrentContext();
    GLXDrawable drawable = glXGetCurrentDrawable();
    if (!display || !context || !drawable) {
        set_failure("The OpenXR session needs a current GLX context");
        return -1;
    }
    int config_id = 0, screen = 0;
    glXQueryContext(display, context, GLX_FBCONFIG_ID, &config_id);
    glXQueryContext(display, context, GLX_SCREEN, &screen);
    const int attributes[] = {GLX_FBCONFIG_ID, config_id, None};
    int count = 0;
    GLXFBConfig *configs = glXChooseFBConfig(display, screen, attributes, &count);
    if (!configs || count < 1) {
        if (configs)
            XFree(configs);
        set_failure("The OpenXR session finds no GLX frame-buffer configuration of the context");
        return -1;
    }
    GLXFBConfig config = configs[0];
    XFree(configs);
    int visual = 0;
    glXGetFBConfigAttrib(display, config, GLX_VISUAL_ID, &visual);
    memset(binding, 0, sizeof *binding);
    binding->type = XR_TYPE_GRAPHICS_BINDING_OPENGL_XLIB_KHR;
    binding->xDisplay = display;
    binding->visualid = (uint32_t)visual;
    binding->glxFBConfig = config;
    binding->glxDrawable = drawable;
    binding->glxContext = context;
    return 0;
}

int gl_version_meets(XrVersion minimum)
{
    const char *text = (const char *)glGetString(GL_VERSION);
    int major = 0, minor = 0;
    if (!text || sscanf(text, "%d.%d", &major, &minor) != 2)
        return 0;
    return XR_MAKE_VERSION(major, minor, 0) >= XR_MAKE_VERSION(XR_VERSION_MAJOR(minimum),
                                                               XR_VERSION_MINOR(minimum), 0);
}

// Waits for the runtime to start the session and takes the views' offsets from
// the head and their fields of view from one located frame.
void learn_views()
{
    int known = 0;
    auto deadline = std::chrono::steady_clock::now() + start_timeout;
    while (!running && !quit_requested && std::chrono::steady_clock::now() < deadline) {
        poll_events();
        if (!running)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (running && XR_SUCCEEDED(wait_frame())) {
        XrViewLocateInfo info = {XR_TYPE_VIEW_LOCATE_INFO, nullptr,
                                 XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO, frame.predictedDisplayTime,
                                 view_space};
        XrViewState state = xr_struct<XrViewState>(XR_TYPE_VIEW_STATE);
        XrView views[2] = {xr_struct<XrView>(XR_TYPE_VIEW), xr_struct<XrView>(XR_TYPE_VIEW)};
        uint32_t count = 0;
        if (XR_SUCCEEDED(xrLocateViews(xr_session, &info, &state, 2, &count, views)) && count == 2 &&
            views[0].fov.angleRight > views[0].fov.angleLeft &&
            views[1].fov.angleRight > views[1].fov.angleLeft &&
            views[0].fov.angleUp > views[0].fov.angleDown &&
            views[1].fov.angleUp > views[1].fov.angleDown) {
            for (int e = 0; e < 2; e++) {
                view_fov[e] = views[e].fov;
                eye_in_head[e] = views[e].pose;
            }
            known = 1;
        }
        XrFrameBeginInfo begin = xr_struct<XrFrameBeginInfo>(XR_TYPE_FRAME_BEGIN_INFO);
        if (XR_SUCCEEDED(xrBeginFrame(xr_session, &begin)))
            end_frame_with(nullptr);
        stage = FRAME_NONE;
    }
    if (!known) {
        for (int e = 0; e < 2; e++) {
            view_fov[e] = {-0.7853982f, 0.7853982f, 0.7853982f, -0.7853982f};
            eye_in_head[e] = identity_xr;
            eye_in_head[e].position.x = e == 0 ? -0.032f : 0.032f;
        }
        if (!quit_requested)
            _print_info("OpenXR: the headset did not show its views within %d s; the eyes get a "
                        "90 degree field of view\n", (int)(start_timeout.count() / 1000));
    }
}

void destroy_chain(xr_chain &c)
{
    if (c.acquired && c.ready) {
        XrSwapchainImageReleaseInfo info = xr_struct<XrSwapchainImageReleaseInfo>(XR_TYPE_SWAPCHAIN_IMAGE_RELEASE_INFO);
        xrReleaseSwapchainImage(c.handle, &info);
    }
    if (c.handle != XR_NULL_HANDLE)
        xrDestroySwapchain(c.handle);
    if (c.own)
        glDeleteTextures(1, &c.own);
    if (c.resolved)
        glDeleteTextures(1, &c.resolved);
    memset(&c, 0, sizeof c);
}

// ---- the backend's calls ----

ovrResult xr_initialize(const ovrInitParams *)
{
    if (instance)
        return ovrSuccess;
    failure[0] = 0;
    // Without a runtime the loader writes its own error lines; the automatic
    // choice expects that case and says so in one line of its own.
    int quiet = probing && !getenv("XR_LOADER_DEBUG");
    if (quiet)
        setenv("XR_LOADER_DEBUG", "none", 1);
    const char *extensions[] = {XR_KHR_OPENGL_ENABLE_EXTENSION_NAME};
    XrInstanceCreateInfo info;
    memset(&info, 0, sizeof info);
    info.type = XR_TYPE_INSTANCE_CREATE_INFO;
    snprintf(info.applicationInfo.applicationName, sizeof info.applicationInfo.applicationName,
             "vantor-vr");
    info.applicationInfo.applicationVersion = 1;
    snprintf(info.applicationInfo.engineName, sizeof info.applicationInfo.engineName, "vantor-vr");
    info.applicationInfo.engineVersion = 1;
    info.applicationInfo.apiVersion = XR_MAKE_VERSION(1, 0, 0);
    info.enabledExtensionCount = 1;
    info.enabledExtensionNames = extensions;
    XrResult r = xrCreateInstance(&info, &instance);
    if (quiet)
        unsetenv("XR_LOADER_DEBUG");
    if (XR_FAILED(r)) {
        instance = XR_NULL_HANDLE;
        // OpenGL is the one extension asked for.
        if (r == XR_ERROR_EXTENSION_NOT_PRESENT)
            set_failure("The OpenXR runtime does not support OpenGL");
        else
            set_failure("No OpenXR runtime answered (%s)", result_text(r).text);
        return ovrError_Initialize;
    }
    r = xrGetInstanceProcAddr(instance, "xrGetOpenGLGraphicsRequirementsKHR",
                              reinterpret_cast<PFN_xrVoidFunction *>(&get_gl_requirements));
    if (XR_FAILED(r) || !get_gl_requirements) {
        set_failure("The OpenXR runtime offers no OpenGL (%s)", result_text(r).text);
        xrDestroyInstance(instance);
        instance = XR_NULL_HANDLE;
        return ovrError_Initialize;
    }
    XrInstanceProperties props;
    memset(&props, 0, sizeof props);
    props.type = XR_TYPE_INSTANCE_PROPERTIES;
    if (XR_SUCCEEDED(xrGetInstanceProperties(instance, &props)))
        _print_info("OpenXR runtime: %s %u.%u.%u\n", props.runtimeName,
                    (unsigned)XR_VERSION_MAJOR(props.runtimeVersion),
                    (unsigned)XR_VERSION_MINOR(props.runtimeVersion),
                    (unsigned)XR_VERSION_PATCH(props.runtimeVersion));
    frames_submitted = 0;
    quit_requested = 0;
    if (probing && XR_FAILED(find_system())) {
        xrDestroyInstance(instance);
        instance = XR_NULL_HANDLE;
        return ovrError_NoHmd;
    }
    return ovrSuccess;
}

// Quitting: the runtime hears that we leave and sees the session stop and end
// before it is destroyed; a runtime may take a running session destroyed under
// it for a crash, or keep showing its last frame.
void leave_session()
{
    if (xr_session == XR_NULL_HANDLE)
        return;
    XrFrameBeginInfo begin = xr_struct<XrFrameBeginInfo>(XR_TYPE_FRAME_BEGIN_INFO);
    if (stage == FRAME_WAITED && XR_SUCCEEDED(xrBeginFrame(xr_session, &begin)))
        stage = FRAME_BEGUN;
    if (stage == FRAME_BEGUN) {
        release_images();
        end_frame_with(nullptr);
    }
    stage = FRAME_NONE;
    leaving = 1;
    poll_events();
    XrResult r = running ? xrRequestExitSession(xr_session) : XR_ERROR_SESSION_NOT_RUNNING;
    if (XR_FAILED(r)) {
        if (running)
            _print_info("OpenXR: xrRequestExitSession failed (%s)\n", result_text(r).text);
        leaving = 0;
        return;
    }
    // Empty frames keep the runtime's frame loop going until it stops the session.
    auto deadline = std::chrono::steady_clock::now() + exit_timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        poll_events();
        if (!running)
            break;
        if (XR_FAILED(wait_frame()) || XR_FAILED(xrBeginFrame(xr_session, &begin)))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        else
            end_frame_with(nullptr);
        stage = FRAME_NONE;
    }
    poll_events();
    leaving = 0;
}

void xr_destroy(ovrSession session)
{
    if (!valid(session))
        return;
    leave_session();
    for (xr_chain &c : chains)
        if (c.in_use)
            destroy_chain(c);
    if (mirror.in_use)
        glDeleteTextures(1, &mirror.texture);
    memset(&mirror, 0, sizeof mirror);
    if (glDeleteFramebuffers) {
        if (read_fbo)
            glDeleteFramebuffers(1, &read_fbo);
        if (draw_fbo)
            glDeleteFramebuffers(1, &draw_fbo);
    }
    read_fbo = draw_fbo = 0;
    destroy_actions();
    if (local_space != XR_NULL_HANDLE)
        xrDestroySpace(local_space);
    if (view_space != XR_NULL_HANDLE)
        xrDestroySpace(view_space);
    local_space = view_space = XR_NULL_HANDLE;
    if (xr_session != XR_NULL_HANDLE)
        xrDestroySession(xr_session);
    xr_session = XR_NULL_HANDLE;
    session_object.open = 0;
    session_state = XR_SESSION_STATE_UNKNOWN;
    running = 0;
    stage = FRAME_NONE;
    chains_created = 0;
    eyes_located = 0;
    predicted_seconds = 0.0;
    last_head = identity_ovr;
    last_head_status = 0;
}

void xr_shutdown()
{
    if (session_object.open)
        xr_destroy(the_session());
    if (instance != XR_NULL_HANDLE)
        xrDestroyInstance(instance);
    instance = XR_NULL_HANDLE;
    system_id = XR_NULL_SYSTEM_ID;
    get_gl_requirements = nullptr;
}

ovrResult xr_create(ovrSession *session, ovrGraphicsLuid *luid)
{
    *session = nullptr;
    if (!instance)
        return ovrError_NotInitialized;
    if (session_object.open)
        return ovrError_InvalidSession;
    failure[0] = 0;
    if (system_id == XR_NULL_SYSTEM_ID && XR_FAILED(find_system())) {
        _print_info("%s\n", failure);
        return ovrError_NoHmd;
    }
    XrGraphicsRequirementsOpenGLKHR needs;
    memset(&needs, 0, sizeof needs);
    needs.type = XR_TYPE_GRAPHICS_REQUIREMENTS_OPENGL_KHR;
    XrResult r = get_gl_requirements(instance, system_id, &needs);
    if (XR_FAILED(r)) {
        _print_info("OpenXR: xrGetOpenGLGraphicsRequirementsKHR failed (%s)\n", result_text(r).text);
        return ovrError_GraphicsDevice;
    }
    if (!gl_version_meets(needs.minApiVersionSupported)) {
        _print_info("OpenXR: the runtime needs OpenGL %u.%u, the context has %s\n",
                    (unsigned)XR_VERSION_MAJOR(needs.minApiVersionSupported),
                    (unsigned)XR_VERSION_MINOR(needs.minApiVersionSupported),
                    (const char *)glGetString(GL_VERSION));
        return ovrError_GraphicsDevice;
    }
    XrGraphicsBindingOpenGLXlibKHR binding;
    if (make_binding(&binding) < 0) {
        _print_info("%s\n", failure);
        return ovrError_GraphicsDevice;
    }
    XrSessionCreateInfo info = {XR_TYPE_SESSION_CREATE_INFO, &binding, 0, system_id};
    r = xrCreateSession(instance, &info, &xr_session);
    if (XR_FAILED(r)) {
        xr_session = XR_NULL_HANDLE;
        _print_info("OpenXR: xrCreateSession failed (%s)\n", result_text(r).text);
        return ovrError_NoHmd;
    }
    session_object.open = 1;
    session_state = XR_SESSION_STATE_IDLE;
    XrReferenceSpaceCreateInfo space = {XR_TYPE_REFERENCE_SPACE_CREATE_INFO, nullptr,
                                        XR_REFERENCE_SPACE_TYPE_LOCAL, identity_xr};
    XrResult r_local = xrCreateReferenceSpace(xr_session, &space, &local_space);
    space.referenceSpaceType = XR_REFERENCE_SPACE_TYPE_VIEW;
    XrResult r_view = xrCreateReferenceSpace(xr_session, &space, &view_space);
    if (XR_FAILED(r_local) || XR_FAILED(r_view)) {
        if (XR_FAILED(r_local))
            local_space = XR_NULL_HANDLE;
        if (XR_FAILED(r_view))
            view_space = XR_NULL_HANDLE;
        _print_info("OpenXR: no local or view space (%s)\n",
                    result_text(XR_FAILED(r_local) ? r_local : r_view).text);
        xr_destroy(the_session());
        return ovrError_NoHmd;
    }
    XrEnvironmentBlendMode modes[8];
    uint32_t count = 0;
    blend_mode = XR_ENVIRONMENT_BLEND_MODE_OPAQUE;
    if (XR_SUCCEEDED(xrEnumerateEnvironmentBlendModes(instance, system_id,
                                                      XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO, 8,
                                                      &count, modes)) && count > 0) {
        int opaque = 0;
        for (uint32_t i = 0; i < count; i++)
            opaque |= modes[i] == XR_ENVIRONMENT_BLEND_MODE_OPAQUE;
        blend_mode = opaque ? XR_ENVIRONMENT_BLEND_MODE_OPAQUE : modes[0];
    }
    create_actions();
    learn_views();
    if (quit_requested) {
        xr_destroy(the_session());
        return ovrError_NoHmd;
    }
    if (luid)
        memset(luid, 0, sizeof *luid);
    *session = the_session();
    return ovrSuccess;
}

ovrFovPort tangents(const XrFovf &f)
{
    return {tanf(f.angleUp), tanf(-f.angleDown), tanf(-f.angleLeft), tanf(f.angleRight)};
}

ovrHmdDesc xr_get_hmd_desc(ovrSession session)
{
    ovrHmdDesc desc;
    memset(&desc, 0, sizeof desc);
    if (!valid(session))
        return desc;
    snprintf(desc.ProductName, sizeof desc.ProductName, "%s", system_name);
    for (int e = 0; e < ovrEye_Count; e++) {
        desc.DefaultEyeFov[e] = tangents(view_fov[e]);
        desc.MaxEyeFov[e] = desc.DefaultEyeFov[e];
    }
    desc.Resolution = {(int)(config_views[0].recommendedImageRectWidth +
                             config_views[1].recommendedImageRectWidth),
                       (int)config_views[0].recommendedImageRectHeight};
    desc.DisplayRefreshRate = frame.predictedDisplayPeriod > 0
                                  ? (float)(1e9 / (double)frame.predictedDisplayPeriod)
                                  : 90.0f;
    return desc;
}

ovrSizei xr_get_fov_texture_size(ovrSession, ovrEyeType eye, ovrFovPort, float pixels_per_display_pixel)
{
    const XrViewConfigurationView &v = config_views[eye == ovrEye_Right ? 1 : 0];
    int w = (int)ceilf((float)v.recommendedImageRectWidth * pixels_per_display_pixel);
    int h = (int)ceilf((float)v.recommendedImageRectHeight * pixels_per_display_pixel);
    if (v.maxImageRectWidth && w > (int)v.maxImageRectWidth)
        w = (int)v.maxImageRectWidth;
    if (v.maxImageRectHeight && h > (int)v.maxImageRectHeight)
        h = (int)v.maxImageRectHeight;
    return {w < 1 ? 1 : w, h < 1 ? 1 : h};
}

ovrEyeRenderDesc xr_get_render_desc(ovrSession, ovrEyeType eye, ovrFovPort fov)
{
    ovrEyeRenderDesc desc;
    memset(&desc, 0, sizeof desc);
    int e = eye == ovrEye_Right ? 1 : 0;
    desc.Eye = eye;
    desc.Fov = fov;
    float across = fov.LeftTan + fov.RightTan, up_down = fov.UpTan + fov.DownTan;
    desc.PixelsPerTanAngleAtCenter = {
        across > 0.0f ? (float)config_views[e].recommendedImageRectWidth / across : 0.0f,
        up_down > 0.0f ? (float)config_views[e].recommendedImageRectHeight / up_down : 0.0f};
    desc.HmdToEyePose = to_ovr(eye_in_head[e]);
    return desc;
}

ovrResult xr_create_texture_swap_chain_gl(ovrSession session, const ovrTextureSwapChainDesc *desc,
                                          ovrTextureSwapChain *out)
{
    *out = nullptr;
    if (!valid(session))
        return ovrError_InvalidSession;
    if (!desc)
        return ovrError_InvalidParameter;
    GLenum format = gl_format(desc->Format);
    if (desc->Type != ovrTexture_2D || !format || desc->ArraySize != 1 || desc->MipLevels != 1 ||
        desc->Width < 1 || desc->Height < 1)
        return ovrError_InvalidParameter;
    if (!glTexImage2DMultisample || !glGenFramebuffers || !glBlitFramebuffer)
        return ovrError_Unsupported;
    int64_t formats[32];
    uint32_t count = 0;
    XrResult r = xrEnumerateSwapchainFormats(xr_session, 32, &count, formats);
    int offered = 0;
    for (uint32_t i = 0; XR_SUCCEEDED(r) && i < count; i++)
        offered |= formats[i] == (int64_t)format;
    if (!offered) {
        _print_info("OpenXR: the runtime offers no swapchain of format 0x%x\n", (unsigned)format);
        return ovrError_Unsupported;
    }
    xr_chain *c = nullptr;
    for (xr_chain &candidate : chains)
        if (!candidate.in_use) {
            c = &candidate;
            break;
        }
    if (!c)
        return ovrError_MemoryAllocationFailure;
    memset(c, 0, sizeof *c);
    c->eye = chains_created % 2;
    c->reported_index = -1;
    int wish = desc->SampleCount > 1 ? desc->SampleCount : 1;
    uint32_t offered_samples = config_views[c->eye].maxSwapchainSampleCount;
    c->direct = wish == 1 || (uint32_t)wish <= offered_samples;

    XrSwapchainCreateInfo info;
    memset(&info, 0, sizeof info);
    info.type = XR_TYPE_SWAPCHAIN_CREATE_INFO;
    info.usageFlags = XR_SWAPCHAIN_USAGE_COLOR_ATTACHMENT_BIT | XR_SWAPCHAIN_USAGE_TRANSFER_SRC_BIT |
                      XR_SWAPCHAIN_USAGE_TRANSFER_DST_BIT;
    info.format = (int64_t)format;
    info.sampleCount = c->direct ? (uint32_t)wish : 1;
    info.width = (uint32_t)desc->Width;
    info.height = (uint32_t)desc->Height;
    info.faceCount = 1;
    info.arraySize = 1;
    info.mipCount = 1;
    r = xrCreateSwapchain(xr_session, &info, &c->handle);
    if (XR_FAILED(r)) {
        _print_info("OpenXR: xrCreateSwapchain failed (%s)\n", result_text(r).text);
        note_loss(r);
        memset(c, 0, sizeof *c);
        return ovrError_GraphicsDevice;
    }
    XrSwapchainImageOpenGLKHR images[MAX_IMAGES];
    for (XrSwapchainImageOpenGLKHR &image : images) {
        memset(&image, 0, sizeof image);
        image.type = XR_TYPE_SWAPCHAIN_IMAGE_OPENGL_KHR;
    }
    r = xrEnumerateSwapchainImages(c->handle, MAX_IMAGES, &c->image_count,
                                   reinterpret_cast<XrSwapchainImageBaseHeader *>(images));
    if (XR_FAILED(r) || c->image_count < 1) {
        _print_info("OpenXR: xrEnumerateSwapchainImages failed (%s)\n", result_text(r).text);
        xrDestroySwapchain(c->handle);
        memset(c, 0, sizeof *c);
        return ovrError_GraphicsDevice;
    }
    for (uint32_t i = 0; i < c->image_count; i++)
        c->images[i] = images[i].image;
    c->image_target = info.sampleCount > 1 ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
    c->desc = *desc;
    c->desc.SampleCount = (int)info.sampleCount;
    clear_gl_errors();
    if (!c->direct) {
        GLint max_samples = 1;
        glGetIntegerv(GL_MAX_COLOR_TEXTURE_SAMPLES, &max_samples);
        int samples = wish < max_samples ? wish : max_samples;
        c->own = make_texture(samples, format, desc->Width, desc->Height, &c->own_target);
        c->desc.SampleCount = samples;
    }
    if (glGetError() != GL_NO_ERROR) {
        destroy_chain(*c);
        return ovrError_GraphicsDevice;
    }
    c->in_use = 1;
    chains_created++;
    *out = reinterpret_cast<ovrTextureSwapChain>(c);
    return ovrSuccess;
}

ovrResult xr_get_texture_swap_chain_length(ovrSession session, ovrTextureSwapChain chain, int *length)
{
    xr_chain *c = chain_of(chain);
    if (!valid(session) || !c)
        return ovrError_TextureSwapChainInvalid;
    *length = c->direct ? (int)c->image_count : 1;
    return ovrSuccess;
}

// The frame's image is taken from the runtime when the caller first asks which
// one is current; outside a shown frame it renders into a scratch texture.
ovrResult xr_get_texture_swap_chain_current_index(ovrSession session, ovrTextureSwapChain chain,
                                                  int *index)
{
    xr_chain *c = chain_of(chain);
    if (!valid(session) || !c)
        return ovrError_TextureSwapChainInvalid;
    if (stage == FRAME_BEGUN && frame.shouldRender && running && !c->ready) {
        XrResult r = XR_SUCCESS;
        if (!c->acquired) {
            XrSwapchainImageAcquireInfo acquire = xr_struct<XrSwapchainImageAcquireInfo>(XR_TYPE_SWAPCHAIN_IMAGE_ACQUIRE_INFO);
            uint32_t i = 0;
            r = xrAcquireSwapchainImage(c->handle, &acquire, &i);
            if (XR_SUCCEEDED(r) && i < c->image_count) {
                c->acquired = 1;
                c->ready = 0;
                c->acquired_index = i;
            }
        }
        if (XR_SUCCEEDED(r) && c->acquired)
            r = wait_for_image(*c);
        note_loss(r);
    }
    if (c->direct) {
        if (c->ready) {
            c->target = c->images[c->acquired_index];
            c->reported_index = (int)c->acquired_index;
        } else {
            if (!c->own)
                c->own = make_texture(c->desc.SampleCount, gl_format(c->desc.Format), c->desc.Width,
                                      c->desc.Height, &c->own_target);
            c->target = c->own;
            c->reported_index = 0;
        }
    } else {
        c->target = c->own;
        c->reported_index = 0;
    }
    *index = c->reported_index;
    return ovrSuccess;
}

ovrResult xr_get_texture_swap_chain_buffer_gl(ovrSession session, ovrTextureSwapChain chain, int index,
                                              unsigned *texture)
{
    xr_chain *c = chain_of(chain);
    if (!valid(session) || !c || index < -1 || index >= (c->direct ? (int)c->image_count : 1))
        return ovrError_InvalidParameter;
    if (c->target && (index == -1 || index == c->reported_index))
        *texture = c->target;
    else
        *texture = c->direct ? c->images[index < 0 ? 0 : index] : c->own;
    return ovrSuccess;
}

void mirror_eye(int eye, GLuint single, int width, int height)
{
    if (!mirror.in_use)
        return;
    int mw = mirror.width, mh = mirror.height;
    blit(GL_TEXTURE_2D, single, width, height, GL_TEXTURE_2D, mirror.texture, eye * mw / 2, 0,
         (eye + 1) * mw / 2, mh, GL_LINEAR);
}

ovrResult xr_commit_texture_swap_chain(ovrSession session, ovrTextureSwapChain chain)
{
    xr_chain *c = chain_of(chain);
    if (!valid(session) || !c)
        return ovrError_TextureSwapChainInvalid;
    if (c->ready) {
        saved_gl_state saved;
        int w = c->desc.Width, h = c->desc.Height;
        GLuint image = c->images[c->acquired_index];
        GLuint single = image;
        if (!c->direct) {
            blit(c->own_target, c->own, w, h, GL_TEXTURE_2D, image, 0, 0, w, h, GL_NEAREST);
        } else if (c->image_target != GL_TEXTURE_2D) {
            if (!c->resolved) {
                GLenum target;
                c->resolved = make_texture(1, gl_format(c->desc.Format), w, h, &target);
            }
            blit(c->image_target, image, w, h, GL_TEXTURE_2D, c->resolved, 0, 0, w, h, GL_NEAREST);
            single = c->resolved;
        }
        mirror_eye(c->eye, single, w, h);
        XrSwapchainImageReleaseInfo release = xr_struct<XrSwapchainImageReleaseInfo>(XR_TYPE_SWAPCHAIN_IMAGE_RELEASE_INFO);
        XrResult r = xrReleaseSwapchainImage(c->handle, &release);
        note_loss(r);
        c->acquired = c->ready = 0;
        c->released = XR_SUCCEEDED(r);
    }
    c->target = 0;
    c->reported_index = -1;
    return ovrSuccess;
}

void xr_destroy_texture_swap_chain(ovrSession session, ovrTextureSwapChain chain)
{
    xr_chain *c = chain_of(chain);
    if (valid(session) && c)
        destroy_chain(*c);
}

ovrResult xr_create_mirror_texture_with_options_gl(ovrSession session, const ovrMirrorTextureDesc *desc,
                                                   ovrMirrorTexture *out)
{
    *out = nullptr;
    if (!valid(session))
        return ovrError_InvalidSession;
    if (!desc)
        return ovrError_InvalidParameter;
    GLenum format = gl_format(desc->Format);
    if (!format || desc->Width < 1 || desc->Height < 1 || mirror.in_use)
        return ovrError_InvalidParameter;
    if (!glGenFramebuffers)
        return ovrError_Unsupported;
    clear_gl_errors();
    GLenum target;
    mirror.texture = make_texture(1, format, desc->Width, desc->Height, &target);
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &mirror.texture);
        mirror.texture = 0;
        return ovrError_GraphicsDevice;
    }
    mirror.in_use = 1;
    mirror.width = desc->Width;
    mirror.height = desc->Height;
    {
        // Black until the first frame arrives.
        saved_gl_state saved;
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw_fbo);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mirror.texture, 0);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    }
    *out = reinterpret_cast<ovrMirrorTexture>(&mirror);
    return ovrSuccess;
}

ovrResult xr_get_mirror_texture_buffer_gl(ovrSession session, ovrMirrorTexture m, unsigned *texture)
{
    if (!valid(session) || m != reinterpret_cast<ovrMirrorTexture>(&mirror) || !mirror.in_use)
        return ovrError_InvalidParameter;
    *texture = mirror.texture;
    return ovrSuccess;
}

void xr_destroy_mirror_texture(ovrSession session, ovrMirrorTexture m)
{
    if (!valid(session) || m != reinterpret_cast<ovrMirrorTexture>(&mirror) || !mirror.in_use)
        return;
    glDeleteTextures(1, &mirror.texture);
    memset(&mirror, 0, sizeof mirror);
}

// The frame's wait happens here, where the poses are read: the runtime's
// prediction of when this frame is shown is what everything is located for.
double xr_get_predicted_display_time(ovrSession session, int64_t)
{
    if (!valid(session))
        return 0.0;
    poll_events();
    if (running && stage == FRAME_NONE)
        wait_frame();
    return predicted_seconds;
}

XrTime xr_time(double seconds)
{
    return seconds == predicted_seconds ? frame.predictedDisplayTime : (XrTime)llround(seconds * 1e9);
}

ovrTrackingState xr_get_tracking_state(ovrSession session, double abs_time, ovrBool)
{
    ovrTrackingState state;
    memset(&state, 0, sizeof state);
    if (!valid(session))
        return state;
    XrTime t = xr_time(abs_time);
    if (running && t > 0) {
        sync_actions();
        XrSpaceLocation where = xr_struct<XrSpaceLocation>(XR_TYPE_SPACE_LOCATION);
        XrResult r = xrLocateSpace(view_space, local_space, t, &where);
        note_loss(r);
        if (XR_SUCCEEDED(r) && (where.locationFlags & XR_SPACE_LOCATION_ORIENTATION_VALID_BIT)) {
            last_head = to_ovr(where.pose);
            last_head_status = status_of(where.locationFlags);
        } else {
            last_head_status = 0;
        }
        XrViewLocateInfo info = {XR_TYPE_VIEW_LOCATE_INFO, nullptr,
                                 XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO, t, local_space};
        XrViewState views_state = xr_struct<XrViewState>(XR_TYPE_VIEW_STATE);
        XrView views[2] = {xr_struct<XrView>(XR_TYPE_VIEW), xr_struct<XrView>(XR_TYPE_VIEW)};
        uint32_t count = 0;
        eyes_located = XR_SUCCEEDED(xrLocateViews(xr_session, &info, &views_state, 2, &count, views)) &&
                       count == 2 &&
                       (views_state.viewStateFlags & XR_VIEW_STATE_ORIENTATION_VALID_BIT) &&
                       (views_state.viewStateFlags & XR_VIEW_STATE_POSITION_VALID_BIT);
        if (eyes_located)
            for (int e = 0; e < 2; e++)
                located_eyes[e] = to_ovr(views[e].pose);
        for (int h = 0; h < 2; h++) {
            hand_status[h] = 0;
            if (!actions_synced || grip_space[h] == XR_NULL_HANDLE || !pose_active(act_grip, hand_path[h]))
                continue;
            XrSpaceLocation hand = xr_struct<XrSpaceLocation>(XR_TYPE_SPACE_LOCATION);
            if (XR_SUCCEEDED(xrLocateSpace(grip_space[h], local_space, t, &hand))) {
                hand_pose[h] = to_ovr(hand.pose);
                hand_status[h] = status_of(hand.locationFlags);
            }
        }
    }
    state.HeadPose.ThePose = last_head;
    state.HeadPose.TimeInSeconds = abs_time;
    state.StatusFlags = last_head_status;
    for (int h = 0; h < 2; h++) {
        state.HandPoses[h].ThePose = hand_status[h] ? hand_pose[h] : identity_ovr;
        state.HandPoses[h].TimeInSeconds = abs_time;
        state.HandStatusFlags[h] = hand_status[h];
    }
    return state;
}

// The eyes as the runtime located them for this head pose, else head pose and
// offsets combined.
void xr_calc_eye_poses2(ovrPosef head, const ovrPosef hmd_to_eye_pose[ovrEye_Count],
                        ovrPosef out[ovrEye_Count])
{
    if (eyes_located && same_pose(head, last_head)) {
        out[0] = located_eyes[0];
        out[1] = located_eyes[1];
        return;
    }
    eye_poses_from_head(head, hmd_to_eye_pose, out);
}

ovrResult xr_get_input_state(ovrSession session, ovrControllerType, ovrInputState *state)
{
    if (!valid(session) || !state)
        return ovrError_InvalidSession;
    if (action_set == XR_NULL_HANDLE || !running)
        return ovrError_NoInput;
    sync_actions();
    if (!actions_synced)
        return ovrError_NoInput;
    memset(state, 0, sizeof *state);
    int any = 0;
    const struct {
        XrAction action;
        uint32_t bit;
    } buttons[] = {{act_a, ovrButton_A}, {act_b, ovrButton_B}, {act_x, ovrButton_X},
                   {act_y, ovrButton_Y}, {act_menu, ovrButton_Enter}};
    for (const auto &b : buttons)
        if (read_bool(b.action, XR_NULL_PATH, &any))
            state->Buttons |= b.bit;
    if (read_bool(act_stick_click, hand_path[0], &any))
        state->Buttons |= ovrButton_LThumb;
    if (read_bool(act_stick_click, hand_path[1], &any))
        state->Buttons |= ovrButton_RThumb;
    for (int h = 0; h < 2; h++) {
        float trigger = read_float(act_trigger, hand_path[h], &any);
        state->IndexTrigger[h] = state->IndexTriggerNoDeadzone[h] = trigger;
        ovrVector2f stick = read_vector(act_stick, hand_path[h], &any);
        state->Thumbstick[h] = state->ThumbstickNoDeadzone[h] = stick;
    }
    if (!any)
        return ovrError_NoInput;
    state->ControllerType = ovrControllerType_Touch;
    state->TimeInSeconds = predicted_seconds;
    return ovrSuccess;
}

ovrResult xr_wait_to_begin_frame(ovrSession session, int64_t)
{
    if (!valid(session))
        return ovrError_InvalidSession;
    poll_events();
    if (stage == FRAME_BEGUN) {
        // The last frame never ended: close it empty before the next one.
        release_images();
        end_frame_with(nullptr);
    }
    if (!running) {
        // Nothing of ours is shown: the loop goes on at a gentle pace.
        std::this_thread::sleep_for(idle_pause);
        return ovrSuccess;
    }
    if (stage == FRAME_NONE && XR_FAILED(wait_frame()))
        return quit_requested ? ovrError_InvalidSession : ovrError_Timeout;
    return ovrSuccess;
}

ovrResult xr_begin_frame(ovrSession session, int64_t)
{
    if (!valid(session))
        return ovrError_InvalidSession;
    if (!running || stage != FRAME_WAITED)
        return ovrSuccess;
    XrFrameBeginInfo info = xr_struct<XrFrameBeginInfo>(XR_TYPE_FRAME_BEGIN_INFO);
    XrResult r = xrBeginFrame(xr_session, &info);
    if (XR_FAILED(r)) {
        note_loss(r);
        stage = FRAME_NONE;
        return ovrError_InvalidParameter;
    }
    stage = FRAME_BEGUN;
    return ovrSuccess;
}

ovrResult xr_end_frame(ovrSession session, int64_t, const ovrViewScaleDesc *,
                       ovrLayerHeader const *const *layers, unsigned layer_count)
{
    if (!valid(session))
        return ovrError_InvalidSession;
    if (layer_count && !layers)
        return ovrError_InvalidParameter;
    if (stage != FRAME_BEGUN)
        return ovrSuccess;
    release_images();
    const ovrLayerEyeFov *eyes = nullptr;
    for (unsigned i = 0; i < layer_count && !eyes; i++)
        if (layers[i] && layers[i]->Type == ovrLayerType_EyeFov)
            eyes = reinterpret_cast<const ovrLayerEyeFov *>(layers[i]);
    XrCompositionLayerProjectionView views[2];
    int complete = eyes != nullptr && frame.shouldRender;
    for (int e = 0; complete && e < 2; e++) {
        xr_chain *c = chain_of(eyes->ColorTexture[e]);
        const ovrRecti &vp = eyes->Viewport[e];
        if (!c || !c->released || vp.Size.w < 1 || vp.Size.h < 1 || vp.Pos.x < 0 || vp.Pos.y < 0 ||
            vp.Pos.x + vp.Size.w > c->desc.Width || vp.Pos.y + vp.Size.h > c->desc.Height) {
            complete = 0;
            break;
        }
        c->eye = e;
        const ovrFovPort &f = eyes->Fov[e];
        memset(&views[e], 0, sizeof views[e]);
        views[e].type = XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW;
        views[e].pose = to_xr(eyes->RenderPose[e]);
        // The eye images hold their top row first (a top-left origin), the
        // other way round from OpenGL's: a field of view with down above up
        // says the picture is stored upside down.
        views[e].fov.angleLeft = -atanf(f.LeftTan);
        views[e].fov.angleRight = atanf(f.RightTan);
        views[e].fov.angleUp = -atanf(f.DownTan);
        views[e].fov.angleDown = atanf(f.UpTan);
        if (eyes->Header.Flags & ovrLayerFlag_TextureOriginAtBottomLeft) {
            views[e].fov.angleUp = atanf(f.UpTan);
            views[e].fov.angleDown = -atanf(f.DownTan);
        }
        views[e].subImage.swapchain = c->handle;
        views[e].subImage.imageRect = {{vp.Pos.x, vp.Pos.y}, {vp.Size.w, vp.Size.h}};
        views[e].subImage.imageArrayIndex = 0;
    }
    XrCompositionLayerProjection projection;
    memset(&projection, 0, sizeof projection);
    projection.type = XR_TYPE_COMPOSITION_LAYER_PROJECTION;
    projection.space = local_space;
    projection.viewCount = 2;
    projection.views = views;
    XrResult r = end_frame_with(complete ? reinterpret_cast<const XrCompositionLayerBaseHeader *>(&projection)
                                         : nullptr);
    if (XR_FAILED(r))
        return quit_requested ? ovrError_InvalidSession : ovrError_InvalidParameter;
    return ovrSuccess;
}

} // namespace

const hmd_backend hmd_openxr_backend = {
    "OpenXR",
    xr_initialize,
    xr_shutdown,
    xr_create,
    xr_destroy,
    xr_get_hmd_desc,
    xr_get_fov_texture_size,
    xr_get_render_desc,
    xr_create_texture_swap_chain_gl,
    xr_get_texture_swap_chain_length,
    xr_get_texture_swap_chain_current_index,
    xr_get_texture_swap_chain_buffer_gl,
    xr_commit_texture_swap_chain,
    xr_destroy_texture_swap_chain,
    xr_create_mirror_texture_with_options_gl,
    xr_get_mirror_texture_buffer_gl,
    xr_destroy_mirror_texture,
    xr_get_predicted_display_time,
    xr_get_tracking_state,
    xr_calc_eye_poses2,
    xr_get_input_state,
    xr_wait_to_begin_frame,
    xr_begin_frame,
    xr_end_frame,
};

void hmd_openxr_set_probing(int on) { probing = on; }
const char *hmd_openxr_failure() { return failure; }
int hmd_openxr_session_state() { return (int)session_state; }
int hmd_openxr_running() { return running; }
int hmd_openxr_quit_requested() { return quit_requested; }
long hmd_openxr_frames_submitted() { return frames_submitted; }

int hmd_openxr_renders_direct(int eye)
{
    for (const xr_chain &c : chains)
        if (c.in_use && c.eye == eye)
            return c.direct;
    return -1;
}
