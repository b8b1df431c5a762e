// The headset layer's front end: checks every call, keeps the session, the
// swap-chain slots and the mirror, reports the backends' errors, and hands the
// rest to the backend that ovr_Initialize chose by the --headset setting.
#include "hmd.h"

#include "hmd_backend.h"
#include "hmd_gl.h"
#include "pose_math.h"
#include "libsdl/print.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// The session's front-end state. Callers see the type only as an opaque handle, and the handle is
// checked by its address.
struct ovrHmdStruct {
    int open;
};

static int choice = HMD_BACKEND_SIMULATED;
// Null until a backend initializes successfully, and null again after ovr_Shutdown. The
// session-bound calls reach it only after valid() has proved it set.
static const hmd_backend *active;
static ovrHmdStruct the_session;
static ovrTextureSwapChainData chains[HMD_MAX_CHAINS];
// Serial for the next chain. It counts successful creations only and starts again from 0 when the
// session is destroyed.
static long chains_created;
static ovrMirrorTextureData the_mirror;
// The failure a backend reported in the call under way.
static print_failure call_error;

// Only stores the wish: it is read by ovr_Initialize while no backend is active, so a change
// during a running backend waits until after ovr_Shutdown. Any value but the two named ones means
// AUTO.
void hmd_select_backend(int c)
{
    choice = c == HMD_BACKEND_OPENXR || c == HMD_BACKEND_SIMULATED ? c : HMD_BACKEND_AUTO;
}

const hmd_backend *hmd_current_backend() { return active; }

// For backends: keeps the message in call_error until finish reports it, and hands the result back
// so that a failure can be noted and returned in one statement.
ovrResult hmd_fail(ovrResult result, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    print_vfail(call_error, result, format, args);
    va_end(args);
    return result;
}

void hmd_note(const char *format, ...)
{
    // As long as a failure's text; vsnprintf cuts a longer note short and still terminates it.
    char text[sizeof call_error.text];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    _print_info("%s\n", text);
}

static void start_call()
{
    call_error.result = ovrSuccess;
    call_error.text[0] = 0;
}

// The message of the failure the call returned, "" if its backend gave none.
static const char *failure_text(ovrResult result)
{
    // The codes must match, so a message noted for one failure is not attached to a different one
    // that the call ends up returning.
    return !ovr_success(result) && call_error.result == result ? call_error.text : "";
}

static ovrErrorInfo last_error;

void ovr_GetLastErrorInfo(ovrErrorInfo *info)
{
    if (info)
        *info = last_error;
}

// A backend's call ends: its failure's message becomes an information line.
static ovrResult finish(ovrResult result)
{
    const char *text = failure_text(result);
    if (text[0])
        _print_info("%s\n", text);
    // Any non-negative result is stored as plain ovrSuccess, though the caller still gets the
    // original value below.
    last_error.Result = ovr_success(result) ? ovrSuccess : result;
    snprintf(last_error.ErrorString, sizeof last_error.ErrorString, "%s", ovr_success(result) ? "" : text);
    // Must come last: text may point into call_error, and clearing that earlier would empty the
    // message before it is printed and copied.
    start_call();
    return result;
}

// The handle is compared with the one session's address and not dereferenced, so null or a foreign
// pointer is simply refused. A true answer also means active is set, which the callers rely on
// when they go through it without a check of their own.
static int valid(ovrSession session) { return active && session == &the_session && the_session.open; }

// Turns a chain handle into its slot number, the form in which the backends know it. The pointer
// is only compared with the slots' addresses, so null, a foreign pointer or a free slot gives -1.
static int slot_of(ovrSession session, ovrTextureSwapChain chain)
{
    if (!valid(session))
        return -1;
    for (int i = 0; i < HMD_MAX_CHAINS; i++)
        if (chain == &chains[i] && chains[i].in_use)
            return i;
    return -1;
}

static int valid_mirror(ovrSession session, ovrMirrorTexture mirror)
{
    return valid(session) && mirror == &the_mirror && the_mirror.in_use;
}

const ovrTextureSwapChainDesc *hmd_chain_desc(int slot)
{
    return slot >= 0 && slot < HMD_MAX_CHAINS && chains[slot].in_use ? &chains[slot].desc : nullptr;
}

// Finds the i-th living chain by age, counted from 0. Slot order will not do, because a freed slot
// is taken again by a later chain. Each pass picks the smallest serial above the last one: with
// serials 4, 1, 3 in slots 0 to 2 and i = 1, the first pass finds 1, the second finds 3, and slot
// 2's description is returned.
const ovrTextureSwapChainDesc *hmd_chain_desc_in_order(int i)
{
    long last = -1;
    for (int k = 0; k <= i; k++) {
        const ovrTextureSwapChainData *next = nullptr;
        for (const auto &c : chains)
            if (c.in_use && c.serial > last && (!next || c.serial < next->serial))
                next = &c;
        // Fewer than i + 1 chains are alive.
        if (!next)
            return nullptr;
        if (k == i)
            return &next->desc;
        last = next->serial;
    }
    return nullptr;
}

const ovrMirrorTextureData *hmd_mirror() { return the_mirror.in_use ? &the_mirror : nullptr; }

// Checks one eye of a layer and gives its colour chain's slot, or -1. It takes no session handle
// and tests against the_session itself, so with no session open the answer is -1 as well.
int hmd_layer_eye_slot(const ovrLayerEyeFov *layer, int eye)
{
    int slot = slot_of(&the_session, layer->ColorTexture[eye]);
    if (slot < 0)
        return -1;
    const ovrRecti &vp = layer->Viewport[eye];
    const ovrTextureSwapChainDesc &desc = chains[slot].desc;
    // The viewport must be non-empty and lie wholly inside the image: in a chain 1000 wide, Pos.x
    // 600 with Size.w 400 just fits, and 401 is refused.
    if (vp.Size.w < 1 || vp.Size.h < 1 || vp.Pos.x < 0 || vp.Pos.y < 0 || vp.Pos.x + vp.Size.w > desc.Width ||
        vp.Pos.y + vp.Size.h > desc.Height)
        return -1;
    return slot;
}

// The depth chain counts only beside a valid colour image, so a bad colour chain or viewport also
// gives -1 here. Both chains must agree in size and sample count, as the one viewport and one set
// of samples serve for both.
int hmd_layer_depth_slot(const ovrLayerEyeFovDepth *layer, int eye)
{
    int colour = hmd_layer_eye_slot(layer, eye);
    int slot = slot_of(&the_session, layer->DepthTexture[eye]);
    if (colour < 0 || slot < 0)
        return -1;
    const ovrTextureSwapChainDesc &c = chains[colour].desc, &d = chains[slot].desc;
    if (!hmd_gl_is_depth(hmd_gl_format(d.Format)) || d.Width != c.Width || d.Height != c.Height ||
        d.SampleCount != c.SampleCount)
        return -1;
    return slot;
}

int hmd_layer_quad_slot(const ovrLayerQuad *layer)
{
    int slot = slot_of(&the_session, layer->ColorTexture);
    if (slot < 0)
        return -1;
    const ovrRecti &vp = layer->Viewport;
    const ovrTextureSwapChainDesc &desc = chains[slot].desc;
    // A quad's picture must be a single-sampled, one-layer colour image. The sizes are tested as
    // !(x > 0) so that NaN is refused along with zero and negative values.
    if (desc.SampleCount > 1 || desc.ArraySize != 1 || hmd_gl_is_depth(hmd_gl_format(desc.Format)) ||
        vp.Size.w < 1 || vp.Size.h < 1 || vp.Pos.x < 0 || vp.Pos.y < 0 || vp.Pos.x + vp.Size.w > desc.Width ||
        vp.Pos.y + vp.Size.h > desc.Height || !(layer->QuadSize.x > 0.0f) || !(layer->QuadSize.y > 0.0f))
        return -1;
    return slot;
}

// Counts what is still alive: the open session, the mirror and the chains. It is 0 once
// ovr_Destroy has run.
int hmd_session_objects()
{
    int n = the_session.open + the_mirror.in_use;
    for (const auto &c : chains)
        n += c.in_use;
    return n;
}

// Sets active only on success, so after a failure another backend can still be tried and the other
// calls go on seeing none.
static ovrResult open_backend(const hmd_backend *b, int probing)
{
    ovrResult result = b->initialize(probing);
    if (ovr_success(result))
        active = b;
    return result;
}

ovrResult ovr_Initialize(const ovrInitParams *)
{
    start_call();
    // A repeated call goes to the backend already in force; the choice is not looked at again
    // until ovr_Shutdown has cleared active.
    if (active)
        return finish(active->initialize(0));
    if (choice == HMD_BACKEND_SIMULATED)
        return finish(open_backend(&hmd_sim_backend, 0));
    // The second argument is 1 only under AUTO, where a failure leads on to the simulated headset
    // instead of back to the caller.
    ovrResult result = open_backend(&hmd_openxr_backend, choice == HMD_BACKEND_AUTO);
    if (ovr_success(result) || choice == HMD_BACKEND_OPENXR)
        return finish(result);
    // Printed before start_call, which would wipe the message that failure_text returns.
    _print_info("%s; using the simulated headset\n", failure_text(result));
    // Drops the probe's failure, so that finish reports only on the simulated backend.
    start_call();
    return finish(open_backend(&hmd_sim_backend, 0));
}

// Takes everything down in dependency order: chains and mirror first, the backend's own session
// after them, and the_session last, since closing it makes valid() refuse all handles.
void ovr_Destroy(ovrSession session)
{
    if (!valid(session))
        return;
    // Optional entry, called while the chains still exist.
    if (active->leave)
        active->leave();
    for (int i = 0; i < HMD_MAX_CHAINS; i++)
        if (chains[i].in_use) {
            // The slot is blanked only after the backend has let go of it, so hmd_chain_desc still
            // answers for it during this call.
            active->destroy_chain(i);
            chains[i] = {};
        }
    if (the_mirror.in_use)
        glDeleteTextures(1, &the_mirror.texture);
    the_mirror = {};
    hmd_gl_release_framebuffers();
    active->destroy();
    the_session = {};
    chains_created = 0;
}

void ovr_Shutdown()
{
    // The session has to go first, because ovr_Destroy does nothing once active is null.
    if (the_session.open)
        ovr_Destroy(&the_session);
    if (active)
        active->shutdown();
    active = nullptr;
}

ovrResult ovr_Create(ovrSession *session, ovrGraphicsLuid *luid)
{
    if (!session)
        return ovrError_InvalidParameter;
    *session = nullptr;
    // The caller's handle is already null here, so every failure from this point on leaves it
    // null.
    if (!active)
        return ovrError_NotInitialized;
    if (the_session.open)
        return ovrError_InvalidSession; // one session at a time
    start_call();
    ovrResult result = active->create();
    if (!ovr_success(result))
        return finish(result);
    // Opened only after the backend's success; until then valid() refuses the handle.
    the_session.open = 1;
    if (luid)
        memset(luid, 0, sizeof *luid);
    *session = &the_session;
    return result;
}

ovrHmdDesc ovr_GetHmdDesc(ovrSession session)
{
    if (valid(session))
        return active->get_hmd_desc();
    // Without a session the description is all zeros, so sizes and refresh rate read 0 and must
    // not be divided by.
    ovrHmdDesc desc;
    memset(&desc, 0, sizeof desc);
    return desc;
}

// The sizes and render descriptions need no session: each backend answers
// from what it knows, the simulated one until a runtime is open.
static const hmd_backend &answering() { return active ? *active : hmd_sim_backend; }

ovrSizei ovr_GetFovTextureSize(ovrSession, ovrEyeType eye, ovrFovPort fov, float pixels_per_display_pixel)
{
    return answering().get_fov_texture_size(eye, fov, pixels_per_display_pixel);
}

ovrEyeRenderDesc ovr_GetRenderDesc(ovrSession, ovrEyeType eye, ovrFovPort fov)
{
    return answering().get_render_desc(eye, fov);
}

ovrResult ovr_CreateTextureSwapChainGL(ovrSession session, const ovrTextureSwapChainDesc *desc,
                                       ovrTextureSwapChain *chain)
{
    if (!chain)
        return ovrError_InvalidParameter;
    *chain = nullptr;
    if (!valid(session))
        return ovrError_InvalidSession;
    // Two layers for colour alone: both eyes' images in one chain.
    if (!desc || desc->Type != ovrTexture_2D || !hmd_gl_format(desc->Format) || desc->ArraySize < 1 ||
        desc->ArraySize > 2 || (desc->ArraySize == 2 && hmd_gl_is_depth(hmd_gl_format(desc->Format))) ||
        desc->MipLevels != 1 || desc->Width < 1 || desc->Height < 1)
        return ovrError_InvalidParameter;
    // These entry points are null where the GL does not offer them or they have not been loaded,
    // so they are tested before a backend may call them.
    if (!glTexImage2DMultisample || !glGenFramebuffers || !glBlitFramebuffer)
        return ovrError_Unsupported;
    if (hmd_gl_is_depth(hmd_gl_format(desc->Format)) && !(active->takes_depth && active->takes_depth()))
        return ovrError_Unsupported; // the compositor would not look at it
    int slot = 0;
    // Takes the first free slot, so slots are reused and only the serial tells the chains' order
    // of creation.
    while (slot < HMD_MAX_CHAINS && chains[slot].in_use)
        slot++;
    if (slot == HMD_MAX_CHAINS)
        return ovrError_MemoryAllocationFailure;
    ovrTextureSwapChainData &c = chains[slot];
    c = {};
    c.desc = *desc;
    start_call();
    // in_use is still 0 here, so hmd_chain_desc gives null for this slot during the call; the
    // backend works from the description passed to it, which is the slot's own copy.
    ovrResult result = active->create_chain(slot, &c.desc, chains_created);
    if (!ovr_success(result)) {
        c = {};
        return finish(result);
    }
    c.in_use = 1;
    // The same number the backend was just given; a failed creation uses none up.
    c.serial = chains_created++;
    *chain = &c;
    return result;
}

ovrResult ovr_GetTextureSwapChainLength(ovrSession session, ovrTextureSwapChain chain, int *length)
{
    int slot = slot_of(session, chain);
    if (slot < 0)
        return ovrError_TextureSwapChainInvalid;
    if (!length)
        return ovrError_InvalidParameter;
    *length = active->chain_length(slot);
    return ovrSuccess;
}

ovrResult ovr_GetTextureSwapChainCurrentIndex(ovrSession session, ovrTextureSwapChain chain, int *index)
{
    int slot = slot_of(session, chain);
    if (slot < 0)
        return ovrError_TextureSwapChainInvalid;
    if (!index)
        return ovrError_InvalidParameter;
    start_call();
    return finish(active->chain_current_index(slot, index));
}

ovrResult ovr_GetTextureSwapChainBufferGL(ovrSession session, ovrTextureSwapChain chain, int index,
                                          unsigned *texture)
{
    int slot = slot_of(session, chain);
    // Index -1 is let through to the backend. With a length of 3, -1 to 2 pass and 3 is refused.
    if (slot < 0 || !texture || index < -1 || index >= active->chain_length(slot))
        return ovrError_InvalidParameter;
    *texture = active->chain_buffer(slot, index);
    return ovrSuccess;
}

ovrResult ovr_CommitTextureSwapChain(ovrSession session, ovrTextureSwapChain chain)
{
    int slot = slot_of(session, chain);
    if (slot < 0)
        return ovrError_TextureSwapChainInvalid;
    active->commit_chain(slot);
    return ovrSuccess;
}

void ovr_DestroyTextureSwapChain(ovrSession session, ovrTextureSwapChain chain)
{
    int slot = slot_of(session, chain);
    if (slot < 0)
        return;
    // The backend goes first, while the slot still holds its description; blanking the slot then
    // makes it free for the next chain.
    active->destroy_chain(slot);
    chains[slot] = {};
}

ovrResult ovr_CreateMirrorTextureWithOptionsGL(ovrSession session, const ovrMirrorTextureDesc *desc,
                                               ovrMirrorTexture *mirror)
{
    if (!mirror)
        return ovrError_InvalidParameter;
    *mirror = nullptr;
    if (!valid(session))
        return ovrError_InvalidSession;
    start_call();
    // An optional step that may refuse the mirror. The texture itself is made below by the front
    // end, whichever backend is active.
    if (active->create_mirror) {
        ovrResult result = active->create_mirror();
        if (!ovr_success(result))
            return finish(result);
    }
    if (!desc)
        return ovrError_InvalidParameter;
    GLenum format = hmd_gl_format(desc->Format);
    if (!format || hmd_gl_is_depth(format) || desc->Width < 1 || desc->Height < 1 || the_mirror.in_use)
        return ovrError_InvalidParameter; // one mirror per session
    if (!glGenFramebuffers)
        return ovrError_Unsupported;
    // GL errors stay pending until read, so older ones are cleared first; otherwise hmd_gl_failed
    // could blame this texture for them.
    hmd_gl_clear_errors();
    GLenum target;
    GLuint texture = hmd_gl_make_texture(1, format, desc->Width, desc->Height, &target);
    if (hmd_gl_failed()) {
        glDeleteTextures(1, &texture);
        return ovrError_GraphicsDevice;
    }
    the_mirror.in_use = 1;
    the_mirror.desc = *desc;
    the_mirror.texture = texture;
    {
        // Black until the first frame arrives.
        hmd_gl_guard guard;
        // The guard lives in this block alone, so its scope ends before the mirror is handed out.
        hmd_gl_clear_texture(texture);
    }
    *mirror = &the_mirror;
    return ovrSuccess;
}

ovrResult ovr_GetMirrorTextureBufferGL(ovrSession session, ovrMirrorTexture mirror, unsigned *texture)
{
    if (!valid_mirror(session, mirror) || !texture)
        return ovrError_InvalidParameter;
    *texture = the_mirror.texture;
    return ovrSuccess;
}

void ovr_DestroyMirrorTexture(ovrSession session, ovrMirrorTexture mirror)
{
    if (!valid_mirror(session, mirror))
        return;
    glDeleteTextures(1, &the_mirror.texture);
    // Clears in_use as well, which lets the session create another mirror.
    the_mirror = {};
}

double ovr_GetPredictedDisplayTime(ovrSession session, int64_t)
{
    return valid(session) ? active->get_predicted_display_time() : 0.0;
}

ovrTrackingState ovr_GetTrackingState(ovrSession session, double abs_time, ovrBool)
{
    if (valid(session))
        return active->get_tracking_state(abs_time);
    // Zeroed status flags say that nothing is tracked. The poses are zeros too, and a zero
    // quaternion is no rotation, so look at the flags first.
    ovrTrackingState state;
    memset(&state, 0, sizeof state);
    return state;
}

void ovr_CalcEyePoses2(ovrPosef head_pose, const ovrPosef hmd_to_eye_pose[ovrEye_Count],
                       ovrPosef out_eye_poses[ovrEye_Count])
{
    // Needs no session: without a backend, or with one that has no arithmetic of its own, the
    // shared pose function does the work.
    if (active && active->calc_eye_poses2)
        active->calc_eye_poses2(head_pose, hmd_to_eye_pose, out_eye_poses);
    else
        eye_poses_from_head(head_pose, hmd_to_eye_pose, out_eye_poses);
}

ovrResult ovr_GetInputState(ovrSession session, ovrControllerType type, ovrInputState *state)
{
    if (!valid(session) || !state)
        return ovrError_InvalidSession;
    start_call();
    return finish(active->get_input_state(type, state));
}

ovrResult ovr_WaitToBeginFrame(ovrSession session, int64_t)
{
    if (!valid(session))
        return ovrError_InvalidSession;
    start_call();
    return finish(active->wait_to_begin_frame());
}

ovrResult ovr_BeginFrame(ovrSession session, int64_t)
{
    if (!valid(session))
        return ovrError_InvalidSession;
    start_call();
    return finish(active->begin_frame());
}

ovrResult ovr_EndFrame(ovrSession session, int64_t, const ovrViewScaleDesc *, ovrLayerHeader const *const *layers,
                       unsigned layer_count)
{
    if (!valid(session))
        return ovrError_InvalidSession;
    // A null list is fine with a count of 0, which submits a frame without layers.
    if (layer_count && !layers)
        return ovrError_InvalidParameter;
    start_call();
    return finish(active->end_frame(layers, layer_count));
}

ovrResult ovr_GetSessionStatus(ovrSession session, ovrSessionStatus *status)
{
    if (!valid(session) || !status)
        return ovrError_InvalidSession;
    memset(status, 0, sizeof *status);
    // The answer for a backend with no status entry: visible, present and focused, with the other
    // flags 0. A backend that has the entry is called afterwards and can overwrite these.
    status->IsVisible = status->HmdPresent = status->HasInputFocus = 1;
    if (active->get_session_status)
        active->get_session_status(status);
    return ovrSuccess;
}

ovrResult ovr_ClearShouldRecenterFlag(ovrSession session)
{
    if (!valid(session))
        return ovrError_InvalidSession;
    // A backend without this entry has no flag to clear, so the call still succeeds.
    if (active->clear_should_recenter)
        active->clear_should_recenter();
    return ovrSuccess;
}

ovrResult ovr_GetPerfStats(ovrSession session, ovrPerfStats *stats)
{
    if (!valid(session) || !stats)
        return ovrError_InvalidSession;
    // Zeroed first, so a field the backend does not fill reads 0.
    memset(stats, 0, sizeof *stats);
    active->get_perf_stats(stats);
    return ovrSuccess;
}

ovrTrackingOrigin ovr_GetTrackingOriginType(ovrSession session)
{
    // Eye level is the answer without a session and for a backend that lacks the entry.
    return valid(session) && active->floor_level && active->floor_level() ? ovrTrackingOrigin_FloorLevel
                                                                          : ovrTrackingOrigin_EyeLevel;
}

ovrBool ovr_TakesDepthLayers(ovrSession session)
{
    return valid(session) && active->takes_depth && active->takes_depth() ? 1 : 0;
}

ovrResult ovr_GetEyeFov(ovrSession session, ovrFovPort fov[ovrEye_Count])
{
    if (!valid(session) || !fov)
        return ovrError_InvalidSession;
    // The defaults go in first, so an eye the backend leaves alone keeps a usable field of view.
    ovrHmdDesc desc = active->get_hmd_desc();
    for (int eye = 0; eye < ovrEye_Count; eye++)
        fov[eye] = desc.DefaultEyeFov[eye];
    if (active->get_eye_fov)
        active->get_eye_fov(fov);
    return ovrSuccess;
}

// How long one call keeps a controller vibrating, as the runtimes of this
// interface do.
static const double vibration_seconds = 2.5;

// Shared by both haptics calls: checks the ranges, then calls the backend once for each hand
// named.
static ovrResult vibrate(ovrSession session, ovrControllerType type, float frequency, float amplitude,
                         double seconds)
{
    if (!valid(session))
        return ovrError_InvalidSession;
    // Written as negated ranges so that NaN fails too. A length of 0 is refused; stopping is done
    // with amplitude 0.
    if (!(frequency >= 0.0f && frequency <= 1.0f) || !(amplitude >= 0.0f && amplitude <= 1.0f) ||
        !(seconds > 0.0 && seconds <= vibration_seconds))
        return ovrError_InvalidParameter;
    // Active has all bits set and would fail the exact comparison below, so it is first turned
    // into both hands.
    if (type == ovrControllerType_Active)
        type = ovrControllerType_Touch;
    if (type != ovrControllerType_LTouch && type != ovrControllerType_RTouch && type != ovrControllerType_Touch)
        return ovrError_InvalidParameter;
    start_call();
    ovrResult result = ovrSuccess;
    // Touch is 3, the bits of LTouch (1) and RTouch (2) together, so it reaches both hands. The
    // left goes first, and if it fails the right is not tried.
    for (int hand = 0; hand < ovrHand_Count && ovr_success(result); hand++)
        if (type & (hand == ovrHand_Left ? ovrControllerType_LTouch : ovrControllerType_RTouch))
            result = active->vibrate(hand, frequency, amplitude, seconds);
    return finish(result);
}

ovrResult ovr_SetControllerVibration(ovrSession session, ovrControllerType controller_type, float frequency,
                                     float amplitude)
{
    return vibrate(session, controller_type, frequency, amplitude, vibration_seconds);
}

ovrResult ovr_SubmitControllerPulse(ovrSession session, ovrControllerType controller_type, float amplitude,
                                    double seconds)
{
    // Frequency 0 leaves the pitch to the controller.
    return vibrate(session, controller_type, 0.0f, amplitude, seconds);
}
