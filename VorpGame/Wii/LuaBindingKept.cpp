// Module functions whose rows have not reached the manifest yet, kept from the engine's stand-in
// module so that the game's scripts keep working. Every function the stand-in has today is a row of
// the manifest (the signature and argument-list ones are class rows), and a name the manifest binds
// keeps its generated command, so this adds only what the stand-in gains before its row lands. Their objects are the binding's: pushed
// and checked by its runtime, so an object one of them returns reaches a generated command and back.
#include "Tools/Engine/Script/LuaEngineModuleCommands.h"
#include "VorpGame/Wii/LuaBindingRuntime.h"

namespace
{
swig_type_info* s_pHandleType = nullptr;
swig_type_info* s_pArgSigType = nullptr;
swig_type_info* s_pArgListType = nullptr;
swig_type_info* s_pResourceSystemType = nullptr;

struct BindingCodec
{
    static void PushHandle(lua_State* L, ResourceHandle* pHandle)
    {
        SWIG_Lua_NewPointerObj(L, pHandle, s_pHandleType, 0);
    }
    /// The delivery's list, usable only while that delivery runs: the generated commands that take
    /// an ArgList refuse it afterwards, since its record has gone back to the pool.
    static void PushArgList(lua_State* L, const ArgList* pList)
    {
        SWIG_Lua_NewCheckedObj(L, const_cast<ArgList*>(pList), s_pArgListType, SWIG_LUA_LIVE_DELIVERY);
    }
    /// Owned by Lua: the class's destructor entry frees it at collection.
    static void PushNewArgSig(lua_State* L) { SWIG_Lua_NewPointerObj(L, new ArgSig(), s_pArgSigType, 1); }
    /// Owned by Lua: the class's destructor entry frees it at collection.
    static void PushNewArgList(lua_State* L) { SWIG_Lua_NewPointerObj(L, new ArgList(), s_pArgListType, 1); }
    /// A delivered list is refused once its delivery has ended, as the generated commands do.
    static ArgList* CheckOwnedArgList(lua_State* L, int index, const char* pFunction)
    {
        return static_cast<ArgList*>(SWIG_Lua_MustGetPtr(L, index, s_pArgListType, 0, pFunction));
    }
    static void PushResourceSystem(lua_State* L, ResourceSystem* pResources)
    {
        SWIG_Lua_NewPointerObj(L, pResources, s_pResourceSystemType, 0);
    }
    static ResourceSystem* CheckResourceSystem(lua_State* L, int index, const char* pFunction)
    {
        return static_cast<ResourceSystem*>(SWIG_Lua_MustGetPtr(L, index, s_pResourceSystemType, 0, pFunction));
    }
    static ResourceHandle* CheckHandle(lua_State* L, int index, const char* pFunction)
    {
        return static_cast<ResourceHandle*>(SWIG_Lua_MustGetPtr(L, index, s_pHandleType, 0, pFunction));
    }
    static ArgSig* CheckArgSig(lua_State* L, int index, const char* pFunction)
    {
        return static_cast<ArgSig*>(SWIG_Lua_MustGetPtr(L, index, s_pArgSigType, 0, pFunction));
    }
    /// The commands check the list's life themselves, with their own message.
    static const ArgList* CheckArgList(lua_State* L, int index, const char* pFunction)
    {
        return static_cast<const ArgList*>(
            SWIG_Lua_MustGetPtr(L, index, s_pArgListType, SWIG_LUA_NO_LIFE_CHECK, pFunction));
    }
    /// The binding's rule: a value that is neither a string nor a number is "".
    static const char* CheckString(lua_State* L, int index, const char*) { return SWIG_Lua_ToText(L, index); }
    static int Raise(lua_State* L) { return lua_error(L); }
};
} // namespace

void LuaBinding_AddKeptCommands(lua_State* L)
{
    s_pHandleType = SWIG_Lua_FindType("_p_ResourceHandle");
    s_pArgSigType = SWIG_Lua_FindType("_p_ArgSig");
    s_pArgListType = SWIG_Lua_FindType("_p_ArgList");
    s_pResourceSystemType = SWIG_Lua_FindType("_p_ResourceSystem");
    const int module = lua_gettop(L);
    for (const luaL_Reg* pFunction = LuaEngineModuleCommands<BindingCodec>::GetFunctions(); pFunction->name;
         ++pFunction)
    {
        // A name the manifest already binds keeps its generated command.
        lua_pushstring(L, pFunction->name);
        lua_rawget(L, module);
        const bool bound = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (bound)
            continue;
        lua_pushstring(L, pFunction->name);
        lua_pushcfunction(L, pFunction->func);
        lua_rawset(L, module);
    }
}
