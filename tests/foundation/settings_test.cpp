// Settings that outlive a run: the configuration file before the command line, the
// remembered toggles in the state file, and how they override each other.
#include "support/reports.h"
#include "vantor/args.h"
#include "vantor/config.h"
#include "vantor/settings.h"
#include "vantor/toggles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// A file that cannot be opened gives an empty string, so a search in it fails as an ordinary
// check. Binary mode keeps the bytes as they are.
std::string read_text(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Creates or replaces the file but not its directories. The temporary stream closes at the end of
// the statement, so the text is on file when the function returns.
void write_text(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A directory that does not exist gives an empty list. Names beginning with a dot are left out,
// "." and ".." among them. The order is readdir's, so only lists of at most one name compare
// reliably.
std::vector<std::string> files_in(const std::string &dir)
{
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    while (dirent *e = d ? readdir(d) : nullptr)
        if (e->d_name[0] != '.')
            names.push_back(e->d_name);
    if (d)
        closedir(d);
    return names;
}

class Settings : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override
    {
        // mkdtemp writes the final name over the X's, so this must be an array and not a pointer
        // to a literal.
        char name[] = "/tmp/vantor-settings-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
        setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
        reset_config();
        // Tests can share one process, so toggles loaded by an earlier one are dropped first.
        exit_toggles();
    }

    void TearDown() override
    {
        exit_toggles();
        exit_settings();
        reset_config();
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_STATE_HOME");
        EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
    }

    std::string config_path() const { return dir + "/config/vantor-vr/vantor-vr.conf"; }
    std::string state_path() const { return dir + "/state/vantor-vr/vantor-vr.state"; }

    void write_config(const std::string &text)
    {
        // mkdir makes one level at a time, so the parent comes first. The results are ignored
        // because a second call in the same test finds both directories already there.
        mkdir((dir + "/config").c_str(), 0700);
        mkdir((dir + "/config/vantor-vr").c_str(), 0700);
        write_text(config_path(), text);
    }

    // The program's own order: start values, the file, the toggles, the command line.
    int start(std::vector<const char *> args)
    {
        args.insert(args.begin(), "vantor-vr");
        reset_config();
        if (read_config_file((int)args.size(), const_cast<char **>(args.data())) < 0)
            return 2;
        toggles_load(nullptr);
        if (parse_args((int)args.size(), const_cast<char **>(args.data())) == PARSE_ARGS_ERROR)
            return 2;
        config_mark_remembered();
        return 0;
    }
};

TEST_F(Settings, ConfigurationFileSetsOptionsAndTheCommandLineWins)
{
    write_config("# the player's settings\n"
                 "\n"
                 "fps = 25\n"
                 "   render-speed=original   \r\n"
                 "--video-filter = off\n"
                 "image = /games/my image.bin\n"
                 "skip-intro = 1\n"
                 "\t# an indented comment\n"
                 "halvek = half\n");
    ASSERT_EQ(start({"--fps", "30"}), 0);
    EXPECT_EQ(config_fps, 30.0);
    EXPECT_EQ(config_amiga_speed, 1);
    EXPECT_EQ(config_video_filter, 0);
    EXPECT_STREQ(config_image_file, "/games/my image.bin");
    EXPECT_EQ(config_skip_intro, 1);
    EXPECT_EQ(config_halvek_size, 0.5);

    // --no-config reads nothing; --config reads another file; a file named like an
    // option stays a value.
    ASSERT_EQ(start({"--no-config"}), 0);
    EXPECT_EQ(config_fps, 10.0);
    write_text(dir + "/--no-config", "fps = 12\n");
    ASSERT_EQ(start({"--config", (dir + "/--no-config").c_str()}), 0);
    EXPECT_EQ(config_fps, 12.0);
    // Switches and 1 | 0 options also in words.
    write_text(dir + "/words.conf", "skip-intro = on\nctrl-c = true\nround-planets = true\nextend-roads = off\n");
    ASSERT_EQ(start({"--config", (dir + "/words.conf").c_str()}), 0);
    EXPECT_EQ(config_skip_intro, 1);
    EXPECT_EQ(config_ctrl_c, 1);
    EXPECT_EQ(config_improve_round_planets, 1);
    EXPECT_EQ(config_improve_extend_roads, 0);
    // A switch can be turned off again.
    write_text(dir + "/off.conf", "skip-intro = 1\nskip-intro = 0\n");
    ASSERT_EQ(start({"--config", (dir + "/off.conf").c_str()}), 0);
    EXPECT_EQ(config_skip_intro, 0);
}

// The default file is optional and its absence silent, but a file asked for by name must exist.
TEST_F(Settings, MissingDefaultFileIsFineAMissingGivenOneIsNot)
{
    report_capture capture;
    EXPECT_EQ(start({}), 0);
    EXPECT_EQ(capture.reports().size(), 0u);
    EXPECT_EQ(start({"--config", (dir + "/nothing.conf").c_str()}), 2);
    EXPECT_EQ(capture.all_text(),
              "Cannot read the configuration file '" + dir + "/nothing.conf': No such file or directory\n");
}

// The message begins with the line number; the test puts the path before it, since the directory's
// name changes with each run.
struct bad_file_case {
    const char *text;
    const char *message; // after "<file>:"
};

TEST_F(Settings, BadLinesNameTheFileTheLineAndTheOption)
{
    const bad_file_case cases[] = {
        {"fps = 25\nnosuch = 1\n", "2: unknown option 'nosuch', see '--help'\n"},
        {"# x\nfps = 0\n", "2: illegal value '0' for 'fps', see '--help'\n"},
        {"render = OpenGL\n", "1: illegal value 'OpenGL' for 'render', see '--help'\n"},
        {"skip-intro = yes\n", "1: illegal value 'yes' for 'skip-intro', see '--help'\n"},
        {"joystick = list\n", "1: illegal value 'list' for 'joystick', see '--help'\n"},
        {"fps = 25abc\n", "1: illegal value '25abc' for 'fps', see '--help'\n"},
        {"fov = 1e999\n", "1: illegal value '1e999' for 'fov', see '--help'\n"},
        {"joystick-x = banana\n", "1: illegal value 'banana' for 'joystick-x', see '--help'\n"},
        {"extend-roads = 2\n", "1: illegal value '2' for 'extend-roads', see '--help'\n"},
        {"skip-intro = yes\n", "1: illegal value 'yes' for 'skip-intro', see '--help'\n"},
        {"fps = 1001\n", "1: illegal value '1001' for 'fps', see '--help'\n"},
        {"fps 25\n", "1: expected 'option = value', found 'fps 25'\n"},
        {"fps =\n", "1: expected 'option = value', found 'fps ='\n"},
        {"= 25\n", "1: expected 'option = value', found '= 25'\n"},
        {"-s = fast\n", "1: unknown option '-s', see '--help'\n"},
        {"help = 1\n", "1: 'help' belongs on the command line, not in a configuration file\n"},
        {"config = other.conf\n", "1: 'config' belongs on the command line, not in a configuration file\n"},
        {"no-config = 1\n", "1: 'no-config' belongs on the command line, not in a configuration file\n"},
    };
    for (const bad_file_case &c : cases) {
        SCOPED_TRACE(c.text);
        write_config(c.text);
        report_capture capture;
        EXPECT_EQ(start({"--fps", "40"}), 2);
        EXPECT_EQ(capture.all_text(), config_path() + ":" + c.message);
    }
    // Not text, not a file, too large.
    write_config(std::string("fps = 2\0\n", 9));
    report_capture capture;
    EXPECT_EQ(start({}), 2);
    EXPECT_EQ(capture.all_text(), "Cannot read '" + config_path() + "': it is not text\n");
    EXPECT_EQ(start({"--config", dir.c_str()}), 2);
    write_config(std::string(2 << 20, '#'));
    EXPECT_EQ(start({}), 2);
}

TEST_F(Settings, AByteOrderMarkIsSkippedAndPathsMayStartAtHome)
{
    const char *saved_home = getenv("HOME");
    std::string home_before = saved_home ? saved_home : "";
    setenv("HOME", "/home/player", 1);
    const struct {
        const char *text;
        const char *image; // config_image_file after reading
    } cases[] = {
        {"\xEF\xBB\xBF"
         "fps = 25\nimage = ~/games/game.bin\n",
         "/home/player/games/game.bin"},
        {"image = $HOME/game.bin\n", "/home/player/game.bin"},
        {"image = ${HOME}/a b/game.bin\n", "/home/player/a b/game.bin"},
        {"image = ~\n", "/home/player"},
        {"image = ~bob/game.bin\n", "~bob/game.bin"}, // another user's home: as written
        {"image = $HOMEWARD/game.bin\n", "$HOMEWARD/game.bin"},
        {"image = games/~/game.bin\n", "games/~/game.bin"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        write_config(c.text);
        report_capture capture;
        ASSERT_EQ(start({}), 0) << capture.all_text();
        EXPECT_STREQ(config_image_file, c.image);
    }
    // The mark only at the very start, and only for the first line.
    write_config("\xEF\xBB\xBF"
                 "fps = 25\n");
    ASSERT_EQ(start({}), 0);
    EXPECT_EQ(config_fps, 25.0);
    write_config("fps = 25\n\xEF\xBB\xBF"
                 "fps = 30\n");
    report_capture capture;
    EXPECT_EQ(start({}), 2);
    // Not a path option: the value stays as written (and is refused as a number).
    write_config("fps = ~/25\n");
    EXPECT_EQ(start({}), 2);
    // A remembered-settings file with a mark is read too.
    mkdir((dir + "/state").c_str(), 0700);
    mkdir((dir + "/state/vantor-vr").c_str(), 0700);
    write_text(state_path(), "\xEF\xBB\xBF"
                             "render-speed = original\n");
    write_config("");
    ASSERT_EQ(start({}), 0);
    EXPECT_EQ(config_amiga_speed, 1);
    if (saved_home)
        setenv("HOME", home_before.c_str(), 1);
    else
        unsetenv("HOME");
}

TEST_F(Settings, OnlyARegularFileIsReadNothingElseIsWaitedFor)
{
    const struct {
        const char *what;
        int (*make)(const char *);
    } kinds[] = {
        {"a FIFO", [](const char *n) { return mkfifo(n, 0600); }},
        {"a directory", [](const char *n) { return mkdir(n, 0700); }},
        {"a device", [](const char *n) { return symlink("/dev/zero", n); }},
    };
    mkdir((dir + "/config").c_str(), 0700);
    mkdir((dir + "/config/vantor-vr").c_str(), 0700);
    mkdir((dir + "/state").c_str(), 0700);
    mkdir((dir + "/state/vantor-vr").c_str(), 0700);
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.what);
        // The default configuration file, one given with --config: start-up stops.
        for (const std::string &path : {config_path(), dir + "/given.conf"}) {
            ASSERT_EQ(k.make(path.c_str()), 0);
            report_capture capture;
            bool given = path != config_path();
            EXPECT_EQ(given ? start({"--config", path.c_str()}) : start({}), 2);
            EXPECT_EQ(capture.all_text(), "Cannot read '" + path + "': not a regular file\n");
            ASSERT_EQ(system(("rm -rf '" + path + "'").c_str()), 0);
        }
        // The remembered settings: said, and the program goes on without them.
        ASSERT_EQ(k.make(state_path().c_str()), 0);
        report_capture capture;
        EXPECT_EQ(start({}), 0);
        EXPECT_TRUE(reported("Cannot read '" + state_path() + "': not a regular file\n", 0));
        ASSERT_EQ(system(("rm -rf '" + state_path() + "'").c_str()), 0);
    }
}

TEST_F(Settings, TogglesAreRestoredUnlessTheCommandLineSetsThem)
{
    // Nothing is written before the state file is known (tests, the fuzzer).
    toggles_remember("render", "original");
    EXPECT_EQ(files_in(dir), std::vector<std::string>{});

    ASSERT_EQ(start({}), 0);
    toggles_remember("render", "original");
    toggles_remember("halvek", "normal");
    toggles_remember("fov", "64");
    toggles_remember("render", "opengl"); // a second toggle replaces the first
    toggles_remember("render", "original");
    std::string text = read_text(state_path());
    EXPECT_NE(text.find("\nrender = original\nhalvek = normal\nfov = 64\n"), std::string::npos) << text;
    EXPECT_EQ(files_in(dir + "/state/vantor-vr"), std::vector<std::string>{"vantor-vr.state"})
        << "no temporary file left";

    // The next start: restored over the start values and the configuration file, each
    // one said in a line naming the file...
    write_config("render = opengl\nfov = 90\n");
    {
        report_capture capture;
        ASSERT_EQ(start({}), 0);
        const std::string from = " restored from " + state_path() + "\n";
        EXPECT_EQ(capture.all_text(), "Remembered setting 'render = original'" + from +
                                          "Remembered setting 'halvek = normal'" + from +
                                          "Remembered setting 'fov = 64'" + from);
    }
    EXPECT_EQ(config_render, 0);
    EXPECT_EQ(config_halvek_size, 1.0);
    EXPECT_EQ(config_fov, 64.0);
    // ...but not over the command line.
    ASSERT_EQ(start({"-r", "opengl", "-f", "100"}), 0);
    EXPECT_EQ(config_render, 1);
    EXPECT_EQ(config_fov, 100.0);
    EXPECT_EQ(config_halvek_size, 1.0);
}

// A bad state must not keep the game from starting, unlike a bad configuration file. Of the four
// lines the first is applied, the second and third are reported and dropped, and the fourth is
// kept although no such option is known.
TEST_F(Settings, BadStateLinesAreForgottenOtherVersionsOptionsKept)
{
    mkdir((dir + "/state").c_str(), 0700);
    mkdir((dir + "/state/vantor-vr").c_str(), 0700);
    write_text(state_path(), "render = original\nfps = abc\nnot an option line\nlater-option = 3\n");
    report_capture capture;
    ASSERT_EQ(start({}), 0);
    EXPECT_EQ(config_render, 0);
    EXPECT_EQ(config_fps, 10.0);
    std::string said = capture.all_text();
    EXPECT_NE(said.find(state_path() + ":2: forgetting 'fps = abc'\n"), std::string::npos) << said;
    EXPECT_NE(said.find(state_path() + ":3: expected 'option = value'"), std::string::npos) << said;
    EXPECT_STREQ(toggles_value("later-option"), "3");
    EXPECT_EQ(toggles_value("fps"), nullptr);

    // The next toggle rewrites the file from what was kept: the unknown option survives and the
    // bad lines are gone.
    toggles_remember("video-filter", "off");
    std::string text = read_text(state_path());
    EXPECT_NE(text.find("\nrender = original\nlater-option = 3\nvideo-filter = off\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("abc"), std::string::npos);
}

// A change in the program by the option's row (the settings menu's way): in effect at
// once, remembered when its row says so (with what its setter changed beside it), and
// in effect again at the next start; a refused value changes and writes nothing.
TEST_F(Settings, AChangeByTheOptionsRowIsTakenAndRemembered)
{
    const struct {
        std::vector<const char *> args; // the command line of the run that changes it
        const char *option;
        const char *value;
        int result;
        std::string written; // the state file's lines after its header; "" = no file
    } cases[] = {
        {{}, "--render", "original", CONFIG_SET, "render = original\n"},
        {{}, "--vignette", "0.25", CONFIG_SET, "vignette = 0.25\n"},
        {{}, "--multisampling", "4", CONFIG_SET, "multisampling = 4\n"},
        {{}, "--level-horizon", "on", CONFIG_SET, "level-horizon = 1\n"},
        {{}, "--turn", "smooth", CONFIG_SET, "turn = smooth\n"},
        // The half panel widens the narrow view: both are remembered.
        {{"-f", "64"}, "--halvek", "half", CONFIG_SET, "halvek = half\nfov = 80\n"},
        // Chosen while the command line had it in force: the choice holds next time.
        {{"-r", "original"}, "--render", "original", CONFIG_SET, "render = original\n"},
        {{}, "--dominant-hand", "left", CONFIG_SET, "dominant-hand = left\n"},
        // A preset: the values it changed are remembered, not the preset (it would set
        // them again at the next start over single changes made after it).
        {{},
         "--comfort",
         "gentle",
         CONFIG_SET,
         "snap-angle = 30\nvignette = 0.7\nlevel-horizon = 1\nplay-mode = seated\n"},
        // Taken but not a remembered option.
        {{}, "--recentre-prompt", "off", CONFIG_SET, ""},
        {{}, "--fov", "500", CONFIG_ILLEGAL, ""},
        {{}, "--turn", nullptr, CONFIG_MISSING, ""},
        // A text option's row would keep the caller's pointer: refused.
        {{}, "--state-dir", "/tmp/states", CONFIG_ILLEGAL, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + (c.value ? c.value : "(none)"));
        TearDown();
        SetUp();
        ASSERT_EQ(start(c.args), 0);
        const config_option *o = config_find_option(c.option);
        ASSERT_NE(o, nullptr);
        char before[64] = "", after[64] = "";
        config_value_text(*o, before, sizeof before);
        EXPECT_EQ(toggles_change(*o, c.value), c.result);
        config_value_text(*o, after, sizeof after);
        if (c.result != CONFIG_SET) {
            EXPECT_STREQ(after, before) << "a refused value changes nothing";
        } else if (c.value) {
            const char *word = !strcmp(c.value, "on") ? "1" : c.value;
            EXPECT_STREQ(after, word) << "in effect at once";
        }
        std::string text = read_text(state_path());
        if (c.written.empty()) {
            EXPECT_EQ(text, "");
            continue;
        }
        size_t body = text.find("\n", text.rfind("# "));
        EXPECT_EQ(body == std::string::npos ? text : text.substr(body + 1), c.written);
        // The next start without options: the change is in force again.
        ASSERT_EQ(start({}), 0);
        if (!o->remembered) {
            EXPECT_EQ(config_vignette, 0.7); // the preset's values came back
            continue;
        }
        char restored[64] = "";
        config_value_text(*o, restored, sizeof restored);
        EXPECT_STREQ(restored, after);
    }
}

// The table holds TOGGLES_MAX (32) options: the 33rd is refused, not written past it.
TEST_F(Settings, TheRememberedTableHoldsThirtyTwoOptions)
{
    ASSERT_EQ(start({}), 0);
    report_capture capture;
    std::vector<std::string> names;
    for (int i = 0; i <= 32; i++)
        names.push_back("option-" + std::to_string(i));
    for (int i = 0; i < 32; i++)
        toggles_remember(names[i].c_str(), "1");
    EXPECT_EQ(capture.reports().size(), 0u);
    toggles_remember(names[32].c_str(), "1");
    EXPECT_EQ(capture.all_text(), "Cannot remember 'option-32 = 1'\n");
    EXPECT_EQ(toggles_value(names[32].c_str()), nullptr);
    for (int i = 0; i < 32; i++)
        EXPECT_STREQ(toggles_value(names[i].c_str()), "1") << i;
    // A full table still takes a new value of an option it holds.
    toggles_remember(names[31].c_str(), "0");
    EXPECT_STREQ(toggles_value(names[31].c_str()), "0");
    EXPECT_EQ(read_text(state_path()).find("option-32"), std::string::npos);
}

TEST_F(Settings, AnUnwritableStateIsReportedOnceAndChangesNothingElse)
{
    // /dev/null is not a directory, so creating anything below it fails even for root.
    setenv("XDG_STATE_HOME", "/dev/null/below-a-file", 1);
    report_capture capture;
    ASSERT_EQ(start({}), 0);
    EXPECT_EQ(capture.reports().size(), 0u); // a missing state is no news
    toggles_remember("render", "original");
    toggles_remember("render", "opengl");
    // Two failed writes, one report.
    ASSERT_EQ(capture.reports().size(), 1u);
    EXPECT_EQ(capture.reports()[0].text,
              "Cannot write the remembered settings to '/dev/null/below-a-file/vantor-vr/vantor-vr.state': "
              "Not a directory\n");
    EXPECT_EQ(capture.reports()[0].is_error, 0); // no box in the middle of a game
}

TEST_F(Settings, XdgPlaces)
{
    char path[256];
    const char *home = getenv("HOME");
    // Copied, because the setenv below may invalidate the pointer that getenv returned.
    std::string saved_home = home ? home : "";
    setenv("HOME", "/home/player", 1);
    unsetenv("XDG_CONFIG_HOME");
    ASSERT_EQ(settings_xdg_path(path, sizeof path, "XDG_CONFIG_HOME", ".config", "vantor-vr.conf"), 0);
    EXPECT_STREQ(path, "/home/player/.config/vantor-vr/vantor-vr.conf");
    // A relative path in the variable is ignored and the place below HOME is used, as if the
    // variable were unset.
    setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    ASSERT_EQ(settings_xdg_path(path, sizeof path, "XDG_CONFIG_HOME", ".config", "vantor-vr.conf"), 0);
    EXPECT_STREQ(path, "/home/player/.config/vantor-vr/vantor-vr.conf");
    setenv("XDG_STATE_HOME", "/xdg/state", 1);
    ASSERT_EQ(settings_xdg_path(path, sizeof path, "XDG_STATE_HOME", ".local/state", "vantor-vr.state"), 0);
    EXPECT_STREQ(path, "/xdg/state/vantor-vr/vantor-vr.state");
    // Ten bytes cannot hold the path; the call fails instead of returning a cut one.
    EXPECT_EQ(settings_xdg_path(path, 10, "XDG_STATE_HOME", ".local/state", "vantor-vr.state"), -1);
    setenv("HOME", saved_home.c_str(), 1);
}

} // namespace
