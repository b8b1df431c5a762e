// Fuzz target: the disk controller and the save handlers behind it, with random
// register writes, tracks, lengths and DMA pointers (files land in this process's own directory).
#include "fuzz_common.h"
#include "chip_registers.h"
#include "libdisk/disk.h"
#include "vantor/app.h"
#include "vantor/saves.h"
#include "vantor/shortcuts.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace {

void no_osd(const char *, const char *) {}

// Pointer halves, length and drive control are drawn from one pool, so the controller meets them
// in any order, including a length before a complete pointer.
const uint32_t write_registers[] = {chip_address(DSKPTH), chip_address(DSKPTL), chip_address(DSKLEN),
                                    cia_word(CIAB_PRB)};
const uint32_t read_registers[] = {cia_word(CIAB_PRB), cia_word(CIAA_PRA), chip_address(DSKBYTR),
                                   chip_address(INTREQR)};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quiet_reports();
    fuzz::make_private_dir("fuzz-disk");
    saves_set_osd(no_osd);
    // The handlers transfer through this global, so it must point at the RAM that each input
    // fills.
    memory = fuzz::bus().ram.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    fuzz::in_private_dir here;
    fuzz::guest_bus &b = fuzz::bus();
    std::vector<uint8_t> ram = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 512));
    fuzz::fill_repeating(b.ram.data(), fuzz::RAM, ram.data(), ram.size());
    // One process runs many inputs, so the previous one's controller and save state is dropped
    // before the handlers are registered again.
    exit_disk();
    exit_saves();
    disk_init(disk_read, disk_write);
    mission_disk = 0;
    // Stops when the input runs out, since the provider would then return only minimum values and
    // the remaining steps would repeat one write.
    for (int n = 0; n < 64 && in.remaining_bytes() > 0; n++) {
        switch (in.ConsumeIntegralInRange<int>(0, 4)) {
        case 0:
            emulate_disk_write(in.PickValueInArray(write_registers), in.ConsumeIntegral<uint16_t>());
            break;
        case 1:
            (void)emulate_disk_read(in.PickValueInArray(read_registers));
            break;
        case 2: // the handlers called directly, with any track (a bounded number of files)
        case 3: {
            int track = in.ConsumeIntegralInRange<int>(-6, 40);
            int side = in.ConsumeIntegral<uint8_t>() & 1;
            // Half the addresses are arbitrary; the rest stay within 0 to 0x80000, whose upper end
            // is one past the last byte of RAM.
            uint32_t address = in.ConsumeBool() ? in.ConsumeIntegral<uint32_t>()
                                                : in.ConsumeIntegralInRange<uint32_t>(0, fuzz::RAM);
            // A random 16-bit value would rarely hit a save's exact lengths, so each of the two
            // gets a quarter of the draws.
            uint16_t length = in.ConsumeBool() ? in.ConsumeIntegral<uint16_t>()
                                               : (in.ConsumeBool() ? GAME_SAVE_TRACK : GAME_SAVE_HALF);
            // The step's parity picks the direction: even steps read, odd steps write.
            if (n & 1)
                disk_write(track, side, address, length);
            else
                disk_read(track, side, address, length);
            break;
        }
        case 4:
            mission_disk = in.ConsumeIntegralInRange<int>(0, 2);
            break;
        }
    }
    mission_disk = 0;
    return 0;
}
