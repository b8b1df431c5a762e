// The whole program under an X server: the demo guest saves and loads through its
// own disk menu with keys typed into the window, and loads from a mission disk.
#include "guest_map.h"
#include "libsdl/sdl.h"
#include "vantor/app.h"
#include "vantor/config.h"
#include "vantor/loop.h"
#include "vantor/osd.h"
#include "vantor/saves.h"
#include "vantor/shortcuts.h"
#include "vantor/vantor2.h"

#include "desktop.h"
#include "support/reports.h"
#include "support/work_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using desktop::pump;
using desktop::pump_for;
using desktop::xdotool;

const char *const TITLE = "vantor-vr disk e2e";

// The demo guest's memory map (guest/README.md) and its save layout
// (guest/src/save_format.h).
enum { MENU_NONE = 0, MENU_DISK = 1, MENU_SLOT = 2, MENU_RESULT = 3 };
enum { DISK_SAVED = 1, DISK_LOADED = 2, DISK_LOAD_FAILED = 3 };
const int SAVE_EAST = 4, SAVE_NORTH = 8, SAVE_HEADING = 16;

// The information line's messages, still shown on the line as well.
std::vector<std::pair<std::string, std::string>> osd_lines;
void osd_record(const char *label, const char *value)
{
    osd_lines.push_back({label, value});
    osd_info(label, value);
}
bool osd_shown(const std::string &label, const std::string &value)
{
    for (auto &line : osd_lines)
        if (line.first == label && line.second == value)
            return true;
    return false;
}

uint32_t be32(const uint8_t *p) { return (uint32_t)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
uint16_t be16(const uint8_t *p) { return (uint16_t)(p[0] << 8 | p[1]); }

struct viewer {
    uint32_t east, north;
    uint16_t heading;
    bool operator==(const viewer &) const = default;
};
std::ostream &operator<<(std::ostream &out, const viewer &v)
{
    return out << "east " << (int32_t)v.east << " north " << (int32_t)v.north << " heading " << v.heading;
}
viewer viewer_now()
{
    return {be32(memory + GUEST_VIEWER_EAST), be32(memory + GUEST_VIEWER_NORTH),
            be16(memory + GUEST_CONTROL_HEADING)};
}
viewer viewer_saved(const uint8_t *half0)
{
    return {be32(half0 + SAVE_EAST), be32(half0 + SAVE_NORTH), be16(half0 + SAVE_HEADING)};
}
uint16_t status(uint32_t address) { return be16(memory + address); }

std::vector<uint8_t> read_file(const char *name)
{
    std::ifstream in(name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class DiskE2E : public ::testing::Test {
protected:
    bool started = false;

    void SetUp() override
    {
        if (const char *why = desktop::missing())
            GTEST_SKIP() << why;
        ASSERT_EQ(enter_work_dir("disk-e2e"), 0);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        capture_reports();
        saves_set_osd(osd_record);
        reset_config();
        ASSERT_NO_FATAL_FAILURE(desktop::start_in_window(TITLE, &started));
        // Past the splash and the help pages, and past the intro.
        xdotool("key space");
        ASSERT_TRUE(pump([] { return help_view == 2; }));
        xdotool("key Pause");
        ASSERT_TRUE(pump([] { return help_view == 3; }));
        ASSERT_NO_FATAL_FAILURE(desktop::page_past_help());
        xdotool("key ctrl+i");
        ASSERT_TRUE(pump([] { return intro_skipped == 1; }, 20000));
        pump_for(300);
    }

    void TearDown() override
    {
        if (started)
            shutdown();
        saves_set_osd(nullptr);
        release_reports();
        EXPECT_EQ(leave_work_dir(), 0);
    }

    // One pass through the demo's disk menu: INSERT (the Amiga's HELP), save or
    // load, the slot digit; ends once its result page has gone by itself.
    void disk_menu(const char *operation, int slot, uint16_t expected_result)
    {
        xdotool("key Insert");
        ASSERT_TRUE(pump([] { return status(GUEST_STATUS_MENU) == MENU_DISK; })) << "no disk menu";
        xdotool(std::string("key ") + operation);
        ASSERT_TRUE(pump([] { return status(GUEST_STATUS_MENU) == MENU_SLOT; })) << "no slot menu";
        xdotool("key " + std::to_string(slot));
        ASSERT_TRUE(pump([] { return status(GUEST_STATUS_MENU) == MENU_RESULT; }, 10000)) << "no result";
        EXPECT_EQ(status(GUEST_STATUS_DISK_RESULT), expected_result);
        ASSERT_TRUE(pump([] { return status(GUEST_STATUS_MENU) == MENU_NONE; })) << "result page stays";
        pump_for(200);
    }

    void walk_and_turn()
    {
        xdotool("keydown Up");
        pump_for(600);
        xdotool("keyup Up");
        xdotool("keydown Left");
        pump_for(400);
        xdotool("keyup Left");
        pump_for(200);
    }
};

// One start-up for the whole road: the program keeps its start state once per run.
TEST_F(DiskE2E, SavesLoadsAndMissionDisks)
{
    walk_and_turn(); // somewhere of its own, not the start
    viewer saved = viewer_now();
    disk_menu("s", 0, DISK_SAVED);
    std::vector<uint8_t> file = read_file("0.v2save");
    ASSERT_EQ(file.size(), 24704u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "VDS1");
    EXPECT_EQ(std::string(file.begin() + GAME_SAVE_HALF, file.begin() + GAME_SAVE_HALF + 4), "VDS2");
    EXPECT_EQ(viewer_saved(file.data()), saved);
    EXPECT_TRUE(osd_shown("saved game", "#0"));

    walk_and_turn();
    ASSERT_NE(viewer_now(), saved) << "the viewer did not move";
    disk_menu("l", 0, DISK_LOADED);
    EXPECT_TRUE(osd_shown("loaded game", "#0"));
    EXPECT_EQ(viewer_now(), saved);
    EXPECT_EQ(reports_text().find("error:"), std::string::npos) << reports_text();

    // A mission disk serves its entries and takes no saves.
    xdotool("key ctrl+1");
    ASSERT_TRUE(pump([] { return mission_disk == 1; }));
    const uint8_t *entry = get_mission_disk(1, 2);
    ASSERT_NE(entry, nullptr);
    disk_menu("l", 2, DISK_LOADED);
    EXPECT_TRUE(osd_shown("loaded mission", "disk 1 #2"));
    EXPECT_EQ(viewer_now(), viewer_saved(entry));

    osd_lines.clear();
    xdotool("key Insert");
    ASSERT_TRUE(pump([] { return status(GUEST_STATUS_MENU) == MENU_DISK; }));
    xdotool("key s");
    ASSERT_TRUE(pump([] { return status(GUEST_STATUS_MENU) == MENU_SLOT; }));
    xdotool("key 3");
    EXPECT_TRUE(pump([] { return osd_shown("", "not applicable"); }, 10000));
    EXPECT_TRUE(pump([] { return status(GUEST_STATUS_MENU) == MENU_NONE; }, 10000));
    EXPECT_TRUE(read_file("3.v2save").empty()) << "no file while a mission disk is in";

    xdotool("key ctrl+0");
    EXPECT_TRUE(pump([] { return mission_disk == 0; }));

    // A FIFO where a save would be: its load is refused, naming the file and why, without
    // waiting on it, and the game goes on; a save then puts a save of its own there.
    ASSERT_EQ(mkfifo("5.v2save", 0600), 0);
    disk_menu("l", 5, DISK_LOAD_FAILED);
    EXPECT_NE(reports_text().find("'5.v2save' is not a regular file; it is not read as a game save"),
              std::string::npos)
        << reports_text();
    EXPECT_TRUE(osd_shown("load game", "FAILED!"));
    disk_menu("s", 5, DISK_SAVED);
    EXPECT_EQ(read_file("5.v2save").size(), 24704u);
}

} // namespace
