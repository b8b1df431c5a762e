// The built-in demo guest on our core: boot, intro, frame pacing, interrupts, display,
// keyboard, joystick, the locomotion sites, audio, and saves and loads through the disk.
#include "demo_harness.h"
#include "guest_map.h"
#include "chip_registers.h"

#include <gtest/gtest.h>

#include <set>

using namespace demo;

namespace {

// The town, with some sixty faces outlined in the guest's own picture, costs about 2.3M
// cycles; a runaway far more.
const long FRAME_CYCLE_LIMIT = 3000000;

// Checks the raw bytes of demo_image without booting, so a changed image shows up here before any
// test that runs the guest.
TEST(DemoImage, ResetValuesGuardsAndPatchSites)
{
    // The guest stores longs high byte first, so they are put together byte by byte and the result
    // does not depend on the host's own byte order.
    auto long_at = [](uint32_t a) {
        return uint32_t(demo_image[a]) << 24 | uint32_t(demo_image[a + 1]) << 16 |
               uint32_t(demo_image[a + 2]) << 8 | demo_image[a + 3];
    };
    // At reset a 68000 takes its stack pointer from the long at 0 and its start address from the
    // long at 4. The stack starts six bytes below the end of the 0x80000 bytes of RAM.
    EXPECT_EQ(long_at(0), 0x0007FFFAu);
    EXPECT_EQ(long_at(4), 0x00059484u);
    EXPECT_EQ(long_at(0x055398), 0x0000091Bu);
    EXPECT_EQ(long_at(0x054FFC), 0x00000D02u);
    EXPECT_EQ(demo_image[0x059A54], 0x67) << "a BEQ for the start-up patch to remove";
    EXPECT_EQ(long_at(0x04FDB6) >> 16, 0x6100u) << "BSR.W to the upper sky routine";
    // A BSR.W displacement is signed and counts from the word after the opcode, 0x04FDB6 + 2. The
    // cast to int16_t is what lets the branch go backwards: 0x04FDB8 - 0x176 gives 0x04FC42.
    uint32_t target = 0x04FDB8 + int16_t(long_at(0x04FDB6) & 0xFFFF);
    EXPECT_EQ(target, 0x04FC42u);
}

// An entry is 24704 bytes, two halves of 12352, each with its own tag.
// MissionEntriesAndFailedLoads serves those same halves as two tracks.
TEST(DemoImage, MissionDisksHoldValidSaves)
{
    struct disk {
        const uint8_t *data;
        int entries;
    } disks[] = {{demo_mission_disk_1, 5}, {demo_mission_disk_2, 9}};
    std::vector<std::string> titles;
    for (const disk &d : disks)
        for (int i = 0; i < d.entries; i++) {
            const uint8_t *e = d.data + i * 24704;
            EXPECT_EQ(std::memcmp(e, "VDS1", 4), 0);
            EXPECT_EQ(std::memcmp(e + 12352, "VDS2", 4), 0);
            EXPECT_EQ(std::memcmp(e + 60, e + 12352 + 4, 4), 0) << "both halves carry the checksum";
            titles.emplace_back(reinterpret_cast<const char *>(e + 28));
        }
    // Starting j past i compares each pair once and no title with itself: 5 + 9 titles make 91
    // pairs.
    for (size_t i = 0; i < titles.size(); i++)
        for (size_t j = i + 1; j < titles.size(); j++)
            EXPECT_NE(titles[i], titles[j]);
    int used[16] = {0};
    // One byte per pixel, 320 by 200. The mask keeps the index inside the 16 counters whatever the
    // byte holds.
    for (int i = 0; i < 64000; i++)
        used[demo_splash_pixels[i] & 15]++;
    int colours = 0;
    for (int c = 0; c < 16; c++) {
        EXPECT_LT(demo_splash_pixels[0], 16);
        colours += used[c] > 0;
    }
    EXPECT_GE(colours, 10) << "a picture, not a blank";
}

// Steps frame by frame until one of the four clear-screen sites is met, which marks the first
// frame of the game, and counts the frames before it as the intro. The bound of 400 stops a guest
// that never leaves it.
TEST(DemoBoot, IntroEndsAtAClearScreenSiteAfterItsOwnFrames)
{
    boot();
    int intro_frames = 0, clear_seen = 0;
    for (int i = 0; i < 400 && !clear_seen; i++) {
        frame_run r = run_frame();
        ASSERT_TRUE(r.event == STOP_AT_WAIT_VBL || r.event == STOP_AT_WAIT_INPUT) << "frame " << i;
        for (uint32_t pc : {0x0596BCu, 0x0596F4u, 0x059720u, 0x0598A8u})
            clear_seen += r.count(pc);
        // the first frame carries the boot (tables, the whole panel drawn once), the
        // first of the game the whole panel drawn again
        ASSERT_LT(r.cycles, i == 0 || clear_seen ? 4 * FRAME_CYCLE_LIMIT : FRAME_CYCLE_LIMIT);
        if (!clear_seen) {
            EXPECT_EQ(r.pc, 0x051620u) << "the intro waits at its own frame loop";
            intro_frames++;
        }
        vbl();
    }
    EXPECT_GT(clear_seen, 0);
    // With one vertical blank a frame at 50 a second, 190 to 210 frames are 3.8 to 4.2 seconds.
    EXPECT_GE(intro_frames, 190) << "about four seconds of intro";
    EXPECT_LE(intro_frames, 210);
    EXPECT_EQ(peek16(INTRO_DONE), 1);
    // The streamed message is evaluated only when the check fails, that is when errors has an
    // entry, so front() never meets an empty list.
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST(DemoBoot, AKeySkipsTheIntro)
{
    boot();
    frame();
    // press() only queues the codes. The vertical blank at the end of the next frame() reads them,
    // so the first frame of the loop still runs without the key.
    press(RAW_SPACE);
    int frames = 0;
    while (peek16(INTRO_DONE) == 0 && frames < 10) {
        frame();
        frames++;
    }
    EXPECT_LE(frames, 3);
    // The release follows the press in the queue and is read last, so 0x40 leaves 0xC0 behind.
    EXPECT_EQ(peek16(LAST_KEY), 0x80 | RAW_SPACE);
}

TEST(DemoFrames, EveryFrameEndsAtTheFrameWaitAndTakesItsInterrupts)
{
    boot_past_intro();
    uint16_t level3 = peek16(LEVEL3), counter = peek16(FRAME_COUNTER);
    uint32_t frames = peek32(FRAMES);
    long most = 0;
    for (int i = 0; i < 100; i++) {
        frame_run r = frame();
        ASSERT_EQ(r.event, STOP_AT_WAIT_VBL);
        ASSERT_EQ(r.pc, 0x059A4Eu);
        EXPECT_EQ(r.count(0x059622), 1) << "walking site once a frame";
        EXPECT_EQ(r.count(0x0596BC), 1) << "clear screen once a frame";
        EXPECT_EQ(r.count(0x0596CE), 1) << "ground once a frame";
        EXPECT_EQ(r.count(0x058918), 1);
        most = std::max(most, r.cycles);
    }
    EXPECT_LT(most, FRAME_CYCLE_LIMIT);
    // The subtraction is done in int, and the cast back to 16 bits keeps the difference right when
    // the counter wraps: 0x0010 - 0xFFAC gives 100.
    EXPECT_EQ(uint16_t(peek16(LEVEL3) - level3), 100);
    EXPECT_EQ(uint16_t(peek16(FRAME_COUNTER) - counter), 100);
    EXPECT_EQ(peek32(FRAMES) - frames, 100u);
    EXPECT_TRUE(errors.empty());
}

// Patched, a frame follows a frame whether or not a vertical blank came between;
// unpatched, the frame loop's BEQ holds the guest until the frame counter moves.
TEST(DemoFrames, FrameLoopWithAndWithoutTheStartUpPatch)
{
    for (bool patched : {true, false}) {
        boot(patched);
        for (int i = 0; i < 5; i++)
            frame();
        key(RAW_SPACE);
        for (int i = 0; i < 10; i++)
            frame();
        ASSERT_EQ(peek16(INTRO_DONE), 1);
        uint32_t frames = peek32(FRAMES);
        // run_frame() alone raises no vertical blank, so the frame counter stands still over these
        // 20 runs. Both variants stop at the same address; what tells them apart is how far FRAMES
        // has moved.
        for (int i = 0; i < 20; i++)
            EXPECT_EQ(run_frame().pc, 0x059A4Eu);
        if (patched)
            EXPECT_EQ(peek32(FRAMES) - frames, 20u);
        else
            EXPECT_LE(peek32(FRAMES) - frames, 2u);
        frames = peek32(FRAMES);
        // One vertical blank moves the frame counter, which must get the unpatched guest past its
        // wait as well.
        vbl();
        run_frame();
        run_frame();
        EXPECT_GE(peek32(FRAMES) - frames, 1u);
    }
}

// Walks the copper list in guest RAM as the hardware would, collecting plane pointers and colour
// moves, then checks the view and the panel through the pointers found.
TEST(DemoDisplay, CopperListPlanesAndPalettes)
{
    boot_past_intro();
    frame();
    // chipreg is indexed by the register's byte offset, so the high and low words of the copper
    // list address sit at 0x080 and 0x082, not at neighbouring indexes.
    uint32_t cop = uint32_t(chipreg[0x080]) << 16 | chipreg[0x082];
    ASSERT_GT(cop, 0u);
    ASSERT_LT(cop, 0x80000u);
    uint32_t planes[4] = {0, 0, 0, 0};
    int colours = 0, waits = 0;
    bool ended = false;
    // An instruction is two words, four bytes. The limit of 99 ends the walk if the closing pair
    // never comes.
    for (int i = 0; i < 99 && !ended; i++) {
        uint16_t w1 = peek16(cop + 4 * i), w2 = peek16(cop + 4 * i + 2);
        // Bit 0 of the first word is clear in a MOVE and set in a WAIT; the pair 0xFFFF, 0xFFFE
        // waits for a position never reached and so ends the list.
        if (w1 & 1) {
            waits++;
            ended = w1 == 0xFFFF && w2 == 0xFFFE;
        } else if (w1 >= 0x0E0 && w1 < 0x0F0) {
            // Each plane pointer takes two registers, high word first. Register 0x0E6 gives (0x0E6
            // - 0x0E0) / 4 = plane 1, and its bit 1 being set makes w2 the low word.
            uint32_t &p = planes[(w1 - 0x0E0) / 4];
            p = (w1 & 2) ? (p & 0xFFFF0000u) | w2 : (p & 0xFFFF) | uint32_t(w2) << 16;
        } else if (w1 >= 0x180 && w1 < 0x1A0) {
            colours++;
        }
    }
    EXPECT_TRUE(ended);
    EXPECT_GE(colours, 16);
    for (uint32_t p : planes) {
        EXPECT_GT(p, 0u);
        // A plane is 200 lines of 40 bytes, 8000 in all, and must lie wholly in the 512 KB of RAM.
        EXPECT_LE(p + 8000, 0x7FFFFu);
    }
    // The view palette the host reads is the one the copper list starts the view with.
    uint32_t view = peek32(GUEST_PALETTE_VIEW_PTR);
    // The view's colours start at the twelfth instruction of the list, and + 2 skips the register
    // word: colour 0 is read at cop + 46. Adding an instruction earlier in the list moves this
    // index.
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(peek16(view + 2 * i), peek16(cop + 4 * (11 + i) + 2)) << i;
    EXPECT_LT(peek32(GUEST_PALETTE_RENDER_PTR), 0x80000u);
    EXPECT_LT(peek32(GUEST_PALETTE_PREDEFINED_PTR), 0x80000u);
    EXPECT_LT(peek32(GUEST_SKY_TABLE_PTR) + GUEST_SKY_AZIMUTH_OFFSET, 0x80000u);

    // Alive: the view changes from frame to frame, the panel holds text.
    std::vector<uint8_t> before(memory + planes[0], memory + planes[0] + 136 * 40);
    for (int i = 0; i < 20; i++)
        frame();
    EXPECT_NE(0, std::memcmp(before.data(), memory + planes[0], before.size()));
    int panel_bits = 0;
    for (int p = 0; p < 4; p++)
        for (int i = 136 * 40; i < 200 * 40; i++)
            panel_bits += memory[planes[p] + i] != 0;
    EXPECT_GT(panel_bits, 200);
}

TEST(DemoKeyboard, KeysReachTheGuestState)
{
    boot_past_intro();
    press(RAW_V);
    vbl();
    EXPECT_EQ(peek16(LAST_KEY), 0x80 | RAW_V) << "press and release both read";
    frame();
    EXPECT_EQ(peek16(SCENE), 1);

    // Raw key codes with the speed each must set. They run one after another on a single boot, so
    // each entry also replaces the speed left by the one before.
    struct {
        uint8_t code;
        int16_t speed;
    } table[] = {{0x05, 5}, {0x0A, 10}, {0x01, 1}, {0x50, -1}, {0x59, -10}, {0x40, 0}, {0x45, -99}};
    for (auto &t : table) {
        press(t.code);
        // The first frame's closing vertical blank reads the key; the second frame acts on it.
        frame();
        frame();
        EXPECT_EQ(sread16(SPEED), t.speed) << "code " << int(t.code);
    }
}

TEST(DemoKeyboard, EachKeyPlaysAClickOnChannelOne)
{
    boot_past_intro();
    bus.audio_writes.clear();
    press(0x20);
    vbl();
    bool started = false;
    // A DMACON write with bit 15 set switches on the channels named in its low bits, and bit 1 is
    // channel 1. Without bit 15 the same write would switch it off.
    for (auto &w : bus.audio_writes)
        started |= w.first == chip_address(DMACON) && (w.second & 0x8002) == 0x8002;
    EXPECT_TRUE(started);
}

TEST(DemoJoystick, WalkingTurningAndPitching)
{
    boot_past_intro();
    ASSERT_EQ(peek16(HEADING), 512) << "facing north";
    int32_t north = sread32(NORTH), east = sread32(EAST);
    bus.up = true;
    frame();
    frame();
    bus.up = false;
    // Two frames with the stick held: 2 * 4 * 8 = 64.
    EXPECT_EQ(sread32(NORTH) - north, 64) << "four steps of 8 a frame";
    EXPECT_EQ(sread32(EAST), east);

    bus.right = true;
    frame();
    bus.right = false;
    EXPECT_EQ(peek16(HEADING), 520);
    // The new heading reaches the view one frame after the stick has changed it.
    frame();
    EXPECT_EQ(peek16(YAW), 520) << "the view follows the heading";

    press(RAW_C);
    frame();
    frame();
    ASSERT_EQ(peek16(MODE), 1);
    uint16_t pitch = peek16(CONTROL_PITCH);
    bus.down = true;
    frame_run r = frame();
    bus.down = false;
    EXPECT_EQ(r.count(0x058060), 1);
    // The cast makes the expected value wrap as the guest's word does: from 0, four less is
    // 0xFFFC.
    EXPECT_EQ(peek16(CONTROL_PITCH), uint16_t(pitch - 4));
    frame();
    EXPECT_EQ(peek16(PITCH), peek16(CONTROL_PITCH));
}

// The host's locomotion: steps injected in D2/D3 at 0x058EA8, the pitch step scaled in D1.
int injected_steps;
// Stands in for the host at the patched sites, overwriting registers while the guest is stopped
// there. run_frame() takes a plain function pointer, which cannot carry state, so the step count
// lives outside and the test must reset it.
void inject(int event, uint32_t pc)
{
    if (event != STOP_AT_PATCH_VR)
        return;
    if (pc == 0x058EA8 && injected_steps < 4) {
        // Registers are 32 bits wide and unsigned here, so -3 goes in as 0xFFFFFFFD. D2 moves the
        // viewer east and D3 north.
        m68k_set_reg(M68K_REG_D2, uint32_t(-3));
        m68k_set_reg(M68K_REG_D3, 5);
        injected_steps++;
    }
    if (pc == 0x058060)
        m68k_set_reg(M68K_REG_D1, 0);
}

TEST(DemoLocomotion, HostStepsHeadingAndPitchScaling)
{
    boot_past_intro();
    int32_t east = sread32(EAST), north = sread32(NORTH);
    injected_steps = 0;
    // The hook is a global that boot() does not clear, so it is set for the one frame and taken
    // off again, or it would go on acting in later frames and tests.
    hook = inject;
    bus.up = true;
    frame_run r = frame();
    bus.up = false;
    hook = nullptr;
    EXPECT_EQ(r.count(0x058EA8), 4) << "four movement steps a frame while walking";
    EXPECT_EQ(sread32(EAST) - east, -12);
    // Four steps of 5 north and -3 east. The stick's own steps would have given 4 * 8 = 32 north,
    // so 20 shows that the injected values replaced them.
    EXPECT_EQ(sread32(NORTH) - north, 20);

    poke16(HEADING, 100); // vantor_set_orientation
    frame();
    EXPECT_EQ(peek16(YAW), 100);

    press(RAW_C);
    frame();
    frame();
    uint16_t pitch = peek16(CONTROL_PITCH);
    // injected_steps is still 4 from the first part, so this time the hook changes nothing but the
    // pitch step in D1.
    hook = inject;
    bus.up = true;
    r = frame();
    bus.up = false;
    hook = nullptr;
    EXPECT_EQ(r.count(0x0597CA), 1) << "the craft's site";
    EXPECT_EQ(r.count(0x059622), 0);
    EXPECT_EQ(peek16(CONTROL_PITCH), pitch) << "a pitch step scaled to 0";
}

TEST(DemoFlight, ClimbsThroughTheFlyingAndSpaceViews)
{
    boot_past_intro();
    press(RAW_C);
    frame();
    press(0x0A);     // fastest
    bus.down = true; // nose up
    for (int i = 0; i < 30; i++)
        frame();
    bus.down = false;
    int high = 0, space = 0, flying_clear = 0, space_clear = 0;
    // Flies on until the space view's clear-screen site is met, adding up the sites passed on the
    // way. A craft that never gets there fails the counts after 400 frames.
    for (int i = 0; i < 400 && !space_clear; i++) {
        frame_run r = frame();
        ASSERT_EQ(r.event, STOP_AT_WAIT_VBL);
        ASSERT_LT(r.cycles, FRAME_CYCLE_LIMIT);
        high += r.count(0x0597F2);
        space += r.count(0x059944);
        flying_clear += r.count(0x0598E6);
        space_clear += r.count(0x059982);
    }
    EXPECT_GT(high, 0);
    EXPECT_GT(flying_clear, 0);
    EXPECT_GT(space, 0);
    EXPECT_GT(space_clear, 0);
    EXPECT_GE(sread32(HEIGHT), 20000);
    EXPECT_TRUE(errors.empty());
}

TEST(DemoAudio, TuneLoopsOnChannelZeroFedByLevelFour)
{
    boot();
    frame();
    bool intena = false, dma = false;
    for (auto &w : bus.audio_writes) {
        // 0xC080 is the set bit, the master enable and bit 7, the interrupt of audio channel 0.
        intena |= w.first == chip_address(INTENA) && w.second == 0xC080;
        dma |= w.first == chip_address(DMACON) && (w.second & 0x8001) == 0x8001;
    }
    EXPECT_TRUE(intena);
    EXPECT_TRUE(dma);
    bus.audio_writes.clear();
    uint16_t level4 = peek16(LEVEL4);
    // Raises a level 4 interrupt directly, as vbl() does with level 3, because the test's bus
    // plays no sound that would raise one.
    execute_cpu(4, nullptr);
    execute_cpu(4, nullptr);
    EXPECT_EQ(uint16_t(peek16(LEVEL4) - level4), 2);
    bool queued = false;
    for (auto &w : bus.audio_writes)
        queued |= w.first == chip_address(AUD0LEN) && w.second == 512; // AUD0LEN for the next round
    EXPECT_TRUE(queued);
    // The interrupts came between two frames, so the guest must return from them to its
    // interrupted loop and finish a frame as usual.
    EXPECT_EQ(run_frame().event, STOP_AT_WAIT_VBL) << "the guest goes on where it was";
}

void menu_frames(int n)
{
    for (int i = 0; i < n; i++)
        frame();
}

// Follows one save through the menu by the address at which the guest stops to wait, then checks
// the two disk writes the bus recorded.
TEST(DemoDisk, SaveWritesTwoTracksOfTheSlot)
{
    boot_past_intro();
    key(RAW_HELP);
    frame_run r = frame();
    EXPECT_EQ(r.event, STOP_AT_WAIT_INPUT);
    EXPECT_EQ(r.pc, 0x055438u);
    EXPECT_EQ(peek16(MENU), MENU_DISK);
    r = frame();
    EXPECT_EQ(r.pc, 0x055438u) << "still waiting";
    key(RAW_S);
    r = frame();
    EXPECT_EQ(r.event, STOP_AT_WAIT_INPUT);
    EXPECT_EQ(r.pc, 0x055446u);
    EXPECT_EQ(peek16(MENU), MENU_SLOT);
    key(0x03); // slot 3
    r = frame();
    EXPECT_EQ(r.pc, 0x054C26u) << "holding the result";
    ASSERT_EQ(bus.transfers.size(), 2u);
    for (int i = 0; i < 2; i++) {
        const transfer &t = bus.transfers[i];
        EXPECT_TRUE(t.write);
        // Each slot has two tracks, the first at 2 * slot + 2: slot 3 uses 8 and 9, slot 2 uses 6
        // and 7.
        EXPECT_EQ(t.track, 8 + i);
        // A written track is a 512-byte header and 12352 bytes of payload, so the payload checks
        // start at offset 512.
        EXPECT_EQ(t.length, 12864);
        EXPECT_EQ(std::memcmp(t.bytes.data() + 512, i ? "VDS2" : "VDS1", 4), 0);
    }
    EXPECT_EQ(std::memcmp(bus.transfers[0].bytes.data() + 512 + 60, bus.transfers[1].bytes.data() + 512 + 4, 4),
              0);
    // Sixty frames outlast the time the result stays on the panel, after which the menu closes by
    // itself.
    menu_frames(60);
    EXPECT_EQ(peek16(MENU), MENU_NONE);
    EXPECT_EQ(peek16(DISK_RESULT), DISK_SAVED);
    EXPECT_EQ(run_frame().pc, 0x059A4Eu) << "back in the game";
}

// Through the menu up to the result on the panel; the state is as the operation left it.
void save_or_load_held(uint8_t op, uint8_t slot_key)
{
    key(RAW_HELP);
    frame();
    key(op);
    frame();
    key(slot_key);
    frame();
    // A fatal check leaves this helper only; the calling test goes on after it.
    ASSERT_EQ(peek16(MENU), MENU_RESULT);
}

void save_or_load(uint8_t op, uint8_t slot_key)
{
    save_or_load_held(op, slot_key);
    menu_frames(60);
    ASSERT_EQ(peek16(MENU), MENU_NONE);
}

TEST(DemoDisk, LoadRestoresASavedState)
{
    boot_past_intro();
    bus.up = true;
    menu_frames(5);
    bus.up = false;
    key(RAW_V);
    frame();
    int32_t north = sread32(NORTH);
    save_or_load(RAW_S, 0x02);
    ASSERT_EQ(bus.transfers.size(), 2u);
    // Serve the payloads back as the host does: the 12352 bytes after each header.
    for (const transfer &t : bus.transfers)
        bus.disk[t.track].assign(t.bytes.begin() + 512, t.bytes.end());
    // Cleared so that the count after the load covers the load's own transfers and not the save's.
    bus.transfers.clear();

    // Moves the viewer and the scene away from what was saved, since a load that did nothing would
    // otherwise pass.
    bus.up = true;
    menu_frames(10);
    bus.up = false;
    key(RAW_V);
    frame();
    ASSERT_NE(sread32(NORTH), north);
    ASSERT_EQ(peek16(SCENE), 2);

    save_or_load(RAW_L, 0x02);
    ASSERT_EQ(bus.transfers.size(), 2u);
    for (int i = 0; i < 2; i++) {
        EXPECT_FALSE(bus.transfers[i].write);
        EXPECT_EQ(bus.transfers[i].track, 6 + i);
        // Reads ask for the payload alone, 512 bytes less than a save writes, which is why the
        // header was cut off above.
        EXPECT_EQ(bus.transfers[i].length, 12352);
    }
    EXPECT_EQ(peek16(DISK_RESULT), DISK_LOADED);
    EXPECT_EQ(sread32(NORTH), north);
    EXPECT_EQ(peek16(SCENE), 1);
}

TEST(DemoDisk, MissionEntriesAndFailedLoads)
{
    boot_past_intro();
    // Mission 3 of disk 1 lies at slot 3: tracks 8 and 9.
    const uint8_t *entry = demo_mission_disk_1 + 2 * 24704;
    bus.disk[8].assign(entry, entry + 12352);
    bus.disk[9].assign(entry + 12352, entry + 24704);
    // The checks come while the result is still held, because this entry puts the viewer in the
    // craft at speed 4 and the position would change once the game went on.
    save_or_load_held(RAW_L, 0x03);
    EXPECT_EQ(peek16(DISK_RESULT), DISK_LOADED);
    EXPECT_EQ(sread32(EAST), -4200);
    EXPECT_EQ(sread32(NORTH), 5100);
    EXPECT_EQ(peek16(HEADING), 256);
    EXPECT_EQ(peek16(MODE), 1);
    EXPECT_EQ(sread16(SPEED), 4);
    menu_frames(60);

    // An empty slot reads as zeros: refused, the state stays.
    int32_t east = sread32(EAST);
    // Nothing was put on this slot's tracks, 16 and 17, and do_transfer() fills what it has no
    // bytes for with zeros.
    save_or_load_held(RAW_L, 0x07);
    EXPECT_EQ(peek16(DISK_RESULT), DISK_LOAD_FAILED);
    EXPECT_EQ(sread32(EAST), east);
}

TEST(DemoMenus, PauseWaitsForAKey)
{
    boot_past_intro();
    key(RAW_P);
    frame_run r = frame();
    EXPECT_EQ(r.event, STOP_AT_WAIT_INPUT);
    EXPECT_EQ(r.pc, 0x054C2Eu);
    menu_frames(20);
    EXPECT_EQ(peek16(MENU), MENU_PAUSE) << "no time limit on the pause";
    key(RAW_SPACE);
    menu_frames(2);
    EXPECT_EQ(peek16(MENU), MENU_NONE);
    EXPECT_EQ(run_frame().pc, 0x059A4Eu);
}

// The five 3-D scenes, each from its key, each with its own view site; saved and
// loaded with the craft's state.
TEST(DemoScenes, EachKeyTakesTheViewerToItsScene)
{
    boot_past_intro();
    EXPECT_EQ(peek16(SCENE3D), 1) << "the town after the intro";
    struct {
        uint8_t key;
        int scene;
        uint32_t view_site;
    } table[] = {{RAW_B, 2, 0x0598A8},
                 {RAW_F, 3, 0x0598E6},
                 {RAW_O, 4, 0x059982},
                 {RAW_I, 5, 0x050BB8},
                 {RAW_G, 1, 0x0596BC}};
    // The game starts in the town, scene 1, and G comes last, so the return to 1 is tested as a
    // real change from scene 5.
    for (auto &t : table) {
        press(t.key);
        frame();
        // The key is read at the end of the frame before, so this is the frame that draws the new
        // scene, and its stops are the ones to count.
        frame_run r = frame();
        EXPECT_EQ(peek16(SCENE3D), t.scene) << "key " << int(t.key);
        EXPECT_EQ(r.count(t.view_site), 1) << "key " << int(t.key);
    }
    // Walking out of the hall's door is the town again.
    press(RAW_B);
    frame();
    bus.down = true; // walk back, south, out of the door
    for (int i = 0; i < 10; i++)
        frame();
    bus.down = false;
    frame();
    EXPECT_EQ(peek16(SCENE3D), 1);
    EXPECT_TRUE(errors.empty());
}

TEST(DemoScenes, InterstellarFlightSurvivesASaveAndALoad)
{
    boot_past_intro();
    press(RAW_I);
    frame();
    frame();
    save_or_load(RAW_S, 0x04);
    for (const transfer &t : bus.transfers)
        bus.disk[t.track].assign(t.bytes.begin() + 512, t.bytes.end());
    // Leaves for the town first, so that scene 5 afterwards can have come only from the loaded
    // save.
    press(RAW_G);
    frame();
    frame();
    ASSERT_EQ(peek16(SCENE3D), 1);
    save_or_load(RAW_L, 0x04);
    frame();
    EXPECT_EQ(peek16(DISK_RESULT), DISK_LOADED);
    EXPECT_EQ(peek16(SCENE3D), 5);
}

// Left alone, the demo tours its scenes; a key ends the tour where it is.
TEST(DemoScenes, AttractModeToursAllScenesUntilAKey)
{
    boot_past_intro();
    int idle = 0;
    // Counts frames without input until the tour starts. At 50 frames a second 950 is 19 seconds;
    // 1100 bounds the wait.
    while (peek16(ATTRACT) == 0 && idle < 1100) {
        frame();
        idle++;
    }
    ASSERT_EQ(peek16(ATTRACT), 1);
    EXPECT_GE(idle, 950) << "about twenty seconds without a key";
    std::set<int> seen;
    bool climbed = false;
    for (int i = 0; i < 2300; i++) {
        frame_run r = frame();
        ASSERT_EQ(r.event, STOP_AT_WAIT_VBL);
        seen.insert(peek16(SCENE3D));
        // The low-view site counts only while the scene is the town, so meeting it elsewhere on
        // the tour does not pass for the take-off.
        climbed |= r.count(0x0596F4) > 0 && peek16(SCENE3D) == 1; // the take-off's low view
    }
    EXPECT_EQ(seen, (std::set<int>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(climbed);
    press(RAW_SPACE);
    frame();
    frame();
    EXPECT_EQ(peek16(ATTRACT), 0);
    EXPECT_TRUE(errors.empty());
}

} // namespace
