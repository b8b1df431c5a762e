// 68000 address errors: what the chip had done and prefetched when an access faulted, the
// 14-byte group-0 frame it pushes, and the halt on a double fault.
//
// Handlers run on a core without a prefetch queue; an odd access throws from the bus
// helpers (m68kcpu.h) and lands here with the opcode, the instruction's address and the
// faulting access. The 68000's view at that bus cycle (the PC it pushes, the word in its
// instruction register, the cycles it had spent) follows from the instruction, its
// addressing modes and which access faulted; it is worked out here, off the common path.
#include <cstring>

#include "libcpu/m68kcpu.h"

void m68k_raise_address_fault(uint32_t address, uint32_t kind) {
    throw m68k_address_fault{address, kind};
}

namespace {

// The decode-table row of an opcode, as m68k_init chose it.
const m68k_decode_entry *row_of(uint32_t op) {
    for (size_t i = 0; i < m68k_decode_table_size; ++i) {
        const m68k_decode_entry &e = m68k_decode_table[i];
        uint32_t mask = 0, match = 0;
        int bits = 0;
        for (const char *p = e.pattern; *p; ++p) {
            if (*p == ' ') continue;
            mask <<= 1;
            match <<= 1;
            if (*p == '0' || *p == '1') {
                mask |= 1;
                match |= uint32_t(*p - '0');
            }
            ++bits;
        }
        if (bits != 16 || (op & mask) != match) continue;
        auto allowed = [](uint16_t set, uint32_t mode, uint32_t reg) {
            if (set == EAM_NONE) return true;
            int m = ea_mode_of(mode, reg);
            return m >= 0 && (set >> m) & 1;
        };
        if (!allowed(e.ea, (op >> 3) & 7, op & 7) || !allowed(e.ea2, (op >> 6) & 7, (op >> 9) & 7)) continue;
        if (e.pick(op) == m68k_dispatch[op]) return &e;
    }
    return nullptr;
}

bool named(const m68k_decode_entry *row, const char *prefix) {
    return row && std::strncmp(row->name, prefix, std::strlen(prefix)) == 0;
}

// Idle cycles the 68000 spends computing an address before its bus cycle.
int ea_idle(int mode) { return mode == EA_PD || mode == EA_IX || mode == EA_PCIX ? 2 : 0; }

// Where the 68000's PC stands, relative to ours, when an operand access in this mode
// faults: the displacement and index modes have not yet moved past their extension
// word, -(An) has already moved on.
int ea_pc_adjust(int mode) {
    switch (mode) {
    case EA_PD: return 2;
    case EA_DI: case EA_IX: case EA_PCDI: case EA_PCIX: return -2;
    default: return 0;
    }
}

// Cycles of reading an operand of `bytes` in `mode` (extension words and data), as the
// 68000 spends them before the next part of the instruction.
int operand_cycles(int mode, int bytes) {
    static const int bw[EA_MODE_COUNT] = {0, 0, 4, 4, 6, 8, 10, 8, 12, 8, 10, 4};
    static const int l[EA_MODE_COUNT] = {0, 0, 8, 8, 10, 12, 14, 12, 16, 12, 14, 8};
    return bytes == 4 ? l[mode] : bw[mode];
}

// Extension words of an operand in this mode.
int ext_words(int mode, int bytes) {
    switch (mode) {
    case EA_DI: case EA_IX: case EA_AW: case EA_PCDI: case EA_PCIX: return 1;
    case EA_AL: return 2;
    case EA_IMM: return bytes == 4 ? 2 : 1;
    default: return 0;
    }
}

struct fault_view {
    uint32_t pc;  // the PC in the frame
    uint32_t ir;  // the instruction register in the frame
    int before;   // cycles spent before the faulting bus cycle
    uint32_t address; // the access address in the frame
};

// Cycles a jump spends on its target address before the prefetch there.
int jump_cycles(int mode) {
    static const int t[EA_MODE_COUNT] = {0, 0, 0, 0, 0, 2, 6, 2, 4, 2, 6, 0};
    return t[mode];
}

fault_view view_of(const m68k_address_fault &f, uint32_t op, uint32_t pc0) {
    const m68k_decode_entry *row = row_of(op);
    int mode = int((f.kind >> FAULT_MODE_SHIFT) & 15) - 1;
    int ext = int(cpu.pc - pc0 - 2) / 2; // extension words read so far
    fault_view v{cpu.pc, op, 4 * ext, f.address};
    int src_mode = ea_mode_of((op >> 3) & 7, op & 7);
    if (f.kind & FAULT_PROGRAM && mode < 0) {
        // A jump to an odd address, found at the prefetch of the target.
        if (named(row, "JMP")) {
            v.pc = pc0 + 2;
            v.before = jump_cycles(src_mode);
        } else if (named(row, "JSR")) {
            v.before = jump_cycles(src_mode);
        } else if (named(row, "Bcc")) {
            if (((op >> 8) & 15) == 1) { // BSR: the return address is already pushed
                v.pc = f.address;
                v.before = 10;
            } else {
                v.pc = pc0 + 2;
                v.before = 2;
            }
        } else if (named(row, "DBcc")) {
            // The counter is not decremented when the branch cannot be taken.
            uint32_t &d = cpu.dar[op & 7];
            d = (d & 0xFFFF0000u) | ((d + 1) & 0xFFFF);
            v.pc = pc0 + 4;
            v.before = 2;
        } else if (named(row, "RTS")) {
            v.pc = pc0 + 2;
            v.before = 8;
        } else if (named(row, "RTR") || named(row, "RTE")) {
            v.pc = pc0 + 2;
            v.before = 12;
        }
        return v;
    }
    int size = f.kind & FAULT_LONG ? 4 : 2;
    bool move = named(row, "MOVE.W") || named(row, "MOVE.L");
    bool move_write = move && !(f.kind & FAULT_READ);
    // CMPM's second operand: (Ax)+ has been stepped past the faulting address.
    // Both its operands have the parity of their register, so an odd first one faults first.
    bool cmpm_dst = named(row, "CMPM") && ((op >> 9) & 7) != (op & 7) && !(cpu.dar[8 + (op & 7)] & 1);
    uint32_t reg = 8 + (move_write || cmpm_dst ? (op >> 9) & 7 : op & 7);
    if (mode >= 0) {
        v.pc = cpu.pc + uint32_t(ea_pc_adjust(mode));
        v.before += ea_idle(mode);
        if (size == 4 && mode == EA_PD) v.pc -= 2;
        // (An)+ has not stepped An when its first access faults.
        if (mode == EA_PI && (size == 4 || move_write || cmpm_dst) && !named(row, "MOVEM"))
            cpu.dar[reg] -= uint32_t(size);
        // Except CMPM.L's first operand, which has stepped by one word.
        if (mode == EA_PI && size == 4 && named(row, "CMPM") && !cmpm_dst) cpu.dar[reg] += 2;
    }
    if (move_write) {
        int dst_mode = ea_mode_of((op >> 6) & 7, (op >> 9) & 7);
        int dst_ext = int(cpu.pc - pc0 - 2) / 2 - ext_words(src_mode, size);
        // The last extension word of (xxx).l is used before it is replaced.
        // The last extension word of (xxx).l is used before it is replaced, except after a
        // register source.
        if (dst_mode == EA_AL && src_mode >= EA_AI) --dst_ext;
        v.before = operand_cycles(src_mode, size) + 4 * dst_ext + (dst_mode == EA_PD ? 4 : ea_idle(dst_mode));
        static const int pc_adj[EA_MODE_COUNT] = {0, 0, 2, 2, 2, 0, 0, 0, -2, 0, 0, 0};
        v.pc = cpu.pc + uint32_t(pc_adj[dst_mode]) + (dst_mode == EA_AL && src_mode < EA_AI ? 2 : 0);
        if (dst_mode == EA_PD) {
            if (size == 2) v.ir = bus_read16(cpu.pc); // the next opcode is already prefetched
            else {
                cpu.dar[reg] += 4; // a long -(An) writes its low word first, at An - 2
                v.address += 2;
            }
        }
    }
    if (named(row, "CMPM")) {
        v.pc = cpu.pc + 2;
        if (cmpm_dst) v.before = 4 * (size / 2);
    }
    if (named(row, "UNLK")) v.pc = cpu.pc + 2;
    if ((named(row, "ADDX") || named(row, "SUBX")) && mode == EA_PD) {
        v.pc = cpu.pc + 2;
        // As with CMPM, an odd -(Ay) faults first; a fault on -(Ax) follows the read of -(Ay).
        bool second = ((op >> 9) & 7) != (op & 7) && !(cpu.dar[8 + (op & 7)] & 1);
        if (second) v.before += 4 * (size / 2);
        // A long -(Ay) faults on its low word before Ay moves.
        if (size == 4) {
            uint32_t r = cpu.dar[8 + (op & 7)] == f.address ? 8 + (op & 7) : 8 + ((op >> 9) & 7);
            cpu.dar[r] += 4;
            v.address += 2;
        }
    }
    if (named(row, "MOVEM")) {
        v.pc = cpu.pc + 2;
        if (mode == EA_PD) {
            v.before = 4; // the register list word only
            if (size == 4) v.address += 2; // the low word of the last register goes first
        }
    }
    return v;
}

} // namespace

// Enters the address-error exception with its 14-byte frame; an odd stack or an odd
// vector while doing so is a double fault, which halts the 68000.
static void enter_address_error(uint32_t status, uint32_t address, uint32_t ir, uint32_t sr, uint32_t pc) {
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

int m68k_address_error(const m68k_address_fault &f, uint32_t op, uint32_t pc0) {
    fault_view v = view_of(f, op, pc0);
    uint32_t fc = (cpu.s_flag ? 4 : 0) | (f.kind & FAULT_PROGRAM ? 2 : 1);
    uint32_t status = (v.ir & 0xFFE0) | (f.kind & FAULT_READ) | fc;
    enter_address_error(status, v.address, v.ir, get_sr(), v.pc);
    return v.before + 58;
}

int m68k_address_error_outside(const m68k_address_fault &f) {
    uint32_t fc = 4 | (f.kind & FAULT_PROGRAM ? 2 : 1);
    uint32_t status = (f.kind & FAULT_READ) | fc;
    enter_address_error(status, f.address, 0, get_sr(), cpu.pc);
    return 58;
}
