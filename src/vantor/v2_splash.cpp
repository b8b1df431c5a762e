// The splash picture of the first help page: 320 x 200, 16 colours.
#include "vantor2.h"

#include <cstring>

uint8_t vantor_splash_pixels[VANTOR_SPLASH_WIDTH * VANTOR_SPLASH_HEIGHT];
uint8_t vantor_splash_palette[VANTOR_SPLASH_COLOURS * 3];

void vantor2_set_splash(const uint8_t *pixels, const uint8_t *palette)
{
    // The page builder indexes the 16-entry palette with these.
    for (size_t i = 0; i < sizeof vantor_splash_pixels; i++)
        vantor_splash_pixels[i] = pixels[i] & (VANTOR_SPLASH_COLOURS - 1);
    memcpy(vantor_splash_palette, palette, sizeof vantor_splash_palette);
}
