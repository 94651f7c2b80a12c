/*
 * Manages named FMOD channel groups and runs timed volume changes on channels, designer events and
 * groups. Groups are found by asking FMOD for each group's name and comparing without regard to
 * case, with "MASTER" answered from its own member. A fade or pause does not act when it is
 * requested: it becomes a record in m_AudioModList, and ProcessAudioModList moves it along on each
 * call until its end time. Group records point straight into the m_ChannelGroups array, so adding
 * a group has to repair those pointers. Group volumes are also passed on to the event category of
 * the same name, if there is one.
 */
#include "Tools/Engine/Audio/SoundSystem.h"

#include "Tools/Engine/Core/Engine.h"

#include <cstdint>
#include <strings.h>

// Returns false for a name already in use or when FMOD gives no group. The comparison ignores
// case, so "Music" is refused once "music" exists.
bool SoundSystem::CreateChannelGroup(const char* pName)
{
    VQASSERT(strcasecmp(pName, "MASTER") != 0,
             "SoundSystem::CreateChannelGroup can't create another MASTER channel group");
    for (int i = 0; i < m_ChannelGroups.GetSize(); ++i)
    {
        // The name has to fit this buffer with its terminator, since a name cut short by getName
        // would no longer equal the one searched for.
        char name[SoundGroupNameSize];
        m_ChannelGroups[i].pChannelGroup->getName(name, sizeof(name));
        if (strcasecmp(name, pName) == 0)
        {
            VQASSERT(FALSE, "SoundSystem::CreateChannelGroup channel named %s already created!", pName);
            return false;
        }
    }
    ChannelGroupDataType group;
    FMOD_RESULT result = m_pSystem->createChannelGroup(pName, &group.pChannelGroup);
    VQASSERT(result == FMOD_OK, "SoundSystem::CreateChannelGroup failed creating %s channel group", pName);
    // A record without a kit group would be called through later.
    if (!group.pChannelGroup)
        return false;

    // Growing moves the records: group audio mods follow theirs to the new array.
    const int count = m_ChannelGroups.GetSize();
    // The old address is kept as a number because the array it names may be gone after Add. With
    // no groups yet there is no element to take the address of, and no record can point into the
    // array.
    const uintptr_t oldBase = count > 0 ? reinterpret_cast<uintptr_t>(m_ChannelGroups.GetAsPointer(0)) : 0;
    m_ChannelGroups.Add(group);
    ChannelGroupDataType* pNewBase = m_ChannelGroups.GetAsPointer(0);
    if (count > 0 && reinterpret_cast<uintptr_t>(pNewBase) != oldBase)
    {
        for (int i = 0; i < m_AudioModList.GetSize(); ++i)
        {
            AudioModRecord& mod = m_AudioModList[i];
            if (mod.type != AudioModType_FadeChannelGroup && mod.type != AudioModType_PauseChannelGroup)
                continue;
            // One unsigned comparison tests both ends of the old array. With a base of 1000,
            // records of 16 bytes and 3 groups, a pointer of 1032 gives offset 32, below 48, and
            // becomes element 2 of the new array. A pointer below the base wraps to a huge offset
            // and fails the test, so a record aimed at m_MasterChannelGroup keeps its pointer.
            const uintptr_t offset = reinterpret_cast<uintptr_t>(mod.pChannelGroupData) - oldBase;
            if (offset < count * sizeof(ChannelGroupDataType))
                mod.pChannelGroupData = pNewBase + offset / sizeof(ChannelGroupDataType);
        }
    }
    return true;
}

// Returns null without asserting when no group matches. The pointer leads into the array and holds
// only until CreateChannelGroup next grows it, so callers should not store it.
SoundSystem::ChannelGroupDataType* SoundSystem::FindChannelGroup(const char* pName)
{
    if (strcasecmp(pName, "MASTER") == 0)
        return &m_MasterChannelGroup;
    for (int i = 0; i < m_ChannelGroups.GetSize(); ++i)
    {
        char name[SoundGroupNameSize];
        m_ChannelGroups[i].pChannelGroup->getName(name, sizeof(name));
        if (strcasecmp(name, pName) == 0)
            return m_ChannelGroups.GetAsPointer(i);
    }
    return nullptr;
}

// The asserting form of FindChannelGroup, for callers that expect the group to exist. It can still
// return null, so the result has to be tested.
SoundSystem::ChannelGroupDataType* SoundSystem::GetChannelGroup(const char* pName)
{
    ChannelGroupDataType* pGroup = FindChannelGroup(pName);
    VQASSERT(pGroup, "SoundSystem::GetChannelGroup channel group %s does not exist!", pName);
    return pGroup;
}

void SoundSystem::SetChannelGroupVolume(const char* pName, float volume)
{
    ChannelGroupDataType* pGroup = GetChannelGroup(pName);
    if (!pGroup)
        return;
    // volume is the level that later fades are scaled from, while currentVolume follows what is
    // applied at the moment. A direct set makes the two equal.
    pGroup->volume = volume;
    pGroup->currentVolume = volume;
    FMOD_ERRCHECK(pGroup->pChannelGroup->setVolume(volume), pName);
    // A group without a designer category of its name is reported here.
    FMOD::EventCategory* pCategory = nullptr;
    FMOD_ERRCHECK(m_pEventSystem->getCategory(pName, &pCategory), pName);
    if (pCategory)
        FMOD_ERRCHECK(pCategory->setVolume(pGroup->currentVolume), pName);
}

// The target is a share of the set volume, not of the level reached so far, so repeated fades do
// not compound. With volume 0.8, a factor of 0.5 fades to 0.4 and a later factor of 1 returns to
// 0.8.
void SoundSystem::FadeChannelGroupVolume(const char* pName, float factor, float seconds)
{
    ChannelGroupDataType* pGroup = GetChannelGroup(pName);
    if (pGroup)
        CreateAudModFadeChannelGroup(pGroup, seconds, pGroup->currentVolume, pGroup->volume * factor);
}

// For an unknown group the channel is left in whatever group it already has.
void SoundSystem::AddToChannelGroup(const char* pName, FMOD::Channel* pChannel)
{
    if (ChannelGroupDataType* pGroup = GetChannelGroup(pName))
        FMOD_ERRCHECK(pChannel->setChannelGroup(pGroup->pChannelGroup), pName);
}

// Fills in the one target pointer that belongs to this type. AddAudioMod and ProcessAudioModList
// choose which pointer to read by the type, so type and pointer must agree.
void SoundSystem::CreateAudModFadeChannel(FMOD::Channel* pChannel, float seconds, float startValue, float endValue,
                                          bool stopAtEnd)
{
    AudioModRecord record;
    record.pChannel = pChannel;
    AddAudioMod(AudioModType_FadeChannel, record, seconds, startValue, endValue, stopAtEnd);
}

void SoundSystem::CreateAudModFadeDesignerEvent(DesignerEvent* pEvent, float seconds, float startValue, float endValue,
                                                bool stopAtEnd)
{
    AudioModRecord record;
    record.pEvent = pEvent;
    AddAudioMod(AudioModType_FadeEvent, record, seconds, startValue, endValue, stopAtEnd);
}

void SoundSystem::CreateAudModFadeChannelGroup(ChannelGroupDataType* pGroup, float seconds, float startValue,
                                               float endValue)
{
    AudioModRecord record;
    record.pChannelGroupData = pGroup;
    AddAudioMod(AudioModType_FadeChannelGroup, record, seconds, startValue, endValue, false);
}

// The end value also decides the final state: when the ramp is over, 0 or less pauses the group
// and anything above resumes it.
void SoundSystem::CreateAudModPauseChannelGroup(ChannelGroupDataType* pGroup, float seconds, float startValue,
                                                float endValue)
{
    AudioModRecord record;
    record.pChannelGroupData = pGroup;
    AddAudioMod(AudioModType_PauseChannelGroup, record, seconds, startValue, endValue, false);
}

// Takes the record by value and completes it with times and values. startValue is used only if no
// change of the same type and target is running. With seconds at 0 the end time equals now, so the
// next ProcessAudioModList applies the end value at once.
void SoundSystem::AddAudioMod(AudioModType type, AudioModRecord record, float seconds, float startValue, float endValue,
                              bool stopAtEnd)
{
    const float now = Engine::Instance()->GetTimestamp();
    record.type = type;
    record.startTime = now;
    record.endTime = now + seconds;
    record.startValue = startValue;
    record.endValue = endValue;
    record.stopAtEnd = stopAtEnd ? 1.0f : 0.0f;
    // A new change of the same target replaces the running one, from the value reached so far.
    for (int i = 0; i < m_AudioModList.GetSize(); ++i)
    {
        const AudioModRecord& old = m_AudioModList[i];
        if (old.type != record.type)
            continue;
        // Only the pointer that goes with the type is compared; both group types share
        // pChannelGroupData.
        const bool sameTarget = record.type == AudioModType_FadeChannel ? old.pChannel == record.pChannel
                                : record.type == AudioModType_FadeEvent
                                    ? old.pEvent == record.pEvent
                                    : old.pChannelGroupData == record.pChannelGroupData;
        if (!sameTarget)
            continue;
        // Starting from the present level avoids a jump. If a fade from 1.0 to 0.0 is half done
        // when a new one is asked for, the new one starts at 0.5, whatever start the caller
        // passed.
        switch (record.type)
        {
        case AudioModType_FadeChannel:
            FMOD_ERRCHECK(record.pChannel->getVolume(&record.startValue), "");
            break;
        case AudioModType_FadeEvent:
            record.startValue = record.pEvent->GetVolume();
            break;
        default:
            record.startValue = record.pChannelGroupData->currentVolume;
            break;
        }
        // One match is enough, because each add drops the earlier record of the same type and
        // target. Leaving the loop at once also avoids reading old after its slot has changed.
        m_AudioModList.Remove(i);
        break;
    }
    m_AudioModList.Add(record);
}

// Writes currentVolume but leaves volume alone, so the set level survives a fade to silence.
// Returns the matching event category, or null, so that the pause case need not look it up again.
FMOD::EventCategory* SoundSystem::ApplyChannelGroupVolume(ChannelGroupDataType* pGroup, float volume)
{
    pGroup->currentVolume = volume;
    FMOD_RESULT result = pGroup->pChannelGroup->setVolume(volume);
    VQASSERT(result == FMOD_OK, "SoundSystem::ProcessAudioModList error setting channel group volume");
    char name[64];
    pGroup->pChannelGroup->getName(name, sizeof(name));
    FMOD::EventCategory* pCategory = nullptr;
    // The result is not reported here, since a group without a category is allowed and this runs
    // on every step of a fade.
    m_pEventSystem->getCategory(name, &pCategory);
    if (pCategory)
        FMOD_ERRCHECK(pCategory->setVolume(volume), name);
    return pCategory;
}

void SoundSystem::ProcessAudioModList(float)
{
    // Time is the engine's timestamp, not the tick's seconds.
    const float now = Engine::Instance()->GetTimestamp();
    for (int i = 0; i < m_AudioModList.GetSize(); ++i)
    {
        AudioModRecord& mod = m_AudioModList[i];
        const bool finished = mod.endTime <= now;
        // A finished change uses the exact end value, so a late tick cannot overshoot it.
        float value = mod.endValue;
        if (!finished)
        {
            // The divisor is above zero here, because an unfinished record has an end time later
            // than now. Starting at 10 and ending at 14, a time of 11 gives t = 0.25, and a fade
            // from 1.0 to 0.2 then stands at 0.8.
            const float t = (now - mod.startTime) / (mod.endTime - mod.startTime);
            value = mod.startValue + t * (mod.endValue - mod.startValue);
        }
        bool remove = finished;
        switch (mod.type)
        {
        case AudioModType_FadeChannel:
            if (finished && mod.stopAtEnd != 0.0f)
            {
                // Zero seconds makes StopSound stop the channel now; a positive time would only
                // queue another fade.
                StopSound(mod.pChannel, 0.0f);
            }
            else
            {
                // A channel that has ended is gone, not an error: its fade is dropped.
                FMOD_RESULT result = mod.pChannel->setVolume(value);
                if (result == FMOD_ERR_INVALID_HANDLE)
                    remove = true;
                else
                    FMOD_ERRCHECK(result, "");
            }
            break;
        case AudioModType_FadeEvent:
            if (finished && mod.stopAtEnd != 0.0f)
            {
                // The stop removes this record (and any other of the wrapper) itself.
                DesignerEvent* pEvent = mod.pEvent;
                // The event pointer was copied first because mod refers to a slot that Remove
                // refills. The record goes before Stop runs, and remove is cleared so that the
                // code after the switch does not delete the record that took its place.
                m_AudioModList.Remove(i);
                --i;
                remove = false;
                pEvent->Stop(0.0f);
            }
            else
                mod.pEvent->SetVolume(value);
            break;
        case AudioModType_FadeChannelGroup:
            ApplyChannelGroupVolume(mod.pChannelGroupData, value);
            break;
        case AudioModType_PauseChannelGroup:
        {
            FMOD::EventCategory* pCategory = ApplyChannelGroupVolume(mod.pChannelGroupData, value);
            if (finished)
            {
                // The paused state changes only once the ramp is over, so a fade to 0 is heard in
                // full before the group halts. An end value of 0 pauses and 0.7 resumes, and the
                // event category gets the same state.
                const bool paused = mod.endValue <= 0.0f;
                FMOD_RESULT result = mod.pChannelGroupData->pChannelGroup->setPaused(paused);
                VQASSERT(result == FMOD_OK, "SoundSystem::ProcessAudioModList error setting channel group paused");
                if (pCategory)
                {
                    char name[64];
                    mod.pChannelGroupData->pChannelGroup->getName(name, sizeof(name));
                    FMOD_ERRCHECK(pCategory->setPaused(paused), name);
                }
            }
            break;
        }
        default:
            remove = false;
            break;
        }
        if (remove)
        {
            // The last record moves into the gap and is visited next.
            m_AudioModList.Remove(i);
            --i;
        }
    }
}
