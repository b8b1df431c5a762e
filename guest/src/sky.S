| The sky's drawing sites: the second explosion routine, the comet, the star fields
| (flying above and below the zenith, on the ground, in space) with the star colours,
| interstellar flight and the gun sights; and the sky routine with its pitch test, which
| the host's start-up patch turns into NOPs so that both halves are drawn.
| A site that is a lone RTS is entered through site_call (runtime.S) with the registers
| the host reads there; world.c says what each one holds.
#include "guest_map.h"
    .include "sites.inc"
    .set BASE, 0x04C500
    .section .site_sky,"ax"

    site 0x04C514, site_coord_explosion2   | D3-D5 the particle's offset from the viewer
    site 0x04C6F0, site_draw_explosion2    | D1 its size (exponent word, mantissa word)

    site 0x04F462, site_coord_comet        | A0 vertex, D3-D5 position in the sky frame
    site 0x04F496, site_matrix_comet       | A4 the frame's matrix
    site 0x04F4B8, site_poly_comet1        | A0 a face record
    site 0x04F4C0, site_poly_comet2        | A0 a face record
    site 0x04F4E6, site_draw_comet         | A0 the head's vertex

| Upper sky: the stars seen above the zenith (world.c decides).
    at 0x04FC42
sky_upper:
    jmp     draw_sky_upper

    site 0x04FCAC, site_stars_flying2      | A4 the tilt of the star band, 1/65536

| void sky_draw(void)
    .globl sky_draw
    at 0x04FD90
sky_draw:
    move.w  (GUEST_VIEW_PITCH).w,%d0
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

    site 0x04FE24, site_stars_flying       | A4 the tilt of the star band
    site 0x04FF4C, site_stars_ground
    site 0x050006, site_stars_space

| The sixteen star colours, a game colour code every four bytes: direct colours, render
| palette entries and predefined ones.
    at GUEST_STAR_COLOURS
    .globl sky_star_colours
sky_star_colours:
    .word 0x07FF, 0, 0x077F, 0, 0x07BF, 0, 0x06DF, 0
    .word 0x05BE, 0, 0x03AE, 0, 0x07F6, 0, 0x07EC, 0
    .word 0x8002, 0, 0x8003, 0, 0x800E, 0, 0x800F, 0
    .word 0x8082, 0, 0x8084, 0, 0x80A0, 0, 0x80A2, 0

| Interstellar flight: no ground, the sun ahead, the star records (world.c).
    .globl view_interstellar
    at 0x050BB8
view_interstellar:
    jsr     clear_view_space    | host stop STOP_AT_CLEAR_SCREEN3
    jmp     draw_scene_interstellar

    site 0x050BF4, site_sun_interstellar
    site 0x050FC2, site_stars_interstellar | A0 the star records (from A0 + 12, 18 bytes each), D5 their count - 1

    site 0x0511FE, site_sights
