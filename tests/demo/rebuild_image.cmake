# Builds the demo guest image from its sources into WORK_DIR and compares it with IMAGE,
# the one kept in the tree.
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} -DGCC=${GCC} -DLD=${LD} -DOBJCOPY=${OBJCOPY}
    -DSOURCE_DIR=${SOURCE_DIR} -DOUT_DIR=${WORK_DIR} -P ${SOURCE_DIR}/build_image.cmake
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "rebuilding the demo guest failed")
endif()
file(SHA256 ${IMAGE} built)
file(SHA256 ${WORK_DIR}/demo_image.bin again)
if(NOT built STREQUAL again)
  message(FATAL_ERROR "guest/demo_image.bin is not what its sources build: ${built} vs ${again} "
    "(cmake --build build --target demo_image_update writes it again)")
endif()
message(STATUS "demo guest image reproducible: ${built}")
