#pragma once
// A bare Lua state with the base library and the module "Engine", for the binding's tests: scripts
// run protected, and their results or error text come back as strings.
#include "VorpGame/Wii/LuaBindingRuntime.h"

#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include <gtest/gtest.h>

#include <string>

class LuaBindingState
{
public:
    LuaBindingState()
    {
        m_pState = luaL_newstate();
        lua_pushcfunction(m_pState, luaopen_base);
        lua_call(m_pState, 0, 0);
        lua_pushcfunction(m_pState, luaopen_math);
        lua_call(m_pState, 0, 0);
        lua_pushcfunction(m_pState, luaopen_Engine);
        lua_call(m_pState, 0, 0);
        lua_settop(m_pState, 0);
    }
    ~LuaBindingState() { lua_close(m_pState); }
    LuaBindingState(const LuaBindingState&) = delete;
    LuaBindingState& operator=(const LuaBindingState&) = delete;

    /// Runs the chunk with the values on the stack as `...`; its results joined by "," (tostring), or
    /// "error: " and the message.
    std::string Run(const std::string& code, int numArgs = 0)
    {
        lua_State* L = m_pState;
        const int base = lua_gettop(L) - numArgs;
        if (luaL_loadbuffer(L, code.data(), code.size(), "test") != 0)
            return "compile: " + std::string(lua_tostring(L, -1));
        lua_insert(L, base + 1);
        if (lua_pcall(L, numArgs, LUA_MULTRET, 0) != 0)
        {
            std::string message = "error: " + std::string(lua_tostring(L, -1));
            lua_settop(L, base);
            return message;
        }
        std::string joined;
        for (int i = base + 1; i <= lua_gettop(L); ++i)
        {
            lua_getglobal(L, "tostring");
            lua_pushvalue(L, i);
            lua_call(L, 1, 1);
            joined += (i > base + 1 ? "," : "") + std::string(lua_tostring(L, -1));
            lua_pop(L, 1);
        }
        lua_settop(L, base);
        return joined;
    }

    /// Pushes an object of the type of that mangled name.
    void Push(void* pObject, const char* pMangled, int own = 0)
    {
        swig_type_info* pType = SWIG_Lua_FindType(pMangled);
        ASSERT_NE(pType, nullptr) << pMangled;
        SWIG_Lua_NewPointerObj(m_pState, pObject, pType, own);
    }

    void Collect() { lua_gc(m_pState, LUA_GCCOLLECT, 0); }

    lua_State* m_pState;
};
