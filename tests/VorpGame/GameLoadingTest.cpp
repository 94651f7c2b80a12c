// The game's loading road, frame by frame, on a copy of the sample disc with the fixture databases
// beside its own: the front-end start and the straight start, a second request that replaces the
// first, the return to the front end, the start-up UI without a transition, the intro's logo, the
// level reset, the volumes, the sample level's brushes and the first run's format. The engine starts
// once a process, so each test boots in a process of its own; between frames the game's loader
// threads are waited for.
#include "Platform/Console/GX/GXCapture.h"
#include "Tools/Engine/Audio/SoundSystem.h"
#include "Tools/Engine/Camera/CameraBehaviorEntity.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/Database.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Core/ResourceType.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryHandle.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Model/MaterialAsset.h"
#include "Tools/Engine/Model/TextureAsset.h"
#include "Tools/Engine/ToolsLink/NetworkMessage.h"
#include "Tools/Engine/ToolsLink/RealtimePreviewSystem.h"
#include "VorpGame/BrushesEntity.h"
#include "VorpGame/DynamicContentEntity.h"
#include "VorpGame/ProjectileManagerEntity.h"
#include "VorpGame/VorpGame.h"
#include "tests/Engine/ToolsLink/PeerCodec.h"
#include "tests/Platform/Console/GX/GXCaptureGolden.h"
#include "tests/Support/AssertCapture.h"
#include "tests/Support/EngineBoot.h"
#include "tests/Support/FreshProcess.h"
#include "tests/Support/RasterOff.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kMaxFrames = 300;

/// The game's own events in the order heard. Fixed storage: a listener runs under whichever heap is
/// current, and a level's unload resets its heap with everything in it.
struct GameEvents
{
    void OnFrontEndUILoaded(const ArgList&) { Add("FrontEndUILoaded"); }
    void OnLevelLoaded(const ArgList&) { Add("LevelLoaded"); }
    void OnResetLevel(const ArgList&) { Add("OnResetLevel"); }
    void Add(const char* pName)
    {
        if (m_Count < kMaxHeard)
            m_Heard[m_Count] = pName;
        ++m_Count;
    }
    int Count(const char* pName) const
    {
        int count = 0;
        for (int i = 0; i < m_Count && i < kMaxHeard; ++i)
            count += std::strcmp(m_Heard[i], pName) == 0 ? 1 : 0;
        return count;
    }
    static constexpr int kMaxHeard = 16;
    const char* m_Heard[kMaxHeard] = {};
    int m_Count = 0;
};

Entity* Named(const char* pName)
{
    ResourceHandleScope scope(pName);
    return scope.GetHandle() ? dynamic_cast<Entity*>(scope.GetHandle()->m_pResource) : nullptr;
}

bool GetGameBool(const char* pName)
{
    bool value = false;
    if (RegistryHandle* pHandle = Registry::Instance()->GetHandle("Game", pName, false))
        pHandle->GetValue(&value);
    return value;
}

class GameLoadingTest : public AssertCaptureTest
{
protected:
    /// Boots the game on a fresh copy of the disc, with `pLevel` as the start level (null: the
    /// disc's, the front end); true inside the test's own process.
    bool Boot(const char* pLevel, bool withoutLoadingMovie = false)
    {
        if (RanCurrentTestInAFreshProcess())
            return false;
        namespace fs = std::filesystem;
        const ::testing::TestInfo* pInfo = ::testing::UnitTest::GetInstance()->current_test_info();
        // A folder of this process's own: runs of one test may overlap.
        const fs::path disc = fs::path(VQ_LOADING_WORK) / (std::string(pInfo->name()) + "-" + std::to_string(getpid()));
        std::error_code ignored;
        fs::remove_all(disc, ignored);
        fs::create_directories(disc);
        fs::copy(VQ_TEST_DISC, disc, fs::copy_options::recursive);
        for (const char* pName : {"Level2", "UI_Startup", "Intro"})
            fs::copy_file(fs::path(VQ_LOADING_DATABASES) / (std::string(pName) + ".wii.database"),
                          disc / "Database" / (std::string(pName) + ".wii.database"));
        if (withoutLoadingMovie)
            fs::copy_file(fs::path(VQ_LOADING_DATABASES) / "UIWithoutLoading.wii.database",
                          disc / "Database" / "UI.wii.database", fs::copy_options::overwrite_existing);
        if (pLevel)
            setenv("VQ_LEVEL", pLevel, 1);
        else
            unsetenv("VQ_LEVEL");
        m_Disc = disc;
        // A fresh NAND of the boot's own too, even when the program's run names one: the first run's
        // format (and its pop-up in the picture) must not depend on what an earlier test left there.
        const fs::path nand = disc.string() + "-nand";
        fs::remove_all(nand, ignored);
        fs::create_directories(nand);
        setenv("VQ_NAND", nand.c_str(), 1);
        m_pEngine = BootEngineOnDisc(disc.c_str());
        m_pGame = dynamic_cast<VorpGame*>(GameSystem::Instance());
        EXPECT_NE(nullptr, m_pEngine);
        EXPECT_NE(nullptr, m_pGame);
        if (!m_pEngine || !m_pGame)
            return false;
        Channel* pChannel = m_pGame->GetChannel();
        pChannel->AddEventListener(
            EventMap<GameEvents>(ArgSig("FrontEndUILoaded"), &m_Events, &GameEvents::OnFrontEndUILoaded));
        pChannel->AddEventListener(EventMap<GameEvents>(ArgSig("LevelLoaded"), &m_Events, &GameEvents::OnLevelLoaded));
        ArgSig reset("OnResetLevel");
        reset.AddBool();
        pChannel->AddEventListener(EventMap<GameEvents>(reset, &m_Events, &GameEvents::OnResetLevel));
        return true;
    }

    /// Frames until `done` holds (checked before each); the frames taken, or -1 past kMaxFrames.
    int RunUntil(const std::function<bool()>& done)
    {
        for (int frames = 0; frames <= kMaxFrames; ++frames)
        {
            if (done())
                return frames;
            TickGameFrame(m_pEngine);
        }
        return -1;
    }
    int RunUntilLevelLoaded(int count)
    {
        return RunUntil([&]() { return m_Events.Count("LevelLoaded") >= count; });
    }
    void Run(int frames)
    {
        for (int i = 0; i < frames; ++i)
            TickGameFrame(m_pEngine);
    }
    void Execute(const ArgList& list) { m_pGame->GetChannel()->ExecuteMethod(list); }
    const char* LevelDatabaseName() const
    {
        Database* pDatabase = m_pGame->GetLevelDatabase();
        return pDatabase ? pDatabase->GetDBName() : "";
    }

    void TearDown() override
    {
        AssertCaptureTest::TearDown();
        if (!m_Disc.empty())
        {
            std::error_code ignored;
            std::filesystem::remove_all(m_Disc, ignored);
            std::filesystem::remove_all(m_Disc.string() + "-nand", ignored);
        }
    }

    /// Off unless a test draws pictures.
    std::unique_ptr<GXRasterOffScope> m_pRasterOff{new GXRasterOffScope};
    std::filesystem::path m_Disc;
    Engine* m_pEngine = nullptr;
    VorpGame* m_pGame = nullptr;
    GameEvents m_Events;
};

TEST_F(GameLoadingTest, TheFrontEndStartShowsTheTransitionOpensTheFrontEndThenItsScriptsLevel)
{
    if (!Boot(nullptr))
        return;
    // Bind started the front-end request at once: the loading movie plays its transition in.
    EXPECT_EQ(LoadingType_FrontEndUI, m_pGame->GetLoadingDesc().m_Type);
    EXPECT_TRUE(m_pGame->GetLoadingDesc().m_FrontEndUIState.m_LoadStarted);
    EXPECT_TRUE(m_pGame->IsFrontEndUILoaded());
    ASSERT_NE(nullptr, Named("UI_Loading"));
    EXPECT_TRUE(Named("UI_Loading")->GetState().IsEnabled());
    EXPECT_EQ(nullptr, m_pGame->GetCameraBehaviorEntity());
    // The movie's answer comes with the next frame's events and cues the front end's opening.
    Run(1);
    EXPECT_TRUE(m_pGame->IsUILoadCued() || m_pGame->GetFrontEndUIDatabase());
    EXPECT_TRUE(GetGameBool("LoadingLevel"));

    ASSERT_GE(RunUntil([&]() { return m_Events.Count("FrontEndUILoaded") == 1; }), 0);
    // The preload package's scripts ran; the camera entity was made at the front end's opening.
    EXPECT_TRUE(m_pGame->IsTickingGlobalVars());
    EXPECT_NE(nullptr, m_pGame->GetCameraBehaviorEntity());
    EXPECT_NE(nullptr, Named("UI_PopupTRC"));
    EXPECT_TRUE(m_pGame->AreFrontEndScreenShotsLoaded());
    // The front end's script asked for the sample level in the same delivery.
    EXPECT_EQ(LoadingType_Level, m_pGame->GetLoadingDesc().m_Type);
    EXPECT_STREQ("SampleLevel", m_pGame->GetCurrentLevelDBName());

    ASSERT_GE(RunUntilLevelLoaded(1), 0);
    ASSERT_EQ(2, m_Events.m_Count);
    EXPECT_STREQ("FrontEndUILoaded", m_Events.m_Heard[0]);
    EXPECT_STREQ("LevelLoaded", m_Events.m_Heard[1]);
    EXPECT_STREQ("SampleLevel", LevelDatabaseName());
    EXPECT_TRUE(m_pGame->IsLevelLoaded());
    EXPECT_EQ(LoadingType_NotLoading, m_pGame->GetLoadingDesc().m_Type);
    // The level's start unloaded the screenshots and hid the front end; the global package's pop-up
    // movie is shown again once the transition out has ended.
    EXPECT_FALSE(m_pGame->AreFrontEndScreenShotsLoaded());
    ASSERT_NE(nullptr, Named("FrontEndScript"));
    EXPECT_FALSE(Named("FrontEndScript")->GetState().IsEnabled());
    EXPECT_TRUE(Named("FrontEndScript")->GetState().IsForceHidden());
    EXPECT_NE(nullptr, Named("SampleClock"));
    Run(2);
    EXPECT_FALSE(GetGameBool("LoadingLevel"));
    EXPECT_TRUE(Named("UI_PopupTRC")->GetState().IsEnabled());
    EXPECT_EQ(1, m_Events.Count("LevelLoaded"));
}

TEST_F(GameLoadingTest, TheSharedUIsStartUpMovieEndsItsVideosAndTheSoundRestartsWithTheSharedProject)
{
    if (!Boot(nullptr))
        return;
    // Bind forbids the home-button menu until the intro videos have ended.
    EXPECT_FALSE(GetGameBool("AllowHBM"));
    // The shared UI's start-up movie, bound enabled, has no videos: they end with its next events,
    // and the restart comes before the level's emitters play.
    ASSERT_NE(nullptr, Named("UI_Startup"));
    ASSERT_GE(RunUntil([&]() { return m_pGame->IsFMODReinitCued() || GetGameBool("AllowHBM"); }), 0);
    ASSERT_GE(RunUntil([&]() { return !m_pGame->IsFMODReinitCued(); }), 0);
    EXPECT_TRUE(GetGameBool("AllowHBM"));
    ASSERT_GE(RunUntilLevelLoaded(1), 0);
    Run(2);
    // The shared UI's project is in the restarted event system: its events play and its categories
    // carry the groups' volumes, with no kit error on the way.
    ExpectNoAssert();
    SoundSystem* pSound = SoundSystem::Instance();
    for (const char* pGroup : {"sfx", "music", "ui"})
    {
        FMOD::EventCategory* pCategory = nullptr;
        EXPECT_EQ(FMOD_OK, pSound->GetEventSystem()->getCategory(pGroup, &pCategory)) << pGroup;
    }
    EXPECT_TRUE(pSound->PlayDesignerSound("sfx/blip", nullptr));
}

TEST_F(GameLoadingTest, TheSampleLevelsMaterialLoadsAsAMaterialAndItsRegistryValueArrives)
{
    if (!Boot(nullptr))
        return;
    RegistryString greeting("Game\\Sample", "Greeting", "");
    ASSERT_GE(RunUntilLevelLoaded(1), 0);
    ResourceHandleScope scope{ResourceID("00000000-0000-0000-0000-000000000011")};
    MaterialAsset* pMaterial = dynamic_cast<MaterialAsset*>(scope.GetHandle()->m_pResource);
    ASSERT_NE(nullptr, pMaterial);
    EXPECT_STREQ("MaterialAsset", pMaterial->GetResourceType()->ToString());
    ASSERT_NE(nullptr, pMaterial->GetMaterialBlend());
    EXPECT_EQ(1, pMaterial->GetMaterialBlend()->numBlends);
    EXPECT_STREQ("Hello from the sample package", greeting.GetValue());
}

// The drawing screens' brushes arrive with the level: both brush textures loaded, none chosen until
// a name picks one.
TEST_F(GameLoadingTest, TheSampleLevelsBrushesEntityHoldsItsTwoLoadedBrushTextures)
{
    if (!Boot(nullptr))
        return;
    ASSERT_GE(RunUntilLevelLoaded(1), 0);
    ResourceHandle* pHandle = ResourceSystem::Instance()->GetHandleByName("SampleBrushes");
    ASSERT_NE(nullptr, pHandle);
    BrushesEntity* pBrushes = dynamic_cast<BrushesEntity*>(pHandle->m_pResource);
    ASSERT_NE(nullptr, pBrushes);
    const ResourceHandleList& textures = pBrushes->GetBrushTextures();
    ASSERT_EQ(2, textures.GetSize());
    const char* names[] = {"BrushRound.texture", "BrushSquare.texture"};
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(names[i]);
        EXPECT_STREQ(names[i], textures.Get(i)->GetResourceID().ToString());
        ASSERT_NE(nullptr, textures.Get(i)->m_pResource) << "loaded with the level";
        EXPECT_STREQ("TextureAsset", textures.Get(i)->m_pResource->GetResourceType()->ToString());
        // Painting reads a brush on the CPU: its centre must come out opaque, or it stamps nothing.
        const TextureAsset* pTexture = static_cast<const TextureAsset*>(textures.Get(i)->m_pResource);
        float r = 0, g = 0, b = 0, a = 0;
        pTexture->Read(8, 8, &r, &g, &b, &a);
        EXPECT_GT(a, 0.5f);
    }
    EXPECT_EQ(nullptr, pBrushes->GetCurrentBrushTexture());
    pBrushes->SetCurrentBrushTextureByName("brushsquare.TEXTURE");
    EXPECT_EQ(textures.Get(1), pBrushes->GetCurrentBrushTexture());
    pHandle->Release();
}

// A first run formats the player-content store on the process's fresh NAND once the front end has
// loaded; its 1 MiB buffers come from the heap "Engine", which keeps room for one more at the peak.
TEST_F(GameLoadingTest, TheFirstRunsFormatFitsTheEngineHeapWithRoomToSpare)
{
    if (!Boot(nullptr))
        return;
    DynamicContentEntity& entity = m_pGame->GetDynamicContentEntity();
    ASSERT_GE(RunUntil([&]() { return m_Events.Count("FrontEndUILoaded") >= 1; }), 0);
    EXPECT_FALSE(entity.HasEverBeenReady()) << "a fresh NAND waits for the front end";
    ASSERT_GE(RunUntil([&]() { return entity.GetCurrentState() == DynamicContentEntity::eState_Ready; }), 0)
        << "the format ends ready";
    Heap* pEngine = MemoryManager::Instance().GetHeap("Engine");
    ASSERT_NE(nullptr, pEngine);
    const unsigned long peak = pEngine->GetPeakSizeUsed();
    RecordProperty("EnginePeakBytes", std::to_string(peak));
    std::printf("heap \"Engine\": peak %lu of %lu bytes\n", peak, pEngine->GetSize());
    // Room for one more of the store's buffers on top of the peak, which holds the format's.
    EXPECT_LE(peak + 0x100000, pEngine->GetSize());
}

TEST_F(GameLoadingTest, WithoutTheLoadingMovieBindAssertsAndTheGameAnswersItsOwnTransitions)
{
    if (!Boot(nullptr, true))
        return;
    ExpectAssert("UI_Loading");
    EXPECT_EQ(nullptr, Named("UI_Loading"));
    // The transition in was answered at once, so the front end opens at the first render-safe update.
    EXPECT_TRUE(m_pGame->IsUILoadCued());
    ASSERT_GE(RunUntilLevelLoaded(1), 0);
    EXPECT_STREQ("SampleLevel", LevelDatabaseName());
    EXPECT_EQ(1, m_Events.Count("FrontEndUILoaded"));
    EXPECT_FALSE(GetGameBool("LoadingLevel"));
}

TEST_F(GameLoadingTest, TheSampleLevelsPictureFourteenFramesAfterItsArrivalMatchesItsGolden)
{
    // The lit crate, the barrel bent on its two bones, the floor and the level's sparks under the
    // camera's debug page; counted from the arrival, as the level's content is.
    m_pRasterOff.reset();
    const std::string capture =
        (std::filesystem::path(VQ_LOADING_WORK) / ("capture-" + std::to_string(getpid()))).string();
    std::error_code ignored;
    std::filesystem::remove_all(capture, ignored);
    std::filesystem::create_directories(capture);
    setenv("VQ_CAPTURE", capture.c_str(), 1);
    if (!Boot(nullptr))
        return;
    ASSERT_GE(RunUntilLevelLoaded(1), 0);
    // The barrel is the engine scene's, swaying since the boot; the loaders may take a frame more or
    // less from run to run, so its tree starts again with the level.
    Entity* pBarrel = Named("SampleBarrel");
    ASSERT_NE(nullptr, pBarrel);
    ResourceHandle* pNone = nullptr;
    pBarrel->GetChannel()->ExecuteMethod(ArgList("Play", pNone));
    Run(14);
    std::string last;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(capture))
        last = std::max(last, entry.path().string());
    std::vector<u8> rgba;
    u32 w = 0, h = 0;
    ASSERT_TRUE(GXCaptureReadPng(last.c_str(), &rgba, &w, &h)) << last;
    EXPECT_TRUE(GXMatchesGolden("SampleFrame", rgba, w, h));
    std::filesystem::remove_all(capture, ignored);
}

TEST_F(GameLoadingTest, AStraightStartMakesTheCameraAtTheLevelsOpeningAndLoadsItAfterItsGlobalPackage)
{
    if (!Boot("Level2"))
        return;
    EXPECT_EQ(LoadingType_Level, m_pGame->GetLoadingDesc().m_Type);
    EXPECT_FALSE(m_pGame->IsFrontEndUILoaded());
    ASSERT_GE(RunUntilLevelLoaded(1), 0);
    EXPECT_STREQ("Level2", LevelDatabaseName());
    EXPECT_FALSE(m_pGame->IsFrontEndUILoaded());
    EXPECT_EQ(nullptr, m_pGame->GetFrontEndUIDatabase());
    EXPECT_NE(nullptr, m_pGame->GetCameraBehaviorEntity());
    EXPECT_NE(nullptr, Named("Level2Thing"));
    // Without a preload package no global script runs; "G" made the projectile manager, which the
    // level's arrival bound (it pools the level's projectiles).
    EXPECT_FALSE(m_pGame->IsTickingGlobalVars());
    ASSERT_NE(nullptr, m_pGame->GetProjectileManager());
    EXPECT_EQ(ProjectileManagerEntity::GetInstance(), m_pGame->GetProjectileManager());
    EXPECT_EQ(0, m_Events.Count("FrontEndUILoaded"));
}

TEST_F(GameLoadingTest, TwoLevelRequestsBeforeTheNextFrameLoadTheSecond)
{
    if (!Boot(nullptr))
        return;
    ASSERT_GE(RunUntilLevelLoaded(1), 0);
    Execute(ArgList("OnLoadLevel", "Nowhere", "", 0));
    Execute(ArgList("OnLoadLevel", "Level2", "Gate", 0));
    EXPECT_STREQ("Level2", m_pGame->GetLoadingDesc().m_LevelState.m_DatabaseName);
    EXPECT_STREQ("Gate", m_pGame->GetLoadingDesc().m_LevelState.m_StartingCheckpointName);
    ASSERT_GE(RunUntilLevelLoaded(2), 0);
    EXPECT_STREQ("Level2", LevelDatabaseName());
    EXPECT_NE(nullptr, Named("Level2Thing"));
    // The sample level's database made way for it.
    EXPECT_EQ(nullptr, Named("SampleClock"));
}

TEST_F(GameLoadingTest, LeavingALevelUnloadsItAndReshowsTheFrontEndWithoutReloadingIt)
{
    if (!Boot(nullptr))
        return;
    ASSERT_GE(RunUntilLevelLoaded(1), 0);
    Run(2);
    const int frontEndPackages = m_pGame->GetFrontEndUIDatabase()->GetNumLoadedPackages();
    Execute(ArgList("OnReturnToFrontEndUI"));
    EXPECT_TRUE(m_pGame->IsReturnToFrontEndRequested());
    // Leaving saves: slot 1's file is written through the save flow.
    ::testing::internal::CaptureStdout();
    Run(1);
    const std::string leaving = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, leaving.find("Creating Save File... Slot1.dat")) << leaving;
    EXPECT_NE(std::string::npos, leaving.find("Save Data File Created Successfully!")) << leaving;
    // Re-shown in the one frame: nothing of the front end was loaded again but its screenshots.
    EXPECT_EQ(2, m_Events.Count("FrontEndUILoaded"));
    EXPECT_FALSE(m_pGame->IsReturnToFrontEndRequested());
    EXPECT_FALSE(m_pGame->IsLevelLoaded());
    EXPECT_EQ(nullptr, Named("SampleClock"));
    EXPECT_TRUE(m_pGame->AreFrontEndScreenShotsLoaded());
    EXPECT_TRUE(Named("FrontEndScript")->GetState().IsEnabled());
    EXPECT_FALSE(Named("FrontEndScript")->GetState().IsForceHidden());
    // Only the screenshots may have come back yet: asked for in that render-safe update, they can
    // finish before its database step.
    EXPECT_LE(frontEndPackages, m_pGame->GetFrontEndUIDatabase()->GetNumLoadedPackages());
    EXPECT_GE(frontEndPackages + 1, m_pGame->GetFrontEndUIDatabase()->GetNumLoadedPackages());
    // The front end's script asks for its level again, which comes back.
    ASSERT_GE(RunUntilLevelLoaded(2), 0);
    EXPECT_NE(nullptr, Named("SampleClock"));
}

TEST_F(GameLoadingTest, TheStartUpUIShowsNoTransitionAndAnswersItsOwnTransitionOut)
{
    if (!Boot("UI_Startup"))
        return;
    EXPECT_TRUE(GetGameBool("LoadingLevel"));
    bool everEnabled = false;
    ASSERT_GE(RunUntil(
                  [&]()
                  {
                      everEnabled = everEnabled || Named("UI_Loading")->GetState().IsEnabled();
                      return m_Events.Count("LevelLoaded") == 1;
                  }),
              0);
    EXPECT_FALSE(everEnabled) << "the loading movie was shown";
    EXPECT_TRUE(m_pGame->IsStartupUILoaded());
    EXPECT_NE(nullptr, Named("StartupThing"));
    EXPECT_FALSE(GetGameBool("LoadingLevel"));
}

TEST_F(GameLoadingTest, ReturningFromTheIntroSetsTheLogo)
{
    if (!Boot(nullptr))
        return;
    ASSERT_GE(RunUntilLevelLoaded(1), 0);
    Execute(ArgList("OnLoadLevel", "Intro", "", 0));
    ASSERT_GE(RunUntilLevelLoaded(2), 0);
    EXPECT_NE(nullptr, Named("IntroThing"));
    EXPECT_FALSE(GetGameBool("ShowLogo"));
    Execute(ArgList("OnReturnToFrontEndUI"));
    Run(1);
    EXPECT_EQ(2, m_Events.Count("FrontEndUILoaded"));
    EXPECT_TRUE(GetGameBool("ShowLogo"));
    // The renderer draws the logo from then on; the test's disc holds no logo texture.
    ExpectAssert("US_Logo.texture");
}

TEST_F(GameLoadingTest, AResetRebuildsTheLevelsScenesAndItsFormScenesButNoOtherGlobalScene)
{
    if (!Boot("Level2"))
        return;
    ASSERT_GE(RunUntilLevelLoaded(1), 0);
    for (const char* pName : {"Level2Thing", "Level2Balloon", "Level2Other"})
    {
        ASSERT_NE(nullptr, Named(pName)) << pName;
        Named(pName)->Enable(false);
    }
    Execute(ArgList("ResetLevel"));
    EXPECT_TRUE(m_pGame->IsLevelResetCued());
    EXPECT_EQ(1, m_Events.Count("OnResetLevel"));
    Run(1);
    EXPECT_FALSE(m_pGame->IsLevelResetCued());
    EXPECT_EQ(2, m_Events.Count("LevelLoaded"));
    // Rebuilt from their level data, which places them enabled.
    EXPECT_TRUE(Named("Level2Thing")->GetState().IsEnabled());
    EXPECT_TRUE(Named("Level2Balloon")->GetState().IsEnabled());
    EXPECT_FALSE(Named("Level2Other")->GetState().IsEnabled());
}

TEST_F(GameLoadingTest, ALevelEntityTheToolsDeletedIsNotDeletedAgainByTheLevelsReset)
{
    if (!Boot("Level2"))
        return;
    ASSERT_GE(RunUntilLevelLoaded(1), 0);
    Entity* pThing = Named("Level2Thing");
    ASSERT_NE(nullptr, pThing);
    // "DeleteEntity" as the link delivers it: inside the render-safe block, on the link's channel.
    std::vector<uint8_t> id(NetworkMessage::ResourceIDSize, 0);
    std::memcpy(id.data(), pThing->GetResourceID().ToString(), std::strlen(pThing->GetResourceID().ToString()));
    const std::vector<uint8_t> packet = PeerCodec::Encode("DeleteEntity", id);
    NetworkMessage message(packet.data());
    NetworkMessage* pMessage = &message;
    m_pEngine->TestSetInRenderSafeBlock(true);
    RealtimePreviewSystem::Instance()->GetChannel()->SendEvent(ArgList("DeleteEntity", pMessage));
    m_pEngine->TestSetInRenderSafeBlock(false);
    EXPECT_EQ(nullptr, Named("Level2Thing"));
    Run(2);
    // The reset unloads the scene's entities (the deleted one is no longer among them) and builds
    // them again from the level data; under the address sanitizer a second delete would fail here.
    Execute(ArgList("ResetLevel"));
    Run(1);
    EXPECT_EQ(2, m_Events.Count("LevelLoaded"));
    EXPECT_NE(nullptr, Named("Level2Other"));
    Run(2);
}

TEST_F(GameLoadingTest, TheSaveDataVolumesReachTheGroupsAndTheUIGroupFollowsTheSoundEffectsVolume)
{
    if (!Boot(nullptr))
        return;
    // Bind reads them after the save data's load: the disc's defaults, full effects, music at 0.8.
    SoundSystem* pSound = SoundSystem::Instance();
    EXPECT_EQ(1.0f, pSound->GetChannelGroup("sfx")->volume);
    EXPECT_EQ(0.8f, pSound->GetChannelGroup("music")->volume);
    EXPECT_EQ(1.0f, pSound->GetChannelGroup("ui")->volume);
    // The sound restart after the intro videos sets the volumes again, as Bind does.
    RegistryFloat sfx("SaveData\\Shared\\Audio", "SFXVolume", 0.25f);
    RegistryFloat music("SaveData\\Shared\\Audio", "MusicVolume", 0.75f);
    ResourceHandle* pIcon = ResourceSystem::Instance()->GetHandleByName("UI_Loading");
    ASSERT_NE(nullptr, pIcon);
    pIcon->GetChannel()->SendEvent(ArgList("CustomEventString", pIcon, "UI_Startup", "IntroVideosComplete"));
    pIcon->Release();
    EXPECT_TRUE(m_pGame->IsFMODReinitCued());
    // It waits while the front end's own cues come first.
    ASSERT_GE(RunUntil([&]() { return !m_pGame->IsFMODReinitCued(); }), 0);
    // The shared UI's project came back into the restarted event system with its categories, which
    // carry the groups' volumes there.
    ExpectNoAssert();
    const struct
    {
        const char* pGroup;
        float volume;
    } kCases[] = {{"sfx", 0.25f}, {"music", 0.75f}, {"ui", 0.25f}};
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.pGroup);
        EXPECT_EQ(c.volume, pSound->GetChannelGroup(c.pGroup)->volume);
        FMOD::EventCategory* pCategory = nullptr;
        ASSERT_EQ(FMOD_OK, pSound->GetEventSystem()->getCategory(c.pGroup, &pCategory));
        float volume = 0.0f;
        EXPECT_EQ(FMOD_OK, pCategory->getVolume(&volume));
        EXPECT_EQ(c.volume, volume);
    }
    // The project's events play again.
    EXPECT_TRUE(pSound->PlayDesignerSound("sfx/blip", nullptr));
}
} // namespace
