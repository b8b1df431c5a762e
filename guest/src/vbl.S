| Vertical-blank interrupt and the frame counter word the frame loops compare.
    .set BASE, 0x051600
    .macro at addr
    .org (\addr) - BASE
    .endm

    .section .site_vbl,"ax"
    .globl vbl_handler
vbl_handler:
    addq.w  #1,frame_counter
    rte

    at 0x0516CC
    .globl frame_counter
frame_counter:
    .word 0
    .globl frame_seen
frame_seen:
    .word 0
