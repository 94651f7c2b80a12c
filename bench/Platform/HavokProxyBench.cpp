// Characters walking in circles over a triangle-mesh floor among pillars: the kit's character proxy
// (start points, plane solve, convex sweeps) against Bullet's own kinematic character controller on
// the same scene, both stepped at 60 Hz.
#include "bench/Platform/HavokBenchKit.h"

#include "Platform/Havok/Physics/hkpCharacterProxy.h"
#include "Platform/Havok/Physics/hkpGroupFilter.h"
#include "Platform/Havok/Physics/hkpMeshShapes.h"
#include "Platform/Havok/Physics/hkpMoppBvTreeShape.h"
#include "Platform/Havok/Physics/hkpPrimitiveShapes.h"
#include "Platform/Havok/Physics/hkpShapePhantom.h"
#include "Platform/Havok/Physics/hkpWorld.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <vector>

namespace
{
// Runs the same crowd of walkers through two physics scenes that expose the same shape: a
// constructor taking the character count, a step taking the step number, and a destructor. Walk,
// the templated driver, builds a scene with the clock paused, times kSteps calls of step, and
// pauses again to destroy it. Floor, pillar positions, start points and walking velocities come
// from shared functions, so both scenes get equal input. KitScene moves its proxies itself before
// stepping its world, while BulletScene registers controllers as actions that run inside the
// world's step.
const int kCells = 32; // 32 x 32 quads of 1 m
const int kSteps = 60;
const float kDt = 1.0f / 60.0f;
const float kRadius = 0.4f;
const float kHalfSegment = 0.5f;

struct FlatFloor
{
    // Four floats a vertex and four ints a triangle give both arrays a 16-byte stride; the last
    // element is padding. The grid has 33 x 33 vertices and runs from -16 to 16 on x and z.
    FlatFloor()
    {
        for (int z = 0; z <= kCells; ++z)
            for (int x = 0; x <= kCells; ++x)
                vertices.insert(vertices.end(), {x - 0.5f * kCells, 0.0f, z - 0.5f * kCells, 0.0f});
        for (int z = 0; z < kCells; ++z)
            for (int x = 0; x < kCells; ++x)
            {
                // i is the cell's corner and j the one a row further along z. Cell 0 gives i = 0
                // and j = 33, so triangles (0, 33, 1) and (1, 33, 34). Both wind anticlockwise
                // seen from above, so their normals point up.
                int i = z * (kCells + 1) + x, j = i + kCells + 1;
                triangles.insert(triangles.end(), {i, j, i + 1, 0, i + 1, j, j + 1, 0});
            }
    }
    std::vector<float> vertices;
    std::vector<int> triangles;
};

const FlatFloor& Floor()
{
    // Built on the first call and kept until exit. Both scenes hand out raw pointers into these
    // vectors, so the arrays must outlive each scene and stay unchanged.
    static FlatFloor s_Floor;
    return s_Floor;
}

btVector3 PillarAt(int i)
{
    // Six to a row, 4 m apart, from -10 to 10: pillar 7 stands at x = -6, z = -6. The height 1.5
    // equals the half height, so the base rests on the floor.
    return btVector3(4.0f * (i % 6) - 10.0f, 1.5f, 4.0f * (i / 6) - 10.0f);
}
const int kPillars = 36;

btVector3 CharacterAt(int i)
{
    // Eight to a row on odd coordinates from -7, while pillar centres are on even ones. The 1 m
    // offset leaves 0.1 m between a 0.4 m radius and a 0.5 m pillar half width. The capsule starts
    // 0.05 m above the floor.
    return btVector3(2.0f * (i % 8) - 8.0f + 1.0f, kHalfSegment + kRadius + 0.05f, 2.0f * (i / 8) - 8.0f + 1.0f);
}

// Each character circles at 4 m/s, a different phase each, so they meet pillars and walls.
btVector3 WalkVelocity(int character, int step)
{
    // 0.05 radians a step is 3 radians a second, so at 4 m/s the unobstructed circle has a radius
    // of about 1.33 m, and 60 steps cover a little under half of it.
    float t = 0.05f * static_cast<float>(step) + 0.7f * static_cast<float>(character);
    return btVector3(4.0f * std::cos(t), 0.0f, 4.0f * std::sin(t));
}

hkVector4 Vec(const btVector3& v)
{
    hkVector4 r;
    r.set(v.x(), v.y(), v.z());
    return r;
}

struct KitScene
{
    explicit KitScene(int characters)
    {
        hkpWorldCinfo info;
        world = new hkpWorld(info);
        hkpGroupFilter* filter = new hkpGroupFilter();
        // The phantoms below are all in layer 6, so characters pass through one another. The
        // Bullet scene gets the same result from its collision mask.
        filter->disableCollisionsBetween(6, 6);
        world->setCollisionFilter(filter);
        filter->removeReference();

        hkpExtendedMeshShape* mesh = new hkpExtendedMeshShape(0.0f);
        hkpExtendedMeshShape::TrianglesSubpart part;
        part.m_numTriangleShapes = static_cast<int>(Floor().triangles.size() / 4);
        part.m_vertexBase = Floor().vertices.data();
        part.m_numVertices = static_cast<int>(Floor().vertices.size() / 4);
        part.m_indexBase = Floor().triangles.data();
        mesh->addTrianglesSubpart(part);
        // Matches the winding of the triangles made by FlatFloor; changing one means changing the
        // other.
        mesh->m_weldingType = hkpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE;
        // The order matters here: the code is built from the filled mesh, the tree from mesh and
        // code, and the welding pass works on the finished tree.
        hkpMoppCode* code = hkpMoppUtility::buildCode(mesh, hkpMoppCompilerInput());
        hkpMoppBvTreeShape* tree = new hkpMoppBvTreeShape(mesh, code);
        hkTransform identity;
        identity.setIdentity();
        hkpMeshWeldingUtility::computeWeldingInfo(identity, tree, true, false);
        addFixed(tree, btVector3(0, 0, 0));
        for (hkReferencedObject* o : std::vector<hkReferencedObject*>{mesh, code, tree})
            o->removeReference();
        hkVector4 pillarHalf;
        pillarHalf.set(0.5f, 1.5f, 0.5f);
        hkpShape* pillar = new hkpBoxShape(pillarHalf, 0.0f);
        for (int i = 0; i < kPillars; ++i)
            addFixed(pillar, PillarAt(i));
        pillar->removeReference();

        hkVector4 a, b;
        // The end points are cap centres, so the capsule is 2 * (0.5 + 0.4) = 1.8 m tall.
        a.set(0.0f, kHalfSegment, 0.0f);
        b.set(0.0f, -kHalfSegment, 0.0f);
        hkpShape* capsule = new hkpCapsuleShape(a, b, kRadius);
        for (int i = 0; i < characters; ++i)
        {
            hkTransform at = identity;
            at.m_translation = Vec(CharacterAt(i));
            hkpShapePhantom* phantom = new hkpSimpleShapePhantom(capsule, at, hkpGroupFilter::calcFilterInfo(6));
            world->addPhantom(phantom);
            hkpCharacterProxyCinfo cinfo;
            cinfo.m_shapePhantom = phantom;
            cinfo.m_staticFriction = 1.0f;
            proxies.push_back(new hkpCharacterProxy(cinfo));
            // Drops the creation reference only after the proxy has been given the phantom.
            phantom->removeReference();
        }
        capsule->removeReference();
    }
    ~KitScene()
    {
        // Teardown reverses construction: the proxies go before the world that contains their
        // phantoms.
        for (hkpCharacterProxy* proxy : proxies)
            proxy->removeReference();
        world->removeReference();
    }
    void addFixed(const hkpShape* shape, const btVector3& at)
    {
        hkpRigidBodyCinfo ci;
        ci.m_shape = shape;
        ci.m_motionType = hkpMotion::MOTION_FIXED;
        ci.m_position = Vec(at);
        hkpRigidBody* body = new hkpRigidBody(ci);
        world->addEntity(body);
        body->removeReference();
    }
    void step(int s)
    {
        hkStepInfo info(0.0f, kDt);
        for (int i = 0; i < static_cast<int>(proxies.size()); ++i)
        {
            // The velocity is set afresh each step, so the fall speed doesn't build up: a constant
            // 0.16 m/s downward holds the character against the floor.
            btVector3 v = WalkVelocity(i, s) + btVector3(0.0f, -9.81f * kDt, 0.0f);
            proxies[i]->setLinearVelocity(Vec(v));
            proxies[i]->integrate(info, world->getGravity());
        }
        // The bodies are all fixed and the proxies have already moved, so this adds the cost of
        // the world's own step, as stepSimulation does for Bullet.
        world->stepDeltaTime(kDt);
    }
    hkpWorld* world;
    std::vector<hkpCharacterProxy*> proxies;
};

struct BulletScene
{
    // Bullet's capsule height is the distance between cap centres, hence 2 * kHalfSegment; the
    // total is again 1.8 m.
    explicit BulletScene(int characters)
        : dispatcher(&configuration), world(&dispatcher, &broadphase, &solver, &configuration),
          pillar(btVector3(0.5f, 1.5f, 0.5f)), capsule(kRadius, 2.0f * kHalfSegment)
    {
        // Ghost objects get their overlapping pairs through this callback. Without it their pair
        // caches stay empty and the controllers find nothing to collide with, so it is set before
        // a ghost is added.
        broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghostPairs);
        btIndexedMesh part;
        part.m_numTriangles = static_cast<int>(Floor().triangles.size() / 4);
        part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(Floor().triangles.data());
        part.m_triangleIndexStride = 16;
        part.m_numVertices = static_cast<int>(Floor().vertices.size() / 4);
        part.m_vertexBase = reinterpret_cast<const unsigned char*>(Floor().vertices.data());
        part.m_vertexStride = 16;
        mesh.addIndexedMesh(part, PHY_INTEGER);
        // The constructor builds the bounding volume tree from the mesh, so the indexed part must
        // already have been added.
        tree = new btBvhTriangleMeshShape(&mesh, true, true);
        addFixed(tree, btVector3(0, 0, 0));
        for (int i = 0; i < kPillars; ++i)
            addFixed(&pillar, PillarAt(i));
        for (int i = 0; i < characters; ++i)
        {
            btPairCachingGhostObject* ghost = new btPairCachingGhostObject();
            ghost->setWorldTransform(btTransform(btQuaternion::getIdentity(), CharacterAt(i)));
            ghost->setCollisionShape(&capsule);
            ghost->setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
            btKinematicCharacterController* controller =
                new btKinematicCharacterController(ghost, &capsule, 0.3f, btVector3(0, 1, 0));
            // The mask leaves out CharacterFilter, so the characters don't collide with one
            // another.
            world.addCollisionObject(ghost, btBroadphaseProxy::CharacterFilter,
                                     btBroadphaseProxy::StaticFilter | btBroadphaseProxy::DefaultFilter);
            world.addAction(controller);
            ghosts.push_back(ghost);
            controllers.push_back(controller);
        }
    }
    ~BulletScene()
    {
        // The world keeps raw pointers, so everything is removed from it before being deleted. The
        // floor's tree shape goes last, after the body that uses it.
        for (size_t i = 0; i < controllers.size(); ++i)
        {
            world.removeAction(controllers[i]);
            world.removeCollisionObject(ghosts[i]);
            delete controllers[i];
            delete ghosts[i];
        }
        for (btRigidBody* body : bodies)
        {
            world.removeRigidBody(body);
            delete body;
        }
        delete tree;
    }
    void addFixed(btCollisionShape* shape, const btVector3& at)
    {
        // Zero mass makes the body static. Its origin is set before it is added, because the world
        // takes the broadphase box from the transform at that moment.
        btRigidBody* body = new btRigidBody(0.0f, nullptr, shape);
        body->getWorldTransform().setOrigin(at);
        world.addRigidBody(body);
        bodies.push_back(body);
    }
    void step(int s)
    {
        for (int i = 0; i < static_cast<int>(controllers.size()); ++i)
            controllers[i]->setWalkDirection(WalkVelocity(i, s) * kDt);
        // With zero substeps allowed, Bullet takes exactly one step of the length given.
        world.stepSimulation(kDt, 0);
    }
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btGhostPairCallback ghostPairs;
    btSequentialImpulseConstraintSolver solver;
    // Declared after the dispatcher, broadphase and solver it points to, so it is built after them
    // and destroyed before them.
    btDiscreteDynamicsWorld world;
    btTriangleIndexVertexArray mesh;
    btBvhTriangleMeshShape* tree;
    btBoxShape pillar;
    btCapsuleShape capsule;
    std::vector<btRigidBody*> bodies;
    std::vector<btPairCachingGhostObject*> ghosts;
    std::vector<btKinematicCharacterController*> controllers;
};

template <typename Scene> void Walk(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        // A fresh scene for each iteration makes every run start from the same positions.
        Scene* scene = new Scene(static_cast<int>(state.range(0)));
        state.ResumeTiming();
        for (int s = 0; s < kSteps; ++s)
            scene->step(s);
        state.PauseTiming();
        delete scene;
        state.ResumeTiming();
    }
    // One item is one character moved by one step: 16 characters give 960 items an iteration.
    state.SetItemsProcessed(state.iterations() * kSteps * state.range(0));
}

void KitProxyWalk(benchmark::State& state)
{
    // Declared ahead of the walk so that it outlives the scenes built inside it.
    HavokBenchSystem system;
    Walk<KitScene>(state);
}
BENCHMARK(KitProxyWalk)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

void BulletControllerWalk(benchmark::State& state)
{
    Walk<BulletScene>(state);
}
BENCHMARK(BulletControllerWalk)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
