#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "VorpGame/VorpGame.h"

void VorpGame::InitDynamicContentEntity()
{
    if (m_DynamicContentEntityAdded)
        return;
    AllocationScope heap("Engine", "VorpGame::InitDynamicContentEntity");
    m_DynamicContentEntity.Init();
    ResourceSystem::Instance()->AddResource(&m_DynamicContentEntity);
    m_DynamicContentEntityAdded = true;
}

void VorpGame::UninitDynamicContentEntity()
{
    if (!m_DynamicContentEntityAdded)
        return;
    ResourceSystem::Instance()->RemoveResource(&m_DynamicContentEntity);
    m_DynamicContentEntity.Uninit();
    m_DynamicContentEntityAdded = false;
}

bool VorpGame::TakeReturnToFrontEnd()
{
    if (!m_ReturnToFrontEnd || m_DynamicContentEntity.IsSaving())
        return false;
    m_ReturnToFrontEnd = false;
    return true;
}
