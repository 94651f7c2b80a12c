// Calls into Lua through the Lua system against the raw Lua API doing the same work: the system's
// overhead (lock, heap scope, signature parsing, error handler, stack checks) is the ratio.
#include "Tools/Engine/Core/Asset.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Script/LuaAsset.h"
#include "Tools/Engine/Script/LuaObject.h"
#include "Tools/Engine/Script/LuaSystem.h"
#include "tests/Support/LuaHarness.h"

#include <benchmark/benchmark.h>
#include <lua.h>

namespace
{
// Times a global function call and a method call, each once through LuaSystem and once through the
// raw API on the same lua_State. The four benchmarks share a single setup that starts the harness,
// runs this script and creates one object. Each fetches that setup before its loop, so the startup
// is not timed. The scripts only double a number, which leaves the cost of the call itself to
// dominate.
const char kScript[] = "Bench = {}\n"
                       "function Bench:New() return setmetatable({scale = 2}, {__index = Bench}) end\n"
                       "function Bench:Scale(x) return x * self.scale end\n"
                       "function Twice(x) return x * 2 end\n";

/// The Lua system, started once for the program, with the script run and one object of it.
struct LuaBenchSetup
{
    LuaBenchSetup()
    {
        StartLuaHarness(0x400000);
        LuaSystem::GetInstance()->ExecuteString(kScript);

        m_pAsset = new LuaAsset;
        m_pAsset->Resource::Init(ResourceID("Bench.lua"), "Bench.lua", false);
        // The class is already defined; the object's chunk run needs only a chunk global.
        LuaSystem::GetInstance()->ExecuteString("Bench.lua_Chunk = function() end");
        // The handle is looked up by resource ID, so the asset has to be registered first.
        ResourceSystem::Instance()->AddResource(m_pAsset);
        ResourceHandle* pHandle = ResourceSystem::Instance()->GetHandle(m_pAsset->GetResourceID());
        m_pObject = new LuaObject(pHandle);
        // Gives back the handle obtained above once the object has been constructed from it.
        pHandle->Release();
    }

    LuaAsset* m_pAsset;
    LuaObject* m_pObject;
};

LuaBenchSetup& Setup()
{
    // Created by whichever benchmark runs first, so any of them can be run alone.
    static LuaBenchSetup s_Setup;
    return s_Setup;
}

void BM_ExecuteFunction(benchmark::State& state)
{
    Setup();
    LuaSystem* pLua = LuaSystem::GetInstance();
    double x = 1.0, result = 0.0;
    for (auto _ : state)
    {
        // The signature lists a double in and a double out, and the arguments must agree with it:
        // x by value, the result by address. With x = 1 the result is 2.
        pLua->ExecuteFunction("Twice", "d>d", x, &result);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_ExecuteFunction);

void BM_RawFunctionCall(benchmark::State& state)
{
    Setup();
    lua_State* pState = LuaSystem::GetInstance()->GetLuaState();
    double x = 1.0, result = 0.0;
    for (auto _ : state)
    {
        lua_getfield(pState, LUA_GLOBALSINDEX, "Twice");
        lua_pushnumber(pState, static_cast<lua_Number>(x));
        // Takes the function and its argument off the stack and leaves one result; the final 0
        // means no error handler.
        lua_pcall(pState, 1, 1, 0);
        result = lua_tonumber(pState, -1);
        // Empties the stack, so it doesn't grow from one iteration to the next.
        lua_settop(pState, 0);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_RawFunctionCall);

void BM_ExecuteLuaObject(benchmark::State& state)
{
    LuaObject* pObject = Setup().m_pObject;
    LuaSystem* pLua = LuaSystem::GetInstance();
    double x = 1.0, result = 0.0;
    for (auto _ : state)
    {
        pLua->ExecuteLuaObject(pObject, "Scale", "d>d", x, &result);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_ExecuteLuaObject);

void BM_RawMethodCall(benchmark::State& state)
{
    // The object's table is reached as a global under this name.
    const char* pName = Setup().m_pObject->GetName();
    lua_State* pState = LuaSystem::GetInstance()->GetLuaState();
    double x = 1.0, result = 0.0;
    for (auto _ : state)
    {
        lua_getfield(pState, LUA_GLOBALSINDEX, pName);
        lua_getfield(pState, -1, "Scale");
        // The stack holds object then function; the swap puts the function below the object, which
        // becomes self. With x pushed, that makes the two arguments passed to lua_pcall.
        lua_insert(pState, -2);
        lua_pushnumber(pState, static_cast<lua_Number>(x));
        lua_pcall(pState, 2, 1, 0);
        result = lua_tonumber(pState, -1);
        lua_settop(pState, 0);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_RawMethodCall);
} // namespace

BENCHMARK_MAIN();
