/*
 * Brings the engine's systems up, runs one frame per Tick and takes the systems down again. Init
 * leaves a render frame open; each Tick advances the game, finishes the open frame, does the work
 * that needs no frame in flight, then starts the next one and runs physics. UpdateFrameTiming
 * produces the frame time that the other steps consume, including the correction that keeps the
 * game in step with the intro music. The helpers at the top connect lower systems to the engine
 * through host objects and hooks, and the file-level pointers hold what Init creates and Uninit
 * deletes.
 */
#include "Tools/Engine/Core/Engine.h"

#include "Platform/Console/HostSettings.h"
#include "Tools/Engine/Audio/SoundSystem.h"
#include "Tools/Engine/Core/ComponentSystem.h"
#include "Tools/Engine/Core/Database.h"
#include "Tools/Engine/Core/DebugCollisionListener.h"
#include "Tools/Engine/Core/DebugOverlayEntity.h"
#include "Tools/Engine/Core/EngineInputHooks.h"
#include "Tools/Engine/Core/EngineStandIns.h"
#include "Tools/Engine/Core/GameSystem.h"
#include "Tools/Engine/Core/IViewport.h"
#include "Tools/Engine/Core/PerfEvents.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/MemoryRegistry.h"
#include "Tools/Engine/Data/Network.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryHandle.h"
#include "Tools/Engine/Data/RegistryHooks.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Data/SaveManager.h"
#include "Tools/Engine/Effects/EffectsSystem.h"
#include "Tools/Engine/Foundation/DebugCollision.h"
#include "Tools/Engine/Foundation/DebugDisplayHooks.h"
#include "Tools/Engine/Foundation/DebugGraphics.h"
#include "Tools/Engine/Foundation/DebugHooks.h"
#include "Tools/Engine/Foundation/DebugMessageWindow.h"
#include "Tools/Engine/Foundation/DebugOverlay.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/ProfilerAllocTracker.h"
#include "Tools/Engine/Foundation/ProfilerCounter.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/ProfilerTimer.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Foundation/TimeScaler.h"
#include "Tools/Engine/Model/ShaderAsset.h"
#include "Tools/Engine/Physics/HavokManager.h"
#include "Tools/Engine/Physics/PhysicsSystem.h"
#include "Tools/Engine/Render/DefaultRenderSystem.h"
#include "Tools/Engine/Render/Renderer.h"
#include "Tools/Engine/ToolsLink/Commands/RealtimePreviewCommands.h"
#include "Tools/Engine/ToolsLink/ProfilerSystem.h"
#include "Tools/Engine/ToolsLink/RealtimePreviewSystem.h"
#include "Tools/Engine/UI/GSysAllocQN.h"
#include "Tools/Engine/UI/SWFExternalInterface.h"
#include "Tools/Engine/UI/SWFInputMap.h"
#include "Tools/Engine/UI/ScaleformSystem.h"
#include "Tools/Engine/Wii/PlatformGFXRenderer.h"
#include "Tools/Engine/Wii/WiiDVDErrorHooks.h"
#include "Tools/Engine/Wii/WiiDVDReader.h"
#include "Tools/Engine/Wii/WiiFileInputStream.h"
#include "Tools/Engine/Wii/WiiHBMManager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace
{
RegistryInt s_SwapInterval("Engine", "SwapInterval", 1);
RegistryInt s_TimeOfDay("Engine", "TimeOfDay", 0);
// Longest frame time, in seconds, that passes before the time scale is applied.
RegistryFloat s_DeltaSecondsClamp("Engine", "DeltaSecondsClamp", 0.1f);
RegistryBool s_TVisPAL("Renderer", "TVisPAL", false);
// Reaches the resource system through its host; UpdateFrameTiming takes its scale from the
// TimeScaler instead.
RegistryFloat s_GlobalTimeScale("SceneManager", "GlobalTimeScale", 1.0f);

const char kIntroMusicId[] = "SFX_MUS_Intro_Full.wav";

// The intro-music synchronisation's state lives for the whole run.
unsigned int s_IntroNextMark = 0;
// Sum of the clamped and scaled frame times handed out while synchronised, to compare with the
// marks' game seconds.
float s_IntroGameSeconds = 0.0f;

DefaultRenderSystem* s_pRenderSystem = nullptr;
GSysAllocQN* s_pUIAllocator = nullptr;
DebugCollisionListener* s_pCollisionListener = nullptr;

/// VQ_LEVEL, "LEVEL" or "LEVEL:CHECKPOINT", replaces `Level` and `Checkpoint` under `Startup` for
/// this run; a level alone empties the checkpoint. Unset or empty: the registry stays as loaded.
void ApplyLevelSetting()
{
    const char* pSetting = VQHostSetting("VQ_LEVEL", nullptr);
    if (!pSetting || !pSetting[0])
        return;
    // The first colon splits: "A:B" gives level A and checkpoint B, "A:" gives an empty
    // checkpoint, and "A:B:C" gives checkpoint "B:C".
    const char* pColon = std::strchr(pSetting, ':');
    const std::string level = pColon ? std::string(pSetting, pColon) : std::string(pSetting);
    // Each handle keeps its reference for the run: the last release would take the value away.
    Registry::Instance()->AllocHandle("Startup", "Level")->SetValue(level.c_str());
    Registry::Instance()->AllocHandle("Startup", "Checkpoint")->SetValue(pColon ? pColon + 1 : "");
}

/// The minimum the frame timing uses: the bound when the value equals it.
float MinFloat(float a, float b)
{
    return a >= b ? b : a;
}

// Answers the resource system's questions from the engine singleton. Init installs it before
// ResourceSystem::Init, so it can be asked while the engine is only partly up.
class EngineResourceHost : public IResourceSystemHost
{
public:
    float GetTimestamp() override { return Engine::Instance()->GetTimestamp(); }
    float GetDeltaSecondsClamp() override { return Engine::Instance()->GetDeltaSecondsClamp(); }
    bool InRenderSafeBlock() override { return Engine::Instance()->InRenderSafeBlock(); }
    float GetGlobalTimeScale() override { return s_GlobalTimeScale; }
    void SetEngineTimeScale(float value) override
    {
        // Init creates the scaler after the resource system and Uninit deletes it before, so there
        // may be none; the value is then dropped.
        if (TimeScaler* pScaler = Engine::Instance()->GetTimeScaler())
            pScaler->SetTimeScaleValue(value, 0);
    }
    // The leading colons matter: without them the name would find this method and call itself
    // without end.
    void ReadTimingControls(TimingControlInputs* pInputs) override { ::ReadTimingControls(pInputs); }
};
EngineResourceHost s_ResourceHost;

/// The save manager's pop-ups go to the game system, its strings to the registry.
class EngineSaveManagerHost : public ISaveManagerHost
{
public:
    void ShowTRCMessage(const char* id) override
    {
        if (GameSystem* pGame = GameSystem::Instance())
            pGame->ShowTRCMessage(id);
    }
    bool HasRegistry() override { return true; }
    const char* GetRegistryString(const char* key) override
    {
        // A missing handle and a handle of another data type both come back as null, so the caller
        // has one case to test.
        RegistryHandle* pHandle = Registry::Instance()->GetHandle(key, false);
        if (!pHandle || pHandle->GetDataType() != RegistryHandle::DataType_String)
            return nullptr;
        const char* pValue = nullptr;
        pHandle->GetValue(&pValue);
        return pValue;
    }
    void SetRegistryString(const char* key, const char* value) override
    {
        // A key without a handle is left alone and the value is dropped.
        if (RegistryHandle* pHandle = Registry::Instance()->GetHandle(key, false))
            pHandle->SetValue(value);
    }
};
EngineSaveManagerHost s_SaveManagerHost;

// Each hook looks its singleton up when it is called, not when it is installed. That lets Init set
// the hooks before the input and preview systems have been initialised.
void InstallStartUpHooks()
{
    g_DebugHooks.m_pTickInput = [](float seconds) { InputSystem::Instance()->Tick(seconds); };
    g_DebugHooks.m_pTickToolsLink = [](float seconds) { RealtimePreviewSystem::Instance()->Tick(seconds); };
    g_DebugHooks.m_pSendConsoleMessage = [](const char* pText)
    { RealtimePreviewSystem::Instance()->SendConsoleMessage(pText); };
    g_DebugDisplayHooks.m_pGetDeltaSeconds = []() { return Engine::Instance()->GetDeltaSeconds(); };
    g_DVDErrorHooks.m_pIsInRenderSafeBlock = []() { return Engine::Instance()->InRenderSafeBlock(); };
    InstallInputHooks();
}

Engine::StepTrace s_pStepTrace = nullptr;

/// Names a start-up, frame or shutdown step to the test trace right where the step is called, so
/// the recorded order holds whichever system stands behind the step.
void Step(const char* pName)
{
    if (s_pStepTrace)
        s_pStepTrace(pName);
}

// The lookup by name happens only while the probes are enabled; otherwise the call costs one test.
void SetCounter(const char* pName, float value)
{
    if (ProfilerProbes::Instance().IsEnabled())
        ProfilerCounter::GetCounter(pName)->SetValue(value);
}
} // namespace

// Both columns rise from row to row, and new marks must keep that order. UpdateFrameTiming only
// walks forward through the table, so a mark whose music time lies before its predecessor's would
// be skipped as soon as it was reached.
const IntroMusicMark Engine::s_IntroMarks[Engine::NUM_INTRO_MARKS] = {
    {1.0f, 0.97f},   {4.0f, 4.0f},      {8.0f, 7.6f},     {19.0f, 18.0f},   {23.0f, 22.0f},
    {27.0f, 26.0f},  {31.0f, 30.0f},    {33.0f, 32.25f},  {43.0f, 41.25f},  {50.0f, 48.5f},
    {57.25f, 55.5f}, {62.378f, 60.65f}, {68.033f, 66.0f}, {72.973f, 71.0f},
};

// Runs the start-up in dependency order and returns true. The name selects the registry that is
// loaded. The render-safe flag is up from the first line until just before the first StartFrame,
// so a system that asks during start-up is told that no frame is in flight.
bool Engine::Init(const char* pName, char**, int)
{
    m_InRenderSafeBlock = 1;
    MemoryManager& memory = MemoryManager::Instance();
    Step("MemoryManager::Init");
    LoadMemoryRegistry(memory);

    ResourceSystem* pResources = ResourceSystem::Instance();
    // The host is set first so that Init can already use it.
    pResources->SetHost(&s_ResourceHost);
    Step("ResourceSystem::Init");
    pResources->Init();
    {
        // Listens on the base resource type's channel, so it comes after the resource system and
        // goes before it.
        AllocationScope debugHeap("Debug", "Engine::Init");
        Step("DebugCollisionListener");
        s_pCollisionListener = new DebugCollisionListener(DebugCollision::Instance());
    }
    Step("InstallStartUpHooks");
    InstallStartUpHooks();
    Step("InstallRegistryHooks");
    InstallRegistryHooks();

    // The game registers its types and initialises before the engine loads its registry and
    // package below; Bind comes after both loads. A null game skips all three calls and start-up
    // goes on.
    GameSystem* pGame = GameSystem::Instance();
    VQASSERT(pGame, "Engine::Init - there is no game system");
    if (pGame)
    {
        Step("GameSystem::RegisterTypes");
        pGame->RegisterTypes();
        Step("GameSystem::Init");
        pGame->Init("Game");
    }

    Step("TimeScaler");
    m_pTimeScaler = new TimeScaler;
    {
        // Covers the rest of start-up. The nested "Debug" and "UI" scopes take over for their own
        // block, after which allocations return to this heap.
        AllocationScope engineHeap("Engine", "Engine::Init");
        Step("ProfilerSystem::Init");
        ProfilerSystem::Instance()->Init();
        ProfilerAllocTracker_Scope tracker("Init");

        Step("ComponentSystem::Init");
        ComponentSystem::Instance()->Init();
        Step("PhysicsSystem::Init");
        PhysicsSystem::Instance()->Init();
        Step("InputSystem::Init");
        InputSystem::Instance()->Init();
        Step("Registry::Load");
        Registry::Instance()->Load(pName);
        // Must follow Registry::Load, or the loaded values would replace the ones from the
        // setting.
        ApplyLevelSetting();
        Step("ApplyRegistrySettings");
        ApplyRegistrySettings();
        RealtimePreviewSystem::ApplyHostSetting();
        Step("PhysicsSystem::InitWorld");
        // The world is built apart from PhysicsSystem::Init so that the registry is loaded and
        // applied by then.
        PhysicsSystem::Instance()->InitWorld();
        // Without VQ_SEED the timer's current value becomes the seed.
        Step("srand");
        // A fixed seed makes the collectibles' phases and Lua's math.random repeat from run to run.
        std::srand(static_cast<unsigned>(VQHostSettingU64("VQ_SEED", Timer::GetTime())));
        {
            AllocationScope debugHeap("Debug", "Engine::Init");
            Step("Network::Init");
            Network::Instance().Init();
            Step("RealtimePreviewSystem::Init");
            InstallRealtimePreviewCommands();
            RealtimePreviewSystem::Instance()->Init();
        }
        Step("SaveManager::Init");
        // As with the resource system, the host is in place before Init runs.
        SaveManager::Instance().SetHost(&s_SaveManagerHost);
        SaveManager::Instance().Init();
        Step("SoundSystem::Init");
        SoundSystem::Instance()->Init(128, 6, 64, false);
        Step("WiiDVDReader::SetIsSafeToHandleErrors");
        WiiDVDReader::Instance().SetIsSafeToHandleErrors(1);

        Step("RenderSystem::Init");
        // Init keeps using this object directly. Tick and Uninit ask RenderSystem::Instance()
        // instead, because a level can make its own render system the active one.
        s_pRenderSystem = new DefaultRenderSystem;
        RenderSystem::SetActiveRenderSystem(s_pRenderSystem);
        s_pRenderSystem->Init();

        {
            AllocationScope uiHeap("UI", "Engine::Init");
            Step("GSystem::Init");
            GMemoryHeap::HeapDesc desc = {0, 32, 0x2000, 0x2000, 0xFFFFFFFFu, 0x5F8000, 0};
            // GSystem works on this allocator from here on, so it must live until Uninit has
            // called GSystem::Destroy.
            s_pUIAllocator = new GSysAllocQN;
            GSystem::Init(desc, s_pUIAllocator);
        }
        Step("PlatformGFXRendererBase::InitDevice");
        PlatformGFXRendererBase::InitDevice();
        Step("PlatformGFXRendererBase::InitShaders");
        PlatformGFXRendererBase::InitShaders();
        Step("SWFExternalInterface");
        SWFExternalInterface::Instance();
        Step("SWFInputMap");
        SWFInputMap::Instance();
        Step("EffectsSystem::Init");
        Effects::EffectsSystem::Instance()->Init();

        // The database is named "Engine" after its last backslash. The package loads on this
        // thread and is bound when the call returns: its registry asset's values are in from here.
        Step("Database::Load");
        m_pEngineDatabase->Load("Database\\Engine", "Engine");
        Step("Database::LoadPackage");
        // The current heap is the "Engine" one of the enclosing scope, the nested UI scope having
        // ended, so the package loads there.
        m_pEngineDatabase->LoadPackage("Engine", MemoryManager::Instance().GetCurrentHeap()->GetName(), true);
        Step("ApplyRegistrySettings");
        // Applied a second time because the package has just brought in registry values that the
        // first pass could not see.
        ApplyRegistrySettings();

        {
            AllocationScope debugHeap("Debug", "Engine::Init");
            Step("DebugGraphics::Init");
            DebugGraphics::Instance()->Init();
        }
        Step("Renderer::LoadMaterials");
        s_pRenderSystem->GetRenderer()->LoadMaterials();
        Step("DebugMessageWindow::Init");
        DebugMessageWindow::Instance().Init();
        Step("ShaderAsset::MapGlobalRegisters");
        ShaderAsset::MapGlobalRegisters();
        {
            AllocationScope debugHeap("Debug", "Engine::Init");
            Step("DebugOverlayEntity::Init");
            DebugOverlayEntity::Instance()->Init();
        }

        if (pGame)
        {
            Step("GameSystem::Bind");
            pGame->Bind();
        }

        Step("Timer::StartSample");
        // Started after the loading above, so that loading time does not count towards the first
        // measured frame.
        m_TickTimer.StartSample();
        Step("RenderSystem::SetupFrame");
        // There is no camera yet, so the first frame is set up without one, as SetupFrameRender
        // does when there is no viewport.
        s_pRenderSystem->SetupFrame(nullptr, true);
        m_InRenderSafeBlock = 0;
        Step("RenderSystem::StartFrame");
        s_pRenderSystem->StartFrame();
        // The frame just started is still open. This flag makes the first Tick finish it before
        // setting up its own, which keeps StartFrame and FinishFrame paired.
        m_CallRender = 1;
    }
    return true;
}

// Works out the frame time in stages: the measured or nominal display time, the intro music
// correction, the clamp, the time scale and the final cap. Tick calls it once per frame and again
// for every pass of the home-button menu's loop, so the previous frame time it keeps may come from
// such a pass.
void Engine::UpdateFrameTiming()
{
    // Read anew each time, so a changed registry value takes effect with the next timing update.
    m_DeltaSecondsClamp = s_DeltaSecondsClamp;
    m_LastDeltaSeconds = m_DeltaSeconds;
    m_DeltaSeconds = m_TickTimer.TestSample();

    RenderSystem* pRender = RenderSystem::Instance();
    // When the display kept pace, the nominal period replaces the measurement, which removes
    // jitter. At 59.94 Hz a swap interval of 1 gives about 0.0167 seconds and 2 gives about
    // 0.0334; at 50 Hz an interval of 2 gives 0.04. After a missed sync the measured time stands.
    if (!pRender || !pRender->GetRenderer()->MissedVerticalSync())
    {
        float rate = s_TVisPAL ? 50.0f : 59.94f;
        m_DeltaSeconds = 1.0f / (rate / static_cast<float>(static_cast<int>(s_SwapInterval)));
    }

    bool synchronised = false;
    // While the game is paused or the home-button menu is up, the music does not steer the frame
    // time.
    if (!ResourceSystem::Instance()->IsPaused() && !WiiHBMManager::Instance.IsHBMActive())
    {
        SoundSystem::PlayingStreamRecord playing;
        SoundSystem::StreamingStartRecord starting;
        const ResourceID introMusic(kIntroMusicId);
        if (SoundSystem::Instance()->GetStreamingSound(introMusic, &playing))
        {
            // Milliseconds, from the kit's own records of the stream.
            unsigned int position = 0;
            unsigned int length = 0;
            playing.pChannel->getPosition(&position, FMOD_TIMEUNIT_MS);
            playing.pSound->getLength(&length, FMOD_TIMEUNIT_MS);
            // At position 0, or at or past the end, the position is not used and the frame keeps
            // its display time.
            if (position != 0 && position < length)
            {
                float t = static_cast<float>(position) / 1000.0f;
                // Marks the music has already passed are dropped, several at once if need be.
                // Behind the last mark the correction stops and frames run at their normal length.
                while (s_IntroNextMark < NUM_INTRO_MARKS && t > s_IntroMarks[s_IntroNextMark].m_MusicSeconds)
                    ++s_IntroNextMark;
                if (s_IntroNextMark < NUM_INTRO_MARKS)
                {
                    // The frame is stretched or shrunk so that game and music reach the next mark
                    // together. With music at 2.0 and game time at 1.0, the next mark is 4.0 in
                    // both columns: 3.0 game seconds are left against 2.0 of music, so the factor
                    // is 1.5 and a frame of 0.0167 becomes about 0.025.
                    float remainingMusic = s_IntroMarks[s_IntroNextMark].m_MusicSeconds - t;
                    float remainingGame = s_IntroMarks[s_IntroNextMark].m_GameSeconds - s_IntroGameSeconds;
                    float factor = remainingMusic == 0.0f ? 0.0f : remainingGame / remainingMusic;
                    // If the game is already past the mark's game time the factor is negative, and
                    // exactly on the mark's music time it is zero. The floor keeps time moving
                    // forward in both cases.
                    m_DeltaSeconds = std::max(m_DeltaSeconds * factor, 0.00001f);
                    synchronised = true;
                }
            }
        }
        else if (SoundSystem::Instance()->GetStreamingSound(introMusic, &starting))
        {
            // The stream has been requested but is not playing yet. Game time stands still until
            // it is, and the walk through the marks begins again at the first one.
            m_DeltaSeconds = 0.0f;
            s_IntroGameSeconds = 0.0f;
            s_IntroNextMark = 0;
        }
    }

    // A zero frame time (intro music waiting) gives an infinite rate; nothing depends on it.
    m_UnsyncedFPS = 1.0f / m_DeltaSeconds;
    // Both rates come from the frame time before clamp and scale, so slow motion does not show up
    // as a change in frame rate.
    m_FPS = m_UnsyncedFPS;
    m_IdleSeconds = 0.0f;
    SetCounter("Engine\\FPS", m_FPS);
    SetCounter("Engine\\UnsyncedFPS", m_UnsyncedFPS);
    if (ProfilerProbes::Instance().IsEnabled())
        ProfilerCounter::GetCounter("Engine\\CurrentFrame")->SetValue(m_CurrentFrame);
    SetCounter("Engine\\IdleSeconds", m_IdleSeconds);

    m_TickTimer.MarkSample();
    // Kept for the realtime preview system, which Tick advances with this value so that neither
    // the clamp nor the time scale affects it.
    m_UnclampedDeltaSeconds = m_DeltaSeconds;
    // The clamp applies before the time scale, the 1.0 cap after it.
    float scale = m_pTimeScaler ? m_pTimeScaler->GetTimeScale() : 1.0f;
    // With a clamp of 0.1 and a scale of 2, a frame of 0.25 seconds becomes 0.1 and then 0.2. A
    // scale of 20 would give 2.0, which the next line cuts to 1.0.
    m_DeltaSeconds = MinFloat(m_DeltaSeconds, m_DeltaSecondsClamp) * scale;
    m_DeltaSeconds = MinFloat(m_DeltaSeconds, 1.0f);
    // The final value is added, since that is the time the game really advances by; the next
    // factor is computed against it.
    if (synchronised)
        s_IntroGameSeconds += m_DeltaSeconds;
    SetCounter("Engine\\DeltaSeconds", m_DeltaSeconds);
}

// Prepares the frame that Tick starts next. It runs inside the render-safe block and needs an
// active render system. The first viewport in the list supplies both rectangle and camera; with an
// empty list the whole back buffer is used without a camera.
void Engine::SetupFrameRender()
{
    RenderSystem* pRender = RenderSystem::Instance();
    Renderer* pRenderer = pRender->GetRenderer();
    pRenderer->SetSwapInterval(s_SwapInterval);
    ContainerList<IViewport*> viewports(4);
    pRender->GetViewports(&viewports);
    ShortRect rect;
    if (viewports.GetSize() > 0)
    {
        viewports[0]->GetRect(&rect);
        pRenderer->SetRect(rect);
        pRender->SetupFrame(viewports[0]->GetCamera(), true);
    }
    else
    {
        pRenderer->GetBackBufferRect(&rect);
        pRenderer->SetRect(rect);
        pRender->SetupFrame(nullptr, true);
    }
}

// Runs one frame and returns true. Game logic ticks while the previous frame is still open; then
// that frame is finished, the render-safe work is done, the next frame is started, and physics and
// the resolve passes run inside it.
bool Engine::Tick()
{
    s64 frameStart = Timer::GetTime64();
    {
        PerfEventScope perf(PerfEvent_Frame);
        AllocationScope engineHeap("Engine", "Engine::Tick");
        ProfilerAllocTracker_Scope tracker("Tick");

        std::time_t now = std::time(nullptr);
        std::tm local;
        // The reentrant form fills the local structure instead of a buffer shared by the process.
        // Its hour runs from 0 to 23.
        localtime_r(&now, &local);
        s_TimeOfDay.SetValue(local.tm_hour);

        Step("ProfilerSystem::BeginFrame");
        ProfilerSystem::Instance()->BeginFrame();
        {
            ProfilerTimer_Scope engineTimer("Engine");
            Step("UpdateFrameTiming");
            UpdateFrameTiming();
            ResourceSystem* pResources = ResourceSystem::Instance();
            {
                ProfilerTimer_Scope tickTimer("Tick");
                // Only the input tick is held back while the home-button menu is active; the ticks
                // after it still run.
                if (!WiiHBMManager::Instance.IsHBMActive())
                {
                    Step("InputSystem::Tick");
                    InputSystem::Instance()->Tick(GetDeltaSeconds());
                }
                Step("TimeScaler::Tick");
                // A scale changed here or by a resource's tick shows in the frame time only at the
                // next UpdateFrameTiming, so every step of this frame sees the same value.
                m_pTimeScaler->Tick(GetDeltaSeconds());
                Step("ResourceSystem::Tick");
                pResources->Tick(GetDeltaSeconds());
                Step("SoundSystem::Tick");
                SoundSystem::Instance()->Tick(GetDeltaSeconds());
            }
            RenderSystem* pRender = RenderSystem::Instance();
            // Still the decision made when the frame was started, by Init or by the previous Tick.
            // It must not be refreshed before this point, or a frame could be finished that was
            // never started.
            if (m_CallRender)
            {
                ProfilerTimer_Scope finishTimer("FinishFrameRender");
                Step("RenderSystem::FinishFrame");
                pRender->FinishFrame();
            }

            // No frame is in flight from here until the flag is cleared, which is what the hosts
            // and hooks report to systems that must wait for such a moment.
            m_InRenderSafeBlock = 1;
            // The home-button menu runs its own loop here; the game stays frozen until it closes.
            while (WiiHBMManager::Instance.CanHBMActivate())
            {
                UpdateFrameTiming();
                Step("WiiHBMManager::TickHBM");
                WiiHBMManager::Instance.TickHBM(GetDeltaSeconds());
            }
            {
                ProfilerTimer_Scope updateTimer("RenderSafeUpdate");
                Step("ResourceSystem::RenderSafeUpdate");
                pResources->RenderSafeUpdate();
            }
            {
                ProfilerTimer_Scope previewTimer("Realtime Preview");
                Step("RealtimePreviewSystem::Tick");
                RealtimePreviewSystem::Instance()->Tick(m_UnclampedDeltaSeconds);
            }
            Step("DebugMessageWindow::FlushQueue");
            DebugMessageWindow::Instance().FlushQueue();
            Step("Registry::ClearModified");
            Registry::Instance()->ClearModified();
            Step("ApplyRegistrySettings");
            ApplyRegistrySettings();
            Step("FileInputStream::HandleErrors");
            FileInputStream::HandleErrors();
            // Sampled once per frame. Setup and start below, and the finish in the next Tick, all
            // follow this one value, so switching rendering on or off in between cannot split the
            // pair.
            m_CallRender = m_RenderEnabled;
            if (m_CallRender)
            {
                ProfilerTimer_Scope setupTimer("SetupFrameRender");
                Step("SetupFrameRender");
                SetupFrameRender();
            }
            m_InRenderSafeBlock = 0;

            if (m_CallRender)
            {
                Step("RenderSystem::StartFrame");
                pRender->StartFrame();
            }
            Step("ResourceSystem::PostTick");
            pResources->PostTick(GetDeltaSeconds());
            {
                ProfilerTimer_Scope startTimer("StartPhysics");
                Step("PhysicsSystem::StartPhysics");
                // The step is started and finished back to back, so its results are complete
                // before the resolve passes below.
                PhysicsSystem::Instance()->StartPhysics();
            }
            {
                ProfilerTimer_Scope finishTimer("FinishPhysics");
                Step("PhysicsSystem::FinishPhysics");
                PhysicsSystem::Instance()->FinishPhysics();
            }
            Step("ResourceSystem::Resolve");
            pResources->Resolve();
            Step("ResourceSystem::PostResolve");
            pResources->PostResolve();
            Step("DebugCollision::Render");
            // Draws from the same DebugCollision instance that the collision listener feeds. It
            // comes after StartFrame, so the markers belong to the frame just opened.
            DebugCollision::Instance()->Render();
            Step("LuaSystem::GarbageCollect");
            // The hook is optional; the step is traced even when nothing is installed.
            if (g_ScriptHooks.m_pGarbageCollect)
                g_ScriptHooks.m_pGarbageCollect();
        }
        Step("ProfilerSystem::EndFrame");
        ProfilerSystem::Instance()->EndFrame();
        // Rises once per Tick, however many timing updates the home-button menu's loop made.
        m_CurrentFrame += 1;
    }
    // Timer ticks times 1000 over the timer's frequency: 1,000,000 ticks at 50,000,000 per second
    // are 20 ms. The conversion to double comes first, so fractions of a millisecond survive. Time
    // spent in the home-button menu's loop is included.
    double ms =
        static_cast<double>(Timer::GetTime64() - frameStart) * 1000.0 / static_cast<double>(Timer::GetFrequency());
    m_TotalFrameMs += ms;
    m_WorstFrameMs = std::max(m_WorstFrameMs, ms);
    ++m_NumTimedFrames;
    return true;
}

// Takes the systems down, dependents before what they depend on. The game goes first, while the
// engine's systems still exist, and the memory manager goes last, after everything above has given
// its memory back.
void Engine::Uninit()
{
    RenderSystem* pRender = RenderSystem::Instance();
    if (pRender)
    {
        Step("RenderSystem::FinishFrame");
        pRender->FinishFrame();
    }
    m_InRenderSafeBlock = 1;
    // The world as the game left it, before the level's bodies unload.
    if (HavokManager* pHavok = PhysicsSystem::Instance()->GetHavokManager())
        pHavok->LogWorldSummary();
    if (GameSystem* pGame = GameSystem::Instance())
    {
        Step("GameSystem::Uninit");
        pGame->Uninit();
    }
    Step("DebugMessageWindow::Uninit");
    DebugMessageWindow::Instance().Uninit();
    Step("DebugOverlayEntity::Uninit");
    DebugOverlayEntity::Instance()->Uninit();
    Step("DebugGraphics::Uninit");
    DebugGraphics::Instance()->Uninit();
    Step("Database::Unload");
    // The engine package is unloaded while the sound, effects and render systems are still up.
    m_pEngineDatabase->Unload();
    Step("RealtimePreviewSystem::Uninit");
    RealtimePreviewSystem::Instance()->Uninit();
    Step("Network::Uninit");
    Network::Instance().Uninit();
    Step("SaveManager::Uninit");
    SaveManager::Instance().Uninit();
    // Cleared after Uninit, so the save manager can still reach its host while it shuts down.
    SaveManager::Instance().SetHost(nullptr);
    Step("SoundSystem::Uninit");
    SoundSystem::Instance()->Uninit();
    Step("EffectsSystem::Uninit");
    Effects::EffectsSystem::Instance()->Uninit();
    Step("ScaleformSystem::DeleteInstance");
    // The Scaleform objects go before GSystem::Destroy, and the allocator is deleted only after
    // it, the reverse of their creation.
    ScaleformSystem::DeleteInstance();
    Step("SWFInputMap::Delete");
    SWFInputMap::Delete();
    Step("SWFExternalInterface::Delete");
    SWFExternalInterface::Delete();
    Step("GSystem::Destroy");
    GSystem::Destroy();
    delete s_pUIAllocator;
    s_pUIAllocator = nullptr;
    Step("TimeScaler::Delete");
    delete m_pTimeScaler;
    // The null is needed: the resource system lives on for a while, and its host tests this
    // pointer before setting a scale.
    m_pTimeScaler = nullptr;
    Step("InputSystem::Uninit");
    InputSystem::Instance()->Uninit();
    Step("PhysicsSystem::UninitWorld");
    // The world goes before the physics system that holds it, mirroring Init and InitWorld.
    PhysicsSystem::Instance()->UninitWorld();
    Step("PhysicsSystem::Uninit");
    PhysicsSystem::Instance()->Uninit();
    Step("ComponentSystem::Uninit");
    ComponentSystem::Instance()->Uninit();
    Step("ProfilerSystem::Uninit");
    ProfilerSystem::Instance()->Uninit();
    // Asked again: a level's render system may have given the default one back while it unloaded.
    if (RenderSystem* pActive = RenderSystem::Instance())
    {
        Step("RenderSystem::Uninit");
        pActive->Uninit();
    }
    // Deleted only after the active render system has been shut down, since the two are usually
    // the same object.
    delete s_pRenderSystem;
    s_pRenderSystem = nullptr;
    Step("DebugCollisionListener::Delete");
    // The destructor removes its event maps from a channel of the resource system, which must
    // therefore still be up.
    delete s_pCollisionListener;
    s_pCollisionListener = nullptr;
    Step("ResourceSystem::Uninit");
    ResourceSystem::Instance()->Uninit();
    Step("MemoryManager::Uninit");
    MemoryManager::Instance().Uninit();
}

// The trace is kept at file level, not in an engine object, so it can be set before Init and then
// sees the start-up steps too. Null turns it off.
void Engine::SetStepTrace(StepTrace trace)
{
    s_pStepTrace = trace;
}

// Puts the walk through the marks back to its start, just as a stream waiting to play does in
// UpdateFrameTiming.
void Engine::TestResetIntroSync()
{
    s_IntroNextMark = 0;
    s_IntroGameSeconds = 0.0f;
}

// Changes only the accumulated game time and leaves the next mark where it is. The next
// synchronised frame computes its factor from the new value, so a test can place the game ahead of
// or behind the music.
void Engine::TestSetIntroGameTime(float seconds)
{
    s_IntroGameSeconds = seconds;
}
