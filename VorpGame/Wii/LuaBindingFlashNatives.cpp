// The two hand-written natives: a Flash component, a movie variable path and a Lua list, handed to
// the component as a temporary array. The list is read without metamethods; a hole or a value that
// is no number stores 0, and a third argument that is no table is an empty list.
#include "VorpGame/Wii/LuaBindingFlashNatives.h"

#include "VorpGame/Wii/LuaBindingRuntime.h"

#include <vector>

namespace
{
template <class T, class Read>
int SetArray(lua_State* L, const char* pFunction, void (*pAdapter)(void*, const char*, const T*, int), Read read)
{
    static swig_type_info* s_pComponentType = SWIG_Lua_FindType("_p_FlashComponent");
    void* pComponent = SWIG_Lua_MustGetPtr(L, 1, s_pComponentType, 0, pFunction);
    const char* pPath = SWIG_Lua_ToText(L, 2);
    const int count = lua_istable(L, 3) ? static_cast<int>(lua_objlen(L, 3)) : 0;
    // Released by its destructor also when the component's call raises.
    std::vector<T> values(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        lua_rawgeti(L, 3, i + 1);
        values[static_cast<size_t>(i)] = lua_type(L, -1) == LUA_TNUMBER ? read(L) : T(0);
        lua_pop(L, 1);
    }
    pAdapter(pComponent, pPath, values.data(), count);
    return 0;
}
} // namespace

int LuaBindNative_FlashComponent_SetArrayInt(lua_State* L)
{
    return SetArray<int>(L, "FlashComponent_SetArrayInt", LuaBindAdapt_FlashComponent_SetArrayInt,
                         [](lua_State* pState) { return SWIG_Lua_ToInteger(pState, -1); });
}

int LuaBindNative_FlashComponent_SetArrayFloat(lua_State* L)
{
    return SetArray<float>(L, "FlashComponent_SetArrayFloat", LuaBindAdapt_FlashComponent_SetArrayFloat,
                           [](lua_State* pState) { return SWIG_Lua_ToNumber(pState, -1); });
}
