// The script module "Engine" until the Lua binding lands: a few of its functions under the flat
// names the binding keeps, so scripts written now keep working. Objects reach Lua as userdata that
// carry the engine address and its type name; only this module's userdata are accepted back.
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Script/LuaEngineModule.h"
#include "Tools/Engine/Script/LuaEngineModuleCommands.h"
#include "Tools/Engine/Script/LuaSystem.h"

#include <lauxlib.h>
#include <lua.h>

#include <new>

namespace
{
const char kMetatable[] = "Engine.StandInObject";
const char kArgSigType[] = "ArgSig *";
const char kArgListType[] = "ArgList *";
const char kHandleType[] = "ResourceHandle *";
const char kResourceSystemType[] = "ResourceSystem *";
/// A list made by new_ArgList, which scripts may pack; delivered lists are only read.
const char kOwnedArgListType[] = "ArgList * (owned)";

struct StandInObject
{
    void* m_pObject;
    /// One of the type names above, compared by address.
    const char* m_pType;
};

struct OwnedArgSig
{
    StandInObject m_Header;
    ArgSig m_Sig;
};

struct OwnedArgList
{
    StandInObject m_Header;
    ArgList m_List;
};

void PushObject(lua_State* pState, void* pObject, const char* pType)
{
    if (!pObject)
    {
        lua_pushnil(pState);
        return;
    }
    StandInObject* pUser = static_cast<StandInObject*>(lua_newuserdata(pState, sizeof(StandInObject)));
    pUser->m_pObject = pObject;
    pUser->m_pType = pType;
    luaL_getmetatable(pState, kMetatable);
    lua_setmetatable(pState, -2);
}

/// The object at the argument, which must be this module's userdata of the type; anything else
/// raises the binding's argument error. The metatable alone proves nothing: the debug library can
/// set it on any value, so the value must also be a full userdata with room for the object.
void* CheckObject(lua_State* pState, int index, const char* pType, const char* pFunction)
{
    StandInObject* pUser = nullptr;
    if (lua_type(pState, index) == LUA_TUSERDATA && lua_objlen(pState, index) >= sizeof(StandInObject))
        pUser = static_cast<StandInObject*>(lua_touserdata(pState, index));
    bool ours = false;
    if (pUser && lua_getmetatable(pState, index))
    {
        luaL_getmetatable(pState, kMetatable);
        ours = lua_rawequal(pState, -1, -2) != 0;
        lua_pop(pState, 2);
    }
    if (!ours || pUser->m_pType != pType)
        luaL_error(pState, "Error in %s, expected a %s at argument number %d\n", pFunction, pType, index);
    return pUser->m_pObject;
}

struct StandInCodec
{
    static void PushHandle(lua_State* pState, ResourceHandle* pHandle) { PushObject(pState, pHandle, kHandleType); }
    static void PushArgList(lua_State* pState, const ArgList* pList)
    {
        PushObject(pState, const_cast<ArgList*>(pList), kArgListType);
    }
    /// A signature Lua owns lives inside its userdata; it needs no clean-up.
    static void PushNewArgSig(lua_State* pState)
    {
        OwnedArgSig* pOwned = static_cast<OwnedArgSig*>(lua_newuserdata(pState, sizeof(OwnedArgSig)));
        new (&pOwned->m_Sig) ArgSig();
        pOwned->m_Header.m_pObject = &pOwned->m_Sig;
        pOwned->m_Header.m_pType = kArgSigType;
        luaL_getmetatable(pState, kMetatable);
        lua_setmetatable(pState, -2);
    }
    /// A list Lua owns lives inside its userdata, as a signature does.
    static void PushNewArgList(lua_State* pState)
    {
        OwnedArgList* pOwned = static_cast<OwnedArgList*>(lua_newuserdata(pState, sizeof(OwnedArgList)));
        new (&pOwned->m_List) ArgList();
        pOwned->m_Header.m_pObject = &pOwned->m_List;
        pOwned->m_Header.m_pType = kOwnedArgListType;
        luaL_getmetatable(pState, kMetatable);
        lua_setmetatable(pState, -2);
    }
    static ArgList* CheckOwnedArgList(lua_State* pState, int index, const char* pFunction)
    {
        return static_cast<ArgList*>(CheckObject(pState, index, kOwnedArgListType, pFunction));
    }
    static void PushResourceSystem(lua_State* pState, ResourceSystem* pResources)
    {
        PushObject(pState, pResources, kResourceSystemType);
    }
    static ResourceSystem* CheckResourceSystem(lua_State* pState, int index, const char* pFunction)
    {
        return static_cast<ResourceSystem*>(CheckObject(pState, index, kResourceSystemType, pFunction));
    }
    static ResourceHandle* CheckHandle(lua_State* pState, int index, const char* pFunction)
    {
        return static_cast<ResourceHandle*>(CheckObject(pState, index, kHandleType, pFunction));
    }
    static ArgSig* CheckArgSig(lua_State* pState, int index, const char* pFunction)
    {
        return static_cast<ArgSig*>(CheckObject(pState, index, kArgSigType, pFunction));
    }
    static const ArgList* CheckArgList(lua_State* pState, int index, const char* pFunction)
    {
        return static_cast<const ArgList*>(CheckObject(pState, index, kArgListType, pFunction));
    }
    /// Strings and numbers (as their text); any other value is refused rather than passed on as null.
    static const char* CheckString(lua_State* pState, int index, const char* pFunction)
    {
        const char* pText = lua_isstring(pState, index) ? lua_tostring(pState, index) : nullptr;
        if (!pText)
            luaL_error(pState, "Error in %s, expected a %s at argument number %d\n", pFunction, "char const *", index);
        return pText;
    }
    /// With the position of the script's call in front, as luaL_error gives it.
    static int Raise(lua_State* pState)
    {
        luaL_where(pState, 1);
        lua_insert(pState, -2);
        lua_concat(pState, 2);
        return lua_error(pState);
    }
};
} // namespace

int OpenStandInEngineModule(lua_State* pState)
{
    luaL_newmetatable(pState, kMetatable);
    // Scripts cannot reach or replace the metatable that marks the module's objects.
    lua_pushboolean(pState, 0);
    lua_setfield(pState, -2, "__metatable");
    lua_pop(pState, 1);

    lua_newtable(pState);
    for (const luaL_Reg* pFunction = LuaEngineModuleCommands<StandInCodec>::GetFunctions(); pFunction->name;
         ++pFunction)
    {
        lua_pushcfunction(pState, pFunction->func);
        lua_setfield(pState, -2, pFunction->name);
    }
    lua_pushvalue(pState, -1);
    lua_setfield(pState, LUA_GLOBALSINDEX, "Engine");
    return 1;
}
