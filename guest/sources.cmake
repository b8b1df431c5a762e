# The demo guest's sources and cross-compiler flags, shared by the build and by
# build_image.cmake. Their order does not matter: demo.ld places everything.
set(demo_guest_sources
  src/vectors.S src/state.S src/chip.S src/stack.S src/runtime.S src/irq.S
  src/main.S src/vbl.S src/disk.S src/move.S src/sky.S src/low.S src/objects.S src/ground.S
  src/interior.S src/render.S
  src/demo.c src/draw.c src/scene.c src/world.c src/audio.c)
set(demo_guest_headers ../include/chip_registers.h ../include/guest_map.h src/demo.h src/font.h src/save_format.h src/world.h src/colours.h src/sites.inc)
set(demo_guest_flags -mcpu=68000 -Os -ffreestanding -fno-builtin -nostdlib -fno-pic -fno-pie
  -fomit-frame-pointer -fno-tree-loop-distribute-patterns -fno-asynchronous-unwind-tables
  -fno-common --param=min-pagesize=0 -Wall -Wextra -Werror)
