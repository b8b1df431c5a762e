// The option list: every option's names, variable, start value, setter and usage lines.
#include "config.h"

#include "msaa_auto.h"
#include "libovr/hmd_backend.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <limits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The word setter: the variable takes the index of the word given.
int set_word(const config_option &o, const char *value)
{
    // The loop stops at the null that ends each word list, and the index it stores is the option's
    // value, so the order of a list is part of its meaning. A row that uses this setter must give
    // words: without them o.words[i] would read through a null pointer.
    for (int i = 0; o.words[i]; i++) {
        // The match is exact, case included: "Original" is refused where "original" sets 1. There
        // are no abbreviations.
        if (!strcmp(value, o.words[i])) {
            *o.int_value = i;
            return CONFIG_SET;
        }
    }
    // Reached without a write, so an illegal word leaves the variable at the value it had before.
    return CONFIG_ILLEGAL;
}

// A switch is set by being given; a settings file may also say 1 or 0 (config_apply
// turns its on/off/true/false into these).
int set_switch(const config_option &o, const char *value)
{
    // Null is tested before strcmp because a switch may come without a value, and being named is
    // then enough to turn it on. "1" does the same, "0" turns it off, and other texts are refused
    // with the variable unchanged.
    if (!value || !strcmp(value, "1"))
        *o.int_value = 1;
    else if (!strcmp(value, "0"))
        *o.int_value = 0;
    else
        return CONFIG_ILLEGAL;
    return CONFIG_SET;
}

// The whole text as a decimal number, or false: no blanks, no hexadecimal, no
// "inf" or "nan", nothing after it, nothing out of the double's range.
bool read_number(const char *value, bool whole, double *number)
{
    // strtoll and strtod would skip leading blanks, and strtod would also take "0x10", "inf" and
    // "nan". Checking the characters first shuts those out: strspn must reach the end of the text.
    // For a whole number the point and the exponent are left out too, so "4.0" and "1e2" are
    // refused for an int variable, while a double variable reads "1e2" as 100.
    if (!value || !*value || strspn(value, whole ? "+-0123456789" : "+-.0123456789eE") != strlen(value))
        return false;
    // Set by the conversion to the first character it did not use, which tells the check below
    // whether it read nothing, or only part of the text.
    char *end = nullptr;
    // The conversions set errno when they fail but do not clear it when they succeed, so a
    // leftover ERANGE from an earlier call would make a good number look out of range.
    errno = 0;
    // Whole numbers go through strtoll in base 10, so a leading zero does not turn them octal:
    // "010" is 10.
    double v = whole ? (double)strtoll(value, &end, 10) : strtod(value, &end);
    // The character check alone lets malformed numbers through. "+" converts nothing and leaves
    // end at value, "1-2" stops at the second sign and leaves *end non-zero, and "1e999" sets
    // ERANGE. In each case *number is not written.
    if (end == value || *end || errno == ERANGE || !std::isfinite(v))
        return false;
    *number = v;
    // The number is only known to be well formed here; whether the option may take it is decided
    // by the caller with config_in_range.
    return true;
}

// One of the option's words (its value: word_values, or else its index), or a
// number within its range: a whole one for an int variable.
int set_ranged(const config_option &o, const char *value)
{
    // Holds either the word's value or the number read, so that both kinds of input end in the
    // same store below. An int travels through the double without loss.
    double v = 0;
    // Ends the word loop at the first match, and makes the number check below be skipped for a
    // word. A word's value therefore needs no place between low and high.
    bool found = false;
    // Words are tried before numbers, so "auto" never gets to read_number. For --multisampling,
    // "auto" gives auto_samples_value[0], "16" matches no word and is read as 16, and "65" is read
    // but refused because high is 64.
    for (int i = 0; o.words && o.words[i] && !found; i++)
        if ((found = !strcmp(value, o.words[i])))
            v = o.word_values ? o.word_values[i] : i;
    // The second argument asks for a whole number when the option has an int variable, so the
    // row's field type picks the parser. read_number comes first because v has no meaning for
    // config_in_range until it has succeeded. With --fov, "179" passes and "180" is illegal.
    if (!found && (!read_number(value, o.int_value != nullptr, &v) || !config_in_range(o, v)))
        return CONFIG_ILLEGAL;
    // A row fills the variable field of one type only. The cast to int is exact: read_number took
    // a whole number, and the ranges of the int rows using this setter end at INT_MAX at most.
    if (o.int_value)
        *o.int_value = (int)v;
    else
        *o.double_value = v;
    // Nothing is stored before this point unless the whole value was accepted, so a refused value
    // leaves the option as it was.
    return CONFIG_SET;
}

// No check of its own: that only whole numbers are taken follows from the row having an int_value,
// not from this name. It serves the plain int rows, such as --joystick-x and the 1 | 0 options.
int set_int(const config_option &o, const char *value) { return set_ranged(o, value); }

// Stores the pointer itself and makes no copy, so the text must stay alive and unchanged for as
// long as the variable is used. A caller that reads values into a temporary buffer has to keep
// them somewhere lasting first.
int set_text(const config_option &o, const char *value)
{
    *o.text_value = value;
    // An empty text is accepted as well; config_value_text then treats the option as having no
    // value.
    return CONFIG_SET;
}

// The half panel leaves room for a wider view: the narrow field of view gives way.
int set_halvek(const config_option &, const char *value)
{
    // Takes the two words only. The row's low and high are not used here, so a number such as
    // "0.7" is refused as text even though config_in_range accepts the value 0.7.
    if (!strcmp(value, "normal")) {
        // The same sizes stand in normal_half_sizes, which config_value_text uses to turn the
        // variable back into a word; the two places must agree, or the size set here could no
        // longer be written as text.
        config_halvek_size = 1.0;
    } else if (!strcmp(value, "half")) {
        // Choosing the half panel can change a second option, --fov. Choosing "normal" later does
        // not put that one back.
        config_halvek_size = 0.5;
        // Only a field of view of exactly 64 is widened; other values are taken as chosen and
        // kept. The order of options therefore counts: --fov 64 followed by --halvek half ends at
        // 80, while --halvek half followed by --fov 64 ends at 64.
        if (config_fov == 64.0)
            config_fov = 80.0;
    } else {
        // Neither the panel size nor the field of view has been touched when this is returned.
        return CONFIG_ILLEGAL;
    }
    // Reports success for both words, whether or not the field of view was changed along with the
    // size.
    return CONFIG_SET;
}

// The joystick number goes through the usual range check, from -1 up to INT_MAX; one word is
// handled apart because it asks for an action instead of giving a value.
int set_joystick(const config_option &o, const char *value)
{
    // "list" has to be caught before set_ranged, which would find no such word in the row and call
    // it illegal. config_joystick keeps its value; the return code tells the caller what was asked
    // for.
    if (!strcmp(value, "list"))
        return CONFIG_LIST_JOYSTICKS;
    // The start value -1 can also be given as text, since the row's low is -1; "-2" is illegal.
    return set_ranged(o, value);
}

// A comfort preset sets the five comfort values it stands for; options after it
// change single ones again. standard is the options' own start values, free is
// standard turning smoothly without the vignette.
int set_comfort(const config_option &o, const char *value)
{
    // This must come first: it stores the preset's index in config_comfort, which the lines below
    // read to choose their values. With an unknown word it stores nothing, and the return keeps
    // the five other variables as they were.
    if (set_word(o, value) != CONFIG_SET)
        return CONFIG_ILLEGAL;
    // All five values are written for each preset, so a preset fully replaces an earlier one, and
    // also single options given before it: --snap-angle 60 followed by --comfort gentle ends at
    // 30. The 1 here is the index of "smooth" in snap_smooth. The start values come from the
    // option list by name, so renaming one of these options means changing the name here too, as
    // config_option_start answers 0 for a name it does not find.
    config_turn_smooth = config_comfort == COMFORT_FREE ? 1 : (int)config_option_start("turn");
    // Gentle turns 30 degrees a step; standard and free take the row's start value, 45.
    config_snap_angle = config_comfort == COMFORT_GENTLE ? 30.0 : config_option_start("snap-angle");
    // By preset: gentle 0.7, free 0, standard the row's start value of 0.5.
    config_vignette = config_comfort == COMFORT_GENTLE ? 0.7
                      : config_comfort == COMFORT_FREE ? 0.0
                                                       : config_option_start("vignette");
    // Gentle alone levels the horizon; standard and free go back to the start value, 0, even when
    // gentle was in force before.
    config_level_horizon = config_comfort == COMFORT_GENTLE ? 1 : (int)config_option_start("level-horizon");
    // The 1 is the index of "seated" in standing_seated; the start value 0 is "standing".
    config_play_seated = config_comfort == COMFORT_GENTLE ? 1 : (int)config_option_start("play-mode");
    // The preset's own row is not remembered, but the rows of all five values it wrote are, so
    // what config_remembered_changes can report is the single values and not the preset's name.
    return CONFIG_SET;
}

// Changes no variable and ignores the value: the return code asks the caller to show the usage.
// The row has no variable, so reset_config passes over it and config_value_text has no text for
// it.
int set_help(const config_option &, const char *) { return CONFIG_SHOW_USAGE; }
// Works as set_help does, with a return code of its own for the caller to act on.
int set_version(const config_option &, const char *) { return CONFIG_SHOW_VERSION; }

// In the word lists a word's position is the number stored, and the null ends the loops that walk
// them. Here "original" is 1, which is what config_amiga_speed holds for the Amiga speed. New
// words belong before the null, and moving existing ones changes what the stored numbers mean.
constexpr const char *fast_original[] = {"fast", "original", nullptr};
// "off" comes first so that it is 0 and "on" is 1, which lets the variable be used as a truth
// value.
constexpr const char *off_on[] = {"off", "on", nullptr};
// "opengl" is 1, and so is the start value of --render: OpenGL drawing is what runs unless an
// option says otherwise.
constexpr const char *original_opengl[] = {"original", "opengl", nullptr};
// In the order of the HMD_BACKEND_* values.
constexpr const char *headsets[] = {"auto", "openxr", "simulated", nullptr};
// set_comfort writes 1 for smooth turning directly, so "smooth" has to stay second.
constexpr const char *snap_smooth[] = {"snap", "smooth", nullptr};
// In the order of the MIRROR_VIEW_* values.
constexpr const char *mirror_views[] = {"both", "left", "right", "off", nullptr};
// The index is stored in config_stereo, 0 for "two-pass" up to 3 for "viewports"; the start value
// 0 matches the default named in the usage.
constexpr const char *stereo_ways[] = {"two-pass", "one-pass", "layered", "viewports", nullptr};
// "seated" must stay second: the variable is config_play_seated, and set_comfort writes 1 for it.
constexpr const char *standing_seated[] = {"standing", "seated", nullptr};
// In the order of the COMFORT_* values.
constexpr const char *comfort_presets[] = {"gentle", "standard", "free", nullptr};
// The usage speaks of the dominant hand but the variable is config_left_handed, so "right" has to
// be 0 and "left" 1.
constexpr const char *right_left[] = {"right", "left", nullptr};
// Paired by position with the sizes in the next array: "normal" with 1.0 and "half" with 0.5. The
// row's start value of 0.7 belongs to neither word.
constexpr const char *normal_half[] = {"normal", "half", nullptr};
// The values need no end mark, since the loops stop at the null of the word list. They do need one
// value for each word, in the same order.
constexpr double normal_half_sizes[] = {1.0, 0.5};
// A single word for a number option: "auto" maps to the value in the next array, and other texts
// go on to be read as a number.
constexpr const char *auto_samples[] = {"auto", nullptr};
// Given to the row as word_values. Without it "auto" would store its index, 0, which is also a
// sample count the row's range allows.
constexpr double auto_samples_value[] = {MULTISAMPLING_AUTO};
// The same scheme as auto_samples, for a double variable.
constexpr const char *auto_level[] = {"auto", nullptr};
// Needed because 0 lies within the row's range of -3 to 3 and is a real eye level; as a plain
// index "auto" would be stored as that.
constexpr double auto_level_value[] = {EYE_LEVEL_AUTO};

// The usage shows how auto chooses; a count in force shows as itself.
const char *multisampling_usage(const config_option &o, char *text, int size)
{
    // The fixed sentence is returned directly and text is left unwritten, so the caller must use
    // the returned pointer and not its own buffer.
    if (*o.int_value == MULTISAMPLING_AUTO)
        return "auto: 8, halved while the headset lags";
    // Here the result lives in the caller's buffer and lasts only as long as that does.
    snprintf(text, size, "%d", *o.int_value);
    return text;
}

// Above 0 and no more than a save state keeps.
constexpr double FPS_LOW = std::numeric_limits<double>::denorm_min();
// set_word stores the index of a word from headsets straight into config_headset, so the words and
// these constants must count alike. Renumbering the constants stops the build here instead of
// making --headset choose the wrong one.
static_assert(HMD_BACKEND_AUTO == 0 && HMD_BACKEND_OPENXR == 1 && HMD_BACKEND_SIMULATED == 2);

// To add an option: define its variable in config.h (inline int/double/const char *),
// then add one row here where its usage belongs in --help: its names, the variable in
// the field of its type, its start value, takes_value, a setter (set_int, set_text,
// set_switch, set_word with its words, or one of its own above) and its usage lines
// (%d, %.1f or %s where the value in force shows); .remembered = true when the player
// changes it in the program and the change is kept for the next start.
// reset_config, the command line, --help, config_apply and the remembered settings
// all read this list.
// clang-format off
constexpr config_option options[] = {
    {.short_name = "-h", .long_name = "--help", .set = set_help},
    {.short_name = "-s", .long_name = "--render-speed", .int_value = &config_amiga_speed, .start = 0,
     .takes_value = true, .words = fast_original, .set = set_word,
     .usage = " -s --render-speed original | fast\n"
              "        Set speed of rendering to original Amiga or fast speed.\n",
     .remembered = true},
    {.long_name = "--fps", .double_value = &config_fps, .start = 10.0, .low = FPS_LOW, .high = 1000.0,
     .takes_value = true, .set = set_ranged,
     .usage = "    --fps <fps>\n"
              "        Set frames per second for fast rate (default = %.1f).\n"},
    {.short_name = "-v", .long_name = "--video-filter", .int_value = &config_video_filter, .start = 1,
     .takes_value = true, .words = off_on, .set = set_word,
     .usage = " -v --video-filter on | off\n"
              "        Set video filter.\n",
     .remembered = true},
    {.short_name = "-a", .long_name = "--audio-filter", .int_value = &config_audio_filter, .start = 1,
     .takes_value = true, .words = off_on, .set = set_word,
     .usage = " -a --audio-filter on | off\n"
              "        Set audio filter.\n",
     .remembered = true},
    {.short_name = "-r", .long_name = "--render", .int_value = &config_render, .start = 1,
     .takes_value = true, .words = original_opengl, .set = set_word,
     .usage = " -r --render original | opengl\n"
              "        Set speed of rendering to original Amiga or OpenGL.\n",
     .remembered = true},
    {.short_name = "-b", .long_name = "--halvek", .double_value = &config_halvek_size, .start = 0.7, .low = 0.5, .high = 1,
     .takes_value = true, .words = normal_half, .set = set_halvek,
     .usage = " -b --halvek normal | half\n"
              "        Size of 'Halvek' (control panel).\n",
     .remembered = true, .word_values = normal_half_sizes},
    {.short_name = "-m", .long_name = "--multisampling", .int_value = &config_multisampling,
     .start = MULTISAMPLING_AUTO, .low = 0, .high = 64, .takes_value = true, .words = auto_samples, .set = set_ranged,
     .usage = " -m --multisampling <samples> | auto\n"
              "        Use multisampling (default = %s).\n",
     .remembered = true, .word_values = auto_samples_value, .usage_value = multisampling_usage},
    {.short_name = "-f", .long_name = "--fov", .double_value = &config_fov, .start = 80.0, .low = 1, .high = 179,
     .takes_value = true, .set = set_ranged,
     .usage = " -f --fov <10..64..170>\n"
              "        Set field-of-view. Default is 64.\n",
     .remembered = true},
    {.short_name = "-i", .long_name = "--skip-intro", .int_value = &config_skip_intro, .start = 0,
     .set = set_switch,
     .usage = " -i --skip-intro\n"
              "        Skip intro sequence approaching to Quarra space port.\n"},
    {.short_name = "-j", .long_name = "--joystick", .int_value = &config_joystick, .start = -1, .low = -1,
     .high = INT_MAX, .takes_value = true, .set = set_joystick,
     .usage = " -j --joystick <num> | list\n"
              "        Select given joystick number or show list. (default = 0, if available)\n"},
    {.long_name = "--joystick-x", .int_value = &config_joystick_x, .start = -1, .low = -1, .high = INT_MAX,
     .takes_value = true,
     .set = set_int, .usage = "    --joystick-x <axis num>\n"},
    {.long_name = "--joystick-y", .int_value = &config_joystick_y, .start = -1, .low = -1, .high = INT_MAX,
     .takes_value = true,
     .set = set_int, .usage = "    --joystick-y <axis num>\n"},
    {.long_name = "--joystick-fire", .int_value = &config_joystick_fire, .start = -1, .low = -1, .high = INT_MAX,
     .takes_value = true,
     .set = set_int,
     .usage = "    --joystick-fire <button num>\n"
              "        Specify explicit axis and button of joystick.\n"},
    {.long_name = "--extend-roads", .int_value = &config_improve_extend_roads, .start = 1, .low = 0,
     .high = 1, .takes_value = true, .set = set_int, .heading = "Improvement options:\n",
     .usage = "    --extend-roads 1 | 0\n"
              "        Roads in the distance end in a single point. This was ok for low\n"
              "        resolution, but for OpenGL we want equal width all the way.\n"
              "        This requires OpenGL rendering. (default = %d)\n"},
    {.long_name = "--smooth-planets", .int_value = &config_improve_smooth_planets, .start = 1, .low = 0,
     .high = 1, .takes_value = true, .set = set_int,
     .usage = "    --smooth-planets 1 | 0\n"
              "        Planet's rotation uses integer value, so they judder in the original\n"
              "        game rendering. This option requires OpenGL rendering. (default = %d)\n"},
    {.long_name = "--stars-rotation", .int_value = &config_improve_stars_rotation, .start = 1, .low = 0,
     .high = 1, .takes_value = true, .set = set_int,
     .usage = "    --stars-rotation 1 | 0\n"
              "        Stars are rendered originally by using a fast routine. Use this option\n"
              "        to make them render on a sphere. They also rotate with the sky then.\n"
              "        This requires OpenGL rendering and is default with VR. (default = %d)\n"},
    {.long_name = "--fix-sky-rotation", .int_value = &config_improve_fix_sky_rotation, .start = 0, .low = 0,
     .high = 1, .takes_value = true, .set = set_int,
     .usage = "    --fix-sky-rotation 1 | 0\n"
              "        Sky rotates in the wrong direction, if flying over planet. This is\n"
              "        fixed by rotating all sky object by 180 degrees. The original (wrong)\n"
              "        rotation is default, because it preserves the game's spirit!\n"
              "        This option requires OpenGL rendering. (default = %d)\n"},
    {.long_name = "--round-planets", .int_value = &config_improve_round_planets, .start = 0, .low = 0,
     .high = 1, .takes_value = true, .set = set_int,
     .usage = "    --round-planets 1 | 0\n"
              "        The original game renders planets and explosion debris horizontally\n"
              "        stretched. This compensates the vertical stretch of NTSC vs PAL video.\n"
              "        The original (stretched) sphere makes the game authentic.\n"
              "        This option requires OpenGL rendering. (default = %d)\n"},
    {.short_name = "-o", .long_name = "--debug-opengl", .int_value = &config_debug_opengl, .start = 0,
     .set = set_switch, .heading = "Debug options:\n",
     .usage = " -o --debug-opengl\n"
              "        Use split screen to display both Amiga and OpenGL rendering.\n"},
    {.long_name = "--debug-transparent", .int_value = &config_debug_transparent, .start = 0,
     .set = set_switch,
     .usage = "    --debug-transparent\n"
              "        Draw all things half transparent.\n"},
    {.long_name = "--ctrl-c", .int_value = &config_ctrl_c, .start = 0, .set = set_switch,
     .usage = "    --ctrl-c\n"
              "        Use CTRL+C to exit game (used for development)\n"},
    {.long_name = "--stats", .int_value = &config_stats, .start = 0, .set = set_switch,
     .usage = "    --stats\n"
              "        Log the frame rates and where each frame's time goes every 5 seconds,\n"
              "        and a summary at the end. CTRL+T shows them in the headset.\n"},
    {.long_name = "--mirror", .int_value = &config_mirror, .start = 0, .takes_value = true, .words = mirror_views,
     .set = set_word,
     .usage = "    --mirror both | left | right | off\n"
              "        What the window shows of the headset (default = both eyes).\n"},
    {.long_name = "--stereo", .int_value = &config_stereo, .start = 0, .takes_value = true, .words = stereo_ways,
     .set = set_word,
     .usage = "    --stereo two-pass | one-pass | layered | viewports\n"
              "        How the eyes' scenes are drawn: one after the other (default), or\n"
              "        both in one pass as two layers or two viewports of one image where\n"
              "        the OpenGL driver offers it (one-pass: the best it offers).\n"},
    {.long_name = "--image", .text_value = &config_image_file, .takes_value = true, .set = set_text,
     .heading = "Game data:\n",
     .usage = "    --image <file>\n"
              "        The game's memory image, 524288 bytes. Without it the built-in demo\n"
              "        runs.\n"},
    {.long_name = "--mission-disk-1", .text_value = &config_mission_disk_1_file, .takes_value = true,
     .set = set_text,
     .usage = "    --mission-disk-1 <file>\n"
              "        Mission disk 1, 5 game saves of 24704 bytes each.\n"},
    {.long_name = "--mission-disk-2", .text_value = &config_mission_disk_2_file, .takes_value = true,
     .set = set_text,
     .usage = "    --mission-disk-2 <file>\n"
              "        Mission disk 2, 9 game saves of 24704 bytes each.\n"},
    {.long_name = "--splash", .text_value = &config_splash_file, .takes_value = true, .set = set_text,
     .usage = "    --splash <file>\n"
              "        The picture of the first help page: a 320 x 200 BMP with at most\n"
              "        16 colours.\n"},
    {.long_name = "--state-dir", .text_value = &config_state_dir, .takes_value = true, .set = set_text,
     .heading = "Save states:\n",
     .usage = "    --state-dir <dir>\n"
              "        Folder of the save-state slots 1 to 9: CTRL+F5 saves, CTRL+F9 loads,\n"
              "        CTRL+F6 / CTRL+F7 choose the slot. (default = states, in the\n"
              "        --save-dir folder when one is given)\n"},
    {.long_name = "--load-state", .text_value = &config_load_state_file, .takes_value = true,
     .set = set_text,
     .usage = "    --load-state <file>\n"
              "        Start from this save state; one that cannot be loaded ends the start-up.\n"},
    {.long_name = "--resume", .int_value = &config_resume, .start = 0, .set = set_switch,
     .usage = "    --resume\n"
              "        Go on where the last run ended: start from resume.v2state in the\n"
              "        state folder when it is there, and write it at every normal exit.\n"},
    {.long_name = "--save-dir", .text_value = &config_save_dir, .takes_value = true, .set = set_text,
     .usage = "    --save-dir <dir>\n"
              "        Where the game's own saves (0.v2save, 1.v2save, ...) are kept; it is\n"
              "        made when it does not exist. (default = the current directory)\n"},
    {.long_name = "--rewind", .double_value = &config_rewind_seconds, .start = 30.0, .low = 0, .high = 3600,
     .takes_value = true, .set = set_ranged, .heading = "Rewind and input recordings:\n",
     .usage = "    --rewind <0..3600>\n"
              "        Seconds of play kept for rewinding: hold CTRL+BACKSPACE or the left\n"
              "        controller's squeeze to run time backwards. 0 = off. (default = %.1f)\n"},
    {.long_name = "--rewind-memory", .double_value = &config_rewind_memory, .start = 64.0, .low = 1, .high = 4096,
     .takes_value = true, .set = set_ranged,
     .usage = "    --rewind-memory <1..4096>\n"
              "        Megabytes the rewind may keep; the oldest moments go first. (default = %.1f)\n"},
    {.long_name = "--record", .text_value = &config_record_file, .takes_value = true, .set = set_text,
     .usage = "    --record <file>\n"
              "        Record the session: its start and every input the game receives.\n"},
    {.long_name = "--record-sound", .text_value = &config_record_sound_file, .takes_value = true,
     .set = set_text,
     .usage = "    --record-sound <file>\n"
              "        Write the sound as the game makes it to a file: raw 32-bit float stereo\n"
              "        frames at 48000 Hz, whatever the sound device plays meanwhile.\n"},
    {.long_name = "--replay", .text_value = &config_replay_file, .takes_value = true, .set = set_text,
     .usage = "    --replay <file>\n"
              "        Play a recording back; any host shortcut but quit hands the game to you.\n"},
    {.long_name = "--replay-check", .text_value = &config_replay_check_file, .takes_value = true,
     .set = set_text,
     .usage = "    --replay-check <file>\n"
              "        Replay a recording without a window as fast as possible: status 0 when\n"
              "        the machine matches it throughout, 1 naming the first vertical blank\n"
              "        that differs.\n"},
    {.long_name = "--headset", .int_value = &config_headset, .start = HMD_BACKEND_AUTO, .takes_value = true,
     .words = headsets, .set = set_word, .heading = "Headset:\n",
     .usage = "    --headset auto | openxr | simulated\n"
              "        The headset to use: an OpenXR runtime's (Monado, SteamVR, ...) or a\n"
              "        simulated one that shows both eyes in the window. auto takes OpenXR\n"
              "        when a runtime with a headset answers, else the simulated one.\n"
              "        On OpenXR the eyes are tracked on the runtime's floor where it has one\n"
              "        (XR_EXT_local_floor, else its stage space), and go with their depth\n"
              "        where the runtime takes it (XR_KHR_composition_layer_depth).\n"
              "        (default = %s)\n"},
    {.long_name = "--touch-from-controller", .int_value = &config_touch_from_controller, .start = 0,
     .set = set_switch,
     .usage = "    --touch-from-controller\n"
              "        Use the game controller (it needs two sticks) as the hand controllers\n"
              "        instead of as the Amiga joystick: right stick walks, turns and steers,\n"
              "        left stick sets the speed, triggers fire and stop, A/X help, B/Y reset\n"
              "        the observer, left stick click escape. The D-pad aims the pointer of the\n"
              "        virtual keyboard (LB: at its home row, RB: straight ahead), the right\n"
              "        trigger types the key it points at. --dominant-hand left swaps the\n"
              "        sticks and the triggers.\n"},
    {.long_name = "--text-scale", .double_value = &config_text_scale, .start = 1.0, .low = 0, .high = 4,
     .takes_value = true, .set = set_ranged, .heading = "Headset comfort:\n",
     .usage = "    --text-scale <0..4>\n"
              "        Size of the help pages and messages, shown as opaque panels: 1 gives\n"
              "        each text row 17 pixels of the simulated headset. 0 shows them as the\n"
              "        flat, see-through layers of the emulated picture. (default = %.1f)\n",
     .remembered = true},
    {.long_name = "--turn", .int_value = &config_turn_smooth, .start = 0, .takes_value = true,
     .words = snap_smooth, .set = set_word,
     .usage = "    --turn snap | smooth\n"
              "        Right stick sideways while walking: turn in steps, or smoothly for as\n"
              "        long as it is held. (default = %s)\n",
     .remembered = true},
    {.long_name = "--snap-angle", .double_value = &config_snap_angle, .start = 45.0, .low = 1, .high = 180, .takes_value = true,
     .set = set_ranged,
     .usage = "    --snap-angle <1..180>\n"
              "        Degrees of one snap turn. (default = %.1f)\n",
     .remembered = true},
    {.long_name = "--smooth-turn-speed", .double_value = &config_smooth_turn_speed, .start = 90.0, .low = 1, .high = 720,
     .takes_value = true, .set = set_ranged,
     .usage = "    --smooth-turn-speed <1..720>\n"
              "        Degrees a second of a smooth turn with the stick fully over. (default = %.1f)\n",
     .remembered = true},
    {.long_name = "--vignette", .double_value = &config_vignette, .start = 0.5, .low = 0, .high = 1, .takes_value = true,
     .set = set_ranged,
     .usage = "    --vignette <0..1>\n"
              "        Strength of the darkening of the view's edges while a smooth turn turns\n"
              "        the player or a flight speeds up, slows down or turns (not in steady\n"
              "        flight). 0 = never. (default = %.1f)\n",
     .remembered = true},
    {.long_name = "--level-horizon", .int_value = &config_level_horizon, .start = 0, .set = set_switch,
     .usage = "    --level-horizon\n"
              "        Keep the horizon level in the headset when a craft rolls or loops: the\n"
              "        control panel and the sights roll instead.\n",
     .remembered = true},
    {.long_name = "--play-mode", .int_value = &config_play_seated, .start = 0, .takes_value = true,
     .words = standing_seated, .set = set_word,
     .usage = "    --play-mode standing | seated\n"
              "        Seated raises the view by the eye height above the recentred eye.\n"
              "        (default = %s)\n",
     .remembered = true},
    {.long_name = "--eye-height", .double_value = &config_eye_height, .start = 0.3, .low = -1, .high = 2, .takes_value = true,
     .set = set_ranged,
     .usage = "    --eye-height <metres>\n"
              "        How far the seated view is raised. (default = %.1f)\n"},
    {.long_name = "--eye-level", .double_value = &config_eye_level, .start = EYE_LEVEL_AUTO, .low = -3, .high = 3,
     .takes_value = true, .words = auto_level, .set = set_ranged,
     .usage = "    --eye-level <metres> | auto\n"
              "        The tracked height of the eye that is the game's eye height, seated and\n"
              "        standing alike. Holding B or Y for 2 s sets it to the eye's height then\n"
              "        and remembers it. auto: each recentring takes the eye's height as it is.\n"
              "        (default = auto)\n",
     .remembered = true, .word_values = auto_level_value},
    {.long_name = "--world-scale", .double_value = &config_world_scale, .start = 1.0, .low = 0.1, .high = 10,
     .takes_value = true, .set = set_ranged,
     .usage = "    --world-scale <0.1..10>\n"
              "        Size of the world to the player: 2 makes it twice as large (head\n"
              "        movements and eye distance count half). (default = %.1f)\n",
     .remembered = true},
    {.long_name = "--recentre-prompt", .int_value = &config_recentre_prompt, .start = 1,
     .takes_value = true, .words = off_on, .set = set_word,
     .usage = "    --recentre-prompt on | off\n"
              "        At start ask the player to look ahead and recentre, until B or Y (or\n"
              "        CTRL+O) is pressed or 10 s have been played. (default = %s)\n"},
    {.long_name = "--vr-modifiers", .int_value = &config_vr_modifiers, .start = 1, .takes_value = true,
     .words = off_on, .set = set_word,
     .usage = "    --vr-modifiers on | off\n"
              "        SHIFT, CTRL and ALT keys on the virtual keyboard: typed once they stay\n"
              "        lit and hold for the next key; with CTRL it is a host shortcut.\n"
              "        (default = %s)\n"},
    {.long_name = "--pointer-ray", .int_value = &config_pointer_ray, .start = 1, .takes_value = true,
     .words = off_on, .set = set_word,
     .usage = "    --pointer-ray on | off\n"
              "        Draw a ray from the right hand to the key it points at. (default = %s)\n"},
    {.long_name = "--comfort", .int_value = &config_comfort, .start = COMFORT_STANDARD, .takes_value = true,
     .words = comfort_presets, .set = set_comfort,
     .usage = "    --comfort gentle | standard | free\n"
              "        A comfort preset: gentle = snap turns of 30 degrees, vignette 0.7, level\n"
              "        horizon, seated; standard = the options' defaults; free = smooth turns\n"
              "        and no vignette. Options given after it change single values.\n"
              "        (default = %s)\n"},
    {.long_name = "--dominant-hand", .int_value = &config_left_handed, .start = 0, .takes_value = true,
     .words = right_left, .set = set_word,
     .usage = "    --dominant-hand right | left\n"
              "        The hand that points at the virtual keyboard, types with its trigger and\n"
              "        walks and turns with its stick; the other one sets the speed.\n"
              "        (default = %s)\n",
     .remembered = true},
    {.long_name = "--haptics", .int_value = &config_haptics, .start = 1, .takes_value = true,
     .words = off_on, .set = set_word,
     .usage = "    --haptics on | off\n"
              "        A short pulse in the hand that types a key, fires, snap-turns or\n"
              "        changes a setting in the menu (a game controller used as the hands\n"
              "        rumbles on that hand's side).\n"
              "        (default = %s)\n",
     .remembered = true},
    {.long_name = "--no-sound", .int_value = &config_no_sound, .start = 0, .set = set_switch,
     .heading = "Sound:\n",
     .usage = "    --no-sound\n"
              "        Open no sound device and play without sound; the game runs as with\n"
              "        sound. Without a sound device this happens by itself.\n"},
    // Read by settings.h before the rest of the command line; in a settings file
    // they are refused.
    {.long_name = "--config", .text_value = &config_config_file, .takes_value = true, .set = set_text,
     .heading = "Settings:\n",
     .usage = "    --config <file>\n"
              "        Read the options from this configuration file instead of\n"
              "        $XDG_CONFIG_HOME/vantor-vr/vantor-vr.conf (~/.config/vantor-vr/...).\n"
              "        One 'option = value' a line, long option names without the dashes,\n"
              "        switches '= 1' or '= 0', '#' starts a comment line. The command line\n"
              "        overrides the file.\n"},
    {.long_name = "--no-config", .int_value = &config_no_config, .start = 0, .set = set_switch,
     .usage = "    --no-config\n"
              "        Read no configuration file. The CTRL toggles of the last run (render\n"
              "        mode, speed, filters, Halvek size) are still restored from\n"
              "        $XDG_STATE_HOME/vantor-vr/vantor-vr.state unless options set them.\n"},
    {.long_name = "--version", .set = set_version,
     .usage = "    --version\n"
              "        Show the program's name, version and licence.\n"},
};
// clang-format on

constexpr int OPTIONS = (int)(sizeof options / sizeof options[0]);

// The remembered options' values as last marked or reported.
double remembered_values[OPTIONS];

// Gives int and double options one type, so that the remembered values fit in one array and can be
// compared alike. An int converts to double exactly. Options with a text variable or with none
// count as 0.
double number_of(const config_option &o)
{
    // Tests int_value before double_value; the row's filled field decides which variable is read.
    return o.int_value ? *o.int_value : o.double_value ? *o.double_value : 0;
}

} // namespace

// The span looks at the constant list itself, which lasts for the whole run, so it and pointers to
// its rows can be kept. The order is the one in which the usage is shown.
std::span<const config_option> config_options() { return options; }

// The way back from the setters: a text that config_apply would read as the value now in force.
// Null means there is no such text: a text option unset or empty, an option without a variable, a
// number that no word stands for where only words are taken, or a buffer too small. On null the
// buffer may still have been written to.
const char *config_value_text(const config_option &o, char *text, int size)
{
    // Text options, and rows such as --help that have no variable. The order of the tests matters:
    // the field is checked before it is followed, the variable before its first character.
    // snprintf returns the length the full text needs, so a result of size or more means it was
    // cut, and a cut file name is not handed out.
    if (!o.int_value && !o.double_value) {
        if (!o.text_value || !*o.text_value || snprintf(text, size, "%s", *o.text_value) >= size)
            return nullptr;
        // A copy in the caller's buffer, unlike the variable, which only points at its text.
        return text;
    }
    // A word is preferred to a number. config_render at 1 gives "opengl", and config_multisampling
    // gives "auto" for its auto value but "8" for 8. At its start value of 0.7, --halvek matches
    // no word and ends in null below, since its setter would refuse "0.7".
    double value = number_of(o);
    for (int i = 0; o.words && o.words[i]; i++)
        if (value == (o.word_values ? o.word_values[i] : i))
            return snprintf(text, size, "%s", o.words[i]) < size ? text : nullptr;
    // Options of words alone take no number.
    if (o.set == set_word || o.set == set_halvek)
        return nullptr;
    // 15 digits keep decimal input as it was typed: 0.1 gives "0.1", where 17 digits would give
    // 0.10000000000000001. They are not enough for each double: a third comes out as
    // 0.333333333333333, which reads back as another number, and is then written with 17 digits,
    // which always suffice. The length is tested before strtod so that a cut text is not compared.
    int length = o.int_value ? snprintf(text, size, "%d", *o.int_value) : snprintf(text, size, "%.15g", value);
    // The shortest text that reads back as the same number.
    if (o.double_value && length < size && strtod(text, nullptr) != value)
        length = snprintf(text, size, "%.17g", value);
    // A length equal to size is already too long, because the closing zero needs a place as well.
    return length < size ? text : nullptr;
}

// Judges a number that is already parsed, whether it comes from set_ranged or from
// config_value_in_range. The order of the checks matters: word values first, since they may lie
// outside low and high, then switches, then the range. NaN is refused on every path, because it
// equals nothing and fails both range comparisons.
bool config_in_range(const config_option &o, double value)
{
    // Text options and rows without a variable have no number to judge, so the answer is no for
    // every value.
    if (!o.int_value && !o.double_value)
        return false;
    // A number equal to a word's value is accepted like the word itself, so the auto values pass
    // here whatever the row's range is.
    for (int i = 0; o.words && o.words[i]; i++)
        if (value == (o.word_values ? o.word_values[i] : i))
            return true;
    // The rows with set_switch give no low and high, so the two legal values are spelled out here
    // before the range is looked at.
    if (o.set == set_switch)
        return value == 0 || value == 1;
    // 1.5 equals no whole number and is refused for an int variable, even inside the range;
    // storing it would silently cut it to 1.
    if (o.int_value && value != std::floor(value))
        return false;
    // Both ends belong to the range: --fov takes 1 and 179. As low itself is allowed, the --fps
    // row uses the smallest positive double for it, which keeps 0 out while every number above 0
    // up to 1000 passes.
    return value >= o.low && value <= o.high;
}

// Takes the name without dashes, for example "fov". It changes nothing, so a value can be tried
// before it is stored.
bool config_value_in_range(const char *long_name, double value)
{
    // The + 2 skips the two dashes, which relies on each row having a long name that starts with
    // "--". Short names are not known here.
    for (const config_option &o : options)
        if (!strcmp(long_name, o.long_name + 2))
            return config_in_range(o, value);
    // An unknown name gives the same answer as a value out of range; the caller cannot tell them
    // apart.
    return false;
}

// Makes the values now in force the ones that later changes are measured against. Called after
// options have been set, it keeps those from being reported as changes made in the program.
void config_mark_remembered()
{
    // remembered_values has one place for each row of the list and is indexed like it; the places
    // of rows that are not remembered stay unused.
    for (int i = 0; i < OPTIONS; i++)
        if (options[i].remembered)
            remembered_values[i] = number_of(options[i]);
}

// Reports each remembered option whose value differs from the last mark, once. After --fov goes
// from 80 to 90 it calls remember("fov", "90"), and the next call stays silent until the value
// moves again. A value that has changed and returned between two calls is not seen.
void config_remembered_changes(void (*remember)(const char *option, const char *value))
{
    // Walks by index and not by row because the same index picks the marked value.
    for (int i = 0; i < OPTIONS; i++) {
        // Names the row once, so that the value compared, marked and written out is the same
        // option's.
        const config_option &o = options[i];
        // The comparison is exact, with no tolerance: the smallest change of a double counts.
        if (!o.remembered || number_of(o) == remembered_values[i])
            continue;
        // Marked before the text is made, so a value that has no text is passed over once and not
        // looked at again on every later call.
        remembered_values[i] = number_of(o);
        // Only this call's text is held here, and the next option overwrites it. remember gets a
        // pointer to it, so it must use or copy the value before it returns; the name, in
        // contrast, points into the constant list. 64 bytes are ample for the longest number,
        // which has 17 digits plus sign, point and exponent.
        char text[64];
        if (config_value_text(o, text, sizeof text))
            remember(o.long_name + 2, text);
    }
}

// Belongs before a settings file or the command line is applied, because it overwrites every
// option's variable, including what those have set.
void reset_config()
{
    // Only the field a row fills is written; --help and --version fill none and are passed over.
    for (const config_option &o : options) {
        if (o.int_value)
            *o.int_value = (int)o.start;
        // Separate tests instead of a chain, which comes to the same thing because no row fills
        // more than one variable field.
        if (o.double_value)
            *o.double_value = o.start;
        // Text options have no start value in the list: null stands for not given. The text
        // pointed to before is not freed, as it is not owned here.
        if (o.text_value)
            *o.text_value = nullptr;
    }
    // Without this the start values themselves would look like changes: the marks begin as zeros,
    // so --fov at 80 would be reported by the next config_remembered_changes although nobody had
    // touched it.
    config_mark_remembered();
}

// Looks a name up as typed on a command line, dashes included: "-f" and "--fov" find the same row,
// "fov" finds none. The pointer leads into the constant list and stays good for the whole run.
const config_option *config_find_option(const char *name)
{
    // Many rows have no short name, hence the null test before strcmp. The long name is compared
    // without one, so every row must have it.
    for (const config_option &o : options)
        if ((o.short_name && !strcmp(name, o.short_name)) || !strcmp(name, o.long_name))
            return &o;
    // Null is the answer for an unknown name, and callers have to check it before using the row.
    return nullptr;
}

// Reads the list and not the variable, so the result does not depend on what has been set since.
// set_comfort relies on this to return values to their defaults.
double config_option_start(const char *long_name)
{
    // The name is given without its dashes, as in config_value_in_range.
    for (const config_option &o : options)
        if (!strcmp(long_name, o.long_name + 2))
            return o.start;
    // 0 is also a real start value, for instance that of "turn", so a misspelt name goes
    // unnoticed.
    return 0;
}

// The common way into the setters, and what lets them use value without a null test: an option
// that takes a value never reaches its setter without one.
int config_set_option(const config_option &option, const char *value)
{
    // A switch is let through with null, which set_switch reads as on.
    if (option.takes_value && !value)
        return CONFIG_MISSING;
    // The setter's code goes back unchanged. Besides set and illegal it may ask the caller to show
    // the usage, the version or the joysticks.
    return option.set(option, value);
}

// Sets an option by its long name, with or without the dashes, as a settings file writes it; short
// names are unknown here. The words for on and off are turned into digits before the setter sees
// them, as set_switch and set_int read only numbers.
int config_apply(const char *name, const char *value)
{
    // Names differ from row to row, so the first match settles the call and its result is returned
    // at once.
    for (const config_option &o : options) {
        if (strcmp(name, o.long_name) && strcmp(name, o.long_name + 2))
            continue;
        // A file may say a switch (or a 1 | 0 option) in words.
        bool one_or_zero = o.int_value && !o.words && (o.set == set_switch || (o.low == 0 && o.high == 1));
        // "level-horizon = true" becomes "1" for set_switch, and "extend-roads = off" becomes "0"
        // for set_int. Options with words of their own are left alone: "haptics = on" is matched
        // by set_word, and "haptics = true" is illegal. --vignette also runs from 0 to 1 but has a
        // double variable, so "on" is not turned into full strength and is refused.
        if (one_or_zero && value && (!strcmp(value, "on") || !strcmp(value, "true")))
            value = "1";
        else if (one_or_zero && value && (!strcmp(value, "off") || !strcmp(value, "false")))
            value = "0";
        // Goes through config_set_option and not straight to the setter, so a missing value is
        // reported as such before a setter could follow a null pointer.
        return config_set_option(o, value);
    }
    // Told apart from CONFIG_ILLEGAL, which means that the name is known but the value is not
    // allowed.
    return CONFIG_UNKNOWN;
}
