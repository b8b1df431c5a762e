// The disk controller (not emulated yet: no drive answers).
#include "disk.h"

void emulate_disk_write(uint32_t, uint16_t) {}
uint16_t emulate_disk_read(uint32_t) { return 0xFFFF; }
