// The sound as rendered, buffered and written to the file of --record-sound.
#include "sound_record.h"

#include "files.h"

#include "libsdl/print.h"
#include "libsound/sound.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// 8192 frames (171 ms) a write: a syscall every few passes, nothing allocated.
enum { RECORD_FRAMES = 8192 };
static stereo pending[RECORD_FRAMES];
// Stays below RECORD_FRAMES between calls, as a full buffer is flushed at once.
static int pending_count;
// -1 while nothing is recorded.
static int record_fd = -1;
// The caller's pointer, not a copy: it must stay valid until the recording ends, as flush prints
// it.
static const char *record_path;

int sound_record_open(const char *path)
{
    sound_record_close();
    // Non-blocking until the type is known: a FIFO without a reader would hold the open.
    int fd = open(path, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
    const char *why = nullptr;
    struct stat st;
    // The first failed check sets why. Truncating comes last, so a path that is not a regular file
    // is never emptied.
    if (fd < 0)
        why = strerror(errno);
    else if (fstat(fd, &st) != 0)
        why = strerror(errno);
    else if (!S_ISREG(st.st_mode))
        why = FILES_NOT_REGULAR;
    else if (ftruncate(fd, 0) != 0)
        why = strerror(errno);
    if (why) {
        print_error("Cannot record the sound into '%s': %s\n", path, why);
        if (fd >= 0)
            close(fd);
        return -1;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    record_fd = fd;
    record_path = path;
    pending_count = 0;
    // Set last, when the descriptor and the empty buffer are ready for frames.
    sound_set_tap(sound_record_frames);
    return 0;
}

static void flush()
{
    const char *bytes = (const char *)pending;
    size_t left = sizeof(stereo) * (size_t)pending_count;
    // Cleared before writing, so the buffer counts as empty even when the write fails.
    pending_count = 0;
    while (left > 0) {
        ssize_t n = write(record_fd, bytes, left);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes sets no errno, hence the fixed text for it.
        if (n <= 0) {
            print_error("Sound recording into '%s' stopped: %s\n", record_path,
                        n < 0 ? strerror(errno) : "no space");
            sound_set_tap(nullptr);
            close(record_fd);
            // Ends the loop in sound_record_frames and keeps sound_record_close from closing
            // twice.
            record_fd = -1;
            return;
        }
        bytes += n;
        left -= (size_t)n;
    }
}

void sound_record_frames(const stereo *frames, int count)
{
    while (count > 0 && record_fd >= 0) {
        // With 8000 frames pending and 500 coming, 192 fill the buffer, it is flushed, and the
        // next round takes 308.
        int take = RECORD_FRAMES - pending_count < count ? RECORD_FRAMES - pending_count : count;
        memcpy(pending + pending_count, frames, sizeof(stereo) * (size_t)take);
        pending_count += take;
        frames += take;
        count -= take;
        if (pending_count == RECORD_FRAMES)
            flush();
    }
}

void sound_record_close()
{
    if (record_fd < 0)
        return;
    sound_set_tap(nullptr);
    flush();
    // flush has already closed the file if its write failed.
    if (record_fd >= 0)
        close(record_fd);
    record_fd = -1;
    pending_count = 0;
}
