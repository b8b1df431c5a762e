// Runs the program as a user would, without a display, and collects what it says.
#pragma once

#include <cstdio>
#include <string>
#include <sys/wait.h>

struct run_result {
    int status;         // the exit status, -1 when it did not exit normally
    std::string output; // standard output and standard error together
};

// Without a display nothing can wait for a window or a message box.
// `redirect` says which of its streams are read (default: both together).
inline run_result run_program(const std::string &program, const std::string &args, const char *redirect = " 2>&1")
{
    std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY " + program + " " + args + redirect;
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
