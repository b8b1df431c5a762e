// Time travel in the whole program's window on the demo guest, with the simulated headset:
// CTRL+BACKSPACE typed as real X key events and the left controller's squeeze run time
// back through the kept moments (the machine is each moment in turn, read directly, and the
// information line says how far back, read from its pixels); a recording played back in
// the window is the recorded run, ignores the player's keys, and a host shortcut hands
// the game back to the player. A state slot holding no file but a FIFO is refused on the
// line when picked, as when loaded.
#include "guest_map.h"
#include "keycodes.h"
#include "libovr/hmd.h"
#include "libovr/hmd_backend.h"
#include "libovr/hmd_sim.h"
#include "libtext/text.h"
#include "vantor/app.h"
#include "vantor/config.h"
#include "vantor/loop.h"
#include "vantor/osd.h"
#include "vantor/replay.h"
#include "vantor/rewind.h"
#include "vantor/savestate.h"
#include "vantor/vantor2.h"
#include "libcpu/m68k.h"
#include "libframerate/framerate.h"

#include "desktop.h"
#include "guest/temp_files.h"
#include "support/guest_ram.h"
#include "support/reports.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using desktop::pump;
using desktop::xdotool;

// The demo guest's status word of the last raw key code it took (guest/src/state.S).
const uint32_t DEMO_LAST_KEY = GUEST_STATUS_LAST_KEY + 1;

// The text of a line of 8 x 16 cells of RGBA pixels, each cell matched against the glyphs
// of the printable characters drawn the same way (colour, backing); '?' for a cell that
// is none of them. Runs of spaces become one.
std::string read_text(const uint8_t *rgba, int width, int height, int row, uint8_t alpha, int colour,
                      const uint8_t *ink = nullptr)
{
    struct glyph {
        char c;
        std::vector<uint8_t> cell;
    };
    std::vector<glyph> glyphs;
    for (char c = ' '; c <= '~'; c++) {
        uint8_t *g = text_alloc(8, 16, alpha);
        const char s[2] = {c, 0};
        text_render(g, 8, 16, s, alpha, colour, 0.0, 0.0, 1);
        if (ink) // a panel that recolours the text's opaque pixels
            for (int i = 0; i < 8 * 16; i++)
                if (g[4 * i + 3] == 255)
                    memcpy(g + 4 * i, ink, 3);
        glyphs.push_back({c, std::vector<uint8_t>(g, g + 8 * 16 * 4)});
        free(g);
    }
    std::string text;
    for (int column = 0; (column + 1) * 8 <= width && (row + 1) * 16 <= height; column++) {
        std::vector<uint8_t> cell;
        for (int y = 0; y < 16; y++) {
            const uint8_t *p = rgba + ((size_t)(row * 16 + y) * width + column * 8) * 4;
            cell.insert(cell.end(), p, p + 32);
        }
        char found = '?';
        for (const glyph &g : glyphs)
            if (g.cell == cell) {
                found = g.c;
                break;
            }
        if (found != ' ' || (!text.empty() && text.back() != ' '))
            text += found;
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// The window's information line and the headset's, as their pixels read.
std::string info_line() { return read_text(info_osd, INFO_WIDTH, INFO_HEIGHT, 0, 0, 4); }
std::string info_panel_line()
{
    // The panel's texels: transparent around the text, its ink the panel's red.
    return read_text(info_panel, info_panel_width, info_panel_height, 0, 0, 4, INFO_RED);
}

// Only what the guest sees and shows, read directly: RAM, chips, CPU, and the part of the
// picture its vertical blank draws (the control panel: image rows from 2 x 136 on; the
// rows above are drawn again from guest RAM with each frame shown).
const size_t PANEL_IMAGE_ROW = 272;
struct moment {
    std::vector<uint8_t> ram, chips, cpu, picture;
    static moment now()
    {
        moment m;
        m.ram.assign(memory, memory + MEMORY_SIZE);
        m.chips.assign((uint8_t *)chipreg, (uint8_t *)(chipreg + CHIPREG_ENTRIES));
        m.cpu.resize(m68k_state_size());
        m68k_state_save(m.cpu.data());
        m.picture.assign(image + PANEL_IMAGE_ROW * IMAGE_WIDTH * 3,
                         image + (size_t)IMAGE_WIDTH * IMAGE_HEIGHT * 3);
        return m;
    }
    bool operator==(const moment &) const = default;
    std::string differs(const moment &o) const
    {
        std::string out;
        if (ram != o.ram) {
            size_t i = 0;
            while (ram[i] == o.ram[i])
                i++;
            out += "RAM (first at " + std::to_string(i) + ") ";
        }
        if (chips != o.chips)
            out += "chips ";
        if (cpu != o.cpu)
            out += "CPU ";
        if (picture != o.picture)
            out += "picture ";
        return out;
    }
};

ovrInputState controls;
void send() { hmd_sim_set_input(&controls); }

class TimeTravelWindow : public testing::Test {
protected:
    bool started = false;
    temp_files work;

    void SetUp() override
    {
        if (const char *why = desktop::missing())
            GTEST_SKIP() << why;
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        capture_reports();
        reset_config();
        config_headset = HMD_BACKEND_SIMULATED;
        config_multisampling = 0;
        config_skip_intro = 1;
        reset_framerate(); // cold, as in a new process (the clock starts again with the window)
        reset_hmd_sim();
        controls = {};
        send();
    }
    void TearDown() override
    {
        if (!desktop::missing())
            (void)system("xdotool keyup ctrl BackSpace"); // never left held for the next test
        if (started)
            shutdown();
        started = false;
        reset_hmd_sim();
        release_reports();
        EXPECT_EQ(reports_text(true), "");
    }

    // The program in its window, through the splash and the help pages by real keys.
    void start()
    {
        ASSERT_NO_FATAL_FAILURE(desktop::start_in_window("vantor-vr time travel", &started));
        guest_ram_use(memory, MEMORY_SIZE);
        hmd_sim_set_pacing(0);
        for (int page = 0; page < 40 && help_view != 0; page++) {
            int shown = help_view;
            xdotool(page == 0 ? "key space" : "key Pause");
            ASSERT_TRUE(pump([shown] { return help_view != shown; }));
        }
        ASSERT_EQ(help_view, 0);
    }

    // The newest kept moment read as it is taken: the snapshot is the machine at the end
    // of the pass that took it (one at most a pass; none is dropped in these short runs).
    void track(std::vector<moment> &kept)
    {
        int n = rewind_snapshots();
        if (n > (int)kept.size()) {
            kept.resize((size_t)n);
            kept[(size_t)n - 1] = moment::now();
        }
    }
    // Play until `snapshots` moments are kept.
    void play(std::vector<moment> &kept, int snapshots)
    {
        ASSERT_TRUE(pump(
            [&] {
                track(kept);
                return (int)kept.size() >= snapshots;
            },
            60000));
    }
    // The rewind held from now on: passes (the newest moments still kept) until the line
    // says it is rewinding.
    void hold_begins(std::vector<moment> &kept, std::string (*line)())
    {
        ASSERT_TRUE(pump([&] {
            if (line().rfind("rewind", 0) == 0)
                return true;
            track(kept);
            return false;
        })) << line();
    }

    // While the rewind is held: each pass shows a kept moment, older and older, and the
    // line says how far back. Stops at `seconds` back. The index of the moment reached.
    int run_back(const std::vector<moment> &kept, double seconds, std::string (*line)())
    {
        int at = (int)kept.size() - 1, lines = 0;
        for (int passes = 0; passes < 2000 && rewind_offset() < seconds; passes++) {
            loop_pass();
            moment m = moment::now();
            while (at >= 0 && !(kept[(size_t)at] == m))
                at--;
            EXPECT_GE(at, 0) << "a pass while rewinding shows no kept moment (pass " << passes << ")";
            if (at < 0)
                return -1;
            char want[32];
            snprintf(want, sizeof want, "-%.1f s", rewind_offset());
            std::string shown = line();
            EXPECT_NE(shown.find(want), std::string::npos) << shown << " at " << rewind_offset() << " s";
            lines++;
        }
        EXPECT_GT(lines, 0);
        EXPECT_GE(rewind_offset(), seconds) << "the rewind stopped short";
        return at;
    }
};

TEST_F(TimeTravelWindow, CtrlBackspaceTypedRunsTimeBackAndTheGameGoesOnFromThere)
{
    ASSERT_NO_FATAL_FAILURE(start());
    std::vector<moment> kept;
    ASSERT_NO_FATAL_FAILURE(play(kept, rewind_snapshots() + 40)); // 4 s of play
    xdotool("keydown ctrl+BackSpace");
    ASSERT_NO_FATAL_FAILURE(hold_begins(kept, info_line));
    const int newest = (int)kept.size() - 1;
    EXPECT_TRUE(moment::now() == kept.back())
        << "the rewind begins at the newest moment: " << moment::now().differs(kept.back());
    int at = run_back(kept, 2.0, info_line);
    ASSERT_GE(at, 0);
    EXPECT_LT(at, newest - 15) << "2 s back is 20 moments back, give or take a late pass";
    EXPECT_EQ(std::regex_replace(info_line(), std::regex("-[0-9]+\\.[0-9] s"), "X"), "rewind : X") << info_line();
    xdotool("keyup BackSpace");
    xdotool("keyup ctrl");
    // Let go: the ring ends at the moment reached and the game goes on from it.
    ASSERT_TRUE(pump([] { return rewind_offset() == 0.0; }));
    EXPECT_LE(rewind_snapshots(), at + 1) << "what came after the moment reached is gone";
    const uint32_t frames = peek32(GUEST_STATUS_FRAMES);
    EXPECT_TRUE(pump([frames] { return peek32(GUEST_STATUS_FRAMES) > frames + 3; })) << "the game goes on";
    EXPECT_EQ(reports_text(true), "");
}

TEST_F(TimeTravelWindow, TheLeftSqueezeRunsTimeBackInTheHeadset)
{
    ASSERT_NO_FATAL_FAILURE(start());
    std::vector<moment> kept;
    ASSERT_NO_FATAL_FAILURE(play(kept, rewind_snapshots() + 30));
    // Half a squeeze is a hand resting on the grip: nothing happens.
    controls.HandTrigger[ovrHand_Left] = controls.HandTriggerNoDeadzone[ovrHand_Left] = 0.5f;
    send();
    ASSERT_NO_FATAL_FAILURE(play(kept, (int)kept.size() + 2));
    EXPECT_EQ(rewind_offset(), 0.0);
    controls.HandTrigger[ovrHand_Left] = controls.HandTriggerNoDeadzone[ovrHand_Left] = 0.9f;
    send();
    ASSERT_NO_FATAL_FAILURE(hold_begins(kept, info_panel_line));
    EXPECT_TRUE(moment::now() == kept.back())
        << "the rewind begins at the newest moment: " << moment::now().differs(kept.back());
    int at = run_back(kept, 1.5, info_panel_line);
    ASSERT_GE(at, 0);
    EXPECT_EQ(std::regex_replace(info_panel_line(), std::regex("-[0-9]+\\.[0-9] s"), "X"), "rewind: X")
        << info_panel_line();
    EXPECT_EQ(std::regex_replace(info_line(), std::regex("-[0-9]+\\.[0-9] s"), "X"), "rewind : X") << info_line();
    // Eased off to half: still held (it lets go below 0.4).
    controls.HandTrigger[ovrHand_Left] = controls.HandTriggerNoDeadzone[ovrHand_Left] = 0.5f;
    send();
    loop_pass();
    EXPECT_GT(rewind_offset(), 0.0);
    controls.HandTrigger[ovrHand_Left] = controls.HandTriggerNoDeadzone[ovrHand_Left] = 0.1f;
    send();
    loop_pass();
    EXPECT_EQ(rewind_offset(), 0.0) << "let go";
    EXPECT_LE(rewind_snapshots(), at + 1);
    const uint32_t frames = peek32(GUEST_STATUS_FRAMES);
    EXPECT_TRUE(pump([frames] { return peek32(GUEST_STATUS_FRAMES) > frames + 3; })) << "the game goes on";
}

// A FIFO at slot 2: picking it (CTRL+F7 reads the slot's picture) is refused with the
// reason, as loading it is, and never waits on it; the slot after it, where nothing is,
// is empty.
TEST_F(TimeTravelWindow, AFifoPickedAsAStateSlotIsRefusedOnTheLine)
{
    const std::string states = work.path("states");
    ASSERT_EQ(mkdir(states.c_str(), 0700), 0);
    ASSERT_EQ(mkfifo((states + "/2.v2state").c_str(), 0600), 0);
    config_state_dir = states.c_str();
    ASSERT_NO_FATAL_FAILURE(start());
    xdotool("key ctrl+F7");
    ASSERT_TRUE(pump([] { return savestate_slot() == 2; }));
    EXPECT_EQ(info_line(), "state : refused file");
    EXPECT_TRUE(reported("state '" + states + "/2.v2state' refused: not a regular file")) << reports_text();
    EXPECT_EQ(savestate_preview_page(), nullptr) << "no picture for it";
    xdotool("key ctrl+F9");
    ASSERT_TRUE(pump([] { return count_reports_starting("state '") >= 2; }));
    EXPECT_EQ(info_line(), "state : refused file");
    EXPECT_EQ(count_reports_starting("state '" + states + "/2.v2state' refused: not a regular file"), 2);
    xdotool("key ctrl+F7");
    ASSERT_TRUE(pump([] { return savestate_slot() == 3; }));
    EXPECT_EQ(info_line(), "state slot : #3 empty");
    const uint32_t frames = peek32(GUEST_STATUS_FRAMES);
    EXPECT_TRUE(pump([frames] { return peek32(GUEST_STATUS_FRAMES) > frames + 3; })) << "the game goes on";
}

// The raw code the demo guest takes for a key.
uint8_t raw_code(keycode key)
{
    for (const keycode_entry *e = keycodes; e->key != KEYCODE_UNDEFINED; e++)
        if (e->key == key)
            return e->code;
    return 0xFF;
}

TEST_F(TimeTravelWindow, AReplayShownIsTheRecordedRunAndAHostShortcutHandsItBack)
{
    // A session recorded in the window, with keys typed.
    const std::string file = work.path("shown.v2rec");
    config_record_file = file.c_str();
    ASSERT_NO_FATAL_FAILURE(start());
    replay_loop_began(); // as the program's main loop does when it begins
    xdotool("keydown Right");
    desktop::pump_for(600);
    xdotool("keyup Right");
    xdotool("key g");
    desktop::pump_for(400);
    xdotool("key a");
    desktop::pump_for(1500);
    const moment recorded_end = moment::now();
    shutdown();
    started = false;
    ASSERT_TRUE(reported("Recording the session to '" + file + "'"));

    // Played back in the window: the player's keys do not reach the game, and at its end
    // the machine is the recorded one.
    auto replay = [&] {
        reset_config();
        config_headset = HMD_BACKEND_SIMULATED;
        config_multisampling = 0;
        reset_framerate();
        config_replay_file = file.c_str();
        ASSERT_NO_FATAL_FAILURE(desktop::start_in_window("vantor-vr replay", &started));
        guest_ram_use(memory, MEMORY_SIZE);
        hmd_sim_set_pacing(0);
        ASSERT_TRUE(replay_playing());
        EXPECT_EQ(help_view, 0) << "a replay shows the game, not the recorder's splash";
    };
    ASSERT_NO_FATAL_FAILURE(replay());
    const uint8_t z = raw_code(KEYCODE_z);
    const int64_t frames_shown = hmd_sim_frames_submitted();
    const uint32_t game_frames = peek32(GUEST_STATUS_FRAMES);
    xdotool("key z");
    bool z_seen = false;
    ASSERT_TRUE(pump(
        [&] {
            z_seen = z_seen || memory[DEMO_LAST_KEY] == z;
            return !replay_playing();
        },
        30000))
        << "the replay did not end";
    EXPECT_TRUE(moment::now() == recorded_end) << moment::now().differs(recorded_end);
    EXPECT_FALSE(z_seen) << "the player's key reached the game during the replay";
    EXPECT_GT(hmd_sim_frames_submitted(), frames_shown + 5) << "the replay was shown";
    EXPECT_GT(peek32(GUEST_STATUS_FRAMES), game_frames) << "the game ran in it";
    EXPECT_TRUE(reported("the game goes on")) << reports_text();
    shutdown();
    started = false;

    // Again, and a host shortcut (CTRL+V, the video filter) hands the game to the player.
    ASSERT_NO_FATAL_FAILURE(replay());
    desktop::pump_for(500);
    ASSERT_TRUE(replay_playing());
    xdotool("key ctrl+v");
    ASSERT_TRUE(pump([] { return !replay_playing(); }));
    EXPECT_TRUE(reported("(a host shortcut): the game is yours")) << reports_text();
    xdotool("keydown z");
    EXPECT_TRUE(pump([z] { return memory[DEMO_LAST_KEY] == z; })) << "the player's key reaches the game";
    xdotool("keyup z");
    EXPECT_TRUE(pump([z] { return memory[DEMO_LAST_KEY] == (z | 0x80); }));
}

} // namespace
