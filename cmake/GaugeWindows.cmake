# What a gauge module needs on Windows, beyond what every build gives it:
# the two exports of the module definition file and nothing else, the
# version resource, no C++ runtime or GCC DLL, and a PE header that any
# Windows of the simulator's era (95, 98, NT 4) accepts.
enable_language(RC)

set(GAUGE_VERSION_COMPANY "The cockpit gauges authors")
set(GAUGE_VERSION_PRODUCT "Cockpit gauges for Flight Simulator 98")
set(GAUGE_VERSION_COPYRIGHT "Copyright (c) the cockpit gauges authors. MIT licence.")
# The simulator lists modules by this description; the mode panel says what it is.
set(GAUGE_DESCRIPTION_guidepanel "Flight Simulator 98 Gauge: flight director mode panel")
set(GAUGE_DESCRIPTION_DEFAULT "Flight Simulator 98 Gauge")

# Windows 95 and NT 4 are version 4.0; a newer number would keep them from
# loading the module.
set(GAUGE_WINDOWS_VERSION_FLAGS
  -Wl,--major-os-version,4 -Wl,--minor-os-version,0
  -Wl,--major-subsystem-version,4 -Wl,--minor-subsystem-version,0)

function(gauge_windows_module name)
  set(GAUGE_VERSION_NAME ${name})
  if(DEFINED GAUGE_DESCRIPTION_${name})
    set(GAUGE_VERSION_DESCRIPTION "${GAUGE_DESCRIPTION_${name}}")
  else()
    set(GAUGE_VERSION_DESCRIPTION "${GAUGE_DESCRIPTION_DEFAULT}")
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${name}_version.rc)
  configure_file(${GAUGE_FRAME_DIR}/version.rc.in ${rc} @ONLY)
  target_sources(${name} PRIVATE ${rc} ${GAUGE_FRAME_DIR}/exports.def
                 ${GAUGE_FRAME_DIR}/compiler_support.cpp)
  # Nothing runs in the module but the gauge: no C runtime start-up, whose
  # entry point would set up the runtime at load, look for an unwinder
  # library, allocate, and print and abort on its error paths. The entry
  # point is the frame's library entry routine, which returns 1. Nothing of
  # the C or C++ library or of GCC's helper library is linked in
  # (frame/compiler_support.cpp says what stands in for them); the module
  # imports only what the gauge's code itself calls. No unwind tables (there
  # are no exceptions), unused code and data dropped, and no import of data,
  # whose addresses only start-up code would fix. The base relocations stay:
  # the host may load the module at any address. Records keep their 4-byte
  # alignment: padding them out to 32 bytes only makes the module larger.
  target_compile_options(${name} PRIVATE -ffunction-sections -fdata-sections
                         -fno-asynchronous-unwind-tables -fno-unwind-tables -malign-data=abi)
  target_link_options(${name} PRIVATE
    -nostdlib -Wl,-e,_DllMain@12 -Wl,--disable-auto-import -Wl,--disable-runtime-pseudo-reloc
    -Wl,--gc-sections -Wl,--no-insert-timestamp
    -Wl,--subsystem,windows ${GAUGE_WINDOWS_VERSION_FLAGS}
    $<$<NOT:$<CONFIG:Debug>>:-s>)
endfunction()

# gauge_windows_world(LIBRARY)
#
# The bench's world on Windows: the real main window and registry key, and
# the tap on the modules' DirectSound that reports each play.
function(gauge_windows_world library)
  target_sources(${library} PRIVATE ${PROJECT_SOURCE_DIR}/bench/world/world_win.cpp
                 ${PROJECT_SOURCE_DIR}/bench/world/sound_tap_win.cpp)
  target_link_libraries(${library} PUBLIC user32 advapi32 dsound dxguid)
endfunction()

# gauge_windows_program(PROGRAM)
#
# The bench as a Windows program: it runs on any Windows or under Wine with
# nothing beside it: no C++ runtime or GCC DLL.
function(gauge_windows_program program)
  # CLI11 is headers only; the build machine's copy serves the cross build.
  find_path(GAUGE_CLI11_INCLUDE_DIR CLI/CLI.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
            NO_DEFAULT_PATH)
  if(NOT GAUGE_CLI11_INCLUDE_DIR)
    message(FATAL_ERROR "The CLI11 headers are missing: install libcli11-dev")
  endif()
  set(headers ${CMAKE_BINARY_DIR}/build-machine-headers)
  file(MAKE_DIRECTORY ${headers})
  file(CREATE_LINK ${GAUGE_CLI11_INCLUDE_DIR}/CLI ${headers}/CLI SYMBOLIC)
  target_include_directories(${program} SYSTEM PRIVATE ${headers})
  target_link_options(${program} PRIVATE -static -Wl,--subsystem,console)
endfunction()

# gauge_windows_dist()
#
# `cmake --build build/mingw --target dist` makes build/mingw/dist/
# gauges-VERSION-win32.zip for panel builders: the .gau files, the panel
# entries to paste, short install notes and the licence, the text files with
# Windows line ends.
function(gauge_windows_dist)
  get_property(modules GLOBAL PROPERTY GAUGE_MODULES)
  set(name gauges-${PROJECT_VERSION})
  set(out ${CMAKE_BINARY_DIR}/dist)
  set(texts ${out}/texts)
  set(zip ${out}/${name}-win32.zip)
  configure_file(${PROJECT_SOURCE_DIR}/dist/INSTALL.txt ${texts}/INSTALL.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/dist/panel.cfg ${texts}/panel.cfg @ONLY NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${texts}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  set(files)
  foreach(module ${modules})
    list(APPEND files $<TARGET_FILE:${module}>)
  endforeach()
  list(APPEND files ${texts}/INSTALL.txt ${texts}/panel.cfg ${texts}/LICENSE.txt)
  add_custom_command(OUTPUT ${zip}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${out}/${name} ${zip}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy ${files} ${out}/${name}
    COMMAND ${CMAKE_COMMAND} -E chdir ${out} ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip ${name}
    DEPENDS ${modules} ${texts}/INSTALL.txt ${texts}/panel.cfg ${texts}/LICENSE.txt
    COMMENT "Packing ${name}-win32.zip for panel builders"
    VERBATIM)
  add_custom_target(dist DEPENDS ${zip})
endfunction()
