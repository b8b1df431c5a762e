// The Amiga keyboard: host key presses queued as raw key codes for CIA-A's serial line.
#pragma once

#include "keycodes.h"

#include <cstddef>
#include <cstdint>

enum { KEYBOARD_QUEUE_SIZE = 16 };

// A key was pressed (down non-zero) or released. Keys without an Amiga raw code
// are ignored, as are presses of a held key and releases of a key not held.
void set_amiga_key(enum keycode key, int down);

// Guest reads of CIA-A (words, chip_registers.h): serial data (CIAA_SDR) takes the next
// queued code, the interrupt control register (CIAA_ICR) shows whether one waits; others 0xFFFF.
uint16_t emulate_keyboard_read(uint32_t address);

// The held keys and the queue as a plain byte record (save states): its size, writing it, checking a
// record (0, or STATE_RECORD_LENGTH / STATE_RECORD_VALUE of state_record.h) and taking
// one that passed the check.
size_t keyboard_state_size();
void keyboard_state_save(uint8_t *out);
int keyboard_state_check(const uint8_t *in, size_t size);
void keyboard_state_load(const uint8_t *in);

// The raw codes held as far as the guest has been told, one bit each; and making the
// guest's keyboard match such a set (after a save state was taken, with what the player
// holds now): each key held in the guest but not in `held` is released once, each held
// only in `held` is pressed, through the queue as real key events.
enum { KEYBOARD_HELD_WORDS = 4 };
void keyboard_held(uint32_t held[KEYBOARD_HELD_WORDS]);
void keyboard_match_held(const uint32_t held[KEYBOARD_HELD_WORDS]);

// For tests: empties the queue and forgets every held key (the program never does).
void reset_keyboard();
