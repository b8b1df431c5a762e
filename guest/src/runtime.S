| The little runtime the compiled C needs on a plain 68000: 32-bit multiply and divide,
| memcpy, memset, a saturating 32/16 divide for the drawing code, and the call of a
| drawing site with a set of registers.
    .text

| 32 x 32 -> low 32 bits from three 16 x 16 products.
    .globl __mulsi3
__mulsi3:
    move.w  4(%sp),%d0
    mulu.w  10(%sp),%d0
    move.w  8(%sp),%d1
    mulu.w  6(%sp),%d1
    add.w   %d1,%d0
    swap    %d0
    clr.w   %d0
    move.w  6(%sp),%d1
    mulu.w  10(%sp),%d1
    add.l   %d1,%d0
    rts

| udivmod: d0 / d1 unsigned -> quotient d0, remainder d1; keeps d2-d7.
| A divisor of 0 gives quotient 0xFFFFFFFF and the dividend as remainder.
udivmod:
    movem.l %d2-%d3,-(%sp)
    tst.l   %d1
    beq.s   .Lslow
    cmp.l   #0xFFFF,%d1
    bhi.s   .Lslow
    move.l  %d0,%d2             | two divu steps for a 16-bit divisor
    clr.w   %d2
    swap    %d2
    divu.w  %d1,%d2             | d2 = rem_hi : quot_hi
    move.w  %d2,%d3
    swap    %d3
    move.w  %d0,%d2
    divu.w  %d1,%d2             | d2 = rem : quot_lo
    move.w  %d2,%d3
    move.l  %d3,%d0
    clr.w   %d2
    swap    %d2
    move.l  %d2,%d1
    movem.l (%sp)+,%d2-%d3
    rts
.Lslow:
    moveq   #0,%d2
    moveq   #31,%d3
1:  add.l   %d0,%d0
    addx.l  %d2,%d2
    cmp.l   %d1,%d2
    bcs.s   2f
    sub.l   %d1,%d2
    addq.l  #1,%d0
2:  dbra    %d3,1b
    move.l  %d2,%d1
    movem.l (%sp)+,%d2-%d3
    rts

    .globl __udivsi3
__udivsi3:
    move.l  4(%sp),%d0
    move.l  8(%sp),%d1
    bra.s   udivmod

    .globl __umodsi3
__umodsi3:
    move.l  4(%sp),%d0
    move.l  8(%sp),%d1
    bsr.s   udivmod
    move.l  %d1,%d0
    rts

| Signed forms: divide the magnitudes, then give the quotient the sign of
| dividend xor divisor and the remainder the sign of the dividend.
    .globl __divsi3
__divsi3:
    move.l  %d2,-(%sp)
    move.l  8(%sp),%d0
    move.l  12(%sp),%d1
    move.l  %d0,%d2
    eor.l   %d1,%d2
    tst.l   %d0
    bpl.s   1f
    neg.l   %d0
1:  tst.l   %d1
    bpl.s   2f
    neg.l   %d1
2:  bsr     udivmod
    tst.l   %d2
    bpl.s   3f
    neg.l   %d0
3:  move.l  (%sp)+,%d2
    rts

    .globl __modsi3
__modsi3:
    move.l  %d2,-(%sp)
    move.l  8(%sp),%d0
    move.l  12(%sp),%d1
    move.l  %d0,%d2
    bpl.s   1f
    neg.l   %d0
1:  tst.l   %d1
    bpl.s   2f
    neg.l   %d1
2:  bsr     udivmod
    move.l  %d1,%d0
    tst.l   %d2
    bpl.s   3f
    neg.l   %d0
3:  move.l  (%sp)+,%d2
    rts

| int32_t div_sat(int32_t n, int32_t d): n / d for a 16-bit d, the quotient held to
| -32767..32767 instead of overflowing; d 0 gives 0.
    .globl div_sat
div_sat:
    move.l  4(%sp),%d0
    move.l  8(%sp),%d1
    beq.s   .Lzero
    divs.w  %d1,%d0
    bvs.s   .Lover
    ext.l   %d0
    rts
.Lover:
    move.l  4(%sp),%d0
    eor.l   %d1,%d0
    bmi.s   1f
    move.l  #32767,%d0
    rts
1:  move.l  #-32767,%d0
    rts
.Lzero:
    moveq   #0,%d0
    rts

| void site_call(void (*site)(void), const struct site_regs *r): runs a drawing site with
| D0-D7 and A0-A5 loaded from r (struct site_regs, demo.h); the caller's registers stay.
    .globl site_call
site_call:
    movem.l %d2-%d7/%a2-%a6,-(%sp)
    move.l  48(%sp),%a6
    move.l  52(%sp),%a5
    movem.l (%a5),%d0-%d7/%a0-%a4
    move.l  52(%a5),%a5
    jsr     (%a6)
    movem.l (%sp)+,%d2-%d7/%a2-%a6
    rts

    .globl memcpy
memcpy:
    move.l  4(%sp),%a0
    move.l  8(%sp),%a1
    move.l  12(%sp),%d1
    move.l  %a0,%d0
    bra.s   2f
1:  move.b  (%a1)+,(%a0)+
2:  subq.l  #1,%d1
    bcc.s   1b
    rts

    .globl memset
memset:
    move.l  4(%sp),%a0
    move.l  8(%sp),%d0
    move.l  12(%sp),%d1
    bra.s   2f
1:  move.b  %d0,(%a0)+
2:  subq.l  #1,%d1
    bcc.s   1b
    move.l  4(%sp),%d0
    rts
