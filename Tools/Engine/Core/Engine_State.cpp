#include "Tools/Engine/Core/Engine.h"

#include "Tools/Engine/Core/Database.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Foundation/TimeScaler.h"

// The engine's clock and state queries live with the core, so every subsystem may ask them without
// linking the start-up and frame sequences above it.
Engine* Engine::Instance()
{
    static Engine s_Engine;
    return &s_Engine;
}

Engine::Engine()
    : m_RenderEnabled(1), m_CallRender(0), m_InRenderSafeBlock(0), m_FPS(0.0f), m_UnsyncedFPS(0.0f), m_CurrentFrame(0),
      m_UnclampedDeltaSeconds(0.0f), m_DeltaSeconds(0.0f), m_DeltaSecondsClamp(0.0f), m_LastDeltaSeconds(0.0f),
      m_IdleSeconds(0.0f), m_pEngineDatabase(nullptr), m_pTimeScaler(nullptr), m_TotalFrameMs(0.0), m_WorstFrameMs(0.0),
      m_NumTimedFrames(0)
{
    AllocationScope scope("Engine", "Engine");
    m_pEngineDatabase = new Database;
}

Engine::~Engine()
{
    delete m_pEngineDatabase;
    m_pEngineDatabase = nullptr;
}

float Engine::GetDeltaSecondsClamp() const
{
    return m_DeltaSecondsClamp * (m_pTimeScaler ? m_pTimeScaler->GetTimeScale() : 1.0f);
}

bool Engine::InRenderSafeBlock()
{
    VQASSERT_MAIN_THREAD();
    return m_InRenderSafeBlock != 0;
}
