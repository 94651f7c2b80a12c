// The engine side of the life checks: a resource or handle object records the id of what it points
// at, and before each use the id must still lead to that same address; a delivery's argument list
// must still belong to a delivery in progress.
#include "Tools/Engine/Core/Resource.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Script/LuaSystem.h"
#include "VorpGame/Wii/LuaBindingRuntime.h"

#include <cstring>

void LuaBinding_RecordId(int live, void* ptr, char* pId)
{
    const ResourceID id = live == SWIG_LUA_LIVE_HANDLE ? static_cast<ResourceHandle*>(ptr)->m_ResourceID
                                                       : static_cast<Resource*>(ptr)->GetResourceID();
    std::strncpy(pId, id.ToString(), SWIG_LUA_ID_SIZE - 1);
    pId[SWIG_LUA_ID_SIZE - 1] = '\0';
}

bool LuaBinding_IsLive(int live, void* ptr, const char* pId)
{
    if (live == SWIG_LUA_LIVE_DELIVERY)
        return LuaSystem::GetInstance()->IsReceiveArgListLive(static_cast<const ArgList*>(ptr));
    ResourceSystem* pSystem = ResourceSystem::Instance();
    ResourceHandle* pHandle = pSystem ? pSystem->FindHandle(ResourceID(pId)) : nullptr;
    if (!pHandle)
        return false;
    if (live == SWIG_LUA_LIVE_HANDLE)
        return pHandle == ptr;
    return static_cast<void*>(pHandle->m_pResource) == ptr;
}
