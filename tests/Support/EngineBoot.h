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

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

/// Unless VQ_NAND names one, a NAND folder of this process's own, removed when the process ends:
/// a game that reaches its front end formats the player-content store there, and test processes
/// running side by side must not see each other's half-written files.
inline void UseProcessNand()
{
    if (std::getenv("VQ_NAND"))
        return;
    struct ProcessNand
    {
        std::filesystem::path m_Root;
        ProcessNand() : m_Root(std::filesystem::temp_directory_path() / ("vqboot-nand-" + std::to_string(getpid())))
        {
            // A process that ended without its destructors left its folder: the folders of
            // processes that no longer run go too.
            std::error_code ignored;
            const std::string prefix = "vqboot-nand-";
            for (const auto& entry : std::filesystem::directory_iterator(m_Root.parent_path(), ignored))
            {
                const std::string name = entry.path().filename().string();
                if (name.compare(0, prefix.size(), prefix) != 0)
                    continue;
                const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
                if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
                    std::filesystem::remove_all(entry.path(), ignored);
            }
            std::filesystem::remove_all(m_Root, ignored);
        }
        ~ProcessNand()
        {
            std::error_code ignored;
            std::filesystem::remove_all(m_Root, ignored);
        }
    };
    static ProcessNand s_Nand;
    setenv("VQ_NAND", s_Nand.m_Root.c_str(), 1);
}

/// The engine on the disc folder `pDisc` (VQ_DISC) and the process's NAND (UseProcessNand),
/// started; null when start-up failed.
inline Engine* BootEngineOnDisc(const char* pDisc)
{
    setenv("VQ_DISC", pDisc, 1);
    UseProcessNand();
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
/// finished does not hang on the machine's speed.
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
/// Inside the frame the databases wait for their loaders too (as the host's VQ_LOAD_WAIT), so a
/// package asked for before a database's step arrives in it on every run.
inline void TickGameFrame(Engine* pEngine)
{
    WaitForGameLoads();
    OSTestAdvanceTime(static_cast<OSTime>(OS_TIMER_CLOCK / 60));
    const bool waited = Database::GetWaitForLoader();
    Database::SetWaitForLoader(true);
    pEngine->Tick();
    Database::SetWaitForLoader(waited);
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
