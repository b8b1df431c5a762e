// The video emulation: copper interpretation, its limits and messages, and the RGB conversion.
#include "libcpu/m68k.h"
#include "libvideo/video.h"
#include "support/reports.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds small copper lists and bitplanes in an emulated RAM, has emul_video turn them into an RGB
// buffer, and compares the result with colours worked out separately. The copper builder writes
// straight into the global ram, which the m68k_read_memory_16 defined here reads back for the
// emulation while counting the words fetched. The Video fixture owns the registers, the palette
// and the output buffer. SetUp clears ram, starts capturing reports and points the registers at
// the two list addresses, so a test has to fill planes and list before it calls run. Tests that
// convert twice reset whatever the first pass left behind.
const uint32_t RAM = 0x80000;
std::vector<uint8_t> ram(RAM);
int copper_reads;

// The error reports printed during the test.
const std::vector<std::string> &errors = captured_errors();

} // namespace

// The guest memory map as the video emulation sees it: RAM, and all ones beyond.
unsigned int m68k_read_memory_16(unsigned int address)
{
    // An instruction is two words, so a test can turn this count into the number of instructions
    // interpreted; 99 instructions are 198 reads.
    copper_reads++;
    // The last whole word starts at 0x7FFFE. An access at 0x7FFFF would take its second byte from
    // beyond the vector, so it counts as outside too.
    if (address > RAM - 2)
        return 0xFFFF;
    // Guest memory is big-endian: bytes 0x12 0x34 make the word 0x1234 whatever the host's byte
    // order.
    return (ram[address] << 8) | ram[address + 1];
}

namespace {

// clang-format off
enum : uint16_t {
    // These are the byte offsets of the custom chip registers, and they index io directly without
    // being halved. Neighbouring registers are therefore two elements apart, as in io[COLOR00 + 2
    // * i].
    COP1LCH = 0x080, COP1LCL = 0x082, COP2LCH = 0x084, COP2LCL = 0x086,
    COPJMP1 = 0x088, COPJMP2 = 0x08A, BPLCON0 = 0x100, BPL1MOD = 0x108,
    BPL1PTH = 0x0E0, COLOR00 = 0x180, COLOR16 = 0x1A0,
};
// clang-format on

const uint32_t LIST = 0x1000;
const uint32_t LIST2 = 0x3000;
// A 320 x 200 plane takes 40 * 200 = 8000 bytes, or 0x1F40, so planes spaced 0x2000 apart do not
// overlap.
const uint32_t PLANE[4] = {0x10000, 0x12000, 0x14000, 0x16000};
// DIW is the beam line on which picture row 0 lies. A WAIT for DIW + 50 therefore stands at the
// top of picture row 50.
const int W = 320, H = 200, DIW = 44;
// Converted components are multiples of 17, and 0xAB is 171, which is not. A byte that still holds
// it was not written by the conversion.
const uint8_t UNTOUCHED = 0xAB;

// Appends instructions to guest RAM at a moving address. The words are stored at once, so a
// temporary whose calls are chained leaves a complete list behind. There is no range check: the
// list must fit below whatever lies after it.
struct copper {
    uint32_t at;
    explicit copper(uint32_t start) : at(start) {}
    copper &word(uint16_t w)
    {
        ram[at] = (uint8_t)(w >> 8);
        ram[at + 1] = (uint8_t)w;
        at += 2;
        return *this;
    }
    copper &move(uint16_t reg, uint16_t value) { return word(reg).word(value); }
    copper &wait(int vpos) { return word((uint16_t)(((vpos & 0xFF) << 8) | 0x01)).word(0xFFFE); }
    copper &skip(int vpos) { return word((uint16_t)(((vpos & 0xFF) << 8) | 0x01)).word(0xFFFF); }
    // Two MOVEs per plane, high half first, so four planes cost eight instructions. The
    // instruction limit test relies on that number.
    copper &planes(const uint32_t *p, int count = 4)
    {
        for (int n = 0; n < count; n++)
            move((uint16_t)(BPL1PTH + 4 * n), (uint16_t)(p[n] >> 16))
                .move((uint16_t)(BPL1PTH + 4 * n + 2), (uint16_t)p[n]);
        return *this;
    }
    copper &end() { return word(0xFFFF).word(0xFFFE); }
};

class Video : public testing::Test {
protected:
    uint16_t io[4096] = {};
    uint16_t palette[16];
    // Large enough for the doubled picture. A single-size picture fills the first quarter, and the
    // rest shows whether anything was written past its end.
    std::vector<uint8_t> rgb = std::vector<uint8_t>((size_t)640 * 400 * 3, UNTOUCHED);

    void SetUp() override
    {
        // The RAM is global and outlives the fixture, so planes and lists of an earlier test would
        // otherwise still be there.
        std::fill(ram.begin(), ram.end(), 0);
        capture_reports();
        for (int i = 0; i < 16; i++)
            palette[i] = (uint16_t)(0x0100 * i + 0x0010 * (15 - i) + (i & 3)); // all distinct
        io[COP1LCH] = (uint16_t)(LIST >> 16);
        io[COP1LCL] = (uint16_t)LIST;
        io[COP2LCH] = (uint16_t)(LIST2 >> 16);
        io[COP2LCL] = (uint16_t)LIST2;
    }
    void TearDown() override { release_reports(); }

    // Every pixel of row y gets colour index (x + y) % 16, so each row differs.
    void fill_planes(int width = W, int height = H, const uint32_t *plane = PLANE)
    {
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++) {
                // Bit n of the index goes into plane n, and the leftmost pixel of a byte is its
                // bit 7. At x = 10, y = 0 the index is 10, binary 1010, so planes 1 and 3 get 0x20
                // in their byte 1. Bits are only ever added, so a different picture needs cleared
                // RAM first.
                int index = (x + y) % 16;
                for (int n = 0; n < 4; n++)
                    if (index & (1 << n))
                        ram[plane[n] + y * (width / 8) + x / 8] |= (uint8_t)(0x80 >> (x % 8));
            }
    }

    // Rows start up to but not including stop are requested, in picture rows even when the output
    // is doubled. The return value is emul_video's all-white flag, not an error code.
    int run(int start, int stop, int double_size = 1, int width = W, int height = H, int diw = DIW)
    {
        return emul_video(rgb.data(), ram.data(), palette, width, height, diw, io, start, stop, double_size);
    }

    static std::vector<uint8_t> rgb_of(uint16_t c)
    {
        return {(uint8_t)(((c >> 8) & 15) * 17), (uint8_t)(((c >> 4) & 15) * 17), (uint8_t)((c & 15) * 17)};
    }
    std::vector<uint8_t> pixel(int x, int y, int width = 640) const
    {
        const uint8_t *p = &rgb[3 * ((size_t)width * y + x)];
        return {p[0], p[1], p[2]};
    }
    // y counts output rows: in double size, picture row 136 begins at output row 272.
    bool row_untouched(int y, int width = 640) const
    {
        for (int i = 0; i < 3 * width; i++)
            if (rgb[(size_t)3 * width * y + i] != UNTOUCHED)
                return false;
        return true;
    }
    // Picture row y (double size) shows colour index (x + y) % 16 of the given palette.
    void expect_row(int y, const uint16_t *colours)
    {
        for (int x = 0; x < W; x++) {
            auto want = rgb_of(colours[(x + y) % 16]);
            for (int dy = 0; dy < 2; dy++)
                for (int dx = 0; dx < 2; dx++)
                    ASSERT_EQ(pixel(2 * x + dx, 2 * y + dy), want) << "picture row " << y << " column " << x;
        }
    }
};

TEST_F(Video, ConvertsPlanesBit7FirstWithPlane0AsLowestBit)
{
    fill_planes();
    copper(LIST).planes(PLANE).end();
    EXPECT_EQ(run(0, H), 0);
    EXPECT_TRUE(errors.empty());
    for (int y : {0, 1, 77, 135, 136, 199})
        expect_row(y, palette);
    // The component nibbles widen to full bytes: 0xF -> 0xFF, 0x1 -> 0x11.
    EXPECT_EQ(rgb_of(0x0F1A), (std::vector<uint8_t>{0xFF, 0x11, 0xAA}));
}

TEST_F(Video, SingleSizeWritesOnePixelEach)
{
    fill_planes();
    copper(LIST).planes(PLANE).end();
    run(0, H, 0);
    for (int y : {0, 57, 199})
        for (int x = 0; x < W; x++)
            ASSERT_EQ(pixel(x, y, W), rgb_of(palette[(x + y) % 16]));
    // The first byte after 320 * 200 pixels must keep its filler, which shows that the single-size
    // picture ends where it should.
    EXPECT_EQ(rgb[(size_t)3 * W * H], UNTOUCHED);
}

TEST_F(Video, AllWhiteColourRegistersReplaceThePalette)
{
    fill_planes();
    copper(LIST).planes(PLANE).end();
    // Register 0 is left out on purpose: the test then makes it black and the palette is still
    // replaced.
    for (int i = 1; i < 16; i++)
        io[COLOR00 + 2 * i] = 0x0FFF;
    io[COLOR00] = 0x0000;
    EXPECT_EQ(run(0, H), 1);
    uint16_t white[16];
    for (int i = 0; i < 16; i++)
        white[i] = io[COLOR00 + 2 * i];
    expect_row(0, white);
    expect_row(150, white);
    EXPECT_EQ(pixel(0, 0), rgb_of(0x000)); // colour 0 as in COLOR00

    io[COLOR00 + 2 * 15] = 0x0FFE; // one register off white
    EXPECT_EQ(run(0, H), 0);
    expect_row(0, palette);
}

TEST_F(Video, AllWhiteFlagComesBackOnErrorsToo)
{
    for (int i = 1; i < 16; i++)
        io[COLOR00 + 2 * i] = 0x0FFF;
    // With both halves zero the list address is null, which is reported before any row is
    // converted. The flag must still be 1.
    io[COP1LCH] = io[COP1LCL] = 0;
    EXPECT_EQ(run(0, H), 1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Copper list pointer not initialized, please fix!\n");
    EXPECT_TRUE(row_untouched(0));
    EXPECT_TRUE(row_untouched(399));
}

TEST_F(Video, ColourMoveAppliesFromTheWaitBeforeIt)
{
    fill_planes();
    // COLOR00 + 6 is colour 3. Rows up to 49 are converted when the WAIT is reached, with the
    // colours valid until then, so the MOVE after it shows from row 50.
    copper(LIST).planes(PLANE).wait(DIW + 50).move(COLOR00 + 6, 0x0F00).end();
    run(0, H);
    EXPECT_TRUE(errors.empty());
    uint16_t changed[16];
    std::copy(palette, palette + 16, changed);
    changed[3] = 0x0F00;
    expect_row(49, palette);
    expect_row(50, changed);
    expect_row(199, changed);
}

TEST_F(Video, MovesToOtherRegistersChangeNothing)
{
    fill_planes();
    copper(LIST)
        .planes(PLANE)
        .move(BPLCON0, 0x0200)
        .move(BPL1MOD, 40)
        .move(COLOR16, 0x0F00)
        .move(0x0F0, 0x0007)
        .move(0x0F2, 0x0000) // BPL5PT: planes 4 to 7 are never shown
        .end();
    EXPECT_EQ(run(0, H), 0);
    EXPECT_TRUE(errors.empty());
    expect_row(0, palette);
    expect_row(199, palette);
}

TEST_F(Video, PointerHalvesMayComeInAnyOrder)
{
    fill_planes();
    copper c(LIST);
    // Planes go from last to first and low halves precede high ones, so writing one half must
    // leave the other half of the pointer as it was.
    for (int n = 3; n >= 0; n--)
        c.move((uint16_t)(BPL1PTH + 4 * n + 2), (uint16_t)PLANE[n])
            .move((uint16_t)(BPL1PTH + 4 * n), (uint16_t)(PLANE[n] >> 16));
    c.end();
    run(0, H);
    EXPECT_TRUE(errors.empty());
    expect_row(120, palette);
}

TEST_F(Video, FirstWaitAtTheWindowStartConvertsNothing)
{
    fill_planes();
    // A list that stops being interpreted right after the WAIT at line 0.
    copper(LIST).planes(PLANE).wait(DIW).move(COPJMP1, 0);
    run(0, H);
    EXPECT_TRUE(row_untouched(0));
    EXPECT_TRUE(row_untouched(399));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Copper list does not seem to terminate, please fix!\n");
}

TEST_F(Video, BandLeavesTheOtherRowsUntouched)
{
    fill_planes();
    copper(LIST).planes(PLANE).end();
    run(136, 200);
    for (int y = 0; y < 272; y++)
        ASSERT_TRUE(row_untouched(y)) << "output row " << y;
    expect_row(136, palette);
    expect_row(199, palette);

    // The filler is restored so that the second band is judged by its own output and not by rows
    // left from the first.
    std::fill(rgb.begin(), rgb.end(), UNTOUCHED);
    run(0, 136);
    expect_row(0, palette);
    expect_row(135, palette);
    for (int y = 272; y < 400; y++)
        ASSERT_TRUE(row_untouched(y)) << "output row " << y;
}

TEST_F(Video, WaitAfterLine255CountsFrom256)
{
    // A 300-row picture starting at beam line 0: the WAIT at 0xFF ends row 254,
    // the WAIT at 0x2C after it is beam line 0x12C = 300 and completes the picture.
    const int width = 16, height = 300;
    const uint32_t small[4] = {0x20000, 0x21000, 0x22000, 0x23000};
    fill_planes(width, height, small);
    copper(LIST).planes(small).wait(0xFF).move(COLOR00 + 2, 0x00F0).wait(0x2C).end();
    std::fill(rgb.begin(), rgb.end(), UNTOUCHED);
    run(0, height, 0, width, height, 0);
    // The streamed text is evaluated only on failure, when there is a first report to print.
    EXPECT_TRUE(errors.empty()) << errors[0];
    for (int y : {0, 254, 255, 299})
        for (int x = 0; x < width; x++) {
            int index = (x + y) % 16;
            uint16_t c = (index == 1 && y >= 255) ? 0x00F0 : palette[index];
            ASSERT_EQ(pixel(x, y, width), rgb_of(c)) << "row " << y << " column " << x;
        }
}

TEST_F(Video, TheUsualEndWaitCompletesThePicture)
{
    fill_planes();
    // After the end WAIT nothing is read: a SKIP there would be reported.
    copper(LIST).planes(PLANE).end().skip(0x10);
    run(0, H);
    EXPECT_TRUE(errors.empty());
    expect_row(199, palette);
}

TEST_F(Video, SkipIsReportedAndPassedOver)
{
    fill_planes();
    copper(LIST).planes(PLANE).skip(0x40).end();
    run(0, H);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "We suppport no SKIP command in copper list, please fix!\n");
    expect_row(199, palette);
}

// One set of plane pointers and the report expected for it. A plane may end at 0x7FFFF at the
// latest: 0x7E0BF + 8000 is 0x7FFFF and passes, one byte more is refused. The pointer 0xFFFFFFF0
// plus 8000 wraps round to 0x1F30 in 32 bits, so it catches a check that compares just the sum.
struct plane_case {
    const char *what;
    uint32_t plane[4];
    int wait_line; // -1: the usual end
    int start;
    const char *message; // null: no report
};

// clang-format off
const plane_case plane_cases[] = {
    {"plane 0 unset", {0, 0x12000, 0x14000, 0x16000}, -1, 0, "Bitplane 0 in copper list not set or out of range, please fix!\n"},
    {"plane 2 unset above the band", {0x10000, 0x12000, 0, 0x16000}, 10, 136, "Bitplane 2 in copper list not set or out of range, please fix!\n"},
    {"plane 3 beyond RAM", {0x10000, 0x12000, 0x14000, 0x7F000}, -1, 0, "Bitplane 3 in copper list not set or out of range, please fix!\n"},
    {"plane 1 ending exactly at 0x7FFFF", {0x10000, 0x7FFFF - 8000, 0x14000, 0x16000}, -1, 0, nullptr},
    {"plane 1 one byte further", {0x10000, 0x7FFFF - 7999, 0x14000, 0x16000}, -1, 0, "Bitplane 1 in copper list not set or out of range, please fix!\n"},
    {"plane pointer near the top of the address space", {0x10000, 0x12000, 0xFFFFFFF0u, 0x16000}, -1, 0, "Bitplane 2 in copper list not set or out of range, please fix!\n"},
};
// clang-format on

TEST_F(Video, BitplanesAreCheckedAtEveryWaitThatMovesOn)
{
    for (const plane_case &c : plane_cases) {
        SCOPED_TRACE(c.what);
        clear_reports();
        std::fill(rgb.begin(), rgb.end(), UNTOUCHED);
        std::fill(ram.begin(), ram.end(), 0);
        copper list(LIST);
        list.planes(c.plane);
        // A WAIT at row 10 lies above a band starting at row 136, so no row would be drawn there,
        // yet the planes are checked.
        if (c.wait_line >= 0)
            list.wait(DIW + c.wait_line);
        list.end();
        run(c.start, H);
        if (!c.message) {
            EXPECT_TRUE(errors.empty());
            // RAM is cleared, so the picture is colour 0 throughout, here 0x00F0. That still
            // differs from the filler and proves that rows were converted.
            EXPECT_FALSE(row_untouched(0));
            continue;
        }
        // The bad plane is still bad at the end WAIT, so a single report also shows that
        // interpretation stopped at the first one.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], c.message);
        for (int y = 0; y < 400; y++)
            ASSERT_TRUE(row_untouched(y)) << "output row " << y;
    }
}

TEST_F(Video, AnErrorKeepsTheRowsConvertedBeforeIt)
{
    fill_planes();
    // Plane 0 is dropped after line 100; the report comes at the end WAIT.
    copper(LIST).planes(PLANE).wait(DIW + 100).move(BPL1PTH, 0).move(BPL1PTH + 2, 0).end();
    run(0, H);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Bitplane 0 in copper list not set or out of range, please fix!\n");
    // Row 99 is the last one converted at the WAIT. Output row 200, the first line of picture row
    // 100, must be empty.
    expect_row(99, palette);
    EXPECT_TRUE(row_untouched(200));
    EXPECT_TRUE(row_untouched(399));
}

struct limit_case {
    const char *what;
    int moves;      // harmless MOVEs before the end WAIT
    bool completes; // within 99 instructions
};

// clang-format off
const limit_case limit_cases[] = {
    {"end WAIT as instruction 99", 98, true},
    {"end WAIT as instruction 100", 99, false},
};
// clang-format on

TEST_F(Video, AtMost99InstructionsAreInterpreted)
{
    for (const limit_case &c : limit_cases) {
        SCOPED_TRACE(c.what);
        clear_reports();
        fill_planes();
        copper first(LIST);
        first.planes(PLANE);
        // Counting starts at 8 because planes() has already written eight MOVEs. For 98 moves this
        // adds 90, which makes the end WAIT instruction 99.
        for (int i = 8; i < c.moves; i++)
            first.move(COLOR16, 0);
        first.end();
        copper_reads = 0;
        run(0, H);
        if (c.completes) {
            EXPECT_TRUE(errors.empty());
            expect_row(199, palette);
        } else {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0], "Copper list does not seem to terminate, please fix!\n");
        }
        // Both lists cost 198 reads: the first completes on its 99th instruction, the second is
        // given up after it without fetching the hundredth.
        EXPECT_EQ(copper_reads, 2 * 99);
    }
}

TEST_F(Video, AListJumpingToItselfStopsAfter99Instructions)
{
    // The planes are not set here, but without a WAIT they are not checked, so the endless list is
    // the one thing reported.
    copper(LIST).move(COLOR16, 0).move(COPJMP1, 0);
    copper_reads = 0;
    run(0, H);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Copper list does not seem to terminate, please fix!\n");
    EXPECT_EQ(copper_reads, 2 * 99);
}

TEST_F(Video, Copjmp2ContinuesAtCop2lc)
{
    fill_planes();
    // The first list holds nothing but the jump, so the planes and the colour can come only from
    // the second.
    copper(LIST).move(COPJMP2, 0);
    copper(LIST2).planes(PLANE).move(COLOR00 + 2, 0x0ABC).end();
    run(0, H);
    EXPECT_TRUE(errors.empty());
    uint16_t changed[16];
    std::copy(palette, palette + 16, changed);
    changed[1] = 0x0ABC;
    expect_row(0, changed);
    expect_row(199, changed);
}

TEST_F(Video, TheCallWritesNothingBack)
{
    fill_planes();
    copper(LIST).planes(PLANE).move(COLOR00 + 2, 0x0ABC).end();
    // The copy is taken once the list is in RAM. The list changes a colour, so the later
    // comparisons would reveal that change leaking into the palette or the registers.
    std::vector<uint8_t> ram_before = ram;
    uint16_t io_before[4096];
    std::copy(io, io + 4096, io_before);
    uint16_t palette_before[16];
    std::copy(palette, palette + 16, palette_before);
    run(0, H);
    EXPECT_EQ(ram, ram_before);
    EXPECT_TRUE(std::equal(io, io + 4096, io_before));
    EXPECT_TRUE(std::equal(palette, palette + 16, palette_before));
}

} // namespace
