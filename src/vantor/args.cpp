// Command-line options, their usage text and their messages.
#include "args.h"

#include "config.h"
#include "libovr/hmd_backend.h"
#include "libsdl/print.h"
#include "libsdl/sdl.h"

#include <cstdlib>
#include <cstring>

enum { APPLY_OK = 0, APPLY_DONE = 1, APPLY_ILLEGAL = -1 };

static const char *program_name;

static void print_usage()
{
    _print_info("Usage: %s\n", program_name);
    _print_info(" -s --render-speed original | fast\n");
    _print_info("        Set speed of rendering to original Amiga or fast speed.\n");
    _print_info("    --fps <fps>\n");
    _print_info("        Set frames per second for fast rate (default = %.1f).\n", config_fps);
    _print_info(" -v --video-filter on | off\n");
    _print_info("        Set video filter.\n");
    _print_info(" -a --audio-filter on | off\n");
    _print_info("        Set audio filter.\n");
    _print_info(" -r --render original | opengl\n");
    _print_info("        Set speed of rendering to original Amiga or OpenGL.\n");
    _print_info(" -b --halvek normal | half\n");
    _print_info("        Size of 'Halvek' (control panel).\n");
    _print_info(" -m --multisampling <samples>\n");
    _print_info("        Use multisampling (default = %d) to render the scene.\n", config_multisampling);
    _print_info(" -f --fov <%.0f..%.0f..%.0f>\n", 10.0, 64.0, 170.0);
    _print_info("        Set field-of-view. Default is %.0f.\n", 64.0);
    _print_info(" -i --skip-intro\n");
    _print_info("        Skip intro sequence approaching to Quarra space port.\n");
    _print_info(" -j --joystick <num> | list\n");
    _print_info("        Select given joystick number or show list. (default = 0, if available)\n");
    _print_info("    --joystick-x <axis num>\n");
    _print_info("    --joystick-y <axis num>\n");
    _print_info("    --joystick-fire <button num>\n");
    _print_info("        Specify explicit axis and button of joystick.\n");
    _print_info("Improvement options:\n");
    _print_info("    --extend-roads 1 | 0\n");
    _print_info("        Roads in the distance end in a single point. This was ok for low\n");
    _print_info("        resolution, but for OpenGL we want equal width all the way.\n");
    _print_info("        This requires OpenGL rendering. (default = %d)\n", config_improve_extend_roads);
    _print_info("    --smooth-planets 1 | 0\n");
    _print_info("        Planet's rotation uses integer value, so they judder in the original\n");
    _print_info("        game rendering. This option requires OpenGL rendering. (default = %d)\n", config_improve_smooth_planets);
    _print_info("    --stars-rotation 1 | 0\n");
    _print_info("        Stars are rendered originally by using a fast routine. Use this option\n");
    _print_info("        to make them render on a sphere. They also rotate with the sky then.\n");
    _print_info("        This requires OpenGL rendering and is default with VR. (default = %d)\n", config_improve_stars_rotation);
    _print_info("    --fix-sky-rotation 1 | 0\n");
    _print_info("        Sky rotates in the wrong direction, if flying over planet. This is\n");
    _print_info("        fixed by rotating all sky object by 180 degrees. The original (wrong)\n");
    _print_info("        rotation is default, because it preserves the game's spirit!\n");
    _print_info("        This option requires OpenGL rendering. (default = %d)\n", config_improve_fix_sky_rotation);
    _print_info("    --round-planets 1 | 0\n");
    _print_info("        The original game renders planets and explosion debris horizontally\n");
    _print_info("        stretched. This compensates the vertical stretch of NTSC vs PAL video.\n");
    _print_info("        The original (stretched) sphere makes the game authentic.\n");
    _print_info("        This option requires OpenGL rendering. (default = %d)\n", config_improve_round_planets);
    _print_info("Debug options:\n");
    _print_info(" -o --debug-opengl\n");
    _print_info("        Use split screen to display both Amiga and OpenGL rendering.\n");
    _print_info("    --debug-transparent\n");
    _print_info("        Draw all things half transparent.\n");
    _print_info("    --ctrl-c\n");
    _print_info("        Use CTRL+C to exit game (used for development)\n");
    _print_info("Game data:\n");
    _print_info("    --image <file>\n");
    _print_info("        The game's memory image, 524288 bytes. Without it the built-in demo\n");
    _print_info("        runs.\n");
    _print_info("    --mission-disk-1 <file>\n");
    _print_info("        Mission disk 1, 5 game saves of 24704 bytes each.\n");
    _print_info("    --mission-disk-2 <file>\n");
    _print_info("        Mission disk 2, 9 game saves of 24704 bytes each.\n");
    _print_info("    --splash <file>\n");
    _print_info("        The picture of the first help page: a 320 x 200 BMP with at most\n");
    _print_info("        16 colours.\n");
    _print_info("Headset:\n");
    _print_info("    --headset auto | openxr | simulated\n");
    _print_info("        The headset to use: an OpenXR runtime's (Monado, SteamVR, ...) or a\n");
    _print_info("        simulated one that shows both eyes in the window. auto takes OpenXR\n");
    _print_info("        when a runtime with a headset answers, else the simulated one.\n");
    _print_info("        (default = auto)\n");
    _print_info("    --touch-from-controller\n");
    _print_info("        Use the game controller (it needs two sticks) as the hand controllers\n");
    _print_info("        instead of as the Amiga joystick: right stick walks, turns and steers,\n");
    _print_info("        left stick sets the speed, triggers fire and stop, A/X help, B/Y reset\n");
    _print_info("        the observer, left stick click escape. The D-pad aims the pointer of the\n");
    _print_info("        virtual keyboard (LB: at its home row, RB: straight ahead), the right\n");
    _print_info("        trigger types the key it points at.\n");
}

// One word of a two-word list: 1 for the first, 0 for the second, -1 for neither.
static int pick(const char *param, const char *one, const char *zero)
{
    if (!strcmp(param, one))
        return 1;
    if (!strcmp(param, zero))
        return 0;
    return -1;
}

static int apply_word(int *target, const char *param, const char *one, const char *zero)
{
    int value = pick(param, one, zero);
    if (value < 0)
        return APPLY_ILLEGAL;
    *target = value;
    return APPLY_OK;
}

static int set_help(const char *)
{
    print_usage();
    return APPLY_DONE;
}
static int set_render_speed(const char *p) { return apply_word(&config_amiga_speed, p, "original", "fast"); }
static int set_video_filter(const char *p) { return apply_word(&config_video_filter, p, "on", "off"); }
static int set_audio_filter(const char *p) { return apply_word(&config_audio_filter, p, "on", "off"); }
static int set_render(const char *p) { return apply_word(&config_render, p, "opengl", "original"); }

static int set_fps(const char *p)
{
    double fps = atof(p);
    if (!(fps > 0.0))
        return APPLY_ILLEGAL;
    config_fps = fps;
    return APPLY_OK;
}

static int set_halvek(const char *p)
{
    int normal = pick(p, "normal", "half");
    if (normal < 0)
        return APPLY_ILLEGAL;
    if (normal) {
        config_halvek_size = 1.0;
    } else {
        config_halvek_size = 0.5;
        if (config_fov == 64.0)
            config_fov = 80.0;
    }
    return APPLY_OK;
}

static int set_fov(const char *p)
{
    double fov = atof(p);
    if (fov < 1.0 || fov > 179.0)
        return APPLY_ILLEGAL;
    config_fov = fov;
    return APPLY_OK;
}

static int set_joystick(const char *p)
{
    if (!strcmp(p, "list")) {
        sdl_list_joysticks();
        return APPLY_DONE;
    }
    config_joystick = atoi(p);
    return APPLY_OK;
}

static int set_flag(int *target)
{
    *target = 1;
    return APPLY_OK;
}
static int set_skip_intro(const char *) { return set_flag(&config_skip_intro); }
static int set_debug_opengl(const char *) { return set_flag(&config_debug_opengl); }
static int set_debug_transparent(const char *) { return set_flag(&config_debug_transparent); }
static int set_ctrl_c(const char *) { return set_flag(&config_ctrl_c); }
static int set_touch_from_controller(const char *) { return set_flag(&config_touch_from_controller); }

static int set_headset(const char *p)
{
    if (!strcmp(p, "auto"))
        config_headset = HMD_BACKEND_AUTO;
    else if (!strcmp(p, "openxr"))
        config_headset = HMD_BACKEND_OPENXR;
    else if (!strcmp(p, "simulated"))
        config_headset = HMD_BACKEND_SIMULATED;
    else
        return APPLY_ILLEGAL;
    return APPLY_OK;
}

static int set_int(int *target, const char *p)
{
    *target = atoi(p);
    return APPLY_OK;
}
static int set_multisampling(const char *p) { return set_int(&config_multisampling, p); }
static int set_joystick_x(const char *p) { return set_int(&config_joystick_x, p); }
static int set_joystick_y(const char *p) { return set_int(&config_joystick_y, p); }
static int set_joystick_fire(const char *p) { return set_int(&config_joystick_fire, p); }
static int set_extend_roads(const char *p) { return set_int(&config_improve_extend_roads, p); }
static int set_smooth_planets(const char *p) { return set_int(&config_improve_smooth_planets, p); }
static int set_stars_rotation(const char *p) { return set_int(&config_improve_stars_rotation, p); }
static int set_fix_sky_rotation(const char *p) { return set_int(&config_improve_fix_sky_rotation, p); }
static int set_round_planets(const char *p) { return set_int(&config_improve_round_planets, p); }

static int set_image(const char *p) { config_image_file = p; return APPLY_OK; }
static int set_mission_disk_1(const char *p) { config_mission_disk_1_file = p; return APPLY_OK; }
static int set_mission_disk_2(const char *p) { config_mission_disk_2_file = p; return APPLY_OK; }
static int set_splash(const char *p) { config_splash_file = p; return APPLY_OK; }

struct option_form {
    const char *short_name; // null when there is only the long form
    const char *long_name;
    int has_parameter;
    int (*apply)(const char *parameter);
};

static const option_form options[] = {
    {"-h", "--help", 0, set_help},
    {"-s", "--render-speed", 1, set_render_speed},
    {nullptr, "--fps", 1, set_fps},
    {"-v", "--video-filter", 1, set_video_filter},
    {"-a", "--audio-filter", 1, set_audio_filter},
    {"-r", "--render", 1, set_render},
    {"-b", "--halvek", 1, set_halvek},
    {"-m", "--multisampling", 1, set_multisampling},
    {"-f", "--fov", 1, set_fov},
    {"-i", "--skip-intro", 0, set_skip_intro},
    {"-j", "--joystick", 1, set_joystick},
    {nullptr, "--joystick-x", 1, set_joystick_x},
    {nullptr, "--joystick-y", 1, set_joystick_y},
    {nullptr, "--joystick-fire", 1, set_joystick_fire},
    {nullptr, "--extend-roads", 1, set_extend_roads},
    {nullptr, "--smooth-planets", 1, set_smooth_planets},
    {nullptr, "--stars-rotation", 1, set_stars_rotation},
    {nullptr, "--fix-sky-rotation", 1, set_fix_sky_rotation},
    {nullptr, "--round-planets", 1, set_round_planets},
    {"-o", "--debug-opengl", 0, set_debug_opengl},
    {nullptr, "--debug-transparent", 0, set_debug_transparent},
    {nullptr, "--ctrl-c", 0, set_ctrl_c},
    {nullptr, "--image", 1, set_image},
    {nullptr, "--mission-disk-1", 1, set_mission_disk_1},
    {nullptr, "--mission-disk-2", 1, set_mission_disk_2},
    {nullptr, "--splash", 1, set_splash},
    {nullptr, "--touch-from-controller", 0, set_touch_from_controller},
    {nullptr, "--headset", 1, set_headset},
};

static const option_form *find_option(const char *arg)
{
    for (const option_form &o : options)
        if ((o.short_name && !strcmp(arg, o.short_name)) || !strcmp(arg, o.long_name))
            return &o;
    return nullptr;
}

int parse_args(int argc, char *argv[])
{
    program_name = argc > 0 ? argv[0] : "vantor-vr";
    for (int i = 1; i < argc; i++) {
        const option_form *o = find_option(argv[i]);
        if (!o) {
            _print_info("Illegal option '%s', use '--help'!\n", argv[i]);
            return PARSE_ARGS_ERROR;
        }
        const char *parameter = nullptr;
        if (o->has_parameter) {
            if (i + 1 >= argc) {
                _print_info("Missing parameter, use '--help'!\n");
                return PARSE_ARGS_ERROR;
            }
            parameter = argv[++i];
        }
        int result = o->apply(parameter);
        if (result == APPLY_ILLEGAL) {
            _print_info("Illegal parameter, use '--help'!\n");
            return PARSE_ARGS_ERROR;
        }
        if (result == APPLY_DONE)
            return PARSE_ARGS_DONE;
    }
    return PARSE_ARGS_GO;
}
