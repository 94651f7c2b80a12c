// Boxes dropped onto a triangle-mesh floor, stepped through the kit (group filter, keyframe pass,
// velocity limits, border check and an empty contact listener) and through a plain Bullet world;
// and closest-hit ray casts through the kit against Bullet's own rayTest on the same scene.
#include "bench/Platform/HavokBenchKit.h"

#include "Platform/Havok/Physics/hkpCollisionListener.h"
#include "Platform/Havok/Physics/hkpGroupFilter.h"
#include "Platform/Havok/Physics/hkpInertiaTensorComputer.h"
#include "Platform/Havok/Physics/hkpMeshShapes.h"
#include "Platform/Havok/Physics/hkpMoppBvTreeShape.h"
#include "Platform/Havok/Physics/hkpPrimitiveShapes.h"
#include "Platform/Havok/Physics/hkpWorld.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <vector>

namespace
{
// Compares the kit's physics with plain Bullet on scenes built to match: the same floor data, box
// positions, gravity, time step and four solver iterations. KitScene and BulletScene each build a
// complete world in their constructor and take it down in their destructor. The step benchmarks
// build a new scene per iteration outside the timed part, while the ray benchmarks build one, step
// it ten times and then time only the casts. The kit needs a HavokBenchSystem that outlives its
// scene.
const int kFloorCells = 48; // 48 x 48 quads of 1 m: 4,608 triangles
const int kSteps = 60;
const int kRays = 1024;
const float kDt = 1.0f / 60.0f;

hkVector4 Vec(hkReal x, hkReal y, hkReal z)
{
    hkVector4 v;
    v.set(x, y, z);
    return v;
}

// The floor's data, shared by both worlds: vertices 16 bytes apart, triangles of four ints.
struct FloorData
{
    FloorData()
    {
        float half = 0.5f * kFloorCells;
        for (int z = 0; z <= kFloorCells; ++z)
            for (int x = 0; x <= kFloorCells; ++x)
            {
                // A gentle wave, so the boxes meet triangles of several slopes.
                float y = 0.1f * static_cast<float>((x + z) % 3);
                // The fourth float is padding that makes the 16-byte stride. The grid has 49 x 49
                // = 2,401 vertices and runs from -24 to 24 on x and z.
                vertices.insert(vertices.end(), {x - half, y, z - half, 0.0f});
            }
        for (int z = 0; z < kFloorCells; ++z)
            for (int x = 0; x < kFloorCells; ++x)
            {
                // Each quad becomes two triangles wound to face up, each with a padding fourth
                // int. The first quad gives 0, 49, 1 and 1, 49, 50.
                int i = z * (kFloorCells + 1) + x;
                triangles.insert(triangles.end(), {i, i + kFloorCells + 1, i + 1, 0, i + 1, i + kFloorCells + 1,
                                                   i + kFloorCells + 2, 0});
            }
    }
    int numVertices() const { return static_cast<int>(vertices.size() / 4); }
    int numTriangles() const { return static_cast<int>(triangles.size() / 4); }
    std::vector<float> vertices;
    std::vector<int> triangles;
};

const FloorData& Floor()
{
    // Built on the first call and kept until the program ends, because both scenes pass raw
    // pointers into these vectors to their meshes.
    static FloorData s_Floor;
    return s_Floor;
}

btVector3 BoxPosition(int i, int count)
{
    // Boxes fill square layers of side x side, 1.2 m apart, and a further layer would start 1.1 m
    // higher. With 256 boxes the side is 16, so box 17 lands at (-8.4, 1.0, -8.4). The counts used
    // here, 256 and 1024, each fill exactly one layer.
    int side = count <= 256 ? 16 : 32;
    return btVector3(1.2f * (i % side) - 0.6f * side, 1.0f + 1.1f * (i / (side * side)),
                     1.2f * ((i / side) % side) - 0.6f * side);
}

// Does nothing in its callbacks, so that registering it adds the cost of reporting contacts but no
// work of its own.
struct EmptyListener : public hkpCollisionListener
{
    void contactPointAddedCallback(hkpContactPointAddedEvent&) override {}
    void contactPointConfirmedCallback(hkpContactPointConfirmedEvent&) override {}
    void contactPointRemovedCallback(hkpContactPointRemovedEvent&) override {}
    void contactProcessCallback(hkpContactProcessEvent&) override {}
};

struct KitScene
{
    explicit KitScene(int boxes)
    {
        hkpWorldCinfo info;
        info.m_gravity = Vec(0, -9.81f, 0);
        info.setupSolverInfo(hkpWorldCinfo::SOLVER_TYPE_4ITERS_MEDIUM);
        info.m_broadPhaseBorderBehaviour = hkpWorldCinfo::BROADPHASE_BORDER_ASSERT;
        world = new hkpWorld(info);
        hkpGroupFilter* filter = new hkpGroupFilter();
        world->setCollisionFilter(filter);
        // Drops the creator's reference once the filter has been handed to the world.
        filter->removeReference();
        world->addCollisionListener(&listener);

        hkpExtendedMeshShape* mesh = new hkpExtendedMeshShape(0.0f);
        hkpExtendedMeshShape::TrianglesSubpart part;
        part.m_numTriangleShapes = Floor().numTriangles();
        part.m_vertexBase = Floor().vertices.data();
        part.m_numVertices = Floor().numVertices();
        part.m_indexBase = Floor().triangles.data();
        mesh->addTrianglesSubpart(part);
        hkpMoppCode* code = hkpMoppUtility::buildCode(mesh, hkpMoppCompilerInput());
        hkpMoppBvTreeShape* tree = new hkpMoppBvTreeShape(mesh, code);
        hkpRigidBodyCinfo fixed;
        fixed.m_shape = tree;
        fixed.m_motionType = hkpMotion::MOTION_FIXED;
        add(new hkpRigidBody(fixed));
        // Released only after the floor body has been created from the tree, so the three objects
        // are still held while they are being put together.
        for (hkReferencedObject* o : std::vector<hkReferencedObject*>{mesh, code, tree})
            o->removeReference();

        hkpShape* box = new hkpBoxShape(Vec(0.45f, 0.45f, 0.45f));
        for (int i = 0; i < boxes; ++i)
        {
            hkpRigidBodyCinfo ci;
            ci.m_shape = box;
            // Fills in the mass properties for a mass of 1, so it has to run before the body is
            // constructed from ci.
            hkpInertiaTensorComputer::setShapeVolumeMassProperties(box, 1.0f, ci);
            btVector3 p = BoxPosition(i, boxes);
            ci.m_position = Vec(p.x(), p.y(), p.z());
            add(new hkpRigidBody(ci));
        }
        box->removeReference();
        // One keyframed body sweeping above the pile keeps the keyframe pass busy.
        hkpShape* sphere = new hkpSphereShape(0.5f);
        hkpRigidBodyCinfo moving;
        moving.m_shape = sphere;
        moving.m_motionType = hkpMotion::MOTION_KEYFRAMED;
        // At 1 m/s the sphere moves 1 m in the 60 timed steps. It is also far above the ray starts
        // at y = 20, so no ray can meet it.
        moving.m_position = Vec(0, 60, 0);
        moving.m_linearVelocity = Vec(1, 0, 0);
        add(new hkpRigidBody(moving));
        sphere->removeReference();
    }
    ~KitScene() { world->removeReference(); }
    // Takes over the caller's reference: the body must be newly created, and the caller should not
    // use the pointer afterwards.
    void add(hkpRigidBody* body)
    {
        world->addEntity(body);
        body->removeReference();
    }
    hkpWorld* world;
    EmptyListener listener;
};

struct BulletScene
{
    explicit BulletScene(int boxes)
        : dispatcher(&configuration), world(&dispatcher, &broadphase, &solver, &configuration),
          box(btVector3(0.5f, 0.5f, 0.5f))
    {
        world.setGravity(btVector3(0, -9.81f, 0));
        // Matches the kit's four-iteration solver setting.
        world.getSolverInfo().m_numIterations = 4;
        btIndexedMesh part;
        part.m_numTriangles = Floor().numTriangles();
        part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(Floor().triangles.data());
        // Four ints per triangle and four floats per vertex, so both strides are 16 bytes and the
        // padding elements are skipped.
        part.m_triangleIndexStride = 16;
        part.m_numVertices = Floor().numVertices();
        part.m_vertexBase = reinterpret_cast<const unsigned char*>(Floor().vertices.data());
        part.m_vertexStride = 16;
        mesh.addIndexedMesh(part, PHY_INTEGER);
        tree = new btBvhTriangleMeshShape(&mesh, true, true);
        // A mass of zero makes the body static in Bullet.
        bodies.push_back(new btRigidBody(0.0f, nullptr, tree));
        world.addRigidBody(bodies.back());
        // Bullet counts the margin inside the half extents, so the box stays 0.5 outside with a
        // core of 0.45, the half extent given to the kit's box. For a mass of 1 the inertia is (1
        // + 1) / 12, about 0.167 on each axis.
        box.setMargin(0.05f);
        btVector3 inertia;
        box.calculateLocalInertia(1.0f, inertia);
        for (int i = 0; i < boxes; ++i)
        {
            btRigidBody* body = new btRigidBody(1.0f, nullptr, &box, inertia);
            // Placed before it joins the world, so that the broadphase receives its bounds at the
            // right position.
            body->getWorldTransform().setOrigin(BoxPosition(i, boxes));
            world.addRigidBody(body);
            bodies.push_back(body);
        }
    }
    ~BulletScene()
    {
        // Bodies leave the world before they are deleted, as the world holds plain pointers to
        // them. The tree goes after the floor body that uses it, while the mesh it reads is still
        // alive as a member.
        for (btRigidBody* body : bodies)
        {
            world.removeRigidBody(body);
            delete body;
        }
        delete tree;
    }
    // The order of these members matters: the dispatcher takes the configuration's address and the
    // world takes those of all four before it. Destruction runs in reverse, so the world goes
    // before the parts it uses.
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world;
    btTriangleIndexVertexArray mesh;
    btBvhTriangleMeshShape* tree;
    btBoxShape box;
    std::vector<btRigidBody*> bodies;
};

void KitMeshStep(benchmark::State& state)
{
    HavokBenchSystem system;
    for (auto _ : state)
    {
        // Building and deleting the scene stay outside the measurement, and a new scene makes
        // every iteration simulate the same first second of falling boxes.
        state.PauseTiming();
        KitScene* scene = new KitScene(static_cast<int>(state.range(0)));
        state.ResumeTiming();
        for (int i = 0; i < kSteps; ++i)
            scene->world->stepDeltaTime(kDt);
        state.PauseTiming();
        delete scene;
        state.ResumeTiming();
    }
}
// A fixed count of three avoids the library's search for an iteration count, which would build
// many more scenes.
BENCHMARK(KitMeshStep)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond)->Iterations(3);

void BulletMeshStep(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        BulletScene* scene = new BulletScene(static_cast<int>(state.range(0)));
        state.ResumeTiming();
        // Zero substeps makes Bullet advance by exactly one step of kDt instead of splitting time
        // into its own fixed steps.
        for (int i = 0; i < kSteps; ++i)
            scene->world.stepSimulation(kDt, 0);
        state.PauseTiming();
        delete scene;
        state.ResumeTiming();
    }
}
BENCHMARK(BulletMeshStep)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond)->Iterations(3);

// Rays straight down at points spread over the floor, some meeting boxes first.
btVector3 RayStart(int i)
{
    // The 1,024 rays form 64 columns by 16 rows, with x from -12 to 11.31 and z from -13 to -6.85.
    // Ray 65 starts at (-11.63, 20, -12.59).
    return btVector3(0.37f * (i % 64) - 12.0f, 20.0f, 0.41f * (i / 64 % 64) - 13.0f);
}

void KitRayCast(benchmark::State& state)
{
    HavokBenchSystem system;
    KitScene scene(256);
    for (int i = 0; i < 10; ++i) // both scenes settle alike before the rays
        scene.world->stepDeltaTime(kDt);
    hkpWorldRayCastInput input;
    input.m_filterInfo = hkpGroupFilter::calcFilterInfo(1);
    int hits = 0;
    for (auto _ : state)
        for (int i = 0; i < kRays; ++i)
        {
            btVector3 from = RayStart(i);
            input.m_from = Vec(from.x(), from.y(), from.z());
            input.m_to = Vec(from.x(), -5.0f, from.z());
            // A new output for each ray, so a hit from the previous one cannot be counted again.
            hkpWorldRayCastOutput output;
            scene.world->castRay(input, output);
            hits += output.hasHit();
        }
    state.SetItemsProcessed(state.iterations() * kRays);
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(KitRayCast)->Unit(benchmark::kMicrosecond);

void BulletRayCast(benchmark::State& state)
{
    BulletScene scene(256);
    for (int i = 0; i < 10; ++i)
        scene.world.stepSimulation(kDt, 0);
    // Bullet moves the bodies after its collision pass, so the bounds from the last step are
    // slightly old. The ray test searches by these bounds and needs them current.
    scene.world.updateAabbs();
    int hits = 0;
    for (auto _ : state)
        for (int i = 0; i < kRays; ++i)
        {
            btVector3 from = RayStart(i), to(from.x(), -5.0f, from.z());
            btCollisionWorld::ClosestRayResultCallback callback(from, to);
            scene.world.rayTest(from, to, callback);
            hits += callback.hasHit();
        }
    state.SetItemsProcessed(state.iterations() * kRays);
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BulletRayCast)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
