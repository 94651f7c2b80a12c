#include "Tools/Engine/Audio/DesignerEvent.h"

#include "Tools/Engine/Audio/SoundSystem.h"

DesignerEvent::DesignerEvent()
{
    Reset();
}

void DesignerEvent::Reset()
{
    m_pEventHandle = nullptr;
    m_HandleValid = false;
    m_Volume = 1.0f;
    m_Position = Vector(0.0f, 0.0f, 0.0f);
    m_Velocity = Vector(0.0f, 0.0f, 0.0f);
    m_Look = Vector(0.0f, 0.0f, 1.0f);
    m_ParameterName[0] = '\0';
    m_ParameterValue = 1.0f;
    m_Playing = false;
    m_Is3D = false;
    m_MinDistanceSquared = 1.0f;
    m_MaxDistanceSquared = 100000.0f;
    m_MaxPlaybacksBehavior = MaxPlaybacksBehaviorType_StealOldest;
    m_EventName[0] = '\0';
}

void DesignerEvent::SetVolume(float volume)
{
    m_Volume = volume;
    if (!m_HandleValid)
        return;
    FMOD_RESULT result = m_pEventHandle->setVolume(volume);
    m_HandleValid = result == FMOD_OK;
    if (result != FMOD_ERR_INVALID_HANDLE)
        FMOD_ERRCHECK(result, m_EventName);
}

void DesignerEvent::Stop(float fadeSeconds)
{
    m_Playing = false;
    if (!m_HandleValid)
        return;
    if (fadeSeconds <= 0.0f)
    {
        FMOD_RESULT result = m_pEventHandle->stop(false);
        if (result != FMOD_ERR_INVALID_HANDLE)
            FMOD_ERRCHECK(result, m_EventName);
        m_HandleValid = false;
        return;
    }
    // The handle stays valid while the volume falls; the fade's end stops the instance.
    SoundSystem::Instance()->CreateAudModFadeDesignerEvent(this, fadeSeconds, m_Volume, 0.0f, true);
}

void DesignerEvent::Release()
{
    SoundSystem::Instance()->ReleaseDesignerEvent(this);
}
