# A first start gone wrong stops GameDebug before the engine starts, with one message and nothing
# else, and exit code 2: a bad value of each setting (the line names the setting, the value and what
# is accepted, or the path and what is wrong with it), and a disc root without the sample disc.
# Last, a good value of VQ_QUIET: a run without its start line.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/no-disc-here)
file(WRITE ${WORK}/a-file "")

# Runs with `setting`=`value`; stderr must be the one line `expected`, or match MATCHES.
function(expect_refused setting value expected)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "MATCHES" "")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env VQ_DISC=${DISC} VQ_NAND=${WORK}/nand VQ_FRAMES=1
                          "${setting}=${value}" ${PROGRAM}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 120)
  if(NOT rc EQUAL 2)
    message(FATAL_ERROR "${setting}='${value}' exited with ${rc}, not 2\n${out}\n${err}")
  endif()
  # Standard output may only hold what the memory manager says as the program loads, before main.
  string(REGEX REPLACE "Memory: +Creating [^\n]*\n" "" rest "${out}")
  if(arg_MATCHES)
    string(REGEX MATCH "${arg_MATCHES}" good "${err}")
  else()
    string(COMPARE EQUAL "${err}" "${expected}\n" good)
  endif()
  if(NOT rest STREQUAL "" OR NOT good)
    message(FATAL_ERROR "${setting}='${value}': expected only the line\n${expected}\ngot stdout:\n${out}\nstderr:\n${err}")
  endif()
endfunction()

# The disc root is named as given and resolved.
expect_refused(VQ_DISC ${WORK}/no-disc-here "The disc root '${WORK}/no-disc-here' (...) holds no Memory.registry: ..."
               MATCHES "^The disc root '[^\n]*/no-disc-here' \\([^\n]*/no-disc-here\\) holds no Memory.registry: set VQ_DISC[^\n]*\n$")
expect_refused(VQ_DISC ${WORK}/no-disc "VQ_DISC: ${WORK}/no-disc: cannot find the folder (No such file or directory)")
expect_refused(VQ_DISC ${WORK}/a-file "VQ_DISC: ${WORK}/a-file: not a folder")
expect_refused(VQ_NAND ${WORK}/a-file "VQ_NAND: ${WORK}/a-file: not a folder")
foreach(frames abc -1 2.5 " 3" 99999999999999999999)
  expect_refused(VQ_FRAMES "${frames}"
                 "VQ_FRAMES: '${frames}' is not accepted (accepted: a whole number of frames, 0 or more (0: run until stopped))")
endforeach()
expect_refused(VQ_ASSERT maybe "VQ_ASSERT: 'maybe' is not accepted (accepted: skip, continue, break, abort)")
set(languages "japanese, english, german, french, spanish, italian, dutch, chinese, traditional-chinese, korean, or 0 to 9")
expect_refused(VQ_LANGUAGE klingon "VQ_LANGUAGE: 'klingon' is not accepted (accepted: ${languages})")
expect_refused(VQ_LANGUAGE 10 "VQ_LANGUAGE: '10' is not accepted (accepted: ${languages})")
expect_refused(VQ_DISC_ID RVQ "VQ_DISC_ID: 'RVQ' is not accepted (accepted: six letters (A to Z) or digits, such as RVQE01)")
expect_refused(VQ_CAPTURE ${WORK}/a-file/frames
               "VQ_CAPTURE: ${WORK}/a-file/frames: cannot make the folder ${WORK}/a-file/frames (Not a directory)")
expect_refused(VQ_AUDIO_WAV /nonexistent/x.wav
               "VQ_AUDIO_WAV: /nonexistent/x.wav: cannot write the file (No such file or directory)")
expect_refused(VQ_AUDIO_WAV ${WORK} "VQ_AUDIO_WAV: ${WORK}: not a regular file")
expect_refused(VQ_MEM1_MB lots "VQ_MEM1_MB: 'lots' is not accepted (accepted: a whole number of MiB from 1 to 4095)")
# A size the banks cannot take is refused as the banks are made, before main, with the same line.
expect_refused(VQ_MEM1_MB 4096 "VQ_MEM1_MB: '4096' is not accepted (accepted: a whole number of MiB from 1 to 4095)")
expect_refused(VQ_MEM2_MB 0 "VQ_MEM2_MB: '0' is not accepted (accepted: a whole number of MiB from 1 to 4095)")
expect_refused(VQ_REMOTES 5 "VQ_REMOTES: '5' is not accepted (accepted: 0 to 4)")
expect_refused(VQ_REMOTE_STUCK x "VQ_REMOTE_STUCK: 'x' is not accepted (accepted: 0 to 3)")
expect_refused(VQ_TOOLS localhost:9000
               "VQ_TOOLS: 'localhost:9000' is not accepted (accepted: a dotted IPv4 address and a port, such as 127.0.0.1:9000)")
expect_refused(VQ_TOOLS_REMOTE yes "VQ_TOOLS_REMOTE: 'yes' is not accepted (accepted: 0, 1)")
expect_refused(VQ_SEED 4294967296 "VQ_SEED: '4294967296' is not accepted (accepted: a whole number from 0 to 4294967295)")
expect_refused(VQ_INPUT /dev/zero "VQ_INPUT: /dev/zero: not a regular file")
expect_refused(VQ_INPUT ${WORK}/no-script "VQ_INPUT: ${WORK}/no-script: cannot open the file (No such file or directory)")
expect_refused(VQ_ASPECT bogus "VQ_ASPECT: 'bogus' is not accepted (accepted: wide, standard)")
expect_refused(VQ_TV_FORMAT secam "VQ_TV_FORMAT: 'secam' is not accepted (accepted: ntsc, pal, mpal, eurgb60)")
expect_refused(VQ_SCAN_MODE x "VQ_SCAN_MODE: 'x' is not accepted (accepted: interlace, progressive)")
expect_refused(VQ_VSYNC 2 "VQ_VSYNC: '2' is not accepted (accepted: 0, 1)")
expect_refused(VQ_WINDOW maybe "VQ_WINDOW: 'maybe' is not accepted (accepted: 0, 1)")
expect_refused(VQ_GX_THREADS 0 "VQ_GX_THREADS: '0' is not accepted (accepted: 1 to 64)")
expect_refused(VQ_GX_RASTER on "VQ_GX_RASTER: 'on' is not accepted (accepted: 0, 1)")
expect_refused(VQ_GX_RECORD ${WORK} "VQ_GX_RECORD: ${WORK}: not a regular file")
expect_refused(VQ_QUIET yes "VQ_QUIET: 'yes' is not accepted (accepted: 0, 1)")
expect_refused(VQ_LOAD_WAIT on "VQ_LOAD_WAIT: 'on' is not accepted (accepted: 0, 1)")
expect_refused(VQ_LEVEL A:B:C "VQ_LEVEL: 'A:B:C' is not accepted (accepted: LEVEL or LEVEL:CHECKPOINT)")

# VQ_QUIET=1 keeps the start line (and the progress lines) back; the summary still ends the run.
execute_process(COMMAND ${CMAKE_COMMAND} -E env VQ_DISC=${DISC} VQ_NAND=${WORK}/nand VQ_FRAMES=2 VQ_QUIET=1
                        VQ_CAPTURE=${WORK}/quiet-frames ${PROGRAM}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 300)
if(NOT rc EQUAL 0 OR out MATCHES "(^|\n)(start|progress): " OR NOT out MATCHES "\nsummary: frames=2 [^\n]* asserts=0\n$")
  message(FATAL_ERROR "VQ_QUIET=1: expected no start or progress line, and the summary last (exit ${rc}):\n${out}\n${err}")
endif()
