// Render items of the two frame lists, kept in per-frame blocks reused frame after frame.
#include "render.h"

#include "libsdl/print.h"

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
