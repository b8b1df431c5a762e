// Reading only regular files, and the temp files of whole-or-nothing writes.
#include "files.h"

#include "libsdl/print.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Opens files for reading without being held up by special files, and handles the temp files that
// whole writes go through. A writer builds a name with files_temp_template and passes it to
// files_make_temp, which creates the file and returns it locked. The clean-up recognises such
// names and tries for the same lock, so the lock alone separates a write in progress from a
// leftover. Name pattern, suffix and target tables must therefore change together.
const char FILES_NOT_REGULAR[] = "not a regular file";

int files_open_regular(const char *path, const char **why)
{
    // Non-blocking: a FIFO without a writer would otherwise hold the open itself.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (why)
            *why = strerror(errno);
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        // close may overwrite errno, so the fstat error is kept for both the message and the
        // caller.
        int error = errno;
        close(fd);
        if (why)
            *why = strerror(error);
        errno = error;
        return -1;
    }
    // The type comes from the open descriptor, not the path, so the file checked is the file read
    // even if the path is replaced meanwhile.
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        if (why)
            *why = FILES_NOT_REGULAR;
        errno = EINVAL;
        return -1;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

FILE *files_fopen_regular(const char *path, const char **why)
{
    int fd = files_open_regular(path, why);
    if (fd < 0)
        return nullptr;
    FILE *file = fdopen(fd, "rb");
    // fdopen leaves the descriptor open when it fails, so it is closed here; on success fclose
    // closes it.
    if (!file) {
        int error = errno;
        close(fd);
        if (why)
            *why = strerror(error);
        errno = error;
    }
    return file;
}

namespace {

const char TEMP_SUFFIX[] = ".tmp";
// sizeof counts the ending zero, hence the - 1: the suffix length is 4.
enum { TEMP_SUFFIX_LENGTH = sizeof TEMP_SUFFIX - 1, TEMP_RANDOM = 6 };

// The files written whole: "<n><suffix>" for a slot number n, and names of their own.
const char *const numbered[] = {".v2save", ".v2state"};
const char *const fixed[] = {"vantor-vr.state", "resume.v2state"};

// The name ends at length, not at a zero. For "-12.v2save" the sign and the digits are skipped and
// ".v2save" is found in the table; "-.v2save" has no digits and fails.
bool target_is_ours(const char *name, size_t length)
{
    for (const char *f : fixed)
        if (strlen(f) == length && memcmp(f, name, length) == 0)
            return true;
    const char *p = name, *end = name + length;
    if (p < end && *p == '-')
        p++;
    const char *digits = p;
    while (p < end && *p >= '0' && *p <= '9')
        p++;
    if (p == digits)
        return false;
    for (const char *s : numbered)
        if ((size_t)(end - p) == strlen(s) && memcmp(p, s, end - p) == 0)
            return true;
    return false;
}

bool all_of(const char *s, size_t n, const char *set)
{
    // strchr also finds a set's ending zero, so a zero character is refused first.
    for (size_t i = 0; i < n; i++)
        if (!s[i] || !strchr(set, s[i]))
            return false;
    return true;
}

} // namespace

bool files_temp_template(char *out, size_t size, const char *name)
{
    // snprintf returns the full length even when it cuts: "3.v2save" needs 19 characters, so a
    // size of 19 fails and 20 fits.
    int n = snprintf(out, size, "%s.XXXXXX%s", name, TEMP_SUFFIX);
    return n > 0 && (size_t)n < size;
}

int files_make_temp(char *templ)
{
    // The X's are replaced in place, so templ must be writable and afterwards holds the name to
    // rename or remove.
    int fd = mkostemps(templ, TEMP_SUFFIX_LENGTH, O_CLOEXEC);
    if (fd < 0)
        return -1;
    // Held until the file is renamed or removed: the clean-up leaves a locked one alone.
    flock(fd, LOCK_EX);
    return fd;
}

bool files_is_stale_temp_name(const char *entry)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    size_t length = strlen(entry);
    if (length <= TEMP_SUFFIX_LENGTH || strcmp(entry + length - TEMP_SUFFIX_LENGTH, TEMP_SUFFIX) != 0)
        return false;
    size_t body = length - TEMP_SUFFIX_LENGTH; // "<name>.<middle>"
    // The search stops before the suffix. In "3.v2save.a1B2c3.tmp" body is 15 and the dot is at 8,
    // leaving a middle of 6 characters and the name "3.v2save".
    const char *dot = (const char *)memrchr(entry, '.', body);
    if (!dot || dot == entry)
        return false;
    const char *middle = dot + 1;
    size_t middle_length = body - (size_t)(middle - entry);
    bool random = middle_length == TEMP_RANDOM && all_of(middle, middle_length, letters);
    bool pid = middle_length > 0 && all_of(middle, middle_length, "0123456789"); // older versions
    return (random || pid) && target_is_ours(entry, (size_t)(dot - entry));
}

int files_remove_stale_temps(const char *dir)
{
    DIR *d = opendir(dir && *dir ? dir : ".");
    if (!d)
        return 0;
    int removed = 0;
    while (struct dirent *e = readdir(d)) {
        if (!files_is_stale_temp_name(e->d_name))
            continue;
        int fd = openat(dirfd(d), e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        struct stat st;
        // The order matters: the file is unlinked only once the lock is won, and LOCK_NB makes a
        // writer's lock fail the test at once instead of stalling start-up.
        if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            unlinkat(dirfd(d), e->d_name, 0) == 0) {
            _print_info("Removed '%s' in '%s', left by a write that did not finish\n", e->d_name,
                        dir && *dir ? dir : ".");
            removed++;
        }
        if (fd >= 0)
            close(fd);
    }
    closedir(d);
    return removed;
}
