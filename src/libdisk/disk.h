// The disk controller and the drive's control and status lines.
#pragma once

#include <cstddef>
#include <cstdint>

// One whole-track transfer: the head's track, the raw /SIDE line (1 = high, the
// lower head), the guest address of the buffer and its size in bytes.
typedef void (*disk_transfer)(int track, int side, uint32_t data, uint16_t length);

// Registers the drive's read and write handlers; call before the guest runs.
void disk_init(disk_transfer _disk_read, disk_transfer _disk_write);
// Forgets the handlers and puts the drive back to its start state.
void exit_disk();

// Guest writes of DSKPTH, DSKPTL, DSKLEN and CIA-B port B.
void emulate_disk_write(uint32_t address, uint16_t value);
// Guest reads of CIA-B port B, CIA-A port A, DSKBYTR and INTREQR. A read of
// INTREQR while DSKLEN has its DMA bit set performs the whole transfer.
uint16_t emulate_disk_read(uint32_t address);

// The drive's lines and the DMA registers as a plain byte record (save states): its size, writing it, checking a
// record (0, or STATE_RECORD_LENGTH / STATE_RECORD_VALUE of state_record.h) and taking
// one that passed the check.
size_t disk_state_size();
void disk_state_save(uint8_t *out);
int disk_state_check(const uint8_t *in, size_t size);
void disk_state_load(const uint8_t *in);
