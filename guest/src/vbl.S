| The intro's wait for the next vertical blank and the frame counter word both frame
| loops compare.
#include "guest_map.h"
    .include "sites.inc"
    .set BASE, 0x051600
    .section .site_vbl,"ax"

| void wait_vbl_intro(void): returns once the level-3 handler has counted a frame.
    .globl wait_vbl_intro
    at 0x05161A
wait_vbl_intro:
    move.w  frame_counter,%d0
    at 0x051620
1:  cmp.w   frame_counter,%d0   | host stop STOP_AT_WAIT_VBL
    beq.s   1b
    rts

    at GUEST_FRAME_COUNTER
    .globl frame_counter
frame_counter:
    .word 0
    .globl frame_seen
frame_seen:
    .word 0
