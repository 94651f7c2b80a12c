# Runs the README's quick-start block as a newcomer would, with the build already made: each
# scripts/run.sh line runs the programs of the tree under test (VQ_BUILD=0), and the files it names
# under /tmp are written into WORK instead. Every run must end with its summary line and leave the
# frames and the sound it promises, and the steered run's frames must show the steering. The front
# end's packages arrive on the same frames in every run (VQ_LOAD_WAIT), so frames before the first
# press are the same picture whatever else the machine is doing.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(READ ${SOURCE}/README.md readme)
string(FIND "${readme}" "<!-- quick-start" start)
string(FIND "${readme}" "<!-- end quick-start -->" stop)
if(start EQUAL -1 OR stop EQUAL -1 OR stop LESS start)
  message(FATAL_ERROR "README.md has no quick-start block")
endif()
math(EXPR length "${stop} - ${start}")
string(SUBSTRING "${readme}" ${start} ${length} block)
string(FIND "${block}" "```sh\n" open)
string(FIND "${block}" "\n```" close REVERSE)
if(open EQUAL -1 OR close EQUAL -1)
  message(FATAL_ERROR "the quick-start block has no sh code")
endif()
math(EXPR open "${open} + 6")
math(EXPR length "${close} - ${open}")
string(SUBSTRING "${block}" ${open} ${length} commands)
string(REPLACE "/tmp/vq-" "${WORK}/vq-" commands "${commands}")
file(WRITE ${WORK}/quick-start.sh "set -e\n${commands}\n")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env VQ_BUILD=0 VQ_BUILD_DIR=${BUILD} VQ_FRAMES=70 VQ_NAND=${WORK}/nand
          VQ_ASSERT=skip VQ_LOAD_WAIT=1 bash ${WORK}/quick-start.sh
  WORKING_DIRECTORY ${SOURCE}
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  RESULT_VARIABLE rc
  TIMEOUT 880)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the quick start failed with ${rc}\n${out}\n${err}")
endif()
string(REGEX MATCHALL "summary: frames=70 " summaries "${out}")
string(REGEX MATCHALL "scripts/run.sh" runs "${commands}")
list(LENGTH summaries numSummaries)
list(LENGTH runs numRuns)
if(NOT numSummaries EQUAL numRuns)
  message(FATAL_ERROR "${numRuns} runs but ${numSummaries} summaries of 70 frames:\n${out}\n${err}")
endif()
foreach(folder vq-frames vq-steered)
  file(GLOB pngs ${WORK}/${folder}/frame_*.png)
  list(LENGTH pngs numPngs)
  if(numPngs LESS 70)
    message(FATAL_ERROR "${folder}: ${numPngs} frames captured, expected at least 70")
  endif()
endforeach()
# The input script steers the remote as the README says: up to its first line the steered frames
# are the plain run's, and after it (the overlay's next page from frame 20, the home-button menu
# from frame 40) they are not.
foreach(number 10 25 45)
  file(SHA256 ${WORK}/vq-frames/frame_0000${number}.png plain)
  file(SHA256 ${WORK}/vq-steered/frame_0000${number}.png steered)
  if(number EQUAL 10 AND NOT plain STREQUAL steered)
    message(FATAL_ERROR "frame ${number}, before the input script's first line, differs from the plain run's")
  elseif(NOT number EQUAL 10 AND plain STREQUAL steered)
    message(FATAL_ERROR "frame ${number} is the plain run's: the input script steered nothing")
  endif()
endforeach()
# 70 frames of stereo 16-bit sound at 48 kHz are over 200 KiB; a silent mix is all zero bytes.
file(SIZE ${WORK}/vq-sound.wav size)
if(size LESS 200000)
  message(FATAL_ERROR "vq-sound.wav holds ${size} bytes")
endif()
file(READ ${WORK}/vq-sound.wav samples OFFSET 44 LIMIT 200000 HEX)
if(samples MATCHES "^0*$")
  message(FATAL_ERROR "vq-sound.wav is silent")
endif()
