// --multisampling auto: start at 8 samples, halve them while the headset reports late
// frames during play, and double them again after a long stretch on time with room.
#pragma once

#include <cstdint>

enum { MULTISAMPLING_AUTO = -1 }; // config_multisampling when -m is not given or is "auto"

// Starts watching at `samples` (8), which is also the most it steps up to, from `now_us` on.
void msaa_auto_begin(int samples, uint64_t now_us);
// Stops watching (-m N, or a change the headset refused).
void msaa_auto_end();
int msaa_auto_active();

// One presented frame as the headset saw it.
struct msaa_auto_input {
    uint64_t now_us;  // the frame's end
    int late;         // the headset reported it late (a display time that skipped periods)
    int in_play;      // the game is played: no splash, help or menu page in front of it
    double period_us; // the headset's display period, 0 when unknown
    uint64_t busy_us; // the frame's own work, waiting for the headset left out
};

// Seconds of play are counted from their frames. Three seconds in a row with late
// frames (at least one in twenty) step down to the next lower count (8, 4, 2, 1). Ten
// seconds of play with every frame on time and the frames' work at most half the
// display period on average step up to the next higher count, up to the start count.
// Frames outside play count for neither and begin both counts anew. Returns the new
// sample count, or 0 for no change (and when not watching).
int msaa_auto_frame(const msaa_auto_input &frame);

// The last step's reason, for its message: frames and late frames of the seconds that
// stepped down, or the seconds on time that stepped up.
int msaa_auto_last_step_up();
double msaa_auto_last_late_share();
