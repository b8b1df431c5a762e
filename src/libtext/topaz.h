// The 8 x 8 on-screen font, in the style of the Amiga's system font.
#pragma once

#include <array>
#include <cstdint>

enum {
    TOPAZ_FIRST = 0x20,
    TOPAZ_GLYPHS = 96,
    TOPAZ_GLYPH_BYTES = 64,
};

// Glyph of character c at byte 64 * (c - 0x20); within it, byte 8 * col + (7 - row)
// is 1 for an ink pixel in that column (0 = left) and row (0 = top): each glyph is
// stored column by column, every column from its bottom pixel up.
extern const std::array<uint8_t, TOPAZ_GLYPHS * TOPAZ_GLYPH_BYTES> topaz_data;
