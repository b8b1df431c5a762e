/* The demo guest's shared declarations: fixed-address state, chip buffers, assembler routines, C modules. */
#ifndef DEMO_H
#define DEMO_H

#include <stdint.h>

/* Picture geometry. */
enum {
    SCREEN_W = 320,
    SCREEN_H = 200,
    ROW_BYTES = 40,
    PLANE_BYTES = 8000,
    VIEW_ROWS = 136, /* rows 0..135: the view */
    PANEL_ROW = 136, /* rows 136..199: the control panel */
    PANEL_LINES = 8,
    PANEL_COLS = 40,
    HORIZON_ROW = 68,  /* horizon row of a level view */
    LEVEL_PITCH = 511, /* the pitch word of a level view */
    EYE_HEIGHT = 100,
};

/* Joystick bits as the demo keeps them. */
enum { JOY_UP = 1, JOY_DOWN = 2, JOY_LEFT = 4, JOY_RIGHT = 8, JOY_FIRE = 16 };
/* The bit numbers pitch_step tests (0 up, 1 down) match JOY_UP and JOY_DOWN. */

/* Movement modes and the main loop's movement sites. */
enum { MODE_WALK = 0, MODE_CRAFT = 1 };
enum { SITE_WALK = 0, SITE_CRAFT_LOW = 1, SITE_CRAFT_HIGH = 2, SITE_SPACE = 3 };
enum { VIEW_WALK = 0, VIEW_LOW = 1, VIEW_MID = 2, VIEW_HIGH = 3, VIEW_SPACE = 4 };

/* Menus, as shown in status_menu. */
enum { MENU_NONE = 0, MENU_DISK = 1, MENU_SLOT = 2, MENU_RESULT = 3, MENU_PAUSE = 4 };

/* Results of the last disk operation, as shown in status_disk_result. */
enum { DISK_NONE = 0, DISK_SAVED = 1, DISK_LOADED = 2, DISK_LOAD_FAILED = 3, DISK_SAVE_FAILED = 4 };

/* Amiga raw key codes the demo acts on. */
/* clang-format off */
enum {
    KEY_1 = 0x01, KEY_0 = 0x0A, KEY_P = 0x19, KEY_S = 0x21, KEY_L = 0x28, KEY_C = 0x33,
    KEY_V = 0x34, KEY_G = 0x24, KEY_B = 0x35, KEY_F = 0x23, KEY_O = 0x18, KEY_I = 0x17,
    KEY_SPACE = 0x40, KEY_ESC = 0x45, KEY_F1 = 0x50, KEY_F10 = 0x59,
    KEY_HELP = 0x5F, KEY_RELEASE = 0x80,
};
/* clang-format on */

/* State at fixed addresses (state.S). */
extern volatile uint16_t interior_ref_height;
extern volatile uint32_t palette_predefined_ptr;
extern volatile int32_t viewer_height, viewer_east, viewer_north;
extern volatile uint16_t view_roll, view_pitch, view_yaw;
extern volatile uint32_t sky_table_ptr, sky_azimuth_term, sky_inclination;
extern volatile uint16_t control_pitch, control_heading;
extern volatile uint16_t background_value, tag_poly_colour, interior_heights[3];
extern volatile int16_t hold_ticks;
extern volatile uint16_t street_colour_bits;
extern volatile uint32_t palette_view_ptr, palette_render_ptr;
extern volatile uint16_t status_last_key, status_joystick;
extern volatile int16_t status_speed;
extern volatile uint16_t status_mode;
extern volatile uint32_t status_frames;
extern volatile uint16_t status_disk_result, status_disk_slot, status_scene, status_intro_done;
extern volatile uint16_t status_level3, status_level4, status_menu, status_view;
extern volatile uint16_t status_scene3d, status_attract;
extern volatile uint32_t sky_azimuth_base;
extern volatile uint16_t sky_azimuth_word, sky_inclination_word;
extern volatile uint16_t frame_counter;
extern volatile uint8_t key_flag;

/* Tables the drawing sites address by vertex number or object id (low.S). */
extern volatile int32_t road_corner_east[64], road_corner_north[64];
extern volatile uint16_t interior_corner_east[512], interior_corner_north[512];
extern volatile uint16_t planet_scale[130];
extern volatile int32_t object_east[256], object_height[256], object_north[256];
extern volatile uint16_t sky_star_table[512];
extern uint8_t space_matrix[0x28], sky_matrix[0x28];

/* Chip buffers (chip.S). */
extern uint8_t bitplanes[4 * PLANE_BYTES];
extern uint16_t copper_list[256];
extern uint8_t track_buffer[512 + 12352];
extern uint8_t track_buffer2[12352];
extern int8_t sample_tone[1024], sample_click[512], sample_silence[4];

/* Assembler routines. */
void move_step(int32_t east, int32_t north);
void pitch_step(int32_t step, int32_t joy);
void ground_check(void);
void wait_vbl_intro(void);
void wait_key_menu(void);
void wait_key_slot(void);
void wait_hold_result(void);
void wait_hold_pause(void);
void disk_on(void);
void disk_off(void);
void disk_side(int32_t lower);
int32_t disk_seek(int32_t track);
int32_t disk_transfer(uint32_t buffer, int32_t bytes, int32_t write);
int32_t div_sat(int32_t n, int32_t d);
void sky_draw(void);
void ground_far(void);

/* The host's drawing sites (sky.S, objects.S, ground.S, interior.S, render.S). Each is
   entered through site_call with D0-D7 and A0-A5 as its stop reads them. */
struct site_regs {
    uint32_t d[8];
    uint32_t a[6];
};
void site_call(void (*site)(void), const struct site_regs *r);
void planet_a(void), planet_b(void), beacon(void), raster_entry(void);
void site_coord_explosion1(void), site_draw_explosion1(void), site_coord_explosion2(void),
    site_draw_explosion2(void);
void site_coord_comet(void), site_matrix_comet(void), site_poly_comet1(void), site_poly_comet2(void),
    site_draw_comet(void);
void site_stars_flying(void), site_stars_flying2(void), site_stars_ground(void), site_stars_space(void);
void site_sun_interstellar(void), site_stars_interstellar(void), site_sights(void);
void site_info_moving(void), site_coord_object(void), site_tag_is_object_1(void), site_tag_is_object_0(void);
void site_line_object(void), site_poly_object(void);
void site_coord_building(void), site_line_building(void), site_poly_building(void);
void site_coord_tags(void), site_poly_tags(void), site_line_tags(void);
void site_coord_street(void), site_line_street1(void), site_line_street2(void), site_line_street3(void);
void site_coord_island(void), site_line_island(void), site_poly_island(void);
void site_coord_road(void), site_line_road_centre(void), site_poly_road(void);
void site_coord_interior(void), site_interior_flat(void), site_interior_side(void), site_interior_wall(void);
void site_interior_level1(void), site_interior_level2(void), site_interior_level3(void);
void site_interior_level4(void), site_interior_level5(void), site_interior_level6(void);

/* Chip registers. */
#define CHIP16(a) (*(volatile uint16_t *)(a))
#define CHIP32(a) (*(volatile uint32_t *)(a))
#define CIA8(a) (*(volatile uint8_t *)(a))

/* demo.c */
extern int16_t sin_table[1024]; /* 16384 = 1.0 */
int16_t isin(int a);
int16_t icos(int a);
int next_key(void);
void flush_keys(void);

/* draw.c */
void draw_init(void);
void set_scene_palette(int scene);
enum { SKY_DAY, SKY_HIGH, SKY_SPACE, SKY_INDOOR };
void set_sky_colour(int sky);
void set_intro_palette(void);
void fill_rows(int y0, int y1, int colour);
void span(int y, int x0, int x1, int colour);
void plot(int x, int y, int colour);
void draw_text(int col, int y, const char *s, int fg, int bg);
void draw_text_big(int x, int y, const char *s, int colour);
void panel_clear(void);
void panel_put(int line, int col, const char *s);
void panel_line(int line, const char *s);
void panel_flush(void);
int horizon_row(void);
char *fmt_dec(char *p, int32_t v, int width, int sign);
char *fmt_hex(char *p, uint32_t v, int digits);
char *fmt_str(char *p, const char *s);

/* scene.c */
void scene_init(void);
void intro_frame(int ticks);
extern int32_t odometer;
extern uint16_t drone_phase;
void drone_position(int32_t *e, int32_t *n, int32_t *h);

/* world.c */
void world_init(void);
void world_town(void);
void world_flying(void);
void world_space(void);
void stars_flying(int above_zenith);
int over_zenith(void);

/* audio.c */
void audio_init(void);
void audio_start_music(void);
void sfx_click(int code);

#endif
