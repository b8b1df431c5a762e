| The drawing sites of the hall's inside: corners, the level of the next face, floors
| and ceilings, side faces, walls.
    .include "sites.inc"
    .set BASE, 0x05AA00
    .section .site_interior,"ax"

    site 0x05AA10, site_coord_interior     | A0 vertex (corner words at GUEST_INTERIOR_CORNER_* + A0), A2/A3 viewer east/north
    site 0x05AF8A, site_interior_level6    | next side face from the floor to the ceiling
    site 0x05AFF4, site_interior_level5    | next side face from level 2 to level 3
    site 0x05B0BE, site_interior_side      | A0 a face record, A2 corners 1 and 4, A3 corners 2 and 3
    site 0x05B0E0, site_interior_level4    | next flat face at level 4 (the ceiling)
    site 0x05B154, site_interior_level3
    site 0x05B1BE, site_interior_level2
    site 0x05B218, site_interior_level1    | the floor
    site 0x05B2DE, site_interior_flat      | A0 a face record, A2-A5 its corners
    site 0x05B332, site_interior_wall      | D3 the colour (bit 12: up to level 3), A1 and A2 the corners
