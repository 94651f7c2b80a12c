# Boots GameDebug on the sample disc with VQ_REMOTES remotes and an optional VQ_INPUT script, and
# counts the remote's connection lines. The frames and the script count from the sample level's
# arrival. With BAD_SCRIPT set the start-up must stop with the script's
# "VQ_INPUT: FILE:LINE: ..." message instead.
set(env VQ_FRAMES=12 VQ_COUNT_FROM=SampleLevel VQ_DISC=${DISC} VQ_NAND=${NAND} VQ_ASSERT=abort VQ_REMOTES=${REMOTES})
if(INPUT)
  list(APPEND env VQ_INPUT=${INPUT})
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env ${env} ${PROGRAM}
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  RESULT_VARIABLE rc
  TIMEOUT 500)
if(BAD_SCRIPT)
  if(rc EQUAL 0 OR NOT err MATCHES "VQ_INPUT: ${INPUT}:${BAD_SCRIPT}: ")
    message(FATAL_ERROR "a bad script did not stop start-up (exit ${rc}):\n${out}\n${err}")
  endif()
  return()
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} exited with ${rc}\n${out}\n${err}")
endif()
if(err MATCHES "Assert")
  message(FATAL_ERROR "the boot raised an assert:\n${err}")
endif()
string(REGEX MATCHALL "Controller Connected - Channel: 0" connected "${out}")
string(REGEX MATCHALL "Controller Disconnected - Channel: 0" disconnected "${out}")
list(LENGTH connected numConnected)
list(LENGTH disconnected numDisconnected)
if(NOT numConnected EQUAL CONNECTED OR NOT numDisconnected EQUAL DISCONNECTED)
  message(FATAL_ERROR "expected ${CONNECTED} connections and ${DISCONNECTED} disconnections of channel 0, "
                      "got ${numConnected} and ${numDisconnected}:\n${out}")
endif()
if(ERR_MATCHES AND NOT err MATCHES "${ERR_MATCHES}")
  message(FATAL_ERROR "stderr lacks '${ERR_MATCHES}':\n${err}")
endif()
if(ERR_MATCHES_NOT AND err MATCHES "${ERR_MATCHES_NOT}")
  message(FATAL_ERROR "stderr has '${ERR_MATCHES_NOT}':\n${err}")
endif()
