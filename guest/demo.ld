/* Places the demo guest in its 512 KB of RAM: movable code and data low, the fixed sites where the host expects them. */
OUTPUT_FORMAT("elf32-m68k")
OUTPUT_ARCH(m68k)
ENTRY(demo_entry)

SECTIONS
{
  /* reset values and the exception vectors */
  .vectors 0x000000 : { KEEP(*(.vectors)) }

  /* tables the drawing sites address by vertex number or object id */
  .lowvec 0x000100 (NOLOAD) : { KEEP(*(.lowvec)) }
  .low 0x001600 (NOLOAD) : { KEEP(*(.low)) }

  /* viewer and game state read by the host, at fixed addresses */
  .state 0x007900 (NOLOAD) : { KEEP(*(.state)) }

  /* movable program: C and assembler code, constants, variables */
  .text 0x008000 : { *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) }
  .bss (NOLOAD) : { demo_bss_start = .; *(.bss .bss.* COMMON) . = ALIGN(4); demo_bss_end = .; }
  demo_text_limit = 0x020000;
  ASSERT(demo_bss_end <= demo_text_limit, "demo guest: program and variables overrun 0x020000")

  /* chip memory: samples, disk track buffer, bitplanes, copper list */
  .chip 0x020000 (NOLOAD) : { KEEP(*(.chip)) }
  ASSERT(. <= 0x042C00, "demo guest: chip buffers overrun 0x042C00")

  /* sky orientation block */
  .sky 0x042C00 (NOLOAD) : { KEEP(*(.sky)) }

  /* fixed code sites, each area in its own section */
  .site_render 0x045800 : { KEEP(*(.site_render)) }
  .site_sky 0x04C500 : { KEEP(*(.site_sky)) }
  .site_vbl 0x051600 : { KEEP(*(.site_vbl)) }
  .site_objects 0x052700 : { KEEP(*(.site_objects)) }
  .site_disk 0x054C00 : { KEEP(*(.site_disk)) }
  .site_ground 0x055F00 : { KEEP(*(.site_ground)) }
  .site_move 0x058000 : { KEEP(*(.site_move)) }
  .site_main 0x059484 : { KEEP(*(.site_main)) }
  .site_interior 0x05AA00 : { KEEP(*(.site_interior)) }
  .site_stars 0x05D8C0 (NOLOAD) : { KEEP(*(.site_stars)) }

  /* supervisor stack below 0x07FFFA */
  .stack 0x07E000 (NOLOAD) : { KEEP(*(.stack)) }

  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.debug*) }
}
