// The head-mounted display session (no headset yet).
#include "ovr.h"

void reset_observer_ovr() {}
