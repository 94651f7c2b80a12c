# Two runs of the game on one fresh NAND. The first formats the player-content store once the front
# end shows, behind "NAND_01": the home folder then holds "TOC.dat", "banner.bin" and the fifteen
# data files at their sizes, and NAND's temporary folder keeps none of the files written through it.
# The second finds them all and shows no "NAND_01". The pop-up waits for the front end, whose
# packages load on threads: the frames leave room for a slow machine.
file(REMOVE_RECURSE ${NAND})
file(MAKE_DIRECTORY ${NAND})
include(${CMAKE_CURRENT_LIST_DIR}/RunGame.cmake)

run_game(600 first)
string(REGEX MATCHALL "TRC: NAND_01\n" shown "${first}")
list(LENGTH shown shownCount)
if(NOT shownCount EQUAL 1)
  message(FATAL_ERROR "the first run showed \"NAND_01\" ${shownCount} times, not once:\n${first}")
endif()
string(FIND "${first}" "\n## Loading UI_Greybox_v2\n" frontEndAt)
string(FIND "${first}" "TRC: NAND_01\n" popupAt)
if(frontEndAt EQUAL -1 OR popupAt LESS frontEndAt)
  message(FATAL_ERROR "\"NAND_01\" came before the front end:\n${first}")
endif()
file(GLOB tocs ${NAND}/title/*/*/data/TOC.dat)
list(LENGTH tocs tocCount)
if(NOT tocCount EQUAL 1)
  message(FATAL_ERROR "expected one TOC.dat in a home folder under ${NAND}, found: ${tocs}")
endif()
get_filename_component(home ${tocs} DIRECTORY)
# The save of slot 1 is there too: the first run creates it before the front end.
expect_store_home(${home} "Slot1.dat=131072")
file(GLOB left ${NAND}/tmp/*)
if(left)
  message(FATAL_ERROR "NAND's temporary folder still holds: ${left}")
endif()

run_game(100 second)
if(second MATCHES "NAND_01")
  message(FATAL_ERROR "the second run showed \"NAND_01\" on a formatted NAND:\n${second}")
endif()
