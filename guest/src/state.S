| Variables at the fixed low addresses the host reads: viewer, view angles, palettes, the
| wait word, and a status block of the demo's own (read by the tests).
#include "guest_map.h"
    .set BASE, 0x7900
    .macro var name, addr, size
    .org (\addr) - BASE
    .globl \name
\name:
    .space \size
    .endm

    .section .state,"aw",@nobits
    var interior_ref_height, GUEST_INTERIOR_REF_HEIGHT, 2
    var palette_predefined_ptr, GUEST_PALETTE_PREDEFINED_PTR, 4
    var viewer_height, GUEST_VIEWER_HEIGHT, 4
    var viewer_east, GUEST_VIEWER_EAST, 4
    var viewer_north, GUEST_VIEWER_NORTH, 4
    var view_roll, GUEST_VIEW_ROLL, 2
    var view_pitch, GUEST_VIEW_PITCH, 2
    var view_yaw, GUEST_VIEW_YAW, 2
    var sky_table_ptr, GUEST_SKY_TABLE_PTR, 4
    var sky_azimuth_term, GUEST_SKY_AZIMUTH_TERM, 4
    var sky_inclination, GUEST_SKY_INCLINATION, 4
    var control_pitch, GUEST_CONTROL_PITCH, 2
    var control_heading, GUEST_CONTROL_HEADING, 2
    var background_value, GUEST_BACKGROUND, 2
    var tag_poly_colour, GUEST_TAG_POLY_COLOUR, 2
    var interior_heights, GUEST_INTERIOR_HEIGHTS, 6
    var hold_ticks, GUEST_HOLD, 2
    var street_colour_bits, GUEST_STREET_COLOUR, 2
    var palette_view_ptr, GUEST_PALETTE_VIEW_PTR, 4
    var palette_render_ptr, GUEST_PALETTE_RENDER_PTR, 4
    | the demo's status block
    var status_last_key, GUEST_STATUS_LAST_KEY, 2
    var status_joystick, GUEST_STATUS_JOYSTICK, 2
    var status_speed, GUEST_STATUS_SPEED, 2
    var status_mode, GUEST_STATUS_MODE, 2
    var status_frames, GUEST_STATUS_FRAMES, 4
    var status_disk_result, GUEST_STATUS_DISK_RESULT, 2
    var status_disk_slot, GUEST_STATUS_DISK_SLOT, 2
    var status_scene, GUEST_STATUS_SCENE, 2
    var status_intro_done, GUEST_STATUS_INTRO_DONE, 2
    var status_level3, GUEST_STATUS_LEVEL3, 2
    var status_level4, GUEST_STATUS_LEVEL4, 2
    var status_menu, GUEST_STATUS_MENU, 2
    var status_view, GUEST_STATUS_VIEW, 2
    var status_scene3d, GUEST_STATUS_SCENE3D, 2
    var status_attract, GUEST_STATUS_ATTRACT, 2
    .org 0x7D00 - BASE

| Sky orientation block: the planet frame matrix and the game's own sky angles.
    .set BASE, 0x042C00
    .section .sky,"aw",@nobits
    var space_matrix, GUEST_SPACE_MATRIX, 0x28
    var sky_matrix, GUEST_PLANET_MATRIX, 0x28
    var sky_azimuth_word, GUEST_SKY_AZIMUTH_WORD, 2
    var sky_inclination_word, GUEST_SKY_INCLINATION_WORD, 2
    var sky_azimuth_base, GUEST_SKY_AZIMUTH_BASE, 4
    .org 0x042D00 - BASE
