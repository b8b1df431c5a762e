| Entry point and the demo's main frame loop, placed where the host's stop table expects them.
    .set BASE, 0x059484
    .macro at addr
    .org (\addr) - BASE
    .endm

    .section .site_main,"ax"
    .globl demo_entry
demo_entry:
    move.w  #0x2700,%sr
    lea     0x7FFFA,%sp
    lea     vbl_handler,%a0
    move.l  %a0,0x6C.w
    move.w  #0x2000,%sr

main_loop:
    bra.w   frame_wait

    at 0x059A48
frame_wait:
    move.w  frame_counter,%d0
    at 0x059A4E
    cmp.w   frame_seen,%d0      | host stop STOP_AT_WAIT_VBL
    at 0x059A54
    beq.s   frame_wait          | removed by the host's start-up patch
    move.w  %d0,frame_seen
    bra.w   main_loop

    .globl demo_trap
demo_trap:
1:  bra.s   1b
