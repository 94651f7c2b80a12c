# Compiler settings shared by every target.
# Several results depend on single-precision rounding: no contraction into
# fused multiply-adds and never fast-math.
add_compile_options(-ffp-contract=off -fno-fast-math -Wall -Wextra -Wno-unused-parameter)
add_compile_options($<$<AND:$<COMPILE_LANGUAGE:CXX>,$<CXX_COMPILER_ID:GNU>>:-Wno-class-memaccess>)
if(VQ_WERROR)
  add_compile_options(-Werror)
endif()
# System resources take Init(const char*) and the like beside Resource::Init(ObjectSerializer*):
# hiding the data-loading overload there is the intended design.
add_compile_options($<$<AND:$<COMPILE_LANGUAGE:CXX>,$<CXX_COMPILER_ID:Clang>>:-Wno-overloaded-virtual>)

# The sanitizer and fuzz builds keep line tables only (-g1, the last -g wins): their reports
# still name each frame's function, file and line, and their test programs take a third of the
# disk, which CI's machine is short of with four builds side by side.
if(VQ_SANITIZE OR VQ_TSAN OR VQ_FUZZ)
  add_compile_options(-g1)
endif()
if(VQ_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(VQ_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

find_package(Threads REQUIRED)
# MkData's XML text reader (Debian libpugixml-dev); the tests that build its sources link it too.
find_package(pugixml REQUIRED)

if(VQ_FUZZ)
  # Every library is instrumented for coverage; only fuzz targets get the driver. The first
  # undefined-behaviour report stops the target as a crash, so a run that meets one fails.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
