// The OpenXR backend's swap chains: the runtime's images taken, waited for and
// given back within a frame, our own multisampled targets resolved into them,
// and each committed eye copied into its half of the mirror.
#include "hmd_openxr_state.h"

#include "hmd_gl.h"

#define XR_USE_GRAPHICS_API_OPENGL
#include <openxr/openxr_platform.h>

namespace {

const XrDuration image_timeout = 1000000000; // 1 s

// A wait that times out leaves the image acquired and not ours to draw into or
// release: it is waited for once more now, and else again in the next frame.
XrResult wait_for_image(xr_chain &c)
{
    // With two attempts of one second each, a stuck image can hold the render thread for about two
    // seconds.
    XrSwapchainImageWaitInfo wait = {XR_TYPE_SWAPCHAIN_IMAGE_WAIT_INFO, nullptr, image_timeout};
    XrResult r = XR_TIMEOUT_EXPIRED;
    for (int attempt = 0; attempt < 2 && r == XR_TIMEOUT_EXPIRED; attempt++)
        r = xrWaitSwapchainImage(c.handle, &wait);
    // The test is for XR_SUCCESS itself because a timeout also counts as a success code:
    // XR_SUCCEEDED would mark an image ready that the runtime still uses.
    c.ready = r == XR_SUCCESS;
    return r;
}

XrResult release_image(xr_chain &c)
{
    XrSwapchainImageReleaseInfo info =
        xr_struct<XrSwapchainImageReleaseInfo>(XR_TYPE_SWAPCHAIN_IMAGE_RELEASE_INFO);
    return xrReleaseSwapchainImage(c.handle, &info);
}

// The image drawn in this frame given back; it counts as released only where
// the runtime took it (a lost session is noted for the next frame).
void commit_image(xr_chain &c)
{
    XrResult r = release_image(c);
    xr_note_loss(r);
    c.acquired = c.ready = 0;
    c.released = XR_SUCCEEDED(r);
}

// The source must be single-sampled, since this blit scales. For a mirror 1280 wide, eye 0 fills
// columns 0 to 640 and eye 1 columns 640 to 1280. Without a mirror nothing is copied.
void mirror_eye(int eye, GLuint single, int width, int height)
{
    const ovrMirrorTextureData *mirror = hmd_mirror();
    if (!mirror)
        return;
    int mw = mirror->desc.Width, mh = mirror->desc.Height;
    hmd_gl_blit(GL_TEXTURE_2D, single, 0, 0, width, height, GL_TEXTURE_2D, mirror->texture, eye * mw / 2, 0,
                (eye + 1) * mw / 2, mh, GL_LINEAR);
}

} // namespace

// Images whose wait never succeeded stay acquired: the runtime refuses their
// release, and they are waited for again in the next frame.
void xr_release_images()
{
    // Committed chains have both flags cleared already and are passed over. An image given back
    // here does not set released, so xr_end_frame won't show what was never committed.
    for (xr_chain &c : xr.session.chains)
        if (c.handle != XR_NULL_HANDLE && c.acquired && c.ready) {
            release_image(c);
            c.acquired = c.ready = 0;
        }
}

// Also cleans up a half-built chain: each handle and texture is tested before it is freed, and the
// final reset makes a second call harmless. The image goes back before its swap chain is
// destroyed.
void xr_destroy_chain(int slot)
{
    xr_chain &c = xr.session.chains[slot];
    if (c.acquired && c.ready)
        release_image(c);
    if (c.handle != XR_NULL_HANDLE)
        xrDestroySwapchain(c.handle);
    if (c.own)
        glDeleteTextures(1, &c.own);
    if (c.resolved)
        glDeleteTextures(1, &c.resolved);
    c = {};
}

// A depth chain without the runtime's images (the runtime takes no depth now,
// or none of this format): our own target alone, drawn into and never submitted.
ovrResult keep_depth_own(xr_chain &c, ovrTextureSwapChainDesc *desc, GLenum format)
{
    c.direct = 0;
    if (c.own)
        return ovrSuccess;
    hmd_gl_clear_errors();
    int samples = hmd_gl_usable_samples(desc->SampleCount);
    c.own = hmd_gl_make_texture(samples, format, desc->Width, desc->Height, &c.own_target);
    desc->SampleCount = samples;
    return hmd_gl_failed() ? ovrError_GraphicsDevice : ovrSuccess;
}

ovrResult xr_make_chain_images(int slot, ovrTextureSwapChainDesc *desc)
{
    xr_session_state &s = xr.session;
    xr_chain &c = s.chains[slot];
    GLenum format = hmd_gl_format(desc->Format);
    int depth = hmd_gl_is_depth(format);
    int64_t formats[32];
    uint32_t count = 0;
    XrResult r = xrEnumerateSwapchainFormats(s.handle, 32, &count, formats);
    int offered = 0;
    for (uint32_t i = 0; XR_SUCCEEDED(r) && i < count; i++)
        offered |= formats[i] == (int64_t)format;
    if (depth && !offered && XR_SUCCEEDED(r) && !c.own) {
        // A new depth chain takes the first depth format the runtime offers.
        for (uint32_t i = 0; i < count && !offered; i++)
            if (hmd_gl_is_depth((GLenum)formats[i])) {
                format = (GLenum)formats[i];
                desc->Format = hmd_gl_depth_format(format);
                offered = 1;
            }
    }
    if (depth && (!offered || !xr.ext.depth)) {
        xr_note_loss(r);
        return keep_depth_own(c, desc, format);
    }
    if (!offered) {
        xr_note_loss(r);
        return hmd_fail(ovrError_Unsupported, "OpenXR: the runtime offers no swapchain of format 0x%x",
                        (unsigned)format);
    }
    int wish = desc->SampleCount > 1 ? desc->SampleCount : 1;
    uint32_t offered_samples = xr.config_views[c.eye].maxSwapchainSampleCount;
    int direct = wish == 1 || (uint32_t)wish <= offered_samples;
    // A chain made (or kept) while the headset was away has its own target of
    // these samples already: it stays, as the multisampled target or the scratch.

    XrSwapchainCreateInfo info = xr_struct<XrSwapchainCreateInfo>(XR_TYPE_SWAPCHAIN_CREATE_INFO);
    info.usageFlags =
        (depth ? XR_SWAPCHAIN_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT : XR_SWAPCHAIN_USAGE_COLOR_ATTACHMENT_BIT) |
        XR_SWAPCHAIN_USAGE_TRANSFER_SRC_BIT | XR_SWAPCHAIN_USAGE_TRANSFER_DST_BIT;
    info.format = (int64_t)format;
    info.sampleCount = direct ? (uint32_t)wish : 1;
    info.width = (uint32_t)desc->Width;
    info.height = (uint32_t)desc->Height;
    info.faceCount = 1;
    info.arraySize = 1;
    info.mipCount = 1;
    XrSwapchain handle = XR_NULL_HANDLE;
    r = xrCreateSwapchain(s.handle, &info, &handle);
    if (XR_FAILED(r)) {
        xr_note_loss(r);
        return hmd_fail(ovrError_GraphicsDevice, "OpenXR: xrCreateSwapchain failed (%s)", xr_result_text(r).text);
    }
    XrSwapchainImageOpenGLKHR images[XR_MAX_IMAGES];
    for (XrSwapchainImageOpenGLKHR &image : images)
        image = xr_struct<XrSwapchainImageOpenGLKHR>(XR_TYPE_SWAPCHAIN_IMAGE_OPENGL_KHR);
    uint32_t image_count = 0;
    r = xrEnumerateSwapchainImages(handle, XR_MAX_IMAGES, &image_count,
                                   reinterpret_cast<XrSwapchainImageBaseHeader *>(images));
    if (XR_FAILED(r) || image_count < 1) {
        xrDestroySwapchain(handle);
        xr_note_loss(r);
        return hmd_fail(ovrError_GraphicsDevice, "OpenXR: xrEnumerateSwapchainImages failed (%s)",
                        xr_result_text(r).text);
    }
    c.handle = handle;
    c.direct = direct;
    c.image_count = image_count;
    for (uint32_t i = 0; i < c.image_count; i++)
        c.images[i] = images[i].image;
    c.image_target = info.sampleCount > 1 ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
    c.acquired = c.ready = c.released = c.shows_image = 0;
    if (!c.own)
        desc->SampleCount = (int)info.sampleCount;
    hmd_gl_clear_errors();
    if (!c.direct && !c.own) {
        int samples = hmd_gl_usable_samples(wish);
        c.own = hmd_gl_make_texture(samples, format, desc->Width, desc->Height, &c.own_target);
        desc->SampleCount = samples;
    }
    if (hmd_gl_failed())
        return ovrError_GraphicsDevice;
    return ovrSuccess;
}

void xr_drop_chain_images(int slot)
{
    xr_chain &c = xr.session.chains[slot];
    if (c.handle != XR_NULL_HANDLE)
        xrDestroySwapchain(c.handle); // a lost session's images are not given back first
    c.handle = XR_NULL_HANDLE;
    c.image_count = 0;
    memset(c.images, 0, sizeof c.images);
    c.acquired = c.ready = c.released = c.shows_image = 0;
    if (c.direct && c.own == 0) {
        // The eyes go on being drawn, for the window: into a target of our own.
        const ovrTextureSwapChainDesc *desc = hmd_chain_desc(slot);
        if (desc)
            c.own = hmd_gl_make_texture(desc->SampleCount, hmd_gl_format(desc->Format), desc->Width, desc->Height,
                                        &c.own_target);
    }
    c.direct = 0;
    c.target = 0;
    c.reported_index = -1;
}

ovrResult xr_create_chain(int slot, ovrTextureSwapChainDesc *desc, long serial)
{
    // One chain for both eyes is not made here yet: the eyes keep a chain each.
    if (desc->ArraySize != 1)
        return ovrError_Unsupported;
    xr_chain &c = xr.session.chains[slot];
    c = {};
    c.eye = (int)(serial % 2); // until an eye layer says which
    c.reported_index = -1;
    if (xr.lost) {
        // No runtime images until the headset is back: our own target meanwhile.
        hmd_gl_clear_errors();
        int samples = hmd_gl_usable_samples(desc->SampleCount);
        c.own =
            hmd_gl_make_texture(samples, hmd_gl_format(desc->Format), desc->Width, desc->Height, &c.own_target);
        desc->SampleCount = samples;
        if (hmd_gl_failed()) {
            xr_destroy_chain(slot);
            return ovrError_GraphicsDevice;
        }
        return ovrSuccess;
    }
    ovrResult result = xr_make_chain_images(slot, desc);
    if (!ovr_success(result))
        xr_destroy_chain(slot);
    return result;
}

// With our own target the caller sees a single buffer, however many images the runtime rotates
// through.
int xr_chain_length(int slot)
{
    const xr_chain &c = xr.session.chains[slot];
    return c.direct ? (int)c.image_count : 1;
}

// The frame's image is taken from the runtime when the caller first asks which
// one is current; outside a shown frame it renders into a scratch texture.
ovrResult xr_chain_current_index(int slot, int *index)
{
    xr_session_state &s = xr.session;
    xr_chain &c = s.chains[slot];
    const ovrTextureSwapChainDesc &desc = *hmd_chain_desc(slot);
    if (s.stage == XR_FRAME_BEGUN && s.frame.shouldRender && s.running && !c.ready && c.handle != XR_NULL_HANDLE) {
        XrResult r = XR_SUCCESS;
        if (!c.acquired) {
            XrSwapchainImageAcquireInfo acquire =
                xr_struct<XrSwapchainImageAcquireInfo>(XR_TYPE_SWAPCHAIN_IMAGE_ACQUIRE_INFO);
            uint32_t i = 0;
            r = xrAcquireSwapchainImage(c.handle, &acquire, &i);
            if (XR_SUCCEEDED(r) && i < c.image_count) {
                c.acquired = 1;
                c.ready = 0;
                c.acquired_index = i;
            }
        }
        if (XR_SUCCEEDED(r) && c.acquired)
            r = wait_for_image(c);
        xr_note_loss(r);
    }
    if (c.direct) {
        if (c.ready) {
            c.target = c.images[c.acquired_index];
            c.reported_index = (int)c.acquired_index;
        } else {
            if (!c.own)
                c.own = hmd_gl_make_texture(desc.SampleCount, hmd_gl_format(desc.Format), desc.Width, desc.Height,
                                            &c.own_target);
            c.target = c.own;
            c.reported_index = 0;
        }
    } else {
        c.target = c.own;
        c.reported_index = 0;
    }
    *index = c.reported_index;
    return ovrSuccess;
}

unsigned xr_chain_buffer(int slot, int index)
{
    const xr_chain &c = xr.session.chains[slot];
    // The current target wins for -1 or the reported index. Before xr_chain_current_index and
    // after a commit there is none, and the index picks from the runtime's images directly.
    if (c.target && (index == -1 || index == c.reported_index))
        return c.target;
    return c.direct ? c.images[index < 0 ? 0 : index] : c.own;
}

namespace {

// A depth image: our own target's depth resolved into it, and given back.
void commit_depth(xr_chain &c, const ovrTextureSwapChainDesc &desc)
{
    if (!c.direct) {
        hmd_gl_guard guard;
        hmd_gl_copy_depth(c.own_target, c.own, GL_TEXTURE_2D, c.images[c.acquired_index], desc.Width, desc.Height);
    }
    commit_image(c);
}

} // namespace

void xr_commit_chain(int slot)
{
    xr_chain &c = xr.session.chains[slot];
    if (c.ready && hmd_gl_is_depth(hmd_gl_format(hmd_chain_desc(slot)->Format))) {
        commit_depth(c, *hmd_chain_desc(slot));
    } else if (c.ready) {
        const ovrTextureSwapChainDesc &desc = *hmd_chain_desc(slot);
        hmd_gl_guard guard;
        int w = desc.Width, h = desc.Height;
        GLuint image = c.images[c.acquired_index];
        GLuint single = image;
        if (!c.direct) {
            hmd_gl_blit(c.own_target, c.own, 0, 0, w, h, GL_TEXTURE_2D, image, 0, 0, w, h, GL_NEAREST);
        } else if (c.image_target != GL_TEXTURE_2D && hmd_mirror() &&
                   !(desc.MiscFlags & ovrTextureMisc_QuadLayer)) {
            // Resolved only for the runtime's mirror (a copy cannot scale samples).
            if (!c.resolved) {
                GLenum target;
                c.resolved = hmd_gl_make_texture(1, hmd_gl_format(desc.Format), w, h, &target);
            }
            hmd_gl_blit(c.image_target, image, 0, 0, w, h, GL_TEXTURE_2D, c.resolved, 0, 0, w, h, GL_NEAREST);
            single = c.resolved;
        }
        if (!(desc.MiscFlags & ovrTextureMisc_QuadLayer))
            mirror_eye(c.eye, single, w, h);
        commit_image(c);
        c.shows_image |= c.released;
    }
    c.target = 0;
    c.reported_index = -1;
}
