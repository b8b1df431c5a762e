// Save states: the whole emulated machine and the host state that decides what happens
// next, in files of our own format, and the nine slots the player saves to and loads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum {
    // The format this program writes; it reads every format from 1 up to this one.
    SAVESTATE_FORMAT_VERSION = 2,
    SAVESTATE_SLOTS = 9,
    SAVESTATE_PREVIEW_WIDTH = 160, // the emulated picture scaled down by 2 (320 x 200 by 4)
    SAVESTATE_PREVIEW_HEIGHT = 100,
};

// Why a state was refused; 0 when it was taken (or written).
enum savestate_result {
    SAVESTATE_OK = 0,
    SAVESTATE_FILE = -1,     // cannot be read or written (or no regular file)
    SAVESTATE_MAGIC = -2,    // not a save state
    SAVESTATE_VERSION = -3,  // a format version this program does not read
    SAVESTATE_IMAGE = -4,    // taken from another game image
    SAVESTATE_LENGTH = -5,   // truncated, too long, or a section of the wrong length
    SAVESTATE_CHECKSUM = -6, // a section's checksum does not match (or it does not unpack)
    SAVESTATE_VALUE = -7,    // a section holds a value this program cannot run with
    SAVESTATE_BUSY = -8,     // another state is still being written
};

// Snapshots: the state as it is now in memory, uncompressed, for callers that keep
// states of their own (rewind, recordings). Main thread only.
//
// savestate_snapshot fills `buffer` with the whole machine (resized to fit; a buffer
// that held a snapshot before is reused without allocating, as long as the capture
// lists and the sound ring do not grow) and returns its size. It costs well under a
// millisecond on the demo.
size_t savestate_snapshot(std::vector<uint8_t> &buffer);
// Checks a snapshot whole and only then takes it, exactly as a state loaded from a
// file is taken: every section, then the guest's keyboard and joystick brought to
// what the player holds now (keys held in the state and not now are released once,
// as a real release). A refused snapshot changes nothing and is logged as "state
// '<name>' refused: <reason>". Returns a savestate_result.
int savestate_apply_snapshot(const uint8_t *data, size_t size, const char *name);
// A snapshot packed into a state file's bytes (each section deflated, with its CRC).
// Touches nothing but its arguments, so any thread may call it.
void savestate_pack(const uint8_t *snapshot, size_t size, std::vector<uint8_t> &file);

// The state as it is now, the whole file's bytes. The emulated machine must be set up
// (the application's buffers, the guest loaded).
std::vector<uint8_t> savestate_encode();
// Checks every section of a state file's bytes and only then takes them all (as
// savestate_apply_snapshot does); a refused state leaves everything as it was. name is
// the file for the messages. Returns a savestate_result.
int savestate_apply(const uint8_t *data, size_t size, const char *name);
// Only the checks of savestate_apply: nothing is taken and nothing is logged; the reason
// of a refusal is savestate_last_refusal(). Returns a savestate_result.
int savestate_check(const uint8_t *data, size_t size);
// The same for a file, which must be a regular file: a FIFO, a directory or a device
// is refused without being opened for reading.
int savestate_read(const char *path);
// Only the checks of savestate_read: nothing is taken.
int savestate_check_file(const char *path);
// Writes the state as it is now to a file as a whole (temporary file, flushed,
// renamed), on the calling thread.
int savestate_write(const char *path);
// The same off the main thread: the main thread takes the snapshot; packing,
// writing, flushing and renaming run on a worker thread. SAVESTATE_BUSY (with a log
// line) while the last one is still being written: two never mix. done, when given,
// is called on the main thread (from savestate_poll or savestate_wait) with the result
// and the file.
typedef void (*savestate_done)(int result, const char *path);
int savestate_write_async(const char *path, savestate_done done);
// Once per pass of the main loop: a write that has finished is joined and reported.
void savestate_poll();
// Waits for a write in progress and reports it (at exit, and for tests).
void savestate_wait();
// A write is in progress.
int savestate_writing();

// The preview picture of a state file (RGB, 160 x 100) after the whole file passed
// its checks, and when saved_at is given, the time it was saved (seconds since 1970,
// 0 for a state of format 1, which did not keep it); nothing is taken. A refusal is
// logged with the file's name and why, as a load's is. Returns a savestate_result.
int savestate_read_preview(const char *path, uint8_t *rgb, int64_t *saved_at = nullptr);
// The reason the last refused state was refused, in full ("" before any).
const char *savestate_last_refusal();
// Short reason for the information line ("magic", "version", ...).
const char *savestate_short_reason(int result);

// The slots: files "<dir>/<slot>.v2state", slot 1 to 9, the first chosen at start.
// The folder is made (with its parents) at the first save.
// Setting the folder removes the stale temp files in it (files_remove_stale_temps).
void savestate_set_dir(const char *dir);
int savestate_slot();
// The host shortcuts: choose the previous (-1) or next (+1) slot and show it with its
// picture and the date and time it was saved, save into the chosen slot (shown when
// written), load from it. Each shows its message.
void savestate_pick(int step);
void savestate_save_slot();
void savestate_load_slot();
// The page with the chosen slot's picture (640 x 400 RGBA) while its message is
// shown, else null.
const uint8_t *savestate_preview_page();

// Resume: "<dir>/resume.v2state". savestate_resume loads it when it is there (and
// says so): 1 when it was taken, 0 when there is none, else a savestate_result after
// the reason was logged (the program then starts as without it). savestate_save_resume
// writes the state as it is now through the worker and waits for it.
const char *savestate_resume_path();
int savestate_resume();
int savestate_save_resume();

// Back to the start: the worker joined, slot 1, no picture; safe in any state.
void exit_savestate();

// For tests: where the information-line messages go (osd_info by default).
typedef void (*savestate_osd)(const char *label, const char *value);
void savestate_set_osd(savestate_osd osd);
