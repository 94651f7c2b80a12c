// Contact events: added and confirmed per new point, projected velocities, process delays,
// removals, changes made from callbacks, and the same sequence on every run.
#include "tests/Platform/Havok/HavokPhysicsTestKit.h"

#include "Platform/Havok/Common/hkError.h"
#include "Platform/Havok/Common/hkTestControl.h"
#include "Platform/Havok/Physics/hkpCollisionListener.h"
#include "Platform/Havok/Physics/hkpShapePhantom.h"

#include <cstring>
#include <map>
#include <vector>

namespace
{
using HavokContactTest = HavokKitTest;

// A flat copy of one callback. Bodies are kept as creation ids, not pointers, so logs can be
// compared after the world is gone and between runs.
struct Event
{
    char m_kind; // 'a'dded, 'c'onfirmed, 'r'emoved, 'p'rocess
    hkUint32 m_uidA;
    hkUint32 m_uidB;
    hkContactPointId m_id;
    int m_points;
    hkReal m_values[5]; // position, distance, projected velocity
};

// Records callbacks in the order they arrive, so tests can check sequence as well as counts. It
// changes nothing in the events it is given.
struct EventLog : public hkpCollisionListener
{
    void contactPointAddedCallback(hkpContactPointAddedEvent& e) override
    {
        push('a', e.m_bodyA.getRootCollidable(), e.m_bodyB.getRootCollidable(), e.m_contactPointId, 1, e.m_contactPoint,
             e.getProjectedVelocity());
        EXPECT_EQ(hkpContactPointAddedEvent::TYPE_MANIFOLD, e.m_type);
    }
    void contactPointConfirmedCallback(hkpContactPointConfirmedEvent& e) override
    {
        push('c', e.m_collidableA, e.m_collidableB, e.m_contactPointId, 1, e.m_contactPoint, e.getProjectedVelocity());
        m_lastNormal = e.m_contactPoint->getNormal();
        EXPECT_EQ(hkpContactPointConfirmedEvent::TYPE_MANIFOLD, e.m_type);
    }
    void contactPointRemovedCallback(hkpContactPointRemovedEvent& e) override
    {
        // No contact is passed for a removal, so the position, distance and velocity of its record
        // stay zero.
        push('r', e.m_entityA->getCollidable(), e.m_entityB->getCollidable(), e.m_contactPointId, 0, nullptr, 0.0f);
    }
    void contactProcessCallback(hkpContactProcessEvent& e) override
    {
        // One record stands for the whole pair: it carries the number of points but only the first
        // point's position and distance. The id 0 is a filler here, not a contact point's id.
        push('p', e.m_collidableA, e.m_collidableB, 0, e.m_collisionData->getNumContactPoints(),
             &e.m_collisionData->getContactPoint(0).m_contact, 0.0f);
    }
    void push(char kind, const hkpCollidable* a, const hkpCollidable* b, hkContactPointId id, int points,
              const hkContactPoint* contact, hkReal projected)
    {
        // The projected velocity goes in slot 4 at once; slots 0 to 3 are filled below only when
        // there is a contact.
        Event e{kind, a->getOwner()->getUid(), b->getOwner()->getUid(), id, points, {0, 0, 0, 0, projected}};
        if (contact)
            for (int i = 0; i < 3; ++i)
                e.m_values[i] = contact->getPosition()(i);
        if (contact)
            e.m_values[3] = contact->getDistance();
        m_events.push_back(e);
    }
    int count(char kind) const
    {
        int n = 0;
        for (const Event& e : m_events)
            n += e.m_kind == kind;
        return n;
    }
    std::vector<Event> m_events;
    // Set only by confirmed callbacks, so it holds the normal of the latest confirmed point.
    hkVector4 m_lastNormal = {{0, 0, 0, 0}};
};

// The box has a half height of 0.5 and its centre at -0.5, which puts the top face at y = 0.
// Heights in the tests are measured from there.
hkpRigidBody* Ground(hkpWorld* world)
{
    return AddBody(world,
                   MakeBody(new hkpBoxShape(Vec(5, 0.5f, 5), 0.0f), Vec(0, -0.5f, 0), hkpMotion::MOTION_FIXED, 0.0f));
}

TEST_F(HavokContactTest, EachNewPointIsAddedThenConfirmedOnceWithItsApproachSpeed)
{
    for (bool groundFirst : {true, false})
    {
        SCOPED_TRACE(groundFirst ? "ground made first" : "ball made first");
        hkpWorld* world = MakeWorld();
        // Without gravity the ball keeps exactly the speed it is given, so the approach speed can
        // be checked against 3.
        world->setGravity(Vec(0, 0, 0));
        // A sphere (one contact point) arriving at 3 m/s, its surface 0.02 above the ground.
        auto makeBall = [] { return MakeBody(new hkpSphereShape(0.5f), Vec(0, 0.52f, 0), hkpMotion::MOTION_DYNAMIC); };
        auto makeGround = []
        { return MakeBody(new hkpBoxShape(Vec(5, 0.5f, 5), 0.0f), Vec(0, -0.5f, 0), hkpMotion::MOTION_FIXED, 0.0f); };
        // Creation ids follow the order of construction.
        hkpRigidBody* ground = groundFirst ? makeGround() : nullptr;
        hkpRigidBody* ball = makeBall();
        if (!ground)
            ground = makeGround();
        // The ball is added first in both rounds. Only the order of construction differs, so a
        // change of A and B must come from the creation ids and not from the order of adding.
        AddBody(world, ball);
        AddBody(world, ground);
        ball->setRestitution(0.0f);
        ball->setLinearVelocity(Vec(0, -3, 0));
        EventLog log;
        world->addCollisionListener(&log);
        Step(world, 3);
        // An ASSERT, because the two lines that take events 0 and 1 would read past the end of a
        // shorter log.
        ASSERT_GE(log.m_events.size(), 2u);
        EXPECT_EQ(1, log.count('a'));
        EXPECT_EQ(1, log.count('c'));
        const Event& added = log.m_events[0];
        const Event& confirmed = log.m_events[1];
        EXPECT_EQ('a', added.m_kind);
        EXPECT_EQ('c', confirmed.m_kind);
        EXPECT_EQ(added.m_id, confirmed.m_id);
        // A is the body made first; the normal points from B to A; the approach speed is positive.
        hkpRigidBody* a = groundFirst ? ground : ball;
        EXPECT_EQ(a->getUid(), confirmed.m_uidA);
        // With the ground as A the normal from B to A points down, giving -1; with the ball as A
        // it points up, giving 1.
        EXPECT_NEAR(groundFirst ? -1.0f : 1.0f, log.m_lastNormal(1), 1e-4f);
        EXPECT_NEAR(3.0f, confirmed.m_values[4], 0.01f);
        EXPECT_NEAR(0.0f, confirmed.m_values[1], 0.05f); // between the ball and the ground's top
        // The log is a local of this loop round, so it is taken off the world before it goes out
        // of scope.
        world->removeCollisionListener(&log);
        world->removeReference();
    }
}

/// Rejects every new point it is told of; the rejection holds for the point's life.
struct Rejecter : public hkpCollisionListener
{
    // The verdict is written into the event itself, which is how a listener tells the engine to
    // refuse the point.
    void contactPointAddedCallback(hkpContactPointAddedEvent& e) override { e.m_status = HK_CONTACT_POINT_REJECT; }
    void contactPointConfirmedCallback(hkpContactPointConfirmedEvent&) override {}
    void contactPointRemovedCallback(hkpContactPointRemovedEvent&) override {}
    void contactProcessCallback(hkpContactProcessEvent&) override {}
};

TEST_F(HavokContactTest, ARejectedPointIsNeitherConfirmedNorProcessed)
{
    hkpWorld* world = MakeWorld();
    world->setGravity(Vec(0, 0, 0));
    hkpRigidBody* ground = Ground(world);
    // Delay 0 on both bodies asks for a process event on every step, so a count of zero can only
    // come from the rejection and not from a long delay.
    ground->setProcessContactCallbackDelay(0);
    hkpRigidBody* ball =
        AddBody(world, MakeBody(new hkpSphereShape(0.5f), Vec(0, 0.52f, 0), hkpMotion::MOTION_DYNAMIC));
    ball->setProcessContactCallbackDelay(0);
    ball->setLinearVelocity(Vec(0, -3, 0));
    Rejecter rejecter;
    EventLog log;
    // The rejecter is told first; the log still hears the added point, and nothing after it.
    world->addCollisionListener(&rejecter);
    world->addCollisionListener(&log);
    Step(world, 10);
    EXPECT_EQ(1, log.count('a'));
    EXPECT_EQ(0, log.count('c'));
    EXPECT_EQ(0, log.count('p'));
    world->removeCollisionListener(&log);
    world->removeCollisionListener(&rejecter);
    world->removeReference();
}

TEST_F(HavokContactTest, ProcessEventsFollowTheSmallerDelay)
{
    struct Case
    {
        hkUint16 m_delay;
        int m_expected; // over 60 steps of resting contact
    };
    // A delay of n leaves n steps between events: 0 gives one on each of the 60 steps, and 4 gives
    // one in every 5, so 60 / 5 = 12.
    const Case cases[] = {{0, 60}, {4, 12}, {65535, 1}};
    for (const Case& c : cases)
    {
        hkpWorld* world = MakeWorld();
        Ground(world); // the ground keeps the default delay 65535
        // The half extent of 0.45 plus Havok's default convex radius of 0.05 reaches 0.5, so the
        // box starts out just touching the ground.
        hkpRigidBody* box = AddBody(
            world, MakeBody(new hkpBoxShape(Vec(0.45f, 0.45f, 0.45f)), Vec(0, 0.5f, 0), hkpMotion::MOTION_DYNAMIC));
        box->setProcessContactCallbackDelay(c.m_delay);
        // These steps run before the log is attached, so events from the first touch and settling
        // stay out of the count.
        Step(world, 10);
        EventLog log;
        world->addCollisionListener(&log);
        Step(world, 60);
        EXPECT_EQ(c.m_expected, log.count('p')) << "delay " << c.m_delay;
        for (const Event& e : log.m_events)
            if (e.m_kind == 'p')
            {
                EXPECT_EQ(4, e.m_points); // a box face on the ground: four points
            }
        world->removeCollisionListener(&log);
        world->removeReference();
    }
}

TEST_F(HavokContactTest, PhantomsRaiseNoEventsAndRemovalsAreReported)
{
    hkpWorld* world = MakeWorld();
    hkpRigidBody* ground = Ground(world);
    // A radius of 2 about the origin overlaps both the ground and the box, so the phantom has
    // every chance to raise events if it could.
    hkpShape* sphere = new hkpSphereShape(2.0f);
    hkTransform t;
    t.setIdentity();
    hkpShapePhantom* phantom = new hkpSimpleShapePhantom(sphere, t);
    world->addPhantom(phantom);
    // The world keeps the phantom alive from here on; its id is still read further down.
    phantom->removeReference();
    sphere->removeReference();
    hkpRigidBody* box =
        AddBody(world, MakeBody(new hkpBoxShape(Vec(0.45f, 0.45f, 0.45f)), Vec(0, 0.5f, 0), hkpMotion::MOTION_DYNAMIC));
    box->setProcessContactCallbackDelay(0);
    EventLog log;
    world->addCollisionListener(&log);
    Step(world, 30);
    // Nothing rejects a point in this scene, so each added point must also have been confirmed.
    EXPECT_EQ(log.count('a'), log.count('c'));
    for (const Event& e : log.m_events)
    {
        EXPECT_NE(phantom->getUid(), e.m_uidA);
        EXPECT_NE(phantom->getUid(), e.m_uidB);
    }
    EXPECT_NEAR(0.5f, box->getPosition()(1), 0.01f); // the phantom neither pushed nor held it

    // Every point still known is removed when the box leaves, once.
    std::map<hkContactPointId, int> live;
    // A running balance per id: 1 for a confirmation, -1 for a removal and 0 for other kinds. An
    // id that is used again after its removal still sums correctly, and the total is the number of
    // points alive, four for a resting box face.
    for (const Event& e : log.m_events)
        live[e.m_id] += e.m_kind == 'c' ? 1 : e.m_kind == 'r' ? -1 : 0;
    int alive = 0;
    for (const auto& entry : live)
        alive += entry.second;
    EXPECT_EQ(4, alive);
    // Emptied so that the removals counted below are just those caused by taking the box out.
    log.m_events.clear();
    // A listener that removes the body again while its removal is told is refused with a warning.
    struct Again : public EventLog
    {
        void contactPointRemovedCallback(hkpContactPointRemovedEvent& e) override
        {
            // B is the box, since the ground was made first. It has already left its world when
            // the callback runs, which is why the world is kept in a member instead of being asked
            // from the body.
            EXPECT_EQ(nullptr, e.m_entityB->getWorld());
            EXPECT_FALSE(m_world->removeEntity(e.m_entityB));
        }
        hkpWorld* m_world = nullptr;
    } again;
    again.m_world = world;
    world->addCollisionListener(&again);
    world->removeEntity(box);
    world->removeCollisionListener(&again);
    // One removal for each of the four live points. The refused second removal must not add to
    // them.
    EXPECT_EQ(4, log.count('r'));
    EXPECT_EQ(ground->getUid(), log.m_events[0].m_uidA);
    world->removeCollisionListener(&log);
    world->removeReference();
}

// Removes the body it is given at its first contact, and adds another.
struct Remover : public hkpCollisionListener
{
    void contactPointAddedCallback(hkpContactPointAddedEvent&) override {}
    void contactPointConfirmedCallback(hkpContactPointConfirmedEvent&) override
    {
        // Once the victim has no world this is skipped, so later contacts, such as the newcomer
        // landing, do not repeat the swap.
        if (m_victim && m_victim->getWorld())
        {
            EXPECT_TRUE(m_victim->getWorld()->removeEntity(m_victim));
            // Uses the stored world, because the victim may no longer have one after the call
            // above.
            EXPECT_EQ(m_newcomer, m_world->addEntity(m_newcomer));
        }
    }
    void contactPointRemovedCallback(hkpContactPointRemovedEvent&) override { ++m_removed; }
    void contactProcessCallback(hkpContactProcessEvent&) override
    {
        // Off during the first part of the test, so that the swap can be checked without refused
        // steps adding asserts.
        if (m_stepInside)
            m_world->stepDeltaTime(1.0f / 60.0f);
    }
    hkpWorld* m_world = nullptr;
    bool m_stepInside = false;
    hkpRigidBody* m_victim = nullptr;
    hkpRigidBody* m_newcomer = nullptr;
    int m_removed = 0;
};

TEST_F(HavokContactTest, ChangesFromCallbacksWaitForTheEventsToBeTold)
{
    hkpWorld* world = MakeWorld();
    Ground(world);
    // The box starts 0.1 above its resting height of 0.5, so its first contact comes after the
    // listener has been attached.
    hkpRigidBody* box =
        AddBody(world, MakeBody(new hkpBoxShape(Vec(0.45f, 0.45f, 0.45f)), Vec(0, 0.6f, 0), hkpMotion::MOTION_DYNAMIC));
    Remover remover;
    remover.m_world = world;
    remover.m_victim = box;
    // The world's removal gives up its hold on the box, and the test still reads the box
    // afterwards, so it needs a reference of its own.
    box->addReference();
    // Made but not added: the callback adds it. The test keeps the creator's reference until the
    // end.
    remover.m_newcomer = MakeBody(new hkpSphereShape(0.5f), Vec(3, 3, 0), hkpMotion::MOTION_DYNAMIC);
    world->addCollisionListener(&remover);
    Step(world, 30);
    // Checked before nested steps are switched on, so the asserts counted at the end of the test
    // come from those steps.
    EXPECT_EQ(0, hkTestControl::countErrors(hkError::MESSAGE_ASSERT));
    EXPECT_EQ(nullptr, box->getWorld());
    EXPECT_EQ(world, remover.m_newcomer->getWorld());
    EXPECT_GT(remover.m_removed, 0); // the removed box's points
    // A step asked for from a callback is refused.
    remover.m_stepInside = true;
    Step(world, 90); // the newcomer lands
    // A sphere of radius 0.5 at rest has its centre at 0.5. Reaching it shows that the refused
    // inner steps did not stop the outer ones.
    EXPECT_NEAR(0.5f, remover.m_newcomer->getPosition()(1), 0.05f);
    EXPECT_GE(hkTestControl::countErrors(hkError::MESSAGE_ASSERT, "inside a step"), 1);
    world->removeCollisionListener(&remover);
    box->removeReference();
    remover.m_newcomer->removeReference();
    world->removeReference();
}

TEST_F(HavokContactTest, TheSameSceneTellsTheSameEventsOnEveryRun)
{
    auto run = []
    {
        hkpWorld* world = MakeWorld();
        Ground(world);
        std::vector<hkpRigidBody*> boxes;
        for (int i = 0; i < 12; ++i)
        {
            // Each box reaches 0.35 with the default radius, so a spacing of 0.7 stacks them face
            // to face. The sideways offsets, repeating every 3 and every 2 boxes, make the pile
            // uneven and its contacts varied.
            hkpRigidBody* box = AddBody(world, MakeBody(new hkpBoxShape(Vec(0.3f, 0.3f, 0.3f)),
                                                        Vec(0.2f * (i % 3), 0.8f + 0.7f * i, 0.15f * (i % 2)),
                                                        hkpMotion::MOTION_DYNAMIC));
            // Delays of 0, 1 and 2 in turn mix different process event rhythms into the sequence.
            box->setProcessContactCallbackDelay(static_cast<hkUint16>(i % 3));
        }
        EventLog log;
        world->addCollisionListener(&log);
        Step(world, 120);
        world->removeCollisionListener(&log);
        // Creation ids keep rising from one run to the next, so they are made relative to the
        // first entity, the ground, which becomes 0 in both logs. It has to be read before the
        // world is released.
        hkUint32 base = world->getEntities()[0]->getUid();
        for (Event& e : log.m_events)
        {
            e.m_uidA -= base;
            e.m_uidB -= base;
        }
        world->removeReference();
        return log.m_events;
    };
    std::vector<Event> first = run();
    std::vector<Event> second = run();
    // Equal sizes are required before the loop indexes both logs with one counter, and an empty
    // log would make the comparison prove nothing.
    ASSERT_EQ(first.size(), second.size());
    ASSERT_FALSE(first.empty());
    for (std::size_t i = 0; i < first.size(); ++i)
    {
        EXPECT_EQ(first[i].m_kind, second[i].m_kind) << i;
        EXPECT_EQ(first[i].m_uidA, second[i].m_uidA) << i;
        EXPECT_EQ(first[i].m_uidB, second[i].m_uidB) << i;
        // Compares the floats bit for bit, with no tolerance, so the smallest drift between runs
        // fails.
        EXPECT_EQ(0, std::memcmp(first[i].m_values, second[i].m_values, sizeof(first[i].m_values))) << i;
        // The body made first is A, so the smaller id comes first in every record.
        EXPECT_LT(first[i].m_uidA, first[i].m_uidB);
    }
}
} // namespace
