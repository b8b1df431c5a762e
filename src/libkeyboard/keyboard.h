// The Amiga keyboard: host key presses queued as raw key codes for CIA-A's serial line.
#pragma once

#include "keycodes.h"

#include <cstdint>

enum { KEYBOARD_QUEUE_SIZE = 16 };

// A key was pressed (down non-zero) or released. Keys without an Amiga raw code
// are ignored, as are presses of a held key and releases of a key not held.
void set_amiga_key(enum keycode key, int down);

// Guest reads of CIA-A (words, chip_registers.h): serial data (CIAA_SDR) takes the next
// queued code, the interrupt control register (CIAA_ICR) shows whether one waits; others 0xFFFF.
uint16_t emulate_keyboard_read(uint32_t address);

// For tests: empties the queue and forgets every held key (the program never does).
void reset_keyboard();
