// The flat 16 MB bus of the core's own tests.
#include "support/flat_bus.h"

#include "libcpu/m68k.h"

#include <vector>

namespace {

// Bus accesses pass their starting address through at(), which records it before cutting it to 24
// bits, and then move bytes in big-endian order. The watch counters only observe: a wide address
// or value is counted and the access still goes ahead.
std::vector<uint8_t> ram(FLAT_BUS_SIZE);
uint32_t highest;
uint64_t wide_addresses, wide_values;

inline uint32_t at(uint32_t a)
{
    if (a > highest)
        highest = a;
    if (a >= FLAT_BUS_SIZE)
        wide_addresses++;
    return a & (FLAT_BUS_SIZE - 1);
}

// A word at 0xFFFFFF takes its low byte from address 0.
inline uint32_t next(uint32_t b) { return (b + 1) & (FLAT_BUS_SIZE - 1); }

inline uint32_t load16(uint32_t b) { return (uint32_t)ram[b] << 8 | ram[next(b)]; }

inline void store16(uint32_t b, uint32_t v)
{
    ram[b] = (uint8_t)(v >> 8);
    ram[next(b)] = (uint8_t)v;
}

} // namespace

uint8_t *flat_bus_ram() { return ram.data(); }
uint32_t flat_bus_highest_address() { return highest; }
uint64_t flat_bus_wide_addresses() { return wide_addresses; }
uint64_t flat_bus_wide_values() { return wide_values; }

void reset_flat_bus_watch()
{
    highest = 0;
    wide_addresses = 0;
    wide_values = 0;
}

unsigned int m68k_read_memory_8(unsigned int a) { return ram[at(a)]; }
unsigned int m68k_read_memory_16(unsigned int a) { return load16(at(a)); }
unsigned int m68k_read_memory_32(unsigned int a)
{
    // at() runs once per access, so a long at 0x1000 leaves the highest address at 0x1000, not
    // 0x1003.
    uint32_t b = at(a);
    return load16(b) << 16 | load16((b + 2) & (FLAT_BUS_SIZE - 1));
}

void m68k_write_memory_8(unsigned int a, unsigned int v)
{
    // Writing 0x1234 as a byte counts once and stores 0x34.
    if (v > 0xFF)
        wide_values++;
    ram[at(a)] = (uint8_t)v;
}

void m68k_write_memory_16(unsigned int a, unsigned int v)
{
    if (v > 0xFFFF)
        wide_values++;
    store16(at(a), v);
}

void m68k_write_memory_32(unsigned int a, unsigned int v)
{
    uint32_t b = at(a);
    store16(b, v >> 16);
    store16((b + 2) & (FLAT_BUS_SIZE - 1), v);
}
