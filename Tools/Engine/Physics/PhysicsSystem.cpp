#include "Tools/Engine/Physics/PhysicsSystem.h"

#include "Platform/Havok/Physics/hkpWorld.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Physics/HavokManager.h"
#include "Tools/Engine/Physics/HavokWorldScopedWriteLock.h"

namespace
{
RegistryBool s_TVisPAL("Renderer", "TVisPAL", false);
} // namespace

PhysicsSystem* PhysicsSystem::Instance()
{
    // Never destroyed, like the other systems: at exit it may still be started (a run that ends
    // without shutdown), and its destruction would then assert after the assert window is gone.
    static PhysicsSystem* s_pInstance = new PhysicsSystem;
    return s_pInstance;
}

PhysicsSystem::PhysicsSystem() : m_pHavokManager(nullptr) {}

PhysicsSystem::~PhysicsSystem() = default;

void PhysicsSystem::Register()
{
    ResourceSystem::Instance()->AddResourceType("PhysicsSystem", "SystemResource", nullptr);
}

ResourceType* PhysicsSystem::StaticType()
{
    static ResourceType* s_pType = ResourceSystem::Instance()->GetResourceType("PhysicsSystem");
    return s_pType;
}

ResourceType* PhysicsSystem::GetResourceType() const
{
    return StaticType();
}

void PhysicsSystem::Init()
{
    Resource::Init("PhysicsSystem", false);
    ResourceSystem::Instance()->AddResource(this);
    {
        AllocationScope scope("Havok", "PhysicsSystem::Init");
        m_pHavokManager = new HavokManager;
    }
    m_pHavokManager->Init();
}

void PhysicsSystem::Uninit()
{
    if (m_pHavokManager)
    {
        m_pHavokManager->Uninit();
        delete m_pHavokManager;
        m_pHavokManager = nullptr;
    }
    ResourceSystem::Instance()->RemoveResource(this);
    Resource::Uninit();
}

void PhysicsSystem::InitWorld()
{
    m_pHavokManager->InitWorld();
}

void PhysicsSystem::UninitWorld()
{
    m_pHavokManager->UninitWorld();
}

float PhysicsSystem::StartPhysics()
{
    return ResourceSystem::Instance()->IsPaused() ? 0.0f : Engine::Instance()->GetDeltaSeconds();
}

void PhysicsSystem::FinishPhysics()
{
    StepWorld(Engine::Instance()->GetDeltaSeconds());
}

void PhysicsSystem::StepWorld(float deltaSeconds)
{
    // A paused frame's time is dropped, not carried over.
    if (!m_pHavokManager || !m_pHavokManager->GetWorld() || ResourceSystem::Instance()->IsPaused())
        return;
    HavokWorldScopedWriteLock lock;
    hkpWorld* pWorld = lock.GetWorld();
    const float step = s_TVisPAL ? kStepPAL : kStepNTSC;
    float dt = deltaSeconds;
    while (dt >= step + kStepSlack)
    {
        pWorld->stepDeltaTime(step);
        m_pHavokManager->CountStep();
        dt -= step;
    }
    if (dt > kMinStep)
    {
        pWorld->stepDeltaTime(dt);
        m_pHavokManager->CountStep();
    }
    m_pHavokManager->StepVisualDebugger(deltaSeconds);
    m_pHavokManager->FinishPhysics();
}
