// Both eyes' scene in one pass: the kept primitives, the shader that sends each to
// its eye's layer or viewport, the target and the copies into the eyes.
#include "opengl_stereo.h"

#include "opengl.h"

#include "libsdl/print.h"

#include <GL/glew.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// A kept point: where it goes, its primitive's colour and its flags.
enum { FLAG_NOT_LEFT = 2, FLAG_NOT_RIGHT = 4 };
// The layout is the vertex buffer's: init_opengl_stereo describes it to the GL by sizeof and
// offsetof, so a new or changed field needs its attribute call and the shader's input changed with
// it.
struct stereo_vertex {
    float position[3];
    float colour[4];
    GLint flags;
};

// Consecutive primitives of one kind, blend and culling drawn by one call, in the scene's order.
struct stereo_run {
    GLenum mode;
    int blend, cull;
    // Runs cover st.vertices without gaps. A culled square followed by a line gives one run with
    // first 0 and count 6 (two triangles), then one with first 6 and count 2.
    GLint first;
    GLsizei count;
};

// What opengl_stereo_keep_eye read from the GL for one eye. opengl_stereo_resume_eye binds it
// again, and the one-pass drawing takes its projection and size from here.
struct kept_eye {
    GLint draw_fbo = 0, read_fbo = 0;
    GLint viewport[4] = {0, 0, 0, 0};
    GLfloat projection[16] = {};
    // The texture the eye's framebuffer draws into (0: none known).
    GLint texture = 0;
};

// The defaults are the state before init_opengl_stereo, and exit_opengl_stereo returns to them by
// assigning a fresh object. That assignment frees no GL object, so a new GL name added here also
// needs its own delete there.
struct stereo_state {
    int way = STEREO_TWO_PASS;
    GLuint program = 0, vao = 0, vbo = 0;
    GLint transform_at = -1;
    // The target: a two-layer texture (layers) or one twice as wide (viewports).
    GLuint texture = 0, draw_fbo = 0, read_fbo[2] = {0, 0};
    // width is that of one eye, even where the texture holds both side by side. The straight way
    // sets width and height too, without a texture.
    int width = 0, height = 0, samples = 0, target_way = 0;
    GLenum format = 0;
    // The eyes are layers 0 and 1 of one texture: drawn straight into it through
    // this framebuffer (layered), with no target and no copies.
    GLuint straight_fbo = 0;
    // straight is decided anew by each opengl_stereo_draw and tells opengl_stereo_copy whether
    // there is anything to copy. straight_refused stays set until exit_opengl_stereo, so a
    // driver's refusal is met and reported once.
    int straight = 0, straight_refused = 0;
    int eyes_are_layers = 0; // as the headset layer says (opengl_stereo_eyes_are_layers)
    kept_eye eyes[2];
    int kept_usable = 0; // eye 0's framebuffer is one the target can copy into
    GLenum kept_format = 0;
    int kept_samples = 0;
    // What was kept of this frame's scene.
    int recording = 0, eyes_mask = 3, blend = 0, blend_at_end = 0;
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::vector<stereo_vertex> vertices;
    std::vector<stereo_run> runs;
};

stereo_state st;

// Needs a GL of 3.0 or later for glGetStringi; the calls in init_opengl_stereo are made only once
// the version is known to be 3.3 or more.
bool has_extension(const char *name)
{
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; i++) {
        const char *e = (const char *)glGetStringi(GL_EXTENSIONS, (GLuint)i);
        if (e && strcmp(e, name) == 0)
            return true;
    }
    return false;
}

// Has no #version line because make_program puts one in front, together with the definition of
// EYE_OUTPUT. The instance number is the eye, and 2 << eye picks its flag: 2 (FLAG_NOT_LEFT) for
// eye 0, 4 (FLAG_NOT_RIGHT) for eye 1. The flag values and this shift must change together.
const char *const VERTEX_SHADER = R"(
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 colour;
layout(location = 2) in int flags;
uniform mat4 eye_transform[2];
flat out vec4 fill;
void main()
{
    int eye = gl_InstanceID;
    // A point of the other eye's only lies outside every view: its primitive is clipped away.
    if ((flags & (2 << eye)) != 0)
        gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
    else
        gl_Position = eye_transform[eye] * vec4(position, 1.0);
    EYE_OUTPUT = eye;
    fill = colour;
}
)";

// No discard here (culled polygons' runs are culled by the GL, as the fixed pipeline
// culls them): a software rasterizer fills the tiles a polygon covers whole by its
// fast path only for a shader that never discards.
const char *const FRAGMENT_SHADER = R"(#version 330
flat in vec4 fill;
out vec4 colour;
void main()
{
    colour = fill;
}
)";

// Joins the parts into one source and returns the shader's name, or 0 after printing the log and
// deleting the shader.
GLuint compile(GLenum kind, const char *const *parts, int count)
{
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, count, parts, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[512] = "";
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        _print_info("Stereo: the one-pass shader does not compile: %s\n", log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// The program for a way, with the extension that lets the vertex shader pick the layer or viewport.
GLuint make_program(int way, const char *extension)
{
    char head[160];
    // This text must be the first part of the source: GLSL wants #version before anything else,
    // and #extension before the code that uses it. The longest combination takes a little over 100
    // characters of the 160.
    snprintf(head, sizeof head, "#version 330\n#extension %s : require\n#define EYE_OUTPUT %s\n", extension,
             way == STEREO_LAYERED ? "gl_Layer" : "gl_ViewportIndex");
    const char *vertex_parts[2] = {head, VERTEX_SHADER};
    GLuint vs = compile(GL_VERTEX_SHADER, vertex_parts, 2);
    GLuint fs = compile(GL_FRAGMENT_SHADER, &FRAGMENT_SHADER, 1);
    GLuint program = 0;
    if (vs && fs) {
        program = glCreateProgram();
        glAttachShader(program, vs);
        glAttachShader(program, fs);
        glLinkProgram(program);
        GLint ok = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (!ok) {
            _print_info("Stereo: the one-pass shader does not link\n");
            glDeleteProgram(program);
            program = 0;
        }
    }
    // A linked program keeps what it needs, so the shader objects can go on success as well as on
    // failure. The separate tests cover the case where only one of the two compiled.
    if (vs)
        glDeleteShader(vs);
    if (fs)
        glDeleteShader(fs);
    return program;
}

// Can be called with nothing made. The zeroed fields matter: they make ensure_target build anew
// and opengl_stereo_copy do nothing. It clears width and height as well, so ensure_straight must
// set its own after calling it.
void free_target()
{
    if (st.draw_fbo)
        glDeleteFramebuffers(1, &st.draw_fbo);
    if (st.read_fbo[0])
        glDeleteFramebuffers(2, st.read_fbo);
    if (st.texture)
        glDeleteTextures(1, &st.texture);
    st.draw_fbo = st.read_fbo[0] = st.read_fbo[1] = st.texture = 0;
    st.width = st.height = st.samples = st.target_way = 0;
    st.format = 0;
}

// Reads the target's way and sample count from st, so both must be stored before it is asked.
GLenum target_kind()
{
    if (st.target_way == STEREO_LAYERED)
        return st.samples > 1 ? GL_TEXTURE_2D_MULTISAMPLE_ARRAY : GL_TEXTURE_2D_ARRAY;
    return st.samples > 1 ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
}

// The target as eye 0's image is: same size, samples and format (a copy then moves
// samples whole). Made anew when any of them changes (multisampling steps).
bool ensure_target()
{
    const kept_eye &e = st.eyes[0];
    int width = e.viewport[2], height = e.viewport[3];
    // One target serves both eyes only when their images are alike.
    if (!st.kept_usable || width < 1 || height < 1 || st.eyes[1].viewport[2] != width ||
        st.eyes[1].viewport[3] != height)
        return false;
    if (st.texture && st.width == width && st.height == height && st.samples == st.kept_samples &&
        st.format == st.kept_format && st.target_way == st.way)
        return true;
    free_target();
    st.width = width;
    st.height = height;
    st.samples = st.kept_samples;
    st.format = st.kept_format;
    st.target_way = st.way;
    // Empties the error queue, so that the check at the end sees only errors raised while making
    // this target.
    while (glGetError() != GL_NO_ERROR) {
    }
    GLenum kind = target_kind();
    GLint bound = 0;
    GLenum binding = kind == GL_TEXTURE_2D_ARRAY               ? GL_TEXTURE_BINDING_2D_ARRAY
                     : kind == GL_TEXTURE_2D_MULTISAMPLE_ARRAY ? GL_TEXTURE_BINDING_2D_MULTISAMPLE_ARRAY
                     : kind == GL_TEXTURE_2D                   ? GL_TEXTURE_BINDING_2D
                                                               : GL_TEXTURE_BINDING_2D_MULTISAMPLE;
    glGetIntegerv(binding, &bound);
    glGenTextures(1, &st.texture);
    glBindTexture(kind, st.texture);
    // For eyes 1000 wide, the viewport way makes one texture 2000 wide, while the layered way
    // keeps 1000 and has two layers.
    int wide = st.way == STEREO_VIEWPORTS ? 2 * width : width;
    // Multisample textures take no filter settings; setting them would raise a GL error, which the
    // check below would take for a failed target.
    if (kind == GL_TEXTURE_2D_ARRAY || kind == GL_TEXTURE_2D) {
        glTexParameteri(kind, GL_TEXTURE_MAX_LEVEL, 0);
        glTexParameteri(kind, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(kind, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    if (kind == GL_TEXTURE_2D_ARRAY)
        glTexImage3D(kind, 0, (GLint)st.format, width, height, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    else if (kind == GL_TEXTURE_2D_MULTISAMPLE_ARRAY)
        glTexImage3DMultisample(kind, st.samples, st.format, width, height, 2, GL_TRUE);
    else if (kind == GL_TEXTURE_2D)
        glTexImage2D(kind, 0, (GLint)st.format, wide, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    else
        glTexImage2DMultisample(kind, st.samples, st.format, wide, height, GL_TRUE);
    glBindTexture(kind, (GLuint)bound);

    GLint draw = 0, read = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glGenFramebuffers(1, &st.draw_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, st.draw_fbo);
    // Attaches the whole texture. For an array this makes a layered framebuffer, without which the
    // shader's gl_Layer could not choose the eye.
    glFramebufferTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, st.texture, 0);
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glGenFramebuffers(2, st.read_fbo);
    for (int eye = 0; eye < 2; eye++) {
        glBindFramebuffer(GL_FRAMEBUFFER, st.read_fbo[eye]);
        // A blit reads a single layer, so each eye needs a framebuffer that has just its own. In
        // the viewport way both framebuffers see the same wide texture, and opengl_stereo_copy
        // picks the half by its x offset.
        if (st.way == STEREO_LAYERED)
            glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, st.texture, 0, eye);
        else
            glFramebufferTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, st.texture, 0);
        ok = ok && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, (GLuint)draw);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, (GLuint)read);
    if (!ok || glGetError() != GL_NO_ERROR) {
        _print_info("Stereo: no %dx%d one-pass target at %d samples; the eyes are drawn one by one\n", width,
                    height, st.samples);
        free_target();
        // Stops further attempts until opengl_stereo_keep_eye(0) finds a usable framebuffer again.
        st.kept_usable = 0;
        return false;
    }
    return true;
}

// The eyes' images are layers 0 and 1 of one array texture (the headset's chain
// of both eyes, as it says), alike and whole: one pass draws straight into them. The
// framebuffer that does is told of this frame's texture of the chain.
bool ensure_straight()
{
    // One texture behind two different framebuffers is taken as two layers on the word of
    // st.eyes_are_layers; the layer numbers are not checked. The viewports must start at 0,0 and
    // be equal, because the pass draws both eyes with one viewport from that corner.
    const kept_eye &l = st.eyes[0], &r = st.eyes[1];
    if (st.way != STEREO_LAYERED || !st.eyes_are_layers || !st.kept_usable || !l.texture ||
        l.texture != r.texture || l.draw_fbo == r.draw_fbo || l.viewport[0] != 0 || l.viewport[1] != 0 ||
        l.viewport[2] < 1 || l.viewport[3] < 1)
        return false;
    for (int i = 0; i < 4; i++)
        if (l.viewport[i] != r.viewport[i])
            return false;
    if (st.straight_refused)
        return false;
    free_target(); // the copies' target, where one was made before, is not needed
    GLint draw = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    if (!st.straight_fbo)
        glGenFramebuffers(1, &st.straight_fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, st.straight_fbo);
    glFramebufferTexture(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, (GLuint)l.texture, 0);
    bool ok = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, (GLuint)draw);
    if (!ok) {
        _print_info("Stereo: the eyes' layers cannot be drawn into at once; each eye is copied out of a target\n");
        st.straight_refused = 1;
        return false;
    }
    // Set after free_target, which zeroes them; opengl_stereo_draw takes its viewport from here in
    // the straight way as well.
    st.width = l.viewport[2];
    st.height = l.viewport[3];
    return true;
}

// Call this before keeping the primitive's points, since a new run starts at the present end of
// st.vertices. The reference holds until another run is added; keep_point only grows the vertices,
// so callers can go on raising count through it.
stereo_run &run_for(GLenum mode, int cull)
{
    if (st.runs.empty() || st.runs.back().mode != mode || st.runs.back().blend != st.blend ||
        st.runs.back().cull != cull)
        st.runs.push_back({mode, st.blend, cull, (GLint)st.vertices.size(), 0});
    return st.runs.back();
}

void keep_point(const float p[3])
{
    stereo_vertex v;
    memcpy(v.position, p, sizeof v.position);
    memcpy(v.colour, st.colour, sizeof v.colour);
    // Mask 3 sets no flag, mask 1 (left only) sets FLAG_NOT_RIGHT, and mask 0 sets both, which
    // hides the point from both eyes.
    v.flags = (st.eyes_mask & 1 ? 0 : FLAG_NOT_LEFT) | (st.eyes_mask & 2 ? 0 : FLAG_NOT_RIGHT);
    st.vertices.push_back(v);
}

// Column-major 4x4 product a * b in single precision, the order the GL's own
// fixed pipeline forms its model-view-projection in.
void multiply(const GLfloat *a, const GLfloat *b, GLfloat *out)
{
    // Row i of column j lies at j * 4 + i, so the x translation (row 0, column 3) is element 12.
    // out must not overlap a or b, as they are still read while it is written.
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            out[j * 4 + i] = a[0 * 4 + i] * b[j * 4 + 0] + a[1 * 4 + i] * b[j * 4 + 1] +
                             a[2 * 4 + i] * b[j * 4 + 2] + a[3 * 4 + i] * b[j * 4 + 3];
}

} // namespace

int opengl_stereo_way() { return st.way; }

void opengl_stereo_eyes_are_layers(int layers) { st.eyes_are_layers = layers ? 1 : 0; }

// Needs the GL context that made the objects to be current, as long as there are objects to
// delete.
void exit_opengl_stereo()
{
    free_target();
    if (st.straight_fbo)
        glDeleteFramebuffers(1, &st.straight_fbo);
    if (st.program)
        glDeleteProgram(st.program);
    if (st.vao)
        glDeleteVertexArrays(1, &st.vao);
    if (st.vbo)
        glDeleteBuffers(1, &st.vbo);
    // This also forgets what opengl_stereo_eyes_are_layers was told. As init_opengl_stereo starts
    // with this function, the layers have to be announced after it.
    st = stereo_state{};
}

int init_opengl_stereo(int wish)
{
    exit_opengl_stereo();
    if (wish == STEREO_TWO_PASS) {
        // The way chosen is said either way: a frame's cost depends on it.
        _print_info("Stereo: two passes, one for each eye (--stereo one-pass draws both at once)\n");
        return st.way;
    }
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // The shaders are written in GLSL 3.30, which needs GL 3.3: 3.2 fails this test, 3.3 and 4.0
    // pass.
    bool modern = major > 3 || (major == 3 && minor >= 3);
    bool layer_array = modern && has_extension("GL_ARB_shader_viewport_layer_array");
    const char *layer_ext = layer_array ? "GL_ARB_shader_viewport_layer_array"
                            : modern && has_extension("GL_AMD_vertex_shader_layer") ? "GL_AMD_vertex_shader_layer"
                                                                                    : nullptr;
    // Two things are needed for the viewport way: several viewports at all (core since GL 4.1, or
    // the extension before it), and an extension that lets the vertex shader choose among them.
    bool viewport_array =
        modern && (major > 4 || (major == 4 && minor >= 1) || has_extension("GL_ARB_viewport_array"));
    const char *viewport_ext = !viewport_array ? nullptr
                               : layer_array   ? "GL_ARB_shader_viewport_layer_array"
                               : has_extension("GL_AMD_vertex_shader_viewport_index")
                                   ? "GL_AMD_vertex_shader_viewport_index"
                                   : nullptr;
    int way = STEREO_TWO_PASS;
    const char *extension = nullptr;
    // The general wish for one pass prefers layers and falls back to viewports. A wish for one
    // particular way does not turn into the other: where its extension is lacking, the result is
    // two passes.
    if ((wish == STEREO_ONE_PASS || wish == STEREO_LAYERED) && layer_ext) {
        way = STEREO_LAYERED;
        extension = layer_ext;
    } else if ((wish == STEREO_ONE_PASS || wish == STEREO_VIEWPORTS) && viewport_ext) {
        way = STEREO_VIEWPORTS;
        extension = viewport_ext;
    }
    if (way != STEREO_TWO_PASS) {
        while (glGetError() != GL_NO_ERROR) {
        }
        st.program = make_program(way, extension);
        if (st.program) {
            st.transform_at = glGetUniformLocation(st.program, "eye_transform");
            glGenVertexArrays(1, &st.vao);
            glGenBuffers(1, &st.vbo);
            GLint vao = 0, buffer = 0;
            glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
            glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer);
            // The vertex array remembers the attribute settings together with the buffer bound
            // when they were made. The drawing then only has to bind the array and fill the
            // buffer.
            glBindVertexArray(st.vao);
            glBindBuffer(GL_ARRAY_BUFFER, st.vbo);
            glEnableVertexAttribArray(0);
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(stereo_vertex),
                                  (const void *)offsetof(stereo_vertex, position));
            glEnableVertexAttribArray(1);
            glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(stereo_vertex),
                                  (const void *)offsetof(stereo_vertex, colour));
            glEnableVertexAttribArray(2);
            glVertexAttribIPointer(2, 1, GL_INT, sizeof(stereo_vertex),
                                   (const void *)offsetof(stereo_vertex, flags));
            glBindVertexArray((GLuint)vao);
            glBindBuffer(GL_ARRAY_BUFFER, (GLuint)buffer);
        }
        if (!st.program || glGetError() != GL_NO_ERROR) {
            exit_opengl_stereo();
            way = STEREO_TWO_PASS;
        }
    }
    // Stored last because exit_opengl_stereo resets the whole state on failure. The way in st is
    // therefore a one-pass way only when its program and buffers exist.
    st.way = way;
    if (way == STEREO_LAYERED)
        _print_info("Stereo: one pass, the eyes as two layers of one target (%s)\n", extension);
    else if (way == STEREO_VIEWPORTS)
        _print_info("Stereo: one pass, the eyes as two viewports of one target (%s)\n", extension);
    else
        _print_info("Stereo: two passes, one for each eye (the GL draws %s from the vertex shader)\n",
                    wish == STEREO_VIEWPORTS ? "into no viewport of its choice"
                                             : "into no layer or viewport of its choice");
    return st.way;
}

// Call it while the eye's framebuffer, viewport and projection are the current ones, since
// everything is read from the GL. Only eye 0 decides the format and sample count of the shared
// target; for eye 1 the later checks compare the size.
void opengl_stereo_keep_eye(int eye)
{
    if (eye < 0 || eye > 1)
        return;
    kept_eye &e = st.eyes[eye];
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &e.draw_fbo);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &e.read_fbo);
    glGetIntegerv(GL_VIEWPORT, e.viewport);
    glGetFloatv(GL_PROJECTION_MATRIX, e.projection);
    e.texture = 0;
    // The layer itself is not asked of the GL: Mesa 22 reports layer 0 for every
    // layer of a multisampled array.
    if (st.way == STEREO_LAYERED && st.eyes_are_layers && e.draw_fbo != 0) {
        GLint type = 0, name = 0, level = -1;
        glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
        if (type == GL_TEXTURE) {
            glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                                  GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
            glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                                  GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL, &level);
            // Only level 0 is accepted, because ensure_straight attaches level 0 of this texture.
            if (level == 0)
                e.texture = name;
        }
    }
    if (eye != 0 || st.way == STEREO_TWO_PASS)
        return;
    // The copies need a framebuffer of ours with 8-bit colour (a window's has no texture).
    st.kept_usable = 0;
    if (e.draw_fbo == 0)
        return;
    GLint red = 0, alpha = 0, encoding = 0, samples = 0;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, &red);
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE, &alpha);
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING, &encoding);
    glGetIntegerv(GL_SAMPLES, &samples);
    if (red != 8 || alpha != 8)
        return;
    st.kept_format = encoding == GL_SRGB ? GL_SRGB8_ALPHA8 : GL_RGBA8;
    // The GL reports 0 samples for a plain framebuffer; storing 1 gives plain images a single
    // value to compare in ensure_target.
    st.kept_samples = samples > 1 ? samples : 1;
    st.kept_usable = 1;
}

// Puts back what opengl_stereo_keep_eye stored and leaves GL_MODELVIEW as the matrix mode. The
// model-view matrix itself is not touched.
void opengl_stereo_resume_eye(int eye)
{
    if (eye < 0 || eye > 1)
        return;
    const kept_eye &e = st.eyes[eye];
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, (GLuint)e.draw_fbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, (GLuint)e.read_fbo);
    glViewport(e.viewport[0], e.viewport[1], e.viewport[2], e.viewport[3]);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(e.projection);
    glMatrixMode(GL_MODELVIEW);
}

void opengl_stereo_record_begin()
{
    // In the two-pass way this stays 0, and the primitives in opengl_render.cpp go directly to the
    // GL.
    st.recording = st.way != STEREO_TWO_PASS;
    st.eyes_mask = 3;
    st.vertices.clear(); // keeps the capacity: a frame like the last needs no allocation
    st.runs.clear();
    st.blend = 0;
}

void opengl_stereo_record_end()
{
    st.recording = 0;
    st.eyes_mask = 3;
    // The recorded drawing switches blending run by run. This value lets opengl_stereo_draw leave
    // GL_BLEND as the scene's last colour left it.
    st.blend_at_end = glIsEnabled(GL_BLEND);
}

int opengl_stereo_recording() { return st.recording; }

// Applies to the points kept from now on, bit 0 for the left eye and bit 1 for the right.
// Beginning and ending a recording both return it to 3.
void opengl_stereo_eyes(int mask) { st.eyes_mask = mask & 3; }

void opengl_stereo_color(float r, float g, float b, float a, int blend)
{
    st.colour[0] = r;
    st.colour[1] = g;
    st.colour[2] = b;
    st.colour[3] = a;
    st.blend = blend;
}

void opengl_stereo_polygon(const float (*points)[3], int count, int cull)
{
    if (count < 3)
        return; // as a polygon of fewer corners draws nothing
    stereo_run &run = run_for(GL_TRIANGLES, cull ? 1 : 0);
    // Cuts the polygon into a fan round its first corner, which suits convex polygons. Five
    // corners give the triangles 0-1-2, 0-2-3 and 0-3-4, nine points in all. The fan keeps the
    // polygon's winding, on which culling depends.
    for (int i = 1; i + 1 < count; i++) {
        keep_point(points[0]);
        keep_point(points[i]);
        keep_point(points[i + 1]);
        run.count += 3;
    }
}

void opengl_stereo_line(const float a[3], const float b[3])
{
    stereo_run &run = run_for(GL_LINES, 0);
    keep_point(a);
    keep_point(b);
    run.count += 2;
}

void opengl_stereo_point(const float p[3])
{
    stereo_run &run = run_for(GL_POINTS, 0);
    keep_point(p);
    run.count += 1;
}

int opengl_stereo_draw()
{
    // The straight way is tried first, as it saves the target and both copies. A return of -1
    // means that nothing was drawn; the recorded scene is still there.
    st.straight = st.way != STEREO_TWO_PASS && ensure_straight();
    if (st.way == STEREO_TWO_PASS || (!st.straight && !ensure_target()))
        return -1;
    GLint draw = 0, read = 0, program = 0, vao = 0, buffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer);
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    GLint viewport[4], scissor_box[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_SCISSOR_BOX, scissor_box);

    GLfloat modelview[16], transforms[32];
    // The matrix current at this call serves the whole recorded scene and both eyes. A change made
    // to it during the recording is not kept with the primitives.
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    for (int eye = 0; eye < 2; eye++)
        multiply(st.eyes[eye].projection, modelview, transforms + 16 * eye);

    glBindFramebuffer(GL_FRAMEBUFFER, st.straight ? st.straight_fbo : st.draw_fbo);
    glDisable(GL_SCISSOR_TEST);
    if (st.way == STEREO_LAYERED) {
        glViewport(0, 0, st.width, st.height);
        if (st.straight) {
            // An image larger than the eyes' views keeps what lies outside them.
            glScissor(0, 0, st.width, st.height);
            glEnable(GL_SCISSOR_TEST);
        }
    } else {
        glViewport(0, 0, 2 * st.width, st.height);
        // glViewport sets all viewports alike, so the two halves must be set after it. With eyes
        // 1000 wide, viewport 0 starts at x 0 and viewport 1 at x 1000. The scissor boxes are only
        // stored here; enabled before the clear, they would keep it from covering the whole width.
        glViewportIndexedf(0, 0.0f, 0.0f, (float)st.width, (float)st.height);
        glViewportIndexedf(1, (float)st.width, 0.0f, (float)st.width, (float)st.height);
        glScissorIndexed(0, 0, 0, st.width, st.height);
        glScissorIndexed(1, st.width, 0, st.width, st.height);
    }
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT); // every layer, the whole width
    if (st.straight)
        glDisable(GL_SCISSOR_TEST);
    if (st.way == STEREO_VIEWPORTS)
        glEnable(GL_SCISSOR_TEST); // a point or line at a view's edge stays in its eye

    // An empty scene skips the drawing but has been cleared above, so the eyes still become black.
    if (!st.vertices.empty()) {
        glUseProgram(st.program);
        glUniformMatrix4fv(st.transform_at, 2, GL_FALSE, transforms);
        glBindVertexArray(st.vao);
        glBindBuffer(GL_ARRAY_BUFFER, st.vbo);
        // Replaces the buffer's storage each time instead of writing into it, so the GL need not
        // wait for an earlier draw that still reads the old contents.
        glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(st.vertices.size() * sizeof(stereo_vertex)), st.vertices.data(),
                     GL_STREAM_DRAW);
        glDisable(GL_CULL_FACE);
        glFrontFace(opengl_flip_y() ? GL_CCW : GL_CW);
        glCullFace(GL_BACK);
        // -1 matches neither blend value, so the first run sets the blend state whatever it was.
        // Culling starts at 0 because it has just been switched off.
        int blend = -1, cull = 0;
        for (const stereo_run &run : st.runs) {
            if (run.cull != cull) {
                cull = run.cull;
                if (cull)
                    glEnable(GL_CULL_FACE);
                else
                    glDisable(GL_CULL_FACE);
            }
            if (run.blend != blend) {
                blend = run.blend;
                if (blend) {
                    glEnable(GL_BLEND);
                    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                } else {
                    glDisable(GL_BLEND);
                }
            }
            // Two instances, one for each eye. A run is drawn for both before the next begins, so
            // each eye gets the primitives in the scene's order, on which blending depends.
            glDrawArraysInstanced(run.mode, run.first, run.count, 2);
        }
        glDisable(GL_CULL_FACE);
        if (st.blend_at_end)
            glEnable(GL_BLEND);
        else
            glDisable(GL_BLEND);
        glUseProgram((GLuint)program);
        glBindVertexArray((GLuint)vao);
        glBindBuffer(GL_ARRAY_BUFFER, (GLuint)buffer);
    }

    if (scissor)
        glEnable(GL_SCISSOR_TEST);
    else
        glDisable(GL_SCISSOR_TEST);
    glScissor(scissor_box[0], scissor_box[1], scissor_box[2], scissor_box[3]); // every box back as one
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);            // every viewport back as one
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, (GLuint)draw);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, (GLuint)read);
    return 0;
}

// Writes into the draw framebuffer bound at the call, so the eye has to be resumed before it.
void opengl_stereo_copy(int eye)
{
    // Drawn straight into the eye's image: nothing to copy.
    if (eye < 0 || eye > 1 || st.straight || !st.texture)
        return;
    GLint read = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST), srgb = glIsEnabled(GL_FRAMEBUFFER_SRGB);
    // The scissor test would cut the blit to the caller's box.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_FRAMEBUFFER_SRGB); // display values copied whole
    glBindFramebuffer(GL_READ_FRAMEBUFFER, st.read_fbo[eye]);
    int x = st.way == STEREO_VIEWPORTS ? eye * st.width : 0;
    // Source and destination have the same size, which a copy between multisampled framebuffers
    // requires. In the viewport way with a width of 1000, eye 1 is read from x 1000 to 2000.
    glBlitFramebuffer(x, 0, x + st.width, st.height, 0, 0, st.width, st.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, (GLuint)read);
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
    if (srgb)
        glEnable(GL_FRAMEBUFFER_SRGB);
}

int opengl_stereo_straight() { return st.straight; }

long opengl_stereo_target_bytes()
{
    // Two eyes at 4 bytes for each sample: 1000 x 1000 at 4 samples gives 32,000,000. It is 0 when
    // drawing straight, as ensure_straight frees the target.
    return st.texture ? 2L * st.width * st.height * 4 * (st.samples > 1 ? st.samples : 1) : 0;
}
