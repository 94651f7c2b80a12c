#include "Tools/Engine/Core/Engine.h"
#include "Platform/Console/GX/VI.h"
#include "Platform/Console/OS.h"
#include "Platform/Console/SC.h"
#include "Platform/FMOD/FMODTest.h"
#include "Platform/FMOD/FMODWiiController.h"
#include "Tools/Engine/Audio/SoundSystem.h"
#include "Platform/Havok/Physics/hkpTestControl.h"
#include "Tools/Engine/Audio/WavAsset.h"
#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/ComponentSystem.h"
#include "Tools/Engine/Core/Database.h"
#include "Tools/Engine/Core/EngineStandIns.h"
#include "Platform/Scaleform/GSystem.h"
#include "Tools/Engine/Wii/WiiHBMManager.h"
#include "Tools/Engine/Core/GameSystem.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/RegistryAsset.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSet.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Core/SceneAsset.h"
#include "Tools/Engine/Data/BoundedInputStream.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryHandle.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/DebugDisplayHooks.h"
#include "Tools/Engine/Foundation/DebugHooks.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/ToolsLink/ProfilerSystem.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Foundation/TimeScaler.h"
#include "Tools/Engine/Input/CoreActionMaps.h"
#include "Tools/Engine/Model/MaterialAsset.h"
#include "Tools/Engine/Model/Model.h"
#include "Tools/Engine/Model/ModelComponent.h"
#include "Tools/Engine/Model/TextureAsset.h"
#include "Tools/Engine/Render/WiiBaseShader.h"
#include "Tools/Engine/Physics/HavokManager.h"
#include "Tools/Engine/Physics/PhysicsSystem.h"
#include "Tools/Engine/Render/DefaultRenderSystem.h"
#include "Tools/Engine/Render/RenderHooks.h"
#include "Tools/Engine/Render/RenderableSearch.h"
#include "Tools/Engine/Render/Renderer.h"
#include "Tools/Engine/Render/Viewport.h"
#include "Tools/Engine/Wii/WiiFileInputStream.h"
#include "Tools/Engine/Wii/WiiDVDErrorHooks.h"
#include "VorpGame/AnimatedModelEntity.h"
#include "VorpGame/ModelEntity.h"
#include "tests/Engine/Core/EngineTestGameSystem.h"
#include "tests/Engine/Audio/AudioTestKit.h"
#include "tests/Support/AssertCapture.h"
#include "tests/Support/FreshProcess.h"
#include "tests/Support/ResourceSystemReset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> g_TickLog;
/// The engine's steps, in the order it called them.
std::vector<std::string> g_Steps;

void RecordStep(const char* pStep)
{
    g_Steps.push_back(pStep);
}

class TestGameSystem : public EngineTestGameSystem
{
public:
    void Tick(float) override { g_TickLog.push_back("Game"); }
    /// Runs inside the engine's render-safe block, where packages may come and go.
    void RenderSafeUpdate() override
    {
        if (m_OnRenderSafe)
            m_OnRenderSafe();
        m_OnRenderSafe = nullptr;
    }
    std::function<void()> m_OnRenderSafe;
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
        // The engine starts once and stays up for the rest of the process: run whole, each test
        // starts it in a process of its own.
        m_RanElsewhere = RanCurrentTestInAFreshProcess();
        if (m_RanElsewhere)
            return;
        setenv("VQ_DISC", VQ_TEST_DISC, 1);
        Thread::SetMainThreadId(Thread::GetCurrentThreadId());
        OSTestSetManualClock(TRUE);
        m_pEngine = Engine::Instance();
        g_Steps.clear();
        Engine::SetStepTrace(&RecordStep);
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
    /// Set when this process only ran the test in a fresh one: the body has nothing to check.
    bool m_RanElsewhere = false;
};

TEST_F(EngineTest, StartUpLeavesTheGameSystemRunningFirstAndTheEnginePackageLoaded)
{
    if (m_RanElsewhere)
        return;
    EXPECT_EQ(0x9Fu, g_Game.GetState().GetBits());
    EXPECT_EQ(0.0f, g_Game.GetTickOrder());
    EXPECT_EQ(0u, m_pEngine->GetCurrentFrame());
    EXPECT_FALSE(m_pEngine->InRenderSafeBlock());
    EXPECT_EQ(1, m_pEngine->GetEngineDatabase()->GetNumLoadedPackages());
    EXPECT_STREQ("Engine", m_pEngine->GetEngineDatabase()->GetDBName());
    EXPECT_STREQ("Database\\Engine.wii.database", m_pEngine->GetEngineDatabase()->GetFilename());
    EXPECT_TRUE(g_KeyMap_UI_Accept.GetDeviceData(0).m_IsMapped);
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
    // The UI kit's memory is started on the heap "UI".
    ASSERT_TRUE(GSystem::IsStarted());
    void* pKitBlock = GMemory::Alloc(64);
    ASSERT_NE(nullptr, pKitBlock);
    EXPECT_EQ(MemoryManager::Instance().GetHeap("UI"), MemoryManager::Instance().FindHeap(pKitBlock));
    GMemory::Free(pKitBlock);
}

TEST_F(EngineTest, EachFrameIsSetUpWithTheCameraOfMainViewport)
{
    if (m_RanElsewhere)
        return;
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
    if (m_RanElsewhere)
        return;
    SceneAsset* pScene = dynamic_cast<SceneAsset*>(LoadedResource("00000000-0000-0000-0000-000000000003"));
    ASSERT_NE(nullptr, pScene);
    EXPECT_EQ(SceneAsset::State_Bound, pScene->GetState());
    // The two placed models, the sun, the lamp, the haze and the floor slab, then the four
    // collision entities of the physics sample.
    ASSERT_EQ(10, pScene->GetNumEntities());
    ASSERT_EQ(1, pScene->GetNumSets());
    EXPECT_NE(nullptr, dynamic_cast<RegistryAsset*>(LoadedResource("00000000-0000-0000-0000-000000000002")));
    EXPECT_NE(nullptr, LoadedResource("00000000-0000-0000-0000-000000000001"));

    // The two placed models, in data order, each at its place and with its model component: the crate
    // a model entity, the barrel an animated one.
    struct Case
    {
        const char* m_pId;
        const char* m_pName;
        float m_X;
        const char* m_pComponent;
    } cases[] = {{"00000000-0000-0000-0000-0000000000e1", "SampleCrate", -2.0f, "ModelComponent"},
                 {"00000000-0000-0000-0000-0000000000e2", "SampleBarrel", 2.0f, "ModelComponent"}};
    EXPECT_NE(nullptr, dynamic_cast<ModelEntity*>(LoadedResource(cases[0].m_pId)));
    EXPECT_NE(nullptr, dynamic_cast<AnimatedModelEntity*>(LoadedResource(cases[1].m_pId)));
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(cases[i].m_pName);
        Entity* pEntity = dynamic_cast<Entity*>(LoadedResource(cases[i].m_pId));
        ASSERT_NE(nullptr, pEntity);
        EXPECT_EQ(pScene->GetEntity(i), pEntity);
        EXPECT_STREQ(cases[i].m_pName, pEntity->GetName());
        EXPECT_TRUE(pEntity->IsEnabled());
        Vector position;
        pEntity->GetPosition(&position);
        EXPECT_EQ(cases[i].m_X, position.GetX());
        ModelComponent* pBody = dynamic_cast<ModelComponent*>(pEntity->GetComponent(cases[i].m_pComponent));
        ASSERT_NE(nullptr, pBody);
        // The component names the model and material of the entity's name, placed by the entity.
        Model* pModel = pBody->GetModel();
        ASSERT_NE(nullptr, pModel);
        const std::string name = cases[i].m_pName + 6;
        EXPECT_EQ(ResourceID((name + ".model").c_str()), pModel->GetModelResourceHandle()->GetResourceID());
        EXPECT_NE(nullptr, pModel->GetModelAsset());
        EXPECT_EQ(ResourceID((name + ".material").c_str()), pModel->GetMaterialResourceHandle(0)->GetResourceID());
        EXPECT_EQ(cases[i].m_X, pModel->GetWorldMatrix()->GetTranslation().GetX());
        EXPECT_TRUE(RenderSystem::Instance()->GetSearchHierarchy()->IsRegistered(pModel));
    }
    // The shot's camera sees both: each frame's search finds them.
    for (int frame = 0; frame < 2; ++frame)
    {
        m_pEngine->Tick();
        for (int i = 0; i < 2; ++i)
        {
            SCOPED_TRACE(cases[i].m_pName);
            Entity* pEntity = dynamic_cast<Entity*>(LoadedResource(cases[i].m_pId));
            Model* pModel = static_cast<ModelComponent*>(pEntity->GetComponent(cases[i].m_pComponent))->GetModel();
            EXPECT_EQ(m_pRenderer->GetCurrentFrameNumber(), pModel->GetCurrentFrameNumber());
        }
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

TEST_F(EngineTest, TheRendererFindsTheEnginePackagesMaterialsAndTexturesLoaded)
{
    if (m_RanElsewhere)
        return;
    ResourceHandle* handles[] = {m_pRenderer->GetShadowCasterMaterial(), m_pRenderer->GetShadowReceiverMaterial(),
                                 m_pRenderer->GetShadowDepthFalloffTexture(),
                                 m_pRenderer->GetShadowRadialFalloffTexture()};
    for (ResourceHandle* pHandle : handles)
    {
        ASSERT_NE(nullptr, pHandle);
        SCOPED_TRACE(pHandle->GetResourceID().ToString());
        EXPECT_TRUE(ResourceHandle::CheckResourceLoaded(pHandle, __FILE__, __LINE__));
    }
    MaterialAsset* pReceiver = dynamic_cast<MaterialAsset*>(m_pRenderer->GetShadowReceiverMaterial()->m_pResource);
    ASSERT_NE(nullptr, pReceiver);
    EXPECT_STREQ("ShadowReceiver", pReceiver->GetShader()->GetName());
    EXPECT_TRUE(pReceiver->HasAllDependencies());
    TextureAsset* pFalloff = dynamic_cast<TextureAsset*>(m_pRenderer->GetShadowRadialFalloffTexture()->m_pResource);
    ASSERT_NE(nullptr, pFalloff);
    EXPECT_EQ(32, pFalloff->GetWidth());
    EXPECT_NE(nullptr, pFalloff->GetTexture()->pImage);
    const char* shaders[][2] = {{"pink.material", "Default"},
                                {"default.material", "Default"},
                                {"DebugGraphics.material", "DebugGraphics"},
                                {"ShadowCaster.material", "ShadowCaster"}};
    for (const auto& expected : shaders)
    {
        SCOPED_TRACE(expected[0]);
        MaterialAsset* pMaterial = dynamic_cast<MaterialAsset*>(LoadedResource(expected[0]));
        ASSERT_NE(nullptr, pMaterial);
        EXPECT_STREQ(expected[1], pMaterial->GetShader()->GetName());
    }
    EXPECT_TRUE(ResourceSystem::Instance()->DoesTypeExist("ShaderAsset"));
}

TEST_F(EngineTest, GameSystemTicksBeforeLaterResourcesAndTickAlwaysReturnsTrue)
{
    if (m_RanElsewhere)
        return;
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
    if (m_RanElsewhere)
        return;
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
    if (m_RanElsewhere)
        return;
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
    if (m_RanElsewhere)
        return;
    RegistryInt swapInterval("Engine", "SwapInterval", 1);
    RegistryBool pal("Renderer", "TVisPAL", false);
    swapInterval.SetValue(2);
    pal.SetValue(true);
    EXPECT_FLOAT_EQ(0.04f, TimeFrame(0.35));
}

TEST_F(EngineTest, IntroMusicHoldsTimeWhilePendingThenSynchronises)
{
    if (m_RanElsewhere)
        return;
    // The intro music is a stream the kit holds opening, then plays; its position is the kit's. It
    // is the sample disc's music (80 s in the sample level's database, whose index alone is read
    // here), loaded under the intro's id and played as a plain stream.
    SoundSystem* pSound = SoundSystem::Instance();
    for (const char* pGroup : {"sfx", "music", "ui"})
        ASSERT_TRUE(pSound->CreateChannelGroup(pGroup));
    // The stream reads the database's file for the rest of the process, which ends with the test.
    static Database* s_pLevel = new Database;
    s_pLevel->Load("Database\\SampleLevel", "Engine");
    Database* pDatabase = s_pLevel;
    const Database::ResourceDesc* pDesc = nullptr;
    for (int i = 0; i < pDatabase->GetContents().numResources; ++i)
        if (pDatabase->GetContents().pResourceDescs[i].resourceID == ResourceID("SampleMusic.wav"))
            pDesc = &pDatabase->GetContents().pResourceDescs[i];
    ASSERT_NE(nullptr, pDesc);
    FileInputStream file;
    ASSERT_EQ(1, file.Open(pDatabase->GetFilename()));
    BoundedInputStream window;
    window.Initialize(&file, static_cast<int>(pDesc->start), static_cast<int>(pDesc->size));
    ObjectSerializer serializer;
    serializer.Wrap(&window);
    WavAsset* pIntro = new WavAsset;
    pIntro->SetPackageID(1, pDatabase);
    pIntro->Init(ResourceID("SFX_MUS_Intro_Full.wav"), "SFX_MUS_Intro_Full.wav", false);
    pIntro->Init(&serializer);
    file.Close();
    ASSERT_NE(nullptr, pIntro->GetWavData());
    pIntro->GetWavData()->m_SyncPrime = false;
    ResourceSystem::Instance()->AddResource(pIntro);
    FMOD_Test_HoldOpens(true);
    ASSERT_TRUE(pSound->PlaySound("SFX_MUS_Intro_Full.wav", nullptr, nullptr));
    const ResourceID introId("SFX_MUS_Intro_Full.wav");
    EXPECT_EQ(0.0f, TimeFrame(0.016));

    FMOD_Test_HoldOpens(false);
    m_pEngine->Tick();
    m_pEngine->Tick();
    SoundSystem::PlayingStreamRecord playing;
    ASSERT_TRUE(pSound->GetStreamingSound(introId, &playing));

    // At 2.0 s of music with 1.0 s of game time the next mark is (4.0, 4.0): factor 1.5.
    Engine::TestSetIntroGameTime(1.0f);
    ASSERT_EQ(FMOD_OK, playing.pChannel->setPosition(2000, FMOD_TIMEUNIT_MS));
    const float nominal = 1.0f / 59.94f;
    EXPECT_FLOAT_EQ(nominal * 1.5f, TimeFrame(0.016));

    // Past the last mark, or at position 0, the delta is left alone.
    ASSERT_EQ(FMOD_OK, playing.pChannel->setPosition(79000, FMOD_TIMEUNIT_MS));
    EXPECT_FLOAT_EQ(nominal, TimeFrame(0.016));
    ASSERT_EQ(FMOD_OK, playing.pChannel->setPosition(0, FMOD_TIMEUNIT_MS));
    EXPECT_FLOAT_EQ(nominal, TimeFrame(0.016));
}

TEST_F(EngineTest, TheSoundSystemRunsOnTheEngineClockWithItsMemoryInTheFMODHeap)
{
    if (m_RanElsewhere)
        return;
    SoundSystem* pSound = SoundSystem::Instance();
    ASSERT_NE(nullptr, pSound->GetSystem());
    EXPECT_TRUE(ResourceSystem::Instance()->DoesHandleExist(pSound->GetResourceID()));
    int kitBytes = 0, kitPeak = 0;
    FMOD::Memory_GetStats(&kitBytes, &kitPeak);
    EXPECT_GT(kitBytes, 0);
    EXPECT_GE(HeapBytesUsed("FMOD"), static_cast<unsigned long>(kitBytes));

    LoadSoundCategories(pSound->GetEventSystem());
    ASSERT_TRUE(pSound->CreateChannelGroup("music"));
    pSound->SetChannelGroupVolume("music", 0.8f);
    pSound->FadeChannelGroupVolume("music", 0.5f, 2.0f);
    const unsigned long long mixed = FMOD_Test_GetMixedFrames(pSound->GetSystem());
    OSTestAdvanceTime(SecondsToTicks(1.0));
    m_pEngine->Tick();
    EXPECT_EQ(0.8f + 0.5f * (0.4f - 0.8f), pSound->GetChannelGroup("music")->currentVolume);
    OSTestAdvanceTime(SecondsToTicks(1.0));
    m_pEngine->Tick();
    EXPECT_EQ(0.4f, pSound->GetChannelGroup("music")->currentVolume);
    // The mix follows game time: two nominal frames, whatever the wall clock did.
    const double frameSeconds = static_cast<double>(1.0f / 59.94f);
    EXPECT_EQ(static_cast<unsigned long long>(std::floor(2.0 * frameSeconds * 48000.0 + 0.5)),
              FMOD_Test_GetMixedFrames(pSound->GetSystem()) - mixed);
}

TEST_F(EngineTest, HomeButtonMenuFreezesTheGameInsideTheRenderSafeBlock)
{
    if (m_RanElsewhere)
        return;
    // The designer categories the menu pauses with everything else.
    SoundSystem* pSound = SoundSystem::Instance();
    LoadSoundCategories(pSound->GetEventSystem());
    m_pEngine->Tick();
    // The input tick counts the status poll's timer down by the frame's time.
    const float pollTimer = InputSystem::Instance()->GetInfoPollTimer();
    g_TickLog.clear();
    FMODWiiControllerTestReset();
    // A menu of the library stand-in that closes by itself on its third frame.
    HBMTestReset();
    static char s_Files[32];
    HBMDataInfo info = {};
    info.layoutBuf = info.msgBuf = info.configBuf = s_Files;
    HBMCreate(&info);
    HBMTestSetScriptedResult(3, HBM_SELECT_HOMEBUTTON);
    static ControllerData s_InputData;
    WiiHBM& hbm = WiiHBMManager::Instance.GetHBM();
    hbm.TestSetInputData(&s_InputData);
    hbm.Activate();
    m_pEngine->Tick();
    // The menu's frame skipped the input tick, ran three menu frames and counted as one frame.
    EXPECT_EQ(pollTimer, InputSystem::Instance()->GetInfoPollTimer());
    EXPECT_EQ(3u, HBMTestGetRecord().calcCount);
    EXPECT_FALSE(WiiHBMManager::Instance.IsHBMActive());
    EXPECT_EQ(1u, g_TickLog.size());
    EXPECT_EQ(2u, m_pEngine->GetCurrentFrame());
    // Sound paused once under the menu (the remote speakers stopped) and is back as it was.
    EXPECT_EQ(4u, FMODWiiControllerTestGetCount());
    EXPECT_FALSE(pSound->GetPauseSoundState());
    bool paused = true;
    pSound->GetChannelGroup("MASTER")->pChannelGroup->getPaused(&paused);
    EXPECT_FALSE(paused);
    m_pEngine->Tick();
    EXPECT_LT(InputSystem::Instance()->GetInfoPollTimer(), pollTimer);
    EXPECT_EQ(3u, m_pEngine->GetCurrentFrame());
}

TEST_F(EngineTest, UninitReleasesEverySystem)
{
    if (m_RanElsewhere)
        return;
    for (int i = 0; i < 3; ++i)
        m_pEngine->Tick();
    EXPECT_EQ(3u, ProfilerSystem::Instance()->GetFrameCount());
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

// The order of start-up, of a frame and of shutdown, step by step: the systems behind the steps
// change as they are built, their order must not.
TEST_F(EngineTest, StartUpFrameAndShutdownKeepTheirOrder)
{
    if (m_RanElsewhere)
        return;
    using Steps = std::vector<std::string>;
    const Steps startUp = {"MemoryManager::Init",
                           "ResourceSystem::Init",
                           "DebugCollisionListener",
                           "InstallStartUpHooks",
                           "InstallRegistryHooks",
                           "GameSystem::RegisterTypes",
                           "GameSystem::Init",
                           "TimeScaler",
                           "ProfilerSystem::Init",
                           "ComponentSystem::Init",
                           "PhysicsSystem::Init",
                           "InputSystem::Init",
                           "Registry::Load",
                           "ApplyRegistrySettings",
                           "PhysicsSystem::InitWorld",
                           "srand",
                           "Network::Init",
                           "RealtimePreviewSystem::Init",
                           "SaveManager::Init",
                           "SoundSystem::Init",
                           "WiiDVDReader::SetIsSafeToHandleErrors",
                           "RenderSystem::Init",
                           "GSystem::Init",
                           "PlatformGFXRendererBase::InitDevice",
                           "PlatformGFXRendererBase::InitShaders",
                           "SWFExternalInterface",
                           "SWFInputMap",
                           "EffectsSystem::Init",
                           "Database::Load",
                           "Database::LoadPackage",
                           "ApplyRegistrySettings",
                           "DebugGraphics::Init",
                           "Renderer::LoadMaterials",
                           "DebugMessageWindow::Init",
                           "ShaderAsset::MapGlobalRegisters",
                           "DebugOverlayEntity::Init",
                           "GameSystem::Bind",
                           "Timer::StartSample",
                           "RenderSystem::SetupFrame",
                           "RenderSystem::StartFrame"};
    EXPECT_EQ(g_Steps, startUp);

    const Steps frame = {"ProfilerSystem::BeginFrame",
                         "UpdateFrameTiming",
                         "InputSystem::Tick",
                         "TimeScaler::Tick",
                         "ResourceSystem::Tick",
                         "SoundSystem::Tick",
                         "RenderSystem::FinishFrame",
                         "ResourceSystem::RenderSafeUpdate",
                         "RealtimePreviewSystem::Tick",
                         "DebugMessageWindow::FlushQueue",
                         "Registry::ClearModified",
                         "ApplyRegistrySettings",
                         "FileInputStream::HandleErrors",
                         "SetupFrameRender",
                         "RenderSystem::StartFrame",
                         "ResourceSystem::PostTick",
                         "PhysicsSystem::StartPhysics",
                         "PhysicsSystem::FinishPhysics",
                         "ResourceSystem::Resolve",
                         "ResourceSystem::PostResolve",
                         "DebugCollision::Render",
                         "LuaSystem::GarbageCollect",
                         "ProfilerSystem::EndFrame"};
    for (int i = 0; i < 2; ++i)
    {
        g_Steps.clear();
        m_pEngine->Tick();
        EXPECT_EQ(g_Steps, frame) << "frame " << i;
    }

    const Steps shutdown = {"RenderSystem::FinishFrame",
                            "GameSystem::Uninit",
                            "DebugMessageWindow::Uninit",
                            "DebugOverlayEntity::Uninit",
                            "DebugGraphics::Uninit",
                            "Database::Unload",
                            "RealtimePreviewSystem::Uninit",
                            "Network::Uninit",
                            "SaveManager::Uninit",
                            "SoundSystem::Uninit",
                            "EffectsSystem::Uninit",
                            "ScaleformSystem::DeleteInstance",
                            "SWFInputMap::Delete",
                            "SWFExternalInterface::Delete",
                            "GSystem::Destroy",
                            "TimeScaler::Delete",
                            "InputSystem::Uninit",
                            "PhysicsSystem::UninitWorld",
                            "PhysicsSystem::Uninit",
                            "ComponentSystem::Uninit",
                            "ProfilerSystem::Uninit",
                            "RenderSystem::Uninit",
                            "DebugCollisionListener::Delete",
                            "ResourceSystem::Uninit",
                            "MemoryManager::Uninit"};
    g_Steps.clear();
    m_pEngine->Uninit();
    EXPECT_EQ(g_Steps, shutdown);
    Engine::SetStepTrace(nullptr);
}

TEST_F(EngineTest, EveryFrameStepsThePhysicsWorld)
{
    if (m_RanElsewhere)
        return;
    ASSERT_NE(nullptr, PhysicsSystem::Instance()->GetHavokManager()->GetWorld());
    hkpTestControl::clearSteps();
    m_pEngine->Tick();
    m_pEngine->Tick();
    // A frame of one field pair at 59.94 Hz is shorter than a step: one step of the frame's length.
    ASSERT_EQ(2, hkpTestControl::getStepCount());
    EXPECT_EQ(m_pEngine->GetDeltaSeconds(), hkpTestControl::getStepLength(1));
}

class GameSystemLanguageTest : public AssertCaptureTest
{
protected:
    void TearDown() override
    {
        AssertCaptureTest::TearDown();
        StopResourceSystem();
    }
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

namespace
{
struct GameMethodCounter
{
    void OnConnected(const ArgList&) { ++m_Count; }
    int m_Count = 0;
};
} // namespace

TEST_F(EngineTest, TheRemoteConnectsOnTheGameSystemsChannelAndTheHooksAskTheInputSystem)
{
    if (m_RanElsewhere)
        return;
    static const ArgSig s_Connected("ControllerConnected");
    GameMethodCounter counter;
    Channel* pChannel = g_Game.GetChannel();
    pChannel->AddMethod(MethodMap<GameMethodCounter>(s_Connected, &counter, &GameMethodCounter::OnConnected));
    ASSERT_TRUE(g_DebugDisplayHooks.m_pGetNumAttachedJoysticks);
    EXPECT_EQ(0, g_DebugDisplayHooks.m_pGetNumAttachedJoysticks());
    // The first frame's retrace announces the remote; the next input tick connects it.
    m_pEngine->Tick();
    m_pEngine->Tick();
    EXPECT_EQ(1, counter.m_Count);
    EXPECT_EQ(1, g_DebugDisplayHooks.m_pGetNumAttachedJoysticks());
    ASSERT_TRUE(g_DebugHooks.m_pWasButtonPressed && g_DebugHooks.m_pWasAnyKeyPressed);
    EXPECT_FALSE(g_DebugHooks.m_pWasButtonPressed(DebugButton_A));
    EXPECT_FALSE(g_DebugHooks.m_pWasAnyKeyPressed());
    EXPECT_TRUE(g_DVDErrorHooks.m_pProcessCallbacks && g_DVDErrorHooks.m_pStopAllForceEffects);
    pChannel->RemoveMethod(MethodMap<GameMethodCounter>(s_Connected, &counter, &GameMethodCounter::OnConnected));
}
