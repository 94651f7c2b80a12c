# A disc whose sample script misbehaves: the game still runs its frames to a normal exit and logs
# the script's fault. The sample disc is copied, its script changed (PREPEND or APPEND text) and its
# database made again with MkData from the build's generated asset files.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/gen)
file(COPY ${DISC}/ DESTINATION ${WORK}/disc)
file(COPY ${GEN}/ DESTINATION ${WORK}/gen)
file(READ ${SOURCE_DIR}/Database/SampleScript.lua script)
file(WRITE ${WORK}/SampleScript.lua "${PREPEND}\n${script}\n${APPEND}\n")
foreach(step "lua;${WORK}/SampleScript.lua;${WORK}/gen/SampleScript.luaasset"
             "database;-I;${WORK}/gen;${SOURCE_DIR}/Database/SampleLevel.manifest;${WORK}/disc/Database/SampleLevel.wii.database")
  execute_process(COMMAND ${MKDATA} ${step} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "MkData ${step} failed (${rc}):\n${out}\n${err}")
  endif()
endforeach()

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env VQ_FRAMES=30 VQ_DISC=${WORK}/disc VQ_NAND=${WORK}/nand ${PROGRAM}
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  RESULT_VARIABLE rc
  TIMEOUT 500)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} exited with ${rc}\n${out}\n${err}")
endif()
if(NOT out MATCHES "summary: frames=30 ")
  message(FATAL_ERROR "the game did not run its 30 frames:\n${out}\n${err}")
endif()
string(FIND "${out}${err}" "${EXPECT}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "missing '${EXPECT}' in the output:\n${out}\n${err}")
endif()
if(EXPECT_ONCE)
  string(REGEX MATCHALL "${EXPECT_ONCE}" found "${out}${err}")
  list(LENGTH found count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "'${EXPECT_ONCE}' appears ${count} times, not once:\n${out}\n${err}")
  endif()
endif()
