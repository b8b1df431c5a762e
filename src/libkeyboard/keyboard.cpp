// The Amiga keyboard: a 16-code queue read by the guest through CIA-A.
#include "keyboard.h"

#include "chip_registers.h"

#include "libsdl/print.h"
#include "state_record.h"

#include <cstring>

namespace {

// ICR bit 3: the serial port has received a byte.
const uint16_t ICR_SP = 0x08;

// One bit per raw code: held as far as the guest has been told.
uint32_t keydown[4];
uint8_t buffer[KEYBOARD_QUEUE_SIZE];
int buffer_len;

int find_code(enum keycode key)
{
    for (const keycode_entry *e = keycodes; e->key != KEYCODE_UNDEFINED; e++)
        if (e->key == key)
            return e->code;
    return -1;
}

void queue(uint8_t code)
{
    if (buffer_len == KEYBOARD_QUEUE_SIZE) {
        _print_info("keyboard buffer overflow\n");
        return;
    }
    buffer[buffer_len++] = code;
}

} // namespace

void set_amiga_key(enum keycode key, int down)
{
    int found = find_code(key);
    if (found < 0)
        return;
    uint8_t code = (uint8_t)found;
    uint32_t &word = keydown[code / 32];
    uint32_t bit = 1u << (code % 32);
    if (down) {
        // A held key's host auto-repeat ends here: the Amiga sends one press.
        if (word & bit)
            return;
        word |= bit;
    } else {
        if (!(word & bit))
            return;
        word &= ~bit;
        code |= 0x80;
    }
    queue(code);
}

uint16_t emulate_keyboard_read(uint32_t address)
{
    switch (address) {
    case cia_word(CIAA_SDR): {
        if (buffer_len == 0)
            return 0xFFFF;
        uint8_t k = buffer[0];
        buffer_len--;
        memmove(buffer, buffer + 1, (size_t)buffer_len);
        // The keyboard line sends bit 7 last and is active low.
        uint8_t rotated = (uint8_t)((k << 1) | (k >> 7));
        return (uint16_t)(0xFF00 | (uint8_t)~rotated);
    }
    case cia_word(CIAA_ICR):
        return buffer_len ? (uint16_t)(0xFF00 | ICR_SP) : (uint16_t)0xFF00;
    default:
        return 0xFFFF;
    }
}

void reset_keyboard()
{
    memset(keydown, 0, sizeof keydown);
    buffer_len = 0;
}

enum { KEYBOARD_STATE_SIZE = 4 * 4 + KEYBOARD_QUEUE_SIZE + 1 };

size_t keyboard_state_size() { return KEYBOARD_STATE_SIZE; }

void keyboard_state_save(uint8_t *out)
{
    state_writer w{out};
    for (uint32_t word : keydown)
        w.u32(word);
    w.bytes(buffer, sizeof buffer);
    w.u8((uint32_t)buffer_len);
}

int keyboard_state_check(const uint8_t *in, size_t size)
{
    if (size != KEYBOARD_STATE_SIZE)
        return STATE_RECORD_LENGTH;
    return in[size - 1] <= KEYBOARD_QUEUE_SIZE ? STATE_RECORD_OK : STATE_RECORD_VALUE;
}

void keyboard_state_load(const uint8_t *in)
{
    state_reader r{in, in + KEYBOARD_STATE_SIZE};
    for (uint32_t &word : keydown)
        word = r.u32();
    r.bytes(buffer, sizeof buffer);
    buffer_len = (int)r.u8();
}

void keyboard_held(uint32_t held[KEYBOARD_HELD_WORDS]) { memcpy(held, keydown, sizeof keydown); }

void keyboard_match_held(const uint32_t held[KEYBOARD_HELD_WORDS])
{
    // Releases first, then presses, each in raw-code order: what the guest reads when
    // the player lets go of some keys and takes others.
    for (int pass = 0; pass < 2; pass++)
        for (int code = 0; code < 32 * KEYBOARD_HELD_WORDS; code++) {
            uint32_t bit = 1u << (code % 32);
            uint32_t &word = keydown[code / 32];
            bool guest = (word & bit) != 0, player = (held[code / 32] & bit) != 0;
            if (guest == player || (pass == 0) != guest)
                continue;
            word ^= bit;
            queue((uint8_t)(guest ? code | 0x80 : code));
        }
}
