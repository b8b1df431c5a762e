// The test OpenXR runtime's controls: scripted head, hands, buttons and session
// events, failures to act out, and what it saw of the application's calls.
#pragma once

#include <cstdint>

extern "C" {

// Calls that can be made to fail, as a bit mask.
enum xrt_failure : uint32_t {
    XRT_FAIL_CREATE_INSTANCE = 1u << 0, // the runtime refuses: XR_ERROR_RUNTIME_FAILURE
    XRT_FAIL_GET_SYSTEM = 1u << 1,      // no headset: XR_ERROR_FORM_FACTOR_UNAVAILABLE
    XRT_FAIL_CREATE_SESSION = 1u << 2,  // XR_ERROR_INITIALIZATION_FAILED
    XRT_NO_READY = 1u << 3,             // the session never becomes ready by itself
    XRT_NO_OPENGL = 1u << 4,            // no XR_KHR_opengl_enable among the extensions
};

// Extensions the runtime lists besides OpenGL, as a bit mask (none by default).
enum xrt_extension : uint32_t {
    XRT_EXT_REFRESH_RATE = 1u << 0, // XR_FB_display_refresh_rate
    XRT_EXT_DEPTH = 1u << 1,        // XR_KHR_composition_layer_depth
    XRT_EXT_HP = 1u << 2,           // XR_EXT_hp_mixed_reality_controller
    XRT_EXT_COSMOS = 1u << 3,       // XR_HTC_vive_cosmos_controller_interaction
    XRT_EXT_FOCUS3 = 1u << 4,       // XR_HTC_vive_focus3_controller_interaction
    XRT_EXT_PICO4 = 1u << 5,        // XR_BD_controller_interaction
    XRT_EXT_TOUCH_PRO = 1u << 6,    // XR_FB_touch_controller_pro
    XRT_EXT_TOUCH_PLUS = 1u << 7,   // XR_META_touch_controller_plus
    XRT_EXT_LOCAL_FLOOR = 1u << 8,  // XR_EXT_local_floor: a LOCAL_FLOOR space (the local space's frame)
};

// One vibration asked for (amplitude 0 and seconds 0: a stop).
struct xrt_pulse {
    int hand;
    float frequency; // Hz, XR_FREQUENCY_UNSPECIFIED (0) for the controller's own
    float amplitude;
    double seconds;
    long frame; // frames ended before it
};

struct xrt_stats {
    int instances_alive, sessions_alive, swapchains_alive, spaces_alive, action_sets_alive;
    long frames_waited, frames_begun, frames_ended, frames_with_layer, frames_late_begun;
    long protocol_errors; // calls out of order or with bad arguments
    char last_protocol_error[256];
    int sessions_begun, sessions_ended;
    int requirements_queried; // before the session was created
    int swapchain_samples[2]; // of the last two swapchains created
    int64_t swapchain_format[2];
    int suggested_profiles;
    float last_fov[2][4];      // submitted: left, right, up, down (radians)
    float last_position[2][3]; // submitted view positions
    long eye_lit_pixels[2];    // non-black pixels of each eye's last submitted image
    int eye_width[2], eye_height[2];
    int64_t last_display_time, last_predicted_time;
    long image_waits_timed_out;     // xrWaitSwapchainImage answered XR_TIMEOUT_EXPIRED
    int exits_requested;            // xrRequestExitSession calls
    int sessions_destroyed_running; // xrDestroySession before xrEndSession
    uint32_t extensions_enabled;    // XRT_EXT_* the instance enabled
    uint32_t profiles_suggested;    // bit i: the runtime's i-th profile (simple, touch, index, vive,
                                    // microsoft, hp, cosmos, focus3, pico4, touch pro, touch plus)
    long syncs;                     // xrSyncActions calls
    int most_syncs_in_a_frame;      // between two xrWaitFrame
    int quads_last_frame;           // quad layers of the last frame ended
    float quad_size[2];             // the first one's, metres
    float quad_position[3];
    int quad_blends;             // by its alpha
    int quad_width, quad_height; // its image rectangle
    int instances_created, sessions_created;
    int projection_space; // XrReferenceSpaceType of the last projection layer's space
    // XR_KHR_composition_layer_depth: the last depth swapchain made (the runtime
    // offers GL_DEPTH24_STENCIL8 and GL_DEPTH_COMPONENT16), and the last
    // projection layer's views with depth, their ranges and planes (metres).
    int64_t depth_format;
    int depth_samples;
    int depth_views;
    int depth_rects_match;    // each depth rectangle is its view's colour rectangle
    float depth_range[2][2];  // minDepth, maxDepth
    float depth_planes[2][2]; // nearZ, farZ
};

// Back to the defaults: a still head 1.6 m up looking ahead, views 320 x 360
// with asymmetric fields of view, 1 sample, 60 Hz, Oculus Touch controllers
// untracked and untouched, no failures. Counters restart; open objects stay.
void xrt_reset();
void xrt_set_failures(uint32_t mask);
void xrt_set_view_size(int width, int height);
void xrt_set_max_samples(int samples);
// From the next frame on; with XR_FB_display_refresh_rate enabled the change is
// also announced as its event.
void xrt_set_refresh_rate(float hz);
void xrt_set_extensions(uint32_t mask);
// 0: frames say shouldRender = false while the session stays focused (the
// runtime draws something of its own over them).
void xrt_set_should_render(int on);
// 1: a STAGE space is offered too (the floor frame the local space already is here).
void xrt_set_stage(int on);
// 1: frames follow each other in the runtime's time without waiting for it
// (predicted display times one period apart), for runs of many frames.
void xrt_set_virtual_time(int on);
// The next frame's predicted display time lies this many periods further on:
// the runtime reports it late, having skipped displays.
void xrt_skip_periods(int periods);
// REFERENCE_SPACE_CHANGE_PENDING for the local space: the runtime recentred.
void xrt_change_reference_space();
// The vibrations asked for since the reset, in order.
int xrt_pulse_count();
int xrt_get_pulse(int i, xrt_pulse *pulse);
// The next `count` image waits time out (XR_TIMEOUT_EXPIRED; the image stays
// acquired and must be waited for again before it may be released).
void xrt_set_image_timeouts(int count);
// Field of view of one eye, radians (left and down negative).
void xrt_set_fov(int eye, float left, float right, float up, float down);
void xrt_set_head(const float orientation[4], const float position[3]);
void xrt_set_hand(int hand, const float orientation[4], const float position[3], int tracked);
// The controllers' interaction profile ("" for none attached); a change is
// announced with INTERACTION_PROFILE_CHANGED once actions are attached.
void xrt_set_profile(const char *profile);
// An input component, e.g. "/user/hand/right/input/a/click" = 1 or
// "/user/hand/left/input/thumbstick" = (x, y); seen from the next xrSyncActions.
void xrt_set_input(const char *path, float x, float y);
void xrt_clear_input();

// Session events, queued for xrPollEvent.
void xrt_set_visible(int visible); // FOCUSED <-> VISIBLE <-> SYNCHRONIZED (not shown)
void xrt_stop_session();           // STOPPING, IDLE after xrEndSession
void xrt_resume_session();         // READY again
void xrt_request_exit();           // STOPPING, then EXITING after xrEndSession
void xrt_lose_session();           // LOSS_PENDING; session calls fail from now on
void xrt_lose_instance();          // INSTANCE_LOSS_PENDING; instance calls fail from now on

void xrt_get_stats(xrt_stats *stats);
// The last submitted image of one eye as OpenGL reads it (rows bottom first),
// RGBA: 0, or -1 when there is none of that size.
int xrt_read_eye(int eye, uint8_t *rgba, int width, int height);
// The depth of one eye's view in the last projection layer (rows bottom first),
// 0 ... 1: 0, or -1 when it had none of that size.
int xrt_read_depth(int eye, float *depth, int width, int height);
// The first quad layer's image of the last frame, likewise.
int xrt_read_quad(uint8_t *rgba, int width, int height);
}
