// Guest RAM access for tests over a chosen buffer.
#include "support/guest_ram.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Peeks and pokes reach the buffer through at(), which checks the access against the current size
// and aborts the process on a miss. Until guest_ram_use has named a buffer, every access ends that
// way.
uint8_t *ram;
size_t ram_size;

uint8_t *at(uint32_t a, size_t n)
{
    // The sum is made in size_t, so where that is 64 bits an address near 0xFFFFFFFF cannot wrap
    // round and pass.
    if (!ram || (size_t)a + n > ram_size) {
        fprintf(stderr, "guest_ram: %zu bytes at 0x%X lie outside the %zu bytes in use\n", n, a, ram_size);
        abort();
    }
    return ram + a;
}

} // namespace

void guest_ram_use(uint8_t *r, size_t size)
{
    ram = r;
    ram_size = r ? size : 0;
}

uint8_t peek8(uint32_t a) { return *at(a, 1); }

uint16_t peek16(uint32_t a)
{
    const uint8_t *p = at(a, 2);
    return (uint16_t)(p[0] << 8 | p[1]);
}

uint32_t peek32(uint32_t a)
{
    const uint8_t *p = at(a, 4);
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

void poke8(uint32_t a, uint8_t v) { *at(a, 1) = v; }

void poke16(uint32_t a, uint16_t v)
{
    uint8_t *p = at(a, 2);
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
}

void poke32(uint32_t a, uint32_t v)
{
    // Each half is checked on its own: if only the second lies outside, the first is already
    // written when the abort comes.
    poke16(a, (uint16_t)(v >> 16));
    poke16(a + 2, (uint16_t)v);
}

void pokes(uint32_t a, std::initializer_list<uint8_t> bytes)
{
    for (uint8_t b : bytes)
        poke8(a++, b);
}

void poke_words(uint32_t a, std::initializer_list<uint16_t> words)
{
    for (uint16_t w : words) {
        poke16(a, w);
        a += 2;
    }
}
