#pragma once
// A wrapper of one designer event from the sound system's fixed pool: it remembers the event's
// name, volume, 3-D placement and one parameter, so the event can be faded, stopped, restarted when
// the kit has stolen its instance, and given back. A wrapper is either on the pool's free list or
// owned by one user. Main thread only.
#include "Platform/FMOD/FMODEvent.h"
#include "Tools/Engine/Foundation/VQMath.h"

/// What the event does at its playback limit (the kit's values).
enum MaxPlaybacksBehaviorType
{
    MaxPlaybacksBehaviorType_StealOldest = 1,
    MaxPlaybacksBehaviorType_StealNewest = 2,
    MaxPlaybacksBehaviorType_StealQuietest = 3,
    MaxPlaybacksBehaviorType_JustFail = 4,
    MaxPlaybacksBehaviorType_JustFailIfQuietest = 5,
};

class DesignerEvent
{
public:
    enum
    {
        NameSize = 128,
    };

    DesignerEvent();

    /// Volume to apply: stored, and set on the instance while the handle is valid. An instance the
    /// kit has taken back clears the handle without a report.
    void SetVolume(float volume);
    float GetVolume() const { return m_Volume; }
    /// 0 or less stops the instance at once; more fades it to silence over that many seconds and
    /// then stops it. Either way the wrapper counts as stopped from now on.
    void Stop(float fadeSeconds);
    /// Gives the wrapper back to the sound system's pool with every field reset. It does not stop
    /// the instance: owners stop the event first. A wrapper already free stays free once.
    void Release();

    bool IsPlaying() const { return m_Playing; }
    bool Is3D() const { return m_Is3D; }
    float GetMinDistanceSquared() const { return m_MinDistanceSquared; }
    float GetMaxDistanceSquared() const { return m_MaxDistanceSquared; }

private:
    friend class SoundSystem;

    /// Every field at its value on the free list.
    void Reset();

    FMOD::Event* m_pEventHandle;
    bool m_HandleValid;
    float m_Volume;
    Vector m_Position;
    Vector m_Velocity;
    Vector m_Look;
    char m_ParameterName[NameSize];
    float m_ParameterValue;
    bool m_Playing;
    bool m_Is3D;
    float m_MinDistanceSquared;
    float m_MaxDistanceSquared;
    MaxPlaybacksBehaviorType m_MaxPlaybacksBehavior;
    char m_EventName[NameSize];
};
