// Timelines: entries carried from the entry before, events queued on the entity's channel as the
// clock passes them, loops, the end, and the component commands.
#include "tests/Engine/Script/ScriptHosts.h"

#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Data/RegistryValue.h"

#include <vector>

namespace
{
/// Notes each delivered event as "component:verb:noun" or "component:end".
class TimeLineRecorder
{
public:
    void OnEvent(const ArgList& list)
    {
        m_Handles.push_back(list.GetResourceHandle(0));
        m_Events.push_back(std::string(list.GetString(1)) + ":" + list.GetString(2) + ":" + list.GetString(3));
    }
    void OnEnded(const ArgList& list)
    {
        m_Handles.push_back(list.GetResourceHandle(0));
        m_Events.push_back(std::string(list.GetString(1)) + ":end");
    }
    std::vector<std::string> Take()
    {
        std::vector<std::string> events;
        events.swap(m_Events);
        return events;
    }

    std::vector<std::string> m_Events;
    std::vector<ResourceHandle*> m_Handles;
};

typedef std::vector<std::string> Events;
} // namespace

class TimeLineTest : public ScriptHostTest
{
protected:
    void SetUp() override
    {
        ScriptHostTest::SetUp();
        m_EventSig.Clear("TimeLineEvent");
        m_EventSig.AddResourceHandle();
        m_EventSig.AddString();
        m_EventSig.AddString();
        m_EventSig.AddString();
        m_EndedSig.Clear("TimeLineEnded");
        m_EndedSig.AddResourceHandle();
        m_EndedSig.AddString();
    }
    void TearDown() override
    {
        if (m_pChannel)
        {
            m_pChannel->RemoveEventListener(
                EventMap<TimeLineRecorder>(m_EventSig, &m_Recorder, &TimeLineRecorder::OnEvent));
            m_pChannel->RemoveEventListener(
                EventMap<TimeLineRecorder>(m_EndedSig, &m_Recorder, &TimeLineRecorder::OnEnded));
        }
        ScriptHostTest::TearDown();
    }

    /// The clock loaded and bound, its events recorded.
    void BringClock()
    {
        LoadHosts();
        m_pClock = Bring("Clock");
        m_pChannel = m_pClock->GetChannel();
        m_pChannel->AddEventListener(EventMap<TimeLineRecorder>(m_EventSig, &m_Recorder, &TimeLineRecorder::OnEvent));
        m_pChannel->AddEventListener(EventMap<TimeLineRecorder>(m_EndedSig, &m_Recorder, &TimeLineRecorder::OnEnded));
    }
    TimeLineComponent* Timeline(const char* pName)
    {
        return dynamic_cast<TimeLineComponent*>(m_pClock->GetComponent(pName));
    }
    /// Ticks one timeline alone, then delivers what it queued.
    Events Run(TimeLineComponent* pTimeline, float seconds, int ticks = 1)
    {
        for (int i = 0; i < ticks; ++i)
        {
            pTimeline->Tick(seconds);
            m_pResources->FlushChannelQueue();
        }
        return m_Recorder.Take();
    }

    ArgSig m_EventSig;
    ArgSig m_EndedSig;
    TimeLineRecorder m_Recorder;
    ScriptTestHost* m_pClock = nullptr;
    Channel* m_pChannel = nullptr;
};

TEST_F(TimeLineTest, EntriesCarryMissingValuesFromTheEntryBefore)
{
    BringClock();
    TimeLineComponent* pBurst = Timeline("Burst");
    ASSERT_NE(pBurst, nullptr);
    ASSERT_EQ(pBurst->GetNumEvents(), 3);
    EXPECT_EQ(pBurst->GetEvent(2)->time, 1.0f);
    EXPECT_EQ(pBurst->GetLoopCount(), 1);
    EXPECT_EQ(pBurst->GetEndTime(), 1.0f);
    EXPECT_TRUE(pBurst->GetState().CanTick());
    // The texts are interned: one verb for the three entries.
    EXPECT_EQ(pBurst->GetEvent(0)->pVerb, pBurst->GetEvent(2)->pVerb);

    // A first entry with a time only gets empty texts; an absent count plays once.
    TimeLineComponent* pBare = Timeline("Bare");
    EXPECT_EQ(pBare->GetLoopCount(), 1);
    EXPECT_EQ(Run(pBare, 0.75f), (Events{"Bare::", "Bare:end"}));
}

TEST_F(TimeLineTest, EntriesWhoseTimeHasPassedFireInOneTickInListOrder)
{
    BringClock();
    TimeLineComponent* pBurst = Timeline("Burst");
    EXPECT_EQ(Run(pBurst, 1.5f), (Events{"Burst:Say:A", "Burst:Say:B", "Burst:Say:C", "Burst:end"}));
    // Each event carries the entity's handle.
    for (ResourceHandle* pHandle : m_Recorder.m_Handles)
        EXPECT_EQ(pHandle->m_pResource, m_pClock);
    // The end stops the timeline: disabled and back at the start.
    EXPECT_FALSE(pBurst->GetState().IsEnabled());
    EXPECT_EQ(pBurst->GetCurrentEvent(), 0);
    EXPECT_EQ(pBurst->GetElapsedTime(), 0.0f);
}

TEST_F(TimeLineTest, TwoPlaysFireTwiceAndEndOnTheFirstTickPastTheSecondPlay)
{
    BringClock();
    TimeLineComponent* pTwice = Timeline("Twice");
    EXPECT_EQ(Run(pTwice, 0.25f, 2), (Events{"Twice:Go:Once"}));
    // At exactly 1.0 s the play has not ended; the next tick starts the second with its overshoot.
    EXPECT_EQ(Run(pTwice, 0.25f, 2), Events{});
    EXPECT_EQ(Run(pTwice, 0.25f), Events{});
    EXPECT_EQ(pTwice->GetCurrentLoop(), 2);
    EXPECT_EQ(pTwice->GetElapsedTime(), 0.25f);
    EXPECT_EQ(Run(pTwice, 0.25f), (Events{"Twice:Go:Once"}));
    EXPECT_EQ(Run(pTwice, 0.25f, 2), Events{});
    EXPECT_EQ(Run(pTwice, 0.25f), (Events{"Twice:end"}));
}

TEST_F(TimeLineTest, NoEntriesEndAfterTheDelayAlone)
{
    BringClock();
    TimeLineComponent* pEmpty = Timeline("Empty");
    EXPECT_EQ(pEmpty->GetEndTime(), 2.0f);
    EXPECT_EQ(Run(pEmpty, 0.5f, 4), Events{});
    EXPECT_EQ(Run(pEmpty, 0.5f), (Events{"Empty:end"}));
}

TEST_F(TimeLineTest, ANegativeLoopCountPlaysForEver)
{
    BringClock();
    TimeLineComponent* pForever = Timeline("Forever");
    EXPECT_EQ(pForever->GetLoopCount(), 0);
    EXPECT_EQ(pForever->GetCurrentLoop(), 0);
    const Events events = Run(pForever, 0.25f, 200);
    EXPECT_GE(events.size(), 60u);
    for (const std::string& event : events)
        EXPECT_EQ(event, "Forever:Tick:Tock");
    EXPECT_TRUE(pForever->GetState().IsEnabled());
}

TEST_F(TimeLineTest, AnEarlierEntryListedLaterIsHeldBack)
{
    BringClock();
    TimeLineComponent* pUnordered = Timeline("Unordered");
    EXPECT_EQ(Run(pUnordered, 0.5f, 9), Events{});
    EXPECT_EQ(Run(pUnordered, 0.5f), (Events{"Unordered:Late:First", "Unordered:Early:Second"}));
}

TEST_F(TimeLineTest, StopThenPlayRestartsFromTheFirstEntryAndPauseKeepsThePlace)
{
    BringClock();
    TimeLineComponent* pTwice = Timeline("Twice");
    Run(pTwice, 0.25f, 6);
    EXPECT_EQ(pTwice->GetCurrentLoop(), 2);
    pTwice->Stop();
    EXPECT_FALSE(pTwice->GetState().IsEnabled());
    EXPECT_EQ(pTwice->GetCurrentLoop(), 1);
    pTwice->Play();
    EXPECT_TRUE(pTwice->GetState().IsEnabled());
    EXPECT_EQ(Run(pTwice, 0.25f, 9), (Events{"Twice:Go:Once", "Twice:Go:Once", "Twice:end"}));

    // Through the entity: a paused timeline is not ticked and keeps its place; the events are
    // delivered at the end of the resource system's tick.
    pTwice->Play();
    pTwice->Reset();
    for (const char* pOther : {"Burst", "Empty", "Forever", "Unordered", "Bare"})
        Timeline(pOther)->Stop();
    // (Frames of at most 0.1 s: the resource system clamps longer ones.)
    for (int i = 0; i < 4; ++i)
        m_pResources->Tick(0.0625f);
    pTwice->Pause();
    m_pResources->Tick(0.0625f);
    EXPECT_EQ(pTwice->GetElapsedTime(), 0.25f);
    pTwice->Play();
    for (int i = 0; i < 3; ++i)
        m_pResources->Tick(0.0625f);
    EXPECT_EQ(m_Recorder.Take(), Events{});
    m_pResources->Tick(0.0625f);
    EXPECT_EQ(m_Recorder.Take(), (Events{"Twice:Go:Once"}));
    // Nor does the entity's pause tick move it.
    m_pResources->Pause(true);
    m_pResources->Tick(0.0625f);
    m_pResources->Pause(false);
    EXPECT_EQ(pTwice->GetElapsedTime(), 0.5f);
}

TEST_F(TimeLineTest, ShowTimeLineInfoLogsEachEntryItsFiringAndTheEnd)
{
    RegistryBool show("Debug", "ShowTimeLineInfo", false);
    show = true;
    BringClock();
    show = false;
    EXPECT_TRUE(LogContains("Adding: (1.000000) Say : C\n"));
    show = true;
    Run(Timeline("Burst"), 1.5f);
    show = false;
    EXPECT_TRUE(LogContains("[Clock:Burst] Event: (0.000000) [Say] : [A]\n"));
    EXPECT_TRUE(LogContains("[Clock:Burst] Event: (1.000000) [Say] : [C]\n"));
    EXPECT_TRUE(LogContains("Clock:Burst Ending\n"));
}
