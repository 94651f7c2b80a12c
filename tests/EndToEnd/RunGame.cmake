# run_game(frames out_var [SETTING=VALUE...]): one run of PROGRAM on DISC and NAND for that many
# frames, asserts aborting, with the further settings given; stops the test when it fails or raises
# an assert, else hands back its standard output.
function(run_game frames out_var)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env VQ_FRAMES=${frames} VQ_DISC=${DISC} VQ_NAND=${NAND} VQ_ASSERT=abort ${ARGN} ${PROGRAM}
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
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

# expect_store_home(home extra...): the home folder holds exactly the player-content store ("TOC.dat",
# "banner.bin", "Data00.dat" to "Data14.dat") at their sizes, and the extra NAME=SIZE files given.
function(expect_store_home home)
  set(expected "TOC.dat=7296" "banner.bin=61600" ${ARGN})
  foreach(i RANGE 0 14)
    if(i LESS 10)
      set(i "0${i}")
    endif()
    list(APPEND expected "Data${i}.dat=1048576")
  endforeach()
  file(GLOB present RELATIVE ${home} ${home}/*)
  list(LENGTH present presentCount)
  list(LENGTH expected expectedCount)
  if(NOT presentCount EQUAL expectedCount)
    message(FATAL_ERROR "the home folder ${home} holds ${present}")
  endif()
  foreach(entry ${expected})
    string(REGEX REPLACE "=.*" "" name "${entry}")
    string(REGEX REPLACE ".*=" "" size "${entry}")
    if(NOT EXISTS ${home}/${name})
      message(FATAL_ERROR "${name} is missing from ${home}: ${present}")
    endif()
    file(SIZE ${home}/${name} actual)
    if(NOT actual EQUAL size)
      message(FATAL_ERROR "${name} has ${actual} bytes, not ${size}")
    endif()
  endforeach()
endfunction()
