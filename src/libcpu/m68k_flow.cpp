// 68000 program flow and system control: branches, jumps, returns, traps, STOP, RESET,
// NOP and the immediate operations on CCR and SR.
#include "libcpu/m68kcpu.h"

namespace {

// The displacement's form is decoded into the handler: a word, or a byte that is even or
// odd. The PC is always even, so only a taken branch by an odd byte, or by a word, can
// reach an odd address and needs the check.
enum bcc_form { BCC_WORD, BCC_EVEN, BCC_ODD };

template <int FORM> inline void branch_to(uint32_t target)
{
    if constexpr (FORM == BCC_EVEN)
        cpu.pc = target;
    else
        jump_to(target);
}

template <int CC, int FORM> int op_bcc(uint32_t op)
{
    // Displacements count from just past the opcode, so base is taken before the word form fetches
    // its extension word. With the opcode at 0x1000 and a displacement word of 0x0010, the target
    // is 0x1012 and BSR's return address is 0x1004.
    uint32_t base = cpu.pc;
    int32_t disp = FORM == BCC_WORD ? int32_t(int16_t(fetch16())) : int32_t(int8_t(op));
    if constexpr (CC == 1) { // BSR
        // The push comes before the target is checked, so an odd target faults with the return
        // address already on the stack; view_jump counts on this order.
        push32(cpu.pc);
        branch_to<FORM>(base + uint32_t(disp));
        return 18;
    } else if (test_cc(CC)) {
        branch_to<FORM>(base + uint32_t(disp));
        return 10;
    }
    return FORM == BCC_WORD ? 12 : 8;
}

// The loop ends when the low word of Dn wraps to 0xFFFF, so a counter of 3 branches back three
// times and then falls through. The upper word is kept.
template <int CC> int op_dbcc(uint32_t op)
{
    if (test_cc(CC)) {
        cpu.pc += 2;
        return 12;
    }
    uint32_t &d = cpu.dar[op & 7];
    uint32_t count = (d - 1) & 0xFFFF;
    d = (d & 0xFFFF0000u) | count;
    if (count != 0xFFFF) {
        uint32_t base = cpu.pc;
        // The displacement is read without moving the PC, since it is relative to its own address.
        // The counter is already stored by now, and view_jump adds the one back when the target is
        // odd.
        jump_to(base + uint32_t(int16_t(bus_read16(base))));
        return 10;
    }
    cpu.pc += 2;
    return 14;
}

struct jmp {
    template <int S, int M> static int run(uint32_t op)
    {
        constexpr int t[EA_MODE_COUNT] = {0, 0, 8, 0, 0, 10, 14, 10, 12, 10, 14, 0};
        jump_to(ea_addr<4, M>(op & 7));
        return t[M];
    }
};

struct jsr {
    template <int S, int M> static int run(uint32_t op)
    {
        constexpr int t[EA_MODE_COUNT] = {0, 0, 16, 0, 0, 18, 22, 18, 20, 18, 22, 0};
        // The target is checked before the return address goes on the stack.
        uint32_t target = ea_addr<4, M>(op & 7);
        check_even(target, FAULT_READ | FAULT_PROGRAM);
        push32(cpu.pc);
        // A plain store is enough because check_even has already thrown for an odd target.
        cpu.pc = target;
        return t[M];
    }
};

int op_rts(uint32_t)
{
    jump_to(pop32());
    return 16;
}

int op_rte(uint32_t)
{
    if (!cpu.s_flag)
        return privilege_violation();
    // Both values are popped before SR is loaded: the new SR may clear S, and A7 would then be the
    // user stack while the PC still lay on the supervisor one.
    uint32_t sr = pop16();
    uint32_t pc = pop32();
    set_sr(sr);
    jump_to(pc);
    return 20;
}

int op_rtr(uint32_t)
{
    set_ccr(pop16());
    jump_to(pop32());
    return 20;
}

int op_trap(uint32_t op)
{
    m68k_exception(VEC_TRAP_BASE + (op & 15), cpu.pc);
    return 34;
}

int op_trapv(uint32_t)
{
    if (!cpu.v_flag)
        return 4;
    m68k_exception(VEC_TRAPV, cpu.pc);
    return 34;
}

int op_stop(uint32_t)
{
    // The privilege test precedes the fetch, so a violation leaves both the PC and SR as they were
    // before the immediate word.
    if (!cpu.s_flag)
        return privilege_violation();
    set_sr(fetch16());
    cpu.stopped = 1;
    return 4;
}

int op_reset(uint32_t)
{
    if (!cpu.s_flag)
        return privilege_violation();
    return 132; // the RESET line pulses; nothing outside the core listens
}

int op_nop(uint32_t) { return 4; }

enum imm_kind { IMM_OR, IMM_AND, IMM_EOR };

template <int K> uint32_t combine(uint32_t a, uint32_t b)
{
    return K == IMM_OR ? a | b : K == IMM_AND ? a & b : a ^ b;
}

template <int K> int op_ccr_imm(uint32_t)
{
    uint32_t imm = fetch16() & 0xFF;
    set_ccr(combine<K>(get_ccr(), imm));
    return 20;
}

template <int K> int op_sr_imm(uint32_t)
{
    if (!cpu.s_flag)
        return privilege_violation();
    uint32_t imm = fetch16();
    set_sr(combine<K>(get_sr(), imm));
    return 20;
}

template <size_t... C> m68k_handler pick_bcc_in(uint32_t cc, int form, std::index_sequence<C...>)
{
    // The rows are indexed by bcc_form and must stay in its order; the columns are the condition
    // numbers 0 to 15.
    static constexpr m68k_handler t[3][16] = {
        {op_bcc<int(C), BCC_WORD>...}, {op_bcc<int(C), BCC_EVEN>...}, {op_bcc<int(C), BCC_ODD>...}};
    return t[form][cc];
}
template <size_t... C> m68k_handler pick_dbcc_in(uint32_t cc, std::index_sequence<C...>)
{
    static constexpr m68k_handler t[] = {op_dbcc<int(C)>...};
    return t[cc];
}

} // namespace

m68k_handler pick_bcc(uint32_t op)
{
    // A zero low byte means that a displacement word follows. 0x6600 is thus the word form, 0x6604
    // the even one and 0x66FB the odd one, all with condition 6.
    int form = (op & 0xFF) == 0 ? BCC_WORD : op & 1 ? BCC_ODD : BCC_EVEN;
    return pick_bcc_in((op >> 8) & 15, form, std::make_index_sequence<16>{});
}
m68k_handler pick_dbcc(uint32_t op) { return pick_dbcc_in((op >> 8) & 15, std::make_index_sequence<16>{}); }
m68k_handler pick_jmp(uint32_t op) { return pick_ea<jmp, 4>(op); }
m68k_handler pick_jsr(uint32_t op) { return pick_ea<jsr, 4>(op); }
m68k_handler pick_rts(uint32_t) { return op_rts; }
m68k_handler pick_rte(uint32_t) { return op_rte; }
m68k_handler pick_rtr(uint32_t) { return op_rtr; }
m68k_handler pick_trap(uint32_t) { return op_trap; }
m68k_handler pick_trapv(uint32_t) { return op_trapv; }
m68k_handler pick_stop(uint32_t) { return op_stop; }
m68k_handler pick_reset(uint32_t) { return op_reset; }
m68k_handler pick_nop(uint32_t) { return op_nop; }

m68k_handler pick_ccr_sr_imm(uint32_t op)
{
    // Bit 6 tells SR from CCR and bits 11-9 give the operation: 0x0A7C has bit 6 set and a field
    // of 5, so it picks the exclusive OR on SR.
    bool sr = op & 0x40;
    switch ((op >> 9) & 7) {
    case 0:
        return sr ? op_sr_imm<IMM_OR> : op_ccr_imm<IMM_OR>;
    case 1:
        return sr ? op_sr_imm<IMM_AND> : op_ccr_imm<IMM_AND>;
    case 5:
        return sr ? op_sr_imm<IMM_EOR> : op_ccr_imm<IMM_EOR>;
    default:
        return nullptr;
    }
}
