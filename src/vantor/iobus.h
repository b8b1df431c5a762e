// The chip register bus: guest accesses outside RAM routed to the chip emulations.
#pragma once

#include <cstdint>

uint16_t io_read(uint32_t address);
void io_write(uint32_t address, uint16_t value);
