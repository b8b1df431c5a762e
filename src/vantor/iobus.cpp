// Routes the guest's word accesses outside RAM to the chip emulations.
#include "iobus.h"

#include "chip_registers.h"
#include "libdisk/disk.h"
#include "libjoystick/joystick.h"
#include "libkeyboard/keyboard.h"
#include "libsound/sound.h"

static const int SOUND_OUTPUT_RATE = 48000;

static bool is_sound(uint32_t a)
{
    return a == chip_address(DMACON) || a == chip_address(INTENA) ||
           (a >= chip_address(AUD0LCH) && a <= chip_address(AUD_END));
}

void io_write(uint32_t address, uint16_t value)
{
    if (is_sound(address))
        emulate_sound_write(address, value, SOUND_OUTPUT_RATE);
    else if ((address >= chip_address(DSKPTH) && address <= chip_address(DSKLEN)) || address == cia_word(CIAB_PRB))
        emulate_disk_write(address, value);
}

// Ports served by two emulations give the AND of both: each pulls its own
// low-active lines to 0.
uint16_t io_read(uint32_t address)
{
    uint16_t value = 0xFFFF;
    if (address == chip_address(JOY1DAT) || address == cia_word(CIAA_PRA))
        value = emulate_joystick_read(address);
    if (address == cia_word(CIAA_SDR) || address == cia_word(CIAA_ICR) || address == cia_word(CIAA_CRA))
        value &= emulate_keyboard_read(address);
    if (address == cia_word(CIAB_PRB) || address == cia_word(CIAA_PRA) || address == chip_address(DSKBYTR) ||
        address == chip_address(INTREQR))
        value &= emulate_disk_read(address);
    return value;
}
