// Plain byte records of the modules' save-state parts: fixed little-endian fields.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

// What a module's state check says about a record.
enum {
    STATE_RECORD_OK = 0,
    STATE_RECORD_LENGTH = -1, // the record is not as long as this module's
    STATE_RECORD_VALUE = -2,  // a field holds a value the module could not run with
};

// Writes fields one after the other; the caller gives a buffer of the module's size.
struct state_writer {
    uint8_t *at;
    void u8(uint32_t v) { *at++ = (uint8_t)v; }
    void u16(uint32_t v)
    {
        u8(v);
        u8(v >> 8);
    }
    void u32(uint32_t v)
    {
        u16(v);
        u16(v >> 16);
    }
    void i32(int32_t v) { u32((uint32_t)v); }
    void u64(uint64_t v)
    {
        u32((uint32_t)v);
        u32((uint32_t)(v >> 32));
    }
    void f64(double v)
    {
        uint64_t bits;
        memcpy(&bits, &v, sizeof bits);
        u64(bits);
    }
    void f32(float v)
    {
        uint32_t bits;
        memcpy(&bits, &v, sizeof bits);
        u32(bits);
    }
    void bytes(const void *p, size_t n)
    {
        memcpy(at, p, n);
        at += n;
    }
};

// Reads fields back; reading past the end yields zeros and clears ok, so a check
// can read everything first and look at ok once.
struct state_reader {
    const uint8_t *at;
    const uint8_t *end;
    bool ok = true;
    bool take(size_t n)
    {
        if ((size_t)(end - at) < n) {
            ok = false;
            at = end;
            return false;
        }
        return true;
    }
    uint32_t u8()
    {
        if (!take(1))
            return 0;
        return *at++;
    }
    uint32_t u16()
    {
        uint32_t lo = u8();
        return lo | (u8() << 8);
    }
    uint32_t u32()
    {
        uint32_t lo = u16();
        return lo | (u16() << 16);
    }
    int32_t i32() { return (int32_t)u32(); }
    uint64_t u64()
    {
        uint64_t lo = u32();
        return lo | ((uint64_t)u32() << 32);
    }
    double f64()
    {
        uint64_t bits = u64();
        double v;
        memcpy(&v, &bits, sizeof v);
        return v;
    }
    float f32()
    {
        uint32_t bits = u32();
        float v;
        memcpy(&v, &bits, sizeof v);
        return v;
    }
    void bytes(void *p, size_t n)
    {
        if (!take(n)) {
            memset(p, 0, n);
            return;
        }
        memcpy(p, at, n);
        at += n;
    }
    // Every byte read and none left over.
    bool done() const { return ok && at == end; }
};

// A flag stored as 0 or 1, a number within its range, a real number at all.
inline bool state_flag(uint32_t v) { return v <= 1; }
inline bool state_finite(double v) { return std::isfinite(v); }
