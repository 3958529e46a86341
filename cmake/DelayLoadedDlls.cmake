# Windows DLLs outside the KnownDLLs list are never imported statically: Windows would look for
# them in the program's folder before any code of ours runs. For each such DLL the build makes a
# delay-load import library and a target of the DLL's own name, so every
# `target_link_libraries(x version)` in the tree links it; the imports are then resolved on
# first call through foundation/system_library_win.cpp, from the system folder only.
# tests/assistant/system_dlls_check.py and tests/programs/pe_image_test.py check the result.
if(NOT WIN32)
  return()
endif()

set(LAUNCHER_DELAY_LOADED_DLLS
  version wininet bcrypt crypt32 comctl32 msimg32 secur32 userenv powrprof uxtheme dwmapi winmm
  iphlpapi wintrust urlmon propsys dbghelp wtsapi32 netapi32 mpr winhttp
  CACHE INTERNAL "DLLs linked through delay-load import libraries")

find_program(LAUNCHER_DLLTOOL NAMES ${LAUNCHER_TRIPLET}-dlltool REQUIRED)
find_program(LAUNCHER_NM NAMES ${LAUNCHER_TRIPLET}-nm REQUIRED)
set(_delay_dir ${CMAKE_BINARY_DIR}/delay_imports)
file(MAKE_DIRECTORY ${_delay_dir})
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
  set(_imp_prefix "__imp__")
  set(_dlltool_machine -m i386 -k)
else()
  set(_imp_prefix "__imp_")
  set(_dlltool_machine -m i386:x86-64)
endif()

foreach(_dll IN LISTS LAUNCHER_DELAY_LOADED_DLLS)
  set(_import_lib /usr/${LAUNCHER_TRIPLET}/lib/lib${_dll}.a)
  if(NOT EXISTS ${_import_lib})
    continue()
  endif()
  set(_delay_lib ${_delay_dir}/lib${_dll}_delay.a)
  if(NOT EXISTS ${_delay_lib} OR ${_import_lib} IS_NEWER_THAN ${_delay_lib})
    execute_process(COMMAND ${LAUNCHER_NM} --defined-only -g ${_import_lib}
                    OUTPUT_VARIABLE _symbols RESULT_VARIABLE _rc ERROR_QUIET)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "cannot list ${_import_lib}")
    endif()
    string(REGEX MATCHALL "${_imp_prefix}[A-Za-z0-9_@?$]+" _imports "${_symbols}")
    list(REMOVE_DUPLICATES _imports)
    set(_def "LIBRARY ${_dll}.dll\nEXPORTS\n")
    foreach(_imp IN LISTS _imports)
      string(LENGTH "${_imp_prefix}" _skip)
      string(SUBSTRING "${_imp}" ${_skip} -1 _name)
      string(APPEND _def "  ${_name}\n")
    endforeach()
    file(WRITE ${_delay_dir}/${_dll}.def "${_def}")
    execute_process(COMMAND ${LAUNCHER_DLLTOOL} ${_dlltool_machine} --input-def ${_delay_dir}/${_dll}.def
                            --dllname ${_dll}.dll --output-delaylib ${_delay_lib}
                    RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "dlltool failed for ${_dll}")
    endif()
  endif()
  add_library(${_dll} STATIC IMPORTED GLOBAL)
  set_target_properties(${_dll} PROPERTIES IMPORTED_LOCATION ${_delay_lib})
endforeach()
