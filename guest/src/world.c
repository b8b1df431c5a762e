/* The demo's 3-D scenes through the host's drawing sites: sky, town, the hall's inside, flight, space, interstellar flight; the guest's own outlines of them. */
#include "demo.h"
#include "world.h"

/* Draws scenes along two parallel paths: geometry goes to the host by loading the shared register
   set R and calling site_call, while the guest projects the same points itself and outlines them
   into the bitplanes. Projected points land in spot tables, faces are gathered from byte lists
   into raster_spot, and outline sends them through raster_entry to raster_face. R is shared by the
   site calls, so a field that a caller doesn't set still holds what was left there before.
   world_init has to fill the lookup tables before a scene is drawn, and view_begin has to copy the
   viewer's position and yaw before anything is projected. */
static struct site_regs R;

/* ---- the guest's own picture: points as the viewer sees them ---- */

struct spot {
    /* When ok is 0, x and y are left over from an earlier projection, because project returns
       before writing them; test ok before using a position. */
    int16_t x, y, ok;
};

/* These numbers index spots and the site, ink and vertex base arrays in shape_draw, so a new table
   needs an entry in each of them, in this order. */
enum { TABLE_OBJECT = 0, TABLE_BUILDING = 1, TABLE_TAG = 2, TABLES = 3 };
/* Outline colours of the guest's picture. */
enum { INK_GROUND = 9, INK_BUILDING = 11, INK_OBJECT = 15, INK_TAG = 13, INK_SKY = 14, INK_HALL = 15 };

/* The object table is reused by the comet, islands, roads, street and single objects. Each drawer
   therefore projects its points and finishes its faces and lines before the next one overwrites
   the slots. */
static struct spot spots[TABLES][64];               /* by table and slot (vertex number / 4) */
static struct spot hall_spots[HALL_CORNERS + 1][4]; /* by corner and level */
static int16_t yaw_sin, yaw_cos, horizon;
static int32_t eye_east, eye_height, eye_north;
static uint16_t seed = 0x2F6B;

/* A linear congruential step modulo 65536, done in unsigned arithmetic so that it wraps cleanly.
   The multiplier and odd increment give the full period of 65536 values, and the constant seed
   makes the sequence repeat from run to run. */
static uint16_t random16(void)
{
    seed = (uint16_t)(seed * 25173u + 13849u);
    return seed;
}

/* Takes one copy of the viewer for the whole scene, so all its points use the same eye. Only yaw
   and the horizon row enter the guest's projection; roll has no part in it. */
static void view_begin(void)
{
    eye_east = viewer_east;
    eye_height = viewer_height;
    eye_north = viewer_north;
    yaw_sin = isin(view_yaw);
    yaw_cos = icos(view_yaw);
    horizon = (int16_t)horizon_row();
}

/* Distance along the line of sight. The sine and cosine are in units of 1/16384, hence the shift
   by 14. Offsets are cut to their low 16 bits, so they must fit a signed word for the result to
   mean anything. */
static int32_t depth_of(int32_t de, int32_t dn)
{
    return (-(int32_t)(int16_t)de * yaw_sin - (int32_t)(int16_t)dn * yaw_cos) >> 14;
}

/* Screen position of an offset from the viewer; not ok behind, too near or too far. */
static void project(int32_t de, int32_t dh, int32_t dn, struct spot *s)
{
    int32_t x, z;
    s->ok = 0;
    /* These limits keep the 16-bit casts below exact and the sums of products inside 32 bits: two
       terms of 30000 * 16384 come to about 983 million. */
    if (de < -30000 || de > 30000 || dn < -30000 || dn > 30000 || dh < -30000 || dh > 30000)
        return;
    z = depth_of(de, dn);
    if (z < 32)
        return;
    x = (-(int32_t)(int16_t)de * yaw_cos + (int32_t)(int16_t)dn * yaw_sin) >> 14;
    /* An offset equal to the depth lands 160 pixels from column 160. With sine 0 and cosine 16384,
       de = -800 and dn = -1600 give z = 1600 and x = 800, so column 240; a dh of 100 then lies 10
       rows above the horizon. */
    s->x = (int16_t)(160 + div_sat(x * 160, z));
    s->y = (int16_t)(horizon - div_sat(dh * 160, z));
    s->ok = 1;
}

static int clamp_view(int y) { return y < 0 ? 0 : y >= VIEW_ROWS ? VIEW_ROWS - 1 : y; }

enum { CLIP_LEFT = 1, CLIP_RIGHT = 2, CLIP_TOP = 4, CLIP_BOTTOM = 8 };

/* Zero means inside the view. A shared bit in two codes means that both ends lie beyond the same
   edge, which line uses to drop the whole line. */
static int outcode(int x, int y)
{
    return (x < 0           ? CLIP_LEFT
            : x >= SCREEN_W ? CLIP_RIGHT
                            : 0) |
           (y < 0            ? CLIP_TOP
            : y >= VIEW_ROWS ? CLIP_BOTTOM
                             : 0);
}

/* A line in the view, cut to it first (Cohen and Sutherland's way). */
static void line(int x0, int y0, int x1, int y1, int ink)
{
    int c0 = outcode(x0, y0), c1 = outcode(x1, y1), dx, dy, sx = 1, sy = 1;
    while (c0 | c1) {
        /* Takes the first end while it is outside, then the second. Each pass moves one end onto
           one edge and recomputes its code, so a corner case may need several passes. */
        int c = c0 ? c0 : c1, x, y;
        int32_t ddx = x1 - x0, ddy = y1 - y0;
        if (c0 & c1)
            return;
        /* The divisor can't be zero: the other end lacks this bit, or the test above would have
           returned, so the two ends differ along this axis. For (-40,10) to (120,50) the cut gives
           y = 10 + 40 * 40 / 160 = 20, and the line starts at (0,20). */
        if (c & CLIP_LEFT) {
            x = 0;
            y = y0 + (int)(ddy * (0 - x0) / ddx);
        } else if (c & CLIP_RIGHT) {
            x = SCREEN_W - 1;
            y = y0 + (int)(ddy * (SCREEN_W - 1 - x0) / ddx);
        } else if (c & CLIP_TOP) {
            y = 0;
            x = x0 + (int)(ddx * (0 - y0) / ddy);
        } else {
            y = VIEW_ROWS - 1;
            x = x0 + (int)(ddx * (VIEW_ROWS - 1 - y0) / ddy);
        }
        if (c == c0) {
            x0 = x;
            y0 = y;
            c0 = outcode(x0, y0);
        } else {
            x1 = x;
            y1 = y;
            c1 = outcode(x1, y1);
        }
    }
    dx = x1 - x0;
    dy = y1 - y0;
    if (dx < 0) {
        dx = -dx;
        sx = -1;
    }
    if (dy < 0) {
        dy = -dy;
        sy = -1;
    }
    /* A single point has dx = dy = 0 and comes here too; the loop is skipped and the closing span
       draws its one pixel. */
    if (dx >= 8 * dy) {
        /* nearly level: runs of pixels on one row, drawn as spans */
        int e = 2 * dy - dx, xa = x0, i;
        for (i = 0; i < dx; i++) {
            if (e > 0) {
                /* The run is written before the row changes, with its ends swapped when moving
                   left because span takes the lower column first and an end one past the last. For
                   dx = 16, dy = 2 the runs cover columns 0 to 4, 5 to 12 and 13 to 16. */
                span(y0, xa < x0 ? xa : x0, (xa < x0 ? x0 : xa) + 1, ink);
                y0 += sy;
                e -= 2 * dx;
                xa = x0 + sx;
            }
            e += 2 * dy;
            x0 += sx;
        }
        span(y0, xa < x0 ? xa : x0, (xa < x0 ? x0 : xa) + 1, ink);
    } else {
        /* pixel by pixel: the planes' bytes set or cleared by the ink under a moving mask */
        uint8_t *at = bitplanes + y0 * ROW_BYTES + (x0 >> 3), mask = (uint8_t)(0x80 >> (x0 & 7));
        const int row_step = sy * ROW_BYTES, major_x = dx >= dy, steps = major_x ? dx : dy;
        const int minor = major_x ? dy : dx;
        /* One fill byte per plane, taken from the ink's four bits. Ink 9 (binary 1001) sets planes
           0 and 3 and clears planes 1 and 2, so whatever colour was there is fully replaced. */
        const uint8_t f0 = ink & 1 ? 0xFF : 0, f1 = ink & 2 ? 0xFF : 0, f2 = ink & 4 ? 0xFF : 0,
                      f3 = ink & 8 ? 0xFF : 0;
        int e = 2 * minor - steps, i;
        for (i = 0; i <= steps; i++) {
            uint8_t keep = (uint8_t)~mask;
            int step_x = major_x, step_y = !major_x;
            at[0] = (uint8_t)((at[0] & keep) | (f0 & mask));
            at[PLANE_BYTES] = (uint8_t)((at[PLANE_BYTES] & keep) | (f1 & mask));
            at[2 * PLANE_BYTES] = (uint8_t)((at[2 * PLANE_BYTES] & keep) | (f2 & mask));
            at[3 * PLANE_BYTES] = (uint8_t)((at[3 * PLANE_BYTES] & keep) | (f3 & mask));
            /* The error term adds a step along the shorter axis when it turns positive; the longer
               axis moves on every pass. The loop runs steps + 1 times so that both end pixels are
               drawn. */
            if (e > 0) {
                step_x = step_y = 1;
                e -= 2 * steps;
            }
            e += 2 * minor;
            if (step_y)
                at += row_step;
            if (step_x) {
                if (sx > 0) {
                    mask = (uint8_t)(mask >> 1);
                    /* The mask has run out of the byte, so the next pixel is the leftmost bit of
                       the byte to the right; moving left mirrors this with the lowest bit. */
                    if (!mask) {
                        mask = 0x80;
                        at++;
                    }
                } else {
                    mask = (uint8_t)(mask << 1);
                    if (!mask) {
                        mask = 0x01;
                        at--;
                    }
                }
            }
        }
    }
}

/* An edge with one end not ok is left out whole; there is no cut at the near limit, so outlines
   lose edges as the viewer comes close. */
static void spot_line(const struct spot *a, const struct spot *b, int ink)
{
    if (a->ok && b->ok)
        line(a->x, a->y, b->x, b->y, ink);
}

/* The outline that raster_face draws: corners collected by the caller. */
static const struct spot *raster_spot[16];
/* Parameters of the next raster_face call, kept in statics because it is reached through
   raster_entry, which takes no arguments. The spots are pointers into the tables, so the points
   must not be projected anew between collecting and drawing. */
static int raster_count, raster_ink, raster_cull;

/* Faces of solid things turned away from the viewer are not outlined (the corners run
   clockwise on the screen, seen from the front). */
static int turned_away(void)
{
    int32_t area = 0;
    int i;
    for (i = 0; i < raster_count; i++) {
        const struct spot *a = raster_spot[i], *b = raster_spot[i + 1 < raster_count ? i + 1 : 0];
        /* One unusable corner makes the area meaningless, so the face counts as facing the viewer.
           The limit of 2000 also keeps the sum in range: sixteen terms of at most 8 million each
           fit easily in 32 bits. */
        if (!a->ok || a->x < -2000 || a->x > 2000 || a->y < -2000 || a->y > 2000)
            return 0;
        area += (int32_t)a->x * b->y - (int32_t)b->x * a->y;
    }
    /* Twice the signed area, positive for clockwise corners since y grows downward: (0,0), (10,0),
       (10,10) give 100 and are drawn. A face seen edge-on gives 0 and is dropped. */
    return area <= 0;
}

/* Entered at 0x045806 (render.S) unless the host sends the guest past it. */
void raster_face(void)
{
    int i;
    if (raster_cull && turned_away())
        return;
    for (i = 0; i < raster_count; i++)
        spot_line(raster_spot[i], raster_spot[i + 1 < raster_count ? i + 1 : 0], raster_ink);
}

/* Collects the corners of a list as the sites read them (the first always, then until
   a zero or sixteen) and returns the byte after the list's zero. */
static const uint8_t *corners(const uint8_t *c, const struct spot *table)
{
    /* List bytes are vertex numbers in steps of 4, so 4, 8, 12, 0 collects slots 1, 2 and 3 and
       returns the address of the byte after the 0. */
    raster_count = 0;
    do
        raster_spot[raster_count++] = &table[(*c++ >> 2) & 63];
    while (raster_count < 16 && *c);
    /* Corners past the sixteenth are skipped but still read up to the zero, so the returned
       pointer stays in step with the next list. */
    while (*c)
        c++;
    return c + 1;
}

/* Island lists: bytes above 239 are no corners; a zero ends the list after a corner. */
static const uint8_t *island_corners(const uint8_t *c, const struct spot *table)
{
    raster_count = 0;
    while (raster_count < 16) {
        uint8_t b = *c++;
        if (b == 0 && raster_count > 0)
            break;
        /* Skipped bytes don't use up one of the sixteen places: 240, 4, 8, 12, 0 collects three
           corners, slots 1, 2 and 3. */
        if (b <= 239)
            raster_spot[raster_count++] = &table[b >> 2];
    }
    return c;
}

/* Expects raster_spot and raster_count to be filled already. It goes through raster_entry instead
   of calling raster_face directly, which leaves the host its chance to send the guest past the
   outline. */
static void outline(int ink, int cull)
{
    raster_ink = ink;
    raster_cull = cull;
    raster_entry();
}

/* ---- shapes through the object, building and tag sites ---- */

static void shape_draw(const struct world_shape *sh, int table, int32_t east, int32_t height, int32_t north)
{
    static void (*const coord_site[TABLES])(void) = {site_coord_object, site_coord_building, site_coord_tags};
    static void (*const poly_site[TABLES])(void) = {site_poly_object, site_poly_building, site_poly_tags};
    static void (*const line_site[TABLES])(void) = {site_line_object, site_line_building, site_line_tags};
    static const uint8_t ink[TABLES] = {INK_OBJECT, INK_BUILDING, INK_TAG};
    /* Each table has its own block of 256 vertex numbers at the sites, while the face lists hold
       numbers without the base. Building vertex 3 goes to the site as 256 + 12 = 268, but its face
       byte is 12 and its slot is 3. */
    static const uint16_t base[TABLES] = {0, 256, 512};
    int32_t oe = east - eye_east, oh = height - eye_height, on = north - eye_north;
    const int16_t *p = sh->vertex;
    const uint8_t *f = sh->faces;
    struct spot *s = spots[table];
    int k;

    /* Vertices count from 1 because a zero byte ends a corner list; slot 0 stays unused. With 64
       slots a shape can have at most 63 vertices. */
    for (k = 1; k <= sh->vertices; k++, p += 3) {
        R.a[0] = base[table] + 4 * k;
        /* The building site gets the finished offset from the viewer in d3 to d5. The other two
           get the bare vertex, cut to a word, and the object's offset separately in a1 to a3. */
        if (table == TABLE_BUILDING) {
            R.d[3] = (uint32_t)(oe + p[0]);
            R.d[4] = (uint32_t)(oh + p[1]);
            R.d[5] = (uint32_t)(on + p[2]);
        } else {
            R.d[3] = (uint16_t)p[0];
            R.d[4] = (uint16_t)p[1];
            R.d[5] = (uint16_t)p[2];
            R.a[1] = (uint32_t)oe;
            R.a[2] = (uint32_t)oh;
            R.a[3] = (uint32_t)on;
        }
        site_call(coord_site[table], &R);
        project(oe + p[0], oh + p[1], on + p[2], &s[k]);
    }
    for (k = 0; k < sh->face_count; k++) {
        R.a[0] = (uint32_t)f;
        site_call(poly_site[table], &R);
        /* Object and building lists carry two bytes ahead of their corners; tag lists start with
           the corners at once. Tags are also outlined from both sides, the solid shapes only from
           the front. */
        f = corners(table == TABLE_TAG ? f : f + 2, s);
        outline(ink[table], table != TABLE_TAG);
    }
    for (k = 0; k < sh->line_count; k++) {
        const uint8_t *l = sh->lines + 2 * k;
        R.a[0] = (uint32_t)l;
        R.d[0] = sh->line_colour;
        site_call(line_site[table], &R);
        spot_line(&s[l[0] >> 2], &s[l[1] >> 2], ink[table]);
    }
}

/* A moving object: its header (id and position), then its shape. */
static void moving_draw(const struct world_shape *sh, int id, int32_t east, int32_t height, int32_t north)
{
    /* The position arrays are indexed by id / 4 and are written before the header call, so they
       hold this frame's place when the site is reached. */
    object_east[id >> 2] = east;
    object_height[id >> 2] = height;
    object_north[id >> 2] = north;
    R.a[0] = (uint32_t)id;
    site_call(site_info_moving, &R);
    shape_draw(sh, TABLE_OBJECT, east, height, north);
}

/* A triangle wave: t runs over twice the span, and its second half is mirrored. If the span were
   1000, t = 1200 would give 2000 - 1200 = 800 above the minimum, on the way back. */
static int32_t rover_north(void)
{
    const int32_t span = WORLD_ROVER_NORTH_MAX - WORLD_ROVER_NORTH_MIN;
    int32_t t = (int32_t)((status_frames * WORLD_ROVER_STEP) % (uint32_t)(2 * span));
    return WORLD_ROVER_NORTH_MIN + (t < span ? t : 2 * span - t);
}

/* ---- the sky ---- */

static struct spot disc_spot;
/* Set by sky_body just before its site call and read by planet_disc_pixels, which is reached from
   inside that call and takes no arguments. */
static int disc_radius, disc_ink;

/* Behind the planet routines' BPL (objects.S): the guest's own disc. */
void planet_disc_pixels(void)
{
    int dy;
    for (dy = -disc_radius; dy <= disc_radius; dy++) {
        /* Finds the largest half-width that stays within the circle: radius 5 at dy = 3 gives w =
           4, a row of 9 pixels. A negative radius draws nothing, since the outer loop never
           starts. */
        int w = 0, y = disc_spot.y + dy;
        while ((w + 1) * (w + 1) + dy * dy <= disc_radius * disc_radius)
            w++;
        if (y >= 0 && y < VIEW_ROWS)
            span(y, disc_spot.x - w, disc_spot.x + w + 1, disc_ink);
    }
}

/* Sky positions on the guest's screen: the direction, brought near. */
static void sky_project(int32_t x, int32_t y, int32_t z, struct spot *s) { project(x >> 5, y >> 5, z >> 5, s); }

static void sky_body(void (*routine)(void), const struct world_sky_body *b, uint32_t matrix)
{
    /* The projection must come before the call, because its ok flag decides the sign of d7 and
       with it whether the disc is drawn. */
    sky_project(b->x, b->y, b->z, &disc_spot);
    disc_radius = b->scale_exponent - 18;
    disc_ink = b->vertex == 0 ? 13 : 12;
    R.a[0] = b->vertex;
    R.d[3] = (uint32_t)b->x;
    R.d[4] = (uint32_t)b->y;
    R.d[5] = (uint32_t)b->z;
    R.a[4] = matrix;
    R.d[0] = b->colour;
    R.d[7] = disc_spot.ok ? 0xFFFFFFFFu : 0; /* negative: the routine draws the disc */
    site_call(routine, &R);
}

static void planets(void (*routine)(void), uint32_t matrix)
{
    int i;
    for (i = 0; i < WORLD_PLANETS; i++)
        sky_body(routine, &world_sky[i], matrix);
}

static void comet(void)
{
    const uint8_t *f = world_comet_faces;
    int i;
    for (i = 0; i < WORLD_COMET_POINTS; i++) {
        const struct world_sky_body *c = &world_comet[i];
        R.a[0] = c->vertex;
        R.d[3] = (uint32_t)c->x;
        R.d[4] = (uint32_t)c->y;
        R.d[5] = (uint32_t)c->z;
        site_call(site_coord_comet, &R);
        sky_project(c->x, c->y, c->z, &spots[TABLE_OBJECT][c->vertex >> 2]);
    }
    R.a[4] = (uint32_t)&sky_matrix;
    site_call(site_matrix_comet, &R);
    for (i = 0; i < WORLD_COMET_POLYGONS; i++) {
        R.a[0] = (uint32_t)f;
        /* The first polygon has its own site; the rest share the second. Both lists have two
           leading bytes before the corners, as object faces do. */
        site_call(i == 0 ? site_poly_comet1 : site_poly_comet2, &R);
        f = corners(f + 2, spots[TABLE_OBJECT]);
        outline(INK_SKY, 0);
    }
    R.a[0] = world_comet[0].vertex;
    site_call(site_draw_comet, &R);
}

/* The tilt of the star band from the view's roll, 1/65536 units. */
static int32_t star_tilt(void)
{
    /* Folds the roll into -512 to 511, so 1000 becomes -24. */
    int r = ((view_roll + 512) & 1023) - 512;
    int16_t c = icos(r);
    /* The result is a tangent, which would grow without bound near a quarter turn. Holding the
       cosine at 4096, a quarter of full scale, avoids a division by zero and limits the tilt to
       about 4 in either direction; negative cosines are raised to it too. */
    if (c < 4096)
        c = 4096;
    return ((int32_t)isin(r) << 16) / c;
}

int over_zenith(void)
{
    /* The pitch's difference from level, folded into half a turn either way. More than a quarter
       turn (256 of 1024) is past the zenith; exactly 256 is not. */
    int d = ((view_pitch - LEVEL_PITCH + 512) & 1023) - 512;
    return d < -256 || d > 256;
}

/* Over the surface, after the clear: stars, the sun and planets, the comet. */
void draw_sky_ground(void)
{
    view_begin();
    site_call(site_stars_ground, &R);
    planets(planet_b, (uint32_t)&sky_matrix);
    comet();
}

/* Flying, after the star halves: the sun and planets. */
void draw_sky_flying(void)
{
    view_begin();
    planets(planet_b, (uint32_t)&sky_matrix);
}

void stars_flying(int above_zenith)
{
    R.a[4] = (uint32_t)star_tilt();
    site_call(above_zenith ? site_stars_flying2 : site_stars_flying, &R);
}

void world_space(void)
{
    view_begin();
    site_call(site_stars_space, &R);
    planets(planet_a, (uint32_t)&space_matrix);
}

/* ---- the town ---- */

static uint16_t island_high[2]; /* high words of an island corner's offset: east, north */

static void islands(void)
{
    const uint8_t *f = world_island_faces;
    int i;
    for (i = 0; i < WORLD_ISLAND_CORNERS; i++) {
        const struct world_corner *c = &world_island_corners[i];
        /* Offsets here can exceed 16 bits, so they are split: 70000 becomes high word 1 and low
           word 4464. The low words go in a1 and a3, and a4 points at the north high word, with the
           east one just before it. */
        int32_t de = c->east - eye_east, dn = c->north - eye_north;
        island_high[0] = (uint16_t)((uint32_t)de >> 16);
        island_high[1] = (uint16_t)((uint32_t)dn >> 16);
        R.a[0] = c->vertex;
        R.a[1] = (uint32_t)de & 0xFFFF;
        R.a[3] = (uint32_t)dn & 0xFFFF;
        R.a[4] = (uint32_t)&island_high[1];
        site_call(site_coord_island, &R);
        /* The ground is at height 0, so its offset is minus the eye's height. Corners beyond
           project's limits are not ok, and the guest leaves out the edges that touch them. */
        project(de, -eye_height, dn, &spots[TABLE_OBJECT][c->vertex >> 2]);
    }
    for (i = 0; i < WORLD_ISLANDS; i++) {
        R.a[0] = (uint32_t)f;
        site_call(site_poly_island, &R);
        f = island_corners(f + 2, spots[TABLE_OBJECT]);
        outline(INK_GROUND, 0);
    }
    if (status_frames % WORLD_REEF_PERIOD == 0)
        site_call(site_line_island, &R);
}

static void roads(void)
{
    const uint8_t *f = world_road_faces;
    struct spot *s = spots[TABLE_OBJECT];
    int i;
    for (i = 0; i < WORLD_ROAD_CORNERS; i++) {
        const struct world_corner *c = &world_road_corners[i];
        /* Only the vertex number and the viewer's position are passed; the corner's own position
           is in road_corner_east and road_corner_north, which world_init fills. */
        R.a[0] = c->vertex;
        R.a[1] = (uint32_t)eye_east;
        R.a[3] = (uint32_t)eye_north;
        site_call(site_coord_road, &R);
        project(c->east - eye_east, -eye_height, c->north - eye_north, &s[c->vertex >> 2]);
    }
    for (i = 0; i < WORLD_ROAD_POLYGONS; i++) {
        R.a[0] = (uint32_t)f;
        site_call(site_poly_road, &R);
        f = corners(f + 2, s);
        outline(INK_GROUND, 0);
        site_call(site_line_road_centre, &R);
    }
    /* the cross street: edge, edge, dashes; vertices 4, 8 the south edge, 12, 16 the north */
    for (i = 0; i < 2 * WORLD_STREET_LINES; i++) {
        int32_t east, north;
        if (i < 4) {
            east = i & 1 ? WORLD_STREET_LENGTH : -WORLD_STREET_LENGTH;
            north = WORLD_STREET_NORTH + (i < 2 ? -WORLD_STREET_HALF : WORLD_STREET_HALF);
        } else {
            /* Dashes are 300 long and start every 1000: i = 4 and 5 give 500 and 800 from the
               western end, i = 6 and 7 give 1500 and 1800. */
            east = -WORLD_STREET_LENGTH + 500 + 1000 * ((i - 4) >> 1) + (i & 1 ? 300 : 0);
            north = WORLD_STREET_NORTH;
        }
        R.a[0] = 4 * (i + 1);
        R.d[3] = (uint32_t)(east - eye_east);
        R.d[5] = (uint32_t)(north - eye_north);
        site_call(site_coord_street, &R);
        project(east - eye_east, -eye_height, north - eye_north, &s[i + 1]);
    }
    for (i = 0; i < WORLD_STREET_LINES; i++) {
        /* Line i joins vertices 8i + 4 and 8i + 8, which are slots 2i + 1 and 2i + 2; the first
           dash, i = 2, joins vertices 20 and 24 in slots 5 and 6. */
        R.a[1] = 8 * i + 4;
        R.a[2] = 8 * i + 8;
        site_call(i == 0 ? site_line_street1 : i == 1 ? site_line_street2 : site_line_street3, &R);
        spot_line(&s[2 * i + 1], &s[2 * i + 2], INK_GROUND);
    }
}

static struct spot beacon_spot;

/* Behind the beacon routine's BRA (objects.S): the guest's own blinking point. */
void beacon_pixel(void)
{
    /* Bit 4 of the counter gives sixteen frames lit and sixteen dark. */
    if (beacon_spot.ok && (frame_counter & 16))
        span(beacon_spot.y, beacon_spot.x - 1, beacon_spot.x + 2, 12);
}

static void beacon_draw(void)
{
    int32_t de = WORLD_BEACON_EAST - eye_east, dh = WORLD_BEACON_HEIGHT - eye_height,
            dn = WORLD_BEACON_NORTH - eye_north;
    project(de, dh, dn, &beacon_spot);
    /* Narrows ok from "in front of the viewer" to "inside the view", since beacon_pixel writes its
       three pixels without checking the row. d6 then tells the routine, with 0 for visible. */
    beacon_spot.ok = beacon_spot.ok && beacon_spot.x >= 0 && beacon_spot.x < SCREEN_W && beacon_spot.y >= 0 &&
                     beacon_spot.y < VIEW_ROWS;
    R.d[2] = WORLD_BEACON_COLOUR;
    R.d[3] = (uint32_t)de;
    R.d[4] = (uint32_t)dh;
    R.d[5] = (uint32_t)dn;
    R.d[6] = beacon_spot.ok ? 0 : 1;
    site_call(beacon, &R);
}

static int8_t blast_dir[WORLD_BLAST_PARTICLES][3];

static void explosion(void)
{
    /* Each particle flies straight out from the centre by its direction times t, and the whole
       blast starts again when t wraps to 0. The directions come from world_init. */
    int t = (int)(status_frames % WORLD_BLAST_ROUND), i;
    for (i = 0; i < WORLD_BLAST_PARTICLES; i++) {
        int first = i < WORLD_BLAST_PARTICLES / 2;
        int32_t de = WORLD_BLAST_EAST - eye_east + blast_dir[i][0] * t,
                dh = WORLD_BLAST_HEIGHT - eye_height + blast_dir[i][1] * t,
                dn = WORLD_BLAST_NORTH - eye_north + blast_dir[i][2] * t, z, m;
        struct spot s;
        z = depth_of(de, dn);
        /* Keeps the divisions below away from zero and negative depths when a particle is beside
           or behind the viewer. */
        if (z < 96)
            z = 96;
        /* size = radius * 256 / depth: fireballs m / 4096 * 2^4, sparks m / 8192 */
        m = first ? 720896 / z : 6291456 / z;
        if (m > 8191)
            m = 8191;
        R.d[3] = (uint32_t)de;
        R.d[4] = (uint32_t)dh;
        R.d[5] = (uint32_t)dn;
        site_call(first ? site_coord_explosion1 : site_coord_explosion2, &R);
        R.d[1] = (first ? 0x00040000u : 0xFFFF0000u) | (uint32_t)m;
        site_call(first ? site_draw_explosion1 : site_draw_explosion2, &R);
        project(de, dh, dn, &s);
        if (s.ok)
            plot(s.x, clamp_view(s.y), first ? 13 : 15);
    }
}

static void sights(void)
{
    site_call(site_sights, &R);
    /* Two bars of eight pixels, evenly placed about column 160. They use the fixed HORIZON_ROW,
       not the horizon of the current view, so they stay put as the view tilts. */
    span(HORIZON_ROW, 144, 152, 15);
    span(HORIZON_ROW, 168, 176, 15);
}

struct job {
    const struct world_place *place;
    int32_t far;
};

/* Insertion sort. The strict comparison keeps equal distances in their given order, so ties don't
   swap from frame to frame. */
static void sort_far_first(struct job *j, int n)
{
    int i, k;
    for (i = 1; i < n; i++)
        for (k = i; k > 0 && j[k - 1].far < j[k].far; k--) {
            struct job t = j[k];
            j[k] = j[k - 1];
            j[k - 1] = t;
        }
}

/* Sum of the two axis distances, not the true one; it serves only to order things and needs no
   multiplication or root. It reads the eye copied by view_begin. */
static int32_t distance(int32_t east, int32_t north)
{
    int32_t de = east - eye_east, dn = north - eye_north;
    return (de < 0 ? -de : de) + (dn < 0 ? -dn : dn);
}

/* The town: ground-level things first, then the standing ones far to near (the fixed
   objects before the moving ones, whose headers mark what follows them). */
void world_town(void)
{
    struct job jobs[WORLD_BUILDINGS + WORLD_FIXED + 1];
    struct world_place drone, rover;
    int n = 0, i;
    view_begin();
    islands();
    roads();
    /* The array holds exactly the buildings, the fixed objects and the signpost; another kind of
       entry needs a larger size. */
    for (i = 0; i < WORLD_BUILDINGS; i++, n++)
        jobs[n].place = &world_buildings[i];
    for (i = 0; i < WORLD_FIXED; i++, n++)
        jobs[n].place = &world_fixed[i];
    jobs[n++].place = &world_signpost;
    for (i = 0; i < n; i++)
        jobs[i].far = distance(jobs[i].place->east, jobs[i].place->north);
    sort_far_first(jobs, n);
    for (i = 0; i < n; i++) {
        const struct world_place *p = jobs[i].place;
        /* The table follows from the shape's address: only the sign is a tag, only the hall and
           the tower are buildings, and any other shape takes the object sites. */
        int table = p->shape == &world_sign                               ? TABLE_TAG
                    : p->shape == &world_hall || p->shape == &world_tower ? TABLE_BUILDING
                                                                          : TABLE_OBJECT;
        shape_draw(p->shape, table, p->east, p->height, p->north);
    }
    beacon_draw();

    drone.shape = &world_drone;
    drone_position(&drone.east, &drone.north, &drone.height);
    rover.shape = &world_rover;
    rover.east = 0;
    rover.height = 0;
    rover.north = rover_north();
    for (i = 0; i < 2; i++) {
        /* Picks the farther of the two on the first pass and the other on the second. At equal
           distance the drone goes first, so each is still drawn exactly once. */
        int rover_now = (distance(rover.east, rover.north) > distance(drone.east, drone.north)) == (i == 0);
        if (rover_now) {
            moving_draw(&world_rover, WORLD_ROVER_ID, rover.east, rover.height, rover.north);
            /* The flag goes through the tag sites at the rover's position, between the two calls
               that switch tags to belong to an object and back. Leaving out the second would carry
               that state over to later tags. */
            site_call(site_tag_is_object_1, &R);
            shape_draw(&world_flag, TABLE_TAG, rover.east, rover.height, rover.north);
            site_call(site_tag_is_object_0, &R);
        } else {
            moving_draw(&world_drone, WORLD_DRONE_ID, drone.east, drone.height, drone.north);
        }
    }
    explosion();
    sights();
}

/* Flying: the fields below. */
void world_flying(void)
{
    view_begin();
    islands();
}

/* ---- the hall's inside ---- */

static void hall_level_spots(int k)
{
    static const int16_t level_height[4] = {0, HALL_LEVEL2, HALL_LEVEL3, HALL_LEVEL4};
    int l;
    /* Corners are 16-bit words, so the difference is taken on low words and then read as signed:
       corner 0xFFF0 with the eye at 16 gives -32. The arrays keep a corner's value at every second
       word, hence 2 * k. */
    for (l = 0; l < 4; l++)
        project((int16_t)(interior_corner_east[2 * k] - (uint16_t)eye_east), level_height[l] - eye_height,
                (int16_t)(interior_corner_north[2 * k] - (uint16_t)eye_north), &hall_spots[k][l]);
}

/* Takes vertex numbers in steps of 4 and levels counted from 1, so vertex 12 at level 2 is
   hall_spots[3][1]. */
static void hall_quad(int v1, int l1, int v2, int l2, int v3, int l3, int v4, int l4, int cull)
{
    raster_count = 4;
    raster_spot[0] = &hall_spots[v1 >> 2][l1 - 1];
    raster_spot[1] = &hall_spots[v2 >> 2][l2 - 1];
    raster_spot[2] = &hall_spots[v3 >> 2][l3 - 1];
    raster_spot[3] = &hall_spots[v4 >> 2][l4 - 1];
    outline(INK_HALL, cull);
}

/* The hall's faces in the order they are drawn: the room's floor and ceiling, its walls
   with the doorway and the door, the gallery and its edge, the pillars; the counter
   comes last (its sides sorted, it stands in the room). */
enum { ORDER_FLAT, ORDER_SIDE, ORDER_WALL };
enum { HALL_COUNTER_WALL = 5, HALL_COUNTER_TOP = 6 };
/* clang-format off */
static const uint8_t hall_order[][2] = {
    {ORDER_FLAT, 0}, {ORDER_FLAT, 1}, {ORDER_FLAT, 2}, {ORDER_FLAT, 3}, {ORDER_FLAT, 4},
    {ORDER_WALL, 0}, {ORDER_WALL, 1}, {ORDER_WALL, 2}, {ORDER_WALL, 3}, {ORDER_WALL, 4},
    {ORDER_WALL, 9}, {ORDER_WALL, 10}, {ORDER_WALL, 11},
    {ORDER_FLAT, 5}, {ORDER_SIDE, 8},
    {ORDER_SIDE, 0}, {ORDER_SIDE, 1}, {ORDER_SIDE, 2}, {ORDER_SIDE, 3},
    {ORDER_SIDE, 4}, {ORDER_SIDE, 5}, {ORDER_SIDE, 6}, {ORDER_SIDE, 7},
};
/* clang-format on */
#define HALL_ORDER ((int)(sizeof hall_order / sizeof hall_order[0]))

/* Indexed by level from 1, with entry 0 empty. The numbers 5 and 6 are used for sides, which span
   two heights. */
static void (*const level_sites[7])(void) = {0,
                                             site_interior_level1,
                                             site_interior_level2,
                                             site_interior_level3,
                                             site_interior_level4,
                                             site_interior_level5,
                                             site_interior_level6};

static void hall_face(int kind, int k)
{
    if (kind == ORDER_FLAT) {
        const struct hall_flat *f = &hall_flats[k];
        int l = f->level;
        site_call(level_sites[l], &R);
        R.a[0] = (uint32_t)f->face;
        R.a[2] = f->face[2];
        R.a[3] = f->face[3];
        R.a[4] = f->face[4];
        R.a[5] = f->face[5];
        site_call(site_interior_flat, &R);
        hall_quad(f->face[2], l, f->face[3], l, f->face[4], l, f->face[5], l, 1);
    } else if (kind == ORDER_SIDE) {
        const struct hall_side *s = &hall_sides[k];
        /* A side at level 5 reaches from height 2 to height 3; any other goes from the floor at 1
           to the top at 4. */
        int l12 = s->level == 5 ? 2 : 1, l34 = s->level == 5 ? 3 : 4;
        site_call(level_sites[s->level], &R);
        R.a[0] = (uint32_t)s->face;
        R.a[2] = s->face[2];
        R.a[3] = s->face[3];
        site_call(site_interior_side, &R);
        hall_quad(s->face[2], l12, s->face[3], l12, s->face[3], l34, s->face[2], l34, 1);
    } else {
        const struct hall_wall *w = &hall_walls[k];
        /* Bit 0x1000 of the colour word makes the wall reach level 3 instead of level 2. */
        int top = w->colour & 0x1000 ? 3 : 2;
        R.d[3] = w->colour;
        R.a[1] = w->corner14;
        R.a[2] = w->corner23;
        site_call(site_interior_wall, &R);
        /* Both corners the same means an upright edge and not an area, so one line from the top to
           the floor replaces the quad. */
        if (w->corner14 == w->corner23)
            spot_line(&hall_spots[w->corner14 >> 2][top - 1], &hall_spots[w->corner14 >> 2][0], INK_HALL);
        else
            hall_quad(w->corner14, top, w->corner23, top, w->corner23, 1, w->corner14, 1, 0);
    }
}

/* How far a wall's middle is from the viewer (east plus north). */
static int32_t wall_distance(int k)
{
    const struct hall_wall *w = &hall_walls[k];
    /* Corner numbers start at 1 while hall_corner starts at 0, so vertex 4 is entry 0. */
    int a = (w->corner14 >> 2) - 1, b = (w->corner23 >> 2) - 1;
    int32_t de = (hall_corner[2 * a] + hall_corner[2 * b]) / 2 - eye_east;
    int32_t dn = (hall_corner[2 * a + 1] + hall_corner[2 * b + 1]) / 2 - eye_north;
    return (de < 0 ? -de : de) + (dn < 0 ? -dn : dn);
}

void draw_scene_interior(void)
{
    int t = (int)(status_frames % HALL_DOOR_ROUND), open, k;
    uint8_t counter[4];
    view_begin();
    interior_ref_height = (uint16_t)(eye_height - 0); /* the floor is at height 0 */
    interior_heights[0] = HALL_LEVEL2;
    interior_heights[1] = HALL_LEVEL3;
    interior_heights[2] = HALL_LEVEL4;

    /* the door: opens over eight frames, stays, closes, stays */
    open = t < 8    ? HALL_DOOR_STEP * (t + 1)
           : t < 48 ? HALL_DOOR_SLIDE
           : t < 56 ? HALL_DOOR_SLIDE - HALL_DOOR_STEP * (t - 47)
                    : 0;
    for (k = 0; k < 2; k++)
        interior_corner_east[2 * (HALL_DOOR_LEFT + k)] =
            (uint16_t)(hall_corner[2 * (HALL_DOOR_LEFT + k - 1)] + open);

    for (k = 1; k <= HALL_CORNERS; k++) {
        R.a[0] = 4 * k;
        R.a[2] = (uint32_t)eye_east;
        R.a[3] = (uint32_t)eye_north;
        site_call(site_coord_interior, &R);
        hall_level_spots(k);
    }
    for (k = 0; k < HALL_ORDER; k++)
        hall_face(hall_order[k][0], hall_order[k][1]);
    /* the counter's sides far to near from where the viewer stands, then its top */
    for (k = 0; k < 4; k++)
        counter[k] = (uint8_t)(HALL_COUNTER_WALL + k);
    /* Insertion sort with the farthest side first, so that nearer sides are drawn over farther
       ones. */
    for (k = 1; k < 4; k++) {
        int i;
        for (i = k; i > 0 && wall_distance(counter[i - 1]) < wall_distance(counter[i]); i--) {
            uint8_t swap = counter[i];
            counter[i] = counter[i - 1];
            counter[i - 1] = swap;
        }
    }
    for (k = 0; k < 4; k++)
        hall_face(ORDER_WALL, counter[k]);
    hall_face(ORDER_FLAT, HALL_COUNTER_TOP);
}

/* ---- between the stars ---- */

static uint16_t warp_records[6 + 9 * WORLD_WARP_STARS]; /* from byte 12: colour, x, y, 18 bytes a star */
static int16_t warp_radius[WORLD_WARP_STARS];
static uint16_t warp_angle[WORLD_WARP_STARS];

void draw_scene_interstellar(void)
{
    int i;
    view_begin();
    site_call(site_sun_interstellar, &R);
    for (i = 0; i < WORLD_WARP_STARS; i++) {
        uint16_t *rec = warp_records + 6 + 9 * i;
        /* Growing by an eighth plus 2 makes stars speed up as they move outward: 40, 47, 54. Past
           190 a star starts again 4 to 19 from the centre at a new angle. */
        int r = warp_radius[i] + warp_radius[i] / 8 + 2, x, y;
        if (r > 190) {
            r = 4 + (random16() & 15);
            warp_angle[i] = random16() & 1023;
        }
        warp_radius[i] = (int16_t)r;
        x = 160 + ((r * icos(warp_angle[i])) >> 14);
        /* One more shift than for x halves the vertical spread, so the stars fan out in a flat
           ellipse about (160, 68). */
        y = 68 + ((r * isin(warp_angle[i])) >> 15);
        rec[0] = (uint16_t)((1 + (i % 15)) << 5);
        rec[1] = (uint16_t)x;
        rec[2] = (uint16_t)y;
        if (y >= 0 && y < VIEW_ROWS)
            plot(x, y, r < 60 ? 7 : 15);
    }
    R.a[0] = (uint32_t)warp_records;
    /* The count less one, the index of the last star. */
    R.d[5] = WORLD_WARP_STARS - 1;
    site_call(site_stars_interstellar, &R);
    plot(160, 68, 13);
}

/* ---- tables set once ---- */

void world_init(void)
{
    int i;
    for (i = 0; i < WORLD_ROAD_CORNERS; i++) {
        road_corner_east[world_road_corners[i].vertex >> 2] = world_road_corners[i].east;
        road_corner_north[world_road_corners[i].vertex >> 2] = world_road_corners[i].north;
    }
    for (i = 1; i <= HALL_CORNERS; i++) {
        interior_corner_east[2 * i] = (uint16_t)hall_corner[2 * (i - 1)];
        interior_corner_north[2 * i] = (uint16_t)hall_corner[2 * (i - 1) + 1];
    }
    /* The extra pass handles the comet's first point, which draws like a body with a scale of its
       own. Each vertex takes two words: vertex 8 fills words 4 and 5. */
    for (i = 0; i < WORLD_PLANETS + 1; i++) {
        const struct world_sky_body *b = i < WORLD_PLANETS ? &world_sky[i] : &world_comet[0];
        planet_scale[b->vertex >> 1] = b->scale_exponent;
        planet_scale[(b->vertex >> 1) + 1] = b->scale_mantissa;
    }
    for (i = 0; i < WORLD_BLAST_PARTICLES; i++) {
        /* The elevation runs from 40 to 231, below a quarter turn of 256, so every particle rises.
           The shifts bring full scale down to 32 units a frame, which fits the signed bytes. */
        int az = (i * 331) & 1023, el = 40 + ((i * 173) & 191);
        int16_t c = icos(el);
        blast_dir[i][0] = (int8_t)(((int32_t)c * isin(az)) >> 23);
        blast_dir[i][1] = (int8_t)((int32_t)isin(el) >> 9);
        blast_dir[i][2] = (int8_t)(((int32_t)c * icos(az)) >> 23);
    }
    sky_star_table[0] = 4;
    for (i = 0; i < WORLD_SKY_STARS; i++) {
        /* The first word of each pair stays below 1800, so it can't be mistaken for the 0xFFFF
           that ends the table. Since 1789 is 11 short of 1800, neighbouring entries step back by
           11, plus a random 0 to 63. */
        sky_star_table[2 + 2 * i] = (uint16_t)((i * 1789u + (random16() & 63)) % 1800u);
        sky_star_table[3 + 2 * i] = (uint16_t)(((random16() & 15) << 10) | (random16() & 511));
    }
    sky_star_table[2 + 2 * WORLD_SKY_STARS] = 0xFFFF;
    for (i = 0; i < WORLD_WARP_STARS; i++) {
        /* Starting radii from 0 to 127 spread the stars out, so the first frame already shows a
           filled field and not a burst from the centre. */
        warp_radius[i] = (int16_t)(random16() & 127);
        warp_angle[i] = random16() & 1023;
    }
}
