// The drawing pass: the viewer, moving objects, doors and the sky blended between
// the previous and the newest capture, then every item drawn in order.
#include "render.h"

#include <cmath>
#include <cstring>

// Blends the previous capture into the newest by inter, where 0 gives the old state and 1 the new.
// render_all_items first has render_interpolate fill the shared interpolation_state, then draws
// the newest list in order. Angles are stored blended, while positions are stored as offsets back
// from the newest position. Doors and planets become blended vertex tables in static scratch
// items, valid until the next pass overwrites them. Changes too large for ordinary motion count as
// cuts and show the newest state.
static const double TURN_LIMIT = M_PI / 8; // larger turns between two game frames are cuts
static const int RAW_TURN_LIMIT = 64;      // a sixteenth of a turn, in the game's units
static const int32_t OBJECT_JUMP_LIMIT = 4096;
static const double DOOR_MOVE_LIMIT = 100.0;
static const int32_t HEIGHT_JUMP = 149;

// Blended tables; they never join a list.
static render_item interior_scratch;
static render_item planets_scratch;

double interpolate_orientation(double old_angle, double new_angle, double inter)
{
    double turn = new_angle - old_angle;
    if (turn > M_PI)
        turn -= 2 * M_PI;
    if (turn < -M_PI)
        turn += 2 * M_PI;
    if (turn > TURN_LIMIT || turn < -TURN_LIMIT)
        return new_angle;
    double result = old_angle + turn * inter;
    if (result > M_PI)
        result -= 2 * M_PI;
    if (result < -M_PI)
        result += 2 * M_PI;
    return result;
}

double interpolate_raw_orientation(uint16_t old_angle, uint16_t new_angle, double inter)
{
    // A full turn is 1024 units, so the mask also handles passing zero: 1020 to 4 gives 8, and at
    // inter 0.5 the result is 1024. The result is not wrapped back into 0 to 1023.
    int turn = (new_angle - old_angle) & 1023;
    if (turn >= 513)
        turn -= 1024;
    if (turn < -RAW_TURN_LIMIT || turn > RAW_TURN_LIMIT)
        return new_angle;
    return old_angle + turn * inter;
}

// Returns how far the blended position lies from the new one. With old 100, new 180 and inter
// 0.25, the offset -80 shrinks to -60, which means position 120. A limit of 0 switches the jump
// test off.
double interpolate_offset(int32_t old_position, int32_t new_position, double inter, int32_t limit)
{
    // Subtracting as unsigned avoids signed overflow when the positions lie far apart.
    int32_t offset = (int32_t)((uint32_t)old_position - (uint32_t)new_position);
    if (render_capture_ground_index() >= 0)
        offset = wrap_int28(offset); // the planet's surface wraps: both may be one place
    if (limit && (offset > limit || offset < -limit))
        return 0.0;
    return offset * (1.0 - inter);
}

static render_item *first_of(render_item *list, render_item_type type)
{
    for (render_item *item = list; item; item = item->next)
        if (item->type == type)
            return item;
    return nullptr;
}

// Returns the blended interior table, or null when either list has none or the two tables belong
// to different interiors.
render_item *interpolate_door(double inter)
{
    render_item *old_table = first_of(render_list_old, RENDER_ITEM_VERTICES_INTERIOR);
    render_item *new_table = first_of(render_list_new, RENDER_ITEM_VERTICES_INTERIOR);
    if (!old_table || !new_table)
        return nullptr;
    // Starting from the new table leaves its values in the slots that the loop skips because one
    // side never set them.
    interior_scratch = *new_table;
    // The copied link would otherwise lead into the newest list.
    interior_scratch.next = nullptr;
    const struct render_item_vertices_interior &o = old_table->u.vertices_interior;
    const struct render_item_vertices_interior &n = new_table->u.vertices_interior;
    struct render_item_vertices_interior &s = interior_scratch.u.vertices_interior;
    for (int slot = 0; slot < INTERIOR_SLOTS; slot++) {
        if (!o.set[slot] || !n.set[slot])
            continue;
        if (fabs(o.x[slot] - n.x[slot]) > DOOR_MOVE_LIMIT || fabs(o.z[slot] - n.z[slot]) > DOOR_MOVE_LIMIT)
            return nullptr; // the interior itself changed, not a door
        s.x[slot] = o.x[slot] * (1 - inter) + n.x[slot] * inter;
        s.z[slot] = o.z[slot] * (1 - inter) + n.z[slot] * inter;
    }
    // Heights are compared, not blended: a door moves in x and z only, so a differing level means
    // another interior.
    for (int level = 0; level < 4; level++)
        if (o.y[level] != n.y[level])
            return nullptr;
    return &interior_scratch;
}

// Records offsets for moving objects found by id in both lists. An object that is new or has not
// moved gets no entry.
void interpolate_objects(double inter)
{
    interpolation &ip = interpolation_state;
    ip.object_count = 0;
    for (render_item *item = render_list_new; item; item = item->next) {
        if (item->type != RENDER_ITEM_OBJECT_INFO || !item->u.info.moving || item->u.info.id < 0)
            continue;
        const render_item_info &n = item->u.info;
        const render_item_info *o = nullptr;
        for (render_item *old_item = render_list_old; old_item && !o; old_item = old_item->next)
            if (old_item->type == RENDER_ITEM_OBJECT_INFO && old_item->u.info.moving &&
                old_item->u.info.id == n.id)
                o = &old_item->u.info;
        if (!o || (o->east == n.east && o->height == n.height && o->north == n.north))
            continue;
        int k = ip.object_count++;
        ip.object_id[k] = n.id;
        // The limit applies to each axis by itself, so a jump along one leaves the other two
        // blended.
        ip.object_offset_east[k] = interpolate_offset(o->east, n.east, inter, OBJECT_JUMP_LIMIT);
        ip.object_offset_height[k] = interpolate_offset(o->height, n.height, inter, OBJECT_JUMP_LIMIT);
        ip.object_offset_north[k] = interpolate_offset(o->north, n.north, inter, OBJECT_JUMP_LIMIT);
        // Stopping as soon as the arrays are full keeps the next k within them.
        if (ip.object_count == MOVING_OBJECTS_MAX)
            return;
    }
}

// The last table of kind 0 before the first comet polygon of a list.
static render_item *planet_table(render_item *list)
{
    render_item *table = nullptr;
    for (render_item *item = list; item; item = item->next) {
        if (item->type == RENDER_ITEM_COMET_POLYGON)
            return table;
        if (item->type == RENDER_ITEM_VERTICES_0)
            table = item;
    }
    // Without a comet polygon no table counts as the planets' one, even if tables of kind 0 were
    // met.
    return nullptr;
}

render_item *interpolate_planets(double inter)
{
    render_item *old_table = planet_table(render_list_old);
    render_item *new_table = planet_table(render_list_new);
    if (!old_table || !new_table)
        return nullptr;
    const render_item_vertices &o = old_table->u.vertices;
    const render_item_vertices &n = new_table->u.vertices;
    // Only the type and the vertices are written; the link stays null from static initialisation.
    planets_scratch.type = RENDER_ITEM_VERTICES_0;
    render_item_vertices &s = planets_scratch.u.vertices;
    for (int slot = 0; slot < VERTEX_SLOTS; slot++) {
        s.x[slot] = o.x[slot] * (1 - inter) + n.x[slot] * inter;
        s.y[slot] = o.y[slot] * (1 - inter) + n.y[slot] * inter;
        s.z[slot] = o.z[slot] * (1 - inter) + n.z[slot] * inter;
    }
    return &planets_scratch;
}

void render_interpolate(double inter)
{
    // Item pointers from an earlier pass must not survive, since the blocks behind them are reused
    // as the lists age.
    render_item_object_info = nullptr;
    render_item_vertices_0 = render_item_vertices_1 = render_item_vertices_2 = nullptr;
    render_item_vertices_interior = nullptr;
    if ((render_capture_last_ground_index() < 0) != (render_capture_ground_index() < 0))
        inter = 1.0; // between a scene with ground and one without: a cut

    interpolation &ip = interpolation_state;
    // The state is first filled as if nothing moved: newest angles, zero offsets, no objects and
    // no blended tables. The early return below then leaves it complete.
    memset(&ip, 0, sizeof ip);
    ip.orientation_roll = motion_new.orientation_roll;
    ip.orientation_pitch = motion_new.orientation_pitch;
    ip.orientation_yaw = motion_new.orientation_yaw;
    ip.planet_inclination = motion_new.planet_inclination;
    ip.planet_azimuth = motion_new.planet_azimuth;
    ip.orientation_raw_pitch = motion_new.orientation_raw_pitch;
    ip.orientation_raw_yaw = motion_new.orientation_raw_yaw;
    if (inter == 1.0 || !render_list_old)
        return;

    ip.orientation_roll = interpolate_orientation(motion_old.orientation_roll, motion_new.orientation_roll, inter);
    ip.orientation_pitch =
        interpolate_orientation(motion_old.orientation_pitch, motion_new.orientation_pitch, inter);
    ip.orientation_yaw = interpolate_orientation(motion_old.orientation_yaw, motion_new.orientation_yaw, inter);
    ip.planet_inclination =
        interpolate_orientation(motion_old.planet_inclination, motion_new.planet_inclination, inter);
    ip.planet_azimuth = interpolate_orientation(motion_old.planet_azimuth, motion_new.planet_azimuth, inter);
    ip.orientation_raw_pitch = interpolate_raw_orientation((uint16_t)motion_old.orientation_raw_pitch,
                                                           (uint16_t)motion_new.orientation_raw_pitch, inter);
    ip.orientation_raw_yaw =
        interpolate_raw_orientation(motion_old.orientation_raw_yaw, motion_new.orientation_raw_yaw, inter);
    // The viewer has no jump limit here; the height test below handles the cut.
    ip.offset_east = interpolate_offset(motion_old.position_east, motion_new.position_east, inter, 0);
    ip.offset_height = interpolate_offset(motion_old.position_height, motion_new.position_height, inter, 0);
    ip.offset_north = interpolate_offset(motion_old.position_north, motion_new.position_north, inter, 0);
    int32_t jump = render_capture_new_height_offset();
    // When the height offset goes from zero to beyond 149 either way, the viewer's position snaps
    // to the new one on all three axes, while the angles stay blended.
    if (render_capture_old_height_offset() == 0 && (jump < -HEIGHT_JUMP || jump > HEIGHT_JUMP))
        ip.offset_east = ip.offset_height = ip.offset_north = 0;
    ip.interior = interpolate_door(inter);
    interpolate_objects(inter);
    ip.planets = interpolate_planets(inter);
}

// Returns -1 when there is no newest list to draw, though interpolation_state has been refilled by
// then.
int render_all_items(double inter, int vr)
{
    render_interpolate(inter);
    if (!render_list_new)
        return -1;
    // The shared render_item_current is the loop's cursor, so it is null once the pass ends.
    for (render_item_current = render_list_new; render_item_current;
         render_item_current = render_item_current->next)
        render_one_item(render_item_current, vr);
    return 0;
}

// Draws one white sky item from the stack, without touching the lists or refreshing the blended
// state.
int render_all_white(int vr)
{
    render_item white;
    memset(&white, 0, sizeof white);
    white.type = RENDER_ITEM_SKY;
    white.u.sky.red = white.u.sky.green = white.u.sky.blue = 1.0;
    render_one_item(&white, vr);
    return 0;
}
