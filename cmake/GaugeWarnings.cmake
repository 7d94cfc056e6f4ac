# One set of warnings for every target of the project.
function(gauge_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                         -Wno-sign-conversion)
  if(GAUGE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# A program that loads the real gauge modules: they are built first, and it
# finds them in GAUGE_MODULE_DIR.
function(gauge_uses_modules target)
  get_property(gauge_modules GLOBAL PROPERTY GAUGE_MODULES)
  add_dependencies(${target} ${gauge_modules})
  target_compile_definitions(${target} PRIVATE GAUGE_MODULE_DIR="${GAUGE_MODULE_DIR}")
endfunction()

# gauge_test(NAME SOURCES file... LIBRARIES lib... [MODULES])
#
# A GoogleTest program run by CTest; MODULES: it loads the real gauge
# modules, which are built first and found in GAUGE_MODULE_DIR.
function(gauge_test name)
  cmake_parse_arguments(ARG "MODULES" "" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest_main)
  gauge_warnings(${name})
  if(ARG_MODULES)
    gauge_uses_modules(${name})
  endif()
  add_test(NAME ${name} COMMAND ${name})
endfunction()

# gauge_benchmark(NAME SOURCES file... LIBRARIES lib... [MODULES] [FILTER regex])
#
# A Google Benchmark program, `build/<preset>/bin/NAME`. CTest runs it
# briefly (the benchmarks FILTER picks) so that it keeps building and
# running; it asserts no time. MODULES: as gauge_test.
function(gauge_benchmark name)
  cmake_parse_arguments(ARG "MODULES" "FILTER" "SOURCES;LIBRARIES" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} benchmark::benchmark)
  gauge_warnings(${name})
  if(ARG_MODULES)
    gauge_uses_modules(${name})
  endif()
  set(filter "")
  if(ARG_FILTER)
    set(filter --benchmark_filter=${ARG_FILTER})
  endif()
  add_test(NAME ${name} COMMAND ${name} --benchmark_min_time=0.01 ${filter})
endfunction()

# gauge_build_machine_headers(VARIABLE HEADER SUBDIR PACKAGE)
#
# A folder holding only SUBDIR of the build machine's /usr/include (found by
# HEADER inside it), for header-only libraries that a cross build uses too
# without seeing the machine's other headers; its path goes into VARIABLE.
function(gauge_build_machine_headers variable header subdir package)
  string(MAKE_C_IDENTIFIER ${subdir} id)
  find_path(GAUGE_${id}_INCLUDE_DIR ${header} PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
            NO_DEFAULT_PATH)
  if(NOT GAUGE_${id}_INCLUDE_DIR)
    message(FATAL_ERROR "The ${subdir} headers are missing: install ${package}")
  endif()
  set(dir ${CMAKE_BINARY_DIR}/${id}-headers)
  file(MAKE_DIRECTORY ${dir})
  file(CREATE_LINK ${GAUGE_${id}_INCLUDE_DIR}/${subdir} ${dir}/${subdir} SYMBOLIC)
  set(${variable} ${dir} PARENT_SCOPE)
endfunction()
