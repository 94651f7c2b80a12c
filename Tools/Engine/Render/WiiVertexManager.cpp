#include "Tools/Engine/Render/WiiVertexManager.h"

#include "Platform/Console/OSCache.h"
#include "Tools/Engine/Core/ResourceHandle.h"

WiiVertexManager* WiiVertexManager::Instance()
{
    static WiiVertexManager s_Instance;
    return &s_Instance;
}

void WiiVertexManager::SetMaterial(ResourceHandle* pModelHandle, ResourceHandle* pMaterialHandle)
{
    // New references first, so setting the same pair again never frees a handle.
    if (pModelHandle)
        pModelHandle->AddRef();
    if (pMaterialHandle)
        pMaterialHandle->AddRef();
    if (m_pModelHandle)
        m_pModelHandle->Release();
    if (m_pMaterialHandle)
        m_pMaterialHandle->Release();
    m_pModelHandle = pModelHandle;
    m_pMaterialHandle = pMaterialHandle;
}

void WiiVertexManager::Done()
{
    SetMaterial(nullptr, nullptr);
    m_pSkin = nullptr;
}

void WiiVertexManager::DoPPCSync()
{
    if (__atomic_exchange_n(&m_NeedsSync, false, __ATOMIC_ACQ_REL))
        PPCSync();
}
