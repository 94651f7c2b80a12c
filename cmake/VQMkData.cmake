# vq_mkdata_fixture(TARGET <target> COMMAND <command> SOURCE <source> OUTPUT <output>
#                   [ARGS <extra MkData arguments...>] [DEPENDS <files or targets...>]
#                   [BYPRODUCTS <further outputs...>])
#
# Makes one data file with the host data tool at build time: runs
#   build/bin/MkData <command> [ARGS...] <source> <output>
# whenever MkData, the source or a DEPENDS entry changes, and makes <target> depend on the result.
# SOURCE is relative to the calling CMakeLists.txt's folder (a text source in the tests or data
# tree); OUTPUT is relative to its build folder (the matching folder of the build tree). Chain
# fixtures by naming an earlier OUTPUT (as an absolute path in the build tree) in SOURCE or DEPENDS;
# a database manifest finds its asset files through "ARGS -I <folder>". The output lands at
# ${CMAKE_CURRENT_BINARY_DIR}/<output>. BYPRODUCTS names further files the command writes beside it
# (relative to the build folder, as OUTPUT), such as a font's texture and material.
# Commands and source forms: Tools/MkData/README.md.
function(vq_mkdata_fixture)
  cmake_parse_arguments(ARG "" "TARGET;COMMAND;SOURCE;OUTPUT" "ARGS;DEPENDS;BYPRODUCTS" ${ARGN})
  if(NOT ARG_TARGET OR NOT ARG_COMMAND OR NOT ARG_SOURCE OR NOT ARG_OUTPUT)
    message(FATAL_ERROR "vq_mkdata_fixture needs TARGET, COMMAND, SOURCE and OUTPUT")
  endif()
  get_filename_component(source ${ARG_SOURCE} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(output ${ARG_OUTPUT} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
  get_filename_component(output_dir ${output} DIRECTORY)
  set(byproducts)
  foreach(byproduct ${ARG_BYPRODUCTS})
    get_filename_component(byproduct ${byproduct} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
    list(APPEND byproducts ${byproduct})
  endforeach()
  add_custom_command(
    OUTPUT ${output} ${byproducts}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${output_dir}
    COMMAND MkData ${ARG_COMMAND} ${ARG_ARGS} ${source} ${output}
    DEPENDS MkData ${source} ${ARG_DEPENDS}
    COMMENT "MkData ${ARG_COMMAND} ${ARG_OUTPUT}"
    VERBATIM)
  string(MAKE_C_IDENTIFIER "${ARG_TARGET}_${ARG_OUTPUT}" fixture_target)
  add_custom_target(${fixture_target} DEPENDS ${output})
  add_dependencies(${ARG_TARGET} ${fixture_target})
endfunction()
