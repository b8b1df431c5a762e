| Variables at the fixed low addresses the host reads: viewer, view angles, palettes, the
| wait word, and a status block of the demo's own (read by the tests).
    .set BASE, 0x7900
    .macro var name, addr, size
    .org (\addr) - BASE
    .globl \name
\name:
    .space \size
    .endm

    .section .state,"aw",@nobits
    var interior_ref_height, 0x79AC, 2
    var palette_predefined_ptr, 0x7A0E, 4
    var viewer_height, 0x7A30, 4
    var viewer_east, 0x7A92, 4
    var viewer_north, 0x7A9A, 4
    var view_roll, 0x7A9E, 2
    var view_pitch, 0x7AA0, 2
    var view_yaw, 0x7AA2, 2
    var sky_table_ptr, 0x7AA6, 4
    var sky_azimuth_term, 0x7AB2, 4
    var sky_inclination, 0x7ABA, 4
    var control_pitch, 0x7AC0, 2
    var control_heading, 0x7AC2, 2
    var background_value, 0x7AEA, 2
    var tag_poly_colour, 0x7B06, 2
    var interior_heights, 0x7B26, 6
    var hold_ticks, 0x7BA0, 2
    var street_colour_bits, 0x7BE2, 2
    var palette_view_ptr, 0x7C14, 4
    var palette_render_ptr, 0x7C18, 4
    | the demo's status block
    var status_last_key, 0x7C40, 2
    var status_joystick, 0x7C42, 2
    var status_speed, 0x7C44, 2
    var status_mode, 0x7C46, 2
    var status_frames, 0x7C48, 4
    var status_disk_result, 0x7C4C, 2
    var status_disk_slot, 0x7C4E, 2
    var status_scene, 0x7C50, 2
    var status_intro_done, 0x7C52, 2
    var status_level3, 0x7C54, 2
    var status_level4, 0x7C56, 2
    var status_menu, 0x7C58, 2
    var status_view, 0x7C5A, 2
    var status_scene3d, 0x7C5C, 2
    var status_attract, 0x7C5E, 2
    .org 0x7D00 - BASE

| Sky orientation block: the planet frame matrix and the game's own sky angles.
    .set BASE, 0x042C00
    .section .sky,"aw",@nobits
    var space_matrix, 0x042C00, 0x28
    var sky_matrix, 0x042C44, 0x28
    var sky_azimuth_word, 0x042C6C, 2
    var sky_inclination_word, 0x042C70, 2
    var sky_azimuth_base, 0x042CF0, 4
    .org 0x042D00 - BASE
