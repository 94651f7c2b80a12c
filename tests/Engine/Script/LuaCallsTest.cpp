/*
 * Exercises calls from C++ into Lua through LuaSystem: signature strings that describe arguments
 * and results, failures that are logged, the stacks of contexts and objects, and chunks loaded
 * from another thread. The fixture defines a few small Lua functions before each test, and tests
 * add further globals of their own. A signature lists the argument letters, then '>' and the
 * result letters, with a pointer passed for each result. Many checks look at what remains after a
 * call, because an error must leave the Lua stack, the contexts, the heap and the lock as they
 * were.
 */
#include "tests/Engine/Script/ScriptTestSupport.h"

#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Foundation/Lock.h"
#include "Tools/Engine/Foundation/ProfilerTimer.h"
#include "Tools/Engine/Script/LuaContext.h"
#include "Tools/Engine/Script/LuaObject.h"

#include <lauxlib.h>

#include <algorithm>
#include <cmath>
#include <thread>

namespace
{
// Nine returns one string more than the result cache has slots. Count creates its global on the
// first call, since an unset name is nil in Lua and "calls or 0" then starts from 0.
const char kFunctions[] = "function Twice(x) return x * 2 end\n"
                          "function Echo(...) return ... end\n"
                          "function Word() return 'word' end\n"
                          "function Nine() return 'a','b','c','d','e','f','g','h','i' end\n"
                          "function Fails() error('boom') end\n"
                          "function Count() calls = (calls or 0) + 1 end\n";

/// The object form without a LuaObject, as hosts holding only a name call it (class unknown).
bool CallObject(const char* pObjectName, const char* pFunctionName, const char* pSignature, ...)
{
    va_list args;
    va_start(args, pSignature);
    // The result is kept in a variable because va_end has to run in this function before it
    // returns.
    bool result =
        LuaSystem::GetInstance()->ExecuteObjectFunctionV(nullptr, pObjectName, pFunctionName, pSignature, args);
    va_end(args);
    return result;
}

/// Counts its binds around each protected call.
class CountingContext : public LuaContext
{
public:
    // Every bind must be matched by an unbind, also when the Lua function fails; the two counters
    // are compared for that.
    void Bind() override { ++m_Binds; }
    void Unbind() override { ++m_Unbinds; }
    int m_Binds = 0;
    int m_Unbinds = 0;
};
} // namespace

class LuaCallsTest : public ScriptTest
{
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        // A failed load ends SetUp, as the tests have nothing to call without these functions.
        ASSERT_TRUE(Lua()->ExecuteString(kFunctions));
        // Drops whatever was logged so far, so the tests search only through messages of their own
        // calls.
        ClearLog();
    }
};

TEST_F(LuaCallsTest, ArgumentAndResultLettersRoundTrip)
{
    // The 'b' result is written through an int pointer. The start values differ from the expected
    // ones, so a result that was never written is noticed.
    int flag = -1, whole = -1;
    double wide = 0.0;
    float narrow = 0.0f;
    const char* pText = nullptr;
    // Echo returns its arguments unchanged, so each value passes through both conversions. A float
    // given to a variadic function arrives as a double, whereas the 'f' result goes to a real
    // float. 0.25 and 1.5 are exact in binary, which allows comparing with EXPECT_EQ.
    ASSERT_TRUE(
        Lua()->ExecuteFunction("Echo", "bidfs>bidfs", 1, 42, 0.25, 1.5, "text", &flag, &whole, &wide, &narrow, &pText));
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(whole, 42);
    EXPECT_EQ(wide, 0.25);
    EXPECT_EQ(narrow, 1.5f);
    EXPECT_STREQ(pText, "text");
    EXPECT_EQ(lua_gettop(State()), 0);
}

TEST_F(LuaCallsTest, WrongResultTypeIsLoggedAndLeftUnwritten)
{
    int whole = 77;
    // Word ignores its argument and returns text that is no number. The call itself ran, so it
    // counts as a success; only the result is left alone, and 77 shows that.
    EXPECT_TRUE(Lua()->ExecuteFunction("Word", "d>i", 1.0, &whole));
    EXPECT_EQ(whole, 77);
    EXPECT_TRUE(LogContains("LuaSystem::ExecuteFunctionV() - 'Word(d>i)' - invalid result 'i'"));

    // NaN and values beyond int have no integer.
    const char* kValues[] = {"0/0", "3e9", "-3e9"};
    // In Lua 0/0 gives NaN, and 3e9 lies above the largest 32-bit int, 2147483647. Converting such
    // values to int in C++ is undefined, so they have to be refused beforehand.
    for (const char* pValue : kValues)
    {
        SCOPED_TRACE(pValue);
        ASSERT_TRUE(Lua()->ExecuteString((std::string("function Odd() return ") + pValue + " end").c_str()));
        whole = 77;
        EXPECT_TRUE(Lua()->ExecuteFunction("Odd", ">i", &whole));
        EXPECT_EQ(whole, 77);
    }
    ClearLog();
    // An unknown letter among the results is logged but the call still returns true, because the
    // function has already run by then.
    EXPECT_TRUE(Lua()->ExecuteFunction("Word", ">q", &whole));
    EXPECT_TRUE(LogContains("invalid result type 'q'"));
}

TEST_F(LuaCallsTest, NineStringResultsFillEightSlotsAndAssert)
{
    // All pointers start as null, so the ninth one shows that nothing was stored past the eighth
    // slot.
    const char* p[9] = {};
    EXPECT_TRUE(
        Lua()->ExecuteFunction("Nine", ">sssssssss", &p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &p[6], &p[7], &p[8]));
    ExpectAssert("Returning more than 8 string values from a lua function is unsupported.");
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(p[i], std::string(1, static_cast<char>('a' + i)));
    EXPECT_EQ(p[8], nullptr);
}

TEST_F(LuaCallsTest, StringResultsShareTheCache)
{
    const char* pFirst = nullptr;
    const char* pSecond = nullptr;
    ASSERT_TRUE(Lua()->ExecuteFunction("Echo", "s>s", "first", &pFirst));
    ASSERT_TRUE(Lua()->ExecuteFunction("Echo", "s>s", "second", &pSecond));
    // Both results point to the same buffer, so the text from the first call is overwritten by the
    // second. A caller that needs a string result for longer has to copy it before the next call
    // that returns strings.
    EXPECT_EQ(pFirst, pSecond);
    EXPECT_STREQ(pFirst, "second");
    // Longer texts are cut to 63 characters.
    std::string longText(100, 'x');
    ASSERT_TRUE(Lua()->ExecuteFunction("Echo", "s>s", longText.c_str(), &pFirst));
    EXPECT_EQ(std::string(pFirst), std::string(63, 'x'));
}

TEST_F(LuaCallsTest, InvalidArgumentLetterFailsWithAnEmptyStack)
{
    // An unknown argument letter makes the call fail, in contrast to an unknown result letter,
    // since it is found before the function could run.
    EXPECT_FALSE(Lua()->ExecuteFunction("Twice", "x", 1));
    EXPECT_TRUE(LogContains("LuaSystem::ExecuteFunctionV() - 'Twice(x)' - invalid argument type 'x'"));
    EXPECT_EQ(lua_gettop(State()), 0);
}

TEST_F(LuaCallsTest, NullSignatureCallsWithoutArguments)
{
    EXPECT_TRUE(Lua()->ExecuteFunction("Count", nullptr));
    EXPECT_TRUE(Lua()->ExecuteFunction("Count", ""));
    double calls = 0.0;
    ASSERT_TRUE(Lua()->ExecuteString("function Calls() return calls end"));
    ASSERT_TRUE(Lua()->ExecuteFunction("Calls", ">d", &calls));
    // One call with a null signature and one with an empty one add up to 2, which also requires a
    // Lua state where Count has not run before.
    EXPECT_EQ(calls, 2.0);
}

TEST_F(LuaCallsTest, FailedCallsAreLoggedAndEmptyTheStack)
{
    EXPECT_FALSE(Lua()->ExecuteFunction("Fails", ""));
    EXPECT_TRUE(LogContains("LuaSystem::ExecuteFunctionV() - 'Fails()' - lua_pcall() runtime error:  "));
    // Calling an undefined name fails although an argument was given; neither the argument nor the
    // error message may stay on the stack.
    EXPECT_FALSE(Lua()->ExecuteFunction("Missing", "d", 1.0));
    EXPECT_EQ(lua_gettop(State()), 0);
    // Text that does not compile is reported with the same lua_pcall wording as an error at run
    // time.
    EXPECT_FALSE(Lua()->ExecuteString("this is not lua"));
    EXPECT_TRUE(LogContains("LuaSystem::ExecuteString() - lua_pcall() runtime error:\n"));
    EXPECT_FALSE(CallObject("NoSuchObject", "Open", ""));
    EXPECT_TRUE(
        LogContains("LuaSystem::ExecuteObjectFunctionV() - 'NoSuchObject:Open()' - lua_pcall() runtime error:"));
    EXPECT_EQ(lua_gettop(State()), 0);
}

namespace
{
/// Fills the C function's stack to the limit, then calls into Lua through the system.
int CallWithFullStack(lua_State* pState)
{
    // Remembered so that the fillers can be dropped again before the result is pushed.
    const int top = lua_gettop(pState);
    // lua_checkstack grows the stack on request and returns false once the limit is reached. The
    // loop ends with fewer than two free slots, too few for the function and its argument.
    while (lua_checkstack(pState, 2))
        lua_pushnil(pState);
    const int full = lua_gettop(pState);
    const bool called = LuaSystem::GetInstance()->ExecuteFunction("Twice", "d", 1.0);
    // Measured before the fillers are removed: the refused call must not have pushed or popped
    // anything, even with a caller's values on the stack.
    const bool restored = lua_gettop(pState) == full;
    // Makes room for the boolean below, which could not be pushed on a full stack.
    lua_settop(pState, top);
    lua_pushboolean(pState, !called && restored);
    return 1;
}
} // namespace

TEST_F(LuaCallsTest, NoStackSpaceEndsTheCallWithTheStackAsItWas)
{
    lua_register(State(), "CallWithFullStack", &CallWithFullStack);
    int ok = 0;
    // The C function is itself run through ExecuteFunction, so the refused call is nested inside a
    // running one.
    ASSERT_TRUE(Lua()->ExecuteFunction("CallWithFullStack", ">b", &ok));
    EXPECT_EQ(ok, 1);
    EXPECT_TRUE(LogContains("'Twice(d)' - No stack space for function arguments"));
}

TEST_F(LuaCallsTest, ContextsBindAroundCallsAndTheStacksHoldSixteen)
{
    CountingContext context;
    Lua()->PushLuaContext(&context);
    EXPECT_EQ(Lua()->GetLuaContext(), &context);
    // The argument lists belong to the time on the stack: they exist after the push and are gone
    // after the pop, where asking for them asserts.
    EXPECT_NE(context.GetReceiveArgList(), nullptr);
    EXPECT_NE(context.GetSendArgList(), nullptr);
    EXPECT_TRUE(Lua()->ExecuteFunction("Count", ""));
    EXPECT_FALSE(Lua()->ExecuteFunction("Fails", ""));
    // One call succeeded and one failed, and both were bound and unbound.
    EXPECT_EQ(context.m_Binds, 2);
    EXPECT_EQ(context.m_Unbinds, 2);
    Lua()->PopLuaContext();
    EXPECT_EQ(Lua()->GetLuaContext(), nullptr);
    EXPECT_EQ(context.GetReceiveArgList(), nullptr);
    ExpectAssert("LuaContext::GetReceiveArgList() - receive args list is empty");
    EXPECT_EQ(context.GetSendArgList(), nullptr);
    ExpectAssert("LuaContext::GetSendArgList() - send args list is empty");

    // A null context is an empty entry.
    Lua()->PushLuaContext(nullptr);
    EXPECT_EQ(Lua()->GetLuaContextDepth(), 1);
    EXPECT_TRUE(Lua()->ExecuteFunction("Count", ""));
    Lua()->PopLuaContext();

    // One more than the stack can hold; the last one is there to be refused.
    CountingContext contexts[17];
    for (int i = 0; i < 16; ++i)
        Lua()->PushLuaContext(&contexts[i]);
    {
        // The scope's push is refused, so its destructor must not pop either. Otherwise it would
        // remove contexts[15], and the depth after this block would be 15 instead of 16.
        LuaContextScope refused(&contexts[16]);
        ExpectAssert("");
        EXPECT_EQ(Lua()->GetLuaContextDepth(), 16);
        EXPECT_EQ(Lua()->GetLuaContext(), &contexts[15]);
    }
    EXPECT_EQ(Lua()->GetLuaContextDepth(), 16);
    for (int i = 0; i < 16; ++i)
        Lua()->PopLuaContext();
    EXPECT_EQ(Lua()->GetLuaContextDepth(), 0);
    Lua()->PopLuaContext();
}

// A pushed context takes two records from the pool, one for receiving and one for sending. The
// same context pushed twice therefore uses four, and after both pops the pool holds at least those
// four.
TEST_F(LuaCallsTest, ArgumentRecordsComeBackToThePool)
{
    LuaContext context;
    Lua()->PushLuaContext(&context);
    Lua()->PushLuaContext(&context);
    Lua()->PopLuaContext();
    Lua()->PopLuaContext();
    const int pooled = LuaContext::GetPoolSize();
    EXPECT_GE(pooled, 4);
    Lua()->PushLuaContext(&context);
    EXPECT_EQ(LuaContext::GetPoolSize(), pooled - 2);
    // A record that has just been handed out carries the name "Invalid" until a real argument list
    // is put into it.
    EXPECT_STREQ(context.GetReceiveArgList()->GetArgList().GetName(), "Invalid");
    Lua()->PopLuaContext();
    EXPECT_EQ(LuaContext::GetPoolSize(), pooled);
}

namespace
{
struct ErrorProbe
{
    // -1 means that the C function was never reached, as a real depth is not negative.
    int m_ContextDepth = -1;
    int m_ObjectDepth = -1;
};
ErrorProbe g_Probe;
// A C function registered with Lua receives only the state, so the test passes the context in
// through this global and reads the depths back from g_Probe.
LuaContext* g_pInnerContext = nullptr;

/// Holds a lock, a heap and a context by scope, then raises a Lua error through them.
int FailUnderScopes(lua_State* pState)
{
    // The three scopes are released only if the error unwinds the C++ stack and runs their
    // destructors. An error raised by a plain longjmp would skip them and leave the lock held.
    ScopeLock lock(LuaSystem::GetInstance()->GetLock());
    AllocationScope heap("Debug", "FailUnderScopes");
    LuaContextScope context(g_pInnerContext);
    g_Probe.m_ContextDepth = LuaSystem::GetInstance()->GetLuaContextDepth();
    g_Probe.m_ObjectDepth = LuaSystem::GetInstance()->GetLuaObjectDepth();
    // luaL_error does not return; the return statement only satisfies the compiler.
    return luaL_error(pState, "failed on purpose");
}
} // namespace

TEST_F(LuaCallsTest, LuaErrorFromACFunctionUnwindsLockHeapAndStacks)
{
    lua_register(State(), "FailUnderScopes", &FailUnderScopes);
    ASSERT_TRUE(Lua()->ExecuteString("Thing = {}\nfunction Thing:New() return setmetatable({}, {__index = Thing}) end\n"
                                     "function Thing:Act() FailUnderScopes() end\n"));
    // The class table was already defined by ExecuteString, so the asset's own text can be empty.
    LuaAsset* pAsset = MakeAsset("Thing.lua", "");
    LuaObject object(Handle(pAsset));
    LuaContext outer;
    LuaContext inner;
    g_pInnerContext = &inner;

    // The heap and the pool size are noted before the call, as the error has to bring both back.
    Heap* pHeap = MemoryManager::Instance().GetCurrentHeap();
    const int pooled = LuaContext::GetPoolSize();
    {
        LuaContextScope scope(&outer);
        EXPECT_FALSE(Lua()->ExecuteLuaObject(&object, "Act", ""));
        EXPECT_EQ(Lua()->GetLuaContext(), &outer);
    }
    // The outer context and the one pushed by the C function make 2, and the object whose method
    // was running makes 1. After the error both stacks must be at 0.
    EXPECT_EQ(g_Probe.m_ContextDepth, 2);
    EXPECT_EQ(g_Probe.m_ObjectDepth, 1);
    EXPECT_TRUE(LogContains("failed on purpose"));
    EXPECT_EQ(Lua()->GetLuaContextDepth(), 0);
    EXPECT_EQ(Lua()->GetLuaObjectDepth(), 0);
    // Four records at most were out at once; those the pool lacked were made, and all came back.
    EXPECT_EQ(LuaContext::GetPoolSize(), std::max(pooled, 4));
    EXPECT_EQ(MemoryManager::Instance().GetCurrentHeap(), pHeap);
    EXPECT_EQ(lua_gettop(State()), 0);
    // The lock is free: another thread takes it at once.
    bool taken = false;
    // Tried from a second thread, since a lock that the same thread may take repeatedly would not
    // reveal here that it is still held.
    std::thread other(
        [&]
        {
            taken = Lua()->GetLock().TryAcquire();
            if (taken)
                Lua()->GetLock().Release();
        });
    other.join();
    EXPECT_TRUE(taken);
    pAsset->Unbind();
}

TEST_F(LuaCallsTest, ObjectCallsPassTheObjectAndMakeItCurrent)
{
    ASSERT_TRUE(
        Lua()->ExecuteString("Lamp = {}\nfunction Lamp:New() return setmetatable({lit = 3}, {__index = Lamp}) end\n"
                             "function Lamp:Lit(extra) return self.lit + extra end\n"));
    LuaAsset* pAsset = MakeAsset("Lamp.lua", "");
    LuaObject object(Handle(pAsset));
    int lit = 0;
    // New gives the object lit = 3, and the call passes the object as self, so 3 + 4 makes 7.
    EXPECT_TRUE(Lua()->ExecuteLuaObject(&object, "Lit", "i>i", 4, &lit));
    EXPECT_EQ(lit, 7);
    // The object is current only during its call and is taken off the stack when the call ends.
    EXPECT_EQ(Lua()->GetLuaObject(), nullptr);
    EXPECT_FALSE(Lua()->ExecuteLuaObject(&object, "Missing", ""));
    EXPECT_TRUE(LogContains("LuaSystem::ExecuteObjectFunctionV() - '" + std::string(object.GetName()) +
                            ":Missing()' - lua_pcall() runtime error:  "));
    pAsset->Unbind();
}

// Package loaders compile chunks while the main thread runs scripts.
TEST_F(LuaCallsTest, ThreadedLoadChunkOnALoaderThread)
{
    LuaAsset* pAsset = MakeAsset("Loader.lua", "Loaded = 0");
    ResourceHandle* pHandle = Handle(pAsset);
    // Written with "or 0" so that the chunk works whether or not Loaded has been set before.
    const std::string chunk = "Loaded = (Loaded or 0) + 1";
    std::thread loader(
        [&]
        {
            for (int i = 0; i < 50; ++i)
                Lua()->LoadChunk(pHandle, chunk.data(), static_cast<int>(chunk.size()));
        });
    double twice = 0.0;
    // Calls and garbage collection run here while the loader compiles into the same Lua system, so
    // the two threads compete for it.
    for (int i = 0; i < 50; ++i)
    {
        Lua()->ExecuteFunction("Twice", "d>d", static_cast<double>(i), &twice);
        Lua()->GarbageCollect();
    }
    // Joined before the checks, because the chunk count is final only when the loader has
    // finished.
    loader.join();
    // The last call had i = 49, and twice that is 98.
    EXPECT_EQ(twice, 98.0);
    // One chunk comes from the asset's own text and 50 from the loader thread.
    EXPECT_EQ(ChunkCount("Loader.lua"), 51);
    // Takes back exactly the 50 loads made by the thread; the asset's own chunk is left to Unbind.
    for (int i = 0; i < 50; ++i)
        Lua()->UnloadChunk(pHandle);
    pAsset->Unbind();
}

namespace
{
bool HasTimer(const char* pName)
{
    // The enumeration keeps its position between calls, and a hit below leaves it halfway, so each
    // search has to start from the beginning.
    ProfilerTimer::EnumReset();
    while (ProfilerTimer* pTimer = ProfilerTimer::EnumNext())
        if (std::string(pTimer->GetName()) == pName)
            return true;
    return false;
}
} // namespace

TEST_F(LuaCallsTest, CallTimersExistOnlyOnceTheProfilerRuns)
{
    // Timers live for the process: a name of this run's own, unseen by the profiler so far.
    static int s_Run = 0;
    // The counter outlives the test, so repeating it in one process yields Timed1, Timed2 and so
    // on, and a timer from an earlier round cannot be mistaken for one of this round.
    const std::string name = "Timed" + std::to_string(++s_Run);
    ASSERT_TRUE(Lua()->ExecuteString(("function " + name + "(x) return x * 2 end").c_str()));
    double result = 0.0;
    ASSERT_TRUE(Lua()->ExecuteFunction(name.c_str(), "d>d", 1.0, &result));
    // The function has run once, but with the profiler off this must not have created either
    // timer.
    EXPECT_FALSE(HasTimer(("Lua\\" + name).c_str()));
    EXPECT_FALSE(HasTimer(("LuaSystem\\Global Functions\\" + name).c_str()));
    ProfilerProbes::Instance().SetEnabled(true);
    ASSERT_TRUE(Lua()->ExecuteFunction(name.c_str(), "d>d", 1.0, &result));
    EXPECT_TRUE(HasTimer(("Lua\\" + name).c_str()));
    EXPECT_TRUE(HasTimer(("LuaSystem\\Global Functions\\" + name).c_str()));
    // The probes are shared by the whole process, so they are switched off again for the tests
    // that follow.
    ProfilerProbes::Instance().SetEnabled(false);
}

// Scripts may guard their globals or compute fields with functions that raise; the lookups that
// come before the protected call must not let that escape.
TEST_F(LuaCallsTest, LookupsThatRaiseFailTheCallInsteadOfStoppingTheEngine)
{
    // The guards on _G are installed last, because from then on creating a new global raises an
    // error, and the tables above could no longer be defined.
    ASSERT_TRUE(Lua()->ExecuteString(
        "Guarded = setmetatable({}, {__index = function(t, k) error('no field ' .. k) end})\n"
        "Base = {}\nfunction Base:Name() return 'base' end\n"
        "Derived = setmetatable({}, {__index = Base})\n"
        "Thing = setmetatable({}, {__index = Derived})\n"
        "Computed = setmetatable({}, {__index = function(t, k) return function() return 'computed' end end})\n"
        "setmetatable(_G, {__index = function(t, k) error('undeclared global ' .. k) end,\n"
        "                  __newindex = function(t, k) error('assigning global ' .. k) end})\n"));
    const char* pText = nullptr;
    // Reading the undeclared name triggers the guard of _G. The error must become a failed call,
    // as it happens while the function is looked up and not while it runs.
    EXPECT_FALSE(Lua()->ExecuteFunction("Undeclared", ""));
    EXPECT_FALSE(CallObject("Guarded", "Act", ""));
    EXPECT_FALSE(CallObject("NotAGlobal", "Act", ""));
    // Name is found two steps away, from Thing through Derived to Base, so the lookup has to
    // follow chained metatables.
    EXPECT_TRUE(CallObject("Thing", "Name", ">s", &pText));
    EXPECT_STREQ(pText, "base");
    // Computed has no fields at all; its __index function builds the method when asked, so a
    // lookup that reads only stored fields would miss it.
    EXPECT_TRUE(CallObject("Computed", "Anything", ">s", &pText));
    EXPECT_STREQ(pText, "computed");
    EXPECT_EQ(lua_gettop(State()), 0);

    // Chunk globals are set and cleared past the guard.
    LuaAsset* pAsset = MakeAsset("Guarded.lua", "");
    EXPECT_EQ(ChunkCount("Guarded.lua"), 1);
    pAsset->Unbind();
    // The asset held the only chunk of this name, so after Unbind nothing may be found.
    EXPECT_EQ(Lua()->FindChunk("Guarded.lua"), nullptr);
}
