# One set of warnings for every target of the project.
function(gauge_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                         -Wno-sign-conversion)
  if(GAUGE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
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
    get_property(gauge_modules GLOBAL PROPERTY GAUGE_MODULES)
    add_dependencies(${name} ${gauge_modules})
    target_compile_definitions(${name} PRIVATE GAUGE_MODULE_DIR="${GAUGE_MODULE_DIR}")
  endif()
  add_test(NAME ${name} COMMAND ${name})
endfunction()
