/*
 * Plays a list of timed verb and noun entries by queueing each as an event on the parent
 * resource's channel. Init loads the entries into an array whose texts live in a string pool, and
 * Tick moves through it with one index, the elapsed time and a loop counter. Entries must be
 * stored in ascending time, because Tick stops at the first one not yet due and the end is taken
 * from the last. Play, Pause and Stop work through the component's enabled state.
 */
#include "Tools/Engine/Script/TimeLineComponent.h"

#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/ComponentSystem.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/Resource.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/Status.h"
#include "Tools/Engine/Foundation/StringPool.h"

namespace
{
/// Logs every entry as it loads and fires, and each end.
RegistryBool g_ShowTimeLineInfo("Debug", "ShowTimeLineInfo", false);

// Gives an empty text for a missing reference or string, so %s and event arguments get a valid
// pointer.
const char* TextOf(const StringRef* pString)
{
    return pString && pString->GetString() ? pString->GetString() : "";
}
} // namespace

TimeLineComponent::DefaultSerializer<TimeLineComponent>
    TimeLineComponent::s_Serializer("QN.Data.Level.TimeLineComponentData");

VQ_DEFINE_COMPONENT_TYPE(TimeLineComponent, "TimeLineComponent", "Component", &TimeLineComponent::s_Serializer)

TimeLineComponent::TimeLineComponent()
    : m_pStringPool(nullptr), m_pTimeLineEvents(nullptr), m_NumEvents(0), m_CurrentEvent(0), m_LoopCount(0),
      m_CurrentLoop(0), m_EndTime(0.0f), m_ElapsedTime(0.0f)
{
}

TimeLineComponent::~TimeLineComponent()
{
    FreeEvents();
}

void TimeLineComponent::Init(ObjectSerializer* pSerializer, Resource* pParent)
{
    {
        SerializerScope scope(Component::GetNamespace(), pSerializer);
        Component::Init(pSerializer, pParent);
    }
    FreeEvents();
    const int count = pSerializer->GetNumChildren("TimeLineEvents");
    m_pStringPool = new StringPool(64, -1);
    m_pTimeLineEvents = count > 0 ? new TimeLineEvent[count] : nullptr;
    m_NumEvents = 0;

    // An entry without a value takes the one of the entry before it.
    float time = 0.0f;
    char verb[TextSize] = {};
    char noun[TextSize] = {};
    pSerializer->EnumChildren("TimeLineEvents");
    while (pSerializer->EnumNext())
    {
        if (m_NumEvents >= count)
            continue;
        pSerializer->ReadFloat("Time", &time);
        pSerializer->ReadString("Verb", verb, sizeof(verb));
        pSerializer->ReadString("Noun", noun, sizeof(noun));
        // m_NumEvents counts entries actually read, so Tick does not reach unfilled elements if
        // fewer arrive than were counted.
        TimeLineEvent& event = m_pTimeLineEvents[m_NumEvents++];
        event.time = time;
        event.pVerb = m_pStringPool->AllocString(verb);
        event.pNoun = m_pStringPool->AllocString(noun);
        if (g_ShowTimeLineInfo)
            StatusPrintf(SU_Engine, SI_Info, "Adding: (%f) %s : %s\n", static_cast<double>(time), verb, noun);
    }
    pSerializer->EnumEnd();

    int loopCount = 1;
    pSerializer->ReadInt("LoopCount", &loopCount);
    // Zero or less means endless and is stored as 0.
    m_LoopCount = loopCount > 0 ? loopCount : 0;
    float loopDelay = 0.0f;
    pSerializer->ReadFloat("LoopDelay", &loopDelay);
    // The delay follows the last entry: a last time of 4.0 and a delay of 1.5 end the play at 5.5.
    m_EndTime = m_NumEvents > 0 ? m_pTimeLineEvents[m_NumEvents - 1].time + loopDelay : loopDelay;

    m_ElapsedTime = 0.0f;
    // Starts at 1 for a counted timeline and 0 for an endless one. With a count of 2, the first
    // end raises it to 2 and replays, the second raises it to 3 and finishes. Endless play stays
    // at 0, which never exceeds 0.
    m_CurrentLoop = m_LoopCount < 1 ? m_LoopCount : 1;
    m_CurrentEvent = 0;
    m_State.SetCanTick(true);
}

// Strings go back before their pool is deleted. Repeated calls work, since a count of 0 keeps the
// loop off the null pool.
void TimeLineComponent::FreeEvents()
{
    for (int i = 0; i < m_NumEvents; ++i)
    {
        m_pStringPool->FreeString(m_pTimeLineEvents[i].pVerb);
        m_pStringPool->FreeString(m_pTimeLineEvents[i].pNoun);
    }
    delete[] m_pTimeLineEvents;
    m_pTimeLineEvents = nullptr;
    m_NumEvents = 0;
    m_CurrentEvent = 0;
    delete m_pStringPool;
    m_pStringPool = nullptr;
}

void TimeLineComponent::Uninit()
{
    FreeEvents();
    Component::Uninit();
}

void TimeLineComponent::QueueEvent(const char* pEventName, const TimeLineEvent* pEvent)
{
    if (!m_pParentResource)
        return;
    ResourceHandle* pHandle = m_pParentResource->GetHandle();
    const char* pName = m_Name;
    // The texts travel as pointers: the pool's and the component's, which outlive the delivery at
    // the end of the resource system's tick.
    if (pEvent)
        pHandle->GetChannel()->QueueEvent(
            ArgList(pEventName, pHandle, pName, TextOf(pEvent->pVerb), TextOf(pEvent->pNoun)));
    else
        pHandle->GetChannel()->QueueEvent(ArgList(pEventName, pHandle, pName));
    // Gives back the reference taken by GetHandle, for either kind of event.
    pHandle->Release();
}

void TimeLineComponent::Tick(float deltaSeconds)
{
    m_ElapsedTime += deltaSeconds;
    // One long tick catches up in order: with entries at 0, 0.5 and 2, a first step of 0.6 fires
    // two.
    while (m_CurrentEvent < m_NumEvents && m_pTimeLineEvents[m_CurrentEvent].time <= m_ElapsedTime)
    {
        const TimeLineEvent& event = m_pTimeLineEvents[m_CurrentEvent];
        if (g_ShowTimeLineInfo)
        {
            StatusPrintf(SU_Engine, SI_Info, "[%s:%s] Event: (%f) [%s] : [%s]\n",
                         m_pParentResource ? m_pParentResource->GetName() : "", m_Name, static_cast<double>(event.time),
                         TextOf(event.pVerb), TextOf(event.pNoun));
        }
        QueueEvent("TimeLineEvent", &event);
        ++m_CurrentEvent;
    }
    // The end must be passed, not just reached. The excess carries over: 5.7 elapsed against an
    // end of 5.5 starts the next play at 0.2.
    if (!(m_ElapsedTime > m_EndTime))
        return;
    if (m_LoopCount > 0)
        ++m_CurrentLoop;
    if (m_CurrentLoop > m_LoopCount)
    {
        if (g_ShowTimeLineInfo)
            StatusPrintf(SU_Engine, SI_Info, "%s:%s Ending\n", m_pParentResource ? m_pParentResource->GetName() : "",
                         m_Name);
        QueueEvent("TimeLineEnded", nullptr);
        // The ended event is only queued at this point, so listeners hear it after the timeline
        // has been rewound and disabled.
        Stop();
        return;
    }
    // The next play's entries fire from the next tick on.
    m_ElapsedTime -= m_EndTime;
    m_CurrentEvent = 0;
}

// Leaves the enabled state alone, so a running timeline simply plays again from the start.
void TimeLineComponent::Reset()
{
    m_ElapsedTime = 0.0f;
    m_CurrentLoop = m_LoopCount < 1 ? m_LoopCount : 1;
    m_CurrentEvent = 0;
}

// Keeps the elapsed time, entry index and loop, so Play resumes where it left off; after Stop it
// begins anew.
void TimeLineComponent::Pause()
{
    Component::Enable(false);
}

void TimeLineComponent::Play()
{
    Component::Enable(true);
}

void TimeLineComponent::Stop()
{
    Reset();
    Component::Enable(false);
}
