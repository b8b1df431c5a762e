| Tables at the fixed low addresses that the host's drawing sites read through the
| registers: road corners, interior corners, planet sizes and moving objects' positions.
#include "guest_map.h"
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
    var road_corner_east, GUEST_ROAD_CORNER_EAST, 0x100
    var road_corner_north, GUEST_ROAD_CORNER_NORTH, 0x100
    .org 0x000400 - BASE

    .set BASE, 0x001600
    .section .low,"aw",@nobits
| Interior corners: world east (low word) and north words at their table + vertex
| number, as STOP_AT_COORD_BUILDING_INTERIOR reads them.
    var interior_corner_east, GUEST_INTERIOR_CORNER_EAST, 0x400
    var interior_corner_north, GUEST_INTERIOR_CORNER_NORTH, 0x400
| Planet and comet sizes: exponent word and mantissa word at the table + vertex number.
    var planet_scale, GUEST_PLANET_SCALE, 0x104
| Moving objects: world east, height and north longs at their table + object id.
    var object_east, GUEST_OBJECT_EAST, 0x400
    var object_height, GUEST_OBJECT_HEIGHT, 0x400
    var object_north, GUEST_OBJECT_NORTH, 0x400
    .org 0x007000 - BASE

| The sky's star table (first word: offset of the first entry; entries of a position
| word 0..1799 and a word of colour bits 10-13 and height bits 0-8; a word of 1800 or
| more ends it).
    .set BASE, GUEST_STAR_TABLE
    .section .site_stars,"aw",@nobits
    var sky_star_table, GUEST_STAR_TABLE, 0x400
