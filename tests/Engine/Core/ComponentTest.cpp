/*
 * Checks the component type registry, the loading of components through their serializers, and the
 * state, identifier and playback behaviour of a component. Types are registered by name with an
 * optional base and serializer, and LoadComponent goes from a data name to the serializer, which
 * allocates the component and then fills it in. Recording classes count calls and live objects, so
 * the tests can see what was passed on and whether it was freed. Bad input is expected to assert
 * and then carry on with a null or reduced result.
 */
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "tests/Engine/Core/EntityTestTypes.h"

#include <cstring>
#include <string>

namespace
{
// Gives these tests a suite name of their own while they share the EntityTest fixture.
typedef EntityTest ComponentTest;

TEST_F(ComponentTest, IsTypeOfFollowsTheBaseChain)
{
    const ComponentType& spot = TestSpotLightComponent::StaticType();
    EXPECT_TRUE(spot.IsTypeOf(TestLightComponent::StaticType()));
    EXPECT_TRUE(spot.IsTypeOf(Component::StaticType()));
    EXPECT_TRUE(spot.IsTypeOf(spot));
    EXPECT_FALSE(spot.IsTypeOf(TestModelComponent::StaticType()));
    // The walk goes from derived to base only, so a light is not a spot light.
    EXPECT_FALSE(TestLightComponent::StaticType().IsTypeOf(spot));
    EXPECT_STREQ(spot.GetBaseType()->ToString(), "LightComponent");
    EXPECT_EQ(Component::StaticType().GetBaseType(), nullptr);

    // Names are looked up without regard to case; records compare base and name exactly.
    EXPECT_EQ(ComponentSystem::Instance()->GetComponentType("spotlightCOMPONENT"), &spot);
    // The name is the same, but the registered type has a base and this one has none, so they
    // differ.
    EXPECT_FALSE(ComponentType("SpotLightComponent", nullptr) == spot);
    EXPECT_TRUE(ComponentType("Loose", nullptr) == ComponentType("Loose", nullptr));
    EXPECT_FALSE(ComponentType("Loose", nullptr) == ComponentType("loose", nullptr));

    // Every component class answers with its own registered type.
    TestSpotLightComponent light;
    const Component& asBase = light;
    // Comparing addresses shows that the call through the base class returns the registered record
    // itself, not an equal copy.
    EXPECT_EQ(&asBase.GetComponentType(), &spot);
}

TEST_F(ComponentTest, TypeNameIsCutTo32Characters)
{
    // Of the 40 characters the first 32 are kept, and the result is still a terminated string.
    const std::string longName(40, 'c');
    ComponentType type(longName.c_str(), nullptr);
    EXPECT_EQ(std::string(type.ToString()), std::string(32, 'c'));
}

TEST_F(ComponentTest, RegistrationFailuresAssertAndGoOn)
{
    ComponentSystem* pSystem = ComponentSystem::Instance();
    // A missing base does not block registration: the type is added with a null base, so its chain
    // ends at itself and IsTypeOf(Component) is false.
    pSystem->AddComponentType("OrphanComponent", "MissingComponent", nullptr);
    ExpectAssert("Type 'OrphanComponent' needs BaseType 'MissingComponent' added to the ComponentSystem");
    ComponentType* pOrphan = pSystem->GetComponentType("OrphanComponent");
    ASSERT_NE(pOrphan, nullptr);
    EXPECT_EQ(pOrphan->GetBaseType(), nullptr);
    EXPECT_FALSE(pOrphan->IsTypeOf(Component::StaticType()));

    EXPECT_EQ(pSystem->GetComponentType("NeverAdded"), nullptr);
    ExpectAssert("ComponentType: NeverAdded not added to ComponentSystem");

    // The lookup fails before a component exists, so the result is null.
    EXPECT_EQ(pSystem->LoadComponent("QN.Data.Level.NoSuchComponentData", nullptr, nullptr), nullptr);
    ExpectAssert("Unable to find serializer for QN.Data.Level.NoSuchComponentData");
}

TEST_F(ComponentTest, ReregisteringReplacesTheTypeInPlace)
{
    ComponentSystem* pSystem = ComponentSystem::Instance();
    ComponentType* pBefore = pSystem->GetComponentType("LightComponent");
    pSystem->AddComponentType("lightcomponent", nullptr, nullptr);
    // The record is matched without regard to case and overwritten at the same address, so
    // pointers taken earlier stay valid but see the new base, here null.
    EXPECT_EQ(pSystem->GetComponentType("LightComponent"), pBefore);
    EXPECT_EQ(pBefore->GetBaseType(), nullptr);
}

// Stands in for a class's serializer, to see what LoadComponent hands it.
class RecordingSerializer : public IComponentSerializer
{
public:
    // This is the name LoadComponent is asked for, not the type name given at registration.
    const char* GetNamespace() override { return "QN.Data.Level.ProbeComponentData"; }
    Component* Alloc() override
    {
        ++m_Allocs;
        return new RecordingComponent;
    }
    void Free(Component* pComponent) override { delete pComponent; }
    void Serialize(Component*, ObjectSerializer*) override {}
    // Only keeps the pointers for comparison and reads nothing, so the test can pass an
    // ObjectSerializer that wraps null.
    void Deserialize(Component* pComponent, Resource* pParent, ObjectSerializer* pSerializer) override
    {
        m_pComponent = pComponent;
        m_pParent = pParent;
        m_pSerializer = pSerializer;
    }

    int m_Allocs = 0;
    Component* m_pComponent = nullptr;
    Resource* m_pParent = nullptr;
    ObjectSerializer* m_pSerializer = nullptr;
};

TEST_F(ComponentTest, LoadComponentFindsTheSerializerWhateverTheCase)
{
    RecordingSerializer serializer;
    ComponentSystem::Instance()->AddComponentType("ProbeComponent", "Component", &serializer);
    LoggingResource parent;
    ObjectSerializer objectSerializer;
    objectSerializer.Wrap(nullptr);
    ObjectSerializer* pObjectSerializer = &objectSerializer;
    // The second spelling differs only in case and must reach the same serializer, which brings
    // the allocation count to 2.
    for (const char* pName : {"QN.Data.Level.ProbeComponentData", "qn.data.level.PROBECOMPONENTDATA"})
    {
        SCOPED_TRACE(pName);
        Component* pComponent = ComponentSystem::Instance()->LoadComponent(pName, &parent, pObjectSerializer);
        ASSERT_NE(pComponent, nullptr);
        EXPECT_EQ(serializer.m_pComponent, pComponent);
        EXPECT_EQ(serializer.m_pParent, &parent);
        EXPECT_EQ(serializer.m_pSerializer, pObjectSerializer);
        ComponentSystem::Instance()->FreeComponent(pComponent);
    }
    EXPECT_EQ(serializer.m_Allocs, 2);
    // Each component that was loaded has also been destroyed through FreeComponent.
    EXPECT_EQ(RecordingComponent::s_Live, 0);
    ComponentSystem::Instance()->FreeComponent(nullptr);
}

TEST_F(ComponentTest, DefaultSerializerMakesFreesAndRefusesToWrite)
{
    Component::DefaultSerializer<RecordingComponent>& serializer = RecordingComponent::s_Serializer;
    EXPECT_STREQ(serializer.GetNamespace(), "QN.Data.Level.RecordingComponentData");
    Component* pComponent = serializer.Alloc();
    ASSERT_NE(pComponent, nullptr);
    EXPECT_EQ(&pComponent->GetComponentType(), &RecordingComponent::StaticType());
    // Alloc only constructs: the state bits stay zero until Init or a later state change sets
    // them.
    EXPECT_EQ(pComponent->GetState().GetBits(), 0u);
    EXPECT_EQ(RecordingComponent::s_Live, 1);
    // Writing is not supported by the default serializer; it asserts and the null ObjectSerializer
    // is not a problem here.
    serializer.Serialize(pComponent, nullptr);
    ExpectAssert("Function not implemented");
    serializer.Free(pComponent);
    // Freeing null is accepted and leaves the live count alone.
    serializer.Free(nullptr);
    EXPECT_EQ(RecordingComponent::s_Live, 0);
}

TEST_F(ComponentTest, StateChangesNotifyOnce)
{
    LoggingResource parent;
    RecordingComponent component;
    component.Init("Body", &parent, false);
    EXPECT_EQ(component.m_StateChanges, 0);
    EXPECT_EQ(component.GetState().GetBits(), 0u);
    EXPECT_EQ(component.GetParentResource(), &parent);

    // Enable sets the whole Activate group of bits in one step, so the component is notified once
    // and not once per bit.
    component.Enable(true);
    EXPECT_EQ(component.m_StateChanges, 1);
    EXPECT_EQ(component.GetState().GetBits(), ObjectState::Activate().GetBits());

    component.Show(false);
    EXPECT_EQ(component.m_StateChanges, 2);
    // Hiding leaves the enabled and running bits set: visibility is independent of them.
    EXPECT_EQ(component.GetState().GetBits(), unsigned(ObjectState::State_Enabled | ObjectState::State_Running));

    // The class's own bits survive Enable.
    ObjectState state = component.GetState();
    state.SetCanTick(true);
    component.SetState(state);
    component.Enable(false);
    // SetState is the third change and Enable(false) the fourth. Disabling clears the Activate
    // bits but keeps CanTick, which is not one of them.
    EXPECT_EQ(component.m_StateChanges, 4);
    EXPECT_EQ(component.GetState().GetBits(), unsigned(ObjectState::State_CanTick));

    RecordingComponent enabled;
    enabled.Init("Lamp", &parent, true);
    EXPECT_EQ(enabled.GetState().GetBits(), ObjectState::Activate().GetBits());
    Matrix local;
    enabled.GetLocalMatrix(&local);
    // A component that was never given a matrix reports identity; memcmp makes this an exact match
    // with no tolerance.
    EXPECT_EQ(std::memcmp(&local, &Math::IdentityMatrix, sizeof(Matrix)), 0);
}

TEST_F(ComponentTest, IdentifierJoinsEntityNameIdAndComponentName)
{
    LoggingResource parent;
    parent.Init("Crate", false);
    RecordingComponent component;
    component.Init("Lid", &parent, true);
    // The ID is read from the parent at run time, after its Init, since its text is not fixed.
    const std::string full = std::string("Crate/") + parent.GetResourceID().ToString() + "/Lid";

    char buffer[128];
    EXPECT_EQ(component.GetIdentifier(buffer, sizeof(buffer)), buffer);
    EXPECT_EQ(std::string(buffer), full);

    char small[10];
    component.GetIdentifier(small, sizeof(small));
    // Ten bytes hold nine characters and the terminator, so the result is Crate/ and the next
    // three characters. A short buffer cuts the text and does not fail.
    EXPECT_EQ(std::string(small), full.substr(0, 9));
    parent.Uninit();
}

TEST_F(ComponentTest, PlaybackOperationsTheClassLacksAssert)
{
    LoggingResource parent;
    parent.Init("Door", false);
    RecordingComponent component;
    component.Init("Hinge", &parent, true);
    struct Case
    {
        // Member pointers let one loop run all four operations; a call through them still
        // dispatches to an override if the class has one.
        void (Component::*pOperation)();
        const char* pName;
    };
    const Case cases[] = {{&Component::Reset, "Reset"},
                          {&Component::Pause, "Pause"},
                          {&Component::Play, "Play"},
                          {&Component::Stop, "Stop"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        (component.*c.pOperation)();
        const std::string message =
            std::string("Component: \"Hinge\" of Entity: \"Door\" does not contain a ") + c.pName + " function.";
        ExpectAssert(message.c_str());
    }
    // Neither the four refused operations nor Init with enabled set to true count as a state
    // change; Init sets the first state without notifying.
    EXPECT_EQ(component.m_StateChanges, 0);
    parent.Uninit();
}
} // namespace
