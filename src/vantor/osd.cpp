// The information line and the three help pages shown as on-screen layers.
#include "osd.h"

#include "app.h"
#include "libsdl/print.h"
#include "libsdl/sdl.h"
#include "libtext/text.h"
#include "vantor2.h"

#include "config.h"
#include "shortcuts.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Draws the help pages, the information line and the recentre prompt into memory pictures and
// keeps which of them is up. The same help texts go two ways: text_page fills flat pages of fixed
// size, while help_panels_for_scale wraps them into headset panels whose row and column counts
// follow the text scale. init_help_pages has to run first for the splash panel to show its
// picture, which is sampled from help_osd[0]. help_view is shared by both sets: 0 is no page,
// otherwise a page number from 1. osd_info writes each message in both forms and starts its timer.
int help_view = 1;
// The millisecond clock value at which the information line goes away; 0 means no line is up.
int32_t osd_timer;
static uint32_t info_count;

uint32_t osd_info_count() { return info_count; }

// The flat line is laid out in fixed columns: a value starts at 25 and has at most 15 characters,
// so it ends exactly at column 39, the last of the 40.
enum {
    INFO_COLUMNS = 40,
    LABEL_END = 20, // last column of the right-aligned label
    COLON_COLUMN = 22,
    VALUE_COLUMN = 25,
    VALUE_MAX = 15,
    INFO_SHOWN_MS = 2500,
    HELP_ALPHA = 208,
    PROMPT_VBLANKS = 500, // 10 s of emulated time
};

// Owned here and replaced at each rebuild, so a pointer taken before help_panels_for_scale must
// not be kept across it.
uint8_t *prompt_osd;
// Above zero while the prompt shows; osd_prompt_vblank counts it down.
static int prompt_vblanks_left;

const char *const help_footer_text = "PAUSE or CTRL+H: next page - controller: A or X button";
const char *const recentre_prompt_text = "Look ahead and press B or Y to recentre";

// Each newline ends one line for wrap_line, which breaks it further on narrow panels. The
// eight-space indent stays as it is on the flat page and shrinks to two columns on a panel.
const char *const keyboard_help_text =
    "Emulation:\n"
    "        Press `PAUSE' to toggle this help screen on or off.\n"
    "        Press `CTRL' + `F' to toggle between full screen / window mode.\n"
    "        Press `CTRL' + `R' to toggle between original / OpenGL rendering.\n"
    "        Press `CTRL' + `S' to toggle between original / fast rendering.\n"
    "        Press `CTRL' + `B' to toggle between large / small Halvek.\n"
    "        Press `CTRL' + `V' to toggle video filter on / off.\n"
    "        Press `CTRL' + `A' to toggle audio filter on / off.\n"
    "        Press `CTRL' + `+' or `-' to change field-of-view (OpenGL).\n"
    "        Press `CTRL' + `I' to skip intro (approaching to Quarra).\n"
    "        Press `CTRL' + `1' or `2' to insert or `0' to remove mission disk.\n"
    "        Press `CTRL' + `O' to reset observer position.\n"
    "\n"
    "Answer to a Question:\n"
    "        Press `O' (not Zero) for OK and other key for NO.\n"
    "\n"
    "Walking / Driving / Flying:\n"
    "        Use cursor keys as joystick, to move player / craft.\n"
    "        Press `R' for running, 'W' for walking speed.\n"
    "        Press `B' to board, `L' to leave.\n"
    "        Press `1'...`0' to drive / fly (slow...fast), `+' or `-' to adjust.\n"
    "        Press `F1'...`F0' to drive / fly backwards (slow...fast).\n"
    "        Press `SPACE' to stop craft.\n"
    "        Press `ESCAPE' to activate escape sequence on crafts.\n"
    "        Press `T' for turbo on certain craft.\n"
    "        Press `END' as joystick's fire button.\n"
    "\n"
    "Elevator:\n"
    "        Press `1'...`9' to select floor, 'G' for ground, `B' for basement.\n"
    "\n"
    "Inside a transporter:\n"
    "        Press `1'...`0' to select destination.\n"
    "\n"
    "Items:\n"
    "        Press `SHFIT' + cursor left / right keys to choose item.\n"
    "        Press `SHFIT' + cursor up / down keys to pickup / drop item.\n"
    "        Press `NUMPAD Enter' to select certain items.\n"
    "        Press `NUMPAD +' / `NUMPAD -' to select entries.\n"
    "        Press `NUMPAD *' to read entry\n"
    "Saving / Loading / Pause:\n"
    "        Press `INSERT' to loading and saving options.\n"
    "        Press `ENTER' to pause game, other key to continue.\n";

const char *const controller_help_text =
    "Emulation using Controller:\n"
    "        Press `A' or 'X' button to toggle this help screen on or off.\n"
    "        Press 'B' or 'Y' button to reset observer position. (importaint!)\n"
    "        To have a virtual keyboard, point right hand below control pannel.\n"
    "        Point to a key on keyboard. The key will highlight.\n"
    "        Pull `Trigger' on right controller to enter the highlighted key.\n"
    "\n"
    "Walking / Driving / Flying using Controller:\n"
    "        Use thumb stick on right controller, to move player / craft.\n"
    "        Move thumb stick forth and back to walk, left and right to rotate.\n"
    "        Pull `Trigger' on right controller to change orientation.\n"
    "        Press `B' key to board, `L' key to leave (virtual keyboard).\n"
    "        Move thumb stick on left controller to drive/fly forward or backward.\n"
    "        Pull `Trigger' on left controller stop craft.\n"
    "        Press thumb stick on left controller for escape sequence and stop it.\n"
    "        Pull `Trigger' on right controller to fire.\n"
    "\n"
    "For all other game function, use the virtual or real keyboard!\n";

// The caller owns the page; null means no memory. The title is centred on 80 columns, so a name of
// 10 characters starts at column 35; the text begins at row 5, clear of the title in row 1.
static uint8_t *text_page(const char *text)
{
    uint8_t *page = text_alloc(IMAGE_WIDTH, IMAGE_HEIGHT, HELP_ALPHA);
    if (!page)
        return nullptr;
    double title_column = (80 - (double)strlen(vantor_name)) * 0.5;
    text_render(page, IMAGE_WIDTH, IMAGE_HEIGHT, vantor_name, HELP_ALPHA, 3, title_column, 1.0, 1);
    text_render(page, IMAGE_WIDTH, IMAGE_HEIGHT, text, HELP_ALPHA, 1, 2.0, 5.0, 0);
    return page;
}

// Returns 0, or -1 at the first allocation that fails. help_views goes up only after a page
// exists, so even then it counts just the finished ones; a full run ends at 4, the splash and
// three texts.
int init_help_pages()
{
    help_osd[0] = text_alloc(IMAGE_WIDTH, IMAGE_HEIGHT, 0);
    if (!help_osd[0])
        return -1;
    text_insert_image(help_osd[0], vantor_splash_palette, vantor_splash_pixels, 255);
    help_views = 1;
    const char *const texts[] = {keyboard_help_text, controller_help_text, host_keys_help_text()};
    for (const char *text : texts) {
        help_osd[help_views] = text_page(text);
        if (!help_osd[help_views])
            return -1;
        help_views++;
    }
    info_osd = text_alloc(INFO_WIDTH, INFO_HEIGHT, 0);
    return info_osd ? 0 : -1;
}

// The "Host keys" page: the host's own shortcuts as the dispatcher knows them,
// in the words and form of the game's own pages.
static char host_keys_text[2048];

// The text is rebuilt in one static buffer at each call, so the returned pointer is the same every
// time and its contents last until the next call.
const char *host_keys_help_text()
{
    size_t at = (size_t)snprintf(host_keys_text, sizeof host_keys_text, "Host keys:\n");
    for (const host_shortcut &k : host_shortcuts()) {
        // snprintf returns the length it wanted to write, so `at` can pass the end of the buffer
        // once the text is cut. This test then stops further writes before the size left, an
        // unsigned subtraction, could wrap round.
        if (!k.help || at >= sizeof host_keys_text)
            continue;
        at += (size_t)snprintf(host_keys_text + at, sizeof host_keys_text - at, "        Press `CTRL' + `%s' %s\n",
                               k.name, k.help);
    }
    return host_keys_text;
}

// ---- the headset's pages ----

uint8_t *help_panel[HELP_PANELS_MAX];
int help_panel_width[HELP_PANELS_MAX];
int help_panel_height[HELP_PANELS_MAX];
int help_panels;
// For each of the three help texts, the page number, counted from 1, of its first panel.
int help_panel_first[3];
int prompt_panel_width, prompt_panel_height;
// The text scale the present panels were made for; -1 matches no scale in use, so the next request
// builds them.
static double panels_scale = -1.0;

namespace {

const uint8_t BACKING[3] = {0, 40, 100}; // the pages' blue, dark enough for white and orange text
const int TEXT_WHITE = 1, TEXT_ORANGE = 3;

// A row of a page: its text, its colour and its first column.
struct panel_row {
    std::string text;
    int colour;
    int column;
};

struct panel_grid {
    int columns, rows;
};

// The columns and rows of text that stay inside the box at this text scale.
panel_grid grid_for(double text_scale)
{
    panel_grid g;
    // A character cell is half as wide as it is high. Both counts shrink with the scale: a scale
    // that allows 60 columns allows 30 when doubled. The conversion to int rounds down, so a cell
    // that would fit only in part is left out.
    double column_tan = text_scale * PANEL_ROW_TAN / 2.0, row_tan = text_scale * PANEL_ROW_TAN;
    g.columns = (int)(2.0 * PANEL_HALF_WIDTH_TAN / column_tan);
    g.rows = (int)(2.0 * PANEL_HALF_HEIGHT_TAN / row_tan);
    if (g.columns > PANEL_COLUMNS)
        g.columns = PANEL_COLUMNS;
    if (g.rows > PANEL_MAX_ROWS)
        g.rows = PANEL_MAX_ROWS;
    // Very large text keeps at least 8 columns and 3 rows, even if the page then outgrows the box.
    // Eight columns still hold the shortest footer, "next: A", and wrap_line relies on having a
    // few columns to work with.
    if (g.columns < 8)
        g.columns = 8;
    if (g.rows < 3)
        g.rows = 3;
    return g;
}

// One line of the text in rows of at most `columns`: the game's eight-column
// indent drawn as two, long lines broken at spaces, their further rows indented
// two more. No word is cut unless it is longer than a whole row.
void wrap_line(const std::string &line, int columns, int colour, std::vector<panel_row> *out)
{
    size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos) {
        // A blank line still gives one empty row: it keeps the gap between sections, and
        // text_panels knows a blank line by it.
        out->push_back({"", colour, 0});
        return;
    }
    int indent = first > 0 ? 2 : 0;
    std::string rest = line.substr(first);
    int column = indent;
    while (!rest.empty()) {
        int room = columns - column;
        // A row with fewer than four columns left starts at the margin instead, so each turn takes
        // at least one character and the loop ends. At the 8 columns grid_for guarantees, the
        // deepest indent of 4 still leaves 4.
        if (room < 4) {
            column = 0;
            room = columns;
        }
        size_t take = rest.size();
        if ((int)take > room) {
            // The search includes the position just past the row, so a word that ends exactly at
            // the edge stays: with room 9, "press the button" breaks after "press the". Without a
            // space to break at, the row is cut at its full width.
            size_t space = rest.rfind(' ', (size_t)room);
            take = space != std::string::npos && space > 0 ? space : (size_t)room;
        }
        out->push_back({rest.substr(0, take), colour, column});
        rest = rest.substr(take);
        // The spaces at the break are dropped, so the next row starts with a letter; if only
        // spaces remain, the line is finished.
        size_t next = rest.find_first_not_of(' ');
        rest = next == std::string::npos ? "" : rest.substr(next);
        column = indent + 2;
    }
}

// The line under a page: the longest form that fits.
std::string footer_for(int columns)
{
    // The forms are ordered from longest to shortest and the first that fits wins: 40 columns are
    // too few for the first at 54 characters, so the second at 32 is taken.
    for (const char *f : {help_footer_text, "next page: PAUSE, CTRL+H, A or X", "next: PAUSE or A", "next: A"})
        if ((int)strlen(f) <= columns)
            return f;
    return "A";
}

// Returns an opaque panel of 8 pixels per column in the backing colour, which the caller owns, or
// null. Only the three colour bytes are overwritten, so the alpha stays as allocated.
uint8_t *new_panel(int columns, int rows, int *width, int *height)
{
    *width = columns * 8;
    *height = rows * PANEL_TEXT_ROW;
    uint8_t *panel = text_alloc(*width, *height, 255);
    if (!panel)
        return nullptr;
    for (size_t i = 0; i < (size_t)*width * *height; i++)
        memcpy(panel + 4 * i, BACKING, 3);
    return panel;
}

// Row i of the list lands in panel row first_row + i; empty rows are not drawn but still take
// their place. The colour exchange at the end runs over the whole panel, not just the rows drawn
// here.
void draw_rows(uint8_t *panel, int width, int height, const std::vector<panel_row> &rows, int first_row)
{
    for (size_t i = 0; i < rows.size(); i++) {
        if (rows[i].text.empty())
            continue;
        text_render(panel, width, height, rows[i].text.c_str(), 255, rows[i].colour, rows[i].column,
                    (double)(first_row + (int)i), 1);
    }
    // text_render paints its cells in the old blue: the pages' own backing instead.
    for (size_t i = 0; i < (size_t)width * height; i++) {
        uint8_t *p = panel + 4 * i;
        if (p[0] == 0 && p[1] == 85 && p[2] == 170)
            memcpy(p, BACKING, 3);
    }
}

// Wraps first, then replaces the columns wrap_line chose, so its indents do not show. A text of 32
// characters in 40 columns starts at column 4.
std::vector<panel_row> centred(const std::string &text, int columns, int colour)
{
    std::vector<panel_row> rows;
    wrap_line(text, columns, colour, &rows);
    for (panel_row &r : rows)
        r.column = (columns - (int)r.text.size()) / 2;
    return rows;
}

// Takes over the panel in every case: it is stored, or freed when the table is full. A full table
// returns 0 so that the build carries on with the pages it has; only a null panel, a failed
// allocation, is -1.
int add_panel(uint8_t *panel, int width, int height)
{
    if (!panel)
        return -1;
    if (help_panels >= HELP_PANELS_MAX) {
        free(panel);
        return 0; // more pages than this are never made (text scales below 0.1)
    }
    help_panel[help_panels] = panel;
    help_panel_width[help_panels] = width;
    help_panel_height[help_panels] = height;
    help_panels++;
    return 0;
}

// The pages of one help text: the title on the first, the footer on each; a line
// of the text is never split across two pages.
int text_panels(const char *text, panel_grid g)
{
    // First the whole text is wrapped, one list of rows per line, so that the page loop below can
    // ask how high a line is before placing it.
    std::vector<std::vector<panel_row>> lines;
    std::string all = text;
    size_t at = 0;
    while (at < all.size()) {
        size_t end = all.find('\n', at);
        if (end == std::string::npos)
            end = all.size();
        std::vector<panel_row> rows;
        wrap_line(all.substr(at, end - at), g.columns, TEXT_WHITE, &rows);
        lines.push_back(rows);
        // Stepping past the newline ends the loop when the text closes with one, so no empty line
        // is added at the end.
        at = end + 1;
    }
    std::vector<panel_row> footer = centred(footer_for(g.columns), g.columns, TEXT_ORANGE);
    std::vector<panel_row> title = centred(vantor_name, g.columns, TEXT_ORANGE);
    size_t line = 0;
    bool first_page = true;
    while (line < lines.size()) {
        std::vector<panel_row> rows;
        if (first_page) {
            rows = title;
            rows.push_back({"", TEXT_WHITE, 0});
        }
        // With 20 rows and a one-row footer, 18 rows are left for text: row 18 stays blank and the
        // footer goes in row 19.
        int room = g.rows - (int)footer.size() - 1; // a blank row above the footer
        // Blank lines do not begin a page.
        while (line < lines.size() && !first_page && lines[line].size() == 1 && lines[line][0].text.empty() &&
               (int)rows.size() == 0)
            line++;
        size_t taken = 0;
        // A line goes onto the page whole or waits for the next: with 17 of 18 rows filled, a line
        // of two rows waits. The first line of a page is taken whatever its height, otherwise a
        // line higher than a page would keep this loop from ever advancing.
        while (line < lines.size() && ((int)(rows.size() + lines[line].size()) <= room || taken == 0)) {
            const std::vector<panel_row> &l = lines[line];
            for (size_t i = 0; i < l.size() && (int)rows.size() < room; i++)
                rows.push_back(l[i]); // a line longer than a whole page is cut: never at the scales offered
            line++;
            taken++;
        }
        first_page = false;
        // The panel is only as high as its rows need, so a short last page gives a lower panel
        // with the footer close under the text.
        int used = (int)rows.size() + 1 + (int)footer.size();
        int width, height;
        uint8_t *panel = new_panel(g.columns, used, &width, &height);
        // Pages already added stay in the table, where free_panels releases them at the next
        // rebuild or at exit.
        if (!panel)
            return -1;
        draw_rows(panel, width, height, rows, 0);
        draw_rows(panel, width, height, footer, used - (int)footer.size());
        if (add_panel(panel, width, height) < 0)
            return -1;
        if (line >= lines.size())
            break;
    }
    return 0;
}

// The splash picture, shrunk to the width the box leaves, with the footer under it.
int splash_panel(panel_grid g)
{
    std::vector<panel_row> footer = centred(footer_for(g.columns), g.columns, TEXT_ORANGE);
    int columns = g.columns;
    int picture_rows = g.rows - (int)footer.size();
    // Fitted to the width first: 60 columns give 480 pixels. If the height then exceeds the rows
    // above the footer, the height decides and the width follows from it; the last test keeps the
    // picture from being enlarged beyond its own size.
    int w = columns * 8, h = w * IMAGE_HEIGHT / IMAGE_WIDTH;
    if (h > picture_rows * PANEL_TEXT_ROW) {
        h = picture_rows * PANEL_TEXT_ROW;
        w = h * IMAGE_WIDTH / IMAGE_HEIGHT;
    }
    if (w > IMAGE_WIDTH) {
        w = IMAGE_WIDTH;
        h = IMAGE_HEIGHT;
    }
    // Rounded up to whole text rows, so the footer starts below the picture even when the picture
    // ends partway through a row.
    int rows_needed = (h + PANEL_TEXT_ROW - 1) / PANEL_TEXT_ROW + (int)footer.size();
    int width, height;
    uint8_t *panel = new_panel(columns, rows_needed, &width, &height);
    if (!panel)
        return -1;
    // The splash stands on opaque black instead of the pages' backing, which new_panel has already
    // painted.
    memset(panel, 0, (size_t)width * height * 4);
    for (size_t i = 0; i < (size_t)width * height; i++)
        panel[4 * i + 3] = 255;
    int left = (width - w) / 2;
    // Without the flat splash page the panel is still made, with the picture area left black, so
    // the page numbers stay the same.
    if (help_osd[0])
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                // Each target pixel takes the nearest source pixel, rounded down; as y is below h
                // and x below w, the source position stays inside the picture.
                const uint8_t *src = help_osd[0] + 4 * ((size_t)(y * IMAGE_HEIGHT / h) * IMAGE_WIDTH +
                                                        (size_t)(x * IMAGE_WIDTH / w));
                memcpy(panel + 4 * ((size_t)y * width + left + x), src, 4);
            }
    std::vector<panel_row> rows = footer;
    // The footer's cells in the pages' backing.
    int footer_row = rows_needed - (int)footer.size();
    for (int y = footer_row * PANEL_TEXT_ROW; y < height; y++)
        for (int x = 0; x < width; x++)
            memcpy(panel + 4 * ((size_t)y * width + x), BACKING, 3);
    draw_rows(panel, width, height, rows, footer_row);
    return add_panel(panel, width, height);
}

// Goes through every slot, not just the counted ones, and clears each, so calling it twice does no
// harm.
void free_panels()
{
    for (int i = 0; i < HELP_PANELS_MAX; i++) {
        free(help_panel[i]);
        help_panel[i] = nullptr;
        help_panel_width[i] = help_panel_height[i] = 0;
    }
    help_panels = 0;
}

} // namespace

// A text scale of zero or below builds the panels at 1.0, although help_page_count then counts the
// flat pages.
int init_help_panels() { return help_panels_for_scale(config_text_scale > 0.0 ? config_text_scale : 1.0); }

// Does nothing while the scale is unchanged; otherwise every panel and the prompt are freed and
// made anew, so pointers and page numbers from before no longer hold. Returns 0, or -1 when an
// allocation failed.
int help_panels_for_scale(double text_scale)
{
    if (text_scale == panels_scale && help_panels > 0)
        return 0;
    free_panels();
    panels_scale = text_scale;
    panel_grid g = grid_for(text_scale);
    int rc = splash_panel(g);
    const char *const texts[] = {keyboard_help_text, controller_help_text, host_keys_help_text()};
    for (int i = 0; i < 3; i++) {
        // Has to be noted before the text adds its pages. The splash is page 1, so the first text
        // starts at page 2, where toggle_help opens.
        help_panel_first[i] = help_panels + 1;
        if (rc == 0)
            rc = text_panels(texts[i], g);
    }
    // The prompt in as many rows as it needs at this size.
    free(prompt_osd);
    std::vector<panel_row> prompt =
        centred(recentre_prompt_text, g.columns < INFO_COLUMNS ? g.columns : INFO_COLUMNS, TEXT_WHITE);
    // The picture is as wide as the longest row, and the rows are centred again within that. At 30
    // columns the prompt breaks into 30 and 8 characters: the picture is 240 pixels wide and
    // "recentre" starts at column 11.
    int columns = 0;
    for (const panel_row &r : prompt)
        columns = std::max(columns, (int)r.text.size());
    for (panel_row &r : prompt)
        r.column = (columns - (int)r.text.size()) / 2;
    prompt_panel_width = columns * 8;
    prompt_panel_height = (int)prompt.size() * PANEL_TEXT_ROW;
    // Allocated for the largest prompt, but the picture is packed at its start with lines of
    // prompt_panel_width pixels, so it has to be read with that width and not INFO_WIDTH.
    prompt_osd = text_alloc(INFO_WIDTH, PROMPT_MAX_ROWS * PANEL_TEXT_ROW, 255);
    if (prompt_osd) {
        memset(prompt_osd, 0, (size_t)INFO_WIDTH * PROMPT_MAX_ROWS * PANEL_TEXT_ROW * 4);
        for (size_t i = 0; i < (size_t)prompt_panel_width * prompt_panel_height; i++)
            prompt_osd[4 * i + 3] = 255;
        for (size_t i = 0; i < prompt.size() && (int)i < PROMPT_MAX_ROWS; i++)
            text_render(prompt_osd, prompt_panel_width, prompt_panel_height, prompt[i].text.c_str(), 0, TEXT_WHITE,
                        prompt[i].column, (double)i, 1);
    }
    // Smaller text makes fewer pages: if page 9 was open and only 6 remain, the help closes.
    if (help_view > help_panels)
        help_view = 0;
    if (rc < 0 || !prompt_osd)
        return -1;
    return 0;
}

int help_page_count() { return config_text_scale > 0.0 && help_panels > 0 ? help_panels : help_views; }

// Puts back the start state, so a later init_help_panels builds everything again. The flat pages
// and info_osd are left alone.
void exit_help_panels()
{
    free_panels();
    free(info_panel);
    info_panel = nullptr;
    info_panel_width = info_panel_height = 0;
    panels_scale = -1.0;
    free(prompt_osd);
    prompt_osd = nullptr;
    prompt_vblanks_left = 0;
}

void osd_prompt_start() { prompt_vblanks_left = PROMPT_VBLANKS; }
void osd_prompt_recentred() { prompt_vblanks_left = 0; }
// Called once per emulated vertical blank, so the prompt's time stands still whenever the
// emulation does; it stops at 0.
void osd_prompt_vblank()
{
    if (prompt_vblanks_left > 0)
        prompt_vblanks_left--;
}
int osd_prompt_shown() { return prompt_vblanks_left > 0; }

// The headset's information line: "label:  value" without the flat strip's
// blank columns, on two rows when one is wider than the page box allows; the red
// a little lighter than the flat strip's, which reaches only 4.3:1 on black.
uint8_t *info_panel;
int info_panel_width, info_panel_height;

static void info_panel_text(const char *label, const char *value)
{
    // Allocated once for the largest message and kept. If that fails, only the headset's form is
    // missing; osd_info still draws the flat line.
    if (!info_panel)
        info_panel = (uint8_t *)calloc((size_t)INFO_WIDTH * INFO_PANEL_ROWS * PANEL_TEXT_ROW, 4);
    if (!info_panel)
        return;
    std::string rows[2];
    if (*label)
        rows[0] = std::string(label) + ":  " + value;
    else
        rows[0] = value;
    int n = 1;
    int columns = grid_for(config_text_scale > 0.0 ? config_text_scale : 1.0).columns;
    // "Field of view:  90" needs 18 columns; where only 16 fit, it becomes "Field of view:" with "
    // 90" on the row below.
    if (*label && (int)rows[0].size() > columns) {
        rows[0] = std::string(label) + ":";
        rows[1] = std::string("  ") + value;
        n = 2;
    }
    int width = 0;
    for (int i = 0; i < n; i++)
        width = std::max(width, (int)rows[i].size() * 8);
    // An empty message still gets a picture one character wide, so the width is never zero.
    info_panel_width = width > 0 ? width : 8;
    info_panel_height = n * PANEL_TEXT_ROW;
    memset(info_panel, 0, (size_t)info_panel_width * info_panel_height * 4);
    for (int i = 0; i < n; i++)
        text_render(info_panel, info_panel_width, info_panel_height, rows[i].c_str(), 0, 4, 0.0, (double)i, 1);
    for (size_t i = 0; i < (size_t)info_panel_width * info_panel_height; i++) {
        uint8_t *p = info_panel + 4 * i;
        // The text is drawn over a background of alpha 0, so alpha 255 picks out the letters and
        // the background stays transparent.
        if (p[3] == 255) {
            p[0] = INFO_RED[0];
            p[1] = INFO_RED[1];
            p[2] = INFO_RED[2];
        }
    }
}

// Shows a message for 2.5 seconds in place of the last one. The label "Speed" fills columns 16 to
// 20, ahead of the colon at 22. A value longer than 15 characters is reported and dropped before
// anything changes: the old message, its timer and the count stay.
void osd_info(const char *label, const char *value)
{
    char line[INFO_COLUMNS + 1];
    memset(line, ' ', INFO_COLUMNS);
    line[INFO_COLUMNS] = '\0';
    size_t label_length = strlen(label);
    if (label_length > LABEL_END + 1)
        label_length = LABEL_END + 1; // no caller's label is this long: keep its end
    if (label_length) {
        memcpy(line + LABEL_END + 1 - label_length, label + strlen(label) - label_length, label_length);
        line[COLON_COLUMN] = ':';
    }
    size_t value_length = strlen(value);
    if (value_length > VALUE_MAX) {
        print_error("string too long\n");
        return;
    }
    memcpy(line + VALUE_COLUMN, value, value_length);
    if (info_osd)
        text_render(info_osd, INFO_WIDTH, INFO_HEIGHT, line, 0, 4, 0.0, 0.0, 1);
    info_panel_text(label, value);
    osd_timer = (int32_t)(ticks_sdl() + INFO_SHOWN_MS);
    info_count++;
}

void osd_info_drawn(uint32_t now)
{
    // The signed difference stays right when the millisecond clock wraps: a deadline of 100 seen
    // at 0xFFFFFFF0 is still 116 ms away. The line goes only once the deadline has passed.
    if (osd_timer != 0 && (int32_t)((uint32_t)osd_timer - now) < 0)
        osd_timer = 0;
}

void toggle_help()
{
    // From closed, the help opens at page 2, past the splash that is up at the start. With four
    // pages the order is 2, 3, 4, closed. Testing for at least the count also closes a page number
    // beyond it.
    if (help_view == 0)
        help_view = 2;
    else if (help_view >= help_page_count())
        help_view = 0;
    else
        help_view++;
}
