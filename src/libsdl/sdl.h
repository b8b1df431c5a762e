// The one place that talks to SDL: window, events, controller, audio device, clock.
#pragma once

#include <cstdint>

// Milliseconds since SDL was initialised (wrapping 32-bit).
uint32_t ticks_sdl();

// Prints "#N: name" for every attached game controller on standard output.
void sdl_list_joysticks();
