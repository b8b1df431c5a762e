| Tables at the fixed low addresses that the host's drawing sites read through the
| registers: road corners, interior corners, planet sizes and moving objects' positions.
    .macro var name, addr, size
    .org (\addr) - BASE
    .globl \name
\name:
    .space \size
    .endm

| Road polygon corners: world east at 320 + vertex number, north at 576 + vertex number
| (longs), as STOP_AT_COORD_POLY_ROADS reads them.
    .set BASE, 0x000100
    .section .lowvec,"aw",@nobits
    var road_corner_east, 0x000140, 0x100
    var road_corner_north, 0x000240, 0x100
    .org 0x000400 - BASE

    .set BASE, 0x001600
    .section .low,"aw",@nobits
| Interior corners: world east (low word) at 0x1642 + vertex number, north at 0x1A42 +
| vertex number, as STOP_AT_COORD_BUILDING_INTERIOR reads them.
    var interior_corner_east, 0x001642, 0x400
    var interior_corner_north, 0x001A42, 0x400
| Planet and comet sizes: exponent word and mantissa word at 0x6040 + vertex number.
    var planet_scale, 0x006040, 0x104
| Moving objects: world east, height and north longs at object id + 0x63A8, + 0x67A8,
| + 0x6BA8.
    var object_east, 0x0063A8, 0x400
    var object_height, 0x0067A8, 0x400
    var object_north, 0x006BA8, 0x400
    .org 0x007000 - BASE

| The sky's star table (first word: offset of the first entry; entries of a position
| word 0..1799 and a word of colour bits 10-13 and height bits 0-8; a word of 1800 or
| more ends it).
    .set BASE, 0x05D8C0
    .section .site_stars,"aw",@nobits
    var sky_star_table, 0x05D8C0, 0x400
