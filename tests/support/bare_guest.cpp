// The bare guest of the capture, drawing and reliability tests.
#include "support/bare_guest.h"

#include "support/guest_ram.h"

#include <algorithm>
#include <vector>

namespace {

// One set of buffers, built on first use and kept until the program ends, serves each attached
// guest in turn. Attaching zeroes the RAM and points both guest execution and the peeks and pokes
// at it; detaching withdraws both but frees nothing.
struct bare {
    std::vector<uint8_t> ram = std::vector<uint8_t>(BARE_GUEST_RAM);
    std::vector<uint8_t> stops = std::vector<uint8_t>(BARE_GUEST_RAM);
    std::vector<uint16_t> chip = std::vector<uint16_t>(4096);
};

bare &guest()
{
    static bare b;
    return b;
}

} // namespace

uint8_t *bare_guest_ram() { return guest().ram.data(); }
uint16_t bare_io_read(uint32_t) { return 0xFFFF; }
void bare_io_write(uint32_t, uint16_t) {}

void attach_bare_guest(const cpu_stop *table, execute_io_read read, execute_io_write write)
{
    // Static, so the table stays valid after this function returns, however long execution keeps
    // the pointer.
    static const cpu_stop none[] = {{0, CPU_STOP_END}};
    bare &b = guest();
    std::fill(b.ram.begin(), b.ram.end(), 0);
    execute_init((int32_t)BARE_GUEST_RAM, b.ram.data(), b.stops.data(), b.chip.data(), read ? read : bare_io_read,
                 write ? write : bare_io_write, table ? table : none);
    guest_ram_use(b.ram.data(), BARE_GUEST_RAM);
}

void detach_bare_guest()
{
    exit_execute();
    guest_ram_use(nullptr, 0);
}
