/*
 * Checks how CollisionListener turns Havok contact events into collision calls on the entities
 * that own the two bodies. The fixture makes entities A and B with a physics component each, and
 * bodies made with a component lead the listener back to its entity. Most tests fill in an event
 * by hand and call the listener directly; the last one steps a real world instead. The entities
 * write their calls to shared static lists, which SetUp clears before the tests read them.
 */
#include "tests/Engine/Physics/OwnedBodies.h"
#include "tests/Engine/Physics/PhysicsTestSupport.h"

#include "Platform/Havok/Physics/hkpCollisionListener.h"
#include "Tools/Engine/Core/EngineServices.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Physics/CollisionLayer.h"
#include "Tools/Engine/Physics/PhysicsComponent.h"
#include "Tools/Engine/Physics/CollisionListener.h"

#include <string>
#include <vector>

namespace
{
/// Records the collision calls it gets, by the other entity's name.
class RecordingEntity : public Entity
{
public:
    // One recorded call. Values that a kind of call doesn't carry are stored as zero or null:
    // "Detected" has no position, and "Tested" has nothing but the other entity.
    struct Call
    {
        std::string m_Kind;
        ResourceHandle* m_pOther;
        PhysicsComponent* m_pOtherComponent;
        int m_Index;
        int m_OtherIndex;
        Vector m_Position;
        Vector m_Normal;
        float m_Distance;
    };

    void FireCollisionDetectedEvent(ResourceHandle* pOther, PhysicsComponent* pOtherComponent,
                                    hkpContactPointConfirmedEvent*, int index, int otherIndex, Vector normal,
                                    float distance) override
    {
        s_Calls.push_back({"Detected", pOther, pOtherComponent, index, otherIndex, Vector(0, 0, 0), normal, distance});
        // Pushed together with the call, so s_Order[i] is the entity that received s_Calls[i].
        s_Order.push_back(this);
    }
    void FireCollisionProcessedEvent(ResourceHandle* pOther, PhysicsComponent* pOtherComponent, hkpContactProcessEvent*,
                                     int index, int otherIndex, Vector position, Vector normal, float distance) override
    {
        s_Calls.push_back({"Processed", pOther, pOtherComponent, index, otherIndex, position, normal, distance});
        s_Order.push_back(this);
    }
    void FireCollisionTestedEvent(ResourceHandle* pOther, hkpContactPointAddedEvent*) override
    {
        s_Calls.push_back({"Tested", pOther, nullptr, 0, 0, Vector(0, 0, 0), Vector(0, 0, 0), 0.0f});
        s_Order.push_back(this);
    }

    // Shared by all entities, so that the interleaving of calls to A and B can be checked. Being
    // static, the lists outlive a test and must be cleared before the next.
    static std::vector<Call> s_Calls;
    static std::vector<Entity*> s_Order;
};
std::vector<RecordingEntity::Call> RecordingEntity::s_Calls;
std::vector<Entity*> RecordingEntity::s_Order;

class CollisionListenerTest : public PhysicsTest
{
protected:
    void SetUp() override
    {
        PhysicsTest::SetUp();
        Entity::Register();
        // Registered ahead of PhysicsComponent, which derives from it, and before any entity or
        // component is set up.
        Component::Register();
        PhysicsComponent::Register();
        RecordingEntity::s_Calls.clear();
        RecordingEntity::s_Order.clear();
        m_pA = MakeEntity("A");
        m_pB = MakeEntity("B");
        // Ties the component to its entity. The bodies are made by the tests themselves, so the
        // volume and the numbers here play no part in the results.
        m_ComponentA.Init("PhysicsA", m_pA, nullptr, Volume(), CollisionLayer_EnvironmentMovable,
                          PhysicsComponent::TypeShapeRigidBody, "None", Math::IdentityMatrix, 0, 0, 0, 0, 0, 0, 0,
                          false);
        m_ComponentB.Init("PhysicsB", m_pB, nullptr, Volume(), CollisionLayer_EnvironmentMovable,
                          PhysicsComponent::TypeShapeRigidBody, "None", Math::IdentityMatrix, 0, 0, 0, 0, 0, 0, 0,
                          false);
    }

    void TearDown() override
    {
        // Lets go of bodies and entities before the base class tears down physics. The components
        // are members of the fixture and are still alive at this point.
        m_Owned.Clear();
        PhysicsTest::TearDown();
    }

    RecordingEntity* MakeEntity(const char* pName) { return m_Owned.MakeEntity(pName); }
    hkpRigidBody* MakeBody(Component* pComponent) { return m_Owned.MakeBody(pComponent); }
    static ResourceHandle* Handle(Resource* pEntity) { return OwnedBodies<RecordingEntity>::Handle(pEntity); }

    // Makes a contact at (x, 0, 0) whose normal points along y, so a negated normal shows up as a
    // changed sign of y.
    static hkContactPoint Point(float x, float normalY, float distance)
    {
        hkContactPoint contact;
        hkVector4 v;
        v.set(x, 0.0f, 0.0f);
        contact.setPosition(v);
        // Havok keeps the distance in the fourth component of the separating normal, so both are
        // set in one go.
        v.set(0.0f, normalY, 0.0f, distance);
        contact.setSeparatingNormal(v);
        return contact;
    }

    OwnedBodies<RecordingEntity> m_Owned;
    RecordingEntity* m_pA = nullptr;
    RecordingEntity* m_pB = nullptr;
    PhysicsComponent m_ComponentA;
    PhysicsComponent m_ComponentB;
};

TEST_F(CollisionListenerTest, ConfirmedPointTellsAThenBWithTheNormalNegated)
{
    CollisionListener listener;
    hkpRigidBody* pA = MakeBody(&m_ComponentA);
    hkpRigidBody* pB = MakeBody(&m_ComponentB);
    const hkContactPoint contact = Point(1.0f, 1.0f, -0.25f);
    hkpContactPointConfirmedEvent event;
    event.m_collidableA = pA->getCollidable();
    event.m_collidableB = pB->getCollidable();
    // The event holds bare pointers, so the contact and both bodies must stay alive until the
    // callback returns.
    event.m_contactPoint = &contact;
    listener.contactPointConfirmedCallback(event);

    // Stops the test here if a call is missing, as the lines below index into the lists.
    ASSERT_EQ(2u, RecordingEntity::s_Calls.size());
    EXPECT_EQ(m_pA, RecordingEntity::s_Order[0]);
    EXPECT_EQ(m_pB, RecordingEntity::s_Order[1]);
    const RecordingEntity::Call& toA = RecordingEntity::s_Calls[0];
    const RecordingEntity::Call& toB = RecordingEntity::s_Calls[1];
    EXPECT_EQ(Handle(m_pB), toA.m_pOther);
    EXPECT_EQ(&m_ComponentB, toA.m_pOtherComponent);
    EXPECT_EQ(1.0f, toA.m_Normal.vector.y);
    EXPECT_EQ(Handle(m_pA), toB.m_pOther);
    EXPECT_EQ(&m_ComponentA, toB.m_pOtherComponent);
    EXPECT_EQ(-1.0f, toB.m_Normal.vector.y);
    // The normal is turned round for B, but the distance keeps its sign for both.
    EXPECT_EQ(-0.25f, toA.m_Distance);
    EXPECT_EQ(-0.25f, toB.m_Distance);
    // Bodies of no physics object built from an asset have the index -1 on both sides.
    EXPECT_EQ(-1, toA.m_Index);
    EXPECT_EQ(-1, toB.m_OtherIndex);
}

TEST_F(CollisionListenerTest, ProcessedPairTellsEveryPointToBothInTurn)
{
    CollisionListener listener;
    hkpRigidBody* pA = MakeBody(&m_ComponentA);
    hkpRigidBody* pB = MakeBody(&m_ComponentB);
    // The x values 1, 2 and 3 tell the points apart in the recorded calls.
    const hkpProcessCdPoint points[] = {
        {Point(1.0f, 1.0f, 0.0f), 1}, {Point(2.0f, 1.0f, 0.0f), 2}, {Point(3.0f, 1.0f, 0.0f), 3}};
    hkpProcessCollisionData data;
    data.m_contactPoints = points;
    data.m_numContactPoints = 3;
    hkpContactProcessEvent event;
    event.m_collidableA = pA->getCollidable();
    event.m_collidableB = pB->getCollidable();
    event.m_collisionData = &data;
    listener.contactProcessCallback(event);

    ASSERT_EQ(6u, RecordingEntity::s_Calls.size());
    // The calls go point by point, to A and then to B. Call 5, for example, is the third point (5
    // / 2 + 1 = 3) told to B, with its normal at -1.
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(i);
        const bool toA = i % 2 == 0;
        EXPECT_EQ(toA ? static_cast<Entity*>(m_pA) : m_pB, RecordingEntity::s_Order[i]);
        EXPECT_EQ(static_cast<float>(i / 2 + 1), RecordingEntity::s_Calls[i].m_Position.vector.x);
        EXPECT_EQ(toA ? 1.0f : -1.0f, RecordingEntity::s_Calls[i].m_Normal.vector.y);
    }
}

TEST_F(CollisionListenerTest, AddedPointIsTestedByBothAndUnownedObjectsAreSkipped)
{
    CollisionListener listener;
    hkpRigidBody* pA = MakeBody(&m_ComponentA);
    hkpRigidBody* pB = MakeBody(&m_ComponentB);
    hkpContactPointAddedEvent added(*pA->getCollidable(), *pB->getCollidable());
    listener.contactPointAddedCallback(added);
    ASSERT_EQ(2u, RecordingEntity::s_Calls.size());
    EXPECT_EQ("Tested", RecordingEntity::s_Calls[0].m_Kind);
    EXPECT_EQ(Handle(m_pB), RecordingEntity::s_Calls[0].m_pOther);
    EXPECT_EQ(Handle(m_pA), RecordingEntity::s_Calls[1].m_pOther);

    RecordingEntity::s_Calls.clear();
    // A body without a component has no entity behind it.
    hkpRigidBody* pUnowned = MakeBody(nullptr);
    hkpContactPointAddedEvent unowned(*pA->getCollidable(), *pUnowned->getCollidable());
    listener.contactPointAddedCallback(unowned);
    const hkContactPoint contact = Point(0.0f, 1.0f, 0.0f);
    // This time the body without an owner comes first, so both positions in a pair are covered.
    hkpContactPointConfirmedEvent confirmed;
    confirmed.m_collidableA = pUnowned->getCollidable();
    confirmed.m_collidableB = pB->getCollidable();
    confirmed.m_contactPoint = &contact;
    listener.contactPointConfirmedCallback(confirmed);
    // One side without an owner silences the whole pair: A and B, which do have owners, hear
    // nothing either.
    EXPECT_TRUE(RecordingEntity::s_Calls.empty());
}

TEST_F(CollisionListenerTest, TheWorldTellsTheListenerItWasMadeWith)
{
    // No listener is made here; the world has to pass its contacts to its own.
    InitWorld();
    // Two overlapping boxes touch on the first step.
    hkpRigidBody* pA = AddBox(0.0f, 0.0f, 0.0f, CollisionLayer_EnvironmentMovable);
    // Boxes from AddBox aren't tied to a component by this test until the property is added, which
    // must happen before the step that reports the contact.
    pA->addProperty(PhysicsSystem::kComponentProperty, hkpPropertyValue(&m_ComponentA));
    hkpRigidBody* pB = AddBox(0.0f, 0.8f, 0.0f, CollisionLayer_EnvironmentMovable);
    pB->addProperty(PhysicsSystem::kComponentProperty, hkpPropertyValue(&m_ComponentB));
    PhysicsSystem::Instance()->StepWorld(PhysicsSystem::kStepNTSC);
    bool detected = false;
    // The step may record other kinds of calls too, so the whole list is searched instead of
    // relying on a position in it.
    for (const RecordingEntity::Call& call : RecordingEntity::s_Calls)
        detected = detected || call.m_Kind == "Detected";
    EXPECT_TRUE(detected);
}
} // namespace
