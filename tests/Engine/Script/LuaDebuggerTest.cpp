/*
 * Drives the Lua debugger with nobody at the keyboard: a breakpoint, step, script error or assert
 * stops the script, something resumes it, and the stop's packet is decoded and compared. A stop
 * happens inside the Execute call, so whatever resumes it must be in place before the script
 * starts. In the local tests that is a queue of answers which the debugger box polls, and an
 * answer may read the packet or change values while the stack is stopped. In the link tests a
 * loopback peer on its own thread takes the place of the PC tools, and its packets reach the
 * debugger while the link ticks.
 */
#include "tests/Engine/Script/ScriptTestSupport.h"

#include "Platform/Console/SO.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Data/Network.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryHandle.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/DebugMessageWindow.h"
#include "Tools/Engine/ToolsLink/RealtimePreviewResource.h"
#include "tests/Engine/ToolsLink/LuaBreakpointHit.h"
#include "tests/Engine/ToolsLink/PeerCodec.h"
#include "tests/Support/RegistrySnapshot.h"

#include <arpa/inet.h>
#include <lauxlib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <thread>

namespace
{
using Hit = PeerCodec::LuaBreakpointHit;
using Frame = PeerCodec::LuaFrame;
using Value = PeerCodec::LuaValue;
using PeerCodec::DecodeLuaBreakpointHit;

/// What the unattended answer does at each poll of a debugger box: a step (the answer stays open
/// until the next poll sees the mode) or an answer. An empty queue continues.
std::deque<std::function<AssertAction()>>& Answers()
{
    // The hook is a plain function pointer with no fixture behind it, so the queue has to be
    // reachable without one. The fixture empties it before and after a test.
    static std::deque<std::function<AssertAction()>> s_Answers;
    return s_Answers;
}

AssertAction NextAnswer()
{
    if (Answers().empty())
        return AssertAction_Continue;
    // Copied out and popped before it runs, so an answer may touch the queue without destroying
    // itself in the middle of its own call.
    std::function<AssertAction()> answer = Answers().front();
    Answers().pop_front();
    return answer();
}

std::function<AssertAction()> Step(void (LuaSystem::*pStep)())
{
    // The Lua system is looked up when the answer runs, not when it is queued.
    // AssertAction_Invalid is no decision: it leaves the box open, and the step mode just set is
    // what closes it.
    return [pStep]
    {
        (LuaSystem::GetInstance()->*pStep)();
        return AssertAction_Invalid;
    };
}

// A C function for scripts to call, so that an engine assert goes off with script frames below it
// on the stack. It returns no values to Lua.
int RaiseAssert(lua_State*)
{
    VQASSERT(FALSE, "door stuck at %d", 7);
    return 0;
}

// Allocates a table with no script line involved. One test wants an allocation that has only C on
// the stack; another just needs a function to hold under a registry reference.
int AllocateInC(lua_State* pState)
{
    lua_newtable(pState);
    return 1;
}

// Three nested calls, so Top runs at depth 1, Mid at 2 and Leaf at 3. The tests name lines by
// number: adding or removing a line here moves the breakpoints and the expected stops.
const char kSteps[] = "function Leaf()\n"    // 1
                      "  local a = 1\n"      // 2
                      "  return a\n"         // 3
                      "end\n"                // 4
                      "function Mid()\n"     // 5
                      "  local b = Leaf()\n" // 6
                      "  return b\n"         // 7
                      "end\n"                // 8
                      "function Top()\n"     // 9
                      "  local c = Mid()\n"  // 10
                      "  return c\n"         // 11
                      "end\n";               // 12

// Look has a parameter, two locals and an upvalue; Run builds a table with a string key, an
// integer key, a nested table, a function and a metatable. `held` and `result` are globals, so
// changes made during a stop can be checked once Run has returned. Line numbers matter here too.
const char kValues[] = "local counter = 10\n"                                                 // 1
                       "function Look(t)\n"                                                   // 2
                       "  local name = 'door'\n"                                              // 3
                       "  local n = 2\n"                                                      // 4
                       "  counter = counter + 1\n"                                            // 5
                       "  return name, n, counter, t\n"                                       // 6
                       "end\n"                                                                // 7
                       "function Run()\n"                                                     // 8
                       "  local t = {a = 1, [3] = 'three', sub = {deep = true}, f = print}\n" // 9
                       "  setmetatable(t, {__index = t, kind = 'meta'})\n"                    // 10
                       "  held = t\n"                                                         // 11
                       "  local name, n, c = Look(t)\n"                                       // 12
                       "  result = name .. ' ' .. n .. ' ' .. c\n"                            // 13
                       "end\n";                                                               // 14

// Holds the decoded stops of one test in the order they happened. A stop gets into m_Hits when its
// answer was wrapped in Record.
class LuaDebuggerTest : public ScriptTest
{
protected:
    // Runs once for the suite, before a fixture exists. Both heaps get 4 MiB: 0x400000 and 4 << 20
    // are the same number. The 3 and the 2 are the lengths of the arrays beside them and must
    // follow them.
    static void SetUpTestSuite()
    {
        static const MemoryRegistryValue kLua[] = {
            {"Size", 0x400000, nullptr}, {"Bank", 2, nullptr}, {"Alignment", 32, nullptr}};
        static const MemoryRegistryValue kDebug[] = {
            {"Size", 4 << 20, nullptr}, {"Bank", 2, nullptr}, {"Alignment", 32, nullptr}};
        static const MemoryRegistryHeap kHeaps[] = {{"Lua", kLua, 3}, {"Debug", kDebug, 3}};
        UseTestHeaps(kHeaps, 2);
    }
    void SetUp() override
    {
        ScriptTest::SetUp();
        Answers().clear();
        g_DebugHooks.m_pUnattendedAnswer = &NextAnswer;
    }
    void TearDown() override
    {
        // The hook comes off before the base shuts the systems down, so that a stop on the way out
        // cannot run an answer that holds a pointer to this fixture.
        g_DebugHooks.m_pUnattendedAnswer = nullptr;
        Answers().clear();
        ScriptTest::TearDown();
    }

    std::vector<Hit> Hits() const
    {
        // The tap keeps only the last payload of a name: the tests read each stop as it happens.
        return m_Hits;
    }
    /// Records the stop the box is showing, then gives `then`.
    std::function<AssertAction()> Record(std::function<AssertAction()> then)
    {
        return [this, then]
        {
            // The packet is decoded before `then` runs, since `then` may let the script go on to
            // another stop, whose packet would replace this one in the tap.
            m_Hits.push_back(DecodeLuaBreakpointHit(m_Tap.GetLastPayload("Lua_BreakpointHit")));
            return then();
        };
    }
    static std::function<AssertAction()> Answer(AssertAction action)
    {
        return [action] { return action; };
    }
    std::vector<int> Lines() const
    {
        std::vector<int> lines;
        // Keeps the order of the stops, so a comparison with a list such as {6, 7, 11} checks the
        // path as well as the set of lines.
        for (const Hit& hit : m_Hits)
            lines.push_back(hit.m_Line);
        return lines;
    }

    std::vector<Hit> m_Hits;
};
} // namespace

TEST_F(LuaDebuggerTest, BreakpointsInstallTheLineHookAndMatchByNormalisedNameIgnoringCase)
{
    EXPECT_FALSE(Lua()->IsLineHookInstalled());
    Lua()->Debug_UpdateBreakpoint("Door.lua", 12, true);
    EXPECT_TRUE(Lua()->IsLineHookInstalled());
    // Door_Chunk reads as Door.lua, and names compare ignoring case: one breakpoint.
    Lua()->Debug_UpdateBreakpoint("Door_Chunk", 12, true);
    Lua()->Debug_UpdateBreakpoint("door.lua", 12, true);
    EXPECT_EQ(Lua()->GetBreakpointCount(), 1);
    Lua()->Debug_UpdateBreakpoint("Door.lua", 13, true);
    EXPECT_EQ(Lua()->GetBreakpointCount(), 2);
    // Removal goes by the same name rules as adding: DOOR_Chunk takes away the breakpoint that was
    // set as Door.lua. The line hook goes with the last breakpoint.
    Lua()->Debug_UpdateBreakpoint("DOOR_Chunk", 12, false);
    Lua()->Debug_UpdateBreakpoint("Door.lua", 13, false);
    EXPECT_EQ(Lua()->GetBreakpointCount(), 0);
    EXPECT_FALSE(Lua()->IsLineHookInstalled());

    // The instruction budget's count events and the line events share the one hook.
    Lua()->Debug_UpdateBreakpoint("Door.lua", 1, true);
    ASSERT_TRUE(Lua()->ExecuteString("local x = 1"));
    EXPECT_TRUE(Lua()->IsLineHookInstalled());
    // Running a string puts the count events in the hook mask. They must still be there after the
    // last breakpoint goes, or removing a breakpoint would also end the instruction budget.
    EXPECT_NE(lua_gethookmask(State()) & LUA_MASKCOUNT, 0);
    Lua()->Debug_UpdateBreakpoint("Door.lua", 1, false);
    EXPECT_FALSE(Lua()->IsLineHookInstalled());
    EXPECT_NE(lua_gethookmask(State()) & LUA_MASKCOUNT, 0);

    // "_Chunk" is replaced by ".lua" and what stands before it is kept, so "Door.lua_Chunk"
    // becomes "Door.lua.lua". That is why breakpoints on an asset called Steps.lua are set on
    // "Steps.lua.lua".
    char name[16] = "Door.lua_Chunk";
    LuaSystem::Debug_ParseLuaFilename(name, sizeof(name));
    EXPECT_STREQ(name, "Door.lua.lua");
    // The size given is 5, less than the array holds, so the result is cut to four characters and
    // a terminator: "Ab.lua" becomes "Ab.l".
    char small[12] = "Ab_Chunk_Ch";
    LuaSystem::Debug_ParseLuaFilename(small, 5);
    EXPECT_STREQ(small, "Ab.l");
}

TEST_F(LuaDebuggerTest, StepsStopByDepth)
{
    MakeAsset("Steps.lua", kSteps);
    ASSERT_TRUE(Lua()->ExecuteLuaAsset(Handle(m_Assets.back())));
    struct Case
    {
        const char* m_Name;
        int m_Breakpoint;
        // Taken at successive stops, beginning with the breakpoint's. m_Lines therefore has one
        // entry more than this list: the final stop continues instead of stepping.
        std::vector<void (LuaSystem::*)()> m_Steps;
        std::vector<int> m_Lines;
    };
    const Case kCases[] = {
        // From Mid (depth 2): not inside Leaf (depth 3), then the next lines at depth 2 and 1.
        {"over", 6, {&LuaSystem::Debug_StepOver, &LuaSystem::Debug_StepOver}, {6, 7, 11}},
        {"into", 6, {&LuaSystem::Debug_StepInto}, {6, 2}},
        // From Leaf (depth 3): the first line below it.
        {"out", 2, {&LuaSystem::Debug_StepOut}, {2, 7}},
        // From depth 1 any line stops, even one deeper.
        {"out at depth 1", 10, {&LuaSystem::Debug_StepOut}, {10, 6}},
    };
    for (const Case& test : kCases)
    {
        SCOPED_TRACE(test.m_Name);
        m_Hits.clear();
        Lua()->Debug_UpdateBreakpoint("Steps.lua.lua", test.m_Breakpoint, true);
        for (auto pStep : test.m_Steps)
            Answers().push_back(Record(Step(pStep)));
        // The last stop records and continues, which also ends the step.
        Answers().push_back(Record(Answer(AssertAction_Continue)));
        int result = 0;
        ASSERT_TRUE(Lua()->ExecuteFunction("Top", ">i", &result));
        // Leaf's 1 comes back through Mid and Top, which shows that the stops did not disturb the
        // script's own values.
        EXPECT_EQ(result, 1);
        EXPECT_EQ(Lines(), test.m_Lines);
        EXPECT_EQ(Lua()->GetStepMode(), LuaSystem::StepMode_None);
        Lua()->Debug_UpdateBreakpoint("Steps.lua.lua", test.m_Breakpoint, false);
        // An answer left over would mean that an expected stop did not happen. The queue is
        // cleared even so, to keep a failing case from feeding its answers to the next one.
        EXPECT_TRUE(Answers().empty());
        Answers().clear();
    }
    EXPECT_TRUE(LogContains("LuaSystem - Step Over:  Steps.lua.lua(7)"));
    EXPECT_TRUE(LogContains("LuaSystem - LuaBreakpoint:  Steps.lua.lua(6)"));
    EXPECT_TRUE(LogContains("   0> [Lua:global] Leaf  in  Steps.lua.lua(2)"));
}

TEST_F(LuaDebuggerTest, AStopSendsFramesLocalsUpvaluesTablesAndTheMetatable)
{
    MakeAsset("Values.lua", kValues);
    ASSERT_TRUE(Lua()->ExecuteLuaAsset(Handle(m_Assets.back())));
    Lua()->Debug_UpdateBreakpoint("Values.lua.lua", 5, true);
    Answers().push_back(Record(Answer(AssertAction_Skip)));
    ASSERT_TRUE(Lua()->ExecuteFunction("Run", ""));
    ASSERT_EQ(m_Hits.size(), 1u);
    const Hit& hit = m_Hits[0];
    ASSERT_TRUE(hit.m_Whole);
    EXPECT_EQ(hit.m_File, "Values.lua.lua");
    EXPECT_EQ(hit.m_Line, 5);
    EXPECT_EQ(hit.m_Message, "Lua Breakpoint");
    ASSERT_EQ(hit.m_Frames.size(), 2u);
    const Frame& look = hit.m_Frames[0];
    EXPECT_EQ(look.m_Index, 0);
    EXPECT_EQ(look.m_Type, "Lua");
    EXPECT_EQ(look.m_File, "Values.lua.lua");
    EXPECT_EQ(look.m_Function, "Look");
    EXPECT_EQ(look.m_Description, "global");
    EXPECT_EQ(look.m_Line, 5);

    // The last argument of Find is the scope, with the numbers Debug_UpdateLocalValue also takes:
    // 1 for a local, 4 for an upvalue, 5 for a table entry under a string key and 6 for one under
    // an integer key.
    const Value* pName = hit.Find(0, "name", 1);
    ASSERT_NE(pName, nullptr);
    // Slot 1 belongs to the parameter `t`, so the first declared local is number 2.
    EXPECT_EQ(pName->m_Index, 2);
    EXPECT_EQ(pName->m_Type, LUA_TSTRING);
    EXPECT_EQ(pName->m_Text, "door");
    EXPECT_EQ(pName->m_Parent, 0);
    const Value* pN = hit.Find(0, "n", 1);
    ASSERT_NE(pN, nullptr);
    EXPECT_EQ(pN->m_Type, LUA_TNUMBER);
    EXPECT_EQ(pN->m_Float, 2.0f);
    const Value* pCounter = hit.Find(0, "counter", 4);
    ASSERT_NE(pCounter, nullptr);
    EXPECT_EQ(pCounter->m_Index, 1);
    EXPECT_EQ(pCounter->m_Float, 10.0f);

    const Value* pTable = hit.Find(0, "t", 1);
    ASSERT_NE(pTable, nullptr);
    EXPECT_EQ(pTable->m_Type, LUA_TTABLE);
    // A table's integer value is the reference under which it was captured. Its entries carry that
    // number as their parent, which is how the flat list of values is put back together as a tree.
    const int handle = pTable->m_Int;
    const Value* pA = hit.Find(0, "a", 5);
    ASSERT_NE(pA, nullptr);
    EXPECT_EQ(pA->m_Parent, handle);
    EXPECT_EQ(pA->m_Index, 0);
    // An integer key is listed with its number in brackets as the name, and the same number is
    // given as the index; for the string key `a` the index is 0.
    const Value* pThree = hit.Find(0, "[3]", 6);
    ASSERT_NE(pThree, nullptr);
    EXPECT_EQ(pThree->m_Index, 3);
    EXPECT_EQ(pThree->m_Text, "three");
    const Value* pF = hit.Find(0, "f", 5);
    ASSERT_NE(pF, nullptr);
    EXPECT_EQ(pF->m_Text, "[FUNCTION]");
    const Value* pSub = hit.Find(0, "sub", 5);
    const Value* pDeep = hit.Find(0, "deep", 5);
    ASSERT_NE(pSub, nullptr);
    ASSERT_NE(pDeep, nullptr);
    EXPECT_EQ(pDeep->m_Type, LUA_TBOOLEAN);
    EXPECT_EQ(pDeep->m_Int, 1);
    // The nested table has a reference of its own, and its entries point to that one and not to
    // the outer table.
    EXPECT_EQ(pDeep->m_Parent, pSub->m_Int);
    // The metatable arrives as one more entry of the table it belongs to: index and parent are
    // both that table's reference, while its own value is a new reference that parents `kind`.
    const Value* pMeta = hit.Find(0, "[MetaTable]", 5);
    ASSERT_NE(pMeta, nullptr);
    EXPECT_EQ(pMeta->m_Type, LUA_TTABLE);
    EXPECT_EQ(pMeta->m_Index, handle);
    EXPECT_EQ(pMeta->m_Parent, handle);
    const Value* pKind = hit.Find(0, "kind", 5);
    ASSERT_NE(pKind, nullptr);
    EXPECT_EQ(pKind->m_Parent, pMeta->m_Int);
    // The metatable's __index holds `t` itself, and no entry is listed for it.
    EXPECT_EQ(hit.Count(0, "__index"), 0);

    // The caller's level: its own locals, the same table again under a reference of its own.
    const Frame& run = hit.m_Frames[1];
    // Called from C: Lua has no name for it.
    EXPECT_EQ(run.m_Function, "");
    EXPECT_EQ(run.m_Type, "Lua");
    EXPECT_EQ(run.m_Line, 12);
    ASSERT_NE(hit.Find(1, "t", 1), nullptr);
    EXPECT_NE(hit.Find(1, "t", 1)->m_Int, handle);

    const char* pResult = nullptr;
    ASSERT_TRUE(Lua()->ExecuteString("function Result() return result end"));
    ASSERT_TRUE(Lua()->ExecuteFunction("Result", ">s", &pResult));
    // The skip answer lets the script finish: the name and the 2 are untouched, and counter has
    // gone from 10 to 11.
    EXPECT_STREQ(pResult, "door 2 11");
}

TEST_F(LuaDebuggerTest, ValueChangesActOnTheStoppedStackAndRefuseWhatTheCaptureDoesNotHold)
{
    MakeAsset("Values.lua", kValues);
    ASSERT_TRUE(Lua()->ExecuteLuaAsset(Handle(m_Assets.back())));
    ASSERT_TRUE(Lua()->ExecuteString("guarded = setmetatable({}, {__newindex = function() error('guarded') end})"));
    lua_pushcfunction(State(), &AllocateInC);
    // A registry reference that really exists but holds a function. It checks that a number is
    // refused for not being in the capture, even though the registry knows it.
    const int functionRef = luaL_ref(State(), LUA_REGISTRYINDEX);
    Lua()->Debug_UpdateBreakpoint("Values.lua.lua", 6, true);
    Answers().push_back(Record(
        [&]
        {
            const Hit& hit = m_Hits.back();
            const int handle = hit.Find(0, "t", 1)->m_Int;
            LuaSystem* pLua = Lua();
            // Look is level 0, with `t` in slot 1, `name` in 2 and `n` in 3; `counter` is its
            // upvalue 1. A change may alter the type, as `a` shows by going from a number to a
            // boolean.
            pLua->Debug_UpdateLocalValue(1, 0, 0, "", 2, "gate");
            pLua->Debug_UpdateLocalValue(1, 0, 0, "", 3, 7.5f);
            pLua->Debug_UpdateLocalValue(4, 0, 0, "", 1, 40.0f);
            pLua->Debug_UpdateLocalValue(6, 0, handle, "", 3, "changed");
            pLua->Debug_UpdateLocalValue(5, 0, handle, "a", 0, true);
            // Refused or failed: nothing changes and the stop goes on.
            pLua->Debug_UpdateLocalValue(1, 0, 0, "", 99, 1.0f);
            pLua->Debug_UpdateLocalValue(4, 0, 0, "", 99, 1.0f);
            // The bad cases differ in what is missing: a local slot, an upvalue slot, a captured
            // table, a table behind the reference, and a stack level, since the stack is nowhere
            // near ten levels deep.
            pLua->Debug_UpdateLocalValue(6, 0, handle + 1000, "", 1, 1.0f);
            pLua->Debug_UpdateLocalValue(5, 0, functionRef, "x", 0, 1.0f);
            pLua->Debug_UpdateLocalValue(1, 9, 0, "", 1, 1.0f);
            return AssertAction_Continue;
        }));
    ASSERT_TRUE(Lua()->ExecuteFunction("Run", ""));
    ASSERT_EQ(m_Hits.size(), 1u);
    // Bad requests may come from the tools at any stop, so refusing them leaves a log line and
    // raises no assert.
    ExpectNoAssert();
    const char* pResult = nullptr;
    ASSERT_TRUE(Lua()->ExecuteString("function Result() return result, held[3], tostring(held.a) end"));
    const char* pElement = nullptr;
    const char* pField = nullptr;
    ASSERT_TRUE(Lua()->ExecuteFunction("Result", ">sss", &pResult, &pElement, &pField));
    // Look returned the changed values: "gate" for "door", 7.5 for 2, and 40 for the counter that
    // had already reached 11.
    EXPECT_STREQ(pResult, "gate 7.5 40");
    EXPECT_STREQ(pElement, "changed");
    EXPECT_STREQ(pField, "true");
    EXPECT_TRUE(LogContains("local value [name] set to gate"));
    EXPECT_TRUE(LogContains("local value [n] set to 7.500000"));
    EXPECT_TRUE(LogContains("up value [counter] set to 40.000000"));
    EXPECT_TRUE(LogContains("table index [3] set to changed"));
    EXPECT_TRUE(LogContains("table key [a] set to true"));
    EXPECT_TRUE(LogContains("local value [?] set to 1.000000"));
    EXPECT_TRUE(LogContains("up value [?] set to 1.000000"));
    EXPECT_TRUE(LogContains(std::to_string(functionRef) + " is not a captured table"));

    luaL_unref(State(), LUA_REGISTRYINDEX, functionRef);
}

TEST_F(LuaDebuggerTest, ARaisingNewIndexAStaleReferenceAndAnUnknownScopeChangeNothing)
{
    MakeAsset("Guarded.lua", "guarded = setmetatable({}, {__newindex = function() error('guarded') end})\n"
                             "function Hold()\n"
                             "  local g = guarded\n"
                             "  return rawget(g, 'x')\n"
                             "end\n"
                             "function Plain()\n"
                             "  local z = 1\n"
                             "  return z\n"
                             "end\n");
    ASSERT_TRUE(Lua()->ExecuteLuaAsset(Handle(m_Assets.back())));
    Lua()->Debug_UpdateBreakpoint("Guarded.lua_Chunk", 4, true);
    int stale = 0;
    Answers().push_back(Record(
        [&]
        {
            const Value* pGuarded = m_Hits.back().Find(0, "g", 1);
            // The lambda returns a value, so a fatal ASSERT macro cannot be used in it. It gives
            // up early instead, and the check that `stale` is not 0 reports the failure outside.
            if (!pGuarded)
                return AssertAction_Continue;
            stale = pGuarded->m_Int;
            // `x` is not in the table, so this write runs into the raising __newindex. The error
            // has to be caught and logged while the outer script is still stopped; the next call
            // then tries a scope number that does not exist and asserts.
            Lua()->Debug_UpdateLocalValue(5, 0, stale, "x", 0, 1.0f);
            Lua()->Debug_UpdateLocalValue(7, 0, stale, "x", 0, 1.0f);
            return AssertAction_Continue;
        }));
    ASSERT_TRUE(Lua()->ExecuteFunction("Hold", ""));
    ASSERT_EQ(m_Hits.size(), 1u);
    ASSERT_NE(stale, 0);
    EXPECT_TRUE(LogContains("Debug_UpdateLocalValue - the change of table " + std::to_string(stale) + " failed: "));
    EXPECT_TRUE(LogContains("guarded"));
    ExpectAssert("Debug_UpdateLocalValue - Unknown scope type: 7");

    // The next stop's capture holds no table: the first stop's reference is stale and refused.
    Lua()->Debug_UpdateBreakpoint("Guarded.lua_Chunk", 8, true);
    Answers().push_back(Record(
        [&]
        {
            // The same number as at the first stop, used after that capture has ended. It must not
            // reach whatever the registry may hold under it by now.
            Lua()->Debug_UpdateLocalValue(5, 0, stale, "x", 0, 1.0f);
            return AssertAction_Continue;
        }));
    int z = 0;
    ASSERT_TRUE(Lua()->ExecuteFunction("Plain", ">i", &z));
    ASSERT_EQ(m_Hits.size(), 2u);
    EXPECT_EQ(m_Hits[1].m_Line, 8);
    EXPECT_TRUE(LogContains("Debug_UpdateLocalValue - " + std::to_string(stale) + " is not a captured table"));
    // rawget goes past the metatable, so this shows that `x` was not stored by either stop.
    ASSERT_TRUE(Lua()->ExecuteString("function Read() return rawget(guarded, 'x') == nil end"));
    int unchanged = 0;
    ASSERT_TRUE(Lua()->ExecuteFunction("Read", ">b", &unchanged));
    EXPECT_EQ(unchanged, 1);
}

TEST_F(LuaDebuggerTest, AScriptErrorStopsWithLineMinusOneAndTheBoxClosesByThePolicy)
{
    const AssertAction kAnswers[] = {AssertAction_Continue, AssertAction_Skip};
    for (AssertAction answer : kAnswers)
    {
        SCOPED_TRACE(answer);
        // Emptied for each answer, so the packet decoded below must come from this pass and not
        // from the one before.
        m_Tap.Clear();
        Answers().push_back(Answer(answer));
        // Neither answer rescues the script: the box closes, the error carries on and the call
        // reports failure.
        EXPECT_FALSE(Lua()->ExecuteString("local broken = {}\nerror('boom')"));
        const Hit hit = DecodeLuaBreakpointHit(m_Tap.GetLastPayload("Lua_BreakpointHit"));
        ASSERT_TRUE(hit.m_Whole);
        EXPECT_EQ(hit.m_File, "");
        // An error is not tied to a breakpoint, so the packet has an empty file name and -1 for
        // the line; the position is left to the message and the frames.
        EXPECT_EQ(hit.m_Line, -1);
        EXPECT_NE(hit.m_Message.find("boom"), std::string::npos);
        ASSERT_GE(hit.m_Frames.size(), 2u);
        // The stop is made from C code running on top of the failed call. The log below shows the
        // order: an unnamed C frame, then `error` itself, then the main chunk, described by the
        // first line of its source.
        EXPECT_EQ(hit.m_Frames[0].m_Type, "C");
        EXPECT_EQ(Lua()->GetStepMode(), LuaSystem::StepMode_None);
        EXPECT_TRUE(Answers().empty());
    }
    EXPECT_TRUE(LogContains("LuaSystem - Error:  "));
    EXPECT_TRUE(LogContains("   0> [C:] \n"));
    EXPECT_TRUE(LogContains("> [C:global] error\n"));
    EXPECT_TRUE(LogContains("> [main] in  local broken = {}"));
}

TEST_F(LuaDebuggerTest, TheBreakAnswerTraps)
{
    // The threadsafe style starts the test program afresh for the death test instead of carrying
    // on in a plain fork, so no threads or locks are inherited half way.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The answer is queued inside the statement, which runs in the child process. The parent's
    // queue stays empty.
    EXPECT_DEATH(
        {
            Answers().push_back(Answer(AssertAction_Break));
            Lua()->ExecuteString("error('boom')");
        },
        "");
}

TEST_F(LuaDebuggerTest, TableDepthBoundsASelfHoldingTable)
{
    // Bound to the setting the debugger reads, so assigning to `depth` in the loop changes how
    // deep the next stop looks into tables.
    RegistryInt depth("LuaSystem", "TableDepth", 4);
    MakeAsset("Self.lua", "function Self()\n  local t = {}; t.self = t\n  return t\nend\n");
    ASSERT_TRUE(Lua()->ExecuteLuaAsset(Handle(m_Assets.back())));
    Lua()->Debug_UpdateBreakpoint("Self.lua.lua", 3, true);
    struct Case
    {
        int m_Depth;
        int m_Listed;
    };
    // Depth d lists d + 1 levels; 1000 is taken as 16 and -3 as 0.
    const Case kCases[] = {{4, 5}, {0, 1}, {-3, 1}, {1000, 17}};
    for (const Case& test : kCases)
    {
        SCOPED_TRACE(test.m_Depth);
        depth = test.m_Depth;
        m_Hits.clear();
        Answers().push_back(Record(Answer(AssertAction_Skip)));
        ASSERT_TRUE(Lua()->ExecuteFunction("Self", ""));
        ASSERT_EQ(m_Hits.size(), 1u);
        // Each level of the table adds one entry called "self", so counting them gives the number
        // of levels listed, even though the table has no end of its own.
        EXPECT_EQ(m_Hits[0].Count(0, "self"), test.m_Listed);
    }
    // Back to the 4 it was opened with, so the last case's 1000 does not stay in the setting.
    depth = 4;
}

TEST_F(LuaDebuggerTest, AnEngineAssertWhileAScriptRunsSendsTheStack)
{
    lua_register(State(), "RaiseAssert", &RaiseAssert);
    // RaiseAssert is called as a statement and not returned as a tail call, so Trip's frame and
    // its local `where` are still on the stack when the assert goes off.
    ASSERT_TRUE(Lua()->ExecuteString("function Trip() local where = 'hall'\n  RaiseAssert() end"));
    EXPECT_EQ(g_DebugHooks.m_pExternalBreakpoint, &LuaSystem::Debug_ExternalBreakpoint);
    // The assert window shows it (the capture hook would answer first and show nothing).
    DebugMessageWindow::Instance().Init();
    SetAssertCaptureHook(nullptr);
    ASSERT_TRUE(Lua()->ExecuteFunction("Trip", ""));
    {
        AssertCapture restore;
    }
    DebugMessageWindow::Instance().Uninit();
    const Hit hit = DecodeLuaBreakpointHit(m_Tap.GetLastPayload("Lua_BreakpointHit"));
    ASSERT_TRUE(hit.m_Whole);
    // For an engine assert the position is that of the C++ line that raised it, which is this
    // source file and not the script.
    EXPECT_NE(hit.m_File.find("LuaDebuggerTest.cpp"), std::string::npos);
    EXPECT_GT(hit.m_Line, 0);
    EXPECT_EQ(hit.m_Message, "Assert\ndoor stuck at 7");
    // Two frames: the C function that asserted, then Trip at level 1, where the local `where` is
    // found.
    ASSERT_EQ(hit.m_Frames.size(), 2u);
    EXPECT_EQ(hit.m_Frames[0].m_Function, "RaiseAssert");
    EXPECT_NE(hit.Find(1, "where", 1), nullptr);

    // Outside any script nothing is on the stack: nothing is sent.
    m_Tap.Clear();
    LuaSystem::Debug_ExternalBreakpoint("File.cpp", 3, "text");
    EXPECT_EQ(m_Tap.GetSentCount("Lua_BreakpointHit"), 0);
}

TEST_F(LuaDebuggerTest, AllocationReportsNameTheInnermostScriptLine)
{
    RegistryBool details("LuaSystem", "SendAllocationDetails", false);
    // The concatenation's string: Lua records the line before that allocation (a table constructor's
    // would come before the line is recorded, as -1).
    MakeAsset("Alloc.lua", "function Make(s)\n  local t = {}\n  return s .. 'x'\nend\n");
    ASSERT_TRUE(Lua()->ExecuteLuaAsset(Handle(m_Assets.back())));
    lua_register(State(), "AllocateInC", &AllocateInC);
    // Clears whatever loading the asset sent, so the count of 0 below is about the call to Make
    // alone.
    m_Tap.Clear();
    ASSERT_TRUE(Lua()->ExecuteFunction("Make", "s", "ab"));
    EXPECT_EQ(m_Tap.GetSentCount("Lua_Malloc"), 0);

    details = true;
    // Only a C function on the stack: no report.
    ASSERT_TRUE(Lua()->ExecuteFunction("AllocateInC", ""));
    EXPECT_EQ(m_Tap.GetSentCount("Lua_Malloc"), 0);
    // A string the first call did not make already (strings are interned).
    ASSERT_TRUE(Lua()->ExecuteFunction("Make", "s", "cd"));
    // Switched off straight after the call, so that later allocations cannot replace the payload
    // about to be read.
    details = false;
    ASSERT_GT(m_Tap.GetSentCount("Lua_Malloc"), 0);
    const std::vector<unsigned char> payload = m_Tap.GetLastPayload("Lua_Malloc");
    size_t pos = 0;
    EXPECT_EQ(PeerCodec::GetString(payload, &pos), "Alloc.lua.lua");
    EXPECT_EQ(PeerCodec::GetInt(payload, &pos), 3);
    EXPECT_GT(PeerCodec::GetInt(payload, &pos), 0);
}

namespace
{
// Far beyond what loopback needs, so a loaded machine slows a test down but never fails it.
const auto kPatience = std::chrono::seconds(30);

// Packs the values one after another as four bytes each, so Ints({5, 1}) gives eight bytes.
std::vector<uint8_t> Ints(std::initializer_list<int> values)
{
    std::vector<uint8_t> bytes;
    for (int value : values)
        PeerCodec::PutU32(&bytes, static_cast<uint32_t>(value), false);
    return bytes;
}

void PutString(std::vector<uint8_t>* pBytes, const char* pText)
{
    // The + 1 copies the terminating zero too, which marks the end of the string inside the
    // packet.
    pBytes->insert(pBytes->end(), pText, pText + std::strlen(pText) + 1);
}

/// The PC tools on a thread of their own: accepts the game, answers each "Lua_BreakpointHit" with
/// the next packets of its list (none once the list is used up) and records the stops.
class ToolsPeerThread
{
public:
    ToolsPeerThread()
    {
        m_Listen = socket(AF_INET, SOCK_STREAM, 0);
        // The port is left at 0, so the system picks a free one, and getsockname then tells which.
        // Test programs running side by side therefore do not fight over a fixed port. Listening
        // starts here, before the thread does, so the port can go into the settings first.
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_Listen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        listen(m_Listen, 1);
        socklen_t length = sizeof(addr);
        getsockname(m_Listen, reinterpret_cast<sockaddr*>(&addr), &length);
        m_Port = ntohs(addr.sin_port);
    }
    ~ToolsPeerThread()
    {
        // The thread has to be finished first, as it may be polling the listening socket that is
        // closed next.
        Stop();
        close(m_Listen);
    }
    unsigned short GetPort() const { return m_Port; }
    /// `replies[i]` goes out when the i-th stop arrives; `first` at once after the game's "Hello".
    void Start(std::vector<uint8_t> first, std::vector<std::vector<uint8_t>> replies)
    {
        // Stored before the thread exists, so the thread can read the list without a lock; it is
        // not changed afterwards while the thread runs.
        m_Replies = std::move(replies);
        m_Thread = std::thread([this, first] { Run(first); });
    }
    // May be called twice, by a test's TearDown and again by the destructor: joinable() and the -1
    // make the second call do nothing. The connection is closed after the join because the thread
    // uses it until then.
    void Stop()
    {
        m_Stop = true;
        if (m_Thread.joinable())
            m_Thread.join();
        if (m_Peer >= 0)
            close(m_Peer);
        m_Peer = -1;
    }
    bool HasGreeted() const { return m_Greeted; }
    std::vector<Hit> TakeHits()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Returns a copy and leaves the list as it is, so a test can poll the number of stops and
        // then read them again.
        return m_Hits;
    }

private:
    void Run(const std::vector<uint8_t>& first)
    {
        // The thread gives up after the same patience as the tests, so it cannot run for ever. The
        // polls wait one millisecond at a time, which lets a stop request through quickly.
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        std::vector<uint8_t> stream;
        size_t replied = 0;
        while (!m_Stop && std::chrono::steady_clock::now() < deadline)
        {
            if (m_Peer < 0)
            {
                pollfd listening = {m_Listen, POLLIN, 0};
                if (poll(&listening, 1, 1) > 0)
                    m_Peer = accept(m_Listen, nullptr, nullptr);
                continue;
            }
            uint8_t buffer[65536];
            pollfd reading = {m_Peer, POLLIN, 0};
            if (poll(&reading, 1, 1) <= 0)
                continue;
            const ssize_t n = recv(m_Peer, buffer, sizeof(buffer), 0);
            // Zero means that the game closed the connection and a negative value is an error;
            // either way the thread is done.
            if (n <= 0)
                break;
            // TCP does not keep packet borders: one read may hold several packets or a part of
            // one. The bytes are gathered in `stream`, which Decode gets by pointer, so an
            // incomplete tail can wait for the next read.
            stream.insert(stream.end(), buffer, buffer + n);
            for (const PeerCodec::Packet& packet : PeerCodec::Decode(&stream))
            {
                if (packet.m_Name == "Hello" && !m_Greeted)
                {
                    // The first packet is sent before the flag is raised, so once HasGreeted() is
                    // true the bytes have already been handed to the socket.
                    Send(first);
                    m_Greeted = true;
                }
                if (packet.m_Name != "Lua_BreakpointHit")
                    continue;
                {
                    std::lock_guard<std::mutex> lock(m_Mutex);
                    // Recorded before the reply goes out. The reply is what lets the game run on,
                    // so by the time its script returns the stop is already in the list.
                    m_Hits.push_back(DecodeLuaBreakpointHit(packet.m_Payload));
                }
                if (replied < m_Replies.size())
                    Send(m_Replies[replied++]);
            }
        }
    }
    void Send(const std::vector<uint8_t>& bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size())
        {
            // send may take part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed
            // connection into an error result; without it the signal would end the whole test
            // program.
            const ssize_t n = send(m_Peer, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += static_cast<size_t>(n);
        }
    }

    int m_Listen = -1;
    int m_Peer = -1;
    unsigned short m_Port = 0;
    std::thread m_Thread;
    // The two flags are shared between the test's thread and the peer's without a lock, so they
    // are atomic; m_Hits is a vector and needs the mutex.
    std::atomic<bool> m_Stop{false};
    std::atomic<bool> m_Greeted{false};
    std::vector<std::vector<uint8_t>> m_Replies;
    std::mutex m_Mutex;
    std::vector<Hit> m_Hits;
};

ArgSig PacketSig(const char* pName)
{
    // A packet is sent as an event named after it with one NetworkMessage pointer as argument. The
    // signature must have this form for the listener to match, both when added and when removed.
    ArgSig sig(pName);
    sig.AddType(typeid(NetworkMessage*));
    return sig;
}

/// Until the tools commands land: the test's own routing of the debugger's packets.
class DebuggerCommands
{
public:
    void OnContinue(const ArgList&) { LuaSystem::GetInstance()->Debug_Continue(); }
    void OnStepOver(const ArgList&) { LuaSystem::GetInstance()->Debug_StepOver(); }
    void OnUpdateBreakpoint(const ArgList& args)
    {
        NetworkMessage* pMessage = Rewound(args);
        char file[260];
        pMessage->GetString(file, sizeof(file));
        int values[2] = {};
        pMessage->Get(values, 2);
        LuaSystem::GetInstance()->Debug_UpdateBreakpoint(file, values[0], values[1] != 0);
    }
    void OnUpdateLocalValue(const ArgList& args)
    {
        NetworkMessage* pMessage = Rewound(args);
        int level = 0, table = 0, index = 0, type = 0, scope = 0;
        // The reads must follow the packet's order: level, table, name, index, type, scope, then
        // the value. Debug_UpdateLocalValue takes them in a different order, with the scope first.
        pMessage->Get(&level, 1);
        pMessage->Get(&table, 1);
        char name[128];
        pMessage->GetString(name, sizeof(name));
        pMessage->Get(&index, 1);
        pMessage->Get(&type, 1);
        pMessage->Get(&scope, 1);
        // The type decides how the value is read. Strings are the one kind handled here; for
        // another type the packet is dropped and nothing changes.
        if (type == LUA_TSTRING)
        {
            char text[256];
            pMessage->GetString(text, sizeof(text));
            LuaSystem::GetInstance()->Debug_UpdateLocalValue(scope, level, table, name, index, text);
        }
    }
    // Fails on purpose. As a packet handler it runs inside the link's tick, which puts the script
    // error's stop there as well.
    void OnRunScript(const ArgList&) { LuaSystem::GetInstance()->ExecuteString("error('raised in a handler')"); }

    void Listen(Channel* pChannel, bool add)
    {
        const struct
        {
            const char* m_pName;
            void (DebuggerCommands::*m_pHandler)(const ArgList&);
        } kRoutes[] = {{"Lua_Continue", &DebuggerCommands::OnContinue},
                       {"Lua_StepOver", &DebuggerCommands::OnStepOver},
                       {"Lua_UpdateBreakpoint", &DebuggerCommands::OnUpdateBreakpoint},
                       {"Lua_UpdateLocalValue", &DebuggerCommands::OnUpdateLocalValue},
                       {"RunScript", &DebuggerCommands::OnRunScript}};
        for (const auto& route : kRoutes)
        {
            // The map is built again from the same signature, object and method for removal, so
            // one table serves both directions and the two cannot drift apart.
            EventMap<DebuggerCommands> map(PacketSig(route.m_pName), this, route.m_pHandler);
            if (add)
                pChannel->AddEventListener(map);
            else
                pChannel->RemoveEventListener(map);
        }
    }

private:
    static NetworkMessage* Rewound(const ArgList& args)
    {
        NetworkMessage* pMessage = static_cast<NetworkMessage*>(args.GetPointer(0));
        // Reading moves a position inside the message, so it is set back to the start before a
        // handler takes the first field.
        pMessage->Rewind();
        return pMessage;
    }
};

class LuaDebuggerLinkTest : public LuaDebuggerTest
{
protected:
    void SetUp() override
    {
        LuaDebuggerTest::SetUp();
        // The snapshot has to come before the three settings below are changed; TearDown restores
        // it as its last step.
        m_Registry.Take();
        SOTestReset();
        RealtimePreviewResource::Register();
        Network::Instance().Init();
        Set("EnableRealtimePreview")->SetValue(true);
        Set("ToolsHostname")->SetValue("127.0.0.1");
        Set("ToolsPort")->SetValue(static_cast<int>(m_Peer.GetPort()));
    }
    void TearDown() override
    {
        // The peer's thread is stopped first, then the listeners are taken off while the link's
        // channel still exists, and after that the link and the network go down.
        m_Peer.Stop();
        // A test that ended before Connect has attached nothing, so there is nothing to take off.
        if (m_Listening)
            m_Commands.Listen(Link()->GetChannel(), false);
        Link()->Uninit();
        Network::Instance().Uninit();
        SOTestReset();
        LuaDebuggerTest::TearDown();
        m_Registry.Restore();
    }
    static RealtimePreviewSystem* Link() { return RealtimePreviewSystem::Instance(); }
    static RegistryHandle* Set(const char* pName) { return Registry::Instance()->AllocHandle("Debug", pName); }

    /// Starts the link and the peer, and ticks until the peer has been greeted.
    void Connect(std::vector<uint8_t> first, std::vector<std::vector<uint8_t>> replies)
    {
        Link()->Init();
        // Attached before the peer starts, because the peer sends its first packet as soon as it
        // is greeted, which may be during the very first ticks.
        m_Commands.Listen(Link()->GetChannel(), true);
        m_Listening = true;
        m_Peer.Start(std::move(first), std::move(replies));
        // A fatal failure here returns from Connect alone. Callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE so that the test stops too.
        ASSERT_TRUE(PollUntil(
            [&]
            {
                Link()->Tick(0.016f);
                return m_Peer.HasGreeted() && Link()->IsConnected();
            }));
    }
    template <class Step> static bool PollUntil(Step step)
    {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        // The step runs at least once, before the clock is looked at. Steps that need the link
        // must tick it themselves, since nothing else does so while this waits.
        while (!step())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            usleep(500);
        }
        return true;
    }

    ToolsPeerThread m_Peer;
    RegistrySnapshot m_Registry;
    DebuggerCommands m_Commands;
    bool m_Listening = false;
};
} // namespace

TEST_F(LuaDebuggerLinkTest, ConnectedToolsSetABreakpointChangeALocalStepAndContinue)
{
    MakeAsset("Values.lua", kValues);
    ASSERT_TRUE(Lua()->ExecuteLuaAsset(Handle(m_Assets.back())));
    std::vector<uint8_t> breakpoint;
    PutString(&breakpoint, "Values.lua_Chunk");
    const std::vector<uint8_t> lineAndOn = Ints({5, 1});
    breakpoint.insert(breakpoint.end(), lineAndOn.begin(), lineAndOn.end());
    // Level 0, no table, "name", index 2, a string, scope 1.
    std::vector<uint8_t> change = Ints({0, 0});
    PutString(&change, "name");
    const std::vector<uint8_t> rest = Ints({2, LUA_TSTRING, 1});
    change.insert(change.end(), rest.begin(), rest.end());
    PutString(&change, "peer");
    // Two packets joined into one reply: the local is changed first and the step resumes the
    // script after it. The other way round the script could run on before the change arrives.
    std::vector<uint8_t> firstReply = PeerCodec::Encode("Lua_UpdateLocalValue", change);
    const std::vector<uint8_t> over = PeerCodec::Encode("Lua_StepOver", {});
    firstReply.insert(firstReply.end(), over.begin(), over.end());
    ASSERT_NO_FATAL_FAILURE(Connect(PeerCodec::Encode("Lua_UpdateBreakpoint", breakpoint),
                                    {firstReply, PeerCodec::Encode("Lua_Continue", {})}));
    // The breakpoint travels over the socket, so the script must not start until a tick has
    // delivered it, or it would run through without stopping.
    ASSERT_TRUE(PollUntil(
        [&]
        {
            Link()->Tick(0.016f);
            return Lua()->GetBreakpointCount() == 1;
        }));

    // The boxes wait for the tools: the answer policy (continue) is never asked.
    Answers().push_back([] { return AssertAction_Break; });
    ASSERT_TRUE(Lua()->ExecuteFunction("Run", ""));
    // The Break answer would trap if it were taken. Finding it still queued shows that the peer's
    // packets alone closed both boxes.
    EXPECT_EQ(Answers().size(), 1u);
    Answers().clear();
    const std::vector<Hit> hits = m_Peer.TakeHits();
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].m_Line, 5);
    EXPECT_EQ(hits[1].m_Line, 6);
    EXPECT_TRUE(hits[1].m_Whole);
    EXPECT_EQ(Lua()->GetStepMode(), LuaSystem::StepMode_None);
    const char* pResult = nullptr;
    ASSERT_TRUE(Lua()->ExecuteString("function Result() return result end"));
    ASSERT_TRUE(Lua()->ExecuteFunction("Result", ">s", &pResult));
    EXPECT_STREQ(pResult, "peer 2 11");
}

TEST_F(LuaDebuggerLinkTest, AStopInsideTheLinksOwnTickClosesByThePolicy)
{
    // Queued first: the packet may come in a tick of the connection's own.
    Answers().push_back(Answer(AssertAction_Continue));
    ASSERT_NO_FATAL_FAILURE(Connect(PeerCodec::Encode("RunScript", {}), {}));
    // The handler's error stops with the link connected, but inside its tick: the policy answers.
    ASSERT_TRUE(PollUntil(
        [&]
        {
            // The tick delivers RunScript, whose handler fails and stops within this same call.
            // Waiting there for the tools would need a further tick, so the queued answer has to
            // close the box; an empty queue shows that it did.
            Link()->Tick(0.016f);
            return Answers().empty();
        }));
    EXPECT_EQ(Lua()->GetStepMode(), LuaSystem::StepMode_None);
    // The stop has been sent, but the peer receives it on its own thread, so the test waits for it
    // to turn up before reading the message.
    ASSERT_TRUE(PollUntil([&] { return m_Peer.TakeHits().size() == 1; }));
    EXPECT_NE(m_Peer.TakeHits()[0].m_Message.find("raised in a handler"), std::string::npos);
}
