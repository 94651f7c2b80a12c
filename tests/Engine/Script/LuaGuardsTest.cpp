// What a script cannot do to the game: a finalizer that raises or loops, bytecode made from text, a
// loop without end, a call that fills the heaps, and an object forged through the debug library each
// end as a failed call, and the next call runs; packaged bytecode that luac would not write is
// refused or fails safely; and the collector runs only when the engine runs it.
#include "tests/Engine/Script/ScriptTestSupport.h"

#include "Tools/Engine/Data/RegistryValue.h"

#include <lauxlib.h>
#include <lopcodes.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace
{
/// Log lines holding `text`.
int CountLog(const std::string& text)
{
    std::lock_guard<std::mutex> lock(LogMutex());
    return static_cast<int>(std::count_if(LogLines().begin(), LogLines().end(),
                                          [&](const std::string& line)
                                          { return line.find(text) != std::string::npos; }));
}

/// A global's text (tostring), for reading what a probe left behind.
std::string GlobalText(lua_State* pState, const char* pName)
{
    lua_getfield(pState, LUA_GLOBALSINDEX, pName);
    lua_getfield(pState, LUA_GLOBALSINDEX, "tostring");
    lua_insert(pState, -2);
    lua_call(pState, 1, 1);
    std::string text = lua_tostring(pState, -1);
    lua_pop(pState, 1);
    return text;
}

const char kErroringFinalizer[] =
    "local probe = newproxy(true) getmetatable(probe).__gc = function() error('finalizer error') end probe = nil";
const char kLoopingFinalizer[] =
    "local probe = newproxy(true) getmetatable(probe).__gc = function() while true do end end probe = nil";
} // namespace

class LuaGuardsTest : public ScriptTest
{
protected:
    void TearDown() override
    {
        m_Budget = 100000000;
        m_StepCount = 1;
        m_StepSize = 50;
        ScriptTest::TearDown();
    }

    /// `source` compiled under `chunkName` and dumped as bytecode.
    static std::string DumpChunk(const char* source, const char* chunkName = "=t")
    {
        EXPECT_EQ(luaL_loadbuffer(State(), source, std::strlen(source), chunkName), 0);
        std::string bytecode;
        lua_dump(
            State(),
            [](lua_State*, const void* pData, size_t size, void* pOut)
            {
                static_cast<std::string*>(pOut)->append(static_cast<const char*>(pData), size);
                return 0;
            },
            &bytecode);
        lua_settop(State(), 0);
        return bytecode;
    }
    /// DumpChunk's bytecode with its first string "ab" (size 3 with its zero, after the size_t luac
    /// writes) turned into a string of size 0.
    static std::string DumpWithAbsentString(const char* source, const char* chunkName = "=t")
    {
        std::string bytecode = DumpChunk(source, chunkName);
        const size_t three = 3, none = 0;
        const std::string sized = std::string(reinterpret_cast<const char*>(&three), sizeof(three)) + std::string("ab", 3);
        const size_t at = bytecode.find(sized);
        EXPECT_NE(at, std::string::npos);
        if (at != std::string::npos)
            bytecode.replace(at, sized.size(), std::string(reinterpret_cast<const char*>(&none), sizeof(none)));
        return bytecode;
    }

    RegistryInt m_Budget{"LuaSystem", "InstructionBudget", 100000000};
    RegistryInt m_StepCount{"LuaSystem", "StepCount", 1};
    RegistryInt m_StepSize{"LuaSystem", "StepSize", 50};
};

TEST_F(LuaGuardsTest, AFinalizerThatRaisesIsLoggedOnceAndCollectionGoesOn)
{
    // Through a requested full collection and through the frame's steps.
    for (bool full : {true, false})
    {
        SCOPED_TRACE(full);
        ClearLog();
        ASSERT_TRUE(Lua()->ExecuteString(kErroringFinalizer));
        m_StepCount = 1000;
        m_StepSize = 100000;
        for (int frame = 0; frame < 3; ++frame)
        {
            if (full)
                Lua()->ForceFullGarbageCollect();
            else
                Lua()->GarbageCollect();
        }
        EXPECT_EQ(CountLog("LuaSystem::GarbageCollect() - lua_pcall() runtime error:  "), 1);
        // The debugger reports the error once too (its line, and its stack naming the chunk).
        EXPECT_EQ(CountLog("LuaSystem - Error:  "), 1);
        EXPECT_EQ(lua_gettop(State()), 0);
        EXPECT_TRUE(Lua()->ExecuteString("after = 1"));
    }
}

TEST_F(LuaGuardsTest, AFinalizerThatLoopsEndsWhenTheBudgetIsSpent)
{
    m_Budget = 200000;
    m_StepCount = 1000;
    m_StepSize = 100000;
    ASSERT_TRUE(Lua()->ExecuteString("function Collect() collectgarbage() end"));
    // Run by the frame's steps, by a requested full collection, by a script's own collection and
    // by the state's close at shutdown.
    enum Through
    {
        Through_Steps,
        Through_Full,
        Through_Script,
        Through_Close
    };
    for (Through through : {Through_Steps, Through_Full, Through_Script, Through_Close})
    {
        SCOPED_TRACE(through);
        ClearLog();
        ASSERT_TRUE(Lua()->ExecuteString(kLoopingFinalizer));
        const char* pFailure = "LuaSystem::GarbageCollect() - lua_pcall() runtime error:  ";
        switch (through)
        {
        case Through_Steps:
            Lua()->GarbageCollect();
            break;
        case Through_Full:
            Lua()->ForceFullGarbageCollect();
            break;
        case Through_Script:
            EXPECT_FALSE(Lua()->ExecuteFunction("Collect", ""));
            pFailure = "LuaSystem::ExecuteFunctionV() - 'Collect()' - lua_pcall() runtime error:  ";
            break;
        case Through_Close:
            // Nothing is left to log to: returning is the test.
            Lua()->Uninit();
            Lua()->Init();
            pFailure = nullptr;
            ASSERT_TRUE(Lua()->ExecuteString("function Collect() collectgarbage() end"));
            break;
        }
        if (pFailure)
        {
            EXPECT_EQ(CountLog(pFailure), 1);
            // Spent once: the failed call's line and the debugger's report of the same error.
            EXPECT_EQ(CountLog("instruction budget of 200000 spent"), 2);
            EXPECT_EQ(CountLog("LuaSystem - Error:  "), 1);
        }
        EXPECT_EQ(lua_gettop(State()), 0);
        EXPECT_TRUE(Lua()->ExecuteString("after = 1"));
    }
}

TEST_F(LuaGuardsTest, TheCollectorRunsOnlyWhenTheEngineRunsIt)
{
    ASSERT_TRUE(Lua()->ExecuteString(
        "function Drop() local probe = newproxy(true) getmetatable(probe).__gc = function() collected = true end end\n"
        "function Churn() for i = 1, 12000 do local t = {i} end end\n"));
    // Lua's own step and full collection set a threshold that would start it again, as does a
    // script's collectgarbage('restart') and a finalizer that raised.
    const char* const preparations[] = {"step", "full", "restart", "raised"};
    for (const char* pPreparation : preparations)
    {
        SCOPED_TRACE(pPreparation);
        const std::string preparation = pPreparation;
        if (preparation == "step")
            Lua()->GarbageCollect();
        else if (preparation == "full")
            Lua()->ForceFullGarbageCollect();
        else if (preparation == "restart")
            ASSERT_TRUE(Lua()->ExecuteString("collectgarbage('restart')"));
        else
        {
            ASSERT_TRUE(Lua()->ExecuteString(kErroringFinalizer));
            Lua()->ForceFullGarbageCollect();
        }
        ASSERT_TRUE(Lua()->ExecuteString("collected = nil"));
        const int kilobytes = lua_gc(State(), LUA_GCCOUNT, 0);
        ASSERT_TRUE(Lua()->ExecuteFunction("Drop", ""));
        ASSERT_TRUE(Lua()->ExecuteFunction("Churn", ""));
        // The heap holds all the churn's garbage, past any threshold Lua sets (twice the heap in use
        // at most): no collection ran.
        EXPECT_GT(lua_gc(State(), LUA_GCCOUNT, 0), 2 * kilobytes);
        EXPECT_EQ(GlobalText(State(), "collected"), "nil");
        Lua()->ForceFullGarbageCollect();
        EXPECT_EQ(GlobalText(State(), "collected"), "true");
    }
}

TEST_F(LuaGuardsTest, ScriptLoadersTakeSourceOnly)
{
    // A pushed chunk (source, from outside any package) tries both loaders on bytecode and on source.
    MakeAsset("Probe.lua",
              "local dumped = string.dump(function() return 42 end)\n"
              "fromString, stringMessage = loadstring(dumped)\n"
              "local pieces = {dumped:sub(1, 3), dumped:sub(4)}\n"
              "fromReader, readerMessage = load(function() return table.remove(pieces, 1) end)\n"
              "sourceString = loadstring('return 6 * 7')()\n"
              "local source = {'return ', '43'}\n"
              "sourceReader = load(function() return table.remove(source, 1) end)()\n"
              "badReader, badReaderMessage = load(function() return {} end)\n",
              Asset::PackageID_Pushed);
    ASSERT_TRUE(Lua()->ExecuteLuaAsset(Handle(m_Assets.back())));
    EXPECT_EQ(GlobalText(State(), "fromString"), "nil");
    EXPECT_EQ(GlobalText(State(), "stringMessage"), "precompiled chunks load only from packages");
    EXPECT_EQ(GlobalText(State(), "fromReader"), "nil");
    EXPECT_EQ(GlobalText(State(), "readerMessage"), "precompiled chunks load only from packages");
    EXPECT_EQ(GlobalText(State(), "sourceString"), "42");
    EXPECT_EQ(GlobalText(State(), "sourceReader"), "43");
    EXPECT_EQ(GlobalText(State(), "badReader"), "nil");
    EXPECT_NE(GlobalText(State(), "badReaderMessage").find("reader function must return a string"), std::string::npos);

    // Packaged bytecode still loads and runs.
    MakeAsset("Packaged.lua", DumpChunk("packaged = 'ran'"));
    ASSERT_TRUE(Lua()->ExecuteLuaAsset(Handle(m_Assets.back())));
    EXPECT_EQ(GlobalText(State(), "packaged"), "ran");
}

TEST_F(LuaGuardsTest, PackagedBytecodeWithAnAbsentStringIsRefused)
{
    // luac never writes a string of size 0 (the size counts the zero): one that stands for a string
    // constant was a null string that indexing a table with it read through, and one for a local's
    // or upvalue's name, a null name that an error message naming it read through.
    const char* sources[] = {
        "return t.ab",                                   // a constant
        "local ab = 1 return ab",                        // a local's name
        "local ab = 1 return function() return ab end",  // the inner function's upvalue name
    };
    int index = 0;
    for (const char* source : sources)
    {
        SCOPED_TRACE(source);
        const std::string id = "Absent" + std::to_string(index++) + ".lua";
        MakeAsset(id.c_str(), DumpWithAbsentString(source));
        ExpectAssert((id + "_Chunk: bad string in precompiled chunk").c_str());
        lua_getfield(State(), LUA_GLOBALSINDEX, (id + "_Chunk").c_str());
        EXPECT_TRUE(lua_isnil(State(), -1));
        lua_settop(State(), 0);
    }

    // A function's source may be absent (stripped chunks leave it out): Lua names it "=?".
    MakeAsset("Stripped.lua", DumpWithAbsentString("stripped = debug.getinfo(1, 'S').source", "ab"));
    ASSERT_TRUE(Lua()->ExecuteLuaAsset(Handle(m_Assets.back())));
    EXPECT_EQ(GlobalText(State(), "stripped"), "=?");
}

TEST_F(LuaGuardsTest, BytecodeThatRaisesAtItsFirstInstructionIsAFailedCall)
{
    // "local t = {}" dumped, its first instruction (NEWTABLE 0 0 0) asking for a hash part too large
    // to make. The error is raised before the function has saved any instruction, so the call stack
    // the error handler writes names its caller from the instruction before its code: that read is
    // what the sanitizer build watches.
    std::string bytecode = DumpChunk("local t = {}");
    const uint32_t code[2] = {CREATE_ABC(OP_NEWTABLE, 0, 0, 0), CREATE_ABC(OP_RETURN, 0, 1, 0)};
    const size_t at = bytecode.find(std::string(reinterpret_cast<const char*>(code), sizeof(code)));
    ASSERT_NE(at, std::string::npos);
    const uint32_t huge = CREATE_ABC(OP_NEWTABLE, 0, 0, MAXARG_C);
    bytecode.replace(at, sizeof(huge), std::string(reinterpret_cast<const char*>(&huge), sizeof(huge)));

    MakeAsset("Overflow.lua", bytecode);
    EXPECT_FALSE(Lua()->ExecuteLuaAsset(Handle(m_Assets.back())));
    EXPECT_GE(CountLog("table overflow"), 1);
    EXPECT_TRUE(Lua()->ExecuteString("after = 1"));
    EXPECT_EQ(GlobalText(State(), "after"), "1");
}

TEST_F(LuaGuardsTest, ARunawayCallEndsWithAnErrorNamingItsChunk)
{
    m_Budget = 200000;
    ASSERT_TRUE(
        Lua()->ExecuteString("function Catching() while true do pcall(function() while true do end end) end end\n"
                             "function InCoroutine() while true do coroutine.resume(coroutine.create(function() while "
                             "true do end end)) end end\n"
                             "function InHandler() xpcall(function() while true do end end, function() while true do "
                             "end end) end\n"
                             "function Modest() local n = 0 for i = 1, 30000 do n = n + 1 end return n end\n"));
    struct Case
    {
        const char* m_pFunction;
        const char* m_pError;
        /// The hook cleared by a script's earlier call: the next call installs it again.
        bool m_ClearHookFirst;
    };
    const Case cases[] = {
        {"Loop.lua_Chunk", "[string \"Loop.lua_Chunk\"]:1: instruction budget of 200000 spent", false},
        // Catching the error, or running the loop in coroutines, does not get past the budget.
        {"Catching", "instruction budget of 200000 spent", false},
        {"InCoroutine", "instruction budget of 200000 spent", false},
        // xpcall calls its handler where the hook raised, inside the hook.
        {"InHandler", "instruction budget of 200000 spent", false},
        {"Loop.lua_Chunk", "[string \"Loop.lua_Chunk\"]:1: instruction budget of 200000 spent", true},
    };
    MakeAsset("Loop.lua", "while true do end");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pFunction);
        if (c.m_ClearHookFirst)
        {
            ASSERT_TRUE(Lua()->ExecuteString("debug.sethook()"));
        }
        ClearLog();
        EXPECT_FALSE(Lua()->ExecuteFunction(c.m_pFunction, ""));
        EXPECT_TRUE(LogContains(std::string("LuaSystem::ExecuteFunctionV() - '") + c.m_pFunction +
                                "()' - lua_pcall() runtime error:  "));
        EXPECT_TRUE(LogContains(c.m_pError));
        EXPECT_EQ(lua_gettop(State()), 0);
        // The next call has a budget of its own.
        float sum = 0.0f;
        EXPECT_TRUE(Lua()->ExecuteFunction("Modest", ">f", &sum));
        EXPECT_EQ(sum, 30000.0f);
    }
}

TEST_F(LuaGuardsTest, ACallThatFillsTheHeapsEndsInNotEnoughMemory)
{
    // The fall-back from "Lua" into the overflow heaps asserts once per step.
    m_Asserts.SetAnswer(AssertAction_Skip);
    Heap* pDebug = MemoryManager::Instance().GetHeap("Debug");
    Heap* pLua = MemoryManager::Instance().GetHeap("Lua");
    Heap* pOverflow = MemoryManager::Instance().GetHeap("Overflow");
    const unsigned long debugUsed = pDebug->GetSizeUsed();
    const unsigned long luaUsed = pLua->GetSizeUsed() + pOverflow->GetSizeUsed();
    // Large strings fill the heaps in a few thousand allocations (the end-to-end test fills them
    // with small tables).
    ASSERT_TRUE(Lua()->ExecuteString("function Hog() local kept, block = {}, string.rep('x', 65536) for i = 1, 100000 "
                                     "do kept[i] = block .. i end end"));
    EXPECT_FALSE(Lua()->ExecuteFunction("Hog", ""));
    EXPECT_TRUE(LogContains(
        "LuaSystem::ExecuteFunctionV() - 'Hog()' - lua_pcall() memory allocation error:  not enough memory"));
    EXPECT_EQ(pDebug->GetSizeUsed(), debugUsed);
    // The failed call's garbage is collected at once: "Lua" and "Overflow" have their room again
    // (less what the grown string table keeps until later collections shrink it).
    EXPECT_LT(pLua->GetSizeUsed() + pOverflow->GetSizeUsed(), luaUsed + pLua->GetSize() / 2)
        << luaUsed << " " << pLua->GetSizeUsed() << " " << pOverflow->GetSizeUsed();
    EXPECT_TRUE(Lua()->ExecuteString("after = {1, 2, 3}"));
    m_Asserts.Clear();
}

TEST_F(LuaGuardsTest, AForgedModuleObjectIsABadArgument)
{
    // A zero-byte userdata given the module's protected metatable through the debug library.
    ASSERT_TRUE(Lua()->ExecuteString("local forged = newproxy(false)\n"
                                     "debug.setmetatable(forged, debug.getregistry()['Engine.StandInObject'])\n"
                                     "ok, message = pcall(Engine.GetResourceName, forged)\n"
                                     "sigOk, sigMessage = pcall(Engine.ArgSig_AddString, forged)\n"));
    EXPECT_EQ(GlobalText(State(), "ok"), "false");
    EXPECT_NE(GlobalText(State(), "message")
                  .find("Error in GetResourceName, expected a ResourceHandle * at argument "
                        "number 1"),
              std::string::npos);
    EXPECT_EQ(GlobalText(State(), "sigOk"), "false");
    EXPECT_NE(GlobalText(State(), "sigMessage").find("expected a ArgSig * at argument number 1"), std::string::npos);
}
