// The kit's world step against a plain Bullet world stepping the same pile of boxes, so the cost of
// the kit's own work around each step (keyframes, damping, limits, the border, the pair decision)
// shows as the difference.
#include "Platform/Havok/Common/hkBaseSystem.h"
#include "Platform/Havok/Physics/hkpGroupFilter.h"
#include "Platform/Havok/Physics/hkpInertiaTensorComputer.h"
#include "Platform/Havok/Physics/hkpPrimitiveShapes.h"
#include "Platform/Havok/Physics/hkpWorld.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <vector>

namespace
{
// Builds the same pile of 216 boxes over a ground slab in two engines, with equal mass, gravity
// and layout. Each benchmark first runs kWarmSteps untimed steps so that the boxes have fallen
// into contact, then times one world step per iteration. The world is kept between iterations, so
// the pile goes on settling while it is measured.
const int kSide = 6; // a 6 x 6 x 6 pile
const int kWarmSteps = 30;

hkVector4 Vec(hkReal x, hkReal y, hkReal z)
{
    hkVector4 v;
    v.set(x, y, z);
    return v;
}

void KitStep(benchmark::State& state)
{
    hkMemory* memory = new hkMemory();
    hkBaseSystem::init(memory, nullptr, nullptr);
    memory->removeReference();
    {
        // The inner block makes the locals built on the kit go out of scope before
        // hkBaseSystem::quit.
        hkpWorldCinfo info;
        info.m_gravity = Vec(0, -9.81f, 0);
        info.setupSolverInfo(hkpWorldCinfo::SOLVER_TYPE_4ITERS_MEDIUM);
        info.m_broadPhaseBorderBehaviour = hkpWorldCinfo::BROADPHASE_BORDER_DO_NOTHING;
        hkpWorld* world = new hkpWorld(info);
        hkpGroupFilter* filter = new hkpGroupFilter();
        world->setCollisionFilter(filter);
        filter->removeReference();
        hkpShape* ground = new hkpBoxShape(Vec(50, 0.5f, 50), 0.0f);
        hkpShape* box = new hkpBoxShape(Vec(0.45f, 0.45f, 0.45f));
        hkpRigidBodyCinfo fixed;
        fixed.m_shape = ground;
        fixed.m_motionType = hkpMotion::MOTION_FIXED;
        // With a half height of 0.5, this puts the top of the slab at y = 0.
        fixed.m_position = Vec(0, -0.5f, 0);
        hkpRigidBody* groundBody = new hkpRigidBody(fixed);
        world->addEntity(groundBody);
        groundBody->removeReference();
        for (int i = 0; i < kSide * kSide * kSide; ++i)
        {
            hkpRigidBodyCinfo ci;
            ci.m_shape = box;
            hkpInertiaTensorComputer::setShapeVolumeMassProperties(box, 1.0f, ci);
            // x runs fastest, then z, then height. Box 43 has column 1, row 1 and layer 1, so it
            // starts at (1.1, 1.7, 1.1).
            ci.m_position = Vec(1.1f * (i % kSide), 0.6f + 1.1f * (i / (kSide * kSide)), 1.1f * ((i / kSide) % kSide));
            hkpRigidBody* body = new hkpRigidBody(ci);
            world->addEntity(body);
            body->removeReference();
        }
        // The shapes are shared by the bodies, so the creation references are dropped once the
        // last body exists.
        ground->removeReference();
        box->removeReference();
        for (int i = 0; i < kWarmSteps; ++i)
            world->stepDeltaTime(1.0f / 60.0f);
        for (auto _ : state)
            world->stepDeltaTime(1.0f / 60.0f);
        world->removeReference();
    }
    hkBaseSystem::quit();
}
BENCHMARK(KitStep)->Unit(benchmark::kMicrosecond);

void BulletStep(benchmark::State& state)
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0, -9.81f, 0));
    // Bullet's default is 10 iterations; 4 matches the solver type chosen for the kit.
    world.getSolverInfo().m_numIterations = 4;
    btBoxShape ground(btVector3(50, 0.5f, 50));
    ground.setMargin(0.0f);
    btBoxShape box(btVector3(0.5f, 0.5f, 0.5f));
    // Bullet takes a box's margin out of its half extents, so the core is 0.45, the half extent
    // given to the kit's box, and the outer size stays 0.5.
    box.setMargin(0.05f);
    std::vector<btRigidBody*> bodies;
    btRigidBody groundBody(0.0f, nullptr, &ground);
    groundBody.getWorldTransform().setOrigin(btVector3(0, -0.5f, 0));
    world.addRigidBody(&groundBody);
    btVector3 inertia;
    // One result serves all the boxes, which share shape and mass.
    box.calculateLocalInertia(1.0f, inertia);
    for (int i = 0; i < kSide * kSide * kSide; ++i)
    {
        btRigidBody* body = new btRigidBody(1.0f, nullptr, &box, inertia);
        body->getWorldTransform().setOrigin(
            btVector3(1.1f * (i % kSide), 0.6f + 1.1f * (i / (kSide * kSide)), 1.1f * ((i / kSide) % kSide)));
        world.addRigidBody(body);
        bodies.push_back(body);
    }
    for (int i = 0; i < kWarmSteps; ++i)
        world.stepSimulation(1.0f / 60.0f, 0);
    for (auto _ : state)
        world.stepSimulation(1.0f / 60.0f, 0);
    for (btRigidBody* body : bodies)
    {
        world.removeRigidBody(body);
        delete body;
    }
    // groundBody is declared after the world and so is destroyed first; it must be removed before
    // the world could touch it again.
    world.removeRigidBody(&groundBody);
}
BENCHMARK(BulletStep)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
