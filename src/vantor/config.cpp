// Start values of the configuration variables.
#include "config.h"

#include "libovr/hmd_backend.h"

int config_amiga_speed;
double config_fps;
int config_video_filter;
int config_audio_filter;
int config_render;
double config_halvek_size;
int config_multisampling;
double config_fov;
int config_skip_intro;
int config_joystick;
int config_joystick_x;
int config_joystick_y;
int config_joystick_fire;
int config_improve_extend_roads;
int config_improve_smooth_planets;
int config_improve_stars_rotation;
int config_improve_fix_sky_rotation;
int config_improve_round_planets;
int config_debug_opengl;
int config_debug_transparent;
int config_ctrl_c;
int config_touch_from_controller;
int config_headset;
const char *config_image_file;
const char *config_mission_disk_1_file;
const char *config_mission_disk_2_file;
const char *config_splash_file;

void config_reset()
{
    config_amiga_speed = 0;
    config_fps = 10.0;
    config_video_filter = 1;
    config_audio_filter = 1;
    config_render = 1;
    config_halvek_size = 0.7;
    config_multisampling = 8;
    config_fov = 80.0;
    config_skip_intro = 0;
    config_joystick = -1;
    config_joystick_x = -1;
    config_joystick_y = -1;
    config_joystick_fire = -1;
    config_improve_extend_roads = 1;
    config_improve_smooth_planets = 1;
    config_improve_stars_rotation = 1;
    config_improve_fix_sky_rotation = 0;
    config_improve_round_planets = 0;
    config_debug_opengl = 0;
    config_debug_transparent = 0;
    config_ctrl_c = 0;
    config_touch_from_controller = 0;
    config_headset = HMD_BACKEND_AUTO;
    config_image_file = nullptr;
    config_mission_disk_1_file = nullptr;
    config_mission_disk_2_file = nullptr;
    config_splash_file = nullptr;
}
