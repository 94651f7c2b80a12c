// State machines on a test host: loading the graph from its asset, what each state's script hears
// (under the host's context) as the machine starts, moves, ticks and stops, and the lookups.
#include "tests/Engine/Script/ScriptHosts.h"

namespace
{
// A state script whose every call is noted in the global "calls" with its class name; with the global
// "forgetful" set it listens on its host at bind and never stops.
std::string StateScript(const std::string& className)
{
    // Every CLASS below is a placeholder for the real class name. The first line keeps an existing
    // "calls", so a second script's chunk adds to the notes of the first instead of wiping them.
    std::string text = R"(
calls = calls or ''
local function note(text) calls = calls .. 'CLASS.' .. text .. ';' end
CLASS = {}
function CLASS:New() local o = {}; setmetatable(o, {__index = CLASS}); note('New'); return o end
function CLASS:Bind()
    note('Bind@' .. Engine.GetResourceName(Engine.GetCurrentResourceHandle()))
    if forgetful then
        self.ping = Engine.new_ArgSig()
        Engine.ArgSig_Clear(self.ping, 'Ping')
        Engine.AddEventListener(Engine.GetCurrentResourceHandle(), self.ping)
    end
end
function CLASS:Unbind() note('Unbind') end
function CLASS:OnEnter() note('OnEnter') end
function CLASS:OnExit() note('OnExit') end
function CLASS:Tick(seconds) note('Tick:' .. seconds) end
function CLASS:Wave(count, text) note('Wave:' .. count .. ',' .. text) end
)";
    // The search resumes where the new name was written, so the class name must not itself contain
    // "CLASS", or the loop would never end. The 5 is the length of the placeholder.
    for (size_t at = text.find("CLASS"); at != std::string::npos; at = text.find("CLASS", at))
        text.replace(at, 5, className);
    return text;
}
} // namespace

class StateMachineTest : public ScriptHostTest
{
protected:
    void SetUp() override
    {
        ScriptHostTest::SetUp();
        MakeAsset("IdleState.lua", StateScript("IdleState"));
        MakeAsset("JumpState.lua", StateScript("JumpState"));
        // Third asset made, so it sits at index 2 of m_Assets. The unbinding test reads its handle
        // count by that index, so keep the order of these calls.
        MakeMachineAsset("Main.smachine", "StateMachineMain.bxml");
        MakeMachineAsset("TwoEntries.smachine", "StateMachineTwoEntries.bxml");
        MakeMachineAsset("NoEntry.smachine", "StateMachineNoEntry.bxml");
        LoadHosts();
    }

    /// The hero bound and started in Idle, its calls so far taken.
    StateMachineComponent* BringHero()
    {
        m_pHero = Bring("Hero");
        TakeCalls();
        return m_pHero->m_pMachine;
    }

    // Set by BringHero alone, so it stays null in tests that call Bring themselves. m_Hosts owns
    // the host, and this pointer dangles once Release has deleted it.
    ScriptTestHost* m_pHero = nullptr;
};

TEST_F(StateMachineTest, TheGraphLoadsAndTheEntryStateStartsOnBind)
{
    ScriptTestHost* pHero = Bring("Hero");
    StateMachineComponent* pMachine = pHero->m_pMachine;
    ASSERT_NE(pMachine, nullptr);
    // Objects are made at prebind, their scripts bound in state order, then the enabled entity starts
    // the machine; every call runs with the host as the current resource.
    EXPECT_EQ(TakeCalls(), "IdleState.New;JumpState.New;IdleState.Bind@Hero;JumpState.Bind@Hero;IdleState.OnEnter;");
    // These two counts assert, not merely expect, because the lines below index states up to 3 and
    // use them unchecked.
    ASSERT_EQ(pMachine->GetNumStates(), 4);
    ASSERT_EQ(pMachine->GetNumLinks(), 5);
    ::State* pIdle = pMachine->GetState(0);
    EXPECT_EQ(pMachine->GetEntryState(), pIdle);
    EXPECT_EQ(pMachine->GetCurrentState(), pIdle);
    EXPECT_TRUE(pMachine->IsStarted());
    EXPECT_STREQ(pIdle->GetName(), "Idle");
    EXPECT_EQ(pIdle->GetNumLinks(), 3);
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves the rest of the generated name open. That name is also the Lua global holding the
    // object's table.
    EXPECT_EQ(std::string(pIdle->GetLuaObjectName(nullptr)).rfind("IdleState_", 0), 0u);
    EXPECT_EQ(GlobalType(pIdle->GetLuaObjectName(nullptr)), LUA_TTABLE);
    // State 2 is Walk, which has no script, so it has no Lua object and its name is null.
    EXPECT_EQ(pMachine->GetState(2)->GetLuaObjectName(nullptr), nullptr);
    // Two references while the hero is bound; the unbinding test sees this fall to 1, with the
    // script asset still loaded.
    EXPECT_EQ(ChunkCount("IdleState.lua"), 2);

    // A name of 37 characters keeps its first 36.
    EXPECT_STREQ(pMachine->GetState(3)->GetName(), "AStateWhoseNameRunsToThirtySevenChar");

    // Ids resolve both ways; an outgoing id that names no link leaves a hole the lookups pass over.
    ::State* pWalk = pMachine->GetStateObject(ResourceID("00000000-0000-0000-0000-000000000103"));
    ASSERT_EQ(pWalk, pMachine->GetState(2));
    EXPECT_EQ(pWalk->GetNumLinks(), 2);
    Link* pStop = pMachine->GetLink(ResourceID("00000000-0000-0000-0000-000000000204"));
    ASSERT_NE(pStop, nullptr);
    EXPECT_EQ(StateMachineComponent::GetLink(pWalk, "stop"), pStop);
    EXPECT_EQ(StateMachineComponent::GetLinkState(pStop), pIdle);
    EXPECT_FALSE(pWalk->HasLink("nowhere"));
    // Idle does own a link called "nowhere", so the null here comes from the link's missing
    // target, not from a failed lookup.
    EXPECT_EQ(StateMachineComponent::GetLinkState(StateMachineComponent::GetLink(pIdle, "nowhere")), nullptr);
    EXPECT_EQ(pMachine->GetLink(ResourceID("00000000-0000-0000-0000-0000000002ff")), nullptr);
}

TEST_F(StateMachineTest, StatesAreFoundWithoutRegardToCaseButLinksOnlyExactly)
{
    StateMachineComponent* pMachine = BringHero();
    ::State* pIdle = pMachine->GetState(0);
    EXPECT_EQ(pMachine->GetStateObject("idle"), pIdle);
    EXPECT_EQ(pMachine->GetStateObject("JUMPING"), pMachine->GetState(1));
    EXPECT_EQ(pMachine->GetStateObject("Run"), nullptr);
    EXPECT_EQ(StateMachineComponent::GetLink(pIdle, "jump"), nullptr);
    Link* pJump = StateMachineComponent::GetLink(pIdle, "Jump");
    ASSERT_NE(pJump, nullptr);
    EXPECT_FALSE(pIdle->HasLink("jump"));
    EXPECT_TRUE(pIdle->HasLink(pJump));
    // The link test is by name: Jumping has no link named "Jump".
    EXPECT_FALSE(pMachine->GetState(1)->HasLink(pJump));
    // A null state gives a null link, so a failed state lookup can be passed straight into a link
    // lookup.
    EXPECT_EQ(StateMachineComponent::GetLink(nullptr, "Jump"), nullptr);
}

TEST_F(StateMachineTest, AStateWithoutScriptIsEnteredTickedAndLeftWithoutLua)
{
    StateMachineComponent* pMachine = BringHero();
    ::State* pIdle = pMachine->GetState(0);
    EXPECT_TRUE(pMachine->FollowLink(StateMachineComponent::GetLink(pIdle, "walk")));
    // Only Idle's exit is heard: Walk becomes the current state, but has no script to note its
    // entry.
    EXPECT_EQ(TakeCalls(), "IdleState.OnExit;");
    EXPECT_STREQ(pMachine->GetCurrentState()->GetName(), "Walk");
    m_pHero->Tick(0.5f);
    // The machine keeps the time itself, so the duration grows even in a state whose tick calls no
    // script.
    EXPECT_FLOAT_EQ(pMachine->GetStateDuration(), 0.5f);
    EXPECT_TRUE(pMachine->FollowLink(StateMachineComponent::GetLink(pMachine->GetCurrentState(), "stop")));
    EXPECT_EQ(TakeCalls(), "IdleState.OnEnter;");
    EXPECT_EQ(pMachine->GetStateDuration(), 0.0f);
    // The log was last cleared at the end of ScriptTest::SetUp, so this covers loading and binding
    // the hosts as well as the moves above.
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(StateMachineTest, TwoEntryStatesAssertAndTheLaterWins)
{
    ScriptTestHost* pTwins = Bring("Twins");
    ExpectAssert("trying to set an entry state when one is already set - you can only have one entry state!");
    StateMachineComponent* pMachine = pTwins->m_pMachine;
    EXPECT_EQ(pMachine->GetEntryState(), pMachine->GetState(1));
    // Both states get their objects and are bound, but only the second one, now the entry state,
    // is entered.
    EXPECT_EQ(TakeCalls(), "IdleState.New;JumpState.New;IdleState.Bind@Twins;JumpState.Bind@Twins;JumpState.OnEnter;");
}

TEST_F(StateMachineTest, StartingTwiceEntersOnceAndAForcedStartEntersAgain)
{
    StateMachineComponent* pMachine = BringHero();
    // The bind has already started the machine, so an unforced start must neither leave nor enter
    // a state.
    pMachine->Start(false);
    EXPECT_EQ(TakeCalls(), "");
    m_pHero->Tick(0.25f);
    EXPECT_EQ(TakeCalls(), "IdleState.Tick:0.25;");
    EXPECT_TRUE(pMachine->FollowLink(StateMachineComponent::GetLink(pMachine->GetCurrentState(), "Jump")));
    EXPECT_EQ(TakeCalls(), "IdleState.OnExit;JumpState.OnEnter;");
    // Gives Jumping a duration above zero, so that the zero checked after the forced start proves
    // a reset.
    m_pHero->Tick(0.25f);
    TakeCalls();
    // A forced start leaves the current state first and then enters the entry state, so the
    // machine goes back to Idle rather than entering Jumping again.
    pMachine->Start(true);
    EXPECT_EQ(TakeCalls(), "JumpState.OnExit;IdleState.OnEnter;");
    EXPECT_EQ(pMachine->GetCurrentState(), pMachine->GetState(0));
    EXPECT_EQ(pMachine->GetStateDuration(), 0.0f);
}

TEST_F(StateMachineTest, FollowingALinkOfAnotherStateAssertsAndStillMoves)
{
    StateMachineComponent* pMachine = BringHero();
    ::State* pIdle = pMachine->GetState(0);
    pMachine->FollowLink(StateMachineComponent::GetLink(pIdle, "walk"));
    TakeCalls();
    // Walk has no link "Jump": the assert, then the move to Idle's "Jump" target.
    EXPECT_TRUE(pMachine->FollowLink(StateMachineComponent::GetLink(pIdle, "Jump")));
    ExpectAssert("can't follow link 'Jump' from state 'Walk' - that connection does not exist in the state "
                 "machine graph.");
    EXPECT_STREQ(pMachine->GetCurrentState()->GetName(), "Jumping");
    // No OnExit is noted because the state being left is Walk, which has no script.
    EXPECT_EQ(TakeCalls(), "JumpState.OnEnter;");
}

TEST_F(StateMachineTest, ALinkToNowhereOrNoLinkEntersNothing)
{
    StateMachineComponent* pMachine = BringHero();
    ::State* pIdle = pMachine->GetState(0);
    Link* pNowhere = StateMachineComponent::GetLink(pIdle, "nowhere");
    // Proves the link exists; were it null, the first case below would merely repeat the second.
    ASSERT_NE(pNowhere, nullptr);
    struct Case
    {
        const char* pWhy;
        Link* pLink;
        const char* pAssert;
    };
    const Case kCases[] = {
        {"connected, leads nowhere", pNowhere, "link nowhere leads to no state"},
        {"no link", nullptr, "can't follow link '' from state 'Idle'"},
    };
    for (const Case& test : kCases)
    {
        SCOPED_TRACE(test.pWhy);
        // Puts the duration at 0.5, so a refused move that reset it to zero would be noticed.
        m_pHero->Tick(0.5f);
        TakeCalls();
        EXPECT_FALSE(pMachine->FollowLink(test.pLink));
        ExpectAssert(test.pAssert);
        ExpectNoAssert();
        EXPECT_EQ(pMachine->GetCurrentState(), pIdle);
        EXPECT_EQ(TakeCalls(), "");
        EXPECT_EQ(pMachine->GetStateDuration(), 0.5f);
        // Takes the duration back from 0.5 to 0 for the next case, which would otherwise read 1.0
        // after its own tick. The script's note of this negative tick is dropped by the next
        // round's TakeCalls.
        m_pHero->PauseTick(-0.5f);
    }
    // Not connected and leading nowhere: only the connection's assert.
    pMachine->FollowLink(StateMachineComponent::GetLink(pIdle, "Jump"));
    EXPECT_FALSE(pMachine->FollowLink(pNowhere));
    ExpectAssert("can't follow link 'nowhere' from state 'Jumping'");
}

TEST_F(StateMachineTest, DisablingStopsOnceAndEnablingRestartsInTheEntryState)
{
    StateMachineComponent* pMachine = BringHero();
    // Moves off the entry state first; otherwise a restart in Idle would look the same as resuming
    // the state that was stopped.
    pMachine->FollowLink(StateMachineComponent::GetLink(pMachine->GetCurrentState(), "Jump"));
    TakeCalls();
    m_pHero->Enable(false);
    EXPECT_EQ(TakeCalls(), "JumpState.OnExit;");
    EXPECT_FALSE(pMachine->IsStarted());
    m_pHero->Enable(true);
    EXPECT_EQ(TakeCalls(), "IdleState.OnEnter;");
    EXPECT_EQ(pMachine->GetCurrentState(), pMachine->GetState(0));

    // Disabling the component alone stops it too.
    pMachine->Enable(false);
    // Enabling the host had started the machine again in Idle, so there is a state to leave here.
    EXPECT_EQ(TakeCalls(), "IdleState.OnExit;");
}

TEST_F(StateMachineTest, AfterStopTheStateStaysAndKeepsItsTick)
{
    StateMachineComponent* pMachine = BringHero();
    pMachine->Stop();
    EXPECT_EQ(TakeCalls(), "IdleState.OnExit;");
    pMachine->Stop();
    EXPECT_EQ(TakeCalls(), "");
    EXPECT_EQ(pMachine->GetCurrentState(), pMachine->GetState(0));
    m_pHero->Tick(0.5f);
    // Stopping runs the exit but does not clear the current state, so ticks sent by the host still
    // reach its script.
    EXPECT_EQ(TakeCalls(), "IdleState.Tick:0.5;");
    // A stopped machine leaves no state on a move: the new state is entered all the same.
    pMachine->FollowLink(StateMachineComponent::GetLink(pMachine->GetCurrentState(), "Jump"));
    EXPECT_EQ(TakeCalls(), "JumpState.OnEnter;");
}

TEST_F(StateMachineTest, TheDurationCountsThroughPauseTicks)
{
    StateMachineComponent* pMachine = BringHero();
    // Both steps are sums of powers of two, so 0.0625 + 0.03125 is exactly 0.09375 and the texts
    // and the equality below hold without rounding. They also stay under the 0.1 s at which the
    // resource system clamps a frame. The second tick arrives through the host's PauseTick, which
    // Bind allows.
    m_pResources->Tick(0.0625f);
    m_pResources->Pause(true);
    m_pResources->Tick(0.03125f);
    m_pResources->Pause(false);
    EXPECT_EQ(TakeCalls(), "IdleState.Tick:0.0625;IdleState.Tick:0.03125;");
    EXPECT_EQ(pMachine->GetStateDuration(), 0.09375f);
}

TEST_F(StateMachineTest, WithoutAnEntryStateStartAssertsAndChangesNothing)
{
    ScriptTestHost* pNobody = Bring("Nobody");
    StateMachineComponent* pMachine = pNobody->m_pMachine;
    // The object is made and bound as usual, but no OnEnter follows, since there is no entry state
    // to start in.
    EXPECT_EQ(TakeCalls(), "IdleState.New;IdleState.Bind@Nobody;");
    for (bool force : {false, true})
    {
        SCOPED_TRACE(force);
        pMachine->Start(force);
        ExpectAssert("StateMachineComponent::Start - can't start because an entry state has not been set.");
        EXPECT_FALSE(pMachine->IsStarted());
        EXPECT_EQ(pMachine->GetCurrentState(), nullptr);
    }
    // Setting a state directly enters it without an entry state. The start that fails afterwards
    // must keep that state and add no second OnEnter.
    pMachine->SetStateObject(pMachine->GetState(0));
    pMachine->Start(false);
    ExpectAssert("an entry state has not been set");
    EXPECT_EQ(pMachine->GetCurrentState(), pMachine->GetState(0));
    EXPECT_EQ(TakeCalls(), "IdleState.OnEnter;");
}

TEST_F(StateMachineTest, UnbindingLeavesTheStateOnceThenEveryScriptHearsUnbind)
{
    StateMachineComponent* pMachine = BringHero();
    // Copied into a string because the name is needed after Release has deleted the host and its
    // components.
    const std::string idle = pMachine->GetState(0)->GetLuaObjectName(nullptr);
    // The script's functions take arguments through the state.
    pMachine->GetState(0)->ExecuteLuaFunction("Wave", "is", 3, "hi");
    // The "is" gives one letter for each argument, here the integer 3 and the string "hi", which
    // arrive as Wave's count and text.
    EXPECT_EQ(TakeCalls(), "IdleState.Wave:3,hi;");
    // Handle releases its own reference before returning, so this count is not raised by the
    // reading and can be compared with the one after the release.
    const unsigned int assetRefs = Handle(m_Assets[2])->GetRefCount();
    // Release takes the map's pointer by reference and nulls it, so TearDown passes over this host
    // instead of deleting it twice.
    Release(m_Hosts["Hero"]);
    // The states go as an array does, the last first.
    EXPECT_EQ(TakeCalls(), "IdleState.OnExit;JumpState.Unbind;IdleState.Unbind;");
    EXPECT_EQ(GlobalType(idle.c_str()), LUA_TNIL);
    // The reference left is not the hero's: the script asset is still loaded until TearDown.
    EXPECT_EQ(ChunkCount("IdleState.lua"), 1);
    EXPECT_EQ(ChunkCount("JumpState.lua"), 1);
    EXPECT_EQ(Handle(m_Assets[2])->GetRefCount(), assetRefs - 1);
}

TEST_F(StateMachineTest, AMachineWithoutContextOrAssetAsserts)
{
    StateMachineComponent orphan;
    // Initialised with no owner, and no SetLuaContext call follows, so Prebind meets both missing
    // pieces at once.
    orphan.Init("StateMachineComponent", nullptr, true);
    orphan.Prebind();
    ExpectAssert("StateMachineComponent:Bind() Lua Context not set!");
    ExpectAssert("Resource Handle is NULL");
    EXPECT_EQ(orphan.GetNumStates(), 0);
    orphan.Unbind();
}

TEST_F(StateMachineTest, AListenerAStateScriptForgotGoesWithItsObject)
{
    // Has to run before the hero is bound, because each script reads the global in its Bind.
    ASSERT_TRUE(Lua()->ExecuteString("forgetful = true"));
    BringHero();
    // The pointer is used again after the release; the script asset's own reference keeps the
    // chunk alive until then.
    const LuaSystem::ChunkData* pChunk = Lua()->FindChunk("IdleState.lua");
    ASSERT_NE(pChunk->m_pLuaEventHandlers, nullptr);
    // Both scripts listened, yet this chunk counts one: handlers are kept per chunk, and
    // JumpState's belongs to its own.
    EXPECT_EQ(pChunk->m_pLuaEventHandlers->GetSize(), 1);
    // Unbinding purges nothing and asserts nothing: destroying the state's object detaches it.
    Release(m_Hosts["Hero"]);
    EXPECT_TRUE(LogContains("LuaObject::~LuaObject - removed listener for event (Ping) from object (IdleState)."));
    // Either outcome means the listener is gone: the list may have been dropped or merely emptied.
    EXPECT_TRUE(pChunk->m_pLuaEventHandlers == nullptr || pChunk->m_pLuaEventHandlers->GetSize() == 0);
}
