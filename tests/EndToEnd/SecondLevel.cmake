# Two runs of the game on one fresh NAND, with captured frames. The first goes through the front end
# and the sample level to the second level, whose box falls into "CP_Level2": the restart point is
# saved, the canvas painted and written to the player-content store behind "NAND_01" (the store
# itself was formatted behind it once the front end showed), then marked customized and saved. The
# second loads the save and goes from the front end straight to the second level at "CP_Level2",
# paints nothing, and shows the canvas as the first left it. Frames count from the second level's
# package (VQ_COUNT_FROM), so how long the loader threads take does not matter.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/nand ${WORK}/capture1 ${WORK}/capture2)
set(NAND ${WORK}/nand)

include(${CMAKE_CURRENT_LIST_DIR}/RunGame.cmake)

# run(frames capture out_var): one run counted from "SampleLevel2", its frames captured; prints the
# frames run and the wall time taken.
function(run frames capture out_var)
  string(TIMESTAMP started "%s")
  run_game(${frames} out VQ_COUNT_FROM=SampleLevel2 VQ_CAPTURE=${capture} VQ_QUIET=1)
  string(TIMESTAMP ended "%s")
  math(EXPR seconds "${ended} - ${started}")
  string(REGEX MATCH "summary: frames=[0-9]+" summary "${out}")
  message(STATUS "${capture}: ${summary} counted from SampleLevel2, ${seconds} s of wall time")
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

# expect_in_order(text label pattern...): each pattern after the previous one.
function(expect_in_order text label)
  set(rest "${text}")
  foreach(pattern ${ARGN})
    string(FIND "${rest}" "${pattern}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${label}: \"${pattern}\" missing or out of order:\n${text}")
    endif()
    string(SUBSTRING "${rest}" ${at} -1 rest)
  endforeach()
endfunction()

# The last frame captured, when the canvas has long been drawn.
function(last_frame capture out_var)
  file(GLOB frames ${capture}/*.png)
  list(SORT frames)
  list(GET frames -1 last)
  set(${out_var} ${last} PARENT_SCOPE)
endfunction()

run(400 ${WORK}/capture1 first)
expect_in_order("${first}" "the first run" "## Loading UI_Greybox_v2\n" "## Loading SampleLevel\n")
expect_in_order("${first}" "the first run"
  "NAND_RESULT_NOEXISTS" "## Loading UI_Greybox_v2\n" "TRC: NAND_01\n"
  "SampleScript: timeline\tSampleHandOver\tLoad\tSampleLevel2\n" "## Loading SampleLevel2\n"
  "SampleLevel2: LevelLoaded\tSampleLevel2\t\n" "SampleLevel2: entered\tCP_Level2\tLevel2Box\n"
  "Creating Save File... Slot1.dat" "Save Data File Created Successfully!"
  "SampleLevel2: painted the canvas\n" "TRC: NAND_01\n" "SampleLevel2: canvas saved\n"
  "Creating Save File... Slot1.dat" "Save Data File Created Successfully!")
string(REGEX MATCHALL "TRC: NAND_01\n" shown "${first}")
list(LENGTH shown shownCount)
if(NOT shownCount EQUAL 2)
  message(FATAL_ERROR "the first run showed \"NAND_01\" ${shownCount} times, not twice (format, canvas):\n${first}")
endif()

file(GLOB saves ${NAND}/title/*/*/data/Slot1.dat)
list(LENGTH saves count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one Slot1.dat in a home folder under ${NAND}, found: ${saves}")
endif()
get_filename_component(home ${saves} DIRECTORY)
file(SHA256 ${home}/Data00.dat canvasBefore)
file(SHA256 ${home}/TOC.dat tocBefore)
last_frame(${WORK}/capture1 painted)
# Five frames into the level the shot shows the canvas still blank: the painted one differs from it.
string(REGEX MATCH "count from: SampleLevel2 loaded at frame ([0-9]+)" counted "${first}")
math(EXPR blankFrame "${CMAKE_MATCH_1} + 5")
string(LENGTH "${blankFrame}" digits)
while(digits LESS 6)
  string(PREPEND blankFrame "0")
  math(EXPR digits "${digits} + 1")
endwhile()
execute_process(COMMAND ${CHECKER} ${WORK}/capture1/frame_${blankFrame}.png ${painted} 222 154 156 148
                OUTPUT_VARIABLE compared RESULT_VARIABLE rc)
if(NOT rc EQUAL 1)
  message(FATAL_ERROR "the canvas in ${painted} is not painted (${rc}): ${compared}")
endif()

run(60 ${WORK}/capture2 second)
expect_in_order("${second}" "the second run"
  "Loading Save File... Slot1.dat" "NANDRead Result: NAND_RESULT_OK" "## Loading UI_Greybox_v2\n"
  "## Loading SampleLevel2\n" "SampleLevel2: LevelLoaded\tSampleLevel2\tCP_Level2\n")
foreach(unwanted "## Loading SampleLevel\n" "SampleLevel2: painted the canvas" "TRC: NAND_01")
  string(FIND "${second}" "${unwanted}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the second run shows \"${unwanted}\":\n${second}")
  endif()
endforeach()

# The home folder holds exactly the save, the banner and the store, at their sizes.
expect_store_home(${home} "Slot1.dat=131072")
file(GLOB left ${NAND}/tmp/*)
if(left)
  message(FATAL_ERROR "NAND's temporary folder still holds: ${left}")
endif()

# The save's document holds the restart point and the canvas's flag.
execute_process(COMMAND ${MKDATA} bxml2text ${home}/Slot1.dat ${WORK}/Slot1.txt RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "Slot1.dat is no binary XML document")
endif()
file(READ ${WORK}/Slot1.txt document)
foreach(value "string=\"SampleLevel2\" key=\"SaveData\\Shared\\Progress\\Level\""
              "string=\"CP_Level2\" key=\"SaveData\\Shared\\Progress\\Checkpoint\""
              "bool=\"true\" key=\"SaveData\\Shared\\Customizations\\Canvases\\1\\Customized\"")
  string(FIND "${document}" "<RegistryHandle ${value}/>" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "Slot1.dat's document lacks ${value}:\n${document}")
  endif()
endforeach()
# The table's one entry is the canvas (its name padded with spaces after the 4-byte offset); the
# second entry is empty (offset -1).
file(READ ${home}/TOC.dat name OFFSET 4 LIMIT 20)
file(READ ${home}/TOC.dat second OFFSET 49 LIMIT 4 HEX)
if(NOT name STREQUAL "SampleCanvas.texture" OR NOT second STREQUAL "ffffffff")
  message(FATAL_ERROR "TOC.dat's entries: \"${name}\", then ${second}")
endif()
file(SHA256 ${home}/Data00.dat canvasAfter)
file(SHA256 ${home}/TOC.dat tocAfter)
if(NOT canvasBefore STREQUAL canvasAfter OR NOT tocBefore STREQUAL tocAfter)
  message(FATAL_ERROR "the second run changed the canvas's data file or the table")
endif()

# The canvas's rectangle on screen, as the first run left it and as the second shows it.
last_frame(${WORK}/capture2 restarted)
execute_process(COMMAND ${CHECKER} ${painted} ${restarted} 222 154 156 148 OUTPUT_VARIABLE compared RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the canvas in ${restarted} is not the canvas in ${painted}: ${compared}")
endif()
