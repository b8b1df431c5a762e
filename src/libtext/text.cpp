// Text rendering into RGBA layers with the 8 x 8 font, and the splash copy.
#include "text.h"

#include "topaz.h"

#include <cstdlib>

// Draws text and pictures in software into RGBA buffers that the caller holds. text_alloc and
// text_render pick colours by index from four parallel tables, and put_pixel writes all four bytes
// without blending. The alpha of entry 0 is state shared by both: each sets it before drawing, so
// calls with different alphas must not overlap. text_insert_image bypasses the tables and takes
// its colours from the caller's palette.
static const uint8_t palette_red[TEXT_COLORS] = {0, 255, 0, 255, 221};
static const uint8_t palette_green[TEXT_COLORS] = {85, 255, 0, 136, 34};
static const uint8_t palette_blue[TEXT_COLORS] = {170, 255, 34, 0, 34};
// Entry 0, the cell background, follows the alpha of the latest call.
static uint8_t palette_alpha[TEXT_COLORS] = {255, 255, 255, 255, 255};

static void put_pixel(uint8_t *p, int color)
{
    p[0] = palette_red[color];
    p[1] = palette_green[color];
    p[2] = palette_blue[color];
    p[3] = palette_alpha[color];
}

uint8_t *text_alloc(int image_width, int image_height, uint8_t alpha)
{
    // Checked before the cast below, where a negative size would turn into a huge one.
    if (image_width <= 0 || image_height <= 0)
        return nullptr;
    size_t pixels = (size_t)image_width * image_height;
    uint8_t *buffer = (uint8_t *)malloc(pixels * 4);
    if (!buffer)
        return nullptr;
    // Must come before the fill, which reads entry 0.
    palette_alpha[0] = alpha;
    for (size_t i = 0; i < pixels; i++)
        put_pixel(buffer + 4 * i, 0);
    return buffer;
}

static void draw_glyph(uint8_t *buffer, int image_width, int x, int y, unsigned char c, int color,
                       int double_height)
{
    // In range only because text_render passes 0x20 to 0x7E; 'A' (0x41) starts at byte 64 * 33 =
    // 2112.
    const uint8_t *glyph = &topaz_data[TOPAZ_GLYPH_BYTES * (c - TOPAZ_FIRST)];
    int repeat = double_height ? 2 : 1;
    for (int row = 0; row < 8; row++) {
        for (int r = 0; r < repeat; r++) {
            uint8_t *line = buffer + 4 * ((size_t)(y + row * repeat + r) * image_width + x);
            for (int col = 0; col < 8; col++)
                put_pixel(line + 4 * col, glyph[8 * col + (7 - row)] ? color : 0);
        }
    }
}

void text_render(uint8_t *buffer, int image_width, int image_height, const char *text, uint8_t alpha, int color,
                 double start_column, double start_line, int double_height)
{
    palette_alpha[0] = alpha;
    if (color < 0 || color >= TEXT_COLORS)
        return;
    int h = double_height ? 16 : 8;
    int x0 = (int)(start_column * 8);
    // Lines count in the chosen height: start_line 2.5 is y = 40 at double height, 20 otherwise.
    int y = (int)(start_line * h);
    if (x0 < 0 || y < 0)
        return;
    int x = x0;
    for (const unsigned char *c = (const unsigned char *)text; *c; c++) {
        if (*c == '\n') {
            x = x0;
            y += h;
            continue;
        }
        // y only grows, so nothing later could fit either.
        if (y + h > image_height)
            return;
        // A skipped character does not advance x. At width 320 the last cell starts at 312; after
        // it the rest of the line is dropped until a newline.
        if (x + 7 >= image_width || *c < 0x20 || *c > 0x7E)
            continue;
        draw_glyph(buffer, image_width, x, y, *c, color, double_height);
        x += 8;
    }
}

void text_insert_image(uint8_t *buffer, const uint8_t *palette, const uint8_t *pixels, uint8_t alpha)
{
    for (int y = 0; y < 200; y++) {
        for (int x = 0; x < 320; x++) {
            // The indices are signed bytes of a 16-colour palette.
            int index = (int8_t)pixels[320 * y + x];
            if (index < 0 || index > 15)
                index = 0; // outside the 16-colour palette
            const uint8_t *rgb = palette + 3 * index;
            for (int dy = 0; dy < 2; dy++) {
                // The target is fixed at 640 x 400: source pixel (319, 199) fills columns 638 to
                // 639 of rows 398 and 399.
                uint8_t *p = buffer + 4 * ((size_t)(2 * y + dy) * 640 + 2 * x);
                for (int dx = 0; dx < 2; dx++, p += 4) {
                    p[0] = rgb[0];
                    p[1] = rgb[1];
                    p[2] = rgb[2];
                    p[3] = alpha;
                }
            }
        }
    }
}
