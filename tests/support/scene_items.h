// Scene pieces for render tests: items appended to the frame being captured.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "vantor/render.h"

struct xyz {
    double x, y, z;
};

// The sky and the ground in a 12-bit colour.
void sky(unsigned c);
void ground(unsigned c);
// A vertex table with slots 0, 1, 2... set to these world points.
void table(render_item_type type, std::initializer_list<xyz> points);
// A polygon of this kind and colour over these vertex numbers.
void polygon(render_item_type type, unsigned c, std::initializer_list<int> vertices);
// An object that moves (its blend follows it), at this place.
void moving_object(int id, int32_t east, int32_t height, int32_t north);
// The newest capture's viewer at this place.
void place_viewer(int32_t east, int32_t height, int32_t north);
