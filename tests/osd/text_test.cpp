// Text cells, clipping and the double-size picture copy in RGBA layers.
#include "libtext/text.h"
#include "libtext/topaz.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// An RGBA layer from text_alloc, released with free when the test ends. The accessors don't check
// coordinates, so callers must stay inside width and height.
struct picture {
    int width, height;
    std::unique_ptr<uint8_t, decltype(&free)> pixels;
    picture(int w, int h, uint8_t alpha) : width(w), height(h), pixels(text_alloc(w, h, alpha), free) {}
    const uint8_t *at(int x, int y) const { return pixels.get() + 4 * ((size_t)y * width + x); }
    bool is(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) const
    {
        const uint8_t *p = at(x, y);
        return p[0] == r && p[1] == g && p[2] == b && p[3] == a;
    }
    bool background(int x, int y, uint8_t alpha) const { return is(x, y, 0, 85, 170, alpha); }
    // The leftmost ink column of the cell row y, or -1.
    int first_ink(int y) const
    {
        // Each pixel is compared using its own alpha, so only a colour other than the background's
        // counts as ink.
        for (int x = 0; x < width; x++)
            if (!background(x, y, at(x, y)[3]))
                return x;
        return -1;
    }
    int ink_in(int x0, int y0, int w, int h) const
    {
        int n = 0;
        // Red and green alone tell ink from the background (0, 85); the text colours used here all
        // differ from it in red.
        for (int y = y0; y < y0 + h; y++)
            for (int x = x0; x < x0 + w; x++)
                n += at(x, y)[0] != 0 || at(x, y)[1] != 85;
        return n;
    }
};

// The glyph of A exactly as the font's reference drawing shows it.
TEST(Font, LetterAIsStoredColumnWiseFromTheBottom)
{
    // Glyphs lie one after another from TOPAZ_FIRST on, one byte per pixel. The first eight bytes
    // are the left column read upwards, hence 7 - row in the lookup below.
    const uint8_t *a = &topaz_data[TOPAZ_GLYPH_BYTES * ('A' - TOPAZ_FIRST)];
    const uint8_t column0[8] = {0, 1, 1, 0, 0, 0, 0, 0};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(a[i], column0[i]) << i;
    const char *rows[8] = {"...##...", "..####..", "..####..", ".##..##.",
                           ".######.", "##....##", "##....##", "........"};
    for (int row = 0; row < 8; row++)
        for (int col = 0; col < 8; col++)
            EXPECT_EQ(a[8 * col + (7 - row)], rows[row][col] == '#') << row << "," << col;
}

TEST(Font, EveryPrintableCharacterHasInkAndSpaceHasNone)
{
    for (int c = 0x21; c <= 0x7E; c++) {
        int ink = 0;
        for (int i = 0; i < TOPAZ_GLYPH_BYTES; i++)
            ink += topaz_data[TOPAZ_GLYPH_BYTES * (c - TOPAZ_FIRST) + i];
        EXPECT_GT(ink, 0) << (char)c;
    }
    for (int i = 0; i < TOPAZ_GLYPH_BYTES; i++)
        EXPECT_EQ(topaz_data[i], 0);
}

TEST(Text, AllocFillsWithTheBackgroundAndAlpha)
{
    picture p(320, 16, 0);
    ASSERT_TRUE(p.pixels);
    EXPECT_TRUE(p.background(0, 0, 0));
    EXPECT_TRUE(p.background(319, 15, 0));
}

TEST(Text, FractionalColumnStartsBetweenCells)
{
    picture p(640, 400, 208);
    // Column 1.5 starts at pixel 1.5 x 8 = 12, halfway through an ordinary cell.
    text_render(p.pixels.get(), 640, 400, "I", 208, 1, 1.5, 0.0, 0);
    // The I's left stroke begins one pixel into its cell at column 12.
    EXPECT_EQ(p.first_ink(0), 13);
    EXPECT_TRUE(p.is(13, 0, 255, 255, 255, 255));
}

TEST(Text, FortyOneCharactersInThreeHundredTwentyPixelsDrawForty)
{
    picture p(320, 16, 0);
    // 41 cells need 328 pixels. The last would start at x = 320, beyond the row, and must be
    // dropped without losing the line feed that follows.
    std::string text(41, 'H');
    text += "\nH";
    text_render(p.pixels.get(), 320, 16, text.c_str(), 0, 1, 0.0, 0.0, 0);
    EXPECT_GT(p.ink_in(312, 0, 8, 8), 0); // the 40th cell
    EXPECT_GT(p.ink_in(0, 8, 8, 8), 0);   // the line after the clipped one
}

TEST(Text, LineFeedInDoubleHeightMovesSixteenRowsBackToTheStartColumn)
{
    picture p(640, 400, 208);
    text_render(p.pixels.get(), 640, 400, "A\nB", 208, 3, 2.0, 0.0, 1);
    EXPECT_GT(p.ink_in(16, 0, 8, 16), 0);
    EXPECT_GT(p.ink_in(16, 16, 8, 16), 0);
    // Column 3 stays empty in both lines: the line feed takes no cell, and B goes back to column 2
    // instead of following A.
    EXPECT_EQ(p.ink_in(24, 0, 8, 32), 0);
    // Each glyph row fills two picture rows.
    for (int x = 16; x < 24; x++)
        EXPECT_EQ(p.at(x, 0)[0], p.at(x, 1)[0]) << x;
    EXPECT_TRUE(p.is(16 + 3, 0, 255, 136, 0, 255)); // A's apex in colour 3
}

TEST(Text, ControlAndHighCharactersAreSkippedWithoutAGap)
{
    picture with(320, 16, 0), without(320, 16, 0);
    // The literal is split because a hex escape takes every hex digit after it: "\x7FC" would be
    // one character, not 0x7F and C.
    text_render(with.pixels.get(), 320, 16,
                "A\tB\x7F"
                "C\xC4"
                "D",
                0, 1, 0.0, 0.0, 0);
    text_render(without.pixels.get(), 320, 16, "ABCD", 0, 1, 0.0, 0.0, 0);
    EXPECT_EQ(memcmp(with.pixels.get(), without.pixels.get(), 320 * 16 * 4), 0);
}

TEST(Text, StopsAtTheBottomEvenBeforeEmptyLines)
{
    picture p(64, 24, 0);
    // Three lines of 8 rows fill the picture, so C is the last to fit, from row 16. The empty
    // lines carry the position further down, and D would start at row 40.
    text_render(p.pixels.get(), 64, 24, "A\nB\nC\n\n\nD", 0, 1, 0.0, 0.0, 0);
    EXPECT_GT(p.ink_in(0, 16, 8, 8), 0);
    picture q(64, 16, 0);
    text_render(q.pixels.get(), 64, 16, "A\nB\nC", 0, 1, 0.0, 0.0, 0);
    EXPECT_GT(q.ink_in(0, 8, 8, 8), 0); // C would pass the bottom: nothing beyond
}

TEST(Text, ZeroAlphaGivesTransparentCellsAndOpaqueInk)
{
    picture p(320, 16, 255);
    // The layer starts opaque, so an alpha of 0 inside the cell shows that drawing text replaces
    // the background there too, while ink always gets 255.
    text_render(p.pixels.get(), 320, 16, "A", 0, 4, 0.0, 0.0, 1);
    EXPECT_TRUE(p.background(0, 0, 0));        // cell background, now transparent
    EXPECT_TRUE(p.is(3, 0, 221, 34, 34, 255)); // ink
    EXPECT_TRUE(p.background(8, 0, 255));      // outside the cell: untouched
}

TEST(Text, InsertImageDoublesEveryPixel)
{
    picture p(640, 400, 0);
    uint8_t palette[48] = {};
    // Each entry has its own red and green, so a wrong index shows: colour 3 is (48, 252, 7).
    for (int i = 0; i < 16; i++) {
        palette[3 * i] = (uint8_t)(i * 16);
        palette[3 * i + 1] = (uint8_t)(255 - i);
        palette[3 * i + 2] = 7;
    }
    static uint8_t pixels[64000];
    // The source is 320 x 200, one palette index per byte, and fills the 640 x 400 layer when
    // doubled.
    for (int i = 0; i < 64000; i++)
        pixels[i] = (uint8_t)(i % 16);
    pixels[5] = 0xF0; // outside the palette: falls back to colour 0
    text_insert_image(p.pixels.get(), palette, pixels, 255);
    for (int dy = 0; dy < 2; dy++)
        for (int dx = 0; dx < 2; dx++) {
            // Source pixel (3, 0) covers columns 6 and 7 of rows 0 and 1. The last one, index
            // 63999 % 16 = 15, is (240, 240, 7) and ends in the layer's far corner, (639, 399).
            EXPECT_TRUE(p.is(2 * 3 + dx, 2 * 0 + dy, 48, 252, 7, 255));
            EXPECT_TRUE(p.is(2 * 319 + dx, 2 * 199 + dy, (63999 % 16) * 16, 255 - 63999 % 16, 7, 255));
        }
    // Source pixel 5, the one out of range, lands at x = 10.
    EXPECT_TRUE(p.is(10, 0, 0, 255, 7, 255));
}

} // namespace
