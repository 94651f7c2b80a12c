#include "Tools/Engine/Effects/EffectComponent.h"
#include "tests/Engine/Core/EntityTestTypes.h"

#include <string>
#include <vector>

namespace
{
// An ordered list, so comparing it with a literal checks the number and order of calls as well as
// their text.
typedef std::vector<std::string> Log;

/// Records what one custom event carried.
class EventRecorder
{
public:
    // Arguments 0 and 1 are the handle and the event name; argument 2 has a type that varies by
    // event, so the list's own signature picks the getter. The value is kept as text so that one
    // expected string can serve every case: 2.5f becomes "2.500000" through std::to_string.
    void OnEvent(const ArgList& list)
    {
        m_pHandle = list.GetResourceHandle(0);
        m_Name = list.GetString(1);
        const std::type_info& type = *list.GetArgSig().GetType(2);
        if (type == typeid(int))
            m_Value = std::to_string(list.GetInt(2));
        else if (type == typeid(float))
            m_Value = std::to_string(list.GetFloat(2));
        else if (type == typeid(bool))
            m_Value = list.GetBool(2) ? "true" : "false";
        else
            m_Value = list.GetString(2);
        ++m_Calls;
    }

    // Kept for an address comparison; the recorder takes no reference of its own.
    ResourceHandle* m_pHandle = nullptr;
    std::string m_Name;
    std::string m_Value;
    int m_Calls = 0;
};

// Turns each effects call into one line of text, such as "ModifyEffectDrag(Smoke,Puff,8)", so
// operation, component, element and values are compared together.
class RecordingEffects : public IEffectsService
{
public:
    void ModifyEffect(Component* pComponent, const char* pOperation, const char* pElementName, const float* pValues,
                      int count) override
    {
        std::string call = std::string(pOperation) + "(" + pComponent->GetName() + "," + pElementName;
        // The cast drops any fraction, so 2.5f would log as 2; the cases below pass whole numbers
        // for that reason.
        for (int i = 0; i < count; ++i)
            call += "," + std::to_string(static_cast<int>(pValues[i]));
        m_Calls.push_back(call + ")");
    }
    Log m_Calls;
};

class EntityChannelTest : public EntityTest
{
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        m_pEntity = MakeEntity("Gate", nullptr, {"Lamp"});
        // This reference is held for the whole test and given back in TearDown, so the handle can
        // still be used after a test destroys the entity.
        m_pHandle = m_pEntity->GetHandle();
        m_pChannel = m_pEntity->GetChannel();
    }
    void TearDown() override
    {
        // The installed service is a local of the test body and is already gone here, so the
        // pointer is cleared before the base class tears down the rest.
        SetEffectsService(nullptr);
        m_pHandle->Release();
        EntityTest::TearDown();
    }
    void Execute(const ArgList& list) { m_pChannel->ExecuteMethod(list); }

    WorldEntity* m_pEntity = nullptr;
    ResourceHandle* m_pHandle = nullptr;
    Channel* m_pChannel = nullptr;
};

TEST_F(EntityChannelTest, EveryMethodHasItsSignatureInBindOrder)
{
    // The number in brackets counts the arguments after the method name, the handle included:
    // ModifyEffectGravity(6) is one handle, two strings and three floats. The order must follow
    // the method indices. A method added without a row leaves a null entry, which fails the string
    // comparison.
    const char* pExpected[Entity::ChannelMethodCount] = {
        "SendCustomEvent(3),ResourceHandle *,const char *,int",
        "SendCustomEventInt(3),ResourceHandle *,const char *,int",
        "SendCustomEventFloat(3),ResourceHandle *,const char *,float",
        "SendCustomEventString(3),ResourceHandle *,const char *,const char *",
        "SendCustomEventBool(3),ResourceHandle *,const char *,bool",
        "Enable(2),ResourceHandle *,bool",
        "Show(2),ResourceHandle *,bool",
        "MoveToMarker(2),ResourceHandle *,ResourceHandle *",
        "EnableComponent(3),ResourceHandle *,const char *,bool",
        "ShowComponent(3),ResourceHandle *,const char *,bool",
        "ResetComponent(2),ResourceHandle *,const char *",
        "PlayComponent(2),ResourceHandle *,const char *",
        "PauseComponent(2),ResourceHandle *,const char *",
        "StopComponent(2),ResourceHandle *,const char *",
        "ModifyEffectEmissionRate(5),ResourceHandle *,const char *,const char *,float,float",
        "ModifyEffectGravity(6),ResourceHandle *,const char *,const char *,float,float,float",
        "ModifyEffectEmissionSpeed(5),ResourceHandle *,const char *,const char *,float,float",
        "ModifyEffectLifeSpan(5),ResourceHandle *,const char *,const char *,float,float",
        "ModifyEffectDrag(4),ResourceHandle *,const char *,const char *,float",
        "ModifyEffectFadeIn(4),ResourceHandle *,const char *,const char *,float",
        "ModifyEffectFadeOut(4),ResourceHandle *,const char *,const char *,float",
        "ModifyEffectRotationSpeed(5),ResourceHandle *,const char *,const char *,float,float",
        "ModifyEffectRotationDrag(4),ResourceHandle *,const char *,const char *,float",
        "ModifyEffectSize(5),ResourceHandle *,const char *,const char *,float,float",
    };
    for (int i = 0; i < Entity::ChannelMethodCount; ++i)
    {
        ArgSig sig;
        Entity::GetChannelMethod(i, &sig);
        char text[256];
        EXPECT_STREQ(sig.Identifier(text, sizeof(text)), pExpected[i]);
    }
}

TEST_F(EntityChannelTest, MethodsAreAddedInBindAndRemovedInUnbind)
{
    // No Bind call comes first: the entity from SetUp already answers on its channel.
    Execute(ArgList("Enable", m_pHandle, false));
    EXPECT_FALSE(m_pEntity->IsEnabled());
    Execute(ArgList("Enable", m_pHandle, true));
    EXPECT_TRUE(m_pEntity->IsEnabled());
    Execute(ArgList("Show", m_pHandle, false));
    EXPECT_FALSE(m_pEntity->GetState().IsVisible());

    // Another signature finds no method.
    Execute(ArgList("Enable", m_pHandle, 0));
    // The int 0 is not converted to the bool false; if it were, the entity would be disabled here.
    EXPECT_TRUE(m_pEntity->IsEnabled());

    // A second Bind keeps the first registrations and reports each duplicate.
    m_pEntity->Bind();
    // One assert is expected for each method, so a second Bind that stopped at its first duplicate
    // would fail.
    for (int i = 0; i < Entity::ChannelMethodCount; ++i)
        ExpectAssert("already exist in the channel tree");

    m_pEntity->Unbind();
    // Disabled directly, without the channel, so that the Enable(true) sent next would show if the
    // method were still registered.
    m_pEntity->Enable(false);
    Execute(ArgList("Enable", m_pHandle, true));
    EXPECT_FALSE(m_pEntity->IsEnabled());
    DestroyEntity(m_pEntity, false);
}

TEST_F(EntityChannelTest, CustomEventsReachListenersBeforeTheCallReturns)
{
    struct Case
    {
        const char* pMethod;
        const char* pEvent;
        ArgList call;
        const char* pValue;
    };
    const Case cases[] = {
        {"SendCustomEvent", "CustomEvent", ArgList("SendCustomEvent", m_pHandle, "Opened", 3), "3"},
        {"SendCustomEventInt", "CustomEventInt", ArgList("SendCustomEventInt", m_pHandle, "Count", -7), "-7"},
        {"SendCustomEventFloat", "CustomEventFloat", ArgList("SendCustomEventFloat", m_pHandle, "Speed", 2.5f),
         "2.500000"},
        {"SendCustomEventString", "CustomEventString", ArgList("SendCustomEventString", m_pHandle, "Say", "hello"),
         "hello"},
        {"SendCustomEventBool", "CustomEventBool", ArgList("SendCustomEventBool", m_pHandle, "Lit", true), "true"},
    };
    // The type has a channel of its own, and an event sent to one entity is expected there too.
    Channel* pTypeChannel = WorldEntity::StaticType()->GetChannel();
    // Read after the cases are built, so whatever their argument lists hold on the handle counts
    // the same in both readings.
    const unsigned int refCount = m_pHandle->GetRefCount();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pMethod);
        // Listeners register with the event's own signature: the value's type follows the method's.
        ArgSig sig(c.pEvent);
        sig.AddResourceHandle();
        sig.AddString();
        // Taking the type from the call keeps listener and event in step: the "Lit" case yields
        // bool, the "Speed" case float.
        sig.AddType(*c.call.GetArgSig().GetType(2));
        EventRecorder own, type;
        m_pChannel->AddEventListener(EventMap<EventRecorder>(sig, &own, &EventRecorder::OnEvent));
        pTypeChannel->AddEventListener(EventMap<EventRecorder>(sig, &type, &EventRecorder::OnEvent));

        Execute(c.call);
        // Checked straight after the call with no update in between, so delivery that was queued
        // for later would fail.
        EXPECT_EQ(own.m_Calls, 1);
        EXPECT_EQ(own.m_pHandle, m_pHandle);
        EXPECT_EQ(own.m_Name, c.call.GetString(1));
        EXPECT_EQ(own.m_Value, c.pValue);
        EXPECT_EQ(type.m_Calls, 1);

        // Both recorders end with this loop pass, so their listeners must go first. An EventMap
        // rebuilt from the same signature, object and method identifies the one to remove.
        m_pChannel->RemoveEventListener(EventMap<EventRecorder>(sig, &own, &EventRecorder::OnEvent));
        pTypeChannel->RemoveEventListener(EventMap<EventRecorder>(sig, &type, &EventRecorder::OnEvent));
    }
    // The handle the events carried was held only for the call.
    EXPECT_EQ(m_pHandle->GetRefCount(), refCount);
}

TEST_F(EntityChannelTest, ComponentCommandsFindTheComponentByName)
{
    // The cast relies on the fixture's entity helper having created Lamp as a RecordingComponent.
    RecordingComponent* pLamp = static_cast<RecordingComponent*>(m_pEntity->GetComponent("Lamp"));
    MakeComponent<PlayableComponent>(m_pEntity, "Reel");
    // Drops whatever was logged during setup, so the comparisons below see the commands alone.
    m_Log.clear();

    Execute(ArgList("EnableComponent", m_pHandle, "Lamp", false));
    EXPECT_EQ(pLamp->GetState().GetBits(), 0u);
    Execute(ArgList("ShowComponent", m_pHandle, "Lamp", true));
    // The bits were all clear after the previous command, so this also shows that showing a
    // component does not enable it.
    EXPECT_EQ(pLamp->GetState().GetBits(), unsigned(ObjectState::State_Visible));
    EXPECT_EQ(m_Log, (Log{"state:Lamp", "state:Lamp"}));

    // Unknown names and a differently cased name change nothing and raise nothing.
    m_Log.clear();
    Execute(ArgList("EnableComponent", m_pHandle, "Nobody", true));
    Execute(ArgList("EnableComponent", m_pHandle, "lamp", true));
    Execute(ArgList("PlayComponent", m_pHandle, "Nobody"));
    EXPECT_TRUE(m_Log.empty());
    ExpectNoAssert();

    Execute(ArgList("ResetComponent", m_pHandle, "Reel"));
    Execute(ArgList("PlayComponent", m_pHandle, "Reel"));
    Execute(ArgList("PauseComponent", m_pHandle, "Reel"));
    Execute(ArgList("StopComponent", m_pHandle, "Reel"));
    EXPECT_EQ(m_Log, (Log{"reset:Reel", "play:Reel", "pausecmd:Reel", "stop:Reel"}));

    // Lamp exists but cannot play, which is reported, unlike an unknown name, which is passed over
    // silently.
    Execute(ArgList("PlayComponent", m_pHandle, "Lamp"));
    ExpectAssert("Component: \"Lamp\" of Entity: \"Gate\" does not contain a Play function.");
}

TEST_F(EntityChannelTest, EffectCommandsReachTheEffectsServiceWithTheNamedComponent)
{
    RecordingEffects effects;
    SetEffectsService(&effects);
    EffectComponent* pEffect = new EffectComponent;
    pEffect->Init("Smoke", m_pEntity, true);
    m_pEntity->AddComponent(pEffect);

    struct Case
    {
        ArgList call;
        const char* pExpected;
    };
    // Values within a case differ, so swapped arguments would show. The gravity case passes an
    // empty element name, which leaves two commas side by side in the expected text.
    const Case cases[] = {
        {ArgList("ModifyEffectEmissionRate", m_pHandle, "Smoke", "Puff", 1.0f, 2.0f),
         "ModifyEffectEmissionRate(Smoke,Puff,1,2)"},
        {ArgList("ModifyEffectGravity", m_pHandle, "Smoke", "", 1.0f, 2.0f, 3.0f), "ModifyEffectGravity(Smoke,,1,2,3)"},
        {ArgList("ModifyEffectEmissionSpeed", m_pHandle, "Smoke", "Puff", 4.0f, 5.0f),
         "ModifyEffectEmissionSpeed(Smoke,Puff,4,5)"},
        {ArgList("ModifyEffectLifeSpan", m_pHandle, "Smoke", "Puff", 6.0f, 7.0f),
         "ModifyEffectLifeSpan(Smoke,Puff,6,7)"},
        {ArgList("ModifyEffectDrag", m_pHandle, "Smoke", "Puff", 8.0f), "ModifyEffectDrag(Smoke,Puff,8)"},
        // The effect component turns both into its drag.
        {ArgList("ModifyEffectFadeIn", m_pHandle, "Smoke", "Puff", 9.0f), "ModifyEffectFadeIn(Smoke,Puff,9)"},
        {ArgList("ModifyEffectFadeOut", m_pHandle, "Smoke", "Puff", 10.0f), "ModifyEffectFadeOut(Smoke,Puff,10)"},
        {ArgList("ModifyEffectRotationSpeed", m_pHandle, "Smoke", "Puff", 11.0f, 12.0f),
         "ModifyEffectRotationSpeed(Smoke,Puff,11,12)"},
        {ArgList("ModifyEffectRotationDrag", m_pHandle, "Smoke", "Puff", 13.0f),
         "ModifyEffectRotationDrag(Smoke,Puff,13)"},
        {ArgList("ModifyEffectSize", m_pHandle, "Smoke", "Puff", 14.0f, 15.0f), "ModifyEffectSize(Smoke,Puff,14,15)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pExpected);
        effects.m_Calls.clear();
        Execute(c.call);
        // Comparing with a one-entry log also proves that the service was called exactly once.
        EXPECT_EQ(effects.m_Calls, Log{c.pExpected});
    }

    // No component of that name: nothing happens. (The service ignores components of other types.)
    effects.m_Calls.clear();
    Execute(ArgList("ModifyEffectDrag", m_pHandle, "Nobody", "Puff", 1.0f));
    EXPECT_TRUE(effects.m_Calls.empty());
}

TEST_F(EntityChannelTest, MoveToMarkerTakesTheMarkersWorldMatrix)
{
    WorldEntity* pMarker = MakeEntity("Marker");
    // Three elements of the first row are set, so the comparison below covers more than the single
    // element [0][3].
    pMarker->m_World.matrix[0][3] = 5.0f;
    pMarker->m_World.matrix[0][0] = 0.0f;
    pMarker->m_World.matrix[0][1] = 1.0f;
    ResourceHandle* pMarkerHandle = pMarker->GetHandle();
    Execute(ArgList("MoveToMarker", m_pHandle, pMarkerHandle));
    // The reset count stands for moves made; it must still be 1 after each of the two refused
    // moves below.
    EXPECT_EQ(m_pEntity->m_Resets, 1);
    EXPECT_EQ(std::memcmp(&m_pEntity->m_World, &pMarker->m_World, sizeof(Matrix)), 0);
    pMarkerHandle->Release();

    // A resource that is not an entity is refused by the cast check; the entity stays put.
    LoggingResource* pOther = Make("NotAnEntity");
    ResourceHandle* pOtherHandle = pOther->GetHandle();
    // Both arguments are plain resource handles, so the signature matches and the refusal comes
    // from inside the method, not from the channel lookup.
    Execute(ArgList("MoveToMarker", m_pHandle, pOtherHandle));
    ExpectAssert("Resource cast does not match");
    EXPECT_EQ(m_pEntity->m_Resets, 1);
    pOtherHandle->Release();
    Destroy(pOther);

    // A handle whose resource is not loaded: reported by the handle, no move.
    ResourceHandle* pMissing = m_pSystem->GetHandle(ResourceID("missing-marker"));
    // Asking by ID gives a handle even though nothing is loaded under it, and that handle needs
    // its own Release.
    Execute(ArgList("MoveToMarker", m_pHandle, pMissing));
    ExpectAssert("Resource missing-marker is not loaded");
    EXPECT_EQ(m_pEntity->m_Resets, 1);
    pMissing->Release();
}
} // namespace
