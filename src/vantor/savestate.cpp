// Save states: the file format (sections with lengths and checksums), checking before
// taking, the slots in the state folder and their shortcuts' messages and pictures.
#include "savestate.h"

#include "app.h"
#include "chip_registers.h"
#include "config.h"
#include "loop.h"
#include "osd.h"
#include "render.h"
#include "saves.h"
#include "shortcuts.h"
#include "vantor2.h"
#include "libcpu/m68k.h"
#include "libdisk/disk.h"
#include "libjoystick/joystick.h"
#include "libkeyboard/keyboard.h"
#include "libsdl/print.h"
#include "libsound/sound.h"
#include "libvideo/video.h"
#include "state_record.h"

#include <zlib.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

// File layout (little-endian): the magic, the format version, the number of
// sections, the game image's hash; then each section: its tag, its length, the
// length of its stored (deflated) bytes, their CRC-32, the stored bytes.
const uint8_t MAGIC[8] = {'V', 'A', 'N', 'T', 'O', 'R', 'S', 'T'};
// The file header is 24 bytes, with the image hash at offset 16. A section header is 16 bytes,
// four 32-bit fields.
enum { HEADER_SIZE = 8 + 4 + 4 + 8, SECTION_HEADER_SIZE = 16 };
// No section of ours comes near this; a larger length is a damaged file.
const uint32_t SECTION_MAX = 16u << 20;

enum { PICTURE_WIDTH = 320, PICTURE_HEIGHT = 200, DIWSTART = 44 };
// Three bytes per pixel. The preview may be at most half the picture in each direction, because
// preview_of_now reads the pixels 2x + 1 and 2y + 1.
enum { PREVIEW_BYTES = SAVESTATE_PREVIEW_WIDTH * SAVESTATE_PREVIEW_HEIGHT * 3 };
// Render and speed flags, the frame rate as a double, the mission disk: 20 bytes, in the order
// config_save writes them.
enum { CONFIG_STATE_SIZE = 4 + 4 + 8 + 4 };

// One section: how to write it, how long a valid one is (0: any length, the check
// decides), how to check and how to take it.
struct section {
    // Four characters and the terminating null; only the four go into the file.
    char tag[5];
    // Asked both when writing, to make room for save, and when parsing, to compare with the length
    // in the file.
    size_t (*size)();
    void (*save)(uint8_t *out);
    // Runs on the unpacked bytes while other sections may still be refused, so it must only look
    // and leave the running game unchanged.
    int (*check)(const uint8_t *in, size_t size);
    // Has no way to report a failure: whatever could be wrong with the bytes has to be caught by
    // check.
    void (*load)(const uint8_t *in, size_t size);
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

size_t config_size() { return CONFIG_STATE_SIZE; }
void config_save(uint8_t *out)
{
    // The order of these fields is the format: config_check and config_load read them back in the
    // same order.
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
    // The range test below is written as a negated "inside" test so that a NaN, for which each
    // comparison is false, is refused too.
    double fps = r.f64();
    int32_t disk = r.i32();
    // The mission disk must be one this program has now.
    if (!state_flag((uint32_t)render) || !state_flag((uint32_t)speed) || !(fps > 0.0 && fps <= 1000.0) ||
        disk < 0 || disk > 2 || (disk != 0 && !get_mission_disk(disk, 1)))
        return STATE_RECORD_VALUE;
    return STATE_RECORD_OK;
}
void config_load(const uint8_t *in, size_t size)
{
    // Assigns straight to the settings without testing, relying on config_check having accepted
    // the same bytes.
    state_reader r{in, in + size};
    config_render = r.i32();
    config_amiga_speed = r.i32();
    config_fps = r.f64();
    mission_disk = r.i32();
}

// The modules' records in the section form.
int cpu_check(const uint8_t *in, size_t size) { return m68k_state_check(in, size, MEMORY_SIZE); }
// Fits a loader that takes only the bytes to the section's two-argument form. The loader is a
// template argument, so each use is a plain function that can stand in the table.
template <void (*LOAD)(const uint8_t *)> void fixed_load(const uint8_t *in, size_t) { LOAD(in); }

// clang-format off
const section sections[] = {
    {"CPU ", m68k_state_size, m68k_state_save, cpu_check, fixed_load<m68k_state_load>},
    {"RAM ", memory_size, memory_save, any_check, memory_load},
    {"CHIP", chipreg_size, chipreg_save, any_check, chipreg_load},
    {"SND ", sound_state_size, sound_state_save, sound_state_check, fixed_load<sound_state_load>},
    {"DISK", disk_state_size, disk_state_save, disk_state_check, fixed_load<disk_state_load>},
    {"JOY ", joystick_state_size, joystick_state_save, joystick_state_check, fixed_load<joystick_state_load>},
    {"KEYB", keyboard_state_size, keyboard_state_save, keyboard_state_check, fixed_load<keyboard_state_load>},
    {"LOOP", loop_state_size, loop_state_save, loop_state_check, fixed_load<loop_state_load>},
    {"GAME", vantor_state_size, vantor_state_save, vantor_state_check, fixed_load<vantor_state_load>},
    {"SAVE", saves_state_size, saves_state_save, saves_state_check, fixed_load<saves_state_load>},
    {"CAPT", render_capture_state_size, render_capture_state_save, render_capture_state_check,
     fixed_load<render_capture_state_load>},
    {"LIST", render_lists_state_size, render_lists_state_save, render_lists_state_check,
     render_lists_state_load},
    {"CONF", config_size, config_save, config_check, config_load},
    {"PICT", picture_size, picture_save, any_check, picture_load},
    {"PREV", preview_size, preview_of_now, any_check, preview_load},
};
// clang-format on
const size_t SECTIONS = sizeof sections / sizeof sections[0];
// Sections whose length is not fixed by this program.
bool variable_length(const section &s) { return s.save == render_lists_state_save; }
// The preview has to stay the last entry of the table, or savestate_read_preview would copy
// another section's bytes.
const size_t PREVIEW_SECTION = SECTIONS - 1;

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
    // The size counts bytes while i counts 32-bit words. Each word is hashed from its high byte
    // down, the big-endian order of the 68000: 0x12345678 goes in as 12, 34, 56, 78.
    for (int i = 0; 4 * i < vantor2_hex_size; i++)
        for (int shift = 24; shift >= 0; shift -= 8) {
            h ^= (vantor2_hex[i] >> shift) & 0xFF;
            // The product wraps modulo 2 to the 64th, which is defined for unsigned numbers and
            // part of the hash.
            h *= 0x100000001b3ull;
        }
    return h;
}

// The sections of a state that passed every check, unpacked.
struct parsed_state {
    // Same index as in the sections table. A refused file can leave some of these filled, so they
    // are used only after parse returns SAVESTATE_OK.
    std::vector<uint8_t> raw[SECTIONS];
};

// Why a file was refused: the code for the caller and the text for the log. A longer text is cut
// to fit.
struct refusal {
    int result;
    char text[160];
};

// The attribute lets the compiler check the arguments against the format. The result is handed
// back so that a check can fill in the reason and leave in one statement.
int refuse(refusal &why, int result, const char *format, ...) __attribute__((format(printf, 3, 4)));
int refuse(refusal &why, int result, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(why.text, sizeof why.text, format, args);
    va_end(args);
    why.result = result;
    return result;
}

// Every check, in the order of the file; nothing outside `out` changes.
int parse(const uint8_t *data, size_t size, parsed_state &out, refusal &why, size_t sections_wanted = SECTIONS)
{
    state_reader r{data, data + size};
    uint8_t magic[8];
    r.bytes(magic, sizeof magic);
    // A file shorter than the magic is refused as no save state, not as truncated; ok is tested
    // first so that unread bytes are not compared.
    if (!r.ok || memcmp(magic, MAGIC, sizeof magic) != 0)
        return refuse(why, SAVESTATE_MAGIC, "not a save state (wrong magic)");
    uint32_t version = r.u32();
    if (!r.ok)
        return refuse(why, SAVESTATE_LENGTH, "truncated in its header");
    // Tested before the rest of the header is read, so that a file of another format is reported
    // as such whatever follows its version.
    if (version != SAVESTATE_FORMAT_VERSION)
        return refuse(why, SAVESTATE_VERSION, "format version %u, this program reads version %d", version,
                      SAVESTATE_FORMAT_VERSION);
    uint32_t count = r.u32();
    uint64_t hash = r.u64();
    if (!r.ok)
        return refuse(why, SAVESTATE_LENGTH, "truncated in its header");
    // The saved RAM and CPU belong to the code of one game image and would not fit another.
    if (hash != image_hash())
        return refuse(why, SAVESTATE_IMAGE, "taken from another game image");
    if (count != SECTIONS)
        return refuse(why, SAVESTATE_LENGTH, "%u sections, expected %zu", count, SECTIONS);
    // Entry i of the table must be section i of the file; sections are neither searched for nor
    // skipped.
    for (size_t i = 0; i < sections_wanted; i++) {
        const section &s = sections[i];
        uint32_t tag = r.u32();
        uint32_t length = r.u32();
        uint32_t stored = r.u32();
        uint32_t crc = r.u32();
        if (!r.ok)
            return refuse(why, SAVESTATE_LENGTH, "truncated before section '%s'", s.tag);
        if (tag != tag_value(s.tag))
            return refuse(why, SAVESTATE_VALUE, "section %zu is not '%s'", i + 1, s.tag);
        // Bounds the length before any memory is reserved for it. A variable section only has to
        // stay within SECTION_MAX here; its own check judges the rest.
        if (length > SECTION_MAX || (!variable_length(s) && length != s.size()))
            return refuse(why, SAVESTATE_LENGTH, "section '%s' has %u bytes, expected %zu", s.tag, length,
                          s.size());
        // Makes sure the stored bytes lie within the file before the checksum and zlib read them;
        // r.at is then moved past them by hand.
        if (!r.take(stored))
            return refuse(why, SAVESTATE_LENGTH, "truncated in section '%s'", s.tag);
        const uint8_t *bytes = r.at;
        r.at += stored;
        // The checksum covers the deflated bytes, so damage is found before zlib unpacks anything.
        if (crc32(0L, bytes, stored) != crc)
            return refuse(why, SAVESTATE_CHECKSUM, "section '%s' fails its checksum", s.tag);
        std::vector<uint8_t> &raw = out.raw[i];
        // At least one byte, so that data() gives a real address even for an empty section; the
        // resize after unpacking sets the true length.
        raw.resize(length ? length : 1);
        // Goes in as the room available and comes back as the number of bytes written.
        uLongf unpacked = length;
        int rc = uncompress(raw.data(), &unpacked, bytes, stored);
        // Both ways of missing the length count here. For a section said to hold 20 bytes, a
        // stream of 24 runs out of room (Z_BUF_ERROR), and one of 16 ends with Z_OK but unpacked
        // at 16.
        if (rc == Z_BUF_ERROR || (rc == Z_OK && unpacked != length))
            return refuse(why, SAVESTATE_LENGTH, "section '%s' does not unpack to its %u bytes", s.tag, length);
        if (rc != Z_OK)
            return refuse(why, SAVESTATE_CHECKSUM, "section '%s' does not unpack", s.tag);
        raw.resize(length);
        // The record check's own codes are turned into the save state results below.
        int checked = s.check(raw.data(), raw.size());
        if (checked == STATE_RECORD_LENGTH)
            return refuse(why, SAVESTATE_LENGTH, "section '%s' has a wrong length", s.tag);
        if (checked != STATE_RECORD_OK)
            return refuse(why, SAVESTATE_VALUE, "section '%s' holds a value out of range", s.tag);
    }
    // Bytes left over are refused only when all sections were read; with fewer wanted, the rest of
    // the file is naturally still ahead.
    if (sections_wanted == SECTIONS && r.at != r.end)
        return refuse(why, SAVESTATE_LENGTH, "%zu bytes after its last section", (size_t)(r.end - r.at));
    return SAVESTATE_OK;
}

bool read_whole_file(const char *path, std::vector<uint8_t> &bytes, refusal &why)
{
    FILE *file = fopen(path, "rb");
    if (!file) {
        refuse(why, SAVESTATE_FILE, "%s", strerror(errno));
        return false;
    }
    bytes.clear();
    uint8_t block[65536];
    size_t got;
    while ((got = fread(block, 1, sizeof block, file)) > 0) {
        bytes.insert(bytes.end(), block, block + got);
        // Ends the reading of a huge file before it fills memory; the limit is SECTION_MAX for
        // each section of the table.
        if (bytes.size() > SECTIONS * (size_t)SECTION_MAX) {
            fclose(file);
            refuse(why, SAVESTATE_LENGTH, "longer than any save state");
            return false;
        }
    }
    // fread returns 0 both at the end and on an error, so the two are told apart here, before
    // fclose makes the stream unusable. On Linux a directory opens for reading and fails this way.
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

} // namespace

std::vector<uint8_t> savestate_encode()
{
    std::vector<uint8_t> file(HEADER_SIZE);
    // Points into the vector, so the header has to be complete before the first resize below,
    // which may move the bytes.
    state_writer w{file.data()};
    w.bytes(MAGIC, sizeof MAGIC);
    w.u32(SAVESTATE_FORMAT_VERSION);
    w.u32((uint32_t)SECTIONS);
    w.u64(image_hash());
    std::vector<uint8_t> raw;
    for (const section &s : sections) {
        // Zeroed for each section, so bytes a save function leaves alone are 0 and not remains of
        // the previous section.
        raw.assign(s.size(), 0);
        s.save(raw.data());
        // The worst case for this many bytes; compress2 replaces it with the true length, and the
        // second resize gives back the excess.
        uLongf stored = compressBound(raw.size());
        size_t at = file.size();
        file.resize(at + SECTION_HEADER_SIZE + stored);
        // Level 1: a state is mostly the guest's RAM and picture, which pack well fast.
        if (compress2(file.data() + at + SECTION_HEADER_SIZE, &stored, raw.data(), raw.size(), 1) != Z_OK)
            abort(); // only for lack of memory
        file.resize(at + SECTION_HEADER_SIZE + stored);
        // The section header is filled in last, since the stored length and the checksum are known
        // only after packing. The address is taken anew because the vector may have moved.
        state_writer h{file.data() + at};
        h.u32(tag_value(s.tag));
        h.u32((uint32_t)raw.size());
        h.u32((uint32_t)stored);
        h.u32((uint32_t)crc32(0L, file.data() + at + SECTION_HEADER_SIZE, (uInt)stored));
    }
    return file;
}

int savestate_apply(const uint8_t *data, size_t size, const char *name)
{
    // Unpacked and checked in full before the first load, so a refused state leaves the running
    // game as it was.
    parsed_state parsed;
    refusal why{};
    if (parse(data, size, parsed, why) != SAVESTATE_OK) {
        log_refusal(name, why);
        return why.result;
    }
    // Loads run in table order, and none can stop the loop, so the state is taken completely.
    for (size_t i = 0; i < SECTIONS; i++)
        sections[i].load(parsed.raw[i].data(), parsed.raw[i].size());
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
    // The same checks as a real load, but the parsed sections are dropped without being taken.
    if (!read_whole_file(path, bytes, why) || parse(bytes.data(), bytes.size(), parsed, why) != SAVESTATE_OK) {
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

int savestate_read_preview(const char *path, uint8_t *rgb)
{
    std::vector<uint8_t> bytes;
    refusal why{};
    parsed_state parsed;
    // The whole file is checked, not just the preview, so a state that loading would refuse shows
    // no picture. rgb needs room for PREVIEW_BYTES and stays untouched on failure.
    if (!read_whole_file(path, bytes, why) || parse(bytes.data(), bytes.size(), parsed, why) != SAVESTATE_OK) {
        // A slot without a file is ordinary while picking, so a file that cannot be read is not
        // logged and the last refusal text stays.
        if (why.result != SAVESTATE_FILE)
            log_refusal(path, why);
        return why.result;
    }
    memcpy(rgb, parsed.raw[PREVIEW_SECTION].data(), PREVIEW_BYTES);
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
    default:
        return "file";
    }
}

void savestate_set_dir(const char *dir)
{
    // Null and empty both mean the default folder, which is relative to the current directory.
    snprintf(state_dir, sizeof state_dir, "%s", dir && *dir ? dir : "states");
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
    // Works on the slot counted from 0. The remainder of a negative step can be negative, so
    // SAVESTATE_SLOTS is added before the last modulo: from slot 1, step -1 gives the last slot,
    // and from the last one, step 1 gives slot 1.
    slot = (slot - 1 + step % SAVESTATE_SLOTS + SAVESTATE_SLOTS) % SAVESTATE_SLOTS + 1;
    char path[PATH_MAX], value[16];
    slot_path(path, sizeof path, slot);
    slot_value(value, sizeof value, slot);
    static uint8_t rgb[PREVIEW_BYTES];
    int result = savestate_read_preview(path, rgb);
    // Any failure to open or read the file is shown as an empty slot here, not just a missing one.
    if (result == SAVESTATE_FILE) {
        snprintf(value, sizeof value, "#%d empty", slot);
        show("state slot", value);
        return;
    }
    if (result != SAVESTATE_OK) {
        show_refused(result);
        return;
    }
    show("state slot", value);
    if (!preview_page)
        preview_page = (uint8_t *)malloc((size_t)IMAGE_WIDTH * IMAGE_HEIGHT * 4);
    // Without memory for the page the slot is still picked and its message shown; only the picture
    // is left out.
    if (preview_page) {
        fill_preview_page(rgb);
        // Has to come after show: the page belongs to the message just put up, and a newer one
        // changes the count and hides the page.
        preview_message = osd_info_count();
    }
}

void savestate_save_slot()
{
    char path[PATH_MAX], value[16];
    // Only the last directory of the path is made, not its parents. An existing name is accepted
    // even if it is no directory; the write below then fails and is reported.
    if (mkdir(state_dir, 0777) != 0 && errno != EEXIST) {
        _print_info("cannot make the state folder '%s': %s\n", state_dir, strerror(errno));
        show("save state", "FAILED!");
        return;
    }
    slot_path(path, sizeof path, slot);
    slot_value(value, sizeof value, slot);
    if (savestate_write(path) != SAVESTATE_OK) {
        show("save state", "FAILED!");
        return;
    }
    _print_info("State saved to '%s'\n", path);
    show("state saved", value);
}

void savestate_load_slot()
{
    char path[PATH_MAX], value[16];
    slot_path(path, sizeof path, slot);
    slot_value(value, sizeof value, slot);
    struct stat st;
    // Only a missing file or folder counts as empty here; any other trouble goes on to
    // savestate_read, which logs it and returns a reason to show.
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
}

const uint8_t *savestate_preview_page()
{
    // The page lives as long as its message: it is withheld once the timer has run out or another
    // message has replaced it.
    if (!preview_page || osd_timer == 0 || osd_info_count() != preview_message)
        return nullptr;
    return preview_page;
}

void exit_savestate()
{
    free(preview_page);
    // Cleared so that savestate_preview_page does not return freed memory and a later pick
    // allocates a new page.
    preview_page = nullptr;
    preview_message = 0;
    slot = 1;
    savestate_set_dir(nullptr);
}
