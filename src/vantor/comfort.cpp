// Where the headset's text panels float, and how far the comfort vignette closes in.
#include "comfort.h"

#include "render.h"

#include <cmath>
#include <initializer_list>

namespace {

const double PI = 3.141592653589793;
const double FOLLOW = 0.08;     // share of the way to the head per presented frame
const double LINE_BELOW = 0.30; // radians below the view centre
const double LINE_NEARER = 0.9; // of the help pages' distance
const double PITCH_LIMIT = 1.2;
const double FULL_TURN_RATE = PI / 2;
const double VIGNETTE_EASE = 0.2;  // share of the way to the target per frame
const double JUMP_UNITS = 20000.0; // more is a jump to another place, not a flight
// A change of the velocity (guest units a game frame, per game frame) below the
// floor is none; from floor + full on it is full. A change is held and fades by
// CHANGE_HOLD a presented frame (about a third of a second to half at 90 Hz).
const double CHANGE_FLOOR = 10.0;
const double CHANGE_FULL = 110.0;
const double CHANGE_HOLD = 0.98;
const double CHANGE_GONE = 0.01;

int following;
double follow_yaw, follow_pitch;
int page_last;
double help_yaw;
double vignette;
double velocity_east, velocity_height, velocity_north;
double speed_change;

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
    velocity_east = velocity_height = velocity_north = 0.0;
    speed_change = 0.0;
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

namespace {

const double GAP = 0.02; // radians between two panels

// Half the angle a panel spans vertically.
double half_angle(const panel_place &p) { return atan(p.height / 2.0 / p.distance); }

panel_place line_sized(int width, int height, double text_scale, double distance)
{
    double d = distance * LINE_NEARER;
    double texel = text_scale * COMFORT_ROW_TAN / 16.0 * d;
    panel_place p{};
    p.yaw = follow_yaw;
    p.distance = d;
    p.width = width * texel;
    p.height = height * texel;
    p.backing = 1.0;
    p.margin = 2.0 * texel;
    return p;
}

double limit_pitch(double pitch)
{
    return pitch < -PITCH_LIMIT ? -PITCH_LIMIT : pitch > PITCH_LIMIT ? PITCH_LIMIT : pitch;
}

} // namespace

double comfort_fit_scale(int width, int height, double text_scale, double half_width_tan, double half_height_tan)
{
    double texel = COMFORT_ROW_TAN / 16.0; // tangent a texel spans at scale 1
    double fit = text_scale;
    if (width > 0 && half_width_tan / (width / 2.0 * texel) < fit)
        fit = half_width_tan / (width / 2.0 * texel);
    if (height > 0 && half_height_tan / (height / 2.0 * texel) < fit)
        fit = half_height_tan / (height / 2.0 * texel);
    return fit;
}

void comfort_place_panels(const comfort_sizes *sizes, double text_scale, double distance, comfort_places *out)
{
    *out = comfort_places{};
    panel_place &page = out->page, &prompt = out->prompt, &info = out->info, &overlay = out->overlay;
    page = comfort_help_place(sizes->page_width, sizes->page_height,
                              sizes->page_scale > 0.0 ? sizes->page_scale : text_scale, distance);
    prompt = line_sized(sizes->prompt_width, sizes->prompt_height, text_scale, distance);
    info = line_sized(sizes->info_width, sizes->info_height, text_scale, distance);
    overlay = line_sized(sizes->overlay_width, sizes->overlay_height, text_scale, distance);
    // Margins count: the backing reaches that far.
    auto half = [](const panel_place &p) { return atan((p.height / 2.0 + p.margin) / p.distance); };
    if (sizes->page_height > 0) {
        double below = -half_angle(page) - GAP;
        for (panel_place *p : {&prompt, &info}) {
            p->yaw = page.yaw;
            if (p->height <= 0.0)
                continue;
            p->pitch = below - half(*p);
            below = p->pitch - half(*p) - GAP;
        }
        overlay.yaw = page.yaw;
        overlay.pitch = half_angle(page) + GAP + half(overlay);
        return;
    }
    info.pitch = limit_pitch(follow_pitch - LINE_BELOW);
    double top = info.height > 0.0 ? info.pitch + half(info) + GAP : info.pitch;
    if (prompt.height > 0.0) {
        prompt.pitch = top + half(prompt);
        top = prompt.pitch + half(prompt) + GAP;
    }
    double over = follow_pitch + LINE_BELOW / 2.0;
    overlay.pitch = (over > top ? over : top) + half(overlay);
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
    double e = wrap_int28((int32_t)((uint32_t)motion_new.position_east - (uint32_t)motion_old.position_east));
    double h = (double)motion_new.position_height - motion_old.position_height;
    double n = wrap_int28((int32_t)((uint32_t)motion_new.position_north - (uint32_t)motion_old.position_north));
    double d = sqrt(e * e + h * h + n * n);
    if (walking || d > JUMP_UNITS) {
        // On foot, or a jump to another place: no speed to change from.
        velocity_east = velocity_height = velocity_north = 0.0;
        speed_change = 0.0;
        return 0.0;
    }
    // The change of the viewer's velocity between two game frames; steady flight,
    // however fast, changes nothing.
    double de = e - velocity_east, dh = h - velocity_height, dn = n - velocity_north;
    double change = sqrt(de * de + dh * dh + dn * dn);
    velocity_east = e;
    velocity_height = h;
    velocity_north = n;
    double level = clamp01((change - CHANGE_FLOOR) / CHANGE_FULL);
    speed_change = level > speed_change * CHANGE_HOLD ? level : speed_change * CHANGE_HOLD;
    if (speed_change < CHANGE_GONE)
        speed_change = 0.0; // faded out: the vignette goes off, not to a trace
    return speed_change;
}

double comfort_view_roll(double inter)
{
    // The drawing's own blend, so that the roll taken out is exactly the one put in.
    render_interpolate(inter);
    return interpolation_state.orientation_roll;
}
