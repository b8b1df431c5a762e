// The OpenXR backend's one state and what its files share; private to the
// backend (hmd_openxr.cpp: instance and session, hmd_openxr_frames.cpp: events,
// frames and tracking, hmd_openxr_input.cpp: actions and interaction profiles,
// hmd_openxr_chains.cpp: swap chains and the mirror's share).
#pragma once

#include "hmd.h"
#include "hmd_backend.h"

#include <GL/glew.h>
#include <openxr/openxr.h>

#include <cstring>

enum { XR_MAX_IMAGES = 8 };

// XR_EXT_local_floor: the floor under the local space's origin. Debian's OpenXR
// 1.0.20 headers predate it: there its name and space type are the extension's
// own values, and a header that knows them wins.
#ifdef XR_EXT_local_floor
inline constexpr const char *xr_local_floor_extension = XR_EXT_LOCAL_FLOOR_EXTENSION_NAME;
inline constexpr XrReferenceSpaceType xr_space_local_floor = XR_REFERENCE_SPACE_TYPE_LOCAL_FLOOR_EXT;
#else
inline constexpr const char *xr_local_floor_extension = "XR_EXT_local_floor";
inline constexpr XrReferenceSpaceType xr_space_local_floor = (XrReferenceSpaceType)1000426000;
#endif

enum xr_frame_stage { XR_FRAME_NONE, XR_FRAME_WAITED, XR_FRAME_BEGUN };

// The program's actions: buttons, triggers, squeezes, sticks, the hands' grip
// and aim poses, and their vibration.
enum xr_action_id {
    XR_ACT_A,
    XR_ACT_B,
    XR_ACT_X,
    XR_ACT_Y,
    XR_ACT_MENU,
    XR_ACT_TRIGGER,
    XR_ACT_STICK,
    XR_ACT_STICK_CLICK,
    XR_ACT_GRIP,
    XR_ACT_SQUEEZE,
    XR_ACT_AIM,
    XR_ACT_HAPTIC,
    XR_ACT_COUNT
};

// One eye's colour swap chain. The caller renders either into the runtime's
// images themselves (direct) or into our own multisampled texture, resolved
// into the acquired image when committed.
struct xr_chain {
    int eye; // half of the mirror it fills
    XrSwapchain handle;
    int direct;
    uint32_t image_count;
    GLuint images[XR_MAX_IMAGES];
    GLenum image_target;
    GLuint own; // our render target (not direct), or scratch (direct)
    GLenum own_target;
    GLuint resolved; // single-sample copy of a multisampled image
    int acquired;    // an image is ours until released
    int ready;       // and its wait succeeded: it may be drawn into and released
    uint32_t acquired_index;
    int released;       // an image was released in this frame
    int shows_image;    // an image was released since the images were made: a quad may show it again
    int reported_index; // -1 outside a frame
    GLuint target;      // what this frame renders into
};

// What lives as long as one session; cleared whole when it ends.
struct xr_session_state {
    XrSession handle;
    XrSessionState state;
    int running;                         // between xrBeginSession and xrEndSession
    int leaving;                         // we asked the runtime to end the session
    XrSpace local_space, view_space;     // local_space: what everything is tracked in
    XrReferenceSpaceType tracking_space; // its type: a floor (LOCAL_FLOOR, STAGE) where offered, else LOCAL
    XrEnvironmentBlendMode blend_mode = XR_ENVIRONMENT_BLEND_MODE_OPAQUE;

    XrFovf view_fov[2];
    XrPosef eye_in_head[2];

    xr_frame_stage stage;
    XrFrameState frame;
    double predicted_seconds;

    ovrPosef last_head = {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}};
    uint32_t last_head_status;
    ovrPosef located_eyes[2];
    XrFovf located_fov[2]; // with located_eyes
    int eyes_located;
    ovrPosef hand_pose[2];
    uint32_t hand_status[2];
    ovrPosef aim_pose[2];
    uint32_t aim_status[2];

    // The runtime's timing of the frames waited for.
    ovrPerfStats perf;
    XrTime last_predicted; // of the frame before, 0 before the first
    float runtime_rate;    // XR_FB_display_refresh_rate's, 0 when unknown
    int should_recenter;   // the runtime changed the local space

    XrActionSet action_set;
    XrAction actions[XR_ACT_COUNT];
    XrPath hand_path[2];
    XrSpace grip_space[2];
    XrSpace aim_space[2];
    int actions_synced;
    int64_t synced_frame; // the frame index actions were last synced for

    xr_chain chains[HMD_MAX_CHAINS]; // by the front end's slot
};

// The backend's state: the instance and its headset, and the session.
struct xr_backend_state {
    XrInstance instance;
    XrSystemId system_id;
    PFN_xrVoidFunction get_gl_requirements; // xrGetOpenGLGraphicsRequirementsKHR
    char system_name[XR_MAX_SYSTEM_NAME_SIZE];
    XrViewConfigurationView config_views[2];
    int quit_requested; // the runtime ended the session, or the headset cannot come back
    // The headset went away (its session or the whole runtime lost, or not ready
    // at start): the session (lost_instance: and the instance) torn down, and
    // tried again every retry_ms while the game goes on in the window.
    int lost;
    int loss_pending; // seen in a call: torn down between two frames (1 session, 2 instance)
    int lost_instance;
    int gone; // it cannot come back (the runtime refuses what waiting will not mend)
    uint32_t next_try_ms;
    XrResult last_failure; // of the last step that failed while opening
    // Extensions the runtime listed and we enabled.
    struct {
        int refresh_rate, hp_controller, cosmos, focus3, pico4, touch_pro, touch_plus, local_floor, depth;
    } ext;
    PFN_xrVoidFunction get_refresh_rate; // xrGetDisplayRefreshRateFB, with ext.refresh_rate
    long frames_submitted;
    xr_session_state session;
};

extern xr_backend_state xr;

// An OpenXR structure of this type, everything else zero.
template <typename T> T xr_struct(XrStructureType type)
{
    T t;
    memset(&t, 0, sizeof t);
    t.type = type;
    return t;
}

inline const XrPosef xr_identity_pose = {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}};
inline const ovrPosef xr_identity_ovr = {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}};

ovrPosef xr_pose_to_ovr(const XrPosef &p);
XrPosef xr_pose_from_ovr(const ovrPosef &p);

// "XR_ERROR_..." or the number, for messages.
struct xr_result_text {
    char text[48];
    explicit xr_result_text(XrResult r);
};

// The runtime ended the session (or the headset cannot come back): the program
// quits as if its window were closed.
void xr_request_quit(const char *why);
// Notes a lost session or instance when r says so; it is torn down between frames.
void xr_note_loss(XrResult r);
// Between two frames: tears down what was lost, and every retry_ms while the
// headset is away tries to bring it back.
void xr_keep_headset();

// hmd_openxr_frames.cpp
void xr_poll_events();
XrResult xr_wait_frame();
// Ends the frame with this layer, or none.
XrResult xr_end_frame_with(const XrCompositionLayerBaseHeader *layer);
XrResult xr_end_frame_layers(const XrCompositionLayerBaseHeader *const *layers, uint32_t count);
double xr_get_predicted_display_time();
ovrTrackingState xr_get_tracking_state(double abs_time);
void xr_calc_eye_poses2(ovrPosef head, const ovrPosef hmd_to_eye_pose[ovrEye_Count], ovrPosef out[ovrEye_Count]);
ovrResult xr_wait_to_begin_frame();
ovrResult xr_begin_frame();
ovrResult xr_end_frame(ovrLayerHeader const *const *layers, unsigned layer_count);
void xr_get_session_status(ovrSessionStatus *status);
void xr_clear_should_recenter();
void xr_get_perf_stats(ovrPerfStats *stats);
void xr_get_eye_fov(ovrFovPort fov[ovrEye_Count]);

// hmd_openxr_input.cpp
// Both hands' actions, suggested for each profile, attached to the session.
// Without them the program runs on, only without the hand controllers.
void xr_create_actions();
void xr_destroy_actions();
void xr_sync_actions();
// Whether the hand's grip (aim: its aim) pose is there to be located.
int xr_hand_pose_active(int hand, int aim);
// Vibrates one hand's controller: 0 ... 1 as the front end takes them.
ovrResult xr_vibrate(int hand, float frequency, float amplitude, double seconds);
// Logs the controllers the runtime now uses, after INTERACTION_PROFILE_CHANGED.
void xr_log_interaction_profile();
ovrResult xr_get_input_state(ovrControllerType type, ovrInputState *state);

// hmd_openxr_chains.cpp
// Releases the images of this frame that may be released.
void xr_release_images();
ovrResult xr_create_chain(int slot, ovrTextureSwapChainDesc *desc, long serial);
// The headset went: the runtime's images of every chain go, our own targets stay
// (the eyes are drawn into them for the window meanwhile).
void xr_drop_chain_images(int slot);
// It is back: the chain gets runtime images again, for its description.
ovrResult xr_make_chain_images(int slot, ovrTextureSwapChainDesc *desc);
int xr_chain_length(int slot);
ovrResult xr_chain_current_index(int slot, int *index);
unsigned xr_chain_buffer(int slot, int index);
void xr_commit_chain(int slot);
void xr_destroy_chain(int slot);
