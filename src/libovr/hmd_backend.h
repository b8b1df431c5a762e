// The headset layer's backends: each fills one table of the runtime calls of
// hmd.h, and ovr_Initialize picks the table the chosen setting asks for.
#pragma once

#include "hmd.h"

// The --headset choice.
enum hmd_backend_choice {
    HMD_BACKEND_AUTO = 0,        // OpenXR when a runtime with a headset answers, else simulated
    HMD_BACKEND_OPENXR = 1,
    HMD_BACKEND_SIMULATED = 2,
};

struct hmd_backend {
    const char *name;
    ovrResult (*initialize)(const ovrInitParams *params);
    void (*shutdown)();
    ovrResult (*create)(ovrSession *session, ovrGraphicsLuid *luid);
    void (*destroy)(ovrSession session);
    ovrHmdDesc (*get_hmd_desc)(ovrSession session);
    ovrSizei (*get_fov_texture_size)(ovrSession session, ovrEyeType eye, ovrFovPort fov,
                                     float pixels_per_display_pixel);
    ovrEyeRenderDesc (*get_render_desc)(ovrSession session, ovrEyeType eye, ovrFovPort fov);
    ovrResult (*create_texture_swap_chain_gl)(ovrSession session, const ovrTextureSwapChainDesc *desc,
                                              ovrTextureSwapChain *chain);
    ovrResult (*get_texture_swap_chain_length)(ovrSession session, ovrTextureSwapChain chain,
                                               int *length);
    ovrResult (*get_texture_swap_chain_current_index)(ovrSession session, ovrTextureSwapChain chain,
                                                      int *index);
    ovrResult (*get_texture_swap_chain_buffer_gl)(ovrSession session, ovrTextureSwapChain chain,
                                                  int index, unsigned *texture);
    ovrResult (*commit_texture_swap_chain)(ovrSession session, ovrTextureSwapChain chain);
    void (*destroy_texture_swap_chain)(ovrSession session, ovrTextureSwapChain chain);
    ovrResult (*create_mirror_texture_with_options_gl)(ovrSession session,
                                                       const ovrMirrorTextureDesc *desc,
                                                       ovrMirrorTexture *mirror);
    ovrResult (*get_mirror_texture_buffer_gl)(ovrSession session, ovrMirrorTexture mirror,
                                              unsigned *texture);
    void (*destroy_mirror_texture)(ovrSession session, ovrMirrorTexture mirror);
    double (*get_predicted_display_time)(ovrSession session, int64_t frame_index);
    ovrTrackingState (*get_tracking_state)(ovrSession session, double abs_time,
                                           ovrBool latency_marker);
    void (*calc_eye_poses2)(ovrPosef head_pose, const ovrPosef hmd_to_eye_pose[ovrEye_Count],
                            ovrPosef out_eye_poses[ovrEye_Count]);
    ovrResult (*get_input_state)(ovrSession session, ovrControllerType type, ovrInputState *state);
    ovrResult (*wait_to_begin_frame)(ovrSession session, int64_t frame_index);
    ovrResult (*begin_frame)(ovrSession session, int64_t frame_index);
    ovrResult (*end_frame)(ovrSession session, int64_t frame_index,
                           const ovrViewScaleDesc *view_scale, ovrLayerHeader const *const *layers,
                           unsigned layer_count);
};

extern const hmd_backend hmd_sim_backend;
extern const hmd_backend hmd_openxr_backend;

// Which backend the next ovr_Initialize opens (HMD_BACKEND_*; until set: the
// simulated headset). Out-of-range values count as auto.
void hmd_select_backend(int choice);
// The backend opened by the last successful ovr_Initialize, null when none is open.
const hmd_backend *hmd_current_backend();
