/*
 * Plays wave assets on FMOD channels and looks after the streams behind them. A memory sound
 * starts at once. An ordinary stream is opened in the background and waits in a start list until
 * StreamingSoundsWorkerTick can play it, then sits in a playing list until its end or a stop
 * queues its sound for release. A sync-primed stream has a lasting record: PrimeStream opens it
 * ahead of time, PlayPrimedStream starts it, and its end callback primes it again. On each path
 * the channel starts paused and is set up before it becomes audible.
 */
#include "Tools/Engine/Audio/SoundSystem.h"

#include "Tools/Engine/Audio/WavAsset.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Foundation/ProfilerTimer.h"
#include "Tools/Engine/Foundation/Status.h"

#include <cstring>

namespace
{
/// The wave data of a loaded wave asset, or null (asserting for anything else).
WavAsset* GetWavAsset(ResourceHandle* pHandle)
{
    Resource* pResource = ResourceHandle::GetResource(pHandle, __FILE__, __LINE__);
    // The type is compared before the static_cast, which checks nothing itself. A missing resource
    // and one of another type both give null, and the caller decides what to report: PrimeStream
    // asserts, PlayPrimedStream just returns.
    return pResource && pResource->GetResourceType() == WavAsset::StaticType() ? static_cast<WavAsset*>(pResource)
                                                                               : nullptr;
}

/// Ex-info of a stream: the bank's region of the package file.
void StreamExInfo(const WavAssetData* pData, FMOD_CREATESOUNDEXINFO* pExInfo)
{
    std::memset(pExInfo, 0, sizeof(*pExInfo));
    pExInfo->cbsize = 112;
    // Length and offset together confine FMOD to one bank inside a larger file. An offset of 4096
    // and a size of 1000 cover bytes 4096 to 5095.
    pExInfo->length = pData->m_streamFileSize;
    pExInfo->fileoffset = pData->m_streamFileOffset;
}

bool IsResourceLoaded(ResourceHandle* pHandle)
{
    return pHandle && pHandle->m_pResource;
}

const char* IdText(ResourceHandle* pHandle)
{
    // Accepts a null handle so that message arguments can be built before the handle has been
    // checked.
    return pHandle ? pHandle->m_ResourceID.ToString() : "";
}
} // namespace

bool SoundSystem::PlaySound(const char* pName, const SoundParams* pParams, FMOD::Channel** ppChannel)
{
    ResourceHandleScope scope{ResourceID(pName)};
    // This only reports the problem; the call below still runs and makes its own checks.
    VQASSERT(IsResourceLoaded(scope.GetHandle()), "Sound asset (%s) not available", pName);
    return PlaySound(scope.GetHandle(), pParams, ppChannel);
}

// True means started or accepted for a later start. A memory sound fills *ppChannel before
// returning, but a stream may do so in a later tick, so the pointer must stay valid until then or
// until the request is withdrawn with StopPendingStream. When false is returned, *ppChannel has
// not been written.
bool SoundSystem::PlaySound(ResourceHandle* pHandle, const SoundParams* pParams, FMOD::Channel** ppChannel)
{
    ProfilerTimer_Scope timer("SoundSystem\\PlaySound");
    if (!pHandle)
        return false;
    Resource* pResource = ResourceHandle::GetResource(pHandle, __FILE__, __LINE__);
    if (!pResource)
        return false;
    const char* pId = IdText(pHandle);
    if (pResource->GetResourceType() != WavAsset::StaticType())
    {
        VQASSERT(FALSE, "SoundSystem::PlaySound unsupported resource %s", pId);
        return false;
    }
    WavAssetData* pData = static_cast<WavAsset*>(pResource)->GetWavData();
    if (!pData)
    {
        StatusPrintf(SU_Engine, SI_Warning, "SoundSystem::PlaySound %s has no sound data in this language\n", pId);
        return false;
    }
    if (!m_pSystem)
        return false;

    FMOD_RESULT result;
    if (!pData->IsStreaming())
    {
        FMOD::Channel* pChannel = nullptr;
        // The channel starts paused so that no audio is heard with the wrong volume, group or
        // reverb.
        result = m_pSystem->playSound(FMOD_CHANNEL_FREE, pData->m_pFModSubSound, true, &pChannel);
        VQASSERT(result == FMOD_OK, "SoundSystem::PlaySound on %s failed", pId);
        if (!pChannel)
            return false;
        // Without parameters a memory sound keeps the kit's defaults.
        if (pParams)
            ApplySoundParameters(pChannel, pParams, pData->m_Is3D);
        // The group comes before the reverb, because ApplyReverb looks for the channel among the
        // members of "sfx".
        AddToChannelGroup(pData->m_GroupName, pChannel);
        ApplyReverb(pChannel);
        result = pChannel->setPaused(false);
        VQASSERT(result == FMOD_OK, "SoundSystem::PlaySound on %s failed", pId);
        if (ppChannel)
            *ppChannel = pChannel;
        return true;
    }

    if (pData->m_SyncPrime)
    {
        // PrimeStream must have made a record for this asset earlier; playing does not create one.
        PrimedStreamRecord* pRecord = GetPrimedStreamRecord(pHandle);
        VQASSERT(pRecord, "SoundSystem::PlaySound Primed Record not found!");
        if (!pRecord)
            return false;
        // Without parameters the record keeps those of its previous play.
        if (pParams)
            pRecord->playParams = *pParams;
        // Replaces any earlier receiver, even with null, so only the latest caller is told the
        // channel.
        pRecord->ppChannelReceiver = ppChannel;
        // A record whose open failed holds no stream: the play opens it again.
        if (pRecord->primedStatus == PrimedStatusType_Primed && pRecord->pSound)
        {
            PlayPrimedStream(pRecord);
            return true;
        }
        StatusPrintf(SU_Engine, SI_Info, "SoundSystem::PlaySound on %s before its primed, start deferred\n", pId);
        // A record still opening needs only the flag set below. One that is playing, or one
        // without a stream, has to be opened again first.
        if (pRecord->primedStatus != PrimedStatusType_Priming)
        {
            // A replay restarts from a fresh open without blocking.
            if (pRecord->primedStatus == PrimedStatusType_Playing)
                StopSound(pRecord->pChannel, 0.0f);
            // The parameters and receiver stored above survive this, since PrimeStream renews the
            // sound, channel and status of an existing record and leaves the rest.
            PrimeStream(pHandle, false);
            // PrimeStream can add to the list, so the record is looked up again instead of
            // carrying the pointer across the call.
            pRecord = GetPrimedStreamRecord(pHandle);
            if (!pRecord)
                return false;
        }
        // ProcessPrimedStreams reads this flag when the stream becomes ready and starts it then.
        pRecord->playWhenPrimed = true;
        return true;
    }

    // The open does not block the caller, which is why the sound cannot be played here and goes
    // through the start list. Looping is on for each stream; ApplySoundParameters later sets how
    // often the channel really repeats.
    FMOD_MODE mode = FMOD_LOWMEM | FMOD_NONBLOCKING | FMOD_LOOP_NORMAL;
    if (pData->m_IsHardware)
        mode |= FMOD_HARDWARE;
    else
    {
        VQASSERT(false, "ERROR: Attempting to use FMOD to play software sounds on the Wii!");
        mode |= FMOD_SOFTWARE;
    }
    mode |= pData->m_Is3D ? (FMOD_3D | pData->m_AttenuationStyle) : FMOD_2D;
    FMOD_CREATESOUNDEXINFO exinfo;
    StreamExInfo(pData, &exinfo);
    FMOD::Sound* pSound = nullptr;
    result = m_pSystem->createStream(pData->m_pStreamFilename, mode, &exinfo, &pSound);
    VQASSERT(result == FMOD_OK, "SoundSystem::PlaySound on %s failed", pId);
    if (!pSound)
        return false;
    // Everything needed for the later start is copied, because the caller's parameters may be gone
    // by then. The asset is remembered by id, not by a counted handle. Without parameters the
    // record's defaults apply, and unlike for a memory sound they are set on the channel.
    StreamingStartRecord start;
    start.pSound = pSound;
    start.is3D = pData->m_Is3D;
    start.ppChannelReceiver = ppChannel;
    start.resourceId = pHandle->m_ResourceID;
    std::strncpy(start.groupName, pData->m_GroupName, SoundGroupNameSize - 1);
    if (pParams)
        start.playParams = *pParams;
    // Comparing the size before and after shows whether Add took the record.
    const int before = m_StreamingSoundStartList.GetSize();
    m_StreamingSoundStartList.Add(start);
    // A full list has asserted: the request is refused and its stream given back.
    if (m_StreamingSoundStartList.GetSize() == before)
    {
        pSound->release();
        return false;
    }
    return true;
}

// Expects a valid pParams and a channel that is still paused, so the changes are not heard one by
// one. is3D must match the mode the sound was opened with, as it selects between position and pan.
void SoundSystem::ApplySoundParameters(FMOD::Channel* pChannel, const SoundParams* pParams, bool is3D)
{
    FMOD_RESULT result = pChannel->setVolume(pParams->volume);
    VQASSERT(result == FMOD_OK, "SoundSystem::ApplySoundParameters set volume failed");
    result = pChannel->setPriority(pParams->priority);
    VQASSERT(result == FMOD_OK, "SoundSystem::ApplySoundParameters set priority failed");
    // FMOD counts the repeats after the first pass. A loopCount of 1 gives 0 and plays once, 3
    // gives 2 and plays three times, and 0 gives -1, which loops until stopped.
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

// With a positive fade time the channel keeps playing and a fade record is queued; when that ends,
// ProcessAudioModList calls back here with 0 to do the real stop. A null channel is ignored.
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
    // This comes before the stop, so an end callback for the same channel finds no playing record
    // and the sound is not queued for release twice. A channel that is not in the playing list,
    // such as a primed one, is unaffected.
    MarkForReleasePlayingStreamBuffer(pChannel);
    FMOD_RESULT result = pChannel->stop();
    // An invalid handle means the channel has already ended, which is an ordinary outcome of a
    // stop.
    if (result != FMOD_OK && result != FMOD_ERR_INVALID_HANDLE)
        StatusPrintf(SU_Engine, SI_Info, "SoundSystem::StopSound - FMOD::Error returned\n");
}

void SoundSystem::SetSound3DAttributes(FMOD::Channel* pChannel, const Vector* pPosition, const Vector* pVelocity)
{
    if (!pChannel)
        return;
    FMOD_VECTOR position, velocity;
    if (pPosition)
        ToFMODVector(&position, *pPosition);
    if (pVelocity)
        ToFMODVector(&velocity, *pVelocity);
    // A null pointer tells FMOD to leave that attribute as it is, so position and velocity can be
    // updated separately.
    FMOD_RESULT result = pChannel->set3DAttributes(pPosition ? &position : nullptr, pVelocity ? &velocity : nullptr);
    VQASSERT(result == FMOD_OK, "FMOD::Channel::set3DAttributes() failed");
}

bool SoundSystem::IsSoundPlaying(FMOD::Channel* pChannel)
{
    bool playing = false;
    // The result code is ignored: a null channel or one that has ended simply counts as not
    // playing.
    if (pChannel)
        pChannel->isPlaying(&playing);
    return playing;
}

// Withdraws a play that has not started yet, using the address of the caller's channel pointer to
// identify it. Returns true if a waiting request was found; a sound already playing has to be
// stopped with StopSound.
bool SoundSystem::StopPendingStream(FMOD::Channel** ppReceiver)
{
    // A null receiver names no caller: it must not stop the streams played without one.
    if (!ppReceiver)
        return false;
    bool found = false;
    for (int i = 0; i < m_StreamingSoundStartList.GetSize(); ++i)
    {
        if (m_StreamingSoundStartList[i].ppChannelReceiver == ppReceiver)
        {
            // The stream is still being opened, so it is only flagged. StreamingSoundsWorkerTick
            // releases it once the open is done, without playing it or writing to the receiver.
            m_StreamingSoundStartList[i].stopPending = true;
            found = true;
            break;
        }
    }
    // A primed stream waiting to start for that receiver must not start for it later.
    for (int i = 0; i < m_PrimedStreamList.GetSize(); ++i)
    {
        PrimedStreamRecord& record = m_PrimedStreamList[i];
        if (record.playWhenPrimed && record.ppChannelReceiver == ppReceiver)
        {
            // The record and its stream stay primed for a later play; only the request and the
            // receiver's address are dropped.
            record.playWhenPrimed = false;
            record.ppChannelReceiver = nullptr;
            found = true;
        }
    }
    return found;
}

// The channel must not be null. The sound goes on playing after the fade, even at volume 0; use
// StopSound with a fade time to end it as well.
void SoundSystem::FadeSound(FMOD::Channel* pChannel, float targetVolume, float seconds)
{
    float volume = 0.0f;
    FMOD_ERRCHECK(pChannel->getVolume(&volume), "");
    CreateAudModFadeChannel(pChannel, seconds, volume, targetVolume, false);
}

// Copies out the first playing stream with this id, so the result is unaffected by later changes
// to the list. When nothing matches, *pRecord is left untouched.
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

// The same search among streams that are still opening; the type of the record passed in selects
// the list.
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

// Moves the stream's sound from the playing list to the release queue. It only queues, because it
// is also reached from inside FMOD's end callback. Returns false if the channel has no playing
// record.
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

// Queues the sounds without stopping their channels. With the list empty, an end callback that
// arrives later finds nothing and does not queue a sound a second time.
void SoundSystem::MarkForReleaseAllPlayingStreamBuffers()
{
    for (int i = 0; i < m_StreamingSoundPlayingList.GetSize(); ++i)
        AddMarkedForReleaseSound(m_StreamingSoundPlayingList[i].pSound);
    m_StreamingSoundPlayingList.Clear();
}

// FMOD calls this for other channel events too, so only the end of the channel is acted on. It is
// a static function and reaches the lists through Instance().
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
        // Starting as loading means that a query which writes nothing leaves the request waiting
        // for the next tick.
        FMOD_OPENSTATE state = FMOD_OPENSTATE_LOADING;
        FMOD_RESULT result = start.pSound->getOpenState(&state, nullptr, nullptr);
        VQASSERT(result == FMOD_OK,
                 "SoundSystem::StreamingSoundsWorkerTick error checking on streaming sound open state");
        if (state == FMOD_OPENSTATE_ERROR)
        {
            // A stream that cannot open never becomes ready: give it up rather than wait for ever.
            VQASSERT(FALSE, "SoundSystem::StreamingSoundsWorkerTick the stream of %s failed to open",
                     start.resourceId.ToString());
            // The receiver is not written, so the caller's channel pointer keeps the value it had.
            start.pSound->release();
            m_StreamingSoundStartList.Remove(i);
            --i;
            continue;
        }
        if (state != FMOD_OPENSTATE_READY)
            continue;
        FMOD::Channel* pChannel = nullptr;
        if (!start.stopPending)
        {
            FMOD::Sound* pSubSound = nullptr;
            // The opened stream is a container: its first subsound is what plays, while the
            // container is what the records keep and later release.
            start.pSound->getSubSound(0, &pSubSound);
            result = m_pSystem->playSound(FMOD_CHANNEL_FREE, pSubSound, true, &pChannel);
            VQASSERT(result == FMOD_OK, "SoundSystem::StreamingSoundsWorkerTick error playing streaming sound");
        }
        PlayingStreamRecord playing;
        playing.resourceId = start.resourceId;
        playing.pChannel = pChannel;
        playing.pSound = start.pSound;
        // The stream must have a place in the playing list before it is made audible, since that
        // entry is how its sound later reaches the release queue.
        const int before = m_StreamingSoundPlayingList.GetSize();
        if (pChannel)
            m_StreamingSoundPlayingList.Add(playing);
        if (start.stopPending || !pChannel || m_StreamingSoundPlayingList.GetSize() == before)
        {
            // A stream stopped while opening, one no voice would take, or one beyond the playing
            // list's limit (asserted) is given back.
            start.pSound->release();
        }
        else
        {
            // This is where the pointer given to PlaySound finally receives its channel.
            if (start.ppChannelReceiver)
                *start.ppChannelReceiver = pChannel;
            ApplySoundParameters(pChannel, &start.playParams, start.is3D);
            AddToChannelGroup(start.groupName, pChannel);
            ApplyReverb(pChannel);
            result = pChannel->setPaused(false);
            VQASSERT(result == FMOD_OK,
                     "SoundSystem::StreamingSoundsWorkerTick error applying sound parameters to streaming sound");
            // Set only for streams that are in the playing list, as the callback looks the channel
            // up there.
            FMOD_ERRCHECK(pChannel->setCallback(markedForReleaseFMODcallback), "");
            FMOD_ERRCHECK(pChannel->setUserData(start.pSound), "");
        }
        // The last record moves into the gap and is visited next.
        m_StreamingSoundStartList.Remove(i);
        --i;
    }
}

// Matches by resource id, so different handles to one asset share a record. The pointer leads into
// the list and must not be kept across an add or a remove.
SoundSystem::PrimedStreamRecord* SoundSystem::GetPrimedStreamRecord(ResourceHandle* pHandle)
{
    if (!pHandle)
        return nullptr;
    for (int i = 0; i < m_PrimedStreamList.GetSize(); ++i)
    {
        PrimedStreamRecord& record = m_PrimedStreamList[i];
        if (record.pSoundAssetHandle && record.pSoundAssetHandle->m_ResourceID == pHandle->m_ResourceID)
            return &record;
    }
    return nullptr;
}

// Opens the asset's stream ahead of its play, reusing the asset's record if there is one. A
// blocking call returns with the stream open and the record primed; otherwise the record stays in
// the priming state until ProcessPrimedStreams sees the stream ready.
void SoundSystem::PrimeStream(ResourceHandle* pHandle, bool blocking)
{
    WavAsset* pAsset = GetWavAsset(pHandle);
    VQASSERT(pAsset, "SoundSystem::PrimeStream unsupported resource %s", IdText(pHandle));
    if (!pAsset || !m_pSystem)
        return;
    PrimedStreamRecord* pRecord = GetPrimedStreamRecord(pHandle);
    if (pRecord && pRecord->pSound)
    {
        // The old stream, possibly one that is still playing, is given back first, or opening the
        // new one would overwrite the only pointer to it.
        ReleasePrimedSound(pRecord);
    }
    if (!pRecord)
    {
        PrimedStreamRecord record;
        record.pSoundAssetHandle = pHandle;
        // The record holds its own reference to the asset, taken once when the record is made and
        // given back by ReleasePrimedStream. Priming again does not take another.
        pHandle->AddRef();
        const int before = m_PrimedStreamList.GetSize();
        m_PrimedStreamList.Add(record);
        // A full list has asserted: the asset stays unprimed.
        if (m_PrimedStreamList.GetSize() == before)
        {
            pHandle->Release();
            return;
        }
        // Add puts the new record at the end of the list, so the last element is the one just
        // made.
        pRecord = m_PrimedStreamList.GetAsPointer(m_PrimedStreamList.GetSize() - 1);
    }
    WavAssetData* pData = pAsset->GetWavData();
    VQASSERT(pData && pData->IsStreaming(), "SoundSystem::PrimeStream trying to prime non streaming asset %s",
             IdText(pHandle));
    // Primed is set ahead of the checks so that an early return does not leave the record waiting
    // for an open that was never started.
    pRecord->primedStatus = PrimedStatusType_Primed;
    if (!pData || !pData->IsStreaming())
        return;
    FMOD_MODE mode = FMOD_LOWMEM | FMOD_LOOP_NORMAL;
    if (!blocking)
        mode |= FMOD_NONBLOCKING;
    mode |= pData->m_IsHardware ? FMOD_HARDWARE : FMOD_SOFTWARE;
    mode |= pData->m_Is3D ? FMOD_3D : FMOD_2D;
    FMOD_CREATESOUNDEXINFO exinfo;
    StreamExInfo(pData, &exinfo);
    FMOD_RESULT result = m_pSystem->createStream(pData->m_pStreamFilename, mode, &exinfo, &pRecord->pSound);
    VQASSERT(result == FMOD_OK, "SoundSystem::PrimeStream on %s failed", IdText(pHandle));
    // Without a stream the record stays primed and empty: the next play opens it again.
    if (pRecord->pSound && !blocking)
        pRecord->primedStatus = PrimedStatusType_Priming;
}

// Empties the record but leaves it in the list with its status unchanged; the caller sets the
// status or removes the record. Without the callback being cleared first, ending the channel could
// prime the same record again in the middle of the release.
void SoundSystem::ReleasePrimedSound(PrimedStreamRecord* pRecord)
{
    // The channel's end callback must not reach a record or handle about to go.
    if (pRecord->pChannel)
        pRecord->pChannel->setCallback(nullptr);
    pRecord->pChannel = nullptr;
    if (pRecord->pSound)
        pRecord->pSound->release();
    pRecord->pSound = nullptr;
}

void SoundSystem::ReleasePrimedStream(ResourceHandle* pHandle)
{
    PrimedStreamRecord* pRecord = GetPrimedStreamRecord(pHandle);
    if (!pRecord)
        return;
    ReleasePrimedSound(pRecord);
    // The handle is copied out because the removal reuses the record's slot. The reference is
    // dropped last, after nothing in the list names the handle any more.
    ResourceHandle* pAssetHandle = pRecord->pSoundAssetHandle;
    // The index comes from the distance to the first element: a record two places further on gives
    // 2.
    m_PrimedStreamList.Remove(static_cast<int>(pRecord - m_PrimedStreamList.GetAsPointer(0)));
    pAssetHandle->Release();
}

// Needs an opened stream and starts it on a new channel. If no channel can be had, the status
// stays primed with the stream intact, so the next PlaySound tries again.
void SoundSystem::PlayPrimedStream(PrimedStreamRecord* pRecord)
{
    ResourceHandle* pHandle = pRecord->pSoundAssetHandle;
    const char* pId = IdText(pHandle);
    WavAsset* pAsset = GetWavAsset(pHandle);
    WavAssetData* pData = pAsset ? pAsset->GetWavData() : nullptr;
    if (!pData || !pRecord->pSound || !m_pSystem)
        return;
    FMOD::Sound* pSubSound = nullptr;
    FMOD_ERRCHECK(pRecord->pSound->getSubSound(0, &pSubSound), pId);
    // Cleared so that a failed playSound shows up as null and not as the channel of an earlier
    // play.
    pRecord->pChannel = nullptr;
    FMOD_RESULT result = m_pSystem->playSound(FMOD_CHANNEL_FREE, pSubSound, true, &pRecord->pChannel);
    VQASSERT(result == FMOD_OK, "SoundSystem::PlaySound error playing streaming sound %s", pId);
    FMOD::Channel* pChannel = pRecord->pChannel;
    if (!pChannel)
        return;
    ApplySoundParameters(pChannel, &pRecord->playParams, pData->m_Is3D);
    AddToChannelGroup(pData->m_GroupName, pChannel);
    ApplyReverb(pChannel);
    result = pChannel->setPaused(false);
    VQASSERT(result == FMOD_OK, "SoundSystem::PlaySound error applying sound parameters to streaming sound %s", pId);
    pRecord->primedStatus = PrimedStatusType_Playing;
    pRecord->playWhenPrimed = false;
    result = pChannel->setCallback(primedFMODcallback);
    VQASSERT(result == FMOD_OK, "SoundEmitterEntity::Play error setting channel callback");
    // The handle lets the end callback find its record. The callback does nothing while the user
    // data is null, so it may be installed first.
    result = pChannel->setUserData(pHandle);
    VQASSERT(result == FMOD_OK, "SoundEmitterEntity::Play error setting channel userdata");
    if (pRecord->ppChannelReceiver)
        *pRecord->ppChannelReceiver = pChannel;
}

// Moves background opens from priming to primed and starts those with a play waiting. It has to be
// called regularly, or a deferred play never begins.
void SoundSystem::ProcessPrimedStreams()
{
    for (int i = 0; i < m_PrimedStreamList.GetSize(); ++i)
    {
        PrimedStreamRecord& record = m_PrimedStreamList[i];
        if (record.primedStatus != PrimedStatusType_Priming || !record.pSound)
            continue;
        FMOD_OPENSTATE state = FMOD_OPENSTATE_LOADING;
        FMOD_RESULT result = record.pSound->getOpenState(&state, nullptr, nullptr);
        VQASSERT(result == FMOD_OK, "SoundSystem::ProcessPrimedStreams error checking on streaming sound open state");
        if (state == FMOD_OPENSTATE_ERROR)
        {
            VQASSERT(FALSE, "SoundSystem::ProcessPrimedStreams the stream of %s failed to open",
                     IdText(record.pSoundAssetHandle));
            // The failed stream is given back and the waiting play is dropped. The record remains,
            // primed but empty, so a later PlaySound opens the stream afresh.
            ReleasePrimedSound(&record);
            record.primedStatus = PrimedStatusType_Primed;
            record.playWhenPrimed = false;
            continue;
        }
        if (state != FMOD_OPENSTATE_READY)
            continue;
        // The status is set before the start, so that a play which gets no channel leaves a primed
        // record behind.
        record.primedStatus = PrimedStatusType_Primed;
        if (record.playWhenPrimed)
            PlayPrimedStream(&record);
    }
}

// When a primed channel ends, opens its stream again so that the next play can start without
// delay.
FMOD_RESULT F_CALLBACK SoundSystem::primedFMODcallback(FMOD_CHANNEL* pChannel, FMOD_CHANNEL_CALLBACKTYPE type, void*,
                                                       void*)
{
    void* pUserData = nullptr;
    FMOD_RESULT result = reinterpret_cast<FMOD::Channel*>(pChannel)->getUserData(&pUserData);
    VQASSERT(result == FMOD_OK, "primedFMODcallback error reading Sound Resource Handle from getUserData");
    if (type != FMOD_CHANNEL_CALLBACKTYPE_END || !pUserData)
        return FMOD_OK;
    SoundSystem* pSound = Instance();
    // Only a handle a record still holds is read: a released record's handle may be gone.
    ResourceHandle* pHandle = nullptr;
    // The user data is compared only as an address and never followed. The handle used afterwards
    // comes from a live record, which holds a reference to it.
    for (int i = 0; i < pSound->m_PrimedStreamList.GetSize() && !pHandle; ++i)
        if (pSound->m_PrimedStreamList[i].pSoundAssetHandle == pUserData)
            pHandle = pSound->m_PrimedStreamList[i].pSoundAssetHandle;
    if (!pHandle || !pHandle->m_pResource)
        return FMOD_OK;
    WavAsset* pAsset = dynamic_cast<WavAsset*>(pHandle->m_pResource);
    // Opened without blocking because this runs inside an FMOD callback; ProcessPrimedStreams
    // notices later that the stream is ready.
    if (pAsset && pAsset->GetWavData() && pAsset->GetWavData()->m_SyncPrime)
        pSound->PrimeStream(pHandle, false);
    return FMOD_OK;
}
