// The settings menu in the headset: its rows (options of the option list), the
// cursor, keys and controllers, the picture and the changes it makes.
#include "settings_menu.h"

#include "config.h"
#include "msaa_auto.h"
#include "osd.h"
#include "toggles.h"
#include "vr_controls.h"
#include "libframerate/frame_stats.h"
#include "libopengl/opengl_render.h"
#include "libovr/ovr.h"
#include "libsdl/print.h"
#include "libtext/text.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const double PI = 3.141592653589793;

// One row: an option of the option list by its long name (without dashes) with
// the numbers offered for it (null: the option's own words), or a command.
struct menu_row {
    const char *label;
    const char *option;
    const double *steps = nullptr;
    int step_count = 0;
    const char *unit = "";
    void (*run)() = nullptr;
    bool preset = false;        // shown as the preset its values match
    const char *zero = nullptr; // how 0 is shown, where it means something else than a size
};

const double SNAP_ANGLES[] = {15, 22.5, 30, 45, 60, 90};
const double TURN_SPEEDS[] = {30, 45, 60, 90, 120, 180, 240};
const double VIGNETTES[] = {0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1};
const double WORLD_SCALES[] = {0.5, 0.75, 1, 1.25, 1.5, 2, 3, 5, 10};
// 0: the pages and lines as the flat layers of the emulated picture (the menu
// itself stays a panel, at the size of 1).
const double TEXT_SCALES[] = {0, 0.5, 0.75, 1, 1.25, 1.5, 2, 2.5, 3, 4};
const double SAMPLES[] = {1, 2, 4, 8};

void calibrate() { vr_controls_calibrate_height(); }
void close_menu() { settings_menu_close(); }

template <size_t N> constexpr int count(const double (&)[N]) { return (int)N; }
// In the order shown. Rows whose option this build does not have are left out.
// clang-format off
const menu_row ROWS[] = {
    {.label = "comfort preset", .option = "comfort", .preset = true},
    {.label = "turn", .option = "turn"},
    {.label = "snap angle", .option = "snap-angle", .steps = SNAP_ANGLES, .step_count = count(SNAP_ANGLES),
     .unit = " deg"},
    {.label = "smooth turn speed", .option = "smooth-turn-speed", .steps = TURN_SPEEDS,
     .step_count = count(TURN_SPEEDS), .unit = " deg/s"},
    {.label = "vignette", .option = "vignette", .steps = VIGNETTES, .step_count = count(VIGNETTES)},
    {.label = "level horizon", .option = "level-horizon"},
    {.label = "play mode", .option = "play-mode"},
    {.label = "height", .option = nullptr, .run = calibrate},
    {.label = "world scale", .option = "world-scale", .steps = WORLD_SCALES, .step_count = count(WORLD_SCALES)},
    {.label = "text scale", .option = "text-scale", .steps = TEXT_SCALES, .step_count = count(TEXT_SCALES),
     .zero = "0 (flat)"},
    {.label = "dominant hand", .option = "dominant-hand"},
    {.label = "haptics", .option = "haptics"},
    {.label = "multisampling", .option = "multisampling", .steps = SAMPLES, .step_count = count(SAMPLES)},
    {.label = "render mode", .option = "render"},
    {.label = "render speed", .option = "render-speed"},
    {.label = "close", .option = nullptr, .run = close_menu},
};
// clang-format on
constexpr int ALL_ROWS = (int)(sizeof ROWS / sizeof ROWS[0]);

const uint8_t BACKING[3] = {0, 40, 100};  // the help pages' blue
const uint8_t OLD_BLUE[3] = {0, 85, 170}; // text_render's cells
const int TEXT_WHITE = 1, TEXT_ORANGE = 3;
const int LABEL_COLUMNS = 18, VALUE_COLUMNS = 12;
const int ONE_LINE_COLUMNS = 2 + LABEL_COLUMNS + VALUE_COLUMNS; // marker, label, value
const double STICK_ON = 0.6, STICK_OFF = 0.3;

int shown;
int rows[ALL_ROWS]; // indices into ROWS of the rows offered
int row_count = -1; // -1: not yet found
int cursor;
int first_visible;
uint8_t *picture;
int picture_width, picture_height;
// What the picture was drawn from; a change of any of it draws it anew.
enum { SIGNATURE = ALL_ROWS + 4 };
double drawn[SIGNATURE];
int drawn_valid;
// The layout of the last picture: rows per menu row, the picture row of the first visible.
int rows_per_item = 1, items_top = 0, items_visible = 0;
panel_place place;
int placed;
// The controllers as the last pass left them.
int menu_last, trigger_last, select_last, back_last, stick_x_armed = 1, stick_y_armed = 1;
int pointed_last = -1;
// The ray of the last pass, from the hand to where it meets the picture.
int ray_shown;
double ray_from[3], ray_to[3];
// Keys pressed while the menu had them: their releases are the menu's too.
bool keys_taken[KEYCODE_EQUAL + 1];

const config_option *option_of(int row)
{
    const menu_row &r = ROWS[rows[row]];
    if (!r.option)
        return nullptr;
    char name[64];
    snprintf(name, sizeof name, "--%s", r.option);
    return config_find_option(name);
}

void find_rows()
{
    if (row_count >= 0)
        return;
    row_count = 0;
    for (int i = 0; i < ALL_ROWS; i++) {
        rows[row_count] = i;
        const config_option *o = option_of(row_count);
        if (!ROWS[i].option || (o && (o->int_value || o->double_value)))
            row_count++;
    }
}

double number_of(const config_option &o)
{
    return o.int_value ? *o.int_value : o.double_value ? *o.double_value : 0;
}

bool is_switch(const config_option &o) { return o.int_value && !o.takes_value; }

// The values a row offers: the text its setter takes and the number it gives.
struct choice {
    char text[24];
    double number;
};
enum { CHOICES_MAX = 24 };

int choices_of(int row, choice *out)
{
    const config_option *o = option_of(row);
    if (!o)
        return 0;
    int n = 0;
    if (is_switch(*o)) {
        out[n++] = {"0", 0};
        out[n++] = {"1", 1};
        return n;
    }
    const menu_row &r = ROWS[rows[row]];
    for (int i = 0; o->words && o->words[i] && n < CHOICES_MAX; i++) {
        snprintf(out[n].text, sizeof out[n].text, "%s", o->words[i]);
        out[n].number = o->word_values ? o->word_values[i] : i;
        n++;
    }
    for (int i = 0; i < r.step_count && n < CHOICES_MAX; i++) {
        if (!config_in_range(*o, r.steps[i]))
            continue;
        snprintf(out[n].text, sizeof out[n].text, "%g", r.steps[i]);
        out[n].number = r.steps[i];
        n++;
    }
    return n;
}

// Every number the option list holds, to be put back after a trial.
double saved_numbers[256];

void save_numbers()
{
    int i = 0;
    for (const config_option &o : config_options())
        if (i < 256)
            saved_numbers[i++] = number_of(o);
}

void restore_numbers()
{
    int i = 0;
    for (const config_option &o : config_options()) {
        if (i >= 256)
            break;
        if (o.int_value)
            *o.int_value = (int)saved_numbers[i];
        else if (o.double_value)
            *o.double_value = saved_numbers[i];
        i++;
    }
}

// The other rows' numbers equal those saved.
bool rows_as_saved(int except)
{
    for (int row = 0; row < row_count; row++) {
        const config_option *o = option_of(row);
        if (row == except || !o)
            continue;
        int i = 0;
        for (const config_option &p : config_options()) {
            if (&p == o) {
                if (i < 256 && number_of(p) != saved_numbers[i])
                    return false;
                break;
            }
            i++;
        }
    }
    return true;
}

// The preset whose values are the ones in force (tried, then put back), or -1.
int preset_in_force(int row)
{
    const config_option *o = option_of(row);
    if (!o || !o->words)
        return -1;
    int found = -1;
    save_numbers();
    for (int i = 0; o->words[i] && found < 0; i++) {
        if (config_set_option(*o, o->words[i]) == CONFIG_SET && rows_as_saved(row))
            found = i;
        restore_numbers();
    }
    return found;
}

// The value as the row shows it (at most 15 characters, as the information line takes).
const char *value_text(int row, char *text, int size)
{
    const menu_row &r = ROWS[rows[row]];
    if (r.run == calibrate) {
        if (config_eye_level == EYE_LEVEL_AUTO)
            snprintf(text, size, "auto");
        else
            snprintf(text, size, "%.2f m", config_eye_level);
        return text;
    }
    const config_option *o = option_of(row);
    if (!o) {
        text[0] = 0;
        return text;
    }
    if (r.preset) {
        int p = preset_in_force(row);
        snprintf(text, size, "%s", p >= 0 ? o->words[p] : "custom");
        return text;
    }
    if (is_switch(*o)) {
        snprintf(text, size, "%s", number_of(*o) != 0 ? "on" : "off");
        return text;
    }
    double v = number_of(*o);
    for (int i = 0; o->words && o->words[i]; i++)
        if (v == (o->word_values ? o->word_values[i] : i)) {
            snprintf(text, size, "%s", o->words[i]);
            return text;
        }
    if (v == 0.0 && r.zero)
        snprintf(text, size, "%s", r.zero);
    else
        snprintf(text, size, "%g%s", v, r.unit);
    return text;
}

// What the modules were given at start-up from the options, given again.
void apply(const double *before)
{
    const double degrees = PI / 180.0;
    vr_controls_set_comfort(config_turn_smooth, config_snap_angle * degrees, config_smooth_turn_speed * degrees,
                            config_vr_modifiers);
    vr_controls_set_hands(config_left_handed, config_haptics);
    int level_known = config_eye_level != EYE_LEVEL_AUTO;
    set_play_space_ovr(config_world_scale, config_play_seated && !level_known ? config_eye_height : 0.0);
    if (help_panels_for_scale(config_text_scale > 0.0 ? config_text_scale : 1.0) < 0)
        _print_info("The help pages could not be made at text scale %g\n", config_text_scale);
    int ms = settings_menu_row_of("multisampling");
    if (ms >= 0 && before[ms] != config_multisampling) {
        if (config_multisampling == MULTISAMPLING_AUTO) {
            if (set_multisampling_ovr(8) == 0)
                msaa_auto_begin(eye_samples_ovr(), frame_clock_us());
        } else {
            msaa_auto_end();
            set_multisampling_ovr(config_multisampling);
        }
    }
}

void numbers_now(double *out)
{
    for (int row = 0; row < row_count; row++) {
        const config_option *o = option_of(row);
        out[row] = o ? number_of(*o) : 0;
    }
}

// The row's next (direction 1) or previous (-1) value, or its command.
void choose(int row, int direction)
{
    if (row < 0 || row >= row_count)
        return;
    const menu_row &r = ROWS[rows[row]];
    if (r.run) {
        r.run();
        if (r.run == calibrate)
            vr_controls_menu_pulse(); // the height is a value too
        return;
    }
    const config_option *o = option_of(row);
    choice choices[CHOICES_MAX];
    int n = choices_of(row, choices);
    if (!o || n == 0)
        return;
    int at = -1;
    if (r.preset) {
        at = preset_in_force(row);
    } else {
        double v = number_of(*o);
        for (int i = 0; i < n && at < 0; i++)
            if (choices[i].number == v)
                at = i;
        // A value between the steps (from the command line): the nearest step that way.
        if (at < 0) {
            int next = direction > 0 ? 0 : n - 1;
            for (int i = 0; i < n; i++)
                if (direction > 0 ? choices[i].number > v : choices[i].number < v) {
                    next = i;
                    if (direction > 0)
                        break;
                }
            at = next - direction;
        }
    }
    int pick = at < 0 ? (direction > 0 ? 0 : n - 1) : ((at + direction) % n + n) % n;
    double before[ALL_ROWS];
    numbers_now(before);
    // In force at once and remembered (a preset as the values it set).
    if (toggles_change(*o, choices[pick].text) != CONFIG_SET) {
        osd_info(r.label, "not applicable");
        return;
    }
    apply(before);
    char text[24];
    osd_info(r.label, value_text(row, text, sizeof text));
    vr_controls_menu_pulse(); // in the hand and with the haptics as they are now
}

void move_cursor(int by)
{
    if (row_count <= 0)
        return;
    cursor = ((cursor + by) % row_count + row_count) % row_count;
}

// ---- the picture ----

struct layout {
    int columns, rows;
    bool two_lines;
    int header, footer;
};

layout layout_for(double text_scale)
{
    if (!(text_scale > 0.0))
        text_scale = 1.0;
    int columns = (int)(2.0 * PANEL_HALF_WIDTH_TAN / (text_scale * PANEL_ROW_TAN / 2.0));
    int grid_rows = (int)(2.0 * PANEL_HALF_HEIGHT_TAN / (text_scale * PANEL_ROW_TAN));
    if (columns > PANEL_COLUMNS)
        columns = PANEL_COLUMNS;
    if (grid_rows > PANEL_MAX_ROWS)
        grid_rows = PANEL_MAX_ROWS;
    layout l;
    l.two_lines = columns < ONE_LINE_COLUMNS;
    l.columns = l.two_lines ? (columns < 8 ? 8 : columns) : ONE_LINE_COLUMNS;
    l.header = grid_rows >= 10 ? 2 : 0; // the title and a blank row
    l.footer = grid_rows >= 10 ? 3 : 1; // a blank row and two lines, or one line
    l.rows = grid_rows < 3 ? 3 : grid_rows;
    return l;
}

// The footer's lines, the longest forms that fit.
const char *footer_line(int line, int columns)
{
    static const char *const wide[2] = {"trigger or RETURN: change", "menu button or CTRL+M: close"};
    static const char *const narrow[2] = {"RETURN: change", "CTRL+M: close"};
    if ((int)strlen(wide[line]) <= columns)
        return wide[line];
    return narrow[line];
}

void put_text(int columns, const char *text, int colour, int column, int row)
{
    char cut[PANEL_COLUMNS + 1];
    snprintf(cut, sizeof cut, "%.*s", columns - column > 0 ? columns - column : 0, text);
    if (*cut)
        text_render(picture, picture_width, picture_height, cut, 255, colour, column, row, 1);
}

void signature(double text_scale, double *out)
{
    for (int row = 0; row < row_count; row++) {
        const config_option *o = option_of(row);
        out[row] = o ? number_of(*o) : 0;
    }
    out[ALL_ROWS] = cursor;
    out[ALL_ROWS + 1] = text_scale;
    out[ALL_ROWS + 2] = config_eye_level;
    out[ALL_ROWS + 3] = row_count;
}

void draw_picture(double text_scale)
{
    layout l = layout_for(text_scale);
    rows_per_item = l.two_lines ? 2 : 1;
    int room = (l.rows - l.header - l.footer) / rows_per_item;
    if (room < 1)
        room = 1;
    items_visible = room < row_count ? room : row_count;
    if (cursor < first_visible)
        first_visible = cursor;
    if (cursor >= first_visible + items_visible)
        first_visible = cursor - items_visible + 1;
    if (first_visible > row_count - items_visible)
        first_visible = row_count - items_visible;
    if (first_visible < 0)
        first_visible = 0;
    items_top = l.header;
    picture_width = l.columns * 8;
    picture_height = (l.header + items_visible * rows_per_item + l.footer) * PANEL_TEXT_ROW;
    for (size_t i = 0; i < (size_t)picture_width * picture_height; i++) {
        memcpy(picture + 4 * i, BACKING, 3);
        picture[4 * i + 3] = 255;
    }
    if (l.header) {
        const char *title = "Settings";
        put_text(l.columns, title, TEXT_ORANGE, (l.columns - (int)strlen(title)) / 2, 0);
    }
    for (int i = 0; i < items_visible; i++) {
        int row = first_visible + i;
        int at = items_top + i * rows_per_item;
        int colour = row == cursor ? TEXT_ORANGE : TEXT_WHITE;
        if (row == cursor)
            put_text(l.columns, ">", colour, 0, at);
        put_text(l.columns, ROWS[rows[row]].label, colour, 2, at);
        char text[24];
        value_text(row, text, sizeof text);
        if (l.two_lines)
            put_text(l.columns, text, colour, 4, at + 1);
        else
            put_text(l.columns, text, colour, 2 + LABEL_COLUMNS, at);
    }
    int footer_row = items_top + items_visible * rows_per_item + (l.footer == 3 ? 1 : 0);
    if (l.footer == 3) {
        for (int line = 0; line < 2; line++) {
            const char *f = footer_line(line, l.columns);
            put_text(l.columns, f, TEXT_ORANGE, (l.columns - (int)strlen(f)) / 2, footer_row + line);
        }
    } else {
        const char *f = footer_line(1, l.columns);
        put_text(l.columns, f, TEXT_ORANGE,
                 (l.columns - (int)strlen(f)) / 2 > 0 ? (l.columns - (int)strlen(f)) / 2 : 0, footer_row);
    }
    // text_render paints its cells in the old blue: the pages' own backing instead.
    for (size_t i = 0; i < (size_t)picture_width * picture_height; i++) {
        uint8_t *p = picture + 4 * i;
        if (p[0] == OLD_BLUE[0] && p[1] == OLD_BLUE[1] && p[2] == OLD_BLUE[2])
            memcpy(p, BACKING, 3);
    }
}

// The menu row the ray points at on the placed picture, or -1.
int pointed_row(const settings_menu_input *in)
{
    if (!placed)
        return -1;
    double c[4][3];
    opengl_panel_corners(&place, c);
    double o[3] = {in->pointer[0], in->pointer[1], in->pointer[2]};
    double d[3] = {-sin(in->pointer_yaw) * cos(in->pointer_pitch), sin(in->pointer_pitch),
                   -cos(in->pointer_yaw) * cos(in->pointer_pitch)};
    double u[3], v[3], n[3];
    for (int i = 0; i < 3; i++) {
        u[i] = c[1][i] - c[0][i];
        v[i] = c[3][i] - c[0][i];
    }
    n[0] = u[1] * v[2] - u[2] * v[1];
    n[1] = u[2] * v[0] - u[0] * v[2];
    n[2] = u[0] * v[1] - u[1] * v[0];
    double dn = d[0] * n[0] + d[1] * n[1] + d[2] * n[2];
    if (fabs(dn) < 1e-12)
        return -1;
    double t = ((c[0][0] - o[0]) * n[0] + (c[0][1] - o[1]) * n[1] + (c[0][2] - o[2]) * n[2]) / dn;
    if (t <= 0.0)
        return -1;
    double p[3], uu = 0, vv = 0, pu = 0, pv = 0;
    for (int i = 0; i < 3; i++) {
        p[i] = o[i] + t * d[i] - c[0][i];
        uu += u[i] * u[i];
        vv += v[i] * v[i];
        pu += p[i] * u[i];
        pv += p[i] * v[i];
    }
    double s = pu / uu, up = pv / vv;
    if (s < 0.0 || s > 1.0 || up < 0.0 || up > 1.0)
        return -1;
    ray_shown = 1;
    for (int i = 0; i < 3; i++) {
        ray_from[i] = o[i];
        ray_to[i] = o[i] + t * d[i];
    }
    int texel_row = (int)((1.0 - up) * picture_height / (double)PANEL_TEXT_ROW);
    int item = (texel_row - items_top) / rows_per_item;
    if (texel_row < items_top || item >= items_visible)
        return -1;
    return first_visible + item;
}

void open_menu()
{
    find_rows();
    if (row_count <= 0)
        return;
    if (!picture)
        picture = text_alloc(PANEL_WIDTH, PANEL_MAX_HEIGHT, 255);
    if (!picture) {
        _print_info("No memory for the settings menu\n");
        return;
    }
    shown = 1;
    drawn_valid = 0;
    placed = 0;
    pointed_last = -1;
}

} // namespace

int settings_menu_shown() { return shown; }

void settings_menu_toggle()
{
    if (shown)
        settings_menu_close();
    else
        open_menu();
}

void settings_menu_close()
{
    shown = 0;
    placed = 0;
    ray_shown = 0;
}

int settings_menu_key(int down, enum keycode key)
{
    if (key < 0 || key > KEYCODE_EQUAL)
        return 0;
    if (!down) {
        bool taken = keys_taken[key];
        keys_taken[key] = false;
        return taken ? 1 : 0;
    }
    if (!shown)
        return 0;
    keys_taken[key] = true;
    switch (key) {
    case KEYCODE_UP:
        move_cursor(-1);
        break;
    case KEYCODE_DOWN:
        move_cursor(1);
        break;
    case KEYCODE_RIGHT:
    case KEYCODE_RETURN:
    case KEYCODE_KP_ENTER:
    case KEYCODE_SPACE:
        choose(cursor, 1);
        break;
    case KEYCODE_LEFT:
        choose(cursor, -1);
        break;
    case KEYCODE_ESCAPE:
    case KEYCODE_PAUSE:
        settings_menu_close();
        break;
    default:
        break;
    }
    return 1;
}

int settings_menu_controls(const settings_menu_input *in)
{
    int was_shown = shown;
    if (in->menu && !menu_last)
        settings_menu_toggle();
    if (shown && was_shown) {
        // An untracked hand is the head: its ray would move the cursor with every look.
        ray_shown = 0;
        int pointed = in->pointer_tracked ? pointed_row(in) : -1;
        if (pointed >= 0 && pointed != pointed_last)
            cursor = pointed;
        pointed_last = pointed;
        if (in->trigger && !trigger_last) {
            if (pointed >= 0)
                cursor = pointed;
            choose(cursor, 1);
        } else if (in->select && !select_last) {
            choose(cursor, 1);
        } else if (in->back && !back_last) {
            settings_menu_close();
        }
        if (stick_y_armed && fabs(in->stick_y) > STICK_ON) {
            move_cursor(in->stick_y > 0 ? -1 : 1);
            stick_y_armed = 0;
        } else if (fabs(in->stick_y) < STICK_OFF) {
            stick_y_armed = 1;
        }
        if (stick_x_armed && fabs(in->stick_x) > STICK_ON) {
            choose(cursor, in->stick_x > 0 ? 1 : -1);
            stick_x_armed = 0;
        } else if (fabs(in->stick_x) < STICK_OFF) {
            stick_x_armed = 1;
        }
    }
    menu_last = in->menu;
    trigger_last = in->trigger;
    select_last = in->select;
    back_last = in->back;
    return was_shown || shown;
}

const uint8_t *settings_menu_image(double text_scale, int *width, int *height)
{
    if (!shown || !picture)
        return nullptr;
    double now[SIGNATURE];
    signature(text_scale, now);
    if (!drawn_valid || memcmp(now, drawn, sizeof now) != 0) {
        draw_picture(text_scale);
        memcpy(drawn, now, sizeof now);
        drawn_valid = 1;
    }
    *width = picture_width;
    *height = picture_height;
    return picture;
}

void settings_menu_placed(const panel_place *where)
{
    place = *where;
    placed = shown;
}

void settings_menu_draw_ray()
{
    if (!shown || !ray_shown || !config_pointer_ray)
        return;
    // The keyboard's ray colour; the primitives take z forward.
    opengl_render_color(0.4, 0.9, 1.0, 1.0);
    opengl_render_line(ray_from[0], ray_from[1], -ray_from[2], ray_to[0], ray_to[1], -ray_to[2], 0.0);
}

int settings_menu_rows()
{
    find_rows();
    return row_count;
}

const char *settings_menu_label(int row)
{
    find_rows();
    return row >= 0 && row < row_count ? ROWS[rows[row]].label : nullptr;
}

const char *settings_menu_option(int row)
{
    find_rows();
    return row >= 0 && row < row_count ? ROWS[rows[row]].option : nullptr;
}

int settings_menu_row_of(const char *option)
{
    find_rows();
    for (int row = 0; row < row_count; row++)
        if (ROWS[rows[row]].option && !strcmp(ROWS[rows[row]].option, option))
            return row;
    return -1;
}

int settings_menu_cursor() { return cursor; }

int settings_menu_row_point(int row, double point[3])
{
    if (!placed || row < first_visible || row >= first_visible + items_visible || picture_height <= 0)
        return -1;
    double c[4][3];
    opengl_panel_corners(&place, c);
    // The middle of the row's label, from the picture's top.
    double down =
        ((items_top + (row - first_visible) * rows_per_item) + 0.5) * (double)PANEL_TEXT_ROW / picture_height;
    double across = 0.3;
    for (int i = 0; i < 3; i++) {
        double top = c[3][i] + (c[2][i] - c[3][i]) * across;
        double bottom = c[0][i] + (c[1][i] - c[0][i]) * across;
        point[i] = top + (bottom - top) * down;
    }
    return 0;
}

void reset_settings_menu()
{
    shown = 0;
    cursor = first_visible = 0;
    drawn_valid = 0;
    placed = 0;
    menu_last = trigger_last = select_last = back_last = 0;
    stick_x_armed = stick_y_armed = 1;
    pointed_last = -1;
    ray_shown = 0;
    row_count = -1;
    memset(keys_taken, 0, sizeof keys_taken);
}

void exit_settings_menu()
{
    reset_settings_menu();
    free(picture);
    picture = nullptr;
}
