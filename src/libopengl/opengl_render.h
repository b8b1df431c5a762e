// The renderer's OpenGL primitives: colour, polygons, lines and points in the
// renderer's frame (x right, y up, z forward; z is negated on output).
#pragma once

// Colour of the following primitives. Below alpha 1.0 blending (source alpha,
// one minus source alpha) is switched on and stays on; 1.0 or more switches it off.
void opengl_render_color(double r, double g, double b, double a);
// One filled polygon through count points; with cull_face its back face is culled
// (front clockwise, counter-clockwise while the picture is drawn flipped).
void opengl_render_polygon(const double *x, const double *y, const double *z, int count, int cull_face);
// The same polygon, never culled, followed by its outline, so that polygons
// thinner than a pixel still show.
void opengl_render_polygon_and_line(const double *x, const double *y, const double *z, int count);
// One line segment; only size 0 draws.
void opengl_render_line(double x1, double y1, double z1, double x2, double y2, double z2, double size);
// One point; only size 0 draws.
void opengl_render_point(double x, double y, double z, double size);

// Primitives sent to OpenGL since the last reset (for the benchmark and tests).
long opengl_render_primitives();
void reset_opengl_render_primitives();
