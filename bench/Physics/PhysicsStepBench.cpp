// A frame of the physics system (the world lock, the fixed step, the border flush, every kit and
// Bullet allocation from the heap "Havok" through the counting hooks) against the same pile of
// boxes stepped through the kit alone on the C library's memory, so the engine's share of a step
// shows as the difference.
#include "Platform/Havok/Common/hkBaseSystem.h"
#include "Platform/Havok/Physics/hkpGroupFilter.h"
#include "Platform/Havok/Physics/hkpInertiaTensorComputer.h"
#include "Platform/Havok/Physics/hkpPrimitiveShapes.h"
#include "Platform/Havok/Physics/hkpWorld.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/ProfilerSystem.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Physics/CollisionLayer.h"
#include "Tools/Engine/Physics/HavokManager.h"
#include "Tools/Engine/Physics/HavokWorldScopedWriteLock.h"
#include "Tools/Engine/Physics/PhysicsSystem.h"

#include <benchmark/benchmark.h>

namespace
{
const int kSide = 6; // a 6 x 6 x 6 pile
const int kWarmSteps = 30;
const float kFrame = 1.0f / 60.0f;

hkVector4 Vec(hkReal x, hkReal y, hkReal z)
{
    hkVector4 v;
    v.set(x, y, z);
    return v;
}

void AddPile(hkpWorld* pWorld)
{
    hkpShape* pGround = new hkpBoxShape(Vec(50, 0.5f, 50), 0.0f);
    hkpShape* pBox = new hkpBoxShape(Vec(0.45f, 0.45f, 0.45f));
    hkpRigidBodyCinfo fixed;
    fixed.m_shape = pGround;
    fixed.m_motionType = hkpMotion::MOTION_FIXED;
    fixed.m_position = Vec(0, -0.5f, 0);
    fixed.m_collisionFilterInfo = hkpGroupFilter::calcFilterInfo(CollisionLayer_EnvironmentFixed);
    hkpRigidBody* pGroundBody = new hkpRigidBody(fixed);
    pWorld->addEntity(pGroundBody);
    pGroundBody->removeReference();
    for (int i = 0; i < kSide * kSide * kSide; ++i)
    {
        hkpRigidBodyCinfo info;
        info.m_shape = pBox;
        info.m_collisionFilterInfo = hkpGroupFilter::calcFilterInfo(CollisionLayer_EnvironmentMovable);
        hkpInertiaTensorComputer::setShapeVolumeMassProperties(pBox, 1.0f, info);
        info.m_position = Vec(1.1f * (i % kSide), 0.6f + 1.1f * (i / (kSide * kSide)), 1.1f * ((i / kSide) % kSide));
        hkpRigidBody* pBody = new hkpRigidBody(info);
        pWorld->addEntity(pBody);
        pBody->removeReference();
    }
    pGround->removeReference();
    pBox->removeReference();
}

// Runs first, while the kit's hooks are still the C library's.
void KitStepOnCLibraryMemory(benchmark::State& state)
{
    hkMemory* pMemory = new hkMemory();
    hkBaseSystem::init(pMemory, nullptr, nullptr);
    pMemory->removeReference();
    hkpWorldCinfo info;
    info.m_gravity = Vec(0, -9.81f, 0);
    info.setBroadPhaseWorldSize(12000.0f);
    info.setupSolverInfo(hkpWorldCinfo::SOLVER_TYPE_4ITERS_MEDIUM);
    info.m_broadPhaseBorderBehaviour = hkpWorldCinfo::BROADPHASE_BORDER_DO_NOTHING;
    hkpWorld* pWorld = new hkpWorld(info);
    hkpGroupFilter* pFilter = new hkpGroupFilter();
    DisableCollisionLayerPairs(pFilter);
    pWorld->setCollisionFilter(pFilter);
    pFilter->removeReference();
    AddPile(pWorld);
    for (int i = 0; i < kWarmSteps; ++i)
        pWorld->stepDeltaTime(kFrame);
    for (auto _ : state)
        pWorld->stepDeltaTime(kFrame);
    pWorld->removeReference();
    hkBaseSystem::quit();
}
BENCHMARK(KitStepOnCLibraryMemory)->Unit(benchmark::kMicrosecond);

// The engine's singletons start once per process; the benchmark library calls this more than once.
PhysicsSystem* StartPhysicsSystem()
{
    Thread::SetMainThreadId(Thread::GetCurrentThreadId());
    static const MemoryRegistryValue kHavok[] = {
        {"Size", 8 << 20, nullptr}, {"Alignment", 32, nullptr}, {"Bank", 2, nullptr}};
    static const MemoryRegistryHeap kHeaps[] = {{"Havok", kHavok, 3}};
    MemoryManager::Instance().Init(kHeaps, 1);
    ProfilerSystem::Instance().Init();
    ResourceSystem::Instance()->Init();
    PhysicsSystem::Register();
    Registry::Instance()->AllocHandle("Game", "PhysicsWorldSize")->SetValue(12000.0f);
    PhysicsSystem* pPhysics = PhysicsSystem::Instance();
    pPhysics->Init();
    return pPhysics;
}

// A fresh world per run, as the kit's benchmark makes one, so both step a pile equally settled.
void PhysicsSystemFrame(benchmark::State& state)
{
    static PhysicsSystem* s_pPhysics = StartPhysicsSystem();
    s_pPhysics->InitWorld();
    {
        HavokWorldScopedWriteLock lock;
        AddPile(lock.GetWorld());
    }
    for (int i = 0; i < kWarmSteps; ++i)
        s_pPhysics->StepWorld(kFrame);
    for (auto _ : state)
        s_pPhysics->StepWorld(kFrame);
    s_pPhysics->UninitWorld();
}
BENCHMARK(PhysicsSystemFrame)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
