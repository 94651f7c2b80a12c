# Runs the game on the sample disc with a remote whose A button goes down once: the sample script
# prints the crate model's bounding radius, the crate's as a model entity, the loop count of the
# chime's emitter, the string of the argument list it packed and queued on its own entity, and one
# line for the button press. The frames and the script count from the level's arrival: A goes down
# two frames after it, and the run ends two frames later. Nothing looks at the pictures, so the
# graphics stand-in runs without its raster.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env VQ_FRAMES=4 VQ_COUNT_FROM=SampleLevel VQ_DISC=${DISC} VQ_NAND=${NAND} VQ_ASSERT=abort VQ_GX_RASTER=0
          VQ_REMOTES=1 VQ_INPUT=${INPUT} ${PROGRAM}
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
foreach(line "SampleScript: crate radius\t[0-9]+\\.[0-9][0-9][0-9]"
             "SampleScript: crate entity radius\t[0-9]+\\.[0-9][0-9][0-9]" "SampleScript: say\tpacked by the script"
             "SampleScript: button" "SampleScript: chime loop count\t-?[0-9]+")
  string(REGEX MATCHALL "\n${line}\n" found "${out}\n")
  list(LENGTH found count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected the line \"${line}\" once, found it ${count} times:\n${out}\n${err}")
  endif()
endforeach()
