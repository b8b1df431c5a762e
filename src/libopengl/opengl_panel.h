// Headset comfort drawing: opaque text panels placed by direction and distance,
// and the vignette that narrows the view during artificial motion.
#pragma once

#include <cstdint>

enum { PANEL_SLOTS = 4 }; // a page, the information line, the prompt, the timing overlay

// Defines the texture of panel slot num (0..PANEL_SLOTS-1) for RGBA pictures of
// up to max_width x max_height. 0, or -12 after reporting a bad slot or a
// failed allocation (the slot is then left undefined).
int init_opengl_panel(int num, int max_width, int max_height);
// Forgets every slot; textures go with the context. Safe in any state.
void exit_opengl_panel();

// Where and how large a panel is, in the eye space of the headset (scene units,
// -z ahead of the observer origin, y up): its centre lies in the direction yaw
// (positive to the left) and pitch (positive up) at this distance, facing the
// origin; width and height are its edges. backing > 0 draws a dark rectangle of
// that opacity behind the picture, margin units wider on every side.
struct panel_place {
    double yaw, pitch, distance;
    double width, height;
    double backing, margin;
};

// Uploads a width x height RGBA picture into slot num and draws it at place,
// blended by its alpha (linear filtering when filter is non-zero).
void opengl_blit_panel(int num, const uint8_t *rgba, int width, int height, int filter, const panel_place *place);

// The corners of a placed panel (left bottom, right bottom, right top, left
// top), as drawn; for tests and for hit tests.
void opengl_panel_corners(const panel_place *place, double corners[4][3]);

// Darkens the edges of the current viewport: amount 0 draws nothing, 1 leaves a
// clear disc of 0.74 of the view's half-width with a soft ramp of 0.3 round it
// (57 % of the view darkened at most). The clear disc's radius in
// units of the half-diagonal is returned (1.0 and more = nothing darkened).
double opengl_vignette(double amount);
// The clear radius the vignette leaves at this amount, as above.
double opengl_vignette_radius(double amount);

// The model-view matrix as a roll of this many radians about the view axis
// (-z), counter-clockwise as seen by the viewer; 0 puts back the identity the
// rest of the drawing relies on.
void opengl_roll_view(double roll);
