// Bodies built from physics assets: the copy of the first system with its owner, root and anchors,
// the layer and quality rules, placement through the local offset, keyframed motion, the world's
// membership, live reloads, and the base operations a body kind does not have.
#include "Platform/Havok/Common/hkStepInfo.h"
#include "Platform/Havok/Physics/hkpPhysicsSystem.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Physics/RigidBody.h"
#include "tests/Engine/Physics/PhysicsAssetTestSupport.h"

#include <deque>
#include <functional>
#include <memory>

namespace
{
// Bodies only carry the owner's address.
Component* const kOwner = reinterpret_cast<Component*>(static_cast<uintptr_t>(0x1230));

// The filter info packs the layer together with other collision data, so the layer has to be
// extracted before it can be compared.
int LayerOf(const hkpWorldObject* pObject)
{
    return hkpGroupFilter::getLayerFromFilterInfo(pObject->getCollisionFilterInfo());
}

// Builds a rotation about Y or X and then sets the translation, so the translation stands as given
// and is not turned by the rotation.
Matrix Place(float angle, const Vector& translation, bool aboutY)
{
    Matrix m;
    if (aboutY)
        Math::RotationY(&m, angle);
    else
        Math::RotationX(&m, angle);
    m.SetTranslation(translation);
    return m;
}

// Compares three rows of four elements, rotation and translation together. The tolerance is
// absolute for each element, and 0.0f demands exact equality.
void ExpectNear(const Matrix& expected, const Matrix& actual, float tolerance)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(expected.matrix[r][c], actual.matrix[r][c], tolerance) << r << "," << c;
}

class RigidBodyTest : public PhysicsAssetTest
{
protected:
    // Makes the world after the base fixture is up, so the tests here can build bodies straight
    // away.
    void SetUp() override
    {
        PhysicsAssetTest::SetUp();
        InitWorld();
    }

    void TearDown() override
    {
        // Bodies go first, while the world and the assets they refer to still exist; then the
        // handles, then the base fixture. A body with neither root nor system is skipped, which
        // covers those a test has already shut down.
        for (RigidBody& body : m_Bodies)
            if (body.GetRootWorldObject() || body.GetPhysicsSystem())
                body.Uninit();
        m_Handles.clear();
        PhysicsAssetTest::TearDown();
    }

    // Builds a body from a registered asset with zero surface damage and the shared owner address.
    // The body is not put into the world; a test that needs that calls AddPhysicsSystemToWorld.
    RigidBody& Build(const char* pId, CollisionLayer layer, const Matrix& local = Math::IdentityMatrix)
    {
        // The owner holds the asset's handle for as long as the body lives.
        m_Handles.emplace_back(new ResourceHandleScope(ResourceID(pId)));
        m_Bodies.emplace_back();
        m_Bodies.back().Init(m_Handles.back()->GetHandle(), layer, 0.0f, kOwner, local);
        return m_Bodies.back();
    }

    static hkpRigidBody* Root(const RigidBody& body) { return body.GetRootRigidBody(); }

    // A deque because Build hands out references and tests hold one while building another body:
    // appending to a deque leaves existing elements where they are, whereas a vector could move
    // them.
    std::deque<RigidBody> m_Bodies;
    std::vector<std::unique_ptr<ResourceHandleScope>> m_Handles;
};
} // namespace

TEST_F(RigidBodyTest, BuildsOnACopyOfTheFirstSystemWithItsOwnerRootAndAnchor)
{
    PhysicsAsset* pAsset = LoadRegistered("Door.phys", "Door.kitpack");
    RigidBody& body = Build("Door.phys", CollisionLayer_EnvironmentMovable);
    hkpPhysicsSystem* pSystem = body.GetPhysicsSystem();
    ASSERT_NE(nullptr, pSystem);
    EXPECT_STREQ("Door", pSystem->getName());
    const hkArray<hkpRigidBody*>& bodies = pSystem->getRigidBodies();
    // The hand's world constraint now holds on a new fixed body at the hand's placement.
    ASSERT_EQ(3, bodies.getSize());
    EXPECT_EQ(bodies[0], body.GetRootWorldObject());
    // The anchor made during the build is included here, so it too leads back to the owner.
    for (hkpRigidBody* pBody : bodies)
        EXPECT_EQ(kOwner, pBody->getProperty(PhysicsSystem::kComponentProperty).getPtr());
    // The anchor is appended after the asset's two bodies, so their indices stay the same as in
    // the asset.
    hkpRigidBody* pAnchor = bodies[2];
    EXPECT_EQ(hkpMotion::MOTION_FIXED, pAnchor->getMotionType());
    // Without a shape the anchor cannot collide with anything; it exists to give the constraint a
    // second end.
    EXPECT_EQ(nullptr, pAnchor->getShape());
    const hkTransform hand = bodies[1]->getTransform();
    const hkTransform anchor = pAnchor->getTransform();
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(hand.m_translation(i), anchor.m_translation(i));
    const hkArray<hkpConstraintInstance*>& constraints = pSystem->getConstraints();
    ASSERT_EQ(2, constraints.getSize());
    EXPECT_EQ(bodies[0], constraints[0]->getEntityA());
    EXPECT_EQ(bodies[1], constraints[0]->getEntityB());
    // The re-anchored constraint takes the end of the list.
    EXPECT_EQ(bodies[1], constraints[1]->getEntityA());
    EXPECT_EQ(pAnchor, constraints[1]->getEntityB());
    EXPECT_EQ(hkpConstraintInstance::PRIORITY_PSI, constraints[1]->getPriority());
    for (const hkpConstraintInstance* pConstraint : constraints)
        EXPECT_NE(nullptr, pConstraint->getEntityB());

    // The asset's own system is untouched.
    const hkpPhysicsData* pData =
        static_cast<const hkpPhysicsData*>(pAsset->GetRootContainer()->findObjectByType("hkpPhysicsData"));
    // The source still has two bodies, and its second constraint still has no second entity. Had
    // the build changed the source, the next body made from it would start from an altered system.
    EXPECT_EQ(2, pData->getPhysicsSystems()[0]->getRigidBodies().getSize());
    EXPECT_EQ(nullptr, pData->getPhysicsSystems()[0]->getConstraints()[1]->getEntityB());

    EXPECT_EQ(1, body.GetWorldObjectIndex("HANDLE"));
    EXPECT_EQ(-1, body.GetWorldObjectIndex("Hinge"));
    EXPECT_EQ(2, body.GetWorldObjectIndex(pAnchor));
    // Lookup is by identity: a root built from the same asset but belonging to another body is not
    // found.
    EXPECT_EQ(-1, body.GetWorldObjectIndex(Root(Build("Door.phys", CollisionLayer_EnvironmentMovable))));
    EXPECT_EQ(-1, body.GetWorldObjectIndex(static_cast<hkpWorldObject*>(nullptr)));
    ExpectAssert("No skeleton loaded");
    EXPECT_EQ(-1, body.GetMappedBoneIndex("Leaf"));
}

TEST_F(RigidBodyTest, LayerAndQualityRules)
{
    LoadRegistered("Scenery.phys", "Scenery.kitpack");
    LoadRegistered("Door.phys", "Door.kitpack");
    struct Case
    {
        // Each row gives the asset and the layer asked for, then the layer and quality its bodies
        // must end up with. The two layers differ where the asset's content overrides the request,
        // as in the first two rows.
        const char* m_pAsset;
        CollisionLayer m_Layer;
        CollisionLayer m_BodyLayer;
        hkpCollidableQualityType m_Quality;
    } cases[] = {
        // The massless ground makes itself and the dynamic rock after it fixed scenery.
        {"Scenery.phys", CollisionLayer_EnvironmentMovable, CollisionLayer_EnvironmentFixed,
         HK_COLLIDABLE_QUALITY_FIXED},
        {"Scenery.phys", CollisionLayer_EnvironmentDebris, CollisionLayer_EnvironmentFixed,
         HK_COLLIDABLE_QUALITY_FIXED},
        // Foliage and camera-only layers keep theirs, and the asset's quality.
        {"Scenery.phys", CollisionLayer_EnvironmentFoliage, CollisionLayer_EnvironmentFoliage,
         HK_COLLIDABLE_QUALITY_CRITICAL},
        {"Scenery.phys", CollisionLayer_CameraOnly, CollisionLayer_CameraOnly, HK_COLLIDABLE_QUALITY_CRITICAL},
        {"Door.phys", CollisionLayer_EnvironmentMovable, CollisionLayer_EnvironmentMovable,
         HK_COLLIDABLE_QUALITY_MOVING},
        {"Door.phys", CollisionLayer_EnvironmentDebris, CollisionLayer_EnvironmentDebris,
         HK_COLLIDABLE_QUALITY_MOVING},
        {"Door.phys", CollisionLayer_EnvironmentFixed, CollisionLayer_EnvironmentFixed, HK_COLLIDABLE_QUALITY_FIXED},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.m_pAsset << " on layer " << c.m_Layer);
        RigidBody& body = Build(c.m_pAsset, c.m_Layer);
        EXPECT_EQ(c.m_BodyLayer, body.GetCollisionLayer());
        // The door's anchor body is made here, not by the asset: only the asset's bodies are checked.
        for (int i = 0; i < 2; ++i)
        {
            const hkpRigidBody* pBody = body.GetPhysicsSystem()->getRigidBodies()[i];
            EXPECT_EQ(c.m_BodyLayer, LayerOf(pBody)) << i;
            EXPECT_EQ(c.m_Quality, pBody->getQualityType()) << i;
        }
        // Shut down here so that each case starts without the bodies of the one before; TearDown
        // then passes over it.
        body.Uninit();
    }
}

TEST_F(RigidBodyTest, SnappingToAMatrixReadsItBackUnderARotatedTranslatedOffset)
{
    LoadRegistered("Door.phys", "Door.kitpack");
    // The offset turns about Y and the target below about X. Such rotations do not commute, so a
    // build that multiplied them in the wrong order would fail the comparison of the root.
    const Matrix local = Place(0.7f, Vector(1.0f, 2.0f, 3.0f), true);
    RigidBody& body = Build("Door.phys", CollisionLayer_EnvironmentMovable, local);
    // Taken before the snap, to show later that the hand did not move.
    const Matrix handBefore = [&] {
        Matrix m;
        m = body.GetPhysicsSystem()->getRigidBodies()[1]->getTransform();
        return m;
    }();
    const Matrix target = Place(0.3f, Vector(5.0f, 6.0f, 7.0f), false);
    body.SnapRootToMatrix(target);
    // Reading back has to undo the local offset that the snap applied, so a small rounding error
    // is allowed.
    ExpectNear(target, body.GetPhysicsMatrix(), 1e-5f);
    // The root sits at its offset inside the entity: the offset first, then the entity's matrix.
    Matrix root, expectedRoot;
    root = Root(body)->getTransform();
    Math::Multiply(&expectedRoot, local, target);
    ExpectNear(expectedRoot, root, 1e-5f);
    Matrix hand;
    hand = body.GetPhysicsSystem()->getRigidBodies()[1]->getTransform();
    // Snapping places the root alone. The other bodies keep their placement bit for bit, hence the
    // zero tolerance.
    ExpectNear(handBefore, hand, 0.0f);
}

TEST_F(RigidBodyTest, KeyframedMotionSwitchesOnceAndDrivesOrTeleportsTheRoot)
{
    LoadRegistered("Door.phys", "Door.kitpack");
    RigidBody& body = Build("Door.phys", CollisionLayer_EnvironmentMovable);
    EXPECT_FALSE(body.GetKeyframedMotion());
    body.SetKeyframedMotion(true);
    EXPECT_EQ(hkpMotion::MOTION_KEYFRAMED, Root(body)->getMotionType());
    // Behind the body's back: switching on again must not touch the root.
    Root(body)->setMotionType(hkpMotion::MOTION_DYNAMIC);
    body.SetKeyframedMotion(true);
    EXPECT_EQ(hkpMotion::MOTION_DYNAMIC, Root(body)->getMotionType());
    // Switching off first changes the remembered state, so switching on again reaches the root and
    // replaces the dynamic type set behind its back.
    body.SetKeyframedMotion(false);
    body.SetKeyframedMotion(true);
    EXPECT_EQ(hkpMotion::MOTION_KEYFRAMED, Root(body)->getMotionType());
    body.AddPhysicsSystemToWorld();

    // No time: a teleport.
    const Matrix first = Place(0.0f, Vector(0.0f, 3.0f, 0.0f), true);
    body.ApplyKeyFramedMotion(first, 0.0f);
    ExpectNear(first, body.GetPhysicsMatrix(), 1e-6f);

    // A frame's time: driven there by velocity over the frame's steps.
    const Matrix second = Place(0.4f, Vector(1.0f, 3.5f, -2.0f), true);
    body.ApplyKeyFramedMotion(second, 0.1f);
    // With time given, the call sets velocities and moves nothing yet; the body still stands at
    // the first placement until the world steps.
    ExpectNear(first, body.GetPhysicsMatrix(), 1e-6f);
    Vector velocity;
    body.GetLinearVelocity(&velocity);
    // From x = 0 to x = 1 in 0.1 s needs a velocity of 10.
    EXPECT_NEAR(10.0f, velocity.vector.x, 1e-4f);
    // With this setting the frame splits into two steps of 0.033366702 s and a remainder. They add
    // up to the 0.1 s the velocity was computed for, so the root arrives at the target when the
    // frame ends.
    SetRegistryBool("Renderer", "TVisPAL", false);
    PhysicsSystem::Instance()->StepWorld(0.1f);
    ExpectNear(second, body.GetPhysicsMatrix(), 1e-3f);
}

TEST_F(RigidBodyTest, AddingOrRemovingTwiceDoesNothingMore)
{
    LoadRegistered("Door.phys", "Door.kitpack");
    RigidBody& body = Build("Door.phys", CollisionLayer_EnvironmentMovable);
    EXPECT_EQ(0, GetWorld()->getEntities().getSize());
    // Removing a system that was never added must be harmless too.
    body.RemovePhysicsSystemFromWorld();
    body.AddPhysicsSystemToWorld();
    body.AddPhysicsSystemToWorld();
    // Two bodies from the asset and the anchor made for its world constraint; a second add that
    // went through would show up in these counts.
    EXPECT_EQ(3, GetWorld()->getEntities().getSize());
    EXPECT_EQ(2, GetWorld()->getConstraints().getSize());
    body.RemovePhysicsSystemFromWorld();
    body.RemovePhysicsSystemFromWorld();
    EXPECT_EQ(0, GetWorld()->getEntities().getSize());
    EXPECT_EQ(0, GetWorld()->getConstraints().getSize());
    // Out of the world again at Uninit: nothing is left behind.
    body.AddPhysicsSystemToWorld();
    // No removal comes before this: Uninit has to take the bodies out of the world by itself.
    body.Uninit();
    EXPECT_EQ(0, GetWorld()->getEntities().getSize());
}

TEST_F(RigidBodyTest, RootOperationsActOnTheRootBody)
{
    LoadRegistered("Door.phys", "Door.kitpack");
    RigidBody& body = Build("Door.phys", CollisionLayer_EnvironmentMovable);
    RigidBody& other = Build("Door.phys", CollisionLayer_EnvironmentMovable);
    // The mass is set first because the impulse below depends on it: 16 / 8 gives a velocity of 2,
    // well under the limit of 12 set in between.
    body.SetMass(8.0f);
    EXPECT_FLOAT_EQ(8.0f, body.GetMass());
    body.SetGravityFactor(0.5f);
    EXPECT_FLOAT_EQ(0.5f, Root(body)->getGravityFactor());
    body.SetMaxLinearVelocity(12.0f);
    EXPECT_FLOAT_EQ(12.0f, body.GetMaxLinearVelocity());
    body.SetMaxAngularVelocity(3.0f);
    EXPECT_FLOAT_EQ(3.0f, body.GetMaxAngularVelocity());
    body.ApplyLinearImpulse(Vector(16.0f, 0.0f, 0.0f));
    Vector velocity;
    body.GetLinearVelocity(&velocity);
    EXPECT_FLOAT_EQ(2.0f, velocity.vector.x);
    body.SetAngularVelocity(Vector(0.0f, 1.0f, 0.0f));
    // Copies linear and angular velocity in one call; both are read back from the other body
    // below.
    other.CopyVelocity(&body);
    other.GetLinearVelocity(&velocity);
    EXPECT_FLOAT_EQ(2.0f, velocity.vector.x);
    other.GetAngularVelocity(&velocity);
    EXPECT_FLOAT_EQ(1.0f, velocity.vector.y);
    // A null source raises an assert instead of being dereferenced.
    other.CopyVelocity(nullptr);
    ExpectAssert("No skeleton loaded");
    body.ChangeCollisionLayer(CollisionLayer_EnvironmentDebris);
    // The layer change reaches all bodies of the system, the anchor included, and not just the
    // root.
    for (const hkpRigidBody* pBody : body.GetPhysicsSystem()->getRigidBodies())
        EXPECT_EQ(CollisionLayer_EnvironmentDebris, LayerOf(pBody));
    // Operations a rigid body has but ignores.
    body.SetStaticFriction(1.0f);
    // None of these calls is followed by an expected assert, in contrast to the base class
    // versions tested at the end.
    body.Integrate(hkStepInfo(0.0f, 0.1f));
    body.IntegrateWithCollectors(hkStepInfo(0.0f, 0.1f), nullptr, nullptr);
    // Used without Init: both calls report the missing support through an assert and need no asset
    // or root.
    RigidBodyHierarchy hierarchy;
    hierarchy.Snap();
    ExpectAssert("ERROR: Ragdoll physics not supported in rigid body hierarchy!");
    hierarchy.UpdatePose(0.1f, nullptr, Math::IdentityMatrix, 0);
    ExpectAssert("ERROR: Ragdoll physics not supported in rigid body hierarchy!");
}

TEST_F(RigidBodyTest, MissingDataAssertsAndLeavesTheBodyRootless)
{
    // A single byte is not a readable pack, so loading raises the three asserts checked below. The
    // asset is registered all the same, which lets Build find it by its id and meet the missing
    // data itself.
    Load("Broken.phys", std::vector<char>{'x'});
    ResourceSystem::Instance()->AddResource(m_Assets.back());
    ExpectAssert("Unexpected end of stream.");
    ExpectAssert("kit pack");
    ExpectAssert("Could not load rig for Broken.phys");
    LoadRegistered("Empty.phys", "Empty.kitpack");
    struct Case
    {
        const char* m_pAsset;
        const char* m_pAssert;
    } cases[] = {
        {"Broken.phys", "Could not find physics data in Broken.phys"},
        {"Empty.phys", "No physics system in Empty.phys"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pAsset);
        RigidBody& body = Build(c.m_pAsset, CollisionLayer_EnvironmentMovable);
        ExpectAssert(c.m_pAssert);
        EXPECT_EQ(nullptr, body.GetRootWorldObject());
        // Behaves as a body with nothing to move.
        body.AddPhysicsSystemToWorld();
        body.SnapRootToMatrix(Math::IdentityMatrix);
        body.ApplyLinearImpulse(Vector(1.0f, 0.0f, 0.0f));
        // With no root to read, the matrix is exactly the identity, even after the snap and the
        // impulse.
        ExpectNear(Math::IdentityMatrix, body.GetPhysicsMatrix(), 0.0f);
        EXPECT_EQ(0, GetWorld()->getEntities().getSize());
        // TearDown skips bodies with neither root nor system, so shutting down a rootless body is
        // exercised here.
        body.Uninit();
    }
}

TEST_F(RigidBodyTest, ALiveReloadRebuildsTheBodyWhereItStood)
{
    PhysicsAsset* pPackaged = LoadRegistered("Door.phys", "Door.kitpack");
    RigidBody& body = Build("Door.phys", CollisionLayer_EnvironmentMovable);
    RigidBody& bystander = Build("Door.phys", CollisionLayer_EnvironmentMovable);
    // Just this body enters the world; the bystander stays out, so the reload is seen in both
    // states.
    body.AddPhysicsSystemToWorld();
    const Matrix place = Place(0.5f, Vector(4.0f, 1.0f, -3.0f), true);
    body.SnapRootToMatrix(place);

    // As the tools link does: the pushed asset reloads the shared pack, takes the id over, and the
    // resource system tells everyone.
    PhysicsAsset* pPushed = Load("Door.phys", ReadPack("Crate.kitpack"), Asset::PackageID_Pushed);
    // Both assets have the same id, so the packaged one is taken out before the pushed one is
    // registered in its place.
    ResourceSystem::Instance()->RemoveResource(pPackaged);
    ResourceSystem::Instance()->AddResource(pPushed);
    ResourceHandleScope handle(pPushed->GetResourceID());
    // The event carries the handle of the reloaded asset, which lets each body tell whether it is
    // concerned. The second event below names an asset that neither body was built from.
    ResourceSystem::Instance()->GetChannel()->SendEvent(ArgList("PostAssetReloaded", handle.GetHandle()));
    ResourceHandleScope other{ResourceID("Other.phys")};
    ResourceSystem::Instance()->GetChannel()->SendEvent(ArgList("PostAssetReloaded", other.GetHandle()));

    ASSERT_NE(nullptr, body.GetPhysicsSystem());
    EXPECT_STREQ("Crate", body.GetPhysicsSystem()->getName());
    EXPECT_EQ(1, body.GetPhysicsSystem()->getRigidBodies().getSize());
    EXPECT_EQ(GetWorld(), body.GetRootWorldObject()->getWorld());
    // The new root takes over the placement the old one had, rather than the one stored in the new
    // asset.
    ExpectNear(place, body.GetPhysicsMatrix(), 1e-5f);
    // The crate is a single body and needs no anchor. If the door's three entities had stayed
    // behind, the count would be 4.
    EXPECT_EQ(1, GetWorld()->getEntities().getSize()) << "the old door left the world";
    // Every body built from the asset rebuilds; one that was out of the world stays out.
    EXPECT_STREQ("Crate", bystander.GetPhysicsSystem()->getName());
    EXPECT_EQ(nullptr, bystander.GetRootWorldObject()->getWorld());
}

namespace
{
/// A body kind with none of the optional operations.
class BareBody : public PhysicsBase
{
public:
    // Declaring this override hides the base class's other forms of the name, so the using line
    // below brings them back.
    void GetPhysicsMatrix(Matrix* pMatrix) override { *pMatrix = Math::IdentityMatrix; }
    using PhysicsBase::GetPhysicsMatrix;
    void SnapRootToMatrix(const Matrix&) override {}
    void InitializePhysics() override {}
};
} // namespace

TEST_F(PhysicsTest, BaseOperationsAssertWithTheirNameOrGiveDefaults)
{
    BareBody body;
    // Runs on the plain fixture with no world and a null asset handle, so the base class must cope
    // without either.
    body.Init(nullptr, CollisionLayer_Trigger, 2.5f, kOwner, Math::IdentityMatrix);
    EXPECT_EQ(CollisionLayer_Trigger, body.GetCollisionLayer());
    EXPECT_FLOAT_EQ(2.5f, body.GetSurfaceDamage());
    const Vector v(1.0f, 2.0f, 3.0f);
    struct Case
    {
        const char* m_pName;
        // The calls differ in their arguments, so each is wrapped in a lambda without parameters
        // to fit one table. The name beside it is the text the assert has to contain.
        std::function<void()> m_Call;
    } cases[] = {
        {"SetMass", [&] { body.SetMass(1.0f); }},
        {"SetGravityFactor", [&] { body.SetGravityFactor(1.0f); }},
        {"ApplyLinearImpulse", [&] { body.ApplyLinearImpulse(v); }},
        {"ApplyAngularImpulse", [&] { body.ApplyAngularImpulse(v); }},
        {"ApplyPointImpulse", [&] { body.ApplyPointImpulse(v, v); }},
        {"ApplyForce", [&] { body.ApplyForce(v, 0.1f); }},
        {"ApplyTorque", [&] { body.ApplyTorque(v, 0.1f); }},
        {"CopyVelocity", [&] { body.CopyVelocity(&body); }},
        {"SetLinearVelocity", [&] { body.SetLinearVelocity(v); }},
        {"SetMaxLinearVelocity", [&] { body.SetMaxLinearVelocity(1.0f); }},
        {"SetAngularVelocity", [&] { body.SetAngularVelocity(v); }},
        {"SetMaxAngularVelocity", [&] { body.SetMaxAngularVelocity(1.0f); }},
        {"SetKeyframedMotion", [&] { body.SetKeyframedMotion(true); }},
        {"ApplyKeyFramedMotion", [&] { body.ApplyKeyFramedMotion(Math::IdentityMatrix, 0.1f); }},
        {"Integrate", [&] { body.Integrate(hkStepInfo()); }},
        {"IntegrateWithCollectors", [&] { body.IntegrateWithCollectors(hkStepInfo(), nullptr, nullptr); }},
        {"SetStaticFriction", [&] { body.SetStaticFriction(1.0f); }},
        {"SetCharacterProxyListener", [&] { body.SetCharacterProxyListener(nullptr); }},
        {"UnsetCharacterProxyListener", [&] { body.UnsetCharacterProxyListener(nullptr); }},
        {"SetAllowedPenetrationDepth", [&] { body.SetAllowedPenetrationDepth(0.1f); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pName);
        c.m_Call();
        ExpectAssert((std::string("This function [") + c.m_pName + "] should be implemented in the derived class").c_str());
        // The expected message has been consumed, so this shows that a call raises one assert and
        // no more.
        ExpectNoAssert();
    }
    // Filled with nines so that a zero result proves the getter wrote the vector instead of
    // leaving it alone.
    Vector out(9.0f, 9.0f, 9.0f);
    body.GetLinearVelocity(&out);
    EXPECT_EQ(0.0f, Math::MagnitudeSquared(out));
    body.GetAngularVelocity(&out);
    EXPECT_EQ(0.0f, Math::MagnitudeSquared(out));
    // Queries differ from the operations above: they give a neutral answer, zero, false or -1, and
    // no assert is expected from them.
    EXPECT_EQ(0.0f, body.GetMass());
    EXPECT_EQ(0.0f, body.GetMaxLinearVelocity());
    EXPECT_EQ(0.0f, body.GetMaxAngularVelocity());
    EXPECT_FALSE(body.GetKeyframedMotion());
    EXPECT_EQ(-1, body.GetWorldObjectIndex("x"));
    EXPECT_EQ(-1, body.GetWorldObjectIndex(static_cast<hkpWorldObject*>(nullptr)));
    EXPECT_EQ(-1, body.GetMappedBoneIndex("x"));
    // The base class does handle this one: the new layer is stored and can be read back.
    body.ChangeCollisionLayer(CollisionLayer_Cursor);
    EXPECT_EQ(CollisionLayer_Cursor, body.GetCollisionLayer());
    // This body is a local that no fixture keeps track of, so the test itself pairs Init with
    // Uninit.
    body.Uninit();
}
