#pragma once
// The kit's sound side: a sound renderer on the audio kit, the audio/video synchronisation object and
// the video player. Movies of ours carry no sound or video, so these only keep what they were given.
#include "Platform/Scaleform/GSystem.h"

namespace FMOD
{
class System;
}

class GSoundRenderer : public GRefCountBase
{
};

class GSoundRendererFMOD : public GSoundRenderer
{
public:
    static GSoundRendererFMOD* CreateSoundRenderer();
    /// Succeeds given a system (not owned).
    bool Initialize(FMOD::System* pSystem, bool callUpdate, bool threaded);
    FMOD::System* GetSystem() const { return m_pSystem; }
    bool GetCallUpdate() const { return m_CallUpdate; }
    bool GetThreaded() const { return m_Threaded; }

private:
    FMOD::System* m_pSystem = nullptr;
    bool m_CallUpdate = false;
    bool m_Threaded = false;
};

class GFxAudio : public GRefCountBase
{
public:
    enum SyncType
    {
        NoSync = 0,
        AudioMaster = 1,
        VideoMaster = 2,
    };
    /// `maxTimeDifference` in seconds; `checkFrameInterval` in frames.
    GFxAudio(GSoundRenderer* pRenderer, float maxTimeDifference = 0.1f, UInt checkFrameInterval = 15,
             SyncType syncType = AudioMaster);
    GSoundRenderer* GetSoundRenderer() const { return m_pRenderer; }
    float GetMaxTimeDifference() const { return m_MaxTimeDifference; }
    UInt GetCheckFrameInterval() const { return m_CheckFrameInterval; }
    SyncType GetSyncType() const { return m_SyncType; }

private:
    GPtr<GSoundRenderer> m_pRenderer;
    float m_MaxTimeDifference;
    UInt m_CheckFrameInterval;
    SyncType m_SyncType;
};

class GFxVideo : public GRefCountBase
{
public:
    explicit GFxVideo(bool useSeparateThread = true) : m_UseSeparateThread(useSeparateThread) {}
    void SetSoundSystem(GSoundRenderer* pRenderer);
    GSoundRenderer* GetSoundSystem() const { return m_pSoundSystem; }
    bool GetUseSeparateThread() const { return m_UseSeparateThread; }

private:
    bool m_UseSeparateThread;
    GPtr<GSoundRenderer> m_pSoundSystem;
};
