// Game saves: save files in the current directory, loads, mission disks, failures.
#include "libdisk/disk.h"
#include "chip_registers.h"
#include "vantor/app.h"
#include "vantor/saves.h"
#include "vantor/shortcuts.h"
#include "vantor/vantor2.h"
#include "support/reports.h"
#include "support/work_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

typedef std::vector<uint8_t> bytes;

int errors() { return (int)captured_errors().size(); }

std::vector<std::pair<std::string, std::string>> osd_lines;

void osd_record(const char *label, const char *value) { osd_lines.push_back({label, value}); }

bool osd_shown(const std::string &label, const std::string &value)
{
    for (auto &line : osd_lines)
        if (line.first == label && line.second == value)
            return true;
    return false;
}

// A missing file and an empty one both come back as an empty vector, so tests use this to check
// that no save was written as well.
bytes read_file(const char *name)
{
    std::ifstream in(name, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const char *name, const bytes &content)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write((const char *)content.data(), (std::streamsize)content.size());
}

// Names come in whatever order readdir gives, so a test expecting more than one must sort them or
// compare the count. A directory that cannot be opened looks empty.
std::vector<std::string> directory()
{
    std::vector<std::string> names;
    DIR *dir = opendir(".");
    while (dirent *e = dir ? readdir(dir) : nullptr)
        if (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))
            names.push_back(e->d_name);
    if (dir)
        closedir(dir);
    return names;
}

// The i * 7 term alone repeats every 256 bytes; adding i >> 8 shifts each block by one. With seed
// 1, b[0] is 1 and b[256] is 2, so data copied from the wrong block is noticed. Different seeds
// differ at every byte.
bytes pattern(size_t size, uint8_t seed)
{
    bytes b(size);
    for (size_t i = 0; i < size; i++)
        b[i] = (uint8_t)(seed + i * 7 + (i >> 8));
    return b;
}

// The two buffers lie 0x20000 bytes apart, so reading a half back cannot overwrite the track that
// was written or pass by finding old data in place.
const uint32_t WRITE_BUFFER = 0x30000; // where the guest builds its tracks
const uint32_t READ_BUFFER = 0x50000;  // where it reads them back

// Runs the save handlers against a private RAM image and an own working directory. write_track and
// read_track call disk_write and disk_read directly, without the drive, so a test can pick track
// numbers, addresses and lengths freely.
class Saves : public ::testing::Test {
protected:
    std::vector<uint8_t> ram = std::vector<uint8_t>(MEMORY_SIZE);

    void SetUp() override
    {
        // The directory comes first because the save files are relative to it. exit_saves then
        // drops save state a former test left in memory, and reports and OSD messages are captured
        // from here on.
        ASSERT_EQ(enter_work_dir("saves"), 0);
        memory = ram.data();
        reset_shortcuts();
        exit_saves();
        osd_lines.clear();
        capture_reports();
        saves_set_osd(osd_record);
    }

    void TearDown() override
    {
        release_reports();
        saves_set_osd(nullptr);
        // ram is destroyed with the fixture after TearDown, so the global pointer is cleared
        // before it would dangle.
        memory = nullptr;
        reset_shortcuts();
        exit_saves();
        EXPECT_EQ(leave_work_dir(), 0);
    }

    // The guest writes one track: 512 bytes of its own, then the payload.
    void write_track(int track, const bytes &payload, uint32_t at = WRITE_BUFFER)
    {
        // The 0xEE filler stands for the guest's own leading bytes. They must not reach the save
        // file, so any of them showing up there breaks the comparison with the payload.
        memset(&ram[at], 0xEE, 512);
        memcpy(&ram[at + 512], payload.data(), payload.size());
        disk_write(track, 1, at, GAME_SAVE_TRACK);
    }

    // Slot n uses tracks 2n + 2 and 2n + 3, so slot 9 is tracks 20 and 21. The even track goes
    // first: it is only held in memory, and writing the odd one puts both halves into the file.
    void save_slot(int slot, const bytes &half0, const bytes &half1)
    {
        write_track(2 * slot + 2, half0);
        write_track(2 * slot + 3, half1);
    }

    // The guest reads one track; what it received.
    bytes read_track(int track, uint16_t length = GAME_SAVE_HALF)
    {
        // Filling with 0xAA beforehand tells bytes the load really wrote, zeros included, from
        // bytes it left alone.
        memset(&ram[READ_BUFFER], 0xAA, GAME_SAVE_HALF);
        disk_read(track, 1, READ_BUFFER, length);
        return bytes(&ram[READ_BUFFER], &ram[READ_BUFFER] + length);
    }
};

TEST_F(Saves, SlotZeroIsSavedRawAndLoadsBack)
{
    bytes half0 = pattern(GAME_SAVE_HALF, 1), half1 = pattern(GAME_SAVE_HALF, 2);
    save_slot(0, half0, half1);

    bytes file = read_file("0.v2save");
    // Two halves of 12352 bytes each, with no header and without the 512 leading bytes of either
    // track.
    ASSERT_EQ(file.size(), 24704u);
    EXPECT_TRUE(std::equal(half0.begin(), half0.end(), file.begin()));
    EXPECT_TRUE(std::equal(half1.begin(), half1.end(), file.begin() + GAME_SAVE_HALF));
    EXPECT_EQ(directory(), std::vector<std::string>{"0.v2save"}) << "no temporary file left";
    EXPECT_TRUE(reported("Game state saved to '0.v2save'", 0));
    EXPECT_TRUE(osd_shown("saved game", "#0"));
    EXPECT_EQ(errors(), 0);

    // Forgets the halves held in memory, so the next read of track 2 has to come from the file.
    // That read brings in the whole file, which is why track 3 can still be served once the file
    // is removed.
    exit_saves(); // as after a restart
    EXPECT_EQ(read_track(2), half0);
    EXPECT_TRUE(osd_shown("loaded game", "#0"));
    remove("0.v2save"); // the odd track comes from memory
    EXPECT_EQ(read_track(3), half1);
    // A request shorter than a half is valid and gets the beginning of that half.
    EXPECT_EQ(read_track(3, 6000), bytes(half1.begin(), half1.begin() + 6000));
}

TEST_F(Saves, SaveDirectoryIsMadeAndHoldsTheSaves)
{
    // A directory that does not exist yet, two levels deep, with a trailing slash.
    ASSERT_EQ(saves_set_dir("sub/saves/"), 0);
    bytes half0 = pattern(GAME_SAVE_HALF, 3), half1 = pattern(GAME_SAVE_HALF, 4);
    // Slot 2 is written to tracks 6 and 7, hence the read of track 6 below.
    save_slot(2, half0, half1);
    EXPECT_EQ(read_file("sub/saves/2.v2save").size(), 24704u);
    EXPECT_EQ(directory(), std::vector<std::string>{"sub"}) << "nothing in the current directory";
    EXPECT_TRUE(reported("Game state saved to 'sub/saves/2.v2save'", 0));
    EXPECT_EQ(read_track(6), half0);
    EXPECT_TRUE(osd_shown("loaded game", "#2"));

    // A file in the way, and a path below a file, are refused (start-up then stops).
    write_file("plain", bytes(3, 1));
    EXPECT_EQ(saves_set_dir("plain"), -1);
    EXPECT_TRUE(reported("The save directory 'plain' is not a directory", 1));
    EXPECT_EQ(saves_set_dir("plain/below"), -1);
    EXPECT_TRUE(reported("Cannot make the save directory 'plain/below': Not a directory", 1));

    // Temp files of unfinished saves are cleared in the save directory too.
    write_file("sub/saves/1.v2save.q9W8e7.tmp", pattern(10, 1));
    // Setting the directory is itself what clears the leftovers. The path is given without its
    // trailing slash this time and must name the same directory.
    ASSERT_EQ(saves_set_dir("sub/saves"), 0);
    EXPECT_FALSE(std::filesystem::exists("sub/saves/1.v2save.q9W8e7.tmp"));
    EXPECT_TRUE(reported("Removed '1.v2save.q9W8e7.tmp'", 0));

    // No directory given: the current one, as before.
    ASSERT_EQ(saves_set_dir(nullptr), 0);
    save_slot(0, half0, half1);
    EXPECT_EQ(read_file("0.v2save").size(), 24704u);
}

TEST_F(Saves, SlotsMapToTracks)
{
    // The last case reaches the highest tracks: slot 41 gives 2 * 41 + 2 = 84 for its first half
    // and 85 for its second.
    struct {
        int slot;
        const char *name;
    } cases[] = {{1, "1.v2save"}, {9, "9.v2save"}, {41, "41.v2save"}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        bytes half0 = pattern(GAME_SAVE_HALF, (uint8_t)c.slot), half1 = pattern(GAME_SAVE_HALF, 99);
        save_slot(c.slot, half0, half1);
        EXPECT_EQ(read_file(c.name).size(), 24704u);
        EXPECT_EQ(read_track(2 * c.slot + 2), half0);
    }
}

TEST_F(Saves, TracksZeroAndOneAreSlotMinusOne)
{
    bytes half1 = pattern(GAME_SAVE_HALF, 5);
    // Track 1 is an odd track, so it writes a file of full size even though track 0 was never
    // written. The first half is then the zeros that memory held, as the read of track 0 confirms.
    write_track(1, half1);
    EXPECT_EQ(read_file("-1.v2save").size(), 24704u);
    EXPECT_TRUE(osd_shown("saved game", "#-1"));
    EXPECT_EQ(read_track(0), bytes(GAME_SAVE_HALF, 0));
    EXPECT_TRUE(osd_shown("loaded game", "#-1"));
    EXPECT_EQ(read_track(1), half1);
}

// A disk has two sides, and the guest may send the same track once for each. The repeat is
// compared with what is held in memory: equal data passes silently, different data is reported and
// dropped.
TEST_F(Saves, SameTrackAgainIsOnlyCompared)
{
    bytes half0 = pattern(GAME_SAVE_HALF, 1), half1 = pattern(GAME_SAVE_HALF, 2);
    write_track(2, half0);
    write_track(2, half0); // the other side, alike
    EXPECT_EQ(errors(), 0);
    write_track(2, half1); // the other side, different: reported, not stored
    EXPECT_TRUE(reported("saving game data on other side of the disk is different, please fix!", 1));
    write_track(3, half1);
    // With the file gone, a repeat of track 3 that saved again would show up as a new file in the
    // directory.
    ASSERT_EQ(remove("0.v2save"), 0);
    write_track(3, half1); // the other side of track 3: no second file
    EXPECT_TRUE(directory().empty());
    EXPECT_EQ(memcmp(game_save[0], half0.data(), GAME_SAVE_HALF), 0);
}

TEST_F(Saves, ShortOrMissingFileLoadsWhatItHoldsAndZeros)
{
    // Size 0 stands for no file at all. The others stop inside the first half, exactly at its end,
    // and one byte short of a full save; even that last one, 24703 bytes, counts as a failed load.
    for (int size : {0, 1000, GAME_SAVE_HALF, GAME_SAVE_SIZE - 1}) {
        SCOPED_TRACE(size);
        clear_reports();
        osd_lines.clear();
        bytes content = pattern(size, 3);
        if (size)
            write_file("0.v2save", content);
        else
            remove("0.v2save");
        // Without this fill, zeros after the end of the file could simply be what memory held
        // before the load.
        memset(game_save, 0x55, sizeof game_save); // something to be cleared
        bytes expected(GAME_SAVE_SIZE, 0);
        std::copy(content.begin(), content.end(), expected.begin());

        // The declarators are evaluated from left to right, so track 2 loads the file before track
        // 3 is taken from memory.
        bytes got0 = read_track(2), got1 = read_track(3);
        EXPECT_TRUE(std::equal(got0.begin(), got0.end(), expected.begin()));
        EXPECT_TRUE(std::equal(got1.begin(), got1.end(), expected.begin() + GAME_SAVE_HALF));
        EXPECT_TRUE(reported("failed to load game from '0.v2save'", 0));
        EXPECT_TRUE(osd_shown("load game", "FAILED!"));
    }
}

TEST_F(Saves, LengthsOutsideTheLayoutAreRefused)
{
    bytes old = pattern(GAME_SAVE_SIZE, 8);
    write_file("0.v2save", old);
    memset(&ram[WRITE_BUFFER], 1, GAME_SAVE_TRACK);
    // A write must be exactly GAME_SAVE_TRACK long, leading bytes included. Sending just a half is
    // refused for both tracks, so the old file stays and last_track keeps its starting 0.
    disk_write(2, 1, WRITE_BUFFER, GAME_SAVE_HALF);
    disk_write(3, 1, WRITE_BUFFER, GAME_SAVE_HALF);
    EXPECT_TRUE(reported("saving game state failed, because length of data does not match, please fix!", 1));
    EXPECT_EQ(read_file("0.v2save"), old);
    EXPECT_EQ(last_track, 0);

    clear_reports();
    // One byte more than a half is asked for. The load must refuse it outright instead of
    // shortening it, so not even the first byte of the buffer may change.
    bytes untouched(GAME_SAVE_HALF + 1, 0xAA);
    memset(&ram[READ_BUFFER], 0xAA, GAME_SAVE_HALF + 1);
    disk_read(2, 1, READ_BUFFER, GAME_SAVE_HALF + 1);
    EXPECT_TRUE(reported("loading game state failed, because length exceeds game save data size, please fix!", 1));
    EXPECT_TRUE(std::equal(untouched.begin(), untouched.end(), &ram[READ_BUFFER]));
}

TEST_F(Saves, BuffersPastTheEndOfRamAreRefused)
{
    // The last buffers that fit are served.
    bytes half = pattern(GAME_SAVE_HALF, 4);
    // This buffer ends exactly at MEMORY_SIZE, which is the limit and still allowed.
    write_track(2, half, MEMORY_SIZE - GAME_SAVE_TRACK);
    EXPECT_EQ(errors(), 0);
    EXPECT_EQ(last_track, 2);
    disk_read(3, 1, MEMORY_SIZE - 100, 100);
    EXPECT_EQ(errors(), 0);

    // The cases are one byte too many, a start just past the end, and two high addresses.
    // 0xFFFFFFFF plus 2 wraps to 1 in 32 bits, so a bounds check that merely adds address and
    // length would let it through.
    struct {
        uint32_t data;
        uint16_t length;
    } reads[] = {{MEMORY_SIZE - 100, 101}, {MEMORY_SIZE, 1}, {0xFFFFFFFF, 2}, {0x00FFFFF0, 64}};
    bytes before = ram;
    for (auto &r : reads) {
        SCOPED_TRACE(r.data);
        clear_reports();
        disk_read(2, 1, r.data, r.length);
        EXPECT_TRUE(reported("reaches past the end of guest RAM, please fix!", 1));
        EXPECT_TRUE(osd_lines.empty());
    }
    EXPECT_TRUE(ram == before) << "guest memory untouched";

    // The first address is one byte too high for a whole track; the second makes the 32-bit sum
    // wrap around.
    for (uint32_t data : {(uint32_t)MEMORY_SIZE - GAME_SAVE_TRACK + 1, 0xFFFFFF00u}) {
        SCOPED_TRACE(data);
        clear_reports();
        disk_write(3, 1, data, GAME_SAVE_TRACK);
        EXPECT_TRUE(reported("reaches past the end of guest RAM, please fix!", 1));
    }
    // Still 2 from the one accepted write. Track 3 was refused both times, so the save was never
    // completed and no file may exist.
    EXPECT_EQ(last_track, 2);
    EXPECT_TRUE(directory().empty());
}

TEST_F(Saves, MissionDiskRefusesSavesAndTouchesNoFile)
{
    bytes old = pattern(GAME_SAVE_SIZE, 8);
    write_file("0.v2save", old);
    mission_disk = 1;
    // Both tracks are turned down with an on-screen message alone: last_track stays 0, the old
    // save stays, and no error is reported because this is expected use.
    save_slot(0, pattern(GAME_SAVE_HALF, 1), pattern(GAME_SAVE_HALF, 2));
    EXPECT_TRUE(osd_shown("", "not applicable"));
    EXPECT_EQ(read_file("0.v2save"), old);
    EXPECT_EQ(directory(), std::vector<std::string>{"0.v2save"});
    EXPECT_EQ(last_track, 0);
    EXPECT_EQ(errors(), 0);
}

TEST_F(Saves, MissionDiskLoadsItsEntries)
{
    bytes disk2 = pattern(VANTOR_MISSION_DISK_2_ENTRIES * GAME_SAVE_SIZE, 77);
    vantor2_set_mission_disk(2, disk2.data());
    // Entries count from 1 while the data starts at offset 0, so entry 9 lies at 8 *
    // GAME_SAVE_SIZE. The guest reaches it as slot 9, through tracks 20 and 21.
    const uint8_t *entry = get_mission_disk(2, 9);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(memcmp(entry, &disk2[8 * GAME_SAVE_SIZE], GAME_SAVE_SIZE), 0);
    write_file("9.v2save", pattern(GAME_SAVE_SIZE, 6)); // not used while a disk is in
    mission_disk = 2;
    EXPECT_EQ(read_track(20), bytes(entry, entry + GAME_SAVE_HALF));
    EXPECT_TRUE(osd_shown("loaded mission", "disk 2 #9"));
    EXPECT_EQ(read_track(21), bytes(entry + GAME_SAVE_HALF, entry + GAME_SAVE_SIZE));

    clear_reports();
    // Track 2 is slot 0, for which the disk has no entry. The guest receives zeros and not the
    // entry loaded just before.
    EXPECT_EQ(read_track(2), bytes(GAME_SAVE_HALF, 0));
    EXPECT_TRUE(reported("failed to load mission disk 2 #0", 0));
    EXPECT_TRUE(osd_shown("load mission", "FAILED!"));

    // With no mission disk in, the same track 20 is served from 9.v2save again.
    mission_disk = 0;
    read_track(20);
    EXPECT_TRUE(osd_shown("loaded game", "#9"));
    // disk2 is local to this test, so the mission disk is unset before that buffer goes away.
    vantor2_set_mission_disk(2, nullptr);
}

// Takes a user id that file permissions bind, for as long as it lives.
struct ordinary_user {
    bool dropped = false, failed = false;
    ordinary_user()
    {
        // Root passes permission checks, so tests relying on them would prove nothing. Other users
        // need no change, and both flags then stay false; failed is set only when root could not
        // switch.
        if (geteuid() == 0) {
            dropped = seteuid(65534) == 0;
            failed = !dropped;
        }
    }
    ~ordinary_user()
    {
        // Going on under the wrong user id would upset every later test in this process, and a
        // destructor cannot return a failure, so the run ends here.
        if (dropped && seteuid(0) != 0)
            abort();
    }
};

// Each way a save can fail must leave the previous one as it was.
class FailedSave : public Saves {
protected:
    // Seed 8 differs from the seeds 1 and 2 of the new data, so even a partly overwritten file is
    // told from the old one.
    bytes old = pattern(GAME_SAVE_SIZE, 8);

    void SetUp() override
    {
        // The base set-up has to run first, because it enters the working directory the old save
        // is written to.
        Saves::SetUp();
        write_file("0.v2save", old);
    }

    // Checks for the success messages as well as the failure ones, since a save that announced
    // both would mislead the player.
    void expect_failure_reported()
    {
        EXPECT_TRUE(reported("failed to save game to '0.v2save'", 1));
        EXPECT_TRUE(osd_shown("save game", "FAILED!"));
        EXPECT_FALSE(reported("Game state saved"));
        EXPECT_FALSE(osd_shown("saved game", "#0"));
    }
};

TEST_F(FailedSave, WriteStoppingHalfWay)
{
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    // The limit falls between one half and the full file, 12352 < 16384 < 24704, so the write
    // starts and then runs out. Only the soft limit is lowered, which lets the test raise it
    // again.
    small.rlim_cur = 16384;
    // SIGXFSZ ends the process by default. When it is ignored, the write past the limit fails with
    // EFBIG and the save code can handle it.
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    save_slot(0, pattern(GAME_SAVE_HALF, 1), pattern(GAME_SAVE_HALF, 2));
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);

    expect_failure_reported();
    EXPECT_EQ(read_file("0.v2save"), old);
    EXPECT_EQ(directory(), std::vector<std::string>{"0.v2save"}) << "the partial file is removed";
}

TEST_F(FailedSave, UnwritableDirectory)
{
    ASSERT_EQ(chmod("0.v2save", 0666), 0); // only the directory stands in the way
    // Without write permission on the directory, no file can be created in it or renamed over the
    // old save.
    ASSERT_EQ(chmod(".", 0555), 0);
    {
        // The inner block limits the changed user id to the save itself; the original id is back
        // before the results are checked.
        ordinary_user user;
        if (user.failed)
            GTEST_SKIP() << "running as root and cannot take another user id";
        save_slot(0, pattern(GAME_SAVE_HALF, 1), pattern(GAME_SAVE_HALF, 2));
    }
    expect_failure_reported();
    EXPECT_EQ(read_file("0.v2save"), old);
    EXPECT_EQ(directory(), std::vector<std::string>{"0.v2save"});
}

TEST_F(FailedSave, OldSaveCannotBeReplaced)
{
    // The old save gives way to a directory of the same name. The new data can still be written to
    // a temporary file, but the final rename fails, so this covers the clean-up after a complete
    // write.
    ASSERT_EQ(remove("0.v2save"), 0);
    ASSERT_EQ(mkdir("0.v2save", 0755), 0); // something rename cannot replace
    save_slot(0, pattern(GAME_SAVE_HALF, 1), pattern(GAME_SAVE_HALF, 2));
    expect_failure_reported();
    struct stat st;
    ASSERT_EQ(stat("0.v2save", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(directory(), std::vector<std::string>{"0.v2save"}) << "the new file is removed";
}

TEST_F(FailedSave, ReadOnlySaveStaysProtected)
{
    // Renaming over a file needs write permission on the directory, not on the file. In this open
    // directory the system would allow the replacement, so the save has to honour the file's
    // read-only mode itself.
    ASSERT_EQ(chmod("0.v2save", 0444), 0);
    ASSERT_EQ(chmod(".", 0777), 0);
    {
        ordinary_user user;
        if (user.failed)
            GTEST_SKIP() << "running as root and cannot take another user id";
        save_slot(0, pattern(GAME_SAVE_HALF, 1), pattern(GAME_SAVE_HALF, 2));
    }
    expect_failure_reported();
    EXPECT_EQ(read_file("0.v2save"), old);
    EXPECT_EQ(directory(), std::vector<std::string>{"0.v2save"});
}

TEST_F(FailedSave, AFileSizeLimitFailsTheSaveWithItsReasonInsteadOfEndingTheProgram)
{
    // The program's own start-up, not the test, sets SIGXFSZ aside.
    void (*previous)(int) = signal(SIGXFSZ, SIG_DFL);
    // Must run after SIGXFSZ is set to its default, since this call is what keeps the signal from
    // ending the process. Without it, the save below would stop the whole test run.
    init_saves();
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 16384;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    save_slot(0, pattern(GAME_SAVE_HALF, 1), pattern(GAME_SAVE_HALF, 2));
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);

    expect_failure_reported();
    EXPECT_TRUE(reported(strerror(EFBIG), 0)) << "the system's reason";
    EXPECT_EQ(read_file("0.v2save"), old);
    EXPECT_EQ(directory(), std::vector<std::string>{"0.v2save"});
}

TEST_F(Saves, OnlyARegularFileIsLoadedAndNothingElseIsWaitedFor)
{
    // Each maker creates its object under the given name and returns 0 on success. Lambdas without
    // captures convert to the plain function pointer.
    const struct {
        const char *what;
        int (*make)(const char *);
    } cases[] = {
        {"a FIFO", [](const char *n) { return mkfifo(n, 0666); }},
        {"a directory", [](const char *n) { return mkdir(n, 0755); }},
        {"a link to a FIFO",
         [](const char *n) { return mkfifo("fifo", 0666) != 0 || symlink("fifo", n) != 0 ? -1 : 0; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        clear_reports();
        osd_lines.clear();
        ASSERT_EQ(c.make("0.v2save"), 0);
        // Opening a FIFO for reading normally blocks until a writer appears. None ever does here,
        // so a load that simply opened the file would hang instead of failing.
        EXPECT_EQ(read_track(2), bytes(GAME_SAVE_HALF, 0));
        EXPECT_TRUE(reported("'0.v2save' is not a regular file; it is not read as a game save", 0));
        EXPECT_TRUE(osd_shown("load game", "FAILED!"));
        EXPECT_EQ(errors(), 0);
        // Removes whichever kind was made; -f accepts that fifo exists only after the last case.
        ASSERT_EQ(system("rm -rf 0.v2save fifo"), 0);
    }
    // A link to a save is one.
    write_file("real", pattern(GAME_SAVE_SIZE, 3));
    // The file type is judged after following the link, so a link to a regular file of full size
    // loads normally.
    ASSERT_EQ(symlink("real", "0.v2save"), 0);
    bytes all = pattern(GAME_SAVE_SIZE, 3);
    EXPECT_EQ(read_track(2), bytes(all.begin(), all.begin() + GAME_SAVE_HALF));
    EXPECT_TRUE(osd_shown("loaded game", "#0"));
}

TEST_F(Saves, LinksPlantedAtTheNamesOfASaveNeverGetItsBytes)
{
    // Every name the save may touch: the save itself, and temp names as this
    // and earlier versions made them.
    bytes victim_bytes = pattern(100, 9);
    write_file("victim", victim_bytes);
    const std::string names[] = {"0.v2save", "0.v2save." + std::to_string(getpid()) + ".tmp", "0.v2save.tmp",
                                 "0.v2save.XXXXXX.tmp"};
    for (const std::string &n : names)
        ASSERT_EQ(symlink("victim", n.c_str()), 0) << n;
    bytes half0 = pattern(GAME_SAVE_HALF, 1), half1 = pattern(GAME_SAVE_HALF, 2);
    save_slot(0, half0, half1);
    EXPECT_EQ(errors(), 0);
    EXPECT_EQ(read_file("victim"), victim_bytes);
    struct stat st;
    // lstat looks at the name itself; stat would follow a remaining link to victim and report a
    // regular file either way.
    ASSERT_EQ(lstat("0.v2save", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link is replaced, not written through";
    EXPECT_EQ(read_file("0.v2save").size(), (size_t)GAME_SAVE_SIZE);
    EXPECT_EQ(directory().size(), 5u) << "victim, the save and the three other links";
}

TEST_F(Saves, TempFilesOfSavesThatNeverFinishedAreRemovedAtStart)
{
    // Names that match: a slot number, which may be -1, then .v2save, a middle part of letters or
    // digits, and .tmp.
    const char *const stale[] = {"0.v2save.a1B2c3.tmp", "3.v2save.4242.tmp", "-1.v2save.zzzzzz.tmp"};
    // Each name is kept for a reason of its own: a finished save, no slot name, text after .tmp,
    // text before the slot number, a lock held by a writer, and a link instead of a regular file.
    const char *const kept[] = {"0.v2save",
                                "notes.tmp",
                                "0.v2save.a1B2c3.tmp.keep",
                                "x0.v2save.a1B2c3.tmp",
                                "2.v2save.busy00.tmp",
                                "5.v2save.linked.tmp"};
    for (const char *n : stale)
        write_file(n, pattern(10, 1));
    for (const char *n : kept)
        if (strcmp(n, "5.v2save.linked.tmp"))
            write_file(n, pattern(10, 1));
    ASSERT_EQ(symlink("notes.tmp", "5.v2save.linked.tmp"), 0);
    // A save still being written by another instance holds its lock.
    int busy = open("2.v2save.busy00.tmp", O_RDONLY);
    ASSERT_GE(busy, 0);
    // An flock lock belongs to the open file, not to the process. The clean-up opens the file
    // separately and so meets this lock even though both run in the same program.
    ASSERT_EQ(flock(busy, LOCK_EX), 0);
    init_saves();
    close(busy);
    std::vector<std::string> expected(std::begin(kept), std::end(kept));
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> left = directory();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, expected);
    for (const char *n : stale)
        EXPECT_TRUE(reported(std::string("Removed '") + n + "'", 0)) << n;
}

// The whole road: the guest drives the drive, the drive calls the saves.
TEST_F(Saves, GuestDrivesTheDrive)
{
    // The Saves fixture leaves the drive alone, so it is reset here and connected to the real save
    // handlers.
    exit_disk();
    disk_init(disk_read, disk_write);
    auto step_in = [] {
        emulate_disk_write(cia_word(CIAB_PRB), 0xFCFF); // /STEP and /DIR low
        emulate_disk_write(cia_word(CIAB_PRB), 0xFDFF);
    };
    // Sets both pointer halves, turns DMA on, and polls INTREQR once, which runs the handler. The
    // final 0x4000 turns DMA off so that a later poll cannot repeat the transfer.
    auto transfer = [](uint32_t at, uint16_t dsklen) {
        emulate_disk_write(chip_address(DSKPTH), (uint16_t)(at >> 16));
        emulate_disk_write(chip_address(DSKPTL), (uint16_t)at);
        emulate_disk_write(chip_address(DSKLEN), dsklen);
        emulate_disk_read(chip_address(INTREQR));
        emulate_disk_write(chip_address(DSKLEN), 0x4000);
    };
    bytes half0 = pattern(GAME_SAVE_HALF, 1), half1 = pattern(GAME_SAVE_HALF, 2);
    // DSKLEN counts words, so the byte lengths are halved. A half of 12352 bytes is 6176 words, or
    // 0x1820, which makes the read command 0x9820.
    const uint16_t write_track = 0xC000 | (GAME_SAVE_TRACK / 2);
    const uint16_t read_track = 0x8000 | (GAME_SAVE_HALF / 2);

    // Two steps from track 0 reach track 2, the first half of slot 0; the single step further down
    // reaches track 3, which completes the save.
    step_in();
    step_in();
    memcpy(&ram[WRITE_BUFFER + 512], half0.data(), GAME_SAVE_HALF);
    transfer(WRITE_BUFFER, write_track);
    step_in();
    memcpy(&ram[WRITE_BUFFER + 512], half1.data(), GAME_SAVE_HALF);
    transfer(WRITE_BUFFER, write_track);
    EXPECT_EQ(read_file("0.v2save").size(), 24704u);

    // Clears the halves in memory. Reading an odd track does not load the file, so track 3 gives
    // zeros until the head has gone back and read track 2.
    exit_saves();
    transfer(READ_BUFFER, read_track); // track 3 first: nothing loaded yet
    EXPECT_EQ(bytes(&ram[READ_BUFFER], &ram[READ_BUFFER] + GAME_SAVE_HALF), bytes(GAME_SAVE_HALF, 0));
    emulate_disk_write(cia_word(CIAB_PRB), 0xFEFF); // /STEP low, /DIR high: out to track 2
    emulate_disk_write(cia_word(CIAB_PRB), 0xFFFF);
    transfer(READ_BUFFER, read_track);
    EXPECT_EQ(bytes(&ram[READ_BUFFER], &ram[READ_BUFFER] + GAME_SAVE_HALF), half0);
    exit_disk();
}

} // namespace
