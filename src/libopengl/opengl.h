// OpenGL presentation of the emulated picture and the two on-screen layers.
#pragma once

#include <cstdint>

// Defines the picture texture for an RGB picture of this size (640 x 400 in use).
// 0, or -12 after "Failed to allocate texture\n".
int init_opengl_image(int _image_width, int _image_height);
// Defines the texture of on-screen layer num (0: help pages, 1: information
// line) for RGBA pictures of this size. 0, or -12 for a bad slot or a failed
// allocation (all module buffers are then freed).
int init_opengl_osd(int num, int _osd_width, int _osd_height);
// Frees the module's buffers; the textures go with the context. Safe in any state.
void exit_opengl();

// Remembers the front-face orientation for the renderer and clears the colour
// buffer to opaque black.
void opengl_clear(int _flip_y);

// Uploads and draws the emulated picture on the virtual monitor: whole, or only
// its rows from halvek_at_line on (then row halvek_at_line is first copied over
// row halvek_at_line - 1 of rgb), scaled by halvek_size and optionally in a case.
void opengl_blit_image(uint8_t *rgb, int filter, int halvek_at_line, int render_halvek_only, double fov,
                       double monitor_distance, double halvek_size, int halvek_case);

// The upload opengl_blit_image makes, alone: done between opengl_eyes_begin and
// the first eye's drawing, the eyes' blits then upload nothing. A driver that draws
// in threads of its own (Mesa's software one) would otherwise hold the upload until
// the first eye's scene, queued before it, was drawn.
void opengl_upload_image(uint8_t *rgb, int halvek_at_line, int render_halvek_only);

// Uploads and draws on-screen layer num, blended by its alpha, over the area of
// the whole picture scaled by scale_x/scale_y and moved by offset_x/offset_y.
void opengl_blit_osd(int num, const uint8_t *rgba, int filter, int halvek_at_line, double fov,
                     double monitor_distance, double halvek_size, double scale_x, double scale_y, double offset_x,
                     double offset_y);

// Where opengl_blit_osd draws a layer with these arguments, in eye space:
// its left and right edges, bottom and top, and its distance ahead (z = -distance).
void opengl_osd_rect(int halvek_at_line, double fov, double monitor_distance, double halvek_size, double scale_x,
                     double scale_y, double offset_x, double offset_y, double *left, double *right, double *bottom,
                     double *top, double *distance);

// The last value given to opengl_clear (the polygon primitive picks its front face by it).
int opengl_flip_y();

// Edges of the square textures (0 before their init), for the tests.
int opengl_image_texture_size();
int opengl_osd_texture_size(int num);
