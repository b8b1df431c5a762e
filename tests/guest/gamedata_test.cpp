// The game's data: the demo's, the user's files, and every way a file can be wrong.
#include "support/reports.h"
#include "vantor/gamedata.h"
#include "vantor/vantor2.h"

#include "bmp_writer.h"
#include "demo_assets.h"
#include "temp_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Returns the i-th 32-bit word of a big-endian byte array, the form in which vantor2_hex holds the
// image. The first byte is cast before its shift because 0x80 or more moved up by 24 bits does not
// fit a signed int.
uint32_t word_of(const uint8_t *b, int i)
{
    b += 4 * i;
    return (uint32_t)b[0] << 24 | b[1] << 16 | b[2] << 8 | b[3];
}

// Near-grey colours whose three parts differ by one, so swapped channels are noticed: entry 15 is
// 150, 151, 152. From entry 26 on the values wrap at 256, so the red of entry 205 is 2050 - 2048 =
// 2.
std::vector<SDL_Color> grey_palette(int n)
{
    std::vector<SDL_Color> p;
    for (int i = 0; i < n; i++)
        p.push_back({(uint8_t)(i * 10), (uint8_t)(i * 10 + 1), (uint8_t)(i * 10 + 2), 255});
    return p;
}

// Vertical bands 20 pixels wide that move on by one index per row. All 16 indices occur across 320
// pixels, and a picture read upside down or shifted gives different values.
uint8_t sixteen_indices(int x, int y) { return (uint8_t)((x / 20 + y) % 16); }
// Uses index 16 as well, one colour more than a splash may have.
uint8_t seventeen_indices(int x, int y) { return (uint8_t)((x + y) % 17); }
// Uses the indices 200 to 215: sixteen colours, but none of them below 16.
uint8_t high_indices(int x, int y) { return (uint8_t)(200 + (x + y) % 16); }

// The loaded data lives in globals that outlast a test, so each test begins by loading the demo's
// again. The capture is a member and thus already active when SetUp runs.
class GameData : public testing::Test {
protected:
    temp_files files;
    report_capture capture;
    void SetUp() override { ASSERT_EQ(load_game_data(nullptr, nullptr, nullptr, nullptr), 0); }
};

TEST_F(GameData, DemoDataWithoutFiles)
{
    EXPECT_EQ(vantor2_hex[0], word_of(demo_image, 0));
    EXPECT_EQ(vantor2_hex[VANTOR2_HEX_WORDS - 1], word_of(demo_image, VANTOR2_HEX_WORDS - 1));
    ASSERT_NE(get_mission_disk(1, 1), nullptr);
    ASSERT_NE(get_mission_disk(2, 9), nullptr);
    // Missions count from 1 and lie one after another, so mission 9 starts 8 mission sizes into
    // the disk.
    EXPECT_EQ(memcmp(get_mission_disk(2, 9), demo_mission_disk_2 + 8 * VANTOR_MISSION_SIZE, VANTOR_MISSION_SIZE),
              0);
    EXPECT_EQ(memcmp(vantor_splash_pixels, demo_splash_pixels, sizeof vantor_splash_pixels), 0);
    EXPECT_EQ(memcmp(vantor_splash_palette, demo_splash_palette, sizeof vantor_splash_palette), 0);
    EXPECT_TRUE(capture.reports().empty());
}

// A user's image is not combined with the demo's mission disks: a disk that was not given is then
// absent. The splash picture still falls back to the demo's.
TEST_F(GameData, UsersImageComesWithoutTheDemosMissionDisks)
{
    std::vector<uint8_t> image = pattern_bytes(524288, 3);
    // Disk 2 holds nine missions: 9 * 24704 = 222336 bytes, the size the loader insists on.
    std::vector<uint8_t> disk_2 = pattern_bytes(9 * 24704, 5);
    std::string image_file = files.write("image.bin", image);
    std::string disk_file = files.write("disk2.bin", disk_2);
    ASSERT_EQ(load_game_data(image_file.c_str(), nullptr, disk_file.c_str(), nullptr), 0);
    // The first two words show the byte order, the other two that the copy holds its place up to
    // the last word.
    for (int i : {0, 1, 77777, VANTOR2_HEX_WORDS - 1})
        EXPECT_EQ(vantor2_hex[i], word_of(image.data(), i)) << i;
    EXPECT_EQ(get_mission_disk(1, 1), nullptr);
    ASSERT_NE(get_mission_disk(2, 1), nullptr);
    // Compares all nine missions from the pointer to the first, so it also relies on their lying
    // in one block.
    EXPECT_EQ(memcmp(get_mission_disk(2, 1), disk_2.data(), disk_2.size()), 0);
    EXPECT_EQ(memcmp(vantor_splash_pixels, demo_splash_pixels, sizeof vantor_splash_pixels), 0);
}

// Without a user's image the disks are replaced one by one: disk 1 comes from the file and disk 2
// stays the demo's.
TEST_F(GameData, MissionDiskWithoutImageReplacesTheDemos)
{
    std::vector<uint8_t> disk_1 = pattern_bytes(5 * 24704, 9);
    std::string disk_file = files.write("disk1.bin", disk_1);
    ASSERT_EQ(load_game_data(nullptr, disk_file.c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(vantor2_hex[5], word_of(demo_image, 5));
    // The fifth and last mission, at byte 4 * 24704 = 98816, shows that the file was taken to its
    // end.
    EXPECT_EQ(memcmp(get_mission_disk(1, 5), disk_1.data() + 4 * 24704, 24704), 0);
    ASSERT_NE(get_mission_disk(2, 9), nullptr);
    EXPECT_EQ(memcmp(get_mission_disk(2, 9), demo_mission_disk_2 + 8 * 24704, 24704), 0);
}

TEST_F(GameData, SplashPicturesOfFourAndEightBits)
{
    std::vector<SDL_Color> palette = grey_palette(16);
    std::string bmp4 = files.path("four.bmp");
    ASSERT_TRUE(write_bmp4(bmp4, 320, 200, palette.data(), sixteen_indices));
    ASSERT_EQ(load_game_data(nullptr, nullptr, nullptr, bmp4.c_str()), 0) << capture.all_text();
    // Rows 0, 1 and 199 reveal a wrong row order, and columns 19 and 20 lie on either side of the
    // first change of index.
    for (int y : {0, 1, 199})
        for (int x : {0, 19, 20, 319})
            EXPECT_EQ(vantor_splash_pixels[y * 320 + x], sixteen_indices(x, y)) << x << "," << y;
    // The palette holds three bytes per colour, red first, so entry 15 must give red 150 and blue
    // 152.
    EXPECT_EQ(vantor_splash_palette[3 * 15 + 0], 150);
    EXPECT_EQ(vantor_splash_palette[3 * 15 + 2], 152);

    std::string bmp8 = files.path("eight.bmp");
    ASSERT_TRUE(write_bmp(bmp8, 320, 200, palette, sixteen_indices));
    ASSERT_EQ(load_game_data(nullptr, nullptr, nullptr, bmp8.c_str()), 0) << capture.all_text();
    // The last pixel of the picture: 319 / 20 + 199 = 214, and 214 % 16 = 6.
    EXPECT_EQ(vantor_splash_pixels[199 * 320 + 319], sixteen_indices(319, 199));
    EXPECT_EQ(vantor_splash_palette[3 * 7 + 1], 71);
}

TEST_F(GameData, SixteenColoursAnywhereInALargePaletteAreRenumbered)
{
    std::string bmp = files.path("high.bmp");
    ASSERT_TRUE(write_bmp(bmp, 320, 200, grey_palette(256), high_indices));
    ASSERT_EQ(load_game_data(nullptr, nullptr, nullptr, bmp.c_str()), 0) << capture.all_text();
    // Index 200 becomes 0 and index 205 becomes 5; the palette has to move along, so entry 5 now
    // carries the colour that was at 205.
    EXPECT_EQ(vantor_splash_pixels[0], 0);
    EXPECT_EQ(vantor_splash_pixels[5], 5);
    EXPECT_EQ(vantor_splash_palette[3 * 5 + 0], (uint8_t)(205 * 10));
}

// One file the loader must refuse, with the pieces of text its report has to contain.
struct bad_case {
    const char *option; // which file
    std::string file;
    std::vector<std::string> says;
};

TEST_F(GameData, AnUnreadableSplashIsNamedWithTheSystemsReason)
{
    std::string file = files.path("locked.bmp");
    ASSERT_TRUE(write_bmp(file, 320, 200, grey_palette(16), sixteen_indices));
    ASSERT_EQ(chmod(file.c_str(), 0), 0);
    // After a change of user id the directory must still be searchable, or the failure would come
    // from the directory and not from the file.
    ASSERT_EQ(chmod(files.dir.c_str(), 0755), 0); // the file is found, only not opened
    clear_reports();
    // Declared outside the block so that the checks run after the user id has been restored; a
    // failed ASSERT returns from the test at once.
    int result;
    {
        // File permissions bind root only through another user id.
        bool dropped = geteuid() != 0 || seteuid(65534) == 0;
        if (!dropped)
            GTEST_SKIP() << "running as root and cannot take another user id";
        testing::internal::CaptureStderr();
        result = load_game_data(nullptr, nullptr, nullptr, file.c_str());
        testing::internal::GetCapturedStderr();
        // Takes root's id back for the tests that follow. If that fails they would run as another
        // user, so the whole program stops.
        if (getuid() == 0 && seteuid(0) != 0)
            abort();
    }
    EXPECT_LT(result, 0);
    ASSERT_EQ(capture.reports().size(), 1u);
    EXPECT_EQ(capture.reports()[0].text, "Cannot open splash picture '" + file + "': " + strerror(EACCES) + "\n");
}

// Sizes have to match exactly: one byte too many is refused like a file far too short, and a file
// of disk 1's size, 5 * 24704 = 123520, is refused as disk 2. Every refusal gives a single report
// and leaves the data loaded before in place.
TEST_F(GameData, EveryBadFileIsNamedAndChangesNothing)
{
    std::vector<SDL_Color> palette = grey_palette(16);
    std::string small = files.path("small.bmp");
    ASSERT_TRUE(write_bmp(small, 320, 199, palette, sixteen_indices));
    std::string colours = files.path("colours.bmp");
    ASSERT_TRUE(write_bmp(colours, 320, 200, grey_palette(17), seventeen_indices));
    std::string rgb = files.path("rgb.bmp");
    // The empty palette makes write_bmp produce 24 bits per pixel, a picture without indices.
    ASSERT_TRUE(write_bmp(rgb, 320, 200, {}, sixteen_indices));
    // clang-format off
    const bad_case cases[] = {
        {"image", files.write("short.img", pattern_bytes(100, 1)), {"short.img", "524288", "100"}},
        {"image", files.write("long.img", pattern_bytes(524289, 1)), {"long.img", "524288", "524289"}},
        {"image", files.path("missing.img"), {"missing.img", "No such file"}},
        {"image", files.dir, {files.dir, "not a regular file"}},
        {"disk1", files.write("d1.bin", pattern_bytes(100, 1)), {"d1.bin", "mission disk 1", "123520", "100"}},
        {"disk2", files.write("d2.bin", pattern_bytes(5 * 24704, 1)), {"d2.bin", "mission disk 2", "222336", "123520"}},
        {"disk2", files.path("none.bin"), {"none.bin", "mission disk 2"}},
        {"splash", files.write("junk.bmp", pattern_bytes(100, 1)), {"junk.bmp", "splash"}},
        {"splash", files.path("nothing.bmp"), {"nothing.bmp", "splash"}},
        {"splash", small, {"small.bmp", "320 x 199", "320 x 200"}},
        {"splash", colours, {"colours.bmp", "17 colours", "16"}},
        {"splash", rgb, {"rgb.bmp", "indexed", "24 bits"}},
    };
    // clang-format on
    for (const bad_case &c : cases) {
        // Puts the demo's data back before each case, so the checks at the end compare against a
        // known state whatever the case before did.
        ASSERT_EQ(load_game_data(nullptr, nullptr, nullptr, nullptr), 0);
        clear_reports();
        std::string option = c.option;
        const char *f = c.file.c_str();
        testing::internal::CaptureStderr();
        // Just the option under test gets the file; the others are null and ask for the defaults.
        int result = load_game_data(option == "image" ? f : nullptr, option == "disk1" ? f : nullptr,
                                    option == "disk2" ? f : nullptr, option == "splash" ? f : nullptr);
        testing::internal::GetCapturedStderr();
        EXPECT_LT(result, 0) << c.file;
        // A second report for the same file would fail here, and with none the access to
        // reports()[0] below would be invalid.
        ASSERT_EQ(capture.reports().size(), 1u) << c.file;
        const std::string &text = capture.reports()[0].text;
        for (const std::string &s : c.says)
            EXPECT_NE(text.find(s), std::string::npos) << "'" << s << "' not in: " << text;
        // Nothing was taken over.
        EXPECT_EQ(vantor2_hex[0], word_of(demo_image, 0));
        ASSERT_NE(get_mission_disk(1, 1), nullptr);
        EXPECT_EQ(memcmp(get_mission_disk(1, 1), demo_mission_disk_1, 24704), 0);
        EXPECT_EQ(memcmp(vantor_splash_pixels, demo_splash_pixels, sizeof vantor_splash_pixels), 0);
    }
}

} // namespace
