/* The demo guest's 3-D world: its shapes, where they stand, the interior, the sky. Shared by the guest and the host's tests. */
#ifndef DEMO_WORLD_H
#define DEMO_WORLD_H

#include <stdint.h>

#include "colours.h"
#include "save_format.h"

/* A face record as the drawing sites read it: the colour code (big-endian), the corner
   vertex numbers, a zero. Vertex k of a shape has the number 4k (k from 1). */
#define FACE(code) (uint8_t)((code) >> 8), (uint8_t)(code)
#define V(k) (uint8_t)(4 * (k))

struct world_shape {
    const int16_t *vertex; /* east, height, north of vertices 1..vertices, local units */
    uint8_t vertices;
    const uint8_t *faces; /* face_count records */
    uint8_t face_count;
    const uint8_t *lines; /* line_count pairs of vertex numbers */
    uint8_t line_count;
    uint16_t line_colour;
};

struct world_place {
    const struct world_shape *shape;
    int32_t east, height, north;
};

/* ---- shapes (faces clockwise seen from outside) ---- */

/* A box: bottom corners 1-4 (south-west, south-east, north-east, north-west), top 5-8. */
/* clang-format off */
#define BOX_VERTICES(w, h, d) \
    -(w), 0, -(d), (w), 0, -(d), (w), 0, (d), -(w), 0, (d), \
    -(w), (h), -(d), (w), (h), -(d), (w), (h), (d), -(w), (h), (d)
#define BOX_SIDES(s, e, n, w) \
    FACE(s), V(5), V(6), V(2), V(1), 0, FACE(e), V(6), V(7), V(3), V(2), 0, \
    FACE(n), V(7), V(8), V(4), V(3), 0, FACE(w), V(8), V(5), V(1), V(4), 0
/* clang-format on */
#define BOX_TOP(t) FACE(t), V(8), V(7), V(6), V(5), 0

static const int16_t obelisk_vertex[] = {-40, 0, -40, 40, 0, -40, 40, 0, 40, -40, 0, 40, 0, 260, 0};
/* clang-format off */
static const uint8_t obelisk_faces[] = {
    FACE(DIRECT(0xCB9)), V(5), V(2), V(1), 0, FACE(DIRECT(0xA97)), V(5), V(3), V(2), 0,
    FACE(PREDEF(3)), V(5), V(4), V(3), 0, FACE(DIRECT(0x875)), V(5), V(1), V(4), 0,
};
/* clang-format on */

static const int16_t crate_vertex[] = {BOX_VERTICES(50, 100, 50)};
/* clang-format off */
static const uint8_t crate_faces[] = {
    BOX_SIDES(DIRECT(0xA62), RENDER(3), DIRECT(0x841), PREDEF(18)), BOX_TOP(DIRECT(0xC84)),
};
/* clang-format on */

/* The drone: a double pyramid, top 1, bottom 2, corners west 3, south 4, east 5, north 6;
   7 the tip of its aerial. */
static const int16_t drone_vertex[] = {0, 40, 0, 0, -40, 0, -60, 0, 0, 0, 0, -60, 60, 0, 0, 0, 0, 60, 0, 90, 0};
/* clang-format off */
static const uint8_t drone_faces[] = {
    FACE(DIRECT(0xFC4)), V(1), V(5), V(4), 0, FACE(DIRECT(0xEB3)), V(1), V(6), V(5), 0,
    FACE(PREDEF(4)), V(1), V(3), V(6), 0, FACE(DIRECT(0xDA2)), V(1), V(4), V(3), 0,
    FACE(RENDER(12)), V(2), V(4), V(5), 0, FACE(DIRECT(0x962)), V(2), V(5), V(6), 0,
    FACE(RENDER(13)), V(2), V(6), V(3), 0, FACE(PREDEF(19)), V(2), V(3), V(4), 0,
};
/* clang-format on */
static const uint8_t drone_lines[] = {V(1), V(7)};

/* The rover: a box with two aerials (9-10 and 11-12). */
static const int16_t rover_vertex[] = {
    BOX_VERTICES(40, 60, 70), -30, 60, -60, -30, 150, -60, 30, 60, 60, 30, 110, 60};
/* clang-format off */
static const uint8_t rover_faces[] = {
    BOX_SIDES(DIRECT(0x4A4), DIRECT(0x393), PREDEF(5), RENDER(5)), BOX_TOP(DIRECT(0x6C6)),
};
/* clang-format on */
static const uint8_t rover_lines[] = {V(9), V(10), V(11), V(12)};

/* The hall (a building outside): walls 1-8, ridge 9 (west) and 10 (east), door 11-14. */
/* clang-format off */
static const int16_t hall_vertex[] = {
    BOX_VERTICES(300, 300, 300), -300, 480, 0, 300, 480, 0,
    -60, 0, -300, -60, 180, -300, 60, 180, -300, 60, 0, -300,
};
static const uint8_t hall_faces[] = {
    BOX_SIDES(DIRECT(0xDDC), PREDEF(6), DIRECT(0xBBA), RENDER(6)),
    FACE(DIRECT(0xB44)), V(9), V(10), V(6), V(5), 0,  /* roof, south */
    FACE(PREDEF(20)), V(10), V(9), V(8), V(7), 0,     /* roof, north */
    FACE(DIRECT(0xCCB)), V(10), V(7), V(6), 0,         /* gable, east */
    FACE(DIRECT(0xAA9)), V(9), V(5), V(8), 0,          /* gable, west */
};
/* clang-format on */
static const uint8_t hall_lines[] = {V(11), V(12), V(12), V(13), V(13), V(14), V(9), V(10)};

static const int16_t tower_vertex[] = {BOX_VERTICES(120, 700, 120)};
/* clang-format off */
static const uint8_t tower_faces[] = {
    BOX_SIDES(DIRECT(0x99A), DIRECT(0x778), RENDER(7), PREDEF(7)), BOX_TOP(DIRECT(0x556)),
};
/* clang-format on */

/* Tags: the rover's flag (mast 1-2, cloth 2, 3, 4, both sides) and the signpost
   (post 1-2, board 3-6, both sides). */
static const int16_t flag_vertex[] = {-30, 60, -60, -30, 190, -60, -30, 160, -60, -30, 175, -10};
static const uint8_t flag_faces[] = {V(2), V(4), V(3), 0, V(2), V(3), V(4), 0};
static const uint8_t flag_lines[] = {V(1), V(2)};
static const int16_t sign_vertex[] = {0, 0, 0, 0, 150, 0, -60, 150, 0, 60, 150, 0, 60, 110, 0, -60, 110, 0};
static const uint8_t sign_faces[] = {V(3), V(4), V(5), V(6), 0, V(6), V(5), V(4), V(3), 0};
static const uint8_t sign_lines[] = {V(1), V(2)};

static const struct world_shape world_obelisk = {obelisk_vertex, 5, obelisk_faces, 4, 0, 0, 0};
static const struct world_shape world_crate = {crate_vertex, 8, crate_faces, 5, 0, 0, 0};
static const struct world_shape world_drone = {drone_vertex, 7, drone_faces, 8, drone_lines, 1, DIRECT(0xFFF)};
static const struct world_shape world_rover = {rover_vertex, 12, rover_faces, 5, rover_lines, 2, PREDEF(21)};
static const struct world_shape world_hall = {hall_vertex, 14, hall_faces, 8, hall_lines, 4, DIRECT(0x433)};
static const struct world_shape world_tower = {tower_vertex, 8, tower_faces, 5, 0, 0, 0};
/* Tags: faces without a colour word (the tag colour word GUEST_TAG_POLY_COLOUR is used), vertex
   numbers from 512 at the drawing sites. */
static const struct world_shape world_flag = {flag_vertex, 4, flag_faces, 2, flag_lines, 1, 0};
static const struct world_shape world_sign = {sign_vertex, 6, sign_faces, 2, sign_lines, 1, 0};

/* ---- the town on the surface ---- */

/* Fixed objects, drawn before the moving ones (they have no object header). */
/* clang-format off */
static const struct world_place world_fixed[] = {
    {&world_obelisk, -420, 0, 900},
    {&world_crate, -300, 0, 400},
};
/* clang-format on */
#define WORLD_FIXED 2
/* Buildings (outsides). */
/* clang-format off */
static const struct world_place world_buildings[] = {
    {&world_hall, 700, 0, 1300},
    {&world_tower, -900, 0, 2200},
};
/* clang-format on */
#define WORLD_BUILDINGS 2
/* Moving objects: the drone circles, the rover drives up and down the road; object ids
   (A0 at the object header) 4 and 8. The rover carries the flag. */
#define WORLD_MOVING 2
#define WORLD_DRONE_ID 4
#define WORLD_ROVER_ID 8
#define WORLD_ROVER_NORTH_MIN 300
#define WORLD_ROVER_NORTH_MAX 2900
#define WORLD_ROVER_STEP 12
/* The signpost: a tag of nobody's. */
static const struct world_place world_signpost = {&world_sign, -160, 0, 640};
/* The beacon on the tower's top, blinking for the guest's own picture. */
#define WORLD_BEACON_EAST (-900)
#define WORLD_BEACON_HEIGHT 730
#define WORLD_BEACON_NORTH 2200
#define WORLD_BEACON_COLOUR PREDEF(22)

/* Roads: polygons with their corners (world east, north), vertex numbers; 240 and up
   are far points, where the road runs into the distance. */
struct world_corner {
    uint8_t vertex;
    int32_t east, north;
};
/* clang-format off */
static const struct world_corner world_road_corners[] = {
    {V(1), -80, 150}, {V(60), 0, 30000}, {V(2), 80, 150},                 /* the road north */
    {V(3), 500, 800}, {V(4), 900, 800}, {V(5), 900, 1000}, {V(6), 500, 1000}, /* the square */
};
/* clang-format on */
#define WORLD_ROAD_CORNERS 7
/* clang-format off */
static const uint8_t world_road_faces[] = {
    FACE(RENDER(9)), V(1), V(60), V(2), 0,
    FACE(PREDEF(23)), V(3), V(4), V(5), V(6), 0,
};
/* clang-format on */
#define WORLD_ROAD_POLYGONS 2
/* The cross street as lines: its two edges, then its centre dashes. */
#define WORLD_STREET_NORTH 600
#define WORLD_STREET_HALF 40
#define WORLD_STREET_LENGTH 3000
#define WORLD_STREET_DASHES 6
#define WORLD_STREET_LINES (2 + WORLD_STREET_DASHES)

/* Islands: fields far out on the plain, corners in 65536-unit pieces. Island 1 has a
   byte above 239 in its list (not a corner), island 2 starts with vertex 0. */
/* clang-format off */
static const struct world_corner world_island_corners[] = {
    {V(1), 4000, 7500}, {V(2), 5300, 6750}, {V(3), 5300, 5250},
    {V(4), 4000, 4500}, {V(5), 2700, 5250}, {V(6), 2700, 6750},
    {0, -5000, 10500}, {V(7), -3600, 9400}, {V(8), -4100, 7800}, {V(9), -5900, 7800}, {V(10), -6400, 9400},
};
/* clang-format on */
#define WORLD_ISLAND_CORNERS 11
/* clang-format off */
static const uint8_t world_island_faces[] = {
    FACE(RENDER(10)), V(1), V(2), 0xF8, V(3), V(4), V(5), V(6), 0,
    FACE(PREDEF(24)), 0, V(7), V(8), V(9), V(10), 0,
};
/* clang-format on */
#define WORLD_ISLANDS 2
/* The reef's breaker, drawn as an island line once every 64 frames. */
#define WORLD_REEF_PERIOD 64

/* The explosion: particles flying apart from a point, the round starting again. */
#define WORLD_BLAST_EAST (-700)
#define WORLD_BLAST_HEIGHT 150
#define WORLD_BLAST_NORTH 1600
#define WORLD_BLAST_PARTICLES 32 /* half through each of the two explosion routines */
#define WORLD_BLAST_ROUND 48     /* frames */

/* ---- the sky: vertex 0 the sun, two planets, the comet (head 20, tail 24-32) ---- */
struct world_sky_body {
    uint8_t vertex;
    int32_t x, y, z;                         /* sky frame, the viewer at the centre */
    uint16_t scale_exponent, scale_mantissa; /* size = mantissa / 4096 * 2^exponent / 256 */
    uint16_t colour;
};
/* clang-format off */
static const struct world_sky_body world_sky[] = {
    {0, -300000, 250000, 400000, 21, 0x1200, DIRECT(0xFE8)},
    {V(2), 220000, 150000, 350000, 21, 0x1800, DIRECT(0x48E)},
    {V(3), -150000, 90000, -500000, 20, 0x1400, PREDEF(25)},
};
/* clang-format on */
#define WORLD_PLANETS 3 /* the sun and two planets */
/* clang-format off */
static const struct world_sky_body world_comet[] = {
    {V(5), 120000, 300000, 260000, 19, 0x1000, 0},
    {V(6), 150000, 318000, 262000, 0, 0, 0},
    {V(7), 180000, 330000, 255000, 0, 0, 0},
    {V(8), 176000, 322000, 275000, 0, 0, 0},
};
/* clang-format on */
#define WORLD_COMET_POINTS 4
/* clang-format off */
static const uint8_t world_comet_faces[] = {
    FACE(DIRECT(0xCEF)), V(5), V(6), V(7), 0,
    FACE(PREDEF(26)), V(5), V(7), V(8), 0,
};
/* clang-format on */
#define WORLD_COMET_POLYGONS 2

/* Stars of the sky (GUEST_STAR_TABLE) and of interstellar flight. */
#define WORLD_SKY_STARS 160
#define WORLD_WARP_STARS 64

/* ---- the hall's inside: corners (east, north), four levels ---- */
#define HALL_LEVEL2 180
#define HALL_LEVEL3 300
#define HALL_LEVEL4 420
/* Corners 1-9 a 3 x 3 grid (west to east, south to north), 10-13 and 14-17 the two
   pillars, 18-19 the gallery's edge, 20-23 the counter, 24-25 the doorway, 26-27 the
   door. */
/* clang-format off */
static const int16_t hall_corner[] = {
    420, 1020, 700, 1020, 980, 1020, 420, 1300, 700, 1300, 980, 1300, 420, 1580, 700, 1580, 980, 1580,
    530, 1390, 590, 1390, 590, 1450, 530, 1450, 810, 1390, 870, 1390, 870, 1450, 810, 1450,
    420, 1450, 980, 1450,
    480, 1100, 640, 1100, 640, 1180, 480, 1180,
    640, 1020, 760, 1020,
    640, 1020, 760, 1020,
};
/* clang-format on */
#define HALL_CORNERS 27
#define HALL_DOOR_LEFT 26
#define HALL_DOOR_SLIDE 120 /* how far the door slides open, east */
#define HALL_DOOR_STEP 15   /* per frame */
#define HALL_DOOR_ROUND 96  /* frames: opening, open, closing, closed */
/* Horizontal faces: level event (1-4), colour, four corners in drawing order. */
struct hall_flat {
    uint8_t level;
    uint8_t face[7]; /* FACE(colour), four corner vertex numbers */
};
/* clang-format off */
static const struct hall_flat hall_flats[] = {
    {1, {FACE(DIRECT(0x865)), V(4), V(5), V(2), V(1)}},
    {1, {FACE(PREDEF(8)), V(5), V(6), V(3), V(2)}},
    {1, {FACE(PREDEF(8)), V(7), V(8), V(5), V(4)}},
    {1, {FACE(DIRECT(0x865)), V(8), V(9), V(6), V(5)}},
    {4, {FACE(DIRECT(0xEED)), V(7), V(1), V(3), V(9)}},
    {3, {FACE(RENDER(14)), V(7), V(18), V(19), V(9)}},
    {2, {FACE(DIRECT(0x964)), V(23), V(22), V(21), V(20)}},
};
/* clang-format on */
#define HALL_FLATS 7
/* Side faces: level event (5 from level 2 to 3, 6 from the floor to the ceiling), colour,
   the corner on the right and the one on the left, seen from the room. */
struct hall_side {
    uint8_t level;
    uint8_t face[4]; /* FACE(colour), corner 1 and 4, corner 2 and 3 */
};
/* clang-format off */
static const struct hall_side hall_sides[] = {
    {6, {FACE(DIRECT(0xBA8)), V(11), V(10)}}, {6, {FACE(PREDEF(9)), V(12), V(11)}},
    {6, {FACE(DIRECT(0xBA8)), V(13), V(12)}}, {6, {FACE(PREDEF(9)), V(10), V(13)}},
    {6, {FACE(DIRECT(0xBA8)), V(15), V(14)}}, {6, {FACE(PREDEF(9)), V(16), V(15)}},
    {6, {FACE(DIRECT(0xBA8)), V(17), V(16)}}, {6, {FACE(PREDEF(9)), V(14), V(17)}},
    {5, {FACE(RENDER(15)), V(19), V(18)}},
};
/* clang-format on */
#define HALL_SIDES 9
/* Walls from the floor to level 3 (bit 12 of the colour) or level 2; equal corners give
   a post. */
struct hall_wall {
    uint16_t colour;
    uint8_t corner14, corner23;
};
/* clang-format off */
static const struct hall_wall hall_walls[] = {
    {0x1000 | DIRECT(0xCB8), V(24), V(1)}, {0x1000 | DIRECT(0xCB8), V(3), V(25)},
    {0x1000 | PREDEF(10), V(9), V(3)}, {0x1000 | DIRECT(0xA96), V(7), V(9)},
    {0x1000 | PREDEF(10), V(1), V(7)},
    {DIRECT(0x753), V(21), V(20)}, {DIRECT(0x642), V(22), V(21)},
    {DIRECT(0x753), V(23), V(22)}, {DIRECT(0x642), V(20), V(23)},
    {DIRECT(0x333), V(24), V(24)}, {DIRECT(0x333), V(25), V(25)},
    {RENDER(4), V(27), V(26)}, /* the door */
};
/* clang-format on */
#define HALL_WALLS 12

#endif
