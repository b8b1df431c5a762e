// The joystick port (not emulated yet: centred, fire up).
#include "joystick.h"

uint16_t emulate_joystick_read(uint32_t) { return 0xFFFF; }
