// The automatic multisampling choice: late frames counted per second of play, and
// long stretches on time with room to spare.
#include "msaa_auto.h"

namespace {

const uint64_t SECOND_US = 1000000;
const int SECONDS_LATE = 3;   // lagging seconds in a row that step down
const int LATE_SHARE_OF = 20; // a second lags with one late frame in this many
const uint64_t UP_AFTER_US = 10 * SECOND_US;
const double HEADROOM_SHARE = 0.5; // the frames' mean work as a share of the period

int active;
int samples, most;
// The current second of play.
uint64_t second_start;
long frames, late_frames;
int seconds_late;
// The stretch on time that may step up.
uint64_t on_time_since;
double busy_sum_us;
long on_time_frames;
int last_up;
double last_late_share;

void begin_second(uint64_t now_us)
{
    second_start = now_us;
    frames = late_frames = 0;
}

void begin_on_time(uint64_t now_us)
{
    on_time_since = now_us;
    busy_sum_us = 0.0;
    on_time_frames = 0;
}

void begin_all(uint64_t now_us)
{
    begin_second(now_us);
    seconds_late = 0;
    begin_on_time(now_us);
}

} // namespace

void msaa_auto_begin(int start_samples, uint64_t now_us)
{
    active = start_samples > 1;
    samples = most = start_samples;
    last_up = 0;
    last_late_share = 0.0;
    begin_all(now_us);
}

void msaa_auto_end() { active = 0; }
int msaa_auto_active() { return active; }
int msaa_auto_last_step_up() { return last_up; }
double msaa_auto_last_late_share() { return last_late_share; }

int msaa_auto_frame(const msaa_auto_input &f)
{
    if (!active)
        return 0;
    if (!f.in_play || f.period_us <= 0.0) {
        begin_all(f.now_us);
        return 0;
    }
    frames++;
    if (f.late) {
        late_frames++;
        begin_on_time(f.now_us);
    } else {
        busy_sum_us += (double)f.busy_us;
        on_time_frames++;
    }
    if (f.now_us - second_start >= SECOND_US) {
        int lagging = late_frames > 0 && late_frames * LATE_SHARE_OF >= frames;
        if (lagging)
            last_late_share = (double)late_frames / (double)frames;
        seconds_late = lagging ? seconds_late + 1 : 0;
        begin_second(f.now_us);
        if (seconds_late >= SECONDS_LATE && samples > 1) {
            samples = samples >= 8 ? 4 : samples >= 4 ? 2 : 1;
            last_up = 0;
            begin_all(f.now_us);
            return samples;
        }
    }
    if (samples < most && f.now_us - on_time_since >= UP_AFTER_US && on_time_frames > 0 &&
        busy_sum_us / (double)on_time_frames <= HEADROOM_SHARE * f.period_us) {
        samples = samples * 2 > most ? most : samples * 2;
        last_up = 1;
        begin_all(f.now_us);
        return samples;
    }
    return 0;
}
