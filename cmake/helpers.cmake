# GoogleTest from Debian's sources, built with the cross toolchain.
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
target_compile_options(gtest PRIVATE -w)

# A test that did not run, wholly or in part (skipped, or no case matched the filter),
# exits with this status, and ctest shows it as not run: the GoogleTest programs through
# their main (tests/unit/test_main.cpp), the Python tests through scripts/testmain.py.
set(WP_SKIP_RETURN_CODE 77)
add_library(wp_gtest_main STATIC ${PROJECT_SOURCE_DIR}/tests/unit/test_main.cpp)
target_link_libraries(wp_gtest_main PUBLIC gtest)

# A host library: a DLL named exactly NAME.dll that implements an interface of sdk/,
# exports from the .def file DEF of sdk/ when one is named.
function(wp_host_dll target name)
  cmake_parse_arguments(ARG "" "DEF" "SOURCES;LIBS" ${ARGN})
  add_library(${target} SHARED ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name})
  if(ARG_DEF)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/sdk/${ARG_DEF})
  endif()
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC wpsdk)
  # The stand-in's folder holds its test surface (NAME_testing.h): tests, benchmarks and
  # wphost reach it through host_testing, the module never does.
  target_include_directories(host_testing INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
endfunction()

# A GoogleTest program run under Wine by ctest. LABELS and RESOURCE_LOCK pass through;
# tests that change the desktop settings share the lock "desktop".
function(wp_add_gtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LOCKS;LABELS;FIXTURES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE gtest wp_gtest_main host_testing ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/unit)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
    SKIP_RETURN_CODE ${WP_SKIP_RETURN_CODE}
    ENVIRONMENT "WP_SOURCE_DIR=${PROJECT_SOURCE_DIR};WP_BINARY_DIR=${PROJECT_BINARY_DIR}")
  if(ARG_LOCKS)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${ARG_LOCKS}")
  endif()
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
  if(ARG_FIXTURES)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "${ARG_FIXTURES}")
  endif()
endfunction()

# A script run on the Linux side before the tests that name its fixture: it makes
# reference files (with ImageMagick, PIL, ...) under OUTDIR for the Windows programs.
# The script gets OUTDIR as its first argument.
function(wp_add_fixture_script name script outdir)
  add_test(NAME ${name} COMMAND bash ${script} ${outdir} ${ARGN})
  set_tests_properties(${name} PROPERTIES FIXTURES_SETUP ${name} TIMEOUT 300)
endfunction()

# A test run on the Linux side (shell or Python) that drives Windows programs through
# scripts/wine-run itself, e.g. the end-to-end checks.
function(wp_add_script_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "COMMAND;LOCKS;FIXTURES;DEPENDS" ${ARGN})
  add_test(NAME ${name} COMMAND ${ARG_COMMAND})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
    SKIP_RETURN_CODE ${WP_SKIP_RETURN_CODE}
    ENVIRONMENT "WP_SOURCE_DIR=${PROJECT_SOURCE_DIR};WP_BINARY_DIR=${PROJECT_BINARY_DIR};WP_WINEPREFIX=${WP_WINEPREFIX}")
  if(ARG_LOCKS)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${ARG_LOCKS}")
  endif()
  if(ARG_FIXTURES)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "${ARG_FIXTURES}")
  endif()
endfunction()

# A resource script that carries the bitmap drawn by the Python script SCRIPT at build time
# as the monitor picture (WP_MONITOR_BITMAP of the protocol's header); its path goes into
# OUT_VAR, for the sources of a program or an object library.
function(wp_monitor_picture_rc OUT_VAR SCRIPT NAME)
  set(bmp ${CMAKE_CURRENT_BINARY_DIR}/${NAME}.bmp)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${NAME}.rc)
  add_custom_command(OUTPUT ${bmp}
    COMMAND /usr/bin/python3 ${SCRIPT} ${bmp}
    DEPENDS ${SCRIPT})
  file(WRITE ${rc} "#include \"wallpaper_plugin.h\"\nWP_MONITOR_BITMAP BITMAP \"${bmp}\"\n")
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${bmp})
  set(${OUT_VAR} ${rc} PARENT_SCOPE)
endfunction()
