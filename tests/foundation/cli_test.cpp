// The program as a user starts it: messages and exit statuses of the command line.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

struct run_result {
    int status;
    std::string output;
};

// Runs the program without a display, so nothing can wait for a window.
run_result run(const std::string &args)
{
    std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY " VANTOR_EXE " " + args + " 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    run_result r{-1, ""};
    if (!pipe)
        return r;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        r.output.append(buffer, n);
    int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

struct cli_case {
    const char *args;
    int status;
    const char *output_contains;
};

TEST(CommandLine, StatusesAndMessages)
{
    const cli_case cases[] = {
        {"--help", 0, "Usage: " VANTOR_EXE "\n -s --render-speed original | fast\n"},
        {"-h", 0, "    --ctrl-c\n        Use CTRL+C to exit game (used for development)\n"},
        {"-f 0.5", 2, "Illegal parameter, use '--help'!\n"},
        {"--fov=90", 2, "Illegal option '--fov=90', use '--help'!\n"},
        {"-s", 2, "Missing parameter, use '--help'!\n"},
        {"--fps 0", 2, "Illegal parameter, use '--help'!\n"},
    };
    for (const cli_case &c : cases) {
        run_result r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_NE(r.output.find(c.output_contains), std::string::npos) << c.args << ":\n" << r.output;
    }
}

TEST(CommandLine, JoystickListEndsWithoutWindow)
{
    run_result r = run("-j list");
    EXPECT_EQ(r.status, 0) << r.output;
}

} // namespace
