// The game adapter: stop table, image loading and patches, and the game's state in RAM.
#include "vantor2.h"

#include "guest_map.h"
#include "libcpu/m68k.h"
#include "libsdl/print.h"
#include "state_record.h"

#include <cmath>
#include <cstdlib>

const char vantor_name[] = "Vantor II - Delvane";
const char vantor_gamesavesuffix[] = ".v2save";

// Several addresses share one stop code, so the handlers look at the guest PC again to tell them
// apart, as vantor_patch_vr and vantor_patch_render do. An address added for either of them needs
// a case there too, or the stop does nothing in it. The bound comes from VANTOR_STOP_RECORDS: a
// record too many does not compile, one too few leaves a zero-filled record after STOP_AT_END.
const cpu_stop vantor_stop_at[VANTOR_STOP_RECORDS + 1] = {
    {0x059A4E, STOP_AT_WAIT_VBL},
    {0x054C26, STOP_AT_WAIT_INPUT},
    {0x055438, STOP_AT_WAIT_INPUT},
    {0x054C2E, STOP_AT_WAIT_INPUT},
    {0x055446, STOP_AT_WAIT_INPUT},
    {0x051620, STOP_AT_WAIT_VBL},
    {0x0596BC, STOP_AT_CLEAR_SCREEN1},
    {0x0596F4, STOP_AT_CLEAR_SCREEN1},
    {0x059720, STOP_AT_CLEAR_SCREEN1},
    {0x0598A8, STOP_AT_CLEAR_SCREEN1},
    {0x0598E6, STOP_AT_CLEAR_SCREEN2},
    {0x059982, STOP_AT_CLEAR_SCREEN3},
    {0x055F2E, STOP_AT_DRAW_GROUND},
    {0x0596CE, STOP_AT_DRAW_GROUND},
    {0x059710, STOP_AT_DRAW_GROUND},
    {0x0531EA, STOP_AT_INFO_OBJECT_MOVING},
    {0x0534EA, STOP_AT_TAG_IS_OBJECT_1},
    {0x0534EE, STOP_AT_TAG_IS_OBJECT_0},
    {0x05346E, STOP_AT_COORD_OBJECT},
    {0x0534F6, STOP_AT_POLY_OBJECT_V2},
    {0x0534F0, STOP_AT_LINE_OBJECT},
    {0x05324A, STOP_AT_COORD_BEACON},
    {0x053284, STOP_AT_POINT_BEACON},
    {0x053A00, STOP_AT_COORD_BUILDING_EXTERIOR},
    {0x053A5C, STOP_AT_POLY_BUILDING_EXTERIOR},
    {0x053A54, STOP_AT_LINE_BUILDING_EXTERIOR},
    {0x05AA10, STOP_AT_COORD_BUILDING_INTERIOR},
    {0x05B218, STOP_AT_POLY_BUILDING_INTERIOR1},
    {0x05B1BE, STOP_AT_POLY_BUILDING_INTERIOR2},
    {0x05B154, STOP_AT_POLY_BUILDING_INTERIOR3},
    {0x05B0E0, STOP_AT_POLY_BUILDING_INTERIOR4},
    {0x05B2DE, STOP_AT_POLY_BUILDING_INTERIOR1to4},
    {0x05AFF4, STOP_AT_POLY_BUILDING_INTERIOR5},
    {0x05AF8A, STOP_AT_POLY_BUILDING_INTERIOR6},
    {0x05B0BE, STOP_AT_POLY_BUILDING_INTERIOR5to6},
    {0x05B332, STOP_AT_WALL_BUILDING},
    {0x04F462, STOP_AT_COORD_COMET},
    {0x04F496, STOP_AT_MATRIX_COMET},
    {0x04F4B8, STOP_AT_POLY_COMET},
    {0x04F4C0, STOP_AT_POLY_COMET},
    {0x054634, STOP_AT_COORD_LINE_ROADS},
    {0x054676, STOP_AT_LINE_ROADS},
    {0x05469C, STOP_AT_LINE_ROADS},
    {0x0546B2, STOP_AT_LINE_ROADS},
    {0x056496, STOP_AT_LINE_ROADS_CENTER},
    {0x056442, STOP_AT_COORD_POLY_ROADS},
    {0x05649C, STOP_AT_POLY_ROADS},
    {0x053CB6, STOP_AT_COORD_TAGS},
    {0x053CFA, STOP_AT_LINE_TAGS2},
    {0x053CF0, STOP_AT_POLY_TAGS2},
    {0x052BF4, STOP_AT_COORD_PLANET},
    {0x052C1A, STOP_AT_MATRIX_PLANET},
    {0x052756, STOP_AT_COORD_PLANET},
    {0x05277C, STOP_AT_MATRIX_PLANET},
    {0x052C70, STOP_AT_DRAW_PLANET},
    {0x052B36, STOP_AT_DRAW_PLANET},
    {0x04F4E6, STOP_AT_DRAW_COMET},
    {0x050006, STOP_AT_DRAW_STARS_SPACE},
    {0x04FF4C, STOP_AT_DRAW_STARS_GROUND},
    {0x04FE24, STOP_AT_DRAW_STARS_FLYING},
    {0x04FCAC, STOP_AT_DRAW_STARS_FLYING2},
    {0x050FC2, STOP_AT_DRAW_STARS_INTERSTELLAR},
    {0x050BF4, STOP_AT_DRAW_SUN_INTERSTELLAR},
    {0x050BB8, STOP_AT_CLEAR_SCREEN3},
    {0x0563B8, STOP_AT_COORD_ISLANDS},
    {0x056416, STOP_AT_POLY_ISLANDS},
    {0x056410, STOP_AT_LINE_ISLANDS},
    {0x0511FE, STOP_AT_DRAW_SIGHTS},
    {0x05351A, STOP_AT_COORD_EXPLOSION},
    {0x05356C, STOP_AT_DRAW_EXPLOSION},
    {0x04C514, STOP_AT_COORD_EXPLOSION},
    {0x04C6F0, STOP_AT_DRAW_EXPLOSION},
    {0x052C42, STOP_AT_PATCH_RENDER},
    {0x0528C4, STOP_AT_PATCH_RENDER},
    {0x045806, STOP_AT_PATCH_RENDER},
    {0x053276, STOP_AT_PATCH_RENDER},
    {0x059622, STOP_AT_PATCH_VR},
    {0x0597CA, STOP_AT_PATCH_VR},
    {0x0597F2, STOP_AT_PATCH_VR},
    {0x059944, STOP_AT_PATCH_VR},
    {0x058EA8, STOP_AT_PATCH_VR},
    {0x058060, STOP_AT_PATCH_VR},
    {0x058918, STOP_AT_PATCH_VR},
    {0x000000, STOP_AT_END},
};

// VR movement injection; filled and applied by the headset's locomotion.
static struct vr_move vr_move;

const struct vr_move *vantor_get_vr_move() { return &vr_move; }

// 1 while the game passes its walking call site rather than a craft's.
static int info_walking;

// A null pointer keeps that direction's earlier steps; only the flag, the factors and the index
// always change.
void vantor_vr_move(int override, const int32_t *east, const int32_t *north, int yaw, int pitch)
{
    vr_move.override = override;
    for (int i = 0; i < 4; i++) {
        if (east)
            vr_move.east[i] = east[i];
        if (north)
            vr_move.north[i] = north[i];
    }
    // Steps of the previous batch that were not yet handed out are dropped here.
    vr_move.index = 0;
    vr_move.yaw = yaw;
    vr_move.pitch = pitch;
}

int vantor_get_info_walking() { return info_walking; }

void vantor_patch_vr()
{
    uint32_t *d = m68ki_cpu.dar;
    switch (m68ki_cpu.pc) {
    case 0x059622: // the main loop's walking call
        // The flag holds until the guest passes a call site of the other kind, so between stops it
        // tells the last site passed.
        info_walking = 1;
        break;
    case 0x0597CA: // the main loop's calls in a craft, low, high and in space
    case 0x0597F2:
    case 0x059944:
        info_walking = 0;
        break;
    case 0x058EA8: // the position step: D2 east, D3 north
        // After the fourth step the index rests at 4 and the game's own D2 and D3 stand, until
        // vantor_vr_move starts a new batch. The test also keeps the index inside the two arrays.
        if (vr_move.override && vr_move.index <= 3) {
            d[2] = (uint32_t)vr_move.east[vr_move.index];
            d[3] = (uint32_t)vr_move.north[vr_move.index];
            vr_move.index++;
        }
        break;
    case 0x058060: { // the pitch step in D1, kept to 12 bits
        // The low word is taken as signed before scaling. With D1 = 0xFFF0 and a factor of 128,
        // the step is -16, scaled to -8 and stored as 0xFF8. The division rounds towards zero, so
        // a step of -1 at that factor becomes 0.
        int32_t step = (int16_t)(d[1] & 0xFFFF);
        d[1] = (uint32_t)(step * vr_move.pitch / 256) & 0xFFF;
        break;
    }
    default:
        break;
    }
}

// Override and index, four steps east, four north, the two factors and the walking flag: 13 values
// of 4 bytes, 52 in all. A field added to the record must be counted here, written in
// vantor_state_save and read in read_vantor_state.
enum { VANTOR_STATE_SIZE = 4 * (2 + 4 + 4 + 2 + 1) };

size_t vantor_state_size() { return VANTOR_STATE_SIZE; }

// The order of the fields is the record's format and must match read_vantor_state; `out` needs
// room for vantor_state_size() bytes.
void vantor_state_save(uint8_t *out)
{
    state_writer w{out};
    w.i32(vr_move.override);
    w.i32(vr_move.index);
    for (int i = 0; i < 4; i++)
        w.i32(vr_move.east[i]);
    for (int i = 0; i < 4; i++)
        w.i32(vr_move.north[i]);
    w.i32(vr_move.yaw);
    w.i32(vr_move.pitch);
    w.i32(info_walking);
}

// Fills the caller's variables rather than the live ones, so that vantor_state_check can decode a
// record without disturbing the running game.
static void read_vantor_state(const uint8_t *in, struct vr_move &m, int &walking)
{
    state_reader r{in, in + VANTOR_STATE_SIZE};
    m.override = r.i32();
    m.index = r.i32();
    for (int i = 0; i < 4; i++)
        m.east[i] = r.i32();
    for (int i = 0; i < 4; i++)
        m.north[i] = r.i32();
    m.yaw = r.i32();
    m.pitch = r.i32();
    walking = r.i32();
}

int vantor_state_check(const uint8_t *in, size_t size)
{
    // The length comes first because the decoding below reads a fixed number of bytes.
    if (size != VANTOR_STATE_SIZE)
        return STATE_RECORD_LENGTH;
    struct vr_move m;
    int walking;
    read_vantor_state(in, m, walking);
    // The pitch factor multiplies a 16-bit step: keep the product within an int.
    if (!state_flag((uint32_t)m.override) || m.index < 0 || m.index > 4 || !state_flag((uint32_t)walking) ||
        m.pitch < -65536 || m.pitch > 65536)
        return STATE_RECORD_VALUE;
    return STATE_RECORD_OK;
}

// Checks nothing itself: a negative index, which vantor_state_check refuses, would pass the `index
// <= 3` test in vantor_patch_vr and read before the arrays.
void vantor_state_load(const uint8_t *in) { read_vantor_state(in, vr_move, info_walking); }

// The inverse of the yaw conversion in vantor_get_orientation: the sign is turned and half a turn
// added. A yaw of -pi/2 gives u = 256 and the stored heading 768, which that function's formula
// turns back into -pi/2.
void vantor_set_orientation(double yaw)
{
    // The remainder keeps u between -1024 and 1024, so a yaw that has grown over many turns still
    // fits the 16-bit heading. It may be negative; the mask below brings it into 0..1023.
    double u = fmod(-yaw * 1024.0 * 0.5 / 3.141592653589793, 1024.0);
    // Truncated, but a whole number of units that the radians missed by a
    // rounding error stays that number (else a turn could come out one short).
    int16_t heading = (int16_t)(u + copysign(1e-6, u));
    m68k_write_memory_16(GUEST_CONTROL_HEADING, (uint16_t)((heading + 512) & 0x3FF));
}

void vantor_load()
{
    vr_move = {};
    // 256 stands for a factor of one. Left at zero, the pitch factor would cancel every pitch step
    // of the game.
    vr_move.yaw = 256;
    vr_move.pitch = 256;
    info_walking = 0;
    // Overwrites whatever vantor_patch changed, so the patches have to be made again after each
    // load.
    for (int i = 0; 4 * i < vantor2_hex_size; i++)
        m68k_write_memory_32(4 * i, vantor2_hex[i]);
}

// The delay loops of the game's disk routines: the only check that the image is
// the expected one.
static int patch_loop_counter(uint32_t address, uint32_t expected, const char *message)
{
    // A successful patch leaves 1 here, so a second run without a fresh vantor_load fails this
    // comparison.
    if (m68k_read_memory_32(address) != expected) {
        print_error("%s", message);
        return -1;
    }
    m68k_write_memory_32(address, 1);
    return 0;
}

int vantor_patch()
{
    enum : uint32_t { NOP = 0x4E71 };
    m68k_write_memory_32(0x000000, 0x0007FFFA); // reset stack pointer
    m68k_write_memory_32(0x000004, 0x00059484); // reset program counter: the game's entry
    // The pitch test before the star drawing: always draw the stars (the call at
    // 0x04FDB6), then go on at 0x04FDBA.
    for (uint32_t a = 0x04FD90; a <= 0x04FDB4; a += 2)
        m68k_write_memory_16(a, NOP);
    // The frame wait: the WAIT_VBL stop at 0x059A4E replaces its BEQ.
    m68k_write_memory_16(0x059A54, NOP);
    // The first mismatch ends the test. The reset vectors and the NOPs are already written by
    // then, so a failure leaves the image partly patched.
    if (patch_loop_counter(0x055398, 0x0000091B, "expecting loop counter of 0x0000091b here, please fix!\n") < 0 ||
        patch_loop_counter(0x054FFC, 0x00000D02, "expecting loop counter of 0x00000d02 here, please fix!\n") < 0)
        return -1;
    return 0;
}

void vantor_patch_render()
{
    // A reference to the core's own PC: assigning it moves the guest on, while its registers and
    // stack stay as they are.
    uint32_t &pc = m68ki_cpu.pc;
    switch (pc) {
    case 0x052C42:
        pc = 0x052C4C;
        break; // BPL taken
    case 0x0528C4:
        pc = 0x0528CE;
        break; // BPL taken
    case 0x045806:
        pc = 0x045804;
        break; // the RTS before: the routine returns at once
    case 0x053276:
        pc = 0x053278;
        break; // BNE not taken
    // The stop table lists this address as STOP_AT_POINT_BEACON, not STOP_AT_PATCH_RENDER, so the
    // case takes effect only if this function is called at that stop as well.
    case 0x053284:
        pc = 0x053288;
        break; // the RTS after the BRA: no drawing of the beacon point
    default:
        break;
    }
}

// Guest state.

static uint32_t W(uint32_t a) { return m68k_read_memory_16(a); }
// The same word as W reads, but signed: 0xFFFF is -1 here and 65535 there.
static int16_t S(uint32_t a) { return (int16_t)m68k_read_memory_16(a); }
static uint32_t L(uint32_t a) { return m68k_read_memory_32(a); }
// The core keeps D0 to D7 in dar[0..7] and A0 to A7 after them. The value belongs to the current
// stop and changes as the guest runs on.
static uint32_t A(int n) { return m68ki_cpu.dar[8 + n]; }

static const double PI = 3.141592653589793;
static const double TURN_1024 = 2.0 * PI / 1024.0;
static const double TURN_2_26 = 2.0 * PI / 67108864.0;

// The three palettes are found through pointers in guest RAM, read anew at each call, so the
// result follows the game when it switches palettes.
uint32_t vantor_palette_view() { return L(GUEST_PALETTE_VIEW_PTR); }
uint32_t vantor_palette_render() { return L(GUEST_PALETTE_RENDER_PTR); }
uint32_t vantor_palette_predefined() { return L(GUEST_PALETTE_PREDEFINED_PTR); }
uint32_t vantor_palette_stars() { return GUEST_STAR_COLOURS; }
uint32_t vantor_star_table() { return GUEST_STAR_TABLE; }
uint32_t vantor_planet_scale_index() { return GUEST_PLANET_SCALE; }

void vantor_get_location(int32_t *east, int32_t *height, int32_t *north)
{
    *east = (int32_t)L(GUEST_VIEWER_EAST);
    *height = (int32_t)L(GUEST_VIEWER_HEIGHT);
    *north = (int32_t)L(GUEST_VIEWER_NORTH);
}

// The game's pitch is offset by 513 steps and its yaw by half a turn.
void vantor_get_orientation(double *roll, double *pitch, double *yaw)
{
    *roll = (W(GUEST_VIEW_ROLL) & 0x3FF) * TURN_1024;
    *pitch = -(((W(GUEST_VIEW_PITCH) + 513) & 0x3FF) * TURN_1024);
    *yaw = -(((W(GUEST_VIEW_YAW) + 512) & 0x3FF) * TURN_1024);
}

// The stored words without the offsets, mask and sign change of vantor_get_orientation.
void vantor_get_orientation_raw(int16_t *pitch, uint16_t *yaw)
{
    *pitch = S(GUEST_VIEW_PITCH);
    *yaw = (uint16_t)W(GUEST_VIEW_YAW);
}

void vantor_get_orientation_planet(double *inclination, double *azimuth, int improved)
{
    if (improved) {
        // The stored angle has 2^28 steps a turn, and the shift brings it to 2^26. A stored 0
        // becomes 0x1000000, a quarter turn; 0x0C000000 becomes 0x4000000, which the mask wraps to
        // 0.
        uint32_t i = ((L(GUEST_SKY_INCLINATION) >> 2) + 0x1000000) & 0x3FFFFFF; // plus a quarter turn
        // Two reads: the first gets the table's address, the second the entry in it. The entry is
        // already in 2^26 steps a turn, so only the term added below is shifted.
        uint32_t base = L(L(GUEST_SKY_TABLE_PTR) + GUEST_SKY_AZIMUTH_OFFSET);
        uint32_t a = (base + (L(GUEST_SKY_AZIMUTH_TERM) >> 2)) & 0x3FFFFFF;
        *inclination = i * TURN_2_26;
        *azimuth = -(a * TURN_2_26);
    } else {
        *inclination = (W(GUEST_SKY_INCLINATION_WORD) & 0x3FF) * TURN_1024;
        *azimuth = -((W(GUEST_SKY_AZIMUTH_WORD) & 0x3FF) * TURN_1024);
    }
}

void vantor_get_object_info(int *id, int32_t *east, int32_t *height, int32_t *north)
{
    // The record's guest address serves as the object's id, so A0 must point at the object when
    // this is called.
    uint32_t a0 = A(0);
    *id = (int)a0;
    *east = (int32_t)L(a0 + GUEST_OBJECT_EAST);
    *height = (int32_t)L(a0 + GUEST_OBJECT_HEIGHT);
    *north = (int32_t)L(a0 + GUEST_OBJECT_NORTH);
}

void vantor_coord_building_interior(int16_t *east, int32_t *height1, int32_t *height2, int32_t *height3,
                                    int32_t *height4, int16_t *north)
{
    // A2 and A3 hold the origin that the corner is measured from. The differences wrap at 16 bits
    // as signed words: 0x0010 - 0xFFF0 gives 32.
    uint32_t a0 = A(0);
    *east = (int16_t)(uint16_t)(W(a0 + GUEST_INTERIOR_CORNER_EAST) - (A(2) & 0xFFFF));
    *north = (int16_t)(uint16_t)(W(a0 + GUEST_INTERIOR_CORNER_NORTH) - (A(3) & 0xFFFF));
    // Heights are relative to this reference, the first one being level 0. With a reference of 100
    // and a table entry of 40, height1 is -100 and height2 is -60. They are 32 bits wide because
    // the difference of two signed words may not fit in 16.
    int32_t h = S(GUEST_INTERIOR_REF_HEIGHT);
    *height1 = -h;
    *height2 = S(GUEST_INTERIOR_HEIGHTS) - h;
    *height3 = S(GUEST_INTERIOR_HEIGHTS + 2) - h;
    *height4 = S(GUEST_INTERIOR_HEIGHTS + 4) - h;
}

// Bits 5 to 8 of the word, as an index 0..15: 0x00A0 gives 5.
int vantor_line_tags_index() { return (W(GUEST_STREET_COLOUR) >> 5) & 0xF; }
int vantor_street_color_index() { return (W(GUEST_STREET_COLOUR) >> 5) & 0xF; }
uint16_t vantor_poly_tags_color() { return (uint16_t)W(GUEST_TAG_POLY_COLOUR); }
int vantor_background_index() { return (int)(W(GUEST_BACKGROUND) >> 2); }
