// Error boxes of a real program under the X display: a signal closes the box and
// ends the program with a status that says so, no box outlives its program, and
// the same error twice shows one box.
#include "desktop.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char *const probe = VANTOR_ERROR_BOX_PROBE;

struct child {
    pid_t pid = -1;
    int out = -1; // its standard output
};

child start(const char *mode)
{
    int fds[2];
    child c;
    if (pipe(fds) < 0)
        return c;
    c.pid = fork();
    if (c.pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        execl(probe, probe, mode, (char *)nullptr);
        _exit(127);
    }
    close(fds[1]);
    c.out = fds[0];
    return c;
}

std::string read_all(int fd)
{
    std::string s;
    char buf[256];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        s.append(buf, (size_t)n);
    close(fd);
    return s;
}

// Polls in 20 ms steps; the count is only a last guard for a hung program.
template <typename F> bool poll_until(F done, int steps = 1500)
{
    for (int i = 0; i < steps; i++) {
        if (done())
            return true;
        usleep(20000);
    }
    return done();
}

// The box's window id (the box titles itself in UTF-8, which xdotool's search
// does not read), or "".
std::string box_window()
{
    return desktop::run("xwininfo -root -tree 2>/dev/null | grep 'Error in error_box_probe' | head -n 1 | "
                        "awk '{print $1}'");
}

// The probe's one child process (its box), or -1.
pid_t box_process(pid_t parent)
{
    std::string out = desktop::run("pgrep -P " + std::to_string(parent) + " | head -n 1");
    return out.empty() ? -1 : (pid_t)std::stol(out);
}

// Gone, or a zombie nobody has reaped yet.
bool process_gone(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("State:", 0) == 0)
            return line.find('Z') != std::string::npos;
    return true;
}

// A probe whose box is up. A box can fail to appear on a busy display (the probe then
// says why on standard error and ends by itself): that start is tried again, twice.
child start_with_box(const char *mode, std::string *window = nullptr)
{
    for (int attempt = 0; attempt < 3; attempt++) {
        child p = start(mode);
        if (p.pid <= 0)
            return p;
        std::string found;
        int status = 0;
        bool ended = false;
        poll_until([&] {
            found = box_window();
            ended = found.empty() && waitpid(p.pid, &status, WNOHANG) == p.pid;
            return !found.empty() || ended;
        });
        if (!found.empty()) {
            if (window)
                *window = found;
            return p;
        }
        if (!ended) { // hung without a box
            kill(p.pid, SIGKILL);
            waitpid(p.pid, &status, 0);
        }
        fprintf(stderr, "attempt %d: the probe's box did not appear; it wrote \"%s\"\n", attempt + 1,
                read_all(p.out).c_str());
    }
    return {};
}

int wait_exit(pid_t pid, int *status)
{
    return poll_until([&] { return waitpid(pid, status, WNOHANG) == pid; }) ? 0 : -1;
}

class error_box : public testing::Test {
protected:
    void SetUp() override
    {
        if (const char *why = desktop::missing(true))
            GTEST_SKIP() << why;
        if (system("command -v pgrep >/dev/null") != 0)
            GTEST_SKIP() << "needs pgrep";
        ASSERT_TRUE(box_window().empty()) << "a probe's box from before";
    }
};

TEST_F(error_box, ASignalClosesTheBoxAndEndsTheProgramWithItsStatus)
{
    const struct {
        int signal;
        int status;
    } cases[] = {{SIGTERM, 143}, {SIGINT, 130}, {SIGHUP, 129}};
    for (const auto &c : cases) {
        SCOPED_TRACE(strsignal(c.signal));
        child p = start_with_box("signal");
        ASSERT_GT(p.pid, 0) << "no box appeared";
        pid_t box = box_process(p.pid);
        ASSERT_GT(box, 0);
        kill(p.pid, c.signal);
        int status = 0;
        ASSERT_EQ(wait_exit(p.pid, &status), 0) << "the program did not end";
        EXPECT_EQ(read_all(p.out), "returned\n");
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        EXPECT_TRUE(process_gone(box));
        EXPECT_TRUE(poll_until([] { return box_window().empty(); })) << "the box stayed";
    }
}

TEST_F(error_box, NoBoxOutlivesAProgramThatIsKilled)
{
    child p = start_with_box("signal");
    ASSERT_GT(p.pid, 0) << "no box appeared";
    pid_t box = box_process(p.pid);
    ASSERT_GT(box, 0);
    kill(p.pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(wait_exit(p.pid, &status), 0);
    close(p.out);
    EXPECT_TRUE(poll_until([&] { return process_gone(box); })) << "the box process lives on";
    EXPECT_TRUE(poll_until([] { return box_window().empty(); })) << "the box stayed";
}

TEST_F(error_box, TheSameErrorTwiceShowsOneBox)
{
    std::string window;
    child p = start_with_box("twice", &window);
    ASSERT_GT(p.pid, 0) << "no box appeared";
    // The box's OK answers the return key. A box that is listed may not take keys yet (a
    // loaded machine maps it and selects its input a while later): the key is pressed
    // again while this same box stays; a second box would be another window.
    for (int press = 0; press < 100 && box_window() == window; press++) {
        desktop::run("xdotool windowfocus --sync " + window + " key --window " + window + " Return");
        poll_until([&] { return box_window() != window; }, 50);
    }
    int status = 0;
    ASSERT_EQ(wait_exit(p.pid, &status), 0) << "a second box waits";
    EXPECT_EQ(read_all(p.out), "returned 1\nreturned 2\n");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace
