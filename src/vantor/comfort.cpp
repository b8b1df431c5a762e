// Where the headset's text panels float, and how far the comfort vignette closes in.
#include "comfort.h"

#include "render.h"

#include <cmath>

namespace {

const double PI = 3.141592653589793;
const double FOLLOW = 0.08;     // share of the way to the head per presented frame
const double LINE_BELOW = 0.30; // radians below the view centre
const double LINE_NEARER = 0.9; // of the help pages' distance
const double PITCH_LIMIT = 1.2;
const double FULL_TURN_RATE = PI / 2;
const double VIGNETTE_EASE = 0.2;  // share of the way to the target per frame
const double WALK_UNITS = 40.0;    // guest units a game frame at walking speed
const double JUMP_UNITS = 20000.0; // more is a jump to another place, not a flight

int following;
double follow_yaw, follow_pitch;
int page_last;
double help_yaw;
double vignette;

double wrap(double a)
{
    while (a > PI)
        a -= 2 * PI;
    while (a <= -PI)
        a += 2 * PI;
    return a;
}

double clamp01(double v) { return v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v; }

} // namespace

void reset_comfort()
{
    following = 0;
    follow_yaw = follow_pitch = 0.0;
    page_last = 0;
    help_yaw = 0.0;
    vignette = 0.0;
}

void comfort_follow_head(double head_yaw, double head_pitch, int help_page)
{
    if (!following) {
        follow_yaw = head_yaw;
        follow_pitch = head_pitch;
        following = 1;
    } else {
        follow_yaw = wrap(follow_yaw + wrap(head_yaw - follow_yaw) * FOLLOW);
        follow_pitch += (head_pitch - follow_pitch) * FOLLOW;
    }
    if (help_page != page_last) {
        help_yaw = head_yaw;
        page_last = help_page;
    }
}

panel_place comfort_help_place(int width, int height, double text_scale, double distance)
{
    double texel = text_scale * COMFORT_ROW_TAN / 16.0 * distance;
    panel_place p{};
    p.yaw = help_yaw;
    p.pitch = 0.0;
    p.distance = distance;
    p.width = width * texel;
    p.height = height * texel;
    return p;
}

panel_place comfort_line_place(int line, int width, int height, double text_scale, double distance)
{
    double d = distance * LINE_NEARER;
    double texel = text_scale * COMFORT_ROW_TAN / 16.0 * d;
    panel_place p{};
    p.yaw = follow_yaw;
    // One strip height and a half apart, the prompt above the line.
    double pitch = follow_pitch - LINE_BELOW + line * 1.5 * height * texel / d;
    p.pitch = pitch < -PITCH_LIMIT ? -PITCH_LIMIT : pitch > PITCH_LIMIT ? PITCH_LIMIT : pitch;
    p.distance = d;
    p.width = width * texel;
    p.height = height * texel;
    p.backing = 0.85;
    p.margin = 4.0 * texel;
    return p;
}

double comfort_vignette_target(double strength, double turn_rate, double flight)
{
    if (!(strength > 0.0))
        return 0.0;
    double motion = clamp01(fabs(turn_rate) / FULL_TURN_RATE);
    double f = clamp01(flight);
    return clamp01(strength) * (motion > f ? motion : f);
}

double comfort_vignette_step(double target)
{
    vignette += (target - vignette) * VIGNETTE_EASE;
    if (vignette < 1e-3 && target <= 0.0)
        vignette = 0.0;
    return vignette;
}

double comfort_flight(int walking)
{
    if (walking)
        return 0.0;
    double e = wrap_int28((int32_t)((uint32_t)motion_new.position_east - (uint32_t)motion_old.position_east));
    double h = (double)motion_new.position_height - motion_old.position_height;
    double n = wrap_int28((int32_t)((uint32_t)motion_new.position_north - (uint32_t)motion_old.position_north));
    double d = sqrt(e * e + h * h + n * n);
    if (d > JUMP_UNITS)
        return 0.0;
    return clamp01((d - WALK_UNITS) / (3.0 * WALK_UNITS));
}

double comfort_view_roll(double inter)
{
    // The drawing's own blend, so that the roll taken out is exactly the one put in.
    render_interpolate(inter);
    return interpolation_state.orientation_roll;
}
