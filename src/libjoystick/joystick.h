// The joystick port: JOY1DAT and the fire button on CIA-A port A.
#pragma once

#include <cstdint>

uint16_t emulate_joystick_read(uint32_t address);
