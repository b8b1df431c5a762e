// Orientation helper: yaw, pitch and roll from a headset quaternion.
#include "helper.h"

#include <cmath>

// Converts a unit quaternion to angles by way of s, the sine of the pitch, treating the two poles
// apart.
void ovrOrientation2yawpitchroll(ovrQuatf q, float *yaw, float *pitch, float *roll)
{
    const float pi = 3.14159265358979f;
    float x = q.x, y = q.y, z = q.z, w = q.w;
    float s = 2.0f * (w * x - y * z);
    // At the poles yaw and roll turn about the same axis, so only their combination is defined.
    // These branches also keep asinf's argument within -1 to 1.
    if (s < -1.0f + 1e-7f) {
        *yaw = 0.0f;
        *pitch = -pi / 2.0f;
        *roll = atan2f(2.0f * (w * z - x * y), w * w + x * x - y * y - z * z);
    } else if (s > 1.0f - 1e-7f) {
        *yaw = 0.0f;
        *pitch = pi / 2.0f;
        *roll = atan2f(2.0f * (w * z - x * y), w * w + x * x - y * y - z * z);
    } else {
        *yaw = -atan2f(-2.0f * (w * y + x * z), w * w + z * z - x * x - y * y);
        *pitch = asinf(s);
        *roll = atan2f(2.0f * (w * z + x * y), w * w + y * y - x * x - z * z);
    }
}
