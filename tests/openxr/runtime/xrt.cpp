// A small OpenXR runtime for the tests: one scripted headset with two hand
// controllers and OpenGL swapchains, strict about the order of the calls it
// implements, reporting what the application submitted.
#include "xrt_control.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>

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
#include <deque>
#include <map>
#include <string>
#include <thread>
#include <vector>

// Implements OpenXR entry points over one global state, rt, which scripting functions and the
// application's calls both change. The loader gets the lookup function by negotiation and finds
// the other entry points by name in the entries table. A session then runs on queued events: a
// state takes effect when the application polls it, and begin, end and render decisions test that
// polled state. Frames go wait, begin, acquire/wait/release of swapchain images, end. Ending a
// frame checks its layers, reads their images back through OpenGL and fills the statistics and
// pixel buffers that the exported xrt_ readers hand to the test. Calls out of order are counted
// and printed as protocol errors.
#define XRT_EXPORT extern "C" __attribute__((visibility("default")))

// XR_EXT_local_floor's space type, where the headers predate the extension.
#ifdef XR_EXT_local_floor
const XrReferenceSpaceType xrt_space_local_floor = XR_REFERENCE_SPACE_TYPE_LOCAL_FLOOR_EXT;
#else
// Older headers have no enumerator for this value, so the number is cast into the enum; the rest
// of the code can then compare and switch on one constant with either set of headers.
const XrReferenceSpaceType xrt_space_local_floor = (XrReferenceSpaceType)1000426000;
#endif

// The loader's side of the runtime negotiation (the loader interface, version 1).
enum xrt_loader_struct {
    XRT_LOADER_STRUCT_LOADER_INFO = 1,
    XRT_LOADER_STRUCT_RUNTIME_REQUEST = 3,
};

// The loader fills this struct and the runtime reads it by offset, so the field order and types
// are a binary interface and must not be rearranged.
struct xrt_negotiate_loader_info {
    int struct_type;
    uint32_t struct_version;
    size_t struct_size;
    uint32_t min_interface_version, max_interface_version;
    XrVersion min_api_version, max_api_version;
};

// The loader sets the first three fields; the runtime answers in the last three. The layout is
// shared with the loader just like the one above.
struct xrt_negotiate_runtime_request {
    int struct_type;
    uint32_t struct_version;
    size_t struct_size;
    uint32_t runtime_interface_version;
    XrVersion runtime_api_version;
    PFN_xrGetInstanceProcAddr get_instance_proc_addr;
};

namespace {

// A monotonic clock: frame pacing and event times keep moving forward even if the system's wall
// clock is adjusted.
typedef std::chrono::steady_clock clock_type;

// Spaces, actions and swapchains live in fixed arrays, and a handle is the address of its slot. A
// growing container in their place would move the slots and break handles already given out.
enum { MAX_SPACES = 16, MAX_ACTIONS = 32, MAX_SWAPCHAINS = 16, IMAGES = 3 };

struct quat {
    float x, y, z, w;
};
struct vec3 {
    float x, y, z;
};
struct pose {
    quat q;
    vec3 p;
};

// Poses are converted at the edge of the API; the arithmetic in between uses the local types.
pose make_pose(const XrPosef &x)
{
    return {{x.orientation.x, x.orientation.y, x.orientation.z, x.orientation.w},
            {x.position.x, x.position.y, x.position.z}};
}
XrPosef to_xr(const pose &p)
{
    XrPosef x;
    x.orientation = {p.q.x, p.q.y, p.q.z, p.q.w};
    x.position = {p.p.x, p.p.y, p.p.z};
    return x;
}
// Hamilton product: the result rotates by b first and then by a, so the order of the arguments
// matters.
quat mul(quat a, quat b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
// For a unit quaternion the conjugate is the inverse rotation. Neither this function nor its
// callers normalise, so a scripted orientation has to have length one.
quat conj(quat a) { return {-a.x, -a.y, -a.z, a.w}; }
// Computes q v q*, with v as a quaternion whose w is zero. With q a quarter turn about Y, (0, 0,
// -1) becomes (-1, 0, 0).
vec3 rotate(quat q, vec3 v)
{
    quat r = mul(mul(q, {v.x, v.y, v.z, 0.0f}), conj(q));
    return {r.x, r.y, r.z};
}
// Takes b, given in a's frame, into the frame a is given in: b's position is turned by a and then
// moved by a's position. With a at (0, 1.6, 0) unturned and b at (0.032, 0, 0), the result lies at
// (0.032, 1.6, 0).
pose compose(const pose &a, const pose &b)
{
    vec3 t = rotate(a.q, b.p);
    return {mul(a.q, b.q), {a.p.x + t.x, a.p.y + t.y, a.p.z + t.z}};
}
// Since p' = q p + t, the way back is q* p' - q* t, which is why the position is rotated by the
// conjugate before its sign changes. compose(inverse(base), x) therefore expresses x relative to
// base.
pose inverse(const pose &a)
{
    quat c = conj(a.q);
    vec3 t = rotate(c, a.p);
    return {c, {-t.x, -t.y, -t.z}};
}
const pose identity = {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}};

// The OpenGL entry points beyond 1.1, from the application's context.
struct gl_calls {
    PFNGLTEXIMAGE2DMULTISAMPLEPROC tex_image_2d_multisample;
    PFNGLGENFRAMEBUFFERSPROC gen_framebuffers;
    PFNGLDELETEFRAMEBUFFERSPROC delete_framebuffers;
    PFNGLBINDFRAMEBUFFERPROC bind_framebuffer;
    PFNGLFRAMEBUFFERTEXTURE2DPROC framebuffer_texture_2d;
    PFNGLBLITFRAMEBUFFERPROC blit_framebuffer;
} gl;

template <typename T> void load(T *fn, const char *name)
{
    *fn = reinterpret_cast<T>(glXGetProcAddressARB(reinterpret_cast<const GLubyte *>(name)));
}

// create_session calls this once its checks have passed, so these pointers are null until a first
// session exists. Swapchain creation and read-back both depend on them.
void load_gl()
{
    load(&gl.tex_image_2d_multisample, "glTexImage2DMultisample");
    load(&gl.gen_framebuffers, "glGenFramebuffers");
    load(&gl.delete_framebuffers, "glDeleteFramebuffers");
    load(&gl.bind_framebuffer, "glBindFramebuffer");
    load(&gl.framebuffer_texture_2d, "glFramebufferTexture2D");
    load(&gl.blit_framebuffer, "glBlitFramebuffer");
}

// Decides which tracked pose an offset is applied to in world_pose: none, the head, or one hand.
enum space_kind { SPACE_LOCAL, SPACE_VIEW, SPACE_ACTION };

// A slot of the space pool. hand is -1 for a reference space and indexes rt.hand for an action
// space, where 0 is left.
struct space_object {
    int alive;
    space_kind kind;
    int hand;
    pose offset;
    int action;               // of an action space: the action's index
    // new_space first puts VIEW here for any kind; create_reference_space then stores the real
    // type, which end_frame reports as the projection's space.
    XrReferenceSpaceType ref; // of a reference space
};
// While attached is set, creating actions and suggesting bindings are refused. Destroying the
// session clears it again and leaves the set and its actions in place.
struct action_set_object {
    int alive;
    int attached;
};
struct action_object {
    int alive;
    // Fixes which state getter accepts the action and which binding paths suggest_bindings lets
    // through.
    XrActionType type;
    std::string name;
    std::vector<XrPath> subactions;
    // The synced state per hand (0 left, 1 right): active, x, y.
    int active[2];
    // First index the hand, second the axis: x is the value of a boolean or float action, and y
    // stays zero for those.
    float value[2][2];
};
// Goes through acquired, waited, released in that order, one image at a time. Layers are read from
// released_index, so an image becomes visible to end_frame at its release and not before.
struct swapchain_object {
    int alive;
    int width, height, samples;
    int64_t format;
    GLuint textures[IMAGES];
    // Index the next acquire hands out; it cycles 0, 1, 2, 0 with three images.
    uint32_t next;
    int acquired, waited; // image acquired, and waited for
    uint32_t acquired_index;
    int released_index; // last released, -1 none
    // Cleared when a frame begins and set by a release. A projection layer needs it set; a quad
    // can do without.
    int released_in_frame;
};

// Everything the runtime knows: its settings, scripted state and objects.
struct runtime_state {
    uint32_t failures;
    // This many of the next image waits report a timeout, one counted off per wait.
    int image_timeouts;
    int view_width = 320, view_height = 360, max_samples = 1;
    float refresh = 60.0f;
    XrFovf fov[2];
    float ipd = 0.064f;
    pose head;
    pose hand[2];
    int hand_tracked[2];
    std::string profile = "/interaction_profiles/oculus/touch_controller";
    // Full component path to its (x, y) value, such as "/user/hand/left/input/trigger/value" to
    // (0.7, 0). The application sees a change at its next sync, not at once.
    std::map<std::string, std::pair<float, float>> inputs;
    uint32_t extensions; // XRT_EXT_* listed
    // Fixed when the instance is created. Changing the listed extensions afterwards leaves it
    // alone, and the entry points test this mask rather than the listed one.
    uint32_t enabled;    // XRT_EXT_* the instance enabled
    int virtual_time;    // frames follow each other without waiting
    int skip_periods;    // the next frame's display time skips this many periods
    // The quaternion is a turn of 2 * asin(0.1305262) = 15 degrees about negative X, which tips
    // the forward direction, -Z, downwards; the origin moves 5 cm forward.
    pose aim = {{-0.1305262f, 0.0f, 0.0f, 0.9914449f}, {0.0f, 0.0f, -0.05f}}; // aim in the grip's frame
    int syncs_in_frame;
    int hide_frames; // shouldRender false while this is set
    int stage;       // a STAGE space is offered (the local space's floor frame)
    std::vector<xrt_pulse> pulses;
    long gone_after_frames; // VANTOR_XRT_SCRIPT=gone-after-frames=N, for whole programs

    int instance_alive;
    int instance_lost;
    int requirements_queried;
    int session_alive;
    int session_lost;
    // The state the application has polled, which trails the queued one. Calls that depend on the
    // state test this, so an application that does not poll cannot begin its session.
    XrSessionState state;
    int running;
    // Makes end_session follow IDLE with EXITING. Without it the session rests in IDLE and can be
    // resumed.
    int exit_requested;
    int shown; // VISIBLE or FOCUSED
    int focused;
    GLXContext context;
    // Oldest first. The whole buffer is stored, so each event keeps its own copy of its data.
    std::deque<XrEventDataBuffer> events;

    space_object spaces[MAX_SPACES];
    action_set_object action_set;
    action_object actions[MAX_ACTIONS];
    swapchain_object swapchains[MAX_SWAPCHAINS];
    // An XrPath is the index here plus one, which keeps 0 free for XR_NULL_PATH.
    std::vector<std::string> paths;
    // Suggested bindings: profile -> (action index, input path).
    std::map<std::string, std::vector<std::pair<int, std::string>>> bindings;

    // frame_waited is a wait still without its begin, frame_begun a begin still without its end.
    // They are separate flags because the next frame may be waited for while the current one is
    // open.
    int frame_waited, frame_begun;
    clock_type::time_point last_shown;
    // Zero until the session's first wait. That wait counts its display time from now, later ones
    // from last_shown.
    int slot_started;
    // Display time given by the latest wait, which end_frame must be handed back unchanged.
    XrTime predicted;
    std::vector<uint8_t> eye_image[2];
    std::vector<uint8_t> quad_image;
    std::vector<float> depth_image[2];
    int depth_width[2], depth_height[2];

    xrt_stats stats;
};

// Handlers and the xrt_ functions use this object without a lock, so calls into the runtime must
// not overlap between threads.
runtime_state rt;

// There is at most one instance and one session, so two fixed addresses serve as handles and the
// alive flags tell whether they are valid. A session created later has the same handle as the one
// before.
int the_instance, the_session; // their addresses are the handles

XrInstance instance_handle() { return reinterpret_cast<XrInstance>(&the_instance); }
XrSession session_handle() { return reinterpret_cast<XrSession>(&the_session); }

// Keeps the text of the latest error, counts it and prints it to stderr. It does not stop the
// caller, which chooses its own result code.
void protocol_error(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(rt.stats.last_protocol_error, sizeof rt.stats.last_protocol_error, format, args);
    va_end(args);
    rt.stats.protocol_errors++;
    fprintf(stderr, "test runtime: %s\n", rt.stats.last_protocol_error);
}

// An unknown or dead handle is reported before a loss. poll_event and destroy_instance test the
// handle themselves instead, because they still have to work after the instance is lost.
XrResult check_instance(XrInstance i)
{
    if (i != instance_handle() || !rt.instance_alive)
        return XR_ERROR_HANDLE_INVALID;
    return rt.instance_lost ? XR_ERROR_INSTANCE_LOST : XR_SUCCESS;
}

// A lost instance takes precedence over a lost session, as it takes the session with it.
XrResult check_session(XrSession s)
{
    if (s != session_handle() || !rt.session_alive)
        return XR_ERROR_HANDLE_INVALID;
    if (rt.instance_lost)
        return XR_ERROR_INSTANCE_LOST;
    return rt.session_lost ? XR_ERROR_SESSION_LOST : XR_SUCCESS;
}

// Counted from the same clock and epoch as the predicted display times, so event times and frame
// times can be compared.
XrTime now_ns()
{
    return (XrTime)std::chrono::duration_cast<std::chrono::nanoseconds>(clock_type::now().time_since_epoch())
        .count();
}

// Appends the event and leaves rt.state alone; poll_event moves the state when the application
// takes the event. Several states can be queued in a row and are then passed through one poll at a
// time.
void queue_state(XrSessionState state)
{
    XrEventDataBuffer buffer;
    // Zeroing the whole buffer also sets the event's next pointer to null, so the application does
    // not follow a chain that is not there.
    memset(&buffer, 0, sizeof buffer);
    XrEventDataSessionStateChanged *e = reinterpret_cast<XrEventDataSessionStateChanged *>(&buffer);
    e->type = XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED;
    e->session = session_handle();
    e->state = state;
    e->time = now_ns();
    rt.events.push_back(buffer);
}

// Runs when the library loads and again from xrt_reset. It covers scripted settings and leaves
// live objects, the event queue and the enabled extensions of an existing instance alone.
void default_settings()
{
    rt.failures = 0;
    rt.image_timeouts = 0;
    rt.view_width = 320;
    rt.view_height = 360;
    rt.max_samples = 1;
    rt.refresh = 60.0f;
    // Left, right, up, down in radians. The second eye mirrors the first horizontally: 0.90
    // outward and 0.75 inward for both.
    rt.fov[0] = {-0.90f, 0.75f, 0.80f, -0.95f};
    rt.fov[1] = {-0.75f, 0.90f, 0.80f, -0.95f};
    rt.ipd = 0.064f;
    // Looking along -Z from 1.6 m above the local space's origin.
    rt.head = {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 1.6f, 0.0f}};
    for (int h = 0; h < 2; h++) {
        rt.hand[h] = identity;
        rt.hand_tracked[h] = 0;
    }
    rt.profile = "/interaction_profiles/oculus/touch_controller";
    rt.inputs.clear();
    rt.extensions = 0;
    rt.virtual_time = 0;
    rt.skip_periods = 0;
    rt.hide_frames = 0;
    rt.stage = 0;
    rt.pulses.clear();
}

// The optional extensions the runtime can list, by XRT_EXT_* bit.
const struct {
    uint32_t bit;
    const char *name;
} extension_names[] = {
    {XRT_EXT_REFRESH_RATE, "XR_FB_display_refresh_rate"},
    {XRT_EXT_DEPTH, "XR_KHR_composition_layer_depth"},
    {XRT_EXT_HP, "XR_EXT_hp_mixed_reality_controller"},
    {XRT_EXT_COSMOS, "XR_HTC_vive_cosmos_controller_interaction"},
    {XRT_EXT_FOCUS3, "XR_HTC_vive_focus3_controller_interaction"},
    {XRT_EXT_PICO4, "XR_BD_controller_interaction"},
    {XRT_EXT_TOUCH_PRO, "XR_FB_touch_controller_pro"},
    {XRT_EXT_TOUCH_PLUS, "XR_META_touch_controller_plus"},
    {XRT_EXT_LOCAL_FLOOR, "XR_EXT_local_floor"},
};

// ---- paths ----

XrPath intern(const std::string &s)
{
    for (size_t i = 0; i < rt.paths.size(); i++)
        if (rt.paths[i] == s)
            return (XrPath)(i + 1);
    rt.paths.push_back(s);
    return (XrPath)rt.paths.size();
}

// Null for XR_NULL_PATH and numbers not handed out. The pointer leads into the vector, so it must
// not be kept across a call that may intern a new path.
const std::string *path_text(XrPath p) { return p >= 1 && p <= rt.paths.size() ? &rt.paths[p - 1] : nullptr; }

// Matches the whole path, so "/user/hand/left/input/x/click" gives -1 here just as an unknown path
// does.
int hand_of(XrPath p)
{
    const std::string *s = path_text(p);
    if (!s)
        return -1;
    if (*s == "/user/hand/left")
        return 0;
    if (*s == "/user/hand/right")
        return 1;
    return -1;
}

// ---- instance ----

XrResult XRAPI_CALL enumerate_instance_extensions(const char *layer, uint32_t capacity, uint32_t *count,
                                                  XrExtensionProperties *props)
{
    if (layer && *layer)
        return XR_ERROR_API_LAYER_NOT_PRESENT;
    std::vector<const char *> names;
    // Leaving OpenGL out of the list is how a test plays a runtime that cannot serve this
    // application; create_instance then refuses the extension too.
    if (!(rt.failures & XRT_NO_OPENGL))
        names.push_back(XR_KHR_OPENGL_ENABLE_EXTENSION_NAME);
    for (const auto &e : extension_names)
        if (rt.extensions & e.bit)
            names.push_back(e.name);
    *count = (uint32_t)names.size();
    // The count is already written, so a first call with capacity 0 learns the size. The other
    // enumerations follow the same two-call pattern and also leave the needed count behind when
    // the buffer is too small.
    if (capacity == 0 || *count == 0)
        return XR_SUCCESS;
    if (capacity < *count)
        return XR_ERROR_SIZE_INSUFFICIENT;
    for (size_t i = 0; i < names.size(); i++) {
        snprintf(props[i].extensionName, sizeof props[i].extensionName, "%s", names[i]);
        props[i].extensionVersion = 1;
    }
    return XR_SUCCESS;
}

XrResult XRAPI_CALL enumerate_api_layers(uint32_t, uint32_t *count, XrApiLayerProperties *)
{
    *count = 0;
    return XR_SUCCESS;
}

XrResult XRAPI_CALL create_instance(const XrInstanceCreateInfo *info, XrInstance *instance)
{
    if (!info || info->type != XR_TYPE_INSTANCE_CREATE_INFO || !instance)
        return XR_ERROR_VALIDATION_FAILURE;
    // Scripted failures come after the argument checks, so a malformed call still gets its own
    // error.
    if (rt.failures & XRT_FAIL_CREATE_INSTANCE)
        return XR_ERROR_RUNTIME_FAILURE;
    if (rt.instance_alive)
        return XR_ERROR_LIMIT_REACHED;
    if (XR_VERSION_MAJOR(info->applicationInfo.apiVersion) != 1)
        return XR_ERROR_API_VERSION_UNSUPPORTED;
    uint32_t enabled = 0;
    for (uint32_t i = 0; i < info->enabledExtensionCount; i++) {
        const char *name = info->enabledExtensionNames[i];
        uint32_t bit = 0;
        // The bit must also be in the listed set. A known but unlisted extension leaves bit at 0
        // and falls through to the refusal below, unless it is the OpenGL one.
        for (const auto &e : extension_names)
            if (!strcmp(name, e.name) && (rt.extensions & e.bit))
                bit = e.bit;
        if (bit) {
            enabled |= bit;
            continue;
        }
        if (strcmp(name, XR_KHR_OPENGL_ENABLE_EXTENSION_NAME) != 0 || (rt.failures & XRT_NO_OPENGL))
            return XR_ERROR_EXTENSION_NOT_PRESENT;
    }
    rt.enabled = enabled;
    rt.stats.extensions_enabled = enabled;
    rt.instance_alive = 1;
    rt.instance_lost = 0;
    rt.stats.instances_created++;
    // The requirements must be asked for again with each instance before a session can be created.
    rt.requirements_queried = 0;
    // Path numbers belong to one instance: after this an XrPath from an earlier instance is
    // invalid or names another text. The bindings go with them.
    rt.paths.clear();
    rt.bindings.clear();
    rt.stats.instances_alive = 1;
    *instance = instance_handle();
    return XR_SUCCESS;
}

XrResult XRAPI_CALL destroy_session(XrSession session);

// Does not go through check_instance, so a lost instance can still be destroyed. The session goes
// first, while the instance still counts as alive, then the actions, the set and the unread
// events.
XrResult XRAPI_CALL destroy_instance(XrInstance instance)
{
    if (instance != instance_handle() || !rt.instance_alive)
        return XR_ERROR_HANDLE_INVALID;
    if (rt.session_alive)
        destroy_session(session_handle());
    for (action_object &a : rt.actions)
        a = action_object();
    rt.action_set = action_set_object();
    rt.stats.action_sets_alive = 0;
    rt.instance_alive = 0;
    rt.instance_lost = 0;
    rt.stats.instances_alive = 0;
    rt.events.clear();
    return XR_SUCCESS;
}

XrResult XRAPI_CALL get_instance_properties(XrInstance instance, XrInstanceProperties *props)
{
    XrResult r = check_instance(instance);
    if (XR_FAILED(r))
        return r;
    props->runtimeVersion = XR_MAKE_VERSION(1, 0, 0);
    snprintf(props->runtimeName, sizeof props->runtimeName, "vantor-vr test runtime");
    return XR_SUCCESS;
}

// Works on a lost instance or session as well, since the loss itself is announced by an event that
// has to be fetched here.
XrResult XRAPI_CALL poll_event(XrInstance instance, XrEventDataBuffer *buffer)
{
    if (instance != instance_handle() || !rt.instance_alive)
        return XR_ERROR_HANDLE_INVALID;
    if (rt.events.empty())
        return XR_EVENT_UNAVAILABLE;
    XrEventDataBuffer e = rt.events.front();
    rt.events.pop_front();
    // The one place where the session state moves on after the session is created. With IDLE and
    // READY queued, xrBeginSession is refused until the second poll.
    if (e.type == XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED)
        rt.state = reinterpret_cast<XrEventDataSessionStateChanged *>(&e)->state;
    *buffer = e;
    return XR_SUCCESS;
}

XrResult XRAPI_CALL result_to_string(XrInstance, XrResult value, char buffer[XR_MAX_RESULT_STRING_SIZE])
{
    snprintf(buffer, XR_MAX_RESULT_STRING_SIZE, "XR_RESULT_%d", (int)value);
    return XR_SUCCESS;
}

XrResult XRAPI_CALL structure_type_to_string(XrInstance, XrStructureType value,
                                             char buffer[XR_MAX_STRUCTURE_NAME_SIZE])
{
    snprintf(buffer, XR_MAX_STRUCTURE_NAME_SIZE, "XR_TYPE_%d", (int)value);
    return XR_SUCCESS;
}

XrResult XRAPI_CALL string_to_path(XrInstance instance, const char *text, XrPath *path)
{
    XrResult r = check_instance(instance);
    if (XR_FAILED(r))
        return r;
    // A path starts with a slash and holds no space; the space matters here because listed_in uses
    // it as a separator. Other characters are not checked.
    if (!text || text[0] != '/' || strchr(text, ' '))
        return XR_ERROR_PATH_FORMAT_INVALID;
    *path = intern(text);
    return XR_SUCCESS;
}

XrResult XRAPI_CALL path_to_string(XrInstance instance, XrPath path, uint32_t capacity, uint32_t *count,
                                   char *buffer)
{
    XrResult r = check_instance(instance);
    if (XR_FAILED(r))
        return r;
    const std::string *s = path_text(path);
    if (!s)
        return XR_ERROR_PATH_INVALID;
    *count = (uint32_t)s->size() + 1;
    if (capacity == 0)
        return XR_SUCCESS;
    // The count includes the terminating zero: "/user/hand/left" has 15 characters and needs a
    // capacity of 16.
    if (capacity < *count)
        return XR_ERROR_SIZE_INSUFFICIENT;
    memcpy(buffer, s->c_str(), *count);
    return XR_SUCCESS;
}

// ---- system ----

const XrSystemId the_system = 1;

XrResult XRAPI_CALL get_system(XrInstance instance, const XrSystemGetInfo *info, XrSystemId *system)
{
    XrResult r = check_instance(instance);
    if (XR_FAILED(r))
        return r;
    if (!info || info->type != XR_TYPE_SYSTEM_GET_INFO)
        return XR_ERROR_VALIDATION_FAILURE;
    if (info->formFactor != XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY)
        return XR_ERROR_FORM_FACTOR_UNSUPPORTED;
    // FORM_FACTOR_UNAVAILABLE plays a headset that is supported but not there at the moment,
    // unlike the UNSUPPORTED answer for other form factors.
    if (rt.failures & XRT_FAIL_GET_SYSTEM)
        return XR_ERROR_FORM_FACTOR_UNAVAILABLE;
    *system = the_system;
    return XR_SUCCESS;
}

XrResult XRAPI_CALL get_system_properties(XrInstance instance, XrSystemId system, XrSystemProperties *props)
{
    XrResult r = check_instance(instance);
    if (XR_FAILED(r))
        return r;
    if (system != the_system)
        return XR_ERROR_SYSTEM_INVALID;
    props->systemId = system;
    props->vendorId = 0;
    snprintf(props->systemName, sizeof props->systemName, "Scripted test headset");
    // create_swapchain enforces the same 4096 limit, and end_frame the same 16 layers; change them
    // together.
    props->graphicsProperties.maxSwapchainImageWidth = 4096;
    props->graphicsProperties.maxSwapchainImageHeight = 4096;
    props->graphicsProperties.maxLayerCount = 16;
    props->trackingProperties.orientationTracking = XR_TRUE;
    props->trackingProperties.positionTracking = XR_TRUE;
    return XR_SUCCESS;
}

XrResult XRAPI_CALL enumerate_view_configuration_views(XrInstance instance, XrSystemId system,
                                                       XrViewConfigurationType type, uint32_t capacity,
                                                       uint32_t *count, XrViewConfigurationView *views)
{
    XrResult r = check_instance(instance);
    if (XR_FAILED(r))
        return r;
    if (system != the_system)
        return XR_ERROR_SYSTEM_INVALID;
    if (type != XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO)
        return XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED;
    *count = 2;
    if (capacity == 0)
        return XR_SUCCESS;
    if (capacity < 2)
        return XR_ERROR_SIZE_INSUFFICIENT;
    for (int e = 0; e < 2; e++) {
        // The caller has to set the type of each element before the call, and this is checked
        // rather than filled in.
        if (views[e].type != XR_TYPE_VIEW_CONFIGURATION_VIEW)
            return XR_ERROR_VALIDATION_FAILURE;
        views[e].recommendedImageRectWidth = (uint32_t)rt.view_width;
        // The maximum is twice the recommended size: 640 x 720 with the default 320 x 360.
        views[e].maxImageRectWidth = (uint32_t)rt.view_width * 2;
        views[e].recommendedImageRectHeight = (uint32_t)rt.view_height;
        views[e].maxImageRectHeight = (uint32_t)rt.view_height * 2;
        views[e].recommendedSwapchainSampleCount = 1;
        views[e].maxSwapchainSampleCount = (uint32_t)rt.max_samples;
    }
    return XR_SUCCESS;
}

XrResult XRAPI_CALL enumerate_blend_modes(XrInstance instance, XrSystemId system, XrViewConfigurationType,
                                          uint32_t capacity, uint32_t *count, XrEnvironmentBlendMode *modes)
{
    XrResult r = check_instance(instance);
    if (XR_FAILED(r))
        return r;
    if (system != the_system)
        return XR_ERROR_SYSTEM_INVALID;
    *count = 1;
    if (capacity == 0)
        return XR_SUCCESS;
    modes[0] = XR_ENVIRONMENT_BLEND_MODE_OPAQUE;
    return XR_SUCCESS;
}

XrResult XRAPI_CALL get_gl_requirements(XrInstance instance, XrSystemId system,
                                        XrGraphicsRequirementsOpenGLKHR *needs)
{
    XrResult r = check_instance(instance);
    if (XR_FAILED(r))
        return r;
    if (system != the_system)
        return XR_ERROR_SYSTEM_INVALID;
    if (!needs || needs->type != XR_TYPE_GRAPHICS_REQUIREMENTS_OPENGL_KHR)
        return XR_ERROR_VALIDATION_FAILURE;
    needs->minApiVersionSupported = XR_MAKE_VERSION(3, 0, 0);
    needs->maxApiVersionSupported = XR_MAKE_VERSION(4, 6, 0);
    // create_session refuses to run until this has been set for the current instance.
    rt.requirements_queried = 1;
    return XR_SUCCESS;
}

// ---- session ----

XrResult XRAPI_CALL create_session(XrInstance instance, const XrSessionCreateInfo *info, XrSession *session)
{
    XrResult r = check_instance(instance);
    if (XR_FAILED(r))
        return r;
    if (!info || info->type != XR_TYPE_SESSION_CREATE_INFO || info->systemId != the_system)
        return XR_ERROR_VALIDATION_FAILURE;
    if (!rt.requirements_queried) {
        protocol_error("xrCreateSession before xrGetOpenGLGraphicsRequirementsKHR");
        return XR_ERROR_GRAPHICS_REQUIREMENTS_CALL_MISSING;
    }
    rt.stats.requirements_queried = 1;
    const XrGraphicsBindingOpenGLXlibKHR *b = static_cast<const XrGraphicsBindingOpenGLXlibKHR *>(info->next);
    if (!b || b->type != XR_TYPE_GRAPHICS_BINDING_OPENGL_XLIB_KHR) {
        protocol_error("xrCreateSession without an Xlib OpenGL binding");
        return XR_ERROR_GRAPHICS_DEVICE_INVALID;
    }
    // Stays -1 when there is no config or the query fails; that does not match an ordinary visual
    // id, so such a binding is refused below.
    int visual = -1;
    if (b->glxFBConfig)
        glXGetFBConfigAttrib(b->xDisplay, b->glxFBConfig, GLX_VISUAL_ID, &visual);
    // The runtime makes its OpenGL calls in the application's context, so the binding must name
    // the context and drawable that are current right now, and a config whose visual is the one
    // stated.
    if (!b->xDisplay || b->glxContext != glXGetCurrentContext() || b->glxDrawable != glXGetCurrentDrawable() ||
        !b->glxFBConfig || (uint32_t)visual != b->visualid) {
        protocol_error("xrCreateSession with a binding that is not the current context's");
        return XR_ERROR_GRAPHICS_DEVICE_INVALID;
    }
    // Comes after the binding checks, so a test that scripts this failure still has the
    // application's call order and binding checked.
    if (rt.failures & XRT_FAIL_CREATE_SESSION)
        return XR_ERROR_INITIALIZATION_FAILED;
    if (rt.session_alive)
        return XR_ERROR_LIMIT_REACHED;
    load_gl();
    rt.context = b->glxContext;
    rt.session_alive = 1;
    rt.session_lost = 0;
    rt.stats.sessions_created++;
    rt.running = 0;
    rt.exit_requested = 0;
    // A new session starts out shown and focused whatever was scripted for an earlier one.
    rt.shown = 1;
    rt.focused = 1;
    rt.frame_waited = rt.frame_begun = 0;
    rt.slot_started = 0;
    // UNKNOWN holds until the application polls the IDLE event queued below.
    rt.state = XR_SESSION_STATE_UNKNOWN;
    rt.stats.sessions_alive = 1;
    queue_state(XR_SESSION_STATE_IDLE);
    // With this failure the session stays in IDLE after polling, as on a headset nobody puts on,
    // until READY is queued some other way.
    if (!(rt.failures & XRT_NO_READY))
        queue_state(XR_SESSION_STATE_READY);
    *session = session_handle();
    return XR_SUCCESS;
}

XrResult XRAPI_CALL destroy_swapchain(XrSwapchain swapchain);
XrResult XRAPI_CALL destroy_space(XrSpace space);

// Tests the handle directly so that a lost session can be destroyed too. Swapchains and spaces
// still alive are destroyed through their own functions, which keeps the counts of live objects
// right.
XrResult XRAPI_CALL destroy_session(XrSession session)
{
    if (session != session_handle() || !rt.session_alive)
        return XR_ERROR_HANDLE_INVALID;
    if (rt.running && !rt.session_lost && !rt.instance_lost) {
        // Allowed, but the runtime never saw the application leave: a real one
        // may keep showing its last frame or count it as a crash.
        rt.stats.sessions_destroyed_running++;
        protocol_error("xrDestroySession of a running session (no xrRequestExitSession, xrEndSession)");
    }
    for (swapchain_object &s : rt.swapchains)
        if (s.alive)
            destroy_swapchain(reinterpret_cast<XrSwapchain>(&s));
    for (space_object &s : rt.spaces)
        if (s.alive)
            destroy_space(reinterpret_cast<XrSpace>(&s));
    rt.session_alive = 0;
    rt.running = 0;
    rt.stats.sessions_alive = 0;
    // Detaching lets the application create actions and suggest bindings again before its next
    // session.
    rt.action_set.attached = 0;
    return XR_SUCCESS;
}

XrResult XRAPI_CALL begin_session(XrSession session, const XrSessionBeginInfo *info)
{
    XrResult r = check_session(session);
    if (XR_FAILED(r))
        return r;
    if (!info || info->primaryViewConfigurationType != XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO)
        return XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED;
    if (rt.running)
        return XR_ERROR_SESSION_RUNNING;
    // The READY event must have been polled; that it is queued is not enough.
    if (rt.state != XR_SESSION_STATE_READY) {
        protocol_error("xrBeginSession in state %d", (int)rt.state);
        return XR_ERROR_SESSION_NOT_READY;
    }
    rt.running = 1;
    rt.frame_waited = rt.frame_begun = 0;
    rt.stats.sessions_begun++;
    // The states are queued one step at a time and no step is skipped, so the application sees
    // SYNCHRONIZED, VISIBLE, FOCUSED on successive polls.
    queue_state(XR_SESSION_STATE_SYNCHRONIZED);
    if (rt.shown)
        queue_state(XR_SESSION_STATE_VISIBLE);
    if (rt.shown && rt.focused)
        queue_state(XR_SESSION_STATE_FOCUSED);
    return XR_SUCCESS;
}

// Defined further down beside the scripting functions, in the same unnamed namespace. It serves
// both an exit asked for by the application and one scripted by the test.
void stop_running_session();

XrResult XRAPI_CALL request_exit_session(XrSession session)
{
    XrResult r = check_session(session);
    if (XR_FAILED(r))
        return r;
    if (!rt.running)
        return XR_ERROR_SESSION_NOT_RUNNING;
    rt.stats.exits_requested++;
    // A repeated request succeeds and is counted, but the stopping events are queued once.
    if (!rt.exit_requested) {
        rt.exit_requested = 1;
        stop_running_session();
    }
    return XR_SUCCESS;
}

XrResult XRAPI_CALL end_session(XrSession session)
{
    XrResult r = check_session(session);
    if (XR_FAILED(r))
        return r;
    if (!rt.running)
        return XR_ERROR_SESSION_NOT_RUNNING;
    // The application has to poll as far as STOPPING before it may end the session, which is what
    // request_exit_session leads to.
    if (rt.state != XR_SESSION_STATE_STOPPING) {
        protocol_error("xrEndSession in state %d", (int)rt.state);
        return XR_ERROR_SESSION_NOT_STOPPING;
    }
    rt.running = 0;
    rt.stats.sessions_ended++;
    queue_state(XR_SESSION_STATE_IDLE);
    // EXITING tells the application to leave for good. After a plain stop IDLE stands last, and
    // xrt_resume_session can offer READY again.
    if (rt.exit_requested)
        queue_state(XR_SESSION_STATE_EXITING);
    return XR_SUCCESS;
}

// ---- spaces and poses ----

space_object *space_of(XrSpace s)
{
    space_object *o = reinterpret_cast<space_object *>(s);
    return o >= rt.spaces && o < rt.spaces + MAX_SPACES && o->alive ? o : nullptr;
}

// Takes the first free slot. The action index and the reference type are placeholders which the
// two creating functions then fill in through space_of.
XrResult new_space(space_kind kind, int hand, const XrPosef &offset, XrSpace *out)
{
    for (space_object &s : rt.spaces)
        if (!s.alive) {
            s = {1, kind, hand, make_pose(offset), -1, XR_REFERENCE_SPACE_TYPE_VIEW};
            rt.stats.spaces_alive++;
            *out = reinterpret_cast<XrSpace>(&s);
            return XR_SUCCESS;
        }
    return XR_ERROR_LIMIT_REACHED;
}

XrResult XRAPI_CALL create_reference_space(XrSession session, const XrReferenceSpaceCreateInfo *info,
                                           XrSpace *space)
{
    XrResult r = check_session(session);
    if (XR_FAILED(r))
        return r;
    if (!info || info->type != XR_TYPE_REFERENCE_SPACE_CREATE_INFO)
        return XR_ERROR_VALIDATION_FAILURE;
    XrReferenceSpaceType type = info->referenceSpaceType;
    // The stage and the local floor are the local space's frame: its floor under the head's start.
    if (type == XR_REFERENCE_SPACE_TYPE_LOCAL || (type == XR_REFERENCE_SPACE_TYPE_STAGE && rt.stage) ||
        (type == xrt_space_local_floor && (rt.enabled & XRT_EXT_LOCAL_FLOOR)))
        r = new_space(SPACE_LOCAL, -1, info->poseInReferenceSpace, space);
    else if (type == XR_REFERENCE_SPACE_TYPE_VIEW)
        r = new_space(SPACE_VIEW, -1, info->poseInReferenceSpace, space);
    else
        return XR_ERROR_REFERENCE_SPACE_UNSUPPORTED;
    // new_space can fail when the pool is full, and then the output handle has not been written
    // and must not be looked up.
    if (XR_SUCCEEDED(r))
        space_of(*space)->ref = type;
    return r;
}

XrResult XRAPI_CALL enumerate_reference_spaces(XrSession session, uint32_t capacity, uint32_t *count,
                                               XrReferenceSpaceType *types)
{
    XrResult r = check_session(session);
    if (XR_FAILED(r))
        return r;
    std::vector<XrReferenceSpaceType> offered = {XR_REFERENCE_SPACE_TYPE_VIEW, XR_REFERENCE_SPACE_TYPE_LOCAL};
    if (rt.stage)
        offered.push_back(XR_REFERENCE_SPACE_TYPE_STAGE);
    // Local floor is offered once the instance has enabled the extension, while the stage depends
    // on the script alone. create_reference_space tests the same two conditions, and the lists
    // must stay in step.
    if (rt.enabled & XRT_EXT_LOCAL_FLOOR)
        offered.push_back(xrt_space_local_floor);
    *count = (uint32_t)offered.size();
    if (capacity == 0)
        return XR_SUCCESS;
    if (capacity < *count)
        return XR_ERROR_SIZE_INSUFFICIENT;
    for (uint32_t i = 0; i < *count; i++)
        types[i] = offered[i];
    return XR_SUCCESS;
}

XrResult XRAPI_CALL destroy_space(XrSpace space)
{
    space_object *s = space_of(space);
    if (!s)
        return XR_ERROR_HANDLE_INVALID;
    s->alive = 0;
    rt.stats.spaces_alive--;
    return XR_SUCCESS;
}

// An empty profile name means the controllers are switched off: hand spaces lose tracking, actions
// become inactive and no current profile is reported.
int controllers_on() { return !rt.profile.empty(); }

int ends_with(const std::string &s, const char *tail);

// Whether the current profile binds this action to an aim pose.
int action_is_aim(int action)
{
    auto found = rt.bindings.find(rt.profile);
    if (found == rt.bindings.end())
        return 0;
    for (const auto &b : found->second)
        if (b.first == action && ends_with(b.second, "/aim/pose"))
            return 1;
    return 0;
}

// A space's pose in the world (the local space's frame), 0 if it is not tracked.
int world_pose(const space_object &s, pose *out)
{
    switch (s.kind) {
    case SPACE_LOCAL:
        *out = s.offset;
        return 1;
    case SPACE_VIEW:
        *out = compose(rt.head, s.offset);
        return 1;
    case SPACE_ACTION:
        *out = compose(action_is_aim(s.action) ? compose(rt.hand[s.hand], rt.aim) : rt.hand[s.hand], s.offset);
        // The pose is written even when the hand is untracked; the result alone tells whether it
        // counts.
        return controllers_on() && rt.hand_tracked[s.hand];
    }
    return 0;
}

// A zero or negative time usually means that no predicted display time was passed on. Poses
// themselves do not depend on the time, so any positive value gives the current scripted pose.
XrResult check_time(XrTime t)
{
    if (t <= 0) {
        protocol_error("a pose located at time %lld", (long long)t);
        return XR_ERROR_TIME_INVALID;
    }
    return XR_SUCCESS;
}

XrResult XRAPI_CALL locate_space(XrSpace space, XrSpace base, XrTime time, XrSpaceLocation *location)
{
    space_object *s = space_of(space), *b = space_of(base);
    if (!s || !b || !location)
        return XR_ERROR_HANDLE_INVALID;
    XrResult r = check_session(session_handle());
    if (XR_FAILED(r))
        return r;
    r = check_time(time);
    if (XR_FAILED(r))
        return r;
    pose ps, pb;
    // A single & on purpose: both poses are computed whatever the first result is, where && could
    // leave pb unset.
    int tracked = world_pose(*s, &ps) & world_pose(*b, &pb);
    if (!tracked) {
        // An untracked space is still a successful call. The cleared flags tell the application to
        // ignore the identity pose beside them.
        location->locationFlags = 0;
        location->pose = to_xr(identity);
        return XR_SUCCESS;
    }
    // Both poses are in the world frame, and the inverse of the base takes the result into the
    // base's frame. A head at (0, 1.6, 0) seen from a base at (0, 1, 0) gives (0, 0.6, 0).
    location->pose = to_xr(compose(inverse(pb), ps));
    location->locationFlags = XR_SPACE_LOCATION_ORIENTATION_VALID_BIT | XR_SPACE_LOCATION_POSITION_VALID_BIT |
                              XR_SPACE_LOCATION_ORIENTATION_TRACKED_BIT | XR_SPACE_LOCATION_POSITION_TRACKED_BIT;
    return XR_SUCCESS;
}

// The eyes sit on the head's own X axis, so they turn with it. The default distance of 0.064 puts
// them at -0.032 and +0.032.
pose eye_pose(int eye)
{
    pose offset = identity;
    offset.p.x = eye == 0 ? -rt.ipd / 2 : rt.ipd / 2;
    return compose(rt.head, offset);
}

XrResult XRAPI_CALL locate_views(XrSession session, const XrViewLocateInfo *info, XrViewState *state,
                                 uint32_t capacity, uint32_t *count, XrView *views)
{
    XrResult r = check_session(session);
    if (XR_FAILED(r))
        return r;
    if (!info || info->type != XR_TYPE_VIEW_LOCATE_INFO ||
        info->viewConfigurationType != XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO)
        return XR_ERROR_VALIDATION_FAILURE;
    space_object *b = space_of(info->space);
    if (!b)
        return XR_ERROR_HANDLE_INVALID;
    r = check_time(info->displayTime);
    if (XR_FAILED(r))
        return r;
    *count = 2;
    if (capacity == 0)
        return XR_SUCCESS;
    if (capacity < 2)
        return XR_ERROR_SIZE_INSUFFICIENT;
    pose pb;
    world_pose(*b, &pb);
    for (int e = 0; e < 2; e++) {
        // With a VIEW space as base the head's movement cancels out, leaving half the eye distance
        // to either side as the position when that space has no offset.
        views[e].pose = to_xr(compose(inverse(pb), eye_pose(e)));
        views[e].fov = rt.fov[e];
    }
    state->viewStateFlags = XR_VIEW_STATE_ORIENTATION_VALID_BIT | XR_VIEW_STATE_POSITION_VALID_BIT |
                            XR_VIEW_STATE_ORIENTATION_TRACKED_BIT | XR_VIEW_STATE_POSITION_TRACKED_BIT;
    return XR_SUCCESS;
}

// ---- swapchains ----

const int64_t formats[] = {GL_SRGB8_ALPHA8, GL_RGBA8};
// With XR_KHR_composition_layer_depth: these depth formats (the first one settable).
int64_t depth_formats[] = {GL_DEPTH24_STENCIL8, GL_DEPTH_COMPONENT16};

int is_depth(int64_t format) { return format == depth_formats[0] || format == depth_formats[1]; }

XrResult XRAPI_CALL enumerate_swapchain_formats(XrSession session, uint32_t capacity, uint32_t *count,
                                                int64_t *out)
{
    XrResult r = check_session(session);
    if (XR_FAILED(r))
        return r;
    // Depth formats are listed after the colour ones when the instance has enabled the depth
    // extension; create_swapchain accepts them under the same condition.
    int depth = (rt.enabled & XRT_EXT_DEPTH) != 0;
    *count = depth ? 4 : 2;
    if (capacity == 0)
        return XR_SUCCESS;
    if (capacity < *count)
        return XR_ERROR_SIZE_INSUFFICIENT;
    out[0] = formats[0];
    out[1] = formats[1];
    if (depth) {
        out[2] = depth_formats[0];
        out[3] = depth_formats[1];
    }
    return XR_SUCCESS;
}

// A single-sampled image of this format, its contents undefined.
void allocate_2d(int64_t format, int width, int height)
{
    // The packed depth-stencil format needs a matching pixel format and type even though no data
    // is passed; OpenGL rejects the combination otherwise.
    if (format == GL_DEPTH24_STENCIL8)
        glTexImage2D(GL_TEXTURE_2D, 0, (GLint)format, width, height, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
                     nullptr);
    else if (is_depth(format))
        glTexImage2D(GL_TEXTURE_2D, 0, (GLint)format, width, height, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
    else
        glTexImage2D(GL_TEXTURE_2D, 0, (GLint)format, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
}

// The same range and alive test as space_of, over the swapchain pool.
swapchain_object *swapchain_of(XrSwapchain s)
{
    swapchain_object *o = reinterpret_cast<swapchain_object *>(s);
    return o >= rt.swapchains && o < rt.swapchains + MAX_SWAPCHAINS && o->alive ? o : nullptr;
}

// OpenGL names mean nothing in another context, so touching textures there could hit unrelated
// objects. Callers skip their OpenGL work when this returns 0, and the error has been recorded by
// then.
int context_current()
{
    if (glXGetCurrentContext() == rt.context)
        return 1;
    protocol_error("an OpenGL call of the runtime without the session's context current");
    return 0;
}

XrResult XRAPI_CALL create_swapchain(XrSession session, const XrSwapchainCreateInfo *info, XrSwapchain *out)
{
    XrResult r = check_session(session);
    if (XR_FAILED(r))
        return r;
    if (!info || info->type != XR_TYPE_SWAPCHAIN_CREATE_INFO)
        return XR_ERROR_VALIDATION_FAILURE;
    int depth = (rt.enabled & XRT_EXT_DEPTH) && is_depth(info->format);
    if (info->format != formats[0] && info->format != formats[1] && !depth)
        return XR_ERROR_SWAPCHAIN_FORMAT_UNSUPPORTED;
    // The usage flags must include the attachment that suits the format; a depth format with just
    // the colour bit is refused.
    XrSwapchainUsageFlags attachment =
        depth ? XR_SWAPCHAIN_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT : XR_SWAPCHAIN_USAGE_COLOR_ATTACHMENT_BIT;
    // The casts to int turn huge unsigned sizes negative, but the tests for less than 1 are made
    // on the unsigned values; samples are bounded by the scripted maximum.
    if (info->sampleCount < 1 || (int)info->sampleCount > rt.max_samples || info->width < 1 || info->height < 1 ||
        (int)info->width > 4096 || (int)info->height > 4096 || info->faceCount != 1 || info->arraySize != 1 ||
        info->mipCount != 1 || !(info->usageFlags & attachment)) {
        protocol_error("xrCreateSwapchain with %u samples, %u x %u", info->sampleCount, info->width, info->height);
        return XR_ERROR_VALIDATION_FAILURE;
    }
    if (!context_current())
        return XR_ERROR_GRAPHICS_DEVICE_INVALID;
    for (swapchain_object &s : rt.swapchains) {
        if (s.alive)
            continue;
        // Clears what the slot's last owner left, including the cycle position and the image
        // flags, so a new swapchain starts at image 0.
        s = swapchain_object();
        s.alive = 1;
        s.width = (int)info->width;
        s.height = (int)info->height;
        s.samples = (int)info->sampleCount;
        s.format = info->format;
        // Zero would be a valid image, so -1 marks that nothing has been released yet; check_quad
        // tests for it.
        s.released_index = -1;
        GLenum target = s.samples > 1 ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
        GLint bound = 0;
        // The application's own texture binding is saved here and put back after the loop, since
        // the runtime shares its context.
        glGetIntegerv(s.samples > 1 ? GL_TEXTURE_BINDING_2D_MULTISAMPLE : GL_TEXTURE_BINDING_2D, &bound);
        glGenTextures(IMAGES, s.textures);
        for (GLuint t : s.textures) {
            glBindTexture(target, t);
            if (s.samples > 1) {
                gl.tex_image_2d_multisample(target, s.samples, (GLenum)s.format, s.width, s.height, GL_TRUE);
            } else {
                // One level is allocated. Without this limit the texture would be incomplete under
                // OpenGL's default mipmapping filter and sample as black.
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
                allocate_2d(s.format, s.width, s.height);
            }
        }
        glBindTexture(target, bound);
        rt.stats.swapchains_alive++;
        *out = reinterpret_cast<XrSwapchain>(&s);
        if (depth) {
            rt.stats.depth_format = s.format;
            rt.stats.depth_samples = s.samples;
            return XR_SUCCESS;
        }
        // Keeps the two newest colour swapchains, the newest at index 1. Depth swapchains returned
        // above and do not disturb the pair.
        rt.stats.swapchain_samples[0] = rt.stats.swapchain_samples[1];
        rt.stats.swapchain_format[0] = rt.stats.swapchain_format[1];
        rt.stats.swapchain_samples[1] = s.samples;
        rt.stats.swapchain_format[1] = s.format;
        return XR_SUCCESS;
    }
    return XR_ERROR_LIMIT_REACHED;
}

XrResult XRAPI_CALL destroy_swapchain(XrSwapchain swapchain)
{
    swapchain_object *s = swapchain_of(swapchain);
    if (!s)
        return XR_ERROR_HANDLE_INVALID;
    // The textures are deleted if the session's context is current. Otherwise the slot is freed
    // without an OpenGL call, as the names could belong to something else in another context.
    if (glXGetCurrentContext() == rt.context)
        glDeleteTextures(IMAGES, s->textures);
    s->alive = 0;
    rt.stats.swapchains_alive--;
    return XR_SUCCESS;
}

XrResult XRAPI_CALL enumerate_swapchain_images(XrSwapchain swapchain, uint32_t capacity, uint32_t *count,
                                               XrSwapchainImageBaseHeader *images)
{
    swapchain_object *s = swapchain_of(swapchain);
    if (!s)
        return XR_ERROR_HANDLE_INVALID;
    *count = IMAGES;
    if (capacity == 0)
        return XR_SUCCESS;
    if (capacity < IMAGES)
        return XR_ERROR_SIZE_INSUFFICIENT;
    XrSwapchainImageOpenGLKHR *gl_images = reinterpret_cast<XrSwapchainImageOpenGLKHR *>(images);
    for (int i = 0; i < IMAGES; i++) {
        if (gl_images[i].type != XR_TYPE_SWAPCHAIN_IMAGE_OPENGL_KHR)
            return XR_ERROR_VALIDATION_FAILURE;
        // The same names are returned on each call, in the order in which acquire_image's index
        // counts them.
        gl_images[i].image = s->textures[i];
    }
    return XR_SUCCESS;
}

XrResult XRAPI_CALL acquire_image(XrSwapchain swapchain, const XrSwapchainImageAcquireInfo *, uint32_t *index)
{
    swapchain_object *s = swapchain_of(swapchain);
    if (!s)
        return XR_ERROR_HANDLE_INVALID;
    XrResult r = check_session(session_handle());
    if (XR_FAILED(r))
        return r;
    // One image at a time is allowed out, which is stricter than a runtime that lets several be
    // acquired and released in turn.
    if (s->acquired) {
        protocol_error("xrAcquireSwapchainImage twice without a release");
        return XR_ERROR_CALL_ORDER_INVALID;
    }
    s->acquired = 1;
    s->waited = 0;
    s->acquired_index = s->next;
    s->next = (s->next + 1) % IMAGES;
    *index = s->acquired_index;
    return XR_SUCCESS;
}

XrResult XRAPI_CALL wait_image(XrSwapchain swapchain, const XrSwapchainImageWaitInfo *info)
{
    swapchain_object *s = swapchain_of(swapchain);
    if (!s)
        return XR_ERROR_HANDLE_INVALID;
    // A second wait for an image already waited for is refused as well, so each acquired image has
    // one successful wait.
    if (!info || !s->acquired || s->waited) {
        protocol_error("xrWaitSwapchainImage without an acquired image");
        return XR_ERROR_CALL_ORDER_INVALID;
    }
    if (rt.image_timeouts > 0) {
        rt.image_timeouts--;
        rt.stats.image_waits_timed_out++;
        // XR_TIMEOUT_EXPIRED is a success code, so XR_FAILED does not catch it. The image stays
        // acquired but not waited for: the application has to wait again, and a release before
        // that is refused.
        return XR_TIMEOUT_EXPIRED;
    }
    s->waited = 1;
    return XR_SUCCESS;
}

XrResult XRAPI_CALL release_image(XrSwapchain swapchain, const XrSwapchainImageReleaseInfo *)
{
    swapchain_object *s = swapchain_of(swapchain);
    if (!s)
        return XR_ERROR_HANDLE_INVALID;
    if (!s->acquired || !s->waited) {
        protocol_error("xrReleaseSwapchainImage without a waited image");
        return XR_ERROR_CALL_ORDER_INVALID;
    }
    s->acquired = 0;
    // From here on the layers read this image, until the next release replaces it.
    s->released_index = (int)s->acquired_index;
    s->released_in_frame = 1;
    return XR_SUCCESS;
}

// ---- frames ----

XrResult XRAPI_CALL wait_frame(XrSession session, const XrFrameWaitInfo *, XrFrameState *state)
{
    XrResult r = check_session(session);
    if (XR_FAILED(r))
        return r;
    if (!rt.running)
        return XR_ERROR_SESSION_NOT_RUNNING;
    // The flag is cleared by xrBeginFrame, so each wait needs its begin. An xrEndFrame in between
    // is not needed.
    if (rt.frame_waited) {
        // A real runtime would block here for good.
        protocol_error("xrWaitFrame twice without xrBeginFrame");
        return XR_ERROR_CALL_ORDER_INVALID;
    }
    // Taken from the refresh rate on each call, so a scripted change applies from the next wait:
    // 60 Hz gives about 16.7 ms.
    auto period =
        std::chrono::duration_cast<clock_type::duration>(std::chrono::duration<double>(1.0 / rt.refresh));
    // The first frame is shown one period from now, so its sleep ends at once. With two skipped
    // periods a later frame is shown three periods after the last one.
    auto now = clock_type::now();
    // Displays follow each other a period apart (the period of the frame to
    // come); the frame may start a period before its display.
    auto shown_at = rt.slot_started ? rt.last_shown + period * (1 + rt.skip_periods) : now + period;
    rt.skip_periods = 0;
    if (!rt.virtual_time) {
        // Late: the displays that went by without a frame are skipped.
        while (shown_at - period < now - period / 2)
            shown_at += period;
        // Waking one period before the display leaves the application that period for its work.
        // For a 10 ms period, a start due at 90 ms and a call at 96 ms, the loop moves the start
        // to 100; at 94 ms the frame is kept and there is no sleep.
        std::this_thread::sleep_until(shown_at - period);
    }
    // Kept for virtual time too: there the clock is read for the first frame, and after it display
    // times advance by whole periods however fast the test runs.
    rt.last_shown = shown_at;
    rt.slot_started = 1;
    rt.syncs_in_frame = 0;
    rt.predicted =
        (XrTime)std::chrono::duration_cast<std::chrono::nanoseconds>(shown_at.time_since_epoch()).count();
    state->predictedDisplayTime = rt.predicted;
    state->predictedDisplayPeriod =
        (XrDuration)std::chrono::duration_cast<std::chrono::nanoseconds>(period).count();
    // Depends on the polled state as well as the script, so an application that has not yet polled
    // VISIBLE is told not to render.
    state->shouldRender = rt.shown && !rt.hide_frames &&
                          (rt.state == XR_SESSION_STATE_VISIBLE || rt.state == XR_SESSION_STATE_FOCUSED);
    rt.frame_waited = 1;
    rt.stats.frames_waited++;
    rt.stats.last_predicted_time = rt.predicted;
    return XR_SUCCESS;
}

XrResult XRAPI_CALL begin_frame(XrSession session, const XrFrameBeginInfo *)
{
    XrResult r = check_session(session);
    if (XR_FAILED(r))
        return r;
    if (!rt.running)
        return XR_ERROR_SESSION_NOT_RUNNING;
    if (!rt.frame_waited) {
        protocol_error("xrBeginFrame without xrWaitFrame");
        return XR_ERROR_CALL_ORDER_INVALID;
    }
    rt.frame_waited = 0;
    rt.stats.frames_begun++;
    // The earlier frame was begun and not ended. The new begin takes its place: frame_begun stays
    // set and the release marks are kept, so images released since the earlier begin still count.
    if (rt.frame_begun) {
        rt.stats.frames_late_begun++;
        // XR_FRAME_DISCARDED is a success code: the application carries on with this frame and
        // must end it.
        return XR_FRAME_DISCARDED;
    }
    rt.frame_begun = 1;
    // Images released before this point are out of date for a projection layer; its swapchains
    // must be released again between this call and xrEndFrame.
    for (swapchain_object &s : rt.swapchains)
        s.released_in_frame = 0;
    return XR_SUCCESS;
}

// The released image of a swapchain within rect, as OpenGL reads it (rows bottom first).
void read_image(const swapchain_object &s, const XrRect2Di &rect, std::vector<uint8_t> &out);

void read_view(int eye, const swapchain_object &s, const XrRect2Di &rect)
{
    read_image(s, rect, rt.eye_image[eye]);
    long lit = 0;
    // A pixel is lit when its red, green or blue is not zero. Alpha is left out, so an opaque
    // black image counts as 0.
    for (size_t i = 0; i < rt.eye_image[eye].size(); i += 4)
        lit += rt.eye_image[eye][i] || rt.eye_image[eye][i + 1] || rt.eye_image[eye][i + 2];
    rt.stats.eye_lit_pixels[eye] = lit;
    rt.stats.eye_width[eye] = rect.extent.width;
    rt.stats.eye_height[eye] = rect.extent.height;
}

// The released image of a swapchain within rect, read as OpenGL reads it into out
// (a multisampled one resolved first), the caller's bindings kept.
void read_released(const swapchain_object &s, const XrRect2Di &rect, GLenum attachment, GLbitfield buffer,
                   GLenum format, GLenum type, void *out)
{
    // The read-back happens inside the application's xrEndFrame, so the bindings changed below are
    // noted first and restored at the end.
    GLint read = 0, draw = 0, bound = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    GLuint fbo[2];
    gl.gen_framebuffers(2, fbo);
    GLuint source = s.textures[s.released_index];
    GLuint resolved = 0;
    // glReadPixels cannot read a multisampled framebuffer, so the image is first blitted into a
    // plain texture, which then takes its place as the source.
    if (s.samples > 1) {
        glGenTextures(1, &resolved);
        glBindTexture(GL_TEXTURE_2D, resolved);
        // Allocated in the swapchain's own format and size, because a multisample resolve needs
        // matching formats and equal rectangles.
        allocate_2d(s.format, s.width, s.height);
        gl.bind_framebuffer(GL_READ_FRAMEBUFFER, fbo[0]);
        gl.framebuffer_texture_2d(GL_READ_FRAMEBUFFER, attachment, GL_TEXTURE_2D_MULTISAMPLE, source, 0);
        gl.bind_framebuffer(GL_DRAW_FRAMEBUFFER, fbo[1]);
        gl.framebuffer_texture_2d(GL_DRAW_FRAMEBUFFER, attachment, GL_TEXTURE_2D, resolved, 0);
        gl.blit_framebuffer(0, 0, s.width, s.height, 0, 0, s.width, s.height, buffer, GL_NEAREST);
        source = resolved;
    }
    // The same framebuffer serves again; the texture attached next replaces the multisampled one
    // from the resolve.
    gl.bind_framebuffer(GL_READ_FRAMEBUFFER, fbo[0]);
    gl.framebuffer_texture_2d(GL_READ_FRAMEBUFFER, attachment, GL_TEXTURE_2D, source, 0);
    // Rows are written without padding, matching buffers sized width times height times the pixel
    // size.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(rect.offset.x, rect.offset.y, rect.extent.width, rect.extent.height, format, type, out);
    gl.bind_framebuffer(GL_READ_FRAMEBUFFER, read);
    gl.bind_framebuffer(GL_DRAW_FRAMEBUFFER, draw);
    gl.delete_framebuffers(2, fbo);
    if (resolved)
        glDeleteTextures(1, &resolved);
    glBindTexture(GL_TEXTURE_2D, bound);
}

void read_image(const swapchain_object &s, const XrRect2Di &rect, std::vector<uint8_t> &out)
{
    // Four bytes a pixel. The size is set before the read because glReadPixels writes through the
    // bare pointer; the rectangle has been checked against the swapchain by then.
    out.assign((size_t)rect.extent.width * rect.extent.height * 4, 0);
    read_released(s, rect, GL_COLOR_ATTACHMENT0, GL_COLOR_BUFFER_BIT, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
}

// The released depth image of a swapchain within rect, as OpenGL reads it.
void read_depth(const swapchain_object &s, const XrRect2Di &rect, std::vector<float> &out)
{
    out.assign((size_t)rect.extent.width * rect.extent.height, 0.0f);
    read_released(s, rect, GL_DEPTH_ATTACHMENT, GL_DEPTH_BUFFER_BIT, GL_DEPTH_COMPONENT, GL_FLOAT, out.data());
}

// A view's depth (XR_KHR_composition_layer_depth) chained to it, if any: only with
// the extension, from a depth swapchain released in this frame, as large as the
// colour's rectangle, over 0 ... 1 between positive planes.
XrResult check_depth(int e, const XrCompositionLayerProjectionView &v, const XrCompositionLayerDepthInfoKHR **out)
{
    *out = nullptr;
    // Walks the view's whole chain. An unknown structure is an error instead of being skipped, and
    // if depth were chained twice the last one would be returned.
    for (const XrBaseInStructure *n = static_cast<const XrBaseInStructure *>(v.next); n; n = n->next) {
        if (n->type != XR_TYPE_COMPOSITION_LAYER_DEPTH_INFO_KHR) {
            protocol_error("view %d with a structure of type %d chained", e, (int)n->type);
            return XR_ERROR_VALIDATION_FAILURE;
        }
        const XrCompositionLayerDepthInfoKHR *d = reinterpret_cast<const XrCompositionLayerDepthInfoKHR *>(n);
        swapchain_object *s = swapchain_of(d->subImage.swapchain);
        // The depth image must be released within this frame like the colour image; an old one
        // would not match the new picture.
        if (!(rt.enabled & XRT_EXT_DEPTH) || !s || !is_depth(s->format) || !s->released_in_frame || s->acquired) {
            protocol_error("view %d's depth without the extension or a depth image released in this frame", e);
            return XR_ERROR_LAYER_INVALID;
        }
        const XrRect2Di &rect = d->subImage.imageRect;
        if (rect.offset.x < 0 || rect.offset.y < 0 || rect.extent.width < 1 || rect.extent.height < 1 ||
            rect.offset.x + rect.extent.width > s->width || rect.offset.y + rect.extent.height > s->height) {
            protocol_error("view %d's depth rectangle lies outside its swapchain", e);
            return XR_ERROR_SWAPCHAIN_RECT_INVALID;
        }
        // Written as a negated conjunction so that a NaN in any field fails too. An infinite far
        // plane passes, a far plane nearer than the near one does not.
        if (!(d->minDepth >= 0.0f && d->minDepth < d->maxDepth && d->maxDepth <= 1.0f && d->nearZ > 0.0f &&
              d->farZ > d->nearZ)) {
            protocol_error("view %d's depth with a bad range or planes", e);
            return XR_ERROR_VALIDATION_FAILURE;
        }
        *out = d;
    }
    return XR_SUCCESS;
}

XrResult check_quad(const XrCompositionLayerQuad *q)
{
    swapchain_object *s = swapchain_of(q->subImage.swapchain);
    const XrRect2Di &rect = q->subImage.imageRect;
    const XrQuaternionf &o = q->pose.orientation;
    float norm = o.x * o.x + o.y * o.y + o.z * o.z + o.w * o.w;
    // A released image is enough here, even one from an earlier frame, so a panel that has not
    // changed can be submitted again without redrawing. A projection's images must be from this
    // frame.
    if (!space_of(q->space) || !s || s->released_index < 0 || s->acquired) {
        protocol_error("a quad layer without a live space or a released image");
        return XR_ERROR_LAYER_INVALID;
    }
    if (rect.offset.x < 0 || rect.offset.y < 0 || rect.extent.width < 1 || rect.extent.height < 1 ||
        rect.offset.x + rect.extent.width > s->width || rect.offset.y + rect.extent.height > s->height) {
        protocol_error("a quad's image rectangle lies outside its swapchain");
        return XR_ERROR_SWAPCHAIN_RECT_INVALID;
    }
    // The size tests are negated so that NaN fails. The orientation's squared length may differ
    // from 1 by 0.001, which leaves room for rounding but not for an all-zero quaternion.
    if (!(q->size.width > 0.0f) || !(q->size.height > 0.0f) || fabsf(norm - 1.0f) > 1e-3f ||
        q->eyeVisibility != XR_EYE_VISIBILITY_BOTH) {
        protocol_error("a quad with a bad size, pose or eye visibility");
        return XR_ERROR_VALIDATION_FAILURE;
    }
    return XR_SUCCESS;
}

// Strictly within a quarter turn to either side, where the tangent stays finite; NaN fails both
// comparisons.
int angle_ok(float a) { return a > -1.5707963f && a < 1.5707963f; }

XrResult check_projection(const XrCompositionLayerProjection *p)
{
    if (p->type != XR_TYPE_COMPOSITION_LAYER_PROJECTION || p->viewCount != 2 || !p->views || !space_of(p->space)) {
        protocol_error("a projection layer without two views in a live space");
        return XR_ERROR_LAYER_INVALID;
    }
    for (int e = 0; e < 2; e++) {
        const XrCompositionLayerProjectionView &v = p->views[e];
        swapchain_object *s = swapchain_of(v.subImage.swapchain);
        const XrRect2Di &rect = v.subImage.imageRect;
        if (v.type != XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW || !s) {
            protocol_error("view %d without a live swapchain", e);
            return XR_ERROR_LAYER_INVALID;
        }
        // Also refuses a swapchain from which another image has been acquired since the release,
        // as the application may still be drawing.
        if (!s->released_in_frame || s->acquired) {
            protocol_error("view %d's swapchain image was not released in this frame", e);
            return XR_ERROR_LAYER_INVALID;
        }
        if (rect.offset.x < 0 || rect.offset.y < 0 || rect.extent.width < 1 || rect.extent.height < 1 ||
            rect.offset.x + rect.extent.width > s->width || rect.offset.y + rect.extent.height > s->height) {
            protocol_error("view %d's image rectangle lies outside its swapchain", e);
            return XR_ERROR_SWAPCHAIN_RECT_INVALID;
        }
        const XrFovf &f = v.fov;
        const XrQuaternionf &q = v.pose.orientation;
        float norm = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
        // Equal opposite angles would give a field of no width or height. Swapped angles, as in a
        // flipped image, pass.
        if (!angle_ok(f.angleLeft) || !angle_ok(f.angleRight) || !angle_ok(f.angleUp) || !angle_ok(f.angleDown) ||
            f.angleLeft == f.angleRight || f.angleUp == f.angleDown || fabsf(norm - 1.0f) > 1e-3f) {
            protocol_error("view %d with a bad field of view or pose", e);
            return XR_ERROR_VALIDATION_FAILURE;
        }
        // Checked here and not used; end_frame asks for the pointer again once the frame is
        // accepted.
        const XrCompositionLayerDepthInfoKHR *depth;
        XrResult r = check_depth(e, v, &depth);
        if (XR_FAILED(r))
            return r;
    }
    return XR_SUCCESS;
}

// Checks the whole submission before changing the frame state, so a refused call leaves the frame
// begun and it can be ended again. An accepted frame is then counted and its images read back.
XrResult XRAPI_CALL end_frame(XrSession session, const XrFrameEndInfo *info)
{
    XrResult r = check_session(session);
    if (XR_FAILED(r))
        return r;
    if (!rt.running)
        return XR_ERROR_SESSION_NOT_RUNNING;
    if (!rt.frame_begun) {
        protocol_error("xrEndFrame without xrBeginFrame");
        return XR_ERROR_CALL_ORDER_INVALID;
    }
    if (!info || info->type != XR_TYPE_FRAME_END_INFO)
        return XR_ERROR_VALIDATION_FAILURE;
    rt.stats.last_display_time = info->displayTime;
    // Compared exactly: the application must pass on the time xrWaitFrame gave it, without
    // rounding it through another type.
    if (info->displayTime != rt.predicted) {
        protocol_error("xrEndFrame for another display time than the one predicted");
        return XR_ERROR_TIME_INVALID;
    }
    if (info->environmentBlendMode != XR_ENVIRONMENT_BLEND_MODE_OPAQUE)
        return XR_ERROR_ENVIRONMENT_BLEND_MODE_UNSUPPORTED;
    if (info->layerCount > 16 || (info->layerCount && !info->layers)) {
        protocol_error("xrEndFrame with %u layers", info->layerCount);
        return XR_ERROR_LAYER_LIMIT_EXCEEDED;
    }
    // One projection first, quads over it.
    const XrCompositionLayerProjection *p = nullptr;
    std::vector<const XrCompositionLayerQuad *> quads;
    for (uint32_t i = 0; i < info->layerCount; i++) {
        const XrCompositionLayerBaseHeader *layer = info->layers[i];
        // A projection is accepted as the first layer and nowhere else. A frame of quads alone
        // passes, and so does one with no layers, as when shouldRender was false.
        if (i == 0 && layer && layer->type == XR_TYPE_COMPOSITION_LAYER_PROJECTION) {
            p = reinterpret_cast<const XrCompositionLayerProjection *>(layer);
            r = check_projection(p);
        } else if (layer && layer->type == XR_TYPE_COMPOSITION_LAYER_QUAD) {
            quads.push_back(reinterpret_cast<const XrCompositionLayerQuad *>(layer));
            r = check_quad(quads.back());
        } else {
            protocol_error("layer %u of an unexpected type", i);
            r = XR_ERROR_LAYER_INVALID;
        }
        if (XR_FAILED(r))
            return r;
    }
    // From here on the frame counts as ended. The steps below just record, and a context that is
    // not current is reported without failing the call.
    rt.frame_begun = 0;
    rt.stats.frames_ended++;
    if (rt.gone_after_frames > 0 && rt.stats.frames_ended == rt.gone_after_frames) {
        // The script of a whole program's run: the runtime goes, and comes back without OpenGL.
        xrt_lose_instance();
        rt.failures |= XRT_NO_OPENGL;
        // The loader unloads the runtime with its last instance: what comes back
        // next reads that it is gone from the environment.
        setenv("VANTOR_XRT_SCRIPT", "gone", 1);
    }
    rt.stats.quads_last_frame = (int)quads.size();
    // The first quad's details and pixels are kept; further quads are checked and counted.
    if (!quads.empty() && context_current()) {
        const XrCompositionLayerQuad &q = *quads[0];
        rt.stats.quad_size[0] = q.size.width;
        rt.stats.quad_size[1] = q.size.height;
        rt.stats.quad_position[0] = q.pose.position.x;
        rt.stats.quad_position[1] = q.pose.position.y;
        rt.stats.quad_position[2] = q.pose.position.z;
        rt.stats.quad_blends = (q.layerFlags & XR_COMPOSITION_LAYER_BLEND_TEXTURE_SOURCE_ALPHA_BIT) != 0;
        const swapchain_object &s = *swapchain_of(q.subImage.swapchain);
        read_image(s, q.subImage.imageRect, rt.quad_image);
        rt.stats.quad_width = q.subImage.imageRect.extent.width;
        rt.stats.quad_height = q.subImage.imageRect.extent.height;
    }
    if (p && context_current()) {
        rt.stats.frames_with_layer++;
        // The space was found alive by check_projection a moment ago, so the lookup cannot give
        // null here.
        rt.stats.projection_space = space_of(p->space)->ref;
        for (int e = 0; e < 2; e++) {
            const XrCompositionLayerProjectionView &v = p->views[e];
            rt.stats.last_fov[e][0] = v.fov.angleLeft;
            rt.stats.last_fov[e][1] = v.fov.angleRight;
            rt.stats.last_fov[e][2] = v.fov.angleUp;
            rt.stats.last_fov[e][3] = v.fov.angleDown;
            rt.stats.last_position[e][0] = v.pose.position.x;
            rt.stats.last_position[e][1] = v.pose.position.y;
            rt.stats.last_position[e][2] = v.pose.position.z;
            read_view(e, *swapchain_of(v.subImage.swapchain), v.subImage.imageRect);
        }
        rt.stats.depth_views = 0;
        rt.stats.depth_rects_match = 1;
        for (int e = 0; e < 2; e++) {
            const XrCompositionLayerDepthInfoKHR *d;
            // This passed in check_projection, so the result is ignored; the call is made for the
            // pointer, which is null when the view has no depth.
            check_depth(e, p->views[e], &d);
            // Emptied even without new depth, so that xrt_read_depth fails for this eye instead of
            // returning an earlier frame's values.
            rt.depth_image[e].clear();
            if (!d)
                continue;
            rt.stats.depth_views++;
            const XrRect2Di &a = d->subImage.imageRect, &b = p->views[e].subImage.imageRect;
            // Starts at 1 and drops to 0 if either eye's depth rectangle differs from its colour
            // rectangle. With no depth at all it stays 1, so it is to be read together with
            // depth_views.
            rt.stats.depth_rects_match &= a.offset.x == b.offset.x && a.offset.y == b.offset.y &&
                                          a.extent.width == b.extent.width && a.extent.height == b.extent.height;
            rt.stats.depth_range[e][0] = d->minDepth;
            rt.stats.depth_range[e][1] = d->maxDepth;
            rt.stats.depth_planes[e][0] = d->nearZ;
            rt.stats.depth_planes[e][1] = d->farZ;
            read_depth(*swapchain_of(d->subImage.swapchain), a, rt.depth_image[e]);
            rt.depth_width[e] = a.extent.width;
            rt.depth_height[e] = a.extent.height;
        }
    }
    return XR_SUCCESS;
}

// ---- actions ----

action_object *action_of(XrAction a)
{
    action_object *o = reinterpret_cast<action_object *>(a);
    return o >= rt.actions && o < rt.actions + MAX_ACTIONS && o->alive ? o : nullptr;
}

XrResult XRAPI_CALL create_action_set(XrInstance instance, const XrActionSetCreateInfo *info, XrActionSet *out)
{
    XrResult r = check_instance(instance);
    if (XR_FAILED(r))
        return r;
    if (!info || info->type != XR_TYPE_ACTION_SET_CREATE_INFO || !info->actionSetName[0] ||
        !info->localizedActionSetName[0])
        return XR_ERROR_VALIDATION_FAILURE;
    // There is one action set, so a second is refused until the first is destroyed. It belongs to
    // the instance and outlives a session.
    if (rt.action_set.alive)
        return XR_ERROR_LIMIT_REACHED;
    rt.action_set = {1, 0};
    rt.stats.action_sets_alive = 1;
    *out = reinterpret_cast<XrActionSet>(&rt.action_set);
    return XR_SUCCESS;
}

XrResult XRAPI_CALL destroy_action_set(XrActionSet set)
{
    if (set != reinterpret_cast<XrActionSet>(&rt.action_set) || !rt.action_set.alive)
        return XR_ERROR_HANDLE_INVALID;
    // The set owns its actions: their handles end with it.
    for (action_object &a : rt.actions)
        a = action_object();
    rt.action_set = action_set_object();
    rt.stats.action_sets_alive = 0;
    return XR_SUCCESS;
}

// Lower-case letters, digits, underscore, dash and dot are allowed and an empty name is not, so
// "Grab" fails and "grab_left" passes.
int name_ok(const char *name)
{
    if (!*name)
        return 0;
    for (const char *c = name; *c; c++)
        if (!((*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') || *c == '_' || *c == '-' || *c == '.'))
            return 0;
    return 1;
}

XrResult XRAPI_CALL create_action(XrActionSet set, const XrActionCreateInfo *info, XrAction *out)
{
    if (set != reinterpret_cast<XrActionSet>(&rt.action_set) || !rt.action_set.alive)
        return XR_ERROR_HANDLE_INVALID;
    if (rt.action_set.attached)
        return XR_ERROR_ACTIONSETS_ALREADY_ATTACHED;
    if (!info || info->type != XR_TYPE_ACTION_CREATE_INFO || !name_ok(info->actionName) ||
        !info->localizedActionName[0])
        return XR_ERROR_PATH_FORMAT_INVALID;
    for (action_object &a : rt.actions)
        if (a.alive && a.name == info->actionName)
            return XR_ERROR_NAME_DUPLICATED;
    // The hands are the subaction paths known here; they select the entry of the two-element state
    // arrays.
    for (uint32_t i = 0; i < info->countSubactionPaths; i++)
        if (hand_of(info->subactionPaths[i]) < 0)
            return XR_ERROR_PATH_UNSUPPORTED;
    for (action_object &a : rt.actions) {
        if (a.alive)
            continue;
        a = action_object();
        a.alive = 1;
        a.type = info->actionType;
        a.name = info->actionName;
        a.subactions.assign(info->subactionPaths, info->subactionPaths + info->countSubactionPaths);
        *out = reinterpret_cast<XrAction>(&a);
        return XR_SUCCESS;
    }
    return XR_ERROR_LIMIT_REACHED;
}

XrResult XRAPI_CALL destroy_action(XrAction action)
{
    action_object *a = action_of(action);
    if (!a)
        return XR_ERROR_HANDLE_INVALID;
    *a = action_object();
    return XR_SUCCESS;
}

// The interaction profiles the runtime knows, the extension each needs (0:
// none) and their components: on the left hand, the right hand, and both.
struct profile_desc {
    const char *path;
    uint32_t extension;
    const char *left, *right, *both;
};
// These fragments start with a space so that they can be pasted after a list by literal
// concatenation. Without it the last word before and the first one here would merge and neither
// would be found.
#define XRT_POSES " grip/pose aim/pose output/haptic"
#define XRT_STICK " thumbstick thumbstick/x thumbstick/y thumbstick/click thumbstick/touch"
#define XRT_TOUCH_BOTH " squeeze/value trigger/value trigger/touch thumbrest/touch" XRT_STICK XRT_POSES
// clang-format off
const profile_desc profiles[] = {
    {"/interaction_profiles/khr/simple_controller", 0, "", "", "select/click menu/click" XRT_POSES},
    {"/interaction_profiles/oculus/touch_controller", 0,
     "x/click x/touch y/click y/touch menu/click", "a/click a/touch b/click b/touch system/click", XRT_TOUCH_BOTH},
    {"/interaction_profiles/valve/index_controller", 0, "", "",
     "system/click system/touch a/click a/touch b/click b/touch squeeze/value squeeze/force trigger/click "
     "trigger/value trigger/touch trackpad trackpad/x trackpad/y trackpad/force trackpad/touch" XRT_STICK XRT_POSES},
    {"/interaction_profiles/htc/vive_controller", 0, "", "",
     "system/click squeeze/click menu/click trigger/click trigger/value trackpad trackpad/x trackpad/y "
     "trackpad/click trackpad/touch" XRT_POSES},
    {"/interaction_profiles/microsoft/motion_controller", 0, "", "",
     "menu/click squeeze/click trigger/value thumbstick thumbstick/x thumbstick/y thumbstick/click trackpad "
     "trackpad/x trackpad/y trackpad/click trackpad/touch" XRT_POSES},
    {"/interaction_profiles/hp/mixed_reality_controller", XRT_EXT_HP, "x/click y/click", "a/click b/click",
     "menu/click squeeze/value trigger/value thumbstick thumbstick/x thumbstick/y thumbstick/click" XRT_POSES},
    {"/interaction_profiles/htc/vive_cosmos_controller", XRT_EXT_COSMOS, "x/click y/click menu/click",
     "a/click b/click system/click", "shoulder/click squeeze/click trigger/click trigger/value" XRT_STICK XRT_POSES},
    {"/interaction_profiles/htc/vive_focus3_controller", XRT_EXT_FOCUS3, "x/click y/click menu/click",
     "a/click b/click system/click",
     "squeeze/click squeeze/touch trigger/click trigger/touch trigger/value thumbrest/touch" XRT_STICK XRT_POSES},
    {"/interaction_profiles/bytedance/pico4_controller", XRT_EXT_PICO4, "x/click x/touch y/click y/touch menu/click",
     "a/click a/touch b/click b/touch",
     "system/click trigger/click trigger/value trigger/touch squeeze/click squeeze/value thumbrest/touch"
     XRT_STICK XRT_POSES},
    {"/interaction_profiles/facebook/touch_controller_pro", XRT_EXT_TOUCH_PRO,
     "x/click x/touch y/click y/touch menu/click", "a/click a/touch b/click b/touch system/click",
     "thumbrest/force stylus_fb/force trigger/curl_fb trigger/slide_fb trigger/proximity_fb"
     " output/haptic_trigger_fb output/haptic_thumb_fb" XRT_TOUCH_BOTH},
    {"/interaction_profiles/meta/touch_controller_plus", XRT_EXT_TOUCH_PLUS,
     "x/click x/touch y/click y/touch menu/click", "a/click a/touch b/click b/touch system/click",
     "trigger/force trigger/curl_meta trigger/slide_meta trigger/proximity_meta" XRT_TOUCH_BOTH},
};
// clang-format on

const profile_desc *profile_named(const std::string &path)
{
    for (const profile_desc &p : profiles)
        if (path == p.path)
            return &p;
    return nullptr;
}

// Both sides are padded with spaces so that whole words match: "thumbstick" is not found in a list
// holding just "thumbstick/x".
int listed_in(const char *list, const std::string &component)
{
    std::string all = std::string(" ") + list + " ";
    return all.find(" " + component + " ") != std::string::npos;
}

// Whether the profile has this component path ("/user/hand/left/input/x/click").
int profile_has(const profile_desc &p, const std::string &path)
{
    // "/user/hand/left/input/x/click" becomes "x/click" and is looked up in the list for both
    // hands and then the left one. The same component under the right hand is looked up in the
    // right list, so the touch controller has no X button there.
    for (int hand = 0; hand < 2; hand++) {
        std::string prefix = hand == 0 ? "/user/hand/left/" : "/user/hand/right/";
        if (path.rfind(prefix, 0) != 0)
            continue;
        std::string rest = path.substr(prefix.size());
        std::string component = rest.rfind("input/", 0) == 0 ? rest.substr(6) : rest;
        return listed_in(p.both, component) || listed_in(hand == 0 ? p.left : p.right, component);
    }
    return 0;
}

int ends_with(const std::string &s, const char *tail)
{
    size_t n = strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Whether an input path can feed an action of this type.
int binding_fits(XrActionType type, const std::string &p)
{
    if (type == XR_ACTION_TYPE_VIBRATION_OUTPUT)
        return p == "/user/hand/left/output/haptic" || p == "/user/hand/right/output/haptic";
    if (p.rfind("/user/hand/left/input/", 0) != 0 && p.rfind("/user/hand/right/input/", 0) != 0)
        return 0;
    switch (type) {
    case XR_ACTION_TYPE_BOOLEAN_INPUT:
        // Stricter than a runtime that converts values: a boolean bound to a trigger's value or a
        // touch is refused here, while a float may take a click.
        return ends_with(p, "/click");
    case XR_ACTION_TYPE_FLOAT_INPUT:
        return ends_with(p, "/value") || ends_with(p, "/click");
    case XR_ACTION_TYPE_VECTOR2F_INPUT:
        return ends_with(p, "/thumbstick") || ends_with(p, "/trackpad");
    case XR_ACTION_TYPE_POSE_INPUT:
        return ends_with(p, "/grip/pose") || ends_with(p, "/aim/pose");
    default:
        return 0;
    }
}

XrResult XRAPI_CALL suggest_bindings(XrInstance instance, const XrInteractionProfileSuggestedBinding *s)
{
    XrResult r = check_instance(instance);
    if (XR_FAILED(r))
        return r;
    if (!s || s->type != XR_TYPE_INTERACTION_PROFILE_SUGGESTED_BINDING || !s->countSuggestedBindings)
        return XR_ERROR_VALIDATION_FAILURE;
    // Bindings are settled once the set is attached; only destroying the session opens them again.
    if (rt.action_set.attached)
        return XR_ERROR_ACTIONSETS_ALREADY_ATTACHED;
    const std::string *profile = path_text(s->interactionProfile);
    const profile_desc *desc = profile ? profile_named(*profile) : nullptr;
    if (!desc)
        return XR_ERROR_PATH_UNSUPPORTED;
    if (desc->extension && !(rt.enabled & desc->extension)) {
        protocol_error("bindings for %s without its extension", profile->c_str());
        return XR_ERROR_PATH_UNSUPPORTED;
    }
    // Collected separately, so a single bad binding fails the call and leaves the profile's
    // earlier suggestions as they were.
    std::vector<std::pair<int, std::string>> list;
    for (uint32_t i = 0; i < s->countSuggestedBindings; i++) {
        action_object *a = action_of(s->suggestedBindings[i].action);
        const std::string *p = path_text(s->suggestedBindings[i].binding);
        if (!a || !p)
            return XR_ERROR_HANDLE_INVALID;
        if (!binding_fits(a->type, *p)) {
            protocol_error("binding %s does not fit action %s", p->c_str(), a->name.c_str());
            return XR_ERROR_PATH_UNSUPPORTED;
        }
        if (!profile_has(*desc, *p)) {
            protocol_error("%s has no %s", profile->c_str(), p->c_str());
            return XR_ERROR_PATH_UNSUPPORTED;
        }
        list.push_back({(int)(a - rt.actions), *p});
    }
    // A second suggestion for the same profile replaces the first and does not add to it.
    rt.bindings[*profile] = list;
    rt.stats.suggested_profiles = (int)rt.bindings.size();
    // The bit is the profile's position in the table above, so inserting or reordering rows
    // changes what a bit means.
    for (size_t i = 0; i < sizeof profiles / sizeof profiles[0]; i++)
        if (&profiles[i] == desc)
            rt.stats.profiles_suggested |= 1u << i;
    return XR_SUCCESS;
}

XrResult XRAPI_CALL attach_action_sets(XrSession session, const XrSessionActionSetsAttachInfo *info)
{
    XrResult r = check_session(session);
    if (XR_FAILED(r))
        return r;
    // The set can be attached once per session, and the binding and action lists are closed from
    // this moment.
    if (rt.action_set.attached)
        return XR_ERROR_ACTIONSETS_ALREADY_ATTACHED;
    if (!info || info->countActionSets != 1 ||
        info->actionSets[0] != reinterpret_cast<XrActionSet>(&rt.action_set))
        return XR_ERROR_HANDLE_INVALID;
    rt.action_set.attached = 1;
    return XR_SUCCESS;
}

XrResult XRAPI_CALL create_action_space(XrSession session, const XrActionSpaceCreateInfo *info, XrSpace *out)
{
    XrResult r = check_session(session);
    if (XR_FAILED(r))
        return r;
    action_object *a = info ? action_of(info->action) : nullptr;
    if (!a)
        return XR_ERROR_HANDLE_INVALID;
    if (a->type != XR_ACTION_TYPE_POSE_INPUT)
        return XR_ERROR_ACTION_TYPE_MISMATCH;
    int hand = hand_of(info->subactionPath);
    if (hand < 0)
        return XR_ERROR_PATH_UNSUPPORTED;
    // The space stores the action's index so that world_pose can look up, under the profile then
    // in use, whether it means grip or aim.
    r = new_space(SPACE_ACTION, hand, info->poseInActionSpace, out);
    if (XR_SUCCEEDED(r))
        space_of(*out)->action = (int)(a - rt.actions);
    return r;
}

XrResult XRAPI_CALL sync_actions(XrSession session, const XrActionsSyncInfo *info)
{
    XrResult r = check_session(session);
    if (XR_FAILED(r))
        return r;
    if (!rt.running)
        return XR_ERROR_SESSION_NOT_RUNNING;
    if (!rt.action_set.attached || !info || info->countActiveActionSets != 1 ||
        info->activeActionSets[0].actionSet != reinterpret_cast<XrActionSet>(&rt.action_set))
        return XR_ERROR_ACTIONSET_NOT_ATTACHED;
    rt.stats.syncs++;
    // wait_frame sets the count back to zero, so this records the highest number of syncs between
    // two waits.
    if (++rt.syncs_in_frame > rt.stats.most_syncs_in_a_frame)
        rt.stats.most_syncs_in_a_frame = rt.syncs_in_frame;
    int focused = rt.state == XR_SESSION_STATE_FOCUSED;
    auto found = rt.bindings.find(rt.profile);
    for (action_object &a : rt.actions) {
        if (!a.alive)
            continue;
        // State is rebuilt from nothing at each sync. Without focus, controllers or bindings for
        // the current profile the action therefore ends up inactive with zero values.
        memset(a.active, 0, sizeof a.active);
        memset(a.value, 0, sizeof a.value);
        if (!focused || !controllers_on() || found == rt.bindings.end())
            continue;
        for (const auto &b : found->second) {
            if (&rt.actions[b.first] != &a)
                continue;
            // binding_fits has let through paths of the two hands alone, so whatever is not left
            // is right.
            int hand = b.second.rfind("/user/hand/left/", 0) == 0 ? 0 : 1;
            a.active[hand] = 1;
            if (a.type == XR_ACTION_TYPE_VECTOR2F_INPUT) {
                // A stick can be scripted as a pair on its own path or by axis. The axis entries
                // are applied last and win: a pair of (0.2, 0.3) with "/x" at 0.9 gives (0.9,
                // 0.3).
                auto x = rt.inputs.find(b.second + "/x"), y = rt.inputs.find(b.second + "/y");
                auto both = rt.inputs.find(b.second);
                if (both != rt.inputs.end()) {
                    a.value[hand][0] = both->second.first;
                    a.value[hand][1] = both->second.second;
                }
                if (x != rt.inputs.end())
                    a.value[hand][0] = x->second.first;
                if (y != rt.inputs.end())
                    a.value[hand][1] = y->second.first;
            } else {
                auto v = rt.inputs.find(b.second);
                float value = v == rt.inputs.end() ? 0.0f : v->second.first;
                // With several bindings on one hand the value furthest from zero wins, so a
                // released button does not hide a pressed one. Of two equally large values the
                // first bound stays.
                if (fabsf(value) > fabsf(a.value[hand][0]))
                    a.value[hand][0] = value;
            }
        }
    }
    // Both are success codes. The application has to compare with XR_SESSION_NOT_FOCUSED to learn
    // that its input was withheld.
    return focused ? XR_SUCCESS : XR_SESSION_NOT_FOCUSED;
}

// The synced state of an action for a subaction path (or both hands for none).
XrResult action_state(const XrActionStateGetInfo *info, XrActionType type, int *active, float *x, float *y)
{
    XrResult r = check_session(session_handle());
    if (XR_FAILED(r))
        return r;
    action_object *a = info ? action_of(info->action) : nullptr;
    if (!a)
        return XR_ERROR_HANDLE_INVALID;
    if (a->type != type)
        return XR_ERROR_ACTION_TYPE_MISMATCH;
    if (!rt.action_set.attached)
        return XR_ERROR_ACTIONSET_NOT_ATTACHED;
    *active = 0;
    *x = *y = 0.0f;
    int hand = -1;
    // A hand can be asked for if the action was created with it; XR_NULL_PATH asks for both hands
    // together.
    if (info->subactionPath != XR_NULL_PATH) {
        int listed = 0;
        for (XrPath p : a->subactions)
            listed |= p == info->subactionPath;
        if (!listed)
            return XR_ERROR_PATH_UNSUPPORTED;
        hand = hand_of(info->subactionPath);
    }
    for (int h = 0; h < 2; h++) {
        if ((hand >= 0 && h != hand) || !a->active[h])
            continue;
        *active = 1;
        // Of two hands the one with the larger |x| + |y| is returned whole, without mixing axes:
        // left (0.5, 0) and right (0.3, 0.4) give the right hand. The left hand wins a tie.
        if (fabsf(a->value[h][0]) + fabsf(a->value[h][1]) > fabsf(*x) + fabsf(*y)) {
            *x = a->value[h][0];
            *y = a->value[h][1];
        }
    }
    return XR_SUCCESS;
}

XrResult XRAPI_CALL get_boolean(XrSession, const XrActionStateGetInfo *info, XrActionStateBoolean *state)
{
    int active;
    float x, y;
    XrResult r = action_state(info, XR_ACTION_TYPE_BOOLEAN_INPUT, &active, &x, &y);
    if (XR_FAILED(r))
        return r;
    state->isActive = active;
    // A press needs more than one half, so a scripted value of exactly 0.5 reads as released.
    state->currentState = x > 0.5f;
    // Changes are not tracked: this is false for each query and the change time is zero, so an
    // application has to compare states itself.
    state->changedSinceLastSync = XR_FALSE;
    state->lastChangeTime = 0;
    return XR_SUCCESS;
}

XrResult XRAPI_CALL get_float(XrSession, const XrActionStateGetInfo *info, XrActionStateFloat *state)
{
    int active;
    float x, y;
    XrResult r = action_state(info, XR_ACTION_TYPE_FLOAT_INPUT, &active, &x, &y);
    if (XR_FAILED(r))
        return r;
    state->isActive = active;
    state->currentState = x;
    state->changedSinceLastSync = XR_FALSE;
    state->lastChangeTime = 0;
    return XR_SUCCESS;
}

XrResult XRAPI_CALL get_vector2f(XrSession, const XrActionStateGetInfo *info, XrActionStateVector2f *state)
{
    int active;
    float x, y;
    XrResult r = action_state(info, XR_ACTION_TYPE_VECTOR2F_INPUT, &active, &x, &y);
    if (XR_FAILED(r))
        return r;
    state->isActive = active;
    state->currentState = {x, y};
    state->changedSinceLastSync = XR_FALSE;
    state->lastChangeTime = 0;
    return XR_SUCCESS;
}

XrResult XRAPI_CALL get_pose(XrSession, const XrActionStateGetInfo *info, XrActionStatePose *state)
{
    int active;
    float x, y;
    XrResult r = action_state(info, XR_ACTION_TYPE_POSE_INPUT, &active, &x, &y);
    if (XR_FAILED(r))
        return r;
    state->isActive = active;
    return XR_SUCCESS;
}

// Shared checks for starting and stopping a vibration. Besides errors it can return
// XR_SESSION_NOT_FOCUSED, a success code, so callers compare with XR_SUCCESS to keep an unfocused
// request from being recorded.
XrResult haptic_target(XrSession session, const XrHapticActionInfo *info, int *hand)
{
    XrResult r = check_session(session);
    if (XR_FAILED(r))
        return r;
    action_object *a = info ? action_of(info->action) : nullptr;
    if (!a || info->type != XR_TYPE_HAPTIC_ACTION_INFO)
        return XR_ERROR_HANDLE_INVALID;
    if (a->type != XR_ACTION_TYPE_VIBRATION_OUTPUT)
        return XR_ERROR_ACTION_TYPE_MISMATCH;
    if (!rt.action_set.attached)
        return XR_ERROR_ACTIONSET_NOT_ATTACHED;
    *hand = hand_of(info->subactionPath);
    if (*hand < 0) {
        protocol_error("a vibration for both hands at once");
        return XR_ERROR_PATH_UNSUPPORTED;
    }
    return rt.state == XR_SESSION_STATE_FOCUSED ? XR_SUCCESS : XR_SESSION_NOT_FOCUSED;
}

XrResult XRAPI_CALL apply_haptic(XrSession session, const XrHapticActionInfo *info, const XrHapticBaseHeader *h)
{
    int hand = -1;
    XrResult r = haptic_target(session, info, &hand);
    if (r != XR_SUCCESS)
        return r;
    const XrHapticVibration *v = reinterpret_cast<const XrHapticVibration *>(h);
    // XR_MIN_HAPTIC_DURATION is negative and stands for the shortest pulse the device can make, so
    // it is let through ahead of the test for positive durations.
    if (!v || v->type != XR_TYPE_HAPTIC_VIBRATION || v->amplitude < 0.0f || v->amplitude > 1.0f ||
        (v->duration <= 0 && v->duration != XR_MIN_HAPTIC_DURATION)) {
        protocol_error("a vibration out of range");
        return XR_ERROR_VALIDATION_FAILURE;
    }
    // The duration is stored in seconds, so 50000000 ns becomes 0.05. The number of frames ended
    // so far tells the test when the pulse came.
    rt.pulses.push_back({hand, v->frequency, v->amplitude, (double)v->duration * 1e-9, rt.stats.frames_ended});
    return XR_SUCCESS;
}

XrResult XRAPI_CALL stop_haptic(XrSession session, const XrHapticActionInfo *info)
{
    int hand = -1;
    XrResult r = haptic_target(session, info, &hand);
    if (r != XR_SUCCESS)
        return r;
    // A stop goes into the same list as a pulse with zero amplitude and duration, which keeps the
    // order of starts and stops visible.
    rt.pulses.push_back({hand, 0.0f, 0.0f, 0.0, rt.stats.frames_ended});
    return XR_SUCCESS;
}

XrResult XRAPI_CALL get_current_profile(XrSession session, XrPath top, XrInteractionProfileState *state)
{
    XrResult r = check_session(session);
    if (XR_FAILED(r))
        return r;
    if (!state || state->type != XR_TYPE_INTERACTION_PROFILE_STATE || hand_of(top) < 0)
        return XR_ERROR_VALIDATION_FAILURE;
    if (!rt.action_set.attached)
        return XR_ERROR_ACTIONSET_NOT_ATTACHED;
    state->interactionProfile = XR_NULL_PATH;
    // A profile is reported if the application suggested bindings for it. Controllers of another
    // kind, or none, give XR_NULL_PATH with a successful result.
    if (controllers_on() && rt.bindings.count(rt.profile))
        state->interactionProfile = intern(rt.profile);
    return XR_SUCCESS;
}

XrResult XRAPI_CALL get_refresh_rate(XrSession session, float *rate)
{
    XrResult r = check_session(session);
    if (XR_FAILED(r))
        return r;
    // The lookup by name finds this function whether or not the extension is on, so the check has
    // to be made here.
    if (!(rt.enabled & XRT_EXT_REFRESH_RATE)) {
        protocol_error("xrGetDisplayRefreshRateFB without its extension");
        return XR_ERROR_FUNCTION_UNSUPPORTED;
    }
    *rate = rt.refresh;
    return XR_SUCCESS;
}

// ---- the dispatch by name ----

struct entry {
    const char *name;
    PFN_xrVoidFunction fn;
};

XrResult XRAPI_CALL get_instance_proc_addr(XrInstance instance, const char *name, PFN_xrVoidFunction *function);

// Functions of different signatures are stored under one pointer type. Whoever looks one up must
// cast it back to its true signature before calling it.
template <typename F> entry make_entry(const char *name, F fn)
{
    return {name, reinterpret_cast<PFN_xrVoidFunction>(fn)};
}

const entry entries[] = {
    make_entry("xrGetInstanceProcAddr", get_instance_proc_addr),
    make_entry("xrEnumerateInstanceExtensionProperties", enumerate_instance_extensions),
    make_entry("xrEnumerateApiLayerProperties", enumerate_api_layers),
    make_entry("xrCreateInstance", create_instance),
    make_entry("xrDestroyInstance", destroy_instance),
    make_entry("xrGetInstanceProperties", get_instance_properties),
    make_entry("xrPollEvent", poll_event),
    make_entry("xrResultToString", result_to_string),
    make_entry("xrStructureTypeToString", structure_type_to_string),
    make_entry("xrStringToPath", string_to_path),
    make_entry("xrPathToString", path_to_string),
    make_entry("xrGetSystem", get_system),
    make_entry("xrGetSystemProperties", get_system_properties),
    make_entry("xrEnumerateViewConfigurationViews", enumerate_view_configuration_views),
    make_entry("xrEnumerateEnvironmentBlendModes", enumerate_blend_modes),
    make_entry("xrGetOpenGLGraphicsRequirementsKHR", get_gl_requirements),
    make_entry("xrCreateSession", create_session),
    make_entry("xrDestroySession", destroy_session),
    make_entry("xrBeginSession", begin_session),
    make_entry("xrEndSession", end_session),
    make_entry("xrRequestExitSession", request_exit_session),
    make_entry("xrCreateReferenceSpace", create_reference_space),
    make_entry("xrEnumerateReferenceSpaces", enumerate_reference_spaces),
    make_entry("xrDestroySpace", destroy_space),
    make_entry("xrLocateSpace", locate_space),
    make_entry("xrLocateViews", locate_views),
    make_entry("xrEnumerateSwapchainFormats", enumerate_swapchain_formats),
    make_entry("xrCreateSwapchain", create_swapchain),
    make_entry("xrDestroySwapchain", destroy_swapchain),
    make_entry("xrEnumerateSwapchainImages", enumerate_swapchain_images),
    make_entry("xrAcquireSwapchainImage", acquire_image),
    make_entry("xrWaitSwapchainImage", wait_image),
    make_entry("xrReleaseSwapchainImage", release_image),
    make_entry("xrWaitFrame", wait_frame),
    make_entry("xrBeginFrame", begin_frame),
    make_entry("xrEndFrame", end_frame),
    make_entry("xrCreateActionSet", create_action_set),
    make_entry("xrDestroyActionSet", destroy_action_set),
    make_entry("xrCreateAction", create_action),
    make_entry("xrDestroyAction", destroy_action),
    make_entry("xrSuggestInteractionProfileBindings", suggest_bindings),
    make_entry("xrAttachSessionActionSets", attach_action_sets),
    make_entry("xrCreateActionSpace", create_action_space),
    make_entry("xrSyncActions", sync_actions),
    make_entry("xrGetActionStateBoolean", get_boolean),
    make_entry("xrGetActionStateFloat", get_float),
    make_entry("xrGetActionStateVector2f", get_vector2f),
    make_entry("xrGetActionStatePose", get_pose),
    make_entry("xrApplyHapticFeedback", apply_haptic),
    make_entry("xrStopHapticFeedback", stop_haptic),
    make_entry("xrGetCurrentInteractionProfile", get_current_profile),
    make_entry("xrGetDisplayRefreshRateFB", get_refresh_rate),
};

// A linear search by exact name. The instance is ignored, so functions needed before an instance
// exists are found too, and an unknown name gives a null pointer with the error.
XrResult XRAPI_CALL get_instance_proc_addr(XrInstance, const char *name, PFN_xrVoidFunction *function)
{
    if (!name || !function)
        return XR_ERROR_VALIDATION_FAILURE;
    for (const entry &e : entries)
        if (!strcmp(e.name, name)) {
            *function = e.fn;
            return XR_SUCCESS;
        }
    *function = nullptr;
    return XR_ERROR_FUNCTION_UNSUPPORTED;
}

} // namespace

XRT_EXPORT XrResult xrNegotiateLoaderRuntimeInterface(const xrt_negotiate_loader_info *loader,
                                                      xrt_negotiate_runtime_request *request)
{
    // The loader states a range of interface versions, and version 1, the one spoken here, must
    // lie within it.
    if (!loader || loader->struct_type != XRT_LOADER_STRUCT_LOADER_INFO || !request ||
        request->struct_type != XRT_LOADER_STRUCT_RUNTIME_REQUEST || loader->min_interface_version > 1 ||
        loader->max_interface_version < 1)
        return XR_ERROR_INITIALIZATION_FAILED;
    request->runtime_interface_version = 1;
    request->runtime_api_version = XR_CURRENT_API_VERSION;
    request->get_instance_proc_addr = get_instance_proc_addr;
    return XR_SUCCESS;
}

// Restores the default script and empties the records without touching live objects. The counts of
// live objects are carried over, since destroying those objects later will count them down.
XRT_EXPORT void xrt_reset()
{
    default_settings();
    xrt_stats fresh;
    memset(&fresh, 0, sizeof fresh);
    fresh.instances_alive = rt.stats.instances_alive;
    fresh.sessions_alive = rt.stats.sessions_alive;
    fresh.swapchains_alive = rt.stats.swapchains_alive;
    fresh.spaces_alive = rt.stats.spaces_alive;
    fresh.action_sets_alive = rt.stats.action_sets_alive;
    rt.stats = fresh;
    rt.eye_image[0].clear();
    rt.eye_image[1].clear();
    rt.depth_image[0].clear();
    rt.depth_image[1].clear();
}

XRT_EXPORT void xrt_set_failures(uint32_t mask) { rt.failures = mask; }
XRT_EXPORT void xrt_set_view_size(int width, int height)
{
    rt.view_width = width;
    rt.view_height = height;
}
// A value below 1 becomes 1, because create_swapchain needs at least one sample to be permitted.
XRT_EXPORT void xrt_set_max_samples(int samples) { rt.max_samples = samples < 1 ? 1 : samples; }
XRT_EXPORT void xrt_set_refresh_rate(float hz)
{
    float from = rt.refresh;
    // The floor of 1 Hz keeps wait_frame from dividing by zero and from sleeping longer than a
    // second per period.
    rt.refresh = hz > 1.0f ? hz : 1.0f;
    // The event goes out when the rate really changed and a session with the extension is there to
    // hear it. Otherwise the new rate applies silently.
    if ((rt.enabled & XRT_EXT_REFRESH_RATE) && rt.session_alive && from != rt.refresh) {
        XrEventDataBuffer buffer;
        memset(&buffer, 0, sizeof buffer);
        XrEventDataDisplayRefreshRateChangedFB *e =
            reinterpret_cast<XrEventDataDisplayRefreshRateChangedFB *>(&buffer);
        e->type = XR_TYPE_EVENT_DATA_DISPLAY_REFRESH_RATE_CHANGED_FB;
        e->fromDisplayRefreshRate = from;
        e->toDisplayRefreshRate = rt.refresh;
        rt.events.push_back(buffer);
    }
}
XRT_EXPORT void xrt_set_extensions(uint32_t mask) { rt.extensions = mask; }
XRT_EXPORT void xrt_set_should_render(int on) { rt.hide_frames = !on; }
XRT_EXPORT void xrt_set_stage(int on) { rt.stage = on; }
XRT_EXPORT void xrt_set_virtual_time(int on) { rt.virtual_time = on; }
// Applies to one wait: wait_frame uses the number and sets it back to 0.
XRT_EXPORT void xrt_skip_periods(int periods) { rt.skip_periods = periods > 0 ? periods : 0; }
XRT_EXPORT void xrt_change_reference_space()
{
    if (!rt.session_alive)
        return;
    XrEventDataBuffer buffer;
    memset(&buffer, 0, sizeof buffer);
    XrEventDataReferenceSpaceChangePending *e =
        reinterpret_cast<XrEventDataReferenceSpaceChangePending *>(&buffer);
    e->type = XR_TYPE_EVENT_DATA_REFERENCE_SPACE_CHANGE_PENDING;
    e->session = session_handle();
    e->referenceSpaceType = XR_REFERENCE_SPACE_TYPE_LOCAL;
    e->changeTime = now_ns();
    // No pose is given for the move, so the application cannot carry old positions over and has to
    // start from the new space.
    e->poseValid = XR_FALSE;
    e->poseInPreviousSpace = to_xr(identity);
    rt.events.push_back(buffer);
    // The local floor moves with it, and says so too.
    if (rt.enabled & XRT_EXT_LOCAL_FLOOR) {
        // push_back copied the buffer, so altering it here makes a second event and leaves the
        // first one as queued.
        e->referenceSpaceType = xrt_space_local_floor;
        rt.events.push_back(buffer);
    }
}
XRT_EXPORT int xrt_pulse_count() { return (int)rt.pulses.size(); }
XRT_EXPORT int xrt_get_pulse(int i, xrt_pulse *pulse)
{
    if (i < 0 || i >= (int)rt.pulses.size())
        return -1;
    *pulse = rt.pulses[(size_t)i];
    return 0;
}
XRT_EXPORT void xrt_set_image_timeouts(int count) { rt.image_timeouts = count > 0 ? count : 0; }
XRT_EXPORT void xrt_set_fov(int eye, float left, float right, float up, float down)
{
    if (eye == 0 || eye == 1)
        rt.fov[eye] = {left, right, up, down};
}
XRT_EXPORT void xrt_set_head(const float o[4], const float p[3])
{
    rt.head = {{o[0], o[1], o[2], o[3]}, {p[0], p[1], p[2]}};
}
XRT_EXPORT void xrt_set_hand(int hand, const float o[4], const float p[3], int tracked)
{
    if (hand != 0 && hand != 1)
        return;
    rt.hand[hand] = {{o[0], o[1], o[2], o[3]}, {p[0], p[1], p[2]}};
    rt.hand_tracked[hand] = tracked;
}
XRT_EXPORT void xrt_set_profile(const char *profile)
{
    // A null name is treated as an empty one and switches the controllers off.
    std::string next = profile ? profile : "";
    if (next == rt.profile)
        return;
    rt.profile = next;
    // Without an attached action set the application has no bindings in use, so the change is
    // stored and no event is sent.
    if (rt.session_alive && rt.action_set.attached) {
        XrEventDataBuffer buffer;
        memset(&buffer, 0, sizeof buffer);
        XrEventDataInteractionProfileChanged *e =
            reinterpret_cast<XrEventDataInteractionProfileChanged *>(&buffer);
        e->type = XR_TYPE_EVENT_DATA_INTERACTION_PROFILE_CHANGED;
        e->session = session_handle();
        rt.events.push_back(buffer);
    }
}
// The path must be the full binding path, and a repeated call overwrites the value. Values are
// taken as given, without a range check.
XRT_EXPORT void xrt_set_input(const char *path, float x, float y) { rt.inputs[path] = {x, y}; }
XRT_EXPORT void xrt_clear_input() { rt.inputs.clear(); }

XRT_EXPORT void xrt_set_visible(int visible)
{
    if (!rt.session_alive || !rt.running || visible == rt.shown)
        return;
    // Changes at once, ahead of the events below, so xrWaitFrame stops asking for rendering before
    // the application has polled the new state.
    rt.shown = visible;
    if (visible) {
        queue_state(XR_SESSION_STATE_VISIBLE);
        queue_state(XR_SESSION_STATE_FOCUSED);
    } else {
        // Hiding steps down from FOCUSED through VISIBLE to SYNCHRONIZED, the reverse of the way
        // up.
        queue_state(XR_SESSION_STATE_VISIBLE);
        queue_state(XR_SESSION_STATE_SYNCHRONIZED);
    }
}

namespace {
void stop_running_session()
{
    // A hidden session is already down at SYNCHRONIZED, so the two steps on the way there are left
    // out and STOPPING follows directly.
    if (rt.shown) {
        queue_state(XR_SESSION_STATE_VISIBLE);
        queue_state(XR_SESSION_STATE_SYNCHRONIZED);
    }
    queue_state(XR_SESSION_STATE_STOPPING);
}
} // namespace

XRT_EXPORT void xrt_stop_session()
{
    if (rt.session_alive && rt.running)
        stop_running_session();
}

XRT_EXPORT void xrt_resume_session()
{
    // READY is offered to a session that is not running, as after xrt_stop_session and the
    // application's xrEndSession.
    if (rt.session_alive && !rt.running)
        queue_state(XR_SESSION_STATE_READY);
}

XRT_EXPORT void xrt_request_exit()
{
    // Set first, so that when the application ends the session end_session queues EXITING behind
    // IDLE.
    rt.exit_requested = 1;
    xrt_stop_session();
}

XRT_EXPORT void xrt_lose_session()
{
    if (!rt.session_alive)
        return;
    // Session calls fail from this moment, while the event still waits to be polled. An
    // application may therefore meet the error before the announcement.
    rt.session_lost = 1;
    queue_state(XR_SESSION_STATE_LOSS_PENDING);
}

XRT_EXPORT void xrt_lose_instance()
{
    if (!rt.instance_alive)
        return;
    // Takes effect at once as with a lost session, and for both handles: check_session tests this
    // flag too. destroy_instance clears it.
    rt.instance_lost = 1;
    XrEventDataBuffer buffer;
    memset(&buffer, 0, sizeof buffer);
    XrEventDataInstanceLossPending *e = reinterpret_cast<XrEventDataInstanceLossPending *>(&buffer);
    e->type = XR_TYPE_EVENT_DATA_INSTANCE_LOSS_PENDING;
    e->lossTime = now_ns();
    rt.events.push_back(buffer);
}

XRT_EXPORT void xrt_get_stats(xrt_stats *stats) { *stats = rt.stats; }

XRT_EXPORT int xrt_read_quad(uint8_t *rgba, int width, int height)
{
    // The caller's size must equal the recorded one, since the whole stored image is copied into
    // its buffer. A return of -1 leaves the buffer untouched.
    if (rt.quad_image.empty() || width != rt.stats.quad_width || height != rt.stats.quad_height)
        return -1;
    memcpy(rgba, rt.quad_image.data(), rt.quad_image.size());
    return 0;
}

XRT_EXPORT int xrt_read_eye(int eye, uint8_t *rgba, int width, int height)
{
    // Rows come bottom first, as OpenGL read them, four bytes a pixel. The size has to be that of
    // the submitted rectangle, not of the swapchain.
    if ((eye != 0 && eye != 1) || rt.eye_image[eye].empty() || width != rt.stats.eye_width[eye] ||
        height != rt.stats.eye_height[eye])
        return -1;
    memcpy(rgba, rt.eye_image[eye].data(), rt.eye_image[eye].size());
    return 0;
}

XRT_EXPORT int xrt_read_depth(int eye, float *depth, int width, int height)
{
    // One float a pixel. This fails when the last projection had no depth for the eye, even if an
    // earlier frame had some.
    if ((eye != 0 && eye != 1) || rt.depth_image[eye].empty() || width != rt.depth_width[eye] ||
        height != rt.depth_height[eye])
        return -1;
    memcpy(depth, rt.depth_image[eye].data(), rt.depth_image[eye].size() * sizeof(float));
    return 0;
}

namespace {
// Its constructor runs when the library is loaded. The object is defined after rt in the same
// source file, so rt has been constructed by then.
struct defaults_at_load {
    defaults_at_load()
    {
        default_settings();
        // A program run whole (not a test in-process) is scripted through its environment.
        const char *script = getenv("VANTOR_XRT_SCRIPT");
        // 18 is the length of the text compared, so the number starts right after it:
        // "gone-after-frames=5" gives 5. Text that is not a number gives 0, which end_frame takes
        // as no limit.
        if (script && !strncmp(script, "gone-after-frames=", 18))
            rt.gone_after_frames = atol(script + 18);
        else if (script && !strcmp(script, "gone"))
            rt.failures |= XRT_NO_OPENGL;
    }
} defaults;
} // namespace
