// The game system's answers that need no running engine: its type list, the localisation it picks
// for a console, the level prefix and the checkpoint name, its channel's requests and cues, and the
// frame-rate display.
#include "Tools/Engine/Camera/CameraBehavior.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Core/ResourceType.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryHandle.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/DebugDisplayHooks.h"
#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/Engine/Render/RenderSystem.h"
#include "VorpGame/UIFlashEntity.h"
#include "VorpGame/VorpGame.h"
#include "tests/Support/AssertCapture.h"
#include "tests/Support/ResourceSystemReset.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace
{
/// A game object for one test; the previous game object comes back with its end.
class ScopedGame : public VorpGame
{
public:
    ScopedGame() : m_pPrevious(nullptr) {}
    // Puts the game noted by SetPrevious back into m_pGameSystem. This body runs before the base
    // destructors, so the shared pointer no longer names this object when they start.
    ~ScopedGame() override { m_pGameSystem = m_pPrevious; }
    // Must be given the instance read before this object was constructed, because construction
    // already makes this object the one that GameSystem::Instance() returns. Without this call the
    // destructor restores null.
    void SetPrevious(GameSystem* pPrevious) { m_pPrevious = pPrevious; }

private:
    GameSystem* m_pPrevious;
};

// Starts a fresh resource system for each test, so the type checks see only what SetUp and the
// test body register.
class GameTypesTest : public AssertCaptureTest
{
protected:
    void SetUp() override
    {
        StartEntityResourceSystem();
        // ParallaxRenderSystem is expected to have RenderSystem as its base, so that type is
        // registered before the game's own types.
        RenderSystem::Register();
        CameraBehavior::Register();
    }
    void TearDown() override
    {
        StopResourceSystem();
        // This override replaces the base TearDown, so it has to be called by hand; it runs after
        // the resource system has stopped.
        AssertCaptureTest::TearDown();
    }
};
} // namespace

TEST_F(GameTypesTest, TheGameRegistersItsFortySevenTypesInItsOrderWithStandInsUnderTheirBases)
{
    // The whole vector is compared, so order counts as well as content. A type added to the game
    // needs its name here at the same position, and the past-the-end index checked below moves
    // with it.
    const std::vector<std::string> expected = {
        "AnimatedModelEntity",
        "CameraBehaviorEntity",
        "ProjectileManagerEntity",
        "ModelEntity",
        "CollisionEntity",
        "DirectionalLightEntity",
        "FogEntity",
        "LevelInfoEntity",
        "LuaScriptEntity",
        "TimeLineEntity",
        "TraversalPlaneEntity",
        "TriggerEntity",
        "TriggerGateEntity",
        "VScriptEntity",
        "EffectEntity",
        "AttachEntity",
        "MarkerEntity",
        "MaterialOrderEntity",
        "CursorEntity",
        "UIFlashEntity",
        "AIPathEntity",
        "CollectibleEntity",
        "DestructibleEntity",
        "ProjectileEntity",
        "MovingPlatformToyEntity",
        "BrushesEntity",
        "SoundEmitterEntity",
        "TextureLightEntity",
        "BumperEntity",
        "CameraEntity",
        "StateChangeGateToyEntity",
        "CheckPointEntity",
        "CollectionEntity",
        "ParallaxEntity",
        "ParallaxRenderSystem",
        "ChallengeEntity",
        "ModelDualPhysicsEntity",
        "ReverbEntity",
        "DynamicContentEntity",
        "CharacterEntity",
        "AvatarEntity",
        "DefensiveNPCEntity",
        "OffensiveNPCEntity",
        "SideScrollingCamera",
        "CutCamera",
        "DebugOrthoCamera",
        "DatabaseUnitTests",
    };
    std::vector<std::string> listed;
    // A std::string cannot be built from a null pointer, so the loop has to stop at the reported
    // count.
    for (int i = 0; i < VorpGame::GetNumGameTypes(); ++i)
        listed.push_back(VorpGame::GetGameTypeName(i));
    EXPECT_EQ(listed, expected);
    // Valid indices run from 0 to 46; 47 is the first one past the end and gives null instead of
    // reading beyond the table.
    EXPECT_EQ(VorpGame::GetGameTypeName(47), nullptr);

    // The names above were read before this call, so listing them does not depend on registration,
    // while the lookups below do.
    VorpGame::RegisterGameTypes();
    ResourceSystem* pResources = ResourceSystem::Instance();
    for (const std::string& name : expected)
    {
        SCOPED_TRACE(name);
        EXPECT_TRUE(pResources->DoesTypeExist(name.c_str()));
    }
    struct Case
    {
        const char* m_pType;
        const char* m_pBase;
    };
    // A sample of the hierarchy with both direct children of Entity and deeper types: AvatarEntity
    // must report CharacterEntity as its immediate base, not Entity.
    for (const Case& c : {Case{"UIFlashEntity", "Entity"}, Case{"AvatarEntity", "CharacterEntity"},
                          Case{"OffensiveNPCEntity", "CharacterEntity"}, Case{"CharacterEntity", "Entity"},
                          Case{"ParallaxRenderSystem", "RenderSystem"}})
    {
        SCOPED_TRACE(c.m_pType);
        ResourceType* pType = pResources->GetResourceType(c.m_pType);
        // The following lines dereference these pointers, so a null ends the test here instead of
        // crashing it.
        ASSERT_NE(pType, nullptr);
        ASSERT_NE(pType->GetBaseType(), nullptr);
        EXPECT_STREQ(pType->GetBaseType()->ToString(), c.m_pBase);
    }
}

TEST(GameLocalizationTest, TheRegionAndLanguageChooseThePackageFontAndCodes)
{
    struct Case
    {
        bool m_USRegion;
        Language m_Language;
        // Both "" and null mean that no override is given; the last row repeats US French with
        // null and expects the same result as with "".
        const char* m_pOverride;
        const char* m_pPackage;
        const char* m_pFont;
        const char* m_pLocalization; // "" keeps the value
        // Empty where the region does not support the language, as with German in the US or
        // Japanese in Europe. Those rows still get the US English package and font.
        const char* m_pHardware;
    };
    // The region changes the codes for the same language: French is FR in the US but EF in Europe.
    // An override beats both inputs, so "DE" yields the German package even with the US region,
    // where German alone falls back to US English.
    const Case cases[] = {
        {true, Language_English, "", "Localization_US", "fonts_en.swf", "US", "US"},
        {true, Language_French, "", "Localization_FR", "fonts_enext.swf", "FR", "FR"},
        // Understood as Spanish, shown in US English.
        {true, Language_Spanish, "", "Localization_US", "fonts_en.swf", "US", "SP"},
        {true, Language_German, "", "Localization_US", "fonts_en.swf", "US", ""},
        {false, Language_English, "", "Localization_EN", "fonts_en.swf", "EN", "EN"},
        {false, Language_French, "", "Localization_EF", "fonts_enext.swf", "EF", "EF"},
        {false, Language_Spanish, "", "Localization_ES", "fonts_enext.swf", "ES", "ES"},
        {false, Language_German, "", "Localization_DE", "fonts_enext.swf", "DE", "DE"},
        {false, Language_Italian, "", "Localization_IT", "fonts_enext.swf", "IT", "IT"},
        {false, Language_Dutch, "", "Localization_NL", "fonts_enext.swf", "NL", "NL"},
        {false, Language_Japanese, "", "Localization_US", "fonts_en.swf", "US", ""},
        {true, Language_English, "DE", "Localization_DE", "fonts_enext.swf", "DE", "DE"},
        {false, Language_Japanese, "DE", "Localization_DE", "fonts_enext.swf", "DE", "DE"},
        {true, Language_French, nullptr, "Localization_FR", "fonts_enext.swf", "FR", "FR"},
    };
    for (const Case& c : cases)
    {
        // The null override needs its own text, since appending a null pointer to a std::string is
        // undefined.
        SCOPED_TRACE(std::string(c.m_USRegion ? "US " : "EU ") + std::to_string(c.m_Language) + " " +
                     (c.m_pOverride ? c.m_pOverride : "(null)"));
        LocalizationChoice choice;
        VorpGame::ChooseLocalization(c.m_USRegion, c.m_Language, c.m_pOverride, &choice);
        EXPECT_STREQ(choice.m_Package, c.m_pPackage);
        EXPECT_STREQ(choice.m_pFontFile, c.m_pFont);
        EXPECT_STREQ(choice.m_LocalizationLanguage, c.m_pLocalization);
        EXPECT_STREQ(choice.m_HardwareLanguage, c.m_pHardware);
    }
}

TEST(GameAnswersTest, ThePrefixKeepsThreeLettersAndNoCheckpointIsNamed)
{
    // Read before the game is constructed, because the constructor replaces the instance; read
    // afterwards, it would be the test's own game.
    GameSystem* pPrevious = GameSystem::Instance();
    ScopedGame game;
    game.SetPrevious(pPrevious);
    EXPECT_EQ(GameSystem::Instance(), &game);
    EXPECT_EQ(game.GetLevelCheckpointName(), nullptr);
    EXPECT_STREQ(game.GetLevelPrefix(), "");
    // The fourth character is dropped, so "QZ12" becomes "QZ1". The shorter "AB" that follows must
    // leave no trailing "1" from the earlier prefix, and null empties it.
    game.SetLevelPrefix("QZ12");
    EXPECT_STREQ(game.GetLevelPrefix(), "QZ1");
    game.SetLevelPrefix("AB");
    EXPECT_STREQ(game.GetLevelPrefix(), "AB");
    game.SetLevelPrefix(nullptr);
    EXPECT_STREQ(game.GetLevelPrefix(), "");
}

namespace
{
/// "OnResetLevel" heard on the game's channel.
struct ResetLog
{
    void OnReset(const ArgList& list) { m_Flags.push_back(list.GetBool(0)); }
    // One entry is added per event, so comparing the whole vector checks how often the event came
    // as well as its flag.
    std::vector<bool> m_Flags;
};

// Gives false both when the value is false and when the registry has no such entry, so only a true
// result proves that the entry exists.
bool ReadLoadingLevel()
{
    bool loading = false;
    if (RegistryHandle* pHandle = Registry::Instance()->GetHandle("Game", "LoadingLevel", false))
        pHandle->GetValue(&loading);
    return loading;
}

/// The game system initialised on a running resource system, as the engine's start-up does before
/// binding it; the test talks to it through its channel.
class GameChannelTest : public AssertCaptureTest
{
protected:
    void SetUp() override
    {
        StartEntityResourceSystem();
        GameSystem::Register();
        UIFlashEntity::Register();
        // The order matters here: the old instance is noted before the new game replaces it, and
        // Init comes last, once the resource system runs and the types are registered.
        m_pPrevious = GameSystem::Instance();
        m_pGame.reset(new ScopedGame);
        m_pGame->SetPrevious(m_pPrevious);
        m_pGame->Init("Game");
    }
    void TearDown() override
    {
        // The registry is shared beyond this fixture, so a LoadingLevel left true by a test would
        // carry over into later ones.
        if (RegistryHandle* pHandle = Registry::Instance()->GetHandle("Game", "LoadingLevel", false))
            pHandle->SetValue(false);
        // The game is uninitialised and destroyed while the resource system still runs; destroying
        // it also brings the previous instance back.
        m_pGame->Uninit();
        m_pGame.reset();
        StopResourceSystem();
        AssertCaptureTest::TearDown();
    }
    // The first string in the list names the method to run, and the remaining values are its
    // arguments.
    void Execute(const ArgList& list) { m_pGame->GetChannel()->ExecuteMethod(list); }

    GameSystem* m_pPrevious = nullptr;
    std::unique_ptr<ScopedGame> m_pGame;
};
} // namespace

TEST_F(GameChannelTest, RequestsOnlyRecordAndTheLastLoadAskedForWins)
{
    EXPECT_STREQ(m_pGame->GetResourceType()->ToString(), "VorpGame");
    EXPECT_STREQ(m_pGame->GetResourceType()->GetBaseType()->ToString(), "GameSystem");
    EXPECT_EQ(m_pGame->GetSaveSlot(), 1);
    EXPECT_EQ(m_pGame->GetLoadingDesc().m_Type, LoadingType_NotLoading);

    Execute(ArgList("OnLoadLevel", "Level_A", "Checkpoint_A", 0));
    // The second request replaces the first completely: the empty checkpoint name must overwrite
    // "Checkpoint_A" and not leave it standing beside Level_B.
    Execute(ArgList("OnLoadLevel", "Level_B", "", 7));
    // A reference to the game's own record, which is why the check after the over-long request
    // below sees the new name without fetching it again.
    const LoadingDescType& desc = m_pGame->GetLoadingDesc();
    EXPECT_EQ(desc.m_Type, LoadingType_Level);
    EXPECT_STREQ(desc.m_LevelState.m_DatabaseName, "Level_B");
    EXPECT_STREQ(desc.m_LevelState.m_LevelSharedPackage, "Level_B");
    EXPECT_STREQ(desc.m_LevelState.m_StartingCheckpointName, "");
    EXPECT_FALSE(desc.m_LevelState.m_LoadStarted);
    EXPECT_STREQ(m_pGame->GetCurrentLevelDBName(), "Level_B");

    // Names longer than the request's fields are cut, never overrun.
    const std::string longName(100, 'L');
    Execute(ArgList("OnLoadLevel", longName.c_str(), longName.c_str(), 0));
    // Of the 100 letters 63 remain, which leaves room for the terminator in a 64-character field.
    EXPECT_EQ(std::string(desc.m_LevelState.m_DatabaseName), longName.substr(0, 63));

    ResetLog log;
    m_pGame->GetChannel()->AddEventListener(
        EventMap<ResetLog>(ArgSig("OnResetLevel", typeid(bool)), &log, &ResetLog::OnReset));
    EXPECT_FALSE(m_pGame->IsLevelResetCued());
    // The request does two things at once: it sends OnResetLevel with true to the listeners before
    // returning, and it leaves the reset cued.
    Execute(ArgList("ResetLevel"));
    EXPECT_TRUE(m_pGame->IsLevelResetCued());
    EXPECT_EQ(log.m_Flags, std::vector<bool>{true});
    // The log is a local object, so the listener has to go before the test returns. Removal uses a
    // map built from the same signature, object and method as the one added.
    m_pGame->GetChannel()->RemoveEventListener(
        EventMap<ResetLog>(ArgSig("OnResetLevel", typeid(bool)), &log, &ResetLog::OnReset));

    EXPECT_FALSE(m_pGame->IsReturnToFrontEndRequested());
    Execute(ArgList("OnReturnToFrontEndUI"));
    EXPECT_TRUE(m_pGame->IsReturnToFrontEndRequested());
}

TEST_F(GameChannelTest, CameraAndProjectileCallsWithoutTheirEntityAssertAndDoNothing)
{
    // A typed null, so that the argument list records a resource handle argument; a bare nullptr
    // would have a different type.
    ResourceHandle* pNone = nullptr;
    Execute(ArgList("OnCameraShake", Vector(1.0f, 1.0f, 1.0f), Vector(2.0f, 2.0f, 2.0f), 0.5f));
    ExpectAssert("no camera behaviour entity yet");
    Execute(ArgList("SetCameraOrthographic", true));
    ExpectAssert("no camera behaviour entity yet");
    Execute(ArgList("OnHit", pNone, "Body", pNone, "Body", Vector(), Vector()));
    ExpectAssert("no loaded projectile");
    // The console pop-ups wait for the global functions' script (the save flows: SaveGameTest.cpp).
    Execute(ArgList("ShowTRCPopup", "NAND_01", true));
    Execute(ArgList("HideTRCPopup", "NAND_01"));
    Execute(ArgList("ControllerDisconnected"));
    EXPECT_FALSE(m_pGame->IsControllerConnected());
    Execute(ArgList("ControllerConnected"));
    EXPECT_TRUE(m_pGame->IsControllerConnected());
    Execute(ArgList("TabletConnected"));
    EXPECT_TRUE(m_pGame->IsTabletConnected());
}

TEST_F(GameChannelTest, TheMoviesStringEventsSetLoadingLevelAndCueTheSoundRestart)
{
    // The events go out on the channel of the movie type, not of one entity, so the test needs no
    // movie and passes a null handle as the sender.
    Channel* pFlashType = ResourceSystem::Instance()->GetResourceTypeChannel(*UIFlashEntity::StaticType());
    ResourceHandle* pNone = nullptr;
    pFlashType->SendEvent(ArgList("CustomEventString", pNone, "LoadingIcon", "TransInComplete"));
    EXPECT_TRUE(ReadLoadingLevel());
    // No load was started, so nothing is cued to open.
    EXPECT_FALSE(m_pGame->IsUILoadCued());
    EXPECT_FALSE(m_pGame->IsLevelLoadCued());
    pFlashType->SendEvent(ArgList("CustomEventString", pNone, "LoadingIcon", "TransOutComplete"));
    EXPECT_FALSE(ReadLoadingLevel());

    // The same event text from another movie must cue nothing. This case comes first, while the
    // flag is still clear; after the UI_Startup event it could no longer show that.
    pFlashType->SendEvent(ArgList("CustomEventString", pNone, "Menu", "IntroVideosComplete"));
    EXPECT_FALSE(m_pGame->IsFMODReinitCued());
    pFlashType->SendEvent(ArgList("CustomEventString", pNone, "UI_Startup", "IntroVideosComplete"));
    EXPECT_TRUE(m_pGame->IsFMODReinitCued());
}

namespace
{
// The disc's console font, as Engine.reg sets it.
RegistryString s_ConsoleFont("Debug\\Console", "Font", "Console");

struct DrawnText
{
    std::string m_Text;
    std::string m_Material;
    float m_X, m_Y;
};
// The draw hook is a plain function pointer, so its lambda cannot capture a local list and reaches
// this static one instead.
std::vector<DrawnText>& Drawn()
{
    static std::vector<DrawnText> s_Drawn;
    return s_Drawn;
}
} // namespace

TEST(GameDebugInfoTest, TheFrameRateLinesShowTheFramesTimeOnTheConsoleFont)
{
    void (*pPrevious)(const DebugTextIcon&) = g_DebugDisplayHooks.m_pDrawText;
    g_DebugDisplayHooks.m_pDrawText = [](const DebugTextIcon& icon) {
        // The text and material are copied into strings, so the record does not depend on the icon
        // after the hook returns.
        Drawn().push_back({icon.GetText(), icon.GetFontMaterialId(), icon.GetX(), icon.GetY()});
    };
    Drawn().clear();
    DebugInfo info;
    info.Init();
    struct Case
    {
        float m_Seconds;
        const char* m_pFps;
        const char* m_pMs;
    };
    // A frame of 1/60 s gives 60.00 frames per second and 1000/60 = 16.67 ms. A zero frame time
    // must show 0.00 for the rate, not the result of a division by zero.
    for (const Case& c : {Case{1.0f / 60.0f, "Fps: 60.00", " ms: 16.67"}, Case{0.1f, "Fps: 10.00", " ms: 100.00"},
                          Case{0.0f, "Fps: 0.00", " ms: 0.00"}})
    {
        SCOPED_TRACE(c.m_pFps);
        Drawn().clear();
        info.Tick(c.m_Seconds);
        // Each tick draws exactly two texts, the rate first and the milliseconds second; the
        // indexing below relies on both being there.
        ASSERT_EQ(Drawn().size(), 2u);
        EXPECT_EQ(Drawn()[0].m_Text, c.m_pFps);
        EXPECT_EQ(Drawn()[1].m_Text, c.m_pMs);
        for (const DrawnText& text : Drawn())
        {
            // The material id is the registry's font name, "Console", with ".material" appended.
            EXPECT_EQ(text.m_Material, "Console.material");
            EXPECT_EQ(text.m_X, 32.0f);
        }
        EXPECT_EQ(Drawn()[0].m_Y, 10.0f);
        EXPECT_EQ(Drawn()[1].m_Y, 24.0f);
    }
    g_DebugDisplayHooks.m_pDrawText = pPrevious;
}
