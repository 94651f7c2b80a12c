# Boots GameDebug on the sample disc with a VQ_INPUT script that opens the home-button menu and
# checks how the run ends: EXIT is the expected exit code and MESSAGE a line the end prints. With
# MIN_PNGS set the frames are captured and at least that many must be written (the menu's frames
# count for the capture but not for VQ_FRAMES, which SUMMARY_FRAMES checks). The frames and the
# script count from the sample level's arrival. Any assert fails the run.
set(capture ${WORK}/capture)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${capture})
set(env VQ_FRAMES=60 VQ_COUNT_FROM=SampleLevel VQ_DISC=${DISC} VQ_NAND=${WORK}/nand VQ_ASSERT=abort VQ_REMOTES=1 VQ_INPUT=${INPUT})
if(MIN_PNGS)
  list(APPEND env VQ_CAPTURE=${capture})
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env ${env} ${PROGRAM}
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  RESULT_VARIABLE rc
  TIMEOUT 500)
if(NOT rc EQUAL EXIT)
  message(FATAL_ERROR "${PROGRAM} exited with ${rc}, expected ${EXIT}\n${out}\n${err}")
endif()
if(err MATCHES "Assert")
  message(FATAL_ERROR "the run raised an assert:\n${err}")
endif()
if(NOT err MATCHES "${MESSAGE}")
  message(FATAL_ERROR "stderr lacks '${MESSAGE}':\n${err}")
endif()
if(SUMMARY_FRAMES AND NOT out MATCHES "summary: frames=${SUMMARY_FRAMES} [^\n]* asserts=0\n")
  message(FATAL_ERROR "expected ${SUMMARY_FRAMES} game frames:\n${out}")
endif()
if(MIN_PNGS)
  file(GLOB pngs ${capture}/*.png)
  list(LENGTH pngs numPngs)
  if(numPngs LESS MIN_PNGS)
    message(FATAL_ERROR "${numPngs} frames captured, expected at least ${MIN_PNGS}")
  endif()
endif()
