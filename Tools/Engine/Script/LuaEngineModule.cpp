/*
 * Gives scripts their way into the engine: static functions that fetch a singleton, the current
 * Lua context or a handle's channel, and forward one call to it. Registrations are made for the
 * Lua object that is current in the Lua system at that moment. The variants that take a type name
 * resolve it to a handle, hold that handle for the length of one call and then release it.
 * Registry access runs through one reading and one writing template. Where the target is absent,
 * the functions mostly return an empty result or do nothing, so a script gets no separate error
 * value.
 */
#include "Tools/Engine/Script/LuaEngineModule.h"

#include "Tools/Engine/Audio/SoundSystem.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/GameSystem.h"
#include "Tools/Engine/Core/Resource.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Core/ResourceType.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/DebugGraphics.h"
#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/Engine/Input/InputSystem.h"
#include "Tools/Engine/Script/LuaContext.h"
#include "Tools/Engine/Script/LuaSystem.h"
#include "Tools/Engine/UI/StringTranslator.h"

namespace
{
/// The registration on the type's handle; GetTypeHandle's reference is given back after.
template <class Call> bool WithTypeHandle(const char* pTypeName, Call call)
{
    // Tested before the lookup, so without a current object no type reference is taken and an
    // unknown name is not even looked up.
    if (!LuaSystem::GetInstance()->GetLuaObject())
        return false;
    ResourceHandle* pType = ResourceSystem::Instance()->GetTypeHandle(pTypeName);
    if (!pType)
        return false;
    // The result is stored so that the handle can be released before returning. A LuaChannelRecord
    // built on the handle during the call adds its own reference, so this release does not take
    // the handle away from it.
    const bool result = call(pType);
    pType->Release();
    return result;
}

/// The call on the named type's channel; an unknown type asserts in the lookup and sends nothing.
template <class Call> void OnTypeChannel(const char* pTypeName, Call call)
{
    ResourceHandle* pType = ResourceSystem::Instance()->GetTypeHandle(pTypeName);
    if (!pType)
        return;
    if (pType->GetChannel())
        call(pType->GetChannel());
    // Released only after the call, so the handle is held while its channel is in use; a type
    // without a channel reaches this line too.
    pType->Release();
}

Channel* ChannelOf(ResourceHandle* pHandle)
{
    // Folds a null handle and a handle without a channel into one null, so the callers below need
    // a single test and drop the call in both cases.
    return pHandle ? pHandle->GetChannel() : nullptr;
}

/// The existing value, or null; the registry asserts for a missing one when asked.
RegistryHandle* ExistingValue(const char* pKey, const char* pName, bool assertOnFailure)
{
    return Registry::Instance()->GetHandle(pKey, pName, assertOnFailure);
}

template <class T> T ReadRegistry(const char* pKey, const char* pName, bool assertOnFailure, T missing)
{
    RegistryHandle* pValue = ExistingValue(pKey, pName, assertOnFailure);
    if (!pValue)
        return missing;
    // Starting from the fallback means the result is defined even if GetValue leaves its output
    // untouched.
    T value = missing;
    pValue->GetValue(&value);
    return value;
}

// T is deduced from the argument, so the parameter type of the calling setter decides which type
// SetValue is given.
template <class T> void WriteRegistry(const char* pKey, const char* pName, T value)
{
    // Setters only change what exists: the registry asserts for a missing value.
    if (RegistryHandle* pValue = ExistingValue(pKey, pName, true))
        pValue->SetValue(value);
}
} // namespace

InputSystem* LuaEngineModule::GetInputSystem()
{
    return InputSystem::Instance();
}

GameSystem* LuaEngineModule::GetGameSystem()
{
    return GameSystem::Instance();
}

SoundSystem* LuaEngineModule::GetSoundSystem()
{
    return SoundSystem::Instance();
}

DebugGraphics* LuaEngineModule::GetDebugGraphics()
{
    return DebugGraphics::Instance();
}

Registry* LuaEngineModule::GetRegistry()
{
    return Registry::Instance();
}

ResourceSystem* LuaEngineModule::GetResourceSystem()
{
    return ResourceSystem::Instance();
}

ResourceHandle* LuaEngineModule::GetCurrentResourceHandle()
{
    LuaContext* pContext = LuaSystem::GetInstance()->GetLuaContext();
    // The handle is borrowed: no reference is added here, so code that keeps it beyond the call
    // must add its own.
    return pContext ? pContext->GetParentResource() : nullptr;
}

PackedArgList* LuaEngineModule::GetEventArgList()
{
    LuaContext* pContext = LuaSystem::GetInstance()->GetLuaContext();
    // This is the top record, so during a nested delivery in the same context the inner call's
    // arguments are returned, and the outer ones show again after the pop.
    return pContext ? pContext->GetReceiveArgList() : nullptr;
}

bool LuaEngineModule::AddEventListener(ResourceHandle* pHandle, const ArgSig& sig)
{
    LuaSystem* pSystem = LuaSystem::GetInstance();
    return pSystem->AddEventListener(pSystem->GetLuaObject(), pHandle, sig);
}

bool LuaEngineModule::RemoveEventListener(ResourceHandle* pHandle, const ArgSig& sig)
{
    LuaSystem* pSystem = LuaSystem::GetInstance();
    // Uses the object that is current at removal, which need not be the one that registered; run
    // it from the same object that added the listener.
    return pSystem->RemoveEventListener(pSystem->GetLuaObject(), pHandle, sig);
}

bool LuaEngineModule::AddTypeEventListener(const char* pTypeName, const ArgSig& sig)
{
    // Capturing by reference holds because WithTypeHandle runs the lambda before it returns and
    // does not store it.
    return WithTypeHandle(pTypeName, [&](ResourceHandle* pType) { return AddEventListener(pType, sig); });
}

bool LuaEngineModule::RemoveTypeEventListener(const char* pTypeName, const ArgSig& sig)
{
    return WithTypeHandle(pTypeName, [&](ResourceHandle* pType) { return RemoveEventListener(pType, sig); });
}

bool LuaEngineModule::AddMethod(ResourceHandle* pHandle, const ArgSig& sig, const char* pFunctionName)
{
    LuaSystem* pSystem = LuaSystem::GetInstance();
    return pSystem->AddMethod(pSystem->GetLuaObject(), pHandle, sig, pFunctionName);
}

bool LuaEngineModule::RemoveMethod(ResourceHandle* pHandle, const ArgSig& sig, const char* pFunctionName)
{
    LuaSystem* pSystem = LuaSystem::GetInstance();
    // The function name is passed along with the signature, as it was in AddMethod, so give the
    // same pair when removing.
    return pSystem->RemoveMethod(pSystem->GetLuaObject(), pHandle, sig, pFunctionName);
}

const char* LuaEngineModule::GetLuaObjectNameFromHandle(ResourceHandle* pHandle, const char* pWhich)
{
    // There are three outcomes: with a null handle, "Door" comes back as the caller's own "Door"
    // pointer; an entity supplies its own name for it; a handle that yields no entity gives null,
    // so callers must expect that as well.
    if (!pHandle)
        return pWhich;
    Entity* pEntity = GetResourceAs<Entity>(pHandle, __FILE__, __LINE__);
    return pEntity ? pEntity->GetLuaObjectName(pWhich) : nullptr;
}

const char* LuaEngineModule::GetResourceHandleName(ResourceHandle* pHandle)
{
    // Reads only the id on the handle, so unlike GetResourceName it needs no loaded resource.
    return pHandle ? pHandle->m_ResourceID.ToString() : "";
}

const char* LuaEngineModule::GetResourceName(ResourceHandle* pHandle)
{
    // The load check comes first so that a null handle is turned away before its m_pResource is
    // read.
    if (!ResourceHandle::CheckResourceLoaded(pHandle, __FILE__, __LINE__) || !pHandle->m_pResource)
        return "";
    return pHandle->m_pResource->GetName();
}

bool LuaEngineModule::IsTypeOf(ResourceHandle* pHandle, const char* pTypeName)
{
    Resource* pResource = ResourceHandle::GetResource(pHandle, __FILE__, __LINE__);
    ResourceSystem* pSystem = ResourceSystem::Instance();
    // The name must be known to exist before the return below, which dereferences the result of
    // GetResourceType.
    if (!pResource || !pTypeName || !pSystem->DoesTypeExist(pTypeName))
        return false;
    const ResourceType* pType = pResource->GetResourceType();
    return pType && pType->IsTypeOf(*pSystem->GetResourceType(pTypeName));
}

Entity* LuaEngineModule::CastToEntity(ResourceHandle* pHandle)
{
    return GetResourceAs<Entity>(pHandle, __FILE__, __LINE__);
}

bool LuaEngineModule::IsSameResourceHandle(ResourceHandle* pA, ResourceHandle* pB)
{
    // Two null handles count as the same, while a null and a real one differ. Beyond that the ids
    // are compared, so two separate handle objects with equal ids are the same resource.
    if (!pA || !pB)
        return pA == pB;
    return pA->m_ResourceID == pB->m_ResourceID;
}

const char* LuaEngineModule::TranslateString(const char* pText)
{
    return StringTranslator::Instance()->Translate(pText);
}

float LuaEngineModule::GetDeltaSeconds()
{
    return Engine::Instance()->GetDeltaSeconds();
}

unsigned int LuaEngineModule::MakeARGB(int a, int r, int g, int b)
{
    // The casts wrap rather than clamp: 256 becomes 0, 300 becomes 44 and -1 becomes 255. Scripts
    // that compute a channel value must limit it to 0 to 255 themselves.
    return Color::MakeARGB(static_cast<unsigned char>(a), static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                           static_cast<unsigned char>(b));
}

void LuaEngineModule::SendEvent(ResourceHandle* pHandle, const ArgList& args)
{
    if (Channel* pChannel = ChannelOf(pHandle))
        pChannel->SendEvent(args);
}

void LuaEngineModule::SendTypeEvent(const char* pTypeName, const ArgList& args)
{
    // OnTypeChannel calls the lambda at once, so the reference to args stays valid and the type
    // handle is still held while SendEvent runs.
    OnTypeChannel(pTypeName, [&](Channel* pChannel) { pChannel->SendEvent(args); });
}

void LuaEngineModule::QueueEvent(ResourceHandle* pHandle, const ArgList& args)
{
    if (Channel* pChannel = ChannelOf(pHandle))
        pChannel->QueueEvent(args);
}

void LuaEngineModule::QueueTypeEvent(const char* pTypeName, const ArgList& args)
{
    OnTypeChannel(pTypeName, [&](Channel* pChannel) { pChannel->QueueEvent(args); });
}

void LuaEngineModule::ExecuteMethod(ResourceHandle* pHandle, ArgList& args)
{
    if (Channel* pChannel = ChannelOf(pHandle))
        pChannel->ExecuteMethod(args);
}

void LuaEngineModule::GetProperty(ResourceHandle* pHandle, ArgList& args)
{
    // With no return value, an answer can reach the caller only through args, which is why the
    // list is not const. Without a channel it stays as the caller filled it.
    if (Channel* pChannel = ChannelOf(pHandle))
        pChannel->GetProperty(args);
}

void LuaEngineModule::SetProperty(ResourceHandle* pHandle, ArgList& args)
{
    if (Channel* pChannel = ChannelOf(pHandle))
        pChannel->SetProperty(args);
}

int LuaEngineModule::GetRegistryInt(const char* pKey, const char* pName, bool assertOnFailure)
{
    return ReadRegistry<int>(pKey, pName, assertOnFailure, 0);
}

float LuaEngineModule::GetRegistryFloat(const char* pKey, const char* pName, bool assertOnFailure)
{
    return ReadRegistry<float>(pKey, pName, assertOnFailure, 0.0f);
}

bool LuaEngineModule::GetRegistryBool(const char* pKey, const char* pName, bool assertOnFailure)
{
    // A stored false and a missing value look alike to the caller; pass assertOnFailure when the
    // difference matters.
    return ReadRegistry<bool>(pKey, pName, assertOnFailure, false);
}

const char* LuaEngineModule::GetRegistryString(const char* pKey, const char* pName, bool assertOnFailure)
{
    // T is the pointer itself, so the text is not copied here and the caller gets whatever pointer
    // the registry handed out. Null means the value is missing, unlike the name getters above,
    // which use "" for nothing.
    return ReadRegistry<const char*>(pKey, pName, assertOnFailure, nullptr);
}

void LuaEngineModule::SetRegistryInt(const char* pKey, const char* pName, int value)
{
    WriteRegistry(pKey, pName, value);
}

void LuaEngineModule::SetRegistryFloat(const char* pKey, const char* pName, float value)
{
    WriteRegistry(pKey, pName, value);
}

void LuaEngineModule::SetRegistryBool(const char* pKey, const char* pName, bool value)
{
    WriteRegistry(pKey, pName, value);
}

void LuaEngineModule::SetRegistryString(const char* pKey, const char* pName, const char* pValue)
{
    // Hands over the pointer alone and, like the other setters, creates no entry when the name is
    // missing.
    WriteRegistry(pKey, pName, pValue);
}
