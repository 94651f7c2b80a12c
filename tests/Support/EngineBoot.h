#pragma once
// Starts the engine in the test's process as the game program does, on the manual clock, so the
// test advances time itself. Header only: the caller links the engine loop.
#include "Platform/Console/OS.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Foundation/Thread.h"

#include <cstdlib>

/// The engine on the disc folder `pDisc` (VQ_DISC), started; null when start-up failed.
inline Engine* BootEngineOnDisc(const char* pDisc)
{
    setenv("VQ_DISC", pDisc, 1);
    Thread::SetMainThreadId(Thread::GetCurrentThreadId());
    OSTestSetManualClock(TRUE);
    Engine* pEngine = Engine::Instance();
    return pEngine->Init("Engine") ? pEngine : nullptr;
}
