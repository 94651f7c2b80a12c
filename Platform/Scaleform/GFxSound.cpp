/*
 * Keeps the sound settings and renderers it is handed and plays nothing. GFxAudio and GFxVideo
 * each hold a counted reference to a sound renderer, which may be null.
 */
#include "Platform/Scaleform/GFxSound.h"

GSoundRendererFMOD* GSoundRendererFMOD::CreateSoundRenderer()
{
    return new GSoundRendererFMOD;
}

bool GSoundRendererFMOD::Initialize(FMOD::System* pSystem, bool callUpdate, bool threaded)
{
    if (!pSystem)
    {
        GDebug::Message(GDebug::Message_Error, "GSoundRendererFMOD::Initialize - no sound system");
        return false;
    }
    m_pSystem = pSystem;
    m_CallUpdate = callUpdate;
    m_Threaded = threaded;
    return true;
}

GFxAudio::GFxAudio(GSoundRenderer* pRenderer, float maxTimeDifference, UInt checkFrameInterval, SyncType syncType)
    : m_MaxTimeDifference(maxTimeDifference), m_CheckFrameInterval(checkFrameInterval), m_SyncType(syncType)
{
    if (pRenderer)
        pRenderer->AddRef();
    m_pRenderer = pRenderer;
}

void GFxVideo::SetSoundSystem(GSoundRenderer* pRenderer)
{
    // Adding the reference before the assignment means that setting the renderer already held
    // cannot free it.
    if (pRenderer)
        pRenderer->AddRef();
    m_pSoundSystem = pRenderer;
}
