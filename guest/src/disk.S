| Disk routines with the two delay-loop counts the host checks.
    .set BASE, 0x054C00
    .macro at addr
    .org (\addr) - BASE
    .endm

    .section .site_disk,"ax"
    at 0x054FFA
side_delay:
    move.l  #0x00000D02,%d0
1:  subq.l  #1,%d0
    bne.s   1b
    rts

    at 0x055396
step_delay:
    move.l  #0x0000091B,%d0
1:  subq.l  #1,%d0
    bne.s   1b
    rts
