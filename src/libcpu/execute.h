// Guest execution: the host's memory map for the 68000, stop events and running the guest.
#pragma once

#include <cstdint>

// One stop-table record: stop the guest when it is about to run the instruction at pc
// and hand event to the caller of execute_cpu. A table ends with a record whose event
// is CPU_STOP_END.
struct cpu_stop {
    uint32_t pc;
    uint8_t event;
};
enum { CPU_STOP_END = 0 };

// Chip-register callbacks for every access outside guest RAM (word accesses).
typedef uint16_t (*execute_io_read)(uint32_t address);
typedef void (*execute_io_write)(uint32_t address, uint16_t value);

enum {
    EXECUTE_STUCK_INSTRUCTIONS = 10000000, // the endless-loop watch reports here
    EXECUTE_STUCK_TRACE = 20,              // and traces this many more instructions
    EXECUTE_STUCK_SLICE = 1000000,         // later runs of a guest still stuck
    EXECUTE_IRQ_INSTRUCTIONS = 10000000,   // an interrupt handler's budget
};

// Keeps the buffers and callbacks (owned by the caller), clears stop_event, enters
// stop_at up to its CPU_STOP_END record, then sets up the core: 0. A stop record
// outside RAM is reported and gives -1 (the start-up then ends).
int execute_init(int32_t memory_size, uint8_t *memory, uint8_t *stop_event, uint16_t *chipreg,
                 execute_io_read io_read, execute_io_write io_write, const cpu_stop *stop_at);
// Forgets the buffers and callbacks; every access then goes to a bus that reads
// 0xFFFF and ignores writes. Safe in any state.
void exit_execute();

// The 68000's reset: stack pointer and program counter from the longs at 0 and 4.
void reset_cpu();

// irq 0: runs the guest to the next stop address, always executing at least one
// instruction, and stores the stop's event in *event. A guest stuck for 10000000
// instructions is reported, traced on standard error for 20 more and the call
// returns with *event untouched; while it stays stuck (reaches no stop), later
// calls return silently after 1000000 instructions. A program counter outside
// RAM is reported and ends the run; from then on execute_failed is 1 and every
// run returns at once with 0 cycles until reset_cpu (the loop ends the program).
// irq > 0: raises that interrupt level and runs until the program counter is back
// where it was (the handler's RTE); event is not used. A handler that has not
// returned after 10000000 instructions is abandoned where it stands, reported
// with its level, vector and program counter (the first time as an error, then
// on the log); until a handler of that level returns, later ones get 1000000.
// A core that halts (an address error while taking one) ends either run; the halt is
// reported once, and later runs return at once with 0 cycles until reset_cpu.
// Returns the 68000 cycles consumed.
int execute_cpu(int irq, int *event);

// For fuzz targets and tests: at most this many more instructions in all, over every
// later execute_cpu call; once spent, each call returns at once with 0 cycles and
// execute_stuck() 1, without any report, until a new budget is set. UINT64_MAX (the
// start) means no bound. The normal run pays nothing per instruction for it.
void execute_set_budget(uint64_t instructions);
// What is left of it (UINT64_MAX: no bound).
uint64_t execute_budget();

// 1 when the last execute_cpu call ended at its instruction limit instead of at
// a stop (irq 0) or the handler's return (irq > 0), else 0.
int execute_stuck();
// 1 once the guest's program counter has left RAM (since the last reset_cpu): the
// guest cannot go on.
int execute_failed();

// The six bus functions the core calls (declared in libcpu/m68k.h) are defined in
// execute.cpp; the host calls the read functions and m68k_write_memory_32 too.
