// The guest's audio interrupt, run from inside the sound rendering.
#include "sound_irq.h"

#include "libcpu/execute.h"

void sound_irq() { execute_cpu(4, nullptr); }
