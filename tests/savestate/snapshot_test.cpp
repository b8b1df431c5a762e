// Snapshots in memory, the format versions (the version-1 fixture, a newer format, an
// unknown section), the held input reconciled on load, files that are no regular file,
// and saves written off the main thread.
#include "savestate/machine.h"

#include "chip_registers.h"
#include "guest/temp_files.h"
#include "state_record.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using bytes = std::vector<uint8_t>;

void play(int from, int to)
{
    for (int k = from; k < to; k++) {
        if (k == 5)
            machine::key(KEYCODE_SPACE, 1);
        if (k == 6)
            machine::key(KEYCODE_SPACE, 0);
        machine::pass();
    }
}

uint64_t fnv(const void *p, size_t n)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < n; i++) {
        h ^= ((const uint8_t *)p)[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

bytes read_file(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(f), {});
}

// Offsets of each section's header in a state file.
std::vector<size_t> section_starts(const bytes &b)
{
    std::vector<size_t> starts;
    size_t at = 24;
    while (at + 16 <= b.size()) {
        starts.push_back(at);
        state_reader r{b.data() + at + 8, b.data() + at + 12};
        at += 16 + r.u32();
    }
    return starts;
}

bool logged(const std::string &text)
{
    for (const std::string &s : captured_infos())
        if (s.find(text) != std::string::npos)
            return true;
    return false;
}

class Snapshot : public testing::Test {
protected:
    temp_files files;
    void SetUp() override
    {
        machine::boot();
        savestate_set_dir(files.dir.c_str());
    }
    void TearDown() override { machine::halt(); }
};

TEST_F(Snapshot, TakenBackIsTheMachineAsItWas)
{
    play(0, 60);
    bytes snap;
    size_t size = savestate_snapshot(snap);
    ASSERT_EQ(size, snap.size());
    bytes was = machine::view();
    play(60, 90);
    ASSERT_FALSE(machine::view() == was);
    ASSERT_EQ(savestate_apply_snapshot(snap.data(), snap.size(), "snapshot"), SAVESTATE_OK);
    EXPECT_TRUE(machine::view() == was);

    // The same buffer again: nothing reallocated while nothing grew.
    const uint8_t *data = snap.data();
    savestate_snapshot(snap);
    EXPECT_EQ(snap.data(), data);

    // Packed, it is a state file like any other.
    bytes file;
    savestate_pack(snap.data(), snap.size(), file);
    play(90, 100);
    ASSERT_EQ(savestate_apply(file.data(), file.size(), "packed"), SAVESTATE_OK);
    EXPECT_TRUE(machine::view() == was);
}

TEST_F(Snapshot, ADamagedSnapshotChangesNothing)
{
    play(0, 40);
    bytes snap;
    savestate_snapshot(snap);
    play(40, 50);
    bytes was = machine::view();
    const struct {
        const char *name;
        size_t at;
        int result;
    } cases[] = {
        {"magic", 0, SAVESTATE_MAGIC},
        {"version", 9, SAVESTATE_VERSION},
        {"image hash", 16, SAVESTATE_IMAGE},
        {"first section's tag", 24, SAVESTATE_VALUE},
        {"first section's length", 28, SAVESTATE_LENGTH},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        bytes b = snap;
        b[c.at] ^= 0x40;
        EXPECT_EQ(savestate_apply_snapshot(b.data(), b.size(), "snap"), c.result);
        EXPECT_TRUE(machine::view() == was);
    }
    bytes cut(snap.begin(), snap.end() - 1);
    EXPECT_EQ(savestate_apply_snapshot(cut.data(), cut.size(), "snap"), SAVESTATE_LENGTH);
    EXPECT_TRUE(machine::view() == was);
    // A file's bytes are no snapshot, and a snapshot no file.
    bytes file = savestate_encode();
    EXPECT_EQ(savestate_apply_snapshot(file.data(), file.size(), "snap"), SAVESTATE_MAGIC);
    EXPECT_EQ(savestate_apply(snap.data(), snap.size(), "file"), SAVESTATE_MAGIC);
    EXPECT_TRUE(machine::view() == was);
}

// A state of format 1, written by the program as it was then: it loads, what it holds
// is taken (its RAM and chip registers, hashed from the file when it was made), and
// what format 1 did not keep takes its start value (the frame-rate measure starts cold).
TEST_F(Snapshot, TheVersionOneFixtureLoads)
{
    play(0, 30);
    framerate_measure_at(1);
    std::string path = std::string(SAVESTATE_FIXTURES) + "/v1-demo.v2state";
    ASSERT_EQ(savestate_read(path.c_str()), SAVESTATE_OK) << savestate_last_refusal();
    EXPECT_EQ(fnv(memory, MEMORY_SIZE), 0x5917e55225f2c2f2ull);
    EXPECT_EQ(fnv(chipreg, CHIPREG_ENTRIES * 2), 0xe4ee2783dc3bb571ull);
    EXPECT_EQ(vbl_duration, 1.0 / 60.0);
    EXPECT_TRUE(intro_skipped);
    clear_reports();
    play(30, 130); // and the game goes on from it
    EXPECT_TRUE(captured_errors().empty()) << captured_errors()[0];
    uint8_t rgb[SAVESTATE_PREVIEW_WIDTH * SAVESTATE_PREVIEW_HEIGHT * 3];
    int64_t saved_at = -1;
    EXPECT_EQ(savestate_read_preview(path.c_str(), rgb, &saved_at), SAVESTATE_OK);
    EXPECT_EQ(saved_at, 0) << "format 1 did not keep the time";
}

TEST_F(Snapshot, NewerFormatsAndUnknownSectionsAreRefusedByName)
{
    play(0, 20);
    bytes state = savestate_encode();
    bytes was = machine::view();
    bytes newer = state;
    state_writer{newer.data() + 8}.u32(SAVESTATE_FORMAT_VERSION + 1);
    clear_reports();
    EXPECT_EQ(savestate_apply(newer.data(), newer.size(), "newer.v2state"), SAVESTATE_VERSION);
    EXPECT_TRUE(logged("state 'newer.v2state' refused: made by a newer version (format " +
                       std::to_string(SAVESTATE_FORMAT_VERSION + 1) + ")"));
    // A section's tag this program does not know.
    std::vector<size_t> starts = section_starts(state);
    ASSERT_FALSE(starts.empty());
    bytes unknown = state;
    memcpy(unknown.data() + starts.back(), "XYZW", 4);
    EXPECT_EQ(savestate_apply(unknown.data(), unknown.size(), "unknown.v2state"), SAVESTATE_VALUE);
    EXPECT_TRUE(logged("unknown section 'XYZW'"));
    // A section of format 2 in a file that says it is of format 1.
    bytes older = state;
    state_writer{older.data() + 8}.u32(1);
    EXPECT_EQ(savestate_apply(older.data(), older.size(), "older.v2state"), SAVESTATE_VALUE);
    EXPECT_TRUE(logged("unknown section 'RATE' (in format 1)"));
    EXPECT_TRUE(machine::view() == was);
}

// Every --fps the command line takes is one a state carries, up to the option's highest.
TEST_F(Snapshot, EveryFrameRateTheCommandLineTakesIsCarried)
{
    play(0, 20);
    const config_option *fps = config_find_option("--fps");
    ASSERT_NE(fps, nullptr);
    for (const char *value : {"1000", "0.5", "2000"}) {
        SCOPED_TRACE(value);
        reset_config();
        bool taken = config_set_option(*fps, value) == CONFIG_SET;
        double was = config_fps;
        config_fps = atof(value);
        bytes state = savestate_encode();
        config_fps = was;
        EXPECT_EQ(savestate_apply(state.data(), state.size(), "fps") == SAVESTATE_OK, taken);
        if (taken) {
            EXPECT_EQ(config_fps, atof(value));
        }
    }
}

// Keys and stick held at the save and not now are released once on load; held now,
// they are pressed.
TEST_F(Snapshot, TheGuestsInputFollowsWhatThePlayerHolds)
{
    play(0, 40);
    machine::key(KEYCODE_LEFT, 1); // the stick left
    machine::key(KEYCODE_a, 1);    // a key of the Amiga keyboard
    machine::pass();
    bytes snap;
    savestate_snapshot(snap);
    machine::key(KEYCODE_LEFT, 0);
    machine::key(KEYCODE_a, 0);
    machine::pass();
    machine::pass();
    uint32_t keys[KEYBOARD_HELD_WORDS];
    int lines[JOYSTICK_LINES];
    ASSERT_EQ(savestate_apply_snapshot(snap.data(), snap.size(), "snap"), SAVESTATE_OK);
    keyboard_held(keys);
    joystick_held(lines);
    EXPECT_EQ(keys[0] | keys[1] | keys[2] | keys[3], 0u) << "the key is released";
    EXPECT_EQ(lines[0], 0) << "the stick is let go";
    // The guest sees the stick until its frame ends, as with a real release.
    EXPECT_EQ(emulate_joystick_read(chip_address(JOY1DAT)) & 0x0200, 0x0200);
    reset_joystick();
    EXPECT_EQ(emulate_joystick_read(chip_address(JOY1DAT)) & 0x0200, 0);

    // Held now as at the save: nothing changes.
    machine::key(KEYCODE_LEFT, 1);
    machine::key(KEYCODE_a, 1);
    ASSERT_EQ(savestate_apply_snapshot(snap.data(), snap.size(), "snap"), SAVESTATE_OK);
    bytes with_held = machine::view();
    savestate_snapshot(snap);
    ASSERT_EQ(savestate_apply_snapshot(snap.data(), snap.size(), "snap"), SAVESTATE_OK);
    EXPECT_TRUE(machine::view() == with_held);
}

TEST_F(Snapshot, ThePageShownAtTheSaveComesBack)
{
    play(0, 40);
    machine::key(KEYCODE_PAUSE, 1); // a help page: the game stands still
    machine::key(KEYCODE_PAUSE, 0);
    ASSERT_NE(help_view, 0);
    int page = help_view;
    bytes snap;
    savestate_snapshot(snap);
    help_view = 0; // the page closed (the headless program builds no pages to page through)
    play(40, 50);
    ASSERT_EQ(savestate_apply_snapshot(snap.data(), snap.size(), "snap"), SAVESTATE_OK);
    EXPECT_EQ(help_view, page);
    bytes ram(memory, memory + MEMORY_SIZE);
    play(50, 60);
    EXPECT_TRUE(bytes(memory, memory + MEMORY_SIZE) == ram) << "the game stands still on the page";
}

TEST_F(Snapshot, OnlyRegularFilesAreRead)
{
    std::string fifo = files.path("fifo.v2state");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string dir = files.path("dir.v2state");
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    for (const std::string &path : {fifo, dir, std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        clear_reports();
        // Opening the FIFO for reading would wait for a writer for good (the test's
        // time limit ends it then).
        EXPECT_EQ(savestate_check_file(path.c_str()), SAVESTATE_FILE);
        EXPECT_TRUE(logged("state '" + path + "' refused: not a regular file"));
    }
}

TEST_F(Snapshot, SavesAreWrittenOffTheMainThreadOneAtATime)
{
    play(0, 40);
    std::string a = files.path("a.v2state"), b = files.path("b.v2state");
    ASSERT_EQ(savestate_write_async(a.c_str(), nullptr), SAVESTATE_OK);
    bytes was = machine::view();
    play(40, 45);
    // The first one may still be written: then the second is refused, never mixed in.
    int second = savestate_write_async(b.c_str(), nullptr);
    EXPECT_TRUE(second == SAVESTATE_OK || second == SAVESTATE_BUSY);
    savestate_wait();
    EXPECT_EQ(savestate_writing(), 0);
    EXPECT_EQ(savestate_check_file(a.c_str()), SAVESTATE_OK);
    if (second == SAVESTATE_OK)
        EXPECT_EQ(savestate_check_file(b.c_str()), SAVESTATE_OK);
    else
        EXPECT_TRUE(logged("a state is still being written to '" + a + "'"));
    ASSERT_EQ(savestate_read(a.c_str()), SAVESTATE_OK);
    EXPECT_TRUE(machine::view() == was);
}

TEST_F(Snapshot, TheStateFolderIsMadeWithItsParents)
{
    play(0, 20);
    std::string deep = files.path("a/b/c");
    savestate_set_dir(deep.c_str());
    machine::ctrl_key(KEYCODE_F5);
    savestate_wait();
    EXPECT_EQ(machine::osd.back(), "state saved|#1");
    EXPECT_EQ(savestate_check_file((deep + "/1.v2state").c_str()), SAVESTATE_OK);
}

TEST_F(Snapshot, ResumeState)
{
    play(0, 30);
    clear_reports();
    EXPECT_EQ(savestate_resume(), SAVESTATE_OK);
    EXPECT_TRUE(logged("No state to resume from at '" + files.path("resume.v2state") + "'"));
    ASSERT_EQ(savestate_save_resume(), SAVESTATE_OK);
    bytes was = machine::view();
    play(30, 40);
    clear_reports();
    EXPECT_EQ(savestate_resume(), 1);
    EXPECT_TRUE(logged("Resumed from '" + files.path("resume.v2state") + "'"));
    EXPECT_TRUE(machine::view() == was);
    // A damaged one is refused whole and said so; the game goes on as it was.
    bytes damaged = read_file(files.path("resume.v2state"));
    damaged[40] ^= 1;
    files.write("resume.v2state", damaged);
    play(40, 45);
    was = machine::view();
    EXPECT_LT(savestate_resume(), 0);
    EXPECT_TRUE(logged("state '" + files.path("resume.v2state") + "' refused"));
    EXPECT_TRUE(machine::view() == was);
}

} // namespace
