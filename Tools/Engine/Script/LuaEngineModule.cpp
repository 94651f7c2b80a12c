#include "Tools/Engine/Script/LuaSystem.h"

#include <lua.h>

// Until the Lua binding lands, the script module is the empty table "Engine".
extern "C" int luaopen_Engine(lua_State* pState)
{
    lua_newtable(pState);
    lua_pushvalue(pState, -1);
    lua_setfield(pState, LUA_GLOBALSINDEX, "Engine");
    return 1;
}
