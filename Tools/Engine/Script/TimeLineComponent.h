#pragma once
// Plays a designer's list of timed entries on its entity: as the component's clock passes each
// entry's time it queues "TimeLineEvent" (entity handle, component name, verb, noun) on the entity's
// channel; after the last entry and the loop delay it plays again or ends with "TimeLineEnded"
// (entity handle, component name). A loop count of 0 or less plays for ever. Main thread only.
#include "Tools/Engine/Core/Component.h"

class StringPool;
class StringRef;

struct TimeLineEvent
{
    TimeLineEvent() : time(0.0f), pVerb(nullptr), pNoun(nullptr) {}

    /// Seconds from the start of a play.
    float time;
    StringRef* pVerb;
    StringRef* pNoun;
};

class TimeLineComponent : public Component
{
    VQ_DECLARE_COMPONENT_TYPE()
public:
    enum
    {
        /// Verbs and nouns keep at most 255 characters.
        TextSize = 256,
    };

    static DefaultSerializer<TimeLineComponent> s_Serializer;

    TimeLineComponent();
    /// Gives back what Uninit did not (a component freed without it).
    ~TimeLineComponent() override;

    /// "TimeLineEvents" (each entry's missing "Time", "Verb" or "Noun" carried from the entry
    /// before; the first's are 0.0 and ""), "LoopCount" (absent: 1; negative: 0) and "LoopDelay".
    void Init(ObjectSerializer* pSerializer, Resource* pParent) override;
    using Component::Init;
    void Uninit() override;
    /// Fires the entries whose time has passed, in list order, then ends or starts the next play
    /// once the clock is past the end of this one (the overshoot carries over).
    void Tick(float deltaSeconds) override;
    /// Back to the first entry of the first play; the enabled state is kept.
    void Reset() override;
    /// Disabled, position kept.
    void Pause() override;
    void Play() override;
    /// Reset and disabled.
    void Stop() override;

    int GetNumEvents() const { return m_NumEvents; }
    const TimeLineEvent* GetEvent(int index) const
    {
        return index >= 0 && index < m_NumEvents ? &m_pTimeLineEvents[index] : nullptr;
    }
    int GetCurrentEvent() const { return m_CurrentEvent; }
    int GetLoopCount() const { return m_LoopCount; }
    int GetCurrentLoop() const { return m_CurrentLoop; }
    float GetEndTime() const { return m_EndTime; }
    float GetElapsedTime() const { return m_ElapsedTime; }

private:
    void FreeEvents();
    /// Queues the event on the parent entity's channel; the entry is null for "TimeLineEnded".
    void QueueEvent(const char* pEventName, const TimeLineEvent* pEvent);

    StringPool* m_pStringPool;
    TimeLineEvent* m_pTimeLineEvents;
    int m_NumEvents;
    int m_CurrentEvent;
    int m_LoopCount;
    int m_CurrentLoop;
    float m_EndTime;
    float m_ElapsedTime;
};
