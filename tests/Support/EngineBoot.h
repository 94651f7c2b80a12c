#pragma once
// Starts the engine in the test's process as the game program does, on the manual clock, so the
// test advances time itself. Header only: the caller links the engine loop (and, for the level
// boot, the game).
#include "Platform/Console/OS.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/Database.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "VorpGame/VorpGame.h"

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

/// Counts the game's "LevelLoaded" events while it is listening.
class LevelLoadedCounter
{
public:
    explicit LevelLoadedCounter(Channel* pChannel) : m_pChannel(pChannel), m_Count(0)
    {
        if (m_pChannel)
            m_pChannel->AddEventListener(Map());
    }
    ~LevelLoadedCounter()
    {
        if (m_pChannel)
            m_pChannel->RemoveEventListener(Map());
    }
    LevelLoadedCounter(const LevelLoadedCounter&) = delete;
    LevelLoadedCounter& operator=(const LevelLoadedCounter&) = delete;
    void OnLevelLoaded(const ArgList&) { ++m_Count; }
    int GetCount() const { return m_Count; }

private:
    EventMap<LevelLoadedCounter> Map()
    {
        return EventMap<LevelLoadedCounter>(ArgSig("LevelLoaded"), this, &LevelLoadedCounter::OnLevelLoaded);
    }
    Channel* m_pChannel;
    int m_Count;
};

/// Waits until none of the game's databases has a package queued or loading, so what a frame finds
/// finished does not hang on the machine's speed. A package asked for inside a render-safe update
/// may still finish before that update's database step, so a load's frame count may differ by one.
inline void WaitForGameLoads()
{
    VorpGame* pGame = dynamic_cast<VorpGame*>(GameSystem::Instance());
    if (!pGame)
        return;
    for (Database* pDatabase : {pGame->GetLevelDatabase(), pGame->GetUIDatabase(), pGame->GetFrontEndUIDatabase()})
        while (pDatabase && pDatabase->GetLoadThread().PackagesQueuedOrLoading())
            Database::WaitPass();
}

/// One frame of 1/60 s on the manual clock, after the game's loads of the previous frames finished.
inline void TickGameFrame(Engine* pEngine)
{
    WaitForGameLoads();
    OSTestAdvanceTime(static_cast<OSTime>(OS_TIMER_CLOCK / 60));
    pEngine->Tick();
}

/// Frames (TickGameFrame) until the game has sent "LevelLoaded": the start level's load is done
/// and its entities run from the next frame. False when no level loaded within `maxFrames`;
/// `pFrames` (optional) gets the frames it took.
inline bool RunToLevelLoaded(Engine* pEngine, int maxFrames = 600, int* pFrames = nullptr)
{
    if (!pEngine || !GameSystem::Instance())
        return false;
    LevelLoadedCounter loaded(GameSystem::Instance()->GetChannel());
    int frames = 0;
    while (loaded.GetCount() == 0 && frames < maxFrames)
    {
        TickGameFrame(pEngine);
        ++frames;
    }
    if (pFrames)
        *pFrames = frames;
    return loaded.GetCount() > 0;
}

/// BootEngineOnDisc, then RunToLevelLoaded; null when start-up failed or no level loaded.
inline Engine* BootEngineOnDiscToLevel(const char* pDisc, int maxFrames = 600, int* pFrames = nullptr)
{
    Engine* pEngine = BootEngineOnDisc(pDisc);
    return RunToLevelLoaded(pEngine, maxFrames, pFrames) ? pEngine : nullptr;
}
