// The program as a user starts it: messages and exit statuses of the command line.
#include "run_program.h"

#include <gtest/gtest.h>

#include <string>

namespace {

run_result run(const std::string &args) { return run_program(VANTOR_EXE, args); }

// The arguments are one string, as typed after the program's name, and the output need only
// contain the given text.
struct cli_case {
    const char *args;
    int status;
    const char *output_contains;
};

// Help counts as success with status 0, while a refused command line ends with 2. VANTOR_EXE is a
// string literal joined to its neighbours, so the usage must name the program by the path it was
// started with.
TEST(CommandLine, StatusesAndMessages)
{
    // clang-format off
    const cli_case cases[] = {
        {"--help", 0, "Usage: " VANTOR_EXE "\n -s --render-speed original | fast\n"},
        {"-h", 0, "    --ctrl-c\n        Use CTRL+C to exit game (used for development)\n"},
        {"-f 0.5", 2, "Illegal parameter, use '--help'!\n"},
        {"--fov=90", 2, "Illegal option '--fov=90', use '--help'!\n"},
        {"-s", 2, "Missing parameter, use '--help'!\n"},
        {"--fps 0", 2, "Illegal parameter, use '--help'!\n"},
    };
    // clang-format on
    for (const cli_case &c : cases) {
        run_result r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        // The whole output is printed on a failure.
        EXPECT_NE(r.output.find(c.output_contains), std::string::npos) << c.args << ":\n" << r.output;
    }
}

TEST(CommandLine, JoystickListEndsWithoutWindow)
{
    run_result r = run("-j list");
    EXPECT_EQ(r.status, 0) << r.output;
}

} // namespace
