// The automatic multisampling choice: frames counted per second against the headset's rate.
#include "msaa_auto.h"

namespace {

const uint64_t SECOND_US = 1000000;
const int SECONDS_BELOW = 3;
const double SHARE_OF_RATE = 0.95; // a headset at its rate measures a little below it

int active;
int samples;
uint64_t second_start;
int frames;
int seconds_below;
double last_rate;

} // namespace

void msaa_auto_begin(int start_samples, uint64_t now_us)
{
    // With a start of one sample or fewer there is nothing to lower, so every later frame call
    // returns 0.
    active = start_samples > 1;
    samples = start_samples;
    second_start = now_us;
    frames = 0;
    seconds_below = 0;
    last_rate = 0.0;
}

void msaa_auto_end() { active = 0; }
int msaa_auto_active() { return active; }
double msaa_auto_last_rate() { return last_rate; }

int msaa_auto_frame(uint64_t now_us, double refresh_hz)
{
    if (!active || refresh_hz <= 0.0)
        return 0;
    frames++;
    uint64_t elapsed = now_us - second_start;
    if (elapsed < SECOND_US)
        return 0;
    // Dividing by the real length keeps a late window honest: 90 frames in 1.25 s give 72.
    last_rate = frames * 1e6 / (double)elapsed;
    second_start = now_us;
    frames = 0;
    // One window at the rate clears the run; at 90 Hz the limit is 85.5.
    seconds_below = last_rate < SHARE_OF_RATE * refresh_hz ? seconds_below + 1 : 0;
    if (seconds_below < SECONDS_BELOW)
        return 0;
    // The new sample count gets three windows of its own before the next step down.
    seconds_below = 0;
    // 8 or more becomes 4, 4 to 7 becomes 2, less becomes 1, which ends the watching.
    samples = samples >= 8 ? 4 : samples >= 4 ? 2 : 1;
    if (samples <= 1)
        active = 0;
    return samples;
}
