/*
 * Exercises the collectors that turn collision pairs and contact points into lists of entities.
 * Tests create entities and components, give them rigid bodies that point back to their component,
 * and feed the pairs straight to a collector, so no world is stepped. Results are read from the
 * collector's found list and from the reference counts of the entity handles, because an entry
 * holds a reference until Reset.
 */
#include "tests/Engine/Physics/OwnedBodies.h"
#include "tests/Engine/Physics/PhysicsTestSupport.h"

#include "Tools/Engine/Core/EngineServices.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Physics/CollisionLayer.h"
#include "Tools/Engine/Physics/PhysicsComponent.h"
#include "Tools/Engine/Physics/EntityCollectors.h"

#include <deque>

namespace
{
class EntityCollectorsTest : public PhysicsTest
{
protected:
    // Clearing the bodies and entities still calls into ResourceSystem, so it runs ahead of the
    // base fixture's teardown.
    void TearDown() override
    {
        m_Owned.Clear();
        PhysicsTest::TearDown();
    }

    Resource* MakeEntity(const char* pName) { return m_Owned.MakeEntity(pName); }
    const hkpCollidable& MakeBody(Component* pComponent) { return *m_Owned.MakeBody(pComponent)->getCollidable(); }
    // The returned pointer is borrowed: the reference taken to fetch it is already released, so
    // reading a count through it does not disturb that count.
    static ResourceHandle* Handle(Resource* pEntity) { return OwnedBodies<Resource>::Handle(pEntity); }
    static unsigned int Refs(Resource* pEntity) { return Handle(pEntity)->GetRefCount(); }

    OwnedBodies<Resource> m_Owned;
};

TEST_F(EntityCollectorsTest, BodyPairsListEachOtherEntityOnceWithOneReference)
{
    Resource* pSelf = MakeEntity("Self");
    Resource* pOther = MakeEntity("Other");
    Component self, first, second;
    self.Init("Self", pSelf, true);
    first.Init("First", pOther, true);
    second.Init("Second", pOther, true);
    const hkpCollidable& selfBody = MakeBody(&self);
    // A child of a collection maps through its root collidable.
    const hkpCdBody child(selfBody.getShape(), 3, &MakeBody(&second));
    // Taken once both components are set up, so a later difference comes from the collector.
    const unsigned int refs = Refs(pOther);

    EntityBodyPairCollector collector(Handle(pSelf));
    // Three pairs give one entry: both components belong to the same entity, and the last pair
    // holds only an unowned body and the owner itself.
    collector.addCdBodyPair(selfBody, MakeBody(&first));
    collector.addCdBodyPair(selfBody, child);
    collector.addCdBodyPair(MakeBody(nullptr), selfBody);
    ASSERT_EQ(1, collector.m_Found.GetSize());
    EXPECT_EQ(Handle(pOther), collector.m_Found[0]);
    EXPECT_EQ(refs + 1, Refs(pOther));

    collector.Reset();
    EXPECT_EQ(0, collector.m_Found.GetSize());
    EXPECT_EQ(refs, Refs(pOther));

    // With no owner set, the querying entity is found like any other.
    collector.SetOwner(nullptr);
    // Both sides are eligible now but name the same entity, so one entry results.
    collector.addCdBodyPair(selfBody, selfBody);
    EXPECT_EQ(1, collector.m_Found.GetSize());
}

TEST_F(EntityCollectorsTest, EnvironmentCollectorKeepsPhysicsComponentsOnTheEnvironmentLayers)
{
    Resource* pSelf = MakeEntity("Self");
    struct Case
    {
        const char* m_pName;
        int m_Layer; // -1: a component that is no physics component
        bool m_Kept;
    } cases[] = {
        {"Fixed", CollisionLayer_EnvironmentFixed, true},
        {"Movable", CollisionLayer_EnvironmentMovable, true},
        {"Trigger", CollisionLayer_Trigger, false},
        {"Debris", CollisionLayer_EnvironmentDebris, false},
        {"Plain", -1, false},
    };
    // A deque leaves its elements in place as it grows, so component pointers stored in the bodies
    // of earlier cases stay valid.
    std::deque<PhysicsComponent> physics;
    std::deque<Component> plain;
    EnvironmentBodyPairCollector collector(Handle(pSelf));
    EXPECT_EQ(5, collector.m_Found.GetCapacity());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pName);
        Resource* pEntity = MakeEntity(c.m_pName);
        Component* pComponent;
        if (c.m_Layer < 0)
        {
            plain.emplace_back();
            plain.back().Init(c.m_pName, pEntity, true);
            pComponent = &plain.back();
        }
        else
        {
            physics.emplace_back();
            physics.back().Init(c.m_pName, pEntity, nullptr, Volume(), static_cast<CollisionLayer>(c.m_Layer), PhysicsComponent::TypeShapeRigidBody,
                                "None", Math::IdentityMatrix, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, false);
            pComponent = &physics.back();
        }
        collector.Reset();
        // The unowned body on the other side adds nothing, so the count depends on the component
        // under test alone.
        collector.addCdBodyPair(MakeBody(pComponent), MakeBody(nullptr));
        EXPECT_EQ(c.m_Kept ? 1 : 0, collector.m_Found.GetSize());
    }
    collector.Reset();
}

TEST_F(EntityCollectorsTest, PointCollectorKeepsTheFirstPointOfEachOtherEntity)
{
    Resource* pSelf = MakeEntity("Self");
    Resource* pOther = MakeEntity("Other");
    Component self, other;
    self.Init("Self", pSelf, true);
    other.Init("Other", pOther, true);
    const hkpCollidable& selfBody = MakeBody(&self);
    const hkpCollidable& otherBody = MakeBody(&other);
    auto point = [](float x, float distance)
    {
        hkContactPoint contact;
        hkVector4 v;
        v.set(x, 0.0f, 0.0f);
        contact.setPosition(v);
        // The w part of the separating normal carries the distance: (0, 1, 0, 0.5) is an upward
        // normal at half a unit.
        v.set(0.0f, 1.0f, 0.0f, distance);
        contact.setSeparatingNormal(v);
        return contact;
    };

    ClosestEntityPointCollector collector(Handle(pSelf));
    // Only this call adds an entry. The nearer point at 0.1 does not replace the one at 0.5,
    // swapping the sides still names the same entity, and a body without a component has no entity
    // to list.
    collector.addCdPoint(hkpCdPoint(selfBody, otherBody, point(1.0f, 0.5f)));
    collector.addCdPoint(hkpCdPoint(selfBody, otherBody, point(2.0f, 0.1f)));
    collector.addCdPoint(hkpCdPoint(otherBody, selfBody, point(3.0f, 0.0f)));
    collector.addCdPoint(hkpCdPoint(selfBody, MakeBody(nullptr), point(4.0f, 0.0f)));
    ASSERT_EQ(1, collector.m_Found.GetSize());
    const ClosestEntityPoint& found = collector.m_Found[0];
    EXPECT_EQ(Handle(pOther), found.m_pResourceHandle);
    EXPECT_EQ(1.0f, found.m_Position.vector.x);
    EXPECT_EQ(1.0f, found.m_Normal.vector.y);
    EXPECT_EQ(0.5f, found.m_Distance);
    // Read while the entry exists, so it includes the collector's reference and Reset has to lower
    // it by one.
    const unsigned int refs = Refs(pOther);
    collector.Reset();
    EXPECT_EQ(refs - 1, Refs(pOther));
}
} // namespace
