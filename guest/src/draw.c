/* Drawing into the four bitplanes: copper list and palettes, fills, spans, text, the control panel. */
#include "demo.h"
#include "chip_registers.h"
#include "font.h"
#include "save_format.h"
#include "colours.h"

static uint8_t font_bits[DEMO_FONT_COUNT][8];

/* The view colours of each scene: 0 black, 1..4 sky from the top down to the horizon,
   5..6 ground stripes, 7 far ground, 8 hills, 9 unused, 10..11 posts, 12..13 drone,
   14 stars, 15 white. */
/* clang-format off */
static const uint16_t scene_palettes[DEMO_SCENES][16] = {
    {0x000, 0x14A, 0x26B, 0x48C, 0x8BE, 0x363, 0x474, 0x697, 0x546, 0x888,
     0xDB6, 0xFE8, 0xE44, 0xFF0, 0xCCF, 0xFFF}, /* meadow by day */
    {0x000, 0x733, 0xA53, 0xD84, 0xFC8, 0xC94, 0xDA5, 0xEC9, 0x843, 0x888,
     0x654, 0xA98, 0x26C, 0x0FF, 0xFFE, 0xFFF}, /* dunes */
    {0x000, 0x102, 0x214, 0x426, 0x749, 0x133, 0x144, 0x256, 0x213, 0x888,
     0x8AA, 0xBFF, 0xF6A, 0xFF6, 0xDDF, 0xFFF}, /* dusk */
    {0x000, 0x36A, 0x58C, 0x8BD, 0xCEF, 0xBDE, 0xCEF, 0xDEF, 0x79A, 0x888,
     0x347, 0x569, 0xF62, 0xFF0, 0xFFF, 0xFFF}, /* ice */
};
/* clang-format on */

/* The intro's colours: black, blues to white for the stars, warm title colours. */
/* clang-format off */
static const uint16_t intro_palette[16] = {
    0x000, 0x112, 0x224, 0x336, 0x558, 0x77A, 0x99C, 0xBBE, 0xDDF, 0xFFF,
    0x420, 0x840, 0xC60, 0xFA4, 0xFD8, 0xFFF,
};
/* clang-format on */

/* Panel colours: 0 background, 1 bar text, 2 text, 3 bar, 4 disk line, 6 help, 7 message. */
/* clang-format off */
static const uint16_t panel_palette[16] = {
    0x112, 0xFFF, 0xCDE, 0x36A, 0xFC4, 0x8C8, 0x89A, 0x7EF,
    0x000, 0x444, 0x888, 0xCCC, 0xF44, 0x4F4, 0x44F, 0xFFF,
};
/* clang-format on */
static const uint8_t panel_fg[PANEL_LINES] = {1, 2, 2, 2, 4, 6, 6, 7};
static const uint8_t panel_bg[PANEL_LINES] = {3, 0, 0, 0, 0, 0, 0, 0};

uint16_t view_palette[16];
/* The render palette (Amiga colours) of the 3-D scenes: 8 the sky, 15 the ground seen
   from the air, 16 the ground on foot; the others the scenes' own colours. The sky and
   ground follow the colour scheme. */
uint16_t render_palette[32];
/* clang-format off */
static const uint16_t render_base[32] = {
    0x000, 0x222, 0x555, 0x964, 0x6A4, 0x3A5, 0xDDB, 0x99B, 0x000, 0x555, 0x8B5, 0xEE4,
    0xC53, 0x7AD, 0xA87, 0x000, 0x000, 0xFFF, 0xF80, 0x0F8, 0x80F, 0xFF0, 0x0FF, 0xF0F,
    0x844, 0x484, 0x448, 0x888, 0xCCC, 0x246, 0x642, 0x426,
};
/* clang-format on */
/* The predefined palette: game colour codes, 0-15 direct colours, 16-23 codes that
   refer to other entries of this palette (chains), 24-31 render palette entries. */
/* clang-format off */
static const uint16_t predefined_palette[32] = {
    DIRECT(0xFFF), DIRECT(0xFFD), DIRECT(0xDEF), DIRECT(0x987), DIRECT(0xEC4), DIRECT(0x5B5),
    DIRECT(0xBA8), DIRECT(0x88A), DIRECT(0x964), DIRECT(0x8A9), DIRECT(0xB97), DIRECT(0xF44),
    DIRECT(0x4DF), DIRECT(0xFA0), DIRECT(0x0C8), DIRECT(0xC0C),
    PREDEF(17), PREDEF(0), PREDEF(10), PREDEF(12), PREDEF(16), PREDEF(5), PREDEF(11), PREDEF(31),
    RENDER(10), RENDER(13), RENDER(7), RENDER(12), RENDER(14), RENDER(3), RENDER(6), RENDER(2),
};
/* clang-format on */

static char panel_text[PANEL_LINES][PANEL_COLS + 1];
static char panel_shown[PANEL_LINES][PANEL_COLS + 1];
static int copper_view_colours; /* index of the first view colour's data word */

static void copper_build(void)
{
    uint16_t *c = copper_list;
    int p, i;
    for (p = 0; p < 4; p++) {
        uint32_t a = (uint32_t)(bitplanes + p * PLANE_BYTES);
        *c++ = BPL1PTH + 4 * p;
        *c++ = (uint16_t)(a >> 16);
        *c++ = BPL1PTL + 4 * p;
        *c++ = (uint16_t)a;
    }
    *c++ = BPLCON0;
    *c++ = 0x4200; /* four planes, colour */
    *c++ = BPL1MOD;
    *c++ = 0; /* no modulo */
    *c++ = BPL2MOD;
    *c++ = 0;
    copper_view_colours = (int)(c - copper_list) + 1;
    for (i = 0; i < 16; i++) {
        *c++ = COLOR00 + 2 * i;
        *c++ = view_palette[i];
    }
    *c++ = ((0x2C + PANEL_ROW) << 8) | 0x07; /* wait for the panel's first line */
    *c++ = 0xFFFE;
    for (i = 0; i < 16; i++) {
        *c++ = COLOR00 + 2 * i;
        *c++ = panel_palette[i];
    }
    *c++ = 0xFFFF; /* end of list */
    *c++ = 0xFFFE;
}

static void use_view_colours(const uint16_t *colours)
{
    int i;
    for (i = 0; i < 16; i++) {
        view_palette[i] = colours[i];
        copper_list[copper_view_colours + 2 * i] = colours[i];
    }
    for (i = 0; i < 32; i++)
        render_palette[i] = render_base[i];
    render_palette[8] = colours[3];
    render_palette[15] = colours[7];
    render_palette[16] = colours[5];
}

/* The sky of the 3-D view, render palette entry 8, by the view: the scheme's day sky
   near the horizon, its upper sky when flying, black in space, the hall's walls inside. */
void set_sky_colour(int sky)
{
    render_palette[8] = sky == SKY_DAY      ? view_palette[3]
                        : sky == SKY_HIGH   ? view_palette[2]
                        : sky == SKY_INDOOR ? 0x665
                                            : 0x000;
}

void set_scene_palette(int scene)
{
    if (scene < 0 || scene >= DEMO_SCENES)
        scene = 0;
    use_view_colours(scene_palettes[scene]);
}

void set_intro_palette(void) { use_view_colours(intro_palette); }

void draw_init(void)
{
    int c, r, k;
    for (c = 0; c < DEMO_FONT_COUNT; c++)
        for (r = 0; r < 7; r++) {
            uint8_t b = 0;
            for (k = 0; k < 5; k++)
                if (demo_font_rows[c][r][k] == '#')
                    b |= (uint8_t)(0x80 >> k);
            font_bits[c][r] = b;
        }
    set_scene_palette(0);
    copper_build();
    palette_view_ptr = (uint32_t)view_palette;
    palette_render_ptr = (uint32_t)render_palette;
    palette_predefined_ptr = (uint32_t)predefined_palette;

    CHIP16(CUSTOM + DIWSTRT) = 0x2C81;
    CHIP16(CUSTOM + DIWSTOP) = 0xF4C1;
    CHIP16(CUSTOM + DDFSTRT) = 0x0038;
    CHIP16(CUSTOM + DDFSTOP) = 0x00D0;
    CHIP16(CUSTOM + BPLCON0) = 0x4200;
    CHIP16(CUSTOM + BPL1MOD) = 0;
    CHIP16(CUSTOM + BPL2MOD) = 0;
    CHIP32(CUSTOM + COP1LCH) = (uint32_t)copper_list;
    CHIP16(CUSTOM + COPJMP1) = 0;
    CHIP16(CUSTOM + DMACON) = 0x8380; /* copper and bitplane DMA on */

    for (r = 0; r < PANEL_LINES; r++) {
        for (k = 0; k < PANEL_COLS; k++) {
            panel_text[r][k] = ' ';
            panel_shown[r][k] = 0;
        }
        panel_text[r][PANEL_COLS] = 0;
        panel_shown[r][PANEL_COLS] = 0;
    }
}

void fill_rows(int y0, int y1, int colour)
{
    int p;
    if (y0 < 0)
        y0 = 0;
    if (y1 > SCREEN_H)
        y1 = SCREEN_H;
    if (y1 <= y0)
        return;
    for (p = 0; p < 4; p++) {
        uint32_t v = (colour >> p) & 1 ? 0xFFFFFFFFu : 0;
        uint32_t *d = (uint32_t *)(bitplanes + p * PLANE_BYTES + y0 * ROW_BYTES);
        int n = (y1 - y0) * (ROW_BYTES / 4);
        while (n >= 4) {
            d[0] = v;
            d[1] = v;
            d[2] = v;
            d[3] = v;
            d += 4;
            n -= 4;
        }
        while (n-- > 0)
            *d++ = v;
    }
}

static void put_mask(uint8_t *row, int colour, uint8_t mask)
{
    int p;
    for (p = 0; p < 4; p++, row += PLANE_BYTES) {
        if ((colour >> p) & 1)
            *row |= mask;
        else
            *row &= (uint8_t)~mask;
    }
}

void span(int y, int x0, int x1, int colour)
{
    int b0, b1, b;
    uint8_t *row;
    if (y < 0 || y >= SCREEN_H)
        return;
    if (x0 < 0)
        x0 = 0;
    if (x1 > SCREEN_W)
        x1 = SCREEN_W;
    if (x1 <= x0)
        return;
    row = bitplanes + y * ROW_BYTES;
    b0 = x0 >> 3;
    b1 = (x1 - 1) >> 3;
    if (b0 == b1) {
        put_mask(row + b0, colour, (uint8_t)((0xFF >> (x0 & 7)) & (0xFF << (7 - ((x1 - 1) & 7)))));
        return;
    }
    put_mask(row + b0, colour, (uint8_t)(0xFF >> (x0 & 7)));
    for (b = b0 + 1; b < b1; b++) {
        int p;
        for (p = 0; p < 4; p++)
            row[b + p * PLANE_BYTES] = (colour >> p) & 1 ? 0xFF : 0;
    }
    put_mask(row + b1, colour, (uint8_t)(0xFF << (7 - ((x1 - 1) & 7))));
}

void plot(int x, int y, int colour)
{
    if (x < 0 || x >= SCREEN_W || y < 0 || y >= SCREEN_H)
        return;
    put_mask(bitplanes + y * ROW_BYTES + (x >> 3), colour, (uint8_t)(0x80 >> (x & 7)));
}

void draw_text(int col, int y, const char *s, int fg, int bg)
{
    for (; *s && col < PANEL_COLS; s++, col++) {
        int ch = *s - DEMO_FONT_FIRST, p, r;
        const uint8_t *g;
        if (ch < 0 || ch >= DEMO_FONT_COUNT)
            ch = 0;
        g = font_bits[ch];
        for (p = 0; p < 4; p++) {
            uint8_t *d = bitplanes + p * PLANE_BYTES + y * ROW_BYTES + col;
            uint8_t f = (fg >> p) & 1 ? 0xFF : 0, b = (bg >> p) & 1 ? 0xFF : 0;
            for (r = 0; r < 8; r++, d += ROW_BYTES)
                *d = (uint8_t)((g[r] & f) | (~g[r] & b));
        }
    }
}

void draw_text_big(int x, int y, const char *s, int colour)
{
    for (; *s; s++, x += 12) {
        int ch = *s - DEMO_FONT_FIRST, r, k;
        if (ch < 0 || ch >= DEMO_FONT_COUNT)
            continue;
        for (r = 0; r < 7; r++) {
            uint8_t g = font_bits[ch][r];
            for (k = 0; k < 5; k++)
                if (g & (0x80 >> k)) {
                    span(y + 2 * r, x + 2 * k, x + 2 * k + 2, colour);
                    span(y + 2 * r + 1, x + 2 * k, x + 2 * k + 2, colour);
                }
        }
    }
}

void panel_put(int line, int col, const char *s)
{
    char *d = panel_text[line];
    while (*s && col < PANEL_COLS)
        d[col++] = *s++;
}

void panel_line(int line, const char *s)
{
    int col = 0;
    char *d = panel_text[line];
    while (*s && col < PANEL_COLS)
        d[col++] = *s++;
    while (col < PANEL_COLS)
        d[col++] = ' ';
}

void panel_clear(void)
{
    int i;
    for (i = 0; i < PANEL_LINES; i++)
        panel_line(i, "");
}

/* Redraws the characters that changed since the last call. */
void panel_flush(void)
{
    int line, col;
    char one[2];
    one[1] = 0;
    for (line = 0; line < PANEL_LINES; line++)
        for (col = 0; col < PANEL_COLS; col++)
            if (panel_text[line][col] != panel_shown[line][col]) {
                one[0] = panel_text[line][col];
                draw_text(col, PANEL_ROW + 8 * line, one, panel_fg[line], panel_bg[line]);
                panel_shown[line][col] = one[0];
            }
}

int horizon_row(void)
{
    int d = ((view_pitch - LEVEL_PITCH + 512) & 1023) - 512;
    return HORIZON_ROW - d;
}

char *fmt_str(char *p, const char *s)
{
    while (*s)
        *p++ = *s++;
    *p = 0;
    return p;
}

char *fmt_dec(char *p, int32_t v, int width, int sign)
{
    char digits[12];
    int n = 0;
    uint32_t u = v < 0 ? (uint32_t)-v : (uint32_t)v;
    if (sign)
        *p++ = v < 0 ? '-' : '+';
    do {
        digits[n++] = (char)('0' + u % 10);
        u /= 10;
    } while (u && n < 11);
    while (width > n) {
        *p++ = '0';
        width--;
    }
    while (n)
        *p++ = digits[--n];
    *p = 0;
    return p;
}

char *fmt_hex(char *p, uint32_t v, int digits)
{
    while (digits-- > 0) {
        int d = (int)((v >> (4 * digits)) & 15);
        *p++ = (char)(d < 10 ? '0' + d : 'A' + d - 10);
    }
    *p = 0;
    return p;
}
