// Routes the guest's word accesses outside RAM to the chip emulations.
#include "iobus.h"

#include "libdisk/disk.h"
#include "libjoystick/joystick.h"
#include "libkeyboard/keyboard.h"
#include "libsound/sound.h"

enum : uint32_t {
    JOY1DAT = 0xDFF00C,
    DSKBYTR = 0xDFF01A,
    INTREQR = 0xDFF01E,
    DSKPTH = 0xDFF020,
    DSKLEN = 0xDFF024,
    DMACON = 0xDFF096,
    INTENA = 0xDFF09A,
    AUD0LCH = 0xDFF0A0,
    AUD3_END = 0xDFF0DF,
    CIAB_PRB = 0xBFD100,
    CIAA_PRA = 0xBFE000,
    CIAA_SDR = 0xBFEC00,
    CIAA_ICR = 0xBFED00,
    CIAA_CRA = 0xBFEE00,
};

static const int SOUND_OUTPUT_RATE = 48000;

void io_write(uint32_t address, uint16_t value)
{
    if (address == DMACON || address == INTENA || (address >= AUD0LCH && address <= AUD3_END))
        emulate_sound_write(address, value, SOUND_OUTPUT_RATE);
    else if ((address >= DSKPTH && address <= DSKLEN) || address == CIAB_PRB)
        emulate_disk_write(address, value);
}

// Ports served by two emulations give the AND of both: each pulls its own
// low-active lines to 0.
uint16_t io_read(uint32_t address)
{
    uint16_t value = 0xFFFF;
    if (address == JOY1DAT || address == CIAA_PRA)
        value = emulate_joystick_read(address);
    if (address == CIAA_SDR || address == CIAA_ICR || address == CIAA_CRA)
        value &= emulate_keyboard_read(address);
    if (address == CIAB_PRB || address == CIAA_PRA || address == DSKBYTR || address == INTREQR)
        value &= emulate_disk_read(address);
    return value;
}
