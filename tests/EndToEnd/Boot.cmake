# Boots a game program on the sample disc through the front end into the sample level and runs it
# for twenty frames after the level's package has loaded (VQ_COUNT_FROM), each package arriving on
# the same frame in every run however fast the loader threads are (VQ_LOAD_WAIT): it must exit
# with 0, raise no assert and end its standard output with the summary line, with the engine's, the
# shared UI's, the front end's and the level's packages loaded.
# The capture folder does not exist yet: the game makes it, parents and all, and says so at start.
file(REMOVE_RECURSE ${NAND}-capture)
set(captureFolder ${NAND}-capture/new/frames)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env VQ_FRAMES=20 VQ_COUNT_FROM=SampleLevel VQ_LOAD_WAIT=1 VQ_DISC=${DISC} VQ_NAND=${NAND}
          VQ_ASSERT=abort VQ_CAPTURE=${captureFolder} ${PROGRAM}
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  RESULT_VARIABLE rc
  TIMEOUT 500)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} exited with ${rc}\n${out}\n${err}")
endif()
string(STRIP "${out}" out)
string(REGEX MATCH "[^\n]*$" last "${out}")
# The packages of every database: the engine's one, the shared UI's two ("UI", "Localization_US"),
# the front end's three that stay while the level runs ("Preload", "G", "UI_Greybox_v2"; "FE_CS"
# is unloaded for the level) and the level's one. The resources at the end: the systems' (the profiler
# system's among them) and the engine package's, the shared UI (its font movie, the sample menu's and
# heads-up display's movies, the loading transition's, start-up and console pop-up movies, designer asset,
# loading scene with the loading and start-up movies' entities, and string table), the front end's
# scripts, global scene, level scene and their entities, the camera behaviour entity and the
# projectile manager the game makes, the player-content entity the game owns, and the sample level's package (its script, scene, entities, sounds, effect, material, registry
# asset, the brushes entity with its two brush textures, the clock that hands over to the second
# level, and the scene SampleUI with the menu's and heads-up display's UI flash entities).
if(NOT last MATCHES "^summary: frames=20 packages=7 resources=112 mean_ms=[0-9.]+ worst_ms=[0-9.]+ asserts=0$")
  message(FATAL_ERROR "unexpected last line: '${last}'\n${err}")
endif()
# The loading road: the front end first, then the level its script asks for, which arrives once.
string(FIND "${out}" "\n## Loading UI_Greybox_v2\n" frontEndAt)
string(FIND "${out}" "\n## Loading SampleLevel\n" levelAt)
if(frontEndAt EQUAL -1 OR levelAt EQUAL -1 OR levelAt LESS frontEndAt)
  message(FATAL_ERROR "the game did not load the front end, then the sample level:\n${out}")
endif()
string(REGEX MATCHALL "SampleScript: LevelLoaded\n" levelLines "${out}\n")
list(LENGTH levelLines levelCount)
if(NOT levelCount EQUAL 1)
  message(FATAL_ERROR "expected one LevelLoaded, heard ${levelCount}:\n${out}")
endif()
# The frames count from the one after the level's package loaded, which the game names.
if(NOT out MATCHES "\nSampleScript: loaded\tSampleLevel\ncount from: SampleLevel loaded at frame ([0-9]+)\n")
  message(FATAL_ERROR "the game did not say the frame the level loaded at, after the script's line:\n${out}")
endif()
set(levelFrame ${CMAKE_MATCH_1})
math(EXPR allFrames "${levelFrame} + 20")
# The physics world steps once per frame from start-up (a 59.94 Hz frame is shorter than a step)
# and reports as the game leaves it, before the summary: the floor and the three bodies still falling.
if(NOT out MATCHES "physics: steps=${allFrames} bodies=4 active=3\n(LocalizeAsset::Unload - [^\n]*\n)?summary: ")
  message(FATAL_ERROR "the physics world did not step every frame:\n${out}")
endif()
string(FIND "${out}" "\nstart: capture=${captureFolder}\n" startAt)
string(FIND "${out}" "\nSampleScript: " scriptAt)
if(startAt EQUAL -1 OR startAt GREATER scriptAt)
  message(FATAL_ERROR "the run did not start by naming its capture folder:\n${out}")
endif()
if(err MATCHES "Assert")
  message(FATAL_ERROR "the boot raised an assert:\n${err}")
endif()
# The sample disc turns on the graphics library's verification (ReportErrors): the GPU stand-in's
# warnings come out through the renderer's callback ("id: N, ...") or, before it, to stderr.
if("${out}\n${err}" MATCHES "(^|\n)(id: [0-9]+, |GX warning [0-9]+: )[^\n]*")
  message(FATAL_ERROR "the boot raised a GPU warning: ${CMAKE_MATCH_0}")
endif()
# The script entity of the package "SampleLevel" hears its own package's load once, and removes its
# listener itself: a listener left for the shut-down would raise the "Removed listener(s)" assert.
string(REGEX MATCHALL "SampleScript: loaded\tSampleLevel\n" lines "${out}\n")
list(LENGTH lines count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected the line \"SampleScript: loaded\tSampleLevel\" once, found it ${count} times:\n${out}")
endif()
# The script's bind reads a row of a matrix made through the game's Lua binding and names the
# vector's type.
if(NOT out MATCHES "\nSampleScript: matrix row\t0\t0\t-1\t_p_Vector\n")
  message(FATAL_ERROR "the script printed no matrix row through the binding:\n${out}\n${err}")
endif()
# Through the binding's module functions: a registry value read as it binds, and a ray cast down
# onto the engine scene's stacked boxes that hits the upper one's physics component.
if(NOT out MATCHES "\nSampleScript: registry Loaded\ttrue\n")
  message(FATAL_ERROR "the script read no registry value through the binding:\n${out}\n${err}")
endif()
if(NOT out MATCHES "\nSampleScript: ray hit\tSampleBoxHigh\tPhysicsComponent\n")
  message(FATAL_ERROR "the script's ray cast hit no box:\n${out}\n${err}")
endif()
# The script prints the Lua global of the configuration the program was built in.
if(BUILD_CONFIG AND NOT out MATCHES "\nSampleScript: ${BUILD_CONFIG}\n")
  message(FATAL_ERROR "the script did not print \"SampleScript: ${BUILD_CONFIG}\":\n${out}")
endif()
if("${out}${err}" MATCHES "Removed listener\\(s\\)|removed listener for event")
  message(FATAL_ERROR "the script's listener was left for the shut-down to remove:\n${out}\n${err}")
endif()
# Each finished frame is copied to the external frame buffer, which the video interface shows (and
# captures) at the following retrace: the last frame's picture is never shown before the power-off.
file(GLOB captured ${captureFolder}/frame_*.png)
list(LENGTH captured numCaptured)
math(EXPR shownFrames "${allFrames} - 1")
if(numCaptured LESS shownFrames)
  message(FATAL_ERROR "only ${numCaptured} frames reached the screen:\n${err}")
endif()
# With GOLDEN given, the last captured picture (the lit crate, the fogged barrel bent on its two
# bones by its anim tree, the floor and the level's sparks, under the camera's debug page, the sample menu and heads-up display) must match that PNG byte for byte; VQ_UPDATE_GOLDEN=1 in
# the environment rewrites it. What started at boot (the barrel's tree, the engine scene's falling
# bodies) has moved as far in every run, since the level arrives on the same frame.
if(GOLDEN)
  list(SORT captured)
  list(GET captured -1 lastFrame)
  if("$ENV{VQ_UPDATE_GOLDEN}" STREQUAL "1")
    file(COPY_FILE ${lastFrame} ${GOLDEN})
    message(STATUS "rewrote ${GOLDEN}")
  else()
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${lastFrame} ${GOLDEN} RESULT_VARIABLE differs)
    if(NOT differs EQUAL 0)
      message(FATAL_ERROR "the last frame ${lastFrame} differs from the golden ${GOLDEN}")
    endif()
  endif()
endif()
