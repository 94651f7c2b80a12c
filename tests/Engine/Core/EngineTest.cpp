#include "Tools/Engine/Core/Engine.h"
#include "Platform/Console/GX/VI.h"
#include "Platform/Console/OS.h"
#include "Platform/Console/SC.h"
#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Core/ComponentSystem.h"
#include "Tools/Engine/Core/Database.h"
#include "Tools/Engine/Core/EngineStandIns.h"
#include "Tools/Engine/Core/GameSystem.h"
#include "Tools/Engine/Core/RegistryAsset.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSet.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Core/SceneAsset.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryHandle.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/ProfilerSystem.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Foundation/TimeScaler.h"
#include "Tools/Engine/Render/DefaultRenderSystem.h"
#include "Tools/Engine/Render/RenderHooks.h"
#include "Tools/Engine/Render/Renderer.h"
#include "Tools/Engine/Render/Viewport.h"
#include "VorpGame/ModelEntity.h"
#include "tests/Support/AssertCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> g_TickLog;

class TestGameSystem : public GameSystem
{
public:
    TestGameSystem() { m_pGameSystem = this; }
    /// As the game: the engine's types, then the model entity the sample disc's scene places.
    void RegisterTypes() override
    {
        GameSystem::RegisterTypes();
        ModelEntity::Register();
    }
    void Tick(float) override { g_TickLog.push_back("Game"); }
    Database* GetLevelDatabase() override { return nullptr; }
    const char* GetLevelDatabaseName() override { return nullptr; }
    const char* GetLevelCheckpointName() override { return ""; }
    char* GetLevelPrefix() override { return m_Prefix; }
    void SetLevelPrefix(const char*) override {}
    int GetSaveSlot() override { return 0; }
    void ShowTRCMessage(const char*) override {}
    void HideTRCMessage(const char*) override {}
    ResourceHandle* GetTRCPopupMovie() override { return nullptr; }
    int GetDifficultyMode() override { return 0; }
    bool IsSaveDataAllowed() override { return false; }
    Entity* GetPlayerCharacter() override { return nullptr; }

private:
    char m_Prefix[4] = {};
};

TestGameSystem g_Game;

/// Ticks after the game system and logs it.
class LateResource : public StandInResource
{
public:
    LateResource() : StandInResource("Entity") {}
    void Tick(float) override { g_TickLog.push_back("Late"); }
};

OSTime SecondsToTicks(double seconds)
{
    return static_cast<OSTime>(seconds * static_cast<double>(OS_TIMER_CLOCK));
}

class EngineTest : public AssertCaptureTest
{
protected:
    void SetUp() override
    {
        setenv("VQ_DISC", VQ_TEST_DISC, 1);
        Thread::SetMainThreadId(Thread::GetCurrentThreadId());
        OSTestSetManualClock(TRUE);
        m_pEngine = Engine::Instance();
        ASSERT_TRUE(m_pEngine->Init("Engine"));
        m_pRenderer = RenderSystem::Instance()->GetRenderer();
    }

    /// Finishes the frame in flight and draws one more, which the video interface's retrace count
    /// overtakes when `late`; leaves a frame in flight, as the engine's loop expects.
    void PresentFrame(bool late)
    {
        RenderSystem* pRender = RenderSystem::Instance();
        pRender->FinishFrame();
        pRender->SetupFrame(nullptr, true);
        pRender->StartFrame();
        if (late)
            VITestAdvanceRetrace(3);
        pRender->FinishFrame();
        pRender->SetupFrame(nullptr, true);
        pRender->StartFrame();
    }

    /// One frame's timing after `seconds` of wall-clock time.
    float TimeFrame(double seconds)
    {
        OSTestAdvanceTime(SecondsToTicks(seconds));
        m_pEngine->UpdateFrameTiming();
        return m_pEngine->GetDeltaSeconds();
    }

    Engine* m_pEngine = nullptr;
    Renderer* m_pRenderer = nullptr;
};

TEST_F(EngineTest, StartUpLeavesTheGameSystemRunningFirstAndTheEnginePackageLoaded)
{
    EXPECT_EQ(0x9Fu, g_Game.GetState().GetBits());
    EXPECT_EQ(0.0f, g_Game.GetTickOrder());
    EXPECT_EQ(0u, m_pEngine->GetCurrentFrame());
    EXPECT_FALSE(m_pEngine->InRenderSafeBlock());
    EXPECT_EQ(1, m_pEngine->GetEngineDatabase()->GetNumLoadedPackages());
    EXPECT_STREQ("Engine", m_pEngine->GetEngineDatabase()->GetDBName());
    EXPECT_STREQ("Database\\Engine.wii.database", m_pEngine->GetEngineDatabase()->GetFilename());
    EXPECT_GT(KeyMappings::Instance()->GetNumBindings(), 0);
    // The first frame is drawn and not finished yet.
    EXPECT_EQ(0, m_pRenderer->GetCurrentFrameNumber());
    for (const char* type :
         {"DefaultRenderSystem", "GameSystem", "WavAsset", "ResourceSet", "FlyCamera", "EditorCamera", "DebugOverlay"})
    {
        SCOPED_TRACE(type);
        EXPECT_TRUE(ResourceSystem::Instance()->DoesTypeExist(type));
    }
    for (const char* type : {"Component", "LightComponent", "RimLightComponent", "ModelComponent", "FlashComponent"})
    {
        SCOPED_TRACE(type);
        EXPECT_NE(nullptr, ComponentSystem::Instance()->GetComponentType(type));
    }
}

TEST_F(EngineTest, EachFrameIsSetUpWithTheCameraOfMainViewport)
{
    RenderSystem* pRender = RenderSystem::Instance();
    IViewport* pMain = pRender->GetViewport("MainViewport");
    ASSERT_NE(nullptr, pMain);
    ASSERT_NE(nullptr, pMain->GetCamera());
    // The start-up frame comes before the game adds it: its camera is a default one at the origin.
    Vector position;
    m_pRenderer->GetFrameCamera()->GetPosition(&position);
    EXPECT_EQ(0.0f, position.GetZ());
    ShortRect rect;
    pMain->GetRect(&rect);
    EXPECT_EQ(640, rect.m_Right);
    EXPECT_EQ(456, rect.m_Bottom);
    // Its camera takes the renderer's picture shape: wide unless the console is set to standard.
    float width = 0.0f, height = 0.0f;
    pMain->GetCamera()->GetDimensions(&width, &height);
    EXPECT_EQ(16.0f, width);
    EXPECT_FLOAT_EQ(9.0f, height);
    EXPECT_FLOAT_EQ(16.0f / 9.0f, m_pRenderer->GetAspectRatio());

    for (int i = 0; i < 2; ++i)
        m_pEngine->Tick();
    // The frame camera is a copy of the viewport's, which stands in front of the sample models.
    m_pRenderer->GetFrameCamera()->GetPosition(&position);
    EXPECT_EQ(-10.0f, position.GetZ());
    pMain->GetCamera()->SetPosition(Vector(1.0f, 2.0f, -20.0f));
    m_pEngine->Tick();
    m_pRenderer->GetFrameCamera()->GetPosition(&position);
    EXPECT_EQ(-20.0f, position.GetZ());
    // Renderables take the frame number of the renderer that finished two frames.
    EXPECT_EQ(3, m_pRenderer->GetCurrentFrameNumber());
    EXPECT_EQ(3, g_RenderHooks.m_pGetCurrentFrameNumber());
    EXPECT_TRUE(ResourceSystem::Instance()->DoesTypeExist("CameraBehavior"));
}

/// The resource loaded under an id of the sample disc's engine package, or null.
Resource* LoadedResource(const char* pId)
{
    ResourceHandleScope scope{ResourceID(pId)};
    return scope.IsLoaded() ? scope.GetHandle()->m_pResource : nullptr;
}

TEST_F(EngineTest, TheEnginePackageBuildsItsSceneAndLoadsItsRegistryAsset)
{
    SceneAsset* pScene = dynamic_cast<SceneAsset*>(LoadedResource("00000000-0000-0000-0000-000000000003"));
    ASSERT_NE(nullptr, pScene);
    EXPECT_EQ(SceneAsset::State_Bound, pScene->GetState());
    ASSERT_EQ(2, pScene->GetNumEntities());
    ASSERT_EQ(1, pScene->GetNumSets());
    EXPECT_NE(nullptr, dynamic_cast<RegistryAsset*>(LoadedResource("00000000-0000-0000-0000-000000000002")));
    EXPECT_NE(nullptr, LoadedResource("00000000-0000-0000-0000-000000000001"));

    // The two placed models, in data order, each at its place and with its model component.
    struct Case
    {
        const char* m_pId;
        const char* m_pName;
        float m_X;
    } cases[] = {{"00000000-0000-0000-0000-0000000000e1", "SampleCrate", -2.0f},
                 {"00000000-0000-0000-0000-0000000000e2", "SampleBarrel", 2.0f}};
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(cases[i].m_pName);
        ModelEntity* pEntity = dynamic_cast<ModelEntity*>(LoadedResource(cases[i].m_pId));
        ASSERT_NE(nullptr, pEntity);
        EXPECT_EQ(pScene->GetEntity(i), pEntity);
        EXPECT_STREQ(cases[i].m_pName, pEntity->GetName());
        EXPECT_TRUE(pEntity->IsEnabled());
        Vector position;
        pEntity->GetPosition(&position);
        EXPECT_EQ(cases[i].m_X, position.GetX());
        EXPECT_NE(nullptr, pEntity->GetComponent("Body"));
    }
    ResourceSet* pSet = dynamic_cast<ResourceSet*>(LoadedResource("00000000-0000-0000-0000-0000000000e3"));
    ASSERT_NE(nullptr, pSet);
    EXPECT_EQ(pScene->GetSet(0), pSet);
    EXPECT_EQ(2, pSet->GetHandleList()->GetSize());

    // The registry asset's value is in the registry next to those of "Engine.registry".
    RegistryHandle* pLoaded = Registry::Instance()->GetHandle("Engine\\Sample\\Loaded", false);
    ASSERT_NE(nullptr, pLoaded);
    bool value = false;
    pLoaded->GetValue(&value);
    EXPECT_TRUE(value);
}

TEST_F(EngineTest, GameSystemTicksBeforeLaterResourcesAndTickAlwaysReturnsTrue)
{
    // Left in the resource system when the test's process ends: it may only leave inside the
    // render-safe block.
    LateResource* pLate = new LateResource;
    pLate->Init("Late", false);
    pLate->SetState(ObjectState::Activate() | ObjectState::Tick());
    pLate->SetTickOrder(1.0f);
    m_pEngine->Tick();
    ResourceSystem::Instance()->AddResource(pLate);
    g_TickLog.clear();
    EXPECT_TRUE(m_pEngine->Tick());
    EXPECT_EQ((std::vector<std::string>{"Game", "Late"}), g_TickLog);
    EXPECT_EQ(2u, m_pEngine->GetCurrentFrame());
    EXPECT_EQ(2, m_pRenderer->GetCurrentFrameNumber());
}

TEST_F(EngineTest, NominalFrameTimeUnlessAVerticalSyncWasMissed)
{
    PresentFrame(false);
    ASSERT_FALSE(m_pRenderer->MissedVerticalSync());
    EXPECT_FLOAT_EQ(1.0f / (59.94f / 1.0f), TimeFrame(0.35));
    EXPECT_FLOAT_EQ(1.0f / 59.94f, m_pEngine->GetUnclampedDeltaSeconds());

    PresentFrame(true);
    ASSERT_TRUE(m_pRenderer->MissedVerticalSync());
    EXPECT_FLOAT_EQ(0.1f, TimeFrame(0.35));
    EXPECT_NEAR(0.35f, m_pEngine->GetUnclampedDeltaSeconds(), 1e-5f);
    EXPECT_FLOAT_EQ(0.02f, TimeFrame(0.02));
}

TEST_F(EngineTest, ClampThenScaleThenTheOneSecondCap)
{
    PresentFrame(true);
    struct Case
    {
        float m_Scale;
        double m_Measured;
        float m_Expected;
    } cases[] = {
        {1.0f, 0.35, 0.1f}, {20.0f, 0.35, 1.0f}, {0.5f, 0.35, 0.05f}, {20.0f, 0.04, 0.8f}, {3.0f, 0.1, 0.3f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_Scale);
        m_pEngine->GetTimeScaler()->SetTimeScaleValue(c.m_Scale, 0);
        EXPECT_NEAR(c.m_Expected, TimeFrame(c.m_Measured), 1e-5f);
    }
    m_pEngine->GetTimeScaler()->SetTimeScaleValue(0.5f, 0);
    EXPECT_FLOAT_EQ(0.05f, m_pEngine->GetDeltaSecondsClamp());
}

TEST_F(EngineTest, PalWithSwapIntervalTwoGivesFortyMilliseconds)
{
    RegistryInt swapInterval("Engine", "SwapInterval", 1);
    RegistryBool pal("Renderer", "TVisPAL", false);
    swapInterval.SetValue(2);
    pal.SetValue(true);
    EXPECT_FLOAT_EQ(0.04f, TimeFrame(0.35));
}

TEST_F(EngineTest, IntroMusicHoldsTimeWhilePendingThenSynchronises)
{
    SoundSystem* pSound = SoundSystem::Instance();
    pSound->TestSetStream("SFX_MUS_Intro_Full.wav", false, true, 0, 0);
    EXPECT_EQ(0.0f, TimeFrame(0.016));

    // At 2.0 s of music with 1.0 s of game time the next mark is (4.0, 4.0): factor 1.5.
    Engine::TestSetIntroGameTime(1.0f);
    pSound->TestSetStream("SFX_MUS_Intro_Full.wav", true, false, 2000, 100000);
    const float nominal = 1.0f / 59.94f;
    EXPECT_FLOAT_EQ(nominal * 1.5f, TimeFrame(0.016));

    // Past the last mark, or at position 0, the delta is left alone.
    pSound->TestSetStream("SFX_MUS_Intro_Full.wav", true, false, 80000, 100000);
    EXPECT_FLOAT_EQ(nominal, TimeFrame(0.016));
    pSound->TestSetStream("SFX_MUS_Intro_Full.wav", true, false, 0, 100000);
    EXPECT_FLOAT_EQ(nominal, TimeFrame(0.016));
}

TEST_F(EngineTest, HomeButtonMenuFreezesTheGameInsideTheRenderSafeBlock)
{
    m_pEngine->Tick();
    const unsigned int inputTicks = InputSystem::Instance()->GetTickCount();
    g_TickLog.clear();
    WiiHBMManager::TestOpen(3);
    m_pEngine->Tick();
    // The menu's frame skipped the input tick, ran three menu frames and counted as one frame.
    EXPECT_EQ(inputTicks, InputSystem::Instance()->GetTickCount());
    EXPECT_EQ(3u, WiiHBMManager::TestGetTickCount());
    EXPECT_EQ(1u, g_TickLog.size());
    EXPECT_EQ(2u, m_pEngine->GetCurrentFrame());
    m_pEngine->Tick();
    EXPECT_EQ(inputTicks + 1, InputSystem::Instance()->GetTickCount());
    EXPECT_EQ(3u, m_pEngine->GetCurrentFrame());
}

TEST_F(EngineTest, UninitReleasesEverySystem)
{
    for (int i = 0; i < 3; ++i)
        m_pEngine->Tick();
    EXPECT_EQ(3u, ProfilerSystem::Instance().GetFrameCount());
    // The resource system asserts for every resource or handle still alive, so the package's
    // scene and its entities must be gone with it.
    m_pEngine->Uninit();
    EXPECT_EQ(nullptr, RenderSystem::Instance());
    // What is made afterwards no longer asks the render system that went.
    Viewport late;
    late.Init(nullptr, "Late");
    ASSERT_NE(nullptr, late.GetCamera());
    EXPECT_EQ(nullptr, g_RenderHooks.m_pGetCurrentFrameNumber);
    EXPECT_FALSE(GSystem::IsStarted());
    EXPECT_EQ(0, m_pEngine->GetEngineDatabase()->GetNumLoadedPackages());
    // Values a registry asset loaded stay after it is unloaded.
    EXPECT_NE(nullptr, Registry::Instance()->GetHandle("Engine\\Sample\\Loaded", false));
}

TEST_F(EngineTest, PhysicsStepsAtTheFixedRate)
{
    struct Case
    {
        float m_Delta;
        bool m_PAL;
        int m_Steps;
    } cases[] = {{0.0f, false, 0}, {1.0f / 59.94f, false, 1}, {0.1f, false, 3}, {0.04f, true, 1}, {0.1f, true, 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_Delta);
        EXPECT_EQ(c.m_Steps, PhysicsSystem::CountSteps(c.m_Delta, c.m_PAL));
    }
}

class GameSystemLanguageTest : public AssertCaptureTest
{
};

TEST_F(GameSystemLanguageTest, TypesRegisterBaseFirst)
{
    Thread::SetMainThreadId(Thread::GetCurrentThreadId());
    ResourceSystem::Instance()->Init();
    ResourceSystem::Instance()->AddResourceType("DefaultRenderSystem", "RenderSystem", nullptr);
    ExpectAssert("needs BaseType 'RenderSystem'");
    ComponentSystem::Instance()->AddComponentType("PointLightComponent", "LightComponent", nullptr);
    ExpectAssert("needs BaseType 'LightComponent'");
    // The table's own order raises nothing: every engine start-up test captures its asserts.
}

TEST_F(GameSystemLanguageTest, ConsoleSettingMapsToTheEngineLanguage)
{
    struct Case
    {
        s32 m_Setting;
        Language m_Language;
    } cases[] = {
        {0, Language_Japanese},     {1, Language_English}, {2, Language_German}, {3, Language_French},
        {4, Language_Spanish},      {5, Language_Italian}, {6, Language_Dutch},  {7, Language_Simp_Chinese},
        {8, Language_Trad_Chinese}, {9, Language_Korean},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_Setting);
        SCTestSetLanguage(c.m_Setting);
        g_Game.DetermineLanguage();
        EXPECT_EQ(c.m_Language, g_Game.GetLanguage());
    }
    SCTestSetLanguage(10);
    g_Game.DetermineLanguage();
    ExpectAssert("Wii returned an unexpected language type");
    EXPECT_EQ(Language_English, g_Game.GetLanguage());
}
} // namespace
