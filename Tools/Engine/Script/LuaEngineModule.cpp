#include "Tools/Engine/Script/LuaEngineModule.h"

#include "Tools/Engine/Core/Resource.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Script/LuaContext.h"
#include "Tools/Engine/Script/LuaSystem.h"

namespace
{
/// The registration on the type's handle; GetTypeHandle's reference is given back after.
template <class Call> bool WithTypeHandle(const char* pTypeName, Call call)
{
    if (!LuaSystem::GetInstance()->GetLuaObject())
        return false;
    ResourceHandle* pType = ResourceSystem::Instance()->GetTypeHandle(pTypeName);
    if (!pType)
        return false;
    const bool result = call(pType);
    pType->Release();
    return result;
}
} // namespace

ResourceHandle* LuaEngineModule::GetCurrentResourceHandle()
{
    LuaContext* pContext = LuaSystem::GetInstance()->GetLuaContext();
    return pContext ? pContext->GetParentResource() : nullptr;
}

PackedArgList* LuaEngineModule::GetEventArgList()
{
    LuaContext* pContext = LuaSystem::GetInstance()->GetLuaContext();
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
    return pSystem->RemoveEventListener(pSystem->GetLuaObject(), pHandle, sig);
}

bool LuaEngineModule::AddTypeEventListener(const char* pTypeName, const ArgSig& sig)
{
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
    return pSystem->RemoveMethod(pSystem->GetLuaObject(), pHandle, sig, pFunctionName);
}

const char* LuaEngineModule::GetResourceName(ResourceHandle* pHandle)
{
    if (!ResourceHandle::CheckResourceLoaded(pHandle, __FILE__, __LINE__) || !pHandle->m_pResource)
        return "";
    return pHandle->m_pResource->GetName();
}
