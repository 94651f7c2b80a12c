/*
 * Wraps one FMOD event so that its settings outlive the kit instance behind it. Init reads the
 * event's properties and keeps its name; Start asks for an instance by that name and pushes the
 * stored volume, placement and parameter into it. The setters store first and touch the instance
 * while m_HandleValid is true, so a value set without an instance waits for the next Start.
 * m_Playing records what the user wants and m_HandleValid whether an instance is held; Tick
 * compares the two and calls Start again when the kit has taken the instance back.
 */
#include "Tools/Engine/Audio/DesignerEvent.h"

#include "Tools/Engine/Audio/SoundSystem.h"
#include "Tools/Engine/Foundation/Assert.h"

#include <cstring>

namespace
{
// Cuts text that is too long instead of overrunning the field: a 200-character name keeps its
// first 127 characters, and the terminator goes into the last of the 128 places.
void CopyEventText(char (&field)[DesignerEvent::NameSize], const char* pText)
{
    const size_t length = strnlen(pText, DesignerEvent::NameSize - 1);
    std::memcpy(field, pText, length);
    field[length] = '\0';
}
} // namespace

DesignerEvent::DesignerEvent()
{
    Reset();
}

// Drops the handle without stopping its instance. An empty m_ParameterName means that no parameter
// is remembered, which Start and SetParameter both test.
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

bool DesignerEvent::Init(const char* pEventName)
{
    FMOD::EventSystem* pEventSystem = SoundSystem::Instance()->GetEventSystem();
    if (!pEventSystem)
        return false;
    FMOD::Event* pInfo = nullptr;
    FMOD_RESULT result = pEventSystem->getEvent(pEventName, FMOD_EVENT_INFOONLY, &pInfo);
    if (result == FMOD_ERR_INVALID_PARAM)
    {
        VQASSERT(false, "SoundSystem: unknown FMOD event \"%s\" requested", pEventName);
        return false;
    }
    if (result != FMOD_OK)
    {
        FMOD_ERRCHECK(result, pEventName);
        return false;
    }
    // Stored after the lookup has succeeded, so a failed Init leaves the fields as they were.
    CopyEventText(m_EventName, pEventName);
    int mode = 0;
    pInfo->getPropertyByIndex(FMOD_EVENTPROPERTY_MODE, &mode, false);
    m_Is3D = mode == FMOD_3D;
    int behavior = MaxPlaybacksBehaviorType_StealOldest;
    pInfo->getPropertyByIndex(FMOD_EVENTPROPERTY_MAX_PLAYBACKS_BEHAVIOR, &behavior, false);
    m_MaxPlaybacksBehavior = static_cast<MaxPlaybacksBehaviorType>(behavior);
    if (m_Is3D)
    {
        float distance = 0.0f;
        pInfo->getPropertyByIndex(FMOD_EVENTPROPERTY_3D_MAXDISTANCE, &distance, false);
        // Kept squared so that Tick can compare without a square root: a maximum distance of 50 is
        // stored as 2500.
        m_MaxDistanceSquared = distance * distance;
        pInfo->getPropertyByIndex(FMOD_EVENTPROPERTY_3D_MINDISTANCE, &distance, false);
        m_MinDistanceSquared = distance * distance;
    }
    return true;
}

void DesignerEvent::Start()
{
    // Set before anything can fail, so a refused start is tried again by Tick while the listener
    // is in range.
    m_Playing = true;
    FMOD::EventSystem* pEventSystem = SoundSystem::Instance()->GetEventSystem();
    if (!pEventSystem)
    {
        m_HandleValid = false;
        return;
    }
    if (m_MaxPlaybacksBehavior == MaxPlaybacksBehaviorType_JustFailIfQuietest)
    {
        // The kit judges the new instance by the information-only one, so it gets the wrapper's
        // settings before a real instance is asked for.
        FMOD_RESULT result = pEventSystem->getEvent(m_EventName, FMOD_EVENT_INFOONLY, &m_pEventHandle);
        FMOD_ERRCHECK(result, m_EventName);
        m_HandleValid = result == FMOD_OK;
        SetVolume(m_Volume);
        Set3DAttributes(&m_Position, &m_Velocity, &m_Look);
        if (m_ParameterName[0])
            SetParameter(m_ParameterName, m_ParameterValue);
        // Replaces whatever validity the information-only handle left behind; from here on the
        // handle is the real instance's or counts as invalid.
        m_HandleValid = pEventSystem->getEvent(m_EventName, FMOD_EVENT_DEFAULT, &m_pEventHandle) == FMOD_OK;
    }
    else
    {
        m_HandleValid = pEventSystem->getEvent(m_EventName, FMOD_EVENT_DEFAULT, &m_pEventHandle) == FMOD_OK;
        if (m_HandleValid)
        {
            SetVolume(m_Volume);
            Set3DAttributes(&m_Position, &m_Velocity, &m_Look);
        }
    }
    if (!m_HandleValid)
        return;
    if (m_ParameterName[0])
        SetParameter(m_ParameterName, m_ParameterValue);
    // Tested again because SetParameter clears the flag when the kit answers that the handle is no
    // longer valid.
    if (m_HandleValid)
        FMOD_ERRCHECK(m_pEventHandle->start(), m_EventName);
}

void DesignerEvent::SetParameter(const char* pName, float value)
{
    // Start passes m_ParameterName itself as pName. The name is then not empty, so the copy is
    // skipped and the buffer is not copied onto itself.
    if (!m_ParameterName[0])
        CopyEventText(m_ParameterName, pName);
    m_ParameterValue = value;
    if (!m_HandleValid)
        return;
    FMOD::EventParameter* pParameter = nullptr;
    FMOD_RESULT result = m_pEventHandle->getParameter(pName, &pParameter);
    // A stolen instance is an expected outcome, so it clears the flag without a report.
    if (result == FMOD_ERR_INVALID_HANDLE)
    {
        m_HandleValid = false;
        return;
    }
    FMOD_ERRCHECK(result, m_EventName);
    if (result == FMOD_OK && pParameter)
        FMOD_ERRCHECK(pParameter->setValue(value), pName);
}

void DesignerEvent::Set3DAttributes(const Vector* pPosition, const Vector* pVelocity, const Vector* pLook)
{
    if (!m_Is3D)
        return;
    // Stored before the handle test, so a move made while no instance is held still counts at the
    // next start. Start passes these same members, which makes the assignments harmless
    // self-copies.
    m_Position = *pPosition;
    m_Velocity = *pVelocity;
    m_Look = *pLook;
    if (!m_HandleValid)
        return;
    FMOD_VECTOR position, velocity, look;
    ToFMODVector(&position, m_Position);
    ToFMODVector(&velocity, m_Velocity);
    ToFMODVector(&look, m_Look);
    FMOD_RESULT result = m_pEventHandle->set3DAttributes(&position, &velocity, &look);
    if (result == FMOD_ERR_INVALID_HANDLE)
        m_HandleValid = false;
    else
        FMOD_ERRCHECK(result, m_EventName);
}

void DesignerEvent::Tick(float)
{
    if (!m_Playing)
        return;
    const Vector offset = m_Position - SoundSystem::Instance()->GetListenerPosition();
    // The dot product of the offset with itself is the squared distance. With a stored 2500, a
    // listener 60 units away gives 3600 and nothing is restarted.
    if (Math::DotProduct(offset, offset) >= m_MaxDistanceSquared)
        return;
    if (m_HandleValid)
    {
        FMOD_EVENT_STATE state = 0;
        // The state value is not looked at: the call serves as a test of the handle. An event that
        // has finished but still has its handle is therefore not started again.
        if (m_pEventHandle->getState(&state) != FMOD_ERR_INVALID_HANDLE)
            return;
        // The kit has given the instance to another start.
        m_HandleValid = false;
    }
    Start();
}

void DesignerEvent::SetVolume(float volume)
{
    m_Volume = volume;
    if (!m_HandleValid)
        return;
    FMOD_RESULT result = m_pEventHandle->setVolume(volume);
    // Any failure drops the handle, not just a stolen instance; the stolen case goes unreported.
    m_HandleValid = result == FMOD_OK;
    if (result != FMOD_ERR_INVALID_HANDLE)
        FMOD_ERRCHECK(result, m_EventName);
}

void DesignerEvent::Stop(float fadeSeconds)
{
    // Cleared first and on every path, so that Tick does not restart the event, even when no
    // instance is held or a fade is still running.
    m_Playing = false;
    // A fade left running would reach the instance's next owner.
    if (fadeSeconds <= 0.0f)
        SoundSystem::Instance()->RemoveAudModsForEvent(this);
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
