// Game saves: the drive's read and write handlers on save files and mission disks.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int GAME_SAVE_HALF = 12352;              // one track's payload
constexpr int GAME_SAVE_SIZE = 2 * GAME_SAVE_HALF; // one save file or mission entry
constexpr int GAME_SAVE_TRACK = 12864;             // a written track: 512 bytes, then the payload

// The save in hand: half 0 from the even track of a slot, half 1 from the odd one.
extern uint8_t game_save[2][GAME_SAVE_HALF];
// The track of the last stored write (a repeat of it is the disk's other side).
extern int last_track;

// The drive handlers given to disk_init. Tracks 2n + 2 and 2n + 3 hold slot n,
// kept in the file "<n>.v2save" of the save directory; while a mission disk
// is inserted, loads come from it and saves are refused. side is not used.
void disk_write(int track, int side, uint32_t data, uint16_t length);
void disk_read(int track, int side, uint32_t data, uint16_t length);

// Writes count bytes to the file name as a whole or not at all: into a temp file beside
// it (the scheme of files.h), flushed to the disk, then renamed over it (a read-only file stays). Every
// failure is logged with the file and the reason; false then, and the old file stands.
bool saves_write_file(const char *name, const void *bytes, size_t count);
// The same without the log: false with errno set and, when why is given, the line
// saves_write_file would log (without its newline).
bool saves_replace_file(const char *name, const void *bytes, size_t count, char *why, size_t why_size);

// Save states: the save in hand and the last written track as a plain byte record (its
// size, writing it, checking a record: 0, or STATE_RECORD_LENGTH / STATE_RECORD_VALUE
// of state_record.h, and taking one that passed the check).
size_t saves_state_size();
void saves_state_save(uint8_t *out);
int saves_state_check(const uint8_t *in, size_t size);
void saves_state_load(const uint8_t *in);

// Before the first save: a file-size limit makes writes fail (SIGXFSZ ignored)
// instead of ending the program, and temp files of writes that never finished
// are removed from the current directory (files_remove_stale_temps).
void init_saves();
// The directory of the save files (null or empty: the current directory). A
// missing one is made, with its parents, and stale temp files are removed from it. Returns 0, or -1 after reporting a path
// that cannot be made or is no directory (the saves stay in the current one).
int saves_set_dir(const char *dir);
// mkdir -p: each missing directory of the path in turn, made with mode (before the
// umask). Returns 0, or -1 with errno set.
int saves_make_directories(const char *path, unsigned mode);

// Forgets the save in hand and the save directory (the start state).
void exit_saves();

// For tests: where the information-line messages go (osd_info by default).
typedef void (*saves_osd)(const char *label, const char *value);
void saves_set_osd(saves_osd osd);
