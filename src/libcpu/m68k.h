// The 68000 core's public interface: reset, single-step, interrupts, registers, host memory.
#pragma once

#include <cstddef>
#include <cstdint>

enum { M68K_CPU_TYPE_68000 = 1 };

// clang-format off
enum m68k_register {
    M68K_REG_D0, M68K_REG_D1, M68K_REG_D2, M68K_REG_D3,
    M68K_REG_D4, M68K_REG_D5, M68K_REG_D6, M68K_REG_D7,
    M68K_REG_A0, M68K_REG_A1, M68K_REG_A2, M68K_REG_A3,
    M68K_REG_A4, M68K_REG_A5, M68K_REG_A6, M68K_REG_A7,
    M68K_REG_PC,  // address of the next instruction
    M68K_REG_SR,  // full status register; writing it may switch stacks
    M68K_REG_USP, // user stack pointer (A7 while in user mode)
    M68K_REG_SSP, // supervisor stack pointer (A7 while in supervisor mode)
};
// clang-format on

// Builds the dispatch table; must precede every other call.
void m68k_init();
// Only M68K_CPU_TYPE_68000 exists; other values are ignored.
void m68k_set_cpu_type(unsigned int type);
// Supervisor mode, mask 7, SSP = long at 0, PC = long at 4 (read through the host's functions).
void m68k_pulse_reset();
// Executes exactly one instruction (num_cycles is ignored; callers pass 0) and returns the
// cycles it took plus any exception-entry cycles still owed; 0 while stopped or halted.
// The trace exception of a traced instruction is taken at the start of the next call (or
// by m68k_set_irq, before the interrupt), as the 68000 takes it before the next instruction.
int m68k_execute(int num_cycles);
// Autovectored interrupt request: taken at once when level > mask or level == 7 (vector
// 24 + level, vector 15 if that long is 0); the request does not stay pending. A trace
// still owed is taken first; a halted core ignores it (only a reset ends a halt).
void m68k_set_irq(unsigned int level);

unsigned int m68k_get_reg(m68k_register reg);
// The core's whole state as a plain byte record (save states): its size, writing it,
// checking a record (0, or STATE_RECORD_LENGTH / STATE_RECORD_VALUE of state_record.h;
// the program counter must lie below memory_size) and taking one that passed the check.
size_t m68k_state_size();
void m68k_state_save(uint8_t *out);
int m68k_state_check(const uint8_t *in, size_t size, uint32_t memory_size);
void m68k_state_load(const uint8_t *in);
void m68k_set_reg(m68k_register reg, unsigned int value);

// Defined by the host. Addresses arrive masked to 24 bits; multi-byte values are big-endian.
unsigned int m68k_read_memory_8(unsigned int address);
unsigned int m68k_read_memory_16(unsigned int address);
unsigned int m68k_read_memory_32(unsigned int address);
void m68k_write_memory_8(unsigned int address, unsigned int value);
void m68k_write_memory_16(unsigned int address, unsigned int value);
void m68k_write_memory_32(unsigned int address, unsigned int value);

// The register record. The host reads and writes dar and pc only between instructions;
// every other field is the core's own and may change.
struct m68ki_cpu_core {
    uint32_t dar[16];  // D0-D7, then A0-A7 (A7 is the active stack pointer)
    uint32_t pc;       // address of the next instruction
    uint32_t other_sp; // the inactive stack pointer: SSP in user mode, USP in supervisor mode
    uint32_t s_flag;   // 1 in supervisor mode
    uint32_t int_mask; // interrupt mask, 0..7
    uint32_t x_flag;   // condition codes, each 0 or 1
    uint32_t n_flag;
    uint32_t z_flag;
    uint32_t v_flag;
    uint32_t c_flag;
    // These eight bytes are tested together before every instruction: any of them set
    // sends the step through its slow path.
    uint8_t stopped;       // 1 after STOP until an admitted interrupt or a trace
    uint8_t halted;        // 1 after a double fault: an address error while taking one
    uint8_t t_flag;        // trace bit: a trace exception after each instruction
    uint8_t trace_pending; // the last instruction ran traced; taken before the next one
    int32_t owed_cycles;   // exception-entry cycles reported with the next instruction
    uint32_t last_vector;  // the last exception vector taken (decides whether a trace follows)
    uint32_t ir;           // the opcode of the instruction being executed
    uint32_t ir_pc;        // and its address
    uint32_t cpu_type;
};

extern m68ki_cpu_core m68ki_cpu;
