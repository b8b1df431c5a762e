// Translation of SDL key symbols into the host-neutral key codes.
#pragma once

#include "keycodes.h"

#include <cstdint>

// sym is an SDL_Keycode; symbols without a key code give KEYCODE_UNDEFINED.
enum keycode sdl2keycode(int32_t sym);
