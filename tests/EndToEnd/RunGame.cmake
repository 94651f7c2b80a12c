# run_game(frames out_var): one run of PROGRAM on DISC and NAND for that many frames, asserts
# aborting; stops the test when it fails or raises an assert, else hands back its standard output.
function(run_game frames out_var)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env VQ_FRAMES=${frames} VQ_DISC=${DISC} VQ_NAND=${NAND} VQ_ASSERT=abort ${PROGRAM}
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
