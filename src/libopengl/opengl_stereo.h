// Both eyes' scene in one pass: the renderer's primitives kept in a vertex array
// and drawn once, as two instances, into a two-layer target (or two viewports of
// one target); each eye then copies its half and has the rest drawn over it.
// Where the eyes' images are themselves layers 0 and 1 of one texture, the layers
// way draws straight into them: no target, no copies.
#pragma once

// How the eyes are drawn. ONE_PASS takes the best way the GL offers (layers,
// then viewports); every one-pass way falls back to two passes where the GL has
// no such drawing from the vertex shader.
enum opengl_stereo_way { STEREO_TWO_PASS = 0, STEREO_ONE_PASS = 1, STEREO_LAYERED = 2, STEREO_VIEWPORTS = 3 };

// Chooses the way from the wish and what the GL of the current context offers,
// logs the choice in one line and returns the way in force (TWO_PASS, LAYERED or
// VIEWPORTS). May be called again to choose anew. Needs the context and GLEW.
int init_opengl_stereo(int wish);
// Frees the target, program and buffers; safe in any state.
void exit_opengl_stereo();
// The way in force (STEREO_TWO_PASS before the init).
int opengl_stereo_way();

// The eye just begun by the headset layer: its framebuffer, viewport and
// projection kept, so that opengl_stereo_resume_eye can go back to it after the
// other eye was begun. Eye 0's target decides the one-pass target's size, samples
// and format.
void opengl_stereo_keep_eye(int eye);
// Told before the eyes are kept: 1 when the eyes' framebuffers draw into layers 0
// (left) and 1 (right) of one array texture, which the layers way then draws
// straight into; 0 (the default): each eye's image is its own.
void opengl_stereo_eyes_are_layers(int layers);
void opengl_stereo_resume_eye(int eye);

// Between these the renderer's primitives are kept for both eyes instead of drawn
// (the colour and blend state is still set as the primitives go).
void opengl_stereo_record_begin();
void opengl_stereo_record_end();
int opengl_stereo_recording();
// The primitives kept from here on show in these eyes only (bit 0 left, bit 1
// right, 3 both: the default at every record_begin).
void opengl_stereo_eyes(int mask);
// One primitive kept: GL_TRIANGLES, GL_LINES or GL_POINTS with its points
// (x, y, z as they go to the GL), in the current colour; cull: its back face is
// not drawn. Polygons arrive as fans, line loops as segments.
void opengl_stereo_polygon(const float (*points)[3], int count, int cull);
void opengl_stereo_line(const float a[3], const float b[3]);
void opengl_stereo_point(const float p[3]);
void opengl_stereo_color(float r, float g, float b, float a, int blend);

// Draws what was kept into the one-pass target (or straight into the eyes'
// layers) with both kept eyes' projections and the current model-view: 0, or -1
// when there is no one-pass way or target.
int opengl_stereo_draw();
// Copies the eye's scene from the target into the draw framebuffer (the eye
// resumed), in place of clearing it and drawing the scene; nothing where the
// scene was drawn straight into the eye's layer.
void opengl_stereo_copy(int eye);
// 1 when the last opengl_stereo_draw drew straight into the eyes' layers.
int opengl_stereo_straight();

// Bytes the one-pass target holds (0 without one), for the memory figures.
long opengl_stereo_target_bytes();
