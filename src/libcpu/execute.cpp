// Guest execution: RAM and the chip-register bus behind the 68000, stop events, runs.
#include "execute.h"

#include "chip_registers.h"

#include "libcpu/m68k.h"
#include "libsdl/print.h"

#include <cstdio>
#include <cstring>

static uint16_t idle_read(uint32_t) { return 0xFFFF; }
static void idle_write(uint32_t, uint16_t) {}

static uint8_t *memory;
static uint32_t memory_size;
static uint8_t *stop_event;
static uint16_t idle_chipreg[4096];
static uint16_t *chipreg = idle_chipreg;
static execute_io_read io_read = idle_read;
static execute_io_write io_write = idle_write;
// An n-byte access at a is served by RAM when a < ram_below_n, that is when it
// fits entirely (a <= memory_size - n); 0 while no RAM is attached.
static uint32_t ram_below_1;
static uint32_t ram_below_2;
static uint32_t ram_below_4;

// The last run ended at its limit; a guest once reported stays quiet (and gets
// shorter runs, so the host keeps answering) until it reaches a stop again.
static int stuck;
// The guest's program counter left RAM: nothing more runs until a reset.
static int lost;
static int stuck_reported;
// Levels whose runaway handler was reported as an error; later ones are logged.
// A level whose last handler ran away gets shorter runs until one returns.
static uint8_t irq_reported[8];
static uint8_t irq_ran_away[8];

int execute_init(int32_t _memory_size, uint8_t *_memory, uint8_t *_stop_event, uint16_t *_chipreg,
                 execute_io_read _io_read, execute_io_write _io_write, const cpu_stop *stop_at)
{
    memory = _memory;
    memory_size = _memory_size > 0 ? (uint32_t)_memory_size : 0;
    stop_event = _stop_event;
    chipreg = _chipreg ? _chipreg : idle_chipreg;
    io_read = _io_read ? _io_read : idle_read;
    io_write = _io_write ? _io_write : idle_write;
    ram_below_1 = memory_size;
    ram_below_2 = memory_size >= 2 ? memory_size - 1 : 0;
    ram_below_4 = memory_size >= 4 ? memory_size - 3 : 0;
    stuck = stuck_reported = 0;
    lost = 0;
    memset(irq_reported, 0, sizeof irq_reported);
    memset(irq_ran_away, 0, sizeof irq_ran_away);

    if (stop_event)
        memset(stop_event, 0, memory_size);
    for (const cpu_stop *s = stop_at; s && s->event != CPU_STOP_END; s++) {
        if (s->pc >= memory_size) {
            print_error("stop-event at PC=%x is out of memory=%x\n", s->pc, memory_size);
            return -1;
        }
        stop_event[s->pc] = s->event;
    }
    m68k_init();
    m68k_set_cpu_type(M68K_CPU_TYPE_68000);
    return 0;
}

void exit_execute()
{
    stuck = stuck_reported = 0;
    lost = 0;
    memset(irq_reported, 0, sizeof irq_reported);
    memset(irq_ran_away, 0, sizeof irq_ran_away);
    memory = nullptr;
    memory_size = 0;
    stop_event = nullptr;
    chipreg = idle_chipreg;
    io_read = idle_read;
    io_write = idle_write;
    ram_below_1 = ram_below_2 = ram_below_4 = 0;
}

// A halted 68000 is reported once per halt; a reset starts it again.
static bool halt_reported;
void reset_cpu()
{
    halt_reported = false;
    lost = 0;
    m68k_pulse_reset();
}

__attribute__((noinline, cold)) static void report_halt()
{
    if (halt_reported)
        return;
    halt_reported = true;
    print_error("The 68000 has halted: an address error while taking an address error (PC=%x)\n", m68ki_cpu.pc);
}

// The bus outside RAM, kept out of line so that the RAM paths stay small.

__attribute__((noinline)) static unsigned int io_read_8(unsigned int address)
{
    if (address & 1)
        return io_read(address - 1) & 0xFF;
    return io_read(address) >> 8;
}

__attribute__((noinline)) static unsigned int io_read_32(unsigned int address)
{
    // Two reads in this order: a register read may have side effects.
    unsigned int high = io_read(address);
    unsigned int low = io_read(address + 2);
    return (high << 16) | low;
}

__attribute__((noinline)) static void io_write_16(unsigned int address, unsigned int value)
{
    if (address >= CUSTOM && address <= CUSTOM_END)
        chipreg[address & 0xFFF] = (uint16_t)value;
    io_write(address, (uint16_t)value);
}

// A byte write reaches the chips as a word whose other byte is 0xFF.
__attribute__((noinline)) static void io_write_8(unsigned int address, unsigned int value)
{
    value &= 0xFF;
    if (address & 1)
        io_write_16(address - 1, 0xFF00 | value);
    else
        io_write_16(address, (value << 8) | 0xFF);
}

__attribute__((noinline)) static void io_write_32(unsigned int address, unsigned int value)
{
    io_write_16(address, value >> 16);
    io_write_16(address + 2, value & 0xFFFF);
}

unsigned int m68k_read_memory_8(unsigned int address)
{
    if (__builtin_expect(address < ram_below_1, 1))
        return memory[address];
    return io_read_8(address);
}

unsigned int m68k_read_memory_16(unsigned int address)
{
    if (__builtin_expect(address < ram_below_2, 1))
        return ((unsigned int)memory[address] << 8) | memory[address + 1];
    return io_read(address);
}

unsigned int m68k_read_memory_32(unsigned int address)
{
    if (__builtin_expect(address < ram_below_4, 1)) {
        const uint8_t *p = memory + address;
        return ((unsigned int)p[0] << 24) | ((unsigned int)p[1] << 16) | ((unsigned int)p[2] << 8) | p[3];
    }
    return io_read_32(address);
}

void m68k_write_memory_8(unsigned int address, unsigned int value)
{
    if (__builtin_expect(address < ram_below_1, 1)) {
        memory[address] = (uint8_t)value;
        return;
    }
    io_write_8(address, value);
}

void m68k_write_memory_16(unsigned int address, unsigned int value)
{
    if (__builtin_expect(address < ram_below_2, 1)) {
        memory[address] = (uint8_t)(value >> 8);
        memory[address + 1] = (uint8_t)value;
        return;
    }
    io_write_16(address, value & 0xFFFF);
}

void m68k_write_memory_32(unsigned int address, unsigned int value)
{
    if (__builtin_expect(address < ram_below_4, 1)) {
        uint8_t *p = memory + address;
        p[0] = (uint8_t)(value >> 24);
        p[1] = (uint8_t)(value >> 16);
        p[2] = (uint8_t)(value >> 8);
        p[3] = (uint8_t)value;
        return;
    }
    io_write_32(address, value);
}

__attribute__((noinline, cold)) static void pc_out_of_memory(uint32_t pc)
{
    print_error("CPU execution reaches PC=%x that is out of memory=%x\n", pc, memory_size);
    lost = 1;
}

int execute_failed() { return lost; }

// Instructions left to run (execute_set_budget); UNLIMITED: no bound.
static const uint64_t UNLIMITED = UINT64_MAX;
static uint64_t budget = UNLIMITED;

void execute_set_budget(uint64_t instructions) { budget = instructions; }

uint64_t execute_budget() { return budget; }

// A run's instruction limit, lowered to what the budget has left.
static uint32_t within_budget(uint32_t limit) { return budget < limit ? (uint32_t)budget : limit; }

static void spend(uint32_t count)
{
    if (budget != UNLIMITED)
        budget = budget > count ? budget - count : 0;
}

static int run_to_stop(int *event)
{
    if (budget == 0) {
        stuck = 1;
        return 0;
    }
    // The first instruction runs unconditionally, so a guest standing on a stop
    // address moves on instead of reporting the same stop again.
    if (__builtin_expect(lost, 0))
        return 0;
    int cycles = m68k_execute(0);
    uint32_t count = 1;
    if (cycles == 0 && m68ki_cpu.halted) {
        report_halt();
        spend(count);
        return 0;
    }
    const uint32_t watch = stuck_reported ? EXECUTE_STUCK_SLICE : EXECUTE_STUCK_INSTRUCTIONS;
    const uint32_t limit = within_budget(watch);
    for (;;) {
        uint32_t pc = m68ki_cpu.pc;
        if (__builtin_expect(pc >= memory_size, 0)) {
            pc_out_of_memory(pc);
            return cycles;
        }
        if (stop_event[pc]) {
            if (event)
                *event = stop_event[pc];
            stuck = stuck_reported = 0;
            spend(count);
            return cycles;
        }
        int step = m68k_execute(0);
        cycles += step;
        count++;
        // Only a stopped or a halted core takes no cycles; halted, it never goes on.
        if (__builtin_expect(step == 0, 0) && m68ki_cpu.halted) {
            report_halt();
            spend(count);
            return cycles;
        }
        if (__builtin_expect(count >= limit, 0)) {
            stuck = 1;
            if (budget != UNLIMITED && count >= budget) { // spent: quietly, no endless-loop report
                budget = 0;
                return cycles;
            }
            if (stuck_reported) {
                spend(count);
                return cycles;
            }
            if (count == EXECUTE_STUCK_INSTRUCTIONS)
                print_error("!!! games seems to got stuck in an endless loop, please fix !!!\n");
            print_stderr("program counter at: %06x\n", m68ki_cpu.pc);
            if (count == EXECUTE_STUCK_INSTRUCTIONS + EXECUTE_STUCK_TRACE) {
                stuck_reported = 1;
                spend(count);
                return cycles;
            }
        }
    }
}

__attribute__((noinline, cold)) static void irq_runaway(int irq, uint32_t limit)
{
    const char *format = "The guest's level %d interrupt handler (vector %d) did not return within "
                         "%u instructions; it was left at PC=%06x\n";
    int level = irq & 7;
    int vector = 24 + level; // the autovectors
    irq_ran_away[level] = 1;
    if (!irq_reported[level]) {
        irq_reported[level] = 1;
        print_error(format, level, vector, limit, m68ki_cpu.pc);
    } else {
        _print_info(format, level, vector, limit, m68ki_cpu.pc);
    }
}

// The handler runs to completion: until its RTE has brought the program counter
// back to the interrupted instruction, the core halts in it, or its budget is spent.
static int run_interrupt(int irq)
{
    uint32_t save_pc = m68ki_cpu.pc;
    if (budget == 0) {
        stuck = 1;
        return 0;
    }
    m68k_set_irq((unsigned int)irq);
    int cycles = 0;
    uint32_t count = 0;
    const uint32_t watch = irq_ran_away[irq & 7] ? EXECUTE_STUCK_SLICE : EXECUTE_IRQ_INSTRUCTIONS;
    const uint32_t limit = within_budget(watch);
    stuck = 0;
    do {
        cycles += m68k_execute(0);
        if (__builtin_expect(++count >= limit, 0)) {
            stuck = 1;
            if (limit < watch) // the budget is spent: no report
                budget = 0;
            else
                irq_runaway(irq, limit);
            spend(count);
            return cycles;
        }
    } while (m68ki_cpu.pc != save_pc && !m68ki_cpu.halted);
    spend(count);
    if (m68ki_cpu.halted)
        report_halt();
    else
        irq_ran_away[irq & 7] = 0;
    return cycles;
}

int execute_stuck() { return stuck; }

int execute_cpu(int irq, int *event)
{
    if (__builtin_expect(lost, 0))
        return 0;
    if (irq > 0)
        return run_interrupt(irq);
    return run_to_stop(event);
}
