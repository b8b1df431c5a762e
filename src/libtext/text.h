// Text and pictures drawn in software into RGBA on-screen layers.
#pragma once

#include <cstdint>

enum { TEXT_COLORS = 5 };

// A picture of width x height RGBA pixels, all (0, 85, 170, alpha); null when
// memory runs out. The caller frees it with free().
uint8_t *text_alloc(int image_width, int image_height, uint8_t alpha);

// Writes text in colour 0..4 from (start_column, start_line), in 8-pixel columns
// and 8- or 16-pixel lines. Cells are opaque; text that does not fit is clipped.
void text_render(uint8_t *buffer, int image_width, int image_height, const char *text, uint8_t alpha, int color,
                 double start_column, double start_line, int double_height);

// Copies a 320 x 200 palettised picture into a 640 x 400 one at double size.
void text_insert_image(uint8_t *buffer, const uint8_t *palette, const uint8_t *pixels, uint8_t alpha);
