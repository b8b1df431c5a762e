// Opaque text panels in the headset's eye space and the comfort vignette.
#include "opengl_panel.h"
#include "opengl_uploads.h"

#include "libsdl/print.h"

#include <SDL_opengl.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

// Draws RGBA pictures as textured quads at a given direction and distance from the eye, and a
// black ring over the edges of the viewport. A slot needs init_opengl_panel before
// opengl_blit_panel will draw it; panel_size doubles as the mark of a usable slot, 0 meaning
// undefined. A blit uploads the picture into one corner of the slot's larger square texture and
// maps just that part onto the quad from opengl_panel_corners. The vignette and the roll need no
// slot and work through the matrix stacks alone.
static GLuint panel_name[PANEL_SLOTS];
static int panel_size[PANEL_SLOTS];

// Makes no OpenGL call, so it needs no current context.
void exit_opengl_panel()
{
    for (int i = 0; i < PANEL_SLOTS; i++) {
        panel_name[i] = 0;
        panel_size[i] = 0;
    }
}

int init_opengl_panel(int num, int max_width, int max_height)
{
    if (num < 0 || num >= PANEL_SLOTS || max_width <= 0 || max_height <= 0) {
        print_error("panel slot %d of %d x %d out of range\n", num, max_width, max_height);
        return -12;
    }
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    int edge = 1;
    // The edge ends up strictly greater than both sides: 640 x 400 gives 1024, and so does 512 x
    // 100. At least one zero texel therefore remains beyond the picture on the right and below.
    // Testing the limit inside the loop also stops the doubling long before int overflows.
    while (edge <= max_width || edge <= max_height) {
        edge *= 2;
        if (edge > max_size) {
            print_error("Failed to allocate texture\n");
            return -12;
        }
    }
    // Defined once, zero-filled, so that every later upload only replaces texels.
    uint8_t *zero = (uint8_t *)calloc((size_t)edge * edge, 4);
    if (!zero) {
        print_error("Failed to allocate texture\n");
        return -12;
    }
    // Drains errors left by earlier calls, so that the check after glTexImage2D sees only its own.
    while (glGetError() != GL_NO_ERROR) {
    }
    // A second init of the slot redefines the texture under its old name instead of leaking it.
    if (!panel_name[num])
        glGenTextures(1, &panel_name[num]);
    glBindTexture(GL_TEXTURE_2D, panel_name[num]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, edge, edge, 0, GL_RGBA, GL_UNSIGNED_BYTE, zero);
    // glTexImage2D has copied the pixels by the time it returns.
    free(zero);
    if (glGetError() == GL_OUT_OF_MEMORY) {
        print_error("Failed to allocate texture\n");
        return -12;
    }
    // Set last: a slot whose first allocation failed keeps size 0, and the blit skips it.
    panel_size[num] = edge;
    return 0;
}

// A point of the panel's plane, u to its right and v up from its centre, in eye space.
static void panel_point(const panel_place *p, double u, double v, double out[3])
{
    // Rotates the point (u, v, -distance). The centre at zero angles is (0, 0, -distance); a yaw
    // of 90 degrees takes it to (-distance, 0, 0), which is to the left.
    double cp = cos(p->pitch), sp = sin(p->pitch);
    double cy = cos(p->yaw), sy = sin(p->yaw);
    // Pitched about x, then turned about y; the plane faces the origin.
    double x = u, y = v * cp + p->distance * sp, z = v * sp - p->distance * cp;
    out[0] = x * cy + z * sy;
    out[1] = y;
    out[2] = -x * sy + z * cy;
}

void opengl_panel_corners(const panel_place *place, double corners[4][3])
{
    double w = place->width / 2.0, h = place->height / 2.0;
    // opengl_blit_panel pairs its texture coordinates with this corner order, so the two have to
    // change together.
    panel_point(place, -w, -h, corners[0]);
    panel_point(place, w, -h, corners[1]);
    panel_point(place, w, h, corners[2]);
    panel_point(place, -w, h, corners[3]);
}

void opengl_blit_panel(int num, const uint8_t *rgba, int width, int height, int filter, const panel_place *place)
{
    if (num < 0 || num >= PANEL_SLOTS || !panel_size[num] || !rgba || width <= 0 || height <= 0 ||
        width > panel_size[num] || height > panel_size[num])
        return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (place->backing > 0.0) {
        panel_place back = *place;
        back.width += 2.0 * place->margin;
        back.height += 2.0 * place->margin;
        double c[4][3];
        opengl_panel_corners(&back, c);
        glColor4d(0.0, 0.0, 0.06, place->backing);
        glBegin(GL_QUADS);
        for (auto &v : c)
            glVertex3dv(v);
        glEnd();
    }
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, panel_name[num]);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    GLint f = filter ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (opengl_upload_due(UPLOAD_PANEL + num, rgba, width * 65536 + height))
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    double s = (double)width / panel_size[num], t = (double)height / panel_size[num];
    double c[4][3];
    opengl_panel_corners(place, c);
    glBegin(GL_QUADS);
    glTexCoord2d(0.0, t);
    glVertex3dv(c[0]);
    glTexCoord2d(s, t);
    glVertex3dv(c[1]);
    glTexCoord2d(s, 0.0);
    glVertex3dv(c[2]);
    glTexCoord2d(0.0, 0.0);
    glVertex3dv(c[3]);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}

// In the viewport's own coordinates (-1..1 both ways, so the half-diagonal is sqrt 2):
// the clear disc shrinks from the corners to VIGNETTE_INNER at full amount, and the
// dark comes in over a soft ramp of VIGNETTE_RAMP (a fifth of the half-diagonal).
// At full amount the darkened share of the view is 1 - pi 0.74^2 / 4 = 57 %.
static const double VIGNETTE_INNER = 0.74;
static const double VIGNETTE_RAMP = 0.30;
static const double HALF_DIAGONAL = 1.4142135623730951;

double opengl_vignette_radius(double amount)
{
    if (!(amount > 0.0))
        return 2.0;
    if (amount > 1.0)
        amount = 1.0;
    return (HALF_DIAGONAL - amount * (HALF_DIAGONAL - VIGNETTE_INNER)) / HALF_DIAGONAL;
}

double opengl_vignette(double amount)
{
    double inner = opengl_vignette_radius(amount);
    if (inner >= 1.0)
        return inner;
    // Drawn in the viewport's own coordinates, whatever the eye's projection: it
    // belongs to the eye, not to the world.
    const int steps = 64;
    const double r0 = inner * HALF_DIAGONAL, r1 = r0 + VIGNETTE_RAMP, r2 = 1.5 * HALF_DIAGONAL;
    GLint shade = GL_SMOOTH;
    glGetIntegerv(GL_SHADE_MODEL, &shade);
    glShadeModel(GL_SMOOTH); // the picture's flat shading would cancel the ramp
    // Drawn over the scene without its depth: the eye's depth stays the scene's.
    glPushAttrib(GL_DEPTH_BUFFER_BIT);
    glDepthMask(GL_FALSE);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The ramp in a few rings, each eased (smoothstep), so that its edges do not show.
    const int rings = 6;
    for (int k = 0; k < rings; k++) {
        double f0 = (double)k / rings, f1 = (double)(k + 1) / rings;
        double a0 = f0 * f0 * (3 - 2 * f0), a1 = f1 * f1 * (3 - 2 * f1);
        double ra = r0 + f0 * VIGNETTE_RAMP, rb = r0 + f1 * VIGNETTE_RAMP;
        glBegin(GL_QUAD_STRIP);
        for (int i = 0; i <= steps; i++) {
            double a = 2.0 * 3.141592653589793 * i / steps, c = cos(a), s = sin(a);
            glColor4d(0.0, 0.0, 0.0, a0);
            glVertex2d(ra * c, ra * s);
            glColor4d(0.0, 0.0, 0.0, a1);
            glVertex2d(rb * c, rb * s);
        }
        glEnd();
    }
    glColor4d(0.0, 0.0, 0.0, 1.0);
    glBegin(GL_QUAD_STRIP);
    for (int i = 0; i <= steps; i++) {
        double a = 2.0 * 3.141592653589793 * i / steps, c = cos(a), s = sin(a);
        glVertex2d(r1 * c, r1 * s);
        glVertex2d(r2 * c, r2 * s);
    }
    glEnd();
    glDisable(GL_BLEND);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
    glShadeModel((GLenum)shade);
    return inner;
}

// Replaces the model-view matrix rather than adding to it, so repeated calls do not accumulate.
// The roll is converted to degrees for glRotated: pi / 2 becomes 90.
void opengl_roll_view(double roll)
{
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (roll != 0.0)
        glRotated(roll * 180.0 / 3.141592653589793, 0.0, 0.0, 1.0);
}
