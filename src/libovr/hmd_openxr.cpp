// The headset layer on an OpenXR runtime through the Khronos loader: the
// instance, its headset and an OpenGL (Xlib/GLX) session, and the backend's table.
// Frames, input and swap chains are in the hmd_openxr_*.cpp files beside it.
#include "hmd_openxr.h"

#include "hmd_openxr_state.h"
#include "hmd_sim.h"

#include <GL/glx.h>
#include <SDL.h>
#include <SDL_syswm.h>

#define XR_USE_PLATFORM_XLIB
#define XR_USE_GRAPHICS_API_OPENGL
#include <openxr/openxr_platform.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

// Drives a headset through OpenXR: it chooses extensions, finds the headset, ties a session to the
// current GLX context, learns the two views and offers it all as a table of functions. Everything
// works on the one global xr, whose session part is cleared whenever a session is released. At
// start openxr_initialize makes the instance and openxr_create the session; at the end
// leave_session goes before release_session, and openxr_shutdown drops the instance last. A lost
// session or instance is first only noted in loss_pending; xr_keep_headset later tears it down and
// tries again, while the swap chains live on with their own targets.
xr_backend_state xr;

namespace {

// What the session waits for the runtime at start-up before it guesses the views.
const std::chrono::milliseconds start_timeout(5000);
// What quitting waits for the runtime to stop the session we asked to leave.
const std::chrono::milliseconds exit_timeout(2000);
// How often a headset that went away is asked for again.
const uint32_t retry_ms = 2000;

// The count is cut to 32 bits and wraps after about 49.7 days, so times from it are compared
// through their signed difference, as in xr_keep_headset.
uint32_t steady_ms()
{
    return (uint32_t)std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
// Only the retry times go through this pointer, which hmd_openxr_set_clock can change; the start
// and exit deadlines read the steady clock directly.
uint32_t (*clock_ms)() = steady_ms;

// Needs no instance, unlike xrResultToString, so it also serves when creating the instance failed.
// A code without a name here gives nullptr, and xr_result_text then prints its number.
const char *result_name(XrResult r)
{
    switch (r) {
    case XR_ERROR_VALIDATION_FAILURE:
        return "XR_ERROR_VALIDATION_FAILURE";
    case XR_ERROR_RUNTIME_FAILURE:
        return "XR_ERROR_RUNTIME_FAILURE";
    case XR_ERROR_API_VERSION_UNSUPPORTED:
        return "XR_ERROR_API_VERSION_UNSUPPORTED";
    case XR_ERROR_INITIALIZATION_FAILED:
        return "XR_ERROR_INITIALIZATION_FAILED";
    case XR_ERROR_EXTENSION_NOT_PRESENT:
        return "XR_ERROR_EXTENSION_NOT_PRESENT";
    case XR_ERROR_INSTANCE_LOST:
        return "XR_ERROR_INSTANCE_LOST";
    case XR_ERROR_SESSION_LOST:
        return "XR_ERROR_SESSION_LOST";
    case XR_ERROR_FORM_FACTOR_UNAVAILABLE:
        return "XR_ERROR_FORM_FACTOR_UNAVAILABLE";
    case XR_ERROR_GRAPHICS_DEVICE_INVALID:
        return "XR_ERROR_GRAPHICS_DEVICE_INVALID";
    case XR_ERROR_RUNTIME_UNAVAILABLE:
        return "XR_ERROR_RUNTIME_UNAVAILABLE";
    default:
        return nullptr;
    }
}

} // namespace

// The text lives in the object itself, so a temporary's .text holds until the end of the full
// expression, long enough for the hmd_fail and hmd_note calls. A code not named above, say -12,
// becomes "error -12".
xr_result_text::xr_result_text(XrResult r)
{
    const char *name = result_name(r);
    if (name)
        snprintf(text, sizeof text, "%s", name);
    else
        snprintf(text, sizeof text, "error %d", (int)r);
}

// Stops the frame loop's state on each call, but asks the program to quit only once:
// quit_requested stays set until xr is reset or initialized anew.
void xr_request_quit(const char *why)
{
    xr_session_state &s = xr.session;
    s.running = 0;
    s.stage = XR_FRAME_NONE;
    // While leave_session is at work the session's stop is what it waits for, so that stop must
    // not turn into another quit.
    if (xr.quit_requested || s.leaving)
        return;
    xr.quit_requested = 1;
    hmd_note("%s", why);
    // The quit goes the way of a closed window, as an SDL_QUIT event; without SDL's event
    // subsystem only the flag tells of it.
    if (SDL_WasInit(SDL_INIT_EVENTS)) {
        SDL_Event event;
        memset(&event, 0, sizeof event);
        event.type = SDL_QUIT;
        SDL_PushEvent(&event);
    }
}

// Only records the loss, so a caller in the middle of a frame keeps its handles; xr_keep_headset
// does the teardown. 1 stands for the session and 2 for the instance, and the larger wins: a
// session loss noted after an instance loss leaves the 2. Other results, successes included,
// change nothing.
void xr_note_loss(XrResult r)
{
    if (r == XR_ERROR_INSTANCE_LOST)
        xr.loss_pending = 2;
    else if (r == XR_ERROR_SESSION_LOST && xr.loss_pending < 1)
        xr.loss_pending = 1;
}

// Components are copied one to one, the quaternion as x, y, z, w, with no change of axes or units.
ovrPosef xr_pose_to_ovr(const XrPosef &p)
{
    return {{p.orientation.x, p.orientation.y, p.orientation.z, p.orientation.w},
            {p.position.x, p.position.y, p.position.z}};
}

XrPosef xr_pose_from_ovr(const ovrPosef &p)
{
    XrPosef x;
    x.orientation = {p.Orientation.x, p.Orientation.y, p.Orientation.z, p.Orientation.w};
    x.position = {p.Position.x, p.Position.y, p.Position.z};
    return x;
}

namespace {

// ---- the instance and its headset ----

// Extensions we use where the runtime lists them, and the flag each one sets.
struct optional_extension {
    const char *name;
    // Points into the global xr.ext, so it stays valid when xr is reset, which assigns in place.
    int *flag;
};
// A new extension needs only a row here and its flag: open_instance sizes its name array from this
// table and pick_extensions walks it.
const optional_extension optional_extensions[] = {
    {"XR_FB_display_refresh_rate", &xr.ext.refresh_rate},
    {"XR_EXT_hp_mixed_reality_controller", &xr.ext.hp_controller},
    {"XR_HTC_vive_cosmos_controller_interaction", &xr.ext.cosmos},
    {"XR_HTC_vive_focus3_controller_interaction", &xr.ext.focus3},
    {"XR_BD_controller_interaction", &xr.ext.pico4},
    {"XR_FB_touch_controller_pro", &xr.ext.touch_pro},
    {"XR_META_touch_controller_plus", &xr.ext.touch_plus},
    {xr_local_floor_extension, &xr.ext.local_floor},
    {XR_KHR_COMPOSITION_LAYER_DEPTH_EXTENSION_NAME, &xr.ext.depth},
};

// OpenGL, and of the optional extensions those the runtime lists; their flags set.
uint32_t pick_extensions(const char **names)
{
    // The caller's array must have room for OpenGL and each row of the table.
    uint32_t n = 0;
    // Asked for without a look at the runtime's list; where it is missing, xrCreateInstance fails
    // and open_instance turns that into its own message.
    names[n++] = XR_KHR_OPENGL_ENABLE_EXTENSION_NAME;
    // Cleared first, because an instance made after a loss may be on a runtime that lists fewer
    // extensions than the last one.
    xr.ext = {};
    uint32_t count = 0;
    // The first call only asks for the count. If either call fails, the instance goes on with
    // OpenGL alone and all flags at 0.
    if (XR_FAILED(xrEnumerateInstanceExtensionProperties(nullptr, 0, &count, nullptr)) || count == 0)
        return n;
    std::vector<XrExtensionProperties> listed(count,
                                              xr_struct<XrExtensionProperties>(XR_TYPE_EXTENSION_PROPERTIES));
    if (XR_FAILED(xrEnumerateInstanceExtensionProperties(nullptr, count, &count, listed.data())))
        return n;
    for (const optional_extension &e : optional_extensions)
        for (uint32_t i = 0; i < count; i++)
            if (!strcmp(listed[i].extensionName, e.name)) {
                // The name is taken from the table, not from the list, whose storage is gone when
                // this returns.
                names[n++] = e.name;
                *e.flag = 1;
                // Each row is added at most once, even if a runtime lists the name twice; the
                // caller's array has no room for more.
                break;
            }
    return n;
}

// The headset and its stereo views; a failure with the message the user sees.
ovrResult find_system()
{
    XrSystemGetInfo info = {XR_TYPE_SYSTEM_GET_INFO, nullptr, XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY};
    XrResult r = xrGetSystem(xr.instance, &info, &xr.system_id);
    if (XR_FAILED(r)) {
        // A null id is what openxr_create and try_to_come_back look at to search for the headset
        // again.
        xr.system_id = XR_NULL_SYSTEM_ID;
        xr.last_failure = r;
        xr_note_loss(r);
        return hmd_fail(ovrError_NoHmd, "The OpenXR runtime has no headset (%s)", xr_result_text(r).text);
    }
    uint32_t count = 0;
    for (XrViewConfigurationView &v : xr.config_views)
        v = xr_struct<XrViewConfigurationView>(XR_TYPE_VIEW_CONFIGURATION_VIEW);
    r = xrEnumerateViewConfigurationViews(xr.instance, xr.system_id, XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO, 2,
                                          &count, xr.config_views);
    // A width of 0 counts as no view, as the eye textures take their size from it.
    if (XR_FAILED(r) || count != 2 || xr.config_views[0].recommendedImageRectWidth < 1 ||
        xr.config_views[1].recommendedImageRectWidth < 1) {
        xr.system_id = XR_NULL_SYSTEM_ID;
        // When the call itself succeeded but its views are no use, r holds no failure, so one is
        // put in its place. cannot_come_back counts that code as final.
        xr.last_failure = XR_FAILED(r) ? r : XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED;
        xr_note_loss(r);
        return hmd_fail(ovrError_NoHmd, "The OpenXR headset offers no stereo views (%s)",
                        XR_FAILED(r) ? xr_result_text(r).text : "no two views");
    }
    // The name is only for show, so a failure here falls back to a general one and the headset is
    // still taken.
    XrSystemProperties props = xr_struct<XrSystemProperties>(XR_TYPE_SYSTEM_PROPERTIES);
    if (XR_SUCCEEDED(xrGetSystemProperties(xr.instance, xr.system_id, &props)))
        snprintf(xr.system_name, sizeof xr.system_name, "%s", props.systemName);
    else
        snprintf(xr.system_name, sizeof xr.system_name, "OpenXR headset");
    return ovrSuccess;
}

// The instance with OpenGL and the optional extensions the runtime lists; quiet:
// the loader keeps its own lines about a missing runtime to itself.
ovrResult open_instance(int quiet)
{
    // A loader setting already in the environment wins: quiet turns to 0, and neither the setenv
    // nor the unsetenv below touches it.
    quiet = quiet && !getenv("XR_LOADER_DEBUG");
    if (quiet)
        setenv("XR_LOADER_DEBUG", "none", 1);
    const char *extensions[1 + sizeof optional_extensions / sizeof optional_extensions[0]];
    uint32_t extension_count = pick_extensions(extensions);
    XrInstanceCreateInfo info = xr_struct<XrInstanceCreateInfo>(XR_TYPE_INSTANCE_CREATE_INFO);
    snprintf(info.applicationInfo.applicationName, sizeof info.applicationInfo.applicationName, "vantor-vr");
    info.applicationInfo.applicationVersion = 1;
    snprintf(info.applicationInfo.engineName, sizeof info.applicationInfo.engineName, "vantor-vr");
    info.applicationInfo.engineVersion = 1;
    // With 1.0 asked for, what became core later, such as the local floor space, has to come in as
    // an extension.
    info.applicationInfo.apiVersion = XR_MAKE_VERSION(1, 0, 0);
    info.enabledExtensionCount = extension_count;
    info.enabledExtensionNames = extensions;
    XrResult r = xrCreateInstance(&info, &xr.instance);
    // The variable was not set before, or quiet would be 0, so removing it restores the
    // environment.
    if (quiet)
        unsetenv("XR_LOADER_DEBUG");
    if (XR_FAILED(r)) {
        // The rest of the code takes a non-null handle for a live instance.
        xr.instance = XR_NULL_HANDLE;
        xr.last_failure = r;
        // OpenGL is the one extension asked for.
        if (r == XR_ERROR_EXTENSION_NOT_PRESENT)
            return hmd_fail(ovrError_Initialize, "The OpenXR runtime does not support OpenGL");
        return hmd_fail(ovrError_Initialize, "No OpenXR runtime answered (%s)", xr_result_text(r).text);
    }
    // The refresh rate is a nicety: without its function the pointer stays null and open_session
    // skips the question.
    if (xr.ext.refresh_rate &&
        (XR_FAILED(xrGetInstanceProcAddr(xr.instance, "xrGetDisplayRefreshRateFB", &xr.get_refresh_rate)) ||
         !xr.get_refresh_rate))
        xr.get_refresh_rate = nullptr;
    // Extension functions must be looked up per instance. This one cannot be done without, as
    // OpenXR demands the call before a session is created.
    r = xrGetInstanceProcAddr(xr.instance, "xrGetOpenGLGraphicsRequirementsKHR", &xr.get_gl_requirements);
    if (XR_FAILED(r) || !xr.get_gl_requirements) {
        xrDestroyInstance(xr.instance);
        xr.instance = XR_NULL_HANDLE;
        // Both pointers belonged to the destroyed instance and must not outlive it.
        xr.get_gl_requirements = xr.get_refresh_rate = nullptr;
        // A fixed code in place of r, so that a runtime without OpenGL counts as final in
        // cannot_come_back.
        xr.last_failure = XR_ERROR_EXTENSION_NOT_PRESENT;
        return hmd_fail(ovrError_Initialize, "The OpenXR runtime offers no OpenGL (%s)", xr_result_text(r).text);
    }
    XrInstanceProperties props = xr_struct<XrInstanceProperties>(XR_TYPE_INSTANCE_PROPERTIES);
    if (XR_SUCCEEDED(xrGetInstanceProperties(xr.instance, &props)))
        hmd_note(
            "OpenXR runtime: %s %u.%u.%u", props.runtimeName, (unsigned)XR_VERSION_MAJOR(props.runtimeVersion),
            (unsigned)XR_VERSION_MINOR(props.runtimeVersion), (unsigned)XR_VERSION_PATCH(props.runtimeVersion));
    return ovrSuccess;
}

// With probing set, success needs a headset as well as a runtime, and the loader is kept quiet.
// Without it the instance is enough: openxr_create looks for the headset and may wait for one. A
// second call with an instance alive changes nothing.
ovrResult openxr_initialize(int probing)
{
    if (xr.instance)
        return ovrSuccess;
    // Without a runtime the loader writes its own error lines; the automatic
    // choice expects that case and says so in one line of its own.
    ovrResult opened = open_instance(probing);
    if (!ovr_success(opened)) {
        // Drops the extension flags and the failure code the attempt left behind.
        xr = {};
        return opened;
    }
    xr.frames_submitted = 0;
    xr.quit_requested = 0;
    if (probing) {
        // The system id found here stays, so openxr_create does not search again.
        ovrResult result = find_system();
        if (!ovr_success(result)) {
            // Has to come before the reset, which forgets the handle.
            xrDestroyInstance(xr.instance);
            xr = {};
            return result;
        }
    }
    return ovrSuccess;
}

// Also forgets the quit, lost and gone flags, so a later openxr_initialize starts afresh.
void openxr_shutdown()
{
    if (xr.instance != XR_NULL_HANDLE)
        xrDestroyInstance(xr.instance);
    xr = {};
}

// ---- the session ----

// The graphics binding from SDL's window and the current GLX context.
ovrResult make_binding(XrGraphicsBindingOpenGLXlibKHR *binding)
{
    // The context must be current on the calling thread, since both SDL and GLX are asked for what
    // is current there.
    SDL_Window *window = SDL_GL_GetCurrentWindow();
    SDL_SysWMinfo info;
    // SDL reads this version to learn the structure's layout; SDL_GetWindowWMInfo fails without
    // it.
    SDL_VERSION(&info.version);
    if (!window)
        return hmd_fail(ovrError_GraphicsDevice, "The OpenXR session needs the OpenGL window current");
    if (!SDL_GetWindowWMInfo(window, &info))
        return hmd_fail(ovrError_GraphicsDevice,
                        "The OpenXR session needs the window on X11, not on SDL's %s video driver (%s)",
                        SDL_GetCurrentVideoDriver(), SDL_GetError());
    if (info.subsystem != SDL_SYSWM_X11)
        return hmd_fail(ovrError_GraphicsDevice,
                        "The OpenXR session needs the window on X11, not on SDL's %s video driver",
                        SDL_GetCurrentVideoDriver());
    Display *display = info.info.x11.display;
    GLXContext context = glXGetCurrentContext();
    GLXDrawable drawable = glXGetCurrentDrawable();
    if (!display || !context || !drawable)
        return hmd_fail(ovrError_GraphicsDevice, "The OpenXR session needs a current GLX context");
    // The session needs the very configuration the context was made with, so its id and screen are
    // read back from the context.
    int config_id = 0, screen = 0;
    glXQueryContext(display, context, GLX_FBCONFIG_ID, &config_id);
    glXQueryContext(display, context, GLX_SCREEN, &screen);
    // GLX ignores other attributes once an id is given, so at most one configuration matches.
    const int attributes[] = {GLX_FBCONFIG_ID, config_id, None};
    int count = 0;
    GLXFBConfig *configs = glXChooseFBConfig(display, screen, attributes, &count);
    if (!configs || count < 1) {
        if (configs)
            XFree(configs);
        return hmd_fail(ovrError_GraphicsDevice,
                        "The OpenXR session finds no GLX frame-buffer configuration of the context");
    }
    // XFree releases only the array; the configuration handle taken from it stays usable.
    GLXFBConfig config = configs[0];
    XFree(configs);
    // Stays 0 if the configuration has no X visual.
    int visual = 0;
    glXGetFBConfigAttrib(display, config, GLX_VISUAL_ID, &visual);
    memset(binding, 0, sizeof *binding);
    binding->type = XR_TYPE_GRAPHICS_BINDING_OPENGL_XLIB_KHR;
    binding->xDisplay = display;
    binding->visualid = (uint32_t)visual;
    binding->glxFBConfig = config;
    binding->glxDrawable = drawable;
    binding->glxContext = context;
    return ovrSuccess;
}

// Compares major and minor only, the patch number being dropped on both sides: "4.6.0" against a
// minimum of 4.5.3 compares 4.6 with 4.5 and passes. No version string, as without a current
// context, or one that does not begin with a number gives 0.
int gl_version_meets(XrVersion minimum)
{
    const char *text = (const char *)glGetString(GL_VERSION);
    int major = 0, minor = 0;
    if (!text || sscanf(text, "%d.%d", &major, &minor) != 2)
        return 0;
    return XR_MAKE_VERSION(major, minor, 0) >=
           XR_MAKE_VERSION(XR_VERSION_MAJOR(minimum), XR_VERSION_MINOR(minimum), 0);
}

// Views of 90 degrees, the eyes 64 mm apart, until the runtime shows its own.
void guess_views()
{
    xr_session_state &s = xr.session;
    for (int e = 0; e < 2; e++) {
        // The order is left, right, up, down in radians; 0.7853982 is 45 degrees, so each view
        // spans 90 both ways.
        s.view_fov[e] = {-0.7853982f, 0.7853982f, 0.7853982f, -0.7853982f};
        s.eye_in_head[e] = xr_identity_pose;
        // Half of the 64 mm to each side; x grows to the right, so the left eye (0) is at -0.032.
        s.eye_in_head[e].position.x = e == 0 ? -0.032f : 0.032f;
    }
}

// Waits for the runtime to start the session and takes the views' offsets from
// the head and their fields of view from one located frame.
void learn_views()
{
    // Called only from openxr_create: after a loss the views kept by kept_session serve again. A
    // failure here never fails the start, as guess_views fills in.
    xr_session_state &s = xr.session;
    int known = 0;
    auto deadline = std::chrono::steady_clock::now() + start_timeout;
    // Ends when the session runs, a quit was asked for or 5 s are over. Polling is needed because
    // the runtime reports that it is ready through events.
    while (!s.running && !xr.quit_requested && std::chrono::steady_clock::now() < deadline) {
        xr_poll_events();
        if (!s.running)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (s.running && XR_SUCCEEDED(xr_wait_frame())) {
        // Views can be located only for a given time, hence the one real frame. Located in the
        // view space, the poses are offsets from the head and not places in the room.
        XrViewLocateInfo info = {XR_TYPE_VIEW_LOCATE_INFO, nullptr, XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO,
                                 s.frame.predictedDisplayTime, s.view_space};
        XrViewState state = xr_struct<XrViewState>(XR_TYPE_VIEW_STATE);
        XrView views[2] = {xr_struct<XrView>(XR_TYPE_VIEW), xr_struct<XrView>(XR_TYPE_VIEW)};
        uint32_t count = 0;
        // Fields of view that are empty or turned round are refused, as the render description
        // divides by the sum of their tangents.
        if (XR_SUCCEEDED(xrLocateViews(s.handle, &info, &state, 2, &count, views)) && count == 2 &&
            views[0].fov.angleRight > views[0].fov.angleLeft && views[1].fov.angleRight > views[1].fov.angleLeft &&
            views[0].fov.angleUp > views[0].fov.angleDown && views[1].fov.angleUp > views[1].fov.angleDown) {
            for (int e = 0; e < 2; e++) {
                s.view_fov[e] = views[e].fov;
                s.eye_in_head[e] = views[e].pose;
            }
            known = 1;
        }
        // A frame that was waited for must be begun and ended, here with nothing in it, or the
        // next xrWaitFrame could block.
        XrFrameBeginInfo begin = xr_struct<XrFrameBeginInfo>(XR_TYPE_FRAME_BEGIN_INFO);
        if (XR_SUCCEEDED(xrBeginFrame(s.handle, &begin)))
            xr_end_frame_with(nullptr);
        // The ordinary frame loop then starts with a fresh wait.
        s.stage = XR_FRAME_NONE;
    }
    if (!known) {
        guess_views();
        if (!xr.quit_requested)
            hmd_note("OpenXR: the headset did not show its views within %d s; the eyes get a "
                     "90 degree field of view",
                     (int)(start_timeout.count() / 1000));
    }
}

// Quitting: the runtime hears that we leave and sees the session stop and end
// before it is destroyed; a runtime may take a running session destroyed under
// it for a crash, or keep showing its last frame.
void leave_session()
{
    // Serves both as the table's leave step and inside close_session, so it has to cope with no
    // session, one that never ran and one stopped in mid-frame.
    xr_session_state &s = xr.session;
    if (s.handle == XR_NULL_HANDLE)
        return;
    // An open frame is brought to its end first: waited becomes begun, and begun gives its images
    // back and ends empty. The structure is used again in the loop below.
    XrFrameBeginInfo begin = xr_struct<XrFrameBeginInfo>(XR_TYPE_FRAME_BEGIN_INFO);
    if (s.stage == XR_FRAME_WAITED && XR_SUCCEEDED(xrBeginFrame(s.handle, &begin)))
        s.stage = XR_FRAME_BEGUN;
    if (s.stage == XR_FRAME_BEGUN) {
        xr_release_images();
        xr_end_frame_with(nullptr);
    }
    s.stage = XR_FRAME_NONE;
    // From here until it is cleared, xr_request_quit pushes no event and xr_keep_headset does
    // nothing. Each way out below must clear it.
    s.leaving = 1;
    // Brings s.running up to date before it decides whether an exit can be asked for.
    xr_poll_events();
    // OpenXR takes an exit request only from a running session; for any other the failure is
    // filled in and the function ends without a note.
    XrResult r = s.running ? xrRequestExitSession(s.handle) : XR_ERROR_SESSION_NOT_RUNNING;
    if (XR_FAILED(r)) {
        if (s.running)
            hmd_note("OpenXR: xrRequestExitSession failed (%s)", xr_result_text(r).text);
        s.leaving = 0;
        return;
    }
    // Empty frames keep the runtime's frame loop going until it stops the session.
    auto deadline = std::chrono::steady_clock::now() + exit_timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        xr_poll_events();
        if (!s.running)
            break;
        // A failed wait or begin would return at once and make the loop spin, so it sleeps 5 ms
        // instead.
        if (XR_FAILED(xr_wait_frame()) || XR_FAILED(xrBeginFrame(s.handle, &begin)))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        else
            xr_end_frame_with(nullptr);
        // Nothing stays open between rounds, whether the frame was ended or failed on the way.
        s.stage = XR_FRAME_NONE;
    }
    // Takes in events that came after the last round, while leaving still keeps them from asking
    // for a quit.
    xr_poll_events();
    s.leaving = 0;
}

// The session's own handles, once its swap chains are gone.
void release_session()
{
    // The actions and spaces go before the session they belong to. Null handles are skipped, so a
    // half-opened session can be released too.
    xr_session_state &s = xr.session;
    xr_destroy_actions();
    if (s.local_space != XR_NULL_HANDLE)
        xrDestroySpace(s.local_space);
    if (s.view_space != XR_NULL_HANDLE)
        xrDestroySpace(s.view_space);
    if (s.handle != XR_NULL_HANDLE)
        xrDestroySession(s.handle);
    // This also clears the swap chain records without freeing what they name; whoever wants to
    // keep them takes a kept_session first.
    s = {};
}

// What outlives a session that went away: the swap chains' own targets, the
// views as last known, the head where it was, the frames' count.
struct kept_session {
    // Copies of the records, not new textures: once release_session has cleared the originals,
    // restore() puts the only ones back. The copying is by memcpy, so xr_chain must stay a plain
    // structure.
    xr_chain chains[HMD_MAX_CHAINS];
    XrFovf view_fov[2];
    XrPosef eye_in_head[2];
    ovrPosef last_head;
    // Carries on the counts and the refresh rate that openxr_get_hmd_desc reports.
    ovrPerfStats perf;
    // Must be taken before release_session, and restore() called after it.
    explicit kept_session(const xr_session_state &s)
    {
        memcpy(chains, s.chains, sizeof chains);
        memcpy(view_fov, s.view_fov, sizeof view_fov);
        memcpy(eye_in_head, s.eye_in_head, sizeof eye_in_head);
        last_head = s.last_head;
        perf = s.perf;
    }
    void restore(xr_session_state &s) const
    {
        memcpy(s.chains, chains, sizeof chains);
        memcpy(s.view_fov, view_fov, sizeof view_fov);
        memcpy(s.eye_in_head, eye_in_head, sizeof eye_in_head);
        s.last_head = last_head;
        s.perf = perf;
    }
};

// A session that failed to open: left and released, with the failure. Swap
// chains made while the headset was away keep their own targets.
ovrResult close_session(ovrResult result)
{
    // Hands back the result it was given, so callers can return straight through it.
    kept_session kept(xr.session);
    leave_session();
    release_session();
    kept.restore(xr.session);
    return result;
}

// What everything is tracked in: the runtime's floor where it has one, so that
// heights are the player's own (LOCAL_FLOOR: the floor under where the player
// is, else STAGE: the room's), else its LOCAL space. The first of these the
// runtime offers and makes; space says which.
XrResult create_tracking_space(XrReferenceSpaceCreateInfo *space, XrSpace *out)
{
    xr_session_state &s = xr.session;
    // If the runtime offers more than 16 kinds, the call fails, both flags stay 0 and LOCAL is
    // used.
    XrReferenceSpaceType types[16];
    uint32_t type_count = 0;
    int local_floor = 0, stage = 0;
    if (XR_SUCCEEDED(xrEnumerateReferenceSpaces(s.handle, 16, &type_count, types)))
        for (uint32_t i = 0; i < type_count; i++) {
            // The local floor counts only with its extension enabled, as its type may not be used
            // otherwise.
            local_floor |= xr.ext.local_floor && types[i] == xr_space_local_floor;
            stage |= types[i] == XR_REFERENCE_SPACE_TYPE_STAGE;
        }
    // In order of preference. With STAGE and LOCAL offered but no local floor, the first row is
    // skipped and STAGE is tried; if making it fails, LOCAL is next.
    const struct {
        int offered;
        XrReferenceSpaceType type;
        const char *note;
    } choices[] = {
        {local_floor, xr_space_local_floor, "OpenXR: tracking on the runtime's floor (its local floor space)"},
        {stage, XR_REFERENCE_SPACE_TYPE_STAGE, "OpenXR: tracking on the runtime's floor (its stage space)"},
        {1, XR_REFERENCE_SPACE_TYPE_LOCAL, nullptr},
    };
    XrResult r = XR_ERROR_REFERENCE_SPACE_UNSUPPORTED;
    for (const auto &choice : choices) {
        if (!choice.offered)
            continue;
        // Left at the kind that worked, which open_session stores as tracking_space.
        space->referenceSpaceType = choice.type;
        r = xrCreateReferenceSpace(s.handle, space, out);
        if (XR_SUCCEEDED(r)) {
            if (choice.note)
                hmd_note("%s", choice.note);
            return r;
        }
    }
    // Reached only when LOCAL failed too, as it is always tried; r is then its failure.
    return r;
}

// The session, its spaces and actions; the runtime starts it when it is ready.
ovrResult open_session()
{
    XrGraphicsRequirementsOpenGLKHR needs =
        xr_struct<XrGraphicsRequirementsOpenGLKHR>(XR_TYPE_GRAPHICS_REQUIREMENTS_OPENGL_KHR);
    // OpenXR requires this call before xrCreateSession, for each instance, even if the answer were
    // known.
    XrResult r = reinterpret_cast<PFN_xrGetOpenGLGraphicsRequirementsKHR>(xr.get_gl_requirements)(
        xr.instance, xr.system_id, &needs);
    if (XR_FAILED(r)) {
        xr.last_failure = r;
        xr_note_loss(r);
        return hmd_fail(ovrError_GraphicsDevice, "OpenXR: xrGetOpenGLGraphicsRequirementsKHR failed (%s)",
                        xr_result_text(r).text);
    }
    // It covers the version check and make_binding, which set no code of their own;
    // cannot_come_back then sees that waiting will not help.
    xr.last_failure = XR_ERROR_GRAPHICS_DEVICE_INVALID; // what the next failures are
    if (!gl_version_meets(needs.minApiVersionSupported))
        return hmd_fail(ovrError_GraphicsDevice, "OpenXR: the runtime needs OpenGL %u.%u, the context has %s",
                        (unsigned)XR_VERSION_MAJOR(needs.minApiVersionSupported),
                        (unsigned)XR_VERSION_MINOR(needs.minApiVersionSupported),
                        (const char *)glGetString(GL_VERSION));
    // Needed only while xrCreateSession runs, which reads it through info, so it may live on the
    // stack.
    XrGraphicsBindingOpenGLXlibKHR binding;
    ovrResult result = make_binding(&binding);
    if (!ovr_success(result))
        return result;
    xr_session_state &s = xr.session;
    XrSessionCreateInfo info = {XR_TYPE_SESSION_CREATE_INFO, &binding, 0, xr.system_id};
    XrSession handle = XR_NULL_HANDLE;
    r = xrCreateSession(xr.instance, &info, &handle);
    if (XR_FAILED(r)) {
        xr.last_failure = r;
        xr_note_loss(r);
        return hmd_fail(ovrError_NoHmd, "OpenXR: xrCreateSession failed (%s)", xr_result_text(r).text);
    }
    // Stored only on success, so a failed attempt leaves no handle for others to use.
    s.handle = handle;
    s.state = XR_SESSION_STATE_IDLE;
    // The identity pose puts the origin where the runtime has it.
    XrReferenceSpaceCreateInfo space = {XR_TYPE_REFERENCE_SPACE_CREATE_INFO, nullptr,
                                        XR_REFERENCE_SPACE_TYPE_LOCAL, xr_identity_pose};
    XrResult r_local = create_tracking_space(&space, &s.local_space);
    s.tracking_space = space.referenceSpaceType;
    // The structure is used again for the head's own space, so the tracking kind has to be stored
    // before this.
    space.referenceSpaceType = XR_REFERENCE_SPACE_TYPE_VIEW;
    XrResult r_view = xrCreateReferenceSpace(s.handle, &space, &s.view_space);
    if (XR_FAILED(r_local) || XR_FAILED(r_view)) {
        // A failed call leaves no handle worth keeping; null makes release_session pass it over.
        if (XR_FAILED(r_local))
            s.local_space = XR_NULL_HANDLE;
        if (XR_FAILED(r_view))
            s.view_space = XR_NULL_HANDLE;
        xr.last_failure = XR_FAILED(r_local) ? r_local : r_view;
        xr_note_loss(xr.last_failure);
        hmd_fail(ovrError_NoHmd, "OpenXR: no local or view space (%s)", xr_result_text(xr.last_failure).text);
        return close_session(ovrError_NoHmd);
    }
    XrEnvironmentBlendMode modes[8];
    uint32_t count = 0;
    if (XR_SUCCEEDED(xrEnumerateEnvironmentBlendModes(
            xr.instance, xr.system_id, XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO, 8, &count, modes)) &&
        count > 0) {
        // Opaque wins wherever it stands in the list, else the first, which OpenXR has as the
        // runtime's preferred one: additive and opaque give opaque, additive and alpha blend give
        // additive.
        int opaque = 0;
        for (uint32_t i = 0; i < count; i++)
            opaque |= modes[i] == XR_ENVIRONMENT_BLEND_MODE_OPAQUE;
        s.blend_mode = opaque ? XR_ENVIRONMENT_BLEND_MODE_OPAQUE : modes[0];
    }
    if (xr.get_refresh_rate) {
        float rate = 0.0f;
        if (XR_SUCCEEDED(reinterpret_cast<PFN_xrGetDisplayRefreshRateFB>(xr.get_refresh_rate)(s.handle, &rate)))
            s.runtime_rate = rate;
    }
    xr_create_actions();
    // From here a failure, as in making the swap chains' images, is not taken for a final one and
    // is tried again.
    xr.last_failure = XR_SUCCESS;
    return ovrSuccess;
}

// A headset that is not there yet at start: the eyes get the simulated
// headset's sizes and 90 degree views until it comes.
void wait_at_start()
{
    // Gives the front end sizes and views to work with although there is no session. The instance
    // stays, so the later tries begin with the headset.
    guess_views();
    for (int e = 0; e < 2; e++) {
        XrViewConfigurationView &v = xr.config_views[e];
        v = xr_struct<XrViewConfigurationView>(XR_TYPE_VIEW_CONFIGURATION_VIEW);
        // Tangents of 1 are 45 degrees to each side, the same view that guess_views sets.
        ovrSizei size = hmd_sim_backend.get_fov_texture_size((ovrEyeType)e, {1.0f, 1.0f, 1.0f, 1.0f}, 1.0f);
        v.recommendedImageRectWidth = (uint32_t)size.w;
        v.recommendedImageRectHeight = (uint32_t)size.h;
        v.recommendedSwapchainSampleCount = v.maxSwapchainSampleCount = 1;
    }
    snprintf(xr.system_name, sizeof xr.system_name, "OpenXR headset");
    // Set as after a loss, so xr_keep_headset does the waiting; its first try is 2 s away.
    xr.lost = 1;
    xr.next_try_ms = clock_ms() + retry_ms;
    hmd_note("Headset not ready (%s); waiting for it to come: connect the headset and wake it (the game "
             "goes on in the window meanwhile)",
             xr_result_text(xr.last_failure).text);
}

// Success does not mean there is a session. With a headset that is merely unavailable for now, the
// rest goes on with xr.lost set; any other failure to find one is returned.
ovrResult openxr_create()
{
    if (xr.system_id == XR_NULL_SYSTEM_ID) {
        ovrResult result = find_system();
        if (!ovr_success(result)) {
            if (xr.last_failure != XR_ERROR_FORM_FACTOR_UNAVAILABLE)
                return result;
            wait_at_start();
            return ovrSuccess;
        }
    }
    ovrResult result = open_session();
    if (!ovr_success(result))
        return result;
    learn_views();
    // A quit asked for during the wait of up to 5 s ends the start, with the session properly
    // closed.
    if (xr.quit_requested)
        return close_session(ovrError_NoHmd);
    return ovrSuccess;
}

// ---- a headset that went away and comes back ----

// Failures that waiting will not mend: the runtime came back without OpenGL, or
// refuses our context or this kind of headset.
int cannot_come_back(XrResult r)
{
    // Any other code, such as XR_ERROR_FORM_FACTOR_UNAVAILABLE, means another try 2 s later.
    switch (r) {
    case XR_ERROR_EXTENSION_NOT_PRESENT:
    case XR_ERROR_API_VERSION_UNSUPPORTED:
    case XR_ERROR_GRAPHICS_DEVICE_INVALID:
    case XR_ERROR_GRAPHICS_REQUIREMENTS_CALL_MISSING:
    case XR_ERROR_FORM_FACTOR_UNSUPPORTED:
    case XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED:
        return 1;
    default:
        return 0;
    }
}

// The session (and with instance, the instance) torn down; the swap chains keep
// their own targets, into which the eyes are drawn for the window meanwhile.
void lose_headset(int instance)
{
    // Does not go through leave_session: the session is already lost, so no orderly exit is waited
    // for.
    xr_session_state &s = xr.session;
    // The runtime's images go while their session still exists, and before the copy below, so that
    // the kept records hold only our own targets.
    for (int slot = 0; slot < HMD_MAX_CHAINS; slot++)
        if (hmd_chain_desc(slot))
            xr_drop_chain_images(slot);
    kept_session kept(s);
    release_session();
    kept.restore(s);
    // The head stays where it was last seen, but its status flags no longer claim tracking.
    s.last_head_status = 0;
    if (instance && xr.instance != XR_NULL_HANDLE) {
        xrDestroyInstance(xr.instance);
        xr.instance = XR_NULL_HANDLE;
        xr.get_gl_requirements = xr.get_refresh_rate = nullptr;
    }
    // Even if the instance survives, the headset is looked for again.
    xr.system_id = XR_NULL_SYSTEM_ID;
    xr.loss_pending = 0;
    // Said once for each absence; losing the headset again during a try stays silent.
    if (!xr.lost)
        hmd_note("Headset lost; waiting for it to come back");
    xr.lost = 1;
    xr.next_try_ms = clock_ms() + retry_ms;
}

// One try: instance, headset, session and the swap chains' runtime images.
void try_to_come_back()
{
    // Each step is skipped if an earlier try got past it, so an instance made 2 s ago is used
    // again while the headset is still missing. Returning early leaves xr.lost set.
    if (xr.instance == XR_NULL_HANDLE && !ovr_success(open_instance(1)))
        return;
    if (xr.system_id == XR_NULL_SYSTEM_ID && !ovr_success(find_system()))
        return;
    if (!ovr_success(open_session()))
        return;
    for (int slot = 0; slot < HMD_MAX_CHAINS; slot++) {
        const ovrTextureSwapChainDesc *desc = hmd_chain_desc(slot);
        if (!desc)
            continue;
        // A copy, as the front end's description is const and the call takes a changeable one.
        ovrTextureSwapChainDesc mine = *desc;
        if (!ovr_success(xr_make_chain_images(slot, &mine))) {
            // Undoes the slots done so far and the one that failed: with a failure in slot 3,
            // slots 0 to 3. This comes before the session is closed, as the images belong to it.
            for (int k = 0; k <= slot; k++)
                if (hmd_chain_desc(k))
                    xr_drop_chain_images(k);
            close_session(ovrError_NoHmd);
            return;
        }
    }
    // Only now, with a session and images for each chain in use, does the headset count as back.
    xr.lost = 0;
    hmd_note("Headset back: %s", xr.system_name);
}

} // namespace

void xr_keep_headset()
{
    // After giving up, or while quitting, a new session would only get in the way.
    if (xr.gone || xr.quit_requested || xr.session.leaving)
        return;
    // Sets the next try 2 s ahead, so this same call goes no further than the time check below.
    if (xr.loss_pending)
        lose_headset(xr.loss_pending == 2);
    // The signed difference survives the clock's wrap: with now at 4294967040 and the try due at
    // 500, just past the wrap, it is -756, so the wait goes on.
    if (!xr.lost || (int32_t)(clock_ms() - xr.next_try_ms) < 0)
        return;
    // Set before the try, so a failure also waits its turn.
    xr.next_try_ms = clock_ms() + retry_ms;
    // Makes the verdict below rest on this try alone and not on an older failure.
    xr.last_failure = XR_SUCCESS;
    try_to_come_back();
    if (xr.loss_pending) {
        // Lost again on the way (the runtime went away once more).
        lose_headset(xr.loss_pending == 2);
    } else if (xr.lost && cannot_come_back(xr.last_failure)) {
        // Ends all further tries; xr.lost stays set.
        xr.gone = 1;
        char why[160];
        snprintf(why, sizeof why, "The headset cannot come back (%s); quitting",
                 xr_result_text(xr.last_failure).text);
        xr_request_quit(why);
    }
}

namespace {

// 0 means LOCAL, whose origin is not on the floor, so heights there are not the player's own.
int openxr_floor_level()
{
    XrReferenceSpaceType t = xr.session.tracking_space;
    return t == xr_space_local_floor || t == XR_REFERENCE_SPACE_TYPE_STAGE;
}

// Depth can be handed over only if the runtime listed the composition layer depth extension, which
// is when pick_extensions sets this flag.
int openxr_takes_depth() { return xr.ext.depth; }

// Gives up, down, left, right. OpenXR's down and left angles are normally negative and these
// tangents positive, hence the signs: -45 degrees to the left becomes 1.0.
ovrFovPort tangents(const XrFovf &f)
{
    return {tanf(f.angleUp), tanf(-f.angleDown), tanf(-f.angleLeft), tanf(f.angleRight)};
}

ovrHmdDesc openxr_get_hmd_desc()
{
    const xr_session_state &s = xr.session;
    ovrHmdDesc desc;
    memset(&desc, 0, sizeof desc);
    snprintf(desc.ProductName, sizeof desc.ProductName, "%s", xr.system_name);
    for (int e = 0; e < ovrEye_Count; e++) {
        desc.DefaultEyeFov[e] = tangents(s.view_fov[e]);
        // The runtime shows one field of view per eye, so the largest is the same as the default.
        desc.MaxEyeFov[e] = desc.DefaultEyeFov[e];
    }
    // Both eyes side by side: widths are added and the left eye's height is taken, so two views of
    // 1832 by 1920 give 3664 by 1920.
    desc.Resolution = {
        (int)(xr.config_views[0].recommendedImageRectWidth + xr.config_views[1].recommendedImageRectWidth),
        (int)xr.config_views[0].recommendedImageRectHeight};
    // 90 Hz is assumed until a rate is known, so that nobody gets 0.
    desc.DisplayRefreshRate = s.perf.DisplayRefreshRate > 0.0f ? s.perf.DisplayRefreshRate : 90.0f;
    return desc;
}

// The field of view asked for has no part in this; the runtime's recommended size is scaled
// instead. 1832 at a density of 1.25 gives 2290, cut to 2048 if that is the largest allowed. A
// maximum of 0 is read as no limit, and the result is at least 1 by 1.
ovrSizei openxr_get_fov_texture_size(ovrEyeType eye, ovrFovPort, float pixels_per_display_pixel)
{
    const XrViewConfigurationView &v = xr.config_views[eye == ovrEye_Right ? 1 : 0];
    int w = (int)ceilf((float)v.recommendedImageRectWidth * pixels_per_display_pixel);
    int h = (int)ceilf((float)v.recommendedImageRectHeight * pixels_per_display_pixel);
    if (v.maxImageRectWidth && w > (int)v.maxImageRectWidth)
        w = (int)v.maxImageRectWidth;
    if (v.maxImageRectHeight && h > (int)v.maxImageRectHeight)
        h = (int)v.maxImageRectHeight;
    return {w < 1 ? 1 : w, h < 1 ? 1 : h};
}

ovrEyeRenderDesc openxr_get_render_desc(ovrEyeType eye, ovrFovPort fov)
{
    ovrEyeRenderDesc desc;
    memset(&desc, 0, sizeof desc);
    int e = eye == ovrEye_Right ? 1 : 0;
    desc.Eye = eye;
    desc.Fov = fov;
    // Pixels for each unit of tangent: a 90 degree view spans 1 + 1 = 2, so 1832 pixels give 916.
    // An empty field of view gives 0 and not a division by zero.
    float across = fov.LeftTan + fov.RightTan, up_down = fov.UpTan + fov.DownTan;
    desc.PixelsPerTanAngleAtCenter = {
        across > 0.0f ? (float)xr.config_views[e].recommendedImageRectWidth / across : 0.0f,
        up_down > 0.0f ? (float)xr.config_views[e].recommendedImageRectHeight / up_down : 0.0f};
    // The runtime's own offset, or the one from guess_views while none was learnt.
    desc.HmdToEyePose = xr_pose_to_ovr(xr.session.eye_in_head[e]);
    return desc;
}

} // namespace

// Leaving and destroying are separate entries because the swap chains have to go in between:
// release_session clears their records. There is no mirror texture here, so that entry is null.
const hmd_backend hmd_openxr_backend = {
    .name = "OpenXR",
    .initialize = openxr_initialize,
    .shutdown = openxr_shutdown,
    .create = openxr_create,
    .leave = leave_session,
    .destroy = release_session,
    .get_hmd_desc = openxr_get_hmd_desc,
    .get_fov_texture_size = openxr_get_fov_texture_size,
    .get_render_desc = openxr_get_render_desc,
    .create_chain = xr_create_chain,
    .chain_length = xr_chain_length,
    .chain_current_index = xr_chain_current_index,
    .chain_buffer = xr_chain_buffer,
    .commit_chain = xr_commit_chain,
    .destroy_chain = xr_destroy_chain,
    .create_mirror = nullptr,
    .get_predicted_display_time = xr_get_predicted_display_time,
    .get_tracking_state = xr_get_tracking_state,
    .calc_eye_poses2 = xr_calc_eye_poses2,
    .get_input_state = xr_get_input_state,
    .wait_to_begin_frame = xr_wait_to_begin_frame,
    .begin_frame = xr_begin_frame,
    .end_frame = xr_end_frame,
    .get_session_status = xr_get_session_status,
    .clear_should_recenter = xr_clear_should_recenter,
    .get_perf_stats = xr_get_perf_stats,
    .vibrate = xr_vibrate,
    .get_eye_fov = xr_get_eye_fov,
    .floor_level = openxr_floor_level,
    .takes_depth = openxr_takes_depth,
};

int hmd_openxr_session_state() { return (int)xr.session.state; }
int hmd_openxr_running() { return xr.session.running; }
int hmd_openxr_quit_requested() { return xr.quit_requested; }
long hmd_openxr_frames_submitted() { return xr.frames_submitted; }
int hmd_openxr_headset_lost() { return xr.lost; }
int hmd_openxr_gone() { return xr.gone; }
// Null brings the steady clock back. A retry time already set is not converted, so it is measured
// against the new clock as it stands.
void hmd_openxr_set_clock(uint32_t (*now_ms)()) { clock_ms = now_ms ? now_ms : steady_ms; }

// The first chain of that eye with a runtime handle decides. -1 means there is none, as while the
// headset is away and the chains have only their own targets.
int hmd_openxr_renders_direct(int eye)
{
    for (int slot = 0; slot < HMD_MAX_CHAINS; slot++) {
        const xr_chain &c = xr.session.chains[slot];
        if (c.handle != XR_NULL_HANDLE && c.eye == eye)
            return c.direct;
    }
    return -1;
}
