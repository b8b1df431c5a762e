# The 68000 core. The host program defines the six m68k_read/write_memory functions;
# with link-time optimisation they inline into the core.
add_library(vantor_m68k STATIC
  ${CMAKE_CURRENT_LIST_DIR}/m68kcpu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/m68k_decode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/m68k_move.cpp
  ${CMAKE_CURRENT_LIST_DIR}/m68k_alu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/m68k_shift.cpp
  ${CMAKE_CURRENT_LIST_DIR}/m68k_flow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/m68k_fault.cpp)
# The core has hundreds of small handlers, each calling the memory functions; GCC's default
# unit-growth limit stops link-time inlining of those calls long before they are all done.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(vantor_m68k PRIVATE --param=inline-unit-growth=1000)
endif()
