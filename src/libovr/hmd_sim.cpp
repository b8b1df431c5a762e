// The simulated headset: a plausible display, a still head, OpenGL swap chains,
// 90 Hz frame pacing and a mirror that shows both eyes side by side.
#include "hmd.h"
#include "hmd_backend.h"
#include "pose_math.h"
#include "hmd_sim.h"

#include <GL/glew.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace {

typedef std::chrono::steady_clock sim_clock;

enum { MAX_CHAINS = 8 };

// Tangents of the half-angles: 90 degrees across, 95 degrees up to down.
constexpr float fov_side_tan = 1.0f;
constexpr float fov_vertical_tan = 1.0913085f;   // tan(47.5 degrees)
// Display pixels per unit of tangent at the lens centre.
constexpr float pixels_per_tan = 500.0f;

} // namespace

struct ovrTextureSwapChainData {
    int in_use;
    long serial;                          // creation order
    ovrTextureSwapChainDesc desc;
    GLenum target;
    GLuint textures[HMD_SIM_SWAP_CHAIN_LENGTH];
    int current;
    int committed;                        // -1 before the first commit
};

struct ovrMirrorTextureData {
    int in_use;
    ovrMirrorTextureDesc desc;
    GLuint texture;
};

struct ovrHmdStruct {
    int open;
};

static int initialized;
static ovrHmdStruct the_session;
static ovrTextureSwapChainData chains[MAX_CHAINS];
static long chain_serial;
static ovrMirrorTextureData the_mirror;
static uint32_t failures;
static int pacing = 1;
static sim_clock::time_point next_slot;
static int slot_started;
static int64_t frames_submitted;
static ovrPosef head_pose = {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, HMD_SIM_EYE_HEIGHT, 0.0f}};
static ovrPosef hand_pose[ovrHand_Count] = {{{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}},
                                            {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}}};
static uint32_t hand_status[ovrHand_Count];
static ovrInputState input_state;
static int input_set;
// The compositor's own objects: two framebuffers for blits and, for
// multisampled chains, one resolved single-sample image per eye. What the
// headset shows of each eye is a rectangle of a single-sample texture: the
// committed buffer itself when that is single-sampled (it stays untouched until
// the chain comes round to it again), else the resolved image.
static GLuint read_fbo, draw_fbo;
static GLuint resolved[ovrEye_Count];
static GLenum resolved_format[ovrEye_Count];
static ovrSizei resolved_size[ovrEye_Count];
static GLuint shown_texture[ovrEye_Count];
static ovrRecti shown_rect[ovrEye_Count];

static const ovrPosef identity_pose = {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}};

void reset_hmd_sim()
{
    head_pose = identity_pose;
    head_pose.Position.y = HMD_SIM_EYE_HEIGHT;
    for (int h = 0; h < ovrHand_Count; h++) {
        hand_pose[h] = identity_pose;
        hand_status[h] = 0;
    }
    memset(&input_state, 0, sizeof input_state);
    input_set = 0;
    pacing = 1;
    slot_started = 0;
    failures = 0;
}

void hmd_sim_set_head_pose(const ovrPosef &pose) { head_pose = pose; }

void hmd_sim_set_hand(int hand, const ovrPosef &pose, uint32_t status_flags)
{
    if (hand < 0 || hand >= ovrHand_Count)
        return;
    hand_pose[hand] = pose;
    hand_status[hand] = status_flags;
}

void hmd_sim_set_input(const ovrInputState *state)
{
    input_set = state != nullptr;
    if (state)
        input_state = *state;
}

void hmd_sim_set_pacing(int on) { pacing = on; }
void hmd_sim_set_failures(uint32_t mask) { failures = mask; }
int64_t hmd_sim_frames_submitted() { return frames_submitted; }

int hmd_sim_live_objects()
{
    int n = initialized + the_session.open + the_mirror.in_use;
    for (auto &c : chains)
        n += c.in_use;
    return n;
}

const ovrTextureSwapChainDesc *hmd_sim_chain_desc(int i)
{
    // Live chains ordered by creation.
    long last = -1;
    for (int k = 0; k <= i; k++) {
        const ovrTextureSwapChainData *next = nullptr;
        for (auto &c : chains)
            if (c.in_use && c.serial > last && (!next || c.serial < next->serial))
                next = &c;
        if (!next)
            return nullptr;
        if (k == i)
            return &next->desc;
        last = next->serial;
    }
    return nullptr;
}

static int failing(uint32_t what) { return (failures & what) != 0; }
static int valid(ovrSession session) { return initialized && session == &the_session && session->open; }

static void clear_gl_errors()
{
    while (glGetError() != GL_NO_ERROR) {
    }
}

// Saves and restores the caller's framebuffer bindings around our blits.
struct saved_framebuffers {
    GLint read = 0, draw = 0;
    saved_framebuffers()
    {
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    }
    ~saved_framebuffers()
    {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw);
    }
};

static int read_texture(GLuint texture, ovrRecti rect, uint8_t *rgba, int width, int height)
{
    if (!texture || width != rect.Size.w || height != rect.Size.h || !read_fbo)
        return -1;
    saved_framebuffers saved;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, read_fbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(rect.Pos.x, rect.Pos.y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    return 0;
}

int hmd_sim_read_eye(int eye, uint8_t *rgba, int width, int height)
{
    if (eye < 0 || eye >= ovrEye_Count)
        return -1;
    return read_texture(shown_texture[eye], shown_rect[eye], rgba, width, height);
}

int hmd_sim_read_mirror(uint8_t *rgba, int width, int height)
{
    if (!the_mirror.in_use)
        return -1;
    ovrRecti all = {{0, 0}, {the_mirror.desc.Width, the_mirror.desc.Height}};
    return read_texture(the_mirror.texture, all, rgba, width, height);
}

// The runtime calls themselves, reached through hmd_sim_backend (hmd_backend.h).
namespace hmd_sim_calls {

void ovr_DestroyTextureSwapChain(ovrSession session, ovrTextureSwapChain chain);
void ovr_DestroyMirrorTexture(ovrSession session, ovrMirrorTexture mirror);

ovrResult ovr_Initialize(const ovrInitParams *)
{
    if (failing(HMD_SIM_FAIL_INITIALIZE))
        return ovrError_Initialize;
    if (!initialized) {
        initialized = 1;
        frames_submitted = 0;
        slot_started = 0;
    }
    return ovrSuccess;
}

static void release_gl_objects()
{
    // Only with a context: without one the names went with it.
    if (!glDeleteFramebuffers)
        return;
    for (int e = 0; e < ovrEye_Count; e++) {
        if (resolved[e])
            glDeleteTextures(1, &resolved[e]);
        resolved[e] = 0;
        resolved_size[e] = {0, 0};
        shown_texture[e] = 0;
    }
    if (read_fbo)
        glDeleteFramebuffers(1, &read_fbo);
    if (draw_fbo)
        glDeleteFramebuffers(1, &draw_fbo);
    read_fbo = draw_fbo = 0;
}

void ovr_Destroy(ovrSession session)
{
    if (session != &the_session || !session->open)
        return;
    for (auto &c : chains)
        if (c.in_use)
            hmd_sim_calls::ovr_DestroyTextureSwapChain(session, &c);
    if (the_mirror.in_use)
        hmd_sim_calls::ovr_DestroyMirrorTexture(session, &the_mirror);
    release_gl_objects();
    the_session.open = 0;
}

void ovr_Shutdown()
{
    if (the_session.open)
        hmd_sim_calls::ovr_Destroy(&the_session);
    initialized = 0;
}

ovrResult ovr_Create(ovrSession *session, ovrGraphicsLuid *luid)
{
    *session = nullptr;
    if (!initialized)
        return ovrError_NotInitialized;
    if (failing(HMD_SIM_FAIL_CREATE))
        return ovrError_NoHmd;
    if (the_session.open)
        return ovrError_InvalidSession;   // one session at a time
    the_session.open = 1;
    if (luid)
        memset(luid, 0, sizeof *luid);
    *session = &the_session;
    return ovrSuccess;
}

ovrHmdDesc ovr_GetHmdDesc(ovrSession)
{
    ovrHmdDesc desc;
    memset(&desc, 0, sizeof desc);
    strcpy(desc.ProductName, "Simulated headset");
    ovrFovPort fov = {fov_vertical_tan, fov_vertical_tan, fov_side_tan, fov_side_tan};
    for (int e = 0; e < ovrEye_Count; e++) {
        desc.DefaultEyeFov[e] = fov;
        desc.MaxEyeFov[e] = fov;
    }
    desc.Resolution = {2 * (int)(2 * fov_side_tan * pixels_per_tan),
                       (int)(2 * fov_vertical_tan * pixels_per_tan)};
    desc.DisplayRefreshRate = HMD_SIM_REFRESH_RATE;
    return desc;
}

ovrSizei ovr_GetFovTextureSize(ovrSession, ovrEyeType, ovrFovPort fov, float pixels_per_display_pixel)
{
    ovrSizei size;
    size.w = (int)ceilf((fov.LeftTan + fov.RightTan) * pixels_per_tan * pixels_per_display_pixel);
    size.h = (int)ceilf((fov.UpTan + fov.DownTan) * pixels_per_tan * pixels_per_display_pixel);
    if (size.w < 1)
        size.w = 1;
    if (size.h < 1)
        size.h = 1;
    return size;
}

ovrEyeRenderDesc ovr_GetRenderDesc(ovrSession, ovrEyeType eye, ovrFovPort fov)
{
    ovrEyeRenderDesc desc;
    memset(&desc, 0, sizeof desc);
    desc.Eye = eye;
    desc.Fov = fov;
    desc.PixelsPerTanAngleAtCenter = {pixels_per_tan, pixels_per_tan};
    desc.HmdToEyePose = identity_pose;
    desc.HmdToEyePose.Position.x = eye == ovrEye_Left ? -HMD_SIM_EYE_OFFSET : HMD_SIM_EYE_OFFSET;
    return desc;
}

static GLenum internal_format(ovrTextureFormat format)
{
    switch (format) {
    case OVR_FORMAT_R8G8B8A8_UNORM:
        return GL_RGBA8;
    case OVR_FORMAT_R8G8B8A8_UNORM_SRGB:
        return GL_SRGB8_ALPHA8;
    default:
        return 0;
    }
}

// The sample count the GL can give for a colour texture, at most the wish.
static int usable_samples(int wish)
{
    if (wish <= 1)
        return 1;
    GLint max_samples = 1;
    glGetIntegerv(GL_MAX_COLOR_TEXTURE_SAMPLES, &max_samples);
    return wish < max_samples ? wish : max_samples;
}

ovrResult ovr_CreateTextureSwapChainGL(ovrSession session, const ovrTextureSwapChainDesc *desc,
                                       ovrTextureSwapChain *chain)
{
    *chain = nullptr;
    if (!valid(session))
        return ovrError_InvalidSession;
    if (failing(HMD_SIM_FAIL_SWAP_CHAIN))
        return ovrError_GraphicsDevice;
    if (!desc)
        return ovrError_InvalidParameter;
    GLenum format = internal_format(desc->Format);
    if (desc->Type != ovrTexture_2D || !format || desc->ArraySize != 1 ||
        desc->MipLevels != 1 || desc->Width < 1 || desc->Height < 1)
        return ovrError_InvalidParameter;
    if (!glTexImage2DMultisample || !glGenFramebuffers || !glBlitFramebuffer)
        return ovrError_Unsupported;
    ovrTextureSwapChainData *c = nullptr;
    for (auto &candidate : chains)
        if (!candidate.in_use) {
            c = &candidate;
            break;
        }
    if (!c)
        return ovrError_MemoryAllocationFailure;

    memset(c, 0, sizeof *c);
    c->desc = *desc;
    c->desc.SampleCount = usable_samples(desc->SampleCount);
    c->target = c->desc.SampleCount > 1 ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
    clear_gl_errors();
    GLint bound = 0;
    glGetIntegerv(c->target == GL_TEXTURE_2D ? GL_TEXTURE_BINDING_2D
                                             : GL_TEXTURE_BINDING_2D_MULTISAMPLE,
                  &bound);
    glGenTextures(HMD_SIM_SWAP_CHAIN_LENGTH, c->textures);
    for (GLuint texture : c->textures) {
        glBindTexture(c->target, texture);
        if (c->target == GL_TEXTURE_2D) {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
            glTexImage2D(GL_TEXTURE_2D, 0, format, desc->Width, desc->Height, 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, nullptr);
        } else {
            glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, c->desc.SampleCount, format,
                                    desc->Width, desc->Height, GL_TRUE);
        }
    }
    glBindTexture(c->target, bound);
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(HMD_SIM_SWAP_CHAIN_LENGTH, c->textures);
        memset(c, 0, sizeof *c);
        return ovrError_GraphicsDevice;
    }
    c->in_use = 1;
    c->serial = chain_serial++;
    c->committed = -1;
    *chain = c;
    return ovrSuccess;
}

static int valid_chain(ovrSession session, ovrTextureSwapChain chain)
{
    return valid(session) && chain >= chains && chain < chains + MAX_CHAINS && chain->in_use;
}

ovrResult ovr_GetTextureSwapChainLength(ovrSession session, ovrTextureSwapChain chain, int *length)
{
    if (!valid_chain(session, chain))
        return ovrError_TextureSwapChainInvalid;
    *length = HMD_SIM_SWAP_CHAIN_LENGTH;
    return ovrSuccess;
}

ovrResult ovr_GetTextureSwapChainCurrentIndex(ovrSession session, ovrTextureSwapChain chain,
                                              int *index)
{
    if (!valid_chain(session, chain))
        return ovrError_TextureSwapChainInvalid;
    *index = chain->current;
    return ovrSuccess;
}

ovrResult ovr_GetTextureSwapChainBufferGL(ovrSession session, ovrTextureSwapChain chain, int index,
                                          unsigned *texture)
{
    if (!valid_chain(session, chain) || index < -1 || index >= HMD_SIM_SWAP_CHAIN_LENGTH)
        return ovrError_InvalidParameter;
    *texture = chain->textures[index < 0 ? chain->current : index];
    return ovrSuccess;
}

ovrResult ovr_CommitTextureSwapChain(ovrSession session, ovrTextureSwapChain chain)
{
    if (!valid_chain(session, chain))
        return ovrError_TextureSwapChainInvalid;
    chain->committed = chain->current;
    chain->current = (chain->current + 1) % HMD_SIM_SWAP_CHAIN_LENGTH;
    return ovrSuccess;
}

void ovr_DestroyTextureSwapChain(ovrSession session, ovrTextureSwapChain chain)
{
    if (!valid_chain(session, chain))
        return;
    for (GLuint texture : chain->textures)
        for (GLuint &shown : shown_texture)
            if (shown == texture)
                shown = 0;
    glDeleteTextures(HMD_SIM_SWAP_CHAIN_LENGTH, chain->textures);
    memset(chain, 0, sizeof *chain);
}

ovrResult ovr_CreateMirrorTextureWithOptionsGL(ovrSession session, const ovrMirrorTextureDesc *desc,
                                               ovrMirrorTexture *mirror)
{
    *mirror = nullptr;
    if (!valid(session))
        return ovrError_InvalidSession;
    if (failing(HMD_SIM_FAIL_MIRROR))
        return ovrError_GraphicsDevice;
    if (!desc)
        return ovrError_InvalidParameter;
    GLenum format = internal_format(desc->Format);
    if (!format || desc->Width < 1 || desc->Height < 1)
        return ovrError_InvalidParameter;
    if (the_mirror.in_use)
        return ovrError_InvalidParameter;   // one mirror per session
    if (!glGenFramebuffers)
        return ovrError_Unsupported;
    clear_gl_errors();
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGenTextures(1, &the_mirror.texture);
    glBindTexture(GL_TEXTURE_2D, the_mirror.texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Black until the first frame arrives.
    glTexImage2D(GL_TEXTURE_2D, 0, format, desc->Width, desc->Height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    glBindTexture(GL_TEXTURE_2D, bound);
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &the_mirror.texture);
        the_mirror.texture = 0;
        return ovrError_GraphicsDevice;
    }
    the_mirror.desc = *desc;
    the_mirror.in_use = 1;
    {
        saved_framebuffers saved;
        if (!draw_fbo)
            glGenFramebuffers(1, &draw_fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw_fbo);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                               the_mirror.texture, 0);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    }
    *mirror = &the_mirror;
    return ovrSuccess;
}

ovrResult ovr_GetMirrorTextureBufferGL(ovrSession session, ovrMirrorTexture mirror, unsigned *texture)
{
    if (!valid(session) || mirror != &the_mirror || !mirror->in_use)
        return ovrError_InvalidParameter;
    *texture = mirror->texture;
    return ovrSuccess;
}

void ovr_DestroyMirrorTexture(ovrSession session, ovrMirrorTexture mirror)
{
    if (!valid(session) || mirror != &the_mirror || !mirror->in_use)
        return;
    glDeleteTextures(1, &mirror->texture);
    memset(mirror, 0, sizeof *mirror);
}

static double seconds(sim_clock::time_point t)
{
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

static sim_clock::duration frame_period()
{
    return std::chrono::duration_cast<sim_clock::duration>(
        std::chrono::duration<double>(1.0 / HMD_SIM_REFRESH_RATE));
}

double ovr_GetPredictedDisplayTime(ovrSession, int64_t)
{
    // The next frame is shown at its slot.
    sim_clock::time_point now = sim_clock::now();
    return seconds(slot_started && next_slot > now ? next_slot : now + frame_period());
}

ovrTrackingState ovr_GetTrackingState(ovrSession, double abs_time, ovrBool)
{
    ovrTrackingState state;
    memset(&state, 0, sizeof state);
    state.HeadPose.ThePose = head_pose;
    state.HeadPose.TimeInSeconds = abs_time;
    state.StatusFlags = ovrStatus_OrientationTracked | ovrStatus_PositionTracked;
    for (int h = 0; h < ovrHand_Count; h++) {
        state.HandPoses[h].ThePose = hand_pose[h];
        state.HandPoses[h].TimeInSeconds = abs_time;
        state.HandStatusFlags[h] = hand_status[h];
    }
    return state;
}

void ovr_CalcEyePoses2(ovrPosef head, const ovrPosef hmd_to_eye_pose[ovrEye_Count],
                       ovrPosef out_eye_poses[ovrEye_Count])
{
    eye_poses_from_head(head, hmd_to_eye_pose, out_eye_poses);
}

ovrResult ovr_GetInputState(ovrSession session, ovrControllerType, ovrInputState *state)
{
    if (!valid(session) || !state)
        return ovrError_InvalidSession;
    if (!input_set)
        return ovrError_NoInput;
    *state = input_state;
    state->ControllerType = ovrControllerType_Touch;
    state->TimeInSeconds = seconds(sim_clock::now());
    return ovrSuccess;
}

ovrResult ovr_WaitToBeginFrame(ovrSession session, int64_t)
{
    if (!valid(session))
        return ovrError_InvalidSession;
    if (failing(HMD_SIM_FAIL_WAIT))
        return ovrError_Timeout;
    sim_clock::time_point now = sim_clock::now();
    if (pacing && slot_started && now < next_slot) {
        std::this_thread::sleep_until(next_slot);
        now = next_slot;
    }
    // A frame that came late starts the rhythm anew rather than rushing to catch up.
    if (!slot_started || now > next_slot + frame_period())
        next_slot = now;
    next_slot += frame_period();
    slot_started = 1;
    return ovrSuccess;
}

ovrResult ovr_BeginFrame(ovrSession session, int64_t)
{
    if (!valid(session))
        return ovrError_InvalidSession;
    if (failing(HMD_SIM_FAIL_BEGIN))
        return ovrError_InvalidParameter;
    return ovrSuccess;
}

// Finds what the headset shows of one eye, resolving a multisampled buffer.
static int resolve_eye(int eye, const ovrLayerEyeFov *layer)
{
    ovrTextureSwapChain chain = layer->ColorTexture[eye];
    if (!valid_chain(&the_session, chain) || chain->committed < 0)
        return 0;
    ovrRecti vp = layer->Viewport[eye];
    if (vp.Size.w < 1 || vp.Size.h < 1 || vp.Pos.x < 0 || vp.Pos.y < 0 ||
        vp.Pos.x + vp.Size.w > chain->desc.Width || vp.Pos.y + vp.Size.h > chain->desc.Height)
        return 0;
    if (chain->target == GL_TEXTURE_2D) {
        shown_texture[eye] = chain->textures[chain->committed];
        shown_rect[eye] = vp;
        return 1;
    }
    GLenum format = internal_format(chain->desc.Format);
    if (!resolved[eye] || resolved_size[eye].w != vp.Size.w || resolved_size[eye].h != vp.Size.h ||
        resolved_format[eye] != format) {
        if (!resolved[eye])
            glGenTextures(1, &resolved[eye]);
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glBindTexture(GL_TEXTURE_2D, resolved[eye]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, format, vp.Size.w, vp.Size.h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        glBindTexture(GL_TEXTURE_2D, bound);
        resolved_size[eye] = vp.Size;
        resolved_format[eye] = format;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, read_fbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, chain->target,
                           chain->textures[chain->committed], 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw_fbo);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, resolved[eye], 0);
    glBlitFramebuffer(vp.Pos.x, vp.Pos.y, vp.Pos.x + vp.Size.w, vp.Pos.y + vp.Size.h, 0, 0, vp.Size.w,
                      vp.Size.h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, chain->target, 0, 0);
    shown_texture[eye] = resolved[eye];
    shown_rect[eye] = {{0, 0}, vp.Size};
    return 1;
}

// Both eyes side by side into the mirror, rows top first like the eye images of
// a top-left-origin layer (those of a bottom-left one are turned over).
static void compose_mirror(const int shown[ovrEye_Count], const int flipped[ovrEye_Count])
{
    if (!the_mirror.in_use)
        return;
    int mw = the_mirror.desc.Width, mh = the_mirror.desc.Height;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw_fbo);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                           the_mirror.texture, 0);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, read_fbo);
    for (int e = 0; e < ovrEye_Count; e++) {
        if (!shown[e])
            continue;
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                               shown_texture[e], 0);
        const ovrRecti &r = shown_rect[e];
        int y0 = flipped[e] ? mh : 0, y1 = flipped[e] ? 0 : mh;
        glBlitFramebuffer(r.Pos.x, r.Pos.y, r.Pos.x + r.Size.w, r.Pos.y + r.Size.h, e * mw / 2, y0,
                          (e + 1) * mw / 2, y1, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    }
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
}

ovrResult ovr_EndFrame(ovrSession session, int64_t, const ovrViewScaleDesc *,
                       ovrLayerHeader const *const *layers, unsigned layer_count)
{
    if (!valid(session))
        return ovrError_InvalidSession;
    if (failing(HMD_SIM_FAIL_END))
        return ovrError_InvalidParameter;
    if (layer_count && !layers)
        return ovrError_InvalidParameter;
    saved_framebuffers saved;
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    GLboolean srgb = glIsEnabled(GL_FRAMEBUFFER_SRGB);
    glDisable(GL_SCISSOR_TEST);
    // The eye images already hold display values: copy them, never convert.
    glDisable(GL_FRAMEBUFFER_SRGB);
    if (!read_fbo)
        glGenFramebuffers(1, &read_fbo);
    if (!draw_fbo)
        glGenFramebuffers(1, &draw_fbo);
    int shown[ovrEye_Count] = {0, 0};
    int flipped[ovrEye_Count] = {0, 0};
    for (unsigned i = 0; i < layer_count; i++) {
        const ovrLayerHeader *header = layers[i];
        if (!header || header->Type != ovrLayerType_EyeFov)
            continue;
        const ovrLayerEyeFov *layer = reinterpret_cast<const ovrLayerEyeFov *>(header);
        for (int e = 0; e < ovrEye_Count; e++)
            if (resolve_eye(e, layer)) {
                shown[e] = 1;
                flipped[e] = (header->Flags & ovrLayerFlag_TextureOriginAtBottomLeft) != 0;
            }
    }
    compose_mirror(shown, flipped);
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
    if (srgb)
        glEnable(GL_FRAMEBUFFER_SRGB);
    frames_submitted++;
    return ovrSuccess;
}

} // namespace hmd_sim_calls

const hmd_backend hmd_sim_backend = {
    "simulated",
    hmd_sim_calls::ovr_Initialize,
    hmd_sim_calls::ovr_Shutdown,
    hmd_sim_calls::ovr_Create,
    hmd_sim_calls::ovr_Destroy,
    hmd_sim_calls::ovr_GetHmdDesc,
    hmd_sim_calls::ovr_GetFovTextureSize,
    hmd_sim_calls::ovr_GetRenderDesc,
    hmd_sim_calls::ovr_CreateTextureSwapChainGL,
    hmd_sim_calls::ovr_GetTextureSwapChainLength,
    hmd_sim_calls::ovr_GetTextureSwapChainCurrentIndex,
    hmd_sim_calls::ovr_GetTextureSwapChainBufferGL,
    hmd_sim_calls::ovr_CommitTextureSwapChain,
    hmd_sim_calls::ovr_DestroyTextureSwapChain,
    hmd_sim_calls::ovr_CreateMirrorTextureWithOptionsGL,
    hmd_sim_calls::ovr_GetMirrorTextureBufferGL,
    hmd_sim_calls::ovr_DestroyMirrorTexture,
    hmd_sim_calls::ovr_GetPredictedDisplayTime,
    hmd_sim_calls::ovr_GetTrackingState,
    hmd_sim_calls::ovr_CalcEyePoses2,
    hmd_sim_calls::ovr_GetInputState,
    hmd_sim_calls::ovr_WaitToBeginFrame,
    hmd_sim_calls::ovr_BeginFrame,
    hmd_sim_calls::ovr_EndFrame,
};
