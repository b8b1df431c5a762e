// The program as a user starts it: messages and exit statuses of the command line.
#include "run_program.h"

#include <gtest/gtest.h>

#include <string>

namespace {

run_result run(const std::string &args) { return run_program(VANTOR_EXE, args); }

// One stream of the program only: "1" its standard output, "2" its standard error.
run_result run_stream(const std::string &args, const char *stream)
{
    return run_program(VANTOR_EXE, args, std::string(stream) == "1" ? " 2>/dev/null" : " 2>&1 >/dev/null");
}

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

// --help and --version answer on standard output (a pipe or a pager shows them), with
// status 0; standard error stays empty.
TEST(CommandLine, HelpAndVersionOnStandardOutput)
{
    struct output_case {
        const char *args;
        const char *first_line;
        const char *also;
    };
    // clang-format off
    const output_case cases[] = {
        {"--help", "Usage: " VANTOR_EXE "\n", "    --version\n        Show the program's name, version and licence.\n"},
        {"-h", "Usage: " VANTOR_EXE "\n", " -s --render-speed original | fast\n"},
        {"--version", "vantor-vr " VANTOR_VERSION "\n", "the vantor-vr developers. MIT licence"},
        {"--fps 25 --version", "vantor-vr " VANTOR_VERSION "\n", "MIT licence"},
    };
    // clang-format on
    for (const output_case &c : cases) {
        run_result out = run_stream(c.args, "1");
        EXPECT_EQ(out.status, 0) << c.args;
        EXPECT_EQ(out.output.rfind(c.first_line, 0), 0u) << c.args << ":\n" << out.output;
        EXPECT_NE(out.output.find(c.also), std::string::npos) << c.args << ":\n" << out.output;
        run_result err = run_stream(c.args, "2");
        EXPECT_EQ(err.output, "") << c.args;
    }
}

// Without a display the program says so in one line and ends with status 1, before
// SDL tries (whose own lines would come first).
TEST(CommandLine, NoDisplayIsOneLineAndStatusOne)
{
    for (const char *args : {"", "--no-sound", "-m 4"}) {
        run_result r = run_program("env -u SDL_VIDEODRIVER " VANTOR_EXE, args);
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_EQ(r.output,
                  "No display: start the program inside a desktop session, or use tools/run-headless.sh\n")
            << args;
    }
}

TEST(CommandLine, JoystickListEndsWithoutWindow)
{
    run_result r = run("-j list");
    EXPECT_EQ(r.status, 0) << r.output;
}

} // namespace
