/* Embeds the demo guest's built image, mission disks and splash into the host program. */
    .section .rodata
    .macro blob name, file, size
    .globl \name
    .type \name, @object
    .balign 16
\name:
    .incbin "\file"
    .if (. - \name) - (\size)
    .error "demo guest asset \file has the wrong size"
    .endif
    .size \name, \size
    .endm

    blob demo_image, "demo_image.bin", 524288
    blob demo_mission_disk_1, "demo_mission_disk_1.bin", 5*24704
    blob demo_mission_disk_2, "demo_mission_disk_2.bin", 9*24704
    blob demo_splash_pixels, "demo_splash_pixels.bin", 64000
    blob demo_splash_palette, "demo_splash_palette.bin", 48

    .section .note.GNU-stack,"",@progbits
