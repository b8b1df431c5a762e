// OpenGL presentation of the emulated picture and the on-screen layers.
#include "opengl.h"
#include "opengl_uploads.h"

#include "libsdl/print.h"

#include <SDL_opengl.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

// The help pages, the information line and the timing overlay.
enum { OSD_SLOTS = 3 };

// Heap stores owned by this module: define_texture allocates them zero-filled as a texture's first
// contents and exit_opengl frees them. The pictures shown later are uploaded from the caller's own
// pointers.
static uint8_t *image_rgb;
static uint8_t *osd_rgba[OSD_SLOTS];
// 0 means no texture made yet; define_texture generates a name only then, so a second init of the
// same slot redefines the texture under its old name.
static GLuint image_name;
static GLuint osd_name[OSD_SLOTS];
// Size in pixels of the picture inside its larger square texture; 0 makes the blits return at
// once.
static int image_width, image_height;
static int osd_width[OSD_SLOTS], osd_height[OSD_SLOTS];
static int texture_size;
static int osd_size[OSD_SLOTS];
static int flip_y;

int opengl_flip_y() { return flip_y; }
int opengl_image_texture_size() { return texture_size; }
int opengl_osd_texture_size(int num) { return num >= 0 && num < OSD_SLOTS ? osd_size[num] : 0; }

// Free(nullptr) does nothing and each pointer is cleared after its free, so repeated calls are
// harmless. The texture names are only forgotten, and the next init generates new ones. flip_y
// keeps its value.
void exit_opengl()
{
    free(image_rgb);
    image_rgb = nullptr;
    for (int i = 0; i < OSD_SLOTS; i++) {
        free(osd_rgba[i]);
        osd_rgba[i] = nullptr;
        osd_name[i] = 0;
        osd_width[i] = osd_height[i] = osd_size[i] = 0;
    }
    image_name = 0;
    image_width = image_height = texture_size = 0;
}

// The smallest power of two above both sizes (1 for an empty picture); 0 when
// that is beyond what the GL can hold.
static int texture_edge(int width, int height)
{
    // Starts at 0 so that a query that writes nothing makes any non-empty size fail instead of
    // comparing with garbage.
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    long edge = 1;
    if (width > 0 || height > 0) {
        // The edge must exceed both sizes, not just equal them: 640 x 400 doubles up to 1024, and
        // a width of 512 also gives 1024.
        while (edge <= width || edge <= height) {
            edge *= 2;
            if (edge > max_size)
                return 0;
        }
    }
    return (int)edge;
}

// Allocates the zero-filled store and defines the texture from it; the texture
// name is made on first use of the slot.
static int define_texture(uint8_t **store, GLuint *name, int edge, int bytes, GLenum format)
{
    // A store from an earlier init of this slot is released first. An edge of 0 from texture_edge
    // leaves a null store and so takes the same failure path as a failed calloc.
    free(*store);
    *store = edge ? (uint8_t *)calloc((size_t)edge * edge, bytes) : nullptr;
    if (!*store) {
        print_error("Failed to allocate texture\n");
        // Drops every slot and the picture, not just the texture being defined, so no
        // half-initialised state is left to draw from.
        exit_opengl();
        return -12;
    }
    // Empties the queue of older GL errors, so that the check after glTexImage2D sees only errors
    // raised from here on.
    while (glGetError() != GL_NO_ERROR) {
    }
    // Rows are tightly packed; the default alignment of 4 would expect padding after RGB rows
    // whose byte length is not a multiple of 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (!*name)
        glGenTextures(1, name);
    glBindTexture(GL_TEXTURE_2D, *name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, edge, edge, 0, format, GL_UNSIGNED_BYTE, *store);
    if (glGetError() == GL_OUT_OF_MEMORY) {
        print_error("Failed to allocate texture\n");
        exit_opengl();
        return -12;
    }
    return 0;
}

int init_opengl_image(int _image_width, int _image_height)
{
    // Set before define_texture, whose failure path zeroes them again through exit_opengl; after a
    // failed init the blits therefore draw nothing.
    image_width = _image_width;
    image_height = _image_height;
    texture_size = texture_edge(image_width, image_height);
    glShadeModel(GL_FLAT);
    return define_texture(&image_rgb, &image_name, texture_size, 3, GL_RGB);
}

int init_opengl_osd(int num, int _osd_width, int _osd_height)
{
    // A bad slot number also tears down the picture and the other layers.
    if (num < 0 || num >= OSD_SLOTS) {
        print_error("given OSD number out of range");
        exit_opengl();
        return -12;
    }
    osd_width[num] = _osd_width;
    osd_height[num] = _osd_height;
    osd_size[num] = texture_edge(_osd_width, _osd_height);
    return define_texture(&osd_rgba[num], &osd_name[num], osd_size[num], 4, GL_RGBA);
}

void opengl_clear(int _flip_y)
{
    flip_y = _flip_y;
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

// The fov is the full angle in degrees, so dividing by 360 gives the half angle in radians: at 90
// degrees the tangent is 1 and the slope equals monitor_distance.
static const double pi = 3.141592653589793;

// Half-width of the field of view at the monitor's distance.
static double fov_slope(double fov, double monitor_distance) { return monitor_distance * tan(fov * pi / 360.0); }

// Top and bottom of the picture in units of the slope: the eye axis meets the
// middle of the 3-D view area above the panel.
static void picture_extent(int halvek_at_line, double halvek_size, double *top, double *bottom)
{
    // With a 640 x 400 picture, the panel at row 300 and halvek_size 1, p is 300, top 0.469 and
    // bottom -0.781. Size 0.5 gives p = 350, which moves the picture up but keeps its height at 2
    // * 400 / 640 = 1.25.
    double p = image_height - halvek_size * (image_height - halvek_at_line);
    *top = p / image_width;
    *bottom = -(2.0 * image_height - p) / image_width;
}

static void bind_picture_texture(GLuint name, int filter)
{
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, name);
    // GL_REPLACE ignores the current colour, so a grey left behind by the panel's case cannot tint
    // the texture.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    GLint f = filter ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
    // The minifying filter has to be set: its GL default needs mipmaps, which these textures do
    // not have.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f);
}

// The picture's texture (bound) given its rows: all, or those from the panel's on
// (the row above the panel first made a copy of its first row, so that linear
// filtering at the panel's top edge does not blend in the 3-D view); once a frame
// for both eyes.
static void upload_image(uint8_t *rgb, int halvek_at_line, int render_halvek_only)
{
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    size_t row_bytes = (size_t)image_width * 3;
    // Mode and row are packed into one number, distinct while the row stays within 0 to 4095: row
    // 300 gives 300 for the whole picture and 4396 for the panel alone.
    int upload = opengl_upload_due(UPLOAD_IMAGE, rgb, render_halvek_only * 4096 + halvek_at_line);
    if (!render_halvek_only) {
        if (upload)
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image_width, image_height, GL_RGB, GL_UNSIGNED_BYTE, rgb);
        return;
    }
    // Clamped so that at least one row is uploaded: row 300 starts at 299, row 0 at 0, and a row
    // past the end at the last one.
    int first = halvek_at_line - 1;
    if (first < 0)
        first = 0;
    if (first >= image_height)
        first = image_height - 1;
    // Changes the caller's buffer, and must come before the upload, which includes the changed
    // row. Skipped where there is no row above the panel or no panel row to read.
    if (halvek_at_line >= 1 && halvek_at_line < image_height)
        memcpy(rgb + first * row_bytes, rgb + halvek_at_line * row_bytes, row_bytes);
    // Texture offset and source pointer advance together, so each row lands where a full upload
    // puts it and the texture coordinates suit both modes.
    if (upload)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first, image_width, image_height - first, GL_RGB, GL_UNSIGNED_BYTE,
                        rgb + first * row_bytes);
}

void opengl_upload_image(uint8_t *rgb, int halvek_at_line, int render_halvek_only)
{
    if (!image_width || !image_height)
        return;
    // The caller's texture binding is put back afterwards.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, image_name);
    upload_image(rgb, halvek_at_line, render_halvek_only);
    glBindTexture(GL_TEXTURE_2D, (GLuint)bound);
}

void opengl_blit_image(uint8_t *rgb, int filter, int halvek_at_line, int render_halvek_only, double fov,
                       double monitor_distance, double halvek_size, int halvek_case)
{
    if (!image_width || !image_height)
        return;
    double slope = fov_slope(fov, monitor_distance);
    double t, b;
    picture_extent(halvek_at_line, halvek_size, &t, &b);

    if (halvek_case) {
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CW);
        glCullFace(GL_BACK);
    }
    bind_picture_texture(image_name, filter);
    upload_image(rgb, halvek_at_line, render_halvek_only);
    int top_row = render_halvek_only ? halvek_at_line : 0;
    // For the panel alone the top edge is -t: in the example of picture_extent, from -0.469 down
    // to -0.781 is 0.3125, which is 100 rows at 2 / 640 each. At halvek_size 0.5 height and width
    // both halve, so the proportions hold.
    double top = render_halvek_only ? -t * slope : t * slope;

    // A double, so that the divisions below keep their fraction: 640 / 1024 = 0.625. Row 0 of the
    // picture is at texture coordinate 0, hence the bottom vertices take image_height.
    double ts = texture_size;
    double left = -halvek_size * slope, right = halvek_size * slope;
    double bottom = b * slope, z = -monitor_distance;
    glBegin(GL_QUADS);
    glTexCoord2d(0.0, image_height / ts);
    glVertex3d(left, bottom, z);
    glTexCoord2d(image_width / ts, image_height / ts);
    glVertex3d(right, bottom, z);
    glTexCoord2d(image_width / ts, top_row / ts);
    glVertex3d(right, top, z);
    glTexCoord2d(0.0, top_row / ts);
    glVertex3d(left, top, z);
    glEnd();
    // Texturing must be off before the case is drawn, or GL_REPLACE would override its greys.
    glDisable(GL_TEXTURE_2D);

    if (halvek_case) {
        // The panel's case: back wall, top, bottom and sides, in shades of grey.
        double f = z, k = z - halvek_size * slope / 3.0;
        // The case reaches from the picture's plane f back to k, a third of the panel's half-width
        // further away.
        double l = left, r = right, tp = top, bt = bottom;
        glBegin(GL_QUADS);
        glColor4d(0.3, 0.3, 0.3, 1.0);
        glVertex3d(l, tp, k);
        glVertex3d(r, tp, k);
        glVertex3d(r, bt, k);
        glVertex3d(l, bt, k);
        glColor4d(0.2, 0.2, 0.2, 1.0);
        glVertex3d(l, tp, f);
        glVertex3d(r, tp, f);
        glVertex3d(r, tp, k);
        glVertex3d(l, tp, k);
        glColor4d(0.05, 0.05, 0.05, 1.0);
        glVertex3d(l, bt, k);
        glVertex3d(r, bt, k);
        glVertex3d(r, bt, f);
        glVertex3d(l, bt, f);
        glColor4d(0.1, 0.1, 0.1, 1.0);
        glVertex3d(l, bt, k);
        glVertex3d(l, bt, f);
        glVertex3d(l, tp, f);
        glVertex3d(l, tp, k);
        glVertex3d(r, tp, k);
        glVertex3d(r, tp, f);
        glVertex3d(r, bt, f);
        glVertex3d(r, bt, k);
        glEnd();
        glDisable(GL_CULL_FACE);
    }
}

void opengl_osd_rect(int halvek_at_line, double fov, double monitor_distance, double halvek_size, double scale_x,
                     double scale_y, double offset_x, double offset_y, double *left, double *right, double *bottom,
                     double *top, double *distance)
{
    double slope = fov_slope(fov, monitor_distance);
    double t, b;
    picture_extent(halvek_at_line, halvek_size, &t, &b);
    // The middle and the half-height, r being negative because b lies below t; a positive offset_y
    // thus moves the layer down. Scale 1 with offset 0 covers the whole picture, scale_y 0.5 with
    // offset_y 0.5 its lower half. opengl_blit_osd repeats these formulas, so the two must change
    // together.
    double c = (t + b) / 2.0, r = (b - t) / 2.0;
    *left = (offset_x - scale_x) * slope;
    *right = (offset_x + scale_x) * slope;
    *top = (c + r * (offset_y - scale_y)) * slope;
    *bottom = (c + r * (offset_y + scale_y)) * slope;
    *distance = monitor_distance;
}

void opengl_blit_osd(int num, const uint8_t *rgba, int filter, int halvek_at_line, double fov,
                     double monitor_distance, double halvek_size, double scale_x, double scale_y, double offset_x,
                     double offset_y)
{
    // An undefined slot has size 0 and must stop here, before the divisions by osd_size and
    // image_width.
    if (num < 0 || num >= OSD_SLOTS || !osd_size[num] || !image_width)
        return;
    double slope = fov_slope(fov, monitor_distance);
    double t, b;
    picture_extent(halvek_at_line, halvek_size, &t, &b);
    double tex_right = (double)osd_width[num] / osd_size[num];
    double tex_bottom = (double)osd_height[num] / osd_size[num];
    double c = (t + b) / 2.0, r = (b - t) / 2.0;
    double left = (offset_x - scale_x) * slope;
    double right = (offset_x + scale_x) * slope;
    double top = (c + r * (offset_y - scale_y)) * slope;
    double bottom = (c + r * (offset_y + scale_y)) * slope;
    double z = -monitor_distance;

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    bind_picture_texture(osd_name[num], filter);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The upload goes to the bound texture, so it has to follow bind_picture_texture; each layer
    // asks under its own number.
    if (opengl_upload_due(UPLOAD_OSD + num, rgba, 0))
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, osd_width[num], osd_height[num], GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glBegin(GL_QUADS);
    glTexCoord2d(0.0, tex_bottom);
    glVertex3d(left, bottom, z);
    glTexCoord2d(tex_right, tex_bottom);
    glVertex3d(right, bottom, z);
    glTexCoord2d(tex_right, 0.0);
    glVertex3d(right, top, z);
    glTexCoord2d(0.0, 0.0);
    glVertex3d(left, top, z);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    // Blending is switched off again so that later drawing is opaque unless it asks otherwise.
    glDisable(GL_BLEND);
}
