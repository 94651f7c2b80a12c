#pragma once
// The engine's one owner of the audio kit: it starts the kit with its memory in the heap "FMOD",
// keeps the named channel groups and their volumes, runs timed volume changes (audio mods), places
// the 3-D listener, pauses and stops everything, keeps one of the kit's two reverb instances
// current, and drives the streams and the kit's update once per frame. Every kit result goes
// through FMOD_ERRCHECK. Main thread only, except the kit's memory hooks.
#include "Platform/FMOD/FMOD.h"
#include "Platform/FMOD/FMODEvent.h"
#include "Tools/Engine/Audio/DesignerEvent.h"
#include "Tools/Engine/Audio/SoundParams.h"
#include "Tools/Engine/Core/Resource.h"
#include "Tools/Engine/Foundation/ContainerList.h"
#include "Tools/Engine/Foundation/VQMath.h"

class ResourceHandle;

enum
{
    /// Group names are kept and compared in this many characters.
    SoundGroupNameSize = 48,
};

/// A stream being opened in the background.
struct SoundStreamingStartRecord
{
    FMOD::Sound* pSound = nullptr;
    SoundParams playParams;
    bool is3D = false;
    /// Where the caller wants the channel written once the stream starts; may be null.
    FMOD::Channel** ppChannelReceiver = nullptr;
    char groupName[SoundGroupNameSize] = {};
    /// Release the stream instead of playing it once it has opened.
    bool stopPending = false;
    ResourceID resourceId;
};

/// A stream that has started.
struct SoundPlayingStreamRecord
{
    ResourceID resourceId;
    FMOD::Channel* pChannel = nullptr;
    FMOD::Sound* pSound = nullptr;
};

// Ids are relocatable, so the records are too.
template <> struct ContainerRelocatable<SoundStreamingStartRecord> : std::true_type
{
};
template <> struct ContainerRelocatable<SoundPlayingStreamRecord> : std::true_type
{
};

/// Reports a kit result other than FMOD_OK as "FMOD error: (%d) %s (%s)\n" with the kit's text and
/// `pContext` (a name, an id or ""). One assert site: skipping it silences every kit check for the
/// rest of the run. Never changes the caller's path.
void FMOD_ERRCHECK(FMOD_RESULT result, const char* pContext);
void ToFMODVector(FMOD_VECTOR* pOut, const Vector& v);

class SoundSystem : public SystemResource
{
    VQ_DECLARE_RESOURCE_TYPE()

public:
    enum
    {
        DesignerEventPoolSize = 64,
        /// Each stream list holds at most this many records.
        MaxStreams = 12,
    };

    struct ChannelGroupDataType
    {
        FMOD::ChannelGroup* pChannelGroup = nullptr;
        /// As set with SetChannelGroupVolume; fades are relative to it.
        float volume = 1.0f;
        /// As applied now: fades and pause fades move it.
        float currentVolume = 1.0f;
    };

    enum AudioModType
    {
        AudioModType_FadeChannel = 0,
        AudioModType_FadeEvent = 1,
        AudioModType_FadeChannelGroup = 2,
        /// Declared, never made; processing leaves such a record alone.
        AudioModType_PauseChannel = 3,
        AudioModType_PauseChannelGroup = 4,
    };

    /// One timed volume change; times are engine timestamps in seconds.
    struct AudioModRecord
    {
        AudioModType type;
        union
        {
            FMOD::Channel* pChannel;
            ChannelGroupDataType* pChannelGroupData;
            DesignerEvent* pEvent;
        };
        float startTime;
        float endTime;
        float startValue;
        float endValue;
        /// Non-zero: stop the channel or event when the change ends (not used for groups).
        float stopAtEnd;
    };

    typedef SoundStreamingStartRecord StreamingStartRecord;
    typedef SoundPlayingStreamRecord PlayingStreamRecord;

    enum PrimedStatusType
    {
        PrimedStatusType_Priming = 0,
        PrimedStatusType_Primed = 1,
        PrimedStatusType_Playing = 2,
    };

    /// A stream opened ahead of its play.
    struct PrimedStreamRecord
    {
        /// One reference held.
        ResourceHandle* pSoundAssetHandle = nullptr;
        PrimedStatusType primedStatus = PrimedStatusType_Primed;
        SoundParams playParams;
        FMOD::Channel** ppChannelReceiver = nullptr;
        FMOD::Channel* pChannel = nullptr;
        FMOD::Sound* pSound = nullptr;
        bool playWhenPrimed = false;
    };

    /// Made on first use, in the heap current then; never destroyed.
    static SoundSystem* Instance();
    ~SoundSystem() override;

    /// Starts the kit: `maxChannels` voices, init flag 4 when `flag`; `poolSize` is ignored (the
    /// wrapper pool always holds 64). Kit failures assert and start-up goes on.
    void Init(int maxChannels, int maxStreams, int poolSize, bool flag);
    /// Releases the kit and forgets every group, stream, audio mod, free wrapper and listener; a
    /// later Init starts afresh. Nothing when not started.
    void Uninit() override;
    /// Both run the frame's sound work with the frame's seconds.
    void Tick(float deltaSeconds) override;
    void PauseTick(float deltaSeconds) override;

    FMOD::System* GetSystem() const { return m_pSystem; }
    FMOD::EventSystem* GetEventSystem() const { return m_pEventSystem; }

    /// False (with an assert) for a name in use, without regard to case.
    bool CreateChannelGroup(const char* pName);
    /// "MASTER" (any case) is the kit's master group; an unknown name asserts and gives null. The
    /// record moves when a later CreateChannelGroup grows the list.
    ChannelGroupDataType* GetChannelGroup(const char* pName);
    /// Sets the group's volume and the volume of the designer category of the same name.
    void SetChannelGroupVolume(const char* pName, float volume);
    /// Fades from the group's present volume to `factor` times its set volume.
    void FadeChannelGroupVolume(const char* pName, float factor, float seconds);
    void AddToChannelGroup(const char* pName, FMOD::Channel* pChannel);

    /// The listener's place follows this entity's world position (null: it stays where it is).
    /// One reference is held until the next call or Uninit.
    void RegisterListenerPosition(ResourceHandle* pHandle);
    /// The listener's orientation follows this entity's look and up.
    void RegisterListenerOrientation(ResourceHandle* pHandle);
    Vector GetListenerPosition() const { return m_ListenerPosition; }

    /// The third argument is not used.
    void PauseAllSounds(bool pause, float fadeSeconds, bool unused);
    /// The last pause request.
    bool GetPauseSoundState() const { return m_CurrentPauseAllSoundsState; }
    void StopAllSounds();

    void CreateAudModFadeChannel(FMOD::Channel* pChannel, float seconds, float startValue, float endValue,
                                 bool stopAtEnd);
    void CreateAudModFadeDesignerEvent(DesignerEvent* pEvent, float seconds, float startValue, float endValue,
                                       bool stopAtEnd);
    void CreateAudModFadeChannelGroup(ChannelGroupDataType* pGroup, float seconds, float startValue, float endValue);
    /// As a group fade; at its end the group (and its category) is paused when `endValue` <= 0, else resumed.
    void CreateAudModPauseChannelGroup(ChannelGroupDataType* pGroup, float seconds, float startValue, float endValue);

    /// Plays the wave asset of that id; asserts "Sound asset (%s) not available" when it is not loaded.
    bool PlaySound(const char* pName, const SoundParams* pParams, FMOD::Channel** ppChannel);
    /// Plays a wave asset: an in-memory sound starts now (null parameters: the kit's defaults), a
    /// sync-primed stream starts now or when its open ends, another stream starts in a later tick
    /// (null parameters: the defaults) and its channel is written to `*ppChannel` then. `ppChannel`
    /// may be null. False when nothing was or will be started: not a loaded wave asset, no data in
    /// this language, a failed open, or a stream list full.
    bool PlaySound(ResourceHandle* pWavAsset, const SoundParams* pParams, FMOD::Channel** ppChannel);
    /// Applies volume, priority, loop count and either the 3-D distances, Doppler and position or the pan.
    void ApplySoundParameters(FMOD::Channel* pChannel, const SoundParams* pParams, bool is3D);
    /// Null does nothing. 0 or less: stops at once (a stream's sound is released at the end of the
    /// tick); more: fades to silence, then stops.
    void StopSound(FMOD::Channel* pChannel, float fadeSeconds);
    void FadeSound(FMOD::Channel* pChannel, float targetVolume, float seconds);
    /// Null does nothing; either vector may be null (kept as it is).
    void SetSound3DAttributes(FMOD::Channel* pChannel, const Vector* pPosition, const Vector* pVelocity);
    /// The kit's answer; false for null or an ended channel.
    static bool IsSoundPlaying(FMOD::Channel* pChannel);
    /// A stream still opening for this receiver is released instead of played once open, and a
    /// primed stream waiting to start for it no longer starts; false when neither was found (also
    /// for a null receiver).
    bool StopPendingStream(FMOD::Channel** ppReceiver);
    /// The first record of that id, copied; false when none.
    bool GetStreamingSound(const ResourceID& id, PlayingStreamRecord* pRecord);
    bool GetStreamingSound(const ResourceID& id, StreamingStartRecord* pRecord);
    /// Moves the channel's stream sound to the list released at the end of the tick; false when the
    /// channel plays no stream.
    bool MarkForReleasePlayingStreamBuffer(FMOD::Channel* pChannel);
    void AddMarkedForReleaseSound(FMOD::Sound* pSound);
    void MarkForReleaseAllPlayingStreamBuffers();
    /// Starts the streams that have opened since the last tick; a stream that failed to open asserts
    /// and is given up.
    void StreamingSoundsWorkerTick(float deltaSeconds);

    /// Opens a streamed wave asset ahead of its play (again, when it has a record: the old stream is
    /// released). The record holds one reference to the asset until ReleasePrimedStream.
    void PrimeStream(ResourceHandle* pWavAsset, bool blocking);
    /// The record of the asset's id, or null. Moves when records are removed.
    PrimedStreamRecord* GetPrimedStreamRecord(ResourceHandle* pWavAsset);
    void ReleasePrimedStream(ResourceHandle* pWavAsset);
    /// Starts the record's opened stream with its parameters.
    void PlayPrimedStream(PrimedStreamRecord* pRecord);
    /// Marks finished opens primed and starts those waiting to play; a failed open asserts and
    /// leaves the record primed without a stream, for the next play to open again.
    void ProcessPrimedStreams();

    int GetGlobalReverbInstance() const { return m_GlobalReverbInstance; }
    void CycleGlobalReverbInstance();
    /// The record's Instance must be the current one.
    void SetGlobalReverb(const FMOD_REVERB_PROPERTIES* pReverbProperties);
    /// Sends an "sfx" channel to the current reverb instance only; any other channel, and the groups
    /// "music" and "ui", stay dry on both. Called for every channel started, before it is unpaused.
    void ApplyReverb(FMOD::Channel* pChannel);

    /// A wrapper of the pool, initialised for the event; null when the event is unknown or (with an
    /// assert) when every wrapper is taken.
    DesignerEvent* GetDesignerEvent(const char* pEventName);
    /// Starts an instance without a wrapper, at `pPosition` when given; true when it started.
    bool PlayDesignerSound(const char* pEventName, const Vector* pPosition);
    /// Fades the wrapper's volume from its present one to `targetVolume`; it keeps playing.
    void FadeDesignerEvent(DesignerEvent* pEvent, float targetVolume, float seconds);
    /// Drops every audio mod that targets the wrapper.
    void RemoveAudModsForEvent(DesignerEvent* pEvent);

    /// Free pool wrappers.
    int GetNumFreeDesignerEvents() const { return m_DesignerEventControlPoolFreeList.GetSize(); }
    /// Running audio mods.
    int GetNumAudioMods() const { return m_AudioModList.GetSize(); }

    /// Test control: wrapper `index` of the pool (0 to 63).
    DesignerEvent* TestGetPoolWrapper(int index) { return &m_DesignerEventControlPool[index]; }
    int GetNumStreamingStarts() const { return m_StreamingSoundStartList.GetSize(); }
    int GetNumPlayingStreams() const { return m_StreamingSoundPlayingList.GetSize(); }
    int GetNumPrimedStreams() const { return m_PrimedStreamList.GetSize(); }
    /// Kit sounds waiting for the end of the tick.
    int GetNumMarkedForRelease() const { return m_MarkedForRelease.GetSize(); }

private:
    friend class DesignerEvent;

    SoundSystem();

    void WorkerTick(float deltaSeconds);
    /// The record of that name (any case; "MASTER" is the master), or null without an assert.
    ChannelGroupDataType* FindChannelGroup(const char* pName);
    void UpdateListener();
    void ProcessAudioModList(float deltaSeconds);
    /// Makes `volume` the group's present one, on its kit group and its category; the category, or null.
    FMOD::EventCategory* ApplyChannelGroupVolume(ChannelGroupDataType* pGroup, float volume);
    /// Starts now on the record's target; a running change of the same type and target is replaced.
    void AddAudioMod(AudioModType type, AudioModRecord record, float seconds, float startValue, float endValue,
                     bool stopAtEnd);
    /// Registration shared by the two listener handles: takes the new reference, then drops the old.
    static void ReplaceListenerHandle(ResourceHandle** ppSlot, ResourceHandle* pHandle);
    void ReleaseDesignerEvent(DesignerEvent* pEvent);
    /// Gives back a primed record's stream, first detaching its channel's end callback.
    void ReleasePrimedSound(PrimedStreamRecord* pRecord);
    /// A finished primed stream opens again, ready for the next play.
    static FMOD_RESULT F_CALLBACK primedFMODcallback(FMOD_CHANNEL* pChannel, FMOD_CHANNEL_CALLBACKTYPE type,
                                                     void* pCommandData1, void* pCommandData2);
    static FMOD_RESULT F_CALLBACK markedForReleaseFMODcallback(FMOD_CHANNEL* pChannel, FMOD_CHANNEL_CALLBACKTYPE type,
                                                               void* pCommandData1, void* pCommandData2);

    FMOD::System* m_pSystem;
    FMOD::EventSystem* m_pEventSystem;
    int m_maxChannels;
    int m_maxStreams;
    ChannelGroupDataType m_MasterChannelGroup;
    ContainerList<ChannelGroupDataType> m_ChannelGroups;
    ContainerList<StreamingStartRecord> m_StreamingSoundStartList;
    ContainerList<PlayingStreamRecord> m_StreamingSoundPlayingList;
    ContainerList<PrimedStreamRecord> m_PrimedStreamList;
    ContainerList<AudioModRecord> m_AudioModList;
    ContainerList<FMOD::Sound*> m_MarkedForRelease;
    DesignerEvent m_DesignerEventControlPool[DesignerEventPoolSize];
    ContainerList<DesignerEvent*> m_DesignerEventControlPoolFreeList;
    SoundParams m_defaultSoundParams;
    int m_inFModCallbackCount;
    ResourceHandle* m_pListenerPositionHandle;
    ResourceHandle* m_pListenerOrientationHandle;
    Vector m_ListenerPosition;
    Vector m_ListenerLook;
    Vector m_ListenerUp;
    int m_GlobalReverbInstance;
    bool m_CurrentPauseAllSoundsState;
    /// Started and added to the resource system.
    bool m_Started;
};
