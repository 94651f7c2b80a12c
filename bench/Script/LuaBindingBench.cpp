// The cost of a binding call: `Engine.Vector_GetX(v)` and `v:GetX()` against the same call of a raw
// native function that reads the vector straight from the same userdata, each run by lua_pcall of
// a small Lua function. Goals: at most 1.5 and 2 times the raw call.
#include "Tools/Engine/Foundation/VQMath.h"
#include "VorpGame/Wii/LuaBindingRuntime.h"

#include <benchmark/benchmark.h>
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

namespace
{
int RawGetX(lua_State* L)
{
    const swig_lua_userdata* pObject = static_cast<const swig_lua_userdata*>(lua_touserdata(L, 1));
    lua_pushnumber(L, static_cast<const Vector*>(pObject->ptr)->GetX());
    return 1;
}

/// A state with the module, a vector `v` and the function the chunk returns.
class CallState
{
public:
    explicit CallState(const char* pChunk)
    {
        m_pState = luaL_newstate();
        lua_pushcfunction(m_pState, luaopen_base);
        lua_call(m_pState, 0, 0);
        lua_pushcfunction(m_pState, luaopen_Engine);
        lua_call(m_pState, 0, 0);
        lua_settop(m_pState, 0);
        lua_register(m_pState, "RawGetX", RawGetX);
        luaL_dostring(m_pState, "v = Engine.Vector(1, 2, 3)");
        luaL_loadstring(m_pState, pChunk);
        lua_call(m_pState, 0, 1);
        m_Function = luaL_ref(m_pState, LUA_REGISTRYINDEX);
    }
    ~CallState() { lua_close(m_pState); }

    float Call()
    {
        lua_rawgeti(m_pState, LUA_REGISTRYINDEX, m_Function);
        lua_getglobal(m_pState, "v");
        lua_pcall(m_pState, 1, 1, 0);
        const float x = static_cast<float>(lua_tonumber(m_pState, -1));
        lua_pop(m_pState, 1);
        return x;
    }

private:
    lua_State* m_pState;
    int m_Function;
};

void Run(benchmark::State& state, const char* pChunk)
{
    CallState call(pChunk);
    for (auto _ : state)
        benchmark::DoNotOptimize(call.Call());
}

void BM_RawNativeGetX(benchmark::State& state)
{
    Run(state, "return function(v) return RawGetX(v) end");
}

void BM_ModuleVectorGetX(benchmark::State& state)
{
    Run(state, "return function(v) return Engine.Vector_GetX(v) end");
}

void BM_MethodGetX(benchmark::State& state)
{
    Run(state, "return function(v) return v:GetX() end");
}
} // namespace

BENCHMARK(BM_RawNativeGetX);
BENCHMARK(BM_ModuleVectorGetX);
BENCHMARK(BM_MethodGetX);
BENCHMARK_MAIN();
