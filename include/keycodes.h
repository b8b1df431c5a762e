// The host-neutral key vocabulary spoken by every source of key presses.
#pragma once

#include <cstdint>

// Numbered from 0 in this order; the values are part of the interface (the
// virtual keyboard and the key translation store them).
enum keycode {
    KEYCODE_UNDEFINED,
    KEYCODE_LCTRL,
    KEYCODE_RCTRL,
    KEYCODE_LSHIFT,
    KEYCODE_RSHIFT,
    KEYCODE_LALT,
    KEYCODE_RALT,
    KEYCODE_LAMIGA,
    KEYCODE_RAMIGA,
    KEYCODE_CAPSLOCK,
    KEYCODE_HELP,
    KEYCODE_PAUSE, // host only
    KEYCODE_LEFT,
    KEYCODE_RIGHT,
    KEYCODE_UP,
    KEYCODE_DOWN,
    KEYCODE_END, // host only
    KEYCODE_a,
    KEYCODE_b,
    KEYCODE_c,
    KEYCODE_d,
    KEYCODE_e,
    KEYCODE_f,
    KEYCODE_g,
    KEYCODE_h,
    KEYCODE_i,
    KEYCODE_j,
    KEYCODE_k,
    KEYCODE_l,
    KEYCODE_m,
    KEYCODE_n,
    KEYCODE_o,
    KEYCODE_p,
    KEYCODE_q,
    KEYCODE_r,
    KEYCODE_s,
    KEYCODE_t,
    KEYCODE_u,
    KEYCODE_v,
    KEYCODE_w,
    KEYCODE_x,
    KEYCODE_y,
    KEYCODE_z,
    KEYCODE_0,
    KEYCODE_1,
    KEYCODE_2,
    KEYCODE_3,
    KEYCODE_4,
    KEYCODE_5,
    KEYCODE_6,
    KEYCODE_7,
    KEYCODE_8,
    KEYCODE_9,
    KEYCODE_KP_0,
    KEYCODE_KP_1,
    KEYCODE_KP_2,
    KEYCODE_KP_3,
    KEYCODE_KP_4,
    KEYCODE_KP_5,
    KEYCODE_KP_6,
    KEYCODE_KP_7,
    KEYCODE_KP_8,
    KEYCODE_KP_9,
    KEYCODE_KP_DIVIDE,
    KEYCODE_KP_MULTIPLY,
    KEYCODE_KP_MINUS,
    KEYCODE_KP_PLUS,
    KEYCODE_KP_PERIOD,
    KEYCODE_KP_ENTER,
    KEYCODE_KP_LPAREN,
    KEYCODE_KP_RPAREN,
    KEYCODE_F1,
    KEYCODE_F2,
    KEYCODE_F3,
    KEYCODE_F4,
    KEYCODE_F5,
    KEYCODE_F6,
    KEYCODE_F7,
    KEYCODE_F8,
    KEYCODE_F9,
    KEYCODE_F10,
    KEYCODE_SPACE,
    KEYCODE_BACKSPACE,
    KEYCODE_TAB,
    KEYCODE_RETURN,
    KEYCODE_ESCAPE,
    KEYCODE_DELETE,
    KEYCODE_INSERT, // host only
    KEYCODE_COMMA,
    KEYCODE_PERIOD,
    KEYCODE_LBRACKET,
    KEYCODE_RBRACKET,
    KEYCODE_SEMICOLON,
    KEYCODE_SLASH,
    KEYCODE_BACKSLASH,
    KEYCODE_QUOTE,
    KEYCODE_NUMBERSIGN, // international keyboards: next to RETURN
    KEYCODE_LTGT,       // international keyboards: next to left SHIFT
    KEYCODE_BACKQUOTE,
    KEYCODE_MINUS,
    KEYCODE_EQUAL,
};

enum { KEYCODE_COUNT = KEYCODE_EQUAL + 1 };

// One key and its Amiga raw key code.
struct keycode_entry {
    enum keycode key;
    uint8_t code;
};

enum { KEYCODES_ENTRIES = 97 };

// Every key the Amiga keyboard has, searched in order, then the end marker
// {KEYCODE_UNDEFINED, 0xFF}. PAUSE, END and INSERT are host keys and absent.
extern const keycode_entry keycodes[KEYCODES_ENTRIES + 1];
