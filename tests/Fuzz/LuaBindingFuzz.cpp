// Calls every command of the module "Engine" (the recording build: no engine object is touched)
// with values drawn from the bytes: nil, numbers (NaN and infinities among them), texts, tables,
// booleans, light userdata, newproxy() userdata, forged userdata of an object's size, userdata of
// other sizes, objects of any of the types (owned or borrowed, deleted ones among them) and uint32
// values; and reads and writes fields of objects. Errors are expected; crashes and undefined
// behaviour are the findings.
#include "VorpGame/Wii/LuaBindingRecording.h"
#include "VorpGame/Wii/LuaBindingRuntime.h"

#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include <cstdint>
#include <cstring>

namespace
{
lua_State* s_pState = nullptr;
int s_NumCommands = 0;

class ByteReader
{
public:
    ByteReader(const uint8_t* pData, size_t size) : m_pData(pData), m_Size(size) {}
    uint8_t Byte() { return m_At < m_Size ? m_pData[m_At++] : 0; }
    uint32_t Word()
    {
        uint32_t word = 0;
        for (int i = 0; i < 4; ++i)
            word = (word << 8) | Byte();
        return word;
    }
    bool Done() const { return m_At >= m_Size; }

private:
    const uint8_t* m_pData;
    size_t m_Size;
    size_t m_At = 0;
};

void PushValue(lua_State* L, ByteReader& reader)
{
    const uint8_t kind = reader.Byte() % 13;
    switch (kind)
    {
    case 0:
        lua_pushnil(L);
        break;
    case 1:
    {
        const uint32_t bits = reader.Word();
        float number = 0.0f;
        std::memcpy(&number, &bits, sizeof(number));
        lua_pushnumber(L, number);
        break;
    }
    case 2:
        lua_pushnumber(L, static_cast<lua_Number>(static_cast<int8_t>(reader.Byte())));
        break;
    case 3:
    {
        char text[8];
        const int length = reader.Byte() % 8;
        for (int i = 0; i < length; ++i)
            text[i] = static_cast<char>(reader.Byte());
        lua_pushlstring(L, text, static_cast<size_t>(length));
        break;
    }
    case 4:
        lua_createtable(L, 0, 0);
        lua_pushnumber(L, 1.0f);
        lua_rawseti(L, -2, 1);
        break;
    case 5:
        lua_pushboolean(L, reader.Byte() & 1);
        break;
    case 6:
        lua_pushlightuserdata(L, LuaBindingRecordingObject());
        break;
    case 7:
        lua_getglobal(L, "newproxy");
        lua_pushboolean(L, 1);
        lua_call(L, 1, 1);
        break;
    case 8:
    {
        // An object's size, with bytes that may name anything.
        uint8_t* pBytes = static_cast<uint8_t*>(lua_newuserdata(L, sizeof(swig_lua_userdata)));
        for (size_t i = 0; i < sizeof(swig_lua_userdata); ++i)
            pBytes[i] = reader.Byte();
        break;
    }
    case 9:
    {
        const size_t size = reader.Byte() % 96;
        std::memset(lua_newuserdata(L, size), reader.Byte(), size);
        break;
    }
    case 10:
    case 11:
    {
        swig_type_info* pType = swig_types[reader.Byte() % swig_module.size];
        const uint8_t flags = reader.Byte();
        SWIG_Lua_NewPointerObj(L, LuaBindingRecordingObject(), pType, flags & 1);
        if (flags & 2)
        {
            // A deleted object: its address is cleared.
            static_cast<swig_lua_userdata*>(lua_touserdata(L, -1))->ptr = nullptr;
        }
        break;
    }
    default:
        SWIG_Lua_PushUInt32(L, reader.Word());
        break;
    }
}

int Step(lua_State* L)
{
    ByteReader& reader = *static_cast<ByteReader*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    const uint8_t mode = reader.Byte();
    if (mode % 4 == 0)
    {
        // A field read or write on a value, or on the module table.
        if (mode & 0x20)
            lua_getglobal(L, "Engine");
        else
            PushValue(L, reader);
        PushValue(L, reader);
        if (mode & 0x10)
        {
            PushValue(L, reader);
            lua_settable(L, 1);
        }
        else
            lua_gettable(L, 1);
        return 0;
    }
    lua_getglobal(L, "Engine");
    const swig_lua_command& command = swig_commands[reader.Word() % static_cast<uint32_t>(s_NumCommands)];
    lua_getfield(L, -1, command.name);
    const int count = reader.Byte() % 10;
    for (int i = 0; i < count; ++i)
        PushValue(L, reader);
    lua_call(L, count, LUA_MULTRET);
    return 0;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    s_pState = luaL_newstate();
    lua_pushcfunction(s_pState, luaopen_base);
    lua_call(s_pState, 0, 0);
    lua_pushcfunction(s_pState, luaopen_Engine);
    lua_call(s_pState, 0, 0);
    lua_settop(s_pState, 0);
    while (swig_commands[s_NumCommands].name)
        ++s_NumCommands;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    ByteReader reader(data, size);
    while (!reader.Done())
    {
        lua_pushcfunction(s_pState, Step);
        lua_pushlightuserdata(s_pState, &reader);
        lua_pcall(s_pState, 1, 0, 0);
        lua_settop(s_pState, 0);
    }
    lua_gc(s_pState, LUA_GCCOLLECT, 0);
    LuaBindingRecordedCalls().clear();
    return 0;
}
