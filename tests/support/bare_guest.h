// A bare guest for tests of code that reads guest RAM through the core's bus: 512 KB of
// RAM with its stop bytes and chip shadow, chip registers that read all ones.
#pragma once

#include "libcpu/execute.h"

#include <cstdint>

enum : uint32_t { BARE_GUEST_RAM = 0x80000 };

// The bare guest's RAM, BARE_GUEST_RAM bytes.
uint8_t *bare_guest_ram();

// Zeroes the RAM and attaches guest execution to it with this stop table (null: none)
// and these chip-register callbacks (null: reads of all ones, writes ignored); the
// guest-RAM peeks and pokes go to it from now on.
void attach_bare_guest(const cpu_stop *table = nullptr, execute_io_read read = nullptr,
                       execute_io_write write = nullptr);
// Guest execution detached, the peeks and pokes pointed nowhere. Safe in any state.
void detach_bare_guest();

// The chip registers of a bare guest: all ones, and no writes kept.
uint16_t bare_io_read(uint32_t address);
void bare_io_write(uint32_t address, uint16_t value);
