// Game saves in files of the save directory, and loads from the mission disks.
#include "saves.h"

#include "app.h"
#include "files.h"
#include "osd.h"
#include "shortcuts.h"
#include "vantor2.h"
#include "libsdl/print.h"
#include "state_record.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

uint8_t game_save[2][GAME_SAVE_HALF];
int last_track;

static saves_osd show = osd_info;
// Empty: the current directory, as the save files always were.
static char save_dir[PATH_MAX];

void saves_set_osd(saves_osd osd) { show = osd ? osd : osd_info; }

// The game writes a 512-byte block ahead of each track's payload.
static const uint32_t TRACK_SKIP = GAME_SAVE_TRACK - GAME_SAVE_HALF;

static mode_t file_mode = 0644;

void init_saves()
{
    // Past a file-size limit a write fails with EFBIG and the save says so,
    // instead of the signal ending the program in the middle of it.
    signal(SIGXFSZ, SIG_IGN);
    mode_t mask = umask(022);
    umask(mask);
    file_mode = 0666 & ~mask;
    files_remove_stale_temps(".");
}

void exit_saves()
{
    memset(game_save, 0, sizeof game_save);
    last_track = 0;
    save_dir[0] = 0;
}

int saves_make_directories(const char *path, unsigned mode)
{
    std::string p = path;
    for (size_t slash = p.find('/', 1);; slash = p.find('/', slash + 1)) {
        std::string part = p.substr(0, slash);
        if (!part.empty() && mkdir(part.c_str(), (mode_t)mode) != 0 && errno != EEXIST)
            return -1;
        if (slash == std::string::npos)
            return 0;
    }
}

int saves_set_dir(const char *dir)
{
    save_dir[0] = 0;
    if (!dir || !*dir)
        return 0;
    std::string path = dir;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    // Room for "/<slot>.v2save.<pid>.tmp" behind it.
    if (path.size() + 48 >= sizeof save_dir) {
        print_error("The save directory '%s' is a too long path\n", dir);
        return -1;
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0 && saves_make_directories(path.c_str(), 0777) != 0) {
        print_error("Cannot make the save directory '%s': %s\n", dir, strerror(errno));
        return -1;
    }
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        print_error("The save directory '%s' is not a directory\n", dir);
        return -1;
    }
    snprintf(save_dir, sizeof save_dir, "%s", path.c_str());
    files_remove_stale_temps(save_dir);
    return 0;
}

static int gamesave_num(int track) { return (track - 2) >> 1; }

static void save_file_name(char *name, size_t size, int slot)
{
    if (save_dir[0])
        snprintf(name, size, "%s/%d%s", save_dir, slot, vantor_gamesavesuffix);
    else
        snprintf(name, size, "%d%s", slot, vantor_gamesavesuffix);
}

// The drive's DMA pointer is the guest's own: never let it reach past RAM.
static bool inside_ram(uint32_t data, uint32_t length) { return (uint64_t)data + length <= MEMORY_SIZE; }

static bool write_all(int fd, const uint8_t *bytes, size_t count)
{
    while (count > 0) {
        ssize_t done = write(fd, bytes, count);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            if (done == 0)
                errno = EIO;
            return false;
        }
        bytes += done;
        count -= (size_t)done;
    }
    return true;
}

// The new file goes to a file of its own beside the old one and replaces it only
// once it is complete and on the disk, so no failure can lose the previous one.
bool saves_replace_file(const char *name, const void *bytes, size_t count, char *why, size_t why_size)
{
    char scratch[1];
    if (!why) {
        why = scratch;
        why_size = sizeof scratch;
    }
    int error = 0;
    // A save made read-only stays protected, as it would be if written in place.
    if (faccessat(AT_FDCWD, name, F_OK, AT_EACCESS) == 0 && faccessat(AT_FDCWD, name, W_OK, AT_EACCESS) != 0) {
        error = errno;
        snprintf(why, why_size, "cannot replace '%s': %s", name, strerror(error));
        errno = error;
        return false;
    }
    char temp[PATH_MAX + 32];
    if (!files_temp_template(temp, sizeof temp, name)) {
        snprintf(why, why_size, "cannot create a file beside '%s': the name is too long", name);
        errno = ENAMETOOLONG;
        return false;
    }
    int fd = files_make_temp(temp);
    if (fd < 0) {
        error = errno;
        snprintf(why, why_size, "cannot create a temporary file for '%s': %s", name, strerror(error));
        errno = error;
        return false;
    }
    fchmod(fd, file_mode);
    bool renamed = false;
    bool ok = write_all(fd, (const uint8_t *)bytes, count) && fsync(fd) == 0;
    error = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok)
        snprintf(why, why_size, "writing '%s' failed: %s", temp, strerror(error));
    else if (rename(temp, name) != 0) {
        ok = false;
        error = errno;
        snprintf(why, why_size, "replacing '%s' failed: %s", name, strerror(error));
    } else {
        renamed = true;
        // The rename itself reaches the disk only with its directory.
        char where[PATH_MAX + 32] = ".";
        if (const char *slash = strrchr(name, '/'))
            snprintf(where, sizeof where, "%.*s", slash == name ? 1 : (int)(slash - name), name);
        int dir = open(where, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0 || fsync(dir) != 0) {
            ok = false;
            error = errno;
            snprintf(why, why_size, "writing the directory of '%s' to the disk failed: %s", name, strerror(error));
        }
        if (dir >= 0)
            close(dir);
    }
    if (!ok && !renamed)
        unlink(temp);
    errno = error;
    return ok;
}

bool saves_write_file(const char *name, const void *bytes, size_t count)
{
    char why[2 * PATH_MAX + 128];
    if (saves_replace_file(name, bytes, count, why, sizeof why))
        return true;
    _print_info("%s\n", why);
    return false;
}

void disk_write(int track, int side, uint32_t data, uint16_t length)
{
    (void)side;
    if (mission_disk != 0) {
        show("", "not applicable");
        return;
    }
    if (length != GAME_SAVE_TRACK) {
        print_error("saving game state failed, because length of data does not match, please fix!\n");
        return;
    }
    if (!inside_ram(data, length)) {
        print_error("saving game state failed, because the track buffer at 0x%x of %u bytes "
                    "reaches past the end of guest RAM, please fix!\n",
                    (unsigned)data, (unsigned)length);
        return;
    }
    const uint8_t *payload = memory + data + TRACK_SKIP;
    uint8_t *half = game_save[track & 1];
    if (track == last_track) {
        // The same track again: the game writes both sides alike.
        if (memcmp(payload, half, GAME_SAVE_HALF) != 0)
            print_error("saving game data on other side of the disk is different, please fix!\n");
        return;
    }
    last_track = track;
    memcpy(half, payload, GAME_SAVE_HALF);
    if (!(track & 1))
        return;

    int slot = gamesave_num(track);
    char name[PATH_MAX];
    save_file_name(name, sizeof name, slot);
    if (saves_write_file(name, &game_save[0][0], sizeof game_save)) {
        _print_info("Game state saved to '%s'\n", name);
        char value[16];
        snprintf(value, sizeof value, "#%d", slot);
        show("saved game", value);
    } else {
        print_error("failed to save game to '%s'\n", name);
        show("save game", "FAILED!");
    }
}

static void load_mission(int slot)
{
    char label[48];
    snprintf(label, sizeof label, "disk %d #%d", mission_disk, slot);
    const uint8_t *entry = get_mission_disk(mission_disk, slot);
    if (entry) {
        memcpy(game_save, entry, GAME_SAVE_SIZE);
        show("loaded mission", label);
    } else {
        _print_info("failed to load mission %s\n", label);
        show("load mission", "FAILED!");
    }
}

// Only a regular file is a save: a FIFO or a device would hold the load (and
// the guest) for good, so nothing else is even opened for reading. A symbolic
// link to a save is followed.
static FILE *open_save(const char *name)
{
    const char *why = nullptr;
    FILE *file = files_fopen_regular(name, &why);
    if (!file && why == FILES_NOT_REGULAR)
        _print_info("'%s' is not a regular file; it is not read as a game save\n", name);
    return file;
}

static void load_file(int slot)
{
    char name[PATH_MAX];
    save_file_name(name, sizeof name, slot);
    bool ok = false;
    FILE *file = open_save(name);
    if (file) {
        // Byte counts, so a short file still yields what it holds.
        size_t first = fread(game_save[0], 1, GAME_SAVE_HALF, file);
        size_t second = first == GAME_SAVE_HALF ? fread(game_save[1], 1, GAME_SAVE_HALF, file) : 0;
        ok = second == GAME_SAVE_HALF;
        if (!ok) {
            _print_info("'%s' holds %zu bytes, less than a game save of %d\n", name, first + second,
                        GAME_SAVE_SIZE);
        } else if (fgetc(file) != EOF) {
            // Not a save of ours: the guest gets nothing of it rather than a guess.
            ok = false;
            memset(game_save, 0, sizeof game_save);
            _print_info("'%s' is longer than a game save of %d bytes\n", name, GAME_SAVE_SIZE);
        }
        fclose(file);
    }
    if (ok) {
        char value[16];
        snprintf(value, sizeof value, "#%d", slot);
        show("loaded game", value);
    } else {
        _print_info("failed to load game from '%s'\n", name);
        show("load game", "FAILED!");
    }
}

void disk_read(int track, int side, uint32_t data, uint16_t length)
{
    (void)side;
    if (length > GAME_SAVE_HALF) {
        print_error("loading game state failed, because length exceeds game save data size, please fix!\n");
        return;
    }
    if (!inside_ram(data, length)) {
        print_error("loading game state failed, because the track buffer at 0x%x of %u bytes "
                    "reaches past the end of guest RAM, please fix!\n",
                    (unsigned)data, (unsigned)length);
        return;
    }
    // The even track starts a slot: fetch the whole save; the odd one is served from it.
    if (!(track & 1)) {
        memset(game_save, 0, sizeof game_save);
        if (mission_disk != 0)
            load_mission(gamesave_num(track));
        else
            load_file(gamesave_num(track));
    }
    memcpy(memory + data, game_save[track & 1], length);
}

enum { SAVES_STATE_SIZE = GAME_SAVE_SIZE + 4 };

size_t saves_state_size() { return SAVES_STATE_SIZE; }

void saves_state_save(uint8_t *out)
{
    state_writer w{out};
    w.bytes(game_save, sizeof game_save);
    w.i32(last_track);
}

int saves_state_check(const uint8_t *in, size_t size)
{
    if (size != SAVES_STATE_SIZE)
        return STATE_RECORD_LENGTH;
    state_reader r{in + GAME_SAVE_SIZE, in + size};
    int32_t track = r.i32();
    return track >= 0 && track <= 84 ? STATE_RECORD_OK : STATE_RECORD_VALUE;
}

void saves_state_load(const uint8_t *in)
{
    state_reader r{in, in + SAVES_STATE_SIZE};
    r.bytes(game_save, sizeof game_save);
    last_track = r.i32();
}
