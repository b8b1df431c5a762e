// The joystick port: JOY1DAT and the fire button on CIA-A port A.
#pragma once

#include <cstddef>
#include <cstdint>

// Per input: negative leaves it, 1 presses (the guest sees it at once), 0 releases
// (the guest keeps seeing the press until the next reset_joystick).
void set_joystick(int left, int right, int up, int down, int fire);
// Applies the latched releases; called after each emulated game frame.
void reset_joystick();
// Guest reads of JOY1DAT and CIA-A port A (words, chip_registers.h); others 0xFFFF.
uint16_t emulate_joystick_read(uint32_t address);

// What the guest sees and the held releases as a plain byte record (save states): its size, writing it, checking a
// record (0, or STATE_RECORD_LENGTH / STATE_RECORD_VALUE of state_record.h) and taking
// one that passed the check.
size_t joystick_state_size();
void joystick_state_save(uint8_t *out);
int joystick_state_check(const uint8_t *in, size_t size);
void joystick_state_load(const uint8_t *in);

// What the player holds, as the port was last told (left, right, up, down, fire; 1 held),
// and making the guest's port match it after a save state was taken: a line not held is
// released once (the guest sees it until its frame ends), a held one pressed.
enum { JOYSTICK_LINES = 5 };
void joystick_held(int held[JOYSTICK_LINES]);
void joystick_match_held(const int held[JOYSTICK_LINES]);
