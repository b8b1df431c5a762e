// The renderer's five OpenGL primitives replaced by a recorder, for tests of the
// drawing rules: every call with its points and arguments, no OpenGL needed.
#pragma once

#include <vector>

enum recorded_kind { REC_COLOR, REC_POLYGON, REC_POLYGON_AND_LINE, REC_LINE, REC_POINT };

struct recorded_point {
    double x, y, z; // as the renderer passed them (z forward)
};

struct recorded_call {
    recorded_kind kind;
    std::vector<recorded_point> points;
    int cull_face = 0;                 // polygons
    double size = 0;                   // lines and points
    double r = 0, g = 0, b = 0, a = 0; // colours
};

// Every primitive call since the last clear, in order.
std::vector<recorded_call> &recorded_calls();
void clear_recorded_calls();
