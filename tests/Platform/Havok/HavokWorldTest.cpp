// The world: steps, resting contact, the pair decision, the border, write marks and determinism.
#include "tests/Platform/Havok/HavokPhysicsTestKit.h"

#include "Platform/Havok/Common/hkError.h"
#include "Platform/Havok/Physics/hkpBroadPhaseBorder.h"
#include "Platform/Havok/Physics/hkpPhantom.h"
#include "Platform/Havok/Physics/hkpTestControl.h"

#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace
{
using HavokWorldTest = HavokKitTest;

TEST_F(HavokWorldTest, EachCallStepsExactlyItsTime)
{
    hkpWorld* world = MakeWorld();
    hkpRigidBody* body = AddBody(world, MakeBody(new hkpSphereShape(0.5f), Vec(0, 0, 0), hkpMotion::MOTION_DYNAMIC));
    hkpTestControl::clearSteps();
    const hkReal inf = std::numeric_limits<hkReal>::infinity();
    // Seven lengths go in and three steps come out. Zero and -1 are dropped without a "not finite"
    // error, while infinity and NaN raise one each, which makes the count of 2 below.
    const hkReal lengths[] = {0.04f, 0.0f, 0.02f, -1.0f, inf, std::numeric_limits<hkReal>::quiet_NaN(), 0.033366702f};
    for (hkReal dt : lengths)
        world->stepDeltaTime(dt);
    ASSERT_EQ(3, hkpTestControl::getStepCount());
    EXPECT_EQ(2, hkTestControl::countErrors(hkError::MESSAGE_ERROR, "not finite"));
    // Compared exactly: a length must reach the step unrounded and undivided, not cut into pieces
    // of a fixed size.
    EXPECT_EQ(0.04f, hkpTestControl::getStepLength(0));
    EXPECT_EQ(0.02f, hkpTestControl::getStepLength(1));
    EXPECT_EQ(0.033366702f, hkpTestControl::getStepLength(2));
    // Free fall: the velocity is gravity times the time stepped.
    EXPECT_NEAR(-9.81f * (0.04f + 0.02f + 0.033366702f), body->getLinearVelocity()(1), 1e-5f);
    world->removeReference();
}

// A fixed box with its top at y = 0 and a unit box dropped onto it.
struct Stack
{
    explicit Stack(hkpWorld* world, int groundLayer = 1, int boxLayer = 2, int group = 0)
    {
        // The ground's given box ends at -0.5 + 0.45 = -0.05, and its shell of 0.05 brings the
        // surface to 0. The box above starts with its centre at 1, so its shell has half a unit to
        // fall.
        ground = AddBody(world, MakeBody(new hkpBoxShape(Vec(5.0f, 0.45f, 5.0f)), Vec(0, -0.5f, 0),
                                         hkpMotion::MOTION_FIXED, 0.0f, groundLayer));
        box = AddBody(world, MakeBody(new hkpBoxShape(Vec(0.45f, 0.45f, 0.45f)), Vec(0, 1.0f, 0),
                                      hkpMotion::MOTION_DYNAMIC, 1.0f, boxLayer));
        // Replaces the info the bodies were made with, so that the group counts as well as the
        // layer. Group 0 leaves the decision to the layers.
        ground->setCollisionFilterInfo(hkpGroupFilter::calcFilterInfo(groundLayer, group));
        box->setCollisionFilterInfo(hkpGroupFilter::calcFilterInfo(boxLayer, group));
    }
    // No reference is taken for either pointer, so both are good only while something else, such
    // as the world, keeps the bodies alive.
    hkpRigidBody* ground;
    hkpRigidBody* box;
};

TEST_F(HavokWorldTest, UnitBoxRestsOnTheShellsOfBothBoxes)
{
    // Half extents 0.45 and 0.45 plus shells of 0.05: a unit box on a box whose surface is at 0.
    hkpWorld* world = MakeWorld();
    Stack stack(world);
    Step(world, 180);
    EXPECT_NEAR(0.5f, stack.box->getPosition()(1), 0.01f);
    EXPECT_NEAR(0.0f, stack.box->getPosition()(0), 0.01f);

    // The shell lies outside the given size: with half extents 0.5 the box rests 0.6 above the top.
    hkpWorld* world2 = MakeWorld();
    // This box's own top is at -0.5 + 0.5 = 0. Two shells of 0.05 and the upper half extent of 0.5
    // put the resting centre at 0.6.
    hkpRigidBody* top = AddBody(world2, MakeBody(new hkpBoxShape(Vec(5.0f, 0.5f, 5.0f)), Vec(0, -0.5f, 0),
                                                 hkpMotion::MOTION_FIXED, 0.0f));
    hkpRigidBody* unit = AddBody(world2, MakeBody(new hkpBoxShape(Vec(0.5f, 0.5f, 0.5f)), Vec(0, 1.5f, 0),
                                                  hkpMotion::MOTION_DYNAMIC, 1.0f));
    Step(world2, 180);
    EXPECT_NEAR(0.6f, unit->getPosition()(1), 0.01f);
    (void)top;
    world->removeReference();
    world2->removeReference();
}

TEST_F(HavokWorldTest, LayersAndSystemGroupsDecidePairsFromTheNextStep)
{
    hkpWorld* world = MakeWorld();
    hkpGroupFilter* filter = new hkpGroupFilter();
    world->setCollisionFilter(filter);
    // The world has its own reference by now. The pointer is used again below, so the first world
    // must stay alive until the filter has been given to the second one.
    filter->removeReference();
    Stack stack(world, 1, 2);
    Step(world, 120);
    EXPECT_NEAR(0.5f, stack.box->getPosition()(1), 0.01f);

    // The resting pair was accepted under the old layers. The full check on the box makes the
    // world decide it again, and the test then expects the very next step to follow the new
    // answer.
    filter->disableCollisionsBetween(2, 1);
    world->updateCollisionFilterOnEntity(stack.box, HK_UPDATE_FILTER_ON_ENTITY_FULL_CHECK,
                                         HK_UPDATE_COLLECTION_FILTER_PROCESS_SHAPE_COLLECTIONS);
    // After 120 steps the box may have come to rest and been put to sleep, and a sleeping body
    // would not start to fall by itself.
    stack.box->activate();
    Step(world, 1);
    EXPECT_LT(stack.box->getLinearVelocity()(1), -0.1f); // falling already
    Step(world, 30);
    EXPECT_LT(stack.box->getPosition()(1), -0.5f);

    // A shared non-zero system group never collides, whatever the layers say.
    filter->enableCollisionsBetween(1, 2);
    hkpWorld* grouped = MakeWorld();
    grouped->setCollisionFilter(filter);
    // Layers 1 and 2 may collide again at this point, so only the shared group 7 can let this box
    // drop through the ground.
    Stack same(grouped, 1, 2, 7);
    Step(grouped, 60);
    EXPECT_LT(same.box->getPosition()(1), -0.5f);
    world->removeReference();
    grouped->removeReference();
}

// The motion types decide here. Forces move neither a fixed nor a keyframed body, so a contact
// between them would have nothing to push, while a dynamic body pairs with both kinds. The boxes
// overlap, so distance cannot be the reason for the refusal.
TEST_F(HavokWorldTest, TwoUnmovedBodiesNeverPair)
{
    hkpWorld* world = MakeWorld();
    hkpRigidBody* a = AddBody(world, MakeBody(new hkpBoxShape(Vec(1, 1, 1)), Vec(0, 0, 0), hkpMotion::MOTION_FIXED));
    hkpRigidBody* b = AddBody(world, MakeBody(new hkpBoxShape(Vec(1, 1, 1)), Vec(0.5f, 0, 0), hkpMotion::MOTION_KEYFRAMED));
    hkpRigidBody* c = AddBody(world, MakeBody(new hkpBoxShape(Vec(1, 1, 1)), Vec(0, 0.5f, 0), hkpMotion::MOTION_DYNAMIC));
    EXPECT_FALSE(world->isPairEnabled(a, b));
    EXPECT_TRUE(world->isPairEnabled(a, c));
    EXPECT_TRUE(world->isPairEnabled(b, c));
    world->removeReference();
}

// Overrides the callback to note the uid and leave the entity as it is, so a test can check who
// was reported, how often and in which order.
class RecordingBorder : public hkpBroadPhaseBorder
{
public:
    explicit RecordingBorder(hkpWorld* world) : hkpBroadPhaseBorder(world, hkpWorldCinfo::BROADPHASE_BORDER_DO_NOTHING) {}
    void maxPositionExceededCallback(hkpEntity* entity) override { m_calls.push_back(entity->getUid()); }
    std::vector<hkUint32> m_calls;
};

TEST_F(HavokWorldTest, BorderIsToldOncePerStepForEachLeavingBody)
{
    hkpWorld* world = MakeWorld(100.0f);
    RecordingBorder* border = new RecordingBorder(world);
    world->setBroadPhaseBorder(border);
    border->removeReference();
    hkpRigidBody* outside =
        AddBody(world, MakeBody(new hkpSphereShape(1.0f), Vec(0, 0, 60), hkpMotion::MOTION_FIXED)); // fixed: ignored
    // A world of 100 reaches 50 to each side. This sphere spans up to 49.5 + 1 = 50.5 and is over
    // the border from the start. It is created before a, so its uid is the lower one.
    hkpRigidBody* b = MakeBody(new hkpSphereShape(1.0f), Vec(49.5f, 0, 0), hkpMotion::MOTION_DYNAMIC);
    // Spans down to -49.5, still inside. At -60 a second, the step of 0.01 carries it 0.6 further,
    // to -50.1, so it crosses the border within the one step.
    hkpRigidBody* a = MakeBody(new hkpSphereShape(1.0f), Vec(0, 0, -48.5f), hkpMotion::MOTION_KEYFRAMED);
    hkpRigidBody* inside = MakeBody(new hkpSphereShape(1.0f), Vec(0, 0, 0), hkpMotion::MOTION_DYNAMIC);
    // Added out of creation order: the border still hears of them in creation order.
    AddBody(world, inside);
    AddBody(world, a);
    AddBody(world, b);
    a->setLinearVelocity(Vec(0, 0, -60.0f));
    // Without gravity the two dynamic spheres stay where they were put, so only the step's own
    // motion of a changes who is outside.
    inside->setGravityFactor(0.0f);
    b->setGravityFactor(0.0f);
    world->stepDeltaTime(0.01f);
    ASSERT_EQ(2u, border->m_calls.size());
    // Though a was added to the world first, b comes first because of its lower uid.
    EXPECT_EQ(b->getUid(), border->m_calls[0]);
    EXPECT_EQ(a->getUid(), border->m_calls[1]);
    // The entity list keeps the same order: rising uids, whatever the order of adding.
    ASSERT_EQ(4, world->getEntities().getSize());
    for (int i = 1; i < world->getEntities().getSize(); ++i)
        EXPECT_LT(world->getEntities()[i - 1]->getUid(), world->getEntities()[i]->getUid());
    (void)outside;
    world->removeReference();
}

TEST_F(HavokWorldTest, FixEntityBorderFreezesTheBody)
{
    hkpWorldCinfo info;
    info.setBroadPhaseWorldSize(10.0f);
    // No border object is installed in this test; the behaviour chosen in the construction info is
    // enough for the world to act on.
    info.m_broadPhaseBorderBehaviour = hkpWorldCinfo::BROADPHASE_BORDER_FIX_ENTITY;
    hkpWorld* world = new hkpWorld(info);
    // The border lies at -5 and the sphere's underside at -4.5, so it has half a unit to fall
    // before it touches. The bound of -6 shows that it was stopped soon after leaving and did not
    // fall on through the remaining steps.
    hkpRigidBody* body = AddBody(world, MakeBody(new hkpSphereShape(0.5f), Vec(0, -4.0f, 0), hkpMotion::MOTION_DYNAMIC));
    Step(world, 60);
    EXPECT_EQ(hkpMotion::MOTION_FIXED, body->getMotionType());
    EXPECT_GT(body->getPosition()(1), -6.0f);
    world->removeReference();
}

TEST_F(HavokWorldTest, WriteMarksAllowOneThreadAtATime)
{
    hkpWorld* world = MakeWorld();
    world->markForWrite();
    world->markForWrite(); // nested on one thread
    // Both calls are made while the first thread holds the mark, and each must raise its own
    // assert. The refused mark is not given back, so this thread calls no unmarkForWrite.
    std::thread other([world] {
        world->markForWrite();
        world->stepDeltaTime(0.1f);
    });
    // Joined before the errors are counted, so both asserts are in and the two threads do not use
    // the world at the same time.
    other.join();
    EXPECT_EQ(1, hkTestControl::countErrors(hkError::MESSAGE_ASSERT, "markForWrite"));
    EXPECT_EQ(1, hkTestControl::countErrors(hkError::MESSAGE_ASSERT, "stepDeltaTime"));
    // Nested marks are counted: two marks need two unmarks before another thread may have the
    // world.
    world->unmarkForWrite();
    world->unmarkForWrite();
    std::thread later([world] {
        world->markForWrite();
        world->unmarkForWrite();
    });
    later.join();
    // Still the two asserts from before, so the later thread got its mark without complaint.
    EXPECT_EQ(2, hkTestControl::countErrors(hkError::MESSAGE_ASSERT));
    world->removeReference();
}

TEST_F(HavokWorldTest, BodyFallsOnceTheFixedBodyUnderItIsMoved)
{
    hkpWorld* world = MakeWorld();
    Stack stack(world);
    Step(world, 240);
    hkReal rest = stack.box->getPosition()(1);
    EXPECT_NEAR(0.5f, rest, 0.01f);
    hkTransform t = stack.ground->getTransform();
    // The ground reaches 5 to each side, so at 20 it covers x from 15 to 25 and nothing is left
    // under the box at 0.
    t.m_translation(0) = 20.0f;
    stack.ground->setTransform(t);
    EXPECT_EQ(20.0f, stack.ground->getPosition()(0));
    // The box may be asleep after 240 steps. Waking it here means the test does not depend on
    // setTransform waking whatever rested on the moved body.
    stack.box->activate();
    Step(world, 30);
    EXPECT_LT(stack.box->getPosition()(1), rest - 1.0f);
    world->removeReference();
}

// A scene with every shape, impulses, a keyframed sweeper and a switch of motion type; returns the
// final placements and velocities as bytes.
std::vector<unsigned char> RunScene()
{
    hkpWorld* world = MakeWorld();
    hkpGroupFilter* filter = new hkpGroupFilter();
    // The layers below follow the shapes: boxes 1, spheres 2, capsules 3, cylinders 4. Capsules
    // and cylinders therefore pass through each other, which brings the filter into the result as
    // well.
    filter->disableCollisionsBetween(3, 4);
    world->setCollisionFilter(filter);
    filter->removeReference();
    AddBody(world, MakeBody(new hkpBoxShape(Vec(10, 0.5f, 10)), Vec(0, -0.5f, 0), hkpMotion::MOTION_FIXED, 0.0f));
    std::vector<hkpRigidBody*> bodies;
    for (int i = 0; i < 12; ++i)
    {
        hkpShape* shape;
        switch (i % 4)
        {
        case 0:
            shape = new hkpBoxShape(Vec(0.3f, 0.2f, 0.4f));
            break;
        case 1:
            shape = new hkpSphereShape(0.35f);
            break;
        case 2:
            shape = new hkpCapsuleShape(Vec(0, 0.3f, 0), Vec(0, -0.3f, 0), 0.2f);
            break;
        default:
            shape = new hkpCylinderShape(Vec(0, 0.25f, 0), Vec(0, -0.25f, 0), 0.3f);
            break;
        }
        // Five columns from x = -2 to -0.4, each body 0.9 higher than the one before. Body 11, for
        // example, starts at x = -1.6 and y = 10.9, so the bodies land one after another and pile
        // up.
        hkReal x = -2.0f + 0.4f * static_cast<hkReal>(i % 5), y = 1.0f + 0.9f * static_cast<hkReal>(i);
        bodies.push_back(AddBody(world, MakeBody(shape, Vec(x, y, 0.1f * static_cast<hkReal>(i % 3)),
                                                 hkpMotion::MOTION_DYNAMIC, 1.0f + static_cast<hkReal>(i % 3), 1 + i % 4)));
    }
    hkpRigidBody* sweeper = AddBody(world, MakeBody(new hkpBoxShape(Vec(0.2f, 1.0f, 3.0f)), Vec(-6, 1, 0),
                                                    hkpMotion::MOTION_KEYFRAMED));
    // A keyframed body keeps its speed whatever it hits. The 200 frames add up to 67 x 0.04 + 133
    // x 0.02 = 5.34 seconds, which takes the sweeper from x = -6 to about 4.7, right across the
    // columns.
    sweeper->setLinearVelocity(Vec(2.0f, 0, 0));
    // The cylinder's centre is at (-0.8, 3.7, 0), away from the point of the impulse, so it is set
    // spinning as well as moving.
    bodies[3]->applyPointImpulse(Vec(3, 0, 1), Vec(0, 4, 0));
    for (int frame = 0; frame < 200; ++frame)
    {
        // One long step and two short ones in turn, so the result also depends on changes of step
        // length.
        world->stepDeltaTime(frame % 3 == 0 ? 0.04f : 0.02f);
        // Body 5, a sphere, is keyframed for thirty frames and then dynamic again, with the
        // simulation running before, between and after the switches.
        if (frame == 50)
            bodies[5]->setMotionType(hkpMotion::MOTION_KEYFRAMED);
        if (frame == 80)
            bodies[5]->setMotionType(hkpMotion::MOTION_DYNAMIC);
    }
    // Raw bytes show a difference in the last bit, or between 0 and -0, that a comparison with a
    // tolerance would let pass.
    std::vector<unsigned char> bytes;
    for (hkpRigidBody* body : bodies)
    {
        hkTransform t = body->getTransform();
        hkVector4 v = body->getLinearVelocity(), w = body->getAngularVelocity();
        for (const void* part : {static_cast<const void*>(&t), static_cast<const void*>(&v), static_cast<const void*>(&w)})
        {
            // Only t is a transform; v and w have the same type, so one size serves both.
            std::size_t size = part == &t ? sizeof(t) : sizeof(v);
            const unsigned char* p = static_cast<const unsigned char*>(part);
            bytes.insert(bytes.end(), p, p + size);
        }
    }
    world->removeReference();
    return bytes;
}

TEST_F(HavokWorldTest, SceneRepeatsBitForBitAfterOtherWorlds)
{
    std::vector<unsigned char> first = RunScene();
    // Other worlds come and go in between, leaving different memory behind.
    for (int i = 0; i < 3; ++i)
    {
        // Sizes, step counts and, in the middle round, a removed entity differ from world to
        // world. A result that hung on addresses or on state left over from earlier worlds would
        // then show up in the second run.
        hkpWorld* other = MakeWorld(50.0f + static_cast<hkReal>(i));
        Stack stack(other);
        Step(other, 20 + i);
        if (i == 1)
            other->removeEntity(stack.ground);
        other->removeReference();
    }
    std::vector<unsigned char> second = RunScene();
    // Must stop the test on a mismatch, because memcmp reads first.size() bytes from both buffers.
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(0, std::memcmp(first.data(), second.data(), first.size()));
}
} // namespace

namespace
{
TEST_F(HavokWorldTest, FastBodiesOfContinuousQualitiesDoNotTunnel)
{
    struct Case
    {
        hkpCollidableQualityType m_quality;
        hkpWorldCinfo::SimulationType m_simulation;
        // Whether the sphere is still above y = -0.5 after the three steps.
        bool m_stops;
    };
    // Continuous collision takes both a quality that asks for it and a world that offers it:
    // debris falls through in a continuous world, and a bullet falls through in a discrete one.
    const Case cases[] = {{HK_COLLIDABLE_QUALITY_BULLET, hkpWorldCinfo::SIMULATION_TYPE_CONTINUOUS, true},
                          {HK_COLLIDABLE_QUALITY_MOVING, hkpWorldCinfo::SIMULATION_TYPE_CONTINUOUS, true},
                          {HK_COLLIDABLE_QUALITY_CHARACTER, hkpWorldCinfo::SIMULATION_TYPE_CONTINUOUS, true},
                          {HK_COLLIDABLE_QUALITY_DEBRIS, hkpWorldCinfo::SIMULATION_TYPE_CONTINUOUS, false},
                          {HK_COLLIDABLE_QUALITY_BULLET, hkpWorldCinfo::SIMULATION_TYPE_DISCRETE, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.m_quality << " " << c.m_simulation);
        hkpWorldCinfo info;
        info.m_simulationType = c.m_simulation;
        // Keeps the border from freezing or removing a sphere that has gone through, so its final
        // height can still be read.
        info.m_broadPhaseBorderBehaviour = hkpWorldCinfo::BROADPHASE_BORDER_DO_NOTHING;
        hkpWorld* world = new hkpWorld(info);
        // The radius of 0 leaves the plate without a shell, which would otherwise make it thicker
        // and easier to hit.
        AddBody(world, MakeBody(new hkpBoxShape(Vec(5.0f, 0.02f, 5.0f), 0.0f), Vec(0, 0, 0), hkpMotion::MOTION_FIXED, 0.0f));
        hkpRigidBody* bullet = MakeBody(new hkpSphereShape(0.1f), Vec(0, 2.0f, 0), hkpMotion::MOTION_DYNAMIC);
        bullet->setQualityType(c.m_quality);
        AddBody(world, bullet);
        bullet->setLinearVelocity(Vec(0, -150.0f, 0)); // 5 m a step: far past the 4 cm plate
        // Three steps cover 15 units, so a sphere that misses the plate ends near 2 - 15 = -13.
        // The limit of -0.5 lies far from either outcome.
        Step(world, 3, 1.0f / 30.0f);
        EXPECT_EQ(c.m_stops, bullet->getPosition()(1) > -0.5f) << bullet->getPosition()(1);
        world->removeReference();
    }
}

class TestPhantom : public hkpPhantom
{
public:
    TestPhantom(const hkpShape* shape, const hkTransform& t) : hkpPhantom(shape, t, hkpGroupFilter::calcFilterInfo(4)) {}
};

TEST_F(HavokWorldTest, PhantomsComeAndGoWithoutTouchingBodies)
{
    hkpWorld* world = MakeWorld();
    hkpShape* shape = new hkpBoxShape(Vec(2, 2, 2));
    hkTransform t;
    t.setIdentity();
    TestPhantom* phantom = new TestPhantom(shape, t);
    // The phantom holds the shape from here on, so the creator's reference can go.
    shape->removeReference();
    ASSERT_EQ(phantom, world->addPhantom(phantom));
    EXPECT_EQ(world, phantom->getWorld());
    // A second add is refused with null and must not list the phantom twice; the empty list after
    // one removal confirms it.
    EXPECT_EQ(nullptr, world->addPhantom(phantom)); // already in a world
    hkpRigidBody* body = AddBody(world, MakeBody(new hkpSphereShape(0.5f), Vec(0, 1, 0), hkpMotion::MOTION_DYNAMIC));
    Step(world, 10, 0.01f);
    // Ten steps of 0.01 give 0.1 seconds of free fall, a speed of -0.981. The sphere starts at y =
    // 1 inside the phantom's box of 2 to each side, so a contact would have changed that speed.
    EXPECT_NEAR(-9.81f * 0.1f, body->getLinearVelocity()(1), 1e-4f); // fell through untouched
    // The filter does pair the two; the fall above was undisturbed even so.
    EXPECT_TRUE(world->isPairEnabled(phantom, body));
    EXPECT_TRUE(world->removePhantom(phantom));
    EXPECT_EQ(0, world->getPhantoms().getSize());
    EXPECT_FALSE(world->removePhantom(phantom));
    EXPECT_EQ(1, hkTestControl::countErrors(hkError::MESSAGE_WARNING, "not in this world"));
    // The world took its own reference in addPhantom and gave it up on removal, so the one from
    // new is still the test's to release.
    phantom->removeReference();
    world->removeReference();
}
} // namespace
