// Copper list interpretation and planar-to-RGB conversion of the emulated display.
#include "video.h"

#include "chip_registers.h"

#include "libcpu/m68k.h"
#include "libsdl/print.h"

#include <cstring>

// Turns a copper list in guest memory into rows of an RGB picture. emul_video walks the list,
// collecting the bitplane pointers and colours that its moves set. At a wait that takes the beam
// further down the picture, it converts the rows passed since the last one with the state
// collected so far, so a later move affects only later rows. convert_row merges four planes into
// colour indices through a lookup table. COPPER_LIMIT bounds the instructions read, so a list that
// jumps back to itself still ends.
enum {
    COLORS = 16,
    BITPLANES = 8,
    PLANES_SHOWN = 4,
    COPPER_LIMIT = 99,
};

// Highest guest address a bitplane may reach.
static const uint64_t PLANE_LIMIT = 0x7FFFF;

static uint32_t copper_start(const uint16_t *io, int high, int low)
{
    return ((uint32_t)io[high] << 16) | io[low];
}

// Byte k of spread[b] is bit 7 - k of b: the eight pixels of a plane byte,
// leftmost first, one byte each, so four planes combine with shifts and ORs.
struct spread_table {
    // Example: 0xA0 has bits 7 and 5 set, so bytes 0 and 2 are 1 and the entry is 0x10001.
    uint64_t bits[256];
    constexpr spread_table() : bits()
    {
        for (int b = 0; b < 256; b++)
            for (int k = 0; k < 8; k++)
                if (b & (0x80 >> k))
                    bits[b] |= (uint64_t)1 << (8 * k);
    }
};
static constexpr spread_table spread;

// One picture row y, leftmost pixel of a byte first.
static void convert_row(uint8_t *rgb, const uint8_t *memory, const uint32_t *plane, const uint8_t (*colour)[3],
                        int width, int y, int double_size)
{
    // Rows lie back to back and are read in whole bytes, so width should be a multiple of 8; 320
    // pixels take 40 bytes.
    int bytes = width / 8;
    uint32_t offset = (uint32_t)(y * bytes);
    const uint8_t *p0 = memory + plane[0] + offset;
    const uint8_t *p1 = memory + plane[1] + offset;
    const uint8_t *p2 = memory + plane[2] + offset;
    const uint8_t *p3 = memory + plane[3] + offset;
    // Local copies: the output bytes cannot alias them.
    uint8_t single[16][3];
    // Each colour twice, so one 6-byte copy writes two pixels.
    uint8_t doubled[16][6];
    for (int c = 0; c < 16; c++)
        for (int k = 0; k < 3; k++)
            single[c][k] = doubled[c][k] = doubled[c][k + 3] = colour[c][k];
    if (!double_size) {
        uint8_t *out = rgb + (size_t)3 * width * y;
        for (int i = 0; i < bytes; i++) {
            // Each byte of an entry is 0 or 1, so shifts up to 3 stay within it. Plane 0 is the
            // low bit: bits 1, 0, 1, 1 from planes 0 to 3 give colour 13.
            uint64_t index =
                spread.bits[p0[i]] | spread.bits[p1[i]] << 1 | spread.bits[p2[i]] << 2 | spread.bits[p3[i]] << 3;
            for (int k = 0; k < 8; k++, out += 3)
                memcpy(out, single[(index >> (8 * k)) & 15], 3);
        }
        return;
    }
    size_t row_bytes = (size_t)6 * width;
    // At width 320 a row has 1920 bytes, so picture row 10 starts at byte 38400.
    uint8_t *first = rgb + row_bytes * 2 * y;
    uint8_t *out = first;
    for (int i = 0; i < bytes; i++) {
        uint64_t index =
            spread.bits[p0[i]] | spread.bits[p1[i]] << 1 | spread.bits[p2[i]] << 2 | spread.bits[p3[i]] << 3;
        for (int k = 0; k < 8; k++, out += 6)
            memcpy(out, doubled[(index >> (8 * k)) & 15], 6);
    }
    memcpy(first + row_bytes, first, row_bytes);
}

// Times 17 spreads 0..15 over 0..255: 0x0F80 becomes (255, 136, 0).
static void set_colour(uint8_t *colour, uint16_t amiga)
{
    colour[0] = (uint8_t)(((amiga >> 8) & 0xF) * 17);
    colour[1] = (uint8_t)(((amiga >> 4) & 0xF) * 17);
    colour[2] = (uint8_t)((amiga & 0xF) * 17);
}

int emul_video(uint8_t *rgb, const uint8_t *memory, const uint16_t *render_palette, int width, int height,
               int diwstart, const uint16_t *io, int start, int stop, int double_size)
{
    uint32_t plane[BITPLANES] = {};

    // COLOR00 is left out of the test, so the background may have any colour.
    int all_white = 1;
    for (int i = 1; i < COLORS; i++)
        if (io[COLOR00 + 2 * i] != 0x0FFF)
            all_white = 0;

    uint8_t colour[COLORS][3];
    for (int i = 0; i < COLORS; i++)
        set_colour(colour[i], all_white ? io[COLOR00 + 2 * i] : render_palette[i]);

    uint32_t pc = copper_start(io, COP1LCH, COP1LCL);
    if (pc == 0) {
        print_error("Copper list pointer not initialized, please fix!\n");
        return all_white;
    }

    int last_row = 0;
    int last_line = 0;
    for (int count = 0; count < COPPER_LIMIT; count++) {
        uint16_t w1 = (uint16_t)m68k_read_memory_16(pc);
        uint16_t w2 = (uint16_t)m68k_read_memory_16(pc + 2);
        // Advanced before the jumps below, which replace it.
        pc += 4;
        if (w1 == COPJMP1) {
            pc = copper_start(io, COP1LCH, COP1LCL);
            continue;
        }
        if (w1 == COPJMP2) {
            pc = copper_start(io, COP2LCH, COP2LCL);
            continue;
        }
        if (!(w1 & 1)) {
            if (w1 >= BPL1PTH && w1 <= BPL8PTL) {
                // Each pointer takes four bytes, high word first: BPL1PTH + 6 is the low word of
                // plane[1].
                int n = (w1 - BPL1PTH) / 4;
                if (w1 & 2)
                    plane[n] = (plane[n] & 0xFFFF0000u) | w2;
                else
                    plane[n] = (plane[n] & 0x0000FFFFu) | ((uint32_t)w2 << 16);
            } else if (w1 >= COLOR00 && w1 <= COLOR15) {
                set_colour(colour[(w1 - COLOR00) / 2], w2);
            }
            continue;
        }
        if (w2 & 1) {
            print_error("We suppport no SKIP command in copper list, please fix!\n");
            continue;
        }

        // WAIT: only the vertical position counts; a row below the previous
        // one means the beam has passed line 255.
        int row = (w1 >> 8) & ((w2 >> 8) | 0x80);
        // Example: after row 250, a wait for row 10 becomes row 266.
        if (row < (last_row & 0xFF))
            row += 256;
        last_row = row;
        int line = row - diwstart;
        // Waits above the picture or not further down convert nothing; the moves around them still
        // count.
        if (line <= last_line)
            continue;
        if (line > height)
            line = height;
        // Checked here, not at the start, because the moves before this wait set the pointers. The
        // whole picture must fit: 320 x 200 needs 8000 bytes a plane.
        uint64_t plane_bytes = (uint64_t)width * height / 8;
        for (int n = 0; n < PLANES_SHOWN; n++) {
            if (plane[n] == 0 || plane[n] + plane_bytes > PLANE_LIMIT) {
                print_error("Bitplane %d in copper list not set or out of range, please fix!\n", n);
                return all_white;
            }
        }
        // Cuts the rows to the caller's band; the walk goes on outside it, since later rows depend
        // on earlier moves.
        int first = start > last_line ? start : last_line;
        int end = line < stop ? line : stop;
        for (int y = first; y < end; y++)
            convert_row(rgb, memory, plane, colour, width, y, double_size);
        if (line == height)
            return all_white;
        last_line = line;
    }
    print_error("Copper list does not seem to terminate, please fix!\n");
    return all_white;
}
