| Interrupt handlers: level 3 (vertical blank) counts the frame and reads the keyboard,
| level 4 (audio) queues the next note. Both save what the C code may change.
#include "chip_registers.h"
    .include "sites.inc"
    .text

    .globl level3_handler
level3_handler:
    movem.l %d0-%d1/%a0-%a1,-(%sp)
    addq.w  #1,frame_counter
    jsr     vbl_tick
    move.w  #0x0070,CUSTOM+INTREQ | acknowledge vertical blank, copper, blitter
    movem.l (%sp)+,%d0-%d1/%a0-%a1
    rte

    .globl level4_handler
level4_handler:
    movem.l %d0-%d1/%a0-%a1,-(%sp)
    jsr     audio_tick
    move.w  #0x0780,CUSTOM+INTREQ | acknowledge the audio channels
    movem.l (%sp)+,%d0-%d1/%a0-%a1
    rte

| Every other exception: note the vector offset and spin here.
    .globl demo_trap
demo_trap:
    move.w  #0x2700,%sr
1:  bra.s   1b
