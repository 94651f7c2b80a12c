// The two hand-written natives: a Flash component, a movie variable path and a Lua list, handed to
// the component as a temporary array. The list is read without metamethods; a hole or a value that
// is no number stores 0, and a third argument that is no table is an empty list.
#include "VorpGame/Wii/LuaBindingFlashNatives.h"

#include "Tools/Engine/Foundation/VQMemory.h"
#include "VorpGame/Wii/LuaBindingRuntime.h"

namespace
{
/// The temporary array, from the engine allocator under the binding's source name; freed by its
/// destructor also when the component's call raises.
template <class T> struct TemporaryArray
{
    explicit TemporaryArray(int count)
        : m_pValues(count > 0 ? static_cast<T*>(VQmalloc(static_cast<unsigned long>(count) * sizeof(T),
                                                         "WiiLuaBind_wrap.cxx", __LINE__))
                              : nullptr)
    {
    }
    ~TemporaryArray() { VQfree(m_pValues); }
    TemporaryArray(const TemporaryArray&) = delete;
    TemporaryArray& operator=(const TemporaryArray&) = delete;
    T* m_pValues;
};

template <class T, class Read>
int SetArray(lua_State* L, const char* pFunction, void (*pAdapter)(void*, const char*, const T*, int), Read read)
{
    static swig_type_info* s_pComponentType = SWIG_Lua_FindType("_p_FlashComponent");
    void* pComponent = SWIG_Lua_MustGetPtr(L, 1, s_pComponentType, 0, pFunction);
    const char* pPath = SWIG_Lua_ToText(L, 2);
    const int count = lua_istable(L, 3) ? static_cast<int>(lua_objlen(L, 3)) : 0;
    TemporaryArray<T> values(count);
    if (count > 0 && !values.m_pValues)
    {
        lua_pushfstring(L, "Error in %s, no memory for %d values\n", pFunction, count);
        return lua_error(L);
    }
    for (int i = 0; i < count; ++i)
    {
        lua_rawgeti(L, 3, i + 1);
        values.m_pValues[i] = lua_type(L, -1) == LUA_TNUMBER ? read(L) : T(0);
        lua_pop(L, 1);
    }
    pAdapter(pComponent, pPath, values.m_pValues, count);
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
