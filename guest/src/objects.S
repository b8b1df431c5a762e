| The drawing sites of the planets, objects, beacon, buildings, tags, the first
| explosion routine and the road lines. Lone-RTS sites are entered through site_call;
| the two planet routines and the beacon routine are entered the same way but carry the
| branches that the host's render patches move past (see the comments there).
    .include "sites.inc"
    .set BASE, 0x052700
    .section .site_objects,"ax"

| Planet routine A (the space view): A0 vertex, D3-D5 the position in the sky frame,
| A4 the frame's matrix, D0 the colour code, D7 negative when the disc is on the guest's
| own screen.
    .globl planet_a
    at 0x052756
planet_a:
    tst.l   %d7                 | host stop STOP_AT_COORD_PLANET
    bra.w   1f
    at 0x05277C
1:  tst.l   %d7                 | host stop STOP_AT_MATRIX_PLANET
    bra.w   2f
    at 0x0528C2
2:  tst.l   %d7
    at 0x0528C4
    bpl.s   3f                  | host stop STOP_AT_PATCH_RENDER: taken, no disc of our own
    bsr.w   planet_disc         | the guest draws the disc itself
    nop
    nop
    at 0x0528CE
3:  bra.w   4f
    at 0x052B36
4:  rts                         | host stop STOP_AT_DRAW_PLANET

| Planet routine B (the sky over the surface), the same registers.
    .globl planet_b
    at 0x052BF4
planet_b:
    tst.l   %d7                 | host stop STOP_AT_COORD_PLANET
    bra.w   1f
    at 0x052C1A
1:  tst.l   %d7                 | host stop STOP_AT_MATRIX_PLANET
    bra.w   2f
    at 0x052C40
2:  tst.l   %d7
    at 0x052C42
    bpl.s   3f                  | host stop STOP_AT_PATCH_RENDER: taken, no disc of our own
    bsr.w   planet_disc
    nop
    nop
    at 0x052C4C
3:  bra.w   4f
    at 0x052C70
4:  rts                         | host stop STOP_AT_DRAW_PLANET

    site 0x0531EA, site_info_moving        | A0 the object's id (its position at A0 + GUEST_OBJECT_*)

| The beacon: D3-D5 its offset from the viewer, D2 its colour code, D6 0 when it is on
| the guest's own screen.
    .globl beacon
    at 0x05324A
beacon:
    tst.l   %d6                 | host stop STOP_AT_COORD_BEACON
    bra.w   1f
    at 0x053274
1:  tst.l   %d6
    at 0x053276
    bne.s   9f                  | host stop STOP_AT_PATCH_RENDER: not taken, the point always comes
    bra.w   2f
    at 0x053284
2:  bra.w   beacon_point        | host stop STOP_AT_POINT_BEACON: the guest's own point
    at 0x053288
9:  rts

    site 0x05346E, site_coord_object       | A0 vertex, D3-D5 (words) local, A1-A3 the object's offset
    site 0x0534EA, site_tag_is_object_1
    site 0x0534EE, site_tag_is_object_0
    site 0x0534F0, site_line_object        | A0 two vertex numbers, D0 the colour code
    site 0x0534F6, site_poly_object        | A0 a face record
    site 0x05351A, site_coord_explosion1   | D3-D5 the particle's offset from the viewer
    site 0x05356C, site_draw_explosion1    | D1 its size
    site 0x053A00, site_coord_building     | A0 256 + vertex, D3-D5 the offset from the viewer
    site 0x053A54, site_line_building      | A0 two vertex numbers, D0 the colour code
    site 0x053A5C, site_poly_building      | A0 a face record
    site 0x053CB6, site_coord_tags         | A0 512 + vertex, D3-D5 (words) local, A1-A3 the base offset
    site 0x053CF0, site_poly_tags          | A0 the corner numbers (the colour is the word GUEST_TAG_POLY_COLOUR)
    site 0x053CFA, site_line_tags          | A0 two vertex numbers
    site 0x054634, site_coord_street       | A0 vertex, D3 east and D5 north of the viewer's
    site 0x054676, site_line_street1       | A1, A2 the ends' vertex numbers: the south edge
    site 0x05469C, site_line_street2       | the north edge
    site 0x0546B2, site_line_street3       | a centre dash

| The guest's own drawing behind the patched branches: C functions without arguments
| that keep the registers the next stop reads.
beacon_point:
    jmp     beacon_pixel
planet_disc:
    movem.l %d0-%d1/%a0-%a1,-(%sp)
    jsr     planet_disc_pixels
    movem.l (%sp)+,%d0-%d1/%a0-%a1
    rts
