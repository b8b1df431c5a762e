// 68000 address errors: what the chip had done and prefetched when an access faulted, the
// 14-byte group-0 frame it pushes, and the halt on a double fault.
//
// Handlers run on a core without a prefetch queue; an odd access throws from the bus
// helpers (m68kcpu.h) with what the access knew: its address, read or write, space and
// size, its function code, the instruction word and the instruction's decode-table rule.
// The 68000 had got further or less far than our handler by that bus cycle (the PC it
// pushes, the word in its instruction register, the cycles it had spent, the address
// registers it had stepped); that follows from the rule, the addressing modes and which
// access faulted, and is rewound here, off the common path.
#include "libcpu/m68kcpu.h"

void m68k_raise_address_fault(uint32_t address, uint32_t kind)
{
    const m68k_decode_entry *row = m68k_decode_row(cpu.ir);
    uint32_t function = (cpu.s_flag ? 4 : 0) | (kind & FAULT_PROGRAM ? 2 : 1);
    throw m68k_address_fault{address, kind, function, cpu.ir, cpu.ir_pc, row ? row->fault_rule : FAULT_RULE_PLAIN};
}

namespace {

// Idle cycles the 68000 spends computing an address before its bus cycle.
int ea_idle(int mode) { return mode == EA_PD || mode == EA_IX || mode == EA_PCIX ? 2 : 0; }

// Where the 68000's PC stands, relative to ours, when an operand access in this mode
// faults: the displacement and index modes have not yet moved past their extension
// word, -(An) has already moved on.
int ea_pc_adjust(int mode)
{
    switch (mode) {
    case EA_PD:
        return 2;
    case EA_DI:
    case EA_IX:
    case EA_PCDI:
    case EA_PCIX:
        return -2;
    default:
        return 0;
    }
}

// Cycles of reading an operand of `bytes` in `mode` (extension words and data), as the
// 68000 spends them before the next part of the instruction.
int operand_cycles(int mode, int bytes)
{
    static const int bw[EA_MODE_COUNT] = {0, 0, 4, 4, 6, 8, 10, 8, 12, 8, 10, 4};
    static const int l[EA_MODE_COUNT] = {0, 0, 8, 8, 10, 12, 14, 12, 16, 12, 14, 8};
    return bytes == 4 ? l[mode] : bw[mode];
}

// Extension words of an operand in this mode.
int ext_words(int mode, int bytes)
{
    switch (mode) {
    case EA_DI:
    case EA_IX:
    case EA_AW:
    case EA_PCDI:
    case EA_PCIX:
        return 1;
    case EA_AL:
        return 2;
    case EA_IMM:
        return bytes == 4 ? 2 : 1;
    default:
        return 0;
    }
}

// The frame's contents as the 68000 had them at the faulting bus cycle.
struct fault_frame {
    uint32_t pc;      // the PC in the frame
    uint32_t ir;      // the instruction register in the frame
    int before;       // cycles spent before the faulting bus cycle
    uint32_t address; // the access address in the frame
};

// Cycles a jump spends on its target address before the prefetch there.
int jump_cycles(int mode)
{
    static const int t[EA_MODE_COUNT] = {0, 0, 0, 0, 0, 2, 6, 2, 4, 2, 6, 0};
    return t[mode];
}

// A jump, branch or return to an odd address: found at the prefetch of the target.
void rewind_jump(fault_frame &v, m68k_fault_rule rule, uint32_t op, uint32_t pc0)
{
    int mode = ea_mode_of((op >> 3) & 7, op & 7);
    switch (rule) {
    case FAULT_RULE_JMP:
        v.pc = pc0 + 2;
        v.before = jump_cycles(mode);
        break;
    case FAULT_RULE_JSR: // the PC is the return address, not yet pushed
        v.before = jump_cycles(mode);
        break;
    case FAULT_RULE_BRANCH:
        if (((op >> 8) & 15) == 1) { // BSR: the return address is already pushed
            v.pc = v.address;
            v.before = 10;
        } else {
            v.pc = pc0 + 2;
            v.before = 2;
        }
        break;
    case FAULT_RULE_DBCC: {
        // The counter is not decremented when the branch cannot be taken.
        uint32_t &d = cpu.dar[op & 7];
        d = (d & 0xFFFF0000u) | ((d + 1) & 0xFFFF);
        v.pc = pc0 + 4;
        v.before = 2;
        break;
    }
    case FAULT_RULE_RTS:
        v.pc = pc0 + 2;
        v.before = 8;
        break;
    case FAULT_RULE_RTR:
        v.pc = pc0 + 2;
        v.before = 12;
        break;
    default:
        break;
    }
}

// MOVE's write to its destination.
void rewind_move_write(fault_frame &v, uint32_t op, uint32_t pc0, int size)
{
    int src_mode = ea_mode_of((op >> 3) & 7, op & 7);
    int dst_mode = ea_mode_of((op >> 6) & 7, (op >> 9) & 7);
    uint32_t &an = cpu.dar[8 + ((op >> 9) & 7)];
    int dst_ext = int(cpu.pc - pc0 - 2) / 2 - ext_words(src_mode, size);
    // The last extension word of (xxx).l is used before it is replaced, except after a
    // register source.
    bool reg_src = src_mode < EA_AI;
    if (dst_mode == EA_AL && !reg_src)
        --dst_ext;
    v.before = operand_cycles(src_mode, size) + 4 * dst_ext + (dst_mode == EA_PD ? 4 : ea_idle(dst_mode));
    static const int pc_adj[EA_MODE_COUNT] = {0, 0, 2, 2, 2, 0, 0, 0, -2, 0, 0, 0};
    v.pc = cpu.pc + uint32_t(pc_adj[dst_mode]) + (dst_mode == EA_AL && reg_src ? 2 : 0);
    if (dst_mode == EA_PI)
        an -= uint32_t(size); // (An)+ steps after the write
    if (dst_mode == EA_PD) {
        if (size == 2)
            v.ir = bus_read16(cpu.pc); // the next opcode is already prefetched
        else {
            an += 4; // a long -(An) writes its low word first, at An - 2, before An moves
            v.address += 2;
        }
    }
}

// Rewinds the registers to the 68000's state at the faulting bus cycle (where our handler
// had got further, e.g. stepped an address register) and returns that cycle's frame.
fault_frame rewind_to_fault(const m68k_address_fault &f)
{
    const uint32_t op = f.ir, pc0 = f.ir_pc;
    int mode = int((f.kind >> FAULT_MODE_SHIFT) & 15) - 1;
    int ext = int(cpu.pc - pc0 - 2) / 2; // extension words read so far
    fault_frame v{cpu.pc, op, 4 * ext, f.address};
    if (f.kind & FAULT_PROGRAM && mode < 0) {
        rewind_jump(v, f.rule, op, pc0);
        return v;
    }
    int size = f.kind & FAULT_LONG ? 4 : 2;
    if (f.rule == FAULT_RULE_MOVE && !(f.kind & FAULT_READ)) {
        rewind_move_write(v, op, pc0, size);
        return v;
    }
    // The operand's own rules: the PC relative to ours, the address calculation's idle
    // cycles, and (An)+, which has not stepped An when a long's first word faults.
    if (mode >= 0) {
        v.pc = cpu.pc + uint32_t(ea_pc_adjust(mode));
        v.before += ea_idle(mode);
        if (size == 4 && mode == EA_PD)
            v.pc -= 2;
        if (size == 4 && mode == EA_PI && f.rule != FAULT_RULE_MOVEM && f.rule != FAULT_RULE_CMPM)
            cpu.dar[8 + (op & 7)] -= 4;
    }
    // Two-operand memory forms: both operands have their register's parity, so an odd
    // first operand faults first; a fault on the second follows the first one's read.
    uint32_t ry = 8 + (op & 7), rx = 8 + ((op >> 9) & 7);
    bool second = rx != ry && !(cpu.dar[ry] & 1);
    switch (f.rule) {
    case FAULT_RULE_CMPM:
        v.pc = cpu.pc + 2;
        if (second) {
            cpu.dar[rx] -= uint32_t(size); // (Ax)+ has not stepped
            v.before = 4 * (size / 2);
        } else if (size == 4) {
            cpu.dar[ry] -= 2; // (Ay)+ of a long has stepped by one word
        }
        break;
    case FAULT_RULE_XOP:
        if (mode != EA_PD)
            break;
        v.pc = cpu.pc + 2;
        if (second)
            v.before += 4 * (size / 2);
        if (size == 4) {
            // A long -(An) faults on its low word, at An - 2, before An moves.
            cpu.dar[second ? rx : ry] += 4;
            v.address += 2;
        }
        break;
    case FAULT_RULE_MOVEM:
        v.pc = cpu.pc + 2;
        if (mode == EA_PD) {
            v.before = 4; // the register list word only
            if (size == 4)
                v.address += 2; // the low word of the last register goes first
        }
        break;
    case FAULT_RULE_UNLK:
        v.pc = cpu.pc + 2;
        break;
    default:
        break;
    }
    return v;
}

} // namespace

// Enters the address-error exception with its 14-byte frame; an odd stack or an odd
// vector while doing so is a double fault, which halts the 68000.
static void enter_address_error(uint32_t status, uint32_t address, uint32_t ir, uint32_t sr, uint32_t pc)
{
    set_s_flag(1);
    cpu.t_flag = 0;
    cpu.trace_pending = 0;
    uint32_t sp = cpu.dar[15];
    if (sp & 1) {
        cpu.halted = 1;
        return;
    }
    // The 68000's own order of the seven word writes.
    bus_write16(sp - 2, pc);
    bus_write16(sp - 6, sr);
    bus_write16(sp - 4, pc >> 16);
    bus_write16(sp - 8, ir);
    bus_write16(sp - 10, address);
    bus_write16(sp - 14, status);
    bus_write16(sp - 12, address >> 16);
    cpu.dar[15] = sp - 14;
    uint32_t target = bus_read32(12);
    m68k_exception_count[3]++;
    cpu.last_vector = VEC_ADDRESS_ERROR;
    if (target & 1) {
        cpu.halted = 1;
        return;
    }
    cpu.pc = target;
}

int m68k_address_error(const m68k_address_fault &f)
{
    fault_frame v = rewind_to_fault(f);
    uint32_t status = (v.ir & 0xFFE0) | (f.kind & FAULT_READ) | f.function;
    enter_address_error(status, v.address, v.ir, get_sr(), v.pc);
    return v.before + 58;
}

int m68k_address_error_outside(const m68k_address_fault &f)
{
    // Exception processing runs in supervisor mode with no instruction in hand.
    uint32_t fc = 4 | (f.kind & FAULT_PROGRAM ? 2 : 1);
    uint32_t status = (f.kind & FAULT_READ) | fc;
    enter_address_error(status, f.address, 0, get_sr(), cpu.pc);
    return 58;
}
