// Headset comfort at run time: where the text panels float as the head turns,
// and how far the vignette closes in during artificial turning and flight.
#pragma once

#include "libopengl/opengl_panel.h"

// Eye pixels per text row at text scale 1 follow from this: a row spans 0.034
// units of tangent, 17 pixels of the simulated headset's 500 a unit.
constexpr double COMFORT_ROW_TAN = 0.034;

// Everything back to its start: nothing followed yet, no vignette.
void reset_comfort();

// Once per presented frame, with the head's yaw and pitch (radians) and the
// help page shown (0 = none): the information line follows the head smoothly,
// a help page stays where the head looked when it was opened.
void comfort_follow_head(double head_yaw, double head_pitch, int help_page);

// A help page of width x height texels, text_scale times the size that gives
// COMFORT_ROW_TAN per 16-texel row, at this distance.
panel_place comfort_help_place(int width, int height, double text_scale, double distance);
// A one-line strip below the view centre where the head looks; line 0 is the
// information line, line 1 the prompt above it. Nearer than the help pages.
panel_place comfort_line_place(int line, int width, int height, double text_scale, double distance);

// This frame's panels, each sized in texels (0 x 0: not shown): a help page or
// the settings menu, the recentring prompt, the information line and the timing
// overlay. They never overlap: with a page they stand by it (the prompt and the
// line under it, the overlay over it), without one the line floats below where
// the head looks, the prompt above the line, the overlay above the view centre.
struct comfort_sizes {
    int page_width, page_height;
    double page_scale; // the page's own size instead of the text scale (a picture); 0: the text scale
    int prompt_width, prompt_height;
    int info_width, info_height;
    int overlay_width, overlay_height;
};
struct comfort_places {
    panel_place page, prompt, info, overlay;
};
// The scale a picture of width x height texels is shown at: the text scale, made
// smaller where the picture would otherwise reach beyond half_width_tan left and
// right or half_height_tan above and below the view centre (tangents).
double comfort_fit_scale(int width, int height, double text_scale, double half_width_tan, double half_height_tan);
void comfort_place_panels(const comfort_sizes *sizes, double text_scale, double distance, comfort_places *out);

// How much the view should narrow, 0..strength: turning at turn_rate radians a
// second (full at 90 degrees a second) or speeding up or slowing down (flight 0..1,
// comfort_flight).
double comfort_vignette_target(double strength, double turn_rate, double flight);
// The vignette drawn this frame: the target reached over a few frames, so that
// it neither pops in nor out.
double comfort_vignette_step(double target);
// 0..1 for how fast the viewer's velocity changes, once a presented frame: the
// change between its last two game frames' steps (held, fading over a third of
// a second), 0 on foot and in steady flight at any speed.
double comfort_flight(int walking);

// The game's roll of the view (radians) this presented frame is drawn with,
// blended at inter between the last two game frames as the drawing blends it.
double comfort_view_roll(double inter);
