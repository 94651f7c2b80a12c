#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Effects/EffectComponent.h"
#include "tests/Engine/Core/EntityTestTypes.h"
#include "tests/Engine/Core/ObjectDataFixture.h"

#include <cstring>
#include <vector>

void WorldEntity::Init(ObjectSerializer* pSerializer)
{
    {
        SerializerScope scope(Entity::GetNamespace(), pSerializer);
        Entity::Init(pSerializer);
    }
    pSerializer->ReadMatrix("WorldMatrix", &m_World);
}

namespace
{
/// Fixtures/Entities.bxml, made by the data tool at build time, open in a serializer.
class EntityLoadTest : public EntityTest
{
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_FALSE(m_Fixture.IsEmpty());
        ASSERT_TRUE(m_Serializer.Load(m_Fixture.Get()));
    }
    void TearDown() override
    {
        for (Entity* pEntity : m_Loaded)
        {
            pEntity->Uninit();
            delete pEntity;
        }
        EntityTest::TearDown();
    }
    int Load(int arraySize)
    {
        m_Loaded.assign(arraySize + 1, nullptr);
        const int count = Entity::LoadEntities(&m_Serializer, m_Loaded.data(), arraySize);
        m_Loaded.resize(count);
        return count;
    }

    FixtureStream m_Fixture{"Entities.bxml"};
    ObjectSerializer m_Serializer;
    std::vector<Entity*> m_Loaded;
};

TEST_F(EntityLoadTest, EntitiesLoadWithTheirFlagComponentsAndOwnFields)
{
    ASSERT_EQ(Load(4), 3);
    // The entity type without a serializer is reported and skipped, and so is the component type.
    ExpectAssert("Unable to find serializer for QN.Data.Level.NoSuchEntityData");
    ExpectAssert("Unable to find serializer for QN.Data.Level.UnknownComponentData");
    EXPECT_EQ(m_Serializer.GetScopeDepth(), 1);

    WorldEntity* pDoor = dynamic_cast<WorldEntity*>(m_Loaded[0]);
    ASSERT_NE(pDoor, nullptr);
    EXPECT_STREQ(pDoor->GetName(), "Door");
    EXPECT_STREQ(pDoor->GetResourceID().ToString(), "00000000-0000-0000-0000-0000000000d1");
    EXPECT_EQ(pDoor->GetTickOrder(), 1500.0f);
    EXPECT_EQ(pDoor->GetState().GetBits(), ObjectState::Activate().GetBits());
    EXPECT_EQ(pDoor->GetOriginalState().GetBits(), ObjectState::Activate().GetBits());
    EXPECT_EQ(pDoor->m_World.matrix[1][3], 20.0f);

    ASSERT_EQ(pDoor->GetComponentCount(), 3);
    Component* pBody = pDoor->GetComponent("Body");
    ASSERT_NE(pBody, nullptr);
    EXPECT_EQ(&pBody->GetComponentType(), &TestModelComponent::StaticType());
    EXPECT_EQ(pBody->GetParentResource(), pDoor);
    EXPECT_EQ(pBody->GetState().GetBits(), ObjectState::Activate().GetBits());
    Matrix local;
    pBody->GetLocalMatrix(&local);
    EXPECT_EQ(local.matrix[1][3], 2.0f);
    EXPECT_EQ(pDoor->GetComponent("Ghost"), nullptr);

    // Found by its type name whatever the case; without "Enable" it stays off (it may tick: an
    // emitter counts down).
    Component* pSmoke = pDoor->GetComponent("Smoke");
    ASSERT_NE(pSmoke, nullptr);
    EXPECT_EQ(&pSmoke->GetComponentType(), &EffectComponent::StaticType());
    EXPECT_EQ(pSmoke->GetState().GetBits(), static_cast<u32>(ObjectState::State_CanTick));
    Matrix identityCheck;
    pSmoke->GetLocalMatrix(&identityCheck);
    EXPECT_EQ(std::memcmp(&identityCheck, &Math::IdentityMatrix, sizeof(Matrix)), 0);

    Component* pProbe = pDoor->GetComponent("Probe");
    ASSERT_NE(pProbe, nullptr);
    EXPECT_EQ(pProbe->GetState().GetBits(), 0u);

    // A zero flag loads the entity switched off, with its components.
    Entity* pSwitch = m_Loaded[1];
    EXPECT_STREQ(pSwitch->GetName(), "Switch");
    EXPECT_EQ(pSwitch->GetState().GetBits(), 0u);
    ASSERT_EQ(pSwitch->GetComponentCount(), 1);
    EXPECT_EQ(pSwitch->GetComponent("Lever")->GetState().GetBits(), ObjectState::Activate().GetBits());

    // No "Data" at all reads as switched off too; no "Components" leaves an empty list.
    Entity* pBare = m_Loaded[2];
    EXPECT_STREQ(pBare->GetName(), "Bare");
    EXPECT_EQ(pBare->GetState().GetBits(), 0u);
    EXPECT_EQ(pBare->GetComponentCount(), 0);
}

TEST_F(EntityLoadTest, EnablingALoadedEntityNotifiesItsComponents)
{
    ASSERT_EQ(Load(4), 3);
    ExpectAssert("NoSuchEntityData");
    ExpectAssert("UnknownComponentData");
    Entity* pSwitch = m_Loaded[1];
    RecordingComponent* pLever = static_cast<RecordingComponent*>(pSwitch->GetComponent("Lever"));
    pSwitch->Enable(true);
    EXPECT_EQ(pSwitch->GetState().GetBits(), ObjectState::Activate().GetBits());
    EXPECT_EQ(pLever->m_StateChanges, 1);
}

TEST_F(EntityLoadTest, AFullArrayIsNeverWrittenPast)
{
    ASSERT_EQ(Load(2), 2);
    ExpectAssert("arraySize is less than entities loaded");
    ExpectAssert("NoSuchEntityData");
    ExpectAssert("UnknownComponentData");
    EXPECT_STREQ(m_Loaded[0]->GetName(), "Door");
    EXPECT_STREQ(m_Loaded[1]->GetName(), "Switch");
    // The entity that found no room was given back with its components.
    EXPECT_EQ(RecordingComponent::s_Live, 2);
}

TEST_F(EntityLoadTest, AnEntityListEntryOfAnotherClassIsRefused)
{
    // A resource class with a serializer that is not an entity.
    static Resource::DefaultSerializer<LoggingResource> s_NotAnEntity("QN.Data.Level.WorldEntityData");
    m_pSystem->AddResourceType("NotAnEntity", "Resource", &s_NotAnEntity);
    ASSERT_EQ(Load(4), 0);
    ExpectAssert("QN.Data.Level.WorldEntityData in the entity list is not an Entity");
    ExpectAssert("QN.Data.Level.WorldEntityData in the entity list is not an Entity");
    ExpectAssert("QN.Data.Level.WorldEntityData in the entity list is not an Entity");
    ExpectAssert("NoSuchEntityData");
}
} // namespace
