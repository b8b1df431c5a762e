// The headset layer's calls, forwarded to the backend that ovr_Initialize chose
// by the --headset setting.
#include "hmd.h"

#include "hmd_backend.h"
#include "hmd_openxr.h"
#include "libsdl/print.h"

static int choice = HMD_BACKEND_SIMULATED;
static const hmd_backend *active;

void hmd_select_backend(int c)
{
    choice = c == HMD_BACKEND_OPENXR || c == HMD_BACKEND_SIMULATED ? c : HMD_BACKEND_AUTO;
}

const hmd_backend *hmd_current_backend() { return active; }

// Until a backend is open the simulated headset answers, as a runtime that has
// not been initialised.
static const hmd_backend &backend() { return active ? *active : hmd_sim_backend; }

static ovrResult open_backend(const hmd_backend *b, const ovrInitParams *params)
{
    ovrResult result = b->initialize(params);
    if (ovr_success(result))
        active = b;
    return result;
}

ovrResult ovr_Initialize(const ovrInitParams *params)
{
    if (active)
        return active->initialize(params);
    if (choice == HMD_BACKEND_SIMULATED)
        return open_backend(&hmd_sim_backend, params);
    hmd_openxr_set_probing(choice == HMD_BACKEND_AUTO);
    ovrResult result = open_backend(&hmd_openxr_backend, params);
    hmd_openxr_set_probing(0);
    if (ovr_success(result))
        return result;
    if (choice == HMD_BACKEND_OPENXR) {
        _print_info("%s\n", hmd_openxr_failure());
        return result;
    }
    _print_info("%s; using the simulated headset\n", hmd_openxr_failure());
    return open_backend(&hmd_sim_backend, params);
}

void ovr_Shutdown()
{
    backend().shutdown();
    active = nullptr;
}

ovrResult ovr_Create(ovrSession *session, ovrGraphicsLuid *luid) { return backend().create(session, luid); }
void ovr_Destroy(ovrSession session) { backend().destroy(session); }
ovrHmdDesc ovr_GetHmdDesc(ovrSession session) { return backend().get_hmd_desc(session); }

ovrSizei ovr_GetFovTextureSize(ovrSession session, ovrEyeType eye, ovrFovPort fov,
                               float pixels_per_display_pixel)
{
    return backend().get_fov_texture_size(session, eye, fov, pixels_per_display_pixel);
}

ovrEyeRenderDesc ovr_GetRenderDesc(ovrSession session, ovrEyeType eye, ovrFovPort fov)
{
    return backend().get_render_desc(session, eye, fov);
}

ovrResult ovr_CreateTextureSwapChainGL(ovrSession session, const ovrTextureSwapChainDesc *desc,
                                       ovrTextureSwapChain *chain)
{
    return backend().create_texture_swap_chain_gl(session, desc, chain);
}

ovrResult ovr_GetTextureSwapChainLength(ovrSession session, ovrTextureSwapChain chain, int *length)
{
    return backend().get_texture_swap_chain_length(session, chain, length);
}

ovrResult ovr_GetTextureSwapChainCurrentIndex(ovrSession session, ovrTextureSwapChain chain, int *index)
{
    return backend().get_texture_swap_chain_current_index(session, chain, index);
}

ovrResult ovr_GetTextureSwapChainBufferGL(ovrSession session, ovrTextureSwapChain chain, int index,
                                          unsigned *texture)
{
    return backend().get_texture_swap_chain_buffer_gl(session, chain, index, texture);
}

ovrResult ovr_CommitTextureSwapChain(ovrSession session, ovrTextureSwapChain chain)
{
    return backend().commit_texture_swap_chain(session, chain);
}

void ovr_DestroyTextureSwapChain(ovrSession session, ovrTextureSwapChain chain)
{
    backend().destroy_texture_swap_chain(session, chain);
}

ovrResult ovr_CreateMirrorTextureWithOptionsGL(ovrSession session, const ovrMirrorTextureDesc *desc,
                                               ovrMirrorTexture *mirror)
{
    return backend().create_mirror_texture_with_options_gl(session, desc, mirror);
}

ovrResult ovr_GetMirrorTextureBufferGL(ovrSession session, ovrMirrorTexture mirror, unsigned *texture)
{
    return backend().get_mirror_texture_buffer_gl(session, mirror, texture);
}

void ovr_DestroyMirrorTexture(ovrSession session, ovrMirrorTexture mirror)
{
    backend().destroy_mirror_texture(session, mirror);
}

double ovr_GetPredictedDisplayTime(ovrSession session, int64_t frame_index)
{
    return backend().get_predicted_display_time(session, frame_index);
}

ovrTrackingState ovr_GetTrackingState(ovrSession session, double abs_time, ovrBool latency_marker)
{
    return backend().get_tracking_state(session, abs_time, latency_marker);
}

void ovr_CalcEyePoses2(ovrPosef head_pose, const ovrPosef hmd_to_eye_pose[ovrEye_Count],
                       ovrPosef out_eye_poses[ovrEye_Count])
{
    backend().calc_eye_poses2(head_pose, hmd_to_eye_pose, out_eye_poses);
}

ovrResult ovr_GetInputState(ovrSession session, ovrControllerType type, ovrInputState *state)
{
    return backend().get_input_state(session, type, state);
}

ovrResult ovr_WaitToBeginFrame(ovrSession session, int64_t frame_index)
{
    return backend().wait_to_begin_frame(session, frame_index);
}

ovrResult ovr_BeginFrame(ovrSession session, int64_t frame_index)
{
    return backend().begin_frame(session, frame_index);
}

ovrResult ovr_EndFrame(ovrSession session, int64_t frame_index, const ovrViewScaleDesc *view_scale,
                       ovrLayerHeader const *const *layers, unsigned layer_count)
{
    return backend().end_frame(session, frame_index, view_scale, layers, layer_count);
}
