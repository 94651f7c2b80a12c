// The two argument-list commands written by hand. A list keeps the address of a packed string, not a
// copy, and a list's signature lives inside the list: the Lua object that holds the address keeps
// what it points into reachable in its environment table, so a list kept across frames never reads
// a string the collector freed, and a signature never outlives its list.
#include "Tools/Engine/Core/MethodMaps.h"
#include "VorpGame/Wii/LuaBindingRuntime.h"

#include <lauxlib.h>

#if VQ_LUABINDING_RECORDING
#include "VorpGame/Wii/LuaBindingRecording.h"
#endif

namespace
{
/// The registry's marker metatable of the tables this file puts in an object's environment.
const char* const kKeptKey = "LuaBinding.Kept";

/// Pushes the kept-values table of the object at `index`, made and set as its environment when the
/// object has none yet (a new object's environment is the globals table).
void PushKeptTable(lua_State* L, int index)
{
    lua_getfenv(L, index);
    if (lua_getmetatable(L, -1))
    {
        lua_getfield(L, LUA_REGISTRYINDEX, kKeptKey);
        const bool kept = lua_rawequal(L, -1, -2) != 0;
        lua_pop(L, 2);
        if (kept)
            return;
    }
    lua_pop(L, 1);
    lua_newtable(L);
    luaL_getmetatable(L, kKeptKey);
    if (lua_isnil(L, -1))
    {
        lua_pop(L, 1);
        luaL_newmetatable(L, kKeptKey);
    }
    lua_setmetatable(L, -2);
    lua_pushvalue(L, -1);
    lua_setfenv(L, index);
}

swig_type_info* ArgListType()
{
    static swig_type_info* s_pType = SWIG_Lua_FindType("_p_ArgList");
    return s_pType;
}
} // namespace

int LuaBindNative_ArgList_PackString(lua_State* L)
{
    static const char* const kName = "ArgList_PackString";
    ArgList* pList = static_cast<ArgList*>(SWIG_Lua_MustGetPtr(L, 1, ArgListType(), 0, kName));
    // A number becomes its text in place, so the value kept below is the string the list points at.
    const char* pText = SWIG_Lua_ToText(L, 2);
    if (lua_isstring(L, 2))
    {
        // Keyed by the argument's position, so a list packed again and again keeps at most one
        // string per argument.
        PushKeptTable(L, 1);
        lua_pushvalue(L, 2);
        lua_rawseti(L, -2, pList->GetCount() + 1);
        lua_pop(L, 1);
    }
#if VQ_LUABINDING_RECORDING
    LuaBindingRecord(kName, 0, false, {LuaBindingArgText(static_cast<const void*>(pList)), LuaBindingArgText(pText)});
#else
    pList->PackString(pText);
#endif
    return 0;
}

int LuaBindNative_ArgList_GetArgSig(lua_State* L)
{
    static const char* const kName = "ArgList_GetArgSig";
    static swig_type_info* s_pSigType = SWIG_Lua_FindType("_p_ArgSig");
    ArgList* pList = static_cast<ArgList*>(SWIG_Lua_MustGetPtr(L, 1, ArgListType(), 0, kName));
#if VQ_LUABINDING_RECORDING
    LuaBindingRecord(kName, 0, false, {LuaBindingArgText(static_cast<const void*>(pList))});
#endif
    SWIG_Lua_NewPointerObj(L, const_cast<ArgSig*>(&pList->GetArgSig()), s_pSigType, 0);
    PushKeptTable(L, 2);
    lua_pushvalue(L, 1);
    lua_rawseti(L, -2, 1);
    lua_pop(L, 1);
    return 1;
}
