// A flat 16 MB bus for tests of the 68000 core alone, with a watch on what the core hands it.
#pragma once

#include <cstdint>

// The core's six bus functions (libcpu/m68k.h) are defined over this memory: every
// address is cut to 24 bits, words and longs are big-endian and wrap at the top.
// Never link it beside the guest's execute module, which defines them too.
enum : uint32_t { FLAT_BUS_SIZE = 1u << 24 };

// The bus's FLAT_BUS_SIZE bytes, all zero at start.
uint8_t *flat_bus_ram();

// What the core handed the bus since the last reset_flat_bus_watch: the highest
// address, the addresses at or beyond 16 MB (a core must cut them to 24 bits) and
// the writes whose value is wider than their access.
uint32_t flat_bus_highest_address();
uint64_t flat_bus_wide_addresses();
uint64_t flat_bus_wide_values();
void reset_flat_bus_watch();
