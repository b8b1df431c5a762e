// The configuration variables: set by the command line, toggled by shortcuts.
#pragma once

extern int config_amiga_speed;          // 1 = original render speed, 0 = fast
extern double config_fps;               // game frames per second at fast speed
extern int config_video_filter;         // linear filtering of the picture and OSD
extern int config_audio_filter;         // audio RC filter
extern int config_render;               // 1 = improved OpenGL view, 0 = Amiga picture
extern double config_halvek_size;       // scale of the control panel under the view
extern int config_multisampling;        // samples per pixel of the eye targets
extern double config_fov;               // field of view of the improved view, degrees
extern int config_skip_intro;
extern int config_joystick;             // controller index, negative = first attached
extern int config_joystick_x;           // negative = the SDL layer's default
extern int config_joystick_y;
extern int config_joystick_fire;
extern int config_improve_extend_roads;
extern int config_improve_smooth_planets;
extern int config_improve_stars_rotation;
extern int config_improve_fix_sky_rotation;
extern int config_improve_round_planets;
extern int config_debug_opengl;
extern int config_debug_transparent;
extern int config_ctrl_c;
extern int config_touch_from_controller; // a game controller acts as the hand controllers
extern int config_headset;              // HMD_BACKEND_* of libovr/hmd_backend.h: auto, OpenXR or simulated

// Game data supplied by the user; null = the built-in demo guest's own.
extern const char *config_image_file;
extern const char *config_mission_disk_1_file;
extern const char *config_mission_disk_2_file;
extern const char *config_splash_file;

// Fixed settings.
constexpr double config_monitor_distance = 41.5;
constexpr double config_keyboard_height = -26.0;
constexpr double config_keyboard_distance = 38.5;

// Every variable back to its start value (the program does this once at start;
// tests between cases).
void config_reset();
