// The program refuses bad game data before anything starts: message, status 1, no window.
#include "bmp_writer.h"
#include "temp_files.h"

#include "run_program.h"

#include <gtest/gtest.h>

#include <string>

namespace {

run_result run(const std::string &args) { return run_program(VANTOR_EXE, args); }

size_t count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

uint8_t stripes(int x, int) { return (uint8_t)(x % 16); }

struct cli_case {
    std::string args;
    std::vector<std::string> says;
};

TEST(GameDataOptions, BadDataEndsStartUpWithTheFileNamed)
{
    temp_files files;
    std::string hundred = files.write("hundred.bin", pattern_bytes(100, 0));
    std::string narrow = files.path("narrow.bmp");
    std::vector<SDL_Color> palette(16, SDL_Color{1, 2, 3, 255});
    ASSERT_TRUE(write_bmp(narrow, 320, 100, palette, stripes));
    std::string blank = files.write("blank.img", std::vector<uint8_t>(524288));
    // clang-format off
    const cli_case cases[] = {
        {"--image " + hundred, {hundred, "524288", "100"}},
        {"--mission-disk-1 " + hundred, {hundred, "123520", "100"}},
        {"--mission-disk-2 " + hundred, {hundred, "222336", "100"}},
        {"--splash " + hundred, {hundred}},
        {"--splash " + narrow, {narrow, "320 x 100"}},
        {"--image " + files.path("absent.img"), {files.path("absent.img")}},
        // The right size but not the game: its guard says so.
        {"--image " + blank, {"expecting loop counter of 0x0000091b here, please fix!"}},
    };
    // clang-format on
    for (const cli_case &c : cases) {
        run_result r = run(c.args);
        EXPECT_EQ(r.status, 1) << c.args << ":\n" << r.output;
        for (const std::string &s : c.says)
            EXPECT_NE(r.output.find(s), std::string::npos) << "'" << s << "' not in:\n" << r.output;
        // One report and nothing after it: no window, no audio, no headset was tried.
        EXPECT_EQ(count(r.output, "Error in "), 1u) << c.args << ":\n" << r.output;
    }
}

} // namespace
