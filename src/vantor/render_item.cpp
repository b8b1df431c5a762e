// Render items of the two frame lists, kept in per-frame blocks reused frame after frame.
#include "render.h"

#include "libsdl/print.h"
#include "state_record.h"

#include <cstdlib>
#include <cstring>

render_item *render_list_new;
render_item *render_list_old;
render_item **render_list_end = &render_list_new;
render_item *render_item_current;

// Items live in blocks; each list owns the blocks its items are in, so a whole
// frame is released at once and its blocks serve a later frame without a heap call.
enum { ITEMS_PER_BLOCK = 128 };

struct item_block {
    item_block *next;
    int used;
    render_item items[ITEMS_PER_BLOCK];
};

static item_block *blocks_new; // of render_list_new, newest first
static item_block *blocks_old; // of render_list_old
static item_block *blocks_free;
static int items_new, items_old, items_peak;

static item_block *take_block()
{
    item_block *block = blocks_free;
    if (block) {
        blocks_free = block->next;
    } else {
        block = (item_block *)malloc(sizeof(item_block));
        if (!block) {
            _print_error("render", 277, "No memory, must abort!\n");
            abort();
        }
    }
    block->used = 0;
    block->next = nullptr;
    return block;
}

static void release_blocks(item_block **chain)
{
    while (*chain) {
        item_block *block = *chain;
        *chain = block->next;
        block->next = blocks_free;
        blocks_free = block;
    }
}

render_item *render_item_add(render_item_type type)
{
    if (!blocks_new || blocks_new->used == ITEMS_PER_BLOCK) {
        item_block *block = take_block();
        block->next = blocks_new;
        blocks_new = block;
    }
    render_item *item = &blocks_new->items[blocks_new->used++];
    memset(item, 0, sizeof *item);
    item->type = type;
    *render_list_end = item;
    render_list_end = &item->next;
    render_item_current = item;
    if (++items_new + items_old > items_peak)
        items_peak = items_new + items_old;
    return item;
}

void flush_old_items()
{
    release_blocks(&blocks_old);
    render_list_old = nullptr;
    items_old = 0;
}

// The new list becomes the old one, with its blocks; a fresh new list begins.
void render_lists_age()
{
    flush_old_items();
    render_list_old = render_list_new;
    blocks_old = blocks_new;
    items_old = items_new;
    render_list_new = nullptr;
    blocks_new = nullptr;
    items_new = 0;
    render_list_end = &render_list_new;
    render_item_current = nullptr;
}

// An empty new frame: the previous list is shown again, without an old one.
void render_lists_restore()
{
    render_list_new = render_list_old;
    blocks_new = blocks_old;
    items_new = items_old;
    render_list_old = nullptr;
    blocks_old = nullptr;
    items_old = 0;
    render_list_end = &render_list_new;
    // The restored list must append after its last item if more is captured.
    for (render_item *item = render_list_new; item; item = item->next)
        render_list_end = &item->next;
}

void render_lists_free()
{
    flush_old_items();
    release_blocks(&blocks_new);
    render_list_new = nullptr;
    items_new = 0;
    render_list_end = &render_list_new;
    render_item_current = nullptr;
}

int render_items_alive() { return items_new + items_old; }
int render_items_alive_peak() { return items_peak; }

// Save states. An item is its type, its payload's length and the payload's bytes as
// the capture filled them (the union member of its type, padding zeroed by
// render_item_add); a list is its item count and its items, the old list first.
enum { STATE_ITEMS_MAX = 16384 };

static size_t payload_size(int type)
{
    render_item *item = nullptr;
    switch (type) {
    case RENDER_ITEM_OBJECT_INFO:
        return sizeof item->u.info;
    case RENDER_ITEM_VERTICES_0:
    case RENDER_ITEM_VERTICES_1:
    case RENDER_ITEM_VERTICES_2:
        return sizeof item->u.vertices;
    case RENDER_ITEM_VERTICES_INTERIOR:
        return sizeof item->u.vertices_interior;
    case RENDER_ITEM_SKY:
    case RENDER_ITEM_GROUND:
        return sizeof item->u.sky;
    case RENDER_ITEM_OBJECT_POLYGON:
    case RENDER_ITEM_BUILDING_EXTERIOR_POLYGON:
    case RENDER_ITEM_COMET_POLYGON:
    case RENDER_ITEM_ROAD_POLYGON:
    case RENDER_ITEM_TAG_POLYGON_OBJECT:
    case RENDER_ITEM_TAG_POLYGON_OTHER:
    case RENDER_ITEM_ISLAND_POLYGON:
        return sizeof item->u.polygon;
    case RENDER_ITEM_OBJECT_LINE:
    case RENDER_ITEM_BUILDING_EXTERIOR_LINE:
    case RENDER_ITEM_ROAD_LINE:
    case RENDER_ITEM_TAG_LINE_OBJECT:
    case RENDER_ITEM_TAG_LINE_OTHER:
        return sizeof item->u.line;
    case RENDER_ITEM_BEACON_POINT:
        return sizeof item->u.point;
    case RENDER_ITEM_BUILDING_INTERIOR_1TO4:
        return sizeof item->u.interior14;
    case RENDER_ITEM_BUILDING_INTERIOR_5TO6:
    case RENDER_ITEM_BUILDING_INTERIOR_WALL:
        return sizeof item->u.interior56;
    case RENDER_ITEM_PLANET:
        return sizeof item->u.planet;
    case RENDER_ITEM_STARS:
        return sizeof item->u.stars;
    case RENDER_ITEM_INTERSTELLAR_STARS:
        return sizeof item->u.interstars;
    case RENDER_ITEM_EXPLOSION:
        return sizeof item->u.explosion;
    default:
        return 0; // the sun and the sights carry nothing
    }
}

// The counts the drawing loops over must stay within their arrays.
static bool payload_sound(const render_item &item)
{
    switch (item.type) {
    case RENDER_ITEM_OBJECT_POLYGON:
    case RENDER_ITEM_BUILDING_EXTERIOR_POLYGON:
    case RENDER_ITEM_COMET_POLYGON:
    case RENDER_ITEM_ROAD_POLYGON:
    case RENDER_ITEM_TAG_POLYGON_OBJECT:
    case RENDER_ITEM_TAG_POLYGON_OTHER:
    case RENDER_ITEM_ISLAND_POLYGON:
        return item.u.polygon.vertices >= 0 && item.u.polygon.vertices <= POLYGON_CORNERS_MAX;
    case RENDER_ITEM_INTERSTELLAR_STARS:
        return item.u.interstars.count >= 0 && item.u.interstars.count <= INTERSTELLAR_STARS_MAX;
    case RENDER_ITEM_EXPLOSION:
        return item.u.explosion.count >= 0 && item.u.explosion.count <= EXPLOSION_PARTICLES_MAX;
    default:
        return true;
    }
}

static size_t list_state_size(const render_item *list)
{
    size_t size = 4;
    for (const render_item *item = list; item; item = item->next)
        size += 1 + 4 + payload_size(item->type);
    return size;
}

static void save_list(state_writer &w, const render_item *list)
{
    uint32_t count = 0;
    for (const render_item *item = list; item; item = item->next)
        count++;
    w.u32(count);
    for (const render_item *item = list; item; item = item->next) {
        size_t length = payload_size(item->type);
        w.u8((uint32_t)item->type);
        w.u32((uint32_t)length);
        w.bytes(&item->u, length);
    }
}

// One item read into `item` (zero-filled first); false on a bad type, length or value.
static bool read_item(state_reader &r, render_item &item)
{
    memset(&item, 0, sizeof item);
    uint32_t type = r.u8();
    uint32_t length = r.u32();
    if (!r.ok || type >= RENDER_ITEM_TYPES || length != payload_size((int)type) || !r.take(length))
        return false;
    item.type = (render_item_type)type;
    r.bytes(&item.u, length);
    return payload_sound(item);
}

size_t render_lists_state_size() { return list_state_size(render_list_old) + list_state_size(render_list_new); }

void render_lists_state_save(uint8_t *out)
{
    state_writer w{out};
    save_list(w, render_list_old);
    save_list(w, render_list_new);
}

int render_lists_state_check(const uint8_t *in, size_t size)
{
    state_reader r{in, in + size};
    render_item item;
    for (int list = 0; list < 2; list++) {
        uint32_t count = r.u32();
        if (!r.ok)
            return STATE_RECORD_LENGTH;
        if (count > STATE_ITEMS_MAX)
            return STATE_RECORD_VALUE;
        for (uint32_t i = 0; i < count; i++)
            if (!read_item(r, item))
                return r.ok ? STATE_RECORD_VALUE : STATE_RECORD_LENGTH;
    }
    return r.done() ? STATE_RECORD_OK : STATE_RECORD_LENGTH;
}

static void load_list(state_reader &r)
{
    uint32_t count = r.u32();
    render_item item;
    for (uint32_t i = 0; i < count; i++) {
        read_item(r, item);
        render_item *added = render_item_add(item.type);
        added->u = item.u;
    }
}

void render_lists_state_load(const uint8_t *in, size_t size)
{
    state_reader r{in, in + size};
    render_lists_free();
    load_list(r); // the old list is built as a new one, then aged
    render_lists_age();
    load_list(r);
    render_item_current = nullptr;
}
