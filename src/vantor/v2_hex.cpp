// The game's memory image as 32-bit words, filled from the demo guest or the user's file.
#include "vantor2.h"

uint32_t vantor2_hex[VANTOR2_HEX_WORDS];
const int vantor2_hex_size = VANTOR2_HEX_WORDS * 4;
static uint32_t hex_generation;

uint32_t vantor2_hex_generation() { return hex_generation; }

void vantor2_set_hex(const uint8_t *bytes)
{
    for (int i = 0; i < VANTOR2_HEX_WORDS; i++) {
        const uint8_t *b = bytes + 4 * i;
        vantor2_hex[i] = ((uint32_t)b[0] << 24) | ((uint32_t)b[1] << 16) | ((uint32_t)b[2] << 8) | b[3];
    }
    hex_generation++;
}
