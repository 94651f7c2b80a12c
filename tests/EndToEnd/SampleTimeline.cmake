# Runs the game on the sample disc past the end of the sample clock's timeline (1.0 s at 59.94 frames
# a second): the sample script prints the clock's two events and its end, in that order, once each,
# and the poke of the sample's visual script with its printed line. Nothing looks at the pictures, so
# the graphics stand-in runs without its raster.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env VQ_FRAMES=150 VQ_DISC=${DISC} VQ_NAND=${NAND} VQ_ASSERT=abort VQ_GX_RASTER=0
          ${PROGRAM}
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  RESULT_VARIABLE rc
  TIMEOUT 500)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} exited with ${rc}\n${out}\n${err}")
endif()
string(REGEX MATCHALL "SampleScript: timeline[^\n]*" lines "${out}")
set(expected "SampleScript: timeline\tSampleClock\tSay\tHello"
             "SampleScript: timeline\tSampleClock\tSay\tGoodbye"
             "SampleScript: timeline ended\tSampleClock")
if(NOT "${lines}" STREQUAL "${expected}")
  message(FATAL_ERROR "expected the clock's lines \"${expected}\", found \"${lines}\":\n${out}\n${err}")
endif()
# The sample's visual script hears "Goodbye" and pokes the script entity with it: one line, after
# the clock's "Goodbye".
string(REGEX MATCHALL "SampleScript: (poked|timeline)[^\n]*" order "${out}")
set(expected_order "SampleScript: timeline\tSampleClock\tSay\tHello"
                   "SampleScript: timeline\tSampleClock\tSay\tGoodbye"
                   "SampleScript: poked\tGoodbye"
                   "SampleScript: timeline ended\tSampleClock")
if(NOT "${order}" STREQUAL "${expected_order}")
  message(FATAL_ERROR "expected \"${expected_order}\", found \"${order}\":\n${out}\n${err}")
endif()
# On the same "Goodbye" the visual script's global actions print the noun once (after the poke),
# play the designer event "sfx/blip" at the script entity and a burst of sparks on the fountain.
string(REGEX MATCHALL "SampleVScript: [^\n]*" printed "${out}")
if(NOT "${printed}" STREQUAL "SampleVScript: Goodbye")
  message(FATAL_ERROR "expected the line \"SampleVScript: Goodbye\" once, found \"${printed}\":\n${out}\n${err}")
endif()
if(NOT out MATCHES "SampleScript: poked\tGoodbye\nSampleVScript: Goodbye\n")
  message(FATAL_ERROR "the visual script's line does not follow its poke:\n${out}")
endif()
if(err MATCHES "Assert")
  message(FATAL_ERROR "the run raised an assert:\n${err}")
endif()
