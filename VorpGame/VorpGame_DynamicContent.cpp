/*
 * Puts the game's player-content entity into the resource system and takes it out in reverse
 * order, with m_DynamicContentEntityAdded making repeated calls harmless.
 */
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "VorpGame/VorpGame.h"

void VorpGame::InitDynamicContentEntity()
{
    if (m_DynamicContentEntityAdded)
        return;
    AllocationScope heap("Engine", "VorpGame::InitDynamicContentEntity");
    // As Init does for the game's own type: a game bound without the game's types still has it.
    ResourceSystem* pResources = ResourceSystem::Instance();
    if (!pResources->DoesTypeExist("DynamicContentEntity"))
        DynamicContentEntity::Register();
    m_DynamicContentEntity.Init();
    pResources->AddResource(&m_DynamicContentEntity);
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

// Hands out each request once. While the entity is saving the flag stays set, so a later pass asks
// again and no return is lost.
bool VorpGame::TakeReturnToFrontEnd()
{
    if (!m_ReturnToFrontEnd || m_DynamicContentEntity.IsSaving())
        return false;
    m_ReturnToFrontEnd = false;
    return true;
}
