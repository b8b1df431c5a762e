// OpenGL pieces the headset layer's front end and backends share: error clearing,
// the caller's state kept around our copies, colour textures and blits.
#pragma once

#include "hmd.h"

#include <GL/glew.h>

// The GL internal format of a swap-chain or mirror format, 0 for none we make.
GLenum hmd_gl_format(ovrTextureFormat format);
// The depth format of a GL depth format, OVR_FORMAT_UNKNOWN for any other.
ovrTextureFormat hmd_gl_depth_format(GLenum format);
// 1 for a GL depth format we make.
int hmd_gl_is_depth(GLenum format);
// The sample count the GL can give a colour texture, at most the wish (1 or less: 1).
int hmd_gl_usable_samples(int wish);

// Forgets earlier GL errors, so that hmd_gl_failed() tells of ours alone.
void hmd_gl_clear_errors();
// 1 when a GL error was raised since hmd_gl_clear_errors (and clears it).
int hmd_gl_failed();

// The caller's framebuffer bindings, scissor test and sRGB switch, saved while
// one lives and given back when it goes. In between the scissor and the sRGB
// conversion are off, so that our blits and clears copy display values whole,
// and the two framebuffers our copies go through exist.
struct hmd_gl_guard {
    GLint read = 0, draw = 0;
    GLboolean scissor = GL_FALSE, srgb = GL_FALSE;
    hmd_gl_guard();
    ~hmd_gl_guard();
    hmd_gl_guard(const hmd_gl_guard &) = delete;
    hmd_gl_guard &operator=(const hmd_gl_guard &) = delete;
};
// The two framebuffers of our copies, 0 until the first hmd_gl_guard made them.
GLuint hmd_gl_read_fbo();
GLuint hmd_gl_draw_fbo();
// Deletes them; only with a context, as without one they went with it.
void hmd_gl_release_framebuffers();

// A colour (or depth) texture of our own, multisampled when samples > 1 (its
// target in *target), single-sampled ones with linear filters and one level. The texture
// binding of that target is left as it was.
GLuint hmd_gl_make_texture(int samples, GLenum format, int width, int height, GLenum *target);
// The same with `layers` layers: an array texture (of its multisampled kind where
// samples > 1) when layers > 1, else as hmd_gl_make_texture.
GLuint hmd_gl_make_texture_layers(int samples, GLenum format, int width, int height, int layers, GLenum *target);
// 1 for the array kinds of texture, whose images are attached a layer at a time.
int hmd_gl_is_array(GLenum target);
// One image of a texture (the layer of an array kind, else the whole) onto a
// framebuffer's attachment; texture 0 takes what is attached away.
void hmd_gl_attach(GLenum framebuffer, GLenum attachment, GLenum target, GLuint texture, int layer);
// The rectangle (sx0, sy0)-(sx1, sy1) of one texture onto (dx0, dy0)-(dx1, dy1)
// of another, colour only, through our two framebuffers (under a hmd_gl_guard).
void hmd_gl_blit(GLenum src_target, GLuint src, int sx0, int sy0, int sx1, int sy1, GLenum dst_target, GLuint dst,
                 int dx0, int dy0, int dx1, int dy1, GLenum filter);
// The same out of one layer of the source (of an array kind; 0 for any other).
void hmd_gl_blit_layer(GLenum src_target, GLuint src, int src_layer, int sx0, int sy0, int sx1, int sy1,
                       GLenum dst_target, GLuint dst, int dx0, int dy0, int dx1, int dy1, GLenum filter);
// One depth texture's whole depth into another of its size and format, resolved
// to one sample where it has more (under a hmd_gl_guard).
void hmd_gl_copy_depth(GLenum src_target, GLuint src, GLenum dst_target, GLuint dst, int width, int height);
// A single-sampled texture cleared to opaque black (under a hmd_gl_guard).
void hmd_gl_clear_texture(GLuint texture);
