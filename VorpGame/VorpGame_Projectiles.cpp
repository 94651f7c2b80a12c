// The projectile manager the game makes for a level and takes down with it.
#include "VorpGame/VorpGame.h"

#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "VorpGame/ProjectileManagerEntity.h"

// Owns the one projectile manager through m_pProjectileManager: a second init keeps the existing
// object, while bind and uninit do nothing on null. Teardown runs setup backwards, unbinding and
// unregistering before the delete so that the resource system is not left with a dead entry, and
// nulls the pointer so that a later init can build anew.
void VorpGame::InitProjectileManagerEntity()
{
    if (m_pProjectileManager)
        return;
    AllocationScope heap("Engine", "VorpGame::InitProjectileManagerEntity");
    VQSetMemoryInfo(__FILE__, __LINE__);
    m_pProjectileManager = new ProjectileManagerEntity;
    m_pProjectileManager->Init();
    m_pProjectileManager->SetAllowRecycling(false);
    ResourceSystem::Instance()->AddResource(m_pProjectileManager);
}

void VorpGame::BindProjectileManagerEntity()
{
    if (m_pProjectileManager)
        m_pProjectileManager->Bind();
}

void VorpGame::UninitProjectileManagerEntity()
{
    if (!m_pProjectileManager)
        return;
    m_pProjectileManager->Unbind();
    ResourceSystem::Instance()->RemoveResource(m_pProjectileManager);
    m_pProjectileManager->Uninit();
    delete m_pProjectileManager;
    m_pProjectileManager = nullptr;
}
