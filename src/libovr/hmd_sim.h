// Controls of the simulated headset, for tests: poses, controller input, failures
// and a look at the frames it was given.
#pragma once

#include "hmd.h"

#include <cstdint>

// The simulated headset's make-up.
constexpr float HMD_SIM_EYE_HEIGHT = 1.65f;  // metres above the floor
constexpr float HMD_SIM_EYE_OFFSET = 0.032f; // metres from the head's centre
constexpr float HMD_SIM_REFRESH_RATE = 90.0f;
constexpr int HMD_SIM_SWAP_CHAIN_LENGTH = 3;

// Calls that can be made to fail, as a bit mask.
enum hmd_sim_failure : uint32_t {
    HMD_SIM_FAIL_INITIALIZE = 1u << 0, // no runtime
    HMD_SIM_FAIL_CREATE = 1u << 1,     // no headset connected
    HMD_SIM_FAIL_SWAP_CHAIN = 1u << 2,
    HMD_SIM_FAIL_MIRROR = 1u << 3,
    HMD_SIM_FAIL_WAIT = 1u << 4,
    HMD_SIM_FAIL_BEGIN = 1u << 5,
    HMD_SIM_FAIL_END = 1u << 6,
    HMD_SIM_FAIL_LAYERS = 1u << 7, // no chains of two layers (one chain an eye still)
};

// Back to a still head at standing eye height looking ahead, hands not tracked,
// no controller input, pacing on and no failures. Leaves open objects alone.
void reset_hmd_sim();
// Poses and input reported from the next tracking and input queries on.
void hmd_sim_set_head_pose(const ovrPosef &pose);
// The head pose the next tracking query reports.
ovrPosef hmd_sim_head_pose();
void hmd_sim_set_hand(int hand, const ovrPosef &pose, uint32_t status_flags);
// The controller state; null makes the input query fail again.
void hmd_sim_set_input(const ovrInputState *state);
// 0 lets ovr_WaitToBeginFrame return at once instead of pacing at 90 Hz.
void hmd_sim_set_pacing(int on);
void hmd_sim_set_failures(uint32_t mask);

// The display's rate from the next frame on (frames per second, above 1;
// HMD_SIM_REFRESH_RATE after a reset); its period is what the frames report.
void hmd_sim_set_refresh_rate(float hz);
// The next frame waited for reports that it missed this many displays (its
// display time lies that many periods further on), as a late frame does.
void hmd_sim_skip_periods(int periods);
// What the session status reports (ovr_GetSessionStatus): 0 hides the frames
// from the headset (IsVisible false), as when a runtime shows its own menu.
void hmd_sim_set_visible(int visible);
// The runtime recentres its space: ShouldRecenter until the flag is cleared.
void hmd_sim_request_recenter();

// The vibrations asked for since the reset, oldest first (the last
// HMD_SIM_PULSES_KEPT of them).
enum { HMD_SIM_PULSES_KEPT = 64 };
struct hmd_sim_pulse {
    int hand;        // ovrHand_Left or ovrHand_Right
    float frequency; // as asked, 0 ... 1
    float amplitude; // 0 ... 1, 0 stopped it
    double seconds;  // how long it lasts
    int64_t frame;   // frames submitted before it
};
int hmd_sim_pulse_count();
// The i-th kept pulse, oldest first; null past the last.
const hmd_sim_pulse *hmd_sim_pulse_at(int i);

// Frames submitted with ovr_EndFrame since the runtime was initialised.
int64_t hmd_sim_frames_submitted();
// The last submitted image of one eye as the headset shows it (resolved, with
// the frame's quad layers composed over it, rows top first, RGBA), or the
// mirror texture (rows top first). 0, or -1 when there is none of that size.
int hmd_sim_read_eye(int eye, uint8_t *rgba, int width, int height);
int hmd_sim_read_mirror(uint8_t *rgba, int width, int height);
// Quad layers composed into the eyes of the last submitted frame.
int hmd_sim_quads_shown();
// Runtime, session, swap chains and mirror still alive, counted together.
int hmd_sim_live_objects();
// Description of the i-th live swap chain (in creation order), with the sample
// count it really got; null past the last.
const ovrTextureSwapChainDesc *hmd_sim_chain_desc(int i);
