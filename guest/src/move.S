| Movement code at the places the host's locomotion patch knows: the pitch step, the
| height check and the position step.
#include "guest_map.h"
    .include "sites.inc"
    .set BASE, 0x058000
    .section .site_move,"ax"

| void pitch_step(int32_t step, int32_t joy): D1 is the step, D0 the joystick bits;
| up adds it to the control pitch, down subtracts it, the word kept to 10 bits.
    .globl pitch_step
    at 0x058058
pitch_step:
    move.l  4(%sp),%d1
    move.l  8(%sp),%d0
    at 0x058060
    btst    #JOY_UP,%d0
    beq.s   1f
    add.w   %d1,(GUEST_CONTROL_PITCH).w
1:  btst    #JOY_DOWN,%d0
    beq.s   2f
    sub.w   %d1,(GUEST_CONTROL_PITCH).w
2:  andi.w  #0x3FF,(GUEST_CONTROL_PITCH).w
    rts

| void ground_check(void): the viewer never goes below eye height over the ground.
    .set EYE_HEIGHT, 100
    .globl ground_check
    at 0x058918
ground_check:
    cmpi.l  #EYE_HEIGHT,(GUEST_VIEWER_HEIGHT).w
    bge.s   1f
    move.l  #EYE_HEIGHT,(GUEST_VIEWER_HEIGHT).w
1:  rts

| void move_step(int32_t east, int32_t north): one movement step, added to the position
| from D2 and D3 at 0x058EA8.
    .globl move_step
    at 0x058E9E
move_step:
    movem.l %d2-%d3,-(%sp)
    movem.l 12(%sp),%d2-%d3
    at 0x058EA8
    add.l   %d2,(GUEST_VIEWER_EAST).w
    add.l   %d3,(GUEST_VIEWER_NORTH).w
    movem.l (%sp)+,%d2-%d3
    rts
