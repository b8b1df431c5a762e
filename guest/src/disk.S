| The demo's disk routines: drive select, head stepping through CIA-B port B, side
| select, DMA track transfers with the interrupt-request poll, and the waits for a key
| or for the hold word that the menus use.
#include "chip_registers.h"
#include "guest_map.h"
    .include "sites.inc"
    .set BASE, 0x054C00
    .section .site_disk,"ax"

    | port B: /MTR 7, /SEL3..0 6..3, /SIDE 2, /DIR 1, /STEP 0 (all low active)
    .set PRB_SELECTED, 0x77     | motor on, drive 0, lower head, outwards, no step
    .set TRACK_LIMIT, 90        | more steps than a disk has cylinders

| void wait_hold_result(void): waits while the hold word (GUEST_HOLD) is not 0.
    .globl wait_hold_result
    at 0x054C26
wait_hold_result:
1:  tst.w   (GUEST_HOLD).w    | host stop STOP_AT_WAIT_INPUT
    bne.s   1b
    rts

| void wait_hold_pause(void): the same wait, for the pause.
    .globl wait_hold_pause
    at 0x054C2E
wait_hold_pause:
1:  tst.w   (GUEST_HOLD).w    | host stop STOP_AT_WAIT_INPUT
    bne.s   1b
    rts

| void disk_on(void): motor on and drive 0 selected, MFM settings, disk DMA allowed.
    .globl disk_on
disk_on:
    move.b  #0xFF,prb_shadow
    move.b  #0xFF,CIAB_PRB
    move.b  #0x7F,CIAB_PRB      | /MTR low before the select latches it
    move.b  #PRB_SELECTED,prb_shadow
    move.b  #PRB_SELECTED,CIAB_PRB
    move.w  #0x4000,CUSTOM+DSKLEN
    move.w  #0x7F00,CUSTOM+ADKCON
    move.w  #0x9500,CUSTOM+ADKCON | MFM, word sync, fast precompensation
    move.w  #0x4489,CUSTOM+DSKSYNC
    move.w  #0x8210,CUSTOM+DMACON | disk DMA on
    rts

| void disk_off(void): deselect, motor off.
    .globl disk_off
disk_off:
    move.w  #0x4000,CUSTOM+DSKLEN
    move.b  #0xFF,CIAB_PRB
    move.b  #0xF7,CIAB_PRB      | select with /MTR high: motor latched off
    move.b  #0xFF,CIAB_PRB
    move.b  #0xFF,prb_shadow
    rts

| void disk_side(int32_t lower): /SIDE high for the lower head, low for the upper one,
| then the settle delay.
    .globl disk_side
disk_side:
    move.b  prb_shadow,%d0
    bset    #2,%d0
    tst.l   4(%sp)
    bne.s   1f
    bclr    #2,%d0
1:  move.b  %d0,prb_shadow
    move.b  %d0,CIAB_PRB
    bra.w   side_delay

| disk_step: one /STEP pulse; d1 = 0 inwards, else outwards. Keeps d2-d7.
disk_step:
    move.b  prb_shadow,%d0
    bset    #1,%d0
    tst.l   %d1
    bne.s   1f
    bclr    #1,%d0
1:  move.b  %d0,prb_shadow
    move.b  %d0,CIAB_PRB        | direction first
    bclr    #0,%d0
    move.b  %d0,CIAB_PRB        | /STEP low: the head moves
    bset    #0,%d0
    move.b  %d0,CIAB_PRB
    bra.w   step_delay

| int32_t disk_seek(int32_t track): steps out until /TK0 reports cylinder 0, then in to
| track. Returns 1, or 0 when cylinder 0 was never reported.
    .globl disk_seek
disk_seek:
    move.l  %d2,-(%sp)
    move.w  #TRACK_LIMIT,%d2
1:  btst    #4,CIAA_PRA
    beq.s   2f
    moveq   #1,%d1
    bsr.s   disk_step
    dbra    %d2,1b
    moveq   #0,%d0
    bra.s   4f
2:  move.l  8(%sp),%d2
    bra.s   3f
5:  moveq   #0,%d1
    bsr.s   disk_step
3:  dbra    %d2,5b
    moveq   #1,%d0
4:  move.l  (%sp)+,%d2
    rts

| int32_t disk_transfer(uint32_t buffer, int32_t bytes, int32_t write): one track by DMA.
| DSKLEN is written twice as the hardware wants, the block-done request is polled once
| per read of INTREQR, and DMA is switched off again. Returns 1, or 0 on a timeout.
    .globl disk_transfer
disk_transfer:
    move.l  4(%sp),CUSTOM+DSKPTH
    move.w  #0x4000,CUSTOM+DSKLEN
    move.l  8(%sp),%d0
    lsr.l   #1,%d0
    andi.w  #0x3FFF,%d0
    ori.w   #0x8000,%d0
    tst.l   12(%sp)
    beq.s   1f
    ori.w   #0x4000,%d0
1:  move.w  %d0,CUSTOM+DSKLEN
    move.w  %d0,CUSTOM+DSKLEN
    move.w  #999,%d1
2:  move.w  CUSTOM+INTREQR,%d0
    btst    #1,%d0              | disk block done
    bne.s   3f
    dbra    %d1,2b
    move.w  #0x4000,CUSTOM+DSKLEN
    moveq   #0,%d0
    rts
3:  move.w  #0x4000,CUSTOM+DSKLEN
    move.w  #0x0002,CUSTOM+INTREQ
    moveq   #1,%d0
    rts

    .globl prb_shadow
prb_shadow:
    .byte 0xFF
    .even

| Settle delay after the side select.
    at 0x054FFA
side_delay:
    move.l  #0x00000D02,%d0     | checked and shortened by the host
1:  subq.l  #1,%d0
    bne.s   1b
    rts

| Delay after each head step.
    at 0x055396
step_delay:
    move.l  #0x0000091B,%d0     | checked and shortened by the host
1:  subq.l  #1,%d0
    bne.s   1b
    rts

| Set by the level-3 handler whenever a key press arrives.
    at GUEST_KEY_FLAG
    .globl key_flag
key_flag:
    .byte 0
    .even

| void wait_key_menu(void), void wait_key_slot(void): wait while the key flag is 0.
    .globl wait_key_menu
    at 0x055438
wait_key_menu:
1:  tst.b   key_flag            | host stop STOP_AT_WAIT_INPUT
    beq.s   1b
    rts

    .globl wait_key_slot
    at 0x055446
wait_key_slot:
1:  tst.b   key_flag            | host stop STOP_AT_WAIT_INPUT
    beq.s   1b
    rts
