// Big-endian peeks and pokes of guest RAM for tests, in the buffer the test chose.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

// Where the peeks and pokes go from now on: `size` bytes at `ram` (a test's own
// buffer, or the program's `memory`). An access beyond them ends the test program
// with a message naming the address.
void guest_ram_use(uint8_t *ram, size_t size);

uint8_t peek8(uint32_t a);
uint16_t peek16(uint32_t a);
uint32_t peek32(uint32_t a);
void poke8(uint32_t a, uint8_t v);
void poke16(uint32_t a, uint16_t v);
void poke32(uint32_t a, uint32_t v);
// Bytes, and big-endian words, one after the other from `a` on.
void pokes(uint32_t a, std::initializer_list<uint8_t> bytes);
void poke_words(uint32_t a, std::initializer_list<uint16_t> words);
