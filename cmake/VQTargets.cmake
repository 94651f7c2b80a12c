# Helpers that keep the per-directory lists short and uniform.

# vq_engine_library(Name SOURCES ... [LINK ...] [PLATFORM ...])
# Builds the engine library twice: `Name` in the debug configuration ("_DEBUG",
# what the unit tests link) and `Name_Opt` in the optimised one ("_OPTIMIZED",
# built only when GameOptimized needs it). LINK names engine libraries (their
# _Opt twins are used for the optimised build); PLATFORM names libraries linked
# unchanged into both.
function(vq_engine_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK;PLATFORM" ${ARGN})
  foreach(config Debug Opt)
    if(config STREQUAL "Debug")
      set(target ${name})
      set(define _DEBUG)
      set(exclude "")
      set(deps ${ARG_LINK})
    else()
      set(target ${name}_Opt)
      set(define _OPTIMIZED)
      set(exclude EXCLUDE_FROM_ALL)
      set(deps "")
      foreach(dep ${ARG_LINK})
        list(APPEND deps ${dep}_Opt)
      endforeach()
    endif()
    add_library(${target} STATIC ${exclude} ${ARG_SOURCES})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_definitions(${target} PUBLIC ${define})
    target_link_libraries(${target} PUBLIC ${deps} ${ARG_PLATFORM} Threads::Threads)
  endforeach()
endfunction()

# vq_platform_library(Name SOURCES ... [LINK ...]): a console SDK or kit stand-in.
function(vq_platform_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LINK} Threads::Threads)
endfunction()

# vq_link_support_object(Name Object Source Link...): links tests/Support's `Source` into a test or
# fuzz program, through the object library `Object` made by the first caller with `Link`.
function(vq_link_support_object name object source)
  if(NOT TARGET ${object})
    add_library(${object} OBJECT ${PROJECT_SOURCE_DIR}/tests/Support/${source})
    target_include_directories(${object} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${object} PUBLIC ${ARGN})
  endif()
  target_link_libraries(${name} PRIVATE ${object})
endfunction()

# vq_link_arena_leak_roots(Name): links tests/Support/ArenaLeakRoots.cpp, which lets LeakSanitizer
# scan the console arenas, into a test or fuzz program (vq_test and vq_fuzz_target call it, so no
# program can forget it).
function(vq_link_arena_leak_roots name)
  vq_link_support_object(${name} ArenaLeakRoots ArenaLeakRoots.cpp ConsoleOS)
endfunction()

# vq_link_test_exit_guard(Name): links tests/Support/TestExitGuard.cpp, which keeps a power-off,
# restart or return path from ending a test program with success after a failed check.
function(vq_link_test_exit_guard name)
  vq_link_support_object(${name} TestExitGuard TestExitGuard.cpp ConsoleOS GTest::gtest)
endfunction()

# vq_check_gx_warnings(Name): links tests/Support/GXWarningCheck.cpp, which fails a test (or the
# suite set-up or tear-down) during which the GPU stand-in raised a warning no test expected. Every
# program that draws or boots the engine calls it.
function(vq_check_gx_warnings name)
  vq_link_support_object(${name} GXWarningCheck GXWarningCheck.cpp ConsoleGX GTest::gtest)
endfunction()

# vq_test(Name SOURCES ... LINK ...): one GoogleTest executable, each test run
# in a process of its own by ctest.
function(vq_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINK} GTest::gtest GTest::gtest_main)
  vq_link_arena_leak_roots(${name})
  vq_link_test_exit_guard(${name})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                       PROPERTIES ENVIRONMENT "VQ_ASSERT=continue;VQ_NAND=${CMAKE_CURRENT_BINARY_DIR}/nand-${name}")
endfunction()

# vq_fuzz_target(Name SOURCES ... LINK ...): a libFuzzer target, built only
# with VQ_FUZZ=ON under clang. Its seed corpus lives in tests/Fuzz/corpus/Name;
# scripts/test.sh runs every target named in the generated list for a bounded time.
function(vq_fuzz_target name)
  if(NOT VQ_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_LINK})
  vq_link_arena_leak_roots(${name})
  set_property(GLOBAL APPEND PROPERTY VQ_FUZZ_TARGETS ${name})
endfunction()

# vq_benchmark(Name SOURCES ... LINK ...)
function(vq_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINK} benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()
