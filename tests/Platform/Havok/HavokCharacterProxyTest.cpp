// The character proxy and its plane solver.
#include "tests/Platform/Havok/HavokPhysicsTestKit.h"

#include "Platform/Havok/Common/hkError.h"
#include "Platform/Havok/Common/hkTestControl.h"
#include "Platform/Havok/Physics/hkpCharacterProxy.h"
#include "Platform/Havok/Physics/hkpMeshShapes.h"
#include "Platform/Havok/Physics/hkpMoppBvTreeShape.h"
#include "Platform/Havok/Physics/hkpShapePhantom.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// The step length in seconds behind most expected distances here: at 3 m/s one step covers 3 x
// 0.0333667 = 0.1001 m. Limits on travel are written in terms of it, so a new value moves both
// sides of those checks together.
const hkReal kDt = 0.0333667f;
// The gap the proxy should hold from surfaces. MakeProxy sets only the phantom and the two
// frictions, so this has to equal the keep distance a proxy uses by default. It gives the resting
// height 1 + 0.5 + 0.05 = 1.55 that many tests spell out as a literal.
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

// Packs a solver plane the way hkpSurfaceConstraintInfo::m_plane is read: the normal in xyz and
// the distance in w.
hkVector4 Plane(hkReal x, hkReal y, hkReal z, hkReal distance)
{
    hkVector4 v;
    v.set(x, y, z, distance);
    return v;
}

// Leaves the fourth component out, so a distance or padding stored in w cannot leak into the
// result.
hkReal Dot(const hkVector4& a, const hkVector4& b)
{
    return a(0) * b(0) + a(1) * b(1) + a(2) * b(2);
}

// A square floor of 1 m quads in the plane y = 0 (before `tilt` radians about z), anticlockwise
// seen from above, welded by that winding unless told otherwise.
hkpMoppBvTreeShape*
MakeFloorShape(int halfSize, hkReal tilt = 0.0f,
               hkpWeldingUtility::WeldingType welding = hkpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE)
{
    hkpSimpleMeshShape* mesh = new hkpSimpleMeshShape(0.0f);
    // Vertices per side, one more than the quads: halfSize 12 gives 25 x 25 vertices and 24 x 24
    // quads, reaching from -12 to 12 in x and z. Tests must keep their paths inside that square.
    const int side = 2 * halfSize + 1;
    const hkReal c = std::cos(tilt), s = std::sin(tilt);
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
        {
            // Centred on the origin, which puts a vertex at each whole x and z of an untilted
            // floor. The tilt turns x into (c * x, s * x), so the surface still passes through the
            // origin and rises towards +x.
            hkReal x = static_cast<hkReal>(i - halfSize), z = static_cast<hkReal>(j - halfSize);
            mesh->m_vertices.pushBack(Vec(c * x, s * x, z));
        }
    for (int i = 0; i + 1 < side; ++i)
        for (int j = 0; j + 1 < side; ++j)
        {
            // Corners of one quad: b is a step along z from a, d a step along x, e both. With
            // halfSize 1 the first quad is 0, 1, 3, 4. The orders (a, b, d) and (b, e, d) both
            // give a normal along +y; swapping two corners would turn that triangle's winding
            // against the welding type.
            int a = i * side + j, b = a + 1, d = a + side, e = d + 1;
            mesh->m_triangles.pushBack(hkpSimpleMeshShape::Triangle{a, b, d, 0});
            mesh->m_triangles.pushBack(hkpSimpleMeshShape::Triangle{b, e, d, 0});
        }
    // Stored on the mesh before computeWeldingInfo below, which is handed only the tree and has to
    // find the type there.
    mesh->m_weldingType = welding;
    hkpMoppCode* code = hkpMoppUtility::buildCode(mesh, hkpMoppCompilerInput());
    hkpMoppBvTreeShape* tree = new hkpMoppBvTreeShape(mesh, code);
    // The tree keeps the code and the mesh alive from here on, so the creation references are
    // dropped and the caller is left with the tree alone to hand over or release.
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

// A world with one proxy standing at keep distance above y = 0, and by default a welded mesh floor
// under it. Tests that bring their own ground pass floor = false. It owns the world, m_proxy and
// whatever is put into m_others, so each case can build a fresh one and leave nothing behind.
struct ProxyWorld
{
    explicit ProxyWorld(hkReal staticFriction = 1.0f, hkReal dynamicFriction = 0.0f, bool floor = true)
    {
        m_world = MakeWorld();
        hkpGroupFilter* filter = new hkpGroupFilter();
        // Proxies do not collide with each other. Tests that add a second proxy rely on this: one
        // of them walks from x = -2 straight through the fixture's own proxy at x = 0.
        filter->disableCollisionsBetween(kProxyLayer, kProxyLayer);
        m_world->setCollisionFilter(filter);
        filter->removeReference();
        if (floor)
            m_floor = AddBody(m_world, MakeBody(MakeFloorShape(12), Vec(0, 0, 0), hkpMotion::MOTION_FIXED, 0.0f));
        // The centre is at 1 + 0.5 + 0.05 = 1.55, so the lower cap already has its keep distance
        // and the first frame needs no correction.
        m_proxy = MakeProxy(Vec(0, kHalfSegment + kRadius + kKeep, 0), staticFriction, dynamicFriction);
    }
    // Proxies are released first, while their phantoms are still in the world; the world then lets
    // go of the phantoms. A test that swaps m_world must leave a valid world here.
    ~ProxyWorld()
    {
        for (hkpCharacterProxy* proxy : m_others)
            proxy->removeReference();
        m_proxy->removeReference();
        m_world->removeReference();
    }

    // Makes an upright capsule proxy and adds its phantom to the world. The caller owns the
    // returned reference: m_proxy is released by the destructor, and others need to go into
    // m_others or be released by hand.
    hkpCharacterProxy* MakeProxy(const hkVector4& at, hkReal staticFriction, hkReal dynamicFriction,
                                 hkReal radius = kRadius)
    {
        hkpShape* capsule = new hkpCapsuleShape(Vec(0, kHalfSegment, 0), Vec(0, -kHalfSegment, 0), radius);
        hkpShapePhantom* phantom =
            new hkpSimpleShapePhantom(capsule, At(at), hkpGroupFilter::calcFilterInfo(kProxyLayer));
        capsule->removeReference();
        m_world->addPhantom(phantom);
        hkpCharacterProxyCinfo info;
        info.m_shapePhantom = phantom;
        info.m_staticFriction = staticFriction;
        info.m_dynamicFriction = dynamicFriction;
        hkpCharacterProxy* proxy = new hkpCharacterProxy(info);
        // Leaves the phantom with two references, the world's and the proxy's, a count that a
        // later test checks.
        phantom->removeReference();
        return proxy;
    }

    // The capsule's centre, not its feet: the lowest point is 1.5 below this with the usual
    // radius.
    hkVector4 Position() const { return m_proxy->getShapePhantom()->getTransform().m_translation; }
    // Sets the transform directly, without a sweep, so it can jump through walls or start the
    // proxy inside one. The overlap test depends on that.
    void Place(const hkVector4& p) { m_proxy->getShapePhantom()->setTransform(At(p)); }

    // The caller's frame: set the velocity, integrate the proxy, then step the world.
    void Frame(const hkVector4& velocity, int frames = 1)
    {
        for (int i = 0; i < frames; ++i)
        {
            // Set anew for each frame because integrate replaces the velocity with the one it
            // solved for. Set only once, a proxy stopped by a wall would no longer press against
            // it in the later frames.
            m_proxy->setLinearVelocity(velocity);
            m_proxy->integrate(hkStepInfo(0.0f, kDt), m_world->getGravity());
            m_world->stepDeltaTime(kDt);
        }
    }

    // Adds a box with no convex radius, so its faces lie exactly at the centre plus or minus the
    // half extents, and expected gaps can be read off the arguments. The default mass of 0 is for
    // fixed and keyframed boxes; dynamic ones pass their own.
    hkpRigidBody* AddBox(const hkVector4& halfExtents, const hkVector4& at, hkpMotion::MotionType motion,
                         hkReal mass = 0.0f, int layer = kEnvironmentLayer)
    {
        return AddBody(m_world, MakeBody(new hkpBoxShape(halfExtents, 0.0f), at, motion, mass, layer));
    }

    hkpWorld* m_world;
    // Stays null when the fixture was built without a floor.
    hkpRigidBody* m_floor = nullptr;
    hkpCharacterProxy* m_proxy;
    // Extra proxies, released by the destructor. Frame does not move them, so a test has to
    // integrate them itself.
    std::vector<hkpCharacterProxy*> m_others;
};

using HavokCharacterProxyTest = HavokKitTest;

// Runs 1000 frames with a tolerance of 1e-4 on the total, so even a drift of 1e-6 m per frame
// would show up as 1e-3 and fail.
TEST_F(HavokCharacterProxyTest, StandingStillOnAWeldedFloorDoesNotDrift)
{
    // Still, pressed down as a caller's gravity would, and between two triangles' edges.
    const hkVector4 velocities[] = {Vec(0, 0, 0), Vec(0, -9.81f * kDt, 0), Vec(0, -20.0f, 0)};
    // The first start is over the inside of a triangle (0.3 + 0.2 < 1 within its quad). The second
    // is exactly over a vertex, where six triangles meet and the contact normals are most likely
    // to disagree.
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
        // The fastest case covers 40 x 7 x kDt = 9.3 m along x and z, which stays on the floor's
        // 12 m half size.
        for (int i = 0; i < 40; ++i)
        {
            hkVector4 before = w.Position();
            w.Frame(velocity);
            hkVector4 after = w.Position();
            ASSERT_NEAR(velocity(0) * kDt, after(0) - before(0), 1e-4f) << "step " << i;
            ASSERT_NEAR(velocity(2) * kDt, after(2) - before(2), 1e-4f) << "step " << i;
            // Height is compared with the start rather than with the previous frame, so a slow
            // sinking of a little per step adds up and is caught.
            ASSERT_NEAR(start(1), after(1), 1e-4f) << "step " << i;
        }
        EXPECT_NEAR(velocity(0), w.m_proxy->getLinearVelocity()(0), 1e-3f);
        EXPECT_NEAR(0.0f, w.m_proxy->getLinearVelocity()(1), 1e-3f);
    }
}

// A floor of 20 fixed boxes side by side along x (x from -10 to 10), their tops coplanar at y = 0
// but for box `raised` (if any), whose top is 0.3 higher.
void AddSeamFloor(ProxyWorld& w, int raised = -1)
{
    for (int i = 0; i < 20; ++i)
    {
        // Half the lift goes to the half height and half to the centre, so the bottom stays at -1
        // and only the top rises: 0.65 - 0.35 = 0.3 for the raised box. Box i spans x from i - 10
        // to i - 9, so box 12 covers 2 to 3.
        hkReal lift = i == raised ? 0.15f : 0.0f;
        w.AddBox(Vec(0.5f, 0.5f + lift, 5), Vec(static_cast<hkReal>(i) - 9.5f, -0.5f + lift, 0), hkpMotion::MOTION_FIXED);
    }
}

TEST_F(HavokCharacterProxyTest, WalksOverTheSeamsOfAFloorOfBoxesWithoutHopping)
{
    for (hkReal speed : {3.0f, 8.0f})
    {
        SCOPED_TRACE(speed);
        ProxyWorld w(1.0f, 0.0f, false);
        AddSeamFloor(w);
        w.Place(Vec(-9, 1.55f, 0.3f));
        const hkVector4 velocity = Vec(speed, 0, 0);
        // The loop runs by position, not by a frame count. A proxy that stalls cannot keep it
        // spinning, because the first assertion then fails and leaves the test. Stopping at x = 8
        // keeps it clear of the floor's end at 10.
        while (w.Position()(0) < 8.0f)
        {
            hkVector4 before = w.Position();
            w.Frame(velocity);
            hkVector4 after = w.Position();
            ASSERT_NEAR(speed * kDt, after(0) - before(0), 1e-4f) << "at x " << before(0);
            ASSERT_NEAR(1.55f, after(1), 1e-3f) << "at x " << before(0);
            ASSERT_NEAR(0.3f, after(2), 1e-4f) << "at x " << before(0);
        }
    }
}

// The distance from a point to a box given by its corners.
hkReal DistanceToBox(const hkVector4& p, const hkVector4& low, const hkVector4& high)
{
    hkReal d2 = 0.0f;
    for (int k = 0; k < 3; ++k)
    {
        // How far the point lies outside the box along this axis, or zero between the two faces.
        // For the box from (2, 0, -5) to (3, 0.3, 5), the point (1.7, 0.25, 0) is out by 0.3 in x
        // only, so its distance is 0.3. A point inside gives 0.
        hkReal out = std::max(std::max(low(k) - p(k), p(k) - high(k)), 0.0f);
        d2 += out * out;
    }
    return std::sqrt(d2);
}

TEST_F(HavokCharacterProxyTest, ARealStepOfBoxesStillBlocks)
{
    // A step 0.3 high whose face is at x = 2: a box on the floor, or a floor box raised. A capsule
    // whose lower sphere's centre is below the step's top stops at keep distance from its face; the
    // usual capsule (radius 0.5) rides over the step's edge. Neither ever comes nearer to the step
    // than keep distance.
    const hkVector4 low = Vec(2, 0, -5), high = Vec(3, 0.3f, 5);
    for (bool raised : {false, true})
        for (hkReal radius : {0.2f, kRadius})
            for (hkReal speed : {3.0f, 8.0f})
            {
                SCOPED_TRACE(testing::Message() << (raised ? "raised floor box" : "box on the floor") << ", radius "
                                                << radius << ", speed " << speed);
                ProxyWorld w(1.0f, 0.0f, false);
                AddSeamFloor(w, raised ? 12 : -1);
                if (!raised)
                    w.AddBox(Vec(0.5f, 0.15f, 5), Vec(2.5f, 0.15f, 0), hkpMotion::MOTION_FIXED);
                // The centre's height at rest for this radius: 1.25 for 0.2 and 1.55 for 0.5. The
                // lower sphere's centre is then at 0.25, below the step's top of 0.3, or at 0.55,
                // above it, and that decides between blocking and riding over.
                const hkReal rest = kHalfSegment + radius + kKeep;
                hkpCharacterProxy* proxy = w.MakeProxy(Vec(-2, rest, 0), 1.0f, 0.0f, radius);
                w.m_others.push_back(proxy);
                for (int i = 0; i < 60; ++i)
                {
                    // Frame drives only m_proxy, so the same order of velocity, integrate and
                    // world step is spelled out for this one.
                    proxy->setLinearVelocity(Vec(speed, 0, 0));
                    proxy->integrate(hkStepInfo(0.0f, kDt), w.m_world->getGravity());
                    w.m_world->stepDeltaTime(kDt);
                    hkVector4 lower = proxy->getShapePhantom()->getTransform().m_translation;
                    // The lower end of the capsule's segment. No point further up the segment is
                    // nearer to the step, so the distance from here less the radius is the
                    // capsule's gap.
                    lower(1) -= kHalfSegment;
                    ASSERT_GE(DistanceToBox(lower, low, high), radius + kKeep - 2e-3f) << "frame " << i;
                }
                const hkVector4 end = proxy->getShapePhantom()->getTransform().m_translation;
                // Keep distance is part of the limit: the sphere's centre rests at radius + 0.05,
                // which is below 0.3 only for radii under 0.25. The small capsule then stops at 2
                // - 0.2 - 0.05 = 1.75. The large one must still be up at the end, even past the
                // step, since the velocity asked for is level.
                if (radius < 0.3f - kKeep)
                {
                    EXPECT_NEAR(2.0f - radius - kKeep, end(0), 2e-3f);
                    EXPECT_NEAR(rest, end(1), 1e-3f);
                }
                else
                    EXPECT_GT(end(1), rest + 0.29f);
            }
}

TEST_F(HavokCharacterProxyTest, LandingKeepsTheSpeedAlongTheGround)
{
    // Falling at 4 m/s while moving at 5 m/s along x, from heights that land the proxy at every
    // point of a step, on a mesh and on boxes (over a seam, too). Steps of 0.05 s fall farther than
    // the contact tolerance, so the ground is met by the cast within the landing step.
    for (hkReal dt : {kDt, 0.05f})
        for (bool boxes : {false, true})
            for (int start = 0; start < 8; ++start)
            {
                SCOPED_TRACE(testing::Message() << "step " << dt << (boxes ? ", floor of boxes" : ", mesh floor")
                                                << ", start " << start);
                ProxyWorld w(1.0f, 0.0f, !boxes);
                if (boxes)
                    AddSeamFloor(w);
                // One step falls 4 x dt, and the eight starts are 0.5 x dt apart, so together they
                // cover a whole step's fall. With dt = 0.05 the fall is 0.2 and the extra heights
                // run from 0 to 0.175 in steps of 0.025.
                w.Place(Vec(-6.4f, 1.55f + 0.5f + 0.5f * dt * static_cast<hkReal>(start), 0.2f));
                int landed = -1;
                for (int i = 0; i < 12; ++i)
                {
                    hkVector4 before = w.Position();
                    w.m_proxy->setLinearVelocity(Vec(5, -4, 0));
                    w.m_proxy->integrate(hkStepInfo(0.0f, dt), w.m_world->getGravity());
                    w.m_world->stepDeltaTime(dt);
                    hkVector4 after = w.Position();
                    // Holds in the landing frame too, where part of the step is spent falling and
                    // the rest on the ground: at most 1% of the forward motion may be lost there.
                    ASSERT_NEAR(5.0f * dt, after(0) - before(0), 0.01f * 5.0f * dt) << "frame " << i;
                    if (landed < 0 && after(1) < 1.55f + 1e-3f)
                        landed = i;
                }
                // Guards the set-up: a fall of at least 0.5 at 0.2 or less per step cannot land
                // before frame 2. It also fails when the proxy has not landed at all, as landed is
                // then -1.
                EXPECT_GT(landed, 1);
                EXPECT_NEAR(1.55f, w.Position()(1), 1e-3f);
                EXPECT_NEAR(5.0f, w.m_proxy->getLinearVelocity()(0), 0.05f);
                EXPECT_NEAR(0.0f, w.m_proxy->getLinearVelocity()(1), 1e-3f);
            }
}

TEST_F(HavokCharacterProxyTest, FallsOntoTheFloorAndStopsUnderACeiling)
{
    ProxyWorld w;
    // The ceiling's underside at y = 4.
    w.AddBox(Vec(3, 0.5f, 3), Vec(0, 4.5f, 0), hkpMotion::MOTION_FIXED);
    // Beside the ceiling, which spans x from -3 to 3, so the fall to the floor is free. At 15 m/s,
    // 30 frames would cover 15 m, twice the 7.45 m there are.
    w.Place(Vec(5, 9, 0));
    w.Frame(Vec(0, -15, 0), 30);
    EXPECT_NEAR(1.55f, w.Position()(1), 1e-3f);
    EXPECT_NEAR(5.0f, w.Position()(0), 1e-4f);
    EXPECT_NEAR(0.0f, w.m_proxy->getLinearVelocity()(1), 1e-3f);
    w.Place(Vec(0, 1.55f, 0));
    w.Frame(Vec(0.5f, 8, 0), 30);
    // The top cap is held at keep distance, 4 - 0.05 - 1 - 0.5 = 2.45. The sideways 0.5 m/s must
    // come through in full, as the next check asks for 0.5 m after 30 frames.
    EXPECT_NEAR(4.0f - kKeep - kHalfSegment - kRadius, w.Position()(1), 2e-3f);
    EXPECT_NEAR(30 * 0.5f * kDt, w.Position()(0), 1e-3f);
}

TEST_F(HavokCharacterProxyTest, StopsAtKeepDistanceFromAWallAndSlidesAlongIt)
{
    ProxyWorld w;
    // The wall's face at x = 3.
    w.AddBox(Vec(0.5f, 3, 10), Vec(3.5f, 3, 0), hkpMotion::MOTION_FIXED);
    // Asks for 5 m of travel where only 2.45 m is free, so the proxy spends about half of the
    // frames pressed against the wall.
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

    // Into the corner with a second wall whose face is at z = 2: held off both.
    w.AddBox(Vec(10, 3, 0.5f), Vec(0, 3, 2.5f), hkpMotion::MOTION_FIXED);
    w.Frame(Vec(3, 0, 5), 30);
    EXPECT_NEAR(3.0f - kRadius - kKeep, w.Position()(0), 2e-3f);
    EXPECT_NEAR(2.0f - kRadius - kKeep, w.Position()(2), 2e-3f);
    EXPECT_NEAR(1.55f, w.Position()(1), 1e-4f);
}

// The proxy on a 30 degree slope rising towards +x, its lower sphere at keep distance.
struct SlopeCase
{
    hkReal m_staticFriction;
    hkReal m_dynamicFriction;
    hkReal m_minTravel; // along the slope after 60 frames
    hkReal m_maxTravel;
};

TEST_F(HavokCharacterProxyTest, OnASlopeStaticFrictionHoldsAndDynamicFrictionSlowsSliding)
{
    const hkReal tilt = 0.5235988f;
    // The floor's normal turned by the same angle, (-0.5, 0.866, 0). It leans to -x because the
    // slope rises towards +x.
    const hkVector4 normal = Vec(-std::sin(tilt), std::cos(tilt), 0);
    // A downward 2 m/s presses 1.73 into the slope (1.5 of it carried) and slides 1.0 along it.
    const SlopeCase cases[] = {
        {1.0f, 0.0f, 0.0f, 1e-3f},  // 1.0 < 1.0 x 1.5: held
        {0.3f, 0.0f, 1.95f, 2.05f}, // slides at 1 m/s
        {0.3f, 0.3f, 1.05f, 1.15f}, // loses 0.3 x 1.5 of it
    };
    for (const SlopeCase& c : cases)
    {
        // Folds both frictions into one number that tells the cases apart: 1.0, 0.3 and 3.3.
        SCOPED_TRACE(c.m_staticFriction + 10.0f * c.m_dynamicFriction);
        ProxyWorld w(c.m_staticFriction, c.m_dynamicFriction, false);
        AddBody(w.m_world, MakeBody(MakeFloorShape(12, tilt), Vec(0, 0, 0), hkpMotion::MOTION_FIXED, 0.0f));
        // Goes 0.55 along the normal from the origin to the lower sphere's centre, then up by the
        // half segment to the capsule's centre: about (-0.275, 1.476). Starting at exact keep
        // distance makes the travel come from sliding alone.
        hkVector4 start = Vec(normal(0) * (kRadius + kKeep), normal(1) * (kRadius + kKeep) + kHalfSegment, 0.3f);
        w.Place(start);
        w.Frame(Vec(0, -2, 0), 60);
        hkVector4 end = w.Position();
        // Distance in the xy plane, without a sign. The 60 frames last 2.002 s, so sliding at 1
        // m/s gives 2.0, and at 1 - 0.3 x 1.5 = 0.55 m/s gives 1.10, the middle of the third
        // case's limits.
        hkReal travel =
            std::sqrt((end(0) - start(0)) * (end(0) - start(0)) + (end(1) - start(1)) * (end(1) - start(1)));
        EXPECT_GE(travel, c.m_minTravel);
        EXPECT_LE(travel, c.m_maxTravel);
        EXPECT_NEAR(start(2), end(2), 1e-4f);
        // Always at keep distance from the slope: the lower sphere's centre is r + keep above it.
        hkVector4 lower = Vec(end(0), end(1) - kHalfSegment, end(2));
        // The slope passes through the origin, so the product with its unit normal is the distance
        // to it with no offset to subtract.
        EXPECT_NEAR(kRadius + kKeep, Dot(lower, normal), 1e-3f);
    }
}

// Keeps back the points of one body, and counts them.
class SkippingCollector : public hkpAllCdPointCollector
{
public:
    explicit SkippingCollector(const hkpWorldObject* skipped) : m_skipped(skipped) {}
    // Filters by not passing the point on: what the base class does not store is missing from the
    // hits the proxy works with, so the body has no plane to stop it.
    void addCdPoint(const hkpCdPoint& point) override
    {
        // Goes up to the root collidable because a hit may be on a child shape, while the owner to
        // compare with is the body as a whole.
        if (point.m_cdBodyB.getRootCollidable()->getOwner() == m_skipped)
        {
            ++m_skippedPoints;
            return;
        }
        hkpAllCdPointCollector::addCdPoint(point);
    }
    // Only compared, not owned. Null stands for keeping the points of every body.
    const hkpWorldObject* m_skipped;
    int m_skippedPoints = 0;
};

TEST_F(HavokCharacterProxyTest, APointTheCollectorKeepsBackIsPassedThrough)
{
    for (bool skip : {false, true})
    {
        SCOPED_TRACE(skip);
        ProxyWorld w;
        hkpRigidBody* wall = w.AddBox(Vec(0.25f, 3, 3), Vec(3.25f, 3, 0), hkpMotion::MOTION_FIXED);
        int skipped = 0;
        for (int i = 0; i < 40; ++i)
        {
            // New collectors for each frame: the kit does not empty them, so reused ones would
            // carry old hits over and break the comparison with the manifold's size.
            SkippingCollector start(skip ? wall : nullptr);
            SkippingCollector cast(skip ? wall : nullptr);
            w.m_proxy->setLinearVelocity(Vec(5, 0, 0));
            w.m_proxy->integrateWithCollectors(hkStepInfo(0.0f, kDt), w.m_world->getGravity(), start, cast);
            skipped += start.m_skippedPoints + cast.m_skippedPoints;
            // The kit leaves the caller's collectors as they are: the accepted points stay in them.
            EXPECT_EQ(start.getNumHits() + cast.getNumHits(), w.m_proxy->getManifold().getSize());
        }
        if (skip)
        {
            // The full 40 x 5 x kDt = 6.67 m, well past the wall's far face at 3.5, with no
            // slowing inside it.
            EXPECT_NEAR(40 * 5 * kDt, w.Position()(0), 1e-3f);
            EXPECT_GT(skipped, 2);
        }
        else
            EXPECT_NEAR(3.0f - kRadius - kKeep, w.Position()(0), 2e-3f);
    }
}

// Drops the planes that face -x (a wall's) and can move the floor's surface.
class PlaneListener : public hkpCharacterProxyListener
{
public:
    // Runs between the gathering of contacts and the solve, and edits the planes in place. The
    // comparison with the manifold comes first, since the second loop changes the planes and their
    // count.
    void processConstraintsCallback(const hkArray<hkpRootCdPoint>& manifold, hkpSimplexSolverInput& input) override
    {
        ++m_calls;
        // Once false it stays false, so a mismatch in an early call is not hidden by later ones.
        // The distances are compared exactly because they should be copied, not recomputed.
        m_samePlanes = m_samePlanes && input.m_numConstraints == manifold.getSize();
        for (int i = 0; i < input.m_numConstraints; ++i)
            m_samePlanes = m_samePlanes && input.m_constraints[i].m_plane(3) == manifold[i].getContact().getDistance();
        int kept = 0;
        for (int i = 0; i < input.m_numConstraints; ++i)
        {
            // Closes the gaps as it goes: kept is at most i, so a write lands on an entry already
            // read. With floor, wall, floor, the second floor plane moves from slot 2 to slot 1
            // and the count becomes 2.
            hkpSurfaceConstraintInfo plane = input.m_constraints[i];
            if (m_dropWalls && plane.m_plane(0) < -0.5f)
                continue;
            // Planes facing mostly up take m_floorVelocity, even when it is zero, so the surface's
            // own motion is replaced here.
            if (plane.m_plane(1) > 0.5f)
                plane.m_velocity = m_floorVelocity;
            input.m_constraints[kept++] = plane;
        }
        input.m_numConstraints = kept;
    }
    bool m_dropWalls = false;
    hkVector4 m_floorVelocity = {{0.0f, 0.0f, 0.0f, 0.0f}};
    int m_calls = 0;
    bool m_samePlanes = true;
};

TEST_F(HavokCharacterProxyTest, AnOverlapIsLeftAtTheRecoverySpeedUnlessAListenerDropsItsPlane)
{
    for (bool drop : {false, true})
    {
        SCOPED_TRACE(drop);
        ProxyWorld w;
        w.AddBox(Vec(0.5f, 3, 10), Vec(3.5f, 3, 0), hkpMotion::MOTION_FIXED);
        // 0.1 inside the wall's face at x = 3.
        const hkReal inside = 3.0f - kRadius + 0.1f;
        w.Place(Vec(inside, 1.55f, 0));
        PlaneListener listener;
        listener.m_dropWalls = drop;
        w.m_proxy->addCharacterProxyListener(&listener);
        // Added twice on purpose: the count of 1 after one frame shows that a second registration
        // does not cause a second call.
        w.m_proxy->addCharacterProxyListener(&listener);
        w.Frame(Vec(0, 0, 0));
        EXPECT_TRUE(listener.m_samePlanes);
        EXPECT_EQ(1, listener.m_calls);
        if (drop)
        {
            w.Frame(Vec(0, 0, 0), 10);
            EXPECT_NEAR(inside, w.Position()(0), 1e-5f);
            continue;
        }
        // From 2.6, one frame at the recovery speed of 1 m/s moves it to 2.567. It is not pushed
        // out in one jump, although the velocity asked for is zero.
        EXPECT_NEAR(inside - 1.0f * kDt, w.Position()(0), 1e-4f);
        EXPECT_NEAR(-1.0f, w.m_proxy->getLinearVelocity()(0), 1e-4f);
        // A single removal undoes both additions, as the unchanged call count after ten more
        // frames shows. Those frames also bring the proxy from inside the wall to 3 - 0.55 = 2.45.
        w.m_proxy->removeCharacterProxyListener(&listener);
        w.Frame(Vec(0, 0, 0), 10);
        EXPECT_EQ(1, listener.m_calls);
        EXPECT_NEAR(3.0f - kRadius - kKeep, w.Position()(0), 1e-3f);
        EXPECT_NEAR(1.55f, w.Position()(1), 1e-4f);
    }
}

TEST_F(HavokCharacterProxyTest, AListenerThatMovesAPlaneMovesTheProxyHeldOnIt)
{
    ProxyWorld w;
    PlaneListener listener;
    // The floor body itself is fixed; only the plane given to the solver moves. The expected 20 x
    // 1.5 x kDt = 1.0 m along z therefore comes from the listener alone.
    listener.m_floorVelocity = Vec(0, 0, 1.5f);
    w.m_proxy->addCharacterProxyListener(&listener);
    // Pressed onto the floor at 2 m/s, static friction 1 holds it to the surface moving at 1.5 m/s.
    w.Frame(Vec(0, -2, 0), 20);
    EXPECT_NEAR(20 * 1.5f * kDt, w.Position()(2), 1e-3f);
    EXPECT_NEAR(1.55f, w.Position()(1), 1e-4f);
}

TEST_F(HavokCharacterProxyTest, KeyframedPlatformsLiftAndPushTheProxy)
{
    {
        ProxyWorld w(1.0f, 0.0f, false);
        hkpRigidBody* lift = w.AddBox(Vec(2, 0.25f, 2), Vec(0, -0.25f, 0), hkpMotion::MOTION_KEYFRAMED);
        lift->setLinearVelocity(Vec(0, 1, 0));
        for (int i = 0; i < 30; ++i)
        {
            w.Frame(Vec(0, -0.5f, 0));
            // Read after the world step, when proxy and lift have both moved. The proxy is
            // integrated first, so it must already have followed the lift's velocity for the gap
            // to match, even while asked to go down at 0.5 m/s.
            hkReal top = lift->getPosition()(1) + 0.25f;
            ASSERT_NEAR(kKeep, w.Position()(1) - kHalfSegment - kRadius - top, 2e-3f) << "frame " << i;
        }
        EXPECT_NEAR(1.55f + 30 * kDt, w.Position()(1), 3e-3f);
    }
    {
        // Coming at 2 m/s from 1 m away along the floor.
        ProxyWorld w;
        // The near face starts at x = 2 and the bottom is 0.1 above the floor, so the pusher
        // slides over it without touching.
        hkpRigidBody* pusher = w.AddBox(Vec(0.5f, 1, 1), Vec(2.0f + kRadius, 1.1f, 0), hkpMotion::MOTION_KEYFRAMED);
        pusher->setLinearVelocity(Vec(-2, 0, 0));
        for (int i = 0; i < 60; ++i)
        {
            w.Frame(Vec(0, 0, 0));
            hkReal gap = pusher->getPosition()(0) - 0.5f - (w.Position()(0) + kRadius);
            ASSERT_GT(gap, 0.0f) << "frame " << i;
        }
        // The face travels 60 x 2 x kDt = 4 m and ends near x = -2, so a proxy that is still ahead
        // of it has its centre beyond that.
        EXPECT_LT(w.Position()(0), -2.0f);
        EXPECT_NEAR(1.55f, w.Position()(1), 1e-4f);
    }
}

TEST_F(HavokCharacterProxyTest, AShapeOfPlacedPartsIsSweptPartByPart)
{
    // A capsule lying along x (a compound of a placed child) walking into the wall at x = 3.
    ProxyWorld w;
    w.AddBox(Vec(0.5f, 3, 10), Vec(3.5f, 3, 0), hkpMotion::MOTION_FIXED);
    // The segment reaches 1 m ahead of the phantom's origin, so the front cap should stop the
    // origin at 3 - 1 - 0.5 - 0.05 = 1.45. Sweeping the shape as if centred on its origin would
    // let it go too far.
    hkpShape* lying = new hkpCapsuleShape(Vec(-1, 0, 0), Vec(1, 0, 0), kRadius);
    hkpShapePhantom* phantom = new hkpSimpleShapePhantom(lying, At(Vec(0, kRadius + kKeep, 0)));
    lying->removeReference();
    w.m_world->addPhantom(phantom);
    hkpCharacterProxyCinfo info;
    info.m_shapePhantom = phantom;
    hkpCharacterProxy* proxy = new hkpCharacterProxy(info);
    phantom->removeReference();
    for (int i = 0; i < 30; ++i)
    {
        proxy->setLinearVelocity(Vec(4, 0, 0));
        proxy->integrate(hkStepInfo(0.0f, kDt), w.m_world->getGravity());
    }
    EXPECT_NEAR(3.0f - 1.0f - kRadius - kKeep, phantom->getTransform().m_translation(0), 2e-3f);
    EXPECT_NEAR(kRadius + kKeep, phantom->getTransform().m_translation(1), 1e-4f);
    proxy->removeReference();
}

TEST_F(HavokCharacterProxyTest, FiftyMetresASecondDoNotCrossAThinWall)
{
    ProxyWorld w;
    // 0.2 thick: half extent 0.05 and a 0.05 shell; its near face at x = 4.9.
    AddBody(w.m_world,
            MakeBody(new hkpBoxShape(Vec(0.05f, 3, 10), 0.05f), Vec(5, 3, 0), hkpMotion::MOTION_FIXED, 0.0f));
    // One step covers 1.67 m, far more than the wall's 0.2 m, so checking only where steps end
    // could miss the wall. The third step is the one that would cross it. The second velocity adds
    // a slide along the wall.
    for (const hkVector4& velocity : {Vec(50, 0, 0), Vec(50, 0, 10)})
    {
        w.Place(Vec(0, 1.55f, 0));
        w.Frame(velocity, 10);
        EXPECT_NEAR(4.9f - kRadius - kKeep, w.Position()(0), 2e-3f);
    }
}

TEST_F(HavokCharacterProxyTest, ABoxItWalksIntoMoves)
{
    ProxyWorld w;
    hkpRigidBody* box = w.AddBox(Vec(0.5f, 0.5f, 0.5f), Vec(2, 0.5f, 0), hkpMotion::MOTION_DYNAMIC, 10.0f);
    w.Frame(Vec(0, 0, 0), 10); // the box settles
    hkReal start = box->getPosition()(0);
    w.Frame(Vec(2, 0, 0), 60);
    // The proxy asks for 4 m and has about 1 m to go before it meets the box, so the box could
    // move 3 m. The limit of 1.5 leaves room for friction and for a slow start.
    EXPECT_GT(box->getPosition()(0) - start, 1.5f);
    EXPECT_GT(w.Position()(0), 2.0f);
    // The box's near face must still be ahead of the capsule's front, so it was pushed and not
    // passed through.
    EXPECT_GT(box->getPosition()(0) - 0.5f, w.Position()(0) + kRadius);
}

// Bodies floating in a world without gravity: the proxy's pushes are all that moves them.
struct PushCase
{
    const char* m_what;
    hkReal m_mass;
    hkVector4 m_boxAt;
    hkVector4 m_velocity;
    hkVector4 m_expected; // the box's velocity after one integration
};

TEST_F(HavokCharacterProxyTest, PushesAreBoundedByStrengthAndWeightLoadsWhatCarriesIt)
{
    // Impulses for one step, about 9.17 here and 33.4 below. They must match the proxy's defaults,
    // which MakeProxy leaves alone. The 1 kg box needs only 3 to reach 3 m/s, so the strength does
    // not limit it; the 1000 kg box gets all 33.4 and moves at 0.033 m/s; the 50 kg box underneath
    // is loaded to 0.183 m/s downwards.
    const hkReal weight = 28.0f * 9.81f * kDt;
    const hkReal strength = 1000.0f * kDt;
    // The box's faces 0.08 from the proxy (within reach of one step at 3 m/s).
    const PushCase cases[] = {
        {"light box ahead", 1.0f, Vec(0.5f + kRadius + 0.08f, 0, 0), Vec(3, 0, 0), Vec(3, 0, 0)},
        {"heavy box ahead", 1000.0f, Vec(0.5f + kRadius + 0.08f, 0, 0), Vec(3, 0, 0), Vec(strength / 1000.0f, 0, 0)},
        {"box underneath", 50.0f, Vec(0, -kHalfSegment - kRadius - kKeep - 0.5f, 0), Vec(0, 0, 0),
         Vec(0, -weight / 50.0f, 0)},
        {"box beside, walking away", 1.0f, Vec(-0.5f - kRadius - 0.08f, 0, 0), Vec(3, 0, 0), Vec(0, 0, 0)},
    };
    for (const PushCase& c : cases)
    {
        SCOPED_TRACE(c.m_what);
        ProxyWorld w(1.0f, 0.0f, false);
        w.m_world->setGravity(Vec(0, 0, 0));
        w.Place(Vec(0, 0, 0));
        hkpRigidBody* box = w.AddBox(Vec(0.5f, 0.5f, 0.5f), c.m_boxAt, hkpMotion::MOTION_DYNAMIC, c.m_mass);
        // Stops a push from turning the box, so the whole effect appears in the linear velocity
        // compared below.
        box->setMaxAngularVelocity(0.0f);
        w.m_proxy->setLinearVelocity(c.m_velocity);
        // Gravity is passed to the proxy alone, to give it weight, while the world has none. The
        // world is not stepped either, so the box's velocity is read exactly as the pushes left
        // it.
        w.m_proxy->integrate(hkStepInfo(0.0f, kDt), Vec(0, -9.81f, 0));
        hkVector4 v = box->getLinearVelocity();
        EXPECT_NEAR(c.m_expected(0), v(0), 1e-4f);
        EXPECT_NEAR(c.m_expected(1), v(1), 1e-4f);
        EXPECT_NEAR(0.0f, v(2), 1e-4f);
    }
}

TEST_F(HavokCharacterProxyTest, TheSamePathBitForBitInEveryRun)
{
    // Builds everything anew for each run, so the second can match the first only if no state is
    // carried over. The scene mixes a wall, a dynamic box, a lift and a second proxy to bring in
    // many kinds of contact.
    auto run = []
    {
        std::vector<hkReal> trace;
        ProxyWorld w(0.6f, 0.1f);
        w.AddBox(Vec(0.5f, 3, 10), Vec(4.5f, 3, 0), hkpMotion::MOTION_FIXED);
        hkpRigidBody* box = w.AddBox(Vec(0.4f, 0.4f, 0.4f), Vec(1.5f, 0.4f, 0.5f), hkpMotion::MOTION_DYNAMIC, 5.0f);
        hkpRigidBody* lift = w.AddBox(Vec(1, 0.1f, 1), Vec(-2, 0.1f, 0), hkpMotion::MOTION_KEYFRAMED);
        lift->setLinearVelocity(Vec(0, 0.5f, 0));
        // The lift's top is at 0.2, so this proxy starts at 0.2 + 1.55 = 1.75, standing on it at
        // keep distance.
        w.m_others.push_back(w.MakeProxy(Vec(-2, 1.75f, 0), 1.0f, 0.0f));
        for (int i = 0; i < 120; ++i)
        {
            hkReal t = static_cast<hkReal>(i) * 0.1f;
            w.m_proxy->setLinearVelocity(Vec(3.0f * std::cos(t), -1.0f, 2.0f * std::sin(t)));
            w.m_proxy->integrate(hkStepInfo(0.0f, kDt), w.m_world->getGravity());
            w.m_others[0]->setLinearVelocity(Vec(0, -0.3f, 0));
            w.m_others[0]->integrate(hkStepInfo(0.0f, kDt), w.m_world->getGravity());
            w.m_world->stepDeltaTime(kDt);
            for (int k = 0; k < 3; ++k)
            {
                trace.push_back(w.Position()(k));
                trace.push_back(w.m_others[0]->getShapePhantom()->getTransform().m_translation(k));
                trace.push_back(box->getPosition()(k));
                trace.push_back(w.m_proxy->getLinearVelocity()(k));
            }
        }
        return trace;
    };
    std::vector<hkReal> first = run();
    std::vector<hkReal> second = run();
    // An assertion rather than an expectation, because the comparison below reads the first
    // trace's length from both.
    ASSERT_EQ(first.size(), second.size());
    // Compares bytes, not values, so even a difference in the last bit or between 0 and -0 fails.
    EXPECT_EQ(0, std::memcmp(first.data(), second.data(), first.size() * sizeof(hkReal)));
}

TEST_F(HavokCharacterProxyTest, ThePhantomMayLeaveTheWorldWhileTheProxyLives)
{
    ProxyWorld w;
    hkpShapePhantom* phantom = w.m_proxy->getShapePhantom();
    EXPECT_EQ(2, phantom->getReferenceCount()); // the world's and the proxy's
    w.m_world->removePhantom(phantom);
    EXPECT_EQ(1, phantom->getReferenceCount());
    hkVector4 before = w.Position();
    // Out of the world the phantom has nothing to be moved against, and the proxy must stay put.
    // The checks that follow ask for the exact old x and, later, for no error having been
    // reported.
    w.Frame(Vec(5, 0, 0), 3);
    EXPECT_EQ(before(0), w.Position()(0));
    w.m_world->addPhantom(phantom);
    w.Frame(Vec(5, 0, 0));
    EXPECT_NEAR(before(0) + 5 * kDt, w.Position()(0), 1e-4f);
    EXPECT_EQ(0, hkTestControl::countErrors(hkError::MESSAGE_ERROR));

    // The world going first leaves the proxy with its phantom, which it frees.
    hkpCharacterProxy* proxy = w.m_proxy;
    // The fixture's destructor still releases m_proxy, so the local pointer takes a reference of
    // its own and gives it back at the end. The proxy is then freed by the destructor.
    proxy->addReference();
    w.m_world->removeReference();
    // Gives the destructor a world to release in place of the one just dropped. The phantom is not
    // added to it, so the integration below runs without a world.
    w.m_world = MakeWorld();
    proxy->integrate(hkStepInfo(0.0f, kDt), Vec(0, -9.81f, 0));
    EXPECT_EQ(1, proxy->getShapePhantom()->getReferenceCount());
    proxy->removeReference();
}

TEST_F(HavokCharacterProxyTest, RefusedInputsLeaveTheProxyWhereItIs)
{
    {
        // A phantom of a mesh cannot be swept.
        ProxyWorld w;
        hkpShape* mesh = MakeFloorShape(1);
        hkpShapePhantom* phantom = new hkpSimpleShapePhantom(mesh, At(Vec(0, 5, 0)));
        mesh->removeReference();
        w.m_world->addPhantom(phantom);
        hkpCharacterProxyCinfo info;
        info.m_shapePhantom = phantom;
        hkpCharacterProxy* proxy = new hkpCharacterProxy(info);
        // The phantom can still be read below because the world it was added to holds a reference.
        phantom->removeReference();
        EXPECT_EQ(1, hkTestControl::countErrors(hkError::MESSAGE_ERROR, "cannot be swept"));
        proxy->setLinearVelocity(Vec(1, 0, 0));
        proxy->integrate(hkStepInfo(0.0f, kDt), Vec(0, -9.81f, 0));
        // Exactly zero, although the velocity would have moved it: the refusal made at
        // construction also holds for each later integrate.
        EXPECT_EQ(0.0f, phantom->getTransform().m_translation(0));
        proxy->removeReference();
    }
    {
        hkpCharacterProxyCinfo info;
        hkpCharacterProxy* proxy = new hkpCharacterProxy(info);
        EXPECT_EQ(1, hkTestControl::countErrors(hkError::MESSAGE_ERROR, "without a shape phantom"));
        // Without a phantom this must simply return; there is no world to reach and no position to
        // change.
        proxy->integrate(hkStepInfo(0.0f, kDt), Vec(0, -9.81f, 0));
        EXPECT_EQ(nullptr, proxy->getShapePhantom());
        proxy->removeReference();
    }
    {
        ProxyWorld w;
        hkVector4 before = w.Position();
        const hkReal inf = std::numeric_limits<hkReal>::infinity();
        const hkReal nan = std::numeric_limits<hkReal>::quiet_NaN();
        w.Frame(Vec(inf, 0, 0));
        w.Frame(Vec(0, nan, 0));
        // Steps that are not finite, with a velocity that would move it: each one an error.
        w.m_proxy->setLinearVelocity(Vec(1, 0, 0));
        for (hkReal dt : {nan, -nan, inf, -inf})
            w.m_proxy->integrate(hkStepInfo(0.0f, dt), Vec(0, -9.81f, 0));
        // Two frames with a velocity that is not finite and four integrations with a bad step make
        // six. One report for each call means none is dropped and none is doubled.
        EXPECT_EQ(6, hkTestControl::countErrors(hkError::MESSAGE_ERROR, "not finite"));
        // Steps of no length or backwards do nothing.
        w.m_proxy->setLinearVelocity(Vec(1, 0, 0));
        // The arguments are the start and end times, so this step has length 0 and the next one
        // -0.5.
        w.m_proxy->integrate(hkStepInfo(1.0f, 1.0f), Vec(0, -9.81f, 0));
        w.m_proxy->integrate(hkStepInfo(1.0f, 0.5f), Vec(0, -9.81f, 0));
        hkVector4 after = w.Position();
        // Only x, y and z are compared, bit by bit: a refused input must leave the position
        // untouched, not merely close.
        EXPECT_EQ(0, std::memcmp(&before, &after, sizeof(hkReal) * 3));
    }
}

// The solver alone: a velocity asked for against planes at keep distance (no surface motion).
struct SolveCase
{
    const char* m_what;
    std::vector<hkVector4> m_planes; // xyz normal, w distance
    hkVector4 m_asked;
    hkVector4 m_expected;
};

TEST_F(HavokCharacterProxyTest, TheSolverFindsTheNearestVelocityIntoNoPlane)
{
    const hkReal s = 0.70710678f;
    const SolveCase cases[] = {
        {"free", {}, Vec(1, 2, 3), Vec(1, 2, 3)},
        {"away from a plane", {Vec(0, 1, 0)}, Vec(1, 2, 3), Vec(1, 2, 3)},
        {"into a floor", {Vec(0, 1, 0)}, Vec(1, -2, 3), Vec(1, 0, 3)},
        {"into a corner of two walls", {Vec(-1, 0, 0), Vec(0, 0, -1)}, Vec(1, 0.5f, 1), Vec(0, 0.5f, 0)},
        {"along one wall of a corner", {Vec(-1, 0, 0), Vec(0, 0, -1)}, Vec(1, 0, -1), Vec(0, 0, -1)},
        {"into a wedge", {Vec(s, s, 0), Vec(-s, s, 0)}, Vec(0.5f, -1, 2), Vec(0, 0, 2)},
        {"into three walls", {Vec(-1, 0, 0), Vec(0, -1, 0), Vec(0, 0, -1)}, Vec(1, 1, 1), Vec(0, 0, 0)},
        {"a plane 0.1 beyond keep distance", {Plane(0, 1, 0, kKeep + 0.1f)}, Vec(0, -10, 0), Vec(0, -0.1f / kDt, 0)},
        {"overlapping by 0.2", {Plane(0, 1, 0, -0.2f)}, Vec(0, 0, 0), Vec(0, 1, 0)},
        {"squeezed between two overlaps", {Plane(0, 1, 0, -0.2f), Plane(0, -1, 0, -0.2f)}, Vec(2, 0, 0), Vec(2, 0, 0)},
        {"a plane with no normal", {Vec(0, 0, 0)}, Vec(0, -1, 0), Vec(0, -1, 0)},
    };
    // Worked example: into the wedge with (0.5, -1, 2), both planes block the motion across the
    // groove and only z, along both, is left, giving (0, 0, 2). A plane 0.1 beyond keep distance
    // allows closing that gap within the step, hence -0.1 / kDt = -3.0 downwards.
    for (const SolveCase& c : cases)
    {
        SCOPED_TRACE(c.m_what);
        std::vector<hkpSurfaceConstraintInfo> planes;
        for (const hkVector4& p : c.m_planes)
        {
            hkpSurfaceConstraintInfo info;
            info.m_plane = p;
            // A distance of 0 in the table means at keep distance, which lets most cases use Vec.
            // A plane at a true distance of 0 cannot be written this way.
            if (p(3) == 0.0f)
                info.m_plane(3) = kKeep;
            info.m_velocity = Vec(0, 0, 0);
            // No friction, so the result depends on the planes alone and the part of the velocity
            // along them must come back unchanged.
            info.m_staticFriction = 0.0f;
            info.m_dynamicFriction = 0.0f;
            planes.push_back(info);
        }
        hkpSimplexSolverInput input;
        input.m_position = Vec(0, 0, 0);
        input.m_velocity = c.m_asked;
        input.m_upVector = Vec(0, 1, 0);
        input.m_deltaTime = kDt;
        input.m_keepDistance = kKeep;
        // Sets the answer for the overlap cases: 0.2 deep is left at 1 m/s, not at the 0.25 / kDt
        // = 7.5 m/s that would clear it in one step.
        input.m_penetrationRecoverySpeed = 1.0f;
        // The free case has no planes and passes null with a count of 0, which the solver has to
        // accept.
        input.m_constraints = planes.empty() ? nullptr : planes.data();
        input.m_numConstraints = static_cast<int>(planes.size());
        input.m_maxNumConstraints = input.m_numConstraints;
        hkpSimplexSolverOutput output;
        hkpSimplexSolverSolve(input, output);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(c.m_expected(k), output.m_velocity(k), 1e-4f) << "axis " << k;
    }
}

TEST_F(HavokCharacterProxyTest, ClosestPointsOnAWeldedFlatMeshFaceStraightUp)
{
    // A sphere above a floor near an inner vertex: the triangles whose nearest feature is that
    // vertex report a tilted normal unless the mesh is welded.
    for (bool welded : {false, true})
    {
        SCOPED_TRACE(welded);
        hkpWorld* world = MakeWorld();
        hkpMoppBvTreeShape* floor = MakeFloorShape(
            2, 0.0f, welded ? hkpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE : hkpWeldingUtility::WELDING_TYPE_NONE);
        AddBody(world, MakeBody(floor, Vec(0, 0, 0), hkpMotion::MOTION_FIXED, 0.0f));
        hkpShape* sphere = new hkpSphereShape(0.5f);
        // The sphere's bottom is 0.05 above the floor and its centre is 0.1 in x and 0.05 in z
        // from the vertex (1, 0, 0). The direction from there to the centre has y = 0.55 / 0.561 =
        // 0.98, which is the tilt that the limit of 0.99 below detects.
        hkpShapePhantom* phantom = new hkpSimpleShapePhantom(sphere, At(Vec(0.9f, 0.55f, 0.05f)));
        sphere->removeReference();
        world->addPhantom(phantom);
        phantom->removeReference();
        hkpAllCdPointCollector points;
        hkpCollisionInput input;
        // Wide enough to include the triangles touched only at the vertex: the gap there is 0.561
        // - 0.5 = 0.061.
        input.m_tolerance = 0.15f;
        phantom->getClosestPoints(points, &input);
        // The sphere's centre is over one triangle, so more than two hits means the neighbours are
        // reported too. Without them the check on normals would prove nothing.
        ASSERT_GT(points.getNumHits(), 2);
        hkReal lowest = 1.0f;
        for (const hkpRootCdPoint& p : points.getHits())
            lowest = std::min(lowest, p.getContact().getNormal()(1));
        // The unwelded run is the control: it shows that this position does produce tilted
        // normals, so straight ones in the welded run come from the welding.
        if (welded)
            EXPECT_GT(lowest, 0.9999f);
        else
            EXPECT_LT(lowest, 0.99f);
        world->removeReference();
    }
}
} // namespace
