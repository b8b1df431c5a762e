// Orientation helper: yaw, pitch and roll from a headset quaternion.
#pragma once

#include "hmd.h"

// Yaw about y, pitch about x, roll about z (radians, counter-clockwise looking
// towards the origin), decomposed in that order; at +-90 degrees pitch the
// whole rotation goes into roll.
void ovrOrientation2yawpitchroll(ovrQuatf orientation, float *yaw, float *pitch, float *roll);
