// The 68000 core's driver: dispatch-table set-up, reset, single step, interrupts, registers.
#include "libcpu/m68kcpu.h"
#include "state_record.h"

#include <cstddef>
#include <cstring>

m68ki_cpu_core m68ki_cpu;
m68k_handler m68k_dispatch[65536];
uint32_t m68k_exception_count[256];

void m68k_exception(uint32_t vector, uint32_t return_pc)
{
    uint32_t old_sr = get_sr();
    set_s_flag(1);
    cpu.t_flag = 0;
    push32(return_pc);
    push16(old_sr);
    m68k_exception_count[vector & 255]++;
    cpu.last_vector = vector;
    jump_to(bus_read32(vector * 4));
}

int op_illegal(uint32_t)
{
    m68k_exception(VEC_ILLEGAL, cpu.pc - 2);
    return 34;
}
int op_line_a(uint32_t)
{
    m68k_exception(VEC_LINE_A, cpu.pc - 2);
    return 34;
}
int op_line_f(uint32_t)
{
    m68k_exception(VEC_LINE_F, cpu.pc - 2);
    return 34;
}

// Turns a row's pattern into mask and match bits; false if the pattern is malformed.
static bool parse_pattern(const char *p, uint32_t &mask, uint32_t &match)
{
    mask = match = 0;
    int bits = 0;
    for (; *p; ++p) {
        if (*p == ' ')
            continue;
        mask <<= 1;
        match <<= 1;
        if (*p == '0' || *p == '1') {
            mask |= 1;
            match |= uint32_t(*p - '0');
        }
        ++bits;
    }
    return bits == 16;
}

static bool mode_allowed(uint16_t allowed, uint32_t mode, uint32_t reg)
{
    if (allowed == EAM_NONE)
        return true;
    int m = ea_mode_of(mode, reg);
    return m >= 0 && (allowed >> m) & 1;
}

// The decode-table row behind each opcode's handler, 0xFFFF for none; kept for exception
// processing, which needs to know the instruction.
static uint16_t row_of_opcode[65536];

const m68k_decode_entry *m68k_decode_row(uint32_t op)
{
    uint32_t i = row_of_opcode[op & 0xFFFF];
    return i < m68k_decode_table_size ? &m68k_decode_table[i] : nullptr;
}

void m68k_init()
{
    std::memset(m68k_exception_count, 0, sizeof m68k_exception_count);
    static uint32_t row_mask[512], row_match[512];
    size_t rows = m68k_decode_table_size < 512 ? m68k_decode_table_size : 512;
    for (size_t i = 0; i < rows; ++i)
        if (!parse_pattern(m68k_decode_table[i].pattern, row_mask[i], row_match[i]))
            row_mask[i] = 0, row_match[i] = 1; // never matches
    for (uint32_t op = 0; op < 65536; ++op) {
        uint32_t line = op >> 12;
        m68k_dispatch[op] = line == 0xA ? op_line_a : line == 0xF ? op_line_f : op_illegal;
        row_of_opcode[op] = 0xFFFF;
        for (size_t i = 0; i < rows; ++i) {
            const m68k_decode_entry &e = m68k_decode_table[i];
            if ((op & row_mask[i]) != row_match[i])
                continue;
            if (!mode_allowed(e.ea, (op >> 3) & 7, op & 7))
                continue;
            if (!mode_allowed(e.ea2, (op >> 6) & 7, (op >> 9) & 7))
                continue;
            if (m68k_handler h = e.pick(op)) {
                m68k_dispatch[op] = h;
                row_of_opcode[op] = uint16_t(i);
                break;
            }
        }
    }
    std::memset(&m68ki_cpu, 0, sizeof m68ki_cpu);
    cpu.s_flag = 1;
    cpu.int_mask = 7;
    cpu.cpu_type = M68K_CPU_TYPE_68000;
}

void m68k_set_cpu_type(unsigned int type)
{
    if (type == M68K_CPU_TYPE_68000)
        cpu.cpu_type = type;
}

void m68k_pulse_reset()
{
    cpu.stopped = 0;
    cpu.halted = 0;
    cpu.trace_pending = 0;
    cpu.owed_cycles = 0;
    cpu.t_flag = 0;
    set_s_flag(1);
    cpu.int_mask = 7;
    cpu.dar[15] = bus_read32(0);
    cpu.pc = bus_read32(4);
}

// One instruction; an address error inside it becomes the exception. The opcode and its
// address go to the register record, where the catch finds them without keeping them
// live across the call.
static inline int execute_one()
{
    cpu.ir_pc = cpu.pc;
    uint32_t op = fetch16();
    cpu.ir = op;
    try {
        return m68k_dispatch[op](op);
    } catch (const m68k_address_fault &f) {
        return m68k_address_error(f);
    }
}

// A group-1 exception between instructions (trace, interrupt); an odd vector there is an
// address error, not a halt.
static void exception_between(uint32_t vector, uint32_t return_pc)
{
    try {
        m68k_exception(vector, return_pc);
    } catch (const m68k_address_fault &f) {
        cpu.owed_cycles += m68k_address_error_outside(f);
    }
}

static void take_pending_trace()
{
    cpu.trace_pending = 0;
    cpu.stopped = 0;
    exception_between(VEC_TRACE, cpu.pc);
    cpu.owed_cycles += 34;
}

// Stopped, halted, traced, a trace to take or entry cycles owed: the uncommon step.
__attribute__((noinline)) static int execute_slow()
{
    if (cpu.halted)
        return 0;
    if (cpu.trace_pending)
        take_pending_trace();
    if (cpu.stopped)
        return 0;
    int owed = cpu.owed_cycles;
    cpu.owed_cycles = 0;
    if (!cpu.t_flag)
        return execute_one() + owed;
    // T at the start of an instruction traces it, unless it never executed (illegal,
    // privileged, unimplemented) or an address error aborted it.
    cpu.last_vector = 0;
    int cycles = execute_one();
    uint32_t v = cpu.last_vector;
    if (!cpu.halted && v != VEC_ILLEGAL && v != VEC_PRIVILEGE && v != VEC_LINE_A && v != VEC_LINE_F &&
        v != VEC_ADDRESS_ERROR)
        cpu.trace_pending = 1;
    return cycles + owed;
}

static_assert(offsetof(m68ki_cpu_core, owed_cycles) == offsetof(m68ki_cpu_core, stopped) + 4,
              "m68k_execute tests stopped to owed_cycles as one word");

int m68k_execute(int)
{
    uint64_t attention;
    std::memcpy(&attention, &cpu.stopped, sizeof attention);
    if (attention) [[unlikely]]
        return execute_slow();
    return execute_one();
}

void m68k_set_irq(unsigned int level)
{
    level &= 7;
    if (level == 0 || (level <= cpu.int_mask && level != 7) || cpu.halted)
        return;
    // A trace still owed goes first; the interrupt then enters before the trace
    // handler's first instruction.
    if (cpu.trace_pending)
        take_pending_trace();
    uint32_t vector = VEC_AUTOVECTOR_BASE + level;
    uint32_t old_sr = get_sr();
    set_s_flag(1);
    cpu.t_flag = 0;
    cpu.int_mask = level;
    cpu.stopped = 0;
    cpu.owed_cycles += 44;
    try {
        push32(cpu.pc);
        push16(old_sr);
        uint32_t target = bus_read32(vector * 4);
        if (target == 0) {
            vector = VEC_UNINITIALISED;
            target = bus_read32(vector * 4);
        }
        m68k_exception_count[vector]++;
        cpu.last_vector = vector;
        jump_to(target);
    } catch (const m68k_address_fault &f) {
        cpu.owed_cycles += m68k_address_error_outside(f);
    }
}

unsigned int m68k_get_reg(m68k_register reg)
{
    if (reg <= M68K_REG_A7)
        return cpu.dar[reg];
    switch (reg) {
    case M68K_REG_PC:
        return cpu.pc;
    case M68K_REG_SR:
        return get_sr();
    case M68K_REG_USP:
        return cpu.s_flag ? cpu.other_sp : cpu.dar[15];
    case M68K_REG_SSP:
        return cpu.s_flag ? cpu.dar[15] : cpu.other_sp;
    default:
        return 0;
    }
}

void m68k_set_reg(m68k_register reg, unsigned int value)
{
    if (reg <= M68K_REG_A7) {
        cpu.dar[reg] = value;
        return;
    }
    switch (reg) {
    case M68K_REG_PC:
        cpu.pc = value;
        break;
    case M68K_REG_SR:
        set_sr(value);
        break;
    case M68K_REG_USP:
        (cpu.s_flag ? cpu.other_sp : cpu.dar[15]) = value;
        break;
    case M68K_REG_SSP:
        (cpu.s_flag ? cpu.dar[15] : cpu.other_sp) = value;
        break;
    default:
        break;
    }
}

// The save-state record: every field of the register record that outlives an instruction,
// in order (last_vector, ir and ir_pc only mean something inside one).
enum { M68K_STATE_SIZE = 4 * (16 + 2 + 11 + 2) };
// A field added to the register record belongs in the save-state record too.
// (The four byte flags fill one word of the register record and four of the save-state
// record; last_vector, ir and ir_pc are left out.)
static_assert(sizeof(m68ki_cpu_core) == 4 * 31, "extend the save-state record with the new core field");

size_t m68k_state_size() { return M68K_STATE_SIZE; }

void m68k_state_save(uint8_t *out)
{
    state_writer w{out};
    for (uint32_t r : cpu.dar)
        w.u32(r);
    w.u32(cpu.pc);
    w.u32(cpu.other_sp);
    for (uint32_t f : {cpu.s_flag, uint32_t(cpu.t_flag), cpu.int_mask, cpu.x_flag, cpu.n_flag, cpu.z_flag,
                       cpu.v_flag, cpu.c_flag, uint32_t(cpu.stopped), uint32_t(cpu.halted), cpu.cpu_type})
        w.u32(f);
    w.i32(cpu.owed_cycles);
    w.u32(cpu.trace_pending); // 0 in records written before trace existed
}

// The byte-sized flags are words in the record; they are read as words so that the check
// sees any value other than 0 and 1 before it would be narrowed.
struct state_flag_words {
    uint32_t t, stopped, halted, trace_pending;
};

static void read_state(const uint8_t *in, m68ki_cpu_core &c, state_flag_words &w)
{
    state_reader r{in, in + M68K_STATE_SIZE};
    for (uint32_t &reg : c.dar)
        reg = r.u32();
    c.pc = r.u32();
    c.other_sp = r.u32();
    for (uint32_t *f : {&c.s_flag, &w.t, &c.int_mask, &c.x_flag, &c.n_flag, &c.z_flag, &c.v_flag, &c.c_flag,
                        &w.stopped, &w.halted, &c.cpu_type})
        *f = r.u32();
    c.owed_cycles = r.i32();
    w.trace_pending = r.u32();
    c.t_flag = uint8_t(w.t);
    c.stopped = uint8_t(w.stopped);
    c.halted = uint8_t(w.halted);
    c.trace_pending = uint8_t(w.trace_pending);
}

int m68k_state_check(const uint8_t *in, size_t size, uint32_t memory_size)
{
    if (size != M68K_STATE_SIZE)
        return STATE_RECORD_LENGTH;
    m68ki_cpu_core c{};
    state_flag_words w{};
    read_state(in, c, w);
    bool flags = true;
    for (uint32_t f :
         {c.s_flag, w.t, c.x_flag, c.n_flag, c.z_flag, c.v_flag, c.c_flag, w.stopped, w.halted, w.trace_pending})
        flags = flags && state_flag(f);
    // Owed cycles come from exception entries between instructions only: a few at most.
    if (!flags || c.int_mask > 7 || c.cpu_type != M68K_CPU_TYPE_68000 || c.owed_cycles < 0 ||
        c.owed_cycles > 44 * 8 || (c.pc & 1) || c.pc >= memory_size)
        return STATE_RECORD_VALUE;
    return STATE_RECORD_OK;
}

void m68k_state_load(const uint8_t *in)
{
    state_flag_words w;
    read_state(in, cpu, w);
}
