| Chip-memory buffers at fixed places: bitplanes, copper list, disk track buffers, audio samples.
    .set BASE, 0x020000
    .macro buf name, addr, size
    .org (\addr) - BASE
    .globl \name
\name:
    .space \size
    .endm

    .section .chip,"aw",@nobits
    buf bitplanes, 0x020000, 4 * 8000
    buf copper_list, 0x027D00, 0x200
    buf track_buffer, 0x028000, 512 + 12352
    buf track_buffer2, 0x02C000, 12352
    buf sample_tone, 0x030000, 1024
    buf sample_click, 0x030400, 512
    buf sample_silence, 0x030600, 4
    .org 0x030800 - BASE
