// Inside the 68000 core: bus access, effective addresses, flags, exceptions and decoding types.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "libcpu/m68k.h"

// Shorter name for the one register record inside the core.
inline constexpr m68ki_cpu_core &cpu = m68ki_cpu;

// One handler per opcode shape; returns the instruction's clock cycles.
using m68k_handler = int (*)(uint32_t op);
// Chooses the handler for one opcode of a decode-table row, or nullptr if that row does
// not cover this opcode after all (invalid size, mode or register combination).
using m68k_picker = m68k_handler (*)(uint32_t op);

extern m68k_handler m68k_dispatch[65536];

// ---------------------------------------------------------------------------------------
// Effective-address modes, numbered so that the decode table can keep them in a bit mask.
// clang-format off
enum m68k_ea_mode {
    EA_DN, EA_AN, EA_AI, EA_PI, EA_PD, EA_DI, EA_IX, EA_AW, EA_AL, EA_PCDI, EA_PCIX, EA_IMM,
    EA_MODE_COUNT
};
// clang-format on

// clang-format off
enum : uint16_t {
    EAM_DN = 1 << EA_DN, EAM_AN = 1 << EA_AN, EAM_AI = 1 << EA_AI, EAM_PI = 1 << EA_PI,
    EAM_PD = 1 << EA_PD, EAM_DI = 1 << EA_DI, EAM_IX = 1 << EA_IX, EAM_AW = 1 << EA_AW,
    EAM_AL = 1 << EA_AL, EAM_PCDI = 1 << EA_PCDI, EAM_PCIX = 1 << EA_PCIX, EAM_IMM = 1 << EA_IMM,
    // The manual's addressing categories.
    EAM_ALL = 0x0FFF,
    EAM_DATA = EAM_ALL & ~EAM_AN,
    EAM_MEMORY = EAM_ALL & ~(EAM_DN | EAM_AN),
    EAM_ALTERABLE = EAM_DN | EAM_AN | EAM_AI | EAM_PI | EAM_PD | EAM_DI | EAM_IX | EAM_AW | EAM_AL,
    EAM_DATA_ALT = EAM_ALTERABLE & ~EAM_AN,
    EAM_MEM_ALT = EAM_ALTERABLE & ~(EAM_DN | EAM_AN),
    EAM_CONTROL = EAM_AI | EAM_DI | EAM_IX | EAM_AW | EAM_AL | EAM_PCDI | EAM_PCIX,
    EAM_CONTROL_ALT = EAM_AI | EAM_DI | EAM_IX | EAM_AW | EAM_AL,
    EAM_NONE = 0,
};
// clang-format on

// Mode number of the 6-bit field mode:reg, or -1 for the unused mode-7 registers.
constexpr int ea_mode_of(uint32_t mode, uint32_t reg)
{
    if (mode < 7)
        return int(mode);
    return reg <= 4 ? int(EA_AW + reg) : -1;
}

// How an instruction's address error differs from the plain rule (the faulting operand's
// mode decides the PC, the cycles spent and which address register has stepped): the
// instructions whose 68000 microcode reaches the faulting bus cycle by another road.
enum m68k_fault_rule : uint8_t {
    FAULT_RULE_PLAIN = 0,
    FAULT_RULE_JMP,    // JMP: found at the target's prefetch
    FAULT_RULE_JSR,    // JSR: the PC is the return address, not yet pushed
    FAULT_RULE_BRANCH, // Bcc, BRA, BSR (BSR has pushed its return address)
    FAULT_RULE_DBCC,   // DBcc: the counter is not decremented
    FAULT_RULE_RTS,    // RTS
    FAULT_RULE_RTR,    // RTR and RTE: SR (or CCR) already restored
    FAULT_RULE_MOVE,   // MOVE.W and MOVE.L: a write fault follows the source's read
    FAULT_RULE_MOVEM,  // MOVEM: the register list word, -(An)'s reverse order
    FAULT_RULE_CMPM,   // CMPM (Ay)+,(Ax)+: two post-increment operands
    FAULT_RULE_XOP,    // ADDX and SUBX -(Ay),-(Ax): two pre-decrement operands
    FAULT_RULE_UNLK,   // UNLK: the frame pointer's read
};

// One row of the decode table. pattern: 16 characters of 0/1 (fixed bits) or letters
// (operand fields), spaces ignored. ea: modes allowed in bits 5-0 (EAM_NONE if those
// bits are no effective address); ea2: modes allowed in bits 11-6 (MOVE's destination).
// fault_rule: how the row's address error is framed.
struct m68k_decode_entry {
    const char *pattern;
    uint16_t ea;
    uint16_t ea2;
    m68k_picker pick;
    const char *name;
    m68k_fault_rule fault_rule = FAULT_RULE_PLAIN;
};

extern const m68k_decode_entry m68k_decode_table[];
extern const size_t m68k_decode_table_size;
// The row that supplied an opcode's handler, or nullptr for the illegal ones (for
// exception processing only).
const m68k_decode_entry *m68k_decode_row(uint32_t op);

// ---------------------------------------------------------------------------------------
// Bus. Every address goes out masked to 24 bits.
inline uint32_t bus_read8(uint32_t a) { return m68k_read_memory_8(a & 0xFFFFFF); }
inline uint32_t bus_read16(uint32_t a) { return m68k_read_memory_16(a & 0xFFFFFF); }
inline uint32_t bus_read32(uint32_t a) { return m68k_read_memory_32(a & 0xFFFFFF); }
inline void bus_write8(uint32_t a, uint32_t v) { m68k_write_memory_8(a & 0xFFFFFF, v & 0xFF); }
inline void bus_write16(uint32_t a, uint32_t v) { m68k_write_memory_16(a & 0xFFFFFF, v & 0xFFFF); }
inline void bus_write32(uint32_t a, uint32_t v) { m68k_write_memory_32(a & 0xFFFFFF, v); }

// Address errors. A word or long access at an odd address, or a jump to one, makes the
// 68000 abort the instruction at that bus cycle and take vector 3 with a 14-byte frame.
// The access throws; m68k_execute catches it and builds the frame (m68k_fault.cpp), so a
// well-aligned access pays one untaken test and nothing else.
enum m68k_fault_kind : uint32_t {
    FAULT_WRITE = 0, // R/W bit of the frame's first word
    FAULT_READ = 0x10,
    FAULT_PROGRAM = 1,    // the access is in program space (PC-relative operand, prefetch)
    FAULT_LONG = 0x20,    // a long access (it faults on its first word)
    FAULT_MODE_SHIFT = 8, // bits 8-11: 1 + the effective-address mode of the access, or 0
};
template <int M> constexpr uint32_t fault_mode = uint32_t(M + 1) << FAULT_MODE_SHIFT;
// What the faulting access knew, captured where it faulted: the frame is built from it.
struct m68k_address_fault {
    uint32_t address;     // the whole 32-bit address the instruction used
    uint32_t kind;        // FAULT_* bits: read or write, program space, long, the mode
    uint32_t function;    // the function code of the access (supervisor/user, program/data)
    uint32_t ir;          // the instruction word in the instruction register
    uint32_t ir_pc;       // the instruction's address
    m68k_fault_rule rule; // the instruction's decode-table rule
};
[[noreturn, gnu::cold]] void m68k_raise_address_fault(uint32_t address, uint32_t kind);

inline void check_even(uint32_t a, uint32_t kind)
{
    if (__builtin_expect(a & 1, 0))
        m68k_raise_address_fault(a, kind);
}
// Data accesses of a word or a long.
inline uint32_t data_read16(uint32_t a)
{
    check_even(a, FAULT_READ);
    return bus_read16(a);
}
inline uint32_t data_read32(uint32_t a)
{
    check_even(a, FAULT_READ | FAULT_LONG);
    return bus_read32(a);
}
inline void data_write16(uint32_t a, uint32_t v)
{
    check_even(a, FAULT_WRITE);
    bus_write16(a, v);
}
inline void data_write32(uint32_t a, uint32_t v)
{
    check_even(a, FAULT_WRITE | FAULT_LONG);
    bus_write32(a, v);
}
// A new program counter: the 68000 finds an odd one at the prefetch that follows.
inline void jump_to(uint32_t target)
{
    check_even(target, FAULT_READ | FAULT_PROGRAM);
    cpu.pc = target;
}

// Instruction-stream words: the PC only becomes odd through jump_to, which checks it.
inline uint32_t fetch16()
{
    uint32_t v = bus_read16(cpu.pc);
    cpu.pc += 2;
    return v;
}
inline uint32_t fetch32()
{
    uint32_t v = bus_read32(cpu.pc);
    cpu.pc += 4;
    return v;
}

// Operand sizes are template parameters in bytes: 1, 2 or 4.
template <int S> constexpr uint32_t size_mask = S == 1 ? 0xFFu : S == 2 ? 0xFFFFu : 0xFFFFFFFFu;
template <int S> constexpr int size_bits = S * 8;
template <int S> constexpr uint32_t size_msb = 1u << (S * 8 - 1);

template <int S> inline uint32_t read_mem(uint32_t a)
{
    if constexpr (S == 1)
        return bus_read8(a);
    else if constexpr (S == 2)
        return data_read16(a);
    else
        return data_read32(a);
}
template <int S> inline void write_mem(uint32_t a, uint32_t v)
{
    if constexpr (S == 1)
        bus_write8(a, v);
    else if constexpr (S == 2)
        data_write16(a, v);
    else
        data_write32(a, v);
}
// Operand accesses through an effective address: the fault names the mode, which decides
// what the 68000 had prefetched. PC-relative reads are program-space accesses.
template <int S, int M> inline uint32_t read_mem_mode(uint32_t a)
{
    if constexpr (S == 1)
        return bus_read8(a);
    else {
        constexpr uint32_t space = M == EA_PCDI || M == EA_PCIX ? uint32_t(FAULT_PROGRAM) : 0u;
        check_even(a, FAULT_READ | space | fault_mode<M> | (S == 4 ? uint32_t(FAULT_LONG) : 0u));
        return S == 2 ? bus_read16(a) : bus_read32(a);
    }
}
template <int S, int M> inline void write_mem_mode(uint32_t a, uint32_t v)
{
    if constexpr (S == 1)
        bus_write8(a, v);
    else {
        check_even(a, FAULT_WRITE | fault_mode<M> | (S == 4 ? uint32_t(FAULT_LONG) : 0u));
        if constexpr (S == 2)
            bus_write16(a, v);
        else
            bus_write32(a, v);
    }
}

template <int S> constexpr int32_t sign_extend(uint32_t v)
{
    if constexpr (S == 1)
        return int8_t(v);
    else if constexpr (S == 2)
        return int16_t(v);
    else
        return int32_t(v);
}

// Stores the low S bytes of v into a data register, keeping the rest.
template <int S> inline void set_dn(uint32_t reg, uint32_t v)
{
    if constexpr (S == 4)
        cpu.dar[reg] = v;
    else
        cpu.dar[reg] = (cpu.dar[reg] & ~size_mask<S>) | (v & size_mask<S>);
}

// ---------------------------------------------------------------------------------------
// Effective addresses.

// Brief-extension-word index: base + d8 + Xn (word or long index).
inline uint32_t ea_index(uint32_t base)
{
    uint32_t ext = fetch16();
    uint32_t xn = cpu.dar[(ext >> 12) & 15];
    if (!(ext & 0x800))
        xn = uint32_t(int16_t(xn));
    return base + uint32_t(int8_t(ext)) + xn;
}

// Byte pushes and pops on A7 move it by 2 to keep the stack even.
template <int S> constexpr uint32_t step_of(uint32_t reg) { return (S == 1 && reg == 7) ? 2 : S; }

// Address of a memory operand (modes AI to PCIX), applying (An)+ and -(An).
template <int S, int M> inline uint32_t ea_addr(uint32_t reg)
{
    if constexpr (M == EA_AI)
        return cpu.dar[8 + reg];
    else if constexpr (M == EA_PI) {
        uint32_t a = cpu.dar[8 + reg];
        cpu.dar[8 + reg] = a + step_of<S>(reg);
        return a;
    } else if constexpr (M == EA_PD) {
        uint32_t a = cpu.dar[8 + reg] - step_of<S>(reg);
        cpu.dar[8 + reg] = a;
        return a;
    } else if constexpr (M == EA_DI)
        return cpu.dar[8 + reg] + uint32_t(int16_t(fetch16()));
    else if constexpr (M == EA_IX)
        return ea_index(cpu.dar[8 + reg]);
    else if constexpr (M == EA_AW)
        return uint32_t(int16_t(fetch16()));
    else if constexpr (M == EA_AL)
        return fetch32();
    else if constexpr (M == EA_PCDI) {
        uint32_t base = cpu.pc;
        return base + uint32_t(int16_t(fetch16()));
    } else if constexpr (M == EA_PCIX)
        return ea_index(cpu.pc);
    else
        return 0; // register and immediate modes have no address
}

// Reads an operand of size S (zero-extended).
template <int S, int M> inline uint32_t read_ea(uint32_t reg)
{
    if constexpr (M == EA_DN)
        return cpu.dar[reg] & size_mask<S>;
    else if constexpr (M == EA_AN)
        return cpu.dar[8 + reg] & size_mask<S>;
    else if constexpr (M == EA_IMM) {
        if constexpr (S == 4)
            return fetch32();
        else
            return fetch16() & size_mask<S>;
    } else
        return read_mem_mode<S, M>(ea_addr<S, M>(reg));
}

// A resolved operand for read-modify-write instructions.
template <int S, int M> struct ea_ref {
    uint32_t where; // register number or address
    uint32_t read() const
    {
        if constexpr (M == EA_DN)
            return cpu.dar[where] & size_mask<S>;
        else if constexpr (M == EA_AN)
            return cpu.dar[8 + where] & size_mask<S>;
        else
            return read_mem_mode<S, M>(where);
    }
    void write(uint32_t v) const
    {
        if constexpr (M == EA_DN)
            set_dn<S>(where, v);
        else if constexpr (M == EA_AN)
            cpu.dar[8 + where] = v;
        else if constexpr (M != EA_IMM)
            write_mem_mode<S, M>(where, v);
    }
};
template <int S, int M> inline ea_ref<S, M> ea_resolve(uint32_t reg)
{
    if constexpr (M == EA_DN || M == EA_AN)
        return {reg};
    else
        return {ea_addr<S, M>(reg)};
}

// Address-calculation cycles of the 68000, by size and mode.
template <int S, int M> constexpr int ea_cycles()
{
    constexpr int bw[EA_MODE_COUNT] = {0, 0, 4, 4, 6, 8, 10, 8, 12, 8, 10, 4};
    constexpr int l[EA_MODE_COUNT] = {0, 0, 8, 8, 10, 12, 14, 12, 16, 12, 14, 8};
    return S == 4 ? l[M] : bw[M];
}
template <int S, int M> inline constexpr int ea_time = ea_cycles<S, M>();

// ---------------------------------------------------------------------------------------
// Status register and flags.

inline uint32_t get_ccr()
{
    return (cpu.x_flag << 4) | (cpu.n_flag << 3) | (cpu.z_flag << 2) | (cpu.v_flag << 1) | cpu.c_flag;
}
inline void set_ccr(uint32_t v)
{
    cpu.x_flag = (v >> 4) & 1;
    cpu.n_flag = (v >> 3) & 1;
    cpu.z_flag = (v >> 2) & 1;
    cpu.v_flag = (v >> 1) & 1;
    cpu.c_flag = v & 1;
}
inline uint32_t get_sr() { return (cpu.t_flag << 15) | (cpu.s_flag << 13) | (cpu.int_mask << 8) | get_ccr(); }
// Switches between the user and supervisor stack pointers as S changes.
inline void set_s_flag(uint32_t s)
{
    if (s != cpu.s_flag) {
        uint32_t sp = cpu.dar[15];
        cpu.dar[15] = cpu.other_sp;
        cpu.other_sp = sp;
        cpu.s_flag = s;
    }
}
inline void set_sr(uint32_t v)
{
    cpu.t_flag = (v >> 15) & 1;
    cpu.int_mask = (v >> 8) & 7;
    set_ccr(v);
    set_s_flag((v >> 13) & 1);
}

template <int S> inline void set_nz(uint32_t res)
{
    cpu.n_flag = (res >> (size_bits<S> - 1)) & 1;
    cpu.z_flag = (res & size_mask<S>) == 0;
}
// Logical results: N and Z from the result, V and C cleared, X kept.
template <int S> inline void set_logic_flags(uint32_t res)
{
    set_nz<S>(res);
    cpu.v_flag = 0;
    cpu.c_flag = 0;
}

// dst + src with all five flags.
template <int S> inline uint32_t alu_add(uint32_t src, uint32_t dst)
{
    uint64_t wide = uint64_t(src) + dst;
    uint32_t res = uint32_t(wide) & size_mask<S>;
    set_nz<S>(res);
    cpu.v_flag = (((src ^ res) & (dst ^ res)) >> (size_bits<S> - 1)) & 1;
    cpu.c_flag = cpu.x_flag = uint32_t(wide >> size_bits<S>) & 1;
    return res;
}
// dst - src with all five flags.
template <int S> inline uint32_t alu_sub(uint32_t src, uint32_t dst)
{
    uint32_t res = (dst - src) & size_mask<S>;
    set_nz<S>(res);
    cpu.v_flag = (((src ^ dst) & (res ^ dst)) >> (size_bits<S> - 1)) & 1;
    cpu.c_flag = cpu.x_flag = src > dst;
    return res;
}
// dst - src setting N, Z, V, C only (CMP).
template <int S> inline void alu_cmp(uint32_t src, uint32_t dst)
{
    uint32_t res = (dst - src) & size_mask<S>;
    set_nz<S>(res);
    cpu.v_flag = (((src ^ dst) & (res ^ dst)) >> (size_bits<S> - 1)) & 1;
    cpu.c_flag = src > dst;
}
// dst + src + X; Z only cleared, never set.
template <int S> inline uint32_t alu_addx(uint32_t src, uint32_t dst)
{
    uint64_t wide = uint64_t(src) + dst + cpu.x_flag;
    uint32_t res = uint32_t(wide) & size_mask<S>;
    cpu.n_flag = (res >> (size_bits<S> - 1)) & 1;
    if (res)
        cpu.z_flag = 0;
    cpu.v_flag = (((src ^ res) & (dst ^ res)) >> (size_bits<S> - 1)) & 1;
    cpu.c_flag = cpu.x_flag = uint32_t(wide >> size_bits<S>) & 1;
    return res;
}
// dst - src - X; Z only cleared, never set.
template <int S> inline uint32_t alu_subx(uint32_t src, uint32_t dst)
{
    uint64_t wide = uint64_t(dst) - src - cpu.x_flag;
    uint32_t res = uint32_t(wide) & size_mask<S>;
    cpu.n_flag = (res >> (size_bits<S> - 1)) & 1;
    if (res)
        cpu.z_flag = 0;
    cpu.v_flag = (((src ^ dst) & (res ^ dst)) >> (size_bits<S> - 1)) & 1;
    cpu.c_flag = cpu.x_flag = uint32_t(wide >> 63) & 1;
    return res;
}

// The sixteen condition codes (cc field of Bcc, DBcc, Scc).
inline bool test_cc(uint32_t cc)
{
    switch (cc & 15) {
    case 0:
        return true;
    case 1:
        return false;
    case 2:
        return !cpu.c_flag && !cpu.z_flag; // HI
    case 3:
        return cpu.c_flag || cpu.z_flag; // LS
    case 4:
        return !cpu.c_flag; // CC
    case 5:
        return cpu.c_flag; // CS
    case 6:
        return !cpu.z_flag; // NE
    case 7:
        return cpu.z_flag; // EQ
    case 8:
        return !cpu.v_flag; // VC
    case 9:
        return cpu.v_flag; // VS
    case 10:
        return !cpu.n_flag; // PL
    case 11:
        return cpu.n_flag; // MI
    case 12:
        return cpu.n_flag == cpu.v_flag; // GE
    case 13:
        return cpu.n_flag != cpu.v_flag; // LT
    case 14:
        return !cpu.z_flag && cpu.n_flag == cpu.v_flag; // GT
    default:
        return cpu.z_flag || cpu.n_flag != cpu.v_flag; // LE
    }
}

// ---------------------------------------------------------------------------------------
// Stack and exceptions.

inline void push16(uint32_t v)
{
    data_write16(cpu.dar[15] - 2, v);
    cpu.dar[15] -= 2;
}
inline void push32(uint32_t v)
{
    data_write32(cpu.dar[15] - 4, v);
    cpu.dar[15] -= 4;
}
inline uint32_t pop16()
{
    uint32_t v = data_read16(cpu.dar[15]);
    cpu.dar[15] += 2;
    return v;
}
inline uint32_t pop32()
{
    uint32_t v = data_read32(cpu.dar[15]);
    cpu.dar[15] += 4;
    return v;
}

// clang-format off
enum m68k_vector {
    VEC_ADDRESS_ERROR = 3, VEC_ILLEGAL = 4, VEC_ZERO_DIVIDE = 5, VEC_CHK = 6, VEC_TRAPV = 7, VEC_PRIVILEGE = 8, VEC_TRACE = 9,
    VEC_LINE_A = 10, VEC_LINE_F = 11, VEC_SPURIOUS = 24, VEC_UNINITIALISED = 15,
    VEC_AUTOVECTOR_BASE = 24, VEC_TRAP_BASE = 32,
};
// clang-format on

// How often each exception vector was taken since m68k_init (for tests and debugging).
extern uint32_t m68k_exception_count[256];

// Address-error exception for a fault inside the instruction op that started at pc0;
// returns its cycles (m68k_fault.cpp). The _outside form is for faults between
// instructions (an odd vector while taking an interrupt or a trace).
int m68k_address_error(const m68k_address_fault &f);
int m68k_address_error_outside(const m68k_address_fault &f);

// Group 1/2 exception: enters supervisor mode, pushes return_pc and the old SR, jumps
// through the vector. The caller adds the exception's cycles.
void m68k_exception(uint32_t vector, uint32_t return_pc);

// Privilege violation for the instruction starting at pc - 2 (its first word just fetched).
inline int privilege_violation()
{
    m68k_exception(VEC_PRIVILEGE, cpu.pc - 2);
    return 34;
}

// ---------------------------------------------------------------------------------------
// Picking handler templates from an opcode.

// Handler families are structs with `template <int S, int M> static int run(uint32_t)`.
template <class OP, int S, size_t... M> inline m68k_handler pick_mode_in(int mode, std::index_sequence<M...>)
{
    static constexpr m68k_handler table[] = {&OP::template run<S, int(M)>...};
    return table[mode];
}
template <class OP, int S> inline m68k_handler pick_mode(int mode)
{
    return pick_mode_in<OP, S>(mode, std::make_index_sequence<EA_MODE_COUNT>{});
}
inline int ea_mode_low(uint32_t op) { return ea_mode_of((op >> 3) & 7, op & 7); }

// Size in bits 7-6 (00 byte, 01 word, 10 long) and EA in bits 5-0; byte access to An is
// never valid.
template <class OP> inline m68k_handler pick_size_ea(uint32_t op)
{
    int mode = ea_mode_low(op);
    uint32_t sz = (op >> 6) & 3;
    if (mode < 0 || sz == 3 || (sz == 0 && mode == EA_AN))
        return nullptr;
    if (sz == 0)
        return pick_mode<OP, 1>(mode);
    if (sz == 1)
        return pick_mode<OP, 2>(mode);
    return pick_mode<OP, 4>(mode);
}
// Fixed size, EA in bits 5-0.
template <class OP, int S> inline m68k_handler pick_ea(uint32_t op)
{
    int mode = ea_mode_low(op);
    if (mode < 0 || (S == 1 && mode == EA_AN))
        return nullptr;
    return pick_mode<OP, S>(mode);
}
// Size in bits 7-6, no EA (register forms).
template <class OP> inline m68k_handler pick_size(uint32_t op)
{
    uint32_t sz = (op >> 6) & 3;
    if (sz == 0)
        return &OP::template run<1, 0>;
    if (sz == 1)
        return &OP::template run<2, 0>;
    if (sz == 2)
        return &OP::template run<4, 0>;
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// Pickers exported by the instruction-group files for the decode table.

// m68k_move.cpp
m68k_handler pick_move_b(uint32_t op);
m68k_handler pick_move_w(uint32_t op);
m68k_handler pick_move_l(uint32_t op);
m68k_handler pick_movea_w(uint32_t op);
m68k_handler pick_movea_l(uint32_t op);
m68k_handler pick_moveq(uint32_t op);
m68k_handler pick_movem_to_mem(uint32_t op);
m68k_handler pick_movem_to_reg(uint32_t op);
m68k_handler pick_movep(uint32_t op);
m68k_handler pick_lea(uint32_t op);
m68k_handler pick_pea(uint32_t op);
m68k_handler pick_exg(uint32_t op);
m68k_handler pick_swap(uint32_t op);
m68k_handler pick_ext_w(uint32_t op);
m68k_handler pick_ext_l(uint32_t op);
m68k_handler pick_link(uint32_t op);
m68k_handler pick_unlk(uint32_t op);
m68k_handler pick_clr(uint32_t op);
m68k_handler pick_move_from_sr(uint32_t op);
m68k_handler pick_move_to_ccr(uint32_t op);
m68k_handler pick_move_to_sr(uint32_t op);
m68k_handler pick_move_usp(uint32_t op);

// m68k_alu.cpp
m68k_handler pick_add_to_dn(uint32_t op);
m68k_handler pick_add_to_ea(uint32_t op);
m68k_handler pick_sub_to_dn(uint32_t op);
m68k_handler pick_sub_to_ea(uint32_t op);
m68k_handler pick_adda(uint32_t op);
m68k_handler pick_suba(uint32_t op);
m68k_handler pick_cmp(uint32_t op);
m68k_handler pick_cmpa(uint32_t op);
m68k_handler pick_cmpm(uint32_t op);
m68k_handler pick_and_to_dn(uint32_t op);
m68k_handler pick_and_to_ea(uint32_t op);
m68k_handler pick_or_to_dn(uint32_t op);
m68k_handler pick_or_to_ea(uint32_t op);
m68k_handler pick_eor(uint32_t op);
m68k_handler pick_addi(uint32_t op);
m68k_handler pick_subi(uint32_t op);
m68k_handler pick_cmpi(uint32_t op);
m68k_handler pick_andi(uint32_t op);
m68k_handler pick_ori(uint32_t op);
m68k_handler pick_eori(uint32_t op);
m68k_handler pick_addq(uint32_t op);
m68k_handler pick_subq(uint32_t op);
m68k_handler pick_addx(uint32_t op);
m68k_handler pick_subx(uint32_t op);
m68k_handler pick_neg(uint32_t op);
m68k_handler pick_negx(uint32_t op);
m68k_handler pick_not(uint32_t op);
m68k_handler pick_tst(uint32_t op);
m68k_handler pick_tas(uint32_t op);
m68k_handler pick_mulu(uint32_t op);
m68k_handler pick_muls(uint32_t op);
m68k_handler pick_divu(uint32_t op);
m68k_handler pick_divs(uint32_t op);
m68k_handler pick_chk(uint32_t op);
m68k_handler pick_abcd(uint32_t op);
m68k_handler pick_sbcd(uint32_t op);
m68k_handler pick_nbcd(uint32_t op);
m68k_handler pick_scc(uint32_t op);

// m68k_shift.cpp
m68k_handler pick_shift_reg(uint32_t op);
m68k_handler pick_shift_mem(uint32_t op);
m68k_handler pick_bit_dynamic(uint32_t op);
m68k_handler pick_bit_static(uint32_t op);

// m68k_flow.cpp
m68k_handler pick_bcc(uint32_t op);
m68k_handler pick_dbcc(uint32_t op);
m68k_handler pick_jmp(uint32_t op);
m68k_handler pick_jsr(uint32_t op);
m68k_handler pick_rts(uint32_t op);
m68k_handler pick_rte(uint32_t op);
m68k_handler pick_rtr(uint32_t op);
m68k_handler pick_trap(uint32_t op);
m68k_handler pick_trapv(uint32_t op);
m68k_handler pick_stop(uint32_t op);
m68k_handler pick_reset(uint32_t op);
m68k_handler pick_nop(uint32_t op);
m68k_handler pick_ccr_sr_imm(uint32_t op);

// m68kcpu.cpp: the handlers for opcodes no row covers.
int op_illegal(uint32_t op);
int op_line_a(uint32_t op);
int op_line_f(uint32_t op);
