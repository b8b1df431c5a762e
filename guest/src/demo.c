/* The demo's logic: boot, intro, keyboard and joystick, walking and flying, the panel, the disk menu with saves and loads. */
#include "demo.h"
#include "chip_registers.h"
#include "guest_map.h"
#include "save_format.h"
#include "colours.h"

/* Holds the game's state and moves it on frame by frame. The level-3 tick puts key presses in a
   ring; frame_begin empties it through handle_key, which may change the mode, jump to a scene, or
   stay in the disk menu or the pause until that ends. frame_begin then settles the movement bits
   in steer and returns a site code; walk_frame and craft_frame move the viewer by steer, and
   frame_end updates the counters and the panel. demo_boot has to run first, as it clears the
   variables and builds the sine table, and intro_run follows it. */
int16_t sin_table[1024];

/* Only the addresses of these two count: they bound the memory that demo_boot clears. */
extern char demo_bss_start[], demo_bss_end[];
extern void level3_handler(void), level4_handler(void);

/* Equal head and tail mean empty, so one place stays free and the ring holds at most 15 presses. */
static volatile uint8_t key_ring[16];
static volatile uint16_t key_seen;          /* frame counter at the last key press */
static volatile uint8_t key_head, key_tail; /* head moved by the level-3 handler, tail here */
static uint16_t heading_seen;
/* The viewer's place at the last frame. A jump such as a load or a new scene sets it too, so that
   the odometer does not count the jump as travel. */
static int32_t east_seen, north_seen;
static char message[PANEL_COLS + 1];
static char disk_line[PANEL_COLS + 1];

/* The craft's two special states: between the stars, and the autopilot's loops. */
static int interstellar, autopilot;
/* The joystick bits the movement follows: the player's, or the attract mode's. */
static uint16_t steer;

/* Attract mode: after ATTRACT_IDLE vertical blanks without a key or the joystick, a
   tour of the five scenes, one stop after the other. */
enum { ATTRACT_IDLE = 1000, ATTRACT_TAKEOFF_AUTOPILOT = 4500 };
/* Lengths in ticks of frame_counter, one for each stop; a whole tour takes 2200. */
static const uint16_t attract_length[SCENE3D_COUNT] = {400, 400, 700, 400, 300};
static uint16_t activity_seen, attract_since;
/* Counts from 0, while the scene codes given to enter_scene count from 1. */
static int attract_stop;

/* One turn is 1024 steps and 16384 stands for 1.0, hence the shifts by 14 after a product. The
   mask takes any angle, negative ones too: -1 reads entry 1023. */
int16_t isin(int a) { return sin_table[a & 1023]; }

int16_t icos(int a) { return sin_table[(a + 256) & 1023]; }

/* A rational approximation of the sine, exact at 0, 90 and 180 degrees. */
static void build_sin(void)
{
    int a;
    for (a = 0; a <= 256; a++) {
        uint32_t u = (uint32_t)(uint16_t)a * (uint16_t)(512 - a);
        /* With u = a * (512 - a) the sine is 4u / (327680 - u), here scaled by 16384. At a = 128,
           u is 49152 and the result 11565. At a = 256, u is 65536 and the shift by 16 would push
           it out of 32 bits and leave 0, so the peak is set by hand. */
        int16_t v = a == 256 ? 16384 : (int16_t)((u << 16) / (327680u - u));
        /* One quarter of the wave fills all four: mirrored about 256, then negated for the second
           half turn. */
        sin_table[a] = v;
        sin_table[512 - a] = v;
        sin_table[(512 + a) & 1023] = (int16_t)-v;
        sin_table[(1024 - a) & 1023] = (int16_t)-v;
    }
    sin_table[0] = 0;
    sin_table[512] = 0;
}

/* Copies at most n characters and then a zero, so the target needs room for n + 1. The panel texts
   are therefore PANEL_COLS + 1 long. */
static void copy_text(char *d, const char *s, int n)
{
    while (*s && n-- > 0)
        *d++ = *s++;
    *d = 0;
}

/* ---- keyboard, from the level-3 handler ---- */

static void receive_key(uint8_t code)
{
    /* Releases are noted here for the panel as well, but go no further: only presses enter the
       ring, end a pause or click. */
    status_last_key = code;
    if (code & KEY_RELEASE)
        return;
    key_seen = frame_counter;
    /* When the ring is full the new press is dropped, though it still sets key_flag. The code is
       stored before the head moves, so next_key never finds a place that is not yet filled. */
    if (((key_head + 1) & 15) != key_tail) {
        key_ring[key_head] = code;
        key_head = (uint8_t)((key_head + 1) & 15);
    }
    key_flag = 1;
    if (hold_ticks < 0)
        hold_ticks = 0; /* a key ends the pause */
    sfx_click(code);
}

/* Level 3, every vertical blank: read every waiting key code from CIA-A's serial
   register (sent inverted, bit 7 last) and count the hold word down. */
void vbl_tick(void)
{
    int n;
    status_level3++;
    /* Reading the interrupt register clears its flags, so each pass sees only a newly arrived
       byte. The limit of 16 keeps the handler from staying here if the serial flag keeps coming
       back. */
    for (n = 0; n < 16 && (CIA8(CIAA_ICR) & 0x08); n++) {
        uint8_t inv = (uint8_t)~CIA8(CIAA_SDR);
        /* Turns the byte right by one bit, which brings the press or release bit from the bottom
           to bit 7. A register value of 0x7F becomes 0x80 and then 0x40; 0x7E gives 0xC0, the same
           key with bit 7 set. */
        receive_key((uint8_t)((inv >> 1) | (inv << 7)));
    }
    /* Only a positive count runs down. The pause's -1 stays until receive_key makes it 0. */
    if (hold_ticks > 0)
        hold_ticks--;
}

int next_key(void)
{
    int k;
    if (key_tail == key_head)
        return -1;
    /* The code is taken out before the tail moves, since moving the tail gives the place back to
       the interrupt. */
    k = key_ring[key_tail];
    key_tail = (uint8_t)((key_tail + 1) & 15);
    return k;
}

void flush_keys(void) { key_tail = key_head; }

/* Waits at one of the two key-wait sites until a key press is there. */
static int wait_key(int slot_question)
{
    for (;;) {
        int k;
        /* Cleared before the ring is looked at. A press that lands between the look and the wait
           sets the flag again, so it is not lost. */
        key_flag = 0;
        k = next_key();
        if (k >= 0)
            return k;
        if (slot_question)
            wait_key_slot();
        else
            wait_key_menu();
    }
}

/* ---- joystick ---- */

static void read_joystick(void)
{
    uint16_t j = CHIP16(CUSTOM + JOY1DAT);
    uint16_t bits = 0;
    if (j & 0x0002)
        bits |= JOY_RIGHT;
    if (j & 0x0200)
        bits |= JOY_LEFT;
    /* Right and left are plain bits, but down and up are each the exclusive or of two neighbours.
       A low byte of 0x03 is right alone, 0x01 is down alone and 0x02 is right and down together. */
    if (((j >> 1) ^ j) & 0x0001)
        bits |= JOY_DOWN;
    if (((j >> 1) ^ j) & 0x0100)
        bits |= JOY_UP;
    /* The fire button pulls its line low, so a 0 bit means pressed. */
    if (!(CIA8(CIAA_PRA) & 0x80))
        bits |= JOY_FIRE;
    status_joystick = bits;
}

/* ---- the panel ---- */

static const char *const mode_names[] = {"WALKING   ", "CRAFT LOW ", "CRAFT MID ", "FLYING    ", "IN SPACE  "};

static void panel_update(void)
{
    char t[PANEL_COLS + 8], *p;
    uint16_t j = status_joystick;

    p = fmt_str(t, " DEMO GUEST  ");
    /* The names are padded to one width so that the text after them stays in its columns. A view
       code outside the table shows the first name. */
    p = fmt_str(p, mode_names[status_view < 5 ? status_view : 0]);
    p = fmt_str(p, "  FRAME ");
    /* The remainder keeps the frame count within its seven digits. */
    fmt_dec(p, (int32_t)(status_frames % 10000000u), 7, 0);
    panel_line(0, t);

    p = fmt_str(t, "KEY ");
    p = status_last_key == 0xFFFF ? fmt_str(p, "--") : fmt_hex(p, status_last_key, 2);
    p = fmt_str(p, "  JOY ");
    *p++ = j & JOY_UP ? 'U' : '-';
    *p++ = j & JOY_DOWN ? 'D' : '-';
    *p++ = j & JOY_LEFT ? 'L' : '-';
    *p++ = j & JOY_RIGHT ? 'R' : '-';
    *p++ = j & JOY_FIRE ? 'F' : '-';
    p = fmt_str(p, "  SPEED ");
    if (status_speed == -99)
        p = fmt_str(p, "ESC");
    else
        p = fmt_dec(p, status_speed, 2, 1);
    fmt_str(p, " 1-0 F1-10");
    panel_line(1, t);

    p = fmt_str(t, "E");
    p = fmt_dec(p, viewer_east, 8, 1);
    p = fmt_str(p, " N");
    p = fmt_dec(p, viewer_north, 8, 1);
    p = fmt_str(p, " H ");
    fmt_dec(p, viewer_height, 6, 0);
    panel_line(2, t);

    p = fmt_str(t, "HEADING ");
    p = fmt_dec(p, control_heading & 1023, 4, 0);
    p = fmt_str(p, " PITCH ");
    p = fmt_dec(p, control_pitch & 1023, 4, 0);
    p = fmt_str(p, " SCENE ");
    p = fmt_dec(p, status_scene3d, 1, 0);
    p = fmt_str(p, " COLOURS ");
    fmt_dec(p, status_scene, 1, 0);
    panel_line(3, t);

    panel_line(4, disk_line);
    panel_line(5, "HELP DISK C CRAFT ESC OUT P PAUSE V COL");
    panel_line(6, "G TOWN B HALL F FLY O SPACE I STARS");
    panel_line(7, status_attract ? "ATTRACT MODE: ANY KEY TAKES OVER" : message);
}

/* Draws the panel at once. The disk menu and the pause hold up the frame, so frame_end would not
   show the text in time. */
static void show(const char *text)
{
    copy_text(message, text, PANEL_COLS);
    panel_update();
    panel_flush();
}

/* ---- saves ---- */

static void put16(uint8_t *p, uint16_t v)
{
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
}
static void put32(uint8_t *p, uint32_t v)
{
    put16(p, (uint16_t)(v >> 16));
    put16(p + 2, (uint16_t)v);
}
static uint16_t get16(const uint8_t *p) { return (uint16_t)((p[0] << 8) | p[1]); }
static uint32_t get32(const uint8_t *p) { return ((uint32_t)get16(p) << 16) | get16(p + 2); }

/* The start must be even, as the 68000 cannot write long words to an odd address. Whole blocks of
   16 go first and the last n & 15 bytes singly. */
static void clear_bytes(uint8_t *p, int n)
{
    uint32_t *l = (uint32_t *)p;
    while (n >= 16) {
        l[0] = 0;
        l[1] = 0;
        l[2] = 0;
        l[3] = 0;
        l += 4;
        n -= 16;
    }
    p = (uint8_t *)l;
    while (n-- > 0)
        *p++ = 0;
}

/* The 512 bytes before each half on the track: sync words and a label. */
static void track_header(int slot, int half)
{
    char label[32], *p;
    int i;
    clear_bytes(track_buffer, DEMO_TRACK_HEADER);
    /* The sync words fill the first 8 bytes. The label starts at byte 16, and bytes 8 to 15 stay
       zero. */
    for (i = 0; i < 4; i++)
        put16(track_buffer + 2 * i, 0x4489);
    p = fmt_str(label, "DEMO GUEST SAVE ");
    p = fmt_dec(p, slot, 1, 0);
    p = fmt_str(p, half ? " B" : " A");
    copy_text((char *)track_buffer + 16, label, 31);
}

static int save_slot(int slot)
{
    uint8_t *h = track_buffer + DEMO_TRACK_HEADER;
    char title[SAVE_TITLE_LEN], *p;
    uint32_t sum;
    int ok;

    track_header(slot, 0);
    clear_bytes(h, DEMO_HALF_SIZE);
    h[0] = 'V';
    h[1] = 'D';
    h[2] = 'S';
    h[3] = '1';
    put32(h + SAVE_EAST, (uint32_t)viewer_east);
    put32(h + SAVE_NORTH, (uint32_t)viewer_north);
    put32(h + SAVE_HEIGHT, (uint32_t)viewer_height);
    put16(h + SAVE_HEADING, control_heading);
    put16(h + SAVE_PITCH, control_pitch);
    /* The low byte is the mode itself; the two craft states are flags beside it, which load_slot
       takes apart again. */
    put16(h + SAVE_MODE, (uint16_t)(status_mode | (interstellar ? SAVE_MODE_INTERSTELLAR : 0) |
                                    (autopilot ? SAVE_MODE_AUTOPILOT : 0)));
    put16(h + SAVE_SCENE, status_scene);
    put16(h + SAVE_SPEED, (uint16_t)status_speed);
    /* Saves where the drones are now, not their offset, because the frame counter will differ at
       load time. With an offset of 100 at frame 300 it stores 700; a load at frame 500 sets the
       offset to 724, and 724 + 1000 again gives 700 modulo 1024. */
    put16(h + SAVE_PHASE, (uint16_t)((drone_phase + 2 * frame_counter) & 1023));
    p = fmt_str(title, "SLOT ");
    p = fmt_dec(p, slot, 1, 0);
    fmt_str(p, " SAVE");
    copy_text((char *)h + SAVE_TITLE, title, SAVE_TITLE_LEN - 1);
    /* Taken after the last field and kept in a local, because the buffer is cleared and used again
       for the second half. */
    sum = demo_save_sum(h, SAVE_STATE_LEN);
    put32(h + SAVE_SUM, sum);

    disk_on();
    /* Each slot has two neighbouring tracks on side 1: slot 0 uses 2 and 3, slot 9 uses 20 and 21.
       After a failure the && skips the remaining seeks and transfers, but disk_off is still
       reached. */
    ok = disk_seek(2 * slot + 2);
    disk_side(1);
    ok = ok && disk_transfer((uint32_t)track_buffer, DEMO_TRACK_WRITE, 1);

    track_header(slot, 1);
    clear_bytes(h, DEMO_HALF_SIZE);
    h[0] = 'V';
    h[1] = 'D';
    h[2] = 'S';
    h[3] = '2';
    put32(h + SAVE2_SUM, sum);
    ok = ok && disk_seek(2 * slot + 3);
    ok = ok && disk_transfer((uint32_t)track_buffer, DEMO_TRACK_WRITE, 1);
    disk_off();
    return ok ? DISK_SAVED : DISK_SAVE_FAILED;
}

static int load_slot(int slot)
{
    const uint8_t *h0 = track_buffer, *h1 = track_buffer2;
    uint32_t sum;
    int ok, mode, scene, speed;
    char text[PANEL_COLS + 1], *p;

    disk_on();
    ok = disk_seek(2 * slot + 2);
    disk_side(1);
    ok = ok && disk_transfer((uint32_t)track_buffer, DEMO_HALF_SIZE, 0);
    ok = ok && disk_seek(2 * slot + 3);
    ok = ok && disk_transfer((uint32_t)track_buffer2, DEMO_HALF_SIZE, 0);
    disk_off();
    if (!ok)
        return DISK_LOAD_FAILED;
    sum = demo_save_sum(h0, SAVE_STATE_LEN);
    /* Everything is checked before the first variable changes, so a failed load leaves the game as
       it was. Comparing both sums also catches halves of different saves, as after a save whose
       second write failed. */
    if (h0[0] != 'V' || h0[1] != 'D' || h0[2] != 'S' || h0[3] != '1' || get32(h0 + SAVE_SUM) != sum ||
        h1[0] != 'V' || h1[1] != 'D' || h1[2] != 'S' || h1[3] != '2' || get32(h1 + SAVE2_SUM) != sum)
        return DISK_LOAD_FAILED;

    viewer_east = (int32_t)get32(h0 + SAVE_EAST);
    viewer_north = (int32_t)get32(h0 + SAVE_NORTH);
    viewer_height = (int32_t)get32(h0 + SAVE_HEIGHT);
    control_heading = get16(h0 + SAVE_HEADING) & 1023;
    control_pitch = get16(h0 + SAVE_PITCH) & 1023;
    view_yaw = control_heading;
    view_pitch = control_pitch;
    mode = get16(h0 + SAVE_MODE);
    /* A mode other than the craft counts as walking, and the two craft flags are then ignored. */
    status_mode = (mode & 0xFF) == MODE_CRAFT ? MODE_CRAFT : MODE_WALK;
    interstellar = status_mode == MODE_CRAFT && (mode & SAVE_MODE_INTERSTELLAR);
    autopilot = status_mode == MODE_CRAFT && (mode & SAVE_MODE_AUTOPILOT);
    scene = get16(h0 + SAVE_SCENE);
    status_scene = scene < DEMO_SCENES ? (uint16_t)scene : 0;
    set_scene_palette(status_scene);
    speed = (int16_t)get16(h0 + SAVE_SPEED);
    status_speed = (int16_t)(speed < -10 ? -10 : speed > 10 ? 10 : speed);
    /* The reverse of the sum in save_slot: takes out the present frame counter so that the drones
       go on from the saved place. */
    drone_phase = (uint16_t)((get16(h0 + SAVE_PHASE) - 2 * frame_counter) & 1023);
    if (status_mode == MODE_WALK)
        viewer_height = EYE_HEIGHT;
    heading_seen = control_heading;
    east_seen = viewer_east;
    north_seen = viewer_north;
    p = fmt_str(text, "LOADED: ");
    copy_text(p, (const char *)h0 + SAVE_TITLE, SAVE_TITLE_LEN - 1);
    copy_text(message, text, PANEL_COLS);
    return DISK_LOADED;
}

/* Returns 0 to 9, or -1 for a key that is no digit. The 0 key is slot 0, although as a speed it
   means 10. */
static int slot_of_key(int k)
{
    if (k >= KEY_1 && k <= KEY_1 + 8)
        return k - KEY_1 + 1;
    if (k == KEY_0)
        return 0;
    return -1;
}

static void disk_menu(void)
{
    int k, save, slot, result;
    char text[PANEL_COLS + 1], *p;

    status_menu = MENU_DISK;
    show("DISK MENU:  S SAVE   L LOAD   ESC BACK");
    k = wait_key(0);
    /* Any other key goes back to the game here. At the slot question below, wrong keys are ignored
       and only Esc or Help leaves. */
    if (k != KEY_S && k != KEY_L) {
        status_menu = MENU_NONE;
        show("");
        return;
    }
    save = k == KEY_S;
    status_menu = MENU_SLOT;
    show(save ? "SAVE TO WHICH SLOT?  0-9   ESC BACK" : "LOAD FROM WHICH SLOT?  0-9   ESC BACK");
    for (;;) {
        k = wait_key(1);
        slot = slot_of_key(k);
        if (slot >= 0)
            break;
        if (k == KEY_ESC || k == KEY_HELP) {
            status_menu = MENU_NONE;
            show("");
            return;
        }
    }
    show(save ? "SAVING..." : "LOADING...");
    message[0] = 0;
    result = save ? save_slot(slot) : load_slot(slot);
    status_disk_result = (uint16_t)result;
    status_disk_slot = (uint16_t)slot;
    p = fmt_str(text, result == DISK_SAVED         ? "DISK: SAVED SLOT "
                      : result == DISK_LOADED      ? "DISK: LOADED SLOT "
                      : result == DISK_LOAD_FAILED ? "DISK: LOAD FAILED SLOT "
                                                   : "DISK: SAVE FAILED SLOT ");
    fmt_dec(p, slot, 1, 0);
    copy_text(disk_line, text, PANEL_COLS);
    /* After a good load the message is already the one load_slot made from the save's title. */
    if (result != DISK_LOADED)
        copy_text(message, result == DISK_SAVED ? "SAVED." : "THAT DID NOT WORK.", PANEL_COLS);

    status_menu = MENU_RESULT;
    /* The result stands for 40 vertical blanks, counted down by vbl_tick. A key does not shorten
       this, as receive_key ends only a negative count, and presses made meanwhile are dropped
       below. */
    hold_ticks = 40;
    show(message);
    wait_hold_result();
    status_menu = MENU_NONE;
    flush_keys();
}

static void pause_demo(void)
{
    char keep[PANEL_COLS + 1];
    copy_text(keep, message, PANEL_COLS);
    status_menu = MENU_PAUSE;
    /* A negative count never runs out by itself; the next key press sets it to 0. That key is then
       flushed, so it ends the pause without also acting as a command. */
    hold_ticks = -1;
    show("PAUSED - PRESS ANY KEY");
    wait_hold_pause();
    flush_keys();
    status_menu = MENU_NONE;
    show(keep);
}

/* ---- the 3-D scenes ---- */

/* clang-format off */
static const char *const scene_names[SCENE3D_COUNT] = {
    "SCENE 1: THE TOWN", "SCENE 2: INSIDE THE HALL", "SCENE 3: FLYING LOOPS", "SCENE 4: SPACE",
    "SCENE 5: BETWEEN THE STARS",
};
/* clang-format on */

static int in_hall(void)
{
    return viewer_east > HALL_WEST_EDGE && viewer_east < HALL_EAST_EDGE && viewer_north > HALL_SOUTH_EDGE &&
           viewer_north < HALL_NORTH_EDGE;
}

/* The scene follows from where the viewer is. */
static int scene_now(void)
{
    if (status_mode == MODE_WALK)
        return in_hall() ? SCENE3D_INTERIOR : SCENE3D_SURFACE;
    /* Tested before the height, which does not change between the stars and would otherwise read
       as space. */
    if (interstellar)
        return SCENE3D_INTERSTELLAR;
    if (viewer_height >= 20000)
        return SCENE3D_SPACE;
    /* The limits 3000 and 20000 appear again in frame_begin, where they choose the movement site;
       the two places have to agree. */
    if (viewer_height >= 3000)
        return SCENE3D_FLYING;
    return SCENE3D_SURFACE;
}

/* Takes the viewer to the start of a scene. */
static void enter_scene(int scene)
{
    /* clang-format off */
    static const int32_t start[SCENE3D_COUNT][3] = {
        {0, EYE_HEIGHT, 0}, {700, EYE_HEIGHT, 1150}, {0, 9000, -4000}, {0, 40000, 0}, {0, 100000, 0},
    };
    /* clang-format on */
    const int32_t *at = start[scene - 1];
    /* Relies on the order of the scene codes: the town and the hall are on foot, the later three
       in the craft. The rows of the start table hold east, height, north. */
    status_mode = scene <= SCENE3D_INTERIOR ? MODE_WALK : MODE_CRAFT;
    viewer_east = at[0];
    viewer_height = at[1];
    viewer_north = at[2];
    control_heading = 512;
    control_pitch = LEVEL_PITCH;
    view_yaw = control_heading;
    view_pitch = control_pitch;
    view_roll = 0;
    interstellar = scene == SCENE3D_INTERSTELLAR;
    autopilot = scene == SCENE3D_FLYING;
    status_speed = (int16_t)(scene == SCENE3D_FLYING         ? 3
                             : scene == SCENE3D_SPACE        ? 1
                             : scene == SCENE3D_INTERSTELLAR ? 10
                                                             : 0);
    east_seen = viewer_east;
    north_seen = viewer_north;
    copy_text(message, scene_names[scene - 1], PANEL_COLS);
}

/* The attract tour's stops: the town on foot, the hall, a take-off into the loops,
   space, the stars. */
static void attract_enter(int stop)
{
    attract_stop = stop;
    attract_since = frame_counter;
    if (stop == 2) {
        /* Starts as the town scene on foot and then changes what a take-off needs. With a pitch of
           60 below level and speed 6, craft_frame adds 104 units of height a frame, until
           attract_frame hands over to the autopilot. */
        enter_scene(SCENE3D_SURFACE);
        status_mode = MODE_CRAFT;
        viewer_north = -2000;
        control_pitch = LEVEL_PITCH - 60; /* nose up */
        status_speed = 6;
        copy_text(message, "TAKING OFF", PANEL_COLS);
    } else {
        enter_scene(stop + 1);
    }
}

static void attract_frame(void)
{
    /* The 16-bit difference stays right when the frame counter wraps. */
    if ((uint16_t)(frame_counter - attract_since) >= attract_length[attract_stop])
        attract_enter((attract_stop + 1) % SCENE3D_COUNT);
    switch (attract_stop) {
    case 0: /* a walk up the road, now and then turning */
        /* Overrides what frame_begin took from the joystick: forward always, and right for 6 ticks
           of every 128. */
        steer = JOY_UP | ((frame_counter & 127) < 6 ? JOY_RIGHT : 0);
        break;
    case 1: /* looking round the hall */
        steer = (status_frames & 3) == 0 ? JOY_RIGHT : 0;
        break;
    case 2:
        if (!autopilot && viewer_height >= ATTRACT_TAKEOFF_AUTOPILOT)
            autopilot = 1;
        break;
    case 3:
        steer = (frame_counter & 63) < 8 ? JOY_LEFT : 0;
        break;
    default:
        break;
    }
}

/* The sky turns: the planet frame's azimuth, in 2^26 steps a turn and in the game's
   1024; the inclination stands. */
static uint32_t sky_turn;
enum { SKY_INCLINATION = 160 };

static void sky_step(void)
{
    /* A full turn takes 4096 frames, and the 10-bit word below moves on by one every 4 frames. */
    sky_turn = (sky_turn + (1u << 14)) & 0x3FFFFFFu;
    sky_azimuth_base = sky_turn;
    sky_azimuth_term = 0;
    sky_azimuth_word = (uint16_t)(sky_turn >> 16);
    sky_inclination_word = SKY_INCLINATION;
    /* Takes a quarter turn, 256 << 16, from the angle before scaling by 4. For 160 that is -96 *
       65536 * 4 = -25165824, held as 0xFE800000 in unsigned arithmetic. */
    sky_inclination = (((uint32_t)SKY_INCLINATION << 16) - 0x1000000u) << 2;
}

/* ---- the frame ---- */

static void handle_key(int k)
{
    if (k >= KEY_1 && k <= KEY_1 + 8)
        status_speed = (int16_t)(k - KEY_1 + 1);
    else if (k == KEY_0)
        status_speed = 10;
    else if (k >= KEY_F1 && k <= KEY_F10)
        status_speed = (int16_t) - (k - KEY_F1 + 1);
    else if (k == KEY_SPACE)
        status_speed = 0;
    else if (k == KEY_ESC) {
        /* A mark, not a speed: the panel shows it as ESC and craft_frame treats it as standing
           still. */
        status_speed = -99;
        if (status_mode == MODE_CRAFT) {
            status_mode = MODE_WALK;
            interstellar = 0;
            autopilot = 0;
            viewer_height = EYE_HEIGHT;
            control_pitch = LEVEL_PITCH;
            copy_text(message, "OUT OF THE CRAFT, ON FOOT AGAIN.", PANEL_COLS);
        }
    } else if (k == KEY_C) {
        if (status_mode == MODE_WALK) {
            status_mode = MODE_CRAFT;
            status_speed = 0;
            copy_text(message, "IN THE CRAFT: 1-0 FLY, JOYSTICK STEERS.", PANEL_COLS);
        }
    } else if (k == KEY_V) {
        status_scene = (uint16_t)((status_scene + 1) % DEMO_SCENES);
        set_scene_palette(status_scene);
    } else if (k == KEY_G)
        enter_scene(SCENE3D_SURFACE);
    else if (k == KEY_B)
        enter_scene(SCENE3D_INTERIOR);
    else if (k == KEY_F)
        enter_scene(SCENE3D_FLYING);
    else if (k == KEY_O)
        enter_scene(SCENE3D_SPACE);
    else if (k == KEY_I)
        enter_scene(SCENE3D_INTERSTELLAR);
    else if (k == KEY_P)
        pause_demo();
    else if (k == KEY_HELP)
        disk_menu();
}

/* Start of a frame: input, the attract mode, then which movement site runs. */
int frame_begin(void)
{
    int k;
    int32_t de, dn;
    read_joystick();
    if (status_joystick)
        activity_seen = frame_counter;
    /* Moves the activity mark on only if the key press is the later of the two. The 16-bit
       difference decides this across a wrap: a press at 5 after activity at 65530 is 11 ticks
       later. */
    if (key_seen != activity_seen && (uint16_t)(key_seen - activity_seen) < 0x8000)
        activity_seen = key_seen;
    /* Comes before the keys are handled, so the key that ends the tour also does its usual work. F
       can thus turn the autopilot on again after it is cleared here. */
    if (status_attract && (uint16_t)(frame_counter - activity_seen) < ATTRACT_IDLE) {
        status_attract = 0; /* somebody is there: they take over where the tour is */
        autopilot = 0;
    }
    while ((k = next_key()) >= 0)
        handle_key(k);
    /* Any direction takes the craft from the autopilot; the fire button alone does not. */
    if (status_joystick & (JOY_UP | JOY_DOWN | JOY_LEFT | JOY_RIGHT))
        autopilot = 0;
    steer = status_joystick;
    if (!status_attract && (uint16_t)(frame_counter - activity_seen) >= ATTRACT_IDLE) {
        status_attract = 1;
        attract_enter(0);
    }
    if (status_attract)
        attract_frame();
    sky_step();

    /* forward movement since the last frame, for the ground stripes */
    de = viewer_east - east_seen;
    dn = viewer_north - north_seen;
    /* A larger step is a jump and not travel. The limit also keeps both differences within the
       16-bit casts below. */
    if (de > -4096 && de < 4096 && dn > -4096 && dn < 4096)
        odometer += (-(int32_t)(int16_t)de * isin(view_yaw) - (int32_t)(int16_t)dn * icos(view_yaw)) >> 14;
    east_seen = viewer_east;
    north_seen = viewer_north;

    if (status_mode == MODE_WALK)
        return SITE_WALK;
    if (interstellar || viewer_height >= 20000)
        return SITE_SPACE;
    if (viewer_height >= 3000)
        return SITE_CRAFT_HIGH;
    return SITE_CRAFT_LOW;
}

static void steps(int v)
{
    int16_t s = isin(control_heading), c = icos(control_heading);
    /* Forward is minus sine to the east and minus cosine to the north. At heading 512 with v = 8
       that is 0 and 8, and four calls ask move_step for 32 units north in all. */
    int32_t e = -((int32_t)s * (int16_t)v) >> 14, n = -((int32_t)c * (int16_t)v) >> 14;
    int i;
    for (i = 0; i < 4; i++)
        move_step(e, n);
}

static void turn(uint16_t joy, int rate)
{
    /* Both bits together cancel out. The mask wraps the heading: 4 - 8 becomes 1020. */
    if (joy & JOY_LEFT)
        control_heading = (uint16_t)((control_heading - rate) & 1023);
    if (joy & JOY_RIGHT)
        control_heading = (uint16_t)((control_heading + rate) & 1023);
}

/* Walking: left and right turn, up and down walk in four steps. The view yaw follows
   the heading word, so a heading written from outside turns the view too. Returns 1
   inside the hall. */
int walk_frame(void)
{
    uint16_t joy = steer;
    /* The turn comes first, so the steps below already follow the new heading. */
    turn(joy, 8);
    if (joy & JOY_UP)
        steps(8);
    else if (joy & JOY_DOWN)
        steps(-8);
    viewer_height = EYE_HEIGHT;
    ground_check();
    view_yaw = control_heading;
    view_pitch = control_pitch;
    view_roll = 0;
    return in_hall();
}

/* Flying: left and right turn, up and down pitch, the speed level moves; the autopilot
   loops round and round (nose up through the zenith) and banks. Returns bit 0 above
   1500 units (the low site's middle view), bit 1 between the stars. */
int craft_frame(void)
{
    uint16_t joy = steer;
    int d, v, roll = 0;
    if (autopilot) {
        pitch_step(8, JOY_DOWN);
        control_heading = (uint16_t)((control_heading + 2) & 1023);
        /* The bank swings between -48 and 48 and takes 128 frames for a full swing, since 8 steps
           a frame make up 1024. */
        roll = (48 * (int32_t)isin((int)(status_frames * 8))) >> 14;
    } else {
        turn(joy, 6);
        pitch_step(4, joy & (JOY_UP | JOY_DOWN));
        /* Brings the distance from level into -512 to 511, so that it has a sign to test: 1000
           steps above level reads as -24. By hand the nose is held within 100 steps of level; the
           autopilot skips this limit because its loops go all the way round. */
        d = ((control_pitch - LEVEL_PITCH + 512) & 1023) - 512;
        if (d > 100)
            control_pitch = LEVEL_PITCH + 100;
        if (d < -100)
            control_pitch = LEVEL_PITCH - 100;
    }
    /* Worked out again, because the pitch may just have been limited or moved by the autopilot. */
    d = ((control_pitch - LEVEL_PITCH + 512) & 1023) - 512;
    v = status_speed == -99 ? 0 : status_speed * 12;
    if (v)
        steps(v);
    /* A pitch below level gives a negative sine and so a climb. At d = -60 and speed 6 the product
       is -5913 * 288, which shifts down to -104, and the height rises by 104. */
    if (!interstellar)
        viewer_height -= (int32_t)isin(d) * (int16_t)(v * 4) >> 14;
    if (viewer_height > 60000 && !interstellar)
        viewer_height = 60000;
    ground_check();
    view_yaw = control_heading;
    view_pitch = control_pitch;
    view_roll = (uint16_t)(roll & 1023);
    return (viewer_height < 1500 ? 0 : 1) | (interstellar ? 2 : 0);
}

void frame_end(void)
{
    status_frames++;
    /* Taken after the movement, so the panel drawn below shows the scene the viewer has now
       reached. */
    status_scene3d = (uint16_t)scene_now();
    heading_seen = control_heading;
    panel_update();
    panel_flush();
}

/* ---- boot and intro ---- */

void demo_boot(void)
{
    char *p;
    /* Comes first, as it would wipe anything set earlier. */
    for (p = demo_bss_start; p < demo_bss_end; p++)
        *p = 0;
    *(volatile uint32_t *)0x6C = (uint32_t)level3_handler;
    *(volatile uint32_t *)0x70 = (uint32_t)level4_handler;
    /* With bit 15 clear the write turns the named interrupts off; with it set, as in 0xC020, it
       turns them on. The handlers are in place by now, because a vertical blank may follow at
       once. */
    CHIP16(CUSTOM + INTENA) = 0x7FFF; /* everything off, then vertical blank on */
    CHIP16(CUSTOM + INTENA) = 0xC020;

    /* Until this has run, isin and icos return 0 for every angle. */
    build_sin();
    scene_init();
    world_init();
    fill_rows(0, SCREEN_H, 0);
    draw_init();

    viewer_east = 0;
    viewer_north = 0;
    viewer_height = EYE_HEIGHT;
    control_heading = 512; /* facing north */
    control_pitch = LEVEL_PITCH;
    view_yaw = control_heading;
    view_pitch = control_pitch;
    view_roll = 0;
    /* Set back by the offset, so that the pointer plus GUEST_SKY_AZIMUTH_OFFSET lands on
       sky_azimuth_base. */
    sky_table_ptr = (uint32_t)&sky_azimuth_base - GUEST_SKY_AZIMUTH_OFFSET;
    sky_azimuth_base = 0;
    sky_azimuth_term = 0;
    sky_inclination = 0;
    sky_azimuth_word = 0;
    sky_inclination_word = 0;
    background_value = 8 * 4; /* the planets' unlit side: the sky's render palette entry */
    tag_poly_colour = PREDEF(27);
    street_colour_bits = 11 << 5;
    interior_ref_height = 0;
    interior_heights[0] = 300;
    interior_heights[1] = 600;
    interior_heights[2] = 900;
    hold_ticks = 0;
    key_flag = 0;
    status_last_key = 0xFFFF;
    status_speed = 0;
    status_mode = MODE_WALK;
    status_frames = 0;
    status_disk_result = DISK_NONE;
    status_disk_slot = 0;
    status_scene = 0;
    status_intro_done = 0;
    status_menu = MENU_NONE;
    status_view = VIEW_WALK;
    status_scene3d = SCENE3D_SURFACE;
    status_attract = 0;
    copy_text(disk_line, "DISK: NOTHING SAVED OR LOADED YET", PANEL_COLS);
    /* Builds the samples that audio_start_music plays, so it has to come before intro_run. */
    audio_init();
}

void intro_run(void)
{
    uint16_t start = frame_counter;
    set_intro_palette();
    audio_start_music();
    panel_clear();
    panel_line(0, " DEMO GUEST");
    panel_line(3, "     A SMALL 68000 PROGRAM OF OUR OWN");
    panel_line(7, "     PRESS ANY KEY TO START");
    for (;;) {
        int t = (uint16_t)(frame_counter - start);
        /* The intro ends after 200 ticks or on a key, whichever is first. */
        if (t >= 200 || next_key() >= 0)
            break;
        intro_frame(t);
        panel_flush();
        wait_vbl_intro();
    }
    /* Drops any further presses, so that keys struck during the intro do not act as commands in
       the game. */
    flush_keys();
    set_scene_palette(status_scene);
    copy_text(message, "WELCOME. WALK WITH THE JOYSTICK.", PANEL_COLS);
    east_seen = viewer_east;
    north_seen = viewer_north;
    /* The idle time for the attract mode starts from here, not from boot. */
    activity_seen = frame_counter;
    key_seen = frame_counter;
    status_intro_done = 1;
}
