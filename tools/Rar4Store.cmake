# launcher_rar4_store(OUTPUT file ROOT dir [PATHS p...] [DEPENDS f...]): builds a RAR 4 archive of
# stored entries at build time with tools/rar4store.py (runs on the build machine in every preset).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
function(launcher_rar4_store)
  cmake_parse_arguments(R "" "OUTPUT;ROOT" "PATHS;DEPENDS" ${ARGN})
  add_custom_command(OUTPUT ${R_OUTPUT}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/rar4store.py -o ${R_OUTPUT} -C ${R_ROOT} ${R_PATHS}
    DEPENDS ${CMAKE_SOURCE_DIR}/tools/rar4store.py ${R_DEPENDS}
    COMMENT "Packing ${R_OUTPUT}"
    VERBATIM)
endfunction()
