// The settings menu in the simulated headset as a player works it: opened with the
// left controller's menu button, the turn mode and the text scale changed with the
// ray and the trigger, read back from the eye images, the remembered settings file
// read as text, and a new process (this program again) finding both in effect.
#include "guest_map.h"
#include "libovr/hmd_sim.h"
#include "vantor/app.h"
#include "vantor/config.h"
#include "vantor/loop.h"
#include "vantor/osd.h"
#include "vantor/settings_menu.h"
#include "vantor/toggles.h"
#include "vantor/vantor2.h"
#include "vantor/vr_controls.h"

#include "desktop.h"
#include "support/guest_ram.h"
#include "support/reports.h"
#include "support/work_dir.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using desktop::pump;

const double PI = 3.141592653589793;
const int EYE_W = 1000, EYE_H = 1092; // the simulated eye: 500 pixels a unit of tangent, centred
const double PIXELS_PER_TAN = 500.0;
const uint8_t BACKING[3] = {0, 40, 100}; // the pages' and the menu's blue
const uint8_t ORANGE[3] = {255, 136, 0}; // the title, the footer and the cursor's row
// The variable telling the second process where the first one's settings are.
const char *const RESTART_VARIABLE = "VANTOR_MENU_E2E_STATE";

struct extent {
    int left = EYE_W, right = -1, top = EYE_H, bottom = -1, count = 0;
};

extent extent_of(const std::vector<uint8_t> &rgba, const uint8_t c[3])
{
    extent x;
    for (int y = 0; y < EYE_H; y++)
        for (int i = 0; i < EYE_W; i++) {
            const uint8_t *p = &rgba[4 * ((size_t)y * EYE_W + i)];
            if (p[0] == c[0] && p[1] == c[1] && p[2] == c[2]) {
                x.left = std::min(x.left, i);
                x.right = std::max(x.right, i);
                x.top = std::min(x.top, y);
                x.bottom = std::max(x.bottom, y);
                x.count++;
            }
        }
    return x;
}

std::vector<uint8_t> read_eye(int eye)
{
    std::vector<uint8_t> rgba((size_t)EYE_W * EYE_H * 4);
    EXPECT_EQ(hmd_sim_read_eye(eye, rgba.data(), EYE_W, EYE_H), 0);
    return rgba;
}

// The middle of the cursor's row: the orange bands of the panel from the top are the
// title, the cursor's row and the footer's lines.
double cursor_row_y(const std::vector<uint8_t> &rgba)
{
    std::vector<std::pair<int, int>> bands;
    for (int y = 0; y < EYE_H; y++) {
        bool orange = false;
        for (int x = 0; x < EYE_W && !orange; x++) {
            const uint8_t *p = &rgba[4 * ((size_t)y * EYE_W + x)];
            orange = p[0] == ORANGE[0] && p[1] == ORANGE[1] && p[2] == ORANGE[2];
        }
        if (!orange)
            continue;
        if (!bands.empty() && bands.back().second >= y - 6) // rows of one line, or two lines together
            bands.back().second = y;
        else
            bands.push_back({y, y});
    }
    EXPECT_GE(bands.size(), 3u) << "title, cursor, footer";
    return bands.size() >= 3 ? (bands[1].first + bands[1].second) / 2.0 : -1.0;
}

// Pixels of the pointer ray's colour (0.4, 0.9, 1.0), blended or not.
int ray_pixels(const std::vector<uint8_t> &rgba)
{
    int n = 0;
    for (size_t i = 0; i < rgba.size(); i += 4)
        n += rgba[i + 2] > 200 && rgba[i + 1] > 180 && rgba[i + 1] > rgba[i] + 80;
    return n;
}

double degrees_x(int x) { return atan(fabs(x + 0.5 - EYE_W / 2.0) / PIXELS_PER_TAN) * 180.0 / PI; }
double degrees_y(int y) { return atan(fabs(y + 0.5 - EYE_H / 2.0) / PIXELS_PER_TAN) * 180.0 / PI; }

// The remembered settings as the file says them, read here without the program's reader.
std::map<std::string, std::string> state_file(const std::string &path)
{
    std::map<std::string, std::string> values;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        size_t eq = line.find(" = ");
        if (eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 3);
    }
    return values;
}

class Menu : public ::testing::Test {
protected:
    bool started = false;
    ovrInputState controls{};

    void send() { hmd_sim_set_input(&controls); }
    void button(uint32_t b)
    {
        controls.Buttons = b;
        send();
        loop_pass();
        controls.Buttons = 0;
        send();
        loop_pass();
    }
    void trigger()
    {
        controls.IndexTrigger[ovrHand_Right] = 1.0f;
        send();
        loop_pass();
        controls.IndexTrigger[ovrHand_Right] = 0.0f;
        send();
        loop_pass();
    }
    // The right hand at the head, pointing at a point of the eyes' space.
    void point_at(const double p[3])
    {
        double hx = HMD_SIM_EYE_OFFSET / 0.0254; // the left eye is the origin
        double dx = p[0] - hx, dy = p[1], dz = p[2];
        double yaw = atan2(-dx, -dz), pitch = atan2(dy, std::hypot(dx, dz));
        ovrQuatf qy = {0.0f, (float)sin(yaw / 2), 0.0f, (float)cos(yaw / 2)};
        ovrQuatf qp = {(float)sin(pitch / 2), 0.0f, 0.0f, (float)cos(pitch / 2)};
        ovrPosef hand = {{qy.w * qp.x, qy.y * qp.w, -qy.y * qp.x, qy.w * qp.w}, {0.0f, HMD_SIM_EYE_HEIGHT, 0.0f}};
        hmd_sim_set_hand(ovrHand_Right, hand, ovrStatus_OrientationTracked | ovrStatus_PositionTracked);
        loop_pass();
    }
    void point_at_row(const char *option)
    {
        int row = settings_menu_row_of(option);
        ASSERT_GE(row, 0) << option;
        double p[3];
        ASSERT_EQ(settings_menu_row_point(row, p), 0) << option;
        point_at(p);
        ASSERT_EQ(settings_menu_cursor(), row) << "the ray puts the cursor on " << option;
    }

    // As the program starts: the remembered settings of $XDG_STATE_HOME, then what
    // a test's command line would say.
    void start()
    {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        capture_reports();
        reset_config();
        toggles_load(nullptr);
        config_skip_intro = 1;
        config_multisampling = 0;
        config_mark_remembered();
        reset_vr_controls();
        reset_hmd_sim();
        send();
        help_view = 1; // where a new process starts
        ASSERT_EQ(startup("vantor-vr menu e2e"), 0) << reports_text();
        started = true;
        guest_ram_use(memory, MEMORY_SIZE);
        hmd_sim_set_pacing(0);
        loop_begin();
        for (int page = 0; page < 40 && help_view != 0; page++)
            button(ovrButton_A);
        ASSERT_EQ(help_view, 0);
        ASSERT_TRUE(pump([] { return vantor_get_info_walking() == 1; })) << "the demo does not walk";
    }
    // The menu's panel in the left eye: its backing's extent.
    extent menu_in_eye()
    {
        std::vector<uint8_t> e = read_eye(0);
        return extent_of(e, BACKING);
    }
    void TearDown() override
    {
        if (started)
            shutdown();
        exit_toggles();
        reset_hmd_sim();
        reset_vr_controls();
        release_reports();
        EXPECT_EQ(reports_text(true), "");
    }
};

TEST_F(Menu, RayAndTriggerChangeTheTurnAndTheTextScaleRememberedForTheNextRun)
{
    if (const char *why = desktop::missing(false))
        GTEST_SKIP() << why;
    ASSERT_EQ(enter_work_dir("menu-e2e"), 0);
    std::string state_home = work_dir() + "/state";
    setenv("XDG_STATE_HOME", state_home.c_str(), 1);
    start();
    ASSERT_EQ(config_turn_smooth, 0);
    ASSERT_EQ(config_text_scale, 1.0);
    EXPECT_EQ(menu_in_eye().count, 0) << "no page before the menu";

    // The menu button opens it where a page would be, inside the pages' box.
    button(ovrButton_Enter);
    ASSERT_EQ(settings_menu_shown(), 1);
    loop_pass();
    extent menu = menu_in_eye();
    ASSERT_GT(menu.count, 5000) << "the menu's panel";
    int sky_like = ray_pixels(read_eye(0)); // the scene's own pixels of that colour
    EXPECT_LE(degrees_y(menu.top), 25.0);
    EXPECT_LE(degrees_y(menu.bottom), 25.0);
    EXPECT_LE(degrees_x(menu.left), 35.0);
    EXPECT_LE(degrees_x(menu.right), 35.0);
    int width_at_1 = menu.right - menu.left + 1;
    EXPECT_EQ(settings_menu_cursor(), 0) << "an untracked hand (the head's pose) points at nothing";
    // The game stands still while it is open.
    uint32_t frames = peek32(GUEST_STATUS_FRAMES);
    for (int i = 0; i < 20; i++)
        loop_pass();
    EXPECT_EQ(peek32(GUEST_STATUS_FRAMES), frames) << "the game is paused";

    // Turn: snap to smooth.
    point_at_row("turn");
    loop_pass();
    std::vector<uint8_t> pointing = read_eye(0);
    double turn_y = cursor_row_y(pointing);
    EXPECT_GT(ray_pixels(pointing), sky_like + 20) << "the pointer ray";
    trigger();
    EXPECT_EQ(config_turn_smooth, 1);
    EXPECT_GT(extent_of(read_eye(0), INFO_RED).count, 50) << "the change on the information line";
    // Text scale: the cursor's row moves down to it, then 1 becomes 1.25.
    point_at_row("text-scale");
    loop_pass();
    double scale_y = cursor_row_y(read_eye(0));
    EXPECT_GT(scale_y, turn_y + 5 * 17) << "the cursor's row moved down to the text scale";
    trigger();
    EXPECT_EQ(config_text_scale, 1.25);
    loop_pass();
    extent larger = menu_in_eye();
    int width_at_125 = larger.right - larger.left + 1;
    EXPECT_NEAR((double)width_at_125 / width_at_1, 1.25, 0.02) << width_at_1 << " -> " << width_at_125;
    printf("menu panel at text scale 1: %d x %d eye pixels; at 1.25: %d x %d\n", width_at_1,
           menu.bottom - menu.top + 1, width_at_125, larger.bottom - larger.top + 1);

    // The remembered settings, as the file says them.
    std::map<std::string, std::string> file = state_file(state_home + "/vantor-vr/vantor-vr.state");
    EXPECT_EQ(file["turn"], "smooth");
    EXPECT_EQ(file["text-scale"], "1.25");

    // Closed again: the game goes on.
    button(ovrButton_Enter);
    EXPECT_EQ(settings_menu_shown(), 0);
    frames = peek32(GUEST_STATUS_FRAMES);
    EXPECT_TRUE(pump([&] { return peek32(GUEST_STATUS_FRAMES) - frames >= 3; })) << "the game goes on";
    shutdown();
    started = false;

    // A new process of this program starts from the same settings.
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    std::string out = work_dir() + "/restart.out";
    std::string command = std::string(RESTART_VARIABLE) + "=1 XDG_STATE_HOME='" + state_home + "' '" + self +
                          "' --gtest_filter=Menu.TheNextRunStartsWithTheRememberedSettings > '" + out + "' 2>&1";
    int status = system(command.c_str());
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(status, 0) << text.str();
    EXPECT_NE(text.str().find("[  PASSED  ] 1 test"), std::string::npos) << text.str();
    unsetenv("XDG_STATE_HOME");
    leave_work_dir();
}

// Run by the test above as a new process; skipped on its own.
TEST_F(Menu, TheNextRunStartsWithTheRememberedSettings)
{
    if (!getenv(RESTART_VARIABLE))
        GTEST_SKIP() << "run by RayAndTriggerChangeTheTurnAndTheTextScaleRememberedForTheNextRun";
    if (const char *why = desktop::missing(false))
        GTEST_SKIP() << why;
    start();
    EXPECT_EQ(config_turn_smooth, 1);
    EXPECT_EQ(config_text_scale, 1.25);
    // The smooth turn in effect: the stick held sideways turns at a rate.
    controls.ThumbstickNoDeadzone[ovrHand_Right] = {1.0f, 0.0f};
    send();
    bool turning = false;
    for (int i = 0; i < 20 && !turning; i++) {
        loop_pass();
        turning = vr_controls_turn_rate() > 0.0;
    }
    EXPECT_TRUE(turning) << "a smooth turn";
    controls.ThumbstickNoDeadzone[ovrHand_Right] = {0.0f, 0.0f};
    send();
    loop_pass();
    // The text scale in effect: the menu's panel is 1.25 times its size at 1, which is
    // 256 texels (32 columns) of 17/16 eye pixels.
    button(ovrButton_Enter);
    loop_pass();
    extent menu = menu_in_eye();
    ASSERT_GT(menu.count, 5000);
    EXPECT_NEAR(menu.right - menu.left + 1, 256 * 17.0 / 16.0 * 1.25, 4.0);
}

} // namespace
