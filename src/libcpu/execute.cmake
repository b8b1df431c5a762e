# Guest execution on the host's memory map (the core calls back into it).
add_library(vantor_execute STATIC ${CMAKE_CURRENT_SOURCE_DIR}/execute.cpp)
target_link_libraries(vantor_execute PUBLIC vantor_print vantor_m68k)
