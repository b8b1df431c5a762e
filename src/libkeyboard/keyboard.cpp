// The keyboard (not emulated yet: nothing is ever received).
#include "keyboard.h"

uint16_t emulate_keyboard_read(uint32_t) { return 0xFFFF; }
