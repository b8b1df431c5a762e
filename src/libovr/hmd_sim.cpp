// The simulated headset: a plausible display, a still head, OpenGL swap chains,
// 90 Hz frame pacing and a mirror that shows both eyes side by side.
#include "hmd.h"
#include "hmd_backend.h"
#include "hmd_gl.h"
#include "hmd_sim.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace {

// Stands in for a headset without any hardware: poses and input are set by the caller, frames are
// paced by a steady clock, and submitted eye images are kept so that they can be read back. The
// backend functions are reached through the table at the end, and the hmd_sim_ functions steer and
// inspect the same static state. A frame waits for its slot, the caller renders into a chain's
// current buffer and commits it, and ending the frame picks the committed buffer of each eye,
// resolves it if multisampled and draws the mirror. Failure bits make chosen steps return errors.
typedef std::chrono::steady_clock sim_clock;

// Tangents of the half-angles: 90 degrees across, 95 degrees up to down.
constexpr float fov_side_tan = 1.0f;
// Applied both up and down, which makes the field slightly taller than wide.
constexpr float fov_vertical_tan = 1.0913085f; // tan(47.5 degrees)
// Display pixels per unit of tangent at the lens centre.
constexpr float pixels_per_tan = 500.0f;

struct sim_chain {
    GLenum target; // an array kind for a chain of both eyes
    int layers;
    GLuint textures[HMD_SIM_SWAP_CHAIN_LENGTH];
    int current;
    int committed; // -1 before the first commit
};

} // namespace

static int initialized;
static sim_chain chains[HMD_MAX_CHAINS];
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
static float refresh_rate = HMD_SIM_REFRESH_RATE;
static int periods_to_skip;
static ovrPerfStats perf;
static int visible = 1;
static int should_recenter;
static hmd_sim_pulse pulses[HMD_SIM_PULSES_KEPT];
static int pulse_total;
// The compositor's own objects: for multisampled chains, one resolved
// single-sample image per eye. What the headset shows of each eye is a
// rectangle of a single-sample texture: the committed buffer itself when that
// is single-sampled (it stays untouched until the chain comes round to it
// again), else the resolved image.
static GLuint resolved[ovrEye_Count];
static GLenum resolved_format[ovrEye_Count];
static ovrSizei resolved_size[ovrEye_Count];
static GLuint shown_texture[ovrEye_Count];
static ovrRecti shown_rect[ovrEye_Count];
// The committed buffer of a chain of both eyes is shown a layer an eye.
static GLenum shown_target[ovrEye_Count] = {GL_TEXTURE_2D, GL_TEXTURE_2D};
static int shown_layer[ovrEye_Count];
// With quad layers, what the headset shows of an eye is composed anew: the eye
// image with the quads over it.
static GLuint composed[ovrEye_Count];
static ovrSizei composed_size[ovrEye_Count];
static GLenum composed_format[ovrEye_Count];
static int quads_shown;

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
    refresh_rate = HMD_SIM_REFRESH_RATE;
    periods_to_skip = 0;
    visible = 1;
    should_recenter = 0;
    pulse_total = 0;
}

void hmd_sim_set_refresh_rate(float hz) { refresh_rate = hz > 1.0f ? hz : 1.0f; }
void hmd_sim_skip_periods(int periods) { periods_to_skip = periods > 0 ? periods : 0; }
void hmd_sim_set_visible(int on) { visible = on != 0; }
void hmd_sim_request_recenter() { should_recenter = 1; }
int hmd_sim_pulse_count() { return pulse_total < HMD_SIM_PULSES_KEPT ? pulse_total : HMD_SIM_PULSES_KEPT; }

const hmd_sim_pulse *hmd_sim_pulse_at(int i)
{
    int kept = hmd_sim_pulse_count();
    if (i < 0 || i >= kept)
        return nullptr;
    return &pulses[(pulse_total - kept + i) % HMD_SIM_PULSES_KEPT];
}

void hmd_sim_set_head_pose(const ovrPosef &pose) { head_pose = pose; }
ovrPosef hmd_sim_head_pose() { return head_pose; }

// A hand outside the range is ignored. The status flags are reported as given, so a pose counts as
// tracked only if the caller says so.
void hmd_sim_set_hand(int hand, const ovrPosef &pose, uint32_t status_flags)
{
    if (hand < 0 || hand >= ovrHand_Count)
        return;
    hand_pose[hand] = pose;
    hand_status[hand] = status_flags;
}

// A null state means no controller: sim_get_input_state then reports ovrError_NoInput. Otherwise
// the state is copied and repeated on each read until it is replaced.
void hmd_sim_set_input(const ovrInputState *state)
{
    input_set = state != nullptr;
    if (state)
        input_state = *state;
}

void hmd_sim_set_pacing(int on) { pacing = on; }
void hmd_sim_set_failures(uint32_t mask) { failures = mask; }
int64_t hmd_sim_frames_submitted() { return frames_submitted; }
int hmd_sim_quads_shown() { return quads_shown; }

// Both tests are needed: the hmd_ functions answer for whichever backend is current, and that may
// be another one while this one is initialized.
static int sim_is_open() { return initialized && hmd_current_backend() == &hmd_sim_backend; }

// Counts the initialization itself as one object, so the result is 0 only after sim_shutdown.
int hmd_sim_live_objects() { return initialized + (sim_is_open() ? hmd_session_objects() : 0); }

const ovrTextureSwapChainDesc *hmd_sim_chain_desc(int i)
{
    return sim_is_open() ? hmd_chain_desc_in_order(i) : nullptr;
}

static int failing(uint32_t what) { return (failures & what) != 0; }

static int read_texture(GLenum target, GLuint texture, int layer, ovrRecti rect, uint8_t *rgba, int width,
                        int height)
{
    if (!texture || width != rect.Size.w || height != rect.Size.h)
        return -1;
    hmd_gl_guard guard;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, hmd_gl_read_fbo());
    hmd_gl_attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, texture, layer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(rect.Pos.x, rect.Pos.y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    hmd_gl_attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, 0, 0);
    return 0;
}

int hmd_sim_read_eye(int eye, uint8_t *rgba, int width, int height)
{
    if (eye < 0 || eye >= ovrEye_Count)
        return -1;
    return read_texture(shown_target[eye], shown_texture[eye], shown_layer[eye], shown_rect[eye], rgba, width,
                        height);
}

int hmd_sim_read_mirror(uint8_t *rgba, int width, int height)
{
    const ovrMirrorTextureData *mirror = sim_is_open() ? hmd_mirror() : nullptr;
    if (!mirror)
        return -1;
    ovrRecti all = {{0, 0}, {mirror->desc.Width, mirror->desc.Height}};
    return read_texture(GL_TEXTURE_2D, mirror->texture, 0, all, rgba, width, height);
}

// What the simulated headset does differently, reached through hmd_sim_backend.
namespace {

// The eye shows a texture of our own (a resolved or composed image) or a
// single-sampled buffer of a chain (of an array kind: the eye's layer of it).
void show_texture(int eye, GLenum target, GLuint texture, int layer, ovrRecti rect)
{
    shown_texture[eye] = texture;
    shown_target[eye] = target;
    shown_layer[eye] = layer;
    shown_rect[eye] = rect;
}

// A repeated call succeeds and keeps the frame count and rhythm. The failure bit is tested first,
// so it also fails a call made when already initialized.
ovrResult sim_initialize(int)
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

void sim_shutdown() { initialized = 0; }

ovrResult sim_create()
{
    if (failing(HMD_SIM_FAIL_CREATE))
        return ovrError_NoHmd;
    memset(&perf, 0, sizeof perf);
    return ovrSuccess;
}

void sim_destroy()
{
    // Only with a context: without one the names went with it.
    if (!glDeleteFramebuffers)
        return;
    for (int e = 0; e < ovrEye_Count; e++) {
        if (resolved[e])
            glDeleteTextures(1, &resolved[e]);
        resolved[e] = 0;
        resolved_size[e] = {0, 0};
        if (composed[e])
            glDeleteTextures(1, &composed[e]);
        composed[e] = 0;
        composed_size[e] = {0, 0};
        shown_texture[e] = 0;
    }
    quads_shown = 0;
}

ovrHmdDesc sim_get_hmd_desc()
{
    ovrHmdDesc desc;
    memset(&desc, 0, sizeof desc);
    strcpy(desc.ProductName, "Simulated headset");
    ovrFovPort fov = {fov_vertical_tan, fov_vertical_tan, fov_side_tan, fov_side_tan};
    for (int e = 0; e < ovrEye_Count; e++) {
        desc.DefaultEyeFov[e] = fov;
        desc.MaxEyeFov[e] = fov;
    }
    desc.Resolution = {2 * (int)(2 * fov_side_tan * pixels_per_tan), (int)(2 * fov_vertical_tan * pixels_per_tan)};
    desc.DisplayRefreshRate = refresh_rate;
    return desc;
}

// Size at which one texture pixel covers one display pixel at the lens centre, times the requested
// density. Rounded up, so the default field at density 1 needs 1000 by 1092, one row more than the
// display has.
ovrSizei sim_get_fov_texture_size(ovrEyeType, ovrFovPort fov, float pixels_per_display_pixel)
{
    ovrSizei size;
    size.w = (int)ceilf((fov.LeftTan + fov.RightTan) * pixels_per_tan * pixels_per_display_pixel);
    size.h = (int)ceilf((fov.UpTan + fov.DownTan) * pixels_per_tan * pixels_per_display_pixel);
    // An empty field or a zero density would otherwise ask for a texture without pixels.
    if (size.w < 1)
        size.w = 1;
    if (size.h < 1)
        size.h = 1;
    return size;
}

ovrEyeRenderDesc sim_get_render_desc(ovrEyeType eye, ovrFovPort fov)
{
    ovrEyeRenderDesc desc;
    memset(&desc, 0, sizeof desc);
    desc.Eye = eye;
    desc.Fov = fov;
    desc.PixelsPerTanAngleAtCenter = {pixels_per_tan, pixels_per_tan};
    desc.HmdToEyePose = identity_pose;
    // The eyes sit left and right of the head's centre, with x pointing right.
    desc.HmdToEyePose.Position.x = eye == ovrEye_Left ? -HMD_SIM_EYE_OFFSET : HMD_SIM_EYE_OFFSET;
    return desc;
}

// An eye's resolved image, when its multisampled chain is gone or no longer shown.
void free_resolved(int eye)
{
    if (!resolved[eye])
        return;
    for (GLuint &shown : shown_texture)
        if (shown == resolved[eye])
            shown = 0;
    glDeleteTextures(1, &resolved[eye]);
    resolved[eye] = 0;
    resolved_size[eye] = {0, 0};
}

ovrResult sim_create_chain(int slot, ovrTextureSwapChainDesc *desc, long)
{
    if (failing(HMD_SIM_FAIL_SWAP_CHAIN))
        return ovrError_GraphicsDevice;
    if (failing(HMD_SIM_FAIL_LAYERS) && desc->ArraySize > 1)
        return ovrError_Unsupported;
    sim_chain &c = chains[slot];
    c = {};
    desc->SampleCount = hmd_gl_usable_samples(desc->SampleCount);
    GLenum format = hmd_gl_format(desc->Format);
    c.layers = desc->ArraySize;
    hmd_gl_clear_errors();
    for (GLuint &texture : c.textures)
        texture =
            hmd_gl_make_texture_layers(desc->SampleCount, format, desc->Width, desc->Height, c.layers, &c.target);
    if (hmd_gl_failed()) {
        glDeleteTextures(HMD_SIM_SWAP_CHAIN_LENGTH, c.textures);
        c = {};
        return ovrError_GraphicsDevice;
    }
    c.committed = -1;
    return ovrSuccess;
}

int sim_chain_length(int) { return HMD_SIM_SWAP_CHAIN_LENGTH; }

ovrResult sim_chain_current_index(int slot, int *index)
{
    *index = chains[slot].current;
    return ovrSuccess;
}

unsigned sim_chain_buffer(int slot, int index)
{
    const sim_chain &c = chains[slot];
    // A negative index asks for the buffer to draw into now; others are used without a range
    // check.
    return c.textures[index < 0 ? c.current : index];
}

// Hands over the current buffer and moves on, wrapping from the last to the first, so the next
// drawing goes elsewhere than the image being shown.
void sim_commit_chain(int slot)
{
    sim_chain &c = chains[slot];
    c.committed = c.current;
    c.current = (c.current + 1) % HMD_SIM_SWAP_CHAIN_LENGTH;
}

void sim_destroy_chain(int slot)
{
    sim_chain &c = chains[slot];
    for (GLuint texture : c.textures)
        for (GLuint &shown : shown_texture)
            if (shown == texture)
                shown = 0;
    glDeleteTextures(HMD_SIM_SWAP_CHAIN_LENGTH, c.textures);
    // The images resolved from a multisampled chain go with it (made again when needed).
    if (c.target == GL_TEXTURE_2D_MULTISAMPLE || c.target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY)
        for (int e = 0; e < ovrEye_Count; e++)
            free_resolved(e);
    c = {};
}

ovrResult sim_create_mirror() { return failing(HMD_SIM_FAIL_MIRROR) ? ovrError_GraphicsDevice : ovrSuccess; }

// Counts from the steady clock's own epoch, so the values compare with each other but not with the
// time of day.
double seconds(sim_clock::time_point t) { return std::chrono::duration<double>(t.time_since_epoch()).count(); }

sim_clock::duration frame_period()
{
    return std::chrono::duration_cast<sim_clock::duration>(std::chrono::duration<double>(1.0 / refresh_rate));
}

double sim_get_predicted_display_time()
{
    // The next frame is shown at its slot.
    sim_clock::time_point now = sim_clock::now();
    // Before the first wait, or once the slot has passed, one period from now is the best
    // estimate.
    return seconds(slot_started && next_slot > now ? next_slot : now + frame_period());
}

ovrTrackingState sim_get_tracking_state(double abs_time)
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
        state.HandAimPoses[h] = state.HandPoses[h];
        state.HandAimStatusFlags[h] = hand_status[h];
    }
    return state;
}

ovrResult sim_get_input_state(ovrControllerType, ovrInputState *state)
{
    if (!input_set)
        return ovrError_NoInput;
    *state = input_state;
    // Type and time are set here, whatever the state given to hmd_sim_set_input held in them.
    state->ControllerType = ovrControllerType_Touch;
    state->TimeInSeconds = seconds(sim_clock::now());
    return ovrSuccess;
}

ovrResult sim_wait_to_begin_frame()
{
    if (failing(HMD_SIM_FAIL_WAIT))
        return ovrError_Timeout;
    sim_clock::time_point now = sim_clock::now();
    if (pacing && slot_started && now < next_slot) {
        std::this_thread::sleep_until(next_slot);
        now = next_slot;
    }
    // A frame that came late starts the rhythm anew rather than rushing to catch
    // up; while paced, the displays it missed count as the runtime's would.
    int skipped = periods_to_skip;
    periods_to_skip = 0;
    if (slot_started && now > next_slot + frame_period()) {
        if (pacing)
            skipped += (int)((now - next_slot) / frame_period());
        next_slot = now;
    } else if (!slot_started) {
        next_slot = now;
    }
    next_slot += frame_period() * (1 + skipped);
    slot_started = 1;
    perf.DisplayPeriod = 1.0 / refresh_rate;
    perf.DisplayRefreshRate = refresh_rate;
    perf.FrameIndex++;
    perf.FrameLate = skipped > 0;
    perf.SkippedPeriods = skipped;
    perf.LateFrameCount += skipped > 0;
    perf.AppDroppedFrameCount += skipped;
    return ovrSuccess;
}

void sim_get_session_status(ovrSessionStatus *status)
{
    status->IsVisible = visible;
    status->ShouldRecenter = should_recenter;
}

void sim_clear_should_recenter() { should_recenter = 0; }

void sim_get_perf_stats(ovrPerfStats *stats) { *stats = perf; }

ovrResult sim_vibrate(int hand, float frequency, float amplitude, double seconds)
{
    hmd_sim_pulse &p = pulses[pulse_total % HMD_SIM_PULSES_KEPT];
    p = {hand, frequency, amplitude, seconds, frames_submitted};
    pulse_total++;
    return ovrSuccess;
}

ovrResult sim_begin_frame() { return failing(HMD_SIM_FAIL_BEGIN) ? ovrError_InvalidParameter : ovrSuccess; }

// Finds what the headset shows of one eye, resolving a multisampled buffer.
int resolve_eye(int eye, const ovrLayerEyeFov *layer)
{
    int slot = hmd_layer_eye_slot(layer, eye);
    if (slot < 0 || chains[slot].committed < 0)
        return 0;
    const sim_chain &c = chains[slot];
    ovrRecti vp = layer->Viewport[eye];
    int image_layer = c.layers > 1 ? eye : 0; // a chain of both eyes: this eye's layer
    if (c.target == GL_TEXTURE_2D || c.target == GL_TEXTURE_2D_ARRAY) {
        free_resolved(eye); // of a multisampled chain shown before
        show_texture(eye, c.target, c.textures[c.committed], image_layer, vp);
        return 1;
    }
    GLenum format = hmd_gl_format(hmd_chain_desc(slot)->Format);
    if (!resolved[eye] || resolved_size[eye].w != vp.Size.w || resolved_size[eye].h != vp.Size.h ||
        resolved_format[eye] != format) {
        if (resolved[eye])
            glDeleteTextures(1, &resolved[eye]);
        GLenum target;
        resolved[eye] = hmd_gl_make_texture(1, format, vp.Size.w, vp.Size.h, &target);
        resolved_size[eye] = vp.Size;
        resolved_format[eye] = format;
    }
    hmd_gl_blit_layer(c.target, c.textures[c.committed], image_layer, vp.Pos.x, vp.Pos.y, vp.Pos.x + vp.Size.w,
                      vp.Pos.y + vp.Size.h, GL_TEXTURE_2D, resolved[eye], 0, 0, vp.Size.w, vp.Size.h, GL_NEAREST);
    show_texture(eye, GL_TEXTURE_2D, resolved[eye], 0, {{0, 0}, vp.Size});
    return 1;
}

// The quads over one eye's image in their order, as a headset's compositor places
// them: seen from the eye's pose through its field of view, blended by their alpha
// (colours premultiplied), their texels taken as they are stored (display values,
// like the eye's), rows bottom first. All of them into the eye at once: a driver
// that draws in threads of its own (Mesa's software one) finishes what a target has
// before it draws into another.
void compose_quads(int eye, const ovrLayerEyeFov *eyes, int flipped, const ovrLayerQuad *const *quads,
                   const int *slots, int count)
{
    const ovrRecti &vp = shown_rect[eye];
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, hmd_gl_draw_fbo());
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, shown_texture[eye], 0);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glViewport(vp.Pos.x, vp.Pos.y, vp.Size.w, vp.Size.h);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_ALPHA_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    const ovrFovPort &f = eyes->Fov[eye];
    const double near_plane = 0.01;
    // Rows top first unless the eye layer says otherwise: up and down swapped.
    if (flipped)
        glFrustum(-f.LeftTan * near_plane, f.RightTan * near_plane, -f.DownTan * near_plane, f.UpTan * near_plane,
                  near_plane, 1000.0);
    else
        glFrustum(-f.LeftTan * near_plane, f.RightTan * near_plane, f.UpTan * near_plane, -f.DownTan * near_plane,
                  near_plane, 1000.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    auto rotate = [](const ovrQuatf &o, int inverse) {
        double w = o.w, x = o.x, y = o.y, z = o.z;
        double len = sqrt(x * x + y * y + z * z);
        if (len < 1e-12)
            return;
        double angle = 2.0 * atan2(len, w) * 180.0 / 3.141592653589793;
        glRotated(inverse ? -angle : angle, x / len, y / len, z / len);
    };
    for (int i = 0; i < count; i++) {
        const sim_chain &c = chains[slots[i]];
        if (c.committed < 0)
            continue;
        const ovrLayerQuad *quad = quads[i];
        // The eye's pose undone, then the quad's pose.
        glLoadIdentity();
        const ovrPosef &e = eyes->RenderPose[eye];
        const ovrPosef &q = quad->QuadPoseCenter;
        rotate(e.Orientation, 1);
        glTranslated(-e.Position.x, -e.Position.y, -e.Position.z);
        glTranslated(q.Position.x, q.Position.y, q.Position.z);
        rotate(q.Orientation, 0);
        double w = quad->QuadSize.x / 2.0, h = quad->QuadSize.y / 2.0;
        const ovrTextureSwapChainDesc &desc = *hmd_chain_desc(slots[i]);
        const ovrRecti &r = quad->Viewport;
        double s0 = (double)r.Pos.x / desc.Width, s1 = (double)(r.Pos.x + r.Size.w) / desc.Width;
        double t0 = (double)r.Pos.y / desc.Height, t1 = (double)(r.Pos.y + r.Size.h) / desc.Height;
        glBindTexture(GL_TEXTURE_2D, c.textures[c.committed]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        if (GLEW_EXT_texture_sRGB_decode)
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SRGB_DECODE_EXT, GL_SKIP_DECODE_EXT);
        glBegin(GL_QUADS);
        glTexCoord2d(s0, t0);
        glVertex3d(-w, -h, 0.0);
        glTexCoord2d(s1, t0);
        glVertex3d(w, -h, 0.0);
        glTexCoord2d(s1, t1);
        glVertex3d(w, h, 0.0);
        glTexCoord2d(s0, t1);
        glVertex3d(-w, h, 0.0);
        glEnd();
        if (GLEW_EXT_texture_sRGB_decode)
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SRGB_DECODE_EXT, GL_DECODE_EXT);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
}

// The eye's image copied into our own texture, which the quads are drawn over.
void take_eye_for_composing(int eye)
{
    // A resolved image is ours already: the quads go straight over it, and a copy
    // made for single-sampled images before is not kept.
    if (shown_texture[eye] && shown_texture[eye] == resolved[eye]) {
        if (composed[eye])
            glDeleteTextures(1, &composed[eye]);
        composed[eye] = 0;
        composed_size[eye] = {0, 0};
        return;
    }
    const ovrRecti vp = shown_rect[eye];
    GLenum format = GL_SRGB8_ALPHA8;
    if (!composed[eye] || composed_size[eye].w != vp.Size.w || composed_size[eye].h != vp.Size.h ||
        composed_format[eye] != format) {
        if (composed[eye])
            glDeleteTextures(1, &composed[eye]);
        GLenum target;
        composed[eye] = hmd_gl_make_texture(1, format, vp.Size.w, vp.Size.h, &target);
        composed_size[eye] = vp.Size;
        composed_format[eye] = format;
    }
    hmd_gl_blit_layer(shown_target[eye], shown_texture[eye], shown_layer[eye], vp.Pos.x, vp.Pos.y,
                      vp.Pos.x + vp.Size.w, vp.Pos.y + vp.Size.h, GL_TEXTURE_2D, composed[eye], 0, 0, vp.Size.w,
                      vp.Size.h, GL_NEAREST);
    show_texture(eye, GL_TEXTURE_2D, composed[eye], 0, {{0, 0}, vp.Size});
}

// Both eyes side by side into the mirror, rows top first like the eye images of
// a top-left-origin layer (those of a bottom-left one are turned over).
void compose_mirror(const int shown[ovrEye_Count], const int flipped[ovrEye_Count])
{
    const ovrMirrorTextureData *mirror = hmd_mirror();
    if (!mirror)
        return;
    int mw = mirror->desc.Width, mh = mirror->desc.Height;
    hmd_gl_clear_texture(mirror->texture);
    for (int e = 0; e < ovrEye_Count; e++) {
        if (!shown[e])
            continue;
        const ovrRecti &r = shown_rect[e];
        int y0 = flipped[e] ? mh : 0, y1 = flipped[e] ? 0 : mh;
        hmd_gl_blit_layer(shown_target[e], shown_texture[e], shown_layer[e], r.Pos.x, r.Pos.y, r.Pos.x + r.Size.w,
                          r.Pos.y + r.Size.h, GL_TEXTURE_2D, mirror->texture, e * mw / 2, y0, (e + 1) * mw / 2, y1,
                          GL_LINEAR);
    }
}

ovrResult sim_end_frame(ovrLayerHeader const *const *layers, unsigned layer_count)
{
    if (failing(HMD_SIM_FAIL_END))
        return ovrError_InvalidParameter;
    // The eye images already hold display values: copy them, never convert.
    hmd_gl_guard guard;
    int shown[ovrEye_Count] = {0, 0};
    int flipped[ovrEye_Count] = {0, 0};
    const ovrLayerEyeFov *eyes = nullptr;
    for (unsigned i = 0; i < layer_count; i++) {
        const ovrLayerHeader *header = layers[i];
        // A depth layer's colour alone: this compositor takes no depth.
        if (!header || (header->Type != ovrLayerType_EyeFov && header->Type != ovrLayerType_EyeFovDepth))
            continue;
        const ovrLayerEyeFov *layer = reinterpret_cast<const ovrLayerEyeFov *>(header);
        for (int e = 0; e < ovrEye_Count; e++)
            if (resolve_eye(e, layer)) {
                shown[e] = 1;
                flipped[e] = (header->Flags & ovrLayerFlag_TextureOriginAtBottomLeft) != 0;
                eyes = layer;
            }
    }
    // The quads in their order over the eyes (without an eye layer they have
    // nothing to be placed by here).
    quads_shown = 0;
    const ovrLayerQuad *quads[HMD_MAX_CHAINS];
    int slots[HMD_MAX_CHAINS];
    for (unsigned i = 0; eyes && i < layer_count && quads_shown < HMD_MAX_CHAINS; i++) {
        const ovrLayerHeader *header = layers[i];
        if (!header || header->Type != ovrLayerType_Quad)
            continue;
        const ovrLayerQuad *quad = reinterpret_cast<const ovrLayerQuad *>(header);
        int slot = hmd_layer_quad_slot(quad);
        if (slot < 0)
            continue;
        quads[quads_shown] = quad;
        slots[quads_shown] = slot;
        quads_shown++;
    }
    for (int e = 0; e < ovrEye_Count && quads_shown > 0; e++) {
        if (!shown[e])
            continue;
        take_eye_for_composing(e);
        compose_quads(e, eyes, flipped[e], quads, slots, quads_shown);
    }
    compose_mirror(shown, flipped);
    // Paced, a frame is submitted when its images are drawn, as a compositor that
    // shows them at the display time takes them. A driver that draws in threads of
    // its own (Mesa's software one) would otherwise be waited for only in the frames
    // that read their images back (the mirror window's copy, quads composed): those
    // ended 3-4 ms after the others, and the frames' ends jittered by that much
    // although every one was in time for its display.
    if (pacing)
        glFinish();
    frames_submitted++;
    return ovrSuccess;
}

} // namespace

const hmd_backend hmd_sim_backend = {
    .name = "simulated",
    .initialize = sim_initialize,
    .shutdown = sim_shutdown,
    .create = sim_create,
    .leave = nullptr,
    .destroy = sim_destroy,
    .get_hmd_desc = sim_get_hmd_desc,
    .get_fov_texture_size = sim_get_fov_texture_size,
    .get_render_desc = sim_get_render_desc,
    .create_chain = sim_create_chain,
    .chain_length = sim_chain_length,
    .chain_current_index = sim_chain_current_index,
    .chain_buffer = sim_chain_buffer,
    .commit_chain = sim_commit_chain,
    .destroy_chain = sim_destroy_chain,
    .create_mirror = sim_create_mirror,
    .get_predicted_display_time = sim_get_predicted_display_time,
    .get_tracking_state = sim_get_tracking_state,
    .calc_eye_poses2 = nullptr,
    .get_input_state = sim_get_input_state,
    .wait_to_begin_frame = sim_wait_to_begin_frame,
    .begin_frame = sim_begin_frame,
    .end_frame = sim_end_frame,
    .get_session_status = sim_get_session_status,
    .clear_should_recenter = sim_clear_should_recenter,
    .get_perf_stats = sim_get_perf_stats,
    .vibrate = sim_vibrate,
    .get_eye_fov = nullptr,
    .floor_level = nullptr,
    .takes_depth = nullptr,
};
