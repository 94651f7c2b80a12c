#include "Tools/Engine/Audio/SoundSystem.h"

#include "Tools/Engine/Foundation/Status.h"

void SoundSystem::ApplySoundParameters(FMOD::Channel* pChannel, const SoundParams* pParams, bool is3D)
{
    FMOD_RESULT result = pChannel->setVolume(pParams->volume);
    VQASSERT(result == FMOD_OK, "SoundSystem::ApplySoundParameters set volume failed");
    result = pChannel->setPriority(pParams->priority);
    VQASSERT(result == FMOD_OK, "SoundSystem::ApplySoundParameters set priority failed");
    result = pChannel->setLoopCount(pParams->loopCount - 1);
    VQASSERT(result == FMOD_OK, "SoundSystem::ApplySoundParameters set loop count failed");
    if (is3D)
    {
        result = pChannel->set3DMinMaxDistance(pParams->radius, pParams->outerRadius);
        VQASSERT(result == FMOD_OK, "SoundSystem::ApplySoundParameters set 3DMinMaxDistance failed");
        result = pChannel->set3DDopplerLevel(pParams->dopplerLevel);
        VQASSERT(result == FMOD_OK, "SoundSystem::ApplySoundParameters set 3DDopplerLevel failed");
        FMOD_VECTOR position, velocity;
        ToFMODVector(&position, pParams->position);
        ToFMODVector(&velocity, pParams->velocity);
        result = pChannel->set3DAttributes(&position, &velocity);
        VQASSERT(result == FMOD_OK, "SoundSystem::ApplySoundParameters set 3DAttributes failed");
    }
    else
    {
        result = pChannel->setPan(pParams->pan);
        VQASSERT(result == FMOD_OK, "SoundSystem::ApplySoundParameters set pan failed");
    }
}

void SoundSystem::StopSound(FMOD::Channel* pChannel, float fadeSeconds)
{
    if (!pChannel)
        return;
    if (fadeSeconds > 0.0f)
    {
        float volume = 0.0f;
        FMOD_ERRCHECK(pChannel->getVolume(&volume), "");
        CreateAudModFadeChannel(pChannel, fadeSeconds, volume, 0.0f, true);
        return;
    }
    MarkForReleasePlayingStreamBuffer(pChannel);
    FMOD_RESULT result = pChannel->stop();
    if (result != FMOD_OK && result != FMOD_ERR_INVALID_HANDLE)
        StatusPrintf(SU_Engine, SI_Info, "SoundSystem::StopSound - FMOD::Error returned\n");
}

void SoundSystem::FadeSound(FMOD::Channel* pChannel, float targetVolume, float seconds)
{
    float volume = 0.0f;
    FMOD_ERRCHECK(pChannel->getVolume(&volume), "");
    CreateAudModFadeChannel(pChannel, seconds, volume, targetVolume, false);
}

bool SoundSystem::GetStreamingSound(const ResourceID& id, PlayingStreamRecord* pRecord)
{
    for (int i = 0; i < m_StreamingSoundPlayingList.GetSize(); ++i)
    {
        if (m_StreamingSoundPlayingList[i].resourceId == id)
        {
            *pRecord = m_StreamingSoundPlayingList[i];
            return true;
        }
    }
    return false;
}

bool SoundSystem::GetStreamingSound(const ResourceID& id, StreamingStartRecord* pRecord)
{
    for (int i = 0; i < m_StreamingSoundStartList.GetSize(); ++i)
    {
        if (m_StreamingSoundStartList[i].resourceId == id)
        {
            *pRecord = m_StreamingSoundStartList[i];
            return true;
        }
    }
    return false;
}

bool SoundSystem::MarkForReleasePlayingStreamBuffer(FMOD::Channel* pChannel)
{
    for (int i = 0; i < m_StreamingSoundPlayingList.GetSize(); ++i)
    {
        if (m_StreamingSoundPlayingList[i].pChannel == pChannel)
        {
            AddMarkedForReleaseSound(m_StreamingSoundPlayingList[i].pSound);
            m_StreamingSoundPlayingList.Remove(i);
            return true;
        }
    }
    return false;
}

void SoundSystem::AddMarkedForReleaseSound(FMOD::Sound* pSound)
{
    m_MarkedForRelease.Add(pSound);
}

void SoundSystem::MarkForReleaseAllPlayingStreamBuffers()
{
    for (int i = 0; i < m_StreamingSoundPlayingList.GetSize(); ++i)
        AddMarkedForReleaseSound(m_StreamingSoundPlayingList[i].pSound);
    m_StreamingSoundPlayingList.Clear();
}

FMOD_RESULT F_CALLBACK SoundSystem::markedForReleaseFMODcallback(FMOD_CHANNEL* pChannel, FMOD_CHANNEL_CALLBACKTYPE type,
                                                                 void*, void*)
{
    if (type == FMOD_CHANNEL_CALLBACKTYPE_END)
        Instance()->MarkForReleasePlayingStreamBuffer(reinterpret_cast<FMOD::Channel*>(pChannel));
    return FMOD_OK;
}

void SoundSystem::StreamingSoundsWorkerTick(float)
{
    for (int i = 0; i < m_StreamingSoundStartList.GetSize(); ++i)
    {
        StreamingStartRecord& start = m_StreamingSoundStartList[i];
        FMOD_OPENSTATE state = FMOD_OPENSTATE_LOADING;
        FMOD_RESULT result = start.pSound->getOpenState(&state, nullptr, nullptr);
        VQASSERT(result == FMOD_OK,
                 "SoundSystem::StreamingSoundsWorkerTick error checking on streaming sound open state");
        // Still opening, or failed: the record waits.
        if (state != FMOD_OPENSTATE_READY)
            continue;
        FMOD::Channel* pChannel = nullptr;
        if (!start.stopPending)
        {
            FMOD::Sound* pSubSound = nullptr;
            start.pSound->getSubSound(0, &pSubSound);
            result = m_pSystem->playSound(FMOD_CHANNEL_FREE, pSubSound, true, &pChannel);
            VQASSERT(result == FMOD_OK, "SoundSystem::StreamingSoundsWorkerTick error playing streaming sound");
        }
        if (start.stopPending || !pChannel)
        {
            // A stream stopped while opening, or one no voice would take, is given back.
            start.pSound->release();
        }
        else
        {
            PlayingStreamRecord playing;
            playing.resourceId = start.resourceId;
            playing.pChannel = pChannel;
            playing.pSound = start.pSound;
            m_StreamingSoundPlayingList.Add(playing);
            if (start.ppChannelReceiver)
                *start.ppChannelReceiver = pChannel;
            ApplySoundParameters(pChannel, &start.playParams, start.is3D);
            AddToChannelGroup(start.groupName, pChannel);
            ApplyReverb(pChannel);
            result = pChannel->setPaused(false);
            VQASSERT(result == FMOD_OK,
                     "SoundSystem::StreamingSoundsWorkerTick error applying sound parameters to streaming sound");
            FMOD_ERRCHECK(pChannel->setCallback(markedForReleaseFMODcallback), "");
            FMOD_ERRCHECK(pChannel->setUserData(start.pSound), "");
        }
        // The last record moves into the gap and is visited next.
        m_StreamingSoundStartList.Remove(i);
        --i;
    }
}
