#pragma once
// A level entity that plays one sound at its place: a wave asset with its own play parameters, or
// a designer event through a pooled wrapper. It can start when the level starts or on request,
// follows its world matrix for 3-D sound, reports the natural end of a wave sound with the event
// "EndOfTrack" on its channel, and can draw its ranges. Main thread only.
#include "Platform/FMOD/FMOD.h"
#include "Tools/Engine/Audio/SoundParams.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Foundation/VQMath.h"

class DesignerEvent;

class SoundEmitterEntity : public Entity
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    enum
    {
        EventNameSize = 128,
        ChannelMethodCount = 6,
    };

    static DefaultSerializer<SoundEmitterEntity> s_Serializer;

    SoundEmitterEntity();
    ~SoundEmitterEntity() override;

    /// The entity part, then "UseDesignerEvent", "EventName" (designer-event mode) or the wave keys
    /// ("SoundAsset", "Volume", "LoopCount", "Radius", "OuterRadius", "DopplerLevel"), then
    /// "BeginPlaying" and "WorldMatrix".
    void Init(ObjectSerializer* pSerializer) override;
    using Entity::Init;
    void Uninit() override;
    /// Adds the six channel methods, takes the wrapper, pushes the matrix and plays when enabled
    /// and "BeginPlaying" is set.
    void Bind() override;
    /// Stops at once; the channel's end callback is detached so the kit never reaches this entity
    /// after it has gone.
    void Unbind() override;
    void Tick(float deltaSeconds) override;
    /// On: plays when "BeginPlaying" is set and there is a sound; off: stops at once. Then sends
    /// "Enabled"(on) on the entity's channel.
    void Enable(bool on) override;
    /// Moves the emitter, with the velocity of the move over the engine's last frame.
    void ResetWorldMatrix(const Matrix& matrix) override;
    const Matrix* GetWorldMatrix() override { return &m_WorldMatrix; }
    using Entity::GetWorldMatrix;
    virtual void SetWorldMatrix(const Matrix* pMatrix, const Vector* pVelocity);

    /// Nothing when disabled. A given wave asset becomes the emitter's (null: the present one).
    void Play(ResourceHandle* pWavAsset);
    /// The wave asset of that name; asserts when it is not loaded.
    void PlayWavByName(const char* pName);
    /// Neither forgets the channel nor sends "EndOfTrack": the end callback does both.
    void Stop(float fadeSeconds);
    void Fade(float targetVolume, float seconds);
    /// Wave mode only.
    void SetAudioParameters(float volume, int loopCount, float radius, float outerRadius, float dopplerLevel);
    /// 0 in designer-event mode, the kit's count for a playing wave, -2 when nothing plays.
    int GetCurrentLoopCount();
    FMOD::Channel* GetSoundChannel() const { return m_pChannel; }
    /// Takes the sound's 3-D flag from the wrapper or the wave asset when there is one.
    bool GetIs3D();
    /// The wave sound ended by itself: the channel is forgotten and "EndOfTrack" queued.
    void Stopped();
    void RenderDebugHelpers();

    DesignerEvent* GetDesignerEvent() const { return m_pDesignerEvent; }
    const SoundParams& GetSoundParams() const { return m_SoundParams; }
    ResourceHandle* GetSoundAsset() const { return m_pSoundAssetHandle; }
    bool IsWaitingForStream() const { return m_WaitingForStreamToStart; }

    void OnPlay(const ArgList& list);
    void OnStop(const ArgList& list);
    void OnFade(const ArgList& list);
    void OnPlayWav(const ArgList& list);
    void OnPlayDesignerEvent(const ArgList& list);
    void OnSetAudioParameters(const ArgList& list);

    static FMOD_RESULT F_CALLBACK SoundEmitterFMODcallback(FMOD_CHANNEL* pChannel, FMOD_CHANNEL_CALLBACKTYPE type,
                                                           void* pCommandData1, void* pCommandData2);

private:
    typedef void (SoundEmitterEntity::*EmitterHandler)(const ArgList&);
    static EmitterHandler GetEmitterMethod(int index, ArgSig* pSig);
    /// The kit's end callback on the channel reaches this emitter; `pWhere` names the caller in asserts.
    void AttachChannelCallback(const char* pWhere);
    /// The channel no longer reaches this emitter.
    void DetachChannelCallback();

    Matrix m_WorldMatrix;
    ResourceHandle* m_pSoundAssetHandle;
    SoundParams m_SoundParams;
    bool m_Is3D;
    bool m_BeginPlaying;
    FMOD::Channel* m_pChannel;
    DesignerEvent* m_pDesignerEvent;
    bool m_WaitingForStreamToStart;
    bool m_UseDesignerEvent;
    char* m_EventNameBuffer;
};
