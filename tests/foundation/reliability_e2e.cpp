// The program as a user starts it, in a fresh process with private XDG folders: a FIFO
// (or another non-file) in each place a file is read is refused at once with its name
// and the reason, a signal ends the program while it is blocked, and the start-up
// removes the temp files that a killed write left in every folder it writes to. In a
// window (keys as real X events): FIFOs at state slots, and kill -9 in the middle of a
// state's and the remembered settings' writes.
#include "support/kill_at_temp.h"
#include "support/work_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct started {
    pid_t pid = -1;
    int output = -1; // standard output and error, unless the caller gave its own
};

// Starts the program in the work directory with HOME and the XDG folders inside it
// and no display (or the test's own with `window`); err_fd (when >= 0) becomes its
// standard output and error.
started start(const std::vector<std::string> &args, int err_fd = -1, bool window = false)
{
    int out[2] = {-1, -1};
    if (err_fd < 0 && pipe2(out, O_CLOEXEC) != 0)
        return {};
    std::string here = work_dir();
    pid_t pid = fork();
    if (pid == 0) {
        int to = err_fd >= 0 ? err_fd : out[1];
        dup2(to, 1);
        dup2(to, 2);
        int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        setenv("HOME", (here + "/home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (here + "/config").c_str(), 1);
        setenv("XDG_STATE_HOME", (here + "/state").c_str(), 1);
        if (!window)
            unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::vector<char *> argv{(char *)VANTOR_EXE};
        for (const std::string &a : args)
            argv.push_back((char *)a.c_str());
        argv.push_back(nullptr);
        execv(VANTOR_EXE, argv.data());
        _exit(127);
    }
    if (out[1] >= 0)
        close(out[1]);
    return {pid, out[0]};
}

struct ended {
    int status = -1; // exit status; -1 when it had to be killed or died by a signal
    int signal = 0;  // the signal it died by (SIGKILL when the guard had to kill it)
    std::string output;
    double seconds = 0;
};

// Collects the output until the program ends. The guard only keeps a hanging program
// from hanging the suite: it is killed after `guard_polls` empty polls of 100 ms.
ended finish(started s, int guard_polls = 300)
{
    ended e;
    auto begin = std::chrono::steady_clock::now();
    int polls = 0;
    int wstatus = 0;
    for (;;) {
        if (s.output >= 0) {
            pollfd p{s.output, POLLIN, 0};
            if (poll(&p, 1, 100) > 0) {
                char buffer[4096];
                ssize_t n = read(s.output, buffer, sizeof buffer);
                if (n > 0) {
                    e.output.append(buffer, (size_t)n);
                    continue;
                }
                close(s.output);
                s.output = -1;
            } else {
                polls++;
            }
        } else {
            if (waitpid(s.pid, &wstatus, WNOHANG) == s.pid)
                break;
            usleep(100000);
            polls++;
        }
        if (polls > guard_polls) {
            kill(s.pid, SIGKILL);
            waitpid(s.pid, &wstatus, 0);
            e.output += "\n[killed: it did not end]";
            e.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
            if (s.output >= 0)
                close(s.output);
            return e;
        }
    }
    e.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    e.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    e.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
    return e;
}

class Reliability : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(enter_work_dir("reliability"), 0);
        for (const char *d : {"home", "config", "config/vantor-vr", "state", "state/vantor-vr"})
            ASSERT_EQ(mkdir(d, 0700), 0);
    }
    void TearDown() override { leave_work_dir(); }
};

struct refusal_case {
    const char *where;             // the place, for the trace
    std::vector<std::string> args; // "@" stands for the non-file's path
    const char *path;              // where the non-file is made
    int status;                    // the program's exit status
    const char *message;           // what it says, "@" again for the path
};

std::string with_path(std::string text, const std::string &path)
{
    for (size_t at; (at = text.find('@')) != std::string::npos;)
        text.replace(at, 1, path);
    return text;
}

TEST_F(Reliability, ANonFileInEachPlaceIsRefusedAtOnceWithItsNameAndWhy)
{
    // clang-format off
    const refusal_case cases[] = {
        {"game image", {"--image", "@"}, "fifo", 1, "The game image '@' is not a regular file"},
        {"mission disk 1", {"--mission-disk-1", "@"}, "fifo", 1, "The mission disk 1 '@' is not a regular file"},
        {"mission disk 2", {"--mission-disk-2", "@"}, "fifo", 1, "The mission disk 2 '@' is not a regular file"},
        {"splash", {"--splash", "@"}, "fifo", 1, "The splash picture '@' is not a regular file"},
        {"--config", {"--config", "@"}, "fifo", 2, "Cannot read '@': not a regular file"},
        {"default configuration", {}, "config/vantor-vr/vantor-vr.conf", 2, "Cannot read '@': not a regular file"},
        // The remembered settings are said to be unreadable; the program goes on (to --help).
        {"remembered settings", {"--help"}, "state/vantor-vr/vantor-vr.state", 0,
         "Cannot read '@': not a regular file"},
        {"--load-state", {"--load-state", "@"}, "fifo", 1, "Cannot start from the save state '@': not a regular file"},
    };
    // clang-format on
    const struct {
        const char *kind;
        int (*make)(const char *);
    } kinds[] = {
        {"FIFO", [](const char *p) { return mkfifo(p, 0600); }},
        {"directory", [](const char *p) { return mkdir(p, 0700); }},
        {"device", [](const char *p) { return symlink("/dev/zero", p); }},
    };
    double slowest = 0;
    for (const auto &k : kinds)
        for (const refusal_case &c : cases) {
            SCOPED_TRACE(std::string(k.kind) + " as " + c.where);
            std::string path = work_dir() + "/" + c.path;
            ASSERT_EQ(k.make(path.c_str()), 0);
            std::vector<std::string> args;
            for (const std::string &a : c.args)
                args.push_back(with_path(a, path));
            ended e = finish(start(args));
            EXPECT_EQ(e.status, c.status) << e.output;
            EXPECT_NE(e.output.find(with_path(c.message, path)), std::string::npos) << e.output;
            slowest = std::max(slowest, e.seconds);
            fs::remove_all(path);
        }
    printf("slowest refusal: %.3f s\n", slowest);
}

// A real wait: standard error is a pipe that nobody reads, full to the brim, so the
// program's first line blocks it in write. Each signal ends it there, with its status.
TEST_F(Reliability, ASignalEndsTheProgramWhileItIsBlocked)
{
    const int signals[] = {SIGTERM, SIGINT, SIGHUP};
    for (int sig : signals) {
        SCOPED_TRACE(strsignal(sig));
        int p[2];
        ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
        ASSERT_GT(fcntl(p[1], F_SETPIPE_SZ, 4096), 0);
        fcntl(p[1], F_SETFL, O_NONBLOCK);
        char fill[512] = {};
        while (write(p[1], fill, sizeof fill) > 0) {
        }
        fcntl(p[1], F_SETFL, 0);
        started s = start({}, p[1]);
        ASSERT_GT(s.pid, 0);
        // Its main thread is waiting in the kernel for room in the pipe (written to
        // directly or through poll).
        std::string wchan;
        for (int i = 0; i < 3000; i++) {
            std::ifstream in("/proc/" + std::to_string(s.pid) + "/wchan");
            std::getline(in, wchan);
            if (wchan.find("pipe_write") != std::string::npos || wchan.find("poll") != std::string::npos)
                break;
            usleep(10000);
        }
        ASSERT_TRUE(wchan.find("pipe_write") != std::string::npos || wchan.find("poll") != std::string::npos)
            << wchan;
        ASSERT_EQ(kill(s.pid, sig), 0);
        ended e = finish(s, 100);
        close(p[0]);
        close(p[1]);
        EXPECT_EQ(e.status, 128 + sig) << e.output;
        printf("%s: ended %.3f s after the signal\n", strsignal(sig), e.seconds);
    }
}

// The display going away under the running program (its X server ended, as at a
// log-out): Xlib ends the program through exit() with status 1 and says why. Before,
// the rewind's worker, still running at exit(), aborted it (status 134, a core file).
TEST_F(Reliability, TheDisplayGoingAwayEndsTheProgramWithStatusOne)
{
    if (system("command -v Xvfb >/dev/null") != 0)
        GTEST_SKIP() << "needs Xvfb";
    int fd[2];
    ASSERT_EQ(pipe2(fd, O_CLOEXEC), 0);
    pid_t x = fork();
    if (x == 0) {
        std::string out = std::to_string(fd[1]);
        fcntl(fd[1], F_SETFD, 0);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        execlp("Xvfb", "Xvfb", "-displayfd", out.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
               "-noreset", (char *)nullptr);
        _exit(127);
    }
    close(fd[1]);
    char number[16] = "";
    ssize_t n = 0;
    for (int polls = 0; n <= 0 && polls < 600; polls++) {
        pollfd p{fd[0], POLLIN, 0};
        if (poll(&p, 1, 100) > 0)
            n = read(fd[0], number, sizeof number - 1);
    }
    close(fd[0]);
    ASSERT_GT(n, 0) << "Xvfb gave no display";
    number[n] = 0;
    std::string display = ":" + std::string(number, strcspn(number, "\n"));
    // It plays (its rewind keeping moments) once it logs its first frame figures
    // (--stats, after 5 s of play). A server this new
    // sometimes refuses the first clients on a loaded machine ("x11 not available"):
    // such a start is tried again, and after three the test skips, saying so.
    started s;
    std::string output;
    for (int tries = 0; tries < 3 && output.find("Frames:") == std::string::npos; tries++) {
        if (s.pid > 0) {
            finish(s, 100);
            usleep(500000); // the server a moment more before the next start
        }
        output.clear();
        const char *was = getenv("DISPLAY");
        std::string before = was ? was : "";
        setenv("DISPLAY", display.c_str(), 1);
        s = start({"--headset", "simulated", "--stats"}, -1, true);
        if (was)
            setenv("DISPLAY", before.c_str(), 1);
        else
            unsetenv("DISPLAY");
        ASSERT_GT(s.pid, 0);
        fcntl(s.output, F_SETFL, O_NONBLOCK);
        for (int quiet = 0; output.find("Frames:") == std::string::npos && quiet < 600;) {
            pollfd p{s.output, POLLIN, 0};
            char buffer[4096];
            ssize_t got = poll(&p, 1, 100) > 0 ? read(s.output, buffer, sizeof buffer) : -1;
            if (got > 0)
                output.append(buffer, (size_t)got);
            else if (got == 0)
                break; // it ended
            else
                quiet++;
        }
    }
    kill(x, SIGTERM);
    waitpid(x, nullptr, 0);
    if (output.find("Frames:") == std::string::npos && output.find("x11 not available") != std::string::npos) {
        finish(s, 100);
        GTEST_SKIP() << "the program could not reach a new X server at " << display << " in three starts:\n"
                     << output;
    }
    ASSERT_NE(output.find("Frames:"), std::string::npos) << display << "\n" << output;
    fcntl(s.output, F_SETFL, 0);
    ended e = finish(s, 300);
    output += e.output;
    e.output = output;
    EXPECT_EQ(e.signal, 0) << e.output;
    EXPECT_EQ(e.status, 1) << e.output;
    // Xlib's own last words name the display.
    EXPECT_NE(output.find(display, output.find("Frames:")), std::string::npos) << e.output;
}

// Temp files of writes that a kill -9 cut short, planted in every folder the program
// writes to: the save folder, the state folder and the remembered settings' folder.
// The next start removes those nobody holds; a writer's locked one stays.
TEST_F(Reliability, TheNextStartRemovesTheTempsOfKilledWrites)
{
    for (const char *d : {"saves", "states"})
        ASSERT_EQ(mkdir(d, 0700), 0);
    const std::vector<std::string> stale = {"saves/0.v2save.a1B2c3.tmp", "states/1.v2state.Qw3rTy.tmp",
                                            "states/9.v2state.000042.tmp",
                                            "state/vantor-vr/vantor-vr.state.AbCdEf.tmp"};
    const std::vector<std::string> kept = {"saves/notes.AbCdEf.tmp", "states/2.v2state.Locked.tmp",
                                           "state/vantor-vr/vantor-vr.state.Locked.tmp", "states/1.v2state"};
    for (const std::string &n : stale)
        std::ofstream(n) << "half a write";
    for (const std::string &n : kept)
        std::ofstream(n) << "kept";
    std::vector<int> locks;
    for (const char *n : {"states/2.v2state.Locked.tmp", "state/vantor-vr/vantor-vr.state.Locked.tmp"}) {
        locks.push_back(open(n, O_RDONLY | O_CLOEXEC));
        ASSERT_EQ(flock(locks.back(), LOCK_EX), 0);
    }
    started s = start({"--save-dir", "saves", "--state-dir", "states"});
    ASSERT_GT(s.pid, 0);
    // Without a display it may end by itself once it finds no window; otherwise it
    // runs on, and is ended once the temps are gone.
    auto gone = [&] {
        for (const std::string &n : stale)
            if (fs::exists(n))
                return false;
        return true;
    };
    int status = -2;
    for (int i = 0; i < 3000 && !gone(); i++) {
        int w;
        if (waitpid(s.pid, &w, WNOHANG) == s.pid) {
            status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
            break;
        }
        usleep(10000);
    }
    EXPECT_TRUE(gone());
    if (status == -2) {
        kill(s.pid, SIGTERM);
        ended e = finish(s, 100);
        // Without a display the program ends by itself with status 1 once it has cleaned up;
        // that may come just before the signal does, or the signal may come as it returns
        // from main, after its handlers are gone, and end it as SIGTERM does any program.
        EXPECT_TRUE(e.status == 143 || e.status == 1 || e.signal == SIGTERM)
            << e.status << " (signal " << e.signal << ")\n" << e.output;
    } else {
        close(s.output);
    }
    for (const std::string &n : kept)
        EXPECT_TRUE(fs::exists(n)) << n;
    for (int fd : locks)
        close(fd);
}

// The program in a window of the display the test runs on (ctest gives these tests an
// Xvfb of their own), keys typed into it as X events. Waits count polls of the
// program's output and events, with guards only against a program that hangs.
class InWindow : public Reliability {
protected:
    started s;
    std::string output;
    std::string window;

    void SetUp() override
    {
        const char *display = getenv("DISPLAY");
        if (!display || !*display || system("command -v xdotool >/dev/null") != 0)
            GTEST_SKIP() << "needs an X display and xdotool";
        Reliability::SetUp();
    }
    void TearDown() override
    {
        end_program(SIGKILL);
        Reliability::TearDown();
    }

    void run(const std::vector<std::string> &args)
    {
        output.clear();
        s = start(args, -1, true);
        ASSERT_GT(s.pid, 0);
        fcntl(s.output, F_SETFL, O_NONBLOCK);
        std::string search = "xdotool search --sync --pid " + std::to_string(s.pid) + " 2>/dev/null | head -n 1";
        FILE *p = popen(search.c_str(), "r");
        ASSERT_NE(p, nullptr);
        char line[64] = "";
        if (!fgets(line, sizeof line, p))
            line[0] = 0;
        pclose(p);
        window = line;
        while (!window.empty() && window.back() == '\n')
            window.pop_back();
        ASSERT_FALSE(window.empty()) << "no window\n" << output;
    }

    // Reads what the program says until `text` is in it; false if the program ended or
    // said nothing more for `guard_polls` polls of 100 ms.
    bool said(const std::string &text, int guard_polls = 600)
    {
        for (int quiet = 0; output.find(text) == std::string::npos;) {
            pollfd p{s.output, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) {
                if (++quiet > guard_polls)
                    return false;
                continue;
            }
            char buffer[4096];
            ssize_t n = read(s.output, buffer, sizeof buffer);
            if (n <= 0)
                return output.find(text) != std::string::npos;
            output.append(buffer, (size_t)n);
            quiet = 0;
        }
        return true;
    }

    void keys(const std::string &k)
    {
        std::string command = "xdotool windowfocus --sync " + window + " key --clearmodifiers " + k;
        ASSERT_EQ(system(command.c_str()), 0) << command;
    }

    // Ends the program with `sig` and returns its exit status (128 + n for a signal it
    // took, -n for one that killed it).
    int end_program(int sig)
    {
        if (s.pid <= 0)
            return 0;
        kill(s.pid, sig);
        said("\x01", 50); // what it says until it ends
        int w = 0;
        waitpid(s.pid, &w, 0);
        s.pid = -1;
        if (s.output >= 0)
            close(s.output);
        s.output = -1;
        return WIFEXITED(w) ? WEXITSTATUS(w) : -WTERMSIG(w);
    }

    // Presses `key` and kills the program with SIGKILL as soon as a temp file of the
    // one scheme for `name` appears in `dir` (inotify tells at its creation), that is
    // while its write is under way. The temp's name, "" when none appeared.
    std::string kill_during_write(const std::string &dir, const std::string &name, const std::string &key)
    {
        std::string temp = kill_at_temp(
            dir, name, s.pid,
            [&] {
                keys(key);
                return !HasFatalFailure();
            },
            600);
        EXPECT_EQ(end_program(SIGKILL), -SIGKILL);
        return temp;
    }
};

std::string file_bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A FIFO at a slot: loading it (CTRL+F9), picking it (CTRL+F7 reads its preview) and
// loading that one are refused with the file and the reason while the game goes on;
// saving (CTRL+F5) puts a state there; a signal then ends the program as usual.
TEST_F(InWindow, AFifoAtAStateSlotIsRefusedAndTheGameGoesOn)
{
    ASSERT_EQ(mkdir("states", 0700), 0);
    ASSERT_EQ(mkfifo("states/1.v2state", 0600), 0);
    ASSERT_EQ(mkfifo("states/2.v2state", 0600), 0);
    ASSERT_NO_FATAL_FAILURE(run({"--state-dir", "states"}));
    keys("ctrl+F9");
    EXPECT_TRUE(said("state 'states/1.v2state' refused: not a regular file")) << output;
    // Picking slot 2 alone reads it (its picture) and refuses it, as its load then does.
    keys("ctrl+F7");
    EXPECT_TRUE(said("state 'states/2.v2state' refused: not a regular file")) << output;
    output.clear();
    keys("ctrl+F9");
    EXPECT_TRUE(said("state 'states/2.v2state' refused: not a regular file")) << output;
    keys("ctrl+F5");
    EXPECT_TRUE(said("State saved to 'states/2.v2state'")) << output;
    struct stat st;
    ASSERT_EQ(stat("states/2.v2state", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    ASSERT_EQ(stat("states/1.v2state", &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO of the slot not saved to is left as it was";
    EXPECT_EQ(end_program(SIGTERM), 143) << output;
}

// kill -9 while a state and while the remembered settings are being written: the file
// written before stays whole, byte for byte; the next start removes the temps the kills
// left, loads the state and restores the settings without a complaint.
TEST_F(InWindow, KillNineDuringWritesLeavesWholeFilesAndTheNextStartCleansUp)
{
    ASSERT_EQ(mkdir("states", 0700), 0);
    const std::string settings_dir = "state/vantor-vr", settings = settings_dir + "/vantor-vr.state";
    const std::vector<std::string> args = {"--state-dir", "states"};

    // A state and the settings as a first write left them.
    ASSERT_NO_FATAL_FAILURE(run(args));
    keys("ctrl+F5");
    ASSERT_TRUE(said("State saved to 'states/1.v2state'")) << output;
    std::string state_before = file_bytes("states/1.v2state");
    ASSERT_FALSE(state_before.empty());
    keys("ctrl+v");
    for (int i = 0; i < 600 && file_bytes(settings).empty(); i++)
        usleep(100000);
    std::string settings_before = file_bytes(settings);
    ASSERT_FALSE(settings_before.empty()) << "CTRL+V wrote no remembered settings";
    ASSERT_EQ(end_program(SIGTERM), 143) << output;

    // Each write killed in its middle: the temp is there, the file is the one before;
    // the next start removes the temp. A write that ended before the kill landed is
    // whole, becomes the file before, and the next run tries again.
    auto cut = [&](const std::string &dir, const std::string &name, const std::string &key, std::string &before) {
        for (int attempt = 0; attempt < 10; attempt++) {
            if (s.pid <= 0)
                run(args);
            std::string temp = kill_during_write(dir, name, key);
            if (temp.empty() || fs::exists(dir + "/" + temp))
                return temp;
            printf("the write of %s ended before the kill: once more\n", name.c_str());
            before = file_bytes(dir + "/" + name);
        }
        return std::string();
    };
    ASSERT_NO_FATAL_FAILURE(run(args));
    std::string state_temp = cut("states", "1.v2state", "ctrl+F5", state_before);
    ASSERT_FALSE(state_temp.empty()) << "no write of the state was cut";
    EXPECT_EQ(file_bytes("states/1.v2state"), state_before) << "the state is not the one written before";
    ASSERT_NO_FATAL_FAILURE(run(args));
    EXPECT_TRUE(said("Removed '" + state_temp + "' in 'states', left by a write that did not finish")) << output;
    EXPECT_FALSE(fs::exists("states/" + state_temp));
    std::string settings_temp = cut(settings_dir, "vantor-vr.state", "ctrl+v", settings_before);
    ASSERT_FALSE(settings_temp.empty()) << "no write of the settings was cut";
    EXPECT_EQ(file_bytes(settings), settings_before) << "the settings are not the ones written before";

    // The next start: the settings' temp removed, the settings restored, the state loads.
    ASSERT_NO_FATAL_FAILURE(run(args));
    EXPECT_TRUE(said("Removed '" + settings_temp + "' in '" + work_dir() + "/" + settings_dir +
                     "', left by a write that did not finish"))
        << output;
    EXPECT_FALSE(fs::exists(settings_dir + "/" + settings_temp));
    keys("ctrl+F9");
    EXPECT_TRUE(said("State loaded from 'states/1.v2state'")) << output;
    for (const std::string &dir : {std::string("states"), settings_dir})
        for (const auto &e : fs::directory_iterator(dir))
            EXPECT_NE(e.path().extension(), ".tmp") << e.path();
    EXPECT_NE(output.find("restored from"), std::string::npos) << output;
    EXPECT_EQ(output.find("not restored"), std::string::npos) << output;
    EXPECT_EQ(end_program(SIGTERM), 143) << output;
}

} // namespace
