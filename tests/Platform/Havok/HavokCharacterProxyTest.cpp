// The character proxy and its plane solver.
#include "tests/Platform/Havok/HavokPhysicsTestKit.h"

#include "Platform/Havok/Common/hkError.h"
#include "Platform/Havok/Common/hkTestControl.h"
#include "Platform/Havok/Physics/hkpCharacterProxy.h"
#include "Platform/Havok/Physics/hkpMeshShapes.h"
#include "Platform/Havok/Physics/hkpMoppBvTreeShape.h"
#include "Platform/Havok/Physics/hkpShapePhantom.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
const hkReal kDt = 0.0333667f;
const hkReal kKeep = 0.05f;
const int kProxyLayer = 6;
const int kEnvironmentLayer = 1;

hkTransform At(const hkVector4& p)
{
    hkTransform t;
    t.setIdentity();
    t.m_translation = p;
    return t;
}

hkReal Dot(const hkVector4& a, const hkVector4& b)
{
    return a(0) * b(0) + a(1) * b(1) + a(2) * b(2);
}

// A square floor of 1 m quads in the plane y = 0 (before `tilt` radians about z), welded,
// anticlockwise seen from above.
hkpMoppBvTreeShape* MakeFloorShape(int halfSize, hkReal tilt = 0.0f)
{
    hkpSimpleMeshShape* mesh = new hkpSimpleMeshShape(0.0f);
    const int side = 2 * halfSize + 1;
    const hkReal c = std::cos(tilt), s = std::sin(tilt);
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
        {
            hkReal x = static_cast<hkReal>(i - halfSize), z = static_cast<hkReal>(j - halfSize);
            mesh->m_vertices.pushBack(Vec(c * x, s * x, z));
        }
    for (int i = 0; i + 1 < side; ++i)
        for (int j = 0; j + 1 < side; ++j)
        {
            int a = i * side + j, b = a + 1, d = a + side, e = d + 1;
            mesh->m_triangles.pushBack(hkpSimpleMeshShape::Triangle{a, b, d, 0});
            mesh->m_triangles.pushBack(hkpSimpleMeshShape::Triangle{b, e, d, 0});
        }
    mesh->m_weldingType = hkpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE;
    hkpMoppCode* code = hkpMoppUtility::buildCode(mesh, hkpMoppCompilerInput());
    hkpMoppBvTreeShape* tree = new hkpMoppBvTreeShape(mesh, code);
    code->removeReference();
    mesh->removeReference();
    hkTransform identity;
    identity.setIdentity();
    hkpMeshWeldingUtility::computeWeldingInfo(identity, tree, true, false);
    return tree;
}

// The capsule of a volume (1, 2, 1): segment (0, +-1, 0), radius 0.5, 3 tall.
const hkReal kRadius = 0.5f;
const hkReal kHalfSegment = 1.0f;

struct ProxyWorld
{
    explicit ProxyWorld(hkReal staticFriction = 1.0f, hkReal dynamicFriction = 0.0f, bool floor = true)
    {
        m_world = MakeWorld();
        hkpGroupFilter* filter = new hkpGroupFilter();
        filter->disableCollisionsBetween(kProxyLayer, kProxyLayer);
        m_world->setCollisionFilter(filter);
        filter->removeReference();
        if (floor)
            m_floor = AddBody(m_world, MakeBody(MakeFloorShape(12), Vec(0, 0, 0), hkpMotion::MOTION_FIXED, 0.0f));
        m_proxy = MakeProxy(Vec(0, kHalfSegment + kRadius + kKeep, 0), staticFriction, dynamicFriction);
    }
    ~ProxyWorld()
    {
        for (hkpCharacterProxy* proxy : m_others)
            proxy->removeReference();
        m_proxy->removeReference();
        m_world->removeReference();
    }

    hkpCharacterProxy* MakeProxy(const hkVector4& at, hkReal staticFriction, hkReal dynamicFriction)
    {
        hkpShape* capsule = new hkpCapsuleShape(Vec(0, kHalfSegment, 0), Vec(0, -kHalfSegment, 0), kRadius);
        hkpShapePhantom* phantom =
            new hkpSimpleShapePhantom(capsule, At(at), hkpGroupFilter::calcFilterInfo(kProxyLayer));
        capsule->removeReference();
        m_world->addPhantom(phantom);
        hkpCharacterProxyCinfo info;
        info.m_shapePhantom = phantom;
        info.m_staticFriction = staticFriction;
        info.m_dynamicFriction = dynamicFriction;
        hkpCharacterProxy* proxy = new hkpCharacterProxy(info);
        phantom->removeReference();
        return proxy;
    }

    hkVector4 Position() const { return m_proxy->getShapePhantom()->getTransform().m_translation; }
    void Place(const hkVector4& p) { m_proxy->getShapePhantom()->setTransform(At(p)); }

    // The caller's frame: set the velocity, integrate the proxy, then step the world.
    void Frame(const hkVector4& velocity, int frames = 1)
    {
        for (int i = 0; i < frames; ++i)
        {
            m_proxy->setLinearVelocity(velocity);
            m_proxy->integrate(hkStepInfo(0.0f, kDt), m_world->getGravity());
            m_world->stepDeltaTime(kDt);
        }
    }

    hkpRigidBody* AddBox(const hkVector4& halfExtents, const hkVector4& at, hkpMotion::MotionType motion,
                         hkReal mass = 0.0f, int layer = kEnvironmentLayer)
    {
        return AddBody(m_world, MakeBody(new hkpBoxShape(halfExtents, 0.0f), at, motion, mass, layer));
    }

    hkpWorld* m_world;
    hkpRigidBody* m_floor = nullptr;
    hkpCharacterProxy* m_proxy;
    std::vector<hkpCharacterProxy*> m_others;
};

using HavokCharacterProxyTest = HavokKitTest;

TEST_F(HavokCharacterProxyTest, StandingStillOnAWeldedFloorDoesNotDrift)
{
    // Still, pressed down as a caller's gravity would, and between two triangles' edges.
    const hkVector4 velocities[] = {Vec(0, 0, 0), Vec(0, -9.81f * kDt, 0), Vec(0, -20.0f, 0)};
    const hkVector4 starts[] = {Vec(0.3f, 1.55f, 0.2f), Vec(1.0f, 1.55f, 1.0f)};
    for (const hkVector4& start : starts)
        for (const hkVector4& velocity : velocities)
        {
            SCOPED_TRACE(velocity(1));
            ProxyWorld w;
            w.Place(start);
            w.Frame(velocity, 1000);
            hkVector4 end = w.Position();
            EXPECT_NEAR(start(0), end(0), 1e-4f);
            EXPECT_NEAR(start(1), end(1), 1e-4f);
            EXPECT_NEAR(start(2), end(2), 1e-4f);
        }
}

TEST_F(HavokCharacterProxyTest, LevelVelocityMovesExactlyWithoutSinkingOrHopping)
{
    const hkVector4 velocities[] = {Vec(3, 0, 0), Vec(-2, 0, 1.5f), Vec(7, 0, -7)};
    for (const hkVector4& velocity : velocities)
    {
        SCOPED_TRACE(velocity(0));
        ProxyWorld w;
        hkVector4 start = w.Position();
        for (int i = 0; i < 40; ++i)
        {
            hkVector4 before = w.Position();
            w.Frame(velocity);
            hkVector4 after = w.Position();
            ASSERT_NEAR(velocity(0) * kDt, after(0) - before(0), 1e-4f) << "step " << i;
            ASSERT_NEAR(velocity(2) * kDt, after(2) - before(2), 1e-4f) << "step " << i;
            ASSERT_NEAR(start(1), after(1), 1e-4f) << "step " << i;
        }
        EXPECT_NEAR(velocity(0), w.m_proxy->getLinearVelocity()(0), 1e-3f);
        EXPECT_NEAR(0.0f, w.m_proxy->getLinearVelocity()(1), 1e-3f);
    }
}

TEST_F(HavokCharacterProxyTest, StopsAtKeepDistanceFromAWallAndSlidesAlongIt)
{
    ProxyWorld w;
    // The wall's face at x = 3.
    w.AddBox(Vec(0.5f, 3, 10), Vec(3.5f, 3, 0), hkpMotion::MOTION_FIXED);
    w.Frame(Vec(5, 0, 0), 30);
    EXPECT_NEAR(3.0f - kRadius - kKeep, w.Position()(0), 2e-3f);
    EXPECT_NEAR(1.55f, w.Position()(1), 1e-4f);
    EXPECT_NEAR(0.0f, w.Position()(2), 1e-4f);
    EXPECT_NEAR(0.0f, w.m_proxy->getLinearVelocity()(0), 1e-3f);

    // Pressing into the wall while moving along it keeps the along part in full (no friction here:
    // nothing carries the proxy's weight on a wall).
    hkReal x = w.Position()(0);
    hkReal z = w.Position()(2);
    w.Frame(Vec(5, 0, 2), 10);
    EXPECT_NEAR(x, w.Position()(0), 2e-3f);
    EXPECT_NEAR(z + 10 * 2.0f * kDt, w.Position()(2), 1e-3f);
}
} // namespace
