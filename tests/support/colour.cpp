// Colour conversions shared by the tests.
#include "support/colour.h"

// Splits a 12-bit colour into its three nibbles by shift and mask, then scales them to bytes or
// fractions; higher bits are dropped.
std::ostream &operator<<(std::ostream &os, const rgb &c)
{
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// 0x0F80 gives (255, 136, 0).
rgb game_colour(unsigned c) { return {(int)((c >> 8) & 15) * 17, (int)((c >> 4) & 15) * 17, (int)(c & 15) * 17}; }

void game_colour_bytes(uint8_t *p, unsigned c)
{
    rgb v = game_colour(c);
    p[0] = (uint8_t)v.r;
    p[1] = (uint8_t)v.g;
    p[2] = (uint8_t)v.b;
}

void amiga(double *r, double *g, double *b, unsigned c)
{
    *r = ((c >> 8) & 15) / 15.0;
    *g = ((c >> 4) & 15) / 15.0;
    *b = (c & 15) / 15.0;
}
