# A first run gone wrong, as a new user meets it: a disc root without the sample disc, and a frame
# count that is not one. Each must stop with a message that says what is wrong and where.
if(CASE STREQUAL "WrongDisc")
  set(root ${WORK}/no-disc-here)
  file(MAKE_DIRECTORY ${root})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env VQ_DISC=${root} VQ_FRAMES=1 VQ_NAND=${WORK}/nand ${PROGRAM}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 500)
  if(rc EQUAL 0)
    message(FATAL_ERROR "a start without the disc exited with 0\n${out}\n${err}")
  endif()
  foreach(expected "The disc root '${root}'" "holds no Memory.registry" "Unable to load Memory.registry"
                   "MemoryRegistry.cpp" "Line: ")
    string(FIND "${err}" "${expected}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "missing '${expected}' in the error output:\n${err}")
    endif()
  endforeach()
elseif(CASE STREQUAL "BadFrames")
  foreach(frames abc -1 2.5 " 3")
    execute_process(COMMAND ${CMAKE_COMMAND} -E env "VQ_FRAMES=${frames}" VQ_DISC=${DISC} VQ_NAND=${WORK}/nand
                            ${PROGRAM}
                    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 500)
    if(NOT rc EQUAL 2)
      message(FATAL_ERROR "VQ_FRAMES='${frames}' exited with ${rc}, not 2\n${out}\n${err}")
    endif()
    string(FIND "${err}" "VQ_FRAMES must be a whole number" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "VQ_FRAMES='${frames}' gave no message:\n${err}")
    endif()
  endforeach()
else()
  message(FATAL_ERROR "unknown case '${CASE}'")
endif()
