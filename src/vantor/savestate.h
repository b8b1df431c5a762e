// Save states: the whole emulated machine and the host state that decides what happens
// next, in files of our own format, and the nine slots the player saves to and loads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum {
    SAVESTATE_FORMAT_VERSION = 1,
    SAVESTATE_SLOTS = 9,
    SAVESTATE_PREVIEW_WIDTH = 160, // the emulated picture scaled down by 2 (320 x 200 by 4)
    SAVESTATE_PREVIEW_HEIGHT = 100,
};

// Why a state was refused; 0 when it was taken (or written).
enum savestate_result {
    SAVESTATE_OK = 0,
    SAVESTATE_FILE = -1,     // cannot be read or written
    SAVESTATE_MAGIC = -2,    // not a save state
    SAVESTATE_VERSION = -3,  // another format version
    SAVESTATE_IMAGE = -4,    // taken from another game image
    SAVESTATE_LENGTH = -5,   // truncated, too long, or a section of the wrong length
    SAVESTATE_CHECKSUM = -6, // a section's checksum does not match (or it does not unpack)
    SAVESTATE_VALUE = -7,    // a section holds a value this program cannot run with
};

// The state as it is now, the whole file's bytes. The emulated machine must be set up
// (the application's buffers, the guest loaded).
std::vector<uint8_t> savestate_encode();
// Checks every section of a state's bytes and only then takes them all; a refused
// state leaves everything as it was. name is the file for the messages: a refusal is
// logged as "state '<name>' refused: <reason>". Returns a savestate_result.
int savestate_apply(const uint8_t *data, size_t size, const char *name);
// The same for a file, and writing one as a whole (temporary file, flushed, renamed).
int savestate_read(const char *path);
// Only the checks of savestate_read: nothing is taken.
int savestate_check_file(const char *path);
int savestate_write(const char *path);
// The preview picture of a state file (RGB, 160 x 100) after the whole file passed
// its checks; nothing is taken. Returns a savestate_result.
int savestate_read_preview(const char *path, uint8_t *rgb);
// The reason the last refused state was refused, in full ("" before any).
const char *savestate_last_refusal();
// Short reason for the information line ("magic", "version", ...).
const char *savestate_short_reason(int result);

// The slots: files "<dir>/<slot>.v2state", slot 1 to 9, the first chosen at start.
void savestate_set_dir(const char *dir);
int savestate_slot();
// The host shortcuts: choose the previous (-1) or next (+1) slot and show it with its
// picture, save into the chosen slot, load from it. Each shows its message.
void savestate_pick(int step);
void savestate_save_slot();
void savestate_load_slot();
// The page with the chosen slot's picture (640 x 400 RGBA) while its message is
// shown, else null.
const uint8_t *savestate_preview_page();
// Back to the start: slot 1, no picture; safe in any state.
void exit_savestate();

// For tests: where the information-line messages go (osd_info by default).
typedef void (*savestate_osd)(const char *label, const char *value);
void savestate_set_osd(savestate_osd osd);
