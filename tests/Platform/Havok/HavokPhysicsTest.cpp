// Bodies, shapes and the group filter.
#include "tests/Platform/Havok/HavokPhysicsTestKit.h"

#include "Platform/Havok/Physics/hkpKeyFrameUtility.h"
#include "Platform/Havok/Physics/hkpTestControl.h"

#include <cmath>

namespace
{
using HavokBodyTest = HavokKitTest;

// The filter is used on its own here, with no world or body. The layer table and the system groups
// are checked apart: the group cases run on layer 4, whose pairs stay enabled throughout.
TEST(HavokGroupFilterTest, LayersAreSymmetricAndSystemGroupsNeverCollide)
{
    hkpGroupFilter* filter = new hkpGroupFilter();
    // One call must clear the pair in both orders, because a query may meet the two layers either
    // way round. The pair (19, 19) shares a layer with it and has to stay enabled.
    filter->disableCollisionsBetween(22, 19);
    EXPECT_FALSE(filter->isLayerPairEnabled(19, 22));
    EXPECT_FALSE(filter->isLayerPairEnabled(22, 19));
    EXPECT_TRUE(filter->isLayerPairEnabled(19, 19));
    // A layer can also be switched off against itself, which lies on the diagonal of the table.
    filter->disableCollisionsBetween(6, 6);
    EXPECT_FALSE(filter->isCollisionEnabled(hkpGroupFilter::calcFilterInfo(6), hkpGroupFilter::calcFilterInfo(6)));
    filter->enableCollisionsBetween(19, 22);
    EXPECT_TRUE(filter->isLayerPairEnabled(22, 19));

    struct Case
    {
        int m_groupA, m_groupB;
        bool m_collide;
    };
    // Two infos in the same system group do not collide, as in 3 and 3. Group 0 means no group at
    // all, so 0 and 0 still collide even though the numbers are equal.
    const Case cases[] = {{0, 0, true}, {3, 3, false}, {3, 4, true}, {0, 3, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.m_groupA << " " << c.m_groupB);
        EXPECT_EQ(c.m_collide, filter->isCollisionEnabled(hkpGroupFilter::calcFilterInfo(4, c.m_groupA),
                                                          hkpGroupFilter::calcFilterInfo(4, c.m_groupB)));
    }
    // 31 and 65535 fill a field of 5 and one of 16 bits, so a value spilling into its neighbour
    // would spoil one of the four readings. 17 and 9 differ so that swapped subsystem fields would
    // show.
    hkUint32 info = hkpGroupFilter::calcFilterInfo(31, 65535, 17, 9);
    EXPECT_EQ(31, hkpGroupFilter::getLayerFromFilterInfo(info));
    EXPECT_EQ(65535, hkpGroupFilter::getSystemGroupFromFilterInfo(info));
    EXPECT_EQ(17, hkpGroupFilter::getSubSystemIdFromFilterInfo(info));
    EXPECT_EQ(9, hkpGroupFilter::getSubSystemDontCollideWithFromFilterInfo(info));
    // New groups count up from 1, which keeps 0 free for its meaning of no group.
    EXPECT_EQ(1, filter->getNewSystemGroup());
    EXPECT_EQ(2, filter->getNewSystemGroup());
    filter->removeReference();
}

TEST_F(HavokBodyTest, ShapesKeepTheirSizes)
{
    // Three different extents, so that reading index 1 as 2.0 proves the axes are kept in order.
    // The default radius of 0.05 is held apart and not added to the extents.
    hkpBoxShape* box = new hkpBoxShape(Vec(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(HK_SHAPE_BOX, box->getType());
    EXPECT_EQ(2.0f, box->getHalfExtents()(1));
    EXPECT_EQ(0.05f, box->getRadius());
    hkpCapsuleShape* capsule = new hkpCapsuleShape(Vec(0.0f, 1.0f, 0.0f), Vec(0.0f, -1.0f, 0.0f), 0.5f);
    EXPECT_EQ(HK_SHAPE_CAPSULE, capsule->getType());
    EXPECT_EQ(-1.0f, capsule->getVertex(1)(1));
    hkpCylinderShape* cylinder = new hkpCylinderShape(Vec(1.0f, 0.0f, 0.0f), Vec(3.0f, 0.0f, 0.0f), 0.25f);
    EXPECT_EQ(HK_SHAPE_CYLINDER, cylinder->getType());
    EXPECT_EQ(0.25f, cylinder->getCylinderRadius());
    hkpSphereShape* sphere = new hkpSphereShape(0.5f);
    EXPECT_EQ(HK_SHAPE_SPHERE, sphere->getType());
    // The braced list needs one element type, hence the casts to the base class. The shapes were
    // given to no body, so the test releases the creation references itself.
    for (hkpShape* s : {static_cast<hkpShape*>(box), static_cast<hkpShape*>(capsule),
                        static_cast<hkpShape*>(cylinder), static_cast<hkpShape*>(sphere)})
        s->removeReference();
}

TEST_F(HavokBodyTest, MassPropertiesComeFromTheShellVolume)
{
    // The radius has to count towards the volume. With 0.45 alone the edge would be 0.9 and the
    // moment 6 * (0.81 + 0.81) / 12 = 0.81 instead of 1.
    hkpBoxShape* box = new hkpBoxShape(Vec(0.45f, 0.45f, 0.45f));
    hkpRigidBodyCinfo info;
    hkpInertiaTensorComputer::setShapeVolumeMassProperties(box, 6.0f, info);
    EXPECT_EQ(6.0f, info.m_mass);
    // A solid cube of edge 1 (0.45 + 0.05 each side): m * (1 + 1) / 12.
    EXPECT_NEAR(1.0f, info.m_inertiaTensor.m_col0(0), 1e-5f);
    // The cube's axes are its principal axes, so the products of inertia vanish.
    EXPECT_EQ(0.0f, info.m_inertiaTensor.m_col0(1));
    box->removeReference();
}

TEST_F(HavokBodyTest, PropertiesNamesAndCreationIds)
{
    hkpRigidBody* a = MakeBody(new hkpSphereShape(1.0f), Vec(0, 0, 0), hkpMotion::MOTION_DYNAMIC);
    hkpRigidBody* b = MakeBody(new hkpSphereShape(1.0f), Vec(0, 0, 0), hkpMotion::MOTION_DYNAMIC);
    // Uids grow in order of creation. The query tests rely on this when they expect results in
    // creation order.
    EXPECT_LT(a->getUid(), b->getUid());
    int owner = 0;
    a->addProperty(6001, hkpPropertyValue(static_cast<void*>(&owner)));
    a->addProperty(7, hkpPropertyValue(2.5f));
    EXPECT_TRUE(a->hasProperty(6001));
    EXPECT_EQ(&owner, a->getProperty(6001).getPtr());
    EXPECT_EQ(2.5f, a->getProperty(7).getReal());
    a->removeProperty(6001);
    EXPECT_FALSE(a->hasProperty(6001));
    // Reading a property that is gone yields a null pointer, so a caller may read without asking
    // hasProperty first.
    EXPECT_EQ(nullptr, a->getProperty(6001).getPtr());
    char name[] = "Root";
    a->setName(name);
    // The caller's buffer is overwritten after setName, so the body must hold its own copy of the
    // text.
    name[0] = 'X';
    EXPECT_STREQ("Root", a->getName());
    EXPECT_EQ(a, a->getCollidable()->getOwner());
    a->removeReference();
    b->removeReference();
}

TEST_F(HavokBodyTest, MasslessDynamicBodyIsBuiltKeyframedWithAWarning)
{
    // Mass 0 contradicts a dynamic motion type. The body settles this while it is constructed, and
    // the count of 1 also demands that it warns just once.
    hkpRigidBody* body = MakeBody(new hkpSphereShape(1.0f), Vec(0, 0, 0), hkpMotion::MOTION_DYNAMIC, 0.0f);
    EXPECT_EQ(hkpMotion::MOTION_KEYFRAMED, body->getMotionType());
    EXPECT_EQ(1, hkTestControl::countErrors(hkError::MESSAGE_WARNING, "built keyframed"));
    body->removeReference();
}

TEST_F(HavokBodyTest, FixedBodiesIgnoreImpulsesAndKeyframedOnesFollowTheirVelocity)
{
    hkpWorld* world = MakeWorld();
    // The two bodies stand 10 apart with half extents of 1, so no contact disturbs either of them.
    hkpRigidBody* fixed = AddBody(world, MakeBody(new hkpBoxShape(Vec(1, 1, 1)), Vec(0, 0, 0), hkpMotion::MOTION_FIXED));
    hkpRigidBody* keyframed =
        AddBody(world, MakeBody(new hkpBoxShape(Vec(1, 1, 1)), Vec(10, 0, 0), hkpMotion::MOTION_KEYFRAMED));
    fixed->applyLinearImpulse(Vec(100, 0, 0));
    fixed->applyAngularImpulse(Vec(0, 100, 0));
    fixed->setLinearVelocity(Vec(5, 0, 0));
    keyframed->applyLinearImpulse(Vec(100, 0, 0));
    keyframed->setLinearVelocity(Vec(0, 1.0f, 0));
    // 100 steps of 0.02 make 2 seconds, so a velocity of 1 along y carries the keyframed body to
    // 2. Its x must stay exactly 10, which shows that the impulse along x had no effect.
    Step(world, 100, 0.02f);
    EXPECT_EQ(0.0f, fixed->getPosition()(0));
    EXPECT_EQ(0.0f, fixed->getLinearVelocity()(0));
    EXPECT_NEAR(2.0f, keyframed->getPosition()(1), 1e-4f); // no gravity, no impulse
    EXPECT_EQ(10.0f, keyframed->getPosition()(0));
    EXPECT_TRUE(keyframed->isActive()); // keyframed bodies never sleep
    world->removeReference();
}

TEST_F(HavokBodyTest, HardKeyframeLandsOnTargetOverUnevenSteps)
{
    hkpWorld* world = MakeWorld();
    hkpRigidBody* body =
        AddBody(world, MakeBody(new hkpBoxShape(Vec(0.5f, 0.5f, 0.5f)), Vec(1, 2, 3), hkpMotion::MOTION_KEYFRAMED));
    hkQuaternion target;
    hkReal half = 0.5f * 2.5f; // 2.5 rad about (0, 0.6, 0.8): more than Bullet turns a body in one step
    // The axis has unit length (0.36 + 0.64 = 1), so the sine and cosine of the half angle give a
    // unit quaternion directly.
    target.m_vec.set(0.0f, 0.6f * std::sin(half), 0.8f * std::sin(half), std::cos(half));
    // The third argument is the inverse of the time allowed, here 0.1 s, and the three steps add
    // up to just that. A step of 0.04 covers two fifths of the turn, 1 rad. The move of (3, -3, 2)
    // needs a velocity of (30, -30, 20) whatever the step sizes are.
    hkpKeyFrameUtility::applyHardKeyFrame(Vec(4, -1, 5), target, 1.0f / 0.1f, body);
    world->stepDeltaTime(0.04f);
    world->stepDeltaTime(0.04f);
    world->stepDeltaTime(0.02f);
    hkVector4 p = body->getPosition();
    EXPECT_NEAR(4.0f, p(0), 1e-5f);
    EXPECT_NEAR(-1.0f, p(1), 1e-5f);
    EXPECT_NEAR(5.0f, p(2), 1e-5f);
    hkQuaternion q = body->getRotation();
    // q and -q describe the same rotation, so the absolute value of the dot product is compared
    // with 1 instead of the components.
    hkReal dot = 0.0f;
    for (int i = 0; i < 4; ++i)
        dot += q.m_vec(i) * target.m_vec(i);
    EXPECT_NEAR(1.0f, std::fabs(dot), 1e-5f);
    world->removeReference();
}

TEST_F(HavokBodyTest, VelocityLimitsAndGravityFactorsHold)
{
    hkpWorld* world = MakeWorld();
    hkpRigidBody* fast = AddBody(world, MakeBody(new hkpSphereShape(0.5f), Vec(0, 0, 0), hkpMotion::MOTION_DYNAMIC));
    fast->setGravityFactor(0.0f);
    // With MakeBody's default mass of 1 this asks for a speed of 500, well over the default limit
    // of 200 that is expected after the step.
    fast->applyLinearImpulse(Vec(500, 0, 0));
    fast->applyAngularImpulse(Vec(0, 0, 500));
    world->stepDeltaTime(0.01f);
    EXPECT_NEAR(200.0f, fast->getLinearVelocity()(0), 1e-3f);
    EXPECT_NEAR(200.0f, fast->getAngularVelocity()(2), 1e-3f);
    // A limit lowered on a moving body must take hold at the next step, with no new impulse.
    fast->setMaxLinearVelocity(50.0f);
    world->stepDeltaTime(0.01f);
    EXPECT_NEAR(50.0f, fast->getLinearVelocity()(0), 1e-3f);
    EXPECT_EQ(0.0f, fast->getLinearVelocity()(1)); // factor 0: no gravity

    // A factor of 2 gives -9.81 * 2 * 0.1 = -1.962 after one step; -0.5 gives +0.4905, so that
    // body rises.
    for (hkReal factor : {1.0f, 2.0f, -0.5f})
    {
        SCOPED_TRACE(factor);
        hkpRigidBody* body =
            AddBody(world, MakeBody(new hkpSphereShape(0.5f), Vec(100, 0, 0), hkpMotion::MOTION_DYNAMIC));
        body->setGravityFactor(factor);
        world->stepDeltaTime(0.1f);
        EXPECT_NEAR(-9.81f * factor * 0.1f, body->getLinearVelocity()(1), 1e-5f);
        // The next round places its sphere at the same spot, so this one has to leave first or the
        // two would overlap and push each other. AddBody left the world's reference as the last,
        // so body must not be used after this.
        world->removeEntity(body);
    }
    world->removeReference();
}

TEST_F(HavokBodyTest, ForcesActOverTheirTimeAsImpulses)
{
    hkpWorld* world = MakeWorld();
    hkpRigidBody* body = AddBody(world, MakeBody(new hkpSphereShape(0.5f), Vec(0, 0, 0), hkpMotion::MOTION_DYNAMIC, 2.0f));
    body->setGravityFactor(0.0f);
    // A force of 8 over 0.5 s is an impulse of 4, which on mass 2 gives a velocity of 2. It is
    // there at once, before any step.
    body->applyForce(0.5f, Vec(8, 0, 0));
    EXPECT_EQ(2.0f, body->getLinearVelocity()(0));
    // The impulse of 2 on mass 2 adds 1 along z. Its arm (0, 1, 0) crossed with (0, 0, 2) is (2,
    // 0, 0), hence the positive turn about x.
    body->applyPointImpulse(Vec(0, 0, 2), Vec(0, 1, 0)); // above the centre: turns about x
    EXPECT_EQ(1.0f, body->getLinearVelocity()(2));
    EXPECT_GT(body->getAngularVelocity()(0), 0.0f);
    world->removeReference();
}

TEST_F(HavokBodyTest, MotionTypeSwitchesAtRunTime)
{
    hkpWorld* world = MakeWorld();
    hkpRigidBody* body = AddBody(world, MakeBody(new hkpSphereShape(0.5f), Vec(0, 10, 0), hkpMotion::MOTION_DYNAMIC, 3.0f));
    Step(world, 10);
    hkReal y = body->getPosition()(1);
    EXPECT_LT(y, 10.0f);
    body->setMotionType(hkpMotion::MOTION_KEYFRAMED);
    // A keyframed body follows its velocity, so anything left over from the fall would keep it
    // moving and break the exact comparison of y.
    body->setLinearVelocity(Vec(0, 0, 0));
    Step(world, 10);
    EXPECT_EQ(y, body->getPosition()(1));
    EXPECT_EQ(HK_COLLIDABLE_QUALITY_KEYFRAMED, body->getQualityType());
    body->setMotionType(hkpMotion::MOTION_FIXED);
    EXPECT_FALSE(body->isActive());
    // The mass of 3 must survive the time spent keyframed and fixed. Falling again below y shows
    // that the body, inactive while fixed, also wakes up.
    body->setMotionType(hkpMotion::MOTION_DYNAMIC);
    EXPECT_EQ(3.0f, body->getMass());
    Step(world, 10);
    EXPECT_LT(body->getPosition()(1), y);
    world->removeReference();
}
} // namespace

#include "Platform/Havok/Physics/Internal/hkpBackend.h"

namespace
{
TEST_F(HavokBodyTest, TransformsAndQuaternionsAgree)
{
    hkpRigidBody* body = MakeBody(new hkpSphereShape(1.0f), Vec(0, 0, 0), hkpMotion::MOTION_DYNAMIC);
    hkQuaternion q;
    // 0.04 + 0.16 + 0.16 + 0.64 = 1.
    q.m_vec.set(0.2f, -0.4f, 0.4f, 0.8f); // unit length
    body->setPositionAndRotation(Vec(1, 2, 3), q);
    hkTransform t = body->getTransform();
    EXPECT_FLOAT_EQ(2.0f, t.m_translation(1));
    hkQuaternion back;
    hkQuaternionFromRotation(back, t.m_rotation);
    // Compared component by component, signs included, so the conversion must give back q itself,
    // with its positive w, and not the equivalent -q.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(q.m_vec(i), back.m_vec(i), 1e-5f);
    body->removeReference();
}

TEST_F(HavokBodyTest, MovedBodyBoundsFollowAtOnce)
{
    hkpWorld* world = MakeWorld();
    for (hkpMotion::MotionType motion : {hkpMotion::MOTION_FIXED, hkpMotion::MOTION_DYNAMIC})
    {
        SCOPED_TRACE(motion);
        // A radius of 0 makes the half extent exactly 1, so at x = 30 the true lower bound is 29.
        hkpRigidBody* body = AddBody(world, MakeBody(new hkpBoxShape(Vec(1, 1, 1), 0.0f), Vec(0, 0, 0), motion));
        body->setPosition(Vec(30, 0, 0));
        // The bounds are read straight from Bullet's broadphase proxy, with no step since
        // setPosition. They may be up to 0.5 wider than the box but must not cut into it.
        const btBroadphaseProxy* proxy = hkpWorldObjectBackend::get(body)->getBroadphaseHandle();
        EXPECT_LE(proxy->m_aabbMin.x(), 29.0f);
        EXPECT_GE(proxy->m_aabbMin.x(), 28.5f);
        world->removeEntity(body);
    }
    world->removeReference();
}
} // namespace
