// Every allocation of the kit and of Bullet goes through the kit's hooks: with hooks served from a
// private pool, a whole scene calls the C library's allocator not once.
#include "tests/Platform/Havok/HavokPhysicsTestKit.h"

#include "Platform/Havok/Physics/hkpCharacterProxy.h"
#include "Platform/Havok/Physics/hkpCollisionListener.h"
#include "Platform/Havok/Physics/hkpMeshShapes.h"
#include "Platform/Havok/Physics/hkpMoppBvTreeShape.h"
#include "Platform/Havok/Physics/hkpPhysicsSystem.h"
#include "Platform/Havok/Physics/hkpShapePhantom.h"

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// A sanitizer supplies its own malloc, and replacing that here would clash with it, so the
// counting code is compiled out.
#define VQ_COUNT_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VQ_COUNT_MALLOC 0
#endif
#endif
#ifndef VQ_COUNT_MALLOC
#define VQ_COUNT_MALLOC 1
#endif

#if VQ_COUNT_MALLOC
namespace
{
// Constant-initialized, so a malloc call made during static initialization already reads false.
std::atomic<bool> s_Counting(false);
std::atomic<int> s_LibcCalls(0);

// A bump pool: blocks are never reused, which is all a short scene needs.
alignas(64) unsigned char s_Pool[64 << 20];
// Only grows, which lets the test check at the end that the pool was really used.
std::size_t s_PoolUsed = 0;
// Blocks handed out minus blocks given back; zero at the end means the scene returned everything.
int s_PoolBlocks = 0;

// Rounds the used offset up to the alignment, then advances past the block. With 20 bytes used, a
// request for 100 at alignment 16 starts at 32 and leaves 132 used. The mask needs a power of two,
// and because the offset is rounded rather than the address, alignments up to the pool's own 64
// hold. A full pool returns null and changes neither counter.
void* PoolMalloc(int size, int alignment)
{
    std::size_t align = alignment < 16 ? 16 : static_cast<std::size_t>(alignment);
    std::size_t start = (s_PoolUsed + align - 1) & ~(align - 1);
    if (start + static_cast<std::size_t>(size) > sizeof(s_Pool))
        return nullptr;
    s_PoolUsed = start + static_cast<std::size_t>(size);
    ++s_PoolBlocks;
    return s_Pool + start;
}

// Gives no memory back and just lowers the live count, so the balance depends on one call for each
// block served.
void PoolFree(void*)
{
    --s_PoolBlocks;
}
} // namespace

// glibc's own entry points. The replacements below forward to these, since calling malloc from
// within malloc would recurse without end.
extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);

// Defining malloc in the executable takes over calls from the whole process, including those the
// standard library's operator new makes, so a plain new that bypasses the hooks is counted too.
// Free needs no replacement: the memory still comes from glibc and goes back to it.
extern "C" void* malloc(std::size_t size)
{
    if (s_Counting.load(std::memory_order_relaxed))
        ++s_LibcCalls;
    return __libc_malloc(size);
}

extern "C" void* calloc(std::size_t n, std::size_t size)
{
    if (s_Counting.load(std::memory_order_relaxed))
        ++s_LibcCalls;
    return __libc_calloc(n, size);
}

extern "C" void* realloc(void* p, std::size_t size)
{
    if (s_Counting.load(std::memory_order_relaxed))
        ++s_LibcCalls;
    return __libc_realloc(p, size);
}
#endif

// Empty callbacks let the world run its contact reporting without the listener adding allocations
// of its own.
struct QuietListener : public hkpCollisionListener
{
    void contactPointAddedCallback(hkpContactPointAddedEvent&) override {}
    void contactPointConfirmedCallback(hkpContactPointConfirmedEvent&) override {}
    void contactPointRemovedCallback(hkpContactPointRemovedEvent&) override {}
    void contactProcessCallback(hkpContactProcessEvent&) override {}
};

struct QuietPairs : public hkpCdBodyPairCollector
{
    void addCdBodyPair(const hkpCdBody&, const hkpCdBody&) override {}
};

TEST(HavokAllocationTest, SceneAllocatesOnlyThroughTheHooks)
{
#if !VQ_COUNT_MALLOC
    GTEST_SKIP() << "the sanitizers own malloc";
#else
    // Kept so that later tests in the same process get their allocator back.
    hkSystemMallocFunc oldMalloc = hkSystemMalloc;
    hkSystemFreeFunc oldFree = hkSystemFree;
    // Both hooks go in before the first kit object exists; a block taken from one allocator must
    // not be freed by the other.
    hkSystemMalloc = PoolMalloc;
    hkSystemFree = PoolFree;
    s_Counting = true;
    {
        hkMemory* memory = new hkMemory();
        hkThreadMemory* thread = new hkThreadMemory(memory);
        ASSERT_EQ(HK_SUCCESS, hkBaseSystem::init(memory, thread, nullptr));
        thread->removeReference();
        memory->removeReference();

        hkpWorld* world = MakeWorld();
        hkpGroupFilter* filter = new hkpGroupFilter();
        world->setCollisionFilter(filter);
        filter->removeReference();
        // The box reaches 0.5 either way from y = -0.5, which puts the floor's top at y = 0.
        AddBody(world, MakeBody(new hkpBoxShape(Vec(5, 0.5f, 5)), Vec(0, -0.5f, 0), hkpMotion::MOTION_FIXED, 0.0f));
        // Odd i makes a sphere and even i a capsule, each one unit higher and 0.1 further along x:
        // i = 0 is a capsule at (0, 1, 0), i = 5 a sphere at (0.5, 6, 0).
        for (int i = 0; i < 6; ++i)
        {
            hkpShape* shape =
                i % 2 ? static_cast<hkpShape*>(new hkpSphereShape(0.3f))
                      : static_cast<hkpShape*>(new hkpCapsuleShape(Vec(0.2f, 0, 0), Vec(-0.2f, 0, 0), 0.2f));
            hkpRigidBody* body = AddBody(world, MakeBody(shape, Vec(0.1f * i, 1.0f + i, 0), hkpMotion::MOTION_DYNAMIC));
            body->setName("body");
            body->addProperty(6001, hkpPropertyValue(static_cast<void*>(body)));
        }
        // A welded mesh, a phantom with its queries, a ray, a contact listener and a character proxy.
        hkpSimpleMeshShape* mesh = new hkpSimpleMeshShape(0.0f);
        // The low bit of v picks the side in x and the high bit the side in z, so v = 2 is (-4,
        // 0.1, 4). The sheet lies 0.1 above the floor's top.
        for (int v = 0; v < 4; ++v)
            mesh->m_vertices.pushBack(Vec(v % 2 ? 4.0f : -4.0f, 0.1f, v / 2 ? 4.0f : -4.0f));
        // Both triangles wind so that their normals point up, and they share the edge between
        // vertices 1 and 2, which gives the welding an inner edge to work on.
        mesh->m_triangles.pushBack(hkpSimpleMeshShape::Triangle{0, 2, 1, 0});
        mesh->m_triangles.pushBack(hkpSimpleMeshShape::Triangle{1, 2, 3, 0});
        mesh->m_weldingType = hkpWeldingUtility::WELDING_TYPE_TWO_SIDED;
        hkpMoppCode* code = hkpMoppUtility::buildCode(mesh, hkpMoppCompilerInput());
        hkpMoppBvTreeShape* tree = new hkpMoppBvTreeShape(mesh, code);
        hkTransform identity;
        identity.setIdentity();
        // Welding is computed through the finished tree and before the body that carries it enters
        // the world.
        hkpMeshWeldingUtility::computeWeldingInfo(identity, tree, true, false);
        AddBody(world, MakeBody(tree, Vec(0, 0, 0), hkpMotion::MOTION_FIXED, 0.0f));
        code->removeReference();
        mesh->removeReference();
        hkpShape* ball = new hkpSphereShape(1.0f);
        hkpShapePhantom* phantom = new hkpCachingShapePhantom(ball, identity);
        ball->removeReference();
        world->addPhantom(phantom);
        // The pointer is used again for queries further down, which is valid as long as the world
        // holds the phantom.
        phantom->removeReference();
        // A cloned system of two hinged boxes, the first held to the world.
        hkpPhysicsSystem* system = new hkpPhysicsSystem();
        hkpRigidBody* boxes[2];
        for (int i = 0; i < 2; ++i)
        {
            boxes[i] =
                MakeBody(new hkpBoxShape(Vec(0.2f, 0.2f, 0.2f)), Vec(1.0f + i, 3.0f, 0), hkpMotion::MOTION_DYNAMIC);
            system->addRigidBody(boxes[i]);
            boxes[i]->removeReference();
        }
        hkpHingeConstraintData* hinge = new hkpHingeConstraintData();
        // The boxes sit at x = 1 and x = 2, so the pivot at 1.5 is midway between them, with z as
        // the hinge axis.
        hinge->setInWorldSpace(boxes[0]->getTransform(), boxes[1]->getTransform(), Vec(1.5f, 3.0f, 0), Vec(0, 0, 1));
        hkpBallAndSocketConstraintData* socket = new hkpBallAndSocketConstraintData();
        // The null second body below stands for the world, hence the identity transform; the pivot
        // is 0.5 above the first box's centre.
        socket->setInWorldSpace(boxes[0]->getTransform(), identity, Vec(1.0f, 3.5f, 0));
        hkpConstraintInstance* joints[2] = {new hkpConstraintInstance(boxes[0], boxes[1], hinge),
                                            new hkpConstraintInstance(boxes[0], nullptr, socket)};
        for (hkpConstraintInstance* joint : joints)
        {
            system->addConstraint(joint);
            joint->removeReference();
        }
        hinge->removeReference();
        socket->removeReference();
        // Just the clone enters the world. Both systems are released before stepping, so from then
        // on the world keeps the cloned bodies and joints alive.
        hkpPhysicsSystem* copy = system->clone();
        world->addPhysicsSystem(copy);
        copy->removeReference();
        system->removeReference();
        QuietListener listener;
        // The listener lives on the stack and the world is given its address, so it is taken off
        // again before this scope ends.
        world->addCollisionListener(&listener);
        Step(world, 120);
        hkpAllCdPointCollector points;
        // The collector is not reset between the eight queries, so the sort runs over whatever
        // they left in it together.
        for (int i = 0; i < 8; ++i)
            phantom->getClosestPoints(points);
        points.sortHits();
        QuietPairs pairs;
        phantom->getPenetrations(pairs);
        hkpWorldRayCastInput ray;
        ray.m_to = Vec(0, -5, 0);
        hkpWorldRayCastOutput hit;
        world->castRay(ray, hit);
        // A character proxy walking through the bodies, pushing them.
        hkpShape* capsule = new hkpCapsuleShape(Vec(0, 0.5f, 0), Vec(0, -0.5f, 0), 0.4f);
        hkTransform start = identity;
        // The capsule reaches 0.5 + 0.4 = 0.9 below its centre, so its lowest point starts at
        // 0.15, just 0.05 above the mesh.
        start.m_translation = Vec(-3, 1.05f, 0);
        hkpShapePhantom* character = new hkpSimpleShapePhantom(capsule, start);
        capsule->removeReference();
        world->addPhantom(character);
        hkpCharacterProxyCinfo info;
        info.m_shapePhantom = character;
        hkpCharacterProxy* proxy = new hkpCharacterProxy(info);
        character->removeReference();
        // Sixty steps make one second. At 4 units per second the proxy heads from x = -3 towards x
        // = 1, across the place where the bodies were dropped, while the downward part presses it
        // to the ground. The proxy moves first in each round and the world then steps the bodies
        // it pushed.
        for (int i = 0; i < 60; ++i)
        {
            proxy->setLinearVelocity(Vec(4, -1, 0.5f));
            proxy->integrate(hkStepInfo(0.0f, 1.0f / 60.0f), world->getGravity());
            world->stepDeltaTime(1.0f / 60.0f);
        }
        proxy->removeReference();
        world->removeCollisionListener(&listener);
        world->removeReference();
        // Comes after the world's release, because the world's memory has to go back while the
        // base system is still running.
        hkBaseSystem::quit();
    }
    // The inner block has ended by now, so the collectors' destructors also ran under the pool
    // hooks and within the count.
    s_Counting = false;
    hkSystemMalloc = oldMalloc;
    hkSystemFree = oldFree;
    EXPECT_EQ(0, s_LibcCalls.load());
    EXPECT_EQ(0, s_PoolBlocks);
    // Without this the two checks above would also pass if the hooks had never been called.
    EXPECT_GT(s_PoolUsed, 0u);
#endif
}
