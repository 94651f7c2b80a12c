// Global actions: each named action reaches its method or event on the game system's channel (or
// the engine call it names) with its variables in order, the exact-count rows fall back to their
// defaults, and short data asserts without reading past the action's variables.
#include "tests/Engine/Script/VScriptTestSupport.h"

#include "Tools/Engine/Audio/SoundSystem.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/ComponentSystem.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/GameSystem.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Script/ScriptComponent.h"
#include "Tools/Engine/Script/VScriptComponent.h"
#include "tests/Engine/Core/EngineTestGameSystem.h"

#include <cstdio>
#include <string>
#include <typeinfo>
#include <vector>

using namespace Script;

namespace
{
// The same id text goes to MakeEntity in SetUp and into the variables of an action, and that is
// how a handle in the script finds the entity made by the fixture.
const char kDoorId[] = "00000000-0000-0000-0000-0000000000d1";
const char kLampId[] = "00000000-0000-0000-0000-0000000000d2";
/// An id no resource has: its handle exists, its entity is not loaded.
const char kGhostId[] = "00000000-0000-0000-0000-0000000000d3";

/// The game of these tests: only its channel is used.
class RecordingGame : public EngineTestGameSystem
{
public:
    // TearDown deletes the game of each test, so the inherited m_pGameSystem is set to null here
    // and does not keep the address of a deleted object.
    ~RecordingGame() override { m_pGameSystem = nullptr; }
};

/// A handle as its resource's name: "null", or "unloaded" for a handle without a resource.
std::string HandleText(ResourceHandle* pHandle)
{
    // The two texts keep two cases apart in the expected calls: Hit with an empty entity variable
    // is heard as "null", while ClearModulatedColor with the ghost id gets a real handle and is
    // heard as "unloaded".
    if (!pHandle)
        return "null";
    return pHandle->m_pResource ? pHandle->m_pResource->GetName() : "unloaded";
}

/// Every call heard, as "Name(arg, arg)" with each argument written by its type.
struct Recorder
{
    // One handler serves all methods and events, because the name and the argument types are read
    // from the list itself. Calls from the game's channel and from the door's channel land in one
    // vector in the order they arrive.
    void OnCall(const ArgList& list)
    {
        std::string text = std::string(list.GetName()) + "(";
        for (int i = 0; i < list.GetCount(); ++i)
        {
            if (i)
                text += ", ";
            // The signature decides which getter is used. A type without a branch here leaves the
            // buffer empty, so that argument would show up as nothing between two commas.
            const std::type_info& type = *list.GetArgSig().GetType(i);
            // Zeroed for the case that no branch writes it. Values longer than 127 characters are
            // cut by snprintf. The %g format drops trailing zeros, so 5.0f is heard as "5" and
            // 0.25f as "0.25", and the expected texts are written that way.
            char value[128] = {};
            if (type == typeid(int))
                std::snprintf(value, sizeof(value), "%d", list.GetInt(i));
            else if (type == typeid(float))
                std::snprintf(value, sizeof(value), "%g", static_cast<double>(list.GetFloat(i)));
            else if (type == typeid(bool))
                std::snprintf(value, sizeof(value), "%s", list.GetBool(i) ? "true" : "false");
            else if (type == typeid(const char*))
                std::snprintf(value, sizeof(value), "'%s'", list.GetString(i));
            else if (type == typeid(ResourceHandle*))
                std::snprintf(value, sizeof(value), "%s", HandleText(list.GetResourceHandle(i)).c_str());
            else if (type == typeid(Vector))
            {
                // The components are separated by spaces only, so a vector stays one argument
                // among the comma-separated ones, as in "OnHit(Door, 'Arrow', null, 'Head', (1 2
                // 3), (0 1 0))".
                Vector v;
                list.GetVector(i, &v);
                std::snprintf(value, sizeof(value), "(%g %g %g)", static_cast<double>(v.vector.x),
                              static_cast<double>(v.vector.y), static_cast<double>(v.vector.z));
            }
            text += value;
        }
        m_Calls.push_back(text + ")");
    }
    std::vector<std::string> m_Calls;
};

// Short names for the signature tables below. They are references to the same type_info objects
// that OnCall compares with.
const std::type_info& kR = typeid(ResourceHandle*);
const std::type_info& kS = typeid(const char*);
const std::type_info& kI = typeid(int);
const std::type_info& kF = typeid(float);
const std::type_info& kB = typeid(bool);
const std::type_info& kV = typeid(Vector);

/// The game system's methods, each with its signature.
const ArgSig kGameMethods[] = {
    ArgSig("OnCameraShake", kV, kV, kF),
    ArgSig("OnLoadLevel", kS, kS, kI),
    ArgSig("OnReturnToFrontEndUI"),
    ArgSig("ResetLevel"),
    ArgSig("LoadSharedData"),
    ArgSig("SaveSharedData"),
    ArgSig("LoadGame"),
    ArgSig("LoadGame", kI),
    ArgSig("SaveGame"),
    ArgSig("SaveGame", kI),
    ArgSig("DeleteGameProgression"),
    ArgSig("DeleteGameProgression", kI),
    ArgSig("DeleteGameDynamicContent"),
    ArgSig("DeleteGameDynamicContent", kI),
    ArgSig("SetCameraOrthographic", kB),
    ArgSig("OnHit", kR, kS, kR, kS, kV, kV),
    ArgSig("ShowPopup", kS, kB, kS, kS, kS, kB, kB, kB),
    ArgSig("HidePopup", kS),
    ArgSig("ShowTutorialPopup", kS, kB, kS, kS, kS),
    ArgSig("HideTutorialPopup", kS),
};

/// Its events: the one sent at once, then the queued ones (the game's handle first).
const ArgSig kGameEvents[] = {
    ArgSig("OnEnableInput", kB),
    ArgSig("LoadFrontEndUI", kR, kS),
    ArgSig("WarpPlayer", kR, kR, kR),
    ArgSig("ModulateColor", kR, kR, kF, kI, kI, kI, kI),
    ArgSig("ClearModulatedColor", kR, kR),
    ArgSig("InterpolateBackColor", kR, kF, kI, kI, kI),
    ArgSig("InterpolateFog", kR, kF, kI, kI, kI, kF, kF),
    ArgSig("UpdateMixGroupVolumes", kR),
    ArgSig("UpdateInputSensitivity", kR),
    ArgSig("InterpolateDirectionalLight", kR, kF, kI, kI, kI),
    ArgSig("InterpolateDirectionalLight2", kR, kF, kI, kI, kI),
    ArgSig("InterpolateDirectionalLight3", kR, kF, kI, kI, kI),
};

// Kept out of the game's tables because this method is registered on the door's own channel; the
// entity in the action's first variable receives the call, not the game system.
const ArgSig kSwapMaterial("SwapMaterial", kR, kI, kR);

} // namespace

// The fixture puts a recorder behind the channels that global actions talk to. A test runs an
// action by name through Run and compares the calls heard as text.
class GlobalActionTest : public VScriptFixture
{
protected:
    // Set in the constructor so that the flag already has its value when SetUp of the base class
    // runs.
    GlobalActionTest() { m_StartLua = false; }

    void SetUp() override
    {
        // The base fixture comes first, then the game system's registration, and only then the
        // game, whose channel takes the maps below.
        VScriptFixture::SetUp();
        GameSystem::Register();
        m_pGame = new RecordingGame;
        m_pGame->Init("Game");
        Channel* pGame = m_pGame->GetChannel();
        // Methods with two forms, such as LoadGame with and without an int, have one entry for
        // each, so the recorded text tells which form the action called.
        for (const ArgSig& sig : kGameMethods)
            pGame->AddMethod(MethodMap<Recorder>(sig, &m_Heard, &Recorder::OnCall));
        for (const ArgSig& sig : kGameEvents)
            pGame->AddEventListener(EventMap<Recorder>(sig, &m_Heard, &Recorder::OnCall));
        m_pDoor = MakeEntity("Door", kDoorId);
        m_pLamp = MakeEntity("Lamp", kLampId);
        // Only the door gets this method. The lamp stands in as the material and as the second
        // entity of other actions.
        m_pDoor->GetChannel()->AddMethod(MethodMap<Recorder>(kSwapMaterial, &m_Heard, &Recorder::OnCall));
    }
    void TearDown() override
    {
        // The maps hold the address of m_Heard and are taken off again while the door and the game
        // still exist. A map built from the same signature, object and function names the one that
        // was added.
        m_pDoor->GetChannel()->RemoveMethod(MethodMap<Recorder>(kSwapMaterial, &m_Heard, &Recorder::OnCall));
        Channel* pGame = m_pGame->GetChannel();
        for (const ArgSig& sig : kGameMethods)
            pGame->RemoveMethod(MethodMap<Recorder>(sig, &m_Heard, &Recorder::OnCall));
        for (const ArgSig& sig : kGameEvents)
            pGame->RemoveEventListener(EventMap<Recorder>(sig, &m_Heard, &Recorder::OnCall));
        // The game goes only after its channel has lost the recorder's maps, and before the base
        // fixture takes down what the game was set up on.
        m_pGame->Uninit();
        delete m_pGame;
        VScriptFixture::TearDown();
    }

    /// Loads the action on a new host and runs it; returns what the channels heard, queued events
    /// after the channel tree's flush.
    std::vector<std::string> Run(const char* pName, const std::vector<Var>& vars)
    {
        const Blob blob = ActionGraph(pName, vars);
        VScriptComponent* pScript = Load(blob);
        // Cleared after loading, so that only calls made by the action itself are counted.
        m_Heard.m_Calls.clear();
        // Element 1 of the graph built by ActionGraph is the action under test.
        pScript->GetElement(1)->Execute();
        // This copy is taken between the run and the flush. A call made at once is in it, while a
        // queued event is missing here and appears only in the returned list.
        m_Immediate = m_Heard.m_Calls;
        m_pResources->GetChannelTree()->Flush();
        return m_Heard.m_Calls;
    }

    // Made with new in SetUp and deleted in TearDown, after Uninit.
    RecordingGame* m_pGame = nullptr;
    Entity* m_pDoor = nullptr;
    Entity* m_pLamp = nullptr;
    // Its address is stored in the registered maps, so it has to stay in place from SetUp until
    // TearDown has removed them.
    Recorder m_Heard;
    /// What was heard before the flush.
    std::vector<std::string> m_Immediate;
};

// A table of action, variables and the one call expected. Several actions appear more than once,
// with a count that fits and a count that does not, to show the fallback beside the normal form.
TEST_F(GlobalActionTest, EachGameRowReachesItsMethodOrEventWithItsArgumentsInOrder)
{
    struct Case
    {
        const char* m_pAction;
        std::vector<Var> m_Vars;
        // The full text of the call as OnCall writes it, with the game's own handle as first
        // argument for the queued events.
        const char* m_pHeard;
        /// A queued event is heard only after the flush.
        bool m_Queued;
    };
    // CameraShake doubles its first value on all axes and its second on x and z: 1.5 and 3 give (3
    // 3 3) and (6 3 6). Two variables instead of three give the defaults (2 2 2), (2 1 2) and 2.
    // EnableInput falls back to true, and LoadGame to its form without a number. ShowPopup passes
    // true as its last argument even when an eighth variable says false; ShowPopup2 hands that
    // eighth variable on.
    const Case cases[] = {
        {"CameraShake", {F(1.5f), F(3.0f), F(0.25f)}, "OnCameraShake((3 3 3), (6 3 6), 0.25)", false},
        {"CameraShake", {F(1.5f), F(3.0f)}, "OnCameraShake((2 2 2), (2 1 2), 2)", false},
        {"CameraShake", {}, "OnCameraShake((2 2 2), (2 1 2), 2)", false},
        {"CameraShakeXYZ",
         {F(1.0f), F(2.0f), F(3.0f), F(0.5f), F(4.0f)},
         "OnCameraShake((2 4 6), (1 0.5 1), 4)",
         false},
        {"CameraShakeXYZ", {F(1.0f), F(2.0f), F(3.0f)}, "OnCameraShake((2 2 2), (2 1 2), 2)", false},
        {"EnableInput", {B(false)}, "OnEnableInput(false)", false},
        {"EnableInput", {B(false), B(false)}, "OnEnableInput(true)", false},
        {"LoadLevel", {S("Level2"), S("Gate"), I(3)}, "OnLoadLevel('Level2', 'Gate', 3)", false},
        {"ReturnToFrontEndUI", {}, "OnReturnToFrontEndUI()", false},
        {"ResetLevel", {}, "ResetLevel()", false},
        {"LoadFrontEndUI", {S("Menu")}, "LoadFrontEndUI(Game, 'Menu')", true},
        {"LoadSharedData", {}, "LoadSharedData()", false},
        {"SaveSharedData", {}, "SaveSharedData()", false},
        {"LoadGame", {I(2)}, "LoadGame(2)", false},
        {"LoadGame", {}, "LoadGame()", false},
        {"LoadGame", {I(2), I(3)}, "LoadGame()", false},
        {"SaveGame", {I(1)}, "SaveGame(1)", false},
        {"SaveGame", {I(1), I(1)}, "SaveGame()", false},
        {"DeleteGameProgression", {I(4)}, "DeleteGameProgression(4)", false},
        {"DeleteGameProgression", {}, "DeleteGameProgression()", false},
        {"DeleteGameDynamicContent", {I(5)}, "DeleteGameDynamicContent(5)", false},
        {"DeleteGameDynamicContent", {I(5), I(6)}, "DeleteGameDynamicContent()", false},
        {"SetCameraOrthographic", {B(true)}, "SetCameraOrthographic(true)", false},
        {"WarpPlayer", {E(kDoorId), E(kLampId)}, "WarpPlayer(Game, Door, Lamp)", true},
        {"ModulateColor",
         {E(kLampId), F(0.5f), I(1), I(2), I(3), I(4)},
         "ModulateColor(Game, Lamp, 0.5, 1, 2, 3, 4)",
         true},
        {"ClearModulatedColor", {E(kGhostId)}, "ClearModulatedColor(Game, unloaded)", true},
        {"SwapMaterial", {E(kDoorId), I(2), E(kLampId)}, "SwapMaterial(Door, 2, Lamp)", false},
        {"InterpolateBackColor", {F(1.5f), I(10), I(20), I(30)}, "InterpolateBackColor(Game, 1.5, 10, 20, 30)", true},
        {"InterpolateFog",
         {F(2.0f), I(1), I(2), I(3), F(5.0f), F(50.0f)},
         "InterpolateFog(Game, 2, 1, 2, 3, 5, 50)",
         true},
        {"UpdateMixGroupVolumes", {}, "UpdateMixGroupVolumes(Game)", true},
        {"UpdateInputSensitivity", {}, "UpdateInputSensitivity(Game)", true},
        {"InterpolateDirectionalLight",
         {F(0.5f), I(4), I(5), I(6)},
         "InterpolateDirectionalLight(Game, 0.5, 4, 5, 6)",
         true},
        {"InterpolateDirectionalLight2",
         {F(0.5f), I(4), I(5), I(6)},
         "InterpolateDirectionalLight2(Game, 0.5, 4, 5, 6)",
         true},
        {"InterpolateDirectionalLight3",
         {F(0.5f), I(4), I(5), I(6)},
         "InterpolateDirectionalLight3(Game, 0.5, 4, 5, 6)",
         true},
        {"Hit",
         {E(kDoorId), S("Arrow"), E(""), S("Head"), V(1.0f, 2.0f, 3.0f), V(0.0f, 1.0f, 0.0f)},
         "OnHit(Door, 'Arrow', null, 'Head', (1 2 3), (0 1 0))",
         false},
        {"ShowPopup",
         {S("Id"), B(false), S("Title"), S("Body"), S("Ok"), B(false), B(true)},
         "ShowPopup('Id', false, 'Title', 'Body', 'Ok', false, true, true)",
         false},
        {"ShowPopup",
         {S("Id"), B(false), S("Title"), S("Body"), S("Ok"), B(false), B(true), B(false)},
         "ShowPopup('Id', false, 'Title', 'Body', 'Ok', false, true, true)",
         false},
        {"ShowPopup2",
         {S("Id"), B(true), S("Title"), S("Body"), S("Ok"), B(true), B(false), B(false)},
         "ShowPopup('Id', true, 'Title', 'Body', 'Ok', true, false, false)",
         false},
        {"HidePopup", {S("Id")}, "HidePopup('Id')", false},
        {"ShowTutorialPopup",
         {S("Jump"), B(true), S("A"), S("B"), S("C")},
         "ShowTutorialPopup('Jump', true, 'A', 'B', 'C')",
         false},
        {"HideTutorialPopup", {S("Jump")}, "HideTutorialPopup('Jump')", false},
    };
    for (const Case& c : cases)
    {
        // The count is part of the trace because the same action name occurs in several rows.
        SCOPED_TRACE(std::string(c.m_pAction) + " with " + std::to_string(c.m_Vars.size()) + " variables");
        const std::vector<std::string> heard = Run(c.m_pAction, c.m_Vars);
        // Comparing the whole list also catches a second call or an additional event, not just a
        // wrong argument.
        EXPECT_EQ(heard, std::vector<std::string>{c.m_pHeard});
        // For a queued row nothing may have been heard before the flush; for a direct row the call
        // must already be there.
        EXPECT_EQ(m_Immediate.empty(), c.m_Queued);
    }
    // The fallbacks for other counts and the handle without a loaded entity are accepted silently,
    // so the complete table must pass without an assert.
    ExpectNoAssert();
}

TEST_F(GlobalActionTest, NamesMatchExactlyAndCaseSensitively)
{
    // Near misses of real names: other case, a trailing blank, a mere beginning, a number that has
    // no row, and no name at all. Each gets one variable, so a wrong match with LoadGame would be
    // heard as a call.
    const char* const kNothing[] = {"pausegame", "cameraShake", "LoadGame ", "Load", "ShowPopup3", "Unknown", ""};
    for (const char* pName : kNothing)
    {
        SCOPED_TRACE(pName);
        EXPECT_TRUE(Run(pName, {I(1)}).empty());
        // Pausing does not go through a channel, so the recorder would miss it; the resource
        // system is asked directly.
        EXPECT_FALSE(m_pResources->IsPaused());
    }
    // Names that begin with the two prefix rows run them; "PauseGame" pauses the resource system.
    Run("PauseAllSoundsNow", {B(true), F(0.0f), B(false)});
    // The longer name sets the pause state and the plain name clears it, which proves that both
    // ran and also leaves the shared sound system unpaused.
    EXPECT_TRUE(SoundSystem::Instance()->GetPauseSoundState());
    Run("PauseAllSounds", {B(false), F(0.0f), B(false)});
    EXPECT_FALSE(SoundSystem::Instance()->GetPauseSoundState());
    Run("PauseGame", {B(true)});
    EXPECT_TRUE(m_pResources->IsPaused());
    Run("PauseGame", {B(false)});
    EXPECT_FALSE(m_pResources->IsPaused());
    ExpectNoAssert();
}

// The first three runs lack one side each: a material that is not loaded, an entity that is not
// loaded, and an empty material. In the last run both are loaded, and the lamp passed as an asset
// variable is heard just like the entity variable in the table above.
TEST_F(GlobalActionTest, SwapMaterialNeedsBothTheEntityAndTheMaterialLoaded)
{
    EXPECT_TRUE(Run("SwapMaterial", {E(kDoorId), I(1), A(kGhostId)}).empty());
    EXPECT_TRUE(Run("SwapMaterial", {E(kGhostId), I(1), E(kLampId)}).empty());
    EXPECT_TRUE(Run("SwapMaterial", {E(kDoorId), I(1), A("")}).empty());
    EXPECT_EQ(Run("SwapMaterial", {E(kDoorId), I(1), A(kLampId)}),
              std::vector<std::string>{"SwapMaterial(Door, 1, Lamp)"});
}

TEST_F(GlobalActionTest, TheLogRowsPrintTheirValues)
{
    // The label in each row is different, which also keeps the two "Entity Not Loaded" rows apart
    // in a failure trace.
    struct Case
    {
        const char* m_pAction;
        std::vector<Var> m_Vars;
        const char* m_pLine;
    };
    const Case cases[] = {
        {"DebugPrintString", {S("Say: "), S("hello")}, "Say: hello\n"},
        {"DebugPrintInt", {S("Count: "), I(-7)}, "Count: -7\n"},
        {"DebugPrintFloat", {S("Speed: "), F(1.5f)}, "Speed: 1.500000\n"},
        {"DebugPrintEntity", {S("Who: "), E(kDoorId)}, "Who: Door\n"},
        {"DebugPrintEntity", {S("Who: "), E(kGhostId)}, "Who: Entity Not Loaded\n"},
        {"DebugPrintEntity", {S("Nobody: "), E("")}, "Nobody: Entity Not Loaded\n"},
        {"DebugPrintBool", {S("On: "), B(true)}, "On: True\n"},
        {"DebugPrintBool", {S("Off: "), B(false)}, "Off: False\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pLine);
        // Without this, a line printed by an earlier row could satisfy the check of a later one.
        ClearLog();
        // These actions write to the log only, so no channel may hear anything.
        EXPECT_TRUE(Run(c.m_pAction, c.m_Vars).empty());
        EXPECT_TRUE(LogContains(c.m_pLine));
    }
}

TEST_F(GlobalActionTest, AllowCrushDetectionSetsTheRegistryValueWithTrueForAnotherCount)
{
    // The value is bound once and read after each run, so the checks see what the action wrote
    // under the same section and name.
    RegistryBool allow("Character", "AllowCrushDetection", true);
    Run("AllowCrushDetection", {B(false)});
    EXPECT_FALSE(allow);
    Run("AllowCrushDetection", {});
    EXPECT_TRUE(allow);
    // Sets the value to false again first; otherwise the true expected after the run with two
    // variables could be left over from the run with none.
    Run("AllowCrushDetection", {B(false)});
    Run("AllowCrushDetection", {B(false), B(false)});
    EXPECT_TRUE(allow);
}

// Unlike the rows that fall back to defaults, these need a minimum count. The assert names the
// action, the count needed and the count found, and the action stops before any effect.
TEST_F(GlobalActionTest, AnActionShortOfVariablesAssertsAndDoesNothing)
{
    struct Case
    {
        const char* m_pAction;
        std::vector<Var> m_Vars;
        const char* m_pAssert;
    };
    const Case cases[] = {
        {"LoadLevel", {S("Level2"), S("Gate")}, "GlobalAction LoadLevel needs 3 variables, has 2"},
        {"ShowPopup2",
         {S("Id"), B(true), S("T"), S("B"), S("O"), B(true), B(true)},
         "GlobalAction ShowPopup2 needs 8 variables, has 7"},
        {"InterpolateFog", {F(1.0f)}, "GlobalAction InterpolateFog needs 6 variables, has 1"},
        {"Hit", {}, "GlobalAction Hit needs 6 variables, has 0"},
        {"PauseGame", {}, "GlobalAction PauseGame needs 1 variables, has 0"},
        {"DebugPrintString", {S("only")}, "GlobalAction DebugPrintString needs 2 variables, has 1"},
        {"FadeChannelGroupMusic", {S("music"), F(0.5f)}, "GlobalAction FadeChannelGroupMusic needs 3 variables, has 2"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pAction);
        ClearLog();
        EXPECT_TRUE(Run(c.m_pAction, c.m_Vars).empty());
        ExpectAssert(c.m_pAssert);
        // "only" is the text given to DebugPrintString. Finding it in the log would mean that the
        // action printed its first value before it checked the count.
        EXPECT_FALSE(LogContains("only"));
        // Covers PauseGame without variables, whose effect the recorder cannot hear.
        EXPECT_FALSE(m_pResources->IsPaused());
    }
}

TEST_F(GlobalActionTest, AVariableOfAnotherTypeGivesTheGettersAssertAndDefault)
{
    // The count of one is right, so the form with a number is still called. The float is not
    // converted: the getter asserts and yields 0, hence LoadGame(0) and not LoadGame(2) or
    // LoadGame().
    EXPECT_EQ(Run("LoadGame", {F(2.0f)}), std::vector<std::string>{"LoadGame(0)"});
    ExpectAssert("ScriptSystem:  Attempting to get Variable of DataType DataType_Float as DataType DataType_Int");
}

TEST_F(GlobalActionTest, PlaySoundWithoutAnAssetDoesNothing)
{
    // All seven variables are present in both runs, so what differs is the asset alone: empty
    // here, a handle to something not loaded in the next run.
    EXPECT_TRUE(Run("PlaySound", {E(kDoorId), A(""), F(1.0f), I(1), F(1.0f), F(2.0f), F(0.0f)}).empty());
    // A handle is played: the sound system's own check finds the asset not loaded.
    EXPECT_TRUE(Run("PlaySound", {E(kDoorId), A(kGhostId), F(1.0f), I(1), F(1.0f), F(2.0f), F(0.0f)}).empty());
    ExpectAssert("Resource 00000000-0000-0000-0000-0000000000d3 is not loaded.");
}
