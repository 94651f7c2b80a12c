# The performance graph on screen: a copy of the sample disc whose package registry asset turns
# Perf\PerfDisplayOn on (the sample level's, it loads after the renderer's start-up has turned it off) runs with its
# frames captured, and the last captured frame shows the colours of the events every frame runs.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/gen)
file(COPY ${DISC}/ DESTINATION ${WORK}/disc)
file(COPY ${GEN}/ DESTINATION ${WORK}/gen)
file(READ ${SOURCE_DIR}/Database/SampleAsset.reg registry)
file(WRITE ${WORK}/SampleAsset.reg "${registry}\n[Perf]\nPerfDisplayOn = bool true\n")
foreach(step "registry;${WORK}/SampleAsset.reg;${WORK}/gen/SampleAsset.registry"
             "database;-I;${WORK}/gen;${SOURCE_DIR}/Database/SampleLevel.manifest;${WORK}/disc/Database/SampleLevel.wii.database")
  execute_process(COMMAND ${MKDATA} ${step} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "MkData ${step} failed (${rc}):\n${out}\n${err}")
  endif()
endforeach()

set(capture ${WORK}/frames)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env VQ_FRAMES=10 VQ_DISC=${WORK}/disc VQ_NAND=${WORK}/nand VQ_CAPTURE=${capture}
          ${PROGRAM}
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  RESULT_VARIABLE rc
  TIMEOUT 500)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} exited with ${rc}\n${out}\n${err}")
endif()
file(GLOB frames ${capture}/frame_*.png)
list(SORT frames)
list(LENGTH frames count)
if(count EQUAL 0)
  message(FATAL_ERROR "no frame was captured:\n${out}\n${err}")
endif()
list(GET frames -1 last)
# Engine::Tick, Renderer::SetupFrame, Renderer::StartFrame, ResourceSystem::PostTick,
# ResourceSystem::RenderSafeUpdate and ResourceSystem::PostResolve run in every frame.
set(colours A0522D FFFF00 0000FF FFA500 FF0000 008080)
execute_process(COMMAND ${CHECKER} ${last} ${colours} OUTPUT_VARIABLE counts RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "PerfColours failed (${rc}): ${err}")
endif()
foreach(colour ${colours})
  if(NOT counts MATCHES "${colour} [1-9][0-9]*\n")
    message(FATAL_ERROR "the captured frame ${last} shows no bar of colour ${colour}:\n${counts}")
  endif()
endforeach()
