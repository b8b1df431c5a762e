// The game adapter: stop table, image loading and patches, render patches,
// mission disks and the game-state accessors.
#include "guest_fixture.h"
#include "guest_map.h"
#include "vantor/vantor2.h"

#include <cmath>
#include <functional>
#include <set>
#include <string>

namespace {

const double PI = 3.141592653589793;

// The table holds VANTOR_STOP_RECORDS records and one more at that index, whose event STOP_AT_END
// closes it. The test pins the range, evenness and uniqueness of the pcs, how often some events
// occur, and the first and last record.
TEST(GameStopTable, HoldsEightyThreeDistinctRecordsOfKnownEvents)
{
    EXPECT_EQ(vantor_stop_at[VANTOR_STOP_RECORDS].event, STOP_AT_END);
    std::set<uint32_t> pcs;
    // One counter for each event number, indexed by the event itself. The highest index is 62, so
    // STOP_AT_DRAW_EXPLOSION must stay below 63. The range checks in the loop are ASSERTs because
    // a bad event must end the test before it is used as an index.
    int count[63] = {};
    for (int i = 0; i < VANTOR_STOP_RECORDS; i++) {
        const cpu_stop &s = vantor_stop_at[i];
        ASSERT_GE(s.event, 1) << "record " << i;
        ASSERT_LE(s.event, STOP_AT_DRAW_EXPLOSION) << "record " << i;
        EXPECT_LT(s.pc, 0x80000u) << "record " << i;
        // 68000 instructions start at even addresses, so a stop at an odd pc could not be reached.
        EXPECT_EQ(s.pc & 1, 0u) << "record " << i;
        pcs.insert(s.pc);
        count[s.event]++;
    }
    // The set drops duplicates, so two records with the same pc make it smaller than the table.
    // Each address has a single stop byte and can carry one event only.
    EXPECT_EQ(pcs.size(), (size_t)VANTOR_STOP_RECORDS);
    // These event numbers lie inside the accepted range, yet no record may use them.
    for (int unused : {10, 14, 41, 42, 44, 60})
        EXPECT_EQ(count[unused], 0) << unused;
    EXPECT_EQ(count[STOP_AT_WAIT_VBL], 2);
    EXPECT_EQ(count[STOP_AT_WAIT_INPUT], 4);
    EXPECT_EQ(count[STOP_AT_PATCH_RENDER], 4);
    EXPECT_EQ(count[STOP_AT_PATCH_VR], 7);
    EXPECT_EQ(count[STOP_AT_LINE_ROADS], 3);
    EXPECT_EQ(vantor_stop_at[0].pc, 0x059A4Eu);
    EXPECT_EQ(vantor_stop_at[82].pc, 0x058918u);
    EXPECT_STREQ(vantor_name, "Vantor II - Delvane");
    EXPECT_STREQ(vantor_gamesavesuffix, ".v2save");
}

// An image whose every byte differs from its neighbours, with the expected
// loop counters in place.
std::vector<uint8_t> test_image()
{
    // 0x80000 is 524288 bytes, the size of the fixture's guest RAM, so the loaded RAM can be
    // compared with the image as a whole.
    std::vector<uint8_t> bytes(0x80000);
    // Neighbours differ by 131 modulo 256, or by 132 where a new block of 256 begins. Without the
    // i >> 8 term the pattern would repeat every 256 bytes and hide a shift by a whole block: byte
    // 0 is 7, byte 1 is 138 and byte 256 is 8.
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = (uint8_t)(i * 131 + (i >> 8) + 7);
    // Stores the most significant byte first, as the 68000 does: 0x0000091B becomes 00 00 09 1B.
    auto put32 = [&](uint32_t a, uint32_t v) {
        for (int k = 0; k < 4; k++)
            bytes[a + k] = (uint8_t)(v >> (24 - 8 * k));
    };
    // vantor_patch compares these two long words with the expected counters and returns -1 on a
    // mismatch, so the pattern bytes must not remain here.
    put32(0x055398, 0x0000091B);
    put32(0x054FFC, 0x00000D02);
    return bytes;
}

// A guest machine with the game's own stop table and an image kept outside guest RAM. A test may
// edit the image first; it takes effect once vantor2_set_hex and vantor_load have run.
class Image : public guest_machine {
protected:
    std::vector<uint8_t> bytes = test_image();
    void SetUp() override
    {
        // The base SetUp attaches an empty table, so it has to run before the real one is
        // attached.
        guest_machine::SetUp();
        attach(vantor_stop_at);
    }
    // Edits the image, not the guest's RAM, so the image has to be handed over and loaded again
    // afterwards.
    void put32(uint32_t a, uint32_t v)
    {
        for (int k = 0; k < 4; k++)
            bytes[a + k] = (uint8_t)(v >> (24 - 8 * k));
    }
};

TEST_F(Image, LoadWritesTheWordsBigEndianAndClearsTheVrMovement)
{
    vantor2_set_hex(bytes.data());
    // The words are in host order whatever the host is: bytes 4 to 7 are 13 96 19 9C, so word 1 is
    // 0x1396199C.
    EXPECT_EQ(vantor2_hex[1], (uint32_t)bytes[4] << 24 | bytes[5] << 16 | bytes[6] << 8 | bytes[7]);
    vantor_load();
    // Loading alone changes nothing in the image; the patches are a separate step.
    EXPECT_EQ(ram, bytes);
    EXPECT_TRUE(bus_log().empty());
    const vr_move *m = vantor_get_vr_move();
    EXPECT_EQ(m->override, 0);
    EXPECT_EQ(m->index, 0);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(m->east[i], 0);
        EXPECT_EQ(m->north[i], 0);
    }
    // For the two angles the cleared state is 256, not 0.
    EXPECT_EQ(m->yaw, 256);
    EXPECT_EQ(m->pitch, 256);
    // The stop byte at a record's pc holds its event number. These are the first and last records
    // of the table.
    EXPECT_EQ(stops[0x059A4E], STOP_AT_WAIT_VBL);
    EXPECT_EQ(stops[0x058918], STOP_AT_PATCH_VR);
}

TEST_F(Image, PatchesChangeExactlyTheirPlaces)
{
    vantor2_set_hex(bytes.data());
    vantor_load();
    vantor_patch();
    // The expected RAM starts as the image and gets each patch by hand, so the comparison also
    // catches a write anywhere else.
    std::vector<uint8_t> expected = bytes;
    auto set16 = [&](uint32_t a, uint16_t v) {
        expected[a] = (uint8_t)(v >> 8);
        expected[a + 1] = (uint8_t)v;
    };
    auto set32 = [&](uint32_t a, uint32_t v) {
        set16(a, (uint16_t)(v >> 16));
        set16(a + 2, (uint16_t)v);
    };
    // The 68000 takes its supervisor stack pointer from address 0 and its first pc from address 4
    // on reset.
    set32(0, 0x0007FFFA);
    set32(4, 0x00059484);
    // Both ends are included: (0xB4 - 0x90) / 2 + 1 = 19 words become NOP, and the first untouched
    // byte is at 0x04FDB6.
    for (uint32_t a = 0x04FD90; a <= 0x04FDB4; a += 2)
        set16(a, 0x4E71);
    set16(0x059A54, 0x4E71);
    // Both guarded counters drop to 1, from 0x91B and 0xD02.
    set32(0x055398, 1);
    set32(0x054FFC, 1);
    EXPECT_EQ(peek32(0), 0x0007FFFAu);
    EXPECT_EQ(peek32(4), 0x00059484u);
    // Stops at the first difference, since a shifted image would otherwise report nearly every one
    // of the 524288 bytes.
    for (size_t i = 0; i < ram.size(); i++)
        if (ram[i] != expected[i]) {
            ADD_FAILURE() << "byte " << std::hex << i << " is " << (int)ram[i] << ", expected "
                          << (int)expected[i];
            break;
        }
    // The call after the removed test stays.
    EXPECT_EQ(peek32(0x04FDB6),
              (uint32_t)bytes[0x04FDB6] << 24 | bytes[0x04FDB7] << 16 | bytes[0x04FDB8] << 8 | bytes[0x04FDB9]);
    // The reset takes the patched vectors.
    reset_cpu();
    // The pc comes from address 4 and the stack pointer from address 0. dar holds D0 to D7 and
    // then A0 to A7, so index 15 is A7.
    EXPECT_EQ(m68ki_cpu.pc, 0x00059484u);
    EXPECT_EQ(m68ki_cpu.dar[15], 0x0007FFFAu);
}

// The start-up then ends (status 1).
TEST_F(Image, AnImageFailingAGuardFailsThePatch)
{
    // One more than expected is enough to fail: the guard compares for equality.
    put32(0x055398, 0x0000091C);
    vantor2_set_hex(bytes.data());
    vantor_load();
    EXPECT_EQ(vantor_patch(), -1);
    // The first counter is put right again so that the patch gets as far as the second guard.
    put32(0x055398, 0x0000091B);
    put32(0x054FFC, 0x00000D03);
    vantor2_set_hex(bytes.data());
    vantor_load();
    EXPECT_EQ(vantor_patch(), -1);
    // An ASSERT, because the lines below index the two reports. It also shows that each failed
    // patch reports once.
    ASSERT_EQ(capture.reports().size(), 2u);
    EXPECT_EQ(capture.reports()[0].text, "expecting loop counter of 0x0000091b here, please fix!\n");
    EXPECT_EQ(capture.reports()[1].text, "expecting loop counter of 0x00000d02 here, please fix!\n");
}

TEST(RenderPatch, MovesThePcOnlyAtItsStops)
{
    // clang-format off
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0x052C42, 0x052C4C}, {0x0528C4, 0x0528CE}, {0x045806, 0x045804}, {0x053276, 0x053278},
        {0x053284, 0x053288}, {0x053280, 0x053280}, {0x05324A, 0x05324A}, {0, 0},
    };
    // clang-format on
    for (auto [from, to] : cases) {
        // The stops move the pc by different distances: 0x052C42 goes on by 10 bytes, 0x045806
        // goes back by 2. The last three addresses are no such stops and must come out unchanged.
        m68ki_cpu.pc = from;
        vantor_patch_render();
        EXPECT_EQ(m68ki_cpu.pc, to) << std::hex << from;
    }
}

TEST(MissionDisk, EntriesOfExistingDisksOnly)
{
    // The buffers take their size from the disk arrays, so they hold exactly as many bytes as a
    // disk does.
    std::vector<uint8_t> d1(sizeof vantor2_mission_disk_1), d2(sizeof vantor2_mission_disk_2);
    // Each byte carries the number of its mission, counted from 1; disk 2 adds 0x20. Mission 9 of
    // disk 2 is therefore filled with 8 + 0x21 = 0x29, and an entry from the wrong disk or offset
    // shows up by its value.
    for (size_t i = 0; i < d1.size(); i++)
        d1[i] = (uint8_t)(i / VANTOR_MISSION_SIZE + 1);
    for (size_t i = 0; i < d2.size(); i++)
        d2[i] = (uint8_t)(i / VANTOR_MISSION_SIZE + 0x21);
    vantor2_set_mission_disk(1, d1.data());
    vantor2_set_mission_disk(2, d2.data());
    struct disk_case {
        int disk, mission;
        const uint8_t *entry;
    };
    // clang-format off
    const disk_case cases[] = {
        {1, 0, nullptr}, {1, 6, nullptr}, {2, 10, nullptr}, {3, 1, nullptr}, {0, 1, nullptr},
        {-1, 1, nullptr}, {2, 0, nullptr}, {2, -1, nullptr},
        {1, 1, vantor2_mission_disk_1}, {1, 5, vantor2_mission_disk_1 + 4 * VANTOR_MISSION_SIZE},
        {2, 1, vantor2_mission_disk_2}, {2, 9, vantor2_mission_disk_2 + 8 * VANTOR_MISSION_SIZE},
    };
    // clang-format on
    for (const disk_case &c : cases)
        EXPECT_EQ(get_mission_disk(c.disk, c.mission), c.entry) << c.disk << ", " << c.mission;
    // The last byte of the last mission still reads 5, so the whole entry was taken over and not
    // just its start.
    EXPECT_EQ(get_mission_disk(1, 5)[VANTOR_MISSION_SIZE - 1], 5);
    EXPECT_EQ(get_mission_disk(2, 9)[0], 0x29);
    // A null pointer removes one disk and leaves the other in place. Both are removed by the end,
    // so no disk stays for later tests.
    vantor2_set_mission_disk(1, nullptr);
    EXPECT_EQ(get_mission_disk(1, 1), nullptr);
    EXPECT_NE(get_mission_disk(2, 1), nullptr);
    vantor2_set_mission_disk(2, nullptr);
    EXPECT_EQ(get_mission_disk(2, 9), nullptr);
}

struct poke {
    int width; // 16 or 32
    uint32_t address;
    uint32_t value;
};

// One accessor call: guest memory and address registers to set up, a closure that makes the call
// and picks one result, and the value expected. Results of all types are compared as double, which
// holds 32-bit integers exactly.
struct accessor_case {
    const char *name;
    std::vector<poke> pokes;
    uint32_t a0, a2, a3;
    std::function<double()> read;
    double expected;
};

// Calls an accessor with three output pointers and returns the one chosen by which, from 0 to 2.
template <typename T> double first(void (*f)(T *, T *, T *), int which)
{
    T v[3];
    f(&v[0], &v[1], &v[2]);
    return (double)v[which];
}

double orientation(int which) { return first<double>(vantor_get_orientation, which); }
double location(int which) { return first<int32_t>(vantor_get_location, which); }

// Both values are promoted to int before the choice, so 0xFFF0 stays -16 as pitch and 65520 as
// yaw.
double raw(int which)
{
    int16_t pitch;
    uint16_t yaw;
    vantor_get_orientation_raw(&pitch, &yaw);
    return which ? yaw : pitch;
}

// Index 0 is the inclination, 1 the azimuth. With improved at 0 the angles come from 16-bit words
// in game steps, with 1 from the finer 32-bit values.
double planet(int which, int improved)
{
    double v[2];
    vantor_get_orientation_planet(&v[0], &v[1], improved);
    return v[which];
}

// Index 0 gives the id, 1 to 3 give east, height and north.
double object(int which)
{
    int id;
    int32_t v[3];
    vantor_get_object_info(&id, &v[0], &v[1], &v[2]);
    return which ? v[which - 1] : id;
}

// Index 0 is east, 5 is north, and 1 to 4 are the heights. East and north are 16 bits wide and
// wrap, the heights are 32 bits wide and do not.
double interior(int which)
{
    int16_t east, north;
    int32_t h[4];
    vantor_coord_building_interior(&east, &h[0], &h[1], &h[2], &h[3], &north);
    return which == 0 ? east : which == 5 ? north : h[which - 1];
}

using Accessors = guest_machine;

// Interior corners are taken relative to A2 and A3 in 16 bits: 1 - 0x2345 = -9028 for east, 0x8000
// - 1 = 32767 for north. Heights are taken relative to the reference height in 32 bits: with a
// reference of -10, height 1 is 10 and a stored 100 gives 110.
TEST_F(Accessors, ReadTheGamesStateFromRamAndRegisters)
{
    // A full turn is 1024 game steps. Yaw uses the low ten bits: 0xFF00 becomes 768, which lies
    // 256 steps past the zero at 512 and reads as -256 steps.
    const double step = 2 * PI / 1024;
    // A full turn is 2^26 fine steps. The azimuth adds a quarter of the term to the table's offset
    // and negates the sum: 0x100 + 0x400 / 4 = 0x200 gives -0x200 steps, and 0xFFFFFFFF + 8 / 4
    // wraps to 1 and gives -1 step.
    const double fine = 2 * PI / 67108864;
    // clang-format off
    const accessor_case cases[] = {
        {"roll of a full turn", {{16, GUEST_VIEW_ROLL, 0x0400}}, 0, 0, 0, [] { return orientation(0); }, 0},
        {"roll quarter", {{16, GUEST_VIEW_ROLL, 0x0100}}, 0, 0, 0, [] { return orientation(0); }, PI / 2},
        {"pitch 511", {{16, GUEST_VIEW_PITCH, 511}}, 0, 0, 0, [] { return orientation(1); }, 0},
        {"pitch 0", {{16, GUEST_VIEW_PITCH, 0}}, 0, 0, 0, [] { return orientation(1); }, -513 * step},
        {"yaw 0", {{16, GUEST_VIEW_YAW, 0}}, 0, 0, 0, [] { return orientation(2); }, -PI},
        {"yaw 512", {{16, GUEST_VIEW_YAW, 512}}, 0, 0, 0, [] { return orientation(2); }, 0},
        {"yaw 0xFF00", {{16, GUEST_VIEW_YAW, 0xFF00}}, 0, 0, 0, [] { return orientation(2); }, -256 * step},
        {"raw pitch signed", {{16, GUEST_VIEW_PITCH, 0xFFF0}}, 0, 0, 0, [] { return raw(0); }, -16},
        {"raw yaw unmasked", {{16, GUEST_VIEW_YAW, 0xFFF0}}, 0, 0, 0, [] { return raw(1); }, 0xFFF0},
        {"location east", {{32, GUEST_VIEWER_EAST, 0xFFFFFFFE}}, 0, 0, 0, [] { return location(0); }, -2},
        {"location height", {{32, GUEST_VIEWER_HEIGHT, 1234}}, 0, 0, 0, [] { return location(1); }, 1234},
        {"location north", {{32, GUEST_VIEWER_NORTH, 0x0FFFFFFF}}, 0, 0, 0, [] { return location(2); }, 0x0FFFFFFF},
        {"background 0xFFFF", {{16, GUEST_BACKGROUND, 0xFFFF}}, 0, 0, 0, [] { return vantor_background_index(); }, 16383},
        {"background 8", {{16, GUEST_BACKGROUND, 8}}, 0, 0, 0, [] { return vantor_background_index(); }, 2},
        {"tag lines", {{16, GUEST_STREET_COLOUR, 0x01E0}}, 0, 0, 0, [] { return vantor_line_tags_index(); }, 15},
        {"tag lines bits 5-8 only", {{16, GUEST_STREET_COLOUR, 0xFE1F}}, 0, 0, 0, [] { return vantor_line_tags_index(); }, 0},
        {"streets", {{16, GUEST_STREET_COLOUR, 0x0060}}, 0, 0, 0, [] { return vantor_street_color_index(); }, 3},
        {"tag polygons", {{16, GUEST_TAG_POLY_COLOUR, 0xBEEF}}, 0, 0, 0, [] { return vantor_poly_tags_color(); }, 0xBEEF},
        {"view palette", {{32, GUEST_PALETTE_VIEW_PTR, 0x00012345}}, 0, 0, 0, [] { return vantor_palette_view(); }, 0x12345},
        {"render palette", {{32, GUEST_PALETTE_RENDER_PTR, 0x00054321}}, 0, 0, 0, [] { return vantor_palette_render(); }, 0x54321},
        {"predefined palette", {{32, GUEST_PALETTE_PREDEFINED_PTR, 0x00042000}}, 0, 0, 0, [] { return vantor_palette_predefined(); }, 0x42000},
        {"star colours", {}, 0, 0, 0, [] { return vantor_palette_stars(); }, GUEST_STAR_COLOURS},
        {"star table", {}, 0, 0, 0, [] { return vantor_star_table(); }, GUEST_STAR_TABLE},
        {"planet scale", {}, 0, 0, 0, [] { return vantor_planet_scale_index(); }, GUEST_PLANET_SCALE},
        {"planet inclination, game steps", {{16, GUEST_SKY_INCLINATION_WORD, 0x1400}}, 0, 0, 0, [] { return planet(0, 0); }, 0},
        {"planet azimuth, game steps", {{16, GUEST_SKY_AZIMUTH_WORD, 0x0100}}, 0, 0, 0, [] { return planet(1, 0); }, -PI / 2},
        {"planet inclination, smooth", {{32, GUEST_SKY_INCLINATION, 0x04000000}}, 0, 0, 0, [] { return planet(0, 1); }, PI},
        {"planet inclination, quarter turn added", {}, 0, 0, 0, [] { return planet(0, 1); }, PI / 2},
        {"planet azimuth wraps modulo 2^32",
         {{32, GUEST_SKY_TABLE_PTR, 0x3000}, {32, 0x3000 + GUEST_SKY_AZIMUTH_OFFSET, 0xFFFFFFFF}, {32, GUEST_SKY_AZIMUTH_TERM, 0x8}},
         0, 0, 0, [] { return planet(1, 1); }, -fine},
        {"planet azimuth", {{32, GUEST_SKY_TABLE_PTR, 0x3000}, {32, 0x3000 + GUEST_SKY_AZIMUTH_OFFSET, 0x100}, {32, GUEST_SKY_AZIMUTH_TERM, 0x400}},
         0, 0, 0, [] { return planet(1, 1); }, -0x200 * fine},
        {"object id", {}, 0x1234, 0, 0, [] { return object(0); }, 0x1234},
        {"object east", {{32, 0x1234 + GUEST_OBJECT_EAST, 0xFFFFFF00}}, 0x1234, 0, 0, [] { return object(1); }, -256},
        {"object height", {{32, 0x1234 + GUEST_OBJECT_HEIGHT, 77}}, 0x1234, 0, 0, [] { return object(2); }, 77},
        {"object north", {{32, 0x1234 + GUEST_OBJECT_NORTH, 0x7FFFFFFF}}, 0x1234, 0, 0, [] { return object(3); }, 0x7FFFFFFF},
        {"interior east wraps in 16 bits", {{16, 0x2000 + GUEST_INTERIOR_CORNER_EAST, 0x0001}}, 0x2000, 0x12345, 0,
         [] { return interior(0); }, -9028},
        {"interior north", {{16, 0x2000 + GUEST_INTERIOR_CORNER_NORTH, 0x8000}}, 0x2000, 0, 0x10001, [] { return interior(5); }, 32767},
        {"interior height 1", {{16, GUEST_INTERIOR_REF_HEIGHT, 0xFFF6}}, 0, 0, 0, [] { return interior(1); }, 10},
        {"interior height 2", {{16, GUEST_INTERIOR_REF_HEIGHT, 0xFFF6}, {16, GUEST_INTERIOR_HEIGHTS, 100}}, 0, 0, 0, [] { return interior(2); }, 110},
        {"interior height 3", {{16, GUEST_INTERIOR_REF_HEIGHT, 10}, {16, GUEST_INTERIOR_HEIGHTS + 2, 0x8000}}, 0, 0, 0, [] { return interior(3); }, -32778},
        {"interior height 4", {{16, GUEST_INTERIOR_REF_HEIGHT, 0xFFF6}, {16, GUEST_INTERIOR_HEIGHTS + 4, 0x7FFF}}, 0, 0, 0, [] { return interior(4); }, 32777},
    };
    // clang-format on
    for (const accessor_case &c : cases) {
        // Clears RAM so that no poke of an earlier case is left. It is filled in place because the
        // guest was attached to this buffer's address.
        std::fill(ram.begin(), ram.end(), 0);
        for (const poke &p : c.pokes) {
            if (p.width == 16)
                poke16(p.address, (uint16_t)p.value);
            else
                poke32(p.address, p.value);
        }
        m68ki_cpu.dar[8] = c.a0;
        m68ki_cpu.dar[10] = c.a2;
        m68ki_cpu.dar[11] = c.a3;
        // Copied after the pokes, so the comparison below shows that the accessor itself wrote
        // nothing to RAM.
        std::vector<uint8_t> before = ram;
        // The tolerance is far below one fine step, about 9.4e-8, so an error of a single step
        // fails.
        EXPECT_NEAR(c.read(), c.expected, 1e-12) << c.name;
        EXPECT_EQ(ram, before) << c.name;
    }
    EXPECT_TRUE(bus_log().empty());
}

} // namespace
