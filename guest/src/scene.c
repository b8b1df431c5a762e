/* The view the demo draws itself: sky, hills that turn with the view, striped ground, stars, the intro; the 3-D scenes come from world.c. */
#include "demo.h"

int32_t odometer;     /* distance walked or flown along the view, for the ground stripes */
uint16_t drone_phase; /* where the drone is on its circuit, 1024 a round */

static uint8_t hills[1024];            /* hill height in rows by azimuth */
static int16_t column_angle[SCREEN_W]; /* azimuth offset of each column from the view centre */
static int16_t star_az[96], star_el[96];
static int16_t intro_x[48], intro_y[48], intro_z[48];
static uint16_t noise = 0xACE1;

static uint16_t random16(void)
{
    noise ^= (uint16_t)(noise << 7);
    noise ^= (uint16_t)(noise >> 9);
    noise ^= (uint16_t)(noise << 8);
    return noise;
}

void scene_init(void)
{
    int a, x, i;
    for (a = 0; a < 1024; a++) {
        int32_t h = 14 * 16384 + 8 * (int32_t)isin(3 * a) + 5 * (int32_t)isin(7 * a + 100) +
                    3 * (int32_t)isin(17 * a + 300);
        h >>= 14;
        hills[a] = (uint8_t)(h < 2 ? 2 : h > 30 ? 30 : h);
    }
    for (x = 0; x < SCREEN_W; x++)
        column_angle[x] = (int16_t)(((x - 160) * 4) / 5);
    for (i = 0; i < 96; i++) {
        star_az[i] = (int16_t)(random16() & 1023);
        star_el[i] = (int16_t)((random16() & 511) - 256);
    }
    for (i = 0; i < 48; i++) {
        intro_x[i] = (int16_t)((random16() & 2047) - 1024);
        intro_y[i] = (int16_t)((random16() & 1023) - 512);
        intro_z[i] = (int16_t)(64 + (random16() & 1023));
    }
}

static void draw_sky(int h, const uint8_t *bands)
{
    int top = h > VIEW_ROWS ? VIEW_ROWS : h;
    fill_rows(0, top < h - 60 ? top : h - 60, bands[0]);
    fill_rows(h - 60 < 0 ? 0 : h - 60, top < h - 36 ? top : h - 36, bands[1]);
    fill_rows(h - 36 < 0 ? 0 : h - 36, top < h - 16 ? top : h - 16, bands[2]);
    fill_rows(h - 16 < 0 ? 0 : h - 16, top, bands[3]);
}

static void draw_hills(int h)
{
    uint8_t lo[ROW_BYTES], hi[ROW_BYTES], height[SCREEN_W];
    int x, i, y, yaw = view_yaw;
    for (x = 0; x < SCREEN_W; x++)
        height[x] = hills[(yaw + column_angle[x]) & 1023];
    for (i = 0; i < ROW_BYTES; i++) {
        uint8_t a = 255, b = 0;
        for (x = 8 * i; x < 8 * i + 8; x++) {
            if (height[x] < a)
                a = height[x];
            if (height[x] > b)
                b = height[x];
        }
        lo[i] = a;
        hi[i] = b;
    }
    for (y = h - 30; y < h; y++) {
        int level = h - y;
        uint8_t *row;
        if (y < 0 || y >= VIEW_ROWS)
            continue;
        row = bitplanes + y * ROW_BYTES;
        for (i = 0; i < ROW_BYTES; i++) {
            uint8_t mask = 0;
            if (level > hi[i])
                continue;
            if (level <= lo[i])
                mask = 0xFF;
            else
                for (x = 0; x < 8; x++)
                    if (height[8 * i + x] >= level)
                        mask |= (uint8_t)(0x80 >> x);
            /* hill colour 8: plane 3 only */
            row[i] &= (uint8_t)~mask;
            row[i + PLANE_BYTES] &= (uint8_t)~mask;
            row[i + 2 * PLANE_BYTES] &= (uint8_t)~mask;
            row[i + 3 * PLANE_BYTES] |= mask;
        }
    }
}

static const uint8_t day_bands[4] = {1, 2, 3, 4};
static const uint8_t high_bands[4] = {1, 1, 2, 3};

void clear_view_ground(void)
{
    int h = horizon_row();
    status_view = viewer_height < 1500 ? (status_mode == MODE_WALK ? VIEW_WALK : VIEW_LOW) : VIEW_MID;
    set_sky_colour(SKY_DAY);
    draw_sky(h, day_bands);
    if (h > 0)
        draw_hills(h);
}

void draw_ground(void)
{
    int h = horizon_row(), y;
    int32_t eye = viewer_height;
    if (eye > 200000)
        eye = 200000;
    for (y = h < 0 ? 0 : h; y < VIEW_ROWS; y++) {
        int32_t dist = div_sat(eye * 16, y - h + 1) * 10;
        int colour = dist > 6000 ? 7 : (((dist + odometer) >> 8) & 1) ? 5 : 6;
        fill_rows(y, y + 1, colour);
    }
}

void drone_position(int32_t *e, int32_t *n, int32_t *h)
{
    int a = (drone_phase + 2 * frame_counter) & 1023;
    *e = 1200 * (int32_t)isin(a) >> 14;
    *n = 2500 + (1200 * (int32_t)icos(a) >> 14);
    *h = 260 + (60 * (int32_t)isin(4 * a) >> 14);
}

/* The town on the surface (world.c). */
void draw_scene_ground(void) { world_town(); }

static void draw_stars(int h, int below)
{
    int i, yaw = view_yaw;
    for (i = 0; i < 96; i++) {
        int dx = ((star_az[i] - yaw + 512) & 1023) - 512, y;
        if (dx < -200 || dx > 200)
            continue;
        y = h - star_el[i];
        if (y >= (below ? VIEW_ROWS : h - 20))
            continue;
        if (y >= 0)
            plot(160 + dx + dx / 4, y, 14);
    }
}

void clear_view_flying(void)
{
    int h = horizon_row();
    status_view = VIEW_HIGH;
    set_sky_colour(SKY_HIGH);
    draw_sky(h, high_bands);
    fill_rows(h < 0 ? 0 : h, VIEW_ROWS, 7);
}

/* The two halves of the flying sky: stars high up (and the star site when the view is
   pitched over the zenith), the star site of the tilted band and a haze low down. */
void draw_sky_upper(void)
{
    if (over_zenith())
        stars_flying(1);
    draw_stars(horizon_row(), 0);
}

void draw_sky_lower(void)
{
    int h = horizon_row();
    stars_flying(0);
    fill_rows(h - 3 < 0 ? 0 : h - 3, h > VIEW_ROWS ? VIEW_ROWS : h, 4);
}

void draw_scene_flying(void) { world_flying(); }

/* Inside the hall: walls above the horizon, the floor below. */
void clear_view_indoor(void)
{
    int h = horizon_row();
    status_view = VIEW_WALK;
    set_sky_colour(SKY_INDOOR);
    fill_rows(0, h < 0 ? 0 : h > VIEW_ROWS ? VIEW_ROWS : h, 9);
    fill_rows(h < 0 ? 0 : h, VIEW_ROWS, 6);
}

void clear_view_space(void)
{
    status_view = VIEW_SPACE;
    set_sky_colour(SKY_SPACE);
    fill_rows(0, VIEW_ROWS, 0);
}

void draw_scene_space(void)
{
    int h = horizon_row(), dx = ((0 - view_yaw + 512) & 1023) - 512, dy;
    world_space();
    draw_stars(h, 1);
    /* the world far below, a disc straight north and down */
    if (dx > -220 && dx < 220)
        for (dy = -30; dy <= 30; dy++) {
            int y = h + 70 + dy, w = 0;
            while ((w + 1) * (w + 1) + dy * dy <= 900)
                w++;
            if (y >= 0 && y < VIEW_ROWS)
                span(y, 160 + dx - w, 160 + dx + w + 1, dy < -10 ? 4 : 3);
        }
}

/* The intro: a star tunnel with the title. */
void intro_frame(int ticks)
{
    int i;
    fill_rows(0, VIEW_ROWS, 0);
    for (i = 0; i < 48; i++) {
        int z = intro_z[i] - 24, sx, sy;
        if (z < 32) {
            intro_x[i] = (int16_t)((random16() & 2047) - 1024);
            intro_y[i] = (int16_t)((random16() & 1023) - 512);
            z = 1024;
        }
        intro_z[i] = (int16_t)z;
        sx = 160 + div_sat((int32_t)intro_x[i] * 128, z);
        sy = 68 + div_sat((int32_t)intro_y[i] * 128, z);
        if (sy >= 0 && sy < VIEW_ROWS)
            plot(sx, sy, z < 256 ? 9 : z < 512 ? 7 : z < 768 ? 5 : 3);
    }
    if (ticks >= 40)
        draw_text_big(100, 30, "DEMO GUEST", ticks & 8 ? 13 : 14);
    if (ticks >= 90)
        draw_text_big(76, 70, "HELLO WORLD", 12);
}
