// The command line: accepted forms, their effects and their messages.
#include "support/reports.h"
#include "vantor/args.h"
#include "vantor/config.h"
#include "vantor/msaa_auto.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The command line as the program gets it: its name, then args; the settings first
// set back to their start values.
int parse(const std::vector<const char *> &args)
{
    // The first entry is the program's name and is not read as an option: parse({}) gives
    // PARSE_ARGS_GO, whereas a stray word such as "x" is refused.
    std::vector<char *> argv{const_cast<char *>("vantor-vr")};
    // The cast only satisfies the char ** signature. The tests that read a file setting back pass
    // string literals, which outlive argv, so the text can still be compared after parse has
    // returned.
    for (const char *a : args)
        argv.push_back(const_cast<char *>(a));
    // The settings are globals that outlast a call, and options are applied on top of whatever
    // they hold. Without this step a value from an earlier parse, or from another test, would show
    // up in the next one's results.
    reset_config();
    return parse_args((int)argv.size(), argv.data());
}

// Given when the option is known but its value is refused. An unknown option gets a message of its
// own that quotes the word as typed. The texts are compared whole, with their line feed.
const char *const ILLEGAL_PARAMETER = "Illegal parameter, use '--help'!\n";
const char *const MISSING_PARAMETER = "Missing parameter, use '--help'!\n";

// One command line that must fail, and the complete text of the single report it must produce.
struct rejected_case {
    std::vector<const char *> args;
    const char *message;
};

// Several rows sit just past a limit that other tests show to be accepted: 180 against 179 for the
// field of view, 65 against 64 samples. In {"-i", "--image"} the flag -i takes no value, so it is
// --image that lacks one. "--fov=90" is looked up whole as an option name, and "--render-spee"
// shows that a shortened name does not match.
TEST(Args, RejectedArgumentsReportAndFail)
{
    // clang-format off
    const rejected_case cases[] = {
        {{"-f", "0.5"}, ILLEGAL_PARAMETER},
        {{"-f", "180"}, ILLEGAL_PARAMETER},
        {{"-f", "nan"}, ILLEGAL_PARAMETER},
        {{"--fov", "-nan"}, ILLEGAL_PARAMETER},
        {{"-f", "inf"}, ILLEGAL_PARAMETER},
        {{"--fps", "nan"}, ILLEGAL_PARAMETER},
        {{"--fps", "inf"}, ILLEGAL_PARAMETER},
        {{"--fps", "0"}, ILLEGAL_PARAMETER},
        {{"--fps", "abc"}, ILLEGAL_PARAMETER},
        {{"--fps", "-3"}, ILLEGAL_PARAMETER},
        {{"-s", "slow"}, ILLEGAL_PARAMETER},
        {{"-v", "yes"}, ILLEGAL_PARAMETER},
        {{"-r", "OpenGL"}, ILLEGAL_PARAMETER},
        {{"-b", "full"}, ILLEGAL_PARAMETER},
        {{"-m", "many"}, ILLEGAL_PARAMETER},
        {{"-m", "-2"}, ILLEGAL_PARAMETER},
        {{"-m", "4x"}, ILLEGAL_PARAMETER},
        {{"-m", "65"}, ILLEGAL_PARAMETER},
        {{"--fov", "90abc"}, ILLEGAL_PARAMETER},
        {{"--fov", " 90"}, ILLEGAL_PARAMETER},
        {{"--fov", "0x5a"}, ILLEGAL_PARAMETER},
        {{"--fps", "1e999"}, ILLEGAL_PARAMETER},
        {{"--fps", "1000.5"}, ILLEGAL_PARAMETER},
        {{"--joystick", "banana"}, ILLEGAL_PARAMETER},
        {{"--joystick", "-2"}, ILLEGAL_PARAMETER},
        {{"--joystick-x", "99999999999"}, ILLEGAL_PARAMETER},
        {{"--joystick-fire", "1.5"}, ILLEGAL_PARAMETER},
        {{"--extend-roads", "banana"}, ILLEGAL_PARAMETER},
        {{"--extend-roads", "2"}, ILLEGAL_PARAMETER},
        {{"--round-planets", "on"}, ILLEGAL_PARAMETER},
        {{"-s"}, MISSING_PARAMETER},
        {{"-i", "--image"}, MISSING_PARAMETER},
        {{"--fov=90"}, "Illegal option '--fov=90', use '--help'!\n"},
        {{"--render-spee", "fast"}, "Illegal option '--render-spee', use '--help'!\n"},
        {{"x"}, "Illegal option 'x', use '--help'!\n"},
    };
    // clang-format on
    for (const rejected_case &c : cases) {
        // A capture for each row, so that the count below covers this command line's reports
        // alone.
        report_capture capture;
        EXPECT_EQ(parse(c.args), PARSE_ARGS_ERROR) << c.args[0];
        // Has to be fatal: the next two checks index the first report, which does not exist if
        // nothing was printed.
        ASSERT_EQ(capture.reports().size(), 1u) << c.args[0];
        // A refused command line is told to the user as a plain report, not one marked as an
        // error; the failure is carried by the return value.
        EXPECT_EQ(capture.reports()[0].is_error, 0);
        EXPECT_EQ(capture.reports()[0].text, c.message);
    }
}

// The accepted side of the limits whose refused side, 0.5 and 180, is in the table of rejected
// arguments.
TEST(Args, FieldOfViewLimitsAreInclusive)
{
    EXPECT_EQ(parse({"-f", "179"}), PARSE_ARGS_GO);
    EXPECT_EQ(config_fov, 179.0);
    EXPECT_EQ(parse({"-f", "1"}), PARSE_ARGS_GO);
    EXPECT_EQ(config_fov, 1.0);
}

// Options act from left to right, and choosing the half panel also touches the field of view. So
// "-f 64 -b half" ends at 80, the half panel having replaced the 64, while "-b half -f 64" ends at
// 64 because the explicit angle comes last.
TEST(Args, HalfPanelResetsOnlyTheNarrowFieldOfView)
{
    EXPECT_EQ(parse({"-f", "64", "-b", "half"}), PARSE_ARGS_GO);
    EXPECT_EQ(config_fov, 80.0);
    EXPECT_EQ(config_halvek_size, 0.5);
    // The field of view starts at 80, so with no angle given the half panel leaves it there.
    EXPECT_EQ(parse({"-b", "half"}), PARSE_ARGS_GO);
    EXPECT_EQ(config_fov, 80.0);
    EXPECT_EQ(parse({"-b", "half", "-f", "64"}), PARSE_ARGS_GO);
    EXPECT_EQ(config_fov, 64.0);
    EXPECT_EQ(parse({"-b", "normal"}), PARSE_ARGS_GO);
    EXPECT_EQ(config_halvek_size, 1.0);
}

// All in one command line, so an option that took one word too many or too few would upset those
// after it: -i, -o, --debug-transparent and --ctrl-c take no value, the others take one. The
// joystick numbers 2, 3, 4 and 5 all differ, so that two setters storing into each other's
// variable would be noticed.
TEST(Args, EveryOptionSetsItsVariable)
{
    // clang-format off
    EXPECT_EQ(parse({"-s", "original", "--fps", "25", "-v", "off", "-a", "off", "-r", "original",
                     "-m", "4", "-i", "-j", "2", "--joystick-x", "3", "--joystick-y", "4",
                     "--joystick-fire", "5", "--extend-roads", "0", "--smooth-planets", "0",
                     "--stars-rotation", "0", "--fix-sky-rotation", "1", "--round-planets", "1",
                     "-o", "--debug-transparent", "--ctrl-c", "--image", "a.bin",
                     "--mission-disk-1", "m1", "--mission-disk-2", "m2", "--splash", "s.bmp"}),
              PARSE_ARGS_GO);
    // clang-format on
    EXPECT_EQ(config_amiga_speed, 1);
    EXPECT_EQ(config_fps, 25.0);
    EXPECT_EQ(config_video_filter, 0);
    EXPECT_EQ(config_audio_filter, 0);
    // The word "original" is stored as 0 here but as 1 in config_amiga_speed; each option has its
    // own mapping from words to numbers.
    EXPECT_EQ(config_render, 0);
    EXPECT_EQ(config_multisampling, 4);
    EXPECT_EQ(config_skip_intro, 1);
    EXPECT_EQ(config_joystick, 2);
    EXPECT_EQ(config_joystick_x, 3);
    EXPECT_EQ(config_joystick_y, 4);
    EXPECT_EQ(config_joystick_fire, 5);
    EXPECT_EQ(config_improve_extend_roads, 0);
    EXPECT_EQ(config_improve_smooth_planets, 0);
    EXPECT_EQ(config_improve_stars_rotation, 0);
    EXPECT_EQ(config_improve_fix_sky_rotation, 1);
    EXPECT_EQ(config_improve_round_planets, 1);
    EXPECT_EQ(config_debug_opengl, 1);
    EXPECT_EQ(config_debug_transparent, 1);
    EXPECT_EQ(config_ctrl_c, 1);
    // Compares the characters, not the pointers, so the check holds whether the setting keeps the
    // argument itself or a copy.
    EXPECT_STREQ(config_image_file, "a.bin");
    EXPECT_STREQ(config_mission_disk_1_file, "m1");
    EXPECT_STREQ(config_mission_disk_2_file, "m2");
    EXPECT_STREQ(config_splash_file, "s.bmp");
}

// 0 and 1 are counts in their own right: each is stored as given and neither falls back to auto.
// The last case shows that auto can take back a count given earlier on the same line.
TEST(Args, MultisamplingIsAutoUnlessACountIsGiven)
{
    EXPECT_EQ(parse({}), PARSE_ARGS_GO);
    EXPECT_EQ(config_multisampling, MULTISAMPLING_AUTO);
    EXPECT_EQ(parse({"-m", "1"}), PARSE_ARGS_GO);
    EXPECT_EQ(config_multisampling, 1);
    EXPECT_EQ(parse({"-m", "0"}), PARSE_ARGS_GO);
    EXPECT_EQ(config_multisampling, 0);
    EXPECT_EQ(parse({"-m", "2", "--multisampling", "auto"}), PARSE_ARGS_GO);
    EXPECT_EQ(config_multisampling, MULTISAMPLING_AUTO);
}

// The short and the long spelling of an option write the same variable, so the second mention
// replaces the first whichever form it uses: the speed goes from 1 back to 0, and the renderer
// from 0 to 1.
TEST(Args, LaterOptionOverridesEarlier)
{
    EXPECT_EQ(parse({"-s", "original", "--render-speed", "fast", "-r", "original", "--render", "opengl"}),
              PARSE_ARGS_GO);
    EXPECT_EQ(config_amiga_speed, 0);
    EXPECT_EQ(config_render, 1);
}

// Help ends the parsing where it stands. The options before -h have already been applied and show
// in the text, while "--nonsense" after it is never judged, which is why the result is
// PARSE_ARGS_DONE and not an error.
TEST(Args, UsageShowsValuesGivenBeforeHelp)
{
    report_capture capture;
    EXPECT_EQ(parse({"-m", "4", "--fps", "12.5", "--round-planets", "1", "-h", "--nonsense"}), PARSE_ARGS_DONE);
    const std::vector<report> &r = capture.reports();
    // 53 is the highest index read below, so fewer than 54 reports would mean reading past the
    // end. The indexes follow the order of the usage text: a line added or removed above one of
    // them moves it, and the numbers here must move too.
    ASSERT_GE(r.size(), 54u);
    EXPECT_EQ(r[0].text, "Usage: vantor-vr\n");
    // The "default" printed is the value in force, here the 12.5 from the command line and not the
    // start value of 10.
    EXPECT_EQ(r[4].text, "        Set frames per second for fast rate (default = 12.5).\n");
    // The sample count in force shows as itself.
    EXPECT_EQ(r[13].text, " -m --multisampling <samples> | auto\n");
    EXPECT_EQ(r[14].text, "        Use multisampling (default = 4).\n");
    EXPECT_EQ(r[15].text, " -f --fov <10..64..170>\n");
    EXPECT_EQ(r[16].text, "        Set field-of-view. Default is 64.\n");
    EXPECT_EQ(r[46].text, "        This option requires OpenGL rendering. (default = 1)\n");
    EXPECT_EQ(r[53].text, "        Use CTRL+C to exit game (used for development)\n");
    // Searched for in the joined text instead of by index, so this heading may move freely.
    EXPECT_NE(capture.all_text().find("Game data:\n"), std::string::npos);
}

// Word options show the word in force; auto multisampling tells how it chooses.
TEST(Args, UsageShowsWordsInForce)
{
    // Each row ends in -h, since only what stands before it can show in the usage. In the second
    // row auto follows a count of 2, and the wording for auto must return instead of a number.
    const struct {
        std::vector<const char *> args;
        const char *line;
    } cases[] = {
        {{"-h"}, "        Use multisampling (default = auto: 8, halved while the headset lags).\n"},
        {{"-m", "2", "-m", "auto", "-h"},
         "        Use multisampling (default = auto: 8, halved while the headset lags).\n"},
        {{"-m", "0", "-h"}, "        Use multisampling (default = 0).\n"},
        {{"-h"}, "        long as it is held. (default = snap)\n"},
        {{"--turn", "smooth", "-h"}, "        long as it is held. (default = smooth)\n"},
        {{"-h"}, "        (default = auto)\n"},
        {{"--headset", "openxr", "-h"}, "        (default = openxr)\n"},
        {{"--play-mode", "seated", "-h"}, "        (default = seated)\n"},
        {{"--pointer-ray", "off", "-h"},
         "        Draw a ray from the right hand to the key it points at. (default = off)\n"},
        {{"--recentre-prompt", "off", "-h"},
         "        CTRL+O) is pressed or 10 s have been played. (default = off)\n"},
    };
    for (const auto &c : cases) {
        report_capture capture;
        EXPECT_EQ(parse(c.args), PARSE_ARGS_DONE);
        // A search in the whole output, so a row does not depend on where its line stands, but its
        // spacing, punctuation and line feed must match exactly.
        EXPECT_NE(capture.all_text().find(c.line), std::string::npos) << c.args[0] << ": " << c.line;
    }
}

// What a settings file would do: the same setters by long name and value string.
TEST(Args, ApplyByNameUsesTheOptionsSetters)
{
    // These calls do not go through parse, so the start values have to be restored here.
    reset_config();
    EXPECT_EQ(config_apply("fps", "25"), CONFIG_SET);
    EXPECT_EQ(config_fps, 25.0);
    // The long name is accepted with its leading dashes as well as without them.
    EXPECT_EQ(config_apply("--render-speed", "original"), CONFIG_SET);
    EXPECT_EQ(config_amiga_speed, 1);
    EXPECT_EQ(config_apply("headset", "simulated"), CONFIG_SET);
    EXPECT_EQ(config_headset, 2);
    // A null value means that no value was given. For a flag such as skip-intro that switches it
    // on; for an option that needs a value, such as fps below, it is CONFIG_MISSING.
    EXPECT_EQ(config_apply("skip-intro", nullptr), CONFIG_SET);
    EXPECT_EQ(config_skip_intro, 1);
    // Here a flag can also be switched off, which the command line has no form for: there -i takes
    // no value and just sets it.
    EXPECT_EQ(config_apply("skip-intro", "0"), CONFIG_SET);
    EXPECT_EQ(config_skip_intro, 0);
    EXPECT_EQ(config_apply("image", "a.bin"), CONFIG_SET);
    EXPECT_STREQ(config_image_file, "a.bin");
    // A refused value must leave the setting as it was; the check of config_fov at the end of this
    // group finds it still at its start value of 80.
    EXPECT_EQ(config_apply("fov", "180"), CONFIG_ILLEGAL);
    EXPECT_EQ(config_apply("skip-intro", "yes"), CONFIG_ILLEGAL);
    EXPECT_EQ(config_apply("fps", nullptr), CONFIG_MISSING);
    // Short names belong to the command line alone: "s" is unknown here even though "fast" is a
    // good value for the option it stands for there.
    EXPECT_EQ(config_apply("s", "fast"), CONFIG_UNKNOWN);
    EXPECT_EQ(config_apply("frames", "1"), CONFIG_UNKNOWN);
    EXPECT_EQ(config_fov, 80.0);

    // Undoes everything applied above, including the file name, which goes back to null.
    reset_config();
    EXPECT_EQ(config_fps, 10.0);
    EXPECT_EQ(config_amiga_speed, 0);
    EXPECT_EQ(config_headset, 0);
    EXPECT_EQ(config_image_file, nullptr);
    // An option may lack usage text only if its setter asks for the usage to be shown, as a help
    // option does. The setter runs just for options without usage text, because || stops at the
    // first true operand, so the loop does not change the documented settings.
    for (const config_option &o : config_options())
        EXPECT_TRUE(o.set && o.long_name && (o.usage || o.set(o, nullptr) == CONFIG_SHOW_USAGE)) << o.long_name;
}

} // namespace

namespace {

// Goes through the start values, one command line that changes them, the refusals and the usage
// text. Each value given differs from the start value checked before it, so a setter that did
// nothing would fail here.
TEST(Args, ComfortOptionsTheirDefaultsLimitsAndUsage)
{
    reset_config();
    EXPECT_EQ(config_text_scale, 1.0);
    EXPECT_EQ(config_turn_smooth, 0);
    EXPECT_EQ(config_snap_angle, 45.0);
    EXPECT_EQ(config_smooth_turn_speed, 90.0);
    EXPECT_EQ(config_vignette, 0.5);
    EXPECT_EQ(config_level_horizon, 0);
    EXPECT_EQ(config_play_seated, 0);
    EXPECT_EQ(config_world_scale, 1.0);
    EXPECT_EQ(config_recentre_prompt, 1);
    EXPECT_EQ(config_vr_modifiers, 1);
    EXPECT_EQ(config_pointer_ray, 1);

    // clang-format off
    EXPECT_EQ(parse({"--text-scale", "1.5", "--turn", "smooth", "--snap-angle", "30",
                     "--smooth-turn-speed", "120", "--vignette", "0", "--level-horizon",
                     "--play-mode", "seated", "--eye-height", "0.45", "--world-scale", "2",
                     "--recentre-prompt", "off", "--vr-modifiers", "off", "--pointer-ray", "off"}),
              PARSE_ARGS_GO);
    // clang-format on
    EXPECT_EQ(config_text_scale, 1.5);
    EXPECT_EQ(config_turn_smooth, 1);
    EXPECT_EQ(config_snap_angle, 30.0);
    EXPECT_EQ(config_smooth_turn_speed, 120.0);
    EXPECT_EQ(config_vignette, 0.0);
    EXPECT_EQ(config_level_horizon, 1);
    EXPECT_EQ(config_play_seated, 1);
    // 0.45 has no exact binary form. The equality relies on the option's text being converted to
    // the same nearest double as the literal here.
    EXPECT_EQ(config_eye_height, 0.45);
    EXPECT_EQ(config_world_scale, 2.0);
    EXPECT_EQ(config_recentre_prompt, 0);
    EXPECT_EQ(config_vr_modifiers, 0);
    EXPECT_EQ(config_pointer_ray, 0);

    // clang-format off
    const std::vector<const char *> refused[] = {
        {"--text-scale", "5"}, {"--text-scale", "big"}, {"--turn", "fast"}, {"--snap-angle", "0"},
        {"--snap-angle", "30deg"}, {"--smooth-turn-speed", "1000"}, {"--vignette", "1.5"},
        {"--vignette", "-0.1"}, {"--play-mode", "lying"}, {"--eye-height", "3"},
        {"--world-scale", "0"}, {"--pointer-ray", "1"},
    };
    // clang-format on
    for (const auto &args : refused) {
        // The rows mix values out of range, such as a snap angle of 0, with text that is not
        // wholly a number, such as "30deg", and words the option does not know. "--pointer-ray 1"
        // is among them because that option takes on or off, unlike --extend-roads, which takes 1
        // or 0.
        report_capture capture;
        EXPECT_EQ(parse(args), PARSE_ARGS_ERROR) << args[0] << " " << args[1];
        // Comparing the whole output also proves that nothing was printed besides the one message.
        EXPECT_EQ(capture.all_text(), ILLEGAL_PARAMETER);
    }

    report_capture capture;
    // The snap angle was set to 30 earlier in this test; the usage shows 45.0 again because parse
    // restores the start values first.
    EXPECT_EQ(parse({"--help"}), PARSE_ARGS_DONE);
    const std::string usage = capture.all_text();
    for (const char *line :
         {"Headset comfort:\n", "    --text-scale <0..4>\n", "    --turn snap | smooth\n",
          "        Degrees of one snap turn. (default = 45.0)\n", "    --smooth-turn-speed <1..720>\n",
          "    --vignette <0..1>\n", "    --level-horizon\n", "    --play-mode standing | seated\n",
          "    --eye-height <metres>\n", "    --world-scale <0.1..10>\n", "    --recentre-prompt on | off\n",
          "    --vr-modifiers on | off\n", "    --pointer-ray on | off\n"})
        EXPECT_NE(usage.find(line), std::string::npos) << line;
}

} // namespace

namespace {

// A preset sets its five values whatever came before it; an option after it wins.
TEST(Args, ComfortPresetsSetTheirValuesAndLaterOptionsWin)
{
    // The expected values are the five a preset controls, then the preset itself. In the fifth row
    // gentle overwrites the smooth turning and the 0.2 given before it; in the sixth the 0.2 comes
    // later and stays, while the other four remain gentle's. The preset is still COMFORT_GENTLE
    // there: it records the last one named, not whether its values are all still in force.
    const struct {
        std::vector<const char *> args;
        int turn_smooth;
        double snap_angle, vignette;
        int level_horizon, seated, preset;
    } cases[] = {
        {{}, 0, 45.0, 0.5, 0, 0, COMFORT_STANDARD},
        {{"--comfort", "gentle"}, 0, 30.0, 0.7, 1, 1, COMFORT_GENTLE},
        {{"--comfort", "free"}, 1, 45.0, 0.0, 0, 0, COMFORT_FREE},
        {{"--comfort", "gentle", "--comfort", "standard"}, 0, 45.0, 0.5, 0, 0, COMFORT_STANDARD},
        {{"--turn", "smooth", "--vignette", "0.2", "--comfort", "gentle"}, 0, 30.0, 0.7, 1, 1, COMFORT_GENTLE},
        {{"--comfort", "gentle", "--vignette", "0.2"}, 0, 30.0, 0.2, 1, 1, COMFORT_GENTLE},
        {{"--comfort", "gentle", "--play-mode", "standing"}, 0, 30.0, 0.7, 1, 0, COMFORT_GENTLE},
        {{"--comfort", "free", "--turn", "snap", "--snap-angle", "15"}, 0, 15.0, 0.0, 0, 0, COMFORT_FREE},
    };
    for (const auto &c : cases) {
        // Prints the number of arguments and not the first one, since the first row has none to
        // index.
        ASSERT_EQ(parse(c.args), PARSE_ARGS_GO) << c.args.size();
        // Index 1 exists whenever the row is not empty, as every option in this table is followed
        // by its value. A flag standing alone in a row would break this.
        const std::string what = c.args.empty() ? "(none)" : std::string(c.args[1]) + " ...";
        EXPECT_EQ(config_turn_smooth, c.turn_smooth) << what;
        EXPECT_EQ(config_snap_angle, c.snap_angle) << what;
        EXPECT_EQ(config_vignette, c.vignette) << what;
        EXPECT_EQ(config_level_horizon, c.level_horizon) << what;
        EXPECT_EQ(config_play_seated, c.seated) << what;
        EXPECT_EQ(config_comfort, c.preset) << what;
    }
    // The same through a settings file's road, as the configuration file and the
    // headset's menu take it.
    reset_config();
    EXPECT_EQ(config_apply("comfort", "gentle"), CONFIG_SET);
    EXPECT_EQ(config_snap_angle, 30.0);
    // An unknown preset name changes nothing: the checks after it find both the snap angle and the
    // recorded preset still at gentle's.
    EXPECT_EQ(config_apply("comfort", "soft"), CONFIG_ILLEGAL);
    EXPECT_EQ(config_snap_angle, 30.0);
    EXPECT_EQ(config_comfort, COMFORT_GENTLE);
}

// The hand and haptics options: their defaults, words and refusals.
TEST(Args, DominantHandAndHaptics)
{
    reset_config();
    EXPECT_EQ(config_left_handed, 0);
    EXPECT_EQ(config_haptics, 1);
    EXPECT_EQ(parse({"--dominant-hand", "left", "--haptics", "off"}), PARSE_ARGS_GO);
    EXPECT_EQ(config_left_handed, 1);
    EXPECT_EQ(config_haptics, 0);
    // These options take words only, so "1" is refused even for haptics, whose variable holds 0 or
    // 1. The vector type is spelt out because nested braces alone give the loop no type to iterate
    // over.
    for (const std::vector<const char *> &args : std::vector<std::vector<const char *>>{
             {"--dominant-hand", "both"}, {"--dominant-hand", "1"}, {"--haptics", "1"}, {"--comfort", "soft"}}) {
        report_capture capture;
        EXPECT_EQ(parse(args), PARSE_ARGS_ERROR) << args[0] << " " << args[1];
        EXPECT_EQ(capture.all_text(), ILLEGAL_PARAMETER);
    }
    report_capture capture;
    EXPECT_EQ(parse({"--dominant-hand", "left", "--help"}), PARSE_ARGS_DONE);
    const std::string usage = capture.all_text();
    // The last entry spans two lines, so the search needs the joined text and not single reports.
    // It ends in "left" because the hand was chosen before --help.
    for (const char *line :
         {"    --comfort gentle | standard | free\n", "    --dominant-hand right | left\n",
          "    --haptics on | off\n",
          "        walks and turns with its stick; the other one sets the speed.\n        (default = left)\n"})
        EXPECT_NE(usage.find(line), std::string::npos) << line;
}

} // namespace

namespace {

// Every option that takes a number or a 1 | 0 refuses text that is not one whole,
// and every such option has its one range.
TEST(Args, EveryNumberOptionRefusesWhatDoesNotParseWhole)
{
    int numbers = 0;
    for (const config_option &o : config_options()) {
        // Leaves out flags, which take no value, and options stored neither as an int nor as a
        // double, such as file names, for which "banana" would be a fair value.
        if (!o.takes_value || (!o.int_value && !o.double_value))
            continue;
        // Among these, "90abc" and "1 " begin with a good number but do not end with it, "1e999"
        // overflows a double, and "nan" and "inf" are forms that the C library's strtod would
        // accept.
        for (const char *bad : {"banana", "90abc", "1e999", "", "nan", "inf", "1 ", "--1"}) {
            report_capture capture;
            EXPECT_EQ(parse({o.long_name, bad}), PARSE_ARGS_ERROR) << o.long_name << " " << bad;
            EXPECT_EQ(capture.all_text(), ILLEGAL_PARAMETER) << o.long_name << " " << bad;
        }
        // Its start value is one it can hold.
        EXPECT_TRUE(config_in_range(o, o.start)) << o.long_name;
        numbers++;
    }
    // Keeps the test from passing emptily: if the filter above skipped too much, no refusal would
    // have been tried.
    EXPECT_GE(numbers, 25);
}

TEST(Args, OneRangePerOption)
{
    // Asks the range check directly, without parsing. For fps the lower limit is itself excluded:
    // 0 is out but 1e-300 is in. An option stored as a whole number refuses a fraction, as with
    // 2.5 samples, while halvek accepts 0.7 between its named sizes. A file option and an unknown
    // name have no range, so nothing is in it.
    const struct {
        const char *option;
        double value;
        bool in;
    } cases[] = {
        {"fps", 1000, true},
        {"fps", 1e-300, true},
        {"fps", 0, false},
        {"fps", 1000.001, false},
        {"fov", 1, true},
        {"fov", 179.5, false},
        {"multisampling", -1, true},
        {"multisampling", 64, true},
        {"multisampling", -2, false},
        {"multisampling", 2.5, false},
        {"joystick", -1, true},
        {"joystick", -2, false},
        {"render", 1, true},
        {"render", 2, false},
        {"headset", 2, true},
        {"headset", 3, false},
        {"halvek", 0.5, true},
        {"halvek", 0.7, true},
        {"halvek", 2, false},
        {"skip-intro", 1, true},
        {"skip-intro", 2, false},
        {"extend-roads", 0, true},
        {"extend-roads", -1, false},
        {"vignette", 1, true},
        {"vignette", 1.01, false},
        {"image", 0, false},
        {"no-such-option", 0, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(config_value_in_range(c.option, c.value), c.in) << c.option << " " << c.value;
}

// A value accepted on the command line is in its option's range, and its text reads
// back as the same value.
TEST(Args, AcceptedValuesAreInRangeAndReadBack)
{
    // Rows must name options with a numeric variable behind them, since the loop reads the value
    // through int_value or double_value.
    const std::vector<const char *> accepted[] = {
        {"--fps", "1000"},        {"--fps", "0.25"},      {"--fov", "1"},         {"-m", "64"},
        {"-m", "auto"},           {"-j", "-1"},           {"--joystick-x", "+3"}, {"--extend-roads", "0"},
        {"--world-scale", "0.1"}, {"--eye-height", "-1"}, {"-b", "half"},         {"--turn", "smooth"},
    };
    for (const auto &args : accepted) {
        ASSERT_EQ(parse(args), PARSE_ARGS_GO) << args[0] << " " << args[1];
        // Finds the option by the spelling used on the command line, short or long, dashes
        // included.
        const config_option *o = config_find_option(args[0]);
        // An int converts to double without loss, so one variable serves both kinds of option and
        // the comparison at the end stays exact.
        double value = o->int_value ? *o->int_value : *o->double_value;
        EXPECT_TRUE(config_in_range(*o, value)) << args[0] << " " << args[1];
        char text[64];
        ASSERT_NE(config_value_text(*o, text, sizeof text), nullptr) << args[0];
        // The text must be one the option's own setter takes, also where the value was given as a
        // word: what is written for "-m auto" or "--turn smooth" has to be accepted again and give
        // the same number. "+3" need not come back with its sign, only as 3.
        EXPECT_EQ(config_set_option(*o, text), CONFIG_SET) << args[0] << " " << text;
        EXPECT_EQ(o->int_value ? *o->int_value : *o->double_value, value) << args[0] << " " << text;
    }
}

} // namespace
