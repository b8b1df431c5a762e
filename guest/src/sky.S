| The sky routine with its pitch test: which of the upper sky (0x04FC42) and the lower
| sky (0x04FDBA) the current view pitch needs. The host's start-up patch turns the test
| into NOPs, which leaves both drawn.
    .include "sites.inc"
    .set BASE, 0x04C500
    .section .site_sky,"ax"

    at 0x04FC42
sky_upper:
    jmp     draw_sky_upper

| void sky_draw(void)
    .globl sky_draw
    at 0x04FD90
sky_draw:
    move.w  (0x7AA0).w,%d0
    andi.w  #0x3FF,%d0
    cmpi.w  #0xC0,%d0
    bcs.s   1f
    cmpi.w  #0x3BC,%d0
    bcc.s   1f
    cmpi.w  #0x140,%d0
    bcs.s   2f
    cmpi.w  #0x244,%d0
    bcs.s   3f
    rts
1:  bra.w   sky_upper           | upper sky alone
    at 0x04FDB6
2:  bsr.w   sky_upper           | upper sky, then the lower
    at 0x04FDBA
3:  jmp     draw_sky_lower
