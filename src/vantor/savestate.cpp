// Save states: the file format (versioned sections with lengths and checksums), snapshots
// in memory, checking before taking, the writer thread, the slots in the state folder
// with their shortcuts' messages and pictures, and the resume state.
#include "savestate.h"

#include "app.h"
#include "chip_registers.h"
#include "config.h"
#include "files.h"
#include "loop.h"
#include "osd.h"
#include "render.h"
#include "replay.h"
#include "saves.h"
#include "shortcuts.h"
#include "vantor2.h"
#include "libcpu/m68k.h"
#include "libdisk/disk.h"
#include "libframerate/framerate.h"
#include "libjoystick/joystick.h"
#include "libkeyboard/keyboard.h"
#include "libsdl/print.h"
#include "libsound/sound.h"
#include "libvideo/video.h"
#include "state_record.h"

#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// File layout (little-endian): the magic, the format version that wrote it, the number
// of sections, the game image's hash; then each section: its tag, its length, the
// length of its stored (deflated) bytes, their CRC-32, the stored bytes. A snapshot in
// memory has the same header with its own magic, and each section as its tag, its
// length and its bytes.
const uint8_t MAGIC[8] = {'V', 'A', 'N', 'T', 'O', 'R', 'S', 'T'};
const uint8_t SNAPSHOT_MAGIC[8] = {'V', 'A', 'N', 'T', 'O', 'R', 'S', 'N'};
enum { HEADER_SIZE = 8 + 4 + 4 + 8, SECTION_HEADER_SIZE = 16, SNAPSHOT_SECTION_HEADER_SIZE = 8 };
// No section of ours comes near this; a larger length is a damaged file.
const uint32_t SECTION_MAX = 16u << 20;

enum { PICTURE_WIDTH = 320, PICTURE_HEIGHT = 200, DIWSTART = 44 };
enum { PREVIEW_BYTES = SAVESTATE_PREVIEW_WIDTH * SAVESTATE_PREVIEW_HEIGHT * 3 };
enum { CONFIG_STATE_SIZE = 4 + 4 + 8 + 4, HELP_STATE_SIZE = 4, TIME_STATE_SIZE = 8 };

// One section: how to write it, how long a valid one is, how to check and take it, the
// format version that brought it, and what a state of an older format without it
// leaves (null: things stay as they are).
struct section {
    char tag[5];
    int since;
    bool variable; // any length, the check decides
    size_t (*size)();
    void (*save)(uint8_t *out);
    int (*check)(const uint8_t *in, size_t size);
    void (*load)(const uint8_t *in, size_t size);
    void (*absent)();
};

// The application's own parts: its buffers and the settings the state depends on.
size_t memory_size() { return MEMORY_SIZE; }
void memory_save(uint8_t *out) { memcpy(out, memory, MEMORY_SIZE); }
// For sections where every byte pattern is acceptable; parse has already compared their length
// with size().
int any_check(const uint8_t *, size_t) { return STATE_RECORD_OK; }
void memory_load(const uint8_t *in, size_t) { memcpy(memory, in, MEMORY_SIZE); }

size_t chipreg_size() { return CHIPREG_ENTRIES * 2; }
void chipreg_save(uint8_t *out)
{
    // Registers go through the writer one by one, not by memcpy, so the file's byte order does not
    // depend on the host's.
    state_writer w{out};
    for (int i = 0; i < CHIPREG_ENTRIES; i++)
        w.u16(chipreg[i]);
}
void chipreg_load(const uint8_t *in, size_t size)
{
    state_reader r{in, in + size};
    for (int i = 0; i < CHIPREG_ENTRIES; i++)
        chipreg[i] = (uint16_t)r.u16();
}

size_t picture_size() { return (size_t)IMAGE_WIDTH * IMAGE_HEIGHT * 3; }
void picture_save(uint8_t *out) { memcpy(out, image, picture_size()); }
void picture_load(const uint8_t *in, size_t) { memcpy(image, in, picture_size()); }

// The emulated picture at single size, 2 x 2 pixels averaged.
void preview_of_now(uint8_t *rgb)
{
    // Cleared first, so that the early return below leaves a black preview.
    memset(rgb, 0, PREVIEW_BYTES);
    const loop_state &loop = loop_get_state();
    if (!loop.had_first_irq || (chipreg[COP1LCH] == 0 && chipreg[COP1LCL] == 0))
        return; // no picture yet
    // Static because 192000 bytes are a lot for the stack; each call overwrites it.
    static uint8_t picture[PICTURE_WIDTH * PICTURE_HEIGHT * 3];
    // Drawn afresh from guest memory and the chip registers into a buffer of its own, so the
    // preview does not depend on what image holds.
    emul_video(picture, memory, loop.palette, PICTURE_WIDTH, PICTURE_HEIGHT, DIWSTART, chipreg, 0, PICTURE_HEIGHT,
               0);
    for (int y = 0; y < SAVESTATE_PREVIEW_HEIGHT; y++)
        for (int x = 0; x < SAVESTATE_PREVIEW_WIDTH; x++)
            for (int k = 0; k < 3; k++) {
                // Colour channel k of the upper left pixel of the 2 x 2 block; its right neighbour
                // is 3 bytes on, the row below 960. Preview pixel (5, 3) starts at picture pixel
                // (10, 6), byte (6 * 320 + 10) * 3 = 5790.
                const uint8_t *p = picture + ((2 * y) * PICTURE_WIDTH + 2 * x) * 3 + k;
                int sum = p[0] + p[3] + p[PICTURE_WIDTH * 3] + p[PICTURE_WIDTH * 3 + 3];
                // Adding 2 rounds to the nearest: 10, 10, 11 and 11 sum to 42 and give 11. Four
                // times 255 gives 1022 / 4 = 255, so the result fits a byte.
                rgb[(y * SAVESTATE_PREVIEW_WIDTH + x) * 3 + k] = (uint8_t)((sum + 2) / 4);
            }
}
size_t preview_size() { return PREVIEW_BYTES; }
// Taking a state leaves this section out; savestate_read_preview copies it from the parsed file
// instead.
void preview_load(const uint8_t *, size_t) {} // only shown when a slot is picked

// Every --fps value the command line takes is one a state carries: the option's own range.
bool fps_carried(double fps) { return config_value_in_range("fps", fps); }

size_t config_size() { return CONFIG_STATE_SIZE; }
void config_save(uint8_t *out)
{
    state_writer w{out};
    w.i32(config_render);
    w.i32(config_amiga_speed);
    w.f64(config_fps);
    w.i32(mission_disk);
}
int config_check(const uint8_t *in, size_t size)
{
    if (size != CONFIG_STATE_SIZE)
        return STATE_RECORD_LENGTH;
    state_reader r{in, in + size};
    int32_t render = r.i32(), speed = r.i32();
    double fps = r.f64();
    int32_t disk = r.i32();
    // The mission disk must be one this program has now.
    if (!state_flag((uint32_t)render) || !state_flag((uint32_t)speed) || !fps_carried(fps) || disk < 0 ||
        disk > 2 || (disk != 0 && !get_mission_disk(disk, 1)))
        return STATE_RECORD_VALUE;
    return STATE_RECORD_OK;
}
void config_load(const uint8_t *in, size_t size)
{
    state_reader r{in, in + size};
    config_render = r.i32();
    config_amiga_speed = r.i32();
    config_fps = r.f64();
    mission_disk = r.i32();
    // The state's render mode and speed are the machine's, not the player's choice: a
    // later toggle does not remember them.
    config_mark_remembered();
}

// The frame-rate measure, with its time stamps as ages on the loop's clock.
void rate_save(uint8_t *out) { framerate_state_save(out, loop_clock()); }
void rate_load(const uint8_t *in, size_t) { framerate_state_load(in, loop_clock()); }

// The help page shown (the game stands still on it).
size_t help_size() { return HELP_STATE_SIZE; }
void help_save(uint8_t *out) { state_writer{out}.i32(help_view); }
int help_check(const uint8_t *in, size_t size)
{
    if (size != HELP_STATE_SIZE)
        return STATE_RECORD_LENGTH;
    int32_t view = state_reader{in, in + size}.i32();
    return view >= 0 && view <= HELP_PAGES ? STATE_RECORD_OK : STATE_RECORD_VALUE;
}
void help_load(const uint8_t *in, size_t size) { help_view = state_reader{in, in + size}.i32(); }

// When the state was taken, seconds since 1970 (shown beside the slot's picture).
size_t time_size() { return TIME_STATE_SIZE; }
void time_save(uint8_t *out) { state_writer{out}.u64((uint64_t)(int64_t)time(nullptr)); }
void time_load(const uint8_t *, size_t) {}

// The exception vector the core took last, which its CPU record of format 1 left out
// (it decides whether a trace follows an exception).
size_t vector_size() { return 4; }
void vector_save(uint8_t *out) { state_writer{out}.u32(m68ki_cpu.last_vector); }
int vector_check(const uint8_t *in, size_t size)
{
    if (size != 4)
        return STATE_RECORD_LENGTH;
    return state_reader{in, in + size}.u32() < 256 ? STATE_RECORD_OK : STATE_RECORD_VALUE;
}
void vector_load(const uint8_t *in, size_t size) { m68ki_cpu.last_vector = state_reader{in, in + size}.u32(); }

// The modules' records in the section form.
int cpu_check(const uint8_t *in, size_t size) { return m68k_state_check(in, size, MEMORY_SIZE); }
// Fits a loader that takes only the bytes to the section's two-argument form. The loader is a
// template argument, so each use is a plain function that can stand in the table.
template <void (*LOAD)(const uint8_t *)> void fixed_load(const uint8_t *in, size_t) { LOAD(in); }

// A section added to the format gets the next format version as its `since`, goes at
// the end (before the preview), and says what an older state without it leaves. A
// record that changes its length becomes a section of a new tag.
// clang-format off
const section sections[] = {
    {"CPU ", 1, false, m68k_state_size, m68k_state_save, cpu_check, fixed_load<m68k_state_load>, nullptr},
    {"RAM ", 1, false, memory_size, memory_save, any_check, memory_load, nullptr},
    {"CHIP", 1, false, chipreg_size, chipreg_save, any_check, chipreg_load, nullptr},
    {"SND ", 1, false, sound_state_size, sound_state_save, sound_state_check, fixed_load<sound_state_load>, nullptr},
    {"DISK", 1, false, disk_state_size, disk_state_save, disk_state_check, fixed_load<disk_state_load>, nullptr},
    {"JOY ", 1, false, joystick_state_size, joystick_state_save, joystick_state_check,
     fixed_load<joystick_state_load>, nullptr},
    {"KEYB", 1, false, keyboard_state_size, keyboard_state_save, keyboard_state_check,
     fixed_load<keyboard_state_load>, nullptr},
    {"LOOP", 1, false, loop_state_size, loop_state_save, loop_state_check, fixed_load<loop_state_load>, nullptr},
    {"GAME", 1, false, vantor_state_size, vantor_state_save, vantor_state_check, fixed_load<vantor_state_load>,
     nullptr},
    {"SAVE", 1, false, saves_state_size, saves_state_save, saves_state_check, fixed_load<saves_state_load>, nullptr},
    {"CAPT", 1, false, render_capture_state_size, render_capture_state_save, render_capture_state_check,
     fixed_load<render_capture_state_load>, nullptr},
    {"LIST", 1, true, render_lists_state_size, render_lists_state_save, render_lists_state_check,
     render_lists_state_load, nullptr},
    {"CONF", 1, false, config_size, config_save, config_check, config_load, nullptr},
    {"PICT", 1, false, picture_size, picture_save, any_check, picture_load, nullptr},
    {"PREV", 1, false, preview_size, preview_of_now, any_check, preview_load, nullptr},
    // Format 2: what the frame pacing and the sound's lead depend on, the help page, the time.
    {"RATE", 2, false, framerate_state_size, rate_save, framerate_state_check, rate_load, reset_framerate},
    {"RING", 2, true, sound_ring_state_size, sound_ring_state_save, sound_ring_state_check, sound_ring_state_load,
     nullptr},
    {"HELP", 2, false, help_size, help_save, help_check, help_load, nullptr},
    {"TIME", 2, false, time_size, time_save, any_check, time_load, nullptr},
    {"VECT", 2, false, vector_size, vector_save, vector_check, vector_load, nullptr},
};
// clang-format on
const size_t SECTIONS = sizeof sections / sizeof sections[0];

int section_of(const char *tag)
{
    for (size_t i = 0; i < SECTIONS; i++)
        if (memcmp(sections[i].tag, tag, 4) == 0)
            return (int)i;
    return -1;
}
const int PREVIEW_SECTION = section_of("PREV");
const int TIME_SECTION = section_of("TIME");

// The first character lands in the low byte, so a little-endian write puts the tag in the file in
// reading order: "CPU " becomes 0x20555043. The casts to uint8_t keep a negative char from
// spreading its sign bits.
uint32_t tag_value(const char *tag)
{
    return (uint32_t)(uint8_t)tag[0] | (uint32_t)(uint8_t)tag[1] << 8 | (uint32_t)(uint8_t)tag[2] << 16 |
           (uint32_t)(uint8_t)tag[3] << 24;
}

// FNV-1a over the game image as it lies in guest memory.
uint64_t image_hash()
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (int i = 0; 4 * i < vantor2_hex_size; i++)
        for (int shift = 24; shift >= 0; shift -= 8) {
            h ^= (vantor2_hex[i] >> shift) & 0xFF;
            h *= 0x100000001b3ull;
        }
    return h;
}
// Worked out once per image (it costs half a snapshot's time).
uint64_t image_hash_now;
uint32_t image_hashed; // vantor2_hex_generation() + 1 of the hash, 0 before any
uint64_t image_hash_cached()
{
    if (image_hashed != vantor2_hex_generation() + 1) {
        image_hash_now = image_hash();
        image_hashed = vantor2_hex_generation() + 1;
    }
    return image_hash_now;
}

// The sections of a state that passed every check: where each one's bytes are (in the
// snapshot itself, or unpacked into `unpacked`), null for one the state does not have.
struct parsed_state {
    const uint8_t *at[SECTIONS] = {};
    size_t size[SECTIONS] = {};
    std::vector<uint8_t> unpacked[SECTIONS];
};

typedef print_failure refusal;

int refuse(refusal &why, int result, const char *format, ...) __attribute__((format(printf, 3, 4)));
int refuse(refusal &why, int result, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    print_vfail(why, result, format, args);
    va_end(args);
    return result;
}

// A tag as text for the messages: printable characters, others as '?'.
void tag_text(uint32_t tag, char text[5])
{
    for (int i = 0; i < 4; i++) {
        char c = (char)(tag >> (8 * i));
        text[i] = c >= 0x20 && c < 0x7f ? c : '?';
    }
    text[4] = 0;
}

// The header of a file or a snapshot: its format version and its section count.
int parse_header(state_reader &r, const uint8_t *magic, uint32_t &version, uint32_t &count, refusal &why)
{
    uint8_t got[8];
    r.bytes(got, sizeof got);
    if (!r.ok || memcmp(got, magic, sizeof got) != 0)
        return refuse(why, SAVESTATE_MAGIC, "not a save state (wrong magic)");
    version = r.u32();
    if (!r.ok)
        return refuse(why, SAVESTATE_LENGTH, "truncated in its header");
    if (version > SAVESTATE_FORMAT_VERSION)
        return refuse(why, SAVESTATE_VERSION, "made by a newer version (format %u)", version);
    if (version == 0)
        return refuse(why, SAVESTATE_VERSION, "format version 0, this program reads versions 1 to %d",
                      SAVESTATE_FORMAT_VERSION);
    count = r.u32();
    uint64_t hash = r.u64();
    if (!r.ok)
        return refuse(why, SAVESTATE_LENGTH, "truncated in its header");
    if (hash != image_hash_cached())
        return refuse(why, SAVESTATE_IMAGE, "taken from another game image");
    if (count > SECTIONS)
        return refuse(why, SAVESTATE_LENGTH, "%u sections, a state has at most %zu", count, SECTIONS);
    return SAVESTATE_OK;
}

// A section's tag and length as they stand in the header; which section it is.
int parse_section_header(uint32_t tag, uint32_t length, uint32_t version, const parsed_state &out, refusal &why)
{
    char text[5];
    tag_text(tag, text);
    int i = -1;
    for (size_t k = 0; k < SECTIONS; k++)
        if (tag_value(sections[k].tag) == tag)
            i = (int)k;
    if (i < 0 || (uint32_t)sections[i].since > version)
        return refuse(why, SAVESTATE_VALUE, "unknown section '%s' (in format %u)", text, version);
    const section &s = sections[i];
    if (out.at[i])
        return refuse(why, SAVESTATE_VALUE, "section '%s' twice", s.tag);
    if (length > SECTION_MAX || (!s.variable && length != s.size()))
        return refuse(why, SAVESTATE_LENGTH, "section '%s' has %u bytes, expected %zu", s.tag, length, s.size());
    return i;
}

// The checks once every section's bytes are at hand: the module checks, and the
// sections the state's format has are all there.
int check_sections(uint32_t version, uint32_t count, uint32_t found, const parsed_state &out, refusal &why)
{
    if (found != count)
        return refuse(why, SAVESTATE_LENGTH, "%u sections of %u, truncated", found, count);
    for (size_t i = 0; i < SECTIONS; i++) {
        const section &s = sections[i];
        if (!out.at[i]) {
            if ((uint32_t)s.since <= version)
                return refuse(why, SAVESTATE_LENGTH, "section '%s' missing", s.tag);
            continue;
        }
        int checked = s.check(out.at[i], out.size[i]);
        if (checked == STATE_RECORD_LENGTH)
            return refuse(why, SAVESTATE_LENGTH, "section '%s' has a wrong length", s.tag);
        if (checked != STATE_RECORD_OK)
            return refuse(why, SAVESTATE_VALUE, "section '%s' holds a value out of range", s.tag);
    }
    return SAVESTATE_OK;
}

// Every check of a file, in the order of the file; nothing outside `out` changes.
int parse_file(const uint8_t *data, size_t size, parsed_state &out, refusal &why)
{
    state_reader r{data, data + size};
    uint32_t version, count;
    if (int rc = parse_header(r, MAGIC, version, count, why))
        return rc;
    uint32_t found = 0;
    while (r.at != r.end && found < count) {
        uint32_t tag = r.u32();
        uint32_t length = r.u32();
        uint32_t stored = r.u32();
        uint32_t crc = r.u32();
        if (!r.ok)
            return refuse(why, SAVESTATE_LENGTH, "truncated in the header of section %u", found + 1);
        int i = parse_section_header(tag, length, version, out, why);
        if (i < 0)
            return why.result;
        const section &s = sections[i];
        if (!r.take(stored))
            return refuse(why, SAVESTATE_LENGTH, "truncated in section '%s'", s.tag);
        const uint8_t *bytes = r.at;
        r.at += stored;
        if (crc32(0L, bytes, stored) != crc)
            return refuse(why, SAVESTATE_CHECKSUM, "section '%s' fails its checksum", s.tag);
        std::vector<uint8_t> &raw = out.unpacked[i];
        raw.resize(length ? length : 1);
        uLongf unpacked = length;
        int rc = uncompress(raw.data(), &unpacked, bytes, stored);
        if (rc == Z_BUF_ERROR || (rc == Z_OK && unpacked != length))
            return refuse(why, SAVESTATE_LENGTH, "section '%s' does not unpack to its %u bytes", s.tag, length);
        if (rc != Z_OK)
            return refuse(why, SAVESTATE_CHECKSUM, "section '%s' does not unpack", s.tag);
        out.at[i] = raw.data();
        out.size[i] = length;
        found++;
    }
    if (int rc = check_sections(version, count, found, out, why))
        return rc;
    if (r.at != r.end)
        return refuse(why, SAVESTATE_LENGTH, "%zu bytes after its last section", (size_t)(r.end - r.at));
    return SAVESTATE_OK;
}

// The same for a snapshot, whose sections are taken where they lie.
int parse_snapshot(const uint8_t *data, size_t size, parsed_state &out, refusal &why)
{
    state_reader r{data, data + size};
    uint32_t version, count;
    if (int rc = parse_header(r, SNAPSHOT_MAGIC, version, count, why))
        return rc;
    uint32_t found = 0;
    while (r.at != r.end && found < count) {
        uint32_t tag = r.u32();
        uint32_t length = r.u32();
        if (!r.ok)
            return refuse(why, SAVESTATE_LENGTH, "truncated in the header of section %u", found + 1);
        int i = parse_section_header(tag, length, version, out, why);
        if (i < 0)
            return why.result;
        if (!r.take(length))
            return refuse(why, SAVESTATE_LENGTH, "truncated in section '%s'", sections[i].tag);
        out.at[i] = r.at;
        out.size[i] = length;
        r.at += length;
        found++;
    }
    if (int rc = check_sections(version, count, found, out, why))
        return rc;
    if (r.at != r.end)
        return refuse(why, SAVESTATE_LENGTH, "%zu bytes after its last section", (size_t)(r.end - r.at));
    return SAVESTATE_OK;
}

// Taking a state that passed every check: each section, the start values of those an
// older format did not have, then the guest's input brought to what the player holds.
void take(const parsed_state &state)
{
    uint32_t keys[KEYBOARD_HELD_WORDS];
    int lines[JOYSTICK_LINES];
    keyboard_held(keys);
    joystick_held(lines);
    for (size_t i = 0; i < SECTIONS; i++) {
        if (state.at[i])
            sections[i].load(state.at[i], state.size[i]);
        else if (sections[i].absent)
            sections[i].absent();
    }
    keyboard_match_held(keys);
    joystick_match_held(lines);
}

// Regular files only, and none that could block: FIFOs, directories and devices are
// refused on the open descriptor before anything could wait on them.
FILE *open_state_file(const char *path, refusal &why)
{
    const char *reason = nullptr;
    FILE *file = files_fopen_regular(path, &reason);
    if (!file) {
        refuse(why, SAVESTATE_FILE, "%s", reason);
        return nullptr;
    }
    return file;
}

bool read_whole_file(const char *path, std::vector<uint8_t> &bytes, refusal &why)
{
    FILE *file = open_state_file(path, why);
    if (!file)
        return false;
    bytes.clear();
    uint8_t block[65536];
    size_t got;
    while ((got = fread(block, 1, sizeof block, file)) > 0) {
        bytes.insert(bytes.end(), block, block + got);
        if (bytes.size() > SECTIONS * (size_t)SECTION_MAX) {
            fclose(file);
            refuse(why, SAVESTATE_LENGTH, "longer than any save state");
            return false;
        }
    }
    bool failed = ferror(file) != 0;
    fclose(file);
    if (failed) {
        refuse(why, SAVESTATE_FILE, "read error");
        return false;
    }
    return true;
}

// Holds the text of the latest logged refusal; a later success does not clear it.
char last_refusal[160];

void log_refusal(const char *name, const refusal &why)
{
    _print_info("state '%s' refused: %s\n", name, why.text);
    snprintf(last_refusal, sizeof last_refusal, "%s", why.text);
}

// The writer thread: one state at a time, from the snapshot the main thread took.
struct writer {
    std::thread thread;
    std::atomic<int> done{0};
    bool busy = false;
    std::vector<uint8_t> snapshot; // the worker's while busy
    std::vector<uint8_t> file;
    std::string path;
    int result = SAVESTATE_OK;
    char why[2 * PATH_MAX + 128] = "";
    savestate_done report = nullptr;
};
writer worker;

void write_in_background()
{
    savestate_pack(worker.snapshot.data(), worker.snapshot.size(), worker.file);
    worker.why[0] = 0;
    worker.result = saves_replace_file(worker.path.c_str(), worker.file.data(), worker.file.size(), worker.why,
                                       sizeof worker.why)
                        ? SAVESTATE_OK
                        : SAVESTATE_FILE;
    worker.done.store(1, std::memory_order_release);
}

void join_writer_at_exit()
{
    if (worker.thread.joinable())
        worker.thread.join();
}

// The finished write joined and reported, on the main thread.
void finish_write()
{
    worker.thread.join();
    worker.busy = false;
    worker.done.store(0, std::memory_order_relaxed);
    if (worker.result != SAVESTATE_OK)
        _print_info("%s\n", worker.why);
    if (worker.report)
        worker.report(worker.result, worker.path.c_str());
}

// The slots.
char state_dir[PATH_MAX] = "states";
// Counts from 1 to SAVESTATE_SLOTS and is also the number in the file name.
int slot = 1;
savestate_osd show = osd_info;
// Four bytes per pixel, allocated by the first pick that has a picture to show and kept until
// exit_savestate.
uint8_t *preview_page;
uint32_t preview_message; // osd_info_count() after the message the page belongs to

// Slot 3 in the default folder is "states/3.v2state".
void slot_path(char *path, size_t size, int n) { snprintf(path, size, "%s/%d.v2state", state_dir, n); }

void slot_value(char *value, size_t size, int n) { snprintf(value, size, "#%d", n); }

// The picture at twice its size in the middle of the page's upper half, framed.
void fill_preview_page(const uint8_t *rgb)
{
    enum { LEFT = (IMAGE_WIDTH - 2 * SAVESTATE_PREVIEW_WIDTH) / 2, TOP = 40, FRAME = 2 };
    // Everything outside the frame keeps a zero alpha byte, while the picture and its frame get
    // 255.
    memset(preview_page, 0, (size_t)IMAGE_WIDTH * IMAGE_HEIGHT * 4);
    for (int y = TOP - FRAME; y < TOP + 2 * SAVESTATE_PREVIEW_HEIGHT + FRAME; y++)
        for (int x = LEFT - FRAME; x < LEFT + 2 * SAVESTATE_PREVIEW_WIDTH + FRAME; x++) {
            uint8_t *p = preview_page + ((size_t)y * IMAGE_WIDTH + x) * 4;
            // Halving shows each preview pixel as a 2 x 2 block. Division rounds toward zero, so x
            // = LEFT - 1 also gives px = 0; that is why the next line tests x and y against LEFT
            // and TOP as well.
            int px = (x - LEFT) / 2, py = (y - TOP) / 2;
            bool inside = x >= LEFT && y >= TOP && px < SAVESTATE_PREVIEW_WIDTH && py < SAVESTATE_PREVIEW_HEIGHT;
            static const uint8_t frame[3] = {255, 255, 255};
            const uint8_t *c = inside ? rgb + ((size_t)py * SAVESTATE_PREVIEW_WIDTH + px) * 3 : frame;
            memcpy(p, c, 3);
            p[3] = 255;
        }
}

// The state folder, made with its parents like the save folder.
bool make_state_dir()
{
    if (saves_make_directories(state_dir, 0777) == 0)
        return true;
    _print_info("cannot make the state folder '%s': %s\n", state_dir, strerror(errno));
    return false;
}

void slot_saved(int result, const char *path)
{
    int n = slot;
    sscanf(strrchr(path, '/') ? strrchr(path, '/') + 1 : path, "%d", &n);
    if (result != SAVESTATE_OK) {
        show("save state", "FAILED!");
        return;
    }
    char value[16];
    slot_value(value, sizeof value, n);
    _print_info("State saved to '%s'\n", path);
    show("state saved", value);
}

void resume_saved(int result, const char *path)
{
    if (result == SAVESTATE_OK)
        _print_info("State saved to '%s' to resume from\n", path);
}

} // namespace

size_t savestate_snapshot(std::vector<uint8_t> &buffer)
{
    size_t total = HEADER_SIZE;
    size_t sizes[SECTIONS];
    for (size_t i = 0; i < SECTIONS; i++) {
        sizes[i] = sections[i].size();
        total += SNAPSHOT_SECTION_HEADER_SIZE + sizes[i];
    }
    if (buffer.size() != total)
        buffer.resize(total);
    state_writer w{buffer.data()};
    w.bytes(SNAPSHOT_MAGIC, sizeof SNAPSHOT_MAGIC);
    w.u32(SAVESTATE_FORMAT_VERSION);
    w.u32((uint32_t)SECTIONS);
    w.u64(image_hash_cached());
    for (size_t i = 0; i < SECTIONS; i++) {
        w.u32(tag_value(sections[i].tag));
        w.u32((uint32_t)sizes[i]);
        sections[i].save(w.at);
        w.at += sizes[i];
    }
    return total;
}

int savestate_apply_snapshot(const uint8_t *data, size_t size, const char *name)
{
    static parsed_state parsed; // the views only: no section is copied
    parsed = parsed_state{};
    refusal why{};
    if (parse_snapshot(data, size, parsed, why) != SAVESTATE_OK) {
        log_refusal(name, why);
        return why.result;
    }
    take(parsed);
    return SAVESTATE_OK;
}

void savestate_pack(const uint8_t *snapshot, size_t size, std::vector<uint8_t> &file)
{
    file.assign(HEADER_SIZE, 0);
    memcpy(file.data(), MAGIC, sizeof MAGIC);
    memcpy(file.data() + sizeof MAGIC, snapshot + sizeof MAGIC, HEADER_SIZE - sizeof MAGIC);
    state_reader r{snapshot + HEADER_SIZE, snapshot + size};
    while (r.at + SNAPSHOT_SECTION_HEADER_SIZE <= r.end) {
        uint32_t tag = r.u32(), length = r.u32();
        if (!r.take(length))
            break;
        const uint8_t *raw = r.at;
        r.at += length;
        uLongf stored = compressBound(length);
        size_t at = file.size();
        file.resize(at + SECTION_HEADER_SIZE + stored);
        // Level 1: a state is mostly the guest's RAM and picture, which pack well fast.
        if (compress2(file.data() + at + SECTION_HEADER_SIZE, &stored, raw, length, 1) != Z_OK)
            abort(); // only for lack of memory
        file.resize(at + SECTION_HEADER_SIZE + stored);
        state_writer h{file.data() + at};
        h.u32(tag);
        h.u32(length);
        h.u32((uint32_t)stored);
        h.u32((uint32_t)crc32(0L, file.data() + at + SECTION_HEADER_SIZE, (uInt)stored));
    }
}

std::vector<uint8_t> savestate_encode()
{
    std::vector<uint8_t> snapshot, file;
    savestate_snapshot(snapshot);
    savestate_pack(snapshot.data(), snapshot.size(), file);
    return file;
}

int savestate_apply(const uint8_t *data, size_t size, const char *name)
{
    parsed_state parsed;
    refusal why{};
    if (parse_file(data, size, parsed, why) != SAVESTATE_OK) {
        log_refusal(name, why);
        return why.result;
    }
    take(parsed);
    return SAVESTATE_OK;
}

int savestate_check(const uint8_t *data, size_t size)
{
    parsed_state parsed;
    refusal why{};
    if (parse_file(data, size, parsed, why) != SAVESTATE_OK) {
        snprintf(last_refusal, sizeof last_refusal, "%s", why.text);
        return why.result;
    }
    return SAVESTATE_OK;
}

int savestate_read(const char *path)
{
    std::vector<uint8_t> bytes;
    refusal why{};
    if (!read_whole_file(path, bytes, why)) {
        log_refusal(path, why);
        return why.result;
    }
    return savestate_apply(bytes.data(), bytes.size(), path);
}

int savestate_check_file(const char *path)
{
    std::vector<uint8_t> bytes;
    refusal why{};
    parsed_state parsed;
    if (!read_whole_file(path, bytes, why) ||
        parse_file(bytes.data(), bytes.size(), parsed, why) != SAVESTATE_OK) {
        log_refusal(path, why);
        return why.result;
    }
    return SAVESTATE_OK;
}

int savestate_write(const char *path)
{
    std::vector<uint8_t> bytes = savestate_encode();
    // The file is built in memory and then replaces the old one as a whole, so a failed write
    // keeps the slot's earlier state. saves_write_file logs the reason itself.
    return saves_write_file(path, bytes.data(), bytes.size()) ? SAVESTATE_OK : SAVESTATE_FILE;
}

int savestate_write_async(const char *path, savestate_done done)
{
    if (worker.busy && worker.done.load(std::memory_order_acquire))
        finish_write();
    if (worker.busy) {
        _print_info("a state is still being written to '%s': the state for '%s' is not saved\n",
                    worker.path.c_str(), path);
        return SAVESTATE_BUSY;
    }
    savestate_snapshot(worker.snapshot);
    worker.path = path;
    worker.report = done;
    worker.busy = true;
    worker.done.store(0, std::memory_order_relaxed);
    worker.thread = std::thread(write_in_background);
    // Ended by exit() from elsewhere (Xlib does when the display goes away), the write
    // is finished (its file whole) rather than the process aborted by a running thread.
    static bool joined_at_exit = false;
    if (!joined_at_exit)
        joined_at_exit = atexit(join_writer_at_exit) == 0;
    return SAVESTATE_OK;
}

void savestate_poll()
{
    if (worker.busy && worker.done.load(std::memory_order_acquire))
        finish_write();
}

void savestate_wait()
{
    if (worker.busy)
        finish_write();
}

int savestate_writing() { return worker.busy ? 1 : 0; }

int savestate_read_preview(const char *path, uint8_t *rgb, int64_t *saved_at)
{
    std::vector<uint8_t> bytes;
    refusal why{};
    parsed_state parsed;
    if (!read_whole_file(path, bytes, why) ||
        parse_file(bytes.data(), bytes.size(), parsed, why) != SAVESTATE_OK) {
        log_refusal(path, why);
        return why.result;
    }
    memcpy(rgb, parsed.at[PREVIEW_SECTION], PREVIEW_BYTES);
    if (saved_at) {
        const uint8_t *t = parsed.at[TIME_SECTION];
        *saved_at = t ? (int64_t)state_reader{t, t + TIME_STATE_SIZE}.u64() : 0;
    }
    return SAVESTATE_OK;
}

const char *savestate_last_refusal() { return last_refusal; }

const char *savestate_short_reason(int result)
{
    switch (result) {
    case SAVESTATE_OK:
        return "";
    case SAVESTATE_MAGIC:
        return "magic";
    case SAVESTATE_VERSION:
        return "version";
    case SAVESTATE_IMAGE:
        return "image";
    case SAVESTATE_LENGTH:
        return "length";
    case SAVESTATE_CHECKSUM:
        return "checksum";
    case SAVESTATE_VALUE:
        return "value";
    case SAVESTATE_BUSY:
        return "busy";
    default:
        return "file";
    }
}

void savestate_set_dir(const char *dir)
{
    snprintf(state_dir, sizeof state_dir, "%s", dir && *dir ? dir : "states");
    files_remove_stale_temps(state_dir); // of states whose writing never finished
}
int savestate_slot() { return slot; }
void savestate_set_osd(savestate_osd osd) { show = osd ? osd : osd_info; }

// The information line of a refused state: "state : refused <reason>".
static void show_refused(int result)
{
    char refused[16];
    snprintf(refused, sizeof refused, "refused %s", savestate_short_reason(result));
    show("state", refused);
}

void savestate_pick(int step)
{
    slot = (slot - 1 + step % SAVESTATE_SLOTS + SAVESTATE_SLOTS) % SAVESTATE_SLOTS + 1;
    char path[PATH_MAX], value[48];
    slot_path(path, sizeof path, slot);
    slot_value(value, sizeof value, slot);
    // Empty only when nothing is there, as for a load: whatever else stands at the slot
    // (a FIFO, a folder, an unreadable file) is refused with its reason.
    struct stat st;
    if (stat(path, &st) != 0 && errno == ENOENT) {
        snprintf(value, sizeof value, "#%d empty", slot);
        show("state slot", value);
        return;
    }
    static uint8_t rgb[PREVIEW_BYTES];
    int64_t saved_at = 0;
    int result = savestate_read_preview(path, rgb, &saved_at);
    if (result != SAVESTATE_OK) {
        show_refused(result);
        return;
    }
    // Beside the picture: when it was saved, in local time ("#3 01-02 17:45").
    time_t when = (time_t)saved_at;
    struct tm local;
    if (saved_at > 0 && localtime_r(&when, &local)) {
        char date[32];
        strftime(date, sizeof date, "%m-%d %H:%M", &local); // the line has room for 15
        snprintf(value, sizeof value, "#%d %s", slot, date);
    }
    show("state slot", value);
    if (!preview_page)
        preview_page = (uint8_t *)malloc((size_t)IMAGE_WIDTH * IMAGE_HEIGHT * 4);
    if (preview_page) {
        fill_preview_page(rgb);
        preview_message = osd_info_count();
    }
}

void savestate_save_slot()
{
    char path[PATH_MAX];
    if (!make_state_dir()) {
        show("save state", "FAILED!");
        return;
    }
    slot_path(path, sizeof path, slot);
    int result = savestate_write_async(path, slot_saved);
    if (result == SAVESTATE_BUSY)
        show("save state", "busy");
}

void savestate_load_slot()
{
    char path[PATH_MAX], value[16];
    slot_path(path, sizeof path, slot);
    slot_value(value, sizeof value, slot);
    struct stat st;
    if (stat(path, &st) != 0 && errno == ENOENT) {
        show("state", "empty slot");
        return;
    }
    int result = savestate_read(path);
    if (result != SAVESTATE_OK) {
        show_refused(result);
        return;
    }
    _print_info("State loaded from '%s'\n", path);
    show("state loaded", value);
    replay_note_state(); // a recording goes on from the state taken
}

const uint8_t *savestate_preview_page()
{
    // The page lives as long as its message: it is withheld once the timer has run out or another
    // message has replaced it.
    if (!preview_page || osd_timer == 0 || osd_info_count() != preview_message)
        return nullptr;
    return preview_page;
}

const char *savestate_resume_path()
{
    static char path[PATH_MAX + 16];
    snprintf(path, sizeof path, "%s/resume.v2state", state_dir);
    return path;
}

int savestate_resume()
{
    const char *path = savestate_resume_path();
    struct stat st;
    if (lstat(path, &st) != 0 && errno == ENOENT) {
        _print_info("No state to resume from at '%s': starting afresh\n", path);
        return SAVESTATE_OK;
    }
    int result = savestate_read(path);
    if (result != SAVESTATE_OK)
        return result;
    _print_info("Resumed from '%s'\n", path);
    return 1;
}

int savestate_save_resume()
{
    if (!make_state_dir())
        return SAVESTATE_FILE;
    savestate_wait(); // a slot still being written goes first
    int result = savestate_write_async(savestate_resume_path(), resume_saved);
    if (result != SAVESTATE_OK)
        return result;
    savestate_wait();
    return worker.result;
}

void exit_savestate()
{
    savestate_wait();
    worker.report = nullptr;
    worker.snapshot = std::vector<uint8_t>();
    worker.file = std::vector<uint8_t>();
    free(preview_page);
    preview_page = nullptr;
    preview_message = 0;
    slot = 1;
    savestate_set_dir(nullptr);
}
