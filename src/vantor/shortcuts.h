// Host keyboard shortcuts, cursor keys and controller as joystick, window resize.
#pragma once

#include "keycodes.h"

#include <span>

// The inserted mission disk, 0 for none, 1 or 2 (read by the game saves).
extern int mission_disk;
// The hand controllers' last thrust level sent to the game; any other key
// clears it so that the next thrust is sent again.
extern int thrust_last;

// Every key press (down 1) and release (down 0) of the host keyboard.
void keyboard_sdl(int down, enum keycode keycode);
// Every change of the game controller: axes about -1.0..1.0 (negative = left/up).
void joystick_sdl(double x, double y, int fire);
// The window changed its size.
void resize_window(int width, int height);

// For tests: modifiers, controller memory and mission disk back to their start.
void reset_shortcuts();

// One host shortcut: CTRL held and `key` pressed runs `run`. `name` is the key
// as the help pages write it ("F5"); `help` says what it does, in the words of the
// "Host keys" page ("to ..."), and is set for the host's own additions to the
// game's keys only (the game's pages list the others).
struct host_shortcut {
    enum keycode key;
    const char *name;
    const char *help;
    void (*run)();
};
// The table the shortcuts are dispatched from.
std::span<const host_shortcut> host_shortcuts();
