| The drawing sites of the far ground, the islands and the road polygons.
    .include "sites.inc"
    .set BASE, 0x055F00
    .section .site_ground,"ax"

| void ground_far(void): the ground of the middle and flying views.
    .globl ground_far
    at 0x055F2E
ground_far:
    jmp     draw_ground         | host stop STOP_AT_DRAW_GROUND

    site 0x0563B8, site_coord_island       | A0 vertex; A4 -> words high east, high north; A1, A3 the low words
    site 0x056410, site_line_island
    site 0x056416, site_poly_island        | A0 a face record
    site 0x056442, site_coord_road         | A0 vertex (corner at 0x140 + A0, 0x240 + A0), A1/A3 viewer east/north
    site 0x056496, site_line_road_centre
    site 0x05649C, site_poly_road          | A0 a face record
