// Reading only regular files, and the temp files of whole-or-nothing writes.
#include "support/reports.h"
#include "support/work_dir.h"
#include "vantor/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

// SetUp and TearDown run around each test, so the relative names below are made inside the work
// directory and reported() can search the captured reports. The tests build real file-system
// objects there (plain files, links, FIFOs, a socket, held locks) and check both what the files_
// calls return and what they leave on disk. The helpers ahead of the tests make those objects and
// list a folder for comparison.
class Files : public ::testing::Test {
protected:
    void SetUp() override
    {
        capture_reports();
        ASSERT_EQ(enter_work_dir("files"), 0);
    }
    void TearDown() override
    {
        leave_work_dir();
        release_reports();
    }
};

// Returns nothing because the ASSERT macros need a void function. A failed one ends only this
// helper; the calling test goes on with its next line.
void write_file(const char *name, const char *text)
{
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(write(fd, text, strlen(text)), (ssize_t)strlen(text));
    close(fd);
}

// The names in dir without the two dot entries, sorted because readdir promises no order. A folder
// that cannot be opened gives an empty list.
std::vector<std::string> entries(const char *dir)
{
    std::vector<std::string> names;
    DIR *d = opendir(dir);
    while (dirent *e = d ? readdir(d) : nullptr)
        if (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))
            names.push_back(e->d_name);
    if (d)
        closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// bind is what creates the socket's name in the folder, and the name outlives the close, so the
// path stays behind as a socket that nobody serves. Returns bind's result, 0 on success.
int make_socket(const char *name)
{
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un at = {};
    at.sun_family = AF_UNIX;
    // sun_path is a short fixed array, so a long name would be cut here; the relative names of the
    // work directory fit.
    snprintf(at.sun_path, sizeof at.sun_path, "%s", name);
    int result = bind(fd, (sockaddr *)&at, sizeof at);
    close(fd);
    return result;
}

TEST_F(Files, OnlyARegularFileIsOpenedAndNothingElseIsWaitedFor)
{
    write_file("plain", "bytes");
    // Links are judged by what they lead to: this one must open, the one to the FIFO must be
    // refused.
    ASSERT_EQ(symlink("plain", "link"), 0);
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    ASSERT_EQ(symlink("fifo", "link-to-fifo"), 0);
    ASSERT_EQ(mkdir("folder", 0700), 0);
    ASSERT_EQ(make_socket("socket"), 0);
    // How a row is read: no reason and error 0 means the file opens; no reason with an error means
    // the reason must be strerror's text for it, as with ENOENT for "missing"; a given reason is
    // expected word for word beside its errno.
    const struct {
        const char *path;
        const char *why; // null: opened
        int error;
    } cases[] = {
        {"plain", nullptr, 0},
        {"link", nullptr, 0},
        {"fifo", FILES_NOT_REGULAR, EINVAL}, // no writer: a blocking open would wait for good
        {"link-to-fifo", FILES_NOT_REGULAR, EINVAL},
        {"folder", FILES_NOT_REGULAR, EINVAL},
        {"socket", nullptr, ENXIO}, // a socket cannot even be opened
        {"/dev/zero", FILES_NOT_REGULAR, EINVAL},
        {"/dev/null", FILES_NOT_REGULAR, EINVAL},
        {"missing", nullptr, ENOENT},
        {"plain/below", nullptr, ENOTDIR},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        // Both start at values no refusal row expects, so a call that fails without setting the
        // reason or errno is noticed.
        const char *why = "unset";
        errno = 0;
        FILE *f = files_fopen_regular(c.path, &why);
        if (!c.why && !c.error) {
            ASSERT_NE(f, nullptr);
            // Zeroed and larger than the five bytes of the file, so the text is terminated for the
            // string comparison.
            char text[8] = {};
            EXPECT_EQ(fread(text, 1, sizeof text, f), 5u);
            EXPECT_STREQ(text, "bytes");
            EXPECT_EQ(fcntl(fileno(f), F_GETFL) & O_NONBLOCK, 0) << "blocking again for the reader";
            EXPECT_NE(fcntl(fileno(f), F_GETFD) & FD_CLOEXEC, 0);
            fclose(f);
            continue;
        }
        EXPECT_EQ(f, nullptr);
        EXPECT_EQ(errno, c.error);
        EXPECT_STREQ(why, c.why ? c.why : strerror(c.error));
    }
    EXPECT_STREQ(FILES_NOT_REGULAR, "not a regular file");
    // A FIFO that has a writer is refused as well: nothing is read from it.
    int reader = open("fifo", O_RDONLY | O_NONBLOCK);
    // The reader has to be open first: a blocking write-only open of a FIFO waits until somebody
    // has it open for reading, and nobody else would.
    int writer = open("fifo", O_WRONLY);
    ASSERT_GE(writer, 0);
    // The caller may pass null when it does not want the reason.
    EXPECT_EQ(files_open_regular("fifo", nullptr), -1);
    close(writer);
    close(reader);
}

TEST_F(Files, TempNamesOfTheFilesWrittenWhole)
{
    char templ[64];
    ASSERT_TRUE(files_temp_template(templ, sizeof templ, "states/3.v2state"));
    EXPECT_STREQ(templ, "states/3.v2state.XXXXXX.tmp");
    // The name alone has 16 characters; with ".XXXXXX.tmp" and the terminator it needs 28 bytes,
    // so this buffer must be turned down.
    char tiny[16];
    EXPECT_FALSE(files_temp_template(tiny, sizeof tiny, "states/3.v2state"));
    // The made file follows the scheme the clean-up knows, and is locked by its maker.
    ASSERT_TRUE(files_temp_template(templ, sizeof templ, "0.v2save"));
    int fd = files_make_temp(templ);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(files_is_stale_temp_name(templ)) << templ;
    int other = open(templ, O_RDONLY);
    // A flock lock belongs to the open file description, so a second open conflicts even within
    // one process. Without LOCK_NB this call would wait for a lock that the test itself holds.
    EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), -1) << "held by its writer";
    close(other);
    close(fd);
    unlink(templ);

    // None of these files exists, so the name alone decides. The accepted ones are a known base
    // name, a dot, a middle part and a final ".tmp"; a numbered base may be negative.
    const struct {
        const char *name;
        bool stale;
    } cases[] = {
        {"0.v2save.a1B2c3.tmp", true},
        {"-1.v2save.zzzzzz.tmp", true},
        {"12.v2save.4242.tmp", true}, // older versions: the writer's pid
        {"1.v2state.Qw3rTy.tmp", true},
        {"9.v2state.000000.tmp", true},
        {"vantor-vr.state.AbCdEf.tmp", true},
        {"vantor-vr.state.tmp", false},
        {"vantor-vr.state.AbCdE.tmp", false},   // five letters
        {"vantor-vr.state.AbCdEfG.tmp", false}, // seven
        {"vantor-vr.state.Ab-dEf.tmp", false},
        {"vantor-vr.states.AbCdEf.tmp", false},
        {"notes.AbCdEf.tmp", false}, // not a file of ours: the user's
        {"x1.v2state.AbCdEf.tmp", false},
        {".v2state.AbCdEf.tmp", false},
        {"1.v2state.AbCdEf.tmp.keep", false},
        {"1.v2state", false},
        {"1.v2state.AbCdEf", false},
        {"1.v2save.v2state.AbCdEf.tmp", false},
        {".tmp", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(files_is_stale_temp_name(c.name), c.stale) << c.name;
}

TEST_F(Files, StaleTempsGoALockedOneLinksAndOthersStay)
{
    // Three temps are free to go. The locked one, the link and the FIFO also have matching names
    // and must stay for what they are, while the other two files stay for their names.
    ASSERT_EQ(mkdir("dir", 0700), 0);
    const char *const stale[] = {"dir/1.v2state.Qw3rTy.tmp", "dir/vantor-vr.state.AbCdEf.tmp",
                                 "dir/0.v2save.a1B2c3.tmp"};
    for (const char *n : stale)
        write_file(n, "half a file");
    write_file("dir/2.v2state.Locked.tmp", "being written");
    write_file("dir/1.v2state", "a state");
    write_file("dir/notes.AbCdEf.tmp", "the user's");
    write_file("target", "not ours to remove");
    // A relative target counts from the link's own folder, so "../target" leads to the file beside
    // "dir".
    ASSERT_EQ(symlink("../target", "dir/3.v2state.Linked.tmp"), 0);
    ASSERT_EQ(mkfifo("dir/4.v2state.FifoFi.tmp", 0600), 0);
    // The test plays the writer here: a read-only descriptor is enough to hold an exclusive flock.
    int busy = open("dir/2.v2state.Locked.tmp", O_RDONLY);
    ASSERT_EQ(flock(busy, LOCK_EX), 0);

    EXPECT_EQ(files_remove_stale_temps("dir"), 3);
    // Closing the descriptor drops the lock, which is what lets the second clean-up below take
    // this file.
    close(busy);
    EXPECT_EQ(entries("dir"),
              (std::vector<std::string>{"1.v2state", "2.v2state.Locked.tmp", "3.v2state.Linked.tmp",
                                        "4.v2state.FifoFi.tmp", "notes.AbCdEf.tmp"}));
    EXPECT_TRUE(reported("Removed '1.v2state.Qw3rTy.tmp' in 'dir', left by a write that did not finish\n", 0));
    // The two are "dir" and "target".
    EXPECT_EQ(entries(".").size(), 2u) << "the link's target stays";
    // Once its writer is gone, the locked one goes at the next start; a missing
    // folder is no error.
    EXPECT_EQ(files_remove_stale_temps("dir"), 1);
    EXPECT_EQ(files_remove_stale_temps("missing"), 0);
}

} // namespace
