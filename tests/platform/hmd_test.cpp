// The headset layer's front end on the simulated headset: what it refuses before
// a backend sees it, and the swap-chain and mirror slots it hands out and takes back.
#include "libovr/hmd.h"
#include "libovr/hmd_backend.h"
#include "libovr/hmd_sim.h"
#include "desktop.h"
#include "support/gl_window.h"
#include "support/reports.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Drives the ovr_ calls against a simulated headset inside a real GL window and checks the result
// codes, the handles and the pixels that come back. Each fixture test starts with a fresh session,
// usually builds a valid 64 by 32 description here, and then spoils one aspect or uses the chain
// as a program would. Simulator state and captured reports are global to the process, so set-up
// resets them, and tear-down expects no live object and no report to remain. A test may therefore
// leave chains or mirrors to the session's end, but must not make the layer report anything.
ovrTextureSwapChainDesc chain_desc(int width, int height)
{
    ovrTextureSwapChainDesc desc = {};
    desc.Type = ovrTexture_2D;
    desc.Format = OVR_FORMAT_R8G8B8A8_UNORM_SRGB;
    desc.ArraySize = 1;
    desc.Width = width;
    desc.Height = height;
    desc.MipLevels = 1;
    desc.SampleCount = 1;
    return desc;
}

class HmdFrontEnd : public testing::Test {
protected:
    gl_window gl;
    ovrSession session = nullptr;
    // GoogleTest runs TearDown even after a skip or a fatal failure in here. Capturing therefore
    // comes before the skip, so that release_reports always has its counterpart, and session
    // starts out null for the ovr_Destroy there.
    void SetUp() override
    {
        capture_reports();
        if (const char *why = desktop::missing(false))
            GTEST_SKIP() << why;
        ASSERT_EQ(open_gl_window(&gl, "headset layer test", 320, 200), 0) << SDL_GetError();
        // Has to be set before glewInit, which then looks up entry points even where the driver's
        // extension string does not list them. Both need the context of the window opened above.
        glewExperimental = GL_TRUE;
        glewInit();
        reset_hmd_sim();
        hmd_select_backend(HMD_BACKEND_SIMULATED);
        ASSERT_EQ(ovr_Initialize(nullptr), ovrSuccess);
        ovrGraphicsLuid luid;
        ASSERT_EQ(ovr_Create(&session, &luid), ovrSuccess);
    }
    // The order matters: the session and the runtime go first so that the count can reach zero,
    // the window closes after them because GL objects need its context, and the reports are read
    // before they are released.
    void TearDown() override
    {
        ovr_Destroy(session);
        ovr_Shutdown();
        EXPECT_EQ(hmd_sim_live_objects(), 0);
        EXPECT_EQ(reports_text(), "") << "the front end and the simulated headset report nothing";
        close_gl_window(&gl);
        release_reports();
    }
};

TEST_F(HmdFrontEnd, RefusesUnusableDescriptionsAndMissingOutputs)
{
    // Each case starts from a description that would be accepted, so the refusal comes from what
    // the lambda changed. Two layers are refused only together with the depth format; a colour
    // chain of two layers is made in a later test.
    struct {
        const char *what;
        void (*spoil)(ovrTextureSwapChainDesc &);
    } const cases[] = {
        {"no format", [](ovrTextureSwapChainDesc &d) { d.Format = OVR_FORMAT_UNKNOWN; }},
        {"a format of no name", [](ovrTextureSwapChainDesc &d) { d.Format = (ovrTextureFormat)3; }},
        {"no layer", [](ovrTextureSwapChainDesc &d) { d.ArraySize = 0; }},
        {"three layers", [](ovrTextureSwapChainDesc &d) { d.ArraySize = 3; }},
        {"depth of two layers",
         [](ovrTextureSwapChainDesc &d) {
             d.Format = OVR_FORMAT_D32_FLOAT;
             d.ArraySize = 2;
         }},
        {"mip levels", [](ovrTextureSwapChainDesc &d) { d.MipLevels = 0; }},
        {"no width", [](ovrTextureSwapChainDesc &d) { d.Width = 0; }},
        {"a negative height", [](ovrTextureSwapChainDesc &d) { d.Height = -4; }},
    };
    // The runtime and the session already count here, so the test compares with this number rather
    // than with zero.
    int alive = hmd_sim_live_objects();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ovrTextureSwapChainDesc desc = chain_desc(64, 32);
        c.spoil(desc);
        // A non-null junk handle, so that finding null afterwards proves that the refused call
        // cleared its output.
        ovrTextureSwapChain chain = reinterpret_cast<ovrTextureSwapChain>(&desc);
        EXPECT_EQ(ovr_CreateTextureSwapChainGL(session, &desc, &chain), ovrError_InvalidParameter);
        EXPECT_EQ(chain, nullptr);
    }
    ovrTextureSwapChain chain;
    EXPECT_EQ(ovr_CreateTextureSwapChainGL(session, nullptr, &chain), ovrError_InvalidParameter);
    ovrTextureSwapChainDesc desc = chain_desc(64, 32);
    EXPECT_EQ(ovr_CreateTextureSwapChainGL(session, &desc, nullptr), ovrError_InvalidParameter);
    EXPECT_EQ(ovr_Create(nullptr, nullptr), ovrError_InvalidParameter);
    // Only the width is zero; the height of 16 is usable.
    ovrMirrorTextureDesc mirror = {OVR_FORMAT_R8G8B8A8_UNORM_SRGB, 0, 16, 0, 0};
    ovrMirrorTexture m;
    EXPECT_EQ(ovr_CreateMirrorTextureWithOptionsGL(session, &mirror, &m), ovrError_InvalidParameter);
    EXPECT_EQ(m, nullptr);
    EXPECT_EQ(hmd_sim_live_objects(), alive);
}

TEST_F(HmdFrontEnd, HandlesOfAnotherOrAnEndedSessionAreRefused)
{
    ovrTextureSwapChainDesc desc = chain_desc(64, 32);
    ovrTextureSwapChain chain;
    ASSERT_EQ(ovr_CreateTextureSwapChainGL(session, &desc, &chain), ovrSuccess);
    ovrMirrorTextureDesc mirror_desc = {OVR_FORMAT_R8G8B8A8_UNORM_SRGB, 32, 16, 0, 0};
    ovrMirrorTexture mirror;
    ASSERT_EQ(ovr_CreateMirrorTextureWithOptionsGL(session, &mirror_desc, &mirror), ovrSuccess);
    // The same description has just succeeded, so the refusal is due to the first mirror still
    // being alive.
    ovrMirrorTexture second;
    EXPECT_EQ(ovr_CreateMirrorTextureWithOptionsGL(session, &mirror_desc, &second), ovrError_InvalidParameter);

    // A non-null address that ovr_Create never returned: a plain null check cannot explain the
    // refusals below. The code returned depends on the call: chain calls blame the chain, mirror
    // calls a parameter, and frame calls the session.
    int dummy = 0;
    ovrSession foreign = reinterpret_cast<ovrSession>(&dummy);
    int length = 0, index = 0;
    unsigned texture = 0;
    EXPECT_EQ(ovr_GetTextureSwapChainLength(foreign, chain, &length), ovrError_TextureSwapChainInvalid);
    // Valid indices end at the length minus one, so the length itself is the first one too high.
    // On the other side -1 is accepted, as a later test uses it, which makes -2 the first one too
    // low.
    EXPECT_EQ(ovr_GetTextureSwapChainBufferGL(session, chain, HMD_SIM_SWAP_CHAIN_LENGTH, &texture),
              ovrError_InvalidParameter);
    EXPECT_EQ(ovr_GetTextureSwapChainBufferGL(session, chain, -2, &texture), ovrError_InvalidParameter);
    EXPECT_EQ(ovr_GetMirrorTextureBufferGL(foreign, mirror, &texture), ovrError_InvalidParameter);
    EXPECT_EQ(ovr_WaitToBeginFrame(foreign, 0), ovrError_InvalidSession);
    // One layer is announced but the list is null.
    EXPECT_EQ(ovr_EndFrame(session, 0, nullptr, nullptr, 1), ovrError_InvalidParameter);

    // A destroyed chain's handle is dead, and so is everything once the session ends.
    ovr_DestroyTextureSwapChain(session, chain);
    EXPECT_EQ(ovr_GetTextureSwapChainLength(session, chain, &length), ovrError_TextureSwapChainInvalid);
    EXPECT_EQ(ovr_CommitTextureSwapChain(session, chain), ovrError_TextureSwapChainInvalid);
    // A fresh chain, so that a live chain and a live mirror are both present when the session ends
    // below.
    ASSERT_EQ(ovr_CreateTextureSwapChainGL(session, &desc, &chain), ovrSuccess);
    ovr_Destroy(session);
    EXPECT_EQ(ovr_GetTextureSwapChainCurrentIndex(session, chain, &index), ovrError_TextureSwapChainInvalid);
    EXPECT_EQ(ovr_GetMirrorTextureBufferGL(session, mirror, &texture), ovrError_InvalidParameter);
    EXPECT_EQ(ovr_BeginFrame(session, 0), ovrError_InvalidSession);
    EXPECT_EQ(ovr_GetHmdDesc(session).DisplayRefreshRate, 0.0f);
    EXPECT_EQ(hmd_sim_live_objects(), 1); // the runtime alone
    // Keeps TearDown from passing the ended handle to ovr_Destroy a second time.
    session = nullptr;
}

// An eye's viewport must lie within its swap chain: up to its edge, not a pixel over.
TEST_F(HmdFrontEnd, AnEyeViewportEndsAtItsSwapChainsEdge)
{
    ovrTextureSwapChainDesc desc = chain_desc(64, 32);
    ovrTextureSwapChain chain;
    ASSERT_EQ(ovr_CreateTextureSwapChainGL(session, &desc, &chain), ovrSuccess);
    // Position plus size may equal the chain's size but not exceed it: 63 + 1 = 64 and 31 + 1 = 32
    // are taken, 1 + 64 = 65 is not. Negative positions and empty sizes are refused too.
    const struct {
        ovrRecti viewport;
        bool taken;
    } cases[] = {
        {{{0, 0}, {64, 32}}, true},  {{{63, 31}, {1, 1}}, true},  {{{32, 0}, {32, 32}}, true},
        {{{1, 0}, {64, 32}}, false}, {{{0, 1}, {64, 32}}, false}, {{{0, 0}, {65, 32}}, false},
        {{{0, 0}, {64, 33}}, false}, {{{-1, 0}, {8, 8}}, false},  {{{0, 0}, {0, 32}}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.viewport.Pos.x << "," << c.viewport.Pos.y << " " << c.viewport.Size.w
                                        << "x" << c.viewport.Size.h);
        ovrLayerEyeFov layer = {};
        // Only eye 1 is filled in; the slot is asked for that eye alone, and a negative result
        // means refused.
        layer.ColorTexture[1] = chain;
        layer.Viewport[1] = c.viewport;
        EXPECT_EQ(hmd_layer_eye_slot(&layer, 1) >= 0, c.taken);
    }
    ovr_DestroyTextureSwapChain(session, chain);
}

// A chain of two layers holds both eyes: array textures of two layers, with and
// without samples; an eye layer naming it for both eyes shows each eye its own
// layer; it is no quad's picture.
TEST_F(HmdFrontEnd, AChainOfTwoLayersShowsEachEyeItsLayer)
{
    struct layers_case {
        int samples;
        GLenum target;
    };
    const layers_case cases[] = {{1, GL_TEXTURE_2D_ARRAY}, {4, GL_TEXTURE_2D_MULTISAMPLE_ARRAY}};
    for (const layers_case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.samples << " samples");
        ovrTextureSwapChainDesc desc = chain_desc(64, 32);
        desc.ArraySize = 2;
        desc.SampleCount = c.samples;
        ovrTextureSwapChain chain;
        ASSERT_EQ(ovr_CreateTextureSwapChainGL(session, &desc, &chain), ovrSuccess);
        unsigned texture = 0;
        // Index -1 asks for the chain's current buffer, the one the commit below hands over, so
        // the drawing ends up in the frame.
        ASSERT_EQ(ovr_GetTextureSwapChainBufferGL(session, chain, -1, &texture), ovrSuccess);
        GLint layers = 0;
        // A texture keeps the target it was first bound to, and binding it to another raises a GL
        // error. That makes the bind itself the check of the texture's kind.
        glBindTexture(c.target, texture);
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << "not a texture of this kind";
        glGetTexLevelParameteriv(c.target, 0, GL_TEXTURE_DEPTH, &layers);
        glBindTexture(c.target, 0);
        EXPECT_EQ(layers, 2);

        // Left red, right green, each drawn into its layer.
        GLuint fbo = 0;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        for (int eye = 0; eye < 2; eye++) {
            // Attaches a single layer, so each clear reaches one eye's picture. The channels are
            // only 0 or 1, values that sRGB encoding and the averaging of equal samples leave
            // exact, hence the strict 255 and 0 below.
            glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, texture, 0, eye);
            ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), (GLenum)GL_FRAMEBUFFER_COMPLETE);
            glClearColor(eye == 0 ? 1.0f : 0.0f, eye == 0 ? 0.0f : 1.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo);
        ASSERT_EQ(ovr_CommitTextureSwapChain(session, chain), ovrSuccess);

        ovrLayerEyeFov eyes = {};
        eyes.Header.Type = ovrLayerType_EyeFov;
        for (int eye = 0; eye < 2; eye++) {
            eyes.ColorTexture[eye] = chain;
            eyes.Viewport[eye] = {{0, 0}, {64, 32}};
            // The identity rotation; the zeroed quaternion would be no rotation at all.
            eyes.RenderPose[eye].Orientation.w = 1.0f;
        }
        const ovrLayerHeader *layer_list[] = {&eyes.Header};
        ASSERT_EQ(ovr_WaitToBeginFrame(session, 0), ovrSuccess);
        ASSERT_EQ(ovr_BeginFrame(session, 0), ovrSuccess);
        ASSERT_EQ(ovr_EndFrame(session, 0, nullptr, layer_list, 1), ovrSuccess);
        std::vector<uint8_t> rgba(64 * 32 * 4);
        for (int eye = 0; eye < 2; eye++) {
            ASSERT_EQ(hmd_sim_read_eye(eye, rgba.data(), 64, 32), 0);
            // The pixel at column 32, row 16: (16 * 64 + 32) * 4 = 4224 is its red byte and 4225
            // its green. Swapped layers, or one layer shown to both eyes, would fail here.
            EXPECT_EQ(rgba[(16 * 64 + 32) * 4 + 0], eye == 0 ? 255 : 0) << "eye " << eye;
            EXPECT_EQ(rgba[(16 * 64 + 32) * 4 + 1], eye == 0 ? 0 : 255) << "eye " << eye;
        }

        // Viewport and size are usable in themselves, which leaves the chain's two layers as the
        // reason for the refusal.
        ovrLayerQuad quad = {};
        quad.Header.Type = ovrLayerType_Quad;
        quad.ColorTexture = chain;
        quad.Viewport = {{0, 0}, {64, 32}};
        quad.QuadSize = {1.0f, 0.5f};
        EXPECT_EQ(hmd_layer_quad_slot(&quad), -1);
        ovr_DestroyTextureSwapChain(session, chain);
    }
}

TEST_F(HmdFrontEnd, SwapChainSlotsRunOutAndAreHandedOutAgain)
{
    // Each chain gets its own width, 16 + i, by which the simulator's list is matched to the
    // creation order further down. The chains are left for ovr_Destroy in TearDown to release.
    ovrTextureSwapChain chains[HMD_MAX_CHAINS];
    for (int i = 0; i < HMD_MAX_CHAINS; i++) {
        ovrTextureSwapChainDesc desc = chain_desc(16 + i, 8);
        ASSERT_EQ(ovr_CreateTextureSwapChainGL(session, &desc, &chains[i]), ovrSuccess) << i;
    }
    ovrTextureSwapChainDesc desc = chain_desc(99, 8);
    ovrTextureSwapChain extra;
    EXPECT_EQ(ovr_CreateTextureSwapChainGL(session, &desc, &extra), ovrError_MemoryAllocationFailure);
    EXPECT_EQ(extra, nullptr);
    // A freed slot serves the next chain, which comes last in creation order.
    ovr_DestroyTextureSwapChain(session, chains[2]);
    ASSERT_EQ(ovr_CreateTextureSwapChainGL(session, &desc, &extra), ovrSuccess);
    // The handle belongs to the slot, so an old copy of chains[2] now names the new chain.
    EXPECT_EQ(extra, chains[2]);
    for (int i = 0; i < HMD_MAX_CHAINS; i++) {
        SCOPED_TRACE(i);
        const ovrTextureSwapChainDesc *d = hmd_sim_chain_desc(i);
        ASSERT_NE(d, nullptr);
        // The list closes up over the destroyed chain: entries 0 and 1 keep widths 16 and 17,
        // entry 2 is now the former fourth chain with 17 + 2 = 19, and the last entry is the new
        // one with 99.
        EXPECT_EQ(d->Width, i < 2 ? 16 + i : i < HMD_MAX_CHAINS - 1 ? 17 + i : 99);
    }
    EXPECT_EQ(hmd_sim_chain_desc(HMD_MAX_CHAINS), nullptr);
}

} // namespace
