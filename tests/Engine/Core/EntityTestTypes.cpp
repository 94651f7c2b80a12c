/*
 * Registers the test entity and component types and implements the fixture that builds and
 * destroys entities. SetUp makes the types known to the resource system, MakeEntity records each
 * entity it makes in m_Entities, and TearDown destroys those that remain before the system itself
 * stops.
 */
#include "tests/Engine/Core/EntityTestTypes.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Effects/EffectComponent.h"
#include "Tools/Engine/Physics/PhysicsComponent.h"

// Counts live instances across all tests: the constructor adds one and the destructor takes one
// away.
int RecordingComponent::s_Live = 0;
Component::DefaultSerializer<RecordingComponent>
    RecordingComponent::s_Serializer("QN.Data.Level.RecordingComponentData");
Resource::DefaultSerializer<WorldEntity> WorldEntity::s_Serializer("QN.Data.Level.WorldEntityData");

VQ_DEFINE_COMPONENT_TYPE(RecordingComponent, "RecordingComponent", "Component", &RecordingComponent::s_Serializer)
VQ_DEFINE_COMPONENT_TYPE(PlayableComponent, "PlayableComponent", "RecordingComponent", nullptr)
VQ_DEFINE_COMPONENT_TYPE(TestLightComponent, "LightComponent", "Component", nullptr)
VQ_DEFINE_COMPONENT_TYPE(TestSpotLightComponent, "SpotLightComponent", "LightComponent", nullptr)
Component::DefaultSerializer<TestModelComponent> TestModelComponent::s_Serializer("QN.Data.Level.ModelComponentData");
VQ_DEFINE_COMPONENT_TYPE(TestModelComponent, "ModelComponent", "Component", &TestModelComponent::s_Serializer)
VQ_DEFINE_RESOURCE_TYPE(WorldEntity, "WorldEntity", "Entity", &WorldEntity::s_Serializer)

void EntityTest::SetUp()
{
    ResourceSystemTest::SetUp();
    Entity::Register();
    // Base types are registered ahead of the test types that name them as their base.
    WorldEntity::Register();
    Component::Register();
    TestLightComponent::Register();
    TestModelComponent::Register();
    PhysicsComponent::Register();
    EffectComponent::Register();
    TestSpotLightComponent::Register();
    RecordingComponent::Register();
    PlayableComponent::Register();
}

void EntityTest::TearDown()
{
    // DestroyEntity erases the entry from m_Entities, which is what ends this loop.
    while (!m_Entities.empty())
        DestroyEntity(m_Entities.back());
    ResourceSystemTest::TearDown();
}

WorldEntity* EntityTest::MakeEntity(const char* pName, std::vector<RecordingComponent*>* pComponents,
                                    const std::vector<const char*>& componentNames)
{
    WorldEntity* pEntity = new WorldEntity;
    pEntity->Init(pName, false);
    // Set before any component exists, so the first "state" entry in a component's log comes from
    // Bind.
    pEntity->SetState(ObjectState::Activate());
    for (const char* pComponentName : componentNames)
    {
        RecordingComponent* pComponent = MakeComponent(pEntity, pComponentName);
        if (pComponents)
            pComponents->push_back(pComponent);
    }
    m_pSystem->AddResource(pEntity);
    pEntity->Prebind();
    pEntity->Bind();
    m_Entities.push_back(pEntity);
    return pEntity;
}

void EntityTest::DestroyEntity(Entity* pEntity, bool bound)
{
    for (size_t i = 0; i < m_Entities.size(); ++i)
    {
        if (m_Entities[i] == pEntity)
            m_Entities.erase(m_Entities.begin() + i);
    }
    if (bound)
        pEntity->Unbind();
    // Removed from the system before it is uninitialised and freed, so the system does not keep a
    // deleted entity.
    m_pSystem->RemoveResource(pEntity);
    pEntity->Uninit();
    delete pEntity;
}

void TestModelComponent::Init(ObjectSerializer* pSerializer, Resource* pParent)
{
    // The base fields are read under the component namespace; the scope ends on return.
    SerializerScope scope(Component::GetNamespace(), pSerializer);
    Component::Init(pSerializer, pParent);
}

Searchable* TestModelComponent::GetComponentModel(Component* pComponent)
{
    TestModelComponent* pModelComponent = dynamic_cast<TestModelComponent*>(pComponent);
    return pModelComponent ? pModelComponent->GetModel() : nullptr;
}
