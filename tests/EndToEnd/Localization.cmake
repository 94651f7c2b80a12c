# Runs the game on the sample disc for one frame: the game loads the UI database's "Localization_US"
# table and prints the translation of "$STR_SAMPLE_HELLO", whose 'é' arrives as UTF-8 and whose
# bracketed registry path is filled from the disc's "Engine.registry"; the table unloads at the end.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env VQ_FRAMES=1 VQ_DISC=${DISC} VQ_NAND=${NAND} VQ_ASSERT=abort ${PROGRAM}
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  RESULT_VARIABLE rc
  TIMEOUT 500)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} exited with ${rc}\n${out}\n${err}")
endif()
string(REGEX MATCHALL "VorpGame: \\$STR_SAMPLE_HELLO = [^\n]*" lines "${out}")
if(NOT "${lines}" STREQUAL "VorpGame: $STR_SAMPLE_HELLO = Héllo, Vorp!")
  message(FATAL_ERROR "expected the sample text's translation once, found \"${lines}\":\n${out}\n${err}")
endif()
if(NOT out MATCHES "LocalizeAsset::Unload - Localization_US.strings\n")
  message(FATAL_ERROR "the string table was not unloaded:\n${out}")
endif()
if(err MATCHES "Assert")
  message(FATAL_ERROR "the run raised an assert:\n${err}")
endif()
