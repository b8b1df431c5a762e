// The headset layer's backends and the front end they sit behind: each backend
// fills one table with what differs between headsets, ovr_Initialize picks the
// table the chosen setting asks for, and the front end (hmd.cpp) does the rest
// once: argument, session and descriptor checks, the swap-chain and mirror slots,
// the mirror texture itself, and reporting a backend's errors.
#pragma once

#include "hmd.h"

// The --headset choice.
enum hmd_backend_choice {
    HMD_BACKEND_AUTO = 0, // OpenXR when a runtime with a headset answers, else simulated
    HMD_BACKEND_OPENXR = 1,
    HMD_BACKEND_SIMULATED = 2,
};

// Swap chains alive at once, counted over the session.
enum { HMD_MAX_CHAINS = 16 };

// A backend's calls. The front end has checked the session (there is one, it is
// open and it is the caller's), every pointer and descriptor, and finds the slot
// of a swap chain; a backend sees slots 0 ... HMD_MAX_CHAINS - 1, never handles.
// Entries marked "may be null" have the front end's plain behaviour.
struct hmd_backend {
    const char *name;
    // probing: the automatic choice asks, so a missing headset is a failure here
    // already and any noise about a missing runtime stays quiet.
    ovrResult (*initialize)(int probing);
    void (*shutdown)();
    ovrResult (*create)();
    // May be null. The session closes: what must happen while its swap chains
    // are still there (the runtime's last frames).
    void (*leave)();
    // After its swap chains and mirror went.
    void (*destroy)();
    ovrHmdDesc (*get_hmd_desc)();
    ovrSizei (*get_fov_texture_size)(ovrEyeType eye, ovrFovPort fov, float pixels_per_display_pixel);
    ovrEyeRenderDesc (*get_render_desc)(ovrEyeType eye, ovrFovPort fov);
    // desc is the slot's own copy, valid and of a known format; the backend
    // lowers its SampleCount to what the chain really got. serial counts the
    // session's chains created before this one.
    ovrResult (*create_chain)(int slot, ovrTextureSwapChainDesc *desc, long serial);
    int (*chain_length)(int slot);
    ovrResult (*chain_current_index)(int slot, int *index);
    // index from -1 (the current one) to chain_length - 1.
    unsigned (*chain_buffer)(int slot, int index);
    void (*commit_chain)(int slot);
    void (*destroy_chain)(int slot);
    // May be null. Asked before the front end makes the mirror; a failure stops it.
    ovrResult (*create_mirror)();
    double (*get_predicted_display_time)();
    ovrTrackingState (*get_tracking_state)(double abs_time);
    // May be null: the eyes from the head pose and their offsets.
    void (*calc_eye_poses2)(ovrPosef head_pose, const ovrPosef hmd_to_eye_pose[ovrEye_Count],
                            ovrPosef out_eye_poses[ovrEye_Count]);
    ovrResult (*get_input_state)(ovrControllerType type, ovrInputState *state);
    ovrResult (*wait_to_begin_frame)();
    ovrResult (*begin_frame)();
    // layers is not null when layer_count is not 0; entries may be null.
    ovrResult (*end_frame)(ovrLayerHeader const *const *layers, unsigned layer_count);
    // May be null: visible, present, focused, nothing else to say.
    void (*get_session_status)(ovrSessionStatus *status);
    // May be null: nothing to clear.
    void (*clear_should_recenter)();
    void (*get_perf_stats)(ovrPerfStats *stats);
    // hand 0 or 1; frequency 0 ... 1 (0: the controller's own), amplitude
    // 0 ... 1 (0 stops), seconds > 0.
    ovrResult (*vibrate)(int hand, float frequency, float amplitude, double seconds);
    // May be null (the default fields of view): where the runtime located this
    // frame's eyes with fields of view of their own, those, into fov (which
    // holds the defaults).
    void (*get_eye_fov)(ovrFovPort fov[ovrEye_Count]);
    // May be null (eye level): 1 when the tracking space stands on the floor.
    int (*floor_level)();
    // May be null (none): 1 when the compositor takes the eyes' depth, and
    // create_chain makes chains of the depth formats.
    int (*takes_depth)();
};

extern const hmd_backend hmd_sim_backend;
extern const hmd_backend hmd_openxr_backend;

// Which backend the next ovr_Initialize opens (HMD_BACKEND_*; until set: the
// simulated headset). Out-of-range values count as auto.
void hmd_select_backend(int choice);
// The backend opened by the last successful ovr_Initialize, null when none is open.
const hmd_backend *hmd_current_backend();

// ---- what the front end offers its backends ----

// The one way a backend reports a failure: the call's result and a message for
// the user (printf-style, without the line end). Returns result, so a backend
// ends with `return hmd_fail(ovrError_..., "...", ...)`. The front end shows the
// message once the call has returned that result.
ovrResult hmd_fail(ovrResult result, const char *format, ...) __attribute__((format(printf, 2, 3)));
// The one way a backend says what is no failure (the runtime's name, views
// guessed, no controllers, the headset lost or back): printf-style, without the
// line end; the front end writes it as an information line.
void hmd_note(const char *format, ...) __attribute__((format(printf, 1, 2)));

// What the front end keeps of a swap chain and of the mirror.
struct ovrTextureSwapChainData {
    int in_use;
    long serial;                  // creation order within the session
    ovrTextureSwapChainDesc desc; // with the sample count the chain really got
};
struct ovrMirrorTextureData {
    int in_use;
    ovrMirrorTextureDesc desc;
    unsigned texture; // GL_TEXTURE_2D, rows top first
};

// The description of a live slot, null for a free one.
const ovrTextureSwapChainDesc *hmd_chain_desc(int slot);
// The i-th live swap chain in creation order, null past the last.
const ovrTextureSwapChainDesc *hmd_chain_desc_in_order(int i);
// The mirror, null while there is none.
const ovrMirrorTextureData *hmd_mirror();
// The slot of one eye's image in a layer: its chain is live and the viewport
// lies inside it; -1 otherwise.
int hmd_layer_eye_slot(const ovrLayerEyeFov *layer, int eye);
// The slot of one eye's depth image in a depth layer: a live chain of a depth
// format, as large as the eye's colour chain, with its samples; -1 otherwise.
int hmd_layer_depth_slot(const ovrLayerEyeFovDepth *layer, int eye);
// The slot of a quad layer's picture: its chain is live, single-sampled and of
// a colour format, the viewport lies inside it and the size is positive; -1 otherwise.
int hmd_layer_quad_slot(const ovrLayerQuad *layer);
// The session, its mirror and its swap chains that are alive, counted together.
int hmd_session_objects();
