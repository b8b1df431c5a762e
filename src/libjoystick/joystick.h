// The joystick port: JOY1DAT and the fire button on CIA-A port A.
#pragma once

#include <cstdint>

// Per input: negative leaves it, 1 presses (the guest sees it at once), 0 releases
// (the guest keeps seeing the press until the next reset_joystick).
void set_joystick(int left, int right, int up, int down, int fire);
// Applies the latched releases; called after each emulated game frame.
void reset_joystick();
// Guest reads of JOY1DAT and CIA-A port A (words, chip_registers.h); others 0xFFFF.
uint16_t emulate_joystick_read(uint32_t address);
