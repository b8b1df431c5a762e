// Save states on the demo guest: loading one and going on is the same as never having
// left (picture, capture, blend, sound), across a restart; bad files are refused whole.
#include "savestate/machine.h"

#include "guest/temp_files.h"
#include "libcpu/m68k.h"
#include "state_record.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>

namespace {

using bytes = std::vector<uint8_t>;

// Scripted input by pass number: the intro skipped, then the stick and keys moving.
const machine::key_step keys[] = {
    {KEYCODE_SPACE, 5, 6},         {KEYCODE_RIGHT, 0, 11, 37, 31}, {KEYCODE_UP, 3, 9, 23, 31},
    {KEYCODE_END, 20, 22, 41, 31}, {KEYCODE_g, 30, 30, 53, 31},
};
void script(int k, void (*key)(keycode, int) = machine::key) { machine::play(keys, k, key); }

// What one stretch of passes produced, pass by pass.
struct recording {
    std::vector<bytes> pictures;
    // The saved bytes of the render lists after each pass, so captures can be compared without
    // following their pointers.
    std::vector<bytes> items;
    // Two floats to a frame, run together over the whole stretch without marks between passes.
    std::vector<float> sound;
    bytes drawn;
    bytes final_state;
};

// Plays the part of the sound device: takes all that is waiting in the ring and appends it to out.
void drain_sound(std::vector<float> &out)
{
    uint32_t w = sound_buffer_writep.load(), r = sound_buffer_readp.load();
    // Adding the size before subtracting keeps the difference right when the writer has wrapped: w
    // 10 and r 20 short of the end give 30. Equal positions count as an empty ring.
    int fill = (int)((w + sound_buffer_size - r) % sound_buffer_size);
    if (fill == 0)
        return;
    // The vector counts floats and audio_sdl counts frames, hence twice the fill here and the
    // plain fill in the call.
    std::vector<float> frames(2 * (size_t)fill);
    audio_sdl(frames.data(), fill);
    out.insert(out.end(), frames.begin(), frames.end());
}

// Passes first .. first + count - 1, with mode switches inside the stretch so that
// both renderers and both speeds run from the loaded state.
recording run(int first, int count, int toggle_at)
{
    recording rec;
    machine::drawn.clear();
    for (int k = first; k < first + count; k++) {
        script(k);
        if (k == toggle_at)
            machine::ctrl_key(KEYCODE_r); // to the emulated picture
        if (k == toggle_at + 15)
            machine::ctrl_key(KEYCODE_s); // original speed
        if (k == toggle_at + 30)
            machine::ctrl_key(KEYCODE_r); // back to the improved view
        machine::pass();
        rec.pictures.emplace_back(image, image + (size_t)IMAGE_WIDTH * IMAGE_HEIGHT * 3);
        bytes items(render_lists_state_size());
        render_lists_state_save(items.data());
        rec.items.push_back(std::move(items));
        drain_sound(rec.sound);
    }
    rec.drawn = machine::drawn;
    rec.final_state = machine::view();
    return rec;
}

// Gives each test a freshly booted machine with its slots in a temporary folder. The folder object
// is a member, so it outlives the halt in TearDown.
class SaveState : public testing::Test {
protected:
    temp_files files;
    void SetUp() override
    {
        machine::boot();
        // A test that halts and boots again by itself also sets the folder again.
        savestate_set_dir(files.dir.c_str());
    }
    void TearDown() override { machine::halt(); }
    // Looks for an exact "label|value" line among all those since the last clear. An older message
    // matches too, so tests clear the list when they need a fresh one.
    bool osd_shown(const std::string &line)
    {
        for (const std::string &s : machine::osd)
            if (s == line)
                return true;
        return false;
    }
};

TEST_F(SaveState, LoadingAndGoingOnIsTheSameAsNeverHavingLeft)
{
    const int N = 150, M = 90;
    for (int k = 0; k < N; k++) {
        script(k);
        machine::pass();
        std::vector<float> played;
        drain_sound(played); // the ring drained as the device would
    }
    ASSERT_TRUE(intro_skipped) << "the script should have ended the intro";
    ASSERT_NE(render_list_new, nullptr) << "the capture should have items by now";
    ASSERT_NE(render_list_old, nullptr);
    machine::ctrl_key(KEYCODE_F5);
    savestate_wait(); // written on the worker thread
    ASSERT_TRUE(osd_shown("state saved|#1")) << (machine::osd.empty() ? "" : machine::osd.back());
    recording first = run(N, M, N + 10);
    EXPECT_TRUE(captured_errors().empty()) << captured_errors()[0];

    // A restart of the program: everything set up afresh, then the slot loaded.
    machine::halt();
    machine::boot();
    savestate_set_dir(files.dir.c_str());
    std::vector<float> played;
    for (int k = 0; k < 20; k++) {
        machine::pass(); // somewhere else entirely
        drain_sound(played);
    }
    machine::osd.clear();
    for (keycode c : machine::held_before(script, N))
        machine::key(c, 1); // the player holds what the script held at the save
    machine::ctrl_key(KEYCODE_F9);
    ASSERT_TRUE(osd_shown("state loaded|#1")) << (machine::osd.empty() ? "" : machine::osd.back());
    recording second = run(N, M, N + 10);
    EXPECT_TRUE(captured_errors().empty()) << captured_errors()[0];

    ASSERT_EQ(first.pictures.size(), second.pictures.size());
    for (size_t i = 0; i < first.pictures.size(); i++) {
        EXPECT_TRUE(first.pictures[i] == second.pictures[i]) << "picture of pass " << i;
        EXPECT_TRUE(first.items[i] == second.items[i]) << "capture items of pass " << i;
    }
    EXPECT_GT(first.sound.size(), (size_t)2 * 960 * (M - 5));
    EXPECT_TRUE(first.sound == second.sound);
    EXPECT_FALSE(first.drawn.empty());
    EXPECT_TRUE(first.drawn == second.drawn) << "the blend of the drawn frames";
    EXPECT_TRUE(first.final_state == second.final_state) << "the whole machine after the stretch";
}

TEST_F(SaveState, SlotsShortcutsAndMessages)
{
    for (int k = 0; k < 40; k++) {
        script(k);
        machine::pass();
    }
    machine::ctrl_key(KEYCODE_F9);
    EXPECT_TRUE(osd_shown("state|empty slot"));
    machine::ctrl_key(KEYCODE_F7);
    EXPECT_EQ(savestate_slot(), 2);
    EXPECT_TRUE(osd_shown("state slot|#2 empty"));
    EXPECT_EQ(savestate_preview_page(), nullptr);
    machine::ctrl_key(KEYCODE_F5);
    savestate_wait();
    EXPECT_TRUE(osd_shown("state saved|#2"));
    EXPECT_TRUE(std::ifstream(files.path("2.v2state")).good());
    time_t saved = time(nullptr);
    for (int i = 0; i < 9; i++)
        machine::ctrl_key(KEYCODE_F6); // all the way round
    EXPECT_EQ(savestate_slot(), 2);
    // Beside the picture: the date and time it was saved (this minute or the last).
    auto minute = [](time_t t) {
        char text[32];
        struct tm local;
        localtime_r(&t, &local);
        strftime(text, sizeof text, "%m-%d %H:%M", &local);
        return std::string(text);
    };
    EXPECT_TRUE(osd_shown("state slot|#2 " + minute(saved)) || osd_shown("state slot|#2 " + minute(saved - 60)))
        << machine::osd.back();
    machine::ctrl_key(KEYCODE_F6);
    EXPECT_EQ(savestate_slot(), 1);
    machine::ctrl_key(KEYCODE_F6);
    EXPECT_EQ(savestate_slot(), 9);

    // The picture of the slot: the emulated picture scaled down, somewhere not black.
    uint8_t rgb[SAVESTATE_PREVIEW_WIDTH * SAVESTATE_PREVIEW_HEIGHT * 3];
    ASSERT_EQ(savestate_read_preview(files.path("2.v2state").c_str(), rgb), SAVESTATE_OK);
    int lit = 0;
    for (uint8_t v : rgb)
        lit += v != 0;
    EXPECT_GT(lit, 1000);

    // A damaged slot says so when picked and when loaded.
    {
        std::fstream f(files.path("2.v2state"), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(8);
        f.put(99);
    }
    machine::osd.clear();
    machine::ctrl_key(KEYCODE_F7);
    machine::ctrl_key(KEYCODE_F7);
    machine::ctrl_key(KEYCODE_F9);
    EXPECT_EQ(machine::osd,
              (std::vector<std::string>{"state slot|#1 empty", "state|refused version", "state|refused version"}));
    bool named = false;
    for (const std::string &s : captured_infos())
        named = named || (s.find(files.path("2.v2state")) != std::string::npos &&
                          s.find("made by a newer version (format 99)") != std::string::npos);
    EXPECT_TRUE(named);

    // A folder that cannot be made: the save fails and says so.
    std::string blocked = files.write("plain-file", {1});
    savestate_set_dir((blocked + "/states").c_str());
    machine::osd.clear();
    machine::ctrl_key(KEYCODE_F5);
    savestate_wait();
    EXPECT_EQ(machine::osd, (std::vector<std::string>{"save state|FAILED!"}));
}

TEST_F(SaveState, PickedSlotShowsItsPictureOnTheHelpLayer)
{
    for (int k = 0; k < 40; k++) {
        script(k);
        machine::pass();
    }
    savestate_set_osd(osd_info); // the real line, so that its timer runs
    machine::ctrl_key(KEYCODE_F5);
    savestate_wait();
    EXPECT_EQ(savestate_preview_page(), nullptr);
    machine::ctrl_key(KEYCODE_F7);
    machine::ctrl_key(KEYCODE_F6);
    const uint8_t *page = savestate_preview_page();
    ASSERT_NE(page, nullptr);
    // Opaque where the picture is, clear elsewhere.
    EXPECT_EQ(page[(100 * IMAGE_WIDTH + 320) * 4 + 3], 255);
    EXPECT_EQ(page[(350 * IMAGE_WIDTH + 20) * 4 + 3], 0);
    osd_info("", "something else");
    EXPECT_EQ(savestate_preview_page(), nullptr);
}

// The bytes of a state with one field of one module's record changed.
struct value_case {
    const char *name;
    // Changes the live machine so that the encoder itself writes the bad value.
    std::function<void()> spoil;
    // Makes the live machine usable again once the bad state has been encoded.
    std::function<void()> mend;
};

class Refusal : public SaveState {
protected:
    bytes state;
    // What must stay as it was when a state is refused, read from each part itself.
    bytes machine_now() { return machine::view(); }
    bytes machine_at_save;
    void SetUp() override
    {
        SaveState::SetUp();
        for (int k = 0; k < 60; k++) {
            script(k);
            machine::pass();
        }
        state = savestate_encode();
        machine_at_save = machine::view();
        // The machine moves on, so that taking the state would show.
        for (int k = 60; k < 70; k++) {
            script(k);
            machine::pass();
        }
    }
    void expect_refused(const bytes &b, int result, const std::string &why)
    {
        SCOPED_TRACE(why);
        bytes before = machine_now();
        clear_reports();
        EXPECT_EQ(savestate_apply(b.data(), b.size(), "test.v2state"), result);
        EXPECT_TRUE(machine_now() == before) << "the running game was changed";
        ASSERT_FALSE(captured_infos().empty());
        EXPECT_NE(captured_infos().back().find("state 'test.v2state' refused: "), std::string::npos)
            << captured_infos().back();
    }
    // Offsets of each section's header in the file.
    std::vector<size_t> section_starts(const bytes &b)
    {
        std::vector<size_t> starts;
        size_t at = 24;
        while (at + 16 <= b.size()) {
            starts.push_back(at);
            state_reader r{b.data() + at + 8, b.data() + at + 12};
            at += 16 + r.u32();
        }
        return starts;
    }
};

TEST_F(Refusal, TheGoodStateIsTaken)
{
    EXPECT_EQ(savestate_apply(state.data(), state.size(), "good"), SAVESTATE_OK);
    EXPECT_TRUE(machine::view() == machine_at_save);
}

TEST_F(Refusal, EachHeaderField)
{
    struct header_case {
        const char *name;
        size_t at;
        int result;
    } cases[] = {
        {"magic", 0, SAVESTATE_MAGIC},
        {"magic's end", 7, SAVESTATE_MAGIC},
        {"version", 8, SAVESTATE_VERSION},
        {"version's high byte", 11, SAVESTATE_VERSION},
        {"section count", 12, SAVESTATE_LENGTH},
        {"image hash", 16, SAVESTATE_IMAGE},
        {"image hash's end", 23, SAVESTATE_IMAGE},
    };
    for (const header_case &c : cases) {
        bytes b = state;
        b[c.at] ^= 0x40;
        expect_refused(b, c.result, c.name);
    }
    std::vector<size_t> starts = section_starts(state);
    ASSERT_EQ(starts.size(), 20u);
    for (size_t s : starts) {
        const struct {
            const char *field;
            size_t offset;
            int result;
        } fields[] = {{"tag", 0, SAVESTATE_VALUE},
                      {"length", 4, SAVESTATE_LENGTH},
                      {"checksum", 12, SAVESTATE_CHECKSUM},
                      {"first stored byte", 16, SAVESTATE_CHECKSUM}};
        for (const auto &f : fields) {
            bytes b = state;
            b[s + f.offset] ^= 0x01;
            expect_refused(b, f.result, std::string("section at ") + std::to_string(s) + ": " + f.field);
        }
        // A stored length one longer runs into the next section: its checksum fails.
        bytes b = state;
        state_reader r{b.data() + s + 8, b.data() + s + 12};
        state_writer{b.data() + s + 8}.u32(r.u32() + 1);
        expect_refused(b, s == starts.back() ? SAVESTATE_LENGTH : SAVESTATE_CHECKSUM,
                       std::string("section at ") + std::to_string(s) + ": stored length");
    }
}

TEST_F(Refusal, TruncatedAtEverySectionBoundaryAndInside)
{
    // These cuts fall in the file header; 23 is one byte short of all of it.
    std::vector<size_t> cuts = {0, 4, 8, 12, 16, 23};
    for (size_t s : section_starts(state)) {
        cuts.push_back(s);      // the section's header missing
        cuts.push_back(s + 10); // inside its header
        cuts.push_back(s + 17); // inside its bytes
    }
    cuts.push_back(state.size() - 1);
    for (size_t cut : cuts) {
        bytes b(state.begin(), state.begin() + cut);
        // Below 8 bytes the magic itself is incomplete, so cuts at 0 and 4 are reported as magic
        // and the rest as length.
        expect_refused(b, cut < 8 ? SAVESTATE_MAGIC : SAVESTATE_LENGTH, "cut at " + std::to_string(cut));
    }
    bytes longer = state;
    longer.push_back(0);
    expect_refused(longer, SAVESTATE_LENGTH, "a byte after the last section");
}

TEST_F(Refusal, AnotherImage)
{
    bytes other(demo_image, demo_image + sizeof demo_image);
    // One changed bit makes it a different image, and the state belongs to the one it was saved
    // with.
    other[0x100] ^= 1;
    vantor2_set_hex(other.data());
    expect_refused(state, SAVESTATE_IMAGE, "another image");
    // The demo image goes back before other is destroyed. The same state is then accepted, so the
    // image alone caused the refusal.
    vantor2_set_hex(demo_image);
    EXPECT_EQ(savestate_apply(state.data(), state.size(), "good"), SAVESTATE_OK);
}

TEST_F(Refusal, ValuesNoModuleCouldRunWith)
{
    // Shared by reference between the lambdas: each CPU spoil stores the whole core here and its
    // mend puts it back.
    m68ki_cpu_core cpu_was;
    // clang-format off
    const value_case cases[] = {
        {"interrupt mask 8", [&] { cpu_was = m68ki_cpu; m68ki_cpu.int_mask = 8; }, [&] { m68ki_cpu = cpu_was; }},
        {"odd program counter", [&] { cpu_was = m68ki_cpu; m68ki_cpu.pc |= 1; }, [&] { m68ki_cpu = cpu_was; }},
        {"program counter past RAM", [&] { cpu_was = m68ki_cpu; m68ki_cpu.pc = MEMORY_SIZE; },
         [&] { m68ki_cpu = cpu_was; }},
        {"supervisor flag 2", [&] { cpu_was = m68ki_cpu; m68ki_cpu.s_flag = 2; }, [&] { m68ki_cpu = cpu_was; }},
        {"trace pending 2", [&] { cpu_was = m68ki_cpu; m68ki_cpu.trace_pending = 2; }, [&] { m68ki_cpu = cpu_was; }},
        {"render mode 2", [] { config_render = 2; }, [] { config_render = 1; }},
        {"no frame rate", [] { config_fps = 0.0; }, [] { config_fps = 10.0; }},
        {"mission disk 3", [] { mission_disk = 3; }, [] { mission_disk = 0; }},
        {"a polygon of 17 corners",
         [] { render_item_add(RENDER_ITEM_OBJECT_POLYGON)->u.polygon.vertices = POLYGON_CORNERS_MAX + 1; },
         [] { render_lists_free(); }},
        {"a negative star count", [] { render_item_add(RENDER_ITEM_INTERSTELLAR_STARS)->u.interstars.count = -1; },
         [] { render_lists_free(); }},
    };
    // clang-format on
    for (const value_case &c : cases) {
        c.spoil();
        // Encoding the spoiled machine gives a state with fitting lengths and checksums, so only
        // the check of values can refuse it.
        bytes b = savestate_encode();
        // A mend may set a fixed value or free the whole capture, so the machine need not be as it
        // was before; expect_refused takes its own snapshot afterwards.
        c.mend();
        expect_refused(b, SAVESTATE_VALUE, c.name);
    }
    // And a mission disk that this program does not have.
    mission_disk = 2;
    // Disk 2 is a valid number and is present while encoding; it is taken away only afterwards,
    // which sets this apart from the mission disk 3 case.
    bytes b = savestate_encode();
    mission_disk = 0;
    vantor2_set_mission_disk(2, nullptr);
    expect_refused(b, SAVESTATE_VALUE, "mission disk 2 absent");
}

// Each module refuses a record of the wrong length and one with a field out of range.
TEST(StateRecords, ModulesCheckLengthAndValues)
{
    // One module's record functions and one way to spoil its record. The offsets follow the record
    // layout, so a change of layout must be carried over to the table.
    struct module_case {
        const char *name;
        size_t (*size)();
        void (*save)(uint8_t *);
        int (*check)(const uint8_t *, size_t);
        size_t bad_at; // a byte that makes the record unusable when set to bad
        uint8_t bad;
    };
    // This test has no fixture and boots no machine, so the CPU is set up by hand.
    m68k_init();
    // The CPU check also wants the memory size; the wrapper fits it to the two-argument pointer in
    // the table, which works because the lambda captures nothing.
    auto cpu = [](const uint8_t *in, size_t n) { return m68k_state_check(in, n, MEMORY_SIZE); };
    // clang-format off
    const module_case cases[] = {
        {"cpu interrupt mask", m68k_state_size, m68k_state_save, cpu, 4 * 18 + 8, 9},
        {"sound volume", sound_state_size, sound_state_save, sound_state_check, 4 * 6 + 16 + 7, 0x40},
        {"disk head past the last track", disk_state_size, disk_state_save, disk_state_check, 2, 85},
        {"joystick line", joystick_state_size, joystick_state_save, joystick_state_check, 3, 2},
        {"keyboard queue length", keyboard_state_size, keyboard_state_save, keyboard_state_check, 32, 17},
        {"loop frame time", loop_state_size, loop_state_save, loop_state_check, 15, 0x40},
        {"movement step", vantor_state_size, vantor_state_save, vantor_state_check, 4, 5},
        {"last track", saves_state_size, saves_state_save, saves_state_check, 24704, 85},
        {"capture ground", render_capture_state_size, render_capture_state_save, render_capture_state_check,
         2 * 60, 40},
    };
    // clang-format on
    for (const module_case &c : cases) {
        SCOPED_TRACE(c.name);
        bytes rec(c.size());
        c.save(rec.data());
        // The record must pass as saved, or the refusals below would prove nothing.
        EXPECT_EQ(c.check(rec.data(), rec.size()), STATE_RECORD_OK);
        // The buffer stays whole and only the stated length is one short.
        EXPECT_EQ(c.check(rec.data(), rec.size() - 1), STATE_RECORD_LENGTH);
        rec[c.bad_at] = c.bad;
        EXPECT_EQ(c.check(rec.data(), rec.size()), STATE_RECORD_VALUE);
    }
}

} // namespace
