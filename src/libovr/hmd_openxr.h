// The OpenXR backend of the headset layer (hmd_openxr_backend in hmd_backend.h):
// what tests can ask of it beyond the runtime calls.
#pragma once

#include <cstdint>

// The session's last state (XrSessionState; 0 before a session), 1 while it runs
// (between xrBeginSession and xrEndSession).
int hmd_openxr_session_state();
int hmd_openxr_running();
// 1 once the runtime ended the session or lost it (a quit event has been queued).
int hmd_openxr_quit_requested();
// Frames submitted with xrEndFrame since the runtime was initialised.
long hmd_openxr_frames_submitted();
// Per eye: 1 when the caller renders straight into the runtime's images, 0 when
// into our multisampled target resolved into them; -1 with no such swap chain.
int hmd_openxr_renders_direct(int eye);
// 1 while the headset is away (lost, or not ready at start) and asked for again
// every 2 s; 1 from hmd_openxr_gone once it cannot come back.
int hmd_openxr_headset_lost();
int hmd_openxr_gone();
// The clock of those tries, in milliseconds (null: the steady clock again).
void hmd_openxr_set_clock(uint32_t (*now_ms)());
