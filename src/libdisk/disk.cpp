// The disk controller: head stepping, side and DMA registers, transfers done at once.
#include "disk.h"

#include "chip_registers.h"
#include "state_record.h"

enum : uint16_t {
    PRB_STEP = 1 << 8,  // /STEP, active low
    PRB_DIR = 1 << 9,   // /DIR: high moves the head out, towards track 0
    PRB_SIDE = 1 << 10, // /SIDE: high selects the lower head
    DSKLEN_DMA = 1 << 15,
    DSKLEN_WRITE = 1 << 14,
    DSKLEN_WORDS = 0x3FFF,
    PRA_TK0_RDY = 0xFFCF, // /TK0 and /RDY low
    PRA_RDY = 0xFFDF,     // /RDY low
};

static const int LAST_TRACK = 84;

static uint16_t ciabprb = 0xFFFF;
static int track;
static uint32_t dskptr;
static uint16_t dsklen;
static disk_transfer disk_read;
static disk_transfer disk_write;

void disk_init(disk_transfer _disk_read, disk_transfer _disk_write)
{
    disk_read = _disk_read;
    disk_write = _disk_write;
}

void exit_disk()
{
    disk_read = nullptr;
    disk_write = nullptr;
    ciabprb = 0xFFFF;
    track = 0;
    dskptr = 0;
    dsklen = 0;
}

void emulate_disk_write(uint32_t address, uint16_t value)
{
    switch (address) {
    case cia_word(CIAB_PRB):
        // The drive steps on the falling edge of /STEP only.
        if ((ciabprb & PRB_STEP) && !(value & PRB_STEP)) {
            if (value & PRB_DIR) {
                if (track > 0)
                    track--;
            } else if (track < LAST_TRACK) {
                track++;
            }
        }
        ciabprb = value;
        break;
    case chip_address(DSKPTH):
        dskptr = (dskptr & 0x0000FFFFu) | ((uint32_t)value << 16);
        break;
    case chip_address(DSKPTL):
        dskptr = (dskptr & 0xFFFF0000u) | value;
        break;
    case chip_address(DSKLEN):
        dsklen = value;
        break;
    default:
        break;
    }
}

uint16_t emulate_disk_read(uint32_t address)
{
    switch (address) {
    case cia_word(CIAB_PRB):
        return ciabprb;
    case cia_word(CIAA_PRA):
        // Always ready, never write-protected, no disk change.
        return track == 0 ? PRA_TK0_RDY : PRA_RDY;
    case chip_address(INTREQR):
        // The guest polls for the block-done request: do the whole transfer now.
        if (dsklen & DSKLEN_DMA) {
            uint16_t length = (uint16_t)((dsklen & DSKLEN_WORDS) * 2);
            int side = (ciabprb & PRB_SIDE) ? 1 : 0;
            disk_transfer transfer = (dsklen & DSKLEN_WRITE) ? disk_write : disk_read;
            if (transfer)
                transfer(track, side, dskptr, length);
        }
        return 0xFFFF;
    default:
        return 0xFFFF;
    }
}

enum { DISK_STATE_SIZE = 2 + 4 + 4 + 2 };

size_t disk_state_size() { return DISK_STATE_SIZE; }

void disk_state_save(uint8_t *out)
{
    state_writer w{out};
    w.u16(ciabprb);
    w.i32(track);
    w.u32(dskptr);
    w.u16(dsklen);
}

int disk_state_check(const uint8_t *in, size_t size)
{
    if (size != DISK_STATE_SIZE)
        return STATE_RECORD_LENGTH;
    state_reader r{in, in + size};
    r.u16();
    int32_t head = r.i32();
    return head >= 0 && head <= LAST_TRACK ? STATE_RECORD_OK : STATE_RECORD_VALUE;
}

void disk_state_load(const uint8_t *in)
{
    state_reader r{in, in + DISK_STATE_SIZE};
    ciabprb = (uint16_t)r.u16();
    track = r.i32();
    dskptr = r.u32();
    dsklen = (uint16_t)r.u16();
}
