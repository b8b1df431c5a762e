// The emulated display: copper list and four bitplanes turned into an RGB picture.
#pragma once

#include <cstdint>

// Interprets the guest's copper list from COP1LC and converts picture rows
// [start, stop) of the four bitplanes it points to into RGB (3 bytes a pixel,
// rows top first; each pixel a 2 x 2 block when double_size is set). Rows
// outside the band keep their content. diwstart is the beam line of picture
// row 0; io is the chip register shadow indexed by byte offset from CUSTOM;
// render_palette the 16 colours (0x0RGB) to start from. Returns 1 when COLOR01
// to COLOR15 all hold 0x0FFF (the picture is all white), else 0, on every path.
int emul_video(uint8_t *rgb, const uint8_t *memory, const uint16_t *render_palette, int width, int height,
               int diwstart, const uint16_t *io, int start, int stop, int double_size);
