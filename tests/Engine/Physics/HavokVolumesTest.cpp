/*
 * Checks how engine volumes become kit objects: collision shapes, rigid bodies, phantoms and
 * character proxies. A volume gives full dimensions, and the expected values follow their
 * conversion into half extents, radii and end points. For bodies, the tests also cover how motion
 * and quality are chosen from the collision layer and mass when the caller names no motion. The
 * makers hand the caller a reference, so the tests release what they get.
 */
#include "tests/Engine/Physics/PhysicsTestSupport.h"

#include "Platform/Havok/Physics/hkpCharacterProxy.h"
#include "Platform/Havok/Physics/hkpShapePhantom.h"
#include "Tools/Engine/Core/Component.h"
#include "Tools/Engine/Foundation/BoundingVolume.h"
#include "Tools/Engine/Physics/CollisionLayer.h"

namespace
{
// Builds a unit box body in which only layer, mass, motion and depth vary. The quality MOVING and
// the depth are passed even with MOTION_INVALID, so a body that ends up with other values shows
// that the layer's choice replaced them.
hkpRigidBody* BodyOnLayer(int layer, float mass, hkpMotion::MotionType motion = hkpMotion::MOTION_INVALID,
                          float depth = 0.1f)
{
    const Volume volume = MakeVolume(ShapeType_Box, 1.0f, 1.0f, 1.0f);
    return HavokManager::GetRigidBodyFromVolume(&volume, nullptr, nullptr, hkpGroupFilter::calcFilterInfo(layer), mass,
                                                0.5f, 0.4f, 0.0f, 0.05f, motion, HK_COLLIDABLE_QUALITY_MOVING, depth,
                                                65535);
}

TEST_F(PhysicsTest, VolumesMakeTheirShapesFromTheDimensions)
{
    const Volume capsule = MakeVolume(ShapeType_Capsule, 1.0f, 2.0f, 1.0f);
    hkpShape* pShape = HavokManager::GetShapeFromVolume(&capsule);
    ASSERT_NE(nullptr, pShape);
    // The cast is unchecked and holds only as long as a capsule volume yields a capsule shape.
    const hkpCapsuleShape* pCapsule = static_cast<const hkpCapsuleShape*>(pShape);
    // Two units between the ends and a radius of 0.5 at each: three tall.
    EXPECT_EQ(1.0f, pCapsule->getVertex(0)(1));
    EXPECT_EQ(-1.0f, pCapsule->getVertex(1)(1));
    EXPECT_EQ(0.5f, pCapsule->getRadius());
    pShape->removeReference();

    // A cube keeps all three dimensions.
    const Volume cube = MakeVolume(ShapeType_Cube, 1.0f, 2.0f, 4.0f);
    pShape = HavokManager::GetShapeFromVolume(&cube);
    const hkVector4& half = static_cast<const hkpBoxShape*>(pShape)->getHalfExtents();
    // The full sizes 1, 2 and 4 are halved to 0.5, 1 and 2.
    EXPECT_EQ(0.5f, half(0));
    EXPECT_EQ(1.0f, half(1));
    EXPECT_EQ(2.0f, half(2));
    // The convex radius is a separate value and does not come out of the half extents.
    EXPECT_EQ(0.05f, static_cast<const hkpBoxShape*>(pShape)->getRadius());
    pShape->removeReference();

    // The first dimension is the diameter and the second the height: 3 gives a radius of 1.5, and
    // 4 puts the first end at y = 2.
    const Volume cylinder = MakeVolume(ShapeType_Cylinder, 3.0f, 4.0f, 0.0f);
    pShape = HavokManager::GetShapeFromVolume(&cylinder);
    EXPECT_EQ(1.5f, static_cast<const hkpCylinderShape*>(pShape)->getCylinderRadius());
    EXPECT_EQ(2.0f, static_cast<const hkpCylinderShape*>(pShape)->getVertex(0)(1));
    pShape->removeReference();

    // A sphere takes its diameter from the first dimension, so the other two can be zero.
    const Volume sphere = MakeVolume(ShapeType_Sphere, 3.0f, 0.0f, 0.0f);
    pShape = HavokManager::GetShapeFromVolume(&sphere);
    EXPECT_EQ(1.5f, static_cast<const hkpSphereShape*>(pShape)->getRadius());
    pShape->removeReference();
}

TEST_F(PhysicsTest, AVolumeOfNoKnownShapeMakesNothingAndAsserts)
{
    const Volume odd = MakeVolume(static_cast<ShapeType>(7), 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(nullptr, HavokManager::GetShapeFromVolume(&odd));
    // Without a shape, the phantom and body makers each return null and raise their own assert, so
    // callers have to check the result.
    EXPECT_EQ(nullptr, HavokManager::GetPhantomFromVolume(&odd, nullptr, nullptr, 0));
    ExpectAssert("Failed to create ShapePhantom.");
    EXPECT_EQ(nullptr,
              HavokManager::GetRigidBodyFromVolume(&odd, nullptr, nullptr, 0, 1.0f, 0.5f, 0.4f, 0.0f, 0.05f,
                                                   hkpMotion::MOTION_INVALID, HK_COLLIDABLE_QUALITY_INVALID, -1.0f, 0));
    ExpectAssert("Failed to create RigidBody.");
}

TEST_F(PhysicsTest, BodiesWithoutAMotionTakeItFromTheirLayer)
{
    // The layer decides first, and mass matters only where the layer lets a body move:
    // EnvironmentMovable is keyframed at mass 0 and dynamic at 5, while EnvironmentFixed, Trigger
    // and ScreenBorders stay fixed even at mass 5.
    struct Case
    {
        int m_Layer;
        float m_Mass;
        hkpMotion::MotionType m_Motion;
        hkpCollidableQualityType m_Quality;
    } cases[] = {
        {CollisionLayer_EnvironmentFixed, 5.0f, hkpMotion::MOTION_FIXED, HK_COLLIDABLE_QUALITY_FIXED},
        {CollisionLayer_EnvironmentMovable, 0.0f, hkpMotion::MOTION_KEYFRAMED, HK_COLLIDABLE_QUALITY_KEYFRAMED},
        {CollisionLayer_EnvironmentMovable, 5.0f, hkpMotion::MOTION_DYNAMIC, HK_COLLIDABLE_QUALITY_MOVING},
        {CollisionLayer_Gestures, 0.0f, hkpMotion::MOTION_KEYFRAMED, HK_COLLIDABLE_QUALITY_KEYFRAMED},
        {CollisionLayer_EnvironmentDebris, 1.0f, hkpMotion::MOTION_DYNAMIC, HK_COLLIDABLE_QUALITY_DEBRIS},
        {CollisionLayer_CharacterProxyNPC, 1.0f, hkpMotion::MOTION_DYNAMIC, HK_COLLIDABLE_QUALITY_CHARACTER},
        {CollisionLayer_Projectiles, 1.0f, hkpMotion::MOTION_DYNAMIC, HK_COLLIDABLE_QUALITY_BULLET},
        {CollisionLayer_Trigger, 5.0f, hkpMotion::MOTION_FIXED, HK_COLLIDABLE_QUALITY_FIXED},
        {CollisionLayer_ScreenBorders, 5.0f, hkpMotion::MOTION_FIXED, HK_COLLIDABLE_QUALITY_FIXED},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "layer " << c.m_Layer << " mass " << c.m_Mass);
        hkpRigidBody* pBody = BodyOnLayer(c.m_Layer, c.m_Mass);
        EXPECT_EQ(c.m_Motion, pBody->getMotionType());
        EXPECT_EQ(c.m_Quality, pBody->getQualityType());
        // The depth given is ignored without a motion type.
        EXPECT_EQ(-1.0f, pBody->getAllowedPenetrationDepth());
        EXPECT_EQ(65535, pBody->getProcessContactCallbackDelay());
        pBody->removeReference();
    }
    // An explicit motion wins over the layer. Trigger is fixed in the table above, but here the
    // body is dynamic and keeps the quality and the depth of 0.1 it was given.
    hkpRigidBody* pBody = BodyOnLayer(CollisionLayer_Trigger, 1.0f, hkpMotion::MOTION_DYNAMIC);
    EXPECT_EQ(hkpMotion::MOTION_DYNAMIC, pBody->getMotionType());
    EXPECT_EQ(HK_COLLIDABLE_QUALITY_MOVING, pBody->getQualityType());
    EXPECT_EQ(0.1f, pBody->getAllowedPenetrationDepth());
    pBody->removeReference();
}

TEST_F(PhysicsTest, PhantomsAndProxiesCarryTheirOwnerAndPlacement)
{
    // The proxy maker puts its phantom into the current world, so one has to exist.
    InitWorld();
    Component owner;
    Matrix place(Vector(1.0f, 2.0f, 3.0f));
    const Volume sphere = MakeVolume(ShapeType_Sphere, 1.0f, 0.0f, 0.0f);
    hkpShapePhantom* pPhantom = HavokManager::GetPhantomFromVolume(
        &sphere, &place, &owner, hkpGroupFilter::calcFilterInfo(CollisionLayer_Trigger));
    ASSERT_NE(nullptr, pPhantom);
    // The owner is kept as a plain pointer under the component property, so it has to outlive the
    // phantom.
    EXPECT_EQ(&owner, pPhantom->getProperty(PhysicsSystem::kComponentProperty).getPtr());
    EXPECT_EQ(2.0f, pPhantom->getTransform().m_translation(1));
    // A plain phantom is left for the caller to add to a world, whereas the proxy's phantom below
    // is already in one.
    EXPECT_EQ(nullptr, pPhantom->getWorld());
    pPhantom->removeReference();

    const Volume capsule = MakeVolume(ShapeType_Capsule, 1.0f, 2.0f, 1.0f);
    hkpCharacterProxy* pProxy = HavokManager::GetCharacterProxyFromVolume(
        &capsule, nullptr, &owner, hkpGroupFilter::calcFilterInfo(CollisionLayer_CharacterProxy), 0.0f, 0.0f, nullptr);
    ASSERT_NE(nullptr, pProxy);
    hkpShapePhantom* pProxyPhantom = pProxy->getShapePhantom();
    EXPECT_EQ(GetWorld(), pProxyPhantom->getWorld());
    EXPECT_EQ(&owner, pProxyPhantom->getProperty(PhysicsSystem::kComponentProperty).getPtr());
    // The world still lists the phantom, so it is taken out before the proxy that uses it is
    // released.
    GetWorld()->removePhantom(pProxyPhantom);
    pProxy->removeReference();
}
} // namespace
