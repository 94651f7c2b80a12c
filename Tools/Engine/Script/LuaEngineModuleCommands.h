#pragma once
// The module functions of "Engine" that LuaEngineModule answers (the current resource, listener
// and method registrations, signatures and the delivered argument list), written once over an
// object codec: the engine's stand-in module and the game's binding carry objects differently.
//
// A codec supplies, all static:
//   void PushHandle(lua_State*, ResourceHandle*);
//   void PushArgList(lua_State*, const ArgList*);  (a delivery's list, borrowed; null pushes nil)
//   void PushNewArgSig(lua_State*);  (a signature Lua owns)
//   ResourceHandle* CheckHandle(lua_State*, int index, const char* pFunction);
//   ArgSig* CheckArgSig(lua_State*, int index, const char* pFunction);
//   const ArgList* CheckArgList(lua_State*, int index, const char* pFunction);  (its life is checked here)
//   const char* CheckString(lua_State*, int index, const char* pFunction);
//   int Raise(lua_State*);  (raises the message on top of the stack)
//   void PushResourceSystem(lua_State*, ResourceSystem*);
//   ResourceSystem* CheckResourceSystem(lua_State*, int index, const char* pFunction);
//   void PushNewArgList(lua_State*);  (an empty list Lua owns)
//   ArgList* CheckOwnedArgList(lua_State*, int index, const char* pFunction);  (a list scripts may pack)
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Script/LuaEngineModule.h"
#include "Tools/Engine/Script/LuaSystem.h"

#include <lauxlib.h>
#include <lua.h>

#include <cmath>
#include <typeinfo>

template <class Codec> class LuaEngineModuleCommands
{
public:
    /// The functions, ended by a null entry.
    static const luaL_Reg* GetFunctions()
    {
        static const luaL_Reg s_Functions[] = {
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
            {"ArgSig_AddInt", ArgSigAdd<&ArgSig::AddInt, 0>},
            {"ArgSig_AddFloat", ArgSigAdd<&ArgSig::AddFloat, 1>},
            {"ArgSig_AddBool", ArgSigAdd<&ArgSig::AddBool, 2>},
            {"ArgSig_AddString", ArgSigAdd<&ArgSig::AddString, 3>},
            {"ArgSig_AddResourceHandle", ArgSigAdd<&ArgSig::AddResourceHandle, 4>},
            {"ArgList_GetInt", ArgListGetInt},
            {"ArgList_GetFloat", ArgListGetFloat},
            {"ArgList_GetBool", ArgListGetBool},
            {"ArgList_GetString", ArgListGetString},
            {"ArgList_GetResourceHandle", ArgListGetResourceHandle},
            {"ArgList_GetName", ArgListGetName},
            {"GetResourceSystem", GetResourceSystem},
            {"ResourceSystem_GetHandleByName", ResourceSystemGetHandleByName},
            {"new_ArgList", NewArgList},
            {"ArgList_StartPack", ArgListStartPack},
            {"ArgList_PackString", ArgListPackString},
            {"ArgList_PackInt", ArgListPackInt},
            {"ArgList_PackResourceHandle", ArgListPackResourceHandle},
            {"ExecuteMethod", ExecuteMethod},
            {"ResourceHandle_Release", ResourceHandleRelease},
            {nullptr, nullptr},
        };
        return s_Functions;
    }

private:
    /// The argument list of a delivery still in progress: a list kept past its delivery is refused,
    /// since its record has gone back to the pool.
    static const ArgList* CheckArgList(lua_State* L, int index, const char* pFunction)
    {
        const ArgList* pList = Codec::CheckArgList(L, index, pFunction);
        if (!LuaSystem::GetInstance()->IsReceiveArgListLive(pList))
        {
            lua_pushfstring(L, "Error in %s, the argument list is no longer valid\n", pFunction);
            Codec::Raise(L);
        }
        return pList;
    }

    static int GetCurrentResourceHandle(lua_State* L)
    {
        Codec::PushHandle(L, LuaEngineModule::GetCurrentResourceHandle());
        return 1;
    }

    static int GetResourceName(lua_State* L)
    {
        lua_pushstring(L, LuaEngineModule::GetResourceName(Codec::CheckHandle(L, 1, "GetResourceName")));
        return 1;
    }

    static int GetEventArgList(lua_State* L)
    {
        const PackedArgList* pArgs = LuaEngineModule::GetEventArgList();
        Codec::PushArgList(L, pArgs ? &pArgs->GetArgList() : nullptr);
        return 1;
    }

    static int AddEventListener(lua_State* L)
    {
        ResourceHandle* pHandle = Codec::CheckHandle(L, 1, "AddEventListener");
        lua_pushboolean(L, LuaEngineModule::AddEventListener(pHandle, *Codec::CheckArgSig(L, 2, "AddEventListener")));
        return 1;
    }

    static int RemoveEventListener(lua_State* L)
    {
        ResourceHandle* pHandle = Codec::CheckHandle(L, 1, "RemoveEventListener");
        lua_pushboolean(
            L, LuaEngineModule::RemoveEventListener(pHandle, *Codec::CheckArgSig(L, 2, "RemoveEventListener")));
        return 1;
    }

    static int AddTypeEventListener(lua_State* L)
    {
        const char* pType = Codec::CheckString(L, 1, "AddTypeEventListener");
        lua_pushboolean(
            L, LuaEngineModule::AddTypeEventListener(pType, *Codec::CheckArgSig(L, 2, "AddTypeEventListener")));
        return 1;
    }

    static int RemoveTypeEventListener(lua_State* L)
    {
        const char* pType = Codec::CheckString(L, 1, "RemoveTypeEventListener");
        lua_pushboolean(
            L, LuaEngineModule::RemoveTypeEventListener(pType, *Codec::CheckArgSig(L, 2, "RemoveTypeEventListener")));
        return 1;
    }

    static int AddMethod(lua_State* L)
    {
        ResourceHandle* pHandle = Codec::CheckHandle(L, 1, "AddMethod");
        const ArgSig& sig = *Codec::CheckArgSig(L, 2, "AddMethod");
        lua_pushboolean(L, LuaEngineModule::AddMethod(pHandle, sig, Codec::CheckString(L, 3, "AddMethod")));
        return 1;
    }

    static int RemoveMethod(lua_State* L)
    {
        ResourceHandle* pHandle = Codec::CheckHandle(L, 1, "RemoveMethod");
        const ArgSig& sig = *Codec::CheckArgSig(L, 2, "RemoveMethod");
        lua_pushboolean(L, LuaEngineModule::RemoveMethod(pHandle, sig, Codec::CheckString(L, 3, "RemoveMethod")));
        return 1;
    }

    static int NewArgSig(lua_State* L)
    {
        Codec::PushNewArgSig(L);
        return 1;
    }

    static int ArgSigClear(lua_State* L)
    {
        ArgSig* pSig = Codec::CheckArgSig(L, 1, "ArgSig_Clear");
        pSig->Clear(Codec::CheckString(L, 2, "ArgSig_Clear"));
        return 0;
    }

    template <void (ArgSig::*Add)(), int which> static int ArgSigAdd(lua_State* L)
    {
        static const char* const kNames[] = {"ArgSig_AddInt", "ArgSig_AddFloat", "ArgSig_AddBool", "ArgSig_AddString",
                                             "ArgSig_AddResourceHandle"};
        (Codec::CheckArgSig(L, 1, kNames[which])->*Add)();
        return 0;
    }

    /// The list's argument at the index (from 0), which must hold one of the wanted types.
    static int CheckArgument(lua_State* L, const ArgList& list, const std::type_info& wanted,
                             const std::type_info* pAlso, const char* pFunction)
    {
        const lua_Number number = lua_tonumber(L, 2);
        const int count = list.GetCount();
        if (std::isnan(number) || number < 0.0f || number >= static_cast<lua_Number>(count))
        {
            lua_pushfstring(L, "Error in %s, index %f is out of range [0, %d]\n", pFunction,
                            static_cast<double>(number), count - 1);
            Codec::Raise(L);
        }
        const int index = static_cast<int>(number);
        const std::type_info& type = *list.GetArgSig().GetType(index);
        if (type != wanted && (!pAlso || type != *pAlso))
        {
            lua_pushfstring(L, "Error in %s, argument %d is a %s\n", pFunction, index,
                            ArgSig::GetTypeDisplayName(type));
            Codec::Raise(L);
        }
        return index;
    }

    static int ArgListGetInt(lua_State* L)
    {
        const ArgList& list = *CheckArgList(L, 1, "ArgList_GetInt");
        lua_pushnumber(
            L, static_cast<lua_Number>(list.GetInt(CheckArgument(L, list, typeid(int), nullptr, "ArgList_GetInt"))));
        return 1;
    }

    static int ArgListGetFloat(lua_State* L)
    {
        const ArgList& list = *CheckArgList(L, 1, "ArgList_GetFloat");
        lua_pushnumber(L, list.GetFloat(CheckArgument(L, list, typeid(float), nullptr, "ArgList_GetFloat")));
        return 1;
    }

    static int ArgListGetBool(lua_State* L)
    {
        const ArgList& list = *CheckArgList(L, 1, "ArgList_GetBool");
        lua_pushboolean(L, list.GetBool(CheckArgument(L, list, typeid(bool), nullptr, "ArgList_GetBool")));
        return 1;
    }

    static int ArgListGetString(lua_State* L)
    {
        const ArgList& list = *CheckArgList(L, 1, "ArgList_GetString");
        const char* pText =
            list.GetString(CheckArgument(L, list, typeid(const char*), &typeid(char*), "ArgList_GetString"));
        // A null text is nil.
        if (pText)
            lua_pushstring(L, pText);
        else
            lua_pushnil(L);
        return 1;
    }

    static int ArgListGetResourceHandle(lua_State* L)
    {
        const ArgList& list = *CheckArgList(L, 1, "ArgList_GetResourceHandle");
        const int index = CheckArgument(L, list, typeid(ResourceHandle*), nullptr, "ArgList_GetResourceHandle");
        Codec::PushHandle(L, list.GetResourceHandle(index));
        return 1;
    }

    static int ArgListGetName(lua_State* L)
    {
        lua_pushstring(L, CheckArgList(L, 1, "ArgList_GetName")->GetName());
        return 1;
    }

    static int GetResourceSystem(lua_State* L)
    {
        Codec::PushResourceSystem(L, ResourceSystem::Instance());
        return 1;
    }

    /// The handle with one more reference for the script, or nil for a name no resource has.
    static int ResourceSystemGetHandleByName(lua_State* L)
    {
        ResourceSystem* pResources = Codec::CheckResourceSystem(L, 1, "ResourceSystem_GetHandleByName");
        Codec::PushHandle(L, pResources->GetHandleByName(Codec::CheckString(L, 2, "ResourceSystem_GetHandleByName")));
        return 1;
    }

    /// Gives back a reference the script took (ResourceSystem_GetHandleByName).
    static int ResourceHandleRelease(lua_State* L)
    {
        if (ResourceHandle* pHandle = Codec::CheckHandle(L, 1, "ResourceHandle_Release"))
            pHandle->Release();
        return 0;
    }

    static int NewArgList(lua_State* L)
    {
        Codec::PushNewArgList(L);
        return 1;
    }

    static int ArgListStartPack(lua_State* L)
    {
        ArgList* pList = Codec::CheckOwnedArgList(L, 1, "ArgList_StartPack");
        pList->StartPack(Codec::CheckString(L, 2, "ArgList_StartPack"));
        return 0;
    }

    /// The list keeps the Lua string's address: it is used while the string lives.
    static int ArgListPackString(lua_State* L)
    {
        ArgList* pList = Codec::CheckOwnedArgList(L, 1, "ArgList_PackString");
        pList->PackString(Codec::CheckString(L, 2, "ArgList_PackString"));
        return 0;
    }

    static int ArgListPackInt(lua_State* L)
    {
        ArgList* pList = Codec::CheckOwnedArgList(L, 1, "ArgList_PackInt");
        pList->PackInt(static_cast<int>(lua_tointeger(L, 2)));
        return 0;
    }

    static int ArgListPackResourceHandle(lua_State* L)
    {
        ArgList* pList = Codec::CheckOwnedArgList(L, 1, "ArgList_PackResourceHandle");
        pList->PackResourceHandle(Codec::CheckHandle(L, 2, "ArgList_PackResourceHandle"));
        return 0;
    }

    /// The method the list's signature names on the handle's channel; a handle without a channel
    /// runs nothing.
    static int ExecuteMethod(lua_State* L)
    {
        ResourceHandle* pHandle = Codec::CheckHandle(L, 1, "ExecuteMethod");
        ArgList* pList = Codec::CheckOwnedArgList(L, 2, "ExecuteMethod");
        if (pHandle && pHandle->GetChannel())
            pHandle->GetChannel()->ExecuteMethod(*pList);
        return 0;
    }
};
