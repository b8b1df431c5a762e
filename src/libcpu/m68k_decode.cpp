// The 68000 decode table: opcode pattern, allowed addressing modes and handler per row.
//
// m68k_init walks all 65536 opcodes through these rows in order; the first row whose fixed
// bits match, whose effective-address fields hold an allowed mode and whose picker accepts
// the opcode supplies the handler. Opcodes no row takes are illegal (line A and line F
// have their own vectors). Pattern letters name operand fields:
//   d/r register, s size, e effective address (mode:reg), c condition, v vector or data,
//   t operation type, m register/memory form, i immediate/register count.
#include "libcpu/m68kcpu.h"

// clang-format off
const m68k_decode_entry m68k_decode_table[] = {
    // pattern                  ea               ea2 (bits 11-6)  picker    name    address-error rule
    // Line 0: immediates, bit operations, MOVEP.
    {"0000 0000 0011 1100", EAM_NONE, EAM_NONE, pick_ccr_sr_imm, "ORI #,CCR"},
    {"0000 0000 0111 1100", EAM_NONE, EAM_NONE, pick_ccr_sr_imm, "ORI #,SR"},
    {"0000 0010 0011 1100", EAM_NONE, EAM_NONE, pick_ccr_sr_imm, "ANDI #,CCR"},
    {"0000 0010 0111 1100", EAM_NONE, EAM_NONE, pick_ccr_sr_imm, "ANDI #,SR"},
    {"0000 1010 0011 1100", EAM_NONE, EAM_NONE, pick_ccr_sr_imm, "EORI #,CCR"},
    {"0000 1010 0111 1100", EAM_NONE, EAM_NONE, pick_ccr_sr_imm, "EORI #,SR"},
    {"0000 0000 ssee eeee", EAM_DATA_ALT, EAM_NONE, pick_ori, "ORI #,<ea>"},
    {"0000 0010 ssee eeee", EAM_DATA_ALT, EAM_NONE, pick_andi, "ANDI #,<ea>"},
    {"0000 0100 ssee eeee", EAM_DATA_ALT, EAM_NONE, pick_subi, "SUBI #,<ea>"},
    {"0000 0110 ssee eeee", EAM_DATA_ALT, EAM_NONE, pick_addi, "ADDI #,<ea>"},
    {"0000 1010 ssee eeee", EAM_DATA_ALT, EAM_NONE, pick_eori, "EORI #,<ea>"},
    {"0000 1100 ssee eeee", EAM_DATA_ALT, EAM_NONE, pick_cmpi, "CMPI #,<ea>"},
    {"0000 1000 00ee eeee", EAM_DATA & ~EAM_IMM, EAM_NONE, pick_bit_static, "BTST #,<ea>"},
    {"0000 1000 ttee eeee", EAM_DATA_ALT, EAM_NONE, pick_bit_static, "BCHG/BCLR/BSET #,<ea>"},
    {"0000 rrr1 mm00 1rrr", EAM_NONE, EAM_NONE, pick_movep, "MOVEP"},
    {"0000 rrr1 00ee eeee", EAM_DATA, EAM_NONE, pick_bit_dynamic, "BTST Dn,<ea>"},
    {"0000 rrr1 ttee eeee", EAM_DATA_ALT, EAM_NONE, pick_bit_dynamic, "BCHG/BCLR/BSET Dn,<ea>"},

    // Lines 1-3: MOVE and MOVEA.
    {"0001 eeee eeee eeee", EAM_ALL, EAM_DATA_ALT, pick_move_b, "MOVE.B <ea>,<ea>"},
    {"0011 rrr0 01ee eeee", EAM_ALL, EAM_NONE, pick_movea_w, "MOVEA.W <ea>,An"},
    {"0011 eeee eeee eeee", EAM_ALL, EAM_DATA_ALT, pick_move_w, "MOVE.W <ea>,<ea>", FAULT_RULE_MOVE},
    {"0010 rrr0 01ee eeee", EAM_ALL, EAM_NONE, pick_movea_l, "MOVEA.L <ea>,An"},
    {"0010 eeee eeee eeee", EAM_ALL, EAM_DATA_ALT, pick_move_l, "MOVE.L <ea>,<ea>", FAULT_RULE_MOVE},

    // Line 4: miscellaneous.
    {"0100 0000 11ee eeee", EAM_DATA_ALT, EAM_NONE, pick_move_from_sr, "MOVE SR,<ea>"},
    {"0100 0000 ssee eeee", EAM_DATA_ALT, EAM_NONE, pick_negx, "NEGX <ea>"},
    {"0100 0010 ssee eeee", EAM_DATA_ALT, EAM_NONE, pick_clr, "CLR <ea>"},
    {"0100 0100 11ee eeee", EAM_DATA, EAM_NONE, pick_move_to_ccr, "MOVE <ea>,CCR"},
    {"0100 0100 ssee eeee", EAM_DATA_ALT, EAM_NONE, pick_neg, "NEG <ea>"},
    {"0100 0110 11ee eeee", EAM_DATA, EAM_NONE, pick_move_to_sr, "MOVE <ea>,SR"},
    {"0100 0110 ssee eeee", EAM_DATA_ALT, EAM_NONE, pick_not, "NOT <ea>"},
    {"0100 1000 00ee eeee", EAM_DATA_ALT, EAM_NONE, pick_nbcd, "NBCD <ea>"},
    {"0100 1000 0100 0rrr", EAM_NONE, EAM_NONE, pick_swap, "SWAP Dn"},
    {"0100 1000 01ee eeee", EAM_CONTROL, EAM_NONE, pick_pea, "PEA <ea>"},
    {"0100 1000 1000 0rrr", EAM_NONE, EAM_NONE, pick_ext_w, "EXT.W Dn"},
    {"0100 1000 1100 0rrr", EAM_NONE, EAM_NONE, pick_ext_l, "EXT.L Dn"},
    {"0100 1000 1see eeee", EAM_CONTROL_ALT | EAM_PD, EAM_NONE, pick_movem_to_mem, "MOVEM <list>,<ea>", FAULT_RULE_MOVEM},
    {"0100 1010 11ee eeee", EAM_DATA_ALT, EAM_NONE, pick_tas, "TAS <ea>"},
    {"0100 1010 ssee eeee", EAM_DATA_ALT, EAM_NONE, pick_tst, "TST <ea>"},
    {"0100 1100 1see eeee", EAM_CONTROL | EAM_PI, EAM_NONE, pick_movem_to_reg, "MOVEM <ea>,<list>", FAULT_RULE_MOVEM},
    {"0100 1110 0100 vvvv", EAM_NONE, EAM_NONE, pick_trap, "TRAP #"},
    {"0100 1110 0101 0rrr", EAM_NONE, EAM_NONE, pick_link, "LINK An,#"},
    {"0100 1110 0101 1rrr", EAM_NONE, EAM_NONE, pick_unlk, "UNLK An", FAULT_RULE_UNLK},
    {"0100 1110 0110 mrrr", EAM_NONE, EAM_NONE, pick_move_usp, "MOVE USP"},
    {"0100 1110 0111 0000", EAM_NONE, EAM_NONE, pick_reset, "RESET"},
    {"0100 1110 0111 0001", EAM_NONE, EAM_NONE, pick_nop, "NOP"},
    {"0100 1110 0111 0010", EAM_NONE, EAM_NONE, pick_stop, "STOP #"},
    {"0100 1110 0111 0011", EAM_NONE, EAM_NONE, pick_rte, "RTE", FAULT_RULE_RTR},
    {"0100 1110 0111 0101", EAM_NONE, EAM_NONE, pick_rts, "RTS", FAULT_RULE_RTS},
    {"0100 1110 0111 0110", EAM_NONE, EAM_NONE, pick_trapv, "TRAPV"},
    {"0100 1110 0111 0111", EAM_NONE, EAM_NONE, pick_rtr, "RTR", FAULT_RULE_RTR},
    {"0100 1110 10ee eeee", EAM_CONTROL, EAM_NONE, pick_jsr, "JSR <ea>", FAULT_RULE_JSR},
    {"0100 1110 11ee eeee", EAM_CONTROL, EAM_NONE, pick_jmp, "JMP <ea>", FAULT_RULE_JMP},
    {"0100 rrr1 10ee eeee", EAM_DATA, EAM_NONE, pick_chk, "CHK <ea>,Dn"},
    {"0100 rrr1 11ee eeee", EAM_CONTROL, EAM_NONE, pick_lea, "LEA <ea>,An"},

    // Line 5: ADDQ, SUBQ, Scc, DBcc.
    {"0101 cccc 1100 1rrr", EAM_NONE, EAM_NONE, pick_dbcc, "DBcc Dn,<label>", FAULT_RULE_DBCC},
    {"0101 cccc 11ee eeee", EAM_DATA_ALT, EAM_NONE, pick_scc, "Scc <ea>"},
    {"0101 vvv0 ssee eeee", EAM_ALTERABLE, EAM_NONE, pick_addq, "ADDQ #,<ea>"},
    {"0101 vvv1 ssee eeee", EAM_ALTERABLE, EAM_NONE, pick_subq, "SUBQ #,<ea>"},

    // Line 6: branches; line 7: MOVEQ.
    {"0110 cccc vvvv vvvv", EAM_NONE, EAM_NONE, pick_bcc, "Bcc/BRA/BSR <label>", FAULT_RULE_BRANCH},
    {"0111 rrr0 vvvv vvvv", EAM_NONE, EAM_NONE, pick_moveq, "MOVEQ #,Dn"},

    // Line 8: OR, DIVU, DIVS, SBCD.
    {"1000 rrr0 11ee eeee", EAM_DATA, EAM_NONE, pick_divu, "DIVU <ea>,Dn"},
    {"1000 rrr1 11ee eeee", EAM_DATA, EAM_NONE, pick_divs, "DIVS <ea>,Dn"},
    {"1000 rrr1 0000 mrrr", EAM_NONE, EAM_NONE, pick_sbcd, "SBCD"},
    {"1000 rrr0 ssee eeee", EAM_DATA, EAM_NONE, pick_or_to_dn, "OR <ea>,Dn"},
    {"1000 rrr1 ssee eeee", EAM_MEM_ALT, EAM_NONE, pick_or_to_ea, "OR Dn,<ea>"},

    // Line 9: SUB, SUBA, SUBX.
    {"1001 rrrs 11ee eeee", EAM_ALL, EAM_NONE, pick_suba, "SUBA <ea>,An"},
    {"1001 rrr1 ss00 mrrr", EAM_NONE, EAM_NONE, pick_subx, "SUBX", FAULT_RULE_XOP},
    {"1001 rrr0 ssee eeee", EAM_ALL, EAM_NONE, pick_sub_to_dn, "SUB <ea>,Dn"},
    {"1001 rrr1 ssee eeee", EAM_MEM_ALT, EAM_NONE, pick_sub_to_ea, "SUB Dn,<ea>"},

    // Line B: CMP, CMPA, CMPM, EOR.
    {"1011 rrrs 11ee eeee", EAM_ALL, EAM_NONE, pick_cmpa, "CMPA <ea>,An"},
    {"1011 rrr1 ss00 1rrr", EAM_NONE, EAM_NONE, pick_cmpm, "CMPM (Ay)+,(Ax)+", FAULT_RULE_CMPM},
    {"1011 rrr0 ssee eeee", EAM_ALL, EAM_NONE, pick_cmp, "CMP <ea>,Dn"},
    {"1011 rrr1 ssee eeee", EAM_DATA_ALT, EAM_NONE, pick_eor, "EOR Dn,<ea>"},

    // Line C: AND, MULU, MULS, ABCD, EXG.
    {"1100 rrr0 11ee eeee", EAM_DATA, EAM_NONE, pick_mulu, "MULU <ea>,Dn"},
    {"1100 rrr1 11ee eeee", EAM_DATA, EAM_NONE, pick_muls, "MULS <ea>,Dn"},
    {"1100 rrr1 0000 mrrr", EAM_NONE, EAM_NONE, pick_abcd, "ABCD"},
    {"1100 rrr1 0100 0rrr", EAM_NONE, EAM_NONE, pick_exg, "EXG Dx,Dy"},
    {"1100 rrr1 0100 1rrr", EAM_NONE, EAM_NONE, pick_exg, "EXG Ax,Ay"},
    {"1100 rrr1 1000 1rrr", EAM_NONE, EAM_NONE, pick_exg, "EXG Dx,Ay"},
    {"1100 rrr0 ssee eeee", EAM_DATA, EAM_NONE, pick_and_to_dn, "AND <ea>,Dn"},
    {"1100 rrr1 ssee eeee", EAM_MEM_ALT, EAM_NONE, pick_and_to_ea, "AND Dn,<ea>"},

    // Line D: ADD, ADDA, ADDX.
    {"1101 rrrs 11ee eeee", EAM_ALL, EAM_NONE, pick_adda, "ADDA <ea>,An"},
    {"1101 rrr1 ss00 mrrr", EAM_NONE, EAM_NONE, pick_addx, "ADDX", FAULT_RULE_XOP},
    {"1101 rrr0 ssee eeee", EAM_ALL, EAM_NONE, pick_add_to_dn, "ADD <ea>,Dn"},
    {"1101 rrr1 ssee eeee", EAM_MEM_ALT, EAM_NONE, pick_add_to_ea, "ADD Dn,<ea>"},

    // Line E: shifts and rotates.
    {"1110 0tt1 11ee eeee", EAM_MEM_ALT, EAM_NONE, pick_shift_mem, "ASL/LSL/ROXL/ROL <ea>"},
    {"1110 0tt0 11ee eeee", EAM_MEM_ALT, EAM_NONE, pick_shift_mem, "ASR/LSR/ROXR/ROR <ea>"},
    {"1110 vvvd ssit trrr", EAM_NONE, EAM_NONE, pick_shift_reg, "ASd/LSd/ROXd/ROd Dn"},
};
// clang-format on

const size_t m68k_decode_table_size = sizeof m68k_decode_table / sizeof m68k_decode_table[0];
