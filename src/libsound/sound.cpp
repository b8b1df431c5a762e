// Paula's four audio channels (not emulated yet: writes are dropped).
#include "sound.h"

void emulate_sound_write(uint32_t, uint16_t, int) {}
