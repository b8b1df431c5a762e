// 68000 data movement: MOVE, MOVEA, MOVEQ, MOVEM, MOVEP, LEA, PEA, EXG, SWAP, EXT, LINK,
// UNLK, CLR and the moves to and from SR, CCR and USP.
#include "libcpu/m68kcpu.h"

namespace {

// MOVE's destination costs what the same mode costs as a source, except that -(An)
// costs no more than (An).
template <int S, int M> constexpr int move_dst_time() { return M == EA_PD ? ea_time<S, EA_AI> : ea_time<S, M>; }

// The source is read in full before the destination address is worked out, because its extension
// words come first and a source (An)+ or -(An) must have stepped An before the destination uses
// the same register.
template <int S, int SM, int DM> int op_move(uint32_t op)
{
    uint32_t v = read_ea<S, SM>(op & 7);
    uint32_t dreg = (op >> 9) & 7;
    // Where the 68000 sets the flags relative to the write shows when the write faults:
    // before it, except for a long. From memory to (An), (An)+ or (xxx).l, N and Z come
    // from the low word first; from a register to (An) or (An)+ all follow the write, to
    // (d16,An) or (d8,An,Xn) N and Z come first and V and C follow.
    constexpr bool reg_src = SM == EA_DN || SM == EA_AN || SM == EA_IMM;
    // An immediate counts as a register source here. The flags end up the same in every case; the
    // order matters to an exception frame, which saves SR as it stood when the write threw.
    constexpr bool late_flags = S == 4 && DM != EA_DN && reg_src && DM != EA_PD && DM != EA_AW && DM != EA_AL;
    constexpr bool low_first = S == 4 && !reg_src && (DM == EA_AI || DM == EA_PI || DM == EA_AL);
    // With v = 0x00018000 the low word sets N, and the second pass over the whole long clears it
    // again, so a faulting write leaves N set in the saved SR.
    if constexpr (low_first)
        set_logic_flags<2>(v & 0xFFFF);
    else if constexpr (late_flags && DM != EA_AI && DM != EA_PI)
        set_nz<4>(v);
    else if constexpr (!late_flags)
        set_logic_flags<S>(v);
    if constexpr (DM == EA_DN)
        set_dn<S>(dreg, v);
    else
        write_mem_mode<S, DM>(ea_addr<S, DM>(dreg), v);
    // Reached only if the write did not throw; it replaces the partial or old flags with those of
    // the whole long.
    if constexpr (late_flags || low_first)
        set_logic_flags<S>(v);
    return 4 + ea_time<S, SM> + move_dst_time<S, DM>();
}

// Adapts op_move to the one-mode picker with the destination mode fixed.
template <int S, int DM> struct move_to {
    template <int S2, int SM> static int run(uint32_t op) { return op_move<S, SM, DM>(op); }
};

template <int S, size_t... D> m68k_handler pick_move_in(int sm, int dm, std::index_sequence<D...>)
{
    // The destination mode selects a pick_mode instance built for it, and that instance then
    // selects by source mode. Both modes thereby become template arguments of op_move.
    static constexpr m68k_handler (*table[])(int) = {&pick_mode<move_to<S, int(D)>, S>...};
    return table[dm](sm);
}

template <int S> m68k_handler pick_move(uint32_t op)
{
    int sm = ea_mode_low(op);
    // The destination field is laid out the other way round from the source, with the register in
    // bits 11-9 and the mode in bits 8-6. 0x2280 gives register 1, mode 2: MOVE.L D0,(A1).
    int dm = ea_mode_of((op >> 6) & 7, (op >> 9) & 7);
    // An as a destination belongs to MOVEA, and the modes past EA_AL are PC-relative or immediate
    // and cannot be written. The sequence built below ends at EA_AL too, so a larger dm would
    // index past the table.
    if (sm < 0 || dm < 0 || dm == EA_AN || dm > EA_AL)
        return nullptr;
    if (S == 1 && sm == EA_AN)
        return nullptr;
    return pick_move_in<S>(sm, dm, std::make_index_sequence<EA_AL + 1>{});
}

struct movea {
    template <int S, int M> static int run(uint32_t op)
    {
        // A word fills the whole address register, so 0x8000 becomes 0xFFFF8000, and no flags
        // change. The store comes after the read, so MOVEA.L (A0)+,A0 keeps the loaded value
        // rather than the stepped address.
        uint32_t v = uint32_t(sign_extend<S>(read_ea<S, M>(op & 7)));
        cpu.dar[8 + ((op >> 9) & 7)] = v;
        return 4 + ea_time<S, M>;
    }
};

int op_moveq(uint32_t op)
{
    uint32_t v = uint32_t(int8_t(op));
    cpu.dar[(op >> 9) & 7] = v;
    set_logic_flags<4>(v);
    return 4;
}

// Extra cycles of MOVEM's addressing beyond its (An) form.
template <int M> constexpr int movem_extra()
{
    constexpr int t[EA_MODE_COUNT] = {0, 0, 0, 0, 0, 4, 6, 4, 8, 4, 6, 0};
    return t[M];
}

struct movem_to_mem {
    template <int S, int M> static int run(uint32_t op)
    {
        // The register list is the first extension word, so it has to be fetched before ea_addr
        // takes any words of the address itself.
        uint32_t list = fetch16();
        uint32_t reg = op & 7;
        int n = 0;
        if constexpr (M == EA_PD) {
            // Bit 0 is A7 here; the stored An is its value before the instruction.
            uint32_t a = cpu.dar[8 + reg];
            // Registers go out from A7 down to D0 at falling addresses, which leaves them in
            // memory in the order the other modes use. For a long list of 0x8001 and An = 0x1000,
            // A7 goes to 0x0FFC and D0 to 0x0FF8.
            for (int i = 0; i < 16; ++i) {
                if (list & (1u << i)) {
                    a -= S;
                    write_mem_mode<S, M>(a, cpu.dar[15 - i]);
                    ++n;
                }
            }
            // An is updated after the last write, so a write that throws leaves it unchanged.
            cpu.dar[8 + reg] = a;
        } else {
            uint32_t a = ea_addr<S, M>(reg);
            for (int i = 0; i < 16; ++i) {
                if (list & (1u << i)) {
                    write_mem_mode<S, M>(a, cpu.dar[i]);
                    a += S;
                    ++n;
                }
            }
        }
        // Each register costs one bus cycle of 4 per word: fifteen longs to -(A7) take 8 + 15 * 8
        // = 128 cycles.
        return 8 + n * (S == 4 ? 8 : 4) + movem_extra<M>();
    }
};

struct movem_to_reg {
    template <int S, int M> static int run(uint32_t op)
    {
        uint32_t list = fetch16();
        uint32_t reg = op & 7;
        // For (An)+ the register is read directly, because the step depends on the length of the
        // list and is applied once at the end.
        uint32_t a = M == EA_PI ? cpu.dar[8 + reg] : ea_addr<S, M>(reg);
        int n = 0;
        for (int i = 0; i < 16; ++i) {
            if (list & (1u << i)) {
                // Word loads are sign-extended to the full register, data registers included:
                // 0x8000 loads as 0xFFFF8000.
                cpu.dar[i] = uint32_t(sign_extend<S>(read_mem_mode<S, M>(a)));
                a += S;
                ++n;
            }
        }
        // Written last, so if An is itself in the list, the value loaded into it is replaced by
        // the final address.
        if constexpr (M == EA_PI)
            cpu.dar[8 + reg] = a;
        return 12 + n * (S == 4 ? 8 : 4) + movem_extra<M>();
    }
};

template <int OPMODE> int op_movep(uint32_t op)
{
    uint32_t &d = cpu.dar[(op >> 9) & 7];
    // The transfers below are single bytes two addresses apart, high byte first, so an odd address
    // is allowed. Writing the long 0x12345678 at 0x100 puts 12, 34, 56 and 78 at 0x100, 0x102,
    // 0x104 and 0x106.
    uint32_t a = cpu.dar[8 + (op & 7)] + uint32_t(int16_t(fetch16()));
    if constexpr (OPMODE == 0) { // word, memory to register
        uint32_t v = (bus_read8(a) << 8) | bus_read8(a + 2);
        d = (d & 0xFFFF0000u) | v;
        return 16;
    } else if constexpr (OPMODE == 1) { // long, memory to register
        d = (bus_read8(a) << 24) | (bus_read8(a + 2) << 16) | (bus_read8(a + 4) << 8) | bus_read8(a + 6);
        return 24;
    } else if constexpr (OPMODE == 2) { // word, register to memory
        bus_write8(a, d >> 8);
        bus_write8(a + 2, d);
        return 16;
    } else { // long, register to memory
        bus_write8(a, d >> 24);
        bus_write8(a + 2, d >> 16);
        bus_write8(a + 4, d >> 8);
        bus_write8(a + 6, d);
        return 24;
    }
}

struct lea {
    template <int S, int M> static int run(uint32_t op)
    {
        constexpr int t[EA_MODE_COUNT] = {0, 0, 4, 0, 0, 8, 12, 8, 12, 8, 12, 0};
        cpu.dar[8 + ((op >> 9) & 7)] = ea_addr<4, M>(op & 7);
        return t[M];
    }
};

struct pea {
    template <int S, int M> static int run(uint32_t op)
    {
        constexpr int t[EA_MODE_COUNT] = {0, 0, 12, 0, 0, 16, 20, 16, 20, 16, 20, 0};
        // The address is computed before the push moves A7, so PEA (A7) pushes the old stack
        // pointer.
        uint32_t a = ea_addr<4, M>(op & 7);
        push32(a);
        return t[M];
    }
};

template <int KIND> int op_exg(uint32_t op)
{
    uint32_t x = (op >> 9) & 7, y = op & 7;
    uint32_t rx = KIND == 1 ? 8 + x : x; // 1: Ax,Ay
    uint32_t ry = KIND == 0 ? y : 8 + y; // 0: Dx,Dy; 2: Dx,Ay
    uint32_t t = cpu.dar[rx];
    cpu.dar[rx] = cpu.dar[ry];
    cpu.dar[ry] = t;
    return 6;
}

int op_swap(uint32_t op)
{
    uint32_t &d = cpu.dar[op & 7];
    d = (d >> 16) | (d << 16);
    // The flags describe the swapped long: 0x00018000 becomes 0x80000001, which sets N.
    set_logic_flags<4>(d);
    return 4;
}

int op_ext_w(uint32_t op)
{
    uint32_t &d = cpu.dar[op & 7];
    // Bit 7 is copied through bits 15-8 and the upper word survives: 0x12340080 becomes
    // 0x1234FF80.
    uint32_t v = uint32_t(int8_t(d)) & 0xFFFF;
    d = (d & 0xFFFF0000u) | v;
    set_logic_flags<2>(v);
    return 4;
}

int op_ext_l(uint32_t op)
{
    uint32_t &d = cpu.dar[op & 7];
    d = uint32_t(int16_t(d));
    set_logic_flags<4>(d);
    return 4;
}

int op_link(uint32_t op)
{
    uint32_t reg = 8 + (op & 7);
    int32_t disp = int16_t(fetch16());
    // The frame pointer is set to A7 after the push, so it points at its own saved value. With A7
    // = 0x1000 and a displacement of -8, the old An lies at 0x0FFC, An becomes 0x0FFC and A7 ends
    // at 0x0FF4.
    push32(cpu.dar[reg]);
    cpu.dar[reg] = cpu.dar[15];
    cpu.dar[15] += uint32_t(disp);
    return 16;
}

int op_unlk(uint32_t op)
{
    uint32_t reg = 8 + (op & 7);
    // Read through An before A7 changes: an odd An faults with A7 as it was.
    uint32_t a = cpu.dar[reg];
    uint32_t v = data_read32(a);
    // A7 is set before An so that UNLK A7 ends with the value read from the stack.
    cpu.dar[15] = a + 4;
    cpu.dar[reg] = v;
    return 12;
}

struct clr {
    template <int S, int M> static int run(uint32_t op)
    {
        // The address is resolved once and shared by the read and the write, so (An)+ and -(An)
        // step An a single time. X is not touched.
        auto ref = ea_resolve<S, M>(op & 7);
        if constexpr (M != EA_DN)
            (void)ref.read(); // the 68000 reads before it clears
        ref.write(0);
        cpu.n_flag = 0;
        cpu.z_flag = 1;
        cpu.v_flag = 0;
        cpu.c_flag = 0;
        if constexpr (M == EA_DN)
            return S == 4 ? 6 : 4;
        else
            return (S == 4 ? 12 : 8) + ea_time<S, M>;
    }
};

struct move_from_sr {
    template <int S, int M> static int run(uint32_t op)
    {
        // There is no privilege test: the 68000 lets user code read SR. Memory is read before it
        // is written, as in CLR.
        auto ref = ea_resolve<2, M>(op & 7);
        if constexpr (M != EA_DN)
            (void)ref.read();
        ref.write(get_sr());
        return M == EA_DN ? 6 : 8 + ea_time<2, M>;
    }
};

struct move_to_ccr {
    template <int S, int M> static int run(uint32_t op)
    {
        set_ccr(read_ea<2, M>(op & 7));
        return 12 + ea_time<2, M>;
    }
};

struct move_to_sr {
    template <int S, int M> static int run(uint32_t op)
    {
        // Tested before the operand is read, so a violation in user mode does not step an (An)+
        // source.
        if (!cpu.s_flag)
            return privilege_violation();
        set_sr(read_ea<2, M>(op & 7));
        return 12 + ea_time<2, M>;
    }
};

template <int TO_AN> int op_move_usp(uint32_t op)
{
    // other_sp holds the user stack pointer only while the CPU is in supervisor mode, so the test
    // must come before either move.
    if (!cpu.s_flag)
        return privilege_violation();
    if constexpr (TO_AN)
        cpu.dar[8 + (op & 7)] = cpu.other_sp;
    else
        cpu.other_sp = cpu.dar[8 + (op & 7)];
    return 4;
}

} // namespace

m68k_handler pick_move_b(uint32_t op) { return pick_move<1>(op); }
m68k_handler pick_move_w(uint32_t op) { return pick_move<2>(op); }
m68k_handler pick_move_l(uint32_t op) { return pick_move<4>(op); }
m68k_handler pick_movea_w(uint32_t op) { return pick_ea<movea, 2>(op); }
m68k_handler pick_movea_l(uint32_t op) { return pick_ea<movea, 4>(op); }
m68k_handler pick_moveq(uint32_t) { return op_moveq; }

m68k_handler pick_movem_to_mem(uint32_t op)
{
    int mode = ea_mode_low(op);
    if (mode < 0)
        return nullptr;
    return op & 0x40 ? pick_mode<movem_to_mem, 4>(mode) : pick_mode<movem_to_mem, 2>(mode);
}
m68k_handler pick_movem_to_reg(uint32_t op)
{
    int mode = ea_mode_low(op);
    if (mode < 0)
        return nullptr;
    return op & 0x40 ? pick_mode<movem_to_reg, 4>(mode) : pick_mode<movem_to_reg, 2>(mode);
}

m68k_handler pick_movep(uint32_t op)
{
    // Indexed by bits 7-6, in the order of op_movep's branches: bit 7 is the direction and bit 6
    // the size.
    static constexpr m68k_handler t[] = {op_movep<0>, op_movep<1>, op_movep<2>, op_movep<3>};
    return t[(op >> 6) & 3];
}

m68k_handler pick_lea(uint32_t op) { return pick_ea<lea, 4>(op); }
m68k_handler pick_pea(uint32_t op) { return pick_ea<pea, 4>(op); }

m68k_handler pick_exg(uint32_t op)
{
    // Bits 7-3 hold the register kinds together with the fixed part of the opcode. 0xC188 gives
    // 0x11, which exchanges D0 with A0.
    switch ((op >> 3) & 0x1F) {
    case 0x08:
        return op_exg<0>;
    case 0x09:
        return op_exg<1>;
    case 0x11:
        return op_exg<2>;
    default:
        return nullptr;
    }
}

m68k_handler pick_swap(uint32_t) { return op_swap; }
m68k_handler pick_ext_w(uint32_t) { return op_ext_w; }
m68k_handler pick_ext_l(uint32_t) { return op_ext_l; }
m68k_handler pick_link(uint32_t) { return op_link; }
m68k_handler pick_unlk(uint32_t) { return op_unlk; }
m68k_handler pick_clr(uint32_t op) { return pick_size_ea<clr>(op); }
m68k_handler pick_move_from_sr(uint32_t op) { return pick_ea<move_from_sr, 2>(op); }
m68k_handler pick_move_to_ccr(uint32_t op) { return pick_ea<move_to_ccr, 2>(op); }
m68k_handler pick_move_to_sr(uint32_t op) { return pick_ea<move_to_sr, 2>(op); }
m68k_handler pick_move_usp(uint32_t op) { return op & 8 ? op_move_usp<1> : op_move_usp<0>; }
