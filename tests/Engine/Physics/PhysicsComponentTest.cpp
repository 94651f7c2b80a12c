#include "tests/Engine/Core/ObjectDataFixture.h"
#include "tests/Engine/Physics/PhysicsTestSupport.h"

#include "Platform/Havok/Physics/hkpCharacterProxy.h"
#include "Platform/Havok/Physics/hkpShapePhantom.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Physics/PhysicsComponent.h"
#include "Tools/Engine/Physics/ShapeBodies.h"

namespace
{
class PhysicsComponentTest : public PhysicsTest
{
protected:
    void SetUp() override
    {
        PhysicsTest::SetUp();
        InitWorld();
        m_Entity.Init("Owner", false);
        m_Entity.SetState(ObjectState::Activate());
    }

    void TearDown() override
    {
        m_Component.Unbind();
        PhysicsTest::TearDown();
    }

    void InitComponent(PhysicsComponent::Type type, bool disableCallbackOptimization = false,
                       ResourceHandle* pAsset = nullptr)
    {
        m_Component.Init("Physics", &m_Entity, pAsset, MakeVolume(ShapeType_Capsule, 1.0f, 2.0f, 1.0f),
                         CollisionLayer_EnvironmentMovable, type, "None", Math::IdentityMatrix, 0.0f, 1.0f, 0.5f, 0.0f,
                         0.0f, 0.0f, 0.2f, disableCallbackOptimization);
    }

    Entity m_Entity;
    PhysicsComponent m_Component;
};

TEST_F(PhysicsComponentTest, ShapeRigidBodyCallbackDelayFollowsTheFlag)
{
    for (bool disable : {true, false})
    {
        SCOPED_TRACE(disable);
        InitComponent(PhysicsComponent::TypeShapeRigidBody, disable);
        m_Component.Bind();
        ShapeRigidBody* pBody = m_Component.GetShapeRigidBody();
        ASSERT_NE(nullptr, pBody);
        EXPECT_EQ(pBody, m_Component.GetRigidBody());
        EXPECT_EQ(nullptr, m_Component.GetCharacterProxy());
        EXPECT_EQ(nullptr, m_Component.GetRigidBodyHierarchy());
        EXPECT_EQ(disable ? 0 : 65535, pBody->GetRootRigidBody()->getProcessContactCallbackDelay());
        m_Component.Unbind();
        EXPECT_EQ(nullptr, m_Component.GetPhysicsBase());
    }
}

TEST_F(PhysicsComponentTest, WorldMembershipFollowsEnableAndVisibilityWithoutRebuilding)
{
    InitComponent(PhysicsComponent::TypeCharacterProxy);
    m_Component.Enable(false);
    m_Component.Bind();
    CharacterProxy* pProxy = m_Component.GetCharacterProxy();
    ASSERT_NE(nullptr, pProxy);
    EXPECT_EQ(nullptr, m_Component.GetRigidBody());
    hkpShapePhantom* pPhantom = pProxy->GetCharacterProxy()->getShapePhantom();
    EXPECT_EQ(nullptr, pPhantom->getWorld());

    m_Component.Enable(true);
    EXPECT_EQ(GetWorld(), pPhantom->getWorld());

    // A hidden entity leaves the world although everything stays enabled.
    ObjectState hidden = ObjectState::Activate();
    hidden.SetVisible(false);
    m_Entity.SetState(hidden);
    m_Component.StateChanged();
    EXPECT_EQ(nullptr, pPhantom->getWorld());

    m_Entity.SetState(ObjectState::Activate());
    m_Component.StateChanged();
    EXPECT_EQ(GetWorld(), pPhantom->getWorld());
    m_Component.Enable(false);
    EXPECT_EQ(nullptr, pPhantom->getWorld());
    EXPECT_EQ(pProxy, m_Component.GetCharacterProxy());
}

TEST_F(PhysicsComponentTest, CodeMadeComponentWithAnAssetIgnoresTheType)
{
    // Init only keeps the handle and the component is never bound, so any non-null pointer will do.
    alignas(ResourceHandle) static char s_Handle[sizeof(ResourceHandle)];
    InitComponent(PhysicsComponent::TypeShapePhantom, false, reinterpret_cast<ResourceHandle*>(s_Handle));
    EXPECT_FALSE(m_Component.UsesVolume());
    EXPECT_EQ(PhysicsComponent::TypeInvalid, m_Component.GetType());
    EXPECT_EQ(-1.0f, m_Component.GetAllowedPenetrationDepth());
    EXPECT_EQ(0.2f, m_Component.GetCrushIncursionThreshold());
}

TEST_F(PhysicsComponentTest, LevelDataFillsEveryFieldAndOldExportsAssert)
{
    FixtureStream fixture("PhysicsComponents.bxml");
    ASSERT_FALSE(fixture.IsEmpty());
    ObjectSerializer serializer;
    ASSERT_TRUE(serializer.Load(fixture.Get()));
    PhysicsComponent loaded;
    {
        SerializerScope scope("QN.Data.Level.PhysicsComponentData", &serializer);
        loaded.Init(&serializer, &m_Entity);
    }
    EXPECT_STREQ("Body", loaded.GetName());
    EXPECT_TRUE(loaded.IsEnabled());
    EXPECT_EQ(CollisionLayer_Trigger, loaded.GetCollisionLayer());
    EXPECT_EQ(TraversableType_None, loaded.GetTraversableType());
    EXPECT_EQ(3.0f, loaded.GetSurfaceDamage());
    EXPECT_TRUE(loaded.UsesWelding());
    EXPECT_TRUE(loaded.UsesVolume());
    EXPECT_TRUE(loaded.RendersVolume());
    EXPECT_EQ(ShapeType_Capsule, loaded.GetVolume().GetShape());
    EXPECT_EQ(2.0f, loaded.GetVolume().GetHeight());
    EXPECT_EQ(0, loaded.GetCallbackDelay());
    EXPECT_EQ(-1.0f, loaded.GetAllowedPenetrationDepth());
    EXPECT_EQ(0.25f, loaded.GetCrushIncursionThreshold());
    EXPECT_EQ(PhysicsComponent::TypeShapeRigidBody, loaded.GetType());
    Matrix local;
    loaded.GetLocalMatrix(&local);
    EXPECT_TRUE(Matrix(Vector(0.0f, 2.0f, 0.0f)) == local);

    FixtureStream oldFixture("PhysicsComponentOld.bxml");
    ObjectSerializer oldSerializer;
    ASSERT_TRUE(oldSerializer.Load(oldFixture.Get()));
    PhysicsComponent old;
    {
        SerializerScope scope("QN.Data.Level.PhysicsComponentData", &oldSerializer);
        old.Init(&oldSerializer, &m_Entity);
    }
    ExpectAssert("An entity has no collision layer, the level must be reexported");
    ExpectAssert("No matching enum found for ");
    ExpectAssert("An entity has no traversable type layer, the level must be reexported");
    ExpectAssert("No traversable type enum for ");
    EXPECT_EQ(PhysicsComponent::TypeInvalid, old.GetType());
}
} // namespace
