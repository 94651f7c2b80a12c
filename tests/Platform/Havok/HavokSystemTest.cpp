// Physics systems, constraints, actions and cloning.
#include "tests/Platform/Havok/HavokPhysicsTestKit.h"

#include "Platform/Havok/Physics/hkpPhysicsSystem.h"
#include "Platform/Havok/Physics/hkpShapePhantom.h"

#include <cmath>
#include <functional>

namespace
{
// Gives each test a world of its own. It is made after the kit's set-up and released before the
// kit's tear-down, so it exists strictly inside the kit's lifetime.
class HavokSystemTest : public HavokKitTest
{
protected:
    void SetUp() override
    {
        HavokKitTest::SetUp();
        m_world = MakeWorld();
    }
    void TearDown() override
    {
        m_world->removeReference();
        HavokKitTest::TearDown();
    }

    // The body returned is not in a world yet. Tests add it themselves, which lets them choose the
    // order in which bodies and constraints arrive.
    hkpRigidBody* Box(const hkVector4& position, hkpMotion::MotionType motion = hkpMotion::MOTION_DYNAMIC)
    {
        return MakeBody(new hkpBoxShape(Vec(0.25f, 0.25f, 0.25f), 0.0f), position, motion);
    }

    hkpWorld* m_world = nullptr;
};

hkTransform At(const hkVector4& position)
{
    hkTransform t;
    t.setIdentity();
    t.m_translation = position;
    return t;
}

// Uses x, y and z and leaves out the vector's fourth component.
hkReal Distance(const hkVector4& a, const hkVector4& b)
{
    hkReal dx = a(0) - b(0), dy = a(1) - b(1), dz = a(2) - b(2);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// A system of three boxes: a hinge between 1 and 2, body 0 held to the world, a phantom, an action
// over body 2 and the phantom, and a missing action.
hkpPhysicsSystem* MakeSystem(hkpRigidBody* bodies[3], hkpPhantom** phantomOut)
{
    hkpPhysicsSystem* system = new hkpPhysicsSystem();
    system->setName("Crate");
    system->setUserData(77);
    for (int i = 0; i < 3; ++i)
    {
        hkpBoxShape* shape = new hkpBoxShape(Vec(0.25f, 0.25f, 0.25f), 0.0f);
        // Mass, position, name, property and friction differ from body to body (masses 1, 2, 3; x
        // at 0, 2, 4), so a clone that mixed up two bodies would show in the comparisons.
        bodies[i] = MakeBody(shape, Vec(2.0f * i, 5.0f, 0.0f), hkpMotion::MOTION_DYNAMIC, 1.0f + i, 3);
        char name[16];
        std::snprintf(name, sizeof(name), "body%d", i);
        bodies[i]->setName(name);
        bodies[i]->addProperty(6001, hkpPropertyValue(100 + i));
        bodies[i]->setFriction(0.25f * (i + 1));
        system->addRigidBody(bodies[i]);
        bodies[i]->removeReference();
    }
    hkpSphereShape* sphere = new hkpSphereShape(1.0f);
    hkpPhantom* phantom = new hkpCachingShapePhantom(sphere, At(Vec(0.0f, 9.0f, 0.0f)), 0x1234);
    sphere->removeReference();
    phantom->setName("sensor");
    system->addPhantom(phantom);
    phantom->removeReference();

    hkpHingeConstraintData* hinge = new hkpHingeConstraintData();
    // The pivot at x = 3 lies midway between body 1 at x = 2 and body 2 at x = 4. The bodies need
    // their final transforms before this call, since the pivot and axis are given in world space.
    hinge->setInWorldSpace(bodies[1]->getTransform(), bodies[2]->getTransform(), Vec(3.0f, 5.0f, 0.0f),
                           Vec(0.0f, 0.0f, 1.0f));
    hkpConstraintInstance* joint = new hkpConstraintInstance(bodies[1], bodies[2], hinge);
    hinge->removeReference();
    system->addConstraint(joint);
    joint->removeReference();

    hkpBallAndSocketConstraintData* ball = new hkpBallAndSocketConstraintData();
    hkTransform worldSpace;
    worldSpace.setIdentity();
    // With no second body, the world's frame is the identity and the instance gets null for its
    // entity B. The pivot is one metre above body 0, which starts at y = 5.
    ball->setInWorldSpace(bodies[0]->getTransform(), worldSpace, Vec(0.0f, 6.0f, 0.0f));
    hkpConstraintInstance* anchor = new hkpConstraintInstance(bodies[0], nullptr, ball);
    ball->removeReference();
    system->addConstraint(anchor);
    anchor->removeReference();

    hkpAction* action = new hkpAction("hkpSpringAction");
    action->addEntity(bodies[2]);
    action->addPhantom(phantom);
    system->addAction(action);
    action->removeReference();
    // The null takes up a slot, so the system has two actions and a clone has to keep the gap at
    // index 1.
    system->addAction(nullptr);
    if (phantomOut)
        *phantomOut = phantom;
    return system;
}
} // namespace

TEST_F(HavokSystemTest, AConstraintActsWhileBothItsBodiesAreInTheWorld)
{
    hkpRigidBody* a = Box(Vec(0.0f, 0.0f, 0.0f));
    hkpRigidBody* b = Box(Vec(1.0f, 0.0f, 0.0f));
    hkpBallAndSocketConstraintData* data = new hkpBallAndSocketConstraintData();
    data->setInWorldSpace(a->getTransform(), b->getTransform(), Vec(0.5f, 0.0f, 0.0f));
    hkpConstraintInstance* joint = new hkpConstraintInstance(a, b, data);
    data->removeReference();

    // A constraint may enter the world ahead of its bodies. It then waits inactive and becomes
    // active when the second of them arrives.
    m_world->addConstraint(joint);
    EXPECT_FALSE(joint->isActive()) << "no body in the world yet";
    m_world->addEntity(a);
    EXPECT_FALSE(joint->isActive());
    m_world->addEntity(b);
    EXPECT_TRUE(joint->isActive());
    // Taking a body out switches the constraint off but leaves it in the world: when the body
    // returns, the constraint is active again without being added a second time.
    m_world->removeEntity(a);
    EXPECT_FALSE(joint->isActive());
    m_world->addEntity(a);
    EXPECT_TRUE(joint->isActive());
    EXPECT_TRUE(m_world->removeConstraint(joint));
    EXPECT_FALSE(joint->isActive());
    // Removing the constraint also clears its owner. The test's own reference keeps joint alive,
    // so it can still be asked here.
    EXPECT_EQ(nullptr, joint->getOwner());
    m_world->removeEntity(a);
    m_world->removeEntity(b);
    joint->removeReference();
    a->removeReference();
    b->removeReference();
}

TEST_F(HavokSystemTest, AddingAndRemovingASystemMovesAllItsContent)
{
    hkpRigidBody* bodies[3];
    hkpPhantom* phantom = nullptr;
    hkpPhysicsSystem* system = MakeSystem(bodies, &phantom);
    m_world->addPhysicsSystem(system);
    EXPECT_EQ(3, m_world->getEntities().getSize());
    EXPECT_EQ(1, m_world->getPhantoms().getSize());
    // The count is asserted because the next lines index into the system's constraints: 0 is the
    // hinge between bodies 1 and 2, 1 the anchor of body 0.
    ASSERT_EQ(2, m_world->getConstraints().getSize());
    EXPECT_TRUE(system->getConstraints()[0]->isActive());
    EXPECT_TRUE(system->getConstraints()[1]->isActive()) << "a constraint to the world needs only body A";
    m_world->addPhysicsSystem(system); // adding twice adds nothing more
    EXPECT_EQ(3, m_world->getEntities().getSize());
    EXPECT_EQ(2, m_world->getConstraints().getSize());
    Step(m_world, 10);

    m_world->removePhysicsSystem(system);
    EXPECT_EQ(0, m_world->getEntities().getSize());
    EXPECT_EQ(0, m_world->getPhantoms().getSize());
    EXPECT_EQ(0, m_world->getConstraints().getSize());
    EXPECT_FALSE(system->getConstraints()[0]->isActive());
    m_world->removePhysicsSystem(system); // removing twice does nothing
    EXPECT_EQ(0, hkTestControl::countErrors(hkError::MESSAGE_WARNING));

    // Removing a member keeps the order of the rest.
    system->removeRigidBody(0);
    ASSERT_EQ(2, system->getRigidBodies().getSize());
    EXPECT_STREQ("body1", system->getRigidBodies()[0]->getName());
    EXPECT_STREQ("body2", system->getRigidBodies()[1]->getName());
    system->removeReference();
}

TEST_F(HavokSystemTest, ACloneJoinsItsConstraintsAndActionsToTheCopiesAtTheSamePositions)
{
    hkpRigidBody* bodies[3];
    hkpPhantom* phantom = nullptr;
    hkpPhysicsSystem* system = MakeSystem(bodies, &phantom);
    // Bodies, phantoms, constraint instances and actions are copied, while shapes and constraint
    // data are shared with the original. References between members must lead to the copy's own
    // members, found by position.
    hkpPhysicsSystem* copy = system->clone();

    EXPECT_STREQ("Crate", copy->getName());
    EXPECT_EQ(77u, copy->getUserData());
    ASSERT_EQ(3, copy->getRigidBodies().getSize());
    for (int i = 0; i < 3; ++i)
    {
        const hkpRigidBody* original = bodies[i];
        const hkpRigidBody* clone = copy->getRigidBodies()[i];
        EXPECT_NE(original, clone);
        EXPECT_GT(clone->getUid(), original->getUid()) << "a clone is a new object in creation order";
        EXPECT_STREQ(original->getName(), clone->getName());
        EXPECT_EQ(original->getShape(), clone->getShape()) << "shapes are shared";
        EXPECT_EQ(original->getMass(), clone->getMass());
        EXPECT_EQ(original->getFriction(), clone->getFriction());
        EXPECT_EQ(original->getMotionType(), clone->getMotionType());
        EXPECT_EQ(original->getCollisionFilterInfo(), clone->getCollisionFilterInfo());
        EXPECT_EQ(100 + i, clone->getProperty(6001).getInt());
        // Cloning does not put the copy into a world, even though it is otherwise ready for use.
        EXPECT_EQ(nullptr, clone->getWorld());
    }
    ASSERT_EQ(1, copy->getPhantoms().getSize());
    const hkpPhantom* phantomCopy = copy->getPhantoms()[0];
    // The cast checks that the copy kept its concrete type and was not made as a plain hkpPhantom.
    EXPECT_NE(nullptr, dynamic_cast<const hkpCachingShapePhantom*>(phantomCopy));
    EXPECT_STREQ("sensor", phantomCopy->getName());
    EXPECT_EQ(0x1234u, phantomCopy->getCollisionFilterInfo());
    EXPECT_EQ(9.0f, phantomCopy->getTransform().m_translation(1));

    ASSERT_EQ(2, copy->getConstraints().getSize());
    const hkpConstraintInstance* hinge = copy->getConstraints()[0];
    // The original hinge joins bodies 1 and 2, so the copy's must join the copy's bodies 1 and 2.
    // Pointers left at the originals would tie the two systems together.
    EXPECT_EQ(copy->getRigidBodies()[1], hinge->getEntityA());
    EXPECT_EQ(copy->getRigidBodies()[2], hinge->getEntityB());
    EXPECT_EQ(system->getConstraints()[0]->getData(), hinge->getData()) << "instances only: the data is shared";
    EXPECT_EQ(copy->getRigidBodies()[0], copy->getConstraints()[1]->getEntityA());
    EXPECT_EQ(nullptr, copy->getConstraints()[1]->getEntityB()) << "the world stays the world";

    ASSERT_EQ(2, copy->getActions().getSize());
    hkArray<hkpEntity*> entities;
    hkArray<hkpPhantom*> phantoms;
    copy->getActions()[0]->getEntities(entities);
    copy->getActions()[0]->getPhantoms(phantoms);
    EXPECT_STREQ("hkpSpringAction", copy->getActions()[0]->getTypeName());
    ASSERT_EQ(1, entities.getSize());
    // The action was made with body 2, so it must now refer to the copy's body 2, and likewise to
    // the copy's phantom.
    EXPECT_EQ(copy->getRigidBodies()[2], entities[0]);
    ASSERT_EQ(1, phantoms.getSize());
    EXPECT_EQ(copy->getPhantoms()[0], phantoms[0]);
    EXPECT_EQ(nullptr, copy->getActions()[1]) << "a missing action stays missing";

    // Original and copy live side by side in one world.
    m_world->addPhysicsSystem(system);
    m_world->addPhysicsSystem(copy);
    // Two constraints from each system. Both systems start at the same positions, so their bodies
    // overlap during these steps.
    EXPECT_EQ(4, m_world->getConstraints().getSize());
    Step(m_world, 5);
    m_world->removePhysicsSystem(copy);
    m_world->removePhysicsSystem(system);
    copy->removeReference();
    system->removeReference();
}

TEST_F(HavokSystemTest, AHingedBodySwingsAboutItsHinge)
{
    // A box hung one metre to the side of a hinge on the world, turning about z.
    hkpRigidBody* box = AddBody(m_world, Box(Vec(1.0f, 0.0f, 0.0f)));
    hkpHingeConstraintData* data = new hkpHingeConstraintData();
    hkTransform world;
    world.setIdentity();
    // The pivot is the world's origin and the box's centre is at x = 1, so the arm is one metre
    // long and gravity turns the box about z.
    data->setInWorldSpace(box->getTransform(), world, Vec(0.0f, 0.0f, 0.0f), Vec(0.0f, 0.0f, 1.0f));
    hkpConstraintInstance* hinge = new hkpConstraintInstance(box, nullptr, data);
    data->removeReference();
    m_world->addConstraint(hinge);
    hinge->removeReference();

    hkReal lowest = 0.0f;
    for (int i = 0; i < 60; ++i)
    {
        // Single steps let the arm's length be checked all along the swing, where drift in the
        // middle would be missed by a look at the end.
        Step(m_world, 1);
        hkVector4 p = box->getPosition();
        EXPECT_NEAR(1.0f, Distance(p, Vec(0.0f, 0.0f, 0.0f)), 0.02f) << "step " << i;
        EXPECT_NEAR(0.0f, p(2), 1e-3f) << "no motion along the hinge's axis";
        // Keeps the lowest height reached, because the box can rise again on the far side before
        // the loop ends.
        lowest = std::min(lowest, p(1));
    }
    EXPECT_LT(lowest, -0.9f) << "the box swings down to below the hinge";
    // The box turns with its swing: its own x axis keeps pointing away from the hinge.
    hkVector4 p = box->getPosition();
    hkTransform t = box->getTransform();
    const hkVector4& xAxis = t.m_rotation.getColumn(0);
    // The dot product is about 1 if the box turned with its arm. Had it moved without turning, its
    // x axis would still be (1, 0, 0), and at the bottom, with p near (0, -1, 0), the product
    // would be 0.
    EXPECT_NEAR(1.0f, xAxis(0) * p(0) + xAxis(1) * p(1) + xAxis(2) * p(2), 0.03f);
}

TEST_F(HavokSystemTest, EachConstraintKindHoldsItsBodyAsItShould)
{
    struct Case
    {
        const char* m_name;
        // The lambdas return different concrete types, which std::function converts to the base
        // pointer. They hold the identity transform by reference, so they may run only while this
        // function does.
        std::function<hkpConstraintData*(const hkTransform& body)> m_make;
        std::function<void(hkpRigidBody* body)> m_check;
    };
    hkTransform world;
    world.setIdentity();
    const Case cases[] = {
        {"ball and socket: the pivot stays put",
         [&](const hkTransform& body)
         {
             hkpBallAndSocketConstraintData* d = new hkpBallAndSocketConstraintData();
             // The pivot is one metre above the body's centre. The body may swing in whichever
             // direction it likes, but its distance from the pivot has to stay 1.
             d->setInWorldSpace(body, world, Vec(0.0f, 1.0f, 0.0f));
             return d;
         },
         [](hkpRigidBody* body) { EXPECT_NEAR(1.0f, Distance(body->getPosition(), Vec(0.0f, 1.0f, 0.0f)), 0.02f); }},
        {"limited hinge: the turn stops at the limit",
         [&](const hkTransform& body)
         {
             hkpLimitedHingeConstraintData* d = new hkpLimitedHingeConstraintData();
             d->setInWorldSpace(body, world, Vec(-1.0f, 0.0f, 0.0f), Vec(0.0f, 0.0f, 1.0f));
             d->setMinAngularLimit(-0.5f);
             d->setMaxAngularLimit(0.5f);
             return d;
         },
         [](hkpRigidBody* body)
         {
             hkVector4 p = body->getPosition();
             // The pivot is at x = -1, so adding 1 to x measures the arm from there and the angle
             // starts at 0. Gravity turns it to the lower limit of -0.5, near (-0.12, -0.48), and
             // the bound leaves 0.06 of slack.
             EXPECT_LT(std::fabs(std::atan2(p(1), p(0) + 1.0f)), 0.56f);
         }},
        {"prismatic: slides only along its axis, down to its limit",
         [&](const hkTransform& body)
         {
             hkpPrismaticConstraintData* d = new hkpPrismaticConstraintData();
             d->setInWorldSpace(body, world, Vec(0.0f, 0.0f, 0.0f), Vec(0.0f, 1.0f, 0.0f));
             d->setMinLinearLimit(-0.5f);
             d->setMaxLinearLimit(0.5f);
             return d;
         },
         [](hkpRigidBody* body)
         {
             hkVector4 p = body->getPosition();
             EXPECT_NEAR(0.0f, p(0), 0.01f);
             EXPECT_NEAR(0.0f, p(2), 0.01f);
             // The axis is vertical, so gravity carries the body down until the lower limit stops
             // it half a metre below its start.
             EXPECT_NEAR(-0.5f, p(1), 0.05f);
         }},
        {"fixed: the body stays where it was",
         [&](const hkTransform& body)
         {
             hkpFixedConstraintData* d = new hkpFixedConstraintData();
             // The body's current transform serves as the joint's frame in the world, so the
             // constraint is satisfied from the outset and nothing should move.
             d->setInWorldSpace(body, world, body);
             return d;
         },
         [](hkpRigidBody* body) { EXPECT_NEAR(0.0f, Distance(body->getPosition(), Vec(0.0f, 0.0f, 0.0f)), 0.02f); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_name);
        hkpRigidBody* body = AddBody(m_world, Box(Vec(0.0f, 0.0f, 0.0f)));
        hkpConstraintData* data = c.m_make(body->getTransform());
        hkpConstraintInstance* constraint = new hkpConstraintInstance(body, nullptr, data);
        data->removeReference();
        m_world->addConstraint(constraint);
        // The push has a downward and a sideways part, so a constraint is also tested in z, where
        // gravity alone would not load it.
        body->applyLinearImpulse(Vec(0.0f, -0.5f, 0.3f));
        Step(m_world, 90);
        c.m_check(body);
        // The cases share one world and start at the origin. A constraint or body left behind
        // would disturb the next case, whose body would begin inside this one.
        m_world->removeConstraint(constraint);
        constraint->removeReference();
        m_world->removeEntity(body);
    }
}

TEST_F(HavokSystemTest, TheSameCallsGiveTheSameMotionBitForBit)
{
    hkVector4 results[2];
    for (int run = 0; run < 2; ++run)
    {
        hkpRigidBody* bodies[3];
        hkpPhysicsSystem* system = MakeSystem(bodies, nullptr);
        hkpPhysicsSystem* copy = system->clone();
        // The copy is stepped and not the original, so cloning is covered by the comparison too.
        // Both runs use the same world, so state left over from the first run would also show as a
        // difference.
        m_world->addPhysicsSystem(copy);
        Step(m_world, 30);
        // Body 2 hangs on the hinge and belongs to the action, so its path depends on more than
        // free fall. The position is stored by value before the system is released.
        results[run] = copy->getRigidBodies()[2]->getPosition();
        m_world->removePhysicsSystem(copy);
        copy->removeReference();
        system->removeReference();
    }
    // Compares the bytes of the whole vector with no tolerance, so a difference in the last bit
    // fails, as would 0.0 against -0.0, which compare equal as numbers.
    EXPECT_EQ(0, std::memcmp(&results[0], &results[1], sizeof(hkVector4)));
}
