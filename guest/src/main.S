| Entry point and the demo's main frame loop: movement by mode, the view variants with
| their clear and ground sites, the panel, and the frame wait, each where the host's stop
| table expects it.
    .include "sites.inc"
    .set BASE, 0x059484
    .section .site_main,"ax"

    .globl demo_entry
demo_entry:
    move.w  #0x2700,%sr
    lea     0x7FFFA,%sp
    jsr     demo_boot
    move.w  #0x2000,%sr         | interrupts on from here
    jsr     intro_run

main_loop:
    jsr     frame_begin         | input, keys, menus; d0 = movement mode
    tst.w   %d0
    beq.w   walk_site
    subq.w  #1,%d0
    beq.w   craft_low_site
    subq.w  #1,%d0
    beq.w   craft_high_site
    bra.w   space_site

| Walking.
    at 0x059622
walk_site:
    jsr     walk_frame          | host stop STOP_AT_PATCH_VR: walking
    tst.w   %d0                 | 1: inside the hall
    bne.w   view_indoor
    bra.w   view_walk

| Ground views: the sky is cleared, the sky's stars and planets drawn, then the ground.
    at 0x0596BC
view_walk:
    jsr     clear_view_ground   | host stop STOP_AT_CLEAR_SCREEN1
    jsr     draw_sky_ground
    bra.s   ground_walk
    at 0x0596CE
ground_walk:
    jsr     draw_ground         | host stop STOP_AT_DRAW_GROUND
    bra.w   scene_ground

    at 0x0596F4
view_low:
    jsr     clear_view_ground   | host stop STOP_AT_CLEAR_SCREEN1
    jsr     draw_sky_ground
    bra.s   ground_low
    at 0x059710
ground_low:
    jsr     draw_ground         | host stop STOP_AT_DRAW_GROUND
    bra.w   scene_ground

    at 0x059720
view_mid:
    jsr     clear_view_ground   | host stop STOP_AT_CLEAR_SCREEN1
    jsr     draw_sky_ground
    jsr     ground_far          | host stop STOP_AT_DRAW_GROUND at 0x055F2E
    bra.w   scene_ground

| Craft near the ground: bit 0 of d0 from craft_frame picks the low or the middle view.
    at 0x0597CA
craft_low_site:
    jsr     craft_frame         | host stop STOP_AT_PATCH_VR: in a craft
    btst    #0,%d0
    beq.w   view_low
    bra.w   view_mid

| Craft high above the ground.
    at 0x0597F2
craft_high_site:
    jsr     craft_frame         | host stop STOP_AT_PATCH_VR: in a craft, high
    bra.w   view_high

| Inside the hall: a clear without ground, then the interior.
    at 0x0598A8
view_indoor:
    jsr     clear_view_indoor   | host stop STOP_AT_CLEAR_SCREEN1
    bra.w   scene_indoor

| Flying: darker sky with both sky halves, the planets, flat ground far below.
    at 0x0598E6
view_high:
    jsr     clear_view_flying   | host stop STOP_AT_CLEAR_SCREEN2
    jsr     sky_draw
    jsr     draw_sky_flying
    jsr     ground_far          | host stop STOP_AT_DRAW_GROUND at 0x055F2E
    bra.w   scene_flying

| Craft in space; bit 1 of d0 from craft_frame: between the stars.
    at 0x059944
space_site:
    jsr     craft_frame         | host stop STOP_AT_PATCH_VR: in space
    btst    #1,%d0
    beq.w   view_space
    jsr     view_interstellar   | host stop STOP_AT_CLEAR_SCREEN3 at 0x050BB8
    bra.w   scene_common

    at 0x059982
view_space:
    jsr     clear_view_space    | host stop STOP_AT_CLEAR_SCREEN3
    bra.w   scene_space

scene_ground:
    jsr     draw_scene_ground
    bra.s   scene_common
scene_indoor:
    jsr     draw_scene_interior
    bra.s   scene_common
scene_flying:
    jsr     draw_scene_flying
    bra.s   scene_common
scene_space:
    jsr     draw_scene_space
scene_common:
    jsr     frame_end           | panel, frame count
    bra.w   frame_wait

| The frame wait: loops while the frame counter word equals the value seen last.
    at 0x059A48
frame_wait:
    move.w  frame_counter,%d0
    at 0x059A4E
    cmp.w   frame_seen,%d0      | host stop STOP_AT_WAIT_VBL
    at 0x059A54
    beq.s   frame_wait          | the host's start-up patch makes this a NOP
    move.w  %d0,frame_seen
    bra.w   main_loop
