// The keyboard's serial line into CIA-A.
#pragma once

#include <cstdint>

uint16_t emulate_keyboard_read(uint32_t address);
