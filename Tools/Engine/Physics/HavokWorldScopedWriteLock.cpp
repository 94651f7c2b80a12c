/*
 * Pairs one process-wide lock with a reference and a write mark on the current world, undone in
 * reverse order on destruction.
 */
#include "Tools/Engine/Physics/HavokWorldScopedWriteLock.h"

#include "Platform/Havok/Physics/hkpWorld.h"
#include "Tools/Engine/Physics/HavokManager.h"
#include "Tools/Engine/Physics/PhysicsSystem.h"

Lock HavokWorldScopedWriteLock::s_Lock;

HavokWorldScopedWriteLock::HavokWorldScopedWriteLock() : m_pWorld(nullptr)
{
    s_Lock.Acquire();
    HavokManager* pManager = PhysicsSystem::Instance()->GetHavokManager();
    m_pWorld = pManager ? pManager->GetWorld() : nullptr;
    if (m_pWorld)
    {
        // The reference keeps the world alive until the destructor has unmarked it.
        m_pWorld->addReference();
        m_pWorld->markForWrite();
    }
}

HavokWorldScopedWriteLock::~HavokWorldScopedWriteLock()
{
    if (m_pWorld)
    {
        m_pWorld->unmarkForWrite();
        m_pWorld->removeReference();
    }
    s_Lock.Release();
}
