// The script module's helpers over loaded level entities: the component helpers' asserts, the
// pointing matrix, the game's casts by registered type, and the activation pass around a focal
// character (its radii, dying states, respawn, the skipped focal character, and its two mends: the
// list given back when the Lua system ends, and a pass started from inside a pass).
#include "VorpGame/VorpLuaEngineModule.h"
#include "Platform/Console/OS.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Input/InputHooks.h"
#include "Tools/Engine/Model/ModelComponent.h"
#include "Tools/Engine/Physics/PhysicsComponent.h"
#include "Tools/Engine/Physics/PhysicsSystem.h"
#include "Tools/Engine/Physics/TriggerComponent.h"
#include "Tools/Engine/Script/LuaAsset.h"
#include "Tools/Engine/Script/LuaEngineModule.h"
#include "Tools/Engine/Script/LuaScriptComponent.h"
#include "Tools/Engine/Script/LuaSystem.h"
#include "Tools/Engine/Script/SMachineAsset.h"
#include "Tools/Engine/Script/StateMachine.h"
#include "VorpGame/CharacterEntity.h"
#include "VorpGame/ModelEntity.h"
#include "VorpGame/NPCEntities.h"
#include "tests/Support/AssertCapture.h"
#include "tests/Support/LuaHarness.h"
#include "tests/VorpGame/LevelEntityTestSupport.h"

#include <gtest/gtest.h>
#include <lauxlib.h>
#include <lua.h>

#include <string>

using namespace LevelText;

namespace
{
// The script behind the three test states. New gives an object that finds its methods in State.
// OnEnter starts a pass only while the global "rerun" is set; an unset global is nil, which counts
// as false, so the other tests are not affected.
const char kStateScript[] = R"(
State = {}
function State:New() local o = {}; setmetatable(o, {__index = State}); return o end
function State:Bind() end
function State:Unbind() end
function State:OnEnter() if rerun then RerunPass() end end
function State:OnExit() end
function State:Tick(seconds) end
)";

// Writes one state with no outgoing links, so the machine changes state only when a test sets it.
// The states share one script asset, State.lua, which SetUp adds under that id.
std::string StateText(const char* pName, const char* pGuid, bool entry)
{
    return std::string("<_Object name=\"State\" type=\"QN.Data.StateMachine.StateData\">\n"
                       "<_Object name=\"Name\" type=\"System.String\" value=\"") +
           pName + "\"/>\n<_Object name=\"Guid\" type=\"System.Guid\">" + pGuid +
           "</_Object>\n<_Object name=\"IsEntryState\" type=\"System.Boolean\">" + (entry ? "true" : "false") +
           "</_Object>\n<_Object name=\"ScriptAsset\" type=\"QN.Utility.Util.IntermediateAsset\" "
           "value=\"State.lua\"/>\n"
           "<_Object name=\"OutgoingLinks\" type=\"System.Collections.ArrayList\">\n</_Object>\n</_Object>\n";
}

/// Three states: "Walk" (the entry), "LightReact" and "DIE".
std::string MachineText()
{
    // "LightReact" and "DIE" are the names the activation pass takes for dying; "Walk" stands for
    // an ordinary state.
    return "<_Object name=\"StateMachine\" type=\"QN.Data.StateMachine.StateMachineData\">\n"
           "<_Object name=\"States\" type=\"System.Collections.ArrayList\">\n" +
           StateText("Walk", "00000000-0000-0000-0000-0000000009e1", true) +
           StateText("LightReact", "00000000-0000-0000-0000-0000000009e2", false) +
           StateText("DIE", "00000000-0000-0000-0000-0000000009e3", false) +
           "</_Object>\n<_Object name=\"Links\" type=\"System.Collections.ArrayList\">\n</_Object>\n</_Object>\n";
}

// Gives a matrix text with no rotation and `at` as its last row. std::to_string writes six
// decimals, which is exact for the positions used here, such as 0.5.
std::string Translation(const Vector& at)
{
    return "1 0 0  0 1 0  0 0 1  " + std::to_string(at.GetX()) + " " + std::to_string(at.GetY()) + " " +
           std::to_string(at.GetZ());
}

// The focal handle for the inner pass. A plain Lua C function is given no fixture pointer, so the
// handle reaches it through this variable. It is set only around the test that re-enters the pass.
ResourceHandle* s_pRerunFocal = nullptr;

// Registered in SetUp as the global RerunPass, so that State:OnEnter can call it. Returning 0
// tells Lua that there are no results.
int RerunPass(lua_State*)
{
    VorpLuaEngineModule::RunCharacterActivations(s_pRerunFocal);
    return 0;
}

// Brings up a world, the Lua system and the two assets that a character with a state machine
// needs, then offers loaders for characters. Tests load a focal character and others, run a pass
// from its handle and look at who is enabled.
class ScriptHelperTest : public LevelEntityTest
{
protected:
    // Sets up from the bottom: world, registered types, Lua system, hooks, then the script and
    // machine assets. Loading an entity relies on all of it, so tests load theirs afterwards.
    void SetUp() override
    {
        LevelEntityTest::SetUp();
        InitWorld();
        // A global engine flag; TearDown sets it back to false.
        Engine::Instance()->TestSetInRenderSafeBlock(true);
        // Only registered types can be loaded or matched. CursorEntity is left out, and the cast
        // test relies on that for its unregistered class, so do not add it here.
        ModelComponent::Register();
        PhysicsComponent::Register();
        TriggerComponent::Register();
        ModelEntity::Register();
        CharacterEntity::Register();
        DefensiveNPCEntity::Register();
        OffensiveNPCEntity::Register();
        LuaSystem::Register();
        LuaAsset::Register();
        LuaScriptComponent::Register();
        SMachineAsset::Register();
        StateMachineComponent::Register();
        LuaSystem::GetInstance()->Init();
        // Comes after Init, since it needs the Lua state. A later Uninit and Init gives no promise
        // that this function is still registered.
        lua_register(LuaSystem::GetInstance()->GetLuaState(), "RerunPass", RerunPass);
        // g_InputHooks is global, so its old value is kept and put back in TearDown. Otherwise the
        // two lambdas would stay in use after this fixture's Lua system has ended.
        m_SavedHooks = g_InputHooks;
        g_InputHooks.m_pPushLuaContext = [](LuaContext* pContext)
        { LuaSystem::GetInstance()->PushLuaContext(pContext); };
        g_InputHooks.m_pPopLuaContext = []() { LuaSystem::GetInstance()->PopLuaContext(); };

        m_pState = new LuaAsset;
        // The qualified call picks Resource's own Init. The id has to be the "State.lua" that
        // StateText writes.
        m_pState->Resource::Init(ResourceID("State.lua"), "State.lua", false);
        m_pState->SetPackageID(1, nullptr);
        LoadLuaStoredForm(m_pState, LuaStoredForm(kStateScript));
        ResourceSystem::Instance()->AddResource(m_pState);
        // The stream reads from this buffer in place. As a member it outlives the stream, the
        // serializer and the machine asset made from it.
        m_MachineBytes = MkData::MakeObjectData(MachineText(), "machine", ICompression::COMPLEVEL_NONE);
        MemoryInputStream stream;
        stream.Initialize(m_MachineBytes.data(), static_cast<int>(m_MachineBytes.size()));
        ObjectSerializer serializer;
        serializer.Wrap(&stream);
        m_pMachine = new SMachineAsset;
        // LoadAI writes this same id into a character's state machine component.
        m_pMachine->Resource::Init(ResourceID("Walk.smachine"), "Walk.smachine", false);
        m_pMachine->Init(&serializer);
        ResourceSystem::Instance()->AddResource(m_pMachine);
    }

    // Takes things down in the opposite order: entities before the assets they use, assets before
    // the Lua system, and the base last.
    void TearDown() override
    {
        TearDownEntities();
        // The machine goes before the script its states name.
        for (Resource* pAsset : {static_cast<Resource*>(m_pMachine), static_cast<Resource*>(m_pState)})
        {
            // The fixture made these assets with new, so it must also take them out of the
            // resource system, uninitialise and delete them.
            ResourceSystem::Instance()->RemoveResource(pAsset);
            pAsset->Uninit();
            delete pAsset;
        }
        g_InputHooks = m_SavedHooks;
        LuaSystem::GetInstance()->Uninit();
        Engine::Instance()->TestSetInRenderSafeBlock(false);
        LevelEntityTest::TearDown();
    }

    /// An AI character at `at` whose level activation distance is `levelDistance` (it keeps half).
    CharacterEntity* LoadAI(const char* pId, const char* pName, const Vector& at, float levelDistance,
                            bool withMachine = false, const char* pRespawnTime = "4", bool ignore = false)
    {
        // The fields the activation pass depends on are the player type, the activation distance,
        // the respawn settings and the ignore flag. Respawning is enabled here for every
        // character, so a test controls it by the respawn time alone.
        std::string fields = Field("CharacterPrefix", "System.String", "Hero") + Field("MaxHP", "System.Single", "3") +
                             Field("TraversalPlane", "System.Guid", "00000000-0000-0000-0000-000000000000") +
                             MatrixField("WorldMatrix", Translation(at).c_str()) +
                             Field("PlayerType", "System.Enum", "AI") + Field("StunnedTime", "System.Single", "1") +
                             Field("ActivationDistance", "System.Single", std::to_string(levelDistance)) +
                             Field("RespawnTime", "System.Single", pRespawnTime) +
                             Field("RespawnEnabled", "System.Boolean", "true") +
                             Field("RoamPathMovementType", "System.Enum", "Looping") +
                             Field("IgnoreActivationDistance", "System.Boolean", ignore ? "true" : "false");
        // Without a machine the component is missing altogether, so GetStateMachine has nothing to
        // give; this is the "(no state machine)" case of the dying test.
        const std::string machine =
            withMachine ? ComponentHead("StateMachineComponentData", "StateMachineComponent") +
                              "<_Object name=\"StateMachineAsset\" type=\"QN.Utility.Util.IntermediateAsset\">"
                              "Walk.smachine</_Object>\n</_Object>\n"
                        : std::string();
        // Gives null when the text did not load or made another class, so callers check the result
        // before use.
        return dynamic_cast<CharacterEntity*>(Load(EntityText("CharacterEntityData", pId, pName, machine, fields)));
    }

    /// A defensive NPC at the origin: the character block of LoadAI inside its own.
    Entity* LoadDefensiveNPC()
    {
        const std::string shield = ComponentHead("TriggerComponentData", "ShieldTriggerComponent") + "</_Object>\n";
        std::string character =
            EntityText("CharacterEntityData", "00000000-0000-0000-0000-0000000009d1", "Guard", shield,
                       Field("CharacterPrefix", "System.String", "Hero") + Field("PlayerType", "System.Enum", "AI") +
                           Field("RoamPathMovementType", "System.Enum", "Looping"));
        // EntityText's first line opens a free-standing entity. It is replaced up to its line
        // break with an opening line for a field named CharacterEntityData, which turns the whole
        // character into a member of the NPC written below.
        character.replace(0, character.find('\n'),
                          "<_Object name=\"CharacterEntityData\" type=\"QN.Data.Level.CharacterEntityData\">");
        std::string npc = "<_Object name=\"Entity\" type=\"QN.Data.Level.DefensiveNPCEntityData\">\n" + character +
                          Field("DefensiveModeType", "System.Enum", "Timed") + "</_Object>\n";
        return Load(npc);
    }

    // The focal character stands at the origin, so in the distance tests another character's x is
    // its distance from it.
    CharacterEntity* LoadFocal() { return LoadAI("00000000-0000-0000-0000-0000000009a0", "Focal", Vector(), 20.0f); }

    InputHooks m_SavedHooks;
    // Owned by the fixture along with m_pMachine; TearDown deletes both.
    LuaAsset* m_pState = nullptr;
    SMachineAsset* m_pMachine = nullptr;
    std::string m_MachineBytes;
};

// Shared by many tests and by each case of a loop. That works because the entities are torn down
// before the next one with this id is loaded.
const char kTestId[] = "00000000-0000-0000-0000-0000000009a1";

// Two radii leave a band in which nothing changes, so a character near the limit does not switch
// on and off from pass to pass.
TEST_F(ScriptHelperTest, TheActivationPassDecidesByTheSquaredDistanceAgainstBothRadii)
{
    // Level distance 20: the character keeps 10, so the inner radius is 9 (81) and the outer 11 (121).
    struct Case
    {
        const char* m_pLabel;
        float m_X;
        float m_LevelDistance;
        bool m_EnabledBefore;
        bool m_EnabledAfter;
    };
    // Worked in squares: x = 11 gives 121, which is not below 121, so it is far; x = 9 gives 81
    // and x = 10 gives 100, both in the band and unchanged; x = 5 gives 25, below 81, so it is
    // enabled. A level distance of 0 disables even at a squared distance of 0.
    const Case cases[] = {
        {"d2 equal to outer2 is far", 11.0f, 20.0f, true, false},
        {"beyond the outer radius", 30.0f, 20.0f, true, false},
        {"d2 equal to inner2, enabled, is unchanged", 9.0f, 20.0f, true, true},
        {"d2 equal to inner2, disabled, is unchanged", 9.0f, 20.0f, false, false},
        {"inside the band is unchanged", 10.0f, 20.0f, false, false},
        {"inside the inner radius is enabled", 5.0f, 20.0f, false, true},
        {"distance 0 disables even on the focal position", 0.0f, 0.0f, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pLabel);
        CharacterEntity* pFocal = LoadFocal();
        CharacterEntity* pTest = LoadAI(kTestId, "Test", Vector(c.m_X, 0.0f, 0.0f), c.m_LevelDistance);
        ASSERT_NE(nullptr, pTest);
        // Sets the starting state, because "unchanged" can only be shown by trying the band from
        // both enabled and disabled.
        pTest->Enable(c.m_EnabledBefore);
        VorpLuaEngineModule::RunCharacterActivations(pFocal->GetHandle());
        pFocal->GetHandle()->Release();
        EXPECT_EQ(c.m_EnabledAfter, pTest->IsEnabled());
        // The focal character is skipped although it is a character on its own position.
        EXPECT_TRUE(pFocal->IsEnabled());
        ExpectNoAssert();
        // Both entities go at the end of each case, since the next one loads new ones under the
        // same ids.
        TearDownEntities();
    }
}

// At x = 50 the squared distance is 2500, far beyond 121, so only the state's name can keep the
// character enabled. This lets a death play to its end out of range.
TEST_F(ScriptHelperTest, AFarCharacterThatIsDyingStaysEnabled)
{
    struct Case
    {
        const char* m_pState;
        bool m_EnabledAfter;
    };
    // "Walk" shows that merely having a state machine does not protect a character; the null case
    // has no machine at all.
    const Case cases[] = {{"LightReact", true}, {"DIE", true}, {"Walk", false}, {nullptr, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pState ? c.m_pState : "(no state machine)");
        CharacterEntity* pFocal = LoadFocal();
        CharacterEntity* pTest = LoadAI(kTestId, "Test", Vector(50.0f, 0.0f, 0.0f), 20.0f, c.m_pState != nullptr);
        ASSERT_NE(nullptr, pTest);
        if (c.m_pState)
        {
            StateMachineComponent* pMachine = pTest->GetStateMachine();
            ASSERT_NE(nullptr, pMachine);
            // Sets the state directly, as the machine's text has no links that could lead there.
            pMachine->SetStateObject(pMachine->GetStateObject(c.m_pState));
        }
        // The character must start enabled, or staying enabled would prove nothing.
        ASSERT_TRUE(pTest->IsEnabled());
        VorpLuaEngineModule::RunCharacterActivations(pFocal->GetHandle());
        pFocal->GetHandle()->Release();
        EXPECT_EQ(c.m_EnabledAfter, pTest->IsEnabled());
        ExpectNoAssert();
        TearDownEntities();
    }
}

// The comparison is strict. With 0 seconds since death, 0 > 0 is false and the character stays
// dead, while 0 > -1 is true and it is revived.
TEST_F(ScriptHelperTest, ADeadCharacterRespawnsOnlyOnceTheTimeSinceDeathExceedsTheRespawnTime)
{
    // The engine's clock does not move here: Kill stamps the death at the current time, so the time
    // since death is 0. A respawn time of 0 is reached exactly (not yet revived); one of -1 is passed.
    struct Case
    {
        // Kept as text because it goes straight into the level data.
        const char* m_pRespawnTime;
        float m_X;
        bool m_Dead;
        bool m_Enabled;
    };
    const Case cases[] = {
        {"0", 0.5f, true, false},    // exactly at the respawn time, even next to the focal character
        {"-1", 0.5f, false, true},   // revived, near: stays enabled
        {"-1", 50.0f, false, false}, // revived, then disabled in the same pass because it is far
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.m_pRespawnTime) + " at " + std::to_string(c.m_X));
        CharacterEntity* pFocal = LoadFocal();
        CharacterEntity* pTest = LoadAI(kTestId, "Test", Vector(c.m_X, 0.0f, 0.0f), 20.0f, false, c.m_pRespawnTime);
        ASSERT_NE(nullptr, pTest);
        // Must come before the pass: the pass compares the time since this stamp with the respawn
        // time.
        pTest->Kill();
        VorpLuaEngineModule::RunCharacterActivations(pFocal->GetHandle());
        pFocal->GetHandle()->Release();
        EXPECT_EQ(c.m_Dead, pTest->IsDead());
        // In the first case the squared distance is 0.25, well inside the inner radius, yet the
        // character is not enabled: being near does not enable one that is still dead.
        EXPECT_EQ(c.m_Enabled, pTest->IsEnabled());
        ExpectNoAssert();
        TearDownEntities();
    }
}

TEST_F(ScriptHelperTest, ADeadCharacterIsRevivedOnALaterPassOnceItsTimeHasPassedAndDisabledThereWhenFar)
{
    // The engine's clock moves only with the console's manual clock here. (The exact boundary, a time
    // since death equal to the respawn time, is the case of 0 and 0 above.)
    OSTestSetManualClock(TRUE);
    // Takes a fresh frame time after the change of clock, so that the death is stamped on the same
    // clock the steps below advance.
    Engine::Instance()->UpdateFrameTiming();
    CharacterEntity* pFocal = LoadFocal();
    // Half a second of respawn time lies between the second step's 0.25 and the third step's 0.75.
    CharacterEntity* pTest = LoadAI(kTestId, "Test", Vector(50.0f, 0.0f, 0.0f), 20.0f, false, "0.5");
    ASSERT_NE(nullptr, pTest);
    pTest->Kill();
    // One handle serves the three passes and is released once after the loop.
    ResourceHandle* pFocalHandle = pFocal->GetHandle();
    struct Step
    {
        // Seconds added to the clock in this step, not the time since death: 0, 0.25 and 0.5 add
        // up to 0, 0.25 and 0.75.
        double m_Advance;
        bool m_Dead;
    };
    // A quarter of a second after the death: not yet; three quarters: revived, and being far away,
    // disabled again by the same pass.
    const Step steps[] = {{0.0, true}, {0.25, true}, {0.5, false}};
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.m_Advance);
        // Converts seconds into clock ticks. The engine does not see the new time until
        // UpdateFrameTiming, so both calls are needed before the pass.
        OSTestAdvanceTime(static_cast<OSTime>(step.m_Advance * OS_TIMER_CLOCK));
        Engine::Instance()->UpdateFrameTiming();
        VorpLuaEngineModule::RunCharacterActivations(pFocalHandle);
        EXPECT_EQ(step.m_Dead, pTest->IsDead());
        // Holds in every step for different reasons: dead in the first two, revived but far away
        // in the third.
        EXPECT_FALSE(pTest->IsEnabled());
    }
    pFocalHandle->Release();
    // The manual clock is global, so it is switched off for the tests that follow.
    OSTestSetManualClock(FALSE);
    ExpectNoAssert();
}

// The same far position that disables an ordinary character leaves this one enabled.
TEST_F(ScriptHelperTest, ACharacterIgnoringTheDistanceIsNeverTouched)
{
    CharacterEntity* pFocal = LoadFocal();
    // The "4" repeats the default respawn time only to reach the last argument, which sets the
    // ignore flag.
    CharacterEntity* pTest = LoadAI(kTestId, "Test", Vector(50.0f, 0.0f, 0.0f), 20.0f, false, "4", true);
    ASSERT_NE(nullptr, pTest);
    VorpLuaEngineModule::RunCharacterActivations(pFocal->GetHandle());
    pFocal->GetHandle()->Release();
    EXPECT_TRUE(pTest->IsEnabled());
    ExpectNoAssert();
}

// The pass collects handles in a list that lives on after it, and the list holds a reference on
// each. They must be given back while the resource system still exists.
TEST_F(ScriptHelperTest, ThePassKeepsItsCharactersUntilTheLuaSystemEnds)
{
    CharacterEntity* pFocal = LoadFocal();
    CharacterEntity* pTest = LoadAI(kTestId, "Test", Vector(5.0f, 0.0f, 0.0f), 20.0f);
    ResourceHandle* pTestHandle = pTest->GetHandle();
    // Counted after this test has taken its own handle, so the later differences belong to the
    // list alone.
    const unsigned int before = pTestHandle->GetRefCount();
    VorpLuaEngineModule::RunCharacterActivations(pFocal->GetHandle());
    pFocal->GetHandle()->Release();
    ResourceHandleList* pList = VorpLuaEngineModule::GetTempEntityList();
    ASSERT_NE(nullptr, pList);
    // The focal character and the test character: the focal one is collected as well and only
    // skipped when the distances are judged.
    EXPECT_EQ(2, pList->GetSize());
    EXPECT_EQ(before + 1, pTestHandle->GetRefCount());
    // The Lua system's end gives the handles back while the resources are still there, not at exit.
    LuaSystem::GetInstance()->Uninit();
    // The list itself survives the end of the Lua system and is only emptied, so pList can still
    // be read here.
    EXPECT_EQ(0, pList->GetSize());
    EXPECT_EQ(before, pTestHandle->GetRefCount());
    pTestHandle->Release();
    // Starts the Lua system again so that TearDown finds it running when it ends it.
    LuaSystem::GetInstance()->Init();
    ExpectNoAssert();
}

// The pass uses one shared list, so an inner pass that refilled it would spoil the outer one. The
// inner call therefore asserts and returns, and the outer pass carries on.
TEST_F(ScriptHelperTest, APassStartedFromInsideAPassAssertsAndDoesNothing)
{
    // The near character's entry state runs a pass again when the outer pass enables it.
    CharacterEntity* pFocal = LoadFocal();
    // Only this character has a state machine, whose entry state's script makes the inner call.
    CharacterEntity* pNear = LoadAI(kTestId, "Near", Vector(5.0f, 0.0f, 0.0f), 20.0f, true);
    CharacterEntity* pFar = LoadAI("00000000-0000-0000-0000-0000000009a2", "Far", Vector(50.0f, 0.0f, 0.0f), 20.0f);
    ASSERT_NE(nullptr, pFar);
    // Starts disabled so that the outer pass has to enable it, which runs the entry state's
    // OnEnter. At x = 5 it is inside the inner radius.
    pNear->Enable(false);
    s_pRerunFocal = pFocal->GetHandle();
    lua_State* pState = LuaSystem::GetInstance()->GetLuaState();
    // The flag is set only now, so an OnEnter that ran earlier started no pass. lua_setfield on
    // the globals index pops the value again and leaves the stack as it was.
    lua_pushboolean(pState, 1);
    lua_setfield(pState, LUA_GLOBALSINDEX, "rerun");
    VorpLuaEngineModule::RunCharacterActivations(s_pRerunFocal);
    // Clears the flag so that a later OnEnter, during teardown for example, starts no further
    // pass.
    lua_pushnil(pState);
    lua_setfield(pState, LUA_GLOBALSINDEX, "rerun");
    ExpectAssert("RunCharacterActivations called from inside itself");
    // The outer pass went on over an intact list: the character after the one that re-entered.
    EXPECT_TRUE(pNear->IsEnabled());
    // At x = 50 it is disabled only if the outer pass reached it after the inner call had been
    // refused.
    EXPECT_FALSE(pFar->IsEnabled());
    // Focal, near and far, once each: the inner call neither emptied the list nor added to it.
    EXPECT_EQ(3, VorpLuaEngineModule::GetTempEntityList()->GetSize());
    s_pRerunFocal->Release();
    s_pRerunFocal = nullptr;
    ExpectNoAssert();
}

// A cast goes by the registered type of the resource, base types included. A mismatch gives null
// and an assert that names both classes.
TEST_F(ScriptHelperTest, CastsTestTheRegisteredTypeAndAWrongClassAssertsAndGivesNull)
{
    CharacterEntity* pCharacter = LoadFocal();
    Entity* pNPC = LoadAI("00000000-0000-0000-0000-0000000009a3", "NPC", Vector(), 20.0f);
    ASSERT_NE(nullptr, pNPC);
    ResourceHandle* pHandle = pCharacter->GetHandle();
    EXPECT_EQ(pCharacter, VorpLuaEngineModule::CastToCharacterEntity(pHandle));
    // The address scripts get serves every base class.
    EXPECT_EQ(static_cast<Resource*>(static_cast<Entity*>(pCharacter)), static_cast<Resource*>(pCharacter));
    // The two classes share a base but neither is the other, so the cast must fail; being an NPC
    // by name or player type does not count.
    EXPECT_EQ(nullptr, VorpLuaEngineModule::CastToDefensiveNPCEntity(pHandle));
    ExpectAssert("Resource cast does not match.  Resource: CharacterEntity is trying to be cast to DefensiveNPCEntity");
    EXPECT_EQ(nullptr, VorpLuaEngineModule::CastToModelEntity(pHandle));
    ExpectAssert("is trying to be cast to ModelEntity");
    // A class no level has registered yet is no match either.
    EXPECT_EQ(nullptr, VorpLuaEngineModule::CastToCursorEntity(pHandle));
    ExpectAssert("is trying to be cast to CursorEntity");
    // A subclass passes its base's cast.
    Entity* pGuard = LoadDefensiveNPC();
    ASSERT_NE(nullptr, pGuard);
    ExpectNoAssert();
    ResourceHandle* pGuardHandle = pGuard->GetHandle();
    // The cast must give the same address as the Entity pointer, even though the NPC is a class
    // derived from CharacterEntity.
    EXPECT_EQ(pGuard, VorpLuaEngineModule::CastToCharacterEntity(pGuardHandle));
    EXPECT_EQ(pGuard, VorpLuaEngineModule::CastToDefensiveNPCEntity(pGuardHandle));
    // IsTypeOf asks the same question by name but answers false without an assert, as the final
    // ExpectNoAssert confirms.
    EXPECT_TRUE(LuaEngineModule::IsTypeOf(pGuardHandle, "Entity"));
    pGuardHandle->Release();
    EXPECT_TRUE(LuaEngineModule::IsTypeOf(pHandle, "Entity"));
    EXPECT_FALSE(LuaEngineModule::IsTypeOf(pHandle, "ModelEntity"));
    pHandle->Release();
    ExpectNoAssert();
}

// Calls each helper with a component that is missing or of the wrong class. It must change nothing
// and raise one assert that names the entity and the function.
TEST_F(ScriptHelperTest, TheComponentHelpersAssertWithTheEntityTheComponentAndTheirName)
{
    // A model component under the effect component's name, and a body.
    std::string model = ModelText();
    // The 16 characters are the name with its angle brackets. Including them matches the
    // component's name and not the type "ModelComponentData". The result is a model component that
    // a lookup by name takes for an effect component.
    model.replace(model.find(">ModelComponent<"), 16, ">EffectComponent<");
    const std::string components = model + BodyText("PhysicsComponent", "EnvironmentMovable", 10.0f);
    Entity* pProp = Load(EntityText("ModelEntityData", "00000000-0000-0000-0000-0000000009b1", "Prop", components,
                                    MatrixField("WorldMatrix", "1 0 0  0 1 0  0 0 1  0 0 0")));
    ASSERT_NE(nullptr, pProp);
    ResourceHandle* pHandle = pProp->GetHandle();
    Matrix matrix;
    matrix.SetIdentity();
    struct Case
    {
        const char* m_pCall;
        // A plain function pointer, so the lambdas can capture nothing; the handle and the matrix
        // are passed in.
        void (*m_pRun)(ResourceHandle*, Matrix*);
        const char* m_pAssert;
    };
    const Case cases[] = {
        {"EnableComponent", [](ResourceHandle* h, Matrix*) { LuaEngineModule::EnableComponent(h, "Missing", false); },
         "Entity [Prop] does not contain Component [Missing]\nFunction: Engine.EnableComponent"},
        {"StopComponent", [](ResourceHandle* h, Matrix*) { LuaEngineModule::StopComponent(h, "Missing"); },
         "Entity [Prop] does not contain Component [Missing]\nFunction: Engine.StopComponent"},
        {"GetComponentPhysicsMatrix on a model component",
         [](ResourceHandle* h, Matrix* m) { LuaEngineModule::GetComponentPhysicsMatrix(m, h, "EffectComponent"); },
         "Entity [Prop] does not contain Physics Component [EffectComponent]\nFunction: "
         "Engine.GetComponentPhysicsMatrix"},
        {"GetSurfaceDamage",
         [](ResourceHandle* h, Matrix*) { EXPECT_EQ(0.0f, LuaEngineModule::GetSurfaceDamage(h, "Missing")); },
         "Entity [Prop] does not contain Physics Component [Missing]\nFunction: Engine.GetSurfaceDamage"},
        {"SetComponentTriggerMatrix",
         [](ResourceHandle* h, Matrix* m) { LuaEngineModule::SetComponentTriggerMatrix(*m, h, "PhysicsComponent"); },
         "Entity [Prop] does not contain Trigger Component [PhysicsComponent]\nFunction: "
         "Engine.SetComponentTriggerMatrix"},
        {"SetComponentEffectMatrix",
         [](ResourceHandle* h, Matrix* m) { LuaEngineModule::SetComponentEffectMatrix(*m, h, "PhysicsComponent"); },
         "Entity [Prop] does not contain Effect Component\nFunction: Engine.SetComponentEffectMatrix"},
        {"ModifyEffectDrag on an EffectComponent of another class",
         [](ResourceHandle* h, Matrix*) { LuaEngineModule::ModifyEffectDrag(h, "Sparks", 2.0f); },
         "Entity [Prop] does not contain Effect Component\nFunction: Engine.ModifyEffectDrag"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pCall);
        c.m_pRun(pHandle, &matrix);
        ExpectAssert(c.m_pAssert);
        // Together with the line above this means exactly one assert per call, and none left over
        // for the next case.
        ExpectNoAssert();
    }
    // Nothing changed: the components the helpers named wrongly are as they were.
    EXPECT_TRUE(pProp->GetComponent("EffectComponent")->GetState().IsEnabled());
    // The typed lookups give a component only of their class, and say nothing otherwise.
    EXPECT_EQ(nullptr, LuaEngineModule::GetPhysicsComponent(pHandle, "EffectComponent"));
    EXPECT_EQ(pProp->GetComponent("EffectComponent"), LuaEngineModule::GetModelComponent(pHandle, "EffectComponent"));
    EXPECT_EQ(pProp->GetComponent("PhysicsComponent"),
              LuaEngineModule::GetPhysicsComponent(pHandle, "PhysicsComponent"));
    EXPECT_EQ(nullptr, LuaEngineModule::GetFlashComponent(pHandle, "EffectComponent"));
    EXPECT_EQ(nullptr, LuaEngineModule::GetAnimTreeComponent(pHandle, "Missing"));
    EXPECT_NE(nullptr, LuaEngineModule::GetComponentPhysicsBase(pHandle, "PhysicsComponent"));
    ExpectNoAssert();

    // A resource that is no entity fails the handle's cast check, then the helper's own assert.
    ResourceHandle* pAsset = m_pState->GetHandle();
    // A script asset's handle is a valid resource but no entity, so two asserts follow: first the
    // cast's, then the helper's own.
    LuaEngineModule::ResetComponent(pAsset, "Any");
    ExpectAssert("Resource cast does not match");
    ExpectAssert("Could not get Entity from resource handle\nFunction: Engine.ResetComponent");
    pAsset->Release();
    pHandle->Release();
    ExpectNoAssert();
}

// The hit names are kept inside the module, so they describe the latest cast only; a miss must
// clear them or a script would read the previous hit.
TEST_F(ScriptHelperTest, TheRayCastGivesTheHitEntityAndKeepsItsNamesUntilTheNextCast)
{
    Entity* pBox = Load(EntityText("ModelEntityData", "00000000-0000-0000-0000-0000000009e5", "Box",
                                   ModelText() + BodyText("BoxBody", "EnvironmentMovable", 10.0f),
                                   MatrixField("WorldMatrix", "1 0 0  0 1 0  0 0 1  0 0 0")));
    ASSERT_NE(nullptr, pBox);
    // An unlikely starting value, so that a changed point shows up.
    Vector point(9.0f, 9.0f, 9.0f);
    Vector normal;
    // Starts 5 above the box at the origin and points straight down for a length of 10, so it
    // passes through the box.
    ResourceHandle* pHit = LuaEngineModule::CastCollisionRay(Vector(0.0f, 5.0f, 0.0f), Vector(0.0f, -1.0f, 0.0f), 10.0f,
                                                             &point, &normal, "All");
    ASSERT_NE(nullptr, pHit);
    EXPECT_EQ(pBox, pHit->m_pResource);
    EXPECT_STREQ("BoxBody", LuaEngineModule::GetLastComponentHitName());
    EXPECT_LT(point.GetY(), 5.0f);
    // A miss empties both names and gives null, leaving the outputs alone.
    point.Set(9.0f, 9.0f, 9.0f);
    // The same ray moved to x = 50, where nothing stands.
    EXPECT_EQ(nullptr, LuaEngineModule::CastCollisionRay(Vector(50.0f, 5.0f, 0.0f), Vector(0.0f, -1.0f, 0.0f), 10.0f,
                                                         &point, &normal, "All"));
    EXPECT_STREQ("", LuaEngineModule::GetLastComponentHitName());
    EXPECT_STREQ("", LuaEngineModule::GetLastCollisionBoneName());
    // Unlike the names, the output vectors are not touched on a miss, so a caller has to test the
    // returned handle before using them.
    EXPECT_EQ(Vector(9.0f, 9.0f, 9.0f), point);
    ExpectNoAssert();
}

// The look towards the target and the wanted up are not at right angles here, so only one of them
// can be kept exactly. The preserve-up flag chooses which, and the other is adjusted.
TEST_F(ScriptHelperTest, ThePointingMatrixKeepsTheLookOrTheUpExact)
{
    // Tilted about the X axis, so that its own up differs from world Y and the two choices of up
    // give different results.
    Entity* pFrom = Load(EntityText("ModelEntityData", "00000000-0000-0000-0000-0000000009c1", "From", ModelText(),
                                    MatrixField("WorldMatrix", "1 0 0  0 0.8 0.6  0 -0.6 0.8  1 2 3")));
    Entity* pTo = Load(EntityText("ModelEntityData", "00000000-0000-0000-0000-0000000009c2", "To", ModelText(),
                                  MatrixField("WorldMatrix", "1 0 0  0 1 0  0 0 1  4 6 3")));
    ASSERT_NE(nullptr, pTo);
    const Vector look(0.6f, 0.8f, 0.0f); // (3, 4, 0) from the first to the second, at unit length
    struct Case
    {
        bool m_WorldY;
        bool m_PreserveUp;
    };
    // The four combinations of the two flags.
    const Case cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.m_WorldY ? "world Y" : "own up") + (c.m_PreserveUp ? ", preserve up" : ""));
        Matrix result;
        LuaEngineModule::GetMatrixPointingAtEntity(&result, pFrom, pTo, c.m_WorldY, c.m_PreserveUp);
        Matrix fromWorld;
        pFrom->GetWorldMatrix(&fromWorld);
        // The up the helper is expected to start from, which it has to keep exactly only when
        // asked to preserve it.
        const Vector up = c.m_WorldY ? Math::YVector : fromWorld.GetUp();
        EXPECT_EQ(Vector(1.0f, 2.0f, 3.0f), result.GetTranslation());
        if (c.m_PreserveUp)
        {
            // Comparing with a tolerance allows for rounding when the axes are normalised.
            EXPECT_TRUE(result.GetUp().IsApproximatelyEqualTo(up, 1e-5f));
        }
        else
        {
            EXPECT_TRUE(result.GetLook().IsApproximatelyEqualTo(look, 1e-5f));
        }
        // Whichever axis was kept, the other must have been turned until the two are
        // perpendicular.
        EXPECT_NEAR(0.0f, Math::DotProduct(result.GetLook(), result.GetUp()), 1e-6f);
    }
    // The offset (3, 4, 0) gives 9 + 16 + 0 = 25, with no square root taken.
    EXPECT_EQ(25.0f, LuaEngineModule::GetDistanceSquaredBetween(pFrom, pTo));
    ExpectNoAssert();
}
} // namespace
