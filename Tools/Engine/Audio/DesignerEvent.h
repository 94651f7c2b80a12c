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

    /// Reads the event's mode, playback behaviour and 3-D distances from its information-only
    /// instance and remembers the name; no instance is taken. False (with an assert for an unknown
    /// name) when the kit has no such event.
    bool Init(const char* pEventName);
    /// Takes a kit instance by the event's playback behaviour, applies the remembered volume, 3-D
    /// placement and parameter, and starts it. A refused instance is no error.
    void Start();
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
    /// The first parameter name set since the wrapper was taken is remembered, with the last value
    /// set under any name; both are applied again on every start.
    void SetParameter(const char* pName, float value);
    /// 3-D events only: stores the vectors (none may be null) and places the instance.
    void Set3DAttributes(const Vector* pPosition, const Vector* pVelocity, const Vector* pLook);
    /// Called by the owner each frame: a playing event whose instance the kit has taken back starts
    /// again once the listener is within its maximum distance.
    void Tick(float deltaSeconds);

    bool IsPlaying() const { return m_Playing; }
    bool Is3D() const { return m_Is3D; }
    float GetMinDistanceSquared() const { return m_MinDistanceSquared; }
    float GetMaxDistanceSquared() const { return m_MaxDistanceSquared; }
    bool IsHandleValid() const { return m_HandleValid; }
    FMOD::Event* GetEventHandle() const { return m_pEventHandle; }
    const char* GetEventName() const { return m_EventName; }
    const char* GetParameterName() const { return m_ParameterName; }
    float GetParameterValue() const { return m_ParameterValue; }
    MaxPlaybacksBehaviorType GetMaxPlaybacksBehavior() const { return m_MaxPlaybacksBehavior; }
    const Vector& GetPosition() const { return m_Position; }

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
