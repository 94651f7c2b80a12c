#include "Tools/Engine/Core/Engine.h"

#include "Tools/Engine/Core/ComponentSystem.h"
#include "Tools/Engine/Core/Database.h"
#include "Tools/Engine/Core/DebugCollisionListener.h"
#include "Tools/Engine/Core/DebugOverlayEntity.h"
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
#include "Tools/Engine/Foundation/DebugCollision.h"
#include "Tools/Engine/Foundation/DebugDisplayHooks.h"
#include "Tools/Engine/Foundation/DebugGraphics.h"
#include "Tools/Engine/Foundation/DebugHooks.h"
#include "Tools/Engine/Foundation/DebugMessageWindow.h"
#include "Tools/Engine/Foundation/DebugOverlay.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/ProfilerAllocTracker.h"
#include "Tools/Engine/Foundation/ProfilerCounter.h"
#include "Tools/Engine/Foundation/ProfilerSystem.h"
#include "Tools/Engine/Foundation/ProfilerTimer.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Foundation/TimeScaler.h"
#include "Tools/Engine/Render/DefaultRenderSystem.h"
#include "Tools/Engine/Render/Renderer.h"
#include "Tools/Engine/Wii/WiiDVDErrorHooks.h"
#include "Tools/Engine/Wii/WiiDVDReader.h"
#include "Tools/Engine/Wii/WiiFileInputStream.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

namespace
{
RegistryInt s_SwapInterval("Engine", "SwapInterval", 1);
RegistryInt s_TimeOfDay("Engine", "TimeOfDay", 0);
RegistryFloat s_DeltaSecondsClamp("Engine", "DeltaSecondsClamp", 0.1f);
RegistryBool s_TVisPAL("Renderer", "TVisPAL", false);
RegistryFloat s_GlobalTimeScale("SceneManager", "GlobalTimeScale", 1.0f);

const char kIntroMusicId[] = "SFX_MUS_Intro_Full.wav";

// The intro-music synchronisation's state lives for the whole run.
unsigned int s_IntroNextMark = 0;
float s_IntroGameSeconds = 0.0f;

DefaultRenderSystem* s_pRenderSystem = nullptr;
GSysAllocQN* s_pUIAllocator = nullptr;
DebugCollisionListener* s_pCollisionListener = nullptr;

/// The minimum the frame timing uses: the bound when the value equals it.
float MinFloat(float a, float b)
{
    return a >= b ? b : a;
}

class EngineResourceHost : public IResourceSystemHost
{
public:
    float GetTimestamp() override { return Engine::Instance()->GetTimestamp(); }
    float GetDeltaSecondsClamp() override { return Engine::Instance()->GetDeltaSecondsClamp(); }
    bool InRenderSafeBlock() override { return Engine::Instance()->InRenderSafeBlock(); }
    float GetGlobalTimeScale() override { return s_GlobalTimeScale; }
    void SetEngineTimeScale(float value) override
    {
        if (TimeScaler* pScaler = Engine::Instance()->GetTimeScaler())
            pScaler->SetTimeScaleValue(value, 0);
    }
    // No input system yet: no remote, no buttons.
    void ReadTimingControls(TimingControlInputs* pInputs) override { *pInputs = TimingControlInputs(); }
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
        RegistryHandle* pHandle = Registry::Instance()->GetHandle(key, false);
        if (!pHandle || pHandle->GetDataType() != RegistryHandle::DataType_String)
            return nullptr;
        const char* pValue = nullptr;
        pHandle->GetValue(&pValue);
        return pValue;
    }
    void SetRegistryString(const char* key, const char* value) override
    {
        if (RegistryHandle* pHandle = Registry::Instance()->GetHandle(key, false))
            pHandle->SetValue(value);
    }
};
EngineSaveManagerHost s_SaveManagerHost;

void InstallStartUpHooks()
{
    g_DebugHooks.m_pTickInput = [](float seconds) { InputSystem::Instance()->Tick(seconds); };
    g_DebugHooks.m_pTickToolsLink = [](float seconds) { RealtimePreviewSystem::Instance()->Tick(seconds); };
    g_DebugDisplayHooks.m_pGetDeltaSeconds = []() { return Engine::Instance()->GetDeltaSeconds(); };
    g_DVDErrorHooks.m_pIsInRenderSafeBlock = []() { return Engine::Instance()->InRenderSafeBlock(); };
}

void SetCounter(const char* pName, float value)
{
    if (ProfilerSystem::Instance().IsEnabled())
        ProfilerCounter::GetCounter(pName)->SetValue(value);
}
} // namespace

const IntroMusicMark Engine::s_IntroMarks[Engine::NUM_INTRO_MARKS] = {
    {1.0f, 0.97f},   {4.0f, 4.0f},      {8.0f, 7.6f},     {19.0f, 18.0f},   {23.0f, 22.0f},
    {27.0f, 26.0f},  {31.0f, 30.0f},    {33.0f, 32.25f},  {43.0f, 41.25f},  {50.0f, 48.5f},
    {57.25f, 55.5f}, {62.378f, 60.65f}, {68.033f, 66.0f}, {72.973f, 71.0f},
};

bool Engine::Init(const char* pName, char**, int)
{
    m_InRenderSafeBlock = 1;
    MemoryManager& memory = MemoryManager::Instance();
    LoadMemoryRegistry(memory);

    ResourceSystem* pResources = ResourceSystem::Instance();
    pResources->SetHost(&s_ResourceHost);
    pResources->Init();
    {
        // Listens on the base resource type's channel, so it comes after the resource system and
        // goes before it.
        AllocationScope debugHeap("Debug", "Engine::Init");
        s_pCollisionListener = new DebugCollisionListener(DebugCollision::Instance());
    }
    InstallStartUpHooks();
    InstallRegistryHooks();

    GameSystem* pGame = GameSystem::Instance();
    VQASSERT(pGame, "Engine::Init - there is no game system");
    if (pGame)
    {
        pGame->RegisterTypes();
        pGame->Init("Game");
    }

    m_pTimeScaler = new TimeScaler;
    {
        AllocationScope engineHeap("Engine", "Engine::Init");
        ProfilerSystem::Instance().Init();
        ProfilerAllocTracker_Scope tracker("Init");

        ComponentSystem::Instance()->Init();
        PhysicsSystem::Instance()->Init();
        InputSystem::Instance()->Init();
        Registry::Instance()->Load(pName);
        ApplyRegistrySettings();
        PhysicsSystem::Instance()->InitWorld();
        std::srand(Timer::GetTime());
        {
            AllocationScope debugHeap("Debug", "Engine::Init");
            Network::Instance().Init();
            RealtimePreviewSystem::Instance()->Init();
        }
        SaveManager::Instance().SetHost(&s_SaveManagerHost);
        SaveManager::Instance().Init();
        SoundSystem::Instance()->Init(128, 6, 64, false);
        WiiDVDReader::Instance().SetIsSafeToHandleErrors(1);

        s_pRenderSystem = new DefaultRenderSystem;
        RenderSystem::SetActiveRenderSystem(s_pRenderSystem);
        s_pRenderSystem->Init();

        {
            AllocationScope uiHeap("UI", "Engine::Init");
            GMemoryHeapDesc desc = {0, 32, 0x2000, 0x2000, ~0u, 0x5F8000, 0};
            s_pUIAllocator = new GSysAllocQN;
            GSystem::Init(desc, s_pUIAllocator);
        }
        PlatformGFXRendererBase::InitDevice();
        PlatformGFXRendererBase::InitShaders();
        SWFExternalInterface::Instance();
        SWFInputMap::Instance();
        Effects::EffectsSystem::Instance()->Init();

        // The database is named "Engine" after its last backslash. The package loads on this
        // thread and is bound when the call returns: its registry asset's values are in from here.
        m_pEngineDatabase->Load("Database\\Engine", "Engine");
        m_pEngineDatabase->LoadPackage("Engine", MemoryManager::Instance().GetCurrentHeap()->GetName(), true);
        ApplyRegistrySettings();

        {
            AllocationScope debugHeap("Debug", "Engine::Init");
            DebugGraphics::Instance()->Init();
        }
        s_pRenderSystem->GetRenderer()->LoadMaterials();
        DebugMessageWindow::Instance().Init();
        ShaderAsset::MapGlobalRegisters();
        {
            AllocationScope debugHeap("Debug", "Engine::Init");
            DebugOverlayEntity::Instance()->Init();
        }

        if (pGame)
            pGame->Bind();

        m_TickTimer.StartSample();
        s_pRenderSystem->SetupFrame(nullptr, true);
        m_InRenderSafeBlock = 0;
        s_pRenderSystem->StartFrame();
        m_CallRender = 1;
    }
    return true;
}

void Engine::UpdateFrameTiming()
{
    m_DeltaSecondsClamp = s_DeltaSecondsClamp;
    m_LastDeltaSeconds = m_DeltaSeconds;
    m_DeltaSeconds = m_TickTimer.TestSample();

    RenderSystem* pRender = RenderSystem::Instance();
    if (!pRender || !pRender->GetRenderer()->MissedVerticalSync())
    {
        float rate = s_TVisPAL ? 50.0f : 59.94f;
        m_DeltaSeconds = 1.0f / (rate / static_cast<float>(static_cast<int>(s_SwapInterval)));
    }

    bool synchronised = false;
    if (!ResourceSystem::Instance()->IsPaused() && !WiiHBMManager::IsHBMActive())
    {
        SoundSystem::PlayingStreamRecord playing;
        SoundSystem::StreamingStartRecord starting;
        if (SoundSystem::Instance()->GetStreamingSound(kIntroMusicId, &playing))
        {
            if (playing.position != 0 && playing.position < playing.length)
            {
                float t = static_cast<float>(playing.position) / 1000.0f;
                while (s_IntroNextMark < NUM_INTRO_MARKS && t > s_IntroMarks[s_IntroNextMark].m_MusicSeconds)
                    ++s_IntroNextMark;
                if (s_IntroNextMark < NUM_INTRO_MARKS)
                {
                    float remainingMusic = s_IntroMarks[s_IntroNextMark].m_MusicSeconds - t;
                    float remainingGame = s_IntroMarks[s_IntroNextMark].m_GameSeconds - s_IntroGameSeconds;
                    float factor = remainingMusic == 0.0f ? 0.0f : remainingGame / remainingMusic;
                    m_DeltaSeconds = std::max(m_DeltaSeconds * factor, 0.00001f);
                    synchronised = true;
                }
            }
        }
        else if (SoundSystem::Instance()->GetStreamingSound(kIntroMusicId, &starting))
        {
            m_DeltaSeconds = 0.0f;
            s_IntroGameSeconds = 0.0f;
            s_IntroNextMark = 0;
        }
    }

    // A zero frame time (intro music waiting) gives an infinite rate; nothing depends on it.
    m_UnsyncedFPS = 1.0f / m_DeltaSeconds;
    m_FPS = m_UnsyncedFPS;
    m_IdleSeconds = 0.0f;
    SetCounter("Engine\\FPS", m_FPS);
    SetCounter("Engine\\UnsyncedFPS", m_UnsyncedFPS);
    if (ProfilerSystem::Instance().IsEnabled())
        ProfilerCounter::GetCounter("Engine\\CurrentFrame")->SetValue(m_CurrentFrame);
    SetCounter("Engine\\IdleSeconds", m_IdleSeconds);

    m_TickTimer.MarkSample();
    m_UnclampedDeltaSeconds = m_DeltaSeconds;
    // The clamp applies before the time scale, the 1.0 cap after it.
    float scale = m_pTimeScaler ? m_pTimeScaler->GetTimeScale() : 1.0f;
    m_DeltaSeconds = MinFloat(m_DeltaSeconds, m_DeltaSecondsClamp) * scale;
    m_DeltaSeconds = MinFloat(m_DeltaSeconds, 1.0f);
    if (synchronised)
        s_IntroGameSeconds += m_DeltaSeconds;
    SetCounter("Engine\\DeltaSeconds", m_DeltaSeconds);
}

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

bool Engine::Tick()
{
    s64 frameStart = Timer::GetTime64();
    {
        PerfEventScope perf(PerfEvent_Frame);
        AllocationScope engineHeap("Engine", "Engine::Tick");
        ProfilerAllocTracker_Scope tracker("Tick");

        std::time_t now = std::time(nullptr);
        std::tm local;
        localtime_r(&now, &local);
        s_TimeOfDay.SetValue(local.tm_hour);

        ProfilerSystem::Instance().BeginFrame();
        {
            ProfilerTimer_Scope engineTimer("Engine");
            UpdateFrameTiming();
            ResourceSystem* pResources = ResourceSystem::Instance();
            {
                ProfilerTimer_Scope tickTimer("Tick");
                if (!WiiHBMManager::IsHBMActive())
                    InputSystem::Instance()->Tick(GetDeltaSeconds());
                m_pTimeScaler->Tick(GetDeltaSeconds());
                pResources->Tick(GetDeltaSeconds());
                SoundSystem::Instance()->Tick(GetDeltaSeconds());
            }
            RenderSystem* pRender = RenderSystem::Instance();
            if (m_CallRender)
            {
                ProfilerTimer_Scope finishTimer("FinishFrameRender");
                pRender->FinishFrame();
            }

            m_InRenderSafeBlock = 1;
            // The home-button menu runs its own loop here; the game stays frozen until it closes.
            while (WiiHBMManager::CanHBMActivate())
            {
                UpdateFrameTiming();
                WiiHBMManager::TickHBM(GetDeltaSeconds());
            }
            {
                ProfilerTimer_Scope updateTimer("RenderSafeUpdate");
                pResources->RenderSafeUpdate();
            }
            {
                ProfilerTimer_Scope previewTimer("Realtime Preview");
                RealtimePreviewSystem::Instance()->Tick(m_UnclampedDeltaSeconds);
            }
            DebugMessageWindow::Instance().FlushQueue();
            Registry::Instance()->ClearModified();
            ApplyRegistrySettings();
            FileInputStream::HandleErrors();
            m_CallRender = m_RenderEnabled;
            if (m_CallRender)
            {
                ProfilerTimer_Scope setupTimer("SetupFrameRender");
                SetupFrameRender();
            }
            m_InRenderSafeBlock = 0;

            if (m_CallRender)
                pRender->StartFrame();
            pResources->PostTick(GetDeltaSeconds());
            {
                ProfilerTimer_Scope startTimer("StartPhysics");
                PhysicsSystem::Instance()->StartPhysics();
            }
            {
                ProfilerTimer_Scope finishTimer("FinishPhysics");
                PhysicsSystem::Instance()->FinishPhysics();
            }
            pResources->Resolve();
            pResources->PostResolve();
            DebugCollision::Instance()->Render();
            if (g_ScriptHooks.m_pGarbageCollect)
                g_ScriptHooks.m_pGarbageCollect();
        }
        ProfilerSystem::Instance().EndFrame();
        m_CurrentFrame += 1;
    }
    double ms =
        static_cast<double>(Timer::GetTime64() - frameStart) * 1000.0 / static_cast<double>(Timer::GetFrequency());
    m_TotalFrameMs += ms;
    m_WorstFrameMs = std::max(m_WorstFrameMs, ms);
    ++m_NumTimedFrames;
    return true;
}

void Engine::Uninit()
{
    RenderSystem* pRender = RenderSystem::Instance();
    if (pRender)
        pRender->FinishFrame();
    m_InRenderSafeBlock = 1;
    if (GameSystem* pGame = GameSystem::Instance())
        pGame->Uninit();
    DebugMessageWindow::Instance().Uninit();
    DebugOverlayEntity::Instance()->Uninit();
    DebugGraphics::Instance()->Uninit();
    m_pEngineDatabase->Unload();
    RealtimePreviewSystem::Instance()->Uninit();
    Network::Instance().Uninit();
    SaveManager::Instance().Uninit();
    SaveManager::Instance().SetHost(nullptr);
    SoundSystem::Instance()->Uninit();
    Effects::EffectsSystem::Instance()->Uninit();
    SWFInputMap::Delete();
    GSystem::Destroy();
    delete s_pUIAllocator;
    s_pUIAllocator = nullptr;
    delete m_pTimeScaler;
    m_pTimeScaler = nullptr;
    InputSystem::Instance()->Uninit();
    PhysicsSystem::Instance()->UninitWorld();
    PhysicsSystem::Instance()->Uninit();
    ComponentSystem::Instance()->Uninit();
    ProfilerSystem::Instance().Uninit();
    if (pRender)
        pRender->Uninit();
    delete s_pRenderSystem;
    s_pRenderSystem = nullptr;
    delete s_pCollisionListener;
    s_pCollisionListener = nullptr;
    ResourceSystem::Instance()->Uninit();
    MemoryManager::Instance().Uninit();
}

void Engine::TestResetIntroSync()
{
    s_IntroNextMark = 0;
    s_IntroGameSeconds = 0.0f;
}

void Engine::TestSetIntroGameTime(float seconds)
{
    s_IntroGameSeconds = seconds;
}
