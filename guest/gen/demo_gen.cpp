// Writes the demo guest's data files: the two mission disks of prepared saves and the splash picture.
#include "font.h"
#include "save_format.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds four binary files in memory and writes them into the directory given on the command line.
// A table row becomes one save: make_save lays its fields out big-endian in a first half, sums
// them and repeats the sum in a second half, and write_disk sets the saves end to end. The picture
// is painted from back to front into a buffer of 320 by 200 palette indices, so later shapes cover
// earlier ones. main stops at the first file that cannot be written.
struct mission {
    int32_t east, north, height;
    uint16_t heading, pitch, mode, scene;
    int16_t speed;
    uint16_t phase;
    const char *title;
};

// Disk 1: five gentle starts; disk 2: nine further ones, every one a different place.
/* clang-format off */
const mission disk1[5] = {
    {0, 0, 96, 512, 511, 0, 0, 0, 0, "FIRST STEPS"},
    {3000, -1200, 96, 768, 511, 0, 1, 0, 200, "BY THE RIDGE"},
    {-4200, 5100, 600, 256, 511, 1, 0, 4, 400, "HIGH WIND"},
    {9000, 9000, 96, 0, 511, 0, 2, 0, 600, "DUSK PATROL"},
    {-12000, -800, 900, 640, 500, 1, 3, 7, 800, "LONG GLIDE"},
};
const mission disk2[9] = {
    {500, 500, 96, 128, 511, 0, 1, 0, 100, "SALT FLATS"},
    {-700, 2600, 96, 896, 511, 0, 2, 0, 300, "NIGHT WATCH"},
    {15000, -3000, 1200, 384, 520, 1, 3, 2, 500, "THE SPIRE"},
    {-9000, -9000, 96, 64, 511, 0, 3, 0, 700, "COLD START"},
    {2200, 18000, 700, 960, 505, 1, 1, 9, 900, "EMBER FIELD"},
    {-20000, 4000, 1500, 320, 511, 1, 0, 10, 50, "SKY LANE"},
    {6000, -15000, 96, 704, 511, 0, 0, 0, 250, "STILL WATER"},
    {-3300, -3300, 96, 448, 511, 0, 2, 0, 450, "LAST LIGHT"},
    {0, 25000, 400, 576, 515, 1, 3, -3, 650, "HOMEWARD"},
};
/* clang-format on */

void put16(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

// put16 keeps only the low 16 bits of its argument, so the low half needs no mask. A negative
// coordinate arrives as its two's complement: -1200 is stored as FF FF FB 50.
void put32(uint8_t *p, uint32_t v)
{
    put16(p, v >> 16);
    put16(p + 2, v);
}

void make_save(const mission &m, uint8_t *save)
{
    // The cleared bytes also end the title: strncpy below copies at most SAVE_TITLE_LEN - 1
    // characters and adds no zero to a title that fills them.
    std::memset(save, 0, DEMO_SAVE_SIZE);
    uint8_t *h0 = save, *h1 = save + DEMO_HALF_SIZE;
    std::memcpy(h0 + SAVE_MAGIC, "VDS1", 4);
    put32(h0 + SAVE_EAST, uint32_t(m.east));
    put32(h0 + SAVE_NORTH, uint32_t(m.north));
    put32(h0 + SAVE_HEIGHT, uint32_t(m.height));
    put16(h0 + SAVE_HEADING, m.heading);
    put16(h0 + SAVE_PITCH, m.pitch);
    put16(h0 + SAVE_MODE, m.mode);
    put16(h0 + SAVE_SCENE, m.scene);
    put16(h0 + SAVE_SPEED, uint16_t(m.speed));
    put16(h0 + SAVE_PHASE, m.phase);
    std::strncpy(reinterpret_cast<char *>(h0 + SAVE_TITLE), m.title, SAVE_TITLE_LEN - 1);
    // The sum must be taken once all the fields are in place. Both halves carry it, and the
    // guest's load_slot refuses a save unless its own sum over the first half equals both copies.
    uint32_t sum = demo_save_sum(h0, SAVE_STATE_LEN);
    put32(h0 + SAVE_SUM, sum);
    std::memcpy(h1 + SAVE2_MAGIC, "VDS2", 4);
    put32(h1 + SAVE2_SUM, sum);
}

bool write_file(const std::string &name, const uint8_t *data, size_t size)
{
    FILE *f = std::fopen(name.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "demo_gen: cannot create '%s'\n", name.c_str());
        return false;
    }
    bool ok = std::fwrite(data, 1, size, f) == size;
    // Buffered bytes may reach the disk only on closing, so a failed close counts as a failed
    // write. The close stands first in the test so that it runs even after a short write.
    ok = (std::fclose(f) == 0) && ok;
    if (!ok)
        std::fprintf(stderr, "demo_gen: cannot write '%s'\n", name.c_str());
    return ok;
}

bool write_disk(const std::string &name, const mission *m, int count)
{
    // Slot i starts at i * DEMO_SAVE_SIZE, with nothing between the saves and no header before
    // them.
    std::vector<uint8_t> disk(size_t(count) * DEMO_SAVE_SIZE);
    for (int i = 0; i < count; i++)
        make_save(m[i], &disk[size_t(i) * DEMO_SAVE_SIZE]);
    return write_file(name, disk.data(), disk.size());
}

// The splash: a sky fading to the horizon, a low sun, two ranges of hills, a
// perspective grid on the ground and the demo's name.
/* clang-format off */
const uint8_t splash_palette[16][3] = {
    {0, 0, 0},       {16, 24, 72},    {40, 48, 120},   {88, 72, 160},
    {184, 96, 152},  {248, 160, 96},  {255, 232, 144}, {40, 24, 64},
    {72, 40, 88},    {16, 40, 40},    {24, 96, 88},    {64, 200, 168},
    {255, 255, 255}, {200, 200, 224}, {120, 120, 160}, {255, 120, 64},
};
/* clang-format on */

void plot(std::vector<uint8_t> &px, int x, int y, uint8_t c)
{
    if (x >= 0 && x < 320 && y >= 0 && y < 200)
        px[size_t(y) * 320 + size_t(x)] = c;
}

// Draws 5 by 7 glyphs, each dot a square of scale pixels, with a shadow one pixel right and down.
// The shadow on a pixel comes from the dot up and to its left, which is drawn earlier, so the
// letter's own colour wins. A character without a glyph is left blank but still takes its 6 *
// scale columns.
void text(std::vector<uint8_t> &px, int x, int y, int scale, const char *s, uint8_t c, uint8_t shadow)
{
    for (; *s; s++, x += 6 * scale) {
        int ch = *s - DEMO_FONT_FIRST;
        if (ch < 0 || ch >= DEMO_FONT_COUNT)
            continue;
        for (int r = 0; r < 7; r++)
            for (int k = 0; k < 5; k++)
                if (demo_font_rows[ch][r][k] == '#')
                    for (int a = 0; a < scale; a++)
                        for (int b = 0; b < scale; b++) {
                            plot(px, x + k * scale + b + 1, y + r * scale + a + 1, shadow);
                            plot(px, x + k * scale + b, y + r * scale + a, c);
                        }
    }
}

void centred(std::vector<uint8_t> &px, int y, int scale, const char *s, uint8_t c, uint8_t shadow)
{
    // The gap after the last letter is taken off the width. Ten letters at scale 4 make 240 - 4 =
    // 236 pixels and start at x = 42.
    int w = int(std::strlen(s)) * 6 * scale - scale;
    text(px, (320 - w) / 2, y, scale, s, c, shadow);
}

std::vector<uint8_t> make_splash()
{
    std::vector<uint8_t> px(64000, 0);
    const int horizon = 120;
    for (int y = 0; y < horizon; y++) {
        // sky bands 1..5 with a dither between neighbours
        double t = double(y) / horizon * 4.0;
        // The band runs from 0 to 3, so the highest index is 1 + 3 + 1 = 5. In the lower half of a
        // band every second pixel takes the next colour, in one pattern up to three quarters and a
        // checkerboard after. Row 50 gives t = 1.67: a mix of colours 2 and 3.
        int band = int(t);
        double frac = t - band;
        for (int x = 0; x < 320; x++) {
            bool next = frac > 0.5 && ((x + y) & 1) == (frac > 0.75 ? 1 : ((x ^ y) & 2) ? 1 : 0);
            plot(px, x, y, uint8_t(1 + band + (next ? 1 : 0)));
        }
    }
    // sun
    for (int y = 60; y < horizon; y++)
        for (int x = 110; x < 210; x++) {
            double dx = x - 160.0, dy = y - 108.0;
            double d = std::sqrt(dx * dx + dy * dy);
            // From row 96 down the disc is cut into stripes of three rows: 96 to 98 are drawn, 99
            // to 101 show the sky. The outer 6 pixels of the radius take the rim colour.
            if (d < 40.0 && (y < 96 || ((y / 3) & 1) == 0))
                plot(px, x, y, d < 34.0 ? 6 : 15);
        }
    // hills: far range then near range
    for (int x = 0; x < 320; x++) {
        double far = 100 - 14 * std::sin(x * 0.031) - 9 * std::sin(x * 0.083 + 1.0);
        double nearer = 112 - 10 * std::sin(x * 0.047 + 2.0) - 5 * std::sin(x * 0.13);
        // Each column is filled from the ridge down to the horizon, so the hills hide the lower
        // sun. A ridge height at or past the horizon leaves its column as it was.
        for (int y = int(far); y < horizon; y++)
            plot(px, x, y, 8);
        for (int y = int(nearer); y < horizon; y++)
            plot(px, x, y, 7);
    }
    // ground with a perspective grid
    for (int y = horizon; y < 200; y++)
        for (int x = 0; x < 320; x++)
            plot(px, x, y, 9);
    for (int i = 1; i < 12; i++) {
        // The squared step spreads the lines apart towards the viewer: i = 2 gives row 122 and i =
        // 10 row 186. The last, i = 11, gives row 200, which plot drops.
        int y = horizon + int(80.0 * i * i / 121.0);
        for (int x = 0; x < 320; x++)
            plot(px, x, y, 10);
    }
    for (int i = -16; i <= 16; i++)
        for (int y = horizon; y < 200; y++) {
            double f = double(y - horizon) / 80.0;
            // All the lines meet at x = 160 on the horizon and fan out with f. On the bottom row i
            // = 4 reaches x = 311, and from i = 5 on they have left the picture there, which plot
            // allows.
            int x = 160 + int(i * 24 * f * 1.6);
            plot(px, x, y, y > 170 ? 11 : 10);
        }
    centred(px, 18, 4, "DEMO GUEST", 12, 1);
    centred(px, 58, 1, "A SMALL 68000 PROGRAM OF OUR OWN", 13, 1);
    centred(px, 150, 2, "WALK - FLY - LISTEN", 11, 0);
    centred(px, 180, 1, "HELP: DISK MENU   C: CRAFT   P: PAUSE", 13, 0);
    return px;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: demo_gen OUTPUT-DIRECTORY\n");
        return 2;
    }
    std::string dir = argv[1];
    std::vector<uint8_t> splash = make_splash();
    std::vector<uint8_t> palette;
    for (const auto &c : splash_palette)
        palette.insert(palette.end(), c, c + 3);
    // The counts must match the lengths of the two tables, as write_disk sees only a pointer.
    bool ok = write_disk(dir + "/demo_mission_disk_1.bin", disk1, 5) &&
              write_disk(dir + "/demo_mission_disk_2.bin", disk2, 9) &&
              write_file(dir + "/demo_splash_pixels.bin", splash.data(), splash.size()) &&
              write_file(dir + "/demo_splash_palette.bin", palette.data(), palette.size());
    return ok ? 0 : 1;
}
