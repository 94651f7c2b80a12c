// The script module "Engine" until the Lua binding lands: a few of its functions under the flat
// names the binding keeps, so scripts written now keep working. Objects reach Lua as userdata that
// carry the engine address and its type name; only this module's userdata are accepted back.
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Script/LuaEngineModule.h"
#include "Tools/Engine/Script/LuaSystem.h"

#include <lauxlib.h>
#include <lua.h>

#include <cmath>
#include <new>
#include <typeinfo>

namespace
{
const char kMetatable[] = "Engine.StandInObject";
const char kArgSigType[] = "ArgSig *";
const char kArgListType[] = "ArgList *";
const char kHandleType[] = "ResourceHandle *";

struct StandInObject
{
    void* m_pObject;
    /// One of the type names above, compared by address.
    const char* m_pType;
};

/// A signature Lua owns lives inside its userdata; it needs no clean-up.
struct OwnedArgSig
{
    StandInObject m_Header;
    ArgSig m_Sig;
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

/// Strings and numbers (as their text); any other value is refused rather than passed on as null.
const char* CheckString(lua_State* pState, int index, const char* pFunction)
{
    const char* pText = lua_isstring(pState, index) ? lua_tostring(pState, index) : nullptr;
    if (!pText)
        luaL_error(pState, "Error in %s, expected a %s at argument number %d\n", pFunction, "char const *", index);
    return pText;
}

ArgSig* CheckArgSig(lua_State* pState, int index, const char* pFunction)
{
    return static_cast<ArgSig*>(CheckObject(pState, index, kArgSigType, pFunction));
}

/// The argument list of a delivery still in progress: a list kept past its delivery is refused,
/// since its record has gone back to the pool.
const ArgList* CheckArgList(lua_State* pState, int index, const char* pFunction)
{
    PackedArgList* pArgs = static_cast<PackedArgList*>(CheckObject(pState, index, kArgListType, pFunction));
    if (!LuaSystem::GetInstance()->IsReceiveArgListLive(pArgs))
        luaL_error(pState, "Error in %s, the argument list is no longer valid\n", pFunction);
    return &pArgs->GetArgList();
}

ResourceHandle* CheckHandle(lua_State* pState, int index, const char* pFunction)
{
    return static_cast<ResourceHandle*>(CheckObject(pState, index, kHandleType, pFunction));
}

int GetCurrentResourceHandle(lua_State* pState)
{
    PushObject(pState, LuaEngineModule::GetCurrentResourceHandle(), kHandleType);
    return 1;
}

int GetResourceName(lua_State* pState)
{
    lua_pushstring(pState, LuaEngineModule::GetResourceName(CheckHandle(pState, 1, "GetResourceName")));
    return 1;
}

int GetEventArgList(lua_State* pState)
{
    PushObject(pState, LuaEngineModule::GetEventArgList(), kArgListType);
    return 1;
}

int AddEventListener(lua_State* pState)
{
    ResourceHandle* pHandle = CheckHandle(pState, 1, "AddEventListener");
    lua_pushboolean(pState, LuaEngineModule::AddEventListener(pHandle, *CheckArgSig(pState, 2, "AddEventListener")));
    return 1;
}

int RemoveEventListener(lua_State* pState)
{
    ResourceHandle* pHandle = CheckHandle(pState, 1, "RemoveEventListener");
    lua_pushboolean(pState,
                    LuaEngineModule::RemoveEventListener(pHandle, *CheckArgSig(pState, 2, "RemoveEventListener")));
    return 1;
}

int AddTypeEventListener(lua_State* pState)
{
    const char* pType = CheckString(pState, 1, "AddTypeEventListener");
    lua_pushboolean(pState,
                    LuaEngineModule::AddTypeEventListener(pType, *CheckArgSig(pState, 2, "AddTypeEventListener")));
    return 1;
}

int RemoveTypeEventListener(lua_State* pState)
{
    const char* pType = CheckString(pState, 1, "RemoveTypeEventListener");
    lua_pushboolean(
        pState, LuaEngineModule::RemoveTypeEventListener(pType, *CheckArgSig(pState, 2, "RemoveTypeEventListener")));
    return 1;
}

int AddMethod(lua_State* pState)
{
    ResourceHandle* pHandle = CheckHandle(pState, 1, "AddMethod");
    const ArgSig& sig = *CheckArgSig(pState, 2, "AddMethod");
    lua_pushboolean(pState, LuaEngineModule::AddMethod(pHandle, sig, CheckString(pState, 3, "AddMethod")));
    return 1;
}

int RemoveMethod(lua_State* pState)
{
    ResourceHandle* pHandle = CheckHandle(pState, 1, "RemoveMethod");
    const ArgSig& sig = *CheckArgSig(pState, 2, "RemoveMethod");
    lua_pushboolean(pState, LuaEngineModule::RemoveMethod(pHandle, sig, CheckString(pState, 3, "RemoveMethod")));
    return 1;
}

int NewArgSig(lua_State* pState)
{
    OwnedArgSig* pOwned = static_cast<OwnedArgSig*>(lua_newuserdata(pState, sizeof(OwnedArgSig)));
    new (&pOwned->m_Sig) ArgSig();
    pOwned->m_Header.m_pObject = &pOwned->m_Sig;
    pOwned->m_Header.m_pType = kArgSigType;
    luaL_getmetatable(pState, kMetatable);
    lua_setmetatable(pState, -2);
    return 1;
}

int ArgSigClear(lua_State* pState)
{
    ArgSig* pSig = CheckArgSig(pState, 1, "ArgSig_Clear");
    pSig->Clear(CheckString(pState, 2, "ArgSig_Clear"));
    return 0;
}

const char kAddInt[] = "ArgSig_AddInt";
const char kAddFloat[] = "ArgSig_AddFloat";
const char kAddBool[] = "ArgSig_AddBool";
const char kAddString[] = "ArgSig_AddString";
const char kAddResourceHandle[] = "ArgSig_AddResourceHandle";

template <void (ArgSig::*Add)(), const char* pName> int ArgSigAdd(lua_State* pState)
{
    (CheckArgSig(pState, 1, pName)->*Add)();
    return 0;
}

/// The list's argument at the index (from 0), which must hold one of the wanted types.
int CheckArgument(lua_State* pState, const ArgList& list, const std::type_info& wanted, const std::type_info* pAlso,
                  const char* pFunction)
{
    const lua_Number number = lua_tonumber(pState, 2);
    const int count = list.GetCount();
    if (std::isnan(number) || number < 0.0f || number >= static_cast<lua_Number>(count))
        luaL_error(pState, "Error in %s, index %f is out of range [0, %d]\n", pFunction, static_cast<double>(number),
                   count - 1);
    const int index = static_cast<int>(number);
    const std::type_info& type = *list.GetArgSig().GetType(index);
    if (type != wanted && (!pAlso || type != *pAlso))
        luaL_error(pState, "Error in %s, argument %d is a %s\n", pFunction, index, ArgSig::GetTypeDisplayName(type));
    return index;
}

int ArgListGetInt(lua_State* pState)
{
    const ArgList& list = *CheckArgList(pState, 1, "ArgList_GetInt");
    lua_pushnumber(pState, static_cast<lua_Number>(
                               list.GetInt(CheckArgument(pState, list, typeid(int), nullptr, "ArgList_GetInt"))));
    return 1;
}

int ArgListGetFloat(lua_State* pState)
{
    const ArgList& list = *CheckArgList(pState, 1, "ArgList_GetFloat");
    lua_pushnumber(pState, list.GetFloat(CheckArgument(pState, list, typeid(float), nullptr, "ArgList_GetFloat")));
    return 1;
}

int ArgListGetBool(lua_State* pState)
{
    const ArgList& list = *CheckArgList(pState, 1, "ArgList_GetBool");
    lua_pushboolean(pState, list.GetBool(CheckArgument(pState, list, typeid(bool), nullptr, "ArgList_GetBool")));
    return 1;
}

int ArgListGetString(lua_State* pState)
{
    const ArgList& list = *CheckArgList(pState, 1, "ArgList_GetString");
    const char* pText =
        list.GetString(CheckArgument(pState, list, typeid(const char*), &typeid(char*), "ArgList_GetString"));
    // A null text is nil.
    if (pText)
        lua_pushstring(pState, pText);
    else
        lua_pushnil(pState);
    return 1;
}

int ArgListGetResourceHandle(lua_State* pState)
{
    const ArgList& list = *CheckArgList(pState, 1, "ArgList_GetResourceHandle");
    const int index = CheckArgument(pState, list, typeid(ResourceHandle*), nullptr, "ArgList_GetResourceHandle");
    PushObject(pState, list.GetResourceHandle(index), kHandleType);
    return 1;
}

int ArgListGetName(lua_State* pState)
{
    lua_pushstring(pState, CheckArgList(pState, 1, "ArgList_GetName")->GetName());
    return 1;
}

const luaL_Reg kFunctions[] = {
    {"GetCurrentResourceHandle", GetCurrentResourceHandle},
    {"GetResourceName", GetResourceName},
    {"AddEventListener", AddEventListener},
    {"RemoveEventListener", RemoveEventListener},
    {"AddTypeEventListener", AddTypeEventListener},
    {"RemoveTypeEventListener", RemoveTypeEventListener},
    {"AddMethod", AddMethod},
    {"RemoveMethod", RemoveMethod},
    {"GetEventArgList", GetEventArgList},
    {"new_ArgSig", NewArgSig},
    {"ArgSig_Clear", ArgSigClear},
    {kAddInt, ArgSigAdd<&ArgSig::AddInt, kAddInt>},
    {kAddFloat, ArgSigAdd<&ArgSig::AddFloat, kAddFloat>},
    {kAddBool, ArgSigAdd<&ArgSig::AddBool, kAddBool>},
    {kAddString, ArgSigAdd<&ArgSig::AddString, kAddString>},
    {kAddResourceHandle, ArgSigAdd<&ArgSig::AddResourceHandle, kAddResourceHandle>},
    {"ArgList_GetInt", ArgListGetInt},
    {"ArgList_GetFloat", ArgListGetFloat},
    {"ArgList_GetBool", ArgListGetBool},
    {"ArgList_GetString", ArgListGetString},
    {"ArgList_GetResourceHandle", ArgListGetResourceHandle},
    {"ArgList_GetName", ArgListGetName},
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
    for (const luaL_Reg& function : kFunctions)
    {
        lua_pushcfunction(pState, function.func);
        lua_setfield(pState, -2, function.name);
    }
    lua_pushvalue(pState, -1);
    lua_setfield(pState, LUA_GLOBALSINDEX, "Engine");
    return 1;
}
