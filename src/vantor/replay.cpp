// Input recordings: writing them as a stream of checked records, reading one back whole,
// and driving the guest through its steps in the recorded order.
#include "replay.h"

#include "app.h"
#include "config.h"
#include "guest_map.h"
#include "loop.h"
#include "osd.h"
#include "savestate.h"
#include "shortcuts.h"
#include "vantor2.h"
#include "libcpu/m68k.h"
#include "libdisk/disk.h"
#include "libjoystick/joystick.h"
#include "libkeyboard/keyboard.h"
#include "libsdl/print.h"
#include "libsound/sound.h"
#include "state_record.h"

#include <zlib.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// File layout (little-endian): the header (magic, format version, vertical blanks between
// hashes, CRC-32 of these 16 bytes), then records: a tag, the payload's length, the
// payload, a CRC-32 of tag, length and payload. The file is valid up to its last complete
// record; a recording that ended normally ends with an "END " record.
const uint8_t MAGIC[8] = {'V', 'A', 'N', 'T', 'O', 'R', 'R', 'P'};
enum { HEADER_SIZE = 8 + 4 + 4 + 4, RECORD_OVERHEAD = 4 + 4 + 4 };
// Longer than any recording of ours: a damaged length or a foreign file.
const size_t FILE_MAX = (size_t)1 << 30;
const uint32_t RECORD_MAX = 64u << 20;

constexpr uint32_t tag(const char (&t)[5])
{
    return (uint32_t)(uint8_t)t[0] | (uint32_t)(uint8_t)t[1] << 8 | (uint32_t)(uint8_t)t[2] << 16 |
           (uint32_t)(uint8_t)t[3] << 24;
}
const uint32_t TAG_STATE = tag("STAT"), TAG_OPS = tag("OPS "), TAG_HASH = tag("HASH"), TAG_END = tag("END ");
enum { HASH_PAYLOAD = 4 + 8, END_PAYLOAD = 4 };

// The steps inside an "OPS " record: one byte, then its fixed arguments.
enum op : uint8_t {
    OP_GAME_FRAME = 'F',     // the loop ran a game frame
    OP_VERTICAL_BLANK = 'V', // the loop ran a vertical blank (its sound follows as 'A')
    OP_SOUND = 'A',          // u16: frames of sound emulated
    OP_KEY = 'K',            // u8 key code, u8 down
    OP_JOYSTICK = 'J',       // 5 x i8: left, right, up, down, fire (-1 leaves it)
    OP_JOYSTICK_RESET = 'R', // the controllers applied the latched releases
    OP_MOVE = 'M',           // i32 override, 4 x i32 east, 4 x i32 north, i32 yaw, i32 pitch
    OP_HEADING = 'H',        // u16 written to the game's heading
    OP_SETTINGS = 'S',       // u8 render, u8 debug view, u8 speed, u8 mission disk, f64 fps
    OP_SKIP_INTRO = 'I',     // the intro was fast-forwarded
};
enum { MOVE_ARGS = 11 * 4, SETTINGS_ARGS = 4 + 8 };

int op_args(uint8_t code)
{
    switch (code) {
    case OP_GAME_FRAME:
    case OP_VERTICAL_BLANK:
    case OP_JOYSTICK_RESET:
    case OP_SKIP_INTRO:
        return 0;
    case OP_SOUND:
    case OP_KEY:
    case OP_HEADING:
        return 2;
    case OP_JOYSTICK:
        return 5;
    case OP_MOVE:
        return MOVE_ARGS;
    case OP_SETTINGS:
        return SETTINGS_ARGS;
    default:
        return -1;
    }
}

// The settings that change what the guest runs.
struct settings {
    int render, debug_opengl, speed, disk;
    double fps;
    bool operator==(const settings &) const = default;
};
settings settings_now()
{
    return {config_render, config_debug_opengl, config_amiga_speed, mission_disk, config_fps};
}

// --- the machine's hash ---
// The audio channels' part of the sound record: the filter's state after them is the
// host's (CTRL+A), not the guest's.
enum { SOUND_CHANNEL_BYTES = SOUND_CHANNELS * (6 * 4 + 3 * 8 + 4) };
std::vector<uint8_t> hash_scratch;

// --- recording ---
int record_fd = -1;
char record_path[4096];
bool record_armed;  // opened; the start state follows when the loop begins
bool record_failed; // a write failed: said once, the rest is dropped
uint8_t out_buffer[1 << 16];
size_t out_length;
uint8_t ops[4096];
size_t ops_length;
uint32_t record_vbl;
settings record_settings;
bool hash_due; // the last vertical blank is one to hash: done before the next step

// --- playing back ---
struct record_at {
    uint32_t tag;
    size_t offset; // of the payload in the file
    uint32_t length;
};
std::vector<uint8_t> play_file;
std::vector<record_at> play_records;
bool playing;
bool checking;      // --replay-check: as fast as it can, no clock
bool cut_short;     // the file ends without its end record
size_t play_record; // the record being played
size_t play_op;     // the next op in it (OPS records)
uint32_t play_vbl;
uint32_t play_last_ms;
bool play_clock_set;
uint32_t hashes_matched;
bool differs;
uint32_t differs_at, matched_last;
char play_name[4096];
stereo sound_scratch[1024];

int replay_refuse(const char *name, const char *format, ...) __attribute__((format(printf, 2, 3)));
int replay_refuse(const char *name, const char *format, ...)
{
    char why[256];
    va_list args;
    va_start(args, format);
    vsnprintf(why, sizeof why, format, args);
    va_end(args);
    print_error("recording '%s' refused: %s\n", name, why);
    return -1;
}

void put_u32(uint8_t *p, uint32_t v)
{
    state_writer w{p};
    w.u32(v);
}

// Every byte goes through the buffer; a full buffer and every hash go to the file.
void flush_out()
{
    if (record_fd < 0 || out_length == 0)
        return;
    size_t done = 0;
    while (done < out_length && !record_failed) {
        ssize_t n = write(record_fd, out_buffer + done, out_length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            print_error("recording '%s': cannot write (%s); the rest of the session is not recorded\n",
                        record_path, strerror(errno));
            record_failed = true;
        } else {
            done += (size_t)n;
        }
    }
    out_length = 0;
}

void out_bytes(const uint8_t *p, size_t n)
{
    while (n > 0) {
        if (out_length == sizeof out_buffer)
            flush_out();
        size_t k = sizeof out_buffer - out_length < n ? sizeof out_buffer - out_length : n;
        memcpy(out_buffer + out_length, p, k);
        out_length += k;
        p += k;
        n -= k;
    }
}

void put_record(uint32_t t, const uint8_t *payload, size_t length)
{
    uint8_t head[8];
    put_u32(head, t);
    put_u32(head + 4, (uint32_t)length);
    uint32_t crc = (uint32_t)crc32(0L, head, sizeof head);
    crc = (uint32_t)crc32(crc, payload, (uInt)length);
    uint8_t tail[4];
    put_u32(tail, crc);
    out_bytes(head, sizeof head);
    out_bytes(payload, length);
    out_bytes(tail, sizeof tail);
}

void flush_ops()
{
    if (ops_length == 0)
        return;
    put_record(TAG_OPS, ops, ops_length);
    ops_length = 0;
}

bool writing() { return record_fd >= 0 && !record_armed && !record_failed; }

void put_op(uint8_t code, const uint8_t *args, size_t n)
{
    if (ops_length + 1 + n > sizeof ops)
        flush_ops();
    ops[ops_length++] = code;
    if (n > 0)
        memcpy(ops + ops_length, args, n);
    ops_length += n;
}

void put_settings(const settings &s)
{
    uint8_t args[SETTINGS_ARGS];
    state_writer w{args};
    w.u8((uint32_t)s.render);
    w.u8((uint32_t)s.debug_opengl);
    w.u8((uint32_t)s.speed);
    w.u8((uint32_t)s.disk);
    w.f64(s.fps);
    put_op(OP_SETTINGS, args, sizeof args);
    record_settings = s;
}

// Before each step of the loop: a setting changed since the last is recorded first.
void note_settings()
{
    settings now = settings_now();
    if (!(now == record_settings))
        put_settings(now);
}

// The hash of a vertical blank follows its sound, before any other step changes the machine.
void hash_if_due()
{
    if (!hash_due)
        return;
    hash_due = false;
    flush_ops();
    uint8_t hash[HASH_PAYLOAD];
    state_writer w{hash};
    w.u32(record_vbl);
    w.u64(replay_machine_hash());
    put_record(TAG_HASH, hash, sizeof hash);
    flush_out();
}

void put_state()
{
    flush_ops();
    std::vector<uint8_t> state = savestate_encode();
    put_record(TAG_STATE, state.data(), state.size());
    flush_out();
}

// --- reading ---
uint32_t get_u32(const uint8_t *p)
{
    state_reader r{p, p + 4};
    return r.u32();
}

// One OPS record's steps: each known, with its arguments in range. The vertical blanks
// are counted on, for the hashes' check.
bool check_ops(const uint8_t *p, uint32_t length, uint32_t &vbl, char *why, size_t size)
{
    size_t at = 0;
    while (at < length) {
        uint8_t code = p[at];
        int n = op_args(code);
        if (n < 0) {
            snprintf(why, size, "an unknown step (0x%02x) after vertical blank %u", code, vbl);
            return false;
        }
        if (at + 1 + (size_t)n > length) {
            snprintf(why, size, "a step cut short after vertical blank %u", vbl);
            return false;
        }
        state_reader r{p + at + 1, p + at + 1 + n};
        bool ok = true;
        switch (code) {
        case OP_VERTICAL_BLANK:
            vbl++;
            break;
        case OP_SOUND:
            ok = r.u16() <= SOUND_BUFFER_FRAMES;
            break;
        case OP_KEY:
            ok = r.u8() < KEYCODE_COUNT && r.u8() <= 1;
            break;
        case OP_JOYSTICK:
            for (int i = 0; i < 5; i++) {
                int v = (int8_t)r.u8();
                ok = ok && v >= -1 && v <= 1;
            }
            break;
        case OP_MOVE: {
            int32_t override = (int32_t)r.u32();
            for (int i = 0; i < 8; i++)
                r.u32();
            r.u32();
            int32_t pitch = (int32_t)r.u32();
            // As the game adapter's own state check: the pitch multiplies a 16-bit step.
            ok = state_flag((uint32_t) override) && pitch >= -65536 && pitch <= 65536;
            break;
        }
        case OP_SETTINGS: {
            uint32_t render = r.u8(), debug = r.u8(), speed = r.u8(), disk = r.u8();
            double fps = r.f64();
            ok = render <= 1 && debug <= 1 && speed <= 1 && disk <= 2 && std::isfinite(fps) && fps > 0.0 &&
                 (disk == 0 || get_mission_disk((int)disk, 1));
            break;
        }
        default:
            break;
        }
        if (!ok) {
            snprintf(why, size, "a step '%c' with a value out of range after vertical blank %u", code, vbl);
            return false;
        }
        at += 1 + (size_t)n;
    }
    return true;
}

// Every record of the file, checked; nothing is taken. The list of records goes to out.
int parse_file(const char *name, const std::vector<uint8_t> &file, std::vector<record_at> &out, bool &short_end)
{
    short_end = false;
    out.clear();
    const uint8_t *data = file.data();
    if (file.size() < sizeof MAGIC || memcmp(data, MAGIC, sizeof MAGIC) != 0)
        return replay_refuse(name, "not an input recording (wrong magic)");
    if (file.size() < HEADER_SIZE)
        return replay_refuse(name, "truncated in its header");
    uint32_t version = get_u32(data + 8), every = get_u32(data + 12);
    if (get_u32(data + 16) != (uint32_t)crc32(0L, data, 16))
        return replay_refuse(name, "its header fails its checksum");
    if (version != REPLAY_FORMAT_VERSION)
        return replay_refuse(name, "format version %u, this program reads version %d", version,
                             REPLAY_FORMAT_VERSION);
    if (every != REPLAY_HASH_EVERY)
        return replay_refuse(name, "hashes every %u vertical blanks, this program takes them every %d", every,
                             REPLAY_HASH_EVERY);
    size_t at = HEADER_SIZE;
    uint32_t vbl = 0;
    bool ended = false;
    char why[160];
    while (at < file.size()) {
        size_t left = file.size() - at;
        if (ended)
            return replay_refuse(name, "%zu bytes after its end record", left);
        uint32_t t = left >= 8 ? get_u32(data + at) : 0, length = left >= 8 ? get_u32(data + at + 4) : 0;
        if (left < 8 || (size_t)length + RECORD_OVERHEAD > left) {
            if (length > RECORD_MAX)
                return replay_refuse(name, "record %zu holds %u bytes, more than any record", out.size() + 1,
                                     length);
            // Cut short while it was written (the program was killed): valid up to here.
            short_end = true;
            break;
        }
        const uint8_t *payload = data + at + 8;
        uint32_t crc = (uint32_t)crc32(0L, data + at, 8 + length);
        if (get_u32(payload + length) != crc)
            return replay_refuse(name, "record %zu (after vertical blank %u) fails its checksum", out.size() + 1,
                                 vbl);
        if (out.empty() && t != TAG_STATE)
            return replay_refuse(name, "it does not begin with its start state");
        // Every state in it is checked now, not only when the replay reaches it.
        if (t == TAG_STATE && savestate_check(payload, length) != SAVESTATE_OK)
            return replay_refuse(name, "record %zu (the state after vertical blank %u): %s", out.size() + 1, vbl,
                                 savestate_last_refusal());
        if (t == TAG_OPS) {
            if (!check_ops(payload, length, vbl, why, sizeof why))
                return replay_refuse(name, "record %zu holds %s", out.size() + 1, why);
        } else if (t == TAG_HASH) {
            if (length != HASH_PAYLOAD)
                return replay_refuse(name, "record %zu (a hash) has %u bytes, expected %d", out.size() + 1, length,
                                     HASH_PAYLOAD);
            if (get_u32(payload) != vbl)
                return replay_refuse(name, "record %zu hashes vertical blank %u where %u were recorded",
                                     out.size() + 1, get_u32(payload), vbl);
        } else if (t == TAG_END) {
            if (length != END_PAYLOAD || get_u32(payload) != vbl)
                return replay_refuse(name, "its end record does not match its %u vertical blanks", vbl);
            ended = true;
        } else if (t != TAG_STATE) {
            char text[5];
            for (int i = 0; i < 4; i++) {
                char c = (char)(t >> (8 * i));
                text[i] = c >= 32 && c < 127 ? c : '?';
            }
            text[4] = 0;
            return replay_refuse(name, "record %zu is of an unknown kind '%s'", out.size() + 1, text);
        }
        out.push_back({t, at + 8, length});
        at += RECORD_OVERHEAD + length;
    }
    if (out.empty())
        return replay_refuse(name, "it holds no start state");
    if (!ended)
        short_end = true;
    return 0;
}

int read_file(const char *path, std::vector<uint8_t> &bytes)
{
    // Only a regular file: a FIFO or a device is not opened for reading at all.
    struct stat st;
    if (stat(path, &st) != 0)
        return replay_refuse(path, "%s", strerror(errno));
    if (!S_ISREG(st.st_mode))
        return replay_refuse(path, "not a regular file");
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return replay_refuse(path, "%s", strerror(errno));
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (uint64_t)st.st_size > FILE_MAX) {
        close(fd);
        return replay_refuse(path, "%s", S_ISREG(st.st_mode) ? "longer than any recording" : "not a regular file");
    }
    bytes.resize((size_t)st.st_size);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += (size_t)n;
    }
    close(fd);
    if (done != bytes.size())
        return replay_refuse(path, "read error");
    return 0;
}

// The recorded number of sound frames, emulated whatever the ring holds: what does not
// fit into the ring is emulated all the same and dropped.
void emulate_sound(int frames)
{
    int done = render_sound_ring(memory, frames, config_audio_filter);
    while (done < frames) {
        int n = frames - done < (int)(sizeof sound_scratch / sizeof sound_scratch[0])
                    ? frames - done
                    : (int)(sizeof sound_scratch / sizeof sound_scratch[0]);
        render_sound(memory, sound_scratch, n, 0, n, config_audio_filter);
        done += n;
    }
}

void apply_settings(state_reader &r)
{
    config_render = (int)r.u8();
    config_debug_opengl = (int)r.u8();
    config_amiga_speed = (int)r.u8();
    mission_disk = (int)r.u8();
    config_fps = r.f64();
    // The recording's settings are not the player's choice: nothing remembers them.
    config_mark_remembered();
}

void finish_playing()
{
    playing = false;
    play_file.clear();
    play_file.shrink_to_fit();
    play_records.clear();
}

// One op of the current OPS record.
void play_one_op(const uint8_t *p)
{
    uint8_t code = p[0];
    state_reader r{p + 1, p + 1 + op_args(code)};
    switch (code) {
    case OP_GAME_FRAME:
        loop_replay_game_frame();
        break;
    case OP_VERTICAL_BLANK:
        loop_replay_vertical_blank();
        play_vbl++;
        break;
    case OP_SOUND:
        emulate_sound((int)r.u16());
        break;
    case OP_KEY: {
        keycode key = (keycode)r.u8();
        set_amiga_key(key, (int)r.u8());
        break;
    }
    case OP_JOYSTICK: {
        int v[5];
        for (int &x : v)
            x = (int8_t)r.u8();
        set_joystick(v[0], v[1], v[2], v[3], v[4]);
        break;
    }
    case OP_JOYSTICK_RESET:
        reset_joystick();
        break;
    case OP_MOVE: {
        int32_t override = (int32_t)r.u32(), east[4], north[4];
        for (int32_t &e : east)
            e = (int32_t)r.u32();
        for (int32_t &n : north)
            n = (int32_t)r.u32();
        int32_t yaw = (int32_t)r.u32(), pitch = (int32_t)r.u32();
        vantor_vr_move(override, east, north, yaw, pitch);
        break;
    }
    case OP_HEADING:
        m68k_write_memory_16(GUEST_CONTROL_HEADING, r.u16());
        break;
    case OP_SETTINGS:
        apply_settings(r);
        break;
    case OP_SKIP_INTRO:
        skip_intro();
        break;
    default:
        break;
    }
}

void note_hash(const uint8_t *payload)
{
    uint32_t vbl = get_u32(payload);
    state_reader r{payload + 4, payload + 12};
    uint64_t stored = r.u64();
    if (replay_machine_hash() == stored) {
        hashes_matched++;
        if (!differs)
            matched_last = vbl;
        return;
    }
    if (differs)
        return;
    differs = true;
    differs_at = vbl;
    if (!checking)
        _print_info("replay '%s': the machine differs from the recording at vertical blank %u\n", play_name, vbl);
}

// The next step of the replay. Returns false at the recording's end. `vbl_due` false:
// stops before a vertical blank instead (the clock has not reached it).
bool play_step(bool vbl_due)
{
    while (play_record < play_records.size()) {
        const record_at &rec = play_records[play_record];
        const uint8_t *payload = play_file.data() + rec.offset;
        if (rec.tag == TAG_OPS) {
            if (play_op >= rec.length) {
                play_record++;
                play_op = 0;
                continue;
            }
            const uint8_t *p = payload + play_op;
            if (p[0] == OP_VERTICAL_BLANK && !vbl_due)
                return true;
            play_op += 1 + (size_t)op_args(p[0]);
            play_one_op(p);
            return true;
        }
        play_record++;
        play_op = 0;
        if (rec.tag == TAG_STATE) {
            if (savestate_apply(payload, rec.length, play_name) != SAVESTATE_OK) {
                print_error("replay '%s': its state after vertical blank %u cannot be taken: %s\n", play_name,
                            play_vbl, savestate_last_refusal());
                differs = true;
                differs_at = play_vbl;
                return false;
            }
        } else if (rec.tag == TAG_HASH) {
            note_hash(payload);
        } else if (rec.tag == TAG_END) {
            return false;
        }
        return true;
    }
    return false;
}

// The next op is a vertical blank (or the replay is over).
bool at_vertical_blank()
{
    if (play_record >= play_records.size())
        return false;
    const record_at &rec = play_records[play_record];
    return rec.tag == TAG_OPS && play_op < rec.length && play_file[rec.offset + play_op] == OP_VERTICAL_BLANK;
}

} // namespace

int replay_record_open(const char *path)
{
    replay_record_close();
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        print_error("Cannot record to '%s': %s\n", path, strerror(errno));
        return -1;
    }
    record_fd = fd;
    snprintf(record_path, sizeof record_path, "%s", path);
    record_armed = true;
    record_failed = false;
    out_length = ops_length = 0;
    record_vbl = 0;
    hash_due = false;
    replay_machine_hash(); // sizes its scratch now, not on a frame
    uint8_t header[HEADER_SIZE];
    memcpy(header, MAGIC, sizeof MAGIC);
    put_u32(header + 8, REPLAY_FORMAT_VERSION);
    put_u32(header + 12, REPLAY_HASH_EVERY);
    put_u32(header + 16, (uint32_t)crc32(0L, header, 16));
    out_bytes(header, sizeof header);
    return 0;
}

void replay_loop_began()
{
    if (record_fd < 0 || !record_armed)
        return;
    record_armed = false;
    put_state();
    put_settings(settings_now());
    _print_info("Recording the session to '%s'\n", record_path);
}

void replay_record_close()
{
    if (record_fd < 0)
        return;
    if (!record_armed && !record_failed) {
        hash_if_due();
        flush_ops();
        uint8_t end[END_PAYLOAD];
        put_u32(end, record_vbl);
        put_record(TAG_END, end, sizeof end);
    }
    flush_out();
    if (!record_failed && fsync(record_fd) != 0 && errno != EINVAL)
        print_error("recording '%s': cannot sync (%s)\n", record_path, strerror(errno));
    close(record_fd);
    record_fd = -1;
    record_armed = false;
}

int replay_recording() { return writing() ? 1 : 0; }

int replay_open(const char *path)
{
    std::vector<uint8_t> bytes;
    if (read_file(path, bytes) < 0)
        return -1;
    return replay_open_bytes(bytes.data(), bytes.size(), path);
}

int replay_open_bytes(const uint8_t *data, size_t size, const char *name)
{
    finish_playing();
    std::vector<uint8_t> bytes(data, data + size);
    std::vector<record_at> records;
    bool short_end;
    if (parse_file(name, bytes, records, short_end) < 0)
        return -1;
    const record_at &start = records[0];
    if (savestate_apply(bytes.data() + start.offset, start.length, name) != SAVESTATE_OK)
        return replay_refuse(name, "its start state: %s", savestate_last_refusal());
    play_file = std::move(bytes);
    play_records = std::move(records);
    cut_short = short_end;
    snprintf(play_name, sizeof play_name, "%s", name);
    play_record = 1;
    play_op = 0;
    play_vbl = 0;
    play_clock_set = false;
    hashes_matched = 0;
    differs = false;
    differs_at = matched_last = 0;
    playing = true;
    // The help page the recorder had open is no part of the run (paging is not recorded):
    // a replay shown in the window plays from its start, not from a splash to page past.
    help_view = 0;
    replay_machine_hash(); // sizes its scratch now, not on a frame
    _print_info("Replaying '%s'%s\n", name, cut_short ? " (it ends without its end record: cut short)" : "");
    return 0;
}

int replay_playing() { return playing ? 1 : 0; }

void replay_advance(uint32_t now_ms)
{
    if (!playing)
        return;
    if (!play_clock_set) {
        play_clock_set = true;
        play_last_ms = now_ms;
    }
    // As the loop's own clock: at most 80 ms to catch up with, in steps of 20 ms.
    uint32_t diff = now_ms - play_last_ms;
    if (diff > 80) {
        diff = 80;
        play_last_ms = now_ms - 80;
    }
    // A pass runs at most so many steps between two blanks (a damaged or made-up file
    // of game frames only would otherwise hold the loop).
    for (int steps = 0; steps < 256; steps++) {
        bool due = diff > 20;
        if (at_vertical_blank()) {
            if (!due)
                return;
            diff -= 20;
            play_last_ms += 20;
            steps = 0;
        }
        if (!play_step(true)) {
            if (differs)
                osd_info("replay", "differs");
            else
                osd_info("replay", "ended");
            _print_info("replay '%s' ended after vertical blank %u%s; the game goes on\n", play_name, play_vbl,
                        differs ? " (it differed from the recording)" : "");
            finish_playing();
            return;
        }
    }
}

void replay_stop(const char *why)
{
    if (!playing)
        return;
    _print_info("replay '%s' ended at vertical blank %u (%s): the game is yours\n", play_name, play_vbl, why);
    osd_info("replay", "ended");
    finish_playing();
}

int replay_check_run()
{
    if (!playing)
        return 1;
    checking = true;
    while (play_step(true))
        ;
    checking = false;
    int status = 0;
    if (differs) {
        print_error("replay check '%s': the machine differs from the recording at vertical blank %u (the last "
                    "that matched: %u)\n",
                    play_name, differs_at, matched_last);
        status = 1;
    } else {
        _print_info("replay check '%s': every hash matched (%u hashes over %u vertical blanks)%s\n", play_name,
                    hashes_matched, play_vbl, cut_short ? "; the recording was cut short" : "");
    }
    finish_playing();
    return status;
}

void replay_note_game_frame()
{
    if (!writing())
        return;
    hash_if_due();
    note_settings();
    put_op(OP_GAME_FRAME, nullptr, 0);
}

void replay_note_vertical_blank()
{
    if (!writing())
        return;
    hash_if_due();
    note_settings();
    put_op(OP_VERTICAL_BLANK, nullptr, 0);
    record_vbl++;
    hash_due = record_vbl % REPLAY_HASH_EVERY == 0;
}

void replay_note_sound(int frames)
{
    if (!writing() || frames <= 0)
        return;
    uint8_t args[2] = {(uint8_t)frames, (uint8_t)(frames >> 8)};
    put_op(OP_SOUND, args, sizeof args);
    hash_if_due();
}

void replay_note_skip_intro()
{
    if (!writing())
        return;
    hash_if_due();
    put_op(OP_SKIP_INTRO, nullptr, 0);
}

void replay_note_state()
{
    if (!writing())
        return;
    hash_if_due();
    put_state();
}

void replay_host_key(enum keycode key)
{
    if (!playing || key == KEYCODE_LCTRL || key == KEYCODE_RCTRL || key == KEYCODE_c)
        return;
    replay_stop("a host shortcut");
}

void replay_input_key(enum keycode key, int down)
{
    if (playing)
        return;
    if (writing()) {
        hash_if_due();
        uint8_t args[2] = {(uint8_t)key, (uint8_t)(down ? 1 : 0)};
        put_op(OP_KEY, args, sizeof args);
    }
    set_amiga_key(key, down);
}

void replay_input_joystick(int left, int right, int up, int down, int fire)
{
    if (playing)
        return;
    if (writing()) {
        hash_if_due();
        uint8_t args[5];
        const int v[5] = {left, right, up, down, fire};
        for (int i = 0; i < 5; i++)
            args[i] = (uint8_t)(int8_t)(v[i] < 0 ? -1 : v[i] ? 1 : 0);
        put_op(OP_JOYSTICK, args, sizeof args);
    }
    set_joystick(left, right, up, down, fire);
}

void replay_input_reset_joystick()
{
    if (playing)
        return;
    if (writing()) {
        hash_if_due();
        put_op(OP_JOYSTICK_RESET, nullptr, 0);
    }
    reset_joystick();
}

void replay_input_move(int override, const int32_t *east, const int32_t *north, int yaw, int pitch)
{
    if (playing)
        return;
    if (writing())
        hash_if_due();
    struct vr_move before = *vantor_get_vr_move();
    vantor_vr_move(override, east, north, yaw, pitch);
    const struct vr_move &after = *vantor_get_vr_move();
    // Most passes set the same again: only a change is recorded.
    if (!writing() || memcmp(&before, &after, sizeof before) == 0)
        return;
    uint8_t args[MOVE_ARGS];
    state_writer w{args};
    w.i32(after.override);
    for (int32_t e : after.east)
        w.i32(e);
    for (int32_t n : after.north)
        w.i32(n);
    w.i32(after.yaw);
    w.i32(after.pitch);
    put_op(OP_MOVE, args, sizeof args);
}

void replay_input_orientation(double yaw)
{
    if (playing)
        return;
    if (writing())
        hash_if_due();
    uint32_t before = m68k_read_memory_16(GUEST_CONTROL_HEADING);
    vantor_set_orientation(yaw);
    uint32_t after = m68k_read_memory_16(GUEST_CONTROL_HEADING);
    if (writing() && after != before) {
        uint8_t args[2] = {(uint8_t)after, (uint8_t)(after >> 8)};
        put_op(OP_HEADING, args, sizeof args);
    }
}

uint64_t replay_machine_hash()
{
    uint32_t ram = (uint32_t)crc32(0L, memory, MEMORY_SIZE);
    size_t cpu = m68k_state_size(), snd = sound_state_size(), dsk = disk_state_size();
    size_t joy = joystick_state_size(), kbd = keyboard_state_size();
    size_t need = CHIPREG_ENTRIES * 2 + cpu + snd + dsk + joy + kbd;
    if (hash_scratch.size() < need)
        hash_scratch.resize(need); // once: the records' sizes are fixed
    uint8_t *p = hash_scratch.data();
    memcpy(p, chipreg, CHIPREG_ENTRIES * 2);
    uint8_t *at = p + CHIPREG_ENTRIES * 2;
    m68k_state_save(at);
    at += cpu;
    sound_state_save(at);
    at += (size_t)SOUND_CHANNEL_BYTES < snd ? (size_t)SOUND_CHANNEL_BYTES : snd;
    disk_state_save(at);
    at += dsk;
    joystick_state_save(at);
    at += joy;
    keyboard_state_save(at);
    at += kbd;
    uint32_t chips = (uint32_t)crc32(0L, p, (uInt)(at - p));
    return (uint64_t)chips << 32 | ram;
}

void exit_replay()
{
    replay_record_close();
    finish_playing();
    checking = false;
    hash_scratch.clear();
    hash_scratch.shrink_to_fit();
}
