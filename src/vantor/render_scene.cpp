// Scene drawing: each render item turned into the viewer's frame and drawn with
// the OpenGL primitives, in the game's own order (no depth test).
#include "render.h"

#include "libopengl/opengl_render.h"
#include "libopengl/opengl_stereo.h"
#include "libsdl/print.h"

#include <cmath>

enum {
    VERTEX_NUMBER_MAX = 256, // named in the lookup messages
    ROAD_FAR_VERTEX = 0xF0,  // road corners from here on are the game's far points
};

static const double SKY_CUBE = 1000.0;
static const double GROUND_DEPTH = -1000.0;
static const double FIX_SCALE_OBJECT = 0.0625;
static const double FIX_SCALE_TAG_LINE = 0.5;
static const uint16_t SIGHTS_COLOR = 0x777;

// One item's points (polygons need 16 at most, the sky's discs 128).
static double work_x[POLYGON_CORNERS_MAX], work_y[POLYGON_CORNERS_MAX], work_z[POLYGON_CORNERS_MAX];

void rotate_coordinate(double roll, double pitch, double yaw, double *x, double *y, double *z)
{
    if (yaw != 0.0) {
        double c = cos(yaw), s = sin(yaw);
        double nx = *x * c + *z * s;
        double nz = *z * c - *x * s;
        *x = nx;
        *z = nz;
    }
    if (pitch != 0.0) {
        double c = cos(pitch), s = sin(pitch);
        double ny = *y * c - *z * s;
        double nz = *z * c + *y * s;
        *y = ny;
        *z = nz;
    }
    if (roll != 0.0) {
        double c = cos(roll), s = sin(roll);
        double nx = *x * c - *y * s;
        double ny = *y * c + *x * s;
        *x = nx;
        *y = ny;
    }
}

static void view_rotation(double *x, double *y, double *z)
{
    const interpolation &ip = interpolation_state;
    rotate_coordinate(ip.orientation_roll, ip.orientation_pitch, ip.orientation_yaw, x, y, z);
}

// World to the viewer: minus the newest position and, unless fixed, minus the
// part of the motion still to be covered.
static void relative_to_viewer(double wx, double wy, double wz, double *x, double *y, double *z, int fix)
{
    *x = wx - motion_new.position_east;
    *y = wy - motion_new.position_height;
    *z = wz - motion_new.position_north;
    if (!fix) {
        *x -= interpolation_state.offset_east;
        *y -= interpolation_state.offset_height;
        *z -= interpolation_state.offset_north;
    }
}

int use_coord(int vertex, double *x, double *y, double *z, int fix)
{
    if (vertex % 4 != 0) {
        _print_info("Vertex %d is not a multiple of four!\n", vertex);
        return -1;
    }
    render_item *table;
    int number = vertex;
    if (vertex < 0 || vertex > 767) {
        _print_info("Vertex %d exceeds maximum vertex number %d!\n", vertex, VERTEX_NUMBER_MAX);
        return -1;
    } else if (vertex < 256) {
        table = render_item_vertices_0;
    } else if (vertex < 512) {
        table = render_item_vertices_1;
        number -= 256;
    } else {
        table = render_item_vertices_2;
        number -= 512;
    }
    if (!table) {
        _print_info("Vertices item for vertex %d not yet set!\n", vertex);
        return -1;
    }
    const render_item_vertices &v = table->u.vertices;
    int slot = number / 4;
    relative_to_viewer(v.x[slot], v.y[slot], v.z[slot], x, y, z, fix);
    return 0;
}

int use_interior_coord(int vertex, int level, double *x, double *y, double *z)
{
    if (vertex % 4 != 0) {
        _print_info("Vertex is not a multiple of four!\n");
        return -1;
    }
    if (vertex < 0 || vertex > 1023) {
        _print_info("Vertex %d exceeds maximum vertex number %d!\n", vertex, VERTEX_NUMBER_MAX);
        return -1;
    }
    if (level < 1 || level > 4) {
        _print_info("Level %d is out of range (1..4)!\n", level);
        return -1;
    }
    if (!render_item_vertices_interior) {
        _print_info("Vertices item for interior verticies not yet set!\n");
        return -1;
    }
    const struct render_item_vertices_interior &v = render_item_vertices_interior->u.vertices_interior;
    int slot = vertex / 4;
    relative_to_viewer(v.x[slot], v.y[level - 1], v.z[slot], x, y, z, 0);
    return 0;
}

static void set_color(double r, double g, double b) { opengl_render_color(r, g, b, debug_opacity); }

static void draw_sky(const render_item_color &c)
{
    static const double corner_a[4] = {-SKY_CUBE, -SKY_CUBE, SKY_CUBE, SKY_CUBE};
    static const double corner_b[4] = {SKY_CUBE, -SKY_CUBE, -SKY_CUBE, SKY_CUBE};
    static const double plus[4] = {SKY_CUBE, SKY_CUBE, SKY_CUBE, SKY_CUBE};
    static const double minus[4] = {-SKY_CUBE, -SKY_CUBE, -SKY_CUBE, -SKY_CUBE};
    opengl_render_color(c.red, c.green, c.blue, 1.0);
    // One colour all round: the cube needs no rotation.
    opengl_render_polygon_and_line(corner_a, corner_b, plus, 4);  // in (x, y) at z = +1000
    opengl_render_polygon_and_line(corner_a, corner_b, minus, 4); // z = -1000
    opengl_render_polygon_and_line(corner_a, plus, corner_b, 4);  // in (x, z) at y = +1000
    opengl_render_polygon_and_line(corner_a, minus, corner_b, 4); // y = -1000
    opengl_render_polygon_and_line(plus, corner_a, corner_b, 4);  // in (y, z) at x = +1000
    opengl_render_polygon_and_line(minus, corner_a, corner_b, 4); // x = -1000
}

// Where the eye being drawn sits in the renderer's frame: the head's offset from
// the recentred origin, by which the eye's projection translates the scene.
static double eye_x, eye_y, eye_z;
// Both eyes at once, for the one-pass drawing (render_eye_positions).
static double both_eyes[2][3];
static int both_eyes_set;

void render_eye_position(double camera_x, double camera_y, double camera_z)
{
    eye_x = camera_x;
    eye_y = camera_y;
    eye_z = -camera_z; // the projection's frame looks down -z, ours down +z
    both_eyes_set = 0;
}

void render_eye_positions(const double left[3], const double right[3])
{
    render_eye_position(left[0], left[1], left[2]);
    for (int i = 0; i < 3; i++) {
        both_eyes[0][i] = left[i];
        both_eyes[1][i] = right[i];
    }
    both_eyes_set = 1;
}

// The ground: a plane 1000 below the eye of which only the horizon matters, drawn as
// the lower half of a cube round the eye in the level frame (bottom at -1000, the
// sides' top edges at eye level, where a plane 10^9 wide has its horizon within a
// millionth of a radian). The plane itself, with corners 10^9 away, clips unevenly
// against the near plane and left slivers of sky at the picture's sides. The cube
// is centred on the eye, not on the origin: a head raised or moved within a cube
// of 1000 would see its horizon drop and bend at the corners, and far flat ground
// features stand above it.
static void draw_ground_round_eye(const render_item_color &c)
{
    static const double a[4] = {-SKY_CUBE, -SKY_CUBE, SKY_CUBE, SKY_CUBE};
    static const double b[4] = {SKY_CUBE, -SKY_CUBE, -SKY_CUBE, SKY_CUBE};
    static const double up[4] = {0.0, GROUND_DEPTH, GROUND_DEPTH, 0.0}; // a side, top edge first
    static const double along[4] = {-SKY_CUBE, -SKY_CUBE, SKY_CUBE, SKY_CUBE};
    opengl_render_color(c.red, c.green, c.blue, 1.0);
    // Only the horizon matters: the ground follows roll and pitch, not yaw.
    auto face = [](const double *x, const double *y, const double *z) {
        for (int i = 0; i < 4; i++) {
            work_x[i] = x[i];
            work_y[i] = y[i];
            work_z[i] = z[i];
            rotate_coordinate(interpolation_state.orientation_roll, interpolation_state.orientation_pitch, 0.0,
                              &work_x[i], &work_y[i], &work_z[i]);
            work_x[i] += eye_x;
            work_y[i] += eye_y;
            work_z[i] += eye_z;
        }
        opengl_render_polygon(work_x, work_y, work_z, 4, 0);
    };
    static const double depth[4] = {GROUND_DEPTH, GROUND_DEPTH, GROUND_DEPTH, GROUND_DEPTH};
    static const double plus[4] = {SKY_CUBE, SKY_CUBE, SKY_CUBE, SKY_CUBE};
    static const double minus[4] = {-SKY_CUBE, -SKY_CUBE, -SKY_CUBE, -SKY_CUBE};
    face(a, depth, b);      // the bottom
    face(along, up, plus);  // ahead (z = +1000)
    face(along, up, minus); // behind
    face(plus, up, along);  // right (x = +1000)
    face(minus, up, along); // left
}

// Drawn for both eyes in one pass, each eye has its own cube round it.
static void draw_ground(const render_item_color &c)
{
    if (!both_eyes_set || !opengl_stereo_recording()) {
        draw_ground_round_eye(c);
        return;
    }
    for (int eye = 0; eye < 2; eye++) {
        eye_x = both_eyes[eye][0];
        eye_y = both_eyes[eye][1];
        eye_z = -both_eyes[eye][2];
        opengl_stereo_eyes(1 << eye);
        draw_ground_round_eye(c);
    }
    opengl_stereo_eyes(3);
    eye_x = both_eyes[0][0];
    eye_y = both_eyes[0][1];
    eye_z = -both_eyes[0][2];
}

static int is_object_kind(render_item_type type)
{
    return type == RENDER_ITEM_OBJECT_POLYGON || type == RENDER_ITEM_TAG_POLYGON_OBJECT ||
           type == RENDER_ITEM_OBJECT_LINE || type == RENDER_ITEM_TAG_LINE_OBJECT;
}

// A fixed object travels with the viewer: no offset, and its own scale.
static int object_is_fixed(render_item_type type)
{
    return is_object_kind(type) && render_item_object_info && render_item_object_info->u.info.moving == 0;
}

// A corner of an object, tag or island: looked up, scaled or moved, rotated.
static int object_point(render_item_type type, int vertex, int fix, double fix_scale, double *x, double *y,
                        double *z)
{
    if (use_coord(vertex, x, y, z, fix) < 0)
        return -1;
    if (fix) {
        *x *= fix_scale;
        *y *= fix_scale;
        *z *= fix_scale;
    }
    const interpolation &ip = interpolation_state;
    if (is_object_kind(type) && render_item_object_info && render_item_object_info->u.info.moving == 1 &&
        ip.object_count > 0) {
        int id = render_item_object_info->u.info.id;
        for (int k = 0; k < ip.object_count; k++) {
            if (ip.object_id[k] == id) {
                *x += ip.object_offset_east[k];
                *y += ip.object_offset_height[k];
                *z += ip.object_offset_north[k];
                break;
            }
        }
    }
    view_rotation(x, y, z);
    return 0;
}

static void draw_object_polygon(const render_item *item)
{
    const render_item_polygon &p = item->u.polygon;
    int fix = object_is_fixed(item->type);
    int count = p.vertices < POLYGON_CORNERS_MAX ? p.vertices : POLYGON_CORNERS_MAX;
    for (int i = 0; i < count; i++)
        if (object_point(item->type, p.vertex[i], fix, FIX_SCALE_OBJECT, &work_x[i], &work_y[i], &work_z[i]) < 0)
            return;
    set_color(p.red, p.green, p.blue);
    opengl_render_polygon(work_x, work_y, work_z, count, 1);
}

static void draw_object_line(const render_item *item)
{
    const render_item_line &l = item->u.line;
    int fix = object_is_fixed(item->type);
    double scale = item->type == RENDER_ITEM_TAG_LINE_OBJECT ? FIX_SCALE_TAG_LINE : FIX_SCALE_OBJECT;
    for (int i = 0; i < 2; i++)
        if (object_point(item->type, l.vertex[i], fix, scale, &work_x[i], &work_y[i], &work_z[i]) < 0)
            return;
    set_color(l.red, l.green, l.blue);
    opengl_render_line(work_x[0], work_y[0], work_z[0], work_x[1], work_y[1], work_z[1], 0.0);
}

static int world_point(int vertex, double *x, double *y, double *z)
{
    if (use_coord(vertex, x, y, z, 0) < 0)
        return -1;
    view_rotation(x, y, z);
    return 0;
}

static void draw_beacon(const render_item *item)
{
    const render_item_point &p = item->u.point;
    double x, y, z;
    if (world_point(p.vertex, &x, &y, &z) < 0)
        return;
    set_color(p.red, p.green, p.blue);
    opengl_render_point(x, y, z, 0.0);
}

static void draw_world_polygon(const render_item *item)
{
    const render_item_polygon &p = item->u.polygon;
    int count = p.vertices < POLYGON_CORNERS_MAX ? p.vertices : POLYGON_CORNERS_MAX;
    for (int i = 0; i < count; i++)
        if (world_point(p.vertex[i], &work_x[i], &work_y[i], &work_z[i]) < 0)
            return;
    set_color(p.red, p.green, p.blue);
    opengl_render_polygon(work_x, work_y, work_z, count, 1);
}

static void draw_world_line(const render_item *item)
{
    const render_item_line &l = item->u.line;
    for (int i = 0; i < 2; i++)
        if (world_point(l.vertex[i], &work_x[i], &work_y[i], &work_z[i]) < 0)
            return;
    set_color(l.red, l.green, l.blue);
    opengl_render_line(work_x[0], work_y[0], work_z[0], work_x[1], work_y[1], work_z[1], 0.0);
}

static int interior_point(int vertex, int level, int i)
{
    if (use_interior_coord(vertex, level, &work_x[i], &work_y[i], &work_z[i]) < 0)
        return -1;
    view_rotation(&work_x[i], &work_y[i], &work_z[i]);
    return 0;
}

static void draw_interior_1to4(const render_item *item)
{
    const render_item_interior14 &f = item->u.interior14;
    for (int i = 0; i < 4; i++)
        if (interior_point(f.vertex[i], f.level, i) < 0)
            return;
    set_color(f.red, f.green, f.blue);
    opengl_render_polygon(work_x, work_y, work_z, 4, 1);
}

// Corners 1 to 4 of a side face or wall: (14, level12), (23, level12), (23, level34), (14, level34).
static int interior_side(const render_item_interior56 &f)
{
    if (interior_point(f.vertex14, f.level12, 0) < 0 || interior_point(f.vertex23, f.level12, 1) < 0 ||
        interior_point(f.vertex23, f.level34, 2) < 0 || interior_point(f.vertex14, f.level34, 3) < 0)
        return -1;
    return 0;
}

static void draw_interior_5to6(const render_item *item)
{
    const render_item_interior56 &f = item->u.interior56;
    if (interior_side(f) < 0)
        return;
    set_color(f.red, f.green, f.blue);
    opengl_render_polygon(work_x, work_y, work_z, 4, 1);
}

static void draw_interior_wall(const render_item *item)
{
    const render_item_interior56 &f = item->u.interior56;
    if (f.vertex14 == f.vertex23) {
        // A wall seen edge-on in the game's plan: one vertical line.
        if (interior_point(f.vertex14, f.level12, 0) < 0 || interior_point(f.vertex14, f.level34, 1) < 0)
            return;
        set_color(f.red, f.green, f.blue);
        opengl_render_line(work_x[0], work_y[0], work_z[0], work_x[1], work_y[1], work_z[1], 0.0);
        return;
    }
    if (interior_side(f) < 0)
        return;
    set_color(f.red, f.green, f.blue);
    opengl_render_polygon_and_line(work_x, work_y, work_z, 4);
}

// The game ends a road running into the distance in one far point; with
// extend_roads that point becomes two, so the road keeps its width.
static void draw_road_polygon(const render_item *item)
{
    const render_item_polygon &p = item->u.polygon;
    int n = p.vertices < POLYGON_CORNERS_MAX ? p.vertices : POLYGON_CORNERS_MAX;
    int out = 0;
    for (int i = 0; i < n && out < POLYGON_CORNERS_MAX; i++) {
        double cx, cy, cz;
        if (use_coord(p.vertex[i], &cx, &cy, &cz, 0) < 0)
            break;
        if (extend_roads && p.vertex[i] >= ROAD_FAR_VERTEX) {
            double px, py, pz, nx, ny, nz;
            if (use_coord(p.vertex[(i - 1 + n) % n], &px, &py, &pz, 0) < 0 ||
                use_coord(p.vertex[(i + 1) % n], &nx, &ny, &nz, 0) < 0)
                break;
            if (fabs(px - cx) > fabs(pz - cz)) {
                work_x[out] = cx, work_y[out] = py, work_z[out] = pz;
                out++;
                if (out < POLYGON_CORNERS_MAX)
                    work_x[out] = cx, work_y[out] = ny, work_z[out] = nz, out++;
            } else {
                work_x[out] = px, work_y[out] = py, work_z[out] = cz;
                out++;
                if (out < POLYGON_CORNERS_MAX)
                    work_x[out] = nx, work_y[out] = ny, work_z[out] = cz, out++;
            }
        } else {
            work_x[out] = cx, work_y[out] = cy, work_z[out] = cz;
            out++;
        }
    }
    for (int i = 0; i < out; i++)
        view_rotation(&work_x[i], &work_y[i], &work_z[i]);
    set_color(p.red, p.green, p.blue);
    opengl_render_polygon(work_x, work_y, work_z, out, 0);
}

// Two bars 8 game pixels off centre, at the game's own 64-degree view.
static void draw_sights()
{
    const double s64 = frustum_slope_64;
    const double z = 78.74, y_low = -0.492125 * s64, y_high = 0.492125 * s64;
    const double bars[2][2] = {{-7.874 * s64, -3.937 * s64}, {3.937 * s64, 7.874 * s64}};
    double r, g, b;
    gamecolor2gl(&r, &g, &b, SIGHTS_COLOR);
    set_color(r, g, b);
    for (const auto &bar : bars) {
        double x[4] = {bar[0], bar[0], bar[1], bar[1]};
        double y[4] = {y_low, y_high, y_high, y_low};
        double zs[4] = {z, z, z, z};
        opengl_render_polygon(x, y, zs, 4, 0);
    }
}

static void draw_explosion(const render_item *item)
{
    const render_item_explosion &e = item->u.explosion;
    // Corners of a unit 16-gon, computed once.
    static double unit_sin[16], unit_cos[16];
    static int unit_ready;
    if (!unit_ready) {
        for (int k = 0; k < 16; k++) {
            unit_sin[k] = sin(2 * M_PI * k / 16);
            unit_cos[k] = cos(2 * M_PI * k / 16);
        }
        unit_ready = 1;
    }
    set_color(e.red, e.green, e.blue);
    int count = e.count < EXPLOSION_PARTICLES_MAX ? e.count : EXPLOSION_PARTICLES_MAX;
    for (int i = 0; i < count; i++) {
        double lx = e.x[i], ly = e.y[i], lz = e.z[i];
        view_rotation(&lx, &ly, &lz);
        double radius = fabs(lz) / 256 * e.size[i];
        for (int k = 0; k < 16; k++) {
            work_x[k] = lx + unit_sin[k] * radius * explosion_aspect;
            work_y[k] = ly + unit_cos[k] * radius;
            work_z[k] = lz;
        }
        opengl_render_polygon_and_line(work_x, work_y, work_z, 16);
        opengl_render_point(lx, ly, lz, 0.0);
    }
}

void render_one_item(render_item *item, int vr)
{
    switch (item->type) {
    case RENDER_ITEM_OBJECT_INFO:
        render_item_object_info = item;
        break;
    case RENDER_ITEM_VERTICES_0:
        render_item_vertices_0 = item;
        break;
    case RENDER_ITEM_VERTICES_1:
        render_item_vertices_1 = item;
        break;
    case RENDER_ITEM_VERTICES_2:
        render_item_vertices_2 = item;
        break;
    case RENDER_ITEM_VERTICES_INTERIOR:
        // A blended door table stands in for every interior table of the frame.
        render_item_vertices_interior = interpolation_state.interior ? interpolation_state.interior : item;
        break;
    case RENDER_ITEM_SKY:
        draw_sky(item->u.sky);
        break;
    case RENDER_ITEM_GROUND:
        draw_ground(item->u.ground);
        break;
    case RENDER_ITEM_OBJECT_POLYGON:
    case RENDER_ITEM_TAG_POLYGON_OBJECT:
    case RENDER_ITEM_TAG_POLYGON_OTHER:
    case RENDER_ITEM_ISLAND_POLYGON:
        draw_object_polygon(item);
        break;
    case RENDER_ITEM_OBJECT_LINE:
    case RENDER_ITEM_TAG_LINE_OBJECT:
    case RENDER_ITEM_TAG_LINE_OTHER:
        draw_object_line(item);
        break;
    case RENDER_ITEM_BEACON_POINT:
        draw_beacon(item);
        break;
    case RENDER_ITEM_BUILDING_EXTERIOR_POLYGON:
        draw_world_polygon(item);
        break;
    case RENDER_ITEM_BUILDING_EXTERIOR_LINE:
    case RENDER_ITEM_ROAD_LINE:
        draw_world_line(item);
        break;
    case RENDER_ITEM_BUILDING_INTERIOR_1TO4:
        draw_interior_1to4(item);
        break;
    case RENDER_ITEM_BUILDING_INTERIOR_5TO6:
        draw_interior_5to6(item);
        break;
    case RENDER_ITEM_BUILDING_INTERIOR_WALL:
        draw_interior_wall(item);
        break;
    case RENDER_ITEM_ROAD_POLYGON:
        draw_road_polygon(item);
        break;
    case RENDER_ITEM_COMET_POLYGON:
    case RENDER_ITEM_PLANET:
    case RENDER_ITEM_STARS:
    case RENDER_ITEM_INTERSTELLAR_STARS:
    case RENDER_ITEM_INTERSTELLAR_SUN:
        render_sky_item(item, vr);
        break;
    case RENDER_ITEM_SIGHTS:
        draw_sights();
        break;
    case RENDER_ITEM_EXPLOSION:
        draw_explosion(item);
        break;
    default:
        _print_info("Unknown render item type, please fix!\n");
        break;
    }
}
