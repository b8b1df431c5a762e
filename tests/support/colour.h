// The game's 12-bit colours as tests compare them: 8-bit channels of a picture, or 0..1.
#pragma once

#include <cstdint>
#include <ostream>

struct rgb {
    int r, g, b;
    bool operator==(const rgb &o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const rgb &o) const { return !(*this == o); }
};

std::ostream &operator<<(std::ostream &os, const rgb &c);

// A 12-bit colour 0x0RGB as a picture holds it: each nibble times 17 (0xF -> 255).
rgb game_colour(unsigned c);
// The same into three bytes (red, green, blue).
void game_colour_bytes(uint8_t *p, unsigned c);
// A 12-bit colour as the render items keep it: each nibble / 15.
void amiga(double *r, double *g, double *b, unsigned c);
