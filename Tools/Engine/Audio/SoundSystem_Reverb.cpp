/*
 * Controls which of two reverb instances is current and decides how much of it a newly started
 * channel gets. ApplyReverb sends members of the "sfx" group to the current instance and keeps
 * other channels dry, then forces the "music" and "ui" groups dry as a whole. It reads group
 * membership from FMOD, so a channel must have joined its group before the call.
 */
#include "Tools/Engine/Audio/SoundSystem.h"

#include <cstring>

void SoundSystem::CycleGlobalReverbInstance()
{
    // Switches 0 to 1 and 1 to 0. Channels that have already been through ApplyReverb keep the
    // instance they were given; the new value counts for later calls.
    m_GlobalReverbInstance = m_GlobalReverbInstance == 0 ? 1 : 0;
    VQASSERT((m_GlobalReverbInstance == 0) || (m_GlobalReverbInstance == 1),
             "ERROR: Reverb instance must be 0 or 1! Cannot be %d", m_GlobalReverbInstance);
}

// The properties must not be null and must carry the current instance number, so any switch
// through CycleGlobalReverbInstance comes before this call.
void SoundSystem::SetGlobalReverb(const FMOD_REVERB_PROPERTIES* pReverbProperties)
{
    FMOD_ERRCHECK(m_pSystem->setReverbProperties(pReverbProperties), "Can't set global reverb");
    VQASSERT(pReverbProperties->Instance == GetGlobalReverbInstance(),
             "ERROR: Setting global reverb on the wrong instance!");
}

void SoundSystem::ApplyReverb(FMOD::Channel* pChannel)
{
    FMOD_REVERB_CHANNELPROPERTIES dry;
    // Clearing the structures first gives every field not set below a defined zero.
    std::memset(&dry, 0, sizeof(dry));
    dry.Room = -10000;
    dry.Flags = FMOD_REVERB_CHANNELFLAGS_INSTANCE0 | FMOD_REVERB_CHANNELFLAGS_INSTANCE1;
    FMOD_REVERB_CHANNELPROPERTIES wet;
    std::memset(&wet, 0, sizeof(wet));
    wet.Room = 1000;
    wet.Flags = m_GlobalReverbInstance == 0 ? FMOD_REVERB_CHANNELFLAGS_INSTANCE0 : FMOD_REVERB_CHANNELFLAGS_INSTANCE1;

    // Stays false when the group is missing, so the channel then gets the dry setting.
    bool inSfx = false;
    if (ChannelGroupDataType* pSfx = GetChannelGroup("sfx"))
    {
        int numChannels = 0;
        pSfx->pChannelGroup->getNumChannels(&numChannels);
        for (int i = 0; i < numChannels && !inSfx; ++i)
        {
            FMOD::Channel* pMember = nullptr;
            pSfx->pChannelGroup->getChannel(i, &pMember);
            inSfx = pMember == pChannel;
        }
    }
    if (inSfx)
    {
        // Dry on both instances first, then the send to the current one alone.
        pChannel->setReverbProperties(&dry);
        FMOD_ERRCHECK(pChannel->setReverbProperties(&wet), "Cannot set custom reverb chan props");
    }
    else
    {
        FMOD_ERRCHECK(pChannel->setReverbProperties(&dry), "Cannot set default chan props");
    }

    // The override is repeated on each call, so it also runs after a newly started sound has
    // joined one of these groups. A missing group is skipped after the assert.
    ChannelGroupDataType* pMusic = GetChannelGroup("music");
    VQASSERT(pMusic && pMusic->pChannelGroup, "ERROR: Channel group or group data for music is null!");
    if (pMusic && pMusic->pChannelGroup)
        FMOD_ERRCHECK(pMusic->pChannelGroup->overrideReverbProperties(&dry),
                      "Can't override reverb properties for music");
    ChannelGroupDataType* pUI = GetChannelGroup("ui");
    VQASSERT(pUI && pUI->pChannelGroup, "ERROR: Channel group or group data for UI is null!");
    if (pUI && pUI->pChannelGroup)
        FMOD_ERRCHECK(pUI->pChannelGroup->overrideReverbProperties(&dry), "Can't override reverb properties for UI");
}
