// The renderer's OpenGL primitives with their blend and cull rules.
#include "opengl_render.h"

#include "opengl.h"
#include "opengl_stereo.h"

#include <GL/gl.h>

// Sends polygons, lines and points to OpenGL and counts them here. The drawing calls negate z and
// then take one of two paths: while opengl_stereo_recording() is non-zero the points go as floats
// to the stereo recorder, otherwise straight to the GL between glBegin and glEnd. The counter is
// raised before the paths part, so both give the same count for the same scene.
static long primitives;
// The most corners a polygon has (the sky's discs have 128).
enum { POLYGON_POINTS_KEPT = 256 };

long opengl_render_primitives() { return primitives; }
void reset_opengl_render_primitives() { primitives = 0; }

void opengl_render_color(double r, double g, double b, double a)
{
    if (a < 1.0) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4d(r, g, b, a);
    } else {
        glDisable(GL_BLEND);
        glColor3d(r, g, b);
    }
    // The GL's own blend state is set above even while recording, because opengl_stereo_record_end
    // reads it back as the state the scene ends in. The recorder gets alpha cut to 1 at most.
    if (opengl_stereo_recording())
        opengl_stereo_color((float)r, (float)g, (float)b, a < 1.0 ? (float)a : 1.0f, a < 1.0);
}

// The points as they go to the GL (z negated), for the one-pass drawing.
static void keep_polygon(const double *x, const double *y, const double *z, int count, int cull)
{
    float points[POLYGON_POINTS_KEPT][3];
    // Guards the stack array: corners past the 256th are dropped, and the polygon closes from the
    // last kept corner to the first.
    if (count > POLYGON_POINTS_KEPT)
        count = POLYGON_POINTS_KEPT;
    for (int i = 0; i < count; i++) {
        points[i][0] = (float)x[i];
        points[i][1] = (float)y[i];
        points[i][2] = (float)-z[i];
    }
    opengl_stereo_polygon(points, count, cull);
}

// A line loop as its segments, the last back to the first.
static void keep_loop(const double *x, const double *y, const double *z, int count)
{
    if (count < 2)
        return;
    for (int i = 0; i < count; i++) {
        // With 4 points the segments are 0-1, 1-2, 2-3 and 3-0. With 2 points the same segment is
        // kept twice, once in each direction.
        int j = (i + 1) % count;
        const float a[3] = {(float)x[i], (float)y[i], (float)-z[i]};
        const float b[3] = {(float)x[j], (float)y[j], (float)-z[j]};
        opengl_stereo_line(a, b);
    }
}

static void polygon_vertices(const double *x, const double *y, const double *z, int count)
{
    for (int i = 0; i < count; i++)
        glVertex3d(x[i], y[i], -z[i]);
}

void opengl_render_polygon(const double *x, const double *y, const double *z, int count, int cull_face)
{
    if (count < 1)
        return;
    primitives++;
    if (opengl_stereo_recording()) {
        keep_polygon(x, y, z, count, cull_face);
        return;
    }
    if (cull_face) {
        // The flipped eye projection mirrors the winding on screen.
        glEnable(GL_CULL_FACE);
        glFrontFace(opengl_flip_y() ? GL_CCW : GL_CW);
        glCullFace(GL_BACK);
    }
    glBegin(GL_POLYGON);
    polygon_vertices(x, y, z, count);
    glEnd();
    // Culling is off again after the polygon, as opengl_render_polygon_and_line relies on it
    // without switching it off itself.
    if (cull_face)
        glDisable(GL_CULL_FACE);
}

void opengl_render_polygon_and_line(const double *x, const double *y, const double *z, int count)
{
    if (count < 1)
        return;
    // The fill and the outline count as one primitive each.
    primitives += 2;
    if (opengl_stereo_recording()) {
        keep_polygon(x, y, z, count, 0);
        keep_loop(x, y, z, count);
        return;
    }
    glBegin(GL_POLYGON);
    polygon_vertices(x, y, z, count);
    glEnd();
    glBegin(GL_LINE_LOOP);
    polygon_vertices(x, y, z, count);
    glEnd();
}

void opengl_render_line(double x1, double y1, double z1, double x2, double y2, double z2, double size)
{
    if (size != 0.0)
        return;
    primitives++;
    if (opengl_stereo_recording()) {
        const float a[3] = {(float)x1, (float)y1, (float)-z1};
        const float b[3] = {(float)x2, (float)y2, (float)-z2};
        opengl_stereo_line(a, b);
        return;
    }
    glBegin(GL_LINES);
    glVertex3f((float)x1, (float)y1, (float)-z1);
    glVertex3f((float)x2, (float)y2, (float)-z2);
    glEnd();
}

void opengl_render_point(double x, double y, double z, double size)
{
    if (size != 0.0)
        return;
    primitives++;
    if (opengl_stereo_recording()) {
        const float p[3] = {(float)x, (float)y, (float)-z};
        opengl_stereo_point(p);
        return;
    }
    glBegin(GL_POINTS);
    glVertex3f((float)x, (float)y, (float)-z);
    glEnd();
}
