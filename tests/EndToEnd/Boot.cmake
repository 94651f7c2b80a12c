# Boots a game program on the sample disc for a few frames: it must exit with 0, raise no assert
# and end its standard output with the summary line, with the engine package and its contents loaded
# and the game's script package.
file(REMOVE_RECURSE ${NAND}-capture)
file(MAKE_DIRECTORY ${NAND}-capture)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env VQ_FRAMES=5 VQ_DISC=${DISC} VQ_NAND=${NAND} VQ_ASSERT=abort
          VQ_CAPTURE=${NAND}-capture ${PROGRAM}
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  RESULT_VARIABLE rc
  TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} exited with ${rc}\n${out}\n${err}")
endif()
string(STRIP "${out}" out)
string(REGEX MATCH "[^\n]*$" last "${out}")
if(NOT last MATCHES "^summary: frames=5 packages=2 resources=([0-9]+) mean_ms=[0-9.]+ worst_ms=[0-9.]+$")
  message(FATAL_ERROR "unexpected last line: '${last}'\n${err}")
endif()
# The systems' eight resources, and the package's three assets, its scene's two model entities and
# the set that groups them (the Lua system and the script come on top).
if(CMAKE_MATCH_1 LESS 14)
  message(FATAL_ERROR "the engine package's assets or scene are missing: '${last}'\n${err}")
endif()
if(err MATCHES "Assert")
  message(FATAL_ERROR "the boot raised an assert:\n${err}")
endif()
# Each finished frame is copied to the external frame buffer, which the video interface shows (and
# captures) at the following retrace: the last frame's picture is never shown before the power-off.
file(GLOB captured ${NAND}-capture/frame_*.png)
list(LENGTH captured numCaptured)
if(numCaptured LESS 4)
  message(FATAL_ERROR "only ${numCaptured} frames reached the screen:\n${err}")
endif()
