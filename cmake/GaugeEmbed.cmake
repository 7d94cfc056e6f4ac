# gauge_embed_files(TARGET NAME function HEADER header FILES file... [NAMES name...])
#
# Builds files into TARGET, so that a program needs nothing beside itself:
# a generated source defines `std::span<const base::EmbeddedFile> function()`
# (base/embedded.h), declared in `header`, one entry a file, under the name given in
# NAMES (by default the file's own name), its bytes followed by a zero.
# The source is made again whenever a file changes.
set(GAUGE_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_files.cmake)

function(gauge_embed_files target)
  cmake_parse_arguments(ARG "" "NAME;HEADER" "FILES;NAMES" ${ARGN})
  if(NOT ARG_NAMES)
    foreach(file ${ARG_FILES})
      get_filename_component(base ${file} NAME)
      list(APPEND ARG_NAMES ${base})
    endforeach()
  endif()
  string(MAKE_C_IDENTIFIER ${ARG_NAME} stem)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${stem}_embedded.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} -DNAME=${ARG_NAME} -DHEADER=${ARG_HEADER} "-DFILES=${ARG_FILES}"
            "-DNAMES=${ARG_NAMES}" -P ${GAUGE_EMBED_SCRIPT}
    DEPENDS ${ARG_FILES} ${GAUGE_EMBED_SCRIPT}
    COMMENT "Embedding ${ARG_NAME}: ${ARG_NAMES}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
