// The game adapter: the game's data, loading and patching its image, the stop
// table, and where the host finds the game's state in guest RAM.
#pragma once

#include "vantor/vantor.h"

#include <cstddef>
#include <cstdint>

enum {
    VANTOR2_HEX_WORDS = 131072,  // 32-bit words of the guest RAM image
    VANTOR_MISSION_SIZE = 24704, // one game save (two halves of 12352 bytes)
    VANTOR_MISSION_DISK_1_ENTRIES = 5,
    VANTOR_MISSION_DISK_2_ENTRIES = 9,
    VANTOR_SPLASH_WIDTH = 320,
    VANTOR_SPLASH_HEIGHT = 200,
    VANTOR_SPLASH_COLOURS = 16,
    VANTOR_STOP_RECORDS = 83, // records of vantor_stop_at before its terminator
};

// The game's data. Filled once at start (load_game_data, gamedata.h) from the
// built-in demo guest or the user's files; read-only for everybody else.
extern uint32_t vantor2_hex[VANTOR2_HEX_WORDS]; // word i = guest bytes 4i..4i+3, MSB at 4i
extern const int vantor2_hex_size;              // 524288
extern uint8_t vantor2_mission_disk_1[VANTOR_MISSION_DISK_1_ENTRIES * VANTOR_MISSION_SIZE];
extern uint8_t vantor2_mission_disk_2[VANTOR_MISSION_DISK_2_ENTRIES * VANTOR_MISSION_SIZE];
extern uint8_t vantor_splash_pixels[VANTOR_SPLASH_WIDTH * VANTOR_SPLASH_HEIGHT]; // index 0..15
extern uint8_t vantor_splash_palette[VANTOR_SPLASH_COLOURS * 3];                 // R, G, B
extern const char vantor_name[];
extern const char vantor_gamesavesuffix[];
extern const cpu_stop vantor_stop_at[VANTOR_STOP_RECORDS + 1];

// Setting the data (the game adapter's loader only).
// bytes: the 524288-byte image as it lies in guest memory.
void vantor2_set_hex(const uint8_t *bytes);
// Counts the vantor2_set_hex calls: what is worked out from the image stays good while
// this stays the same.
uint32_t vantor2_hex_generation();
// entries: the disk's whole content, or null when the disk does not exist.
void vantor2_set_mission_disk(int disk, const uint8_t *entries);
void vantor2_set_splash(const uint8_t *pixels, const uint8_t *palette);

// Clears the VR movement record and writes the image into guest RAM (after execute_init).
void vantor_load();
// The start-up patches, once, after vantor_load and before the first reset_cpu.
// 0, or -1 after reporting an image that fails their guards (the start-up then ends).
int vantor_patch();
// Moves the guest PC past the game's own drawing at some stops (render capture only).
void vantor_patch_render();
// Entry mission - 1 of mission disk 1 (missions 1..5) or 2 (1..9), 24704 bytes;
// null for any other pair and for a disk that does not exist.
const uint8_t *get_mission_disk(int disk, int mission);

// The game's state, read from guest RAM and, for the item being drawn, from the
// core's registers at the current stop. Nothing here writes.
uint32_t vantor_palette_view(); // guest address of the view palette (16 words)
uint32_t vantor_palette_render();
uint32_t vantor_palette_predefined();
uint32_t vantor_palette_stars();      // guest address of the star colours
uint32_t vantor_star_table();         // guest address of the star table
uint32_t vantor_planet_scale_index(); // offset added to A0 for a planet's scale words
void vantor_get_location(int32_t *east, int32_t *height, int32_t *north);
// roll in [0, 2pi), pitch and yaw in (-2pi, 0], radians.
void vantor_get_orientation(double *roll, double *pitch, double *yaw);
void vantor_get_orientation_raw(int16_t *pitch, uint16_t *yaw);
// improved: the smooth sky of the improved view (2^26 steps per turn) rather than
// the game's own 1024 steps.
void vantor_get_orientation_planet(double *inclination, double *azimuth, int improved);
void vantor_get_object_info(int *id, int32_t *east, int32_t *height, int32_t *north);
void vantor_coord_building_interior(int16_t *east, int32_t *height1, int32_t *height2, int32_t *height3,
                                    int32_t *height4, int16_t *north);
int vantor_line_tags_index();
int vantor_street_color_index();
uint16_t vantor_poly_tags_color();
int vantor_background_index();

// VR locomotion: walking steps and view scaling injected at STOP_AT_PATCH_VR stops.
// The record is cleared by vantor_load.
struct vr_move {
    int override;     // 1: the next steps come from east and north
    int index;        // next step to hand out, 0..4
    int32_t east[4];  // step components towards east, guest units
    int32_t north[4]; // step components towards north
    int yaw;          // yaw factor, 256
    int pitch;        // pitch rate factor, 256 = unchanged
};
const struct vr_move *vantor_get_vr_move();
// Sets the override flag and the factors, takes the four steps of each pointer
// that is not null and starts handing out steps from the first.
void vantor_vr_move(int override, const int32_t *east, const int32_t *north, int yaw, int pitch);
// 1 while the game runs its walking loop (the last movement site passed).
int vantor_get_info_walking();
// At every STOP_AT_PATCH_VR stop, by the guest PC: notes walking or flying,
// hands out a prepared step in D2/D3, scales the pitch step in D1.
void vantor_patch_vr();
// Save states: the movement record and the walking flag as a plain byte record (its
// size, writing it, checking a record: 0, or STATE_RECORD_LENGTH / STATE_RECORD_VALUE
// of state_record.h, and taking one that passed the check).
size_t vantor_state_size();
void vantor_state_save(uint8_t *out);
int vantor_state_check(const uint8_t *in, size_t size);
void vantor_state_load(const uint8_t *in);
// The player's heading, radians as vantor_get_orientation gives the yaw.
void vantor_set_orientation(double yaw);
