// The game's colour codes: direct colours, render palette entries, predefined chains.
#include "render.h"

#include "libcpu/m68k.h"
#include "libsdl/print.h"
#include "vantor2.h"

// Turns a 16-bit colour code into red, green and blue from 0 to 1. Bit 15 clear means a direct
// colour; otherwise bit 7 chooses between a render palette entry and a link to another code, which
// goes round the loop again.
enum { PREDEFINED_LOOKUPS_MAX = 8 };

static void amiga_color(double *red, double *green, double *blue, uint16_t rgb)
{
    *red = ((rgb >> 8) & 15) / 15.0;
    *green = ((rgb >> 4) & 15) / 15.0;
    *blue = (rgb & 15) / 15.0;
}

void gamecolor2gl_index(double *red, double *green, double *blue, uint16_t index)
{
    uint32_t address = vantor_palette_render() + (uint16_t)(2 * index);
    amiga_color(red, green, blue, (uint16_t)m68k_read_memory_16(address));
}

void gamecolor2gl(double *red, double *green, double *blue, uint16_t color)
{
    for (int lookup = 0;; lookup++) {
        if (!(color & 0x8000)) {
            // The code is the Amiga colour shifted right by one: blue's low bit is lost.
            uint16_t rgb = (uint16_t)(color << 1);
            *red = ((rgb >> 8) & 15) / 15.0;
            *green = ((rgb >> 4) & 15) / 15.0;
            *blue = (rgb & 14) / 15.0;
            return;
        }
        // 0x8003 ends here with palette entry 3, read 6 bytes into the table.
        if (!(color & 0x80)) {
            gamecolor2gl_index(red, green, blue, color & 15);
            return;
        }
        // After eight links the outputs stay unwritten.
        if (lookup == PREDEFINED_LOOKUPS_MAX) {
            _print_info("Color lookup from pre-defined palette is nesting too much, please fix!\n");
            return;
        }
        // The mask keeps an even byte offset: 0x8086 reads the word at offset 6.
        color = (uint16_t)m68k_read_memory_16(vantor_palette_predefined() + (color & 0x7E));
    }
}
