// The configuration variables and the one list of the options that set them
// (command line now; any other source of settings goes through config_apply).
#pragma once

#include <span>

// Each variable is defined here once; its start value, option names, setter and
// usage lines are its row in the option list of config.cpp.
inline int config_amiga_speed;    // 1 = original render speed, 0 = fast
inline double config_fps;         // game frames per second at fast speed
inline int config_video_filter;   // linear filtering of the picture and OSD
inline int config_audio_filter;   // audio RC filter
inline int config_render;         // 1 = improved OpenGL view, 0 = Amiga picture
inline double config_halvek_size; // scale of the control panel under the view
inline int config_multisampling;  // samples per pixel of the eye targets
inline double config_fov;         // field of view of the improved view, degrees
inline int config_skip_intro;
inline int config_joystick;   // controller index, negative = first attached
inline int config_joystick_x; // negative = the SDL layer's default
inline int config_joystick_y;
inline int config_joystick_fire;
inline int config_improve_extend_roads;
inline int config_improve_smooth_planets;
inline int config_improve_stars_rotation;
inline int config_improve_fix_sky_rotation;
inline int config_improve_round_planets;
inline int config_debug_opengl;
inline int config_debug_transparent;
inline int config_ctrl_c;
inline int config_touch_from_controller; // a game controller acts as the hand controllers
inline int config_headset;               // HMD_BACKEND_* of libovr/hmd_backend.h: auto, OpenXR or simulated
inline int config_stats;                 // frame timings in the log every 5 s and at the end
inline int config_mirror;                // MIRROR_VIEW_* of libovr/ovr.h: what the window shows
inline int config_stereo;                // STEREO_* of libopengl/opengl_stereo.h: how the eyes are drawn
inline int config_no_sound;              // open no sound device; the sound ring drains unheard

// Headset comfort.
inline double config_text_scale;        // help pages and lines as opaque panels of this size; 0 = flat layers
inline int config_turn_smooth;          // 1 = smooth turning while walking, 0 = snap turns
inline double config_snap_angle;        // degrees a snap turn turns
inline double config_smooth_turn_speed; // degrees a second of a smooth turn at full deflection
inline double config_vignette;          // 0..1 strength of the comfort vignette, 0 = off
inline int config_level_horizon;        // keep the horizon level: the game's roll rolls the panel
inline int config_play_seated;          // 1 = seated, 0 = standing
inline double config_eye_height;        // metres the seated view is raised above the recentred eye
inline double config_world_scale;       // the world's size to the player, 1 = as the game has it
inline double config_eye_level;         // tracked eye height (m) that is the game's eye height; EYE_LEVEL_AUTO: none
inline int config_recentre_prompt;      // the prompt to recentre at start
inline int config_vr_modifiers;         // sticky SHIFT, CTRL and ALT keys on the virtual keyboard
inline int config_pointer_ray;          // the ray from the hand to the virtual keyboard
inline int config_comfort;              // COMFORT_*: the comfort preset last chosen
inline int config_left_handed;          // 1 = the left hand points, types, walks and turns
inline int config_haptics;              // pulses in the hand that types, fires, turns or sets

// Game data supplied by the user; null = the built-in demo guest's own.
inline const char *config_image_file;
inline const char *config_mission_disk_1_file;
inline const char *config_mission_disk_2_file;
inline const char *config_splash_file;
// Save states: the folder of the slots (null = "states"), a state to start from (null = none).
inline const char *config_state_dir;
inline const char *config_load_state_file;
inline int config_resume; // --resume: start from and end with <state dir>/resume.v2state
// Input recordings: record to, play back, check headless (null = none).
inline const char *config_record_file;
inline const char *config_record_sound_file;
inline const char *config_replay_file;
inline const char *config_replay_check_file;
// Rewind: emulated seconds kept (0 = off) and the memory they may take, in megabytes.
inline double config_rewind_seconds;
inline double config_rewind_memory;
// Directory of the game's own saves; null = the current directory.
inline const char *config_save_dir;
// The configuration file given with --config (null: the default one), and --no-config.
// Both are read from the command line before anything else (settings.h).
inline const char *config_config_file;
inline int config_no_config;

// --comfort: each sets --turn, --snap-angle, --vignette, --level-horizon, --play-mode.
enum { COMFORT_GENTLE = 0, COMFORT_STANDARD = 1, COMFORT_FREE = 2 };

// --eye-level auto: each recentring takes the eye's height as it is then.
constexpr double EYE_LEVEL_AUTO = -100.0;

// Fixed settings.
constexpr double config_monitor_distance = 41.5;
constexpr double config_keyboard_height = -26.0;
constexpr double config_keyboard_distance = 38.5;

// Every variable back to its start value (the program does this once at start;
// tests between cases).
void reset_config();

// What applying an option's value did.
enum {
    CONFIG_SET = 0,            // the variable took the value
    CONFIG_SHOW_USAGE = 1,     // --help: the caller prints the usage and ends
    CONFIG_LIST_JOYSTICKS = 2, // -j list: the caller lists the controllers and ends
    CONFIG_SHOW_VERSION = 3,   // --version: the caller prints the version and ends
    CONFIG_ILLEGAL = -1,       // the value is not one the option takes
    CONFIG_MISSING = -2,       // the option takes a value and none was given
    CONFIG_UNKNOWN = -3,       // no option has that name
};

// One option: its names, its variable and start value, its setter and its --help lines.
struct config_option {
    const char *short_name = nullptr; // "-s", null when there is only the long form
    const char *long_name = nullptr;  // "--render-speed"
    int *int_value = nullptr;         // the variable: one of these three (none for --help)
    double *double_value = nullptr;
    const char **text_value = nullptr;
    double start = 0; // reset_config's value of an int or double (texts: null)
    // The numbers it takes, both included, checked by its setter and config_in_range;
    // low > high: none (it takes only its words).
    double low = 1, high = 0;
    bool takes_value = false;           // false: a switch, given alone
    const char *const *words = nullptr; // set_word's words, null-ended: value = index
    // The setter: a CONFIG_* result; the value is null for a switch.
    int (*set)(const config_option &option, const char *value) = nullptr;
    const char *heading = nullptr; // a line printed above this option's usage, or null
    // Its --help lines; a %d (int), %.1f (double) or %s (config_value_text, or
    // usage_value when given) shows the value in force when -h is reached.
    const char *usage = nullptr;
    // A setting the player changes in the program (a CTRL toggle): the change is
    // written to the remembered settings and restored at the next start.
    bool remembered = false;
    // For a number chosen by word (words): the variable's value for each word, in
    // the order of words; null: the value is the word's index.
    const double *word_values = nullptr;
    // The value as the usage's %s shows it, when that is not config_value_text's.
    const char *(*usage_value)(const config_option &option, char *text, int size) = nullptr;
};

// The list in --help order.
std::span<const config_option> config_options();

// The option named as on the command line ("-s" or "--render-speed"), or null.
const config_option *config_find_option(const char *name);

// The start value of the option of this long name (without dashes: "snap-angle"),
// for a module that needs the option's default before the option is read; 0 for
// a name no option has.
double config_option_start(const char *long_name);

// Whether `value` is one the option's variable can hold when set by it: within its
// range (a whole number for an int option) or the value of one of its words. The one
// range of the option, for every place that takes such a value (the command line,
// the configuration file, the remembered settings, the save states).
bool config_in_range(const config_option &option, double value);
// The same by long name without dashes ("fps"); false for a name no option has.
bool config_value_in_range(const char *long_name, double value);

// Applies a value to an option (null for a switch): a CONFIG_* result.
int config_set_option(const config_option &option, const char *value);

// The option's value in force as text its setter takes ("half", "64", "on"): the
// text in `text` (of `size` bytes), or null when the value has no such text (a
// start value between the words).
const char *config_value_text(const config_option &option, char *text, int size);

// The remembered options' values now become the ones in force at start-up (the
// program marks them once its settings are read; reset_config marks the start values).
void config_mark_remembered();

// Each remembered option whose value changed since the mark or the last call, in
// the list's order: remember(its long name without dashes, its value as text). Code
// that lets the player change options calls it after a change (a toggle); cheap
// when nothing changed.
void config_remembered_changes(void (*remember)(const char *option, const char *value));

// By name and value string, as a settings file would give them: the long name
// with or without its dashes ("render-speed" or "--render-speed"). A CONFIG_* result.
int config_apply(const char *name, const char *value);
