// The disk controller and the drive's control and status lines.
#pragma once

#include <cstdint>

void emulate_disk_write(uint32_t address, uint16_t value);
uint16_t emulate_disk_read(uint32_t address);
