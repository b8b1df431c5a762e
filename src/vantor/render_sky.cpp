// The sky in 3-D: planets with their phase, the comet in the sky frame, the star
// panorama wrapped onto a sphere, and the stars and sun of interstellar flight.
#include "render.h"

#include "guest_map.h"
#include "libcpu/m68k.h"
#include "libopengl/opengl_render.h"
#include "libsdl/print.h"
#include "vantor2.h"

#include <cmath>

enum {
    DISC_POINTS = 128,
    STAR_COLORS = 16,
    STAR_TURN = 1800, // horizontal star positions per full turn
    GUEST_RAM_END = GUEST_RAM_SIZE,
};

static const double SKY_DISTANCE = 1000000.0;              // planets and stars are drawn this far away
static const double STAR_BAND_REPEAT = 1.5044738152191122; // the band shows again 86.2 degrees away
static const double STAR_ELEVATION_MAX = 0.934;
static const double STAR_ROW_CENTRE = 108.796875;
static const uint16_t SUN_COLOR = 0x777;

static double disc_x[DISC_POINTS], disc_y[DISC_POINTS], disc_z[DISC_POINTS];
static double shape_x[DISC_POINTS], shape_y[DISC_POINTS], shape_z[DISC_POINTS];
static double star_red[STAR_COLORS], star_green[STAR_COLORS], star_blue[STAR_COLORS];

int use_planet_coord(int vertex, double *x, double *y, double *z)
{
    if (vertex % 4 != 0) {
        _print_info("Vertex %d is not a multiple of four!\n", vertex);
        return -1;
    }
    if (vertex < 0 || vertex > 255) {
        _print_info("Vertex %d exceeds maximum vertex number %d!\n", vertex, 256);
        return -1;
    }
    render_item *table = interpolation_state.planets ? interpolation_state.planets : render_item_vertices_0;
    if (!table) {
        _print_info("Vertices item for planets verticies not yet set!\n");
        return -1;
    }
    // Sky coordinates are centred on the viewer already.
    *x = table->u.vertices.x[vertex / 4];
    *y = table->u.vertices.y[vertex / 4];
    *z = table->u.vertices.z[vertex / 4];
    return 0;
}

// Into the view's frame: the turning planet frame first (while over a planet),
// then the view rotation, turned half round with the sky-rotation fix.
static void sky_frame(double *x, double *y, double *z)
{
    const interpolation &ip = interpolation_state;
    double rotate_sky = 0.0;
    if (motion_new.planet_rotation) {
        rotate_coordinate(0.0, ip.planet_inclination, ip.planet_azimuth, x, y, z);
        if (fix_sky_rotation)
            rotate_sky = M_PI;
    }
    rotate_coordinate(ip.orientation_roll, ip.orientation_pitch, ip.orientation_yaw + rotate_sky, x, y, z);
}

static void draw_comet_polygon(const render_item *item)
{
    const render_item_polygon &p = item->u.polygon;
    double x[POLYGON_CORNERS_MAX], y[POLYGON_CORNERS_MAX], z[POLYGON_CORNERS_MAX];
    int count = p.vertices < POLYGON_CORNERS_MAX ? p.vertices : POLYGON_CORNERS_MAX;
    for (int i = 0; i < count; i++) {
        if (use_planet_coord(p.vertex[i], &x[i], &y[i], &z[i]) < 0)
            return;
        sky_frame(&x[i], &y[i], &z[i]);
    }
    opengl_render_color(p.red, p.green, p.blue, debug_opacity);
    opengl_render_polygon_and_line(x, y, z, count);
}

// Turns a disc point to face the viewer along the line of sight and puts it at
// the sky's distance in its true direction and angular size.
static void place_on_sky(double *x, double *y, double *z, double lx, double ly, double lz, double dist,
                         double angle_loc_v, double angle_loc_h)
{
    rotate_coordinate(0.0, -angle_loc_v, 0.0, x, y, z);
    rotate_coordinate(0.0, 0.0, angle_loc_h, x, y, z);
    *x = (*x + lx) / dist * SKY_DISTANCE;
    *y = (*y + ly) / dist * SKY_DISTANCE;
    *z = (*z + lz) / dist * SKY_DISTANCE;
}

static void draw_planet(const render_item *item)
{
    const render_item_planet &p = item->u.planet;
    double sx, sy, sz, lx, ly, lz;
    if (use_planet_coord(0, &sx, &sy, &sz) < 0 || use_planet_coord(p.vertex, &lx, &ly, &lz) < 0)
        return;
    sky_frame(&sx, &sy, &sz);
    sky_frame(&lx, &ly, &lz);
    double dist = sqrt(lx * lx + ly * ly + lz * lz);
    if (dist == 0.0)
        return; // no direction to draw it in
    double angle_sun_h = atan2(sx, sz);
    double angle_loc_h = atan2(lx, lz);
    double angle_loc_v = atan2(ly, sqrt(lx * lx + lz * lz));
    double angle = angle_sun_h - angle_loc_h;
    if (angle > M_PI)
        angle -= 2 * M_PI;
    else if (angle < -M_PI)
        angle += 2 * M_PI;
    double fabs_angle = fabs(angle);
    if (fabs_angle > M_PI / 2)
        fabs_angle = M_PI - fabs_angle;
    int is_sun = p.vertex == 0;
    int facing = angle > -M_PI / 2 && angle < M_PI / 2; // the sun is on the far side of the planet

    if (facing || is_sun)
        opengl_render_color(p.front_red, p.front_green, p.front_blue, debug_opacity);
    else
        opengl_render_color(p.back_red, p.back_green, p.back_blue, debug_opacity);
    double crescent = sin(M_PI / 2 * (1 - fabs_angle / (M_PI / 2)));
    for (int i = 0; i < DISC_POINTS; i++) {
        double a = 2 * M_PI * i / (double)DISC_POINTS;
        double cx = sin(a) * p.size * planet_aspect, cy = cos(a) * p.size;
        disc_x[i] = cx, disc_y[i] = cy, disc_z[i] = 0.0;
        shape_x[i] = cx * crescent, shape_y[i] = cy, shape_z[i] = 0.0;
    }
    if (is_sun) {
        for (int i = 0; i < DISC_POINTS; i++)
            place_on_sky(&disc_x[i], &disc_y[i], &disc_z[i], lx, ly, lz, dist, angle_loc_v, angle_loc_h);
        opengl_render_polygon_and_line(disc_x, disc_y, disc_z, DISC_POINTS);
        return;
    }
    // The second shape: the circle's half on one side, the crescent's on the other.
    // At exactly a right angle it is drawn in the front colour (see above), so
    // its circle half must be the sun's side then too.
    int circle_first = angle >= M_PI / 2 || (angle > -M_PI / 2 && angle < 0);
    for (int i = 0; i < DISC_POINTS; i++) {
        bool from_circle = (i <= 64) == (circle_first != 0);
        if (from_circle) {
            shape_x[i] = disc_x[i];
            shape_y[i] = disc_y[i];
        }
    }
    for (int i = 0; i < DISC_POINTS; i++) {
        place_on_sky(&disc_x[i], &disc_y[i], &disc_z[i], lx, ly, lz, dist, angle_loc_v, angle_loc_h);
        place_on_sky(&shape_x[i], &shape_y[i], &shape_z[i], lx, ly, lz, dist, angle_loc_v, angle_loc_h);
    }
    opengl_render_polygon_and_line(disc_x, disc_y, disc_z, DISC_POINTS);
    if (facing)
        opengl_render_color(p.back_red, p.back_green, p.back_blue, debug_opacity);
    else
        opengl_render_color(p.front_red, p.front_green, p.front_blue, debug_opacity);
    opengl_render_polygon_and_line(shape_x, shape_y, shape_z, DISC_POINTS);
    // Too small for its disc, a planet still shows as a point.
    opengl_render_point(lx, ly, lz, 0.0);
}

static void read_star_palette()
{
    uint32_t palette = vantor_palette_stars();
    for (int k = 0; k < STAR_COLORS; k++)
        gamecolor2gl(&star_red[k], &star_green[k], &star_blue[k], (uint16_t)m68k_read_memory_16(palette + 4 * k));
}

static void draw_star(double h, double e, int color)
{
    double e2 = e / cos(e);
    double x = -sin(h) * cos(e2), y = sin(e2), z = cos(h) * cos(e2);
    sky_frame(&x, &y, &z);
    opengl_render_color(star_red[color], star_green[color], star_blue[color], debug_opacity);
    opengl_render_point(x * SKY_DISTANCE, y * SKY_DISTANCE, z * SKY_DISTANCE, 0.0);
}

static void draw_star_field(const render_item *item)
{
    if (item->u.stars.above_zenith)
        return;
    read_star_palette();
    uint32_t table = vantor_star_table();
    uint32_t cursor = table + (uint16_t)m68k_read_memory_16(table);
    // The table ends at its terminator, or at the end of guest RAM at the latest.
    for (; cursor + 4 <= GUEST_RAM_END; cursor += 4) {
        unsigned xs = m68k_read_memory_16(cursor);
        if (xs >= STAR_TURN)
            break;
        double ys = (m68k_read_memory_16(cursor + 2) & 0x1FF) - STAR_ROW_CENTRE;
        int color = (m68k_read_memory_8(cursor + 2) >> 2) & 15;
        double h = (1060.0 - xs) * M_PI / 900;
        double e1 = (68.0 - ys) * M_PI / 900;
        double e2 = e1 > 0 ? e1 - STAR_BAND_REPEAT : e1 + STAR_BAND_REPEAT;
        if (e1 > -STAR_ELEVATION_MAX && e1 < STAR_ELEVATION_MAX)
            draw_star(h, e1, color);
        if (e2 > -STAR_ELEVATION_MAX && e2 < STAR_ELEVATION_MAX)
            draw_star(h, e2, color);
    }
}

// Game pixels on the game's own 64-degree view.
static void draw_interstellar_stars(const render_item *item)
{
    const render_item_interstars &s = item->u.interstars;
    read_star_palette();
    double depth = 160 / frustum_slope_64 * 100;
    int count = s.count < INTERSTELLAR_STARS_MAX ? s.count : INTERSTELLAR_STARS_MAX;
    for (int i = 0; i < count; i++) {
        int color = s.color[i] & 15;
        opengl_render_color(star_red[color], star_green[color], star_blue[color], debug_opacity);
        opengl_render_point((160 - s.x[i]) * 100.0, (68 - s.y[i]) * 100.0, depth, 0.0);
    }
}

static void draw_interstellar_sun()
{
    double r, g, b;
    gamecolor2gl(&r, &g, &b, SUN_COLOR);
    opengl_render_color(r, g, b, debug_opacity);
    opengl_render_point(0.0, 0.0, SKY_DISTANCE, 0.0);
}

void render_sky_item(render_item *item, int)
{
    switch (item->type) {
    case RENDER_ITEM_COMET_POLYGON:
        draw_comet_polygon(item);
        break;
    case RENDER_ITEM_PLANET:
        draw_planet(item);
        break;
    case RENDER_ITEM_STARS:
        draw_star_field(item);
        break;
    case RENDER_ITEM_INTERSTELLAR_STARS:
        draw_interstellar_stars(item);
        break;
    case RENDER_ITEM_INTERSTELLAR_SUN:
        draw_interstellar_sun();
        break;
    default:
        break;
    }
}
