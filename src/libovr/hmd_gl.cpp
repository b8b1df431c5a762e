// OpenGL pieces the headset layer's front end and backends share.
#include "hmd_gl.h"

// Makes textures and copies between them through two framebuffers that all callers share. The
// guard creates these on first use and sets aside the caller's framebuffer bindings, scissor test
// and sRGB conversion, so the blits, the depth copy and the clear belong inside a guard's
// lifetime. Each of them attaches its textures, works and detaches them again. Texture creation
// needs no guard, as it restores the one binding it changes.
static GLuint read_fbo, draw_fbo;

// The one table from layer formats to GL's sized formats; 0 means not supported here.
GLenum hmd_gl_format(ovrTextureFormat format)
{
    switch (format) {
    case OVR_FORMAT_R8G8B8A8_UNORM:
        return GL_RGBA8;
    case OVR_FORMAT_R8G8B8A8_UNORM_SRGB:
        return GL_SRGB8_ALPHA8;
    case OVR_FORMAT_D32_FLOAT:
        return GL_DEPTH_COMPONENT32F;
    case OVR_FORMAT_D24_UNORM:
        return GL_DEPTH_COMPONENT24;
    case OVR_FORMAT_D24_UNORM_S8_UINT:
        return GL_DEPTH24_STENCIL8;
    case OVR_FORMAT_D16_UNORM:
        return GL_DEPTH_COMPONENT16;
    default:
        return 0;
    }
}

// Searches the forward table backwards, so a new depth format needs an entry in both places.
// Colour formats and 0 match none of the entries and give OVR_FORMAT_UNKNOWN.
ovrTextureFormat hmd_gl_depth_format(GLenum format)
{
    const ovrTextureFormat depths[] = {OVR_FORMAT_D32_FLOAT, OVR_FORMAT_D24_UNORM, OVR_FORMAT_D24_UNORM_S8_UINT,
                                       OVR_FORMAT_D16_UNORM};
    for (ovrTextureFormat d : depths)
        if (hmd_gl_format(d) == format)
            return d;
    return OVR_FORMAT_UNKNOWN;
}

int hmd_gl_is_depth(GLenum format) { return hmd_gl_depth_format(format) != OVR_FORMAT_UNKNOWN; }

// A wish of 8 where the driver allows 4 gives 4; 0 or a negative wish gives 1, which means no
// multisampling.
int hmd_gl_usable_samples(int wish)
{
    if (wish <= 1)
        return 1;
    GLint max_samples = 1;
    glGetIntegerv(GL_MAX_COLOR_TEXTURE_SAMPLES, &max_samples);
    return wish < max_samples ? wish : max_samples;
}

// GL can hold several error flags, so one call may not empty them. Call this before the work that
// hmd_gl_failed is to judge, or older errors count against it.
void hmd_gl_clear_errors()
{
    while (glGetError() != GL_NO_ERROR) {
    }
}

int hmd_gl_failed()
{
    int failed = 0;
    // Reads on after the first error, so that none is left for the next check.
    while (glGetError() != GL_NO_ERROR)
        failed = 1;
    return failed;
}

hmd_gl_guard::hmd_gl_guard()
{
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    scissor = glIsEnabled(GL_SCISSOR_TEST);
    srgb = glIsEnabled(GL_FRAMEBUFFER_SRGB);
    // The scissor test would cut off blits and clears, and sRGB conversion would alter the values
    // written to sRGB textures.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_FRAMEBUFFER_SRGB);
    // Made once and kept until hmd_gl_release_framebuffers; the first guard after that makes new
    // ones.
    if (!read_fbo)
        glGenFramebuffers(1, &read_fbo);
    if (!draw_fbo)
        glGenFramebuffers(1, &draw_fbo);
}

// Only switches back on what the constructor found on. Code inside the guard's lifetime that
// enables either state must disable it itself.
hmd_gl_guard::~hmd_gl_guard()
{
    glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw);
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
    if (srgb)
        glEnable(GL_FRAMEBUFFER_SRGB);
}

// 0 until the first guard has been constructed, and again after the release.
GLuint hmd_gl_read_fbo() { return read_fbo; }
GLuint hmd_gl_draw_fbo() { return draw_fbo; }

void hmd_gl_release_framebuffers()
{
    // The entry point is tested as a pointer, for a shutdown where GL's functions were never
    // loaded.
    if (glDeleteFramebuffers) {
        if (read_fbo)
            glDeleteFramebuffers(1, &read_fbo);
        if (draw_fbo)
            glDeleteFramebuffers(1, &draw_fbo);
    }
    // Zeroed even without a deletion, so that no stale name outlives its context.
    read_fbo = draw_fbo = 0;
}

GLuint hmd_gl_make_texture(int samples, GLenum format, int width, int height, GLenum *target)
{
    return hmd_gl_make_texture_layers(samples, format, width, height, 1, target);
}

// Gives the query that reads a target's current binding; plain GL_TEXTURE_2D takes the default.
static GLenum binding_of(GLenum target)
{
    switch (target) {
    case GL_TEXTURE_2D_MULTISAMPLE:
        return GL_TEXTURE_BINDING_2D_MULTISAMPLE;
    case GL_TEXTURE_2D_ARRAY:
        return GL_TEXTURE_BINDING_2D_ARRAY;
    case GL_TEXTURE_2D_MULTISAMPLE_ARRAY:
        return GL_TEXTURE_BINDING_2D_MULTISAMPLE_ARRAY;
    default:
        return GL_TEXTURE_BINDING_2D;
    }
}

GLuint hmd_gl_make_texture_layers(int samples, GLenum format, int width, int height, int layers, GLenum *target)
{
    // A single layer gets a plain texture, not an array of one: 4 samples and 2 layers make a
    // multisample array, 1 sample and 1 layer a GL_TEXTURE_2D. Callers must use the returned
    // target from then on.
    int array = layers > 1;
    *target = samples > 1 ? (array ? GL_TEXTURE_2D_MULTISAMPLE_ARRAY : GL_TEXTURE_2D_MULTISAMPLE)
                          : (array ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D);
    GLint bound = 0;
    glGetIntegerv(binding_of(*target), &bound);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(*target, texture);
    if (*target == GL_TEXTURE_2D) {
        // Only level 0 gets storage; without this limit and a filter that needs no mipmaps the
        // texture would be incomplete when sampled.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // No pixels are passed, but GL still checks that the pixel format suits the internal one:
        // packed depth and stencil, depth alone and colour each need their own.
        if (format == GL_DEPTH24_STENCIL8)
            glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
                         nullptr);
        else if (hmd_gl_is_depth(format))
            glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
        else
            glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    } else if (*target == GL_TEXTURE_2D_ARRAY) {
        // Colour only: the eyes' layers.
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, format, width, height, layers, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    } else if (*target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY) {
        // Multisample textures have no filter settings, so none are made. GL_TRUE asks for fixed
        // sample locations, which have to agree among the attachments of one framebuffer.
        glTexImage3DMultisample(GL_TEXTURE_2D_MULTISAMPLE_ARRAY, samples, format, width, height, layers, GL_TRUE);
    } else {
        glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, samples, format, width, height, GL_TRUE);
    }
    glBindTexture(*target, bound);
    return texture;
}

int hmd_gl_is_array(GLenum target)
{
    return target == GL_TEXTURE_2D_ARRAY || target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY;
}

// Texture 0 detaches, whatever the target. layer counts only for the array targets.
void hmd_gl_attach(GLenum framebuffer, GLenum attachment, GLenum target, GLuint texture, int layer)
{
    if (texture && hmd_gl_is_array(target))
        glFramebufferTextureLayer(framebuffer, attachment, texture, 0, layer);
    else if (texture)
        glFramebufferTexture2D(framebuffer, attachment, target, texture, 0);
    else
        glFramebufferTexture(framebuffer, attachment, 0, 0);
}

void hmd_gl_blit(GLenum src_target, GLuint src, int sx0, int sy0, int sx1, int sy1, GLenum dst_target, GLuint dst,
                 int dx0, int dy0, int dx1, int dy1, GLenum filter)
{
    hmd_gl_blit_layer(src_target, src, 0, sx0, sy0, sx1, sy1, dst_target, dst, dx0, dy0, dx1, dy1, filter);
}

// Only the source may be an array; the destination is attached as a whole 2D texture. Corners
// given in reverse order mirror the picture, so sy0 above sy1 turns it upside down. GL wants equal
// rectangle sizes when a multisampled source is resolved.
void hmd_gl_blit_layer(GLenum src_target, GLuint src, int src_layer, int sx0, int sy0, int sx1, int sy1,
                       GLenum dst_target, GLuint dst, int dx0, int dy0, int dx1, int dy1, GLenum filter)
{
    glBindFramebuffer(GL_READ_FRAMEBUFFER, read_fbo);
    hmd_gl_attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, src_target, src, src_layer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw_fbo);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, dst_target, dst, 0);
    glBlitFramebuffer(sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, GL_COLOR_BUFFER_BIT, filter);
    // Detached so that the shared framebuffers hold on to no texture its owner deletes, and so
    // that a later depth copy meets no colour image with another sample count.
    hmd_gl_attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, src_target, 0, 0);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, dst_target, 0, 0);
}

void hmd_gl_copy_depth(GLenum src_target, GLuint src, GLenum dst_target, GLuint dst, int width, int height)
{
    glBindFramebuffer(GL_READ_FRAMEBUFFER, read_fbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, src_target, src, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw_fbo);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, dst_target, dst, 0);
    // GL accepts only GL_NEAREST for depth and needs the same depth format on both sides. Stencil
    // values are not copied.
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, src_target, 0, 0);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, dst_target, 0, 0);
}

// Takes plain GL_TEXTURE_2D textures only and fills them with opaque black.
void hmd_gl_clear_texture(GLuint texture)
{
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw_fbo);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
}
