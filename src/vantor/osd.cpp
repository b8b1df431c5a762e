// The information line and the three help pages shown as on-screen layers.
#include "osd.h"

#include "app.h"
#include "libsdl/print.h"
#include "libsdl/sdl.h"
#include "libtext/text.h"
#include "vantor2.h"

#include <cstdlib>
#include <cstring>

// Builds the help pages, the headset's panels and two text strips as pixel buffers, and keeps the
// small state that says which of them is on. The same two help texts feed both sets: help_osd for
// the window and the opaque help_panel for the headset. init_help_pages has to run before
// init_help_panels, because the splash panel copies its picture from help_osd[0]. The information
// line ends by clock time, through osd_timer, while the recentring prompt is counted down in
// emulated vertical blanks.
int help_view = 1;
int32_t osd_timer;
// Goes up only when a message is really taken; a value that is too long leaves it alone. It wraps
// at 2^32, so compare counts for equality, not for order.
static uint32_t info_count;

uint32_t osd_info_count() { return info_count; }

enum {
    INFO_COLUMNS = 40,
    LABEL_END = 20, // last column of the right-aligned label
    COLON_COLUMN = 22,
    VALUE_COLUMN = 25,
    // The value columns end exactly at the line's end: 25 + 15 = 40 = INFO_COLUMNS.
    VALUE_MAX = 15,
    INFO_SHOWN_MS = 2500,
    HELP_ALPHA = 208,
    PROMPT_VBLANKS = 500, // 10 s of emulated time
};

// Owned here and freed by exit_help_panels. Entry 0 is the splash, 1 the keyboard help, 2 the
// controller help, so help_view n belongs to entry n - 1.
uint8_t *help_panel[HELP_PAGES];
int help_panel_height[HELP_PAGES];
uint8_t *prompt_osd;
// 0 means hidden. The count stops there and does not go negative.
static int prompt_vblanks_left;

const char *const help_footer_text = "PAUSE or CTRL+H: next page - controller: A or X button";
const char *const recentre_prompt_text = "Look ahead and press B or Y to recentre";

// End each line with a newline: text_lines counts newlines to size the headset's panel, so a last
// line without one would get no row.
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
    "        Press `CTRL' + `F5' / `F9' to save / load state, `F6' / `F7' slot.\n"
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
    "        Press `X' button to board, `Y' button to leave.\n"
    "        Move thumb stick on left controller to drive/fly forward or backward.\n"
    "        Pull `Trigger' on left controller stop craft.\n"
    "        Press thumb stick on left controller for escape sequence and stop it.\n"
    "        Pull `Trigger' on right controller to fire.\n"
    "\n"
    "For all other game function, use the virtual or real keyboard!\n";

// The caller owns the returned buffer; nullptr when it cannot be had.
static uint8_t *text_page(const char *text)
{
    uint8_t *page = text_alloc(IMAGE_WIDTH, IMAGE_HEIGHT, HELP_ALPHA);
    if (!page)
        return nullptr;
    // Half of the unused columns goes in front, so an odd remainder gives a half column: a name of
    // 7 characters starts at 36.5.
    double title_column = (80 - (double)strlen(vantor_name)) * 0.5;
    text_render(page, IMAGE_WIDTH, IMAGE_HEIGHT, vantor_name, HELP_ALPHA, 3, title_column, 1.0, 1);
    text_render(page, IMAGE_WIDTH, IMAGE_HEIGHT, text, HELP_ALPHA, 1, 2.0, 5.0, 0);
    return page;
}

// Stops at the first buffer that cannot be had and leaves the finished pages in place.
int init_help_pages()
{
    help_osd[0] = text_alloc(IMAGE_WIDTH, IMAGE_HEIGHT, 0);
    if (!help_osd[0])
        return -1;
    text_insert_image(help_osd[0], vantor_splash_palette, vantor_splash_pixels, 255);
    // Serves as page count and as the next free index: the loop fills help_osd[1] and help_osd[2]
    // and ends with 3.
    help_views = 1;
    const char *const texts[] = {keyboard_help_text, controller_help_text};
    for (const char *text : texts) {
        help_osd[help_views] = text_page(text);
        if (!help_osd[help_views])
            return -1;
        // Raised after the check, so a failed page is not counted.
        help_views++;
    }
    info_osd = text_alloc(INFO_WIDTH, INFO_HEIGHT, 0);
    return info_osd ? 0 : -1;
}

// The headset's pages: opaque, every text line in double height (16 texels a
// row, as tall as the original's lines were on its own screen), the way on
// named at the bottom.
static void panel_footer(uint8_t *panel, int height, double line)
{
    // The footer has 54 characters, so it starts at column (80 - 54) / 2 = 13.
    double column = ((double)PANEL_COLUMNS - (double)strlen(help_footer_text)) * 0.5;
    text_render(panel, PANEL_WIDTH, height, help_footer_text, 255, 3, column, line, 1);
}

static int text_lines(const char *text)
{
    int lines = 0;
    for (const char *c = text; *c; c++)
        lines += *c == '\n';
    return lines;
}

// The extra row in the height is split into half-row margins above the title and below the footer.
// The keyboard text has 43 lines: 2 + 43 + 1 + 1 = 47 rows and 47 * 16 + 16 = 768 texels, which is
// just PANEL_MAX_HEIGHT. One more line would pass that limit.
static uint8_t *text_panel(const char *text, int *height)
{
    // Title, a blank row, the text, a blank row, the footer.
    int rows = 2 + text_lines(text) + 1 + 1;
    *height = PANEL_TEXT_ROW * rows + PANEL_TEXT_ROW;
    uint8_t *panel = text_alloc(PANEL_WIDTH, *height, 255);
    if (!panel)
        return nullptr;
    double title_column = ((double)PANEL_COLUMNS - (double)strlen(vantor_name)) * 0.5;
    text_render(panel, PANEL_WIDTH, *height, vantor_name, 255, 3, title_column, 0.5, 1);
    text_render(panel, PANEL_WIDTH, *height, text, 255, 1, 2.0, 2.0, 1);
    // For 47 rows the footer starts at row 46.5 of 48 and ends half a row above the edge.
    panel_footer(panel, *height, rows - 0.5);
    return panel;
}

// The picture is copied in one block, which needs IMAGE_WIDTH to equal PANEL_WIDTH or the rows
// would shift. The two rows added below hold the footer with half a row above and below it.
// Without a splash picture the panel carries just the footer.
static uint8_t *splash_panel(int *height)
{
    *height = IMAGE_HEIGHT + 2 * PANEL_TEXT_ROW;
    uint8_t *panel = text_alloc(PANEL_WIDTH, *height, 255);
    if (!panel)
        return nullptr;
    if (help_osd[0])
        memcpy(panel, help_osd[0], (size_t)IMAGE_WIDTH * IMAGE_HEIGHT * 4);
    panel_footer(panel, *height, (double)IMAGE_HEIGHT / (double)PANEL_TEXT_ROW + 0.5);
    return panel;
}

// Call exit_help_panels before building again: the panel pointers are overwritten here, while an
// existing prompt_osd is kept.
int init_help_panels()
{
    const char *const texts[] = {keyboard_help_text, controller_help_text};
    help_panel[0] = splash_panel(&help_panel_height[0]);
    // The condition tests the page before the one being built, so the first failure ends the loop.
    for (int i = 0; i < 2 && help_panel[i]; i++)
        help_panel[i + 1] = text_panel(texts[i], &help_panel_height[i + 1]);
    if (!prompt_osd)
        prompt_osd = text_alloc(INFO_WIDTH, INFO_HEIGHT, 0);
    if (prompt_osd) {
        // The prompt has 39 characters, so it starts at column 0.5; a text over 40 would start
        // left of the strip.
        double column = ((double)INFO_COLUMNS - (double)strlen(recentre_prompt_text)) * 0.5;
        text_render(prompt_osd, INFO_WIDTH, INFO_HEIGHT, recentre_prompt_text, 0, 1, column, 0.0, 1);
    }
    // Checked last, so the prompt is built even when a panel failed.
    for (uint8_t *panel : help_panel)
        if (!panel)
            return -1;
    return prompt_osd ? 0 : -1;
}

// Can be called twice or after a failed init: free accepts nullptr and each pointer is cleared
// once freed.
void exit_help_panels()
{
    for (int i = 0; i < HELP_PAGES; i++) {
        free(help_panel[i]);
        help_panel[i] = nullptr;
        help_panel_height[i] = 0;
    }
    free(prompt_osd);
    prompt_osd = nullptr;
    // Otherwise osd_prompt_shown could still report a prompt whose buffer is gone.
    prompt_vblanks_left = 0;
}

// A new start gives the full time again, even while the prompt is showing.
void osd_prompt_start() { prompt_vblanks_left = PROMPT_VBLANKS; }
void osd_prompt_recentred() { prompt_vblanks_left = 0; }
void osd_prompt_vblank()
{
    if (prompt_vblanks_left > 0)
        prompt_vblanks_left--;
}
int osd_prompt_shown() { return prompt_vblanks_left > 0; }

// Lays label, colon and value out in fixed columns. The label "Slot" goes to columns 17 to 20, the
// colon to 22 and the value from 25 on. An empty label leaves out the colon too.
void osd_info(const char *label, const char *value)
{
    char line[INFO_COLUMNS + 1];
    // Unused columns are spaces, so each message covers the same 40 columns.
    memset(line, ' ', INFO_COLUMNS);
    line[INFO_COLUMNS] = '\0';
    size_t label_length = strlen(label);
    if (label_length > LABEL_END + 1)
        label_length = LABEL_END + 1; // no caller's label is this long: keep its end
    if (label_length) {
        // Copies the label's tail: of 24 characters the last 21 go to columns 0 to 20.
        memcpy(line + LABEL_END + 1 - label_length, label + strlen(label) - label_length, label_length);
        line[COLON_COLUMN] = ':';
    }
    size_t value_length = strlen(value);
    // Returning here leaves the message before it, its time and the count untouched.
    if (value_length > VALUE_MAX) {
        print_error("string too long\n");
        return;
    }
    memcpy(line + VALUE_COLUMN, value, value_length);
    if (info_osd)
        text_render(info_osd, INFO_WIDTH, INFO_HEIGHT, line, 0, 4, 0.0, 0.0, 1);
    osd_timer = (int32_t)(ticks_sdl() + INFO_SHOWN_MS);
    info_count++;
}

// The signed difference stays right when the tick counter wraps: with the timer at 100 and now at
// 0xFFFFFFF0 it is 116, so the line stays. At exactly the end time it is 0 and the line still
// stays.
void osd_info_drawn(uint32_t now)
{
    if (osd_timer != 0 && (int32_t)((uint32_t)osd_timer - now) < 0)
        osd_timer = 0;
}

// With three pages the order is 1, 2, 3, 0, 2, 3, 0: the splash does not come back once it was
// left.
void toggle_help()
{
    if (help_view == 0)
        help_view = 2;
    else if (help_view == help_views)
        help_view = 0;
    else
        help_view++;
}
