// 68000 shifts, rotates and single-bit operations (BTST, BCHG, BCLR, BSET).
#include "libcpu/m68kcpu.h"

namespace {

// The order is the 68000's own two-bit encoding; the pickers compare opcode bits with these values
// directly, so it must not change.
enum shift_kind { SH_AS, SH_LS, SH_ROX, SH_RO };

// Shifts v (S bytes) by count (0-63), setting the flags as the 68000 does.
template <int S, int KIND, bool LEFT> uint32_t shift(uint32_t v, uint32_t count)
{
    // v must arrive with the bits above its size clear, since the right shifts bring down whatever
    // lies there.
    constexpr uint32_t bits = size_bits<S>;
    constexpr uint32_t mask = size_mask<S>;
    uint32_t res;
    cpu.v_flag = 0;
    // A zero count leaves X alone and clears C, except that a rotate through X copies X to C.
    if (count == 0) {
        cpu.c_flag = KIND == SH_ROX ? cpu.x_flag : 0;
        set_nz<S>(v);
        return v;
    }
    if constexpr (KIND == SH_AS || KIND == SH_LS) {
        if constexpr (LEFT) {
            if (count < bits) {
                res = uint32_t(uint64_t(v) << count) & mask;
                cpu.c_flag = (v >> (bits - count)) & 1;
            } else {
                res = 0;
                // At exactly the operand's width the last bit out is bit 0; beyond that only zeros
                // leave.
                cpu.c_flag = count == bits ? v & 1 : 0;
            }
            if constexpr (KIND == SH_AS) {
                // V: the sign bit changed at some point, i.e. the top count+1 bits differ.
                if (count < bits) {
                    // A byte shifted by 2 has top = 0xE0: 0x60 has mixed bits there and sets V,
                    // while 0xE0 does not. The 64-bit shift is needed for a long with count 31,
                    // where the distance is 32.
                    uint32_t top = mask & ~uint32_t(uint64_t(mask) >> (count + 1));
                    uint32_t t = v & top;
                    cpu.v_flag = t != 0 && t != top;
                } else {
                    // Zeros have followed every original bit through the sign position, so any
                    // nonzero value changed the sign on the way.
                    cpu.v_flag = v != 0;
                }
            }
        } else {
            bool negative = KIND == SH_AS && (v & size_msb<S>);
            if (count < bits) {
                res = v >> count;
                // Fills the vacated bits with the sign. For the byte 0x90 and count 3, v >> 3 is
                // 0x12 and the fill 0xE0, giving 0xF2.
                if (negative)
                    res |= mask & ~(mask >> count);
                cpu.c_flag = (v >> (count - 1)) & 1;
            } else {
                res = negative ? mask : 0;
                // An arithmetic shift keeps pushing out copies of the sign, whereas a logical one
                // has the top bit as its last bit out at exactly the full width and zeros after
                // that.
                cpu.c_flag = KIND == SH_AS ? negative : count == bits ? (v >> (bits - 1)) & 1 : 0;
            }
        }
        cpu.x_flag = cpu.c_flag;
    } else if constexpr (KIND == SH_RO) {
        // A nonzero multiple of the width leaves the value unchanged but still sets C from it. The
        // n test below also avoids shifting a long by 32, which is undefined. X is not changed.
        uint32_t n = count & (bits - 1);
        if constexpr (LEFT) {
            res = n ? ((v << n) | (v >> (bits - n))) & mask : v;
            cpu.c_flag = res & 1;
        } else {
            res = n ? ((v >> n) | (v << (bits - n))) & mask : v;
            cpu.c_flag = (res >> (bits - 1)) & 1;
        }
    } else {
        // Rotate through X: a (bits + 1)-bit ring.
        uint32_t n = count % (bits + 1);
        // X sits just above the value's top bit. For the byte 0x80 with X set, one step left turns
        // 0x180 into 0x301: the result is 0x01 and X stays set. Bits above the ring are dropped
        // when the result and X are extracted.
        uint64_t ring = (uint64_t(cpu.x_flag) << bits) | v;
        if (n) {
            if constexpr (LEFT)
                ring = (ring << n) | (ring >> (bits + 1 - n));
            else
                ring = (ring >> n) | (ring << (bits + 1 - n));
        }
        res = uint32_t(ring) & mask;
        cpu.c_flag = cpu.x_flag = uint32_t(ring >> bits) & 1;
    }
    set_nz<S>(res);
    return res;
}

// Register form: count in bits 11-9 (1-8) or in the data register they name (mod 64).
template <int S, int KIND, bool LEFT, bool BY_REG> int op_shift_reg(uint32_t op)
{
    // An immediate field of 0 means 8: ((0 - 1) & 7) + 1 = 8, while a field of 3 stays 3.
    uint32_t count = BY_REG ? cpu.dar[(op >> 9) & 7] & 63 : ((((op >> 9) - 1) & 7) + 1);
    uint32_t reg = op & 7;
    set_dn<S>(reg, shift<S, KIND, LEFT>(cpu.dar[reg] & size_mask<S>, count));
    // The time follows the full count, even past the operand's width: a byte shifted by 20 takes 6
    // + 40 = 46 cycles.
    return (S == 4 ? 8 : 6) + 2 * int(count);
}

template <int KIND, bool LEFT> struct shift_mem {
    template <int S, int M> static int run(uint32_t op)
    {
        auto ref = ea_resolve<2, M>(op & 7);
        // The memory form works on a word and shifts by one. ref keeps the address, so the
        // operand's (An)+ or -(An) steps once for both accesses.
        ref.write(shift<2, KIND, LEFT>(ref.read(), 1));
        return 8 + ea_time<2, M>;
    }
};

template <int S, int KIND, bool LEFT> m68k_handler pick_shift_reg_for(bool by_reg)
{
    return by_reg ? op_shift_reg<S, KIND, LEFT, true> : op_shift_reg<S, KIND, LEFT, false>;
}

template <int S, int KIND> m68k_handler pick_shift_reg_dir(bool left, bool by_reg)
{
    return left ? pick_shift_reg_for<S, KIND, true>(by_reg) : pick_shift_reg_for<S, KIND, false>(by_reg);
}

// This and the two helpers above turn the kind, direction and count source into template
// arguments, so the handler has none of them left to test. The default case is SH_RO, as kind is
// two bits wide.
template <int S> m68k_handler pick_shift_reg_size(uint32_t kind, bool left, bool by_reg)
{
    switch (kind) {
    case SH_AS:
        return pick_shift_reg_dir<S, SH_AS>(left, by_reg);
    case SH_LS:
        return pick_shift_reg_dir<S, SH_LS>(left, by_reg);
    case SH_ROX:
        return pick_shift_reg_dir<S, SH_ROX>(left, by_reg);
    default:
        return pick_shift_reg_dir<S, SH_RO>(left, by_reg);
    }
}

// The values match opcode bits 7-6, which pick_bit switches on.
enum bit_kind { BIT_TST, BIT_CHG, BIT_CLR, BIT_SET };

// BTST/BCHG/BCLR/BSET on Dn (long, bit mod 32) or memory (byte, bit mod 8).
template <int KIND, bool STATIC> struct bit_op {
    template <int S, int M> static int run(uint32_t op)
    {
        // The static form's bit number is the first extension word and must be fetched before the
        // address takes its own.
        uint32_t bit = STATIC ? fetch16() : cpu.dar[(op >> 9) & 7];
        if constexpr (M == EA_DN) {
            bit &= 31;
            uint32_t &d = cpu.dar[op & 7];
            // Z reflects the bit before it is changed; the other flags keep their values.
            cpu.z_flag = !((d >> bit) & 1);
            if constexpr (KIND == BIT_CHG)
                d ^= 1u << bit;
            else if constexpr (KIND == BIT_CLR)
                d &= ~(1u << bit);
            else if constexpr (KIND == BIT_SET)
                d |= 1u << bit;
            constexpr int base = STATIC ? 4 : 0;
            if constexpr (KIND == BIT_TST)
                return 6 + base;
            else if constexpr (KIND == BIT_CLR)
                return 8 + base + (bit >= 16 ? 2 : 0);
            else
                return 6 + base + (bit >= 16 ? 2 : 0);
        } else {
            bit &= 7;
            constexpr int base = STATIC ? 4 : 0;
            if constexpr (KIND == BIT_TST) {
                // BTST does not write, so it reads its operand directly and can also serve modes
                // that cannot be written, such as an immediate.
                cpu.z_flag = !((read_ea<1, M>(op & 7) >> bit) & 1);
                return (M == EA_IMM ? 6 : 4) + base + ea_time<1, M>;
            } else {
                auto ref = ea_resolve<1, M>(op & 7);
                uint32_t v = ref.read();
                cpu.z_flag = !((v >> bit) & 1);
                if constexpr (KIND == BIT_CHG)
                    ref.write(v ^ (1u << bit));
                else if constexpr (KIND == BIT_CLR)
                    ref.write(v & ~(1u << bit));
                else
                    ref.write(v | (1u << bit));
                return 8 + base + ea_time<1, M>;
            }
        }
    }
};

template <bool STATIC> m68k_handler pick_bit(uint32_t op)
{
    switch ((op >> 6) & 3) {
    case BIT_TST:
        // The size argument of 4 is not used by bit_op, which treats Dn as a long and memory as a
        // byte according to the mode.
        return pick_ea<bit_op<BIT_TST, STATIC>, 4>(op);
    case BIT_CHG:
        return pick_ea<bit_op<BIT_CHG, STATIC>, 4>(op);
    case BIT_CLR:
        return pick_ea<bit_op<BIT_CLR, STATIC>, 4>(op);
    default:
        return pick_ea<bit_op<BIT_SET, STATIC>, 4>(op);
    }
}

} // namespace

m68k_handler pick_shift_reg(uint32_t op)
{
    // For 0xE348 the fields give kind 1, left, an immediate count of 1 and word size: LSL.W #1,D0.
    // Size 3 is not a register form and yields no handler.
    uint32_t kind = (op >> 3) & 3;
    bool left = op & 0x100, by_reg = op & 0x20;
    switch ((op >> 6) & 3) {
    case 0:
        return pick_shift_reg_size<1>(kind, left, by_reg);
    case 1:
        return pick_shift_reg_size<2>(kind, left, by_reg);
    case 2:
        return pick_shift_reg_size<4>(kind, left, by_reg);
    default:
        return nullptr;
    }
}

m68k_handler pick_shift_mem(uint32_t op)
{
    bool left = op & 0x100;
    // The memory form keeps its kind in bits 10-9, not in bits 4-3 as the register form does,
    // because the low six bits hold the addressing mode.
    switch ((op >> 9) & 3) {
    case SH_AS:
        return left ? pick_ea<shift_mem<SH_AS, true>, 2>(op) : pick_ea<shift_mem<SH_AS, false>, 2>(op);
    case SH_LS:
        return left ? pick_ea<shift_mem<SH_LS, true>, 2>(op) : pick_ea<shift_mem<SH_LS, false>, 2>(op);
    case SH_ROX:
        return left ? pick_ea<shift_mem<SH_ROX, true>, 2>(op) : pick_ea<shift_mem<SH_ROX, false>, 2>(op);
    default:
        return left ? pick_ea<shift_mem<SH_RO, true>, 2>(op) : pick_ea<shift_mem<SH_RO, false>, 2>(op);
    }
}

m68k_handler pick_bit_dynamic(uint32_t op) { return pick_bit<false>(op); }
m68k_handler pick_bit_static(uint32_t op) { return pick_bit<true>(op); }
