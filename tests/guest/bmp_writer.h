// Writes the BMP files the splash tests need, including the 4-bit kind SDL cannot save.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// 8 bits per pixel with the given palette (SDL writes it), or 24 bits when palette is empty.
inline bool write_bmp(const std::string &path, int w, int h, const std::vector<SDL_Color> &palette,
                      uint8_t (*pixel)(int x, int y))
{
    // Depth and format are chosen together from the palette: 24 bits with RGB24 for an empty one,
    // 8 bits with INDEX8 otherwise.
    SDL_Surface *s = SDL_CreateRGBSurfaceWithFormat(
        0, w, h, palette.empty() ? 24 : 8, palette.empty() ? SDL_PIXELFORMAT_RGB24 : SDL_PIXELFORMAT_INDEX8);
    if (!s)
        return false;
    if (!palette.empty())
        SDL_SetPaletteColors(s->format->palette, palette.data(), 0, (int)palette.size());
    // SDL may pad its rows, so the loops step from row to row by pitch and not by width.
    uint8_t *rows = (uint8_t *)s->pixels;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            if (palette.empty()) {
                // The callback's value becomes red, while x and y, cut to a byte, become green and
                // blue: x = 300 is stored as 44.
                rows[y * s->pitch + 3 * x] = pixel(x, y);
                rows[y * s->pitch + 3 * x + 1] = (uint8_t)x;
                rows[y * s->pitch + 3 * x + 2] = (uint8_t)y;
            } else {
                rows[y * s->pitch + x] = pixel(x, y);
            }
        }
    bool ok = SDL_SaveBMP(s, path.c_str()) == 0;
    SDL_FreeSurface(s);
    return ok;
}

// 4 bits per pixel, 16 palette entries, rows bottom first.
inline bool write_bmp4(const std::string &path, int w, int h, const SDL_Color palette[16],
                       uint8_t (*pixel)(int x, int y))
{
    // Two pixels share a byte and BMP rows end on a multiple of 4: w = 5 needs 3 bytes and takes
    // 4, w = 320 takes 160.
    int row_bytes = ((w + 1) / 2 + 3) & ~3;
    // File header, info header and 16 palette entries of 4 bytes: the pixels start at byte 118.
    uint32_t data_offset = 14 + 40 + 16 * 4;
    uint32_t file_size = data_offset + row_bytes * h;
    std::vector<uint8_t> b;
    // BMP fields are little-endian, so the low byte goes first.
    auto u16 = [&](uint32_t v) {
        b.push_back((uint8_t)v);
        b.push_back((uint8_t)(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    b.push_back('B');
    b.push_back('M');
    u32(file_size);
    u32(0);
    u32(data_offset);
    u32(40);
    u32((uint32_t)w);
    u32((uint32_t)h);
    u16(1);
    u16(4);
    u32(0); // no compression
    u32((uint32_t)(row_bytes * h));
    u32(2835);
    u32(2835);
    u32(16);
    u32(16);
    for (int i = 0; i < 16; i++) {
        b.push_back(palette[i].b);
        b.push_back(palette[i].g);
        b.push_back(palette[i].r);
        b.push_back(0);
    }
    for (int y = h - 1; y >= 0; y--) {
        std::vector<uint8_t> row(row_bytes, 0);
        // The even pixel of a pair takes the high four bits.
        for (int x = 0; x < w; x++)
            row[x / 2] |= (uint8_t)((pixel(x, y) & 15) << (x & 1 ? 0 : 4));
        b.insert(b.end(), row.begin(), row.end());
    }
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(b.data(), 1, b.size(), f) == b.size();
    // The file is closed even after a short write, and a close that fails counts as failure
    // because buffered bytes may be written only then.
    return fclose(f) == 0 && ok;
}
