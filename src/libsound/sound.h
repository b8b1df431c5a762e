// Paula's four audio channels and the sound ring buffer.
#pragma once

#include <cstdint>

void emulate_sound_write(uint32_t address, uint16_t value, int samplerate);
