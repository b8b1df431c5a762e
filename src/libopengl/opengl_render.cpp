// The renderer's OpenGL primitives with their blend and cull rules.
#include "opengl_render.h"

#include "opengl.h"

#include <GL/gl.h>

// Sends polygons, lines and points to OpenGL in immediate mode, negating z because the renderer's
// z runs forward while OpenGL looks along -z. Colour and blending set by opengl_render_color
// persist for the primitives that follow, whereas culling is switched on just around a polygon
// that asks for it. Whatever is drawn adds to one shared counter.
static long primitives;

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
        // Sets alpha to 1.0, whatever larger value was passed.
        glColor3d(r, g, b);
    }
}

static void polygon_vertices(const double *x, const double *y, const double *z, int count)
{
    for (int i = 0; i < count; i++)
        glVertex3d(x[i], y[i], -z[i]);
}

void opengl_render_polygon(const double *x, const double *y, const double *z, int count, int cull_face)
{
    // An empty polygon is neither drawn nor counted.
    if (count < 1)
        return;
    if (cull_face) {
        // The flipped eye projection mirrors the winding on screen.
        glEnable(GL_CULL_FACE);
        glFrontFace(opengl_flip_y() ? GL_CCW : GL_CW);
        glCullFace(GL_BACK);
    }
    glBegin(GL_POLYGON);
    polygon_vertices(x, y, z, count);
    glEnd();
    // Left on, culling would also hide back faces in opengl_render_polygon_and_line.
    if (cull_face)
        glDisable(GL_CULL_FACE);
    primitives++;
}

void opengl_render_polygon_and_line(const double *x, const double *y, const double *z, int count)
{
    if (count < 1)
        return;
    glBegin(GL_POLYGON);
    polygon_vertices(x, y, z, count);
    glEnd();
    glBegin(GL_LINE_LOOP);
    polygon_vertices(x, y, z, count);
    glEnd();
    // The fill and the outline count separately.
    primitives += 2;
}

void opengl_render_line(double x1, double y1, double z1, double x2, double y2, double z2, double size)
{
    if (size != 0.0)
        return;
    glBegin(GL_LINES);
    glVertex3f((float)x1, (float)y1, (float)-z1);
    glVertex3f((float)x2, (float)y2, (float)-z2);
    glEnd();
    primitives++;
}

void opengl_render_point(double x, double y, double z, double size)
{
    if (size != 0.0)
        return;
    glBegin(GL_POINTS);
    glVertex3f((float)x, (float)y, (float)-z);
    glEnd();
    primitives++;
}
