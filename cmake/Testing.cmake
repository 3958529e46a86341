# GoogleTest from Debian's sources, built by each toolchain, and the helper that declares tests.
# Windows test programs run under Wine through CMAKE_CROSSCOMPILING_EMULATOR (scripts/wine-run.sh).
enable_testing()

# Test scripts use Debian's python3, which has the modules the setup installs (pefile, cryptography).
if(EXISTS /usr/bin/python3)
  set(LAUNCHER_PYTHON /usr/bin/python3)
else()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(LAUNCHER_PYTHON ${Python3_EXECUTABLE})
endif()
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
if(TARGET gtest)
  target_compile_options(gtest PRIVATE -w)
  target_compile_options(gtest_main PRIVATE -w)
endif()

# The Windows test programs' own sources (and the test framework) are compiled without debug
# information and with light optimisation: that is most of the build's time on a small machine.
# The code under test comes from the project's libraries, built as they ship.
function(launcher_light_test_build target)
  if(WIN32 AND CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
    target_compile_options(${target} PRIVATE -O1 -g0)
  endif()
endfunction()
foreach(framework gtest gtest_main gmock gmock_main)
  if(TARGET ${framework})
    launcher_light_test_build(${framework})
  endif()
endforeach()

# Linked (as objects, so its start-up code is kept) into every Windows test program.
if(WIN32 AND NOT LAUNCHER_FUZZ)
  add_library(launcher_test_support OBJECT ${CMAKE_SOURCE_DIR}/tests/support/result_thread_early_win.cpp)
  target_link_libraries(launcher_test_support PRIVATE GTest::gtest)
  launcher_light_test_build(launcher_test_support)
endif()

# Tests that open windows share one X display and one pointer: they run one at a time, since a
# window of one test would otherwise cover the rectangle another test's screenshot reads, or take
# the pointer it moved.
function(launcher_share_display name labels)
  if("gui" IN_LIST labels)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK x_display)
  endif()
endfunction()

# Under Wine every test runs with Wine's heap checking on (scripts/wine-run.sh): a bad free or a
# freed block used again, which Wine forgives and Windows does not, fails the test.
function(launcher_check_heap name)
  if(WIN32)
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "LAUNCHER_HEAP_CHECK=1;LAUNCHER_TEST=${name}"
      FAIL_REGULAR_EXPRESSION "warn:heap:|err:heap:")
  endif()
endfunction()

# The 32-bit build's tests on the emulated route (scripts/in-32bit-route.sh), where each 32-bit
# program runs several times slower: those labelled route32 (what can differ between the 32-bit
# and the x86-64 build) and the image checks (static). The target route32_tests builds what they
# run and nothing else: the test programs themselves and the targets their commands name.
if(WIN32 AND NOT LAUNCHER_FUZZ)
  add_custom_target(route32_tests)
endif()
function(launcher_route32_needs labels)
  if(TARGET route32_tests AND ("route32" IN_LIST labels OR "static" IN_LIST labels))
    foreach(arg IN LISTS ARGN)
      string(REGEX MATCHALL "TARGET_FILE:[A-Za-z0-9_]+" files "${arg}")
      foreach(file IN LISTS files)
        string(REPLACE "TARGET_FILE:" "" target "${file}")
        add_dependencies(route32_tests ${target})
      endforeach()
    endforeach()
  endif()
endfunction()

# launcher_add_test(NAME SOURCES files... LIBS targets... [WINDOWS_ONLY] [GUI] [LABELS l...])
#   WINDOWS_ONLY: built and run only in the Windows presets.
#   GUI: opens windows, so it needs the X display the test script provides.
function(launcher_add_test name)
  cmake_parse_arguments(T "WINDOWS_ONLY;GUI" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if((T_WINDOWS_ONLY AND NOT WIN32) OR LAUNCHER_FUZZ)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  if(WIN32)
    target_link_libraries(${name} PRIVATE launcher_test_support)
  endif()
  launcher_light_test_build(${name})
  target_compile_definitions(${name} PRIVATE
    LAUNCHER_SOURCE_DIR="${CMAKE_SOURCE_DIR}" LAUNCHER_BINARY_DIR="${CMAKE_BINARY_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  set(labels ${T_LABELS})
  if(T_GUI)
    list(APPEND labels gui)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${labels}")
  launcher_share_display(${name} "${labels}")
  launcher_check_heap(${name})
  launcher_route32_needs("${labels}" "$<TARGET_FILE:${name}>")
endfunction()

# launcher_add_script_test(NAME COMMAND args...): a test driven by a script (python, shell).
function(launcher_add_script_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "COMMAND;LABELS" ${ARGN})
  add_test(NAME ${name} COMMAND ${T_COMMAND})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}")
  launcher_share_display(${name} "${T_LABELS}")
  launcher_check_heap(${name})
  launcher_route32_needs("${T_LABELS}" ${T_COMMAND})
endfunction()

# launcher_add_bench(NAME SOURCES files... LIBS targets...): a benchmark program (not a test).
# It prints its own figures and the ratio against a reference measured in the same run;
# scripts/bench.sh runs every one natively and under Wine.
function(launcher_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS})
  set_property(GLOBAL APPEND PROPERTY LAUNCHER_BENCHES ${name})
endfunction()

# launcher_add_fuzzer(NAME SOURCES files... LIBS targets... [SEEDS dir]): a libFuzzer target,
# built in the `fuzz` preset only. SEEDS is a folder of starting inputs.
function(launcher_add_fuzzer name)
  if(NOT LAUNCHER_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "SEEDS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  # Every seed input must pass; the long runs are done by scripts/fuzz.sh.
  if(F_SEEDS)
    add_test(NAME ${name}_seeds COMMAND ${name} -runs=0 ${F_SEEDS})
    set_tests_properties(${name}_seeds PROPERTIES TIMEOUT 300 LABELS fuzz)
  endif()
endfunction()
