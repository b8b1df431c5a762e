// The primitives' recorder: linked into a test in place of the OpenGL ones.
#include "recorded_primitives.h"

#include "libopengl/opengl_render.h"

// Stands in for the OpenGL primitives by appending each call to one shared list and counting
// primitives beside it. The list and the counter are cleared by separate functions, so a test that
// needs both fresh must call both.
static long primitives;

std::vector<recorded_call> &recorded_calls()
{
    // Built on first use, so it is ready even for calls made during static initialisation.
    static std::vector<recorded_call> calls;
    return calls;
}

void clear_recorded_calls() { recorded_calls().clear(); }

// Copies the coordinates, so callers may reuse their arrays after the call.
static std::vector<recorded_point> points_of(const double *x, const double *y, const double *z, int count)
{
    std::vector<recorded_point> p;
    for (int i = 0; i < count; i++)
        p.push_back({x[i], y[i], z[i]});
    return p;
}

// A colour is recorded in order with the shapes but draws nothing, so the counter stays put.
void opengl_render_color(double r, double g, double b, double a)
{
    recorded_call c{REC_COLOR, {}};
    c.r = r, c.g = g, c.b = b, c.a = a;
    recorded_calls().push_back(c);
}

void opengl_render_polygon(const double *x, const double *y, const double *z, int count, int cull_face)
{
    recorded_call c{REC_POLYGON, points_of(x, y, z, count)};
    c.cull_face = cull_face;
    recorded_calls().push_back(c);
    primitives++;
}

void opengl_render_polygon_and_line(const double *x, const double *y, const double *z, int count)
{
    recorded_calls().push_back({REC_POLYGON_AND_LINE, points_of(x, y, z, count)});
    // One recorded call, but two primitives: the filled polygon and its outline.
    primitives += 2;
}

void opengl_render_line(double x1, double y1, double z1, double x2, double y2, double z2, double size)
{
    recorded_call c{REC_LINE, {{x1, y1, z1}, {x2, y2, z2}}};
    c.size = size;
    recorded_calls().push_back(c);
    primitives++;
}

void opengl_render_point(double x, double y, double z, double size)
{
    recorded_call c{REC_POINT, {{x, y, z}}};
    c.size = size;
    recorded_calls().push_back(c);
    primitives++;
}

long opengl_render_primitives() { return primitives; }
void reset_opengl_render_primitives() { primitives = 0; }
