// The joystick port: what the guest sees, with releases held until the frame ends.
#include "joystick.h"

#include "chip_registers.h"
#include "state_record.h"

namespace {

// What the guest sees.
int joystick_left, joystick_right, joystick_up, joystick_down, joystick_fire;
// What the host last asked for, applied at the next reset_joystick.
int joystick_left_reset, joystick_right_reset, joystick_up_reset, joystick_down_reset, joystick_fire_reset;

void set_one(int value, int &state, int &latch)
{
    if (value < 0)
        return;
    if (value) {
        state = 1;
        latch = 1;
    } else {
        latch = 0;
    }
}

} // namespace

void set_joystick(int left, int right, int up, int down, int fire)
{
    set_one(left, joystick_left, joystick_left_reset);
    set_one(right, joystick_right, joystick_right_reset);
    set_one(up, joystick_up, joystick_up_reset);
    set_one(down, joystick_down, joystick_down_reset);
    set_one(fire, joystick_fire, joystick_fire_reset);
}

void reset_joystick()
{
    joystick_left = joystick_left_reset;
    joystick_right = joystick_right_reset;
    joystick_up = joystick_up_reset;
    joystick_down = joystick_down_reset;
    joystick_fire = joystick_fire_reset;
}

uint16_t emulate_joystick_read(uint32_t address)
{
    if (address == chip_address(JOY1DAT)) {
        // The quadrature counters of a digital stick: bit 1/9 = right/left,
        // bit 0/8 = that XOR down/up.
        int r = joystick_right, l = joystick_left;
        return (uint16_t)((r << 1) | (r ^ joystick_down) | (l << 9) | ((l ^ joystick_up) << 8));
    }
    if (address == cia_word(CIAA_PRA))
        return joystick_fire ? 0xFF7F : 0xFFFF; // fire line, active low
    return 0xFFFF;
}

// The save-state record: the five lines, then their latched releases, one byte each.
static int *const joystick_fields[] = {
    &joystick_left,       &joystick_right,       &joystick_up,       &joystick_down,       &joystick_fire,
    &joystick_left_reset, &joystick_right_reset, &joystick_up_reset, &joystick_down_reset, &joystick_fire_reset};
enum { JOYSTICK_STATE_SIZE = sizeof joystick_fields / sizeof joystick_fields[0] };

size_t joystick_state_size() { return JOYSTICK_STATE_SIZE; }

void joystick_state_save(uint8_t *out)
{
    for (int *field : joystick_fields)
        *out++ = (uint8_t)*field;
}

int joystick_state_check(const uint8_t *in, size_t size)
{
    if (size != JOYSTICK_STATE_SIZE)
        return STATE_RECORD_LENGTH;
    for (size_t i = 0; i < size; i++)
        if (!state_flag(in[i]))
            return STATE_RECORD_VALUE;
    return STATE_RECORD_OK;
}

void joystick_state_load(const uint8_t *in)
{
    for (int *field : joystick_fields)
        *field = *in++;
}

void joystick_held(int held[JOYSTICK_LINES])
{
    const int latched[JOYSTICK_LINES] = {joystick_left_reset, joystick_right_reset, joystick_up_reset,
                                         joystick_down_reset, joystick_fire_reset};
    for (int i = 0; i < JOYSTICK_LINES; i++)
        held[i] = latched[i];
}

void joystick_match_held(const int held[JOYSTICK_LINES])
{
    // A line held in the guest and not by the player is released as a real release
    // is: the guest sees it until its frame ends.
    set_joystick(held[0], held[1], held[2], held[3], held[4]);
}
