// A frame of the physics system (the world lock, the fixed step, the border flush, every kit and
// Bullet allocation from the heap "Havok" through the counting hooks) against the same pile of
// boxes stepped through the kit alone on the C library's memory, so the engine's share of a step
// shows as the difference; and larger piles through the kit against plain Bullet, with the ratio.
#include "Platform/Havok/Common/hkBaseSystem.h"
#include "Platform/Havok/Physics/hkpGroupFilter.h"
#include "Platform/Havok/Physics/hkpInertiaTensorComputer.h"
#include "Platform/Havok/Physics/hkpPrimitiveShapes.h"
#include "Platform/Havok/Physics/hkpWorld.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Physics/CollisionLayer.h"
#include "Tools/Engine/Physics/HavokManager.h"
#include "Tools/Engine/Physics/HavokWorldScopedWriteLock.h"
#include "Tools/Engine/Physics/PhysicsSystem.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <ctime>
#include <vector>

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

btVector3 PilePosition(int i, int side)
{
    return btVector3(1.1f * (i % side), 0.6f + 1.1f * (i / (side * side)), 1.1f * ((i / side) % side));
}

void AddPile(hkpWorld* pWorld, int count = kSide * kSide * kSide, int side = kSide)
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
    for (int i = 0; i < count; ++i)
    {
        hkpRigidBodyCinfo info;
        info.m_shape = pBox;
        info.m_collisionFilterInfo = hkpGroupFilter::calcFilterInfo(CollisionLayer_EnvironmentMovable);
        hkpInertiaTensorComputer::setShapeVolumeMassProperties(pBox, 1.0f, info);
        btVector3 p = PilePosition(i, side);
        info.m_position = Vec(p.x(), p.y(), p.z());
        hkpRigidBody* pBody = new hkpRigidBody(info);
        pWorld->addEntity(pBody);
        pBody->removeReference();
    }
    pGround->removeReference();
    pBox->removeReference();
}

hkpWorld* MakeKitWorld()
{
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
    return pWorld;
}

// Runs first, while the kit's hooks are still the C library's.
void KitStepOnCLibraryMemory(benchmark::State& state)
{
    hkMemory* pMemory = new hkMemory();
    hkBaseSystem::init(pMemory, nullptr, nullptr);
    pMemory->removeReference();
    hkpWorld* pWorld = MakeKitWorld();
    AddPile(pWorld);
    for (int i = 0; i < kWarmSteps; ++i)
        pWorld->stepDeltaTime(kFrame);
    for (auto _ : state)
        pWorld->stepDeltaTime(kFrame);
    pWorld->removeReference();
    hkBaseSystem::quit();
}
BENCHMARK(KitStepOnCLibraryMemory)->Unit(benchmark::kMicrosecond);

// The same boxes on the same floor in a plain Bullet world (a box of half extents 0.45 with the
// kit's 0.05 shell is Bullet's box of 0.5 with a 0.05 margin).
struct BulletPile
{
    BulletPile(int count, int side)
        : m_Dispatcher(&m_Configuration), m_World(&m_Dispatcher, &m_Broadphase, &m_Solver, &m_Configuration),
          m_Ground(btVector3(50, 0.5f, 50)), m_Box(btVector3(0.5f, 0.5f, 0.5f)),
          m_GroundBody(0.0f, nullptr, &m_Ground)
    {
        m_World.setGravity(btVector3(0, -9.81f, 0));
        m_World.getSolverInfo().m_numIterations = 4;
        m_Ground.setMargin(0.0f);
        m_Box.setMargin(0.05f);
        m_GroundBody.getWorldTransform().setOrigin(btVector3(0, -0.5f, 0));
        m_World.addRigidBody(&m_GroundBody);
        btVector3 inertia;
        m_Box.calculateLocalInertia(1.0f, inertia);
        for (int i = 0; i < count; ++i)
        {
            btRigidBody* pBody = new btRigidBody(1.0f, nullptr, &m_Box, inertia);
            pBody->getWorldTransform().setOrigin(PilePosition(i, side));
            m_World.addRigidBody(pBody);
            m_Bodies.push_back(pBody);
        }
    }
    ~BulletPile()
    {
        for (btRigidBody* pBody : m_Bodies)
        {
            m_World.removeRigidBody(pBody);
            delete pBody;
        }
        m_World.removeRigidBody(&m_GroundBody);
    }
    btDefaultCollisionConfiguration m_Configuration;
    btCollisionDispatcher m_Dispatcher;
    btDbvtBroadphase m_Broadphase;
    btSequentialImpulseConstraintSolver m_Solver;
    btDiscreteDynamicsWorld m_World;
    btBoxShape m_Ground;
    btBoxShape m_Box;
    btRigidBody m_GroundBody;
    std::vector<btRigidBody*> m_Bodies;
};

// The calling thread's processor time: a loaded machine's waits for a processor are left out.
double ThreadSeconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// 500 or 2,000 boxes dropped on a fixed floor and stepped 600 times through the kit and through
// Bullet directly, a step of each in turn so that both meet the machine alike: the time of a step
// each way and their ratio (kit/Bullet).
void KitAgainstBullet(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const int side = count <= 500 ? 10 : 20;
    const int steps = 600;
    hkMemory* pMemory = new hkMemory();
    hkBaseSystem::init(pMemory, nullptr, nullptr);
    pMemory->removeReference();
    double kit = 0.0, bullet = 0.0;
    for (auto _ : state)
    {
        hkpWorld* pWorld = MakeKitWorld();
        AddPile(pWorld, count, side);
        BulletPile* pPile = new BulletPile(count, side);
        for (int i = 0; i < steps; ++i)
        {
            double start = ThreadSeconds();
            pWorld->stepDeltaTime(kFrame);
            double middle = ThreadSeconds();
            pPile->m_World.stepSimulation(kFrame, 0);
            kit += middle - start;
            bullet += ThreadSeconds() - middle;
        }
        delete pPile;
        pWorld->removeReference();
    }
    hkBaseSystem::quit();
    const double perStep = 1e6 / (static_cast<double>(state.iterations()) * steps);
    state.counters["kit_us_per_step"] = kit * perStep;
    state.counters["bullet_us_per_step"] = bullet * perStep;
    state.counters["kit/Bullet"] = kit / bullet;
}
BENCHMARK(KitAgainstBullet)->Arg(500)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The engine's singletons start once per process; the benchmark library calls this more than once.
PhysicsSystem* StartPhysicsSystem()
{
    Thread::SetMainThreadId(Thread::GetCurrentThreadId());
    static const MemoryRegistryValue kHavok[] = {
        {"Size", 8 << 20, nullptr}, {"Alignment", 32, nullptr}, {"Bank", 2, nullptr}};
    static const MemoryRegistryHeap kHeaps[] = {{"Havok", kHavok, 3}};
    MemoryManager::Instance().Init(kHeaps, 1);
    ProfilerProbes::Instance().Init();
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
