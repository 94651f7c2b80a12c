/*
 * Runs the Havok world for the engine and casts rays into it. Init creates the HavokManager and
 * InitWorld then makes the world in it; shutdown goes the other way round, UninitWorld before
 * Uninit. FinishPhysics hands the engine's delta to StepWorld, which splits it into steps under
 * the world write lock. The point form of CastRay takes the same lock and reads the component back
 * from the property stored on the hit object; the direction form builds a segment and calls the
 * point form.
 */
#include "Tools/Engine/Physics/PhysicsSystem.h"

#include "Platform/Havok/Physics/hkpGroupFilter.h"
#include "Platform/Havok/Physics/hkpRigidBody.h"
#include "Platform/Havok/Physics/hkpWorld.h"
#include "Platform/Havok/Physics/hkpWorldRayCast.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/DebugGraphics.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Physics/CollisionLayer.h"
#include "Tools/Engine/Physics/HavokManager.h"
#include "Tools/Engine/Physics/HavokWorldScopedWriteLock.h"

namespace
{
RegistryBool s_TVisPAL("Renderer", "TVisPAL", false);
RegistryBool s_RenderRaycasting("SceneManager", "RenderRaycasting", false);

// NaN is the one value that compares unequal to itself, so the test finds it in any of the three
// components. Compiler options that assume there are no NaNs would break it.
bool IsNaN(const Vector& v)
{
    return v.vector.x != v.vector.x || v.vector.y != v.vector.y || v.vector.z != v.vector.z;
}

hkVector4 ToHk(const Vector& v)
{
    hkVector4 out;
    out.set(v.vector.x, v.vector.y, v.vector.z);
    return out;
}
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
    static ResourceTypeCache s_Type;
    return s_Type.Get("PhysicsSystem");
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
    // Without a manager only the resource part is undone. The pointer is cleared, so a StepWorld
    // call after this returns at once.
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
    // The slack merges a short rest into the last step. At the NTSC step of about 0.0334 s the
    // loop runs while at least about 0.0417 s remains: a 0.04 s frame is one step of 0.04, while a
    // 0.1 s frame gives two full steps and a last one of about 0.0333.
    while (dt >= step + kStepSlack)
    {
        pWorld->stepDeltaTime(step);
        m_pHavokManager->CountStep();
        dt -= step;
    }
    // After a pass of the loop about the slack or more is left, so this test matters only for a
    // frame that was close to zero, or negative, from the start.
    if (dt > kMinStep)
    {
        pWorld->stepDeltaTime(dt);
        m_pHavokManager->CountStep();
    }
    // Gets the whole frame time, not a step, and runs even when no step was made.
    m_pHavokManager->StepVisualDebugger(deltaSeconds);
    m_pHavokManager->FinishPhysics();
}

bool PhysicsSystem::CastRay(short layer, const Vector& from, const Vector& to, float& hitFraction, hkVector4& hitNormal,
                            Component** ppHitComponent, const char* pUserLayers, hkpRigidBody** ppHitBody)
{
    if (s_RenderRaycasting)
    {
        DebugGraphics::Instance()->SetColor(0xFF00FF00);
        DebugGraphics::Instance()->RenderVector(from, to);
    }
    if (IsNaN(from))
    {
        VQASSERT(0, "Trying to cast rays with NAN 'from' Vector");
        return false;
    }
    if (IsNaN(to))
    {
        VQASSERT(0, "Trying to cast rays with NAN 'to' Vector");
        return false;
    }
    hkpWorldRayCastInput input;
    input.m_from = ToHk(from);
    input.m_to = ToHk(to);
    input.m_filterInfo = hkpGroupFilter::calcFilterInfo(layer, 0, 0, 0);
    hkpWorldRayCastOutput output;
    {
        HavokWorldScopedWriteLock lock;
        if (!lock.GetWorld())
            return false;
        // The layer list is state of the shared manager, not of this ray, so it is set inside the
        // same lock as the cast.
        if (layer == CollisionLayer_UserRaycast)
            m_pHavokManager->SetUserRaycastLayers(pUserLayers);
        lock.GetWorld()->castRay(input, output);
    }
    if (!output.hasHit())
        return false;
    hitFraction = output.m_hitFraction;
    hitNormal = output.m_normal;
    if (ppHitBody)
        *ppHitBody = nullptr;
    if (ppHitComponent)
    {
        // An object without the component property yields a null component, yet the hit still
        // counts.
        const hkpCollidable* pRoot = output.m_rootCollidable->getRootCollidable();
        hkpWorldObject* pObject = pRoot->getOwner();
        // A phantom's owner is no rigid body: the body output stays null.
        if (pRoot->getType() != hkpWorldObject::BROAD_PHASE_PHANTOM && ppHitBody)
            *ppHitBody = static_cast<hkpRigidBody*>(pObject);
        *ppHitComponent = pObject && pObject->hasProperty(kComponentProperty)
                              ? static_cast<Component*>(pObject->getProperty(kComponentProperty).getPtr())
                              : nullptr;
    }
    return true;
}

float PhysicsSystem::CastRay(short layer, const Vector& origin, const Vector& direction, Vector* pHitPoint,
                             Vector* pHitNormal, float length, Component** ppHitComponent, const char* pUserLayers,
                             hkpRigidBody** ppHitBody)
{
    // The direction is not normalised. With origin (0,0,0), direction (2,0,0) and length 10 the
    // segment ends at (20,0,0); a hit at fraction 0.25 returns 2.5 and the point (5,0,0).
    const Vector end(origin.vector.x + direction.vector.x * length, origin.vector.y + direction.vector.y * length,
                     origin.vector.z + direction.vector.z * length);
    float fraction = kNoHit;
    hkVector4 normal;
    if (!CastRay(layer, origin, end, fraction, normal, ppHitComponent, pUserLayers, ppHitBody))
        return kNoHit;
    const float distance = length * fraction;
    pHitPoint->Set(origin.vector.x + direction.vector.x * distance, origin.vector.y + direction.vector.y * distance,
                   origin.vector.z + direction.vector.z * distance);
    pHitNormal->Set(normal(0), normal(1), normal(2));
    return distance;
}
