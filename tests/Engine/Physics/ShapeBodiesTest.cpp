/*
 * Exercises bodies built from a volume (a rigid body, a phantom and a character proxy) against a
 * live Havok world. Init creates the root object but leaves it out of the world;
 * AddPhysicsSystemToWorld brings it in, SnapRootToMatrix places it and GetPhysicsMatrix reads the
 * placement back. The tests pin down what has to survive a resize, an asset reload, a local offset
 * or a null collector. Each one ends by calling Uninit on the bodies it made, which drops their
 * roots.
 */
#include "tests/Engine/Physics/PhysicsTestSupport.h"

#include "Platform/Havok/Physics/hkpCharacterProxy.h"
#include "Platform/Havok/Physics/hkpShapePhantom.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/Component.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Physics/ShapeBodies.h"

namespace
{
// The turn is written first and the translation set afterwards, so the angle does not swing the
// position: Placed(0.5f, (1, 2, 3)) still stands at (1, 2, 3).
Matrix Placed(float angle, const Vector& translation)
{
    Matrix m;
    Math::RotationY(&m, angle);
    m.SetTranslation(translation);
    return m;
}

// Compares three rows of four columns, so the translation is checked along with the rotation. The
// tolerance absorbs rounding from multiplying matrices and passing through Havok's transform; the
// streamed row and column identify the element that failed.
void ExpectNear(const Matrix& expected, const Matrix& actual)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(expected.matrix[r][c], actual.matrix[r][c], 1e-4f) << r << "," << c;
}

class ShapeBodiesTest : public PhysicsTest
{
protected:
    void SetUp() override
    {
        PhysicsTest::SetUp();
        InitWorld();
    }

    // Fixes the shape to a unit box with no asset and an identity local matrix, leaving just the
    // arguments the tests vary: layer, mass, motion type and penetration depth.
    void InitBody(ShapeRigidBody& body, CollisionLayer layer, float mass, hkpMotion::MotionType motion,
                  float depth = 0.1f)
    {
        body.Init(MakeVolume(ShapeType_Box, 1.0f, 1.0f, 1.0f), nullptr, layer, 0.0f, &m_Owner, Math::IdentityMatrix,
                  mass, 0.5f, 0.4f, 0.0f, 0.05f, motion, HK_COLLIDABLE_QUALITY_MOVING, depth, 0);
    }

    // Bodies receive its address as their owner. As a fixture member it outlives the bodies, which
    // are locals of the test functions.
    Component m_Owner;
};

// With MOTION_INVALID the caller names no motion type, and the body settles on one itself:
// keyframed for the movable environment layer with zero mass.
TEST_F(ShapeBodiesTest, ShapeRigidBodyFollowsItsLayerAndStaysOutOfTheWorldUntilAdded)
{
    ShapeRigidBody body;
    InitBody(body, CollisionLayer_EnvironmentMovable, 0.0f, hkpMotion::MOTION_INVALID);
    hkpRigidBody* pRoot = body.GetRootRigidBody();
    ASSERT_NE(nullptr, pRoot);
    EXPECT_EQ(hkpMotion::MOTION_KEYFRAMED, pRoot->getMotionType());
    EXPECT_EQ(&m_Owner, pRoot->getProperty(PhysicsSystem::kComponentProperty).getPtr());
    EXPECT_EQ(0, pRoot->getProcessContactCallbackDelay());
    // The lookup yields -1 even though pRoot is this body's own root, so the index cannot serve as
    // a test of ownership.
    EXPECT_EQ(-1, body.GetWorldObjectIndex(pRoot));
    EXPECT_EQ(nullptr, pRoot->getWorld());
    body.AddPhysicsSystemToWorld();
    // The repeated call must do nothing, because Havok does not accept an entity that is already
    // in a world.
    body.AddPhysicsSystemToWorld();
    EXPECT_EQ(GetWorld(), pRoot->getWorld());

    body.ChangeCollisionLayer(CollisionLayer_Trigger);
    // Filter info packs the layer together with other collision bits, so the layer has to be
    // extracted before it is compared.
    EXPECT_EQ(CollisionLayer_Trigger, hkpGroupFilter::getLayerFromFilterInfo(pRoot->getCollisionFilterInfo()));
    body.Uninit();
    EXPECT_EQ(nullptr, body.GetRootWorldObject());
}

TEST_F(ShapeBodiesTest, NegativePenetrationDepthAppliesTheConstructedOne)
{
    ShapeRigidBody body;
    InitBody(body, CollisionLayer_EnvironmentMovable, 1.0f, hkpMotion::MOTION_DYNAMIC, 0.1f);
    body.SetAllowedPenetrationDepth(0.3f);
    EXPECT_EQ(0.3f, body.GetRootRigidBody()->getAllowedPenetrationDepth());
    body.SetAllowedPenetrationDepth(-1.0f);
    EXPECT_EQ(0.1f, body.GetRootRigidBody()->getAllowedPenetrationDepth());
    body.Uninit();
}

// The body is added and snapped before the resize, so world membership, keyframed motion and
// placement all have something to lose if the resize fails to carry them over.
TEST_F(ShapeBodiesTest, ResizingKeepsPlacementMotionAndWorldMembership)
{
    ShapeRigidBody body;
    InitBody(body, CollisionLayer_EnvironmentMovable, 0.0f, hkpMotion::MOTION_INVALID);
    body.AddPhysicsSystemToWorld();
    const Matrix place = Placed(0.5f, Vector(1.0f, 2.0f, 3.0f));
    body.SnapRootToMatrix(place);
    body.ResizeVolume(MakeVolume(ShapeType_Sphere, 4.0f, 0.0f, 0.0f));
    // Fetched after the resize, since a root pointer taken earlier need not be the current one.
    hkpRigidBody* pRoot = body.GetRootRigidBody();
    ASSERT_NE(nullptr, pRoot);
    EXPECT_EQ(GetWorld(), pRoot->getWorld());
    EXPECT_EQ(hkpMotion::MOTION_KEYFRAMED, pRoot->getMotionType());
    // The volume's first dimension is the sphere's diameter, so 4 gives a radius of 2. The cast
    // relies on the collidable holding the sphere shape directly.
    EXPECT_EQ(2.0f, static_cast<const hkpSphereShape*>(pRoot->getCollidable()->getShape())->getRadius());
    Matrix read;
    body.GetPhysicsMatrix(&read);
    ExpectNear(place, read);
    body.Uninit();
}

// The Havok object stands at local times place, while GetPhysicsMatrix takes the local offset out
// again and returns the matrix that was snapped to.
TEST_F(ShapeBodiesTest, PhantomAndProxyReadBackTheMatrixSnappedToUnderAnOffset)
{
    const Matrix local = Placed(0.3f, Vector(0.0f, 1.0f, 0.5f));
    const Matrix place = Placed(1.2f, Vector(5.0f, 0.0f, -2.0f));
    Matrix expectedRoot;
    // Local comes first in the product. Both turns are about y, so the root is turned by 0.3 + 1.2
    // = 1.5 and stands at height 1 + 0 = 1.
    Math::Multiply(&expectedRoot, local, place);

    ShapePhantom phantom;
    phantom.Init(MakeVolume(ShapeType_Box, 1.0f, 1.0f, 1.0f), nullptr, CollisionLayer_Trigger, 0.0f, &m_Owner, local);
    hkpPhantom* pPhantom = static_cast<hkpPhantom*>(phantom.GetRootWorldObject());
    ASSERT_NE(nullptr, pPhantom);
    EXPECT_EQ(nullptr, pPhantom->getWorld());
    phantom.SnapRootToMatrix(place);
    Matrix read;
    phantom.GetPhysicsMatrix(&read);
    ExpectNear(place, read);
    Matrix root;
    root = pPhantom->getTransform();
    ExpectNear(expectedRoot, root);
    phantom.AddPhysicsSystemToWorld();
    EXPECT_EQ(GetWorld(), pPhantom->getWorld());
    phantom.Uninit();

    CharacterProxy proxy;
    proxy.Init(MakeVolume(ShapeType_Capsule, 1.0f, 2.0f, 1.0f), nullptr, CollisionLayer_CharacterProxy, 0.0f, &m_Owner,
               local, 0.0f, 0.0f, nullptr);
    hkpShapePhantom* pProxyPhantom = proxy.GetCharacterProxy()->getShapePhantom();
    EXPECT_EQ(pProxyPhantom, proxy.GetRootWorldObject());
    // Out of the world until its component is enabled and visible.
    EXPECT_EQ(nullptr, pProxyPhantom->getWorld());
    proxy.SnapRootToMatrix(place);
    proxy.GetPhysicsMatrix(&read);
    ExpectNear(place, read);
    root = pProxyPhantom->getTransform();
    ExpectNear(expectedRoot, root);
    proxy.AddPhysicsSystemToWorld();
    EXPECT_EQ(GetWorld(), pProxyPhantom->getWorld());
    proxy.SetLinearVelocity(Vector(1.0f, 2.0f, 3.0f));
    Vector velocity;
    proxy.GetLinearVelocity(&velocity);
    EXPECT_EQ(2.0f, velocity.vector.y);
    proxy.Uninit();
    EXPECT_EQ(nullptr, proxy.GetRootWorldObject());
}

// The roots are recorded before the event is sent; finding the same pointers afterwards shows that
// neither object was rebuilt.
TEST_F(ShapeBodiesTest, AReloadOfTheirAssetLeavesPhantomAndProxyAsTheyStand)
{
    // Their kit objects come from the volume, so a reload of the asset they were given changes
    // nothing; rebuilding would leave them without a root.
    ResourceHandleScope asset{ResourceID("Any.phys")};
    const Volume volume = MakeVolume(ShapeType_Capsule, 1.0f, 2.0f, 1.0f);
    const Matrix place = Placed(0.5f, Vector(1.0f, 2.0f, 3.0f));
    ShapePhantom phantom;
    phantom.Init(volume, asset.GetHandle(), CollisionLayer_Trigger, 0.0f, &m_Owner, Math::IdentityMatrix);
    CharacterProxy proxy;
    proxy.Init(volume, asset.GetHandle(), CollisionLayer_CharacterProxy, 0.0f, &m_Owner, Math::IdentityMatrix, 0.0f,
               1.0f, nullptr);
    for (PhysicsBase* pBody : {static_cast<PhysicsBase*>(&phantom), static_cast<PhysicsBase*>(&proxy)})
    {
        pBody->AddPhysicsSystemToWorld();
        pBody->SnapRootToMatrix(place);
    }
    hkpWorldObject* pPhantomRoot = phantom.GetRootWorldObject();
    hkpWorldObject* pProxyRoot = proxy.GetRootWorldObject();
    ResourceSystem::Instance()->GetChannel()->SendEvent(ArgList("PostAssetReloaded", asset.GetHandle()));
    EXPECT_EQ(pPhantomRoot, phantom.GetRootWorldObject());
    EXPECT_EQ(pProxyRoot, proxy.GetRootWorldObject());
    for (PhysicsBase* pBody : {static_cast<PhysicsBase*>(&phantom), static_cast<PhysicsBase*>(&proxy)})
    {
        EXPECT_EQ(GetWorld(), pBody->GetRootWorldObject()->getWorld());
        ExpectNear(place, pBody->GetPhysicsMatrix());
        pBody->Uninit();
    }
}

// A missing collector is reported but does not stop the step: the proxy falls back on its own and
// still moves the full distance.
TEST_F(ShapeBodiesTest, ANullCollectorAssertsOnceAndTheProxysOwnStandsIn)
{
    hkpAllCdPointCollector start;
    hkpAllCdPointCollector cast;
    struct Case
    {
        const char* m_pWhat;
        hkpAllCdPointCollector* m_pStart;
        hkpAllCdPointCollector* m_pCast;
    } cases[] = {
        {"no start collector", nullptr, &cast}, {"no cast collector", &start, nullptr}, {"neither", nullptr, nullptr}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pWhat);
        CharacterProxy proxy;
        proxy.Init(MakeVolume(ShapeType_Capsule, 1.0f, 2.0f, 1.0f), nullptr, CollisionLayer_CharacterProxy, 0.0f,
                   &m_Owner, Math::IdentityMatrix, 0.0f, 0.0f, nullptr);
        // The integration queries the world through the proxy's phantom, so the phantom has to be
        // in it first.
        proxy.AddPhysicsSystemToWorld();
        proxy.SnapRootToMatrix(Placed(0.0f, Vector(1.0f, 5.0f, 0.0f)));
        proxy.SetLinearVelocity(Vector(2.0f, 0.0f, -1.0f));
        // The step runs from 0 to 0.25 with nothing in the way, so (1, 5, 0) moves by 0.25 * (2,
        // 0, -1) to (1.5, 5, -0.25).
        proxy.IntegrateWithCollectors(hkStepInfo(0.0f, 0.25f), c.m_pStart, c.m_pCast);
        ExpectAssert("a collector is null");
        // Matters most for the "neither" case, where two null collectors must still give a single
        // assert.
        ExpectNoAssert();
        Matrix moved;
        proxy.GetPhysicsMatrix(&moved);
        ExpectNear(Placed(0.0f, Vector(1.5f, 5.0f, -0.25f)), moved);
        proxy.Uninit();
    }
}
} // namespace
