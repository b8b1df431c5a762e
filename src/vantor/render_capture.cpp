// Render capture: at each stop inside the game's drawing, what it was about to draw.
#include "render.h"

#include "guest_map.h"
#include "libcpu/m68k.h"
#include "libsdl/print.h"
#include "state_record.h"
#include "vantor.h"
#include "vantor2.h"

#include <cstdio>

// Turns the emulated processor's registers and memory, at each stop in the game's drawing, into
// render items on the new frame list. A frame is one render_capture_start, a run of
// render_capture_event calls and one render_capture_stop. Coordinate stops fill vertex tables, and
// later polygon, line and point items name those vertices by number, so the order of the list
// carries meaning. Some stops add no item but leave a value in a static variable for a later stop,
// such as the ground colour or the interior levels. The functions at the end write, check and
// restore this memory for save states.
render_item *render_item_object_info;
render_item *render_item_vertices_0, *render_item_vertices_1, *render_item_vertices_2;
render_item *render_item_vertices_interior;
// The viewer at the last two captures. render_capture_start moves new to old before it reads the
// new values.
motion motion_new, motion_old;
interpolation interpolation_state;

int extend_roads;
int fix_sky_rotation;
// This and the three values below hold until the first capture start, which sets them all again.
double planet_aspect = 1.19;
double explosion_aspect = 1.19;
double debug_opacity = 1.0;
double frustum_slope_64 = 0.6248693519093275;

// Set by the clear-screen stops to 16, 15 or -1 (no ground) and used by the ground stop. It is not
// reset at a capture start, so a frame without a clear keeps the colour of the frame before.
static int ground_index;
static int last_ground_index = -1;
// Chooses between the OBJECT and OTHER types of tag items. Each capture starts with 0.
static int tag_is_object;
// Left by the announcing stop for the next interior face; interior_level12 of 0 means that nothing
// is announced.
static int interior_level12, interior_level34;
// The particle's place, kept from the coordinate stop until the draw stop that brings its size.
static int32_t coord_explosion_x, coord_explosion_y, coord_explosion_z;
static int32_t new_height_offset, old_height_offset;

enum { PLANET_MATRIX = GUEST_PLANET_MATRIX, PLANET_HIDDEN_VERTEX = 116, VERTEX_NUMBER_LIMIT = 1024 };

// The register array holds the eight data registers first and the address registers from index 8
// on. Both helpers give all 32 bits; callers cut a value to 16 bits where the game uses a word.
static inline uint32_t D(int n) { return m68ki_cpu.dar[n]; }
static inline uint32_t A(int n) { return m68ki_cpu.dar[8 + n]; }
static inline uint8_t byte_at(uint32_t a) { return (uint8_t)m68k_read_memory_8(a); }
static inline uint16_t word_at(uint32_t a) { return (uint16_t)m68k_read_memory_16(a); }
static inline uint32_t long_at(uint32_t a) { return m68k_read_memory_32(a); }

// Shifting left by 4 drops the top four bits, and the signed shift back copies bit 27 into them:
// 0x0FFFFFFF becomes -1 and 0x08000000 becomes -134217728. The left shift is done unsigned so that
// it cannot overflow.
int32_t wrap_int28(int32_t value) { return (int32_t)((uint32_t)value << 4) >> 4; }

// The table of a kind that coordinates go into: the last item if it is one, else a
// new one that begins as a copy of this frame's previous table of that kind.
static render_item *vertex_table(int kind)
{
    // Relies on the three vertex table types having consecutive numbers.
    const render_item_type type = (render_item_type)(RENDER_ITEM_VERTICES_0 + kind);
    render_item **current[3] = {&render_item_vertices_0, &render_item_vertices_1, &render_item_vertices_2};
    render_item *last = render_item_current;
    // Coordinates that follow each other share a table. Once another item was added, a new table
    // is begun, so items already in the list keep the positions they were captured with.
    if (last && last->type == type)
        return last;
    // Null for the first table of a kind in a frame, which then stays zero-filled.
    render_item *previous = *current[kind];
    render_item *table = render_item_add(type);
    // Carries over the vertices that the game set earlier in the frame and may still use without
    // sending them again.
    if (previous)
        table->u.vertices = previous->u.vertices;
    *current[kind] = table;
    return table;
}

// Stores a point given relative to the viewer as a world position, in the table its number
// selects: 0 to 255 the first, 256 to 511 the second, 512 to 767 the third. Numbers that fit no
// slot are reported and dropped.
static void store_coord(int32_t vertex, int32_t x, int32_t y, int32_t z, double scale)
{
    if (vertex % 4) {
        _print_info("Vertex %d is not a multiple of four!\n", vertex);
        return;
    }
    // Needed for negative multiples of four as well, since -4 % 4 is 0 and passes the test above.
    if (vertex < 0 || vertex > 767) {
        _print_info("Vertex %d exceeds maximum vertex number, please fix!\n", vertex);
        return;
    }
    int kind = vertex / 256;
    render_item_vertices &t = vertex_table(kind)->u.vertices;
    // Vertex 516 gives kind 2 and slot (516 - 512) / 4 = 1; the largest one, 764, gives slot 63.
    int slot = (vertex - 256 * kind) / 4;
    // The double scale makes the whole sum a double, so a point far from the viewer cannot
    // overflow an int.
    t.x[slot] = x * scale + motion_new.position_east;
    t.y[slot] = y * scale + motion_new.position_height;
    t.z[slot] = z * scale + motion_new.position_north;
}

// Takes the vertex from A0 and the point from D3 to D5. Unlike store_coord it does not add the
// viewer's position, so these points stay as the game gave them. They share the first table with
// vertices 0 to 255, and a later point with the same number replaces them.
static void store_planets_coord()
{
    int32_t vertex = (int32_t)A(0);
    if (vertex % 4) {
        _print_info("Vertex %d is not a multiple of four!\n", vertex);
        return;
    }
    if (vertex < 0 || vertex > 255) {
        _print_info("Vertex %d exceeds maximum vertex number %d!\n", vertex, VERTEX_NUMBER_LIMIT);
        return;
    }
    render_item_vertices &t = vertex_table(0)->u.vertices;
    t.x[vertex / 4] = (int32_t)D(3);
    t.y[vertex / 4] = (int32_t)D(4);
    t.z[vertex / 4] = (int32_t)D(5);
}

// One stop brings a corner's east and north together with the heights of all four levels.
static void store_interior_coord()
{
    int16_t east, north;
    int32_t h1, h2, h3, h4;
    vantor_coord_building_interior(&east, &h1, &h2, &h3, &h4, &north);
    int32_t vertex = (int32_t)A(0);
    if (vertex % 4) {
        _print_info("Vertex is not a multiple of four!\n");
        return;
    }
    if (vertex < 0 || vertex > 1023) {
        _print_info("Vertex %d exceeds maximum vertex number %d!\n", vertex, VERTEX_NUMBER_LIMIT);
        return;
    }
    render_item *last = render_item_current;
    // A new interior table starts empty, not as a copy of the one before; its set flags tell which
    // corners were stored in it.
    if (!last || last->type != RENDER_ITEM_VERTICES_INTERIOR)
        last = render_item_add(RENDER_ITEM_VERTICES_INTERIOR);
    struct render_item_vertices_interior &t = last->u.vertices_interior;
    int slot = vertex / 4;
    t.x[slot] = (double)east + motion_new.position_east; // in double, as store_coord: no int overflow
    const int32_t heights[4] = {h1, h2, h3, h4};
    // The heights belong to the table, not to the corner, so the last corner stored decides them.
    for (int i = 0; i < 4; i++)
        t.y[i] = (double)heights[i] + motion_new.position_height;
    t.z[slot] = (double)north + motion_new.position_north;
    t.set[slot] = 1;
}

// Corners until a zero byte or sixteen; the first byte is always taken.
static void read_corners(render_item_polygon &p, uint32_t list, int add)
{
    p.vertices = 0;
    do {
        // A byte reaches no further than 255, so add moves the corner into its table's number
        // range. With add 512 the bytes 0, 4, 8, 0 give 512, 516 and 520: the first zero is a
        // corner, the last one ends the list.
        p.vertex[p.vertices++] = byte_at(list++) + add;
    } while (p.vertices < POLYGON_CORNERS_MAX && byte_at(list) != 0);
}

// Differs from read_corners in passing over bytes above 239. The bytes 240, 0, 4, 8, 0 give the
// corners 0, 4 and 8, because a zero ends the list only after a corner was found.
static void read_island_corners(render_item_polygon &p, uint32_t list)
{
    p.vertices = 0;
    // Skipped bytes are not counted: a list of nothing but them must still end.
    const uint32_t first = list;
    while (p.vertices < POLYGON_CORNERS_MAX) {
        // Corners found up to here stay in the polygon.
        if (list - first >= 256) {
            _print_info("Island corner list at 0x%x does not end, please fix!\n", (unsigned)first);
            break;
        }
        uint8_t b = byte_at(list++);
        if (b == 0 && p.vertices > 0)
            break;
        if (b > 239)
            continue; // not a corner
        p.vertex[p.vertices++] = b;
    }
}

// The item is already in the list when it is returned; the caller fills in the corners through the
// reference.
static render_item_polygon &add_polygon(render_item_type type, uint16_t color)
{
    render_item_polygon &p = render_item_add(type)->u.polygon;
    gamecolor2gl(&p.red, &p.green, &p.blue, color);
    return p;
}

// Both ends are taken as full vertex numbers, so callers add a table's offset themselves.
static void add_line(render_item_type type, uint16_t color, int end1, int end2)
{
    render_item_line &l = render_item_add(type)->u.line;
    gamecolor2gl(&l.red, &l.green, &l.blue, color);
    l.vertex[0] = end1;
    l.vertex[1] = end2;
}

// Adds the sky at once, in palette entry 8, but just notes the ground's index. The ground item
// follows at its own stop, so it has its place in the drawing order.
static void clear_screen(int ground)
{
    render_item_color &sky = render_item_add(RENDER_ITEM_SKY)->u.sky;
    gamecolor2gl_index(&sky.red, &sky.green, &sky.blue, 8);
    ground_index = ground;
}

static void add_stars(int16_t v_offset, int tilt, int above_zenith)
{
    render_item_stars &s = render_item_add(RENDER_ITEM_STARS)->u.stars;
    s.v_offset = v_offset;
    s.tilt = tilt;
    // A4 is read as a tilt only for the kinds of stop that have one.
    s.tilt_value = tilt ? (int32_t)A(4) : 0;
    s.above_zenith = above_zenith;
}

static void announce_interior_levels(int level12, int level34)
{
    interior_level12 = level12;
    interior_level34 = level34;
}

// Uses the levels announced before it. With sides set, the face joins two levels at two corners
// taken from A2 and A3; otherwise it lies on one level with four corners from A2 to A5. The colour
// is the word at A0.
static void interior_face(int sides)
{
    // A face without an announcement is reported and dropped, since its height would be unknown.
    if (!interior_level12) {
        _print_info("Interior level is not set, please fix!\n");
        return;
    }
    uint16_t color = word_at(A(0));
    if (sides) {
        render_item_interior56 &f = render_item_add(RENDER_ITEM_BUILDING_INTERIOR_5TO6)->u.interior56;
        gamecolor2gl(&f.red, &f.green, &f.blue, color);
        f.level12 = interior_level12;
        f.level34 = interior_level34;
        f.vertex14 = (int)A(2);
        f.vertex23 = (int)A(3);
    } else {
        render_item_interior14 &f = render_item_add(RENDER_ITEM_BUILDING_INTERIOR_1TO4)->u.interior14;
        gamecolor2gl(&f.red, &f.green, &f.blue, color);
        f.level = interior_level12;
        for (int i = 0; i < 4; i++)
            f.vertex[i] = (int)A(2 + i);
    }
    // Uses the announcement up, so the next face needs one of its own. Clearing this one is
    // enough, as it is the one tested.
    interior_level12 = 0;
}

// Needs no announced levels: walls run between level 1 and level 2, or level 3 when bit 12 of D3
// is set. With D3 = 0x1777 it is 3, with 0x0777 it is 2.
static void wall_building()
{
    render_item_interior56 &w = render_item_add(RENDER_ITEM_BUILDING_INTERIOR_WALL)->u.interior56;
    gamecolor2gl(&w.red, &w.green, &w.blue, (uint16_t)D(3));
    w.level12 = (D(3) & 0x1000) ? 3 : 2;
    w.level34 = 1;
    w.vertex14 = (int)A(1);
    w.vertex23 = (int)A(2);
}

// The two ends are bytes at A0, moved by 512 into the range of the third table. The colour comes
// from D0, or with last_color from the palette index the game holds.
static void line_tags(int last_color)
{
    render_item_type type = tag_is_object ? RENDER_ITEM_TAG_LINE_OBJECT : RENDER_ITEM_TAG_LINE_OTHER;
    render_item_line &l = render_item_add(type)->u.line;
    if (last_color)
        gamecolor2gl_index(&l.red, &l.green, &l.blue, (uint16_t)vantor_line_tags_index());
    else
        gamecolor2gl(&l.red, &l.green, &l.blue, (uint16_t)D(0));
    l.vertex[0] = byte_at(A(0)) + 512;
    l.vertex[1] = byte_at(A(0) + 1) + 512;
}

// The corner list starts right at A0, with no colour word before it; the colour is chosen as in
// line_tags.
static void poly_tags(int last_color)
{
    render_item_type type = tag_is_object ? RENDER_ITEM_TAG_POLYGON_OBJECT : RENDER_ITEM_TAG_POLYGON_OTHER;
    uint16_t color = last_color ? vantor_poly_tags_color() : (uint16_t)D(0);
    read_corners(add_polygon(type, color), A(0), 512);
}

// In the one form the colour word leads the list, so the corners start two bytes later. In the
// other the colour is in D0 and the corners start at A0.
static void poly_object(int vantor)
{
    if (vantor == 2)
        read_corners(add_polygon(RENDER_ITEM_OBJECT_POLYGON, word_at(A(0))), A(0) + 2, 0);
    else
        read_corners(add_polygon(RENDER_ITEM_OBJECT_POLYGON, (uint16_t)D(0)), A(0), 0);
}

// A comet has fixed colours and a planet takes its front from D0; both get their size from a scale
// record found relative to A0.
static void draw_planet(int comet)
{
    int vertex = (int)A(0);
    // The test comes before the item is added, so a hidden planet leaves nothing in the list. A
    // comet with this number is still drawn.
    if (!comet && vertex == PLANET_HIDDEN_VERTEX)
        return;
    render_item_planet &p = render_item_add(RENDER_ITEM_PLANET)->u.planet;
    if (comet) {
        gamecolor2gl(&p.front_red, &p.front_green, &p.front_blue, 0);
        gamecolor2gl(&p.back_red, &p.back_green, &p.back_blue, 0x777);
    } else {
        gamecolor2gl(&p.front_red, &p.front_green, &p.front_blue, (uint16_t)D(0));
        gamecolor2gl(&p.back_red, &p.back_green, &p.back_blue, (uint16_t)(vantor_background_index() | 0x8000));
    }
    p.vertex = vertex;
    uint32_t scale = A(0) + vantor_planet_scale_index();
    // The mask keeps the shift below within 32 bits.
    int e = word_at(scale) & 31;
    double mantissa = (word_at(scale + 2) & 0x1FFF) / 4096.0;
    // The size is a 13-bit mantissa, where 4096 stands for 1.0, times a power of two, divided by
    // 256. Exponent 8 with mantissa 4096 gives 1.0, exponent 9 with 6144 gives 3.0.
    p.size = mantissa * (double)(1u << e) / 256.0;
}

static void interstellar_stars()
{
    render_item_interstars &s = render_item_add(RENDER_ITEM_INTERSTELLAR_STARS)->u.interstars;
    // D5 holds the count less one: 79 means 80 stars and -1 means none.
    int32_t count = (int32_t)(D(5) + 1);
    // The item is already added by now and stays in the list, zero-filled with a count of 0.
    if (count > INTERSTELLAR_STARS_MAX) {
        _print_info("Expecting maximum of %d stars here, plese fix!\n", INTERSTELLAR_STARS_MAX);
        return;
    }
    if (count < 0)
        count = 0;
    for (int i = 0; i < count; i++) {
        // Records are 18 bytes apart after a lead of 12 bytes, so star 1 is at A0 + 30.
        uint32_t record = A(0) + 12 + 18 * i;
        // Bits 5 to 8 make a number from 0 to 15: the word 0x01E0 gives 15.
        s.color[i] = (word_at(record) >> 5) & 15;
        s.x[i] = (int16_t)word_at(record + 2);
        s.y[i] = (int16_t)word_at(record + 4);
    }
    s.count = count;
}

// The low 13 bits of D1 are a mantissa with 4096 as 1.0, the high word a signed exponent of two:
// 0x00031800 is 1.5 * 8 = 12.
static double particle_size(uint32_t d1)
{
    double m = (d1 & 0x1FFF) / 4096.0;
    int e = (int16_t)(d1 >> 16);
    // Larger exponents all give the same size, whatever the mantissa, which also keeps the shift
    // below in range.
    if (e > 10)
        return 1024.0;
    // Exponent -2 gives 256 >> 2 = 64, so a quarter of the mantissa. From -9 on the shift leaves
    // 0. The -31 test avoids a shift by 32 or more, which C++ leaves undefined.
    if (e < 0)
        return m * (double)(e < -31 ? 0 : (256u >> -e)) / 256.0;
    return m * (double)(1u << e);
}

// Particles drawn one after the other are gathered in one item; another item between them starts a
// new one.
static void draw_explosion()
{
    render_item *last = render_item_current;
    if (!last || last->type != RENDER_ITEM_EXPLOSION) {
        last = render_item_add(RENDER_ITEM_EXPLOSION);
        // Palette entries are two bytes each, so entry 13 is at offset 26. Shifting right by one
        // turns 0x0EEE into 0x777.
        uint16_t entry13 = word_at(vantor_palette_view() + 26);
        render_item_explosion &e = last->u.explosion;
        gamecolor2gl(&e.red, &e.green, &e.blue, (uint16_t)((entry13 >> 1) & 0x7FF));
    }
    render_item_explosion &e = last->u.explosion;
    // Particles beyond the array's 256 are dropped without a message.
    if (e.count == EXPLOSION_PARTICLES_MAX)
        return;
    e.x[e.count] = coord_explosion_x;
    e.y[e.count] = coord_explosion_y;
    e.z[e.count] = coord_explosion_z;
    e.size[e.count] = particle_size(D(1));
    e.count++;
}

// Opens a frame. The steps that move new values to old come before the new ones are read, or the
// blend between two captures would have the same viewer at both ends.
void render_capture_start(double _fov, int _extend_roads, int _smooth_planets, int _improve_stars,
                          int _fix_sky_rotation, int _round_planets, int debug)
{
    (void)_fov;           // the eyes' projections come from the headset
    (void)_improve_stars; // stars are always drawn on the sphere in the headset
    // Comes first because the test of render_list_old below asks about the frame that has just
    // become the old one.
    render_lists_age();
    motion_old = motion_new;
    extend_roads = _extend_roads;
    fix_sky_rotation = _fix_sky_rotation;
    planet_aspect = explosion_aspect = _round_planets ? 1.0 : 1.19;
    debug_opacity = debug ? 0.5 : 1.0;
    frustum_slope_64 = 0.6248693519093275;
    vantor_get_location(&motion_new.position_east, &motion_new.position_height, &motion_new.position_north);
    vantor_get_orientation(&motion_new.orientation_roll, &motion_new.orientation_pitch,
                           &motion_new.orientation_yaw);
    vantor_get_orientation_raw(&motion_new.orientation_raw_pitch, &motion_new.orientation_raw_yaw);
    // Stays as in the frame before until a matrix stop sets it.
    motion_new.planet_rotation = motion_old.planet_rotation;
    vantor_get_orientation_planet(&motion_new.planet_inclination, &motion_new.planet_azimuth, _smooth_planets);
    // These still point into the frame before. Cleared, they keep the first vertex table of this
    // frame from copying its points.
    render_item_object_info = nullptr;
    render_item_vertices_0 = render_item_vertices_1 = render_item_vertices_2 = nullptr;
    render_item_vertices_interior = nullptr;
    // Has to come before the new change is worked out, which overwrites the value saved here.
    old_height_offset = new_height_offset;
    // Skipped without an earlier frame, when motion_old holds no captured height to compare with.
    // The unsigned subtraction wraps as the game's positions do and cannot overflow.
    if (render_list_old)
        new_height_offset = (int32_t)((uint32_t)motion_new.position_height - (uint32_t)motion_old.position_height);
    last_ground_index = ground_index;
    tag_is_object = 0;
}

// When no stop added an item, the frame before is shown again instead of an empty view.
void render_capture_stop()
{
    if (!render_list_new)
        render_lists_restore();
}

void reset_render_capture() { render_lists_free(); }

// Walks the whole new list on each call and tells by the star item alone.
int render_capture_is_interstellar()
{
    for (render_item *item = render_list_new; item; item = item->next)
        if (item->type == RENDER_ITEM_INTERSTELLAR_STARS)
            return 1;
    return 0;
}

int render_capture_ground_index() { return ground_index; }
int render_capture_last_ground_index() { return last_ground_index; }
int32_t render_capture_new_height_offset() { return new_height_offset; }
int32_t render_capture_old_height_offset() { return old_height_offset; }

// Handles one stop: it reads the registers as the game left them there and adds an item, stores a
// coordinate or notes a value for a later stop. It has to be called while the processor stands at
// that stop, since the registers change as soon as it runs on.
void render_capture_event(int event)
{
    // Guest values: the ground lies at minus the viewer's height, wrapping like the game's.
    const int32_t ground_y = (int32_t)(0u - (uint32_t)motion_new.position_height);
    switch (event) {
    case STOP_AT_PATCH_RENDER:
        vantor_patch_render();
        break;
    case STOP_AT_CLEAR_SCREEN1:
        clear_screen(16);
        // Replaces the roll read at the capture start, for this frame only.
        motion_new.orientation_roll = 0;
        break;
    case STOP_AT_CLEAR_SCREEN2:
        clear_screen(15);
        break;
    case STOP_AT_CLEAR_SCREEN3:
        clear_screen(-1);
        break;
    case STOP_AT_DRAW_GROUND:
        // A negative index, as the third clear-screen stop sets it, means a frame without ground.
        if (ground_index >= 0) {
            render_item_color &g = render_item_add(RENDER_ITEM_GROUND)->u.ground;
            gamecolor2gl_index(&g.red, &g.green, &g.blue, (uint16_t)ground_index);
        }
        break;
    case STOP_AT_INFO_OBJECT_MOVING: {
        render_item_info &info = render_item_add(RENDER_ITEM_OBJECT_INFO)->u.info;
        info.moving = 1;
        // Only moving objects get an id and a position; a fixed one keeps the zeros of a fresh
        // item.
        vantor_get_object_info(&info.id, &info.east, &info.height, &info.north);
        break;
    }
    case STOP_AT_INFO_OBJECT_FIX:
        render_item_add(RENDER_ITEM_OBJECT_INFO)->u.info.moving = 0;
        break;
    case STOP_AT_TAG_IS_OBJECT_1:
        tag_is_object = 1;
        break;
    case STOP_AT_TAG_IS_OBJECT_0:
        tag_is_object = 0;
        break;
    case STOP_AT_COORD_OBJECT:
    case STOP_AT_COORD_TAGS:
        // The data registers are used as signed words on top of 32-bit address registers. The sum
        // wraps at 32 bits before it is read as signed: D3 = 0xFFFF with A1 = 5 gives 4.
        store_coord((int32_t)A(0), (int32_t)((int16_t)D(3) + A(1)), (int32_t)((int16_t)D(4) + A(2)),
                    (int32_t)((int16_t)D(5) + A(3)), 1.0);
        break;
    case STOP_AT_POLY_OBJECT_V2:
        poly_object(2);
        break;
    case STOP_AT_POLY_OBJECT_V3:
        poly_object(3);
        break;
    case STOP_AT_LINE_OBJECT:
        add_line(RENDER_ITEM_OBJECT_LINE, (uint16_t)D(0), byte_at(A(0)), byte_at(A(0) + 1));
        break;
    case STOP_AT_COORD_BEACON:
        // A beacon uses vertex 0, which the point stop below names again. Wrapping to 28 bits
        // gives the short way round the game's world.
        store_coord(0, wrap_int28((int32_t)D(3)), wrap_int28((int32_t)D(4)), wrap_int28((int32_t)D(5)), 1.0);
        break;
    case STOP_AT_POINT_BEACON: {
        render_item_point &p = render_item_add(RENDER_ITEM_BEACON_POINT)->u.point;
        gamecolor2gl(&p.red, &p.green, &p.blue, (uint16_t)D(2));
        p.vertex = 0;
        vantor_patch_render();
        break;
    }
    case STOP_AT_COORD_BUILDING_EXTERIOR:
        store_coord((int32_t)A(0), (int32_t)D(3), (int32_t)D(4), (int32_t)D(5), 1.0);
        break;
    case STOP_AT_POLY_BUILDING_EXTERIOR:
        // Corners get 256 added here, while the coordinate stop above uses A0 as it is; A0 must
        // therefore already lie between 256 and 511 for the two to meet.
        read_corners(add_polygon(RENDER_ITEM_BUILDING_EXTERIOR_POLYGON, word_at(A(0))), A(0) + 2, 256);
        break;
    case STOP_AT_LINE_BUILDING_EXTERIOR:
        add_line(RENDER_ITEM_BUILDING_EXTERIOR_LINE, (uint16_t)D(0), byte_at(A(0)) + 256, byte_at(A(0) + 1) + 256);
        break;
    case STOP_AT_COORD_BUILDING_INTERIOR:
        store_interior_coord();
        break;
    case STOP_AT_POLY_BUILDING_INTERIOR1:
        announce_interior_levels(1, 1);
        break;
    case STOP_AT_POLY_BUILDING_INTERIOR2:
        announce_interior_levels(2, 2);
        break;
    case STOP_AT_POLY_BUILDING_INTERIOR3:
        announce_interior_levels(3, 3);
        break;
    case STOP_AT_POLY_BUILDING_INTERIOR4:
        announce_interior_levels(4, 4);
        break;
    case STOP_AT_POLY_BUILDING_INTERIOR5:
        // This announcement and the next name two different levels, for faces that join them.
        announce_interior_levels(2, 3);
        break;
    case STOP_AT_POLY_BUILDING_INTERIOR6:
        announce_interior_levels(1, 4);
        break;
    case STOP_AT_POLY_BUILDING_INTERIOR1to4:
        interior_face(0);
        break;
    case STOP_AT_POLY_BUILDING_INTERIOR5to6:
        interior_face(1);
        break;
    case STOP_AT_WALL_BUILDING:
        wall_building();
        break;
    case STOP_AT_COORD_COMET:
    case STOP_AT_COORD_PLANET:
        store_planets_coord();
        break;
    case STOP_AT_MATRIX_COMET:
    case STOP_AT_MATRIX_PLANET:
        // Stored as 1 or 0, the two values a saved record may hold.
        motion_new.planet_rotation = A(4) == PLANET_MATRIX;
        break;
    case STOP_AT_POLY_COMET:
        read_corners(add_polygon(RENDER_ITEM_COMET_POLYGON, word_at(A(0))), A(0) + 2, 0);
        break;
    case STOP_AT_COORD_LINE_ROADS:
        // Roads lie on the ground. With the viewer at height 500, ground_y is -500, and
        // store_coord adds the 500 again, which gives world height 0.
        store_coord((int32_t)A(0), (int32_t)D(3), ground_y, (int32_t)D(5), 1.0);
        break;
    case STOP_AT_LINE_ROADS: {
        render_item_line &l = render_item_add(RENDER_ITEM_ROAD_LINE)->u.line;
        gamecolor2gl_index(&l.red, &l.green, &l.blue, (uint16_t)vantor_street_color_index());
        l.vertex[0] = (int)A(1);
        l.vertex[1] = (int)A(2);
        break;
    }
    case STOP_AT_LINE_ROADS_CENTER:
        break;
    case STOP_AT_COORD_POLY_ROADS:
        // The corner's position is read from memory next to its vertex, and the address registers
        // are taken off it modulo 2^32.
        store_coord((int32_t)A(0), (int32_t)(long_at(A(0) + GUEST_ROAD_CORNER_EAST) - A(1)), ground_y,
                    (int32_t)(long_at(A(0) + GUEST_ROAD_CORNER_NORTH) - A(3)), 1.0);
        break;
    case STOP_AT_POLY_ROADS:
        read_corners(add_polygon(RENDER_ITEM_ROAD_POLYGON, word_at(A(0))), A(0) + 2, 0);
        break;
    case STOP_AT_COORD_TAGS2:
        // The address parts are doubled and the sum is halved by the scale, so half units of the
        // data registers survive: D3 = 3 and A1 = 10 give 23 * 0.5 = 11.5.
        store_coord((int32_t)A(0), (int32_t)((int16_t)D(3) + 2 * A(1)), (int32_t)((int16_t)D(4) + 2 * A(2)),
                    (int32_t)((int16_t)D(5) + 2 * A(3)), 0.5);
        break;
    case STOP_AT_LINE_TAGS1:
        line_tags(0);
        break;
    case STOP_AT_LINE_TAGS2:
        line_tags(1);
        break;
    case STOP_AT_POLY_TAGS1:
        poly_tags(0);
        break;
    case STOP_AT_POLY_TAGS2:
        poly_tags(1);
        break;
    case STOP_AT_DRAW_PLANET:
        draw_planet(0);
        break;
    case STOP_AT_DRAW_COMET:
        draw_planet(1);
        break;
    case STOP_AT_DRAW_STARS_SPACE:
        add_stars(448, 0, 0);
        break;
    case STOP_AT_DRAW_STARS_GROUND:
        add_stars(296, 0, 0);
        break;
    case STOP_AT_DRAW_STARS_FLYING:
        add_stars(296, 1, 0);
        break;
    case STOP_AT_DRAW_STARS_FLYING2:
        add_stars(296, 1, 1);
        break;
    case STOP_AT_DRAW_STARS_INTERSTELLAR:
        interstellar_stars();
        break;
    case STOP_AT_DRAW_SUN_INTERSTELLAR:
        // The type alone says what to draw; the item carries no values.
        render_item_add(RENDER_ITEM_INTERSTELLAR_SUN);
        break;
    case STOP_AT_COORD_ISLANDS:
        // The word from memory is the upper half of a 32-bit position: 0x0002 with A1 = 0x10 gives
        // 0x20010.
        store_coord((int32_t)A(0), (int32_t)(word_at(A(4) - 2) * 65536u + A(1)), ground_y,
                    (int32_t)(word_at(A(4)) * 65536u + A(3)), 1.0);
        break;
    case STOP_AT_POLY_ISLANDS:
        read_island_corners(add_polygon(RENDER_ITEM_ISLAND_POLYGON, word_at(A(0))), A(0) + 2);
        break;
    case STOP_AT_LINE_ISLANDS:
        puts("line island");
        break;
    case STOP_AT_DRAW_SIGHTS:
        render_item_add(RENDER_ITEM_SIGHTS);
        break;
    case STOP_AT_POLY_UKN2:
        puts("poly ukn2");
        break;
    case STOP_AT_COORD_EXPLOSION:
        // Adds no item yet, because the size comes in D1 at the draw stop.
        coord_explosion_x = (int32_t)D(3);
        coord_explosion_y = (int32_t)D(4);
        coord_explosion_z = (int32_t)D(5);
        break;
    case STOP_AT_DRAW_EXPLOSION:
        draw_explosion();
        break;
    default: // the frame-ending waits, the VR patch and unknown values
        break;
    }
}

// Save states: both motion records, the capture's own memory and the settings taken at
// its start, which the drawing reads until the next capture.
enum {
    // Bytes without padding, 12 + 24 + 2 + 2 + 4 + 16 = 60. A new field has to be added here, in
    // save_motion and in read_motion.
    MOTION_STATE_SIZE = 3 * 4 + 3 * 8 + 2 + 2 + 4 + 2 * 8,
    // 2 * 60 + 48 + 32 = 200 bytes.
    CAPTURE_STATE_SIZE = 2 * MOTION_STATE_SIZE + 12 * 4 + 4 * 8
};

// The order of the fields is the record's format; read_motion has to follow it exactly.
static void save_motion(state_writer &w, const motion &m)
{
    w.i32(m.position_east);
    w.i32(m.position_height);
    w.i32(m.position_north);
    w.f64(m.orientation_roll);
    w.f64(m.orientation_pitch);
    w.f64(m.orientation_yaw);
    w.u16(m.orientation_raw_yaw);
    w.u16((uint16_t)m.orientation_raw_pitch);
    w.i32(m.planet_rotation);
    w.f64(m.planet_inclination);
    w.f64(m.planet_azimuth);
}

static void read_motion(state_reader &r, motion &m)
{
    m.position_east = r.i32();
    m.position_height = r.i32();
    m.position_north = r.i32();
    m.orientation_roll = r.f64();
    m.orientation_pitch = r.f64();
    m.orientation_yaw = r.f64();
    m.orientation_raw_yaw = (uint16_t)r.u16();
    m.orientation_raw_pitch = (int16_t)r.u16();
    m.planet_rotation = r.i32();
    m.planet_inclination = r.f64();
    m.planet_azimuth = r.f64();
}

// Each bit pattern of the whole-number positions is a possible value, so just the doubles and the
// flag can rule a record out.
static bool motion_sound(const motion &m)
{
    return state_finite(m.orientation_roll) && state_finite(m.orientation_pitch) &&
           state_finite(m.orientation_yaw) && state_finite(m.planet_inclination) &&
           state_finite(m.planet_azimuth) && state_flag((uint32_t)m.planet_rotation);
}

// Everything the record holds, read into one place before any of it is taken.
struct capture_record {
    motion motion_new, motion_old;
    // In the order render_capture_state_save writes them: 0 and 1 the ground indices, 2 the tag
    // flag, 3 and 4 the levels, 5 to 7 the explosion, 8 and 9 the height changes, 10 extend_roads,
    // 11 fix_sky_rotation.
    int32_t ints[12];
    double reals[4];
};

// Reads CAPTURE_STATE_SIZE bytes without asking for the length, so the caller must have compared
// it.
static void read_capture(const uint8_t *in, capture_record &c)
{
    state_reader r{in, in + CAPTURE_STATE_SIZE};
    read_motion(r, c.motion_new);
    read_motion(r, c.motion_old);
    for (int32_t &v : c.ints)
        v = r.i32();
    for (double &v : c.reals)
        v = r.f64();
}

size_t render_capture_state_size() { return CAPTURE_STATE_SIZE; }

// The buffer must have room for render_capture_state_size() bytes.
void render_capture_state_save(uint8_t *out)
{
    state_writer w{out};
    save_motion(w, motion_new);
    save_motion(w, motion_old);
    for (int32_t v : {ground_index, last_ground_index, tag_is_object, interior_level12, interior_level34,
                      coord_explosion_x, coord_explosion_y, coord_explosion_z, new_height_offset,
                      old_height_offset, extend_roads, fix_sky_rotation})
        w.i32(v);
    for (double v : {planet_aspect, explosion_aspect, debug_opacity, frustum_slope_64})
        w.f64(v);
}

// Works on a local copy, so a refused record leaves the running capture as it was.
int render_capture_state_check(const uint8_t *in, size_t size)
{
    // Must stay ahead of read_capture, which would otherwise read past the end of a short record.
    if (size != CAPTURE_STATE_SIZE)
        return STATE_RECORD_LENGTH;
    capture_record c;
    read_capture(in, c);
    bool reals = true;
    for (double v : c.reals)
        reals = reals && state_finite(v);
    // Ground colours are render palette entries (16 or 15) or none (-1).
    auto ground = [](int32_t g) { return g >= -1 && g < 32; };
    // Levels run from 0 to 4, where 0 means that none is announced.
    if (!motion_sound(c.motion_new) || !motion_sound(c.motion_old) || !ground(c.ints[0]) || !ground(c.ints[1]) ||
        !state_flag((uint32_t)c.ints[2]) || c.ints[3] < 0 || c.ints[3] > 4 || c.ints[4] < 0 || c.ints[4] > 4 ||
        !state_flag((uint32_t)c.ints[11]) || !reals)
        return STATE_RECORD_VALUE;
    return STATE_RECORD_OK;
}

// Tests nothing itself: pass it only a record that render_capture_state_check accepted.
void render_capture_state_load(const uint8_t *in)
{
    state_reader r{in, in + CAPTURE_STATE_SIZE};
    read_motion(r, motion_new);
    read_motion(r, motion_old);
    // This list must match the one in render_capture_state_save entry by entry; two swapped names
    // would load without an error.
    for (int32_t *v : {&ground_index, &last_ground_index, &tag_is_object, &interior_level12, &interior_level34,
                       &coord_explosion_x, &coord_explosion_y, &coord_explosion_z, &new_height_offset,
                       &old_height_offset, &extend_roads, &fix_sky_rotation})
        *v = r.i32();
    for (double *v : {&planet_aspect, &explosion_aspect, &debug_opacity, &frustum_slope_64})
        *v = r.f64();
    // Pointers into the lists are the capture's and the drawing's walking state: both
    // set them again before use.
    render_item_object_info = nullptr;
    render_item_vertices_0 = render_item_vertices_1 = render_item_vertices_2 = nullptr;
    render_item_vertices_interior = nullptr;
}
