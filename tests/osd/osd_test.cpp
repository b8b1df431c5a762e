// The information line's layout and timer, and the help pages' cycle.
#include "libtext/text.h"
#include "vantor/app.h"
#include "vantor/osd.h"
#include "vantor/shortcuts.h"
#include "support/reports.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Reads the strip back as text by comparing each cell with a reference rendering.
std::string strip_text()
{
    std::string s;
    // One scratch cell in double height, 8 x 16 pixels. A column that matches no printable
    // character reads back as '?', so it shows up in the compared line.
    uint8_t *cell = text_alloc(8, 16, 0);
    for (int col = 0; col < 40; col++) {
        char found = '?';
        for (int c = 0x20; c < 0x7F && found == '?'; c++) {
            char text[2] = {(char)c, 0};
            // Colour 4, alpha 0 and double height must equal what osd_info draws with, since the
            // comparison below is exact on all 32 bytes of a cell row.
            text_render(cell, 8, 16, text, 0, 4, 0.0, 0.0, 1);
            bool same = true;
            for (int y = 0; y < 16 && same; y++)
                same = !memcmp(cell + 4 * 8 * y, info_osd + 4 * (320 * y + 8 * col), 32);
            if (same)
                found = (char)c;
        }
        s += found;
    }
    free(cell);
    return s;
}

struct OsdTest : testing::Test {
    void SetUp() override
    {
        capture_reports();
        info_osd = text_alloc(INFO_WIDTH, INFO_HEIGHT, 0);
        osd_timer = 0;
    }
    void TearDown() override
    {
        free(info_osd);
        // A null pointer keeps a later test from drawing into the freed strip.
        info_osd = nullptr;
        release_reports();
    }
};

// The colon stands in column 22 and the value starts in column 25, which leaves 15 of the 40
// columns: "123456789012345" just fits. An empty label drops the colon too.
TEST_F(OsdTest, LabelRightAlignedBeforeTheColonAndValueFromColumn25)
{
    struct {
        const char *label, *value, *line;
    } cases[] = {
        {"render mode", "OpenGL", "          render mode :  OpenGL         "},
        {"", "window resized", "                         window resized "},
        {"mission disk", "123456789012345", "         mission disk :  123456789012345"},
    };
    for (auto &c : cases) {
        osd_info(c.label, c.value);
        EXPECT_EQ(strip_text(), c.line) << c.label;
        EXPECT_NE(osd_timer, 0);
    }
}

TEST_F(OsdTest, TooLongValueIsRefusedAndLeavesStripAndTimer)
{
    osd_info("video filter", "on");
    std::string before = strip_text();
    int32_t timer = osd_timer;
    // 16 characters from column 25 would need 41 columns.
    osd_info("video filter", "1234567890123456");
    ASSERT_FALSE(captured_errors().empty());
    EXPECT_EQ(captured_errors().back(), "string too long\n");
    EXPECT_EQ(strip_text(), before);
    EXPECT_EQ(osd_timer, timer);
}

TEST_F(OsdTest, TimerRunsTwoAndAHalfSecondsAndHidesOnceOver)
{
    osd_info("", "reset observer");
    // The timer holds the tick at which the line ends, not a countdown, so the test passes made-up
    // times instead of waiting. The line goes only when the time is past that tick.
    uint32_t until = (uint32_t)osd_timer;
    osd_info_drawn(until - 1);
    EXPECT_NE(osd_timer, 0);
    osd_info_drawn(until);
    EXPECT_NE(osd_timer, 0);
    osd_info_drawn(until + 1);
    EXPECT_EQ(osd_timer, 0);
}

TEST(HelpPages, BuiltInOrderAndCycledByToggle)
{
    ASSERT_EQ(init_help_pages(), 0);
    EXPECT_EQ(help_views, 4);       // the game's three and the host's keys
    EXPECT_EQ(help_osd[0][3], 255); // the splash is opaque
    EXPECT_EQ(help_osd[1][3], 208); // the text pages show the scene through
    // The title in double height on line 1, centred from column 30.5.
    int title_row = 16 + 4;
    int first = -1;
    for (int x = 0; x < 640 && first < 0; x++)
        if (help_osd[1][4 * (640 * title_row + x)] == 255 && help_osd[1][4 * (640 * title_row + x) + 1] == 136)
            first = x;
    EXPECT_GE(first, 244);
    EXPECT_LT(first, 252);

    EXPECT_EQ(help_view, 1); // the program starts on the splash
    const int expected[] = {2, 3, 4, 0, 2, 3, 4, 0};
    for (int e : expected) {
        toggle_help();
        EXPECT_EQ(help_view, e);
    }
    for (int i = 0; i < 4; i++) {
        free(help_osd[i]);
        help_osd[i] = nullptr;
    }
    help_views = 0;
    free(info_osd);
    info_osd = nullptr;
}

} // namespace

namespace {

// The "Host keys" page is made from the table the shortcuts are dispatched from:
// each of the host's own shortcuts has its line, in the game's pages' form, and
// the game's pages name none of them.
TEST(HelpPages, HostKeysPageListsEveryHostShortcutOfTheDispatcher)
{
    std::string page = host_keys_help_text();
    EXPECT_EQ(page.rfind("Host keys:\n", 0), 0u);
    int own = 0;
    for (const host_shortcut &k : host_shortcuts()) {
        if (!k.help)
            continue;
        own++;
        std::string line = std::string("        Press `CTRL' + `") + k.name + "' " + k.help + "\n";
        EXPECT_NE(page.find(line), std::string::npos) << line;
        std::string named = std::string("`CTRL' + `") + k.name + "'";
        EXPECT_EQ(std::string(keyboard_help_text).find(named), std::string::npos) << named;
    }
    int lines = 0;
    for (char c : page)
        lines += c == '\n';
    EXPECT_EQ(lines, own + 1);
    // The save states, the timing overlay among them.
    for (const char *name : {"F5", "F6", "F7", "F9", "T"})
        EXPECT_NE(page.find(std::string("`") + name + "'"), std::string::npos) << name;
}

// The game's own words, but for the controller page's boarding line, which named
// the X and Y buttons that show the help and recentre.
TEST(HelpPages, TheControllerPageBoardsWithTheVirtualKeyboardsKeys)
{
    std::string page = controller_help_text;
    EXPECT_EQ(page.find("`X' button to board"), std::string::npos);
    EXPECT_NE(page.find("        Press `B' key to board, `L' key to leave (virtual keyboard).\n"),
              std::string::npos);
    EXPECT_EQ(std::string(keyboard_help_text).find("F5"), std::string::npos) << "the game's page as it was";
}

} // namespace
