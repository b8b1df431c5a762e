# Builds the demo guest's 512 KB RAM image with the m68k cross tools:
#   cmake -DGCC=... -DLD=... -DOBJCOPY=... -DSOURCE_DIR=<guest/> -DOUT_DIR=<dir> -P build_image.cmake
# writes OUT_DIR/demo_image.bin (and the ELF file and link map beside it).
foreach(var GCC LD OBJCOPY SOURCE_DIR OUT_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "build_image.cmake: -D${var}=... is missing")
  endif()
endforeach()
include(${SOURCE_DIR}/sources.cmake)

file(MAKE_DIRECTORY ${OUT_DIR}/guest_obj)
set(objects)
foreach(src ${demo_guest_sources})
  get_filename_component(name ${src} NAME)
  set(obj ${OUT_DIR}/guest_obj/${name}.o)
  execute_process(COMMAND ${GCC} ${demo_guest_flags} -I${SOURCE_DIR}/src -I${SOURCE_DIR}/../include -c ${SOURCE_DIR}/${src} -o ${obj}
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "demo guest: ${src} does not build")
  endif()
  list(APPEND objects ${obj})
endforeach()
execute_process(COMMAND ${LD} -nostdlib -z noexecstack --no-warn-rwx-segments -T ${SOURCE_DIR}/demo.ld
    -Map=${OUT_DIR}/demo_guest.map -o ${OUT_DIR}/demo_guest.elf ${objects}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "demo guest: linking failed (a site that moved, or code that overruns its area?)")
endif()
execute_process(COMMAND ${OBJCOPY} -O binary --gap-fill 0 --pad-to 0x80000
    ${OUT_DIR}/demo_guest.elf ${OUT_DIR}/demo_image.bin
  RESULT_VARIABLE rc)
file(SIZE ${OUT_DIR}/demo_image.bin size)
if(NOT rc EQUAL 0 OR NOT size EQUAL 524288)
  message(FATAL_ERROR "demo guest: the image is not 524288 bytes (${size})")
endif()
