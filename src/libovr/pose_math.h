// Quaternion arithmetic on the headset layer's poses, shared by its backends.
#pragma once

#include "hmd.h"

// The rotation b followed by a.
inline ovrQuatf quat_multiply(ovrQuatf a, ovrQuatf b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// v rotated by the unit quaternion q: v + 2w (u x v) + 2 u x (u x v), u its vector part.
inline ovrVector3f quat_rotate(ovrQuatf q, ovrVector3f v)
{
    ovrVector3f t = {2.0f * (q.y * v.z - q.z * v.y), 2.0f * (q.z * v.x - q.x * v.z),
                     2.0f * (q.x * v.y - q.y * v.x)};
    return {v.x + q.w * t.x + (q.y * t.z - q.z * t.y), v.y + q.w * t.y + (q.z * t.x - q.x * t.z),
            v.z + q.w * t.z + (q.x * t.y - q.y * t.x)};
}

// Each eye's pose from the head's and the eye's offset from the head.
inline void eye_poses_from_head(const ovrPosef &head, const ovrPosef hmd_to_eye_pose[ovrEye_Count],
                                ovrPosef out[ovrEye_Count])
{
    for (int e = 0; e < ovrEye_Count; e++) {
        ovrVector3f offset = quat_rotate(head.Orientation, hmd_to_eye_pose[e].Position);
        out[e].Orientation = quat_multiply(head.Orientation, hmd_to_eye_pose[e].Orientation);
        out[e].Position = {head.Position.x + offset.x, head.Position.y + offset.y, head.Position.z + offset.z};
    }
}
