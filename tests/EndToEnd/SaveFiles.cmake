# Two runs of the game on one fresh NAND: the first finds no save and creates slot 1's
# 131072-byte "Slot1.dat" after the space check; the second loads it and, saving nothing, leaves
# its bytes as they were.
file(REMOVE_RECURSE ${NAND})
file(MAKE_DIRECTORY ${NAND})
function(run_game out_var)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env VQ_FRAMES=2 VQ_DISC=${DISC} VQ_NAND=${NAND} VQ_ASSERT=abort ${PROGRAM}
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err
    RESULT_VARIABLE rc
    TIMEOUT 500)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} exited with ${rc}\n${out}\n${err}")
  endif()
  if(err MATCHES "Assert")
    message(FATAL_ERROR "the run raised an assert:\n${err}")
  endif()
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

run_game(first)
if(NOT first MATCHES "NAND_RESULT_NOEXISTS.*NAND CHECK.*Creating Save File\\.\\.\\. Slot1\\.dat.*Save Data File Created Successfully!")
  message(FATAL_ERROR "the first run did not create the save after the space check:\n${first}")
endif()
file(GLOB_RECURSE saves ${NAND}/*/Slot1.dat)
list(LENGTH saves count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one Slot1.dat under ${NAND}, found: ${saves}")
endif()
file(SIZE ${saves} size)
if(NOT size EQUAL 131072)
  message(FATAL_ERROR "Slot1.dat has ${size} bytes, not 131072")
endif()
file(SHA256 ${saves} before)

run_game(second)
if(NOT second MATCHES "Loading Save File\\.\\.\\. Slot1\\.dat.*NANDRead Result: NAND_RESULT_OK")
  message(FATAL_ERROR "the second run did not load the save:\n${second}")
endif()
if(second MATCHES "Creating Save File")
  message(FATAL_ERROR "the second run wrote the save again:\n${second}")
endif()
file(SHA256 ${saves} after)
if(NOT before STREQUAL after)
  message(FATAL_ERROR "the second run changed Slot1.dat")
endif()
