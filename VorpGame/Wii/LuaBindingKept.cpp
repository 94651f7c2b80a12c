// Module functions whose rows have not reached the manifest yet, kept from the engine's stand-in
// module so that the game's scripts keep working. Their objects are the binding's: pushed and
// checked by its runtime, so an object one of them returns reaches a generated command and back.
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Script/LuaEngineModule.h"
#include "Tools/Engine/Script/LuaSystem.h"
#include "VorpGame/Wii/LuaBindingRuntime.h"

#include <cmath>
#include <typeinfo>

namespace
{
swig_type_info* s_pHandleType = nullptr;
swig_type_info* s_pArgSigType = nullptr;
swig_type_info* s_pArgListType = nullptr;

ResourceHandle* CheckHandle(lua_State* L, int index, const char* pFunction)
{
    return static_cast<ResourceHandle*>(SWIG_Lua_MustGetPtr(L, index, s_pHandleType, 0, pFunction));
}

ArgSig* CheckArgSig(lua_State* L, int index, const char* pFunction)
{
    return static_cast<ArgSig*>(SWIG_Lua_MustGetPtr(L, index, s_pArgSigType, 0, pFunction));
}

/// The argument list of a delivery still in progress: a list kept past its delivery is refused,
/// since its record has gone back to the pool.
const ArgList* CheckArgList(lua_State* L, int index, const char* pFunction)
{
    PackedArgList* pArgs = static_cast<PackedArgList*>(SWIG_Lua_MustGetPtr(L, index, s_pArgListType, 0, pFunction));
    if (!LuaSystem::GetInstance()->IsReceiveArgListLive(pArgs))
    {
        lua_pushfstring(L, "Error in %s, the argument list is no longer valid\n", pFunction);
        lua_error(L);
    }
    return &pArgs->GetArgList();
}

int GetCurrentResourceHandle(lua_State* L)
{
    SWIG_Lua_NewPointerObj(L, LuaEngineModule::GetCurrentResourceHandle(), s_pHandleType, 0);
    return 1;
}

int GetResourceName(lua_State* L)
{
    lua_pushstring(L, LuaEngineModule::GetResourceName(CheckHandle(L, 1, "GetResourceName")));
    return 1;
}

int GetEventArgList(lua_State* L)
{
    SWIG_Lua_NewPointerObj(L, LuaEngineModule::GetEventArgList(), s_pArgListType, 0);
    return 1;
}

int AddEventListener(lua_State* L)
{
    ResourceHandle* pHandle = CheckHandle(L, 1, "AddEventListener");
    lua_pushboolean(L, LuaEngineModule::AddEventListener(pHandle, *CheckArgSig(L, 2, "AddEventListener")));
    return 1;
}

int RemoveEventListener(lua_State* L)
{
    ResourceHandle* pHandle = CheckHandle(L, 1, "RemoveEventListener");
    lua_pushboolean(L, LuaEngineModule::RemoveEventListener(pHandle, *CheckArgSig(L, 2, "RemoveEventListener")));
    return 1;
}

int AddTypeEventListener(lua_State* L)
{
    const char* pType = SWIG_Lua_ToText(L, 1);
    lua_pushboolean(L, LuaEngineModule::AddTypeEventListener(pType, *CheckArgSig(L, 2, "AddTypeEventListener")));
    return 1;
}

int RemoveTypeEventListener(lua_State* L)
{
    const char* pType = SWIG_Lua_ToText(L, 1);
    lua_pushboolean(L,
                    LuaEngineModule::RemoveTypeEventListener(pType, *CheckArgSig(L, 2, "RemoveTypeEventListener")));
    return 1;
}

int AddMethod(lua_State* L)
{
    ResourceHandle* pHandle = CheckHandle(L, 1, "AddMethod");
    const ArgSig& sig = *CheckArgSig(L, 2, "AddMethod");
    lua_pushboolean(L, LuaEngineModule::AddMethod(pHandle, sig, SWIG_Lua_ToText(L, 3)));
    return 1;
}

int RemoveMethod(lua_State* L)
{
    ResourceHandle* pHandle = CheckHandle(L, 1, "RemoveMethod");
    const ArgSig& sig = *CheckArgSig(L, 2, "RemoveMethod");
    lua_pushboolean(L, LuaEngineModule::RemoveMethod(pHandle, sig, SWIG_Lua_ToText(L, 3)));
    return 1;
}

int NewArgSig(lua_State* L)
{
    SWIG_Lua_NewPointerObj(L, new ArgSig(), s_pArgSigType, 1);
    return 1;
}

int ArgSigClear(lua_State* L)
{
    ArgSig* pSig = CheckArgSig(L, 1, "ArgSig_Clear");
    pSig->Clear(SWIG_Lua_ToText(L, 2));
    return 0;
}

const char kAddInt[] = "ArgSig_AddInt";
const char kAddFloat[] = "ArgSig_AddFloat";
const char kAddBool[] = "ArgSig_AddBool";
const char kAddString[] = "ArgSig_AddString";
const char kAddResourceHandle[] = "ArgSig_AddResourceHandle";

template <void (ArgSig::*Add)(), const char* pName> int ArgSigAdd(lua_State* L)
{
    (CheckArgSig(L, 1, pName)->*Add)();
    return 0;
}

/// The list's argument at the index (from 0), which must hold one of the wanted types.
int CheckArgument(lua_State* L, const ArgList& list, const std::type_info& wanted, const std::type_info* pAlso,
                  const char* pFunction)
{
    const lua_Number number = lua_tonumber(L, 2);
    const int count = list.GetCount();
    if (std::isnan(number) || number < 0.0f || number >= static_cast<lua_Number>(count))
    {
        lua_pushfstring(L, "Error in %s, index %f is out of range [0, %d]\n", pFunction, static_cast<double>(number),
                        count - 1);
        lua_error(L);
    }
    const int index = static_cast<int>(number);
    const std::type_info& type = *list.GetArgSig().GetType(index);
    if (type != wanted && (!pAlso || type != *pAlso))
    {
        lua_pushfstring(L, "Error in %s, argument %d is a %s\n", pFunction, index, ArgSig::GetTypeDisplayName(type));
        lua_error(L);
    }
    return index;
}

int ArgListGetInt(lua_State* L)
{
    const ArgList& list = *CheckArgList(L, 1, "ArgList_GetInt");
    lua_pushnumber(L, static_cast<lua_Number>(list.GetInt(CheckArgument(L, list, typeid(int), nullptr, "ArgList_GetInt"))));
    return 1;
}

int ArgListGetFloat(lua_State* L)
{
    const ArgList& list = *CheckArgList(L, 1, "ArgList_GetFloat");
    lua_pushnumber(L, list.GetFloat(CheckArgument(L, list, typeid(float), nullptr, "ArgList_GetFloat")));
    return 1;
}

int ArgListGetBool(lua_State* L)
{
    const ArgList& list = *CheckArgList(L, 1, "ArgList_GetBool");
    lua_pushboolean(L, list.GetBool(CheckArgument(L, list, typeid(bool), nullptr, "ArgList_GetBool")));
    return 1;
}

int ArgListGetString(lua_State* L)
{
    const ArgList& list = *CheckArgList(L, 1, "ArgList_GetString");
    SWIG_Lua_PushText(
        L, list.GetString(CheckArgument(L, list, typeid(const char*), &typeid(char*), "ArgList_GetString")));
    return 1;
}

int ArgListGetResourceHandle(lua_State* L)
{
    const ArgList& list = *CheckArgList(L, 1, "ArgList_GetResourceHandle");
    const int index = CheckArgument(L, list, typeid(ResourceHandle*), nullptr, "ArgList_GetResourceHandle");
    SWIG_Lua_NewPointerObj(L, list.GetResourceHandle(index), s_pHandleType, 0);
    return 1;
}

int ArgListGetName(lua_State* L)
{
    lua_pushstring(L, CheckArgList(L, 1, "ArgList_GetName")->GetName());
    return 1;
}

const swig_lua_command kKept[] = {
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

void LuaBinding_AddKeptCommands(lua_State* L)
{
    s_pHandleType = SWIG_Lua_FindType("_p_ResourceHandle");
    s_pArgSigType = SWIG_Lua_FindType("_p_ArgSig");
    s_pArgListType = SWIG_Lua_FindType("_p_ArgList");
    const int module = lua_gettop(L);
    for (const swig_lua_command& command : kKept)
    {
        // A name the manifest already binds keeps its generated command.
        lua_pushstring(L, command.name);
        lua_rawget(L, module);
        const bool bound = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (bound)
            continue;
        lua_pushstring(L, command.name);
        lua_pushcfunction(L, command.function);
        lua_rawset(L, module);
    }
}
