// Faults the fuzz targets found, kept as plain cases that run in every build.
#include "libcpu/execute.h"
#include "guest_map.h"
#include "libcpu/m68k.h"
#include "vantor/app.h"
#include "vantor/gamedata.h"
#include "vantor/render.h"
#include "vantor/saves.h"
#include "vantor/shortcuts.h"
#include "vantor/vantor.h"
#include "support/bare_guest.h"
#include "support/guest_ram.h"
#include "support/reports.h"
#include "support/work_dir.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// What the program printed during the test, errors and information lines.
const std::vector<std::string> &printed = captured_texts();

class CaptureOfBadGuestData : public ::testing::Test {
protected:
    void SetUp() override
    {
        attach_bare_guest();
        capture_reports();
        reset_render_capture();
    }
    void TearDown() override
    {
        reset_render_capture();
        release_reports();
        detach_bare_guest();
    }
    static void set(int reg, uint32_t value) { m68ki_cpu.dar[reg] = value; }
    static render_item *last_of(render_item_type type)
    {
        render_item *found = nullptr;
        for (render_item *i = render_list_new; i; i = i->next)
            if (i->type == type)
                found = i;
        return found;
    }
};

// An island list of nothing but skipped bytes (here the bus past RAM, all ones)
// once kept the capture reading forever.
TEST_F(CaptureOfBadGuestData, IslandListWithoutEndIsCut)
{
    render_capture_start(80, 0, 0, 0, 0, 0, 0);
    set(8, 0x7FFF0); // A0: the colour word, then corners running off the end of RAM
    std::fill(bare_guest_ram() + 0x7FFF2, bare_guest_ram() + BARE_GUEST_RAM, 0xF0);
    render_capture_event(STOP_AT_POLY_ISLANDS);
    render_item *island = last_of(RENDER_ITEM_ISLAND_POLYGON);
    ASSERT_NE(island, nullptr);
    EXPECT_EQ(island->u.polygon.vertices, 0);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0], "Island corner list at 0x7fff2 does not end, please fix!\n");
    render_capture_stop();
}

// Register and position sums wrap like the game's 32-bit arithmetic instead of
// overflowing (undefined behaviour the sanitizer build stops at).
TEST_F(CaptureOfBadGuestData, ExtremeRegistersWrap)
{
    poke8(GUEST_VIEWER_HEIGHT, 0x80); // the viewer's height: INT32_MIN
    render_capture_start(80, 0, 0, 0, 0, 0, 0);
    set(8, 512);         // A0: a tag vertex
    set(9, 0x80000000);  // A1
    set(10, 0x7FFFFFFF); // A2
    set(11, 0xC0000000); // A3
    set(3, 0xFFFF);      // D3: -1
    set(4, 0x0001);      // D4
    set(5, 0x7FFF);      // D5
    render_capture_event(STOP_AT_COORD_TAGS);
    render_capture_event(STOP_AT_COORD_TAGS2); // the same vertex again
    set(8, 4);
    render_capture_event(STOP_AT_COORD_LINE_ROADS);
    set(5, 0x7FFFFFFF); // D5 + 1 stars
    render_capture_event(STOP_AT_DRAW_STARS_INTERSTELLAR);
    render_item *stars = last_of(RENDER_ITEM_INTERSTELLAR_STARS);
    ASSERT_NE(stars, nullptr);
    EXPECT_EQ(stars->u.interstars.count, 0);
    ASSERT_NE(render_item_vertices_2, nullptr);
    // -1 + 2 * 0x80000000 wraps to -1, halved by the scale of the second tag table.
    EXPECT_DOUBLE_EQ(render_item_vertices_2->u.vertices.x[0], -0.5 + motion_new.position_east);
    render_capture_stop();
    // Interior corners beside a viewer at the edge of the 32-bit range.
    set(8, 4);                      // A0: vertex 4
    set(10, 0x7FFF);                // A2: east 0 - 0x7FFF
    poke8(GUEST_VIEWER_EAST, 0x80); // the viewer's east: INT32_MIN
    render_capture_stop();
    render_capture_start(80, 0, 0, 0, 0, 0, 0);
    render_capture_event(STOP_AT_COORD_BUILDING_INTERIOR);
    render_item *interior = last_of(RENDER_ITEM_VERTICES_INTERIOR);
    ASSERT_NE(interior, nullptr);
    EXPECT_DOUBLE_EQ(interior->u.vertices_interior.x[1], -32767.0 - 2147483648.0);
    render_capture_stop();
    poke8(GUEST_VIEWER_EAST, 0);
    poke8(GUEST_VIEWER_HEIGHT, 0x7F); // the height change between the two frames wraps too
    render_capture_start(80, 0, 0, 0, 0, 0, 0);
    render_capture_stop();
    EXPECT_EQ(render_capture_new_height_offset(), (int32_t)(0x7F000000u - 0x80000000u));
}

std::string osd_label;
void osd_record(const char *label, const char *) { osd_label = label; }

// A save file longer than a save once loaded as if it were one, without a word.
TEST(SaveFileOfWrongSize, LongerThanASaveIsRefusedAndKept)
{
    ASSERT_EQ(enter_work_dir("regress"), 0);
    std::vector<uint8_t> file(GAME_SAVE_SIZE + 1, 0x5A);
    FILE *f = fopen("0.v2save", "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fwrite(file.data(), 1, file.size(), f), file.size());
    fclose(f);
    memory = bare_guest_ram();
    std::fill(memory, memory + BARE_GUEST_RAM, 0x11);
    capture_reports();
    saves_set_osd(osd_record);
    mission_disk = 0;
    exit_saves();

    disk_read(2, 0, 0x1000, GAME_SAVE_HALF);
    EXPECT_EQ(osd_label, "load game");
    EXPECT_NE(std::find(printed.begin(), printed.end(), "'0.v2save' is longer than a game save of 24704 bytes\n"),
              printed.end());
    EXPECT_NE(std::find(printed.begin(), printed.end(), "failed to load game from '0.v2save'\n"), printed.end());
    EXPECT_EQ(std::count(memory + 0x1000, memory + 0x1000 + GAME_SAVE_HALF, 0), GAME_SAVE_HALF)
        << "the guest receives zeros";
    f = fopen("0.v2save", "rb");
    ASSERT_NE(f, nullptr);
    fseek(f, 0, SEEK_END);
    EXPECT_EQ(ftell(f), (long)file.size()) << "the file is left as it was";
    fclose(f);

    saves_set_osd(nullptr);
    release_reports();
    exit_saves();
    memory = nullptr;
    EXPECT_EQ(leave_work_dir(), 0);
}

// A splash header claiming a picture of terabytes once had the BMP reader try to
// allocate it; the size is refused before, with the usual message.
TEST(SplashOfWrongSize, HugeClaimIsRefusedBeforeReading)
{
    uint8_t bmp[64] = {'B', 'M'};
    bmp[14] = 40;                                                   // BITMAPINFOHEADER
    bmp[18] = 0x00, bmp[19] = 0x00, bmp[20] = 0x40, bmp[21] = 0x01; // width 20971520
    bmp[22] = 0x00, bmp[23] = 0x00, bmp[24] = 0xC8, bmp[25] = 0x00; // height 13107200
    bmp[26] = 1, bmp[28] = 8;                                       // one plane, 8 bits
    char name[] = "/tmp/vantor-splash-XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bmp, sizeof bmp), (ssize_t)sizeof bmp);
    close(fd);
    capture_reports();
    EXPECT_LT(load_game_data(nullptr, nullptr, nullptr, name), 0);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0], "The splash picture '" + std::string(name) +
                              "' is 20971520 x 13107200 pixels; expected 320 x 200\n");
    release_reports();
    remove(name);
}

} // namespace
