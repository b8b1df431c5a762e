// kill -9 in the middle of a game save: the demo guest saves through its own disk menu
// (keys typed into the window as X events) in a child process running the program,
// which is killed the moment the save's temp file appears (inotify tells at its
// creation). The save written before stays whole, byte for byte, and the next start of
// the program removes the temp.
#include "guest_map.h"
#include "libovr/hmd_backend.h"
#include "vantor/config.h"
#include "vantor/osd.h"
#include "vantor/vantor2.h"

#include "desktop.h"
#include "run_program.h"
#include "support/kill_at_temp.h"
#include "support/work_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using desktop::pump;
using desktop::pump_for;
using desktop::xdotool;

// The demo guest's menu word and disk result (guest/README.md).
enum { MENU_NONE = 0, MENU_DISK = 1, MENU_SLOT = 2, MENU_RESULT = 3 };
const uint16_t DISK_SAVED = 1;
uint16_t status(uint32_t address) { return (uint16_t)(memory[address] << 8 | memory[address + 1]); }

std::string file_bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The child: the program in its window, past the splash, the help pages and the intro;
// then for each byte from `go`, a walk (so that each save differs from the one before)
// and a save to slot 0 through the disk menu, answered by a byte on `done`. It ends
// with a status of its own at the first step that fails.
[[noreturn]] void play_and_save(int go, int done)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    capture_reports();
    reset_config();
    config_save_dir = "saves";
    config_headset = HMD_BACKEND_SIMULATED;
    config_multisampling = 0;
    auto failed = [] { return testing::Test::HasFatalFailure() || testing::Test::HasNonfatalFailure(); };
    desktop::start_in_window("vantor-vr save kill");
    if (failed())
        _exit(2);
    xdotool("key space");
    for (int page = 0; page < 40 && help_view != 0 && !failed(); page++) {
        int shown = help_view;
        xdotool("key Pause");
        if (!pump([shown] { return help_view != shown; }))
            _exit(3);
    }
    xdotool("key ctrl+i");
    if (failed() || help_view != 0 || !pump([] { return intro_skipped == 1; }, 20000))
        _exit(3);
    auto step = [](const char *key, int menu) {
        xdotool(std::string("key ") + key);
        return pump([menu] { return status(GUEST_STATUS_MENU) == menu; }, 10000);
    };
    for (char c; read(go, &c, 1) == 1;) {
        xdotool("keydown Up");
        pump_for(300);
        xdotool("keyup Up");
        pump_for(100);
        if (!step("Insert", MENU_DISK) || !step("s", MENU_SLOT) || !step("0", MENU_RESULT))
            _exit(4);
        if (status(GUEST_STATUS_DISK_RESULT) != DISK_SAVED ||
            !pump([] { return status(GUEST_STATUS_MENU) == MENU_NONE; }))
            _exit(5);
        if (failed() || write(done, "S", 1) != 1)
            _exit(6);
    }
    _exit(0);
}

class GameSaveKill : public testing::Test {
protected:
    pid_t child = -1;
    int go = -1, done = -1;

    void SetUp() override
    {
        if (const char *why = desktop::missing())
            GTEST_SKIP() << why;
        ASSERT_EQ(enter_work_dir("save-kill"), 0);
        for (const char *d : {"saves", "home", "config", "state"})
            ASSERT_EQ(mkdir(d, 0700), 0);
    }
    void TearDown() override
    {
        end_child();
        leave_work_dir();
    }

    void spawn()
    {
        int to_child[2], from_child[2];
        ASSERT_EQ(pipe2(to_child, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(from_child, O_CLOEXEC), 0);
        fflush(nullptr);
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(to_child[1]);
            close(from_child[0]);
            play_and_save(to_child[0], from_child[1]);
        }
        close(to_child[0]);
        close(from_child[1]);
        go = to_child[1];
        done = from_child[0];
    }
    void end_child()
    {
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        child = -1;
        for (int *fd : {&go, &done})
            if (*fd >= 0) {
                close(*fd);
                *fd = -1;
            }
    }

    // One save, waited for: true once the child says it saved. The guard only keeps a
    // hung child from hanging the suite (empty polls of 100 ms).
    bool save()
    {
        if (write(go, "g", 1) != 1)
            return false;
        for (int polls = 0; polls < 3000; polls++) {
            pollfd p{done, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            char c;
            return read(done, &c, 1) == 1;
        }
        return false;
    }

    // A save killed with SIGKILL as soon as its temp file appears in saves/: the temp's
    // name, "" when none appeared. The child is gone after it.
    std::string save_killed()
    {
        std::string temp = kill_at_temp(
            "saves", "0.v2save", child, [this] { return write(go, "g", 1) == 1; }, 3000);
        int w = 0;
        waitpid(child, &w, 0);
        EXPECT_TRUE(WIFSIGNALED(w) && WTERMSIG(w) == SIGKILL) << "the child ended by itself with " << w;
        child = -1;
        end_child();
        return temp;
    }
};

TEST_F(GameSaveKill, KillNineDuringAGameSaveLeavesTheSaveBeforeAndTheNextStartRemovesTheTemp)
{
    // The save as a first write left it; then each save killed in its middle. A write that
    // ended before the kill landed is whole, becomes the save before, and the next try
    // starts the program again.
    ASSERT_NO_FATAL_FAILURE(spawn());
    ASSERT_TRUE(save()) << "the first save did not happen";
    std::string first = file_bytes("saves/0.v2save");
    ASSERT_EQ(first.size(), 24704u);
    // Each save differs from the one before (the viewer walked), so that a cut write
    // that reached the file would show in it.
    ASSERT_TRUE(save()) << "the second save did not happen";
    std::string before = file_bytes("saves/0.v2save");
    ASSERT_EQ(before.size(), 24704u);
    ASSERT_TRUE(before != first) << "two saves alike: a cut one could not be told apart";
    std::string temp;
    for (int attempt = 0; attempt < 10 && temp.empty(); attempt++) {
        if (child < 0) {
            ASSERT_NO_FATAL_FAILURE(spawn());
        }
        temp = save_killed();
        ASSERT_FALSE(temp.empty()) << "no temp of the save appeared";
        if (!fs::exists("saves/" + temp)) {
            printf("the save ended before the kill: once more\n");
            before = file_bytes("saves/0.v2save");
            temp.clear();
        }
    }
    ASSERT_FALSE(temp.empty()) << "no save was cut in 10 tries";
    EXPECT_TRUE(file_bytes("saves/0.v2save") == before) << "the save is not the one written before";

    // The next start of the program (no display: it ends once it finds none) removes it.
    const std::string here = work_dir();
    run_result r = run_program("HOME=" + here + "/home XDG_CONFIG_HOME=" + here +
                                   "/config XDG_STATE_HOME=" + here + "/state SDL_AUDIODRIVER=dummy " VANTOR_EXE,
                               "--save-dir saves");
    EXPECT_NE(r.output.find("Removed '" + temp + "' in 'saves', left by a write that did not finish"),
              std::string::npos)
        << r.output;
    EXPECT_FALSE(fs::exists("saves/" + temp));
    EXPECT_TRUE(file_bytes("saves/0.v2save") == before) << "the save changed at the next start";
}

} // namespace
