// 68000 arithmetic and logic: ADD/SUB/CMP/AND/OR/EOR in all forms, NEG/NEGX/NOT/TST/TAS,
// MULU/MULS, DIVU/DIVS, CHK, the BCD instructions and Scc.
#include "libcpu/m68kcpu.h"

namespace {

// Set bits of a 16-bit value (no popcount instruction assumed).
constexpr int bits_set16(uint32_t v)
{
    // The mask matters for MULS, whose argument can reach bit 16: a multiplier of 0xFFFF gives
    // 0xFFFF ^ 0x1FFFE = 0x10001, and only bit 0 may count, for a time of 40 plus the operand's.
    v &= 0xFFFF;
    // Each bit pair now holds its own count: 3 becomes 3 - 1 = 2. The next two steps sum pairs
    // into nibbles and nibbles into bytes.
    v = v - ((v >> 1) & 0x5555);
    v = (v & 0x3333) + ((v >> 2) & 0x3333);
    v = (v + (v >> 4)) & 0x0F0F;
    // The two byte counts add up to at most 16, so five bits are kept; this also drops the copy of
    // the high byte still sitting at bit 8.
    return int((v + (v >> 8)) & 0x1F);
}

enum alu_kind { ALU_ADD, ALU_SUB, ALU_AND, ALU_OR, ALU_EOR, ALU_CMP };

// Common operation behind most handlers: sets the flags for size S and returns the value to store.
// The order is source first, so subtraction and comparison work on dst - src. Callers reduce
// register operands to S bytes beforehand.
template <int K, int S> inline uint32_t alu(uint32_t src, uint32_t dst)
{
    if constexpr (K == ALU_ADD)
        return alu_add<S>(src, dst);
    else if constexpr (K == ALU_SUB)
        return alu_sub<S>(src, dst);
    else if constexpr (K == ALU_CMP) {
        alu_cmp<S>(src, dst);
        // Handing dst back keeps the return type uniform; the compare handlers discard it and
        // store nothing.
        return dst;
    } else {
        uint32_t res = K == ALU_AND ? src & dst : K == ALU_OR ? src | dst : src ^ dst;
        set_logic_flags<S>(res);
        return res;
    }
}

constexpr bool is_reg_or_imm(int m) { return m == EA_DN || m == EA_AN || m == EA_IMM; }

// <ea>,Dn forms of ADD, SUB, AND, OR, CMP.
template <int K> struct alu_to_dn {
    template <int S, int M> static int run(uint32_t op)
    {
        uint32_t src = read_ea<S, M>(op & 7);
        uint32_t dreg = (op >> 9) & 7;
        uint32_t res = alu<K, S>(src, cpu.dar[dreg] & size_mask<S>);
        // CMP shares the operand path of the other kinds but must leave here, before Dn is
        // written.
        if constexpr (K == ALU_CMP)
            return (S == 4 ? 6 : 4) + ea_time<S, M>;
        // Byte and word results replace only the low part of Dn on the 68000, hence the helper
        // instead of a plain assignment.
        set_dn<S>(dreg, res);
        if constexpr (S == 4)
            return 6 + ea_time<S, M> + (is_reg_or_imm(M) ? 2 : 0);
        else
            return 4 + ea_time<S, M>;
    }
};

// Dn,<ea> forms of ADD, SUB, AND, OR, EOR (EOR also to Dn).
template <int K> struct alu_to_ea {
    template <int S, int M> static int run(uint32_t op)
    {
        uint32_t src = cpu.dar[(op >> 9) & 7] & size_mask<S>;
        // The operand is resolved once and the same reference serves the read and the write.
        // Resolving it twice would step (An)+ or -(An) twice and fetch the extension words again.
        auto ref = ea_resolve<S, M>(op & 7);
        ref.write(alu<K, S>(src, ref.read()));
        if constexpr (M == EA_DN)
            return S == 4 ? 8 : 4;
        else
            return (S == 4 ? 12 : 8) + ea_time<S, M>;
    }
};

// Immediate forms: ADDI, SUBI, ANDI, ORI, EORI, CMPI.
template <int K> struct alu_imm {
    template <int S, int M> static int run(uint32_t op)
    {
        // The immediate comes before the operand's extension words in the instruction stream, so
        // it must be fetched before ea_resolve. A byte immediate still occupies a whole word, of
        // which the low byte is used.
        uint32_t src = S == 4 ? fetch32() : fetch16() & size_mask<S>;
        auto ref = ea_resolve<S, M>(op & 7);
        uint32_t res = alu<K, S>(src, ref.read());
        if constexpr (K == ALU_CMP) {
            if constexpr (M == EA_DN)
                return S == 4 ? 14 : 8;
            else
                return (S == 4 ? 12 : 8) + ea_time<S, M>;
        } else {
            ref.write(res);
            if constexpr (M == EA_DN)
                return S == 4 ? 16 : 8;
            else
                return (S == 4 ? 20 : 12) + ea_time<S, M>;
        }
    }
};

// ADDA, SUBA, CMPA: the source is sign-extended to 32 bits; no flags except CMPA's.
template <int K> struct alu_addr {
    template <int S, int M> static int run(uint32_t op)
    {
        // The source is read before An is used, so in ADDA.L (A0)+,A0 the sum starts from the
        // already incremented A0. A word source of 0xFFFF counts as -1.
        uint32_t src = uint32_t(sign_extend<S>(read_ea<S, M>(op & 7)));
        uint32_t &a = cpu.dar[8 + ((op >> 9) & 7)];
        if constexpr (K == ALU_CMP) {
            // The comparison covers all 32 bits even for CMPA.W, because the source has already
            // been extended.
            alu_cmp<4>(src, a);
            return 6 + ea_time<S, M>;
        } else {
            a = K == ALU_ADD ? a + src : a - src;
            if constexpr (S == 4)
                return 6 + ea_time<S, M> + (is_reg_or_imm(M) ? 2 : 0);
            else
                return 8 + ea_time<S, M>;
        }
    }
};

// ADDQ, SUBQ: data 1-8 (0 means 8); on An the whole register changes and no flags.
template <int K> struct alu_quick {
    template <int S, int M> static int run(uint32_t op)
    {
        // Subtracting 1 before masking maps the field without a branch: 0 wraps to 7 and becomes
        // 8, while 3 goes to 2 and back to 3.
        uint32_t data = ((op >> 9) - 1) & 7;
        data += 1;
        // An bypasses alu() altogether, which is what leaves the condition codes alone.
        if constexpr (M == EA_AN) {
            uint32_t &a = cpu.dar[8 + (op & 7)];
            a = K == ALU_ADD ? a + data : a - data;
            return 8;
        } else {
            auto ref = ea_resolve<S, M>(op & 7);
            ref.write(alu<K, S>(data, ref.read()));
            if constexpr (M == EA_DN)
                return S == 4 ? 8 : 4;
            else
                return (S == 4 ? 12 : 8) + ea_time<S, M>;
        }
    }
};

// ADDX, SUBX: Dy,Dx or -(Ay),-(Ax).
template <int K> struct alu_extended {
    // MEM is a plain 0 or 1 for the register or memory form, not an addressing mode. The
    // destination register is in bits 9-11 and the source in bits 0-2.
    template <int S, int MEM> static int run(uint32_t op)
    {
        uint32_t rx = (op >> 9) & 7, ry = op & 7;
        if constexpr (MEM) {
            // The source is decremented and read before the destination. With the same register
            // for both, ADDX.B -(A0),-(A0) thus takes the source from A0 - 1 and the destination
            // from A0 - 2.
            uint32_t src = read_mem_mode<S, EA_PD>(ea_addr<S, EA_PD>(ry));
            // The address is kept so that the result goes back to where dst was read, without a
            // second decrement.
            uint32_t a = ea_addr<S, EA_PD>(rx);
            uint32_t dst = read_mem_mode<S, EA_PD>(a);
            write_mem<S>(a, K == ALU_ADD ? alu_addx<S>(src, dst) : alu_subx<S>(src, dst));
            return S == 4 ? 30 : 18;
        } else {
            uint32_t src = cpu.dar[ry] & size_mask<S>, dst = cpu.dar[rx] & size_mask<S>;
            set_dn<S>(rx, K == ALU_ADD ? alu_addx<S>(src, dst) : alu_subx<S>(src, dst));
            return S == 4 ? 8 : 4;
        }
    }
};

// Selects the handler by the size bits and bit 3; size code 3 is declined with a null pointer. For
// 0xD149 the size code is 1 and bit 3 is set, which gives run<2, 1>, the word memory form.
template <int K> m68k_handler pick_extended(uint32_t op)
{
    uint32_t sz = (op >> 6) & 3;
    bool mem = op & 8;
    if (sz == 3)
        return nullptr;
    // clang-format off
    static constexpr m68k_handler t[3][2] = {
        {alu_extended<K>::template run<1, 0>, alu_extended<K>::template run<1, 1>},
        {alu_extended<K>::template run<2, 0>, alu_extended<K>::template run<2, 1>},
        {alu_extended<K>::template run<4, 0>, alu_extended<K>::template run<4, 1>},
    };
    // clang-format on
    return t[sz][mem];
}

// Reads (Ay)+ completely before (Ax)+, so naming one register twice compares two consecutive
// elements. Nothing is written but the flags and the address registers.
struct cmpm {
    template <int S, int M> static int run(uint32_t op)
    {
        uint32_t src = read_mem_mode<S, EA_PI>(ea_addr<S, EA_PI>(op & 7));
        uint32_t dst = read_mem_mode<S, EA_PI>(ea_addr<S, EA_PI>((op >> 9) & 7));
        alu_cmp<S>(src, dst);
        return S == 4 ? 20 : 12;
    }
};

enum unary_kind { UN_NEG, UN_NEGX, UN_NOT };

// Read-modify-write through a single resolved reference. NEG and NEGX are subtractions from a
// destination of 0, so they get their borrow and overflow flags from the same helpers as SUB and
// SUBX.
template <int K> struct unary {
    template <int S, int M> static int run(uint32_t op)
    {
        auto ref = ea_resolve<S, M>(op & 7);
        uint32_t v = ref.read();
        uint32_t res;
        if constexpr (K == UN_NEG)
            res = alu_sub<S>(v, 0);
        else if constexpr (K == UN_NEGX)
            res = alu_subx<S>(v, 0);
        else {
            res = ~v & size_mask<S>;
            set_logic_flags<S>(res);
        }
        ref.write(res);
        if constexpr (M == EA_DN)
            return S == 4 ? 6 : 4;
        else
            return (S == 4 ? 12 : 8) + ea_time<S, M>;
    }
};

struct tst {
    template <int S, int M> static int run(uint32_t op)
    {
        set_logic_flags<S>(read_ea<S, M>(op & 7));
        return 4 + ea_time<S, M>;
    }
};

// Flags describe the byte as it was before bit 7 is set: a 0 gives Z = 1 and leaves 0x80 behind.
// The operand is a byte whatever S says.
struct tas {
    template <int S, int M> static int run(uint32_t op)
    {
        auto ref = ea_resolve<1, M>(op & 7);
        uint32_t v = ref.read();
        set_logic_flags<1>(v);
        ref.write(v | 0x80);
        return M == EA_DN ? 4 : 10 + ea_time<1, M>;
    }
};

struct mulu {
    template <int S, int M> static int run(uint32_t op)
    {
        uint32_t src = read_ea<2, M>(op & 7);
        uint32_t &d = cpu.dar[(op >> 9) & 7];
        // Two 16-bit factors cannot overflow the register: 0xFFFF * 0xFFFF is 0xFFFE0001. The time
        // depends on the source alone, 2 cycles per set bit, so a source of 5 costs 42 plus the
        // operand's time.
        d = (d & 0xFFFF) * src;
        set_logic_flags<4>(d);
        return 38 + 2 * bits_set16(src) + ea_time<2, M>;
    }
};

struct muls {
    template <int S, int M> static int run(uint32_t op)
    {
        uint32_t src = read_ea<2, M>(op & 7);
        uint32_t &d = cpu.dar[(op >> 9) & 7];
        // Both halves are sign-extended first; the largest product, -32768 * -32768 = 0x40000000,
        // still fits in int32_t.
        d = uint32_t(int32_t(int16_t(d)) * int32_t(int16_t(src)));
        set_logic_flags<4>(d);
        // One step per change between adjacent multiplier bits (with a 0 below bit 0).
        return 38 + 2 * bits_set16(src ^ (src << 1)) + ea_time<2, M>;
    }
};

// DIVU's microcode: 15 shift-and-subtract steps after the first, each taking longer when
// no subtraction happens.
int divu_cycles(uint32_t dividend, uint32_t divisor)
{
    // Expects a quotient that fits 16 bits, which the caller has checked. Each of the 15 steps
    // adds 0, 2 or 4 cycles, so the result lies between 76 and 136; a dividend of 0 takes 136.
    int cycles = 76;
    uint32_t hdivisor = divisor << 16;
    for (int i = 0; i < 15; ++i) {
        // The bit about to be shifted out is the 33rd bit of the partial remainder. When it is set
        // the divisor surely fits, so the subtraction needs no comparison, and unsigned wraparound
        // gives the right remainder.
        bool carry = dividend & 0x80000000u;
        dividend <<= 1;
        if (carry) {
            dividend -= hdivisor;
        } else {
            cycles += 4;
            if (dividend >= hdivisor) {
                dividend -= hdivisor;
                cycles -= 2;
            }
        }
    }
    return cycles;
}

// DIVS: the unsigned core on magnitudes plus sign handling, one step per quotient bit.
int divs_cycles(int32_t dividend, int16_t divisor, uint32_t abs_quotient)
{
    // The signs alone give 120 for two non-negative operands, 126 for a negative dividend with a
    // positive divisor, and for a negative divisor 122 or, with a negative dividend, 124.
    int cycles = 122;
    if (divisor >= 0)
        cycles += dividend >= 0 ? -2 : 2;
    if (dividend < 0)
        cycles += 2;
    // Looks at quotient bits 15 down to 1; bit 0 has no influence. For 10 / 2 the quotient 5 has
    // 14 zeros there, giving 120 + 28 = 148.
    for (int i = 0; i < 15; ++i) {
        if (!(abs_quotient & 0x8000))
            cycles += 2;
        abs_quotient <<= 1;
    }
    return cycles;
}

struct divu {
    template <int S, int M> static int run(uint32_t op)
    {
        uint32_t src = read_ea<2, M>(op & 7);
        uint32_t &d = cpu.dar[(op >> 9) & 7];
        if (src == 0) {
            // The chip has already tested the dividend's upper word when it finds the zero.
            cpu.n_flag = d >> 31;
            cpu.z_flag = (d >> 16) == 0;
            cpu.v_flag = 0;
            cpu.c_flag = 0;
            // The operand's extension words have been fetched by now, so cpu.pc is the following
            // instruction, where the handler returns. Dn keeps its value.
            m68k_exception(VEC_ZERO_DIVIDE, cpu.pc);
            return 38 + ea_time<2, M>;
        }
        uint32_t q = d / src;
        // A quotient over 16 bits, such as 0x10000 / 1, leaves Dn untouched and ends early with V
        // set.
        if (q > 0xFFFF) {
            cpu.v_flag = 1;
            cpu.n_flag = 1;
            cpu.z_flag = 0;
            cpu.c_flag = 0;
            return 10 + ea_time<2, M>;
        }
        // d refers to the register itself, so both the time and the remainder must be taken before
        // it is overwritten.
        int cycles = divu_cycles(d, src) + ea_time<2, M>;
        uint32_t r = d % src;
        // Remainder in the upper word, quotient in the lower: 7 / 2 stores 0x00010003. The flags
        // follow the quotient only.
        d = (r << 16) | q;
        set_logic_flags<2>(q);
        return cycles;
    }
};

struct divs {
    template <int S, int M> static int run(uint32_t op)
    {
        int16_t src = int16_t(read_ea<2, M>(op & 7));
        uint32_t &d = cpu.dar[(op >> 9) & 7];
        int32_t dividend = int32_t(d);
        if (src == 0) {
            cpu.n_flag = 0;
            cpu.z_flag = 1;
            cpu.v_flag = 0;
            cpu.c_flag = 0;
            m68k_exception(VEC_ZERO_DIVIDE, cpu.pc);
            return 38 + ea_time<2, M>;
        }
        // Negating as unsigned keeps 0x80000000 valid, where a signed negation would overflow.
        uint32_t abs_dividend = dividend < 0 ? 0u - uint32_t(dividend) : uint32_t(dividend);
        uint32_t abs_divisor = src < 0 ? uint32_t(-int32_t(src)) : uint32_t(src);
        // True exactly when the unsigned quotient would need more than 16 bits. This test precedes
        // the division and has a short time of its own.
        if ((abs_dividend >> 16) >= abs_divisor) {
            cpu.v_flag = 1;
            cpu.n_flag = 1;
            cpu.z_flag = 0;
            cpu.c_flag = 0;
            return (dividend < 0 ? 18 : 16) + ea_time<2, M>;
        }
        uint32_t abs_q = abs_dividend / abs_divisor;
        int cycles = divs_cycles(dividend, src, abs_q) + ea_time<2, M>;
        bool negative = (dividend < 0) != (src < 0);
        // Second overflow test, for quotients that fit 16 bits but not the signed range. -32768 /
        // 1 passes because 0x8000 is allowed for a negative result; 32768 / 1 overflows. Dn is
        // kept, but the full division time is charged.
        if (negative ? abs_q > 0x8000 : abs_q > 0x7FFF) {
            cpu.v_flag = 1;
            cpu.n_flag = 1;
            cpu.z_flag = 0;
            cpu.c_flag = 0;
            return cycles;
        }
        int32_t q = negative ? -int32_t(abs_q) : int32_t(abs_q);
        // The remainder takes the dividend's sign: -7 / 2 gives q = -3 and r = -1, stored as
        // 0xFFFFFFFD.
        int32_t r = dividend - q * int32_t(src);
        d = (uint32_t(r) << 16) | (uint32_t(q) & 0xFFFF);
        set_logic_flags<2>(uint32_t(q));
        return cycles;
    }
};

struct chk {
    template <int S, int M> static int run(uint32_t op)
    {
        int16_t bound = int16_t(read_ea<2, M>(op & 7));
        int16_t v = int16_t(cpu.dar[(op >> 9) & 7]);
        // The flags must be final before m68k_exception, since a 68000 exception saves the status
        // register on the stack.
        cpu.z_flag = v == 0;
        cpu.v_flag = 0;
        cpu.c_flag = 0;
        cpu.n_flag = v < 0;
        // Timing example with a bound of 10: Dn = -1 gives a difference of 11, bit 15 clear, so 40
        // cycles; Dn = -32768 gives 0x800A, bit 15 set, so 38.
        if (v > bound || v < 0) {
            // Over the bound, or bound - Dn with its sign bit set (overflow ignored), traps at
            // once; a trap found only by the later test for a negative Dn costs 2 more.
            bool first_test = v > bound || ((uint32_t(bound) - uint32_t(v)) & 0x8000);
            m68k_exception(VEC_CHK, cpu.pc);
            return (first_test ? 38 : 40) + ea_time<2, M>;
        }
        return 10 + ea_time<2, M>;
    }
};

// Decimal add dst + src + X: +6 when the low digit passes 9, +0x60 with a decimal carry.
// V is set when the correction turns bit 7 on, as the chip's adder leaves it.
uint32_t bcd_add(uint32_t src, uint32_t dst)
{
    uint32_t x = cpu.x_flag;
    uint32_t bin = src + dst + x;
    uint32_t lo = (src & 0x0F) + (dst & 0x0F) + x;
    // 0x19 + 0x28 is 0x41 in binary; the low digits sum to 17, so 6 is added for 0x47. 0x99 + 0x01
    // goes 0x9A, 0xA0, then 0x100, leaving 0 with a carry.
    uint32_t res = bin + (lo > 9 ? 6 : 0);
    bool carry = res > 0x9F;
    if (carry)
        res += 0x60;
    cpu.v_flag = ((~bin & res) >> 7) & 1;
    res &= 0xFF;
    cpu.c_flag = cpu.x_flag = carry;
    cpu.n_flag = (res >> 7) & 1;
    // Z is only ever cleared here. A program sets it before a multi-byte number and finds it still
    // set if every byte came out zero.
    if (res)
        cpu.z_flag = 0;
    return res;
}

// Decimal subtract dst - src - X: -6 on a low-digit borrow, -0x60 on a binary borrow.
// C is set by either borrow; V when the correction turns bit 7 off.
uint32_t bcd_sub(uint32_t src, uint32_t dst)
{
    int x = int(cpu.x_flag);
    // Signed arithmetic lets a borrow show up as a negative value: 0 - 1 goes to -1, -7, then
    // -0x67, whose low byte is 0x99.
    int bin = int(dst) - int(src) - x;
    int res = bin;
    if (int(dst & 0x0F) - int(src & 0x0F) - x < 0)
        res -= 6;
    if (bin < 0)
        res -= 0x60;
    cpu.v_flag = ((uint32_t(bin) & ~uint32_t(res)) >> 7) & 1;
    // The second condition matters for non-decimal digits: 0x10 - 0x0F is 1 in binary, but the
    // low-digit correction takes it to -5, so C and X are set without the 0x60 step.
    cpu.c_flag = cpu.x_flag = bin < 0 || res < 0;
    uint32_t out = uint32_t(res) & 0xFF;
    cpu.n_flag = (out >> 7) & 1;
    if (out)
        cpu.z_flag = 0;
    return out;
}

// In the memory form each instruction handles one byte and moves downward, so a loop runs from the
// least significant byte up while X carries between bytes. The source address is decremented and
// read first.
template <int SUB> struct bcd_pair {
    template <int S, int MEM> static int run(uint32_t op)
    {
        uint32_t rx = (op >> 9) & 7, ry = op & 7;
        if constexpr (MEM) {
            uint32_t src = bus_read8(ea_addr<1, EA_PD>(ry));
            uint32_t a = ea_addr<1, EA_PD>(rx);
            uint32_t dst = bus_read8(a);
            bus_write8(a, SUB ? bcd_sub(src, dst) : bcd_add(src, dst));
            return 18;
        } else {
            uint32_t src = cpu.dar[ry] & 0xFF, dst = cpu.dar[rx] & 0xFF;
            set_dn<1>(rx, SUB ? bcd_sub(src, dst) : bcd_add(src, dst));
            return 6;
        }
    }
};

struct nbcd {
    template <int S, int M> static int run(uint32_t op)
    {
        auto ref = ea_resolve<1, M>(op & 7);
        // Computes 0 - operand - X in decimal: 0x01 becomes 0x99 with X clear and 0x98 with X set.
        ref.write(bcd_sub(ref.read(), 0));
        return M == EA_DN ? 6 : 8 + ea_time<1, M>;
    }
};

struct scc {
    template <int S, int M> static int run(uint32_t op)
    {
        bool t = test_cc(op >> 8);
        auto ref = ea_resolve<1, M>(op & 7);
        // The value is dropped, but the access itself counts: outside guest RAM it reaches the
        // host's chip-register callback.
        if constexpr (M != EA_DN)
            (void)ref.read(); // the 68000 reads before it sets
        ref.write(t ? 0xFF : 0);
        if constexpr (M == EA_DN)
            return t ? 6 : 4;
        else
            return 8 + ea_time<1, M>;
    }
};

} // namespace

// The pickers from here on are what the decode table names. They run while m68k_init fills the
// dispatch table and return a handler already specialised for its operand size and addressing
// mode.
m68k_handler pick_add_to_dn(uint32_t op) { return pick_size_ea<alu_to_dn<ALU_ADD>>(op); }
m68k_handler pick_add_to_ea(uint32_t op) { return pick_size_ea<alu_to_ea<ALU_ADD>>(op); }
m68k_handler pick_sub_to_dn(uint32_t op) { return pick_size_ea<alu_to_dn<ALU_SUB>>(op); }
m68k_handler pick_sub_to_ea(uint32_t op) { return pick_size_ea<alu_to_ea<ALU_SUB>>(op); }
m68k_handler pick_and_to_dn(uint32_t op) { return pick_size_ea<alu_to_dn<ALU_AND>>(op); }
m68k_handler pick_and_to_ea(uint32_t op) { return pick_size_ea<alu_to_ea<ALU_AND>>(op); }
m68k_handler pick_or_to_dn(uint32_t op) { return pick_size_ea<alu_to_dn<ALU_OR>>(op); }
m68k_handler pick_or_to_ea(uint32_t op) { return pick_size_ea<alu_to_ea<ALU_OR>>(op); }
// EOR shares the Dn-to-operand template, but its table row also admits a data register as
// destination, which is why that template has timings for EA_DN.
m68k_handler pick_eor(uint32_t op) { return pick_size_ea<alu_to_ea<ALU_EOR>>(op); }
m68k_handler pick_cmp(uint32_t op) { return pick_size_ea<alu_to_dn<ALU_CMP>>(op); }

m68k_handler pick_adda(uint32_t op)
{
    // The usual size bits are both 1 in this form, so bit 8 gives the size: 0xD0C0 is ADDA.W D0,A0
    // and 0xD1C0 is ADDA.L D0,A0.
    return op & 0x100 ? pick_ea<alu_addr<ALU_ADD>, 4>(op) : pick_ea<alu_addr<ALU_ADD>, 2>(op);
}
m68k_handler pick_suba(uint32_t op)
{
    return op & 0x100 ? pick_ea<alu_addr<ALU_SUB>, 4>(op) : pick_ea<alu_addr<ALU_SUB>, 2>(op);
}
m68k_handler pick_cmpa(uint32_t op)
{
    return op & 0x100 ? pick_ea<alu_addr<ALU_CMP>, 4>(op) : pick_ea<alu_addr<ALU_CMP>, 2>(op);
}
m68k_handler pick_cmpm(uint32_t op) { return pick_size<cmpm>(op); }

m68k_handler pick_addi(uint32_t op) { return pick_size_ea<alu_imm<ALU_ADD>>(op); }
m68k_handler pick_subi(uint32_t op) { return pick_size_ea<alu_imm<ALU_SUB>>(op); }
m68k_handler pick_cmpi(uint32_t op) { return pick_size_ea<alu_imm<ALU_CMP>>(op); }
m68k_handler pick_andi(uint32_t op) { return pick_size_ea<alu_imm<ALU_AND>>(op); }
m68k_handler pick_ori(uint32_t op) { return pick_size_ea<alu_imm<ALU_OR>>(op); }
m68k_handler pick_eori(uint32_t op) { return pick_size_ea<alu_imm<ALU_EOR>>(op); }
m68k_handler pick_addq(uint32_t op) { return pick_size_ea<alu_quick<ALU_ADD>>(op); }
m68k_handler pick_subq(uint32_t op) { return pick_size_ea<alu_quick<ALU_SUB>>(op); }
m68k_handler pick_addx(uint32_t op) { return pick_extended<ALU_ADD>(op); }
m68k_handler pick_subx(uint32_t op) { return pick_extended<ALU_SUB>(op); }

m68k_handler pick_neg(uint32_t op) { return pick_size_ea<unary<UN_NEG>>(op); }
m68k_handler pick_negx(uint32_t op) { return pick_size_ea<unary<UN_NEGX>>(op); }
m68k_handler pick_not(uint32_t op) { return pick_size_ea<unary<UN_NOT>>(op); }
m68k_handler pick_tst(uint32_t op) { return pick_size_ea<tst>(op); }
// TAS has 11 in the size bits, so the size is fixed at one byte here and not decoded.
m68k_handler pick_tas(uint32_t op) { return pick_ea<tas, 1>(op); }
m68k_handler pick_mulu(uint32_t op) { return pick_ea<mulu, 2>(op); }
m68k_handler pick_muls(uint32_t op) { return pick_ea<muls, 2>(op); }
m68k_handler pick_divu(uint32_t op) { return pick_ea<divu, 2>(op); }
m68k_handler pick_divs(uint32_t op) { return pick_ea<divs, 2>(op); }
m68k_handler pick_chk(uint32_t op) { return pick_ea<chk, 2>(op); }
// Bit 3 chooses between the register pair and the predecrement form; the size is always a byte.
m68k_handler pick_abcd(uint32_t op) { return op & 8 ? bcd_pair<0>::run<1, 1> : bcd_pair<0>::run<1, 0>; }
m68k_handler pick_sbcd(uint32_t op) { return op & 8 ? bcd_pair<1>::run<1, 1> : bcd_pair<1>::run<1, 0>; }
m68k_handler pick_nbcd(uint32_t op) { return pick_ea<nbcd, 1>(op); }
m68k_handler pick_scc(uint32_t op) { return pick_ea<scc, 1>(op); }
