/*
 * Casts rays from near the origin along the x axis at a box or phantom and checks what the physics
 * system reports back. One form of CastRay takes a segment and gives a fraction of it, the other
 * takes a direction and a length and gives a distance in units of that direction. Targets carry
 * their component as a property, which is how a hit leads back to a component, and the layer list
 * passed as text decides what the user ray may hit. The world has to exist before a target is
 * added.
 */
#include "tests/Engine/Physics/PhysicsTestSupport.h"

#include "Platform/Havok/Physics/hkpShapePhantom.h"
#include "Tools/Engine/Core/Component.h"
#include "Tools/Engine/Physics/CollisionLayer.h"

#include <cstring>
#include <limits>

namespace
{
class RayCastTest : public PhysicsTest
{
protected:
    // The owner's address goes into the property the ray query reads back. The world holds the
    // body's reference, so the returned pointer is valid while the body stays in the world.
    static hkpRigidBody* AddOwnedBox(float x, int layer, Component* pOwner)
    {
        hkpRigidBody* pBody = AddBox(x, 0.0f, 0.0f, layer);
        pBody->addProperty(PhysicsSystem::kComponentProperty, hkpPropertyValue(pOwner));
        return pBody;
    }

    // Casts from the origin to x = 20 and drops the fraction and normal, for tests that care about
    // what was hit rather than where.
    static bool Cast(const char* pLayers, Component** ppComponent = nullptr, hkpRigidBody** ppBody = nullptr)
    {
        float fraction = -1.0f;
        hkVector4 normal;
        return PhysicsSystem::Instance()->CastRay(CollisionLayer_UserRaycast, Vector(0.0f, 0.0f, 0.0f),
                                                  Vector(20.0f, 0.0f, 0.0f), fraction, normal, ppComponent, pLayers,
                                                  ppBody);
    }
};

TEST_F(RayCastTest, UserRayHitsTriggersAndBordersOnlyWithTheirLayersListed)
{
    InitWorld();
    for (int layer : {CollisionLayer_Trigger, CollisionLayer_ScreenBorders})
    {
        SCOPED_TRACE(layer);
        Component owner;
        hkpRigidBody* pBody = AddOwnedBox(10.0f, layer, &owner);
        // Right after world creation the empty list lets the ray hit nothing.
        EXPECT_FALSE(Cast(""));
        Component* pComponent = nullptr;
        hkpRigidBody* pHitBody = nullptr;
        EXPECT_TRUE(Cast("All", &pComponent, &pHitBody));
        EXPECT_EQ(&owner, pComponent);
        EXPECT_EQ(pBody, pHitBody);
        // The next layer's box goes to the same place, so this one has to leave the world or it
        // could be the one that is hit.
        GetWorld()->removeEntity(pBody);
        Cast("");
    }
}

TEST_F(RayCastTest, SegmentFormGivesFractionAndNormalAndABodyOnlyWithAComponentOutput)
{
    InitWorld();
    Component owner;
    AddOwnedBox(10.0f, CollisionLayer_Trigger, &owner);
    float fraction = -1.0f;
    hkVector4 normal;
    // A non-null marker that is never dereferenced. Finding null afterwards proves that the cast
    // wrote the output, even though no component output was passed.
    hkpRigidBody* pBody = reinterpret_cast<hkpRigidBody*>(&owner);
    ASSERT_TRUE(PhysicsSystem::Instance()->CastRay(CollisionLayer_UserRaycast, Vector(0.0f, 0.0f, 0.0f),
                                                   Vector(20.0f, 0.0f, 0.0f), fraction, normal, nullptr, "All",
                                                   &pBody));
    // The box is centred at 10 with half extents of 0.5, so the ray meets its near face at 9.5 of
    // 20 units, a fraction of 0.475. The normal on that face points back towards the start.
    EXPECT_FLOAT_EQ(9.5f / 20.0f, fraction);
    EXPECT_FLOAT_EQ(-1.0f, normal(0));
    EXPECT_EQ(nullptr, pBody);
}

TEST_F(RayCastTest, PhantomHitGivesItsComponentAndNoBody)
{
    InitWorld();
    Component owner;
    hkVector4 halfExtents;
    halfExtents.set(0.5f, 0.5f, 0.5f);
    hkpShape* pShape = new hkpBoxShape(halfExtents, 0.0f);
    hkTransform transform;
    transform.setIdentity();
    transform.m_translation.set(10.0f, 0.0f, 0.0f);
    hkpSimpleShapePhantom* pPhantom =
        new hkpSimpleShapePhantom(pShape, transform, hkpGroupFilter::calcFilterInfo(CollisionLayer_Trigger));
    // The phantom keeps its own reference to the shape, so the one from new is released here; the
    // phantom's is released the same way once the world holds it.
    pShape->removeReference();
    pPhantom->addProperty(PhysicsSystem::kComponentProperty, hkpPropertyValue(&owner));
    GetWorld()->addPhantom(pPhantom);
    pPhantom->removeReference();

    Component* pComponent = nullptr;
    // Marker again: a phantom is not a rigid body, so the hit must overwrite this with null while
    // still giving the component.
    hkpRigidBody* pBody = reinterpret_cast<hkpRigidBody*>(&owner);
    ASSERT_TRUE(Cast("All", &pComponent, &pBody));
    EXPECT_EQ(&owner, pComponent);
    EXPECT_EQ(nullptr, pBody);
}

TEST_F(RayCastTest, DirectionFormMeasuresInUnitsOfTheDirection)
{
    InitWorld();
    Component owner;
    AddOwnedBox(15.0f, CollisionLayer_Trigger, &owner);
    // The sevens are markers that show whether a cast wrote its outputs.
    Vector point(7.0f, 7.0f, 7.0f);
    Vector normal(7.0f, 7.0f, 7.0f);
    // Length 10 along (2, 0, 0) reaches 20 units; the face at 14.5 is 7.25 directions away.
    const float distance =
        PhysicsSystem::Instance()->CastRay(CollisionLayer_UserRaycast, Vector(0.0f, 0.0f, 0.0f),
                                           Vector(2.0f, 0.0f, 0.0f), &point, &normal, 10.0f, nullptr, "All");
    EXPECT_FLOAT_EQ(7.25f, distance);
    EXPECT_FLOAT_EQ(14.5f, point.vector.x);
    EXPECT_FLOAT_EQ(-1.0f, normal.vector.x);

    // A miss: the largest single, the outputs as they were.
    point.Set(7.0f, 7.0f, 7.0f);
    // The ray points away from the box at x = 15, so nothing lies in its path.
    const float miss =
        PhysicsSystem::Instance()->CastRay(CollisionLayer_UserRaycast, Vector(0.0f, 0.0f, 0.0f),
                                           Vector(-2.0f, 0.0f, 0.0f), &point, &normal, 10.0f, nullptr, "All");
    // Compared by bits because the value is close to, but not the same as, FLT_MAX, whose pattern
    // is 0x7F7FFFFF.
    EXPECT_EQ(0x7F7FFFEEu,
              [&]
              {
                  unsigned int bits;
                  std::memcpy(&bits, &miss, sizeof(bits));
                  return bits;
              }());
    EXPECT_EQ(7.0f, point.vector.x);
}

TEST_F(RayCastTest, NotANumberPointAssertsAndCastsNothing)
{
    InitWorld();
    Component owner;
    AddOwnedBox(10.0f, CollisionLayer_Trigger, &owner);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    float fraction = -1.0f;
    hkVector4 normal;
    // The bad value is in x for the start point and in y for the end point below, so more than one
    // component has to be examined.
    EXPECT_FALSE(PhysicsSystem::Instance()->CastRay(CollisionLayer_UserRaycast, Vector(nan, 0.0f, 0.0f),
                                                    Vector(20.0f, 0.0f, 0.0f), fraction, normal, nullptr, "All"));
    ExpectAssert("Trying to cast rays with NAN 'from' Vector");
    EXPECT_FALSE(PhysicsSystem::Instance()->CastRay(CollisionLayer_UserRaycast, Vector(0.0f, 0.0f, 0.0f),
                                                    Vector(20.0f, nan, 0.0f), fraction, normal, nullptr, "All"));
    ExpectAssert("Trying to cast rays with NAN 'to' Vector");
    // Still the initial value after both calls: a rejected cast leaves the fraction alone.
    EXPECT_EQ(-1.0f, fraction);
}
} // namespace
