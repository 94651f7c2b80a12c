/*
 * Exercises the Lua system directly: what a fresh state offers, how chunks are compiled, counted
 * and dropped, how the collector is stepped, and how bad or precompiled scripts are handled. Most
 * tests make an asset, which compiles its text into a global function named after the asset with
 * _Chunk added, and then run it or build a LuaObject from it. The chunk's reference count is the
 * state these tests share with the system, as loads and objects both add to it. Tests that touch
 * the Lua stack must leave it empty, and collector tests compare readings taken before and after a
 * step.
 */
#include "tests/Engine/Script/ScriptTestSupport.h"

#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/ProfilerCounter.h"
#include "tests/Engine/ToolsLink/PeerCodec.h"

#include <lauxlib.h>

namespace
{
// New gives an instance that finds its methods through Door, and Open returns twice its argument,
// so a correct result proves that both the object and the number got through.
const char kDoor[] = "Door = {}\n"
                     "function Door:New() local o = {open = false}; setmetatable(o, {__index = Door}); return o end\n"
                     "function Door:Open(t) self.open = true; return t * 2 end\n";

// The counter runs on over the whole process, so callers compare it with an earlier reading. They
// switch the profiler probes on first.
int CompletedCollections()
{
    int value = 0;
    ProfilerCounter::GetCounter("LuaSystem\\CompletedCollections")->GetValue(&value);
    return value;
}

// Each pass drops a table and a string that nothing refers to afterwards. The stack is emptied
// completely at the end, so callers must not have values of their own on it.
void MakeGarbage(lua_State* pState, int tables = 2000)
{
    lua_pushstring(pState, ("for i = 1, " + std::to_string(tables) + " do local t = {i, tostring(i)} end").c_str());
    luaL_dostring(pState, lua_tostring(pState, -1));
    lua_settop(pState, 0);
}

/// The door script with the class renamed.
std::string DoorScript(const std::string& className)
{
    std::string script = kDoor;
    // The search resumes after the inserted name, so a class name that itself contains Door cannot
    // be replaced again without end.
    for (size_t at = script.find("Door"); at != std::string::npos; at = script.find("Door", at + className.size()))
        script.replace(at, 4, className);
    return script;
}
} // namespace

TEST_F(ScriptTest, StartsWithTheAllowedLibrariesAndDefines)
{
    ASSERT_NE(State(), nullptr);
    const char* kAbsent[] = {"io", "os", "require", "package", "dofile", "loadfile"};
    for (const char* pName : kAbsent)
    {
        SCOPED_TRACE(pName);
        EXPECT_EQ(GlobalType(pName), LUA_TNIL);
    }
    const char* kPresent[] = {"math", "string", "table", "debug", "print", "Engine"};
    for (const char* pName : kPresent)
    {
        SCOPED_TRACE(pName);
        EXPECT_NE(GlobalType(pName), LUA_TNIL);
    }
    const char* pConfig = nullptr;
    const char* pPlatform = nullptr;
    ASSERT_TRUE(Lua()->ExecuteString("function Defines() return DEFINE_BuildConfig, DEFINE_PlatformType end"));
    // In the signature, letters before > are arguments and letters after it are results: here
    // nothing goes in and two strings come out.
    ASSERT_TRUE(Lua()->ExecuteFunction("Defines", ">ss", &pConfig, &pPlatform));
    EXPECT_STREQ(pConfig, "_DEBUG");
    EXPECT_STREQ(pPlatform, "WII");
    EXPECT_EQ(lua_gettop(State()), 0);
}

TEST_F(ScriptTest, NumbersAreSinglePrecision)
{
    double value = 0.0;
    ASSERT_TRUE(Lua()->ExecuteString("function Third(x) return x / 3 end"));
    ASSERT_TRUE(Lua()->ExecuteFunction("Third", "d>d", 1.0, &value));
    // The expected value is divided as float and then widened, about 0.33333334. A Lua built with
    // double numbers would give 0.33333333333333331 and fail the exact comparison.
    EXPECT_EQ(value, static_cast<double>(1.0f / 3.0f));
    const char* pText = nullptr;
    ASSERT_TRUE(Lua()->ExecuteString("function Text(x) return tostring(x) end"));
    ASSERT_TRUE(Lua()->ExecuteFunction("Text", "d>s", 0.1, &pText));
    EXPECT_STREQ(pText, "0.1");
}

TEST_F(ScriptTest, ChunkReferencesFollowLoadsObjectsAndUnbinds)
{
    LuaAsset* pAsset = MakeAsset("Door.lua", kDoor);
    EXPECT_EQ(ChunkCount("Door.lua"), 1);
    EXPECT_EQ(GlobalType("Door.lua_Chunk"), LUA_TFUNCTION);

    // A second load of the same asset replaces the global and counts again.
    LoadStored(pAsset, StoredForm("Replaced = true\n"));
    // The first load counted one and this one makes two, although only the newer function is left
    // under the global name.
    EXPECT_EQ(ChunkCount("Door.lua"), 2);
    EXPECT_TRUE(Lua()->ExecuteLuaAsset(Handle(pAsset)));
    EXPECT_EQ(GlobalType("Replaced"), LUA_TBOOLEAN);
    // Door is still nil because loading compiles a chunk without running it, and the door script
    // was replaced before anything ran it.
    EXPECT_EQ(GlobalType("Door"), LUA_TNIL);
    // This third load raises the count to 3 and the two unloads bring it back to 1. It also puts
    // the door script back for the object below.
    LoadStored(pAsset, StoredForm(kDoor));
    Lua()->UnloadChunk(Handle(pAsset));
    Lua()->UnloadChunk(Handle(pAsset));
    EXPECT_EQ(ChunkCount("Door.lua"), 1);

    {
        // Making the object adds a reference and runs the chunk, which is what defines the Door
        // class it needs.
        LuaObject object(Handle(pAsset));
        EXPECT_EQ(ChunkCount("Door.lua"), 2);
        EXPECT_STREQ(object.GetClassName(), "Door");
        EXPECT_EQ(GlobalType(object.GetName()), LUA_TTABLE);
        // The asset gives its reference back, 2 to 1, and the object's own keeps the chunk alive,
        // so Open can still be called and returns 4 * 2 = 8.
        pAsset->Unbind();
        EXPECT_EQ(ChunkCount("Door.lua"), 1);
        EXPECT_EQ(GlobalType("Door.lua_Chunk"), LUA_TFUNCTION);
        double twice = 0.0;
        EXPECT_TRUE(Lua()->ExecuteLuaObject(&object, "Open", "d>d", 4.0, &twice));
        EXPECT_EQ(twice, 8.0);
    }
    // Leaving the scope destroyed the object and with it the last reference, so the entry and the
    // global function are both gone.
    EXPECT_EQ(ChunkCount("Door.lua"), 0);
    EXPECT_EQ(Lua()->FindChunk("Door.lua"), nullptr);
    EXPECT_EQ(GlobalType("Door.lua_Chunk"), LUA_TNIL);
}

TEST_F(ScriptTest, ClassNameIsTheIdUpToItsFirstDot)
{
    const char* kIds[] = {"Door.lua", "Door"};
    for (const char* pId : kIds)
    {
        SCOPED_TRACE(pId);
        LuaAsset* pAsset = MakeAsset(pId, kDoor);
        LuaObject object(Handle(pAsset));
        EXPECT_STREQ(object.GetClassName(), "Door");
        // The object's ID follows the class name, so two objects of one class get different global
        // names.
        EXPECT_EQ(std::string(object.GetName()), "Door_" + std::to_string(object.GetID()));
        EXPECT_EQ(GlobalType(object.GetName()), LUA_TTABLE);
        pAsset->Unbind();
    }
}

TEST_F(ScriptTest, RemovingAReferenceAtZeroDropsTheEntryOnly)
{
    LuaAsset* pAsset = MakeAsset("Door.lua", kDoor);
    ResourceHandle* pHandle = Handle(pAsset);
    // Noted beforehand so the check at the end can show that this path leaves the handle's own
    // count alone.
    const unsigned int handleRefs = pHandle->GetRefCount();
    // Force the count to zero without giving the handle reference back, as a mismatched caller would.
    const_cast<LuaSystem::ChunkData*>(Lua()->FindChunk("Door.lua"))->m_RefCount = 0;
    Lua()->RemoveChunkRef(pHandle);
    ExpectAssert("RefCount is already zero!");
    EXPECT_EQ(Lua()->FindChunk("Door.lua"), nullptr);
    EXPECT_EQ(GlobalType("Door.lua_Chunk"), LUA_TNIL);
    EXPECT_EQ(pHandle->GetRefCount(), handleRefs);
    // An unknown asset is ignored.
    Lua()->RemoveChunkRef(pHandle);
}

TEST_F(ScriptTest, StepCountBoundsTheFrameAndAFinishedCycleEndsIt)
{
    ProfilerProbes::Instance().SetEnabled(true);
    RegistryInt stepCount("LuaSystem", "StepCount", 1);
    RegistryInt stepSize("LuaSystem", "StepSize", 50);
    // Three steps are allowed, and each could finish a cycle. A count of exactly one more shows
    // that the frame stopped after the first.
    stepCount = 3;
    // Steps large enough to finish a cycle each: the first completion ends the frame.
    stepSize = 100000;
    MakeGarbage(State());
    int before = CompletedCollections();
    Lua()->GarbageCollect();
    EXPECT_EQ(CompletedCollections(), before + 1);

    // No steps: the garbage stays.
    stepCount = 0;
    MakeGarbage(State());
    // LUA_GCCOUNT reports kilobytes in use. Nothing may allocate in Lua between this reading and
    // the next, or the equality below would fail.
    const int kilobytes = lua_gc(State(), LUA_GCCOUNT, 0);
    before = CompletedCollections();
    Lua()->GarbageCollect();
    EXPECT_EQ(CompletedCollections(), before);
    EXPECT_EQ(lua_gc(State(), LUA_GCCOUNT, 0), kilobytes);
}

TEST_F(ScriptTest, RequestedFullCollectionRunsOnceAndClears)
{
    ProfilerProbes::Instance().SetEnabled(true);
    RegistryBool request("LuaSystem", "RequestFullCollection", false);
    MakeGarbage(State());
    const int kilobytes = lua_gc(State(), LUA_GCCOUNT, 0);
    const int before = CompletedCollections();
    request = true;
    Lua()->GarbageCollect();
    // The system clears the request itself, so a later frame does not repeat the full collection.
    EXPECT_FALSE(static_cast<bool>(request));
    EXPECT_EQ(CompletedCollections(), before + 1);
    EXPECT_LT(lua_gc(State(), LUA_GCCOUNT, 0), kilobytes);
}

TEST_F(ScriptTest, CollectorRunsOnlyWhenStepped)
{
    const int kilobytes = lua_gc(State(), LUA_GCCOUNT, 0);
    MakeGarbage(State());
    // No call steps the collector between the two readings, so the dropped tables still count as
    // used memory.
    EXPECT_GT(lua_gc(State(), LUA_GCCOUNT, 0), kilobytes);
}

TEST_F(ScriptTest, SyntaxErrorAssertsReportsAndLeavesNoChunk)
{
    MakeAsset("Bad.lua", "function Broken(");
    ExpectAssert("Lua Syntax Error in 'Bad.lua':");
    EXPECT_EQ(m_Tap.GetSentCount("Lua_Error"), 1);
    // The debugger's payload: the chunk's file, no line, Lua's message.
    const std::vector<unsigned char> payload = m_Tap.GetLastPayload("Lua_Error");
    // Moves forward with every value read, so the fields must be taken in the order they were
    // sent. Ending at the payload's size shows that nothing follows the message.
    size_t pos = 0;
    EXPECT_EQ(PeerCodec::GetString(payload, &pos), "Bad.lua");
    EXPECT_EQ(PeerCodec::GetInt(payload, &pos), -1);
    const std::string message = PeerCodec::GetString(payload, &pos);
    EXPECT_NE(message.find("Bad.lua_Chunk"), std::string::npos) << message;
    EXPECT_EQ(pos, payload.size());
    // Lua leaves its error message on the stack when compiling fails, so an empty stack shows that
    // it was taken off.
    EXPECT_EQ(lua_gettop(State()), 0);
    EXPECT_EQ(Lua()->FindChunk("Bad.lua"), nullptr);
    EXPECT_EQ(GlobalType("Bad.lua_Chunk"), LUA_TNIL);
}

TEST_F(ScriptTest, EmptyChunkCompilesAndDefinesNothing)
{
    MakeAsset("Empty.lua", "");
    EXPECT_EQ(ChunkCount("Empty.lua"), 1);
    lua_getfield(State(), LUA_GLOBALSINDEX, "_G");
    // Counted after the load, so the chunk's own global function is in both totals and any
    // difference would come from running it.
    int globals = 0;
    lua_pushnil(State());
    while (lua_next(State(), -2))
    {
        ++globals;
        // Pops the value and keeps the key, which lua_next needs to find the following entry.
        // After the last entry it has removed the key too, leaving just the table to pop.
        lua_pop(State(), 1);
    }
    lua_pop(State(), 1);
    ResourceHandle* pHandle = Handle(m_Assets.back());
    EXPECT_TRUE(Lua()->ExecuteLuaAsset(pHandle));
    lua_getfield(State(), LUA_GLOBALSINDEX, "_G");
    int after = 0;
    lua_pushnil(State());
    while (lua_next(State(), -2))
    {
        ++after;
        lua_pop(State(), 1);
    }
    lua_pop(State(), 1);
    EXPECT_EQ(after, globals);
}

namespace
{
// lua_dump hands over the bytecode in pieces. They are appended by size because they may contain
// zero bytes, and returning 0 tells it to go on.
int Writer(lua_State*, const void* pData, size_t size, void* pUser)
{
    static_cast<std::string*>(pUser)->append(static_cast<const char*>(pData), size);
    return 0;
}

std::string Bytecode(lua_State* pState, const char* pSource)
{
    std::string bytes;
    // Compiles without running. The function stays on the stack through the dump and is popped
    // afterwards.
    EXPECT_EQ(luaL_loadstring(pState, pSource), 0);
    lua_dump(pState, &Writer, &bytes);
    lua_pop(pState, 1);
    return bytes;
}
} // namespace

TEST_F(ScriptTest, BytecodeBehavesAsSourceAndLoadsOnlyFromPackages)
{
    // Renamed to Gate because an object's class comes from its asset's id, and Gate.lua therefore
    // needs a table called Gate.
    const std::string bytecode = Bytecode(State(), DoorScript("Gate").c_str());
    ASSERT_EQ(bytecode[0], '\x1b');
    const char* kIds[] = {"Door.lua", "Gate.lua"};
    for (const char* pId : kIds)
    {
        SCOPED_TRACE(pId);
        // Comparing pointers is enough here, since pId is a copy of an element of kIds.
        LuaAsset* pAsset = MakeAsset(pId, pId == kIds[0] ? std::string(kDoor) : bytecode);
        LuaObject object(Handle(pAsset));
        double twice = 0.0;
        EXPECT_TRUE(Lua()->ExecuteLuaObject(&object, "Open", "d>d", 2.5, &twice));
        EXPECT_EQ(twice, 5.0);
    }
    // Pushed by the tools, outside any package: bytecode takes the compile-failure path.
    MakeAsset("Pushed.lua", bytecode, Asset::PackageID_Pushed);
    ExpectAssert("Lua Syntax Error in 'Pushed.lua':");
    EXPECT_EQ(Lua()->FindChunk("Pushed.lua"), nullptr);
    // Source with the same package ID loads, so it is the bytecode that was refused above and not
    // the pushed asset as such.
    MakeAsset("PushedSource.lua", kDoor, Asset::PackageID_Pushed);
    EXPECT_EQ(ChunkCount("PushedSource.lua"), 1);
}

TEST_F(ScriptTest, DamagedStoredFormsAssertAndLoadNoChunk)
{
    struct Case
    {
        const char* m_pName;
        std::string m_Bytes;
    };
    std::string negative = StoredForm("x = 1");
    // Sets the top bit of the first byte, which turns the stored length negative.
    negative[0] = '\x80';
    std::string beyond = StoredForm("x = 1");
    // The text x = 1 has five characters, so a length of 6 reaches one byte past the end.
    beyond[3] = 6;
    // The size is given explicitly because a string built from the literal alone would stop at the
    // first zero and be empty.
    const Case kCases[] = {{"negative", negative}, {"beyond", beyond}, {"short header", std::string("\0\0", 2)}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.m_pName);
        LuaAsset asset;
        asset.Resource::Init(ResourceID("Damaged.lua"), "Damaged.lua", false);
        LoadStored(&asset, c.m_Bytes);
        ExpectAssert("LuaAsset Damaged.lua");
        EXPECT_EQ(Lua()->FindChunk("Damaged.lua"), nullptr);
        asset.Uninit();
    }
}

TEST_F(ScriptTest, ResTypeAssetGivesItsReferenceBackAtUninit)
{
    ResTypeAsset* pAsset = MakeAsset<ResTypeAsset>("Kind.lua", "Kind = 7");
    EXPECT_EQ(ChunkCount("Kind.lua"), 1);
    // Unlike LuaAsset, which gives its reference back here, this type keeps it until Uninit, so
    // the count stays at 1.
    pAsset->Unbind();
    EXPECT_EQ(ChunkCount("Kind.lua"), 1);
    m_pResources->RemoveResource(pAsset);
    pAsset->Uninit();
    EXPECT_EQ(ChunkCount("Kind.lua"), 0);
    delete pAsset;
    // The asset was deleted by hand, so its pointer is taken off the fixture's list. This works
    // because it was the last one made.
    m_Assets.pop_back();
}

TEST_F(ScriptTest, ReloadedLuaAssetRerunsItsChunk)
{
    LuaAsset* pAsset = MakeAsset("Door.lua", kDoor);
    // With the global cleared, a Door table after the event can come only from the chunk having
    // run again.
    ASSERT_TRUE(Lua()->ExecuteString("Door = nil"));
    ArgList reloaded("AssetReloaded", Handle(pAsset));
    m_pResources->GetChannel()->SendEvent(reloaded);
    EXPECT_EQ(GlobalType("Door"), LUA_TTABLE);

    ArgList loaded("PackageLoaded", static_cast<const char*>("Database"), static_cast<const char*>("Package"));
    m_pResources->GetChannel()->SendEvent(loaded);
    EXPECT_EQ(m_Tap.GetSentCount("Lua_Sync"), 1);
}

class ScriptWithoutStateTest : public ScriptTest
{
protected:
    // Set in the constructor because GoogleTest builds the fixture before it calls SetUp; the test
    // body would be too late.
    ScriptWithoutStateTest() { m_StartLua = false; }
};

TEST_F(ScriptWithoutStateTest, EveryEntryPointDoesNothing)
{
    ASSERT_EQ(State(), nullptr);
    // Starts at a value the call could overwrite, so finding 1.0 at the end shows that the failed
    // call left its result alone.
    double value = 1.0;
    EXPECT_FALSE(Lua()->ExecuteFunction("f", "d>d", 1.0, &value));
    EXPECT_FALSE(Lua()->ExecuteString("x = 1"));
    EXPECT_FALSE(Lua()->LoadChunk(nullptr, "x = 1", 5));
    Lua()->GarbageCollect();
    Lua()->ForceFullGarbageCollect();
    Lua()->PushLuaContext(nullptr);
    Lua()->PopLuaContext();
    EXPECT_EQ(Lua()->GetLuaContext(), nullptr);
    EXPECT_EQ(value, 1.0);
    LuaAsset asset;
    asset.Resource::Init(ResourceID("Door.lua"), "Door.lua", false);
    // An asset's whole life, load, unbind and uninit, must also pass without a Lua state.
    LoadStored(&asset, StoredForm(kDoor));
    asset.Unbind();
    asset.Uninit();
}
