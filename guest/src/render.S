| The guest's polygon outliner, entered at 0x045806; the host's render patch sends it to
| the RTS before, so under the improved renderer the guest skips its own outlines.
    .include "sites.inc"
    .set BASE, 0x045800
    .section .site_render,"ax"

    at 0x045804
    rts
    .globl raster_entry
    at 0x045806
raster_entry:
    jmp     raster_face         | host stop STOP_AT_PATCH_RENDER
