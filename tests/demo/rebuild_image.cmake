# Builds the demo guest image once more into WORK_DIR and compares it with IMAGE.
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
  message(FATAL_ERROR "the demo guest image differs when built again: ${built} vs ${again}")
endif()
message(STATUS "demo guest image reproducible: ${built}")
