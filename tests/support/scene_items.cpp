// The render tests' scene pieces.
#include "support/scene_items.h"

#include "support/colour.h"

// Builds a scene by appending render items and filling in the member of each item's union that
// belongs to its type. Items land in call order. The viewer's place goes straight into motion_new
// and adds no item.
void sky(unsigned c)
{
    render_item_color &s = render_item_add(RENDER_ITEM_SKY)->u.sky;
    amiga(&s.red, &s.green, &s.blue, c);
}

void ground(unsigned c)
{
    render_item_color &s = render_item_add(RENDER_ITEM_GROUND)->u.ground;
    amiga(&s.red, &s.green, &s.blue, c);
}

void table(render_item_type type, std::initializer_list<xyz> points)
{
    // The list must fit the item's x, y and z arrays.
    render_item_vertices &v = render_item_add(type)->u.vertices;
    int slot = 0;
    for (const xyz &p : points) {
        v.x[slot] = p.x;
        v.y[slot] = p.y;
        v.z[slot] = p.z;
        slot++;
    }
}

void polygon(render_item_type type, unsigned c, std::initializer_list<int> vertices)
{
    render_item_polygon &p = render_item_add(type)->u.polygon;
    amiga(&p.red, &p.green, &p.blue, c);
    // The item's own count serves as the index, so it has to start at 0: {4, 5, 6} fills vertex[0]
    // to vertex[2] and leaves vertices at 3.
    for (int v : vertices)
        p.vertex[p.vertices++] = v;
}

void moving_object(int id, int32_t east, int32_t height, int32_t north)
{
    render_item_info &info = render_item_add(RENDER_ITEM_OBJECT_INFO)->u.info;
    info.moving = 1;
    info.id = id;
    info.east = east;
    info.height = height;
    info.north = north;
}

void place_viewer(int32_t east, int32_t height, int32_t north)
{
    motion_new.position_east = east;
    motion_new.position_height = height;
    motion_new.position_north = north;
}
