// The improved renderer's scene model: render items, frame lists, motion records.
#pragma once

#include <cstddef>
#include <cstdint>

enum render_item_type {
    RENDER_ITEM_OBJECT_INFO = 0,
    RENDER_ITEM_VERTICES_0 = 1,
    RENDER_ITEM_VERTICES_1 = 2,
    RENDER_ITEM_VERTICES_2 = 3,
    RENDER_ITEM_VERTICES_INTERIOR = 4,
    RENDER_ITEM_SKY = 5,
    RENDER_ITEM_GROUND = 6,
    RENDER_ITEM_OBJECT_POLYGON = 7,
    RENDER_ITEM_OBJECT_LINE = 8,
    RENDER_ITEM_BEACON_POINT = 9,
    RENDER_ITEM_BUILDING_EXTERIOR_POLYGON = 10,
    RENDER_ITEM_BUILDING_EXTERIOR_LINE = 11,
    RENDER_ITEM_BUILDING_INTERIOR_1TO4 = 12,
    RENDER_ITEM_BUILDING_INTERIOR_5TO6 = 13,
    RENDER_ITEM_BUILDING_INTERIOR_WALL = 14,
    RENDER_ITEM_COMET_POLYGON = 15,
    RENDER_ITEM_ROAD_LINE = 16,
    RENDER_ITEM_ROAD_POLYGON = 17,
    RENDER_ITEM_TAG_LINE_OBJECT = 18,
    RENDER_ITEM_TAG_LINE_OTHER = 19,
    RENDER_ITEM_TAG_POLYGON_OBJECT = 20,
    RENDER_ITEM_TAG_POLYGON_OTHER = 21,
    RENDER_ITEM_PLANET = 22,
    RENDER_ITEM_STARS = 23,
    RENDER_ITEM_INTERSTELLAR_STARS = 24,
    RENDER_ITEM_INTERSTELLAR_SUN = 25,
    RENDER_ITEM_ISLAND_POLYGON = 26,
    RENDER_ITEM_SIGHTS = 27,
    RENDER_ITEM_EXPLOSION = 28,
    RENDER_ITEM_TYPES = 29,
};

enum {
    VERTEX_SLOTS = 64, // slots of one vertex table (vertex number / 4)
    INTERIOR_SLOTS = 256,
    POLYGON_CORNERS_MAX = 16,
    INTERSTELLAR_STARS_MAX = 80,
    EXPLOSION_PARTICLES_MAX = 256,
    MOVING_OBJECTS_MAX = 16,
};

struct render_item_info {
    int moving;
    int id;
    int32_t east, height, north;
};

struct render_item_vertices {
    double x[VERTEX_SLOTS], y[VERTEX_SLOTS], z[VERTEX_SLOTS];
};

struct render_item_vertices_interior {
    uint8_t set[INTERIOR_SLOTS];
    double x[INTERIOR_SLOTS];
    double y[4]; // world heights of the levels 1 to 4
    double z[INTERIOR_SLOTS];
};

struct render_item_color {
    double red, green, blue;
};

struct render_item_polygon {
    double red, green, blue;
    int vertices;
    int vertex[POLYGON_CORNERS_MAX];
};

struct render_item_interior14 {
    double red, green, blue;
    int level;
    int vertex[4];
};

struct render_item_interior56 {
    double red, green, blue;
    int level12, level34;
    int vertex14, vertex23;
};

struct render_item_line {
    double red, green, blue;
    int vertex[2];
};

struct render_item_point {
    double red, green, blue;
    int vertex;
};

struct render_item_planet {
    double front_red, front_green, front_blue;
    double back_red, back_green, back_blue;
    int vertex;
    double size;
};

struct render_item_stars {
    int16_t v_offset;
    int tilt;
    int32_t tilt_value;
    int above_zenith;
};

struct render_item_interstars {
    uint8_t color[INTERSTELLAR_STARS_MAX];
    int16_t x[INTERSTELLAR_STARS_MAX], y[INTERSTELLAR_STARS_MAX];
    int count;
};

struct render_item_explosion {
    double red, green, blue;
    int32_t x[EXPLOSION_PARTICLES_MAX], y[EXPLOSION_PARTICLES_MAX], z[EXPLOSION_PARTICLES_MAX];
    double size[EXPLOSION_PARTICLES_MAX];
    int count;
};

struct render_item {
    render_item *next;
    render_item_type type;
    union {
        render_item_info info;
        render_item_vertices vertices;
        render_item_vertices_interior vertices_interior;
        render_item_color sky;
        render_item_color ground;
        render_item_polygon polygon;
        render_item_interior14 interior14;
        render_item_interior56 interior56;
        render_item_line line;
        render_item_point point;
        render_item_planet planet;
        render_item_stars stars;
        render_item_interstars interstars;
        render_item_explosion explosion;
    } u;
};

// What the capture reads from the game once per frame.
struct motion {
    int32_t position_east, position_height, position_north;
    double orientation_roll, orientation_pitch, orientation_yaw;
    uint16_t orientation_raw_yaw;
    int16_t orientation_raw_pitch;
    int planet_rotation;
    double planet_inclination, planet_azimuth;
};

// Computed before each drawn frame, read by the drawing.
struct interpolation {
    double offset_east, offset_height, offset_north;
    double orientation_roll, orientation_pitch, orientation_yaw;
    double orientation_raw_yaw, orientation_raw_pitch;
    double planet_inclination, planet_azimuth;
    int object_id[MOVING_OBJECTS_MAX];
    double object_offset_east[MOVING_OBJECTS_MAX];
    double object_offset_height[MOVING_OBJECTS_MAX];
    double object_offset_north[MOVING_OBJECTS_MAX];
    int object_count;
    render_item *interior;
    render_item *planets;
};

// The frame lists and the walking state (the drawing reads them too).
extern render_item *render_list_new;
extern render_item *render_list_old;
extern render_item **render_list_end;
extern render_item *render_item_current; // the item last added, or the drawing's position
extern render_item *render_item_object_info;
extern render_item *render_item_vertices_0, *render_item_vertices_1, *render_item_vertices_2;
extern render_item *render_item_vertices_interior;
extern motion motion_new, motion_old;
extern interpolation interpolation_state;

// Settings taken at every capture start.
extern int extend_roads;
extern int fix_sky_rotation;
extern double planet_aspect;
extern double explosion_aspect;
extern double debug_opacity;
extern double frustum_slope_64;

// Appends a zero-filled item of that type to the new list and makes it current.
render_item *render_item_add(render_item_type type);
// Frees every item of the old list at once.
void flush_old_items();
// List bookkeeping of the capture: new becomes old; an empty new frame shows the
// old list again; both lists freed.
void render_lists_age();
void render_lists_restore();
void render_lists_free();
// Items alive in both lists, and the most ever alive (for the long-run checks).
int render_items_alive();
int render_items_alive_peak();

// Save states: the two frame lists item by item (types and payloads, never pointers),
// and the capture's own memory (motion records, ground, levels, settings taken at its
// start). Each: the record's size, writing it, checking a record (0, or
// STATE_RECORD_LENGTH / STATE_RECORD_VALUE of state_record.h) and taking one that
// passed the check. Taking a list record replaces both lists.
size_t render_lists_state_size();
void render_lists_state_save(uint8_t *out);
int render_lists_state_check(const uint8_t *in, size_t size);
void render_lists_state_load(const uint8_t *in, size_t size);
size_t render_capture_state_size();
void render_capture_state_save(uint8_t *out);
int render_capture_state_check(const uint8_t *in, size_t size);
void render_capture_state_load(const uint8_t *in);

// The capture, once per game frame: start, an event per stop, stop.
void render_capture_start(double _fov, int _extend_roads, int _smooth_planets, int _improve_stars,
                          int _fix_sky_rotation, int _round_planets, int debug);
void render_capture_event(int event);
void render_capture_stop();
void reset_render_capture();
int render_capture_is_interstellar();

// Capture state the drawing and the interpolation read.
int render_capture_ground_index();          // this frame's ground colour index, negative = none
int render_capture_last_ground_index();     // the previous frame's
int32_t render_capture_new_height_offset(); // viewer height change between the last two captures
int32_t render_capture_old_height_offset(); // and the change before that

// The low 28 bits sign-extended from bit 27: the game's world wraps at 2^28 units.
int32_t wrap_int28(int32_t value);

// The drawing pass, once per eye: blends the viewer and the scene between the last
// two captures by inter (0 = previous, 1 = newest) and draws every item; -1 when
// nothing was captured yet. render_all_white draws a plain white view instead.
int render_all_items(double inter, int vr);
int render_all_white(int vr);
// The eye about to be drawn, as its projection was set up (camera position in
// scene units, OpenGL's frame): the ground is drawn round it. 0, 0, 0 until set.
void render_eye_position(double camera_x, double camera_y, double camera_z);
// Both eyes (camera x, y, z each) for a scene drawn once for both: the ground is
// then drawn round each eye for that eye alone.
void render_eye_positions(const double left[3], const double right[3]);
// Draws one item with the current interpolation.
void render_one_item(render_item *item, int vr);
// The drawing's helpers: the view rotation of one point (yaw, pitch, roll in
// that order), and vertex lookups relative to the viewer (0, or -1 after a
// message). fix: no interpolation offset.
void rotate_coordinate(double roll, double pitch, double yaw, double *x, double *y, double *z);
int use_coord(int vertex, double *x, double *y, double *z, int fix);
int use_interior_coord(int vertex, int level, double *x, double *y, double *z);
int use_planet_coord(int vertex, double *x, double *y, double *z);
// The sky's items: comet polygons, planets, the star field, interstellar stars and sun.
void render_sky_item(render_item *item, int vr);
// The blend itself and its parts.
void render_interpolate(double inter);
double interpolate_orientation(double old_angle, double new_angle, double inter);
double interpolate_raw_orientation(uint16_t old_angle, uint16_t new_angle, double inter);
double interpolate_offset(int32_t old_position, int32_t new_position, double inter, int32_t limit);
render_item *interpolate_door(double inter);
void interpolate_objects(double inter);
render_item *interpolate_planets(double inter);

// Game colour codes into OpenGL components.
void gamecolor2gl_index(double *red, double *green, double *blue, uint16_t index);
void gamecolor2gl(double *red, double *green, double *blue, uint16_t color);
