# Lua 5.1 from Debian's source package, compiled as C++ into the static library
# `Lua51` with single-precision numbers, as the console's build used. Compiled as
# C++, a Lua error unwinds C++ frames as an exception, so destructors run.
# scripts/fetch-lua.sh (run by scripts/install-deps.sh, or here when the tree is
# missing) unpacks the source into .deps/lua5.1; VQ_LUA_SOURCE names another tree.
set(VQ_LUA_SOURCE "${PROJECT_SOURCE_DIR}/.deps/lua5.1" CACHE PATH "Unpacked Debian lua5.1 source tree")

if(NOT EXISTS "${VQ_LUA_SOURCE}/src/luaconf.h")
  execute_process(COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/fetch-lua.sh" RESULT_VARIABLE lua_fetch)
  if(NOT lua_fetch EQUAL 0 OR NOT EXISTS "${VQ_LUA_SOURCE}/src/luaconf.h")
    message(FATAL_ERROR "No lua5.1 source in ${VQ_LUA_SOURCE}: run scripts/install-deps.sh")
  endif()
endif()

# Splits "text|replacement" into the two variables named.
function(vq_lua_split_pair pair text_var replacement_var)
  string(FIND "${pair}" "|" bar)
  string(SUBSTRING "${pair}" 0 ${bar} text)
  math(EXPR after "${bar} + 1")
  string(SUBSTRING "${pair}" ${after} -1 replacement)
  set(${text_var} "${text}" PARENT_SCOPE)
  set(${replacement_var} "${replacement}" PARENT_SCOPE)
endfunction()

# Replaces, in the text held by `text_var`, the text of "text|replacement" by its replacement;
# stops the build when `file` lacks it.
function(vq_lua_replace text_var pair file)
  vq_lua_split_pair("${pair}" vq_from vq_to)
  string(FIND "${${text_var}}" "${vq_from}" vq_found)
  if(vq_found EQUAL -1)
    message(FATAL_ERROR "${file} of ${VQ_LUA_SOURCE} lacks the line '${vq_from}'")
  endif()
  string(REPLACE "${vq_from}" "${vq_to}" vq_text "${${text_var}}")
  set(${text_var} "${vq_text}" PARENT_SCOPE)
endfunction()

# The core and the libraries the engine opens; no io, os, package, interpreter or compiler.
set(lua_sources
  lapi.c lauxlib.c lbaselib.c lcode.c ldblib.c ldebug.c ldo.c ldump.c lfunc.c lgc.c llex.c
  lmathlib.c lmem.c lobject.c lopcodes.c lparser.c lstate.c lstring.c lstrlib.c ltable.c
  ltablib.c ltm.c lundump.c lvm.c lzio.c)

# The sources include "luaconf.h" from their own folder, so the copy in the build tree holds
# the float configuration.
set(lua_dir "${CMAKE_BINARY_DIR}/lua5.1")
# luaconf.h is left out: it is written patched below, and copying Debian's over it first would
# give it a new time stamp on every configure and rebuild everything that includes Lua.
file(GLOB lua_headers "${VQ_LUA_SOURCE}/src/*.h")
list(FILTER lua_headers EXCLUDE REGEX "/luaconf\\.h$")
file(COPY ${lua_headers} DESTINATION "${lua_dir}")
# Patches to Lua's own sources, "file|text|replacement" (no semicolons: this is a list), each text
# as Debian ships it (the build stops when it is missing, so a changed source package is noticed).
# luaO_fb2int decodes a table size byte of bytecode: exponents past 28 shift beyond int, which is
# undefined. They saturate at the largest size that does fit (15 << 27, not INT_MAX: the vector
# allocation adds one to it), which then fails with Lua's own memory or "table overflow" error.
# luaH_getnum subtracts 1 from the key as an int: the key -2147483648 (t[-2^31] in a script)
# overflows. The subtraction is done unsigned, which the comparison after it means anyway.
# GCTM turns hooks off around every __gc, so the engine's instruction budget (a count hook) could
# not end a finalizer that loops: hooks stay as they are there. An error from the hook unwinds to
# the protected call, which puts allowhook back (a finalizer run inside a hook still runs without).
# luaG_errormsg calls the error handler (xpcall's) where the error was raised; raised by a hook,
# that is with hooks off, so a handler that loops was not metered either: the handler runs with
# hooks on, and the protected call puts allowhook back when the error reaches it. The undumper
# takes a string of size 0 as no string: right for a function's source (stripped chunks leave it
# out), but a string constant, local or upvalue name of none is a null string that indexing a
# table with it, or naming it in an error message, reads through. Only the source may be absent
# now; elsewhere it is "bad string in precompiled chunk" (luac never writes one: a string's size
# counts its terminating zero). getfuncname reads the instruction its caller is at; a function
# that raises before it has saved any (OP_NEWTABLE of a size that overflows, as bytecode can ask)
# is at pc -1, one before its code: that reads as a move, which names nothing. A file's patches
# apply in order, each to the text the one before left. A statement's own semicolon stays outside the texts, hence the commas.
set(lua_patches
  "lobject.c|  else return ((x & 7)+8) << (e - 1)|  else return (e - 1) >= 28 ? (15 << 27) : ((x & 7)+8) << (e - 1)"
  "ltable.c|  if (cast(unsigned int, key-1) < cast(unsigned int, t->sizearray))|  if (cast(unsigned int, key)-1u < cast(unsigned int, t->sizearray))"
  "lgc.c|    L->allowhook = 0|    L->allowhook = oldah /* hooks stay as they are: a count hook meters finalizers */"
  "ldebug.c|    luaD_call(L, L->top - 2, 1)|    L->allowhook = 1 /* a hook's error: the handler runs metered */, luaD_call(L, L->top - 2, 1)"
  "ldebug.c|  i = ci_func(ci)->l.p->code[currentpc(L, ci)]|  i = currentpc(L, ci) < 0 ? CREATE_ABC(OP_MOVE, 0, 0, 0) : ci_func(ci)->l.p->code[currentpc(L, ci)]"
  "lundump.c|static TString* LoadString(LoadState* S)|static TString* LoadString(LoadState* S, int mayBeAbsent)"
  "lundump.c|if (size==0)\n  return NULL|if (size==0)\n  return mayBeAbsent ? NULL : (error(S,\"bad string\"), (TString*)NULL)"
  "lundump.c|f->source=LoadString(S)|f->source=LoadString(S,1)"
  "lundump.c|LoadString(S)|LoadString(S,0)")
set(lua_patched "")
foreach(patch ${lua_patches})
  vq_lua_split_pair("${patch}" source ignored)
  list(APPEND lua_patched "${source}")
endforeach()
list(REMOVE_DUPLICATES lua_patched)
set(lua_copied "")
foreach(source ${lua_sources})
  # A patched source is written once, patched, below: copying it first would touch it on every run.
  if(NOT source IN_LIST lua_patched)
    configure_file("${VQ_LUA_SOURCE}/src/${source}" "${lua_dir}/${source}" COPYONLY)
  endif()
  list(APPEND lua_copied "${lua_dir}/${source}")
endforeach()

file(READ "${VQ_LUA_SOURCE}/src/luaconf.h" luaconf)
foreach(pair
    "#define LUA_NUMBER_DOUBLE\n|\n"
    "#define LUA_NUMBER\tdouble|#define LUA_NUMBER\tfloat"
    "#define LUA_NUMBER_SCAN\t\t\"%lf\"|#define LUA_NUMBER_SCAN\t\t\"%f\""
    "#define LUA_NUMBER_FMT\t\t\"%.14g\"|#define LUA_NUMBER_FMT\t\t\"%.7g\""
    "#define lua_str2number(s,p)\tstrtod((s), (p))|#define lua_str2number(s,p)\tstrtof((s), (p))"
    # A cast of a number outside the integer's range is undefined; the callers only compare the
    # result with the number, so a value out of range (or NaN) may become any other integer.
    "#define lua_number2int(i,d)\t((i)=(int)(d))|#define lua_number2int(i,d)\t((i)=((d) >= -2147483648.0f && (d) < 2147483648.0f) ? (int)(d) : (-2147483647 - 1))"
    "#define lua_number2integer(i,d)\t((i)=(lua_Integer)(d))|#define lua_number2integer(i,d)\t((i)=((d) >= -9223372036854775808.0f && (d) < 9223372036854775808.0f) ? (lua_Integer)(d) : (lua_Integer)0)")
  vq_lua_replace(luaconf "${pair}" luaconf.h)
endforeach()
# Debian's luaconf.h names the multiarch triplet for its module search paths through a header
# that only its binary package installs; the engine opens no module loader, so any triplet does.
set(lua_multiarch "${CMAKE_LIBRARY_ARCHITECTURE}")
if(NOT lua_multiarch)
  set(lua_multiarch "${CMAKE_SYSTEM_PROCESSOR}-linux-gnu")
endif()
file(WRITE "${lua_dir}/lua5.1-deb-multiarch.h.new" "#define DEB_HOST_MULTIARCH \"${lua_multiarch}\"\n")
configure_file("${lua_dir}/lua5.1-deb-multiarch.h.new" "${lua_dir}/lua5.1-deb-multiarch.h" COPYONLY)
file(WRITE "${lua_dir}/luaconf.h.new" "${luaconf}")
configure_file("${lua_dir}/luaconf.h.new" "${lua_dir}/luaconf.h" COPYONLY)

foreach(patched_source ${lua_patched})
  file(READ "${VQ_LUA_SOURCE}/src/${patched_source}" text)
  foreach(patch ${lua_patches})
    vq_lua_split_pair("${patch}" source pair)
    if(NOT source STREQUAL patched_source)
      continue()
    endif()
    vq_lua_replace(text "${pair}" ${source})
  endforeach()
  file(WRITE "${lua_dir}/${patched_source}.new" "${text}")
  configure_file("${lua_dir}/${patched_source}.new" "${lua_dir}/${patched_source}" COPYONLY)
endforeach()

set_source_files_properties(${lua_copied} PROPERTIES LANGUAGE CXX)
add_library(Lua51 STATIC ${lua_copied})
# Lua's own code is kept as Debian ships it: its warnings are not ours to fix.
target_compile_options(Lua51 PRIVATE -w)
target_include_directories(Lua51 SYSTEM PUBLIC "${lua_dir}")
