// A two-stick game controller as the simulated headset's hand controllers.
#pragma once

#include <cstdint>

// Opens game controller number index (negative: the first attached one with two
// sticks) and from then on reports it as the hand controllers. Needs SDL's
// joystick support initialised. 0, or -1 after an information line saying why
// no controller is used.
int hmd_controller_open(int index);
// Stops using the controller; safe in any state.
void hmd_controller_close();
// 1 while a controller is in use.
int hmd_controller_active();
// Reads the controller into the simulated headset: sticks, triggers, A/B/X/Y,
// stick clicks and START as the hand controllers' input; the right hand at the
// head, pointing where the D-pad aimed it (LB: down at the virtual keyboard's home row,
// RB: straight ahead again). Does nothing while no controller is in use.
void hmd_controller_poll();

// A short pulse in one hand (0 left, 1 right) of amplitude 0..1 for `seconds`: the
// controller rumbles on that hand's side (the left hand on its low-frequency motor,
// the right on its high-frequency one), a pulse in the other hand still running going
// on beside it. 0, or -1 while no controller is in use or it cannot rumble.
int hmd_controller_rumble(int hand, double amplitude, double seconds);

// For tests: the millisecond clock the D-pad's steady turn is timed by (null:
// SDL_GetTicks, the start).
typedef uint32_t (*hmd_controller_clock)();
void hmd_controller_set_clock(hmd_controller_clock clock);

// The pointer's aim relative to the head, radians (yaw positive to the left,
// pitch positive up), for tests.
void hmd_controller_aim(double *yaw, double *pitch);
