/*
 * Compiles the source in a fresh Lua state, which catches syntax errors even when the source
 * itself is what gets stored, then puts the chunk behind its size.
 */
#include "Tools/MkData/LuaCommand.h"

#include "Tools/MkData/XmlText.h"

#include <lauxlib.h>
#include <lua.h>

#include <memory>

namespace
{
// lua_dump calls this for each piece it writes; 0 tells it to go on.
int AppendChunk(lua_State*, const void* pData, size_t size, void* pUser)
{
    static_cast<std::string*>(pUser)->append(static_cast<const char*>(pData), size);
    return 0;
}

void Close(lua_State* pState)
{
    lua_close(pState);
}
} // namespace

std::string MkData::MakeLuaAsset(const std::string& source, const std::string& fileName, bool compiled)
{
    std::unique_ptr<lua_State, void (*)(lua_State*)> state(luaL_newstate(), &Close);
    if (!state)
        throw Error(fileName + ": no memory for a Lua state");
    lua_State* pState = state.get();
    // The file name alone, so the same script gives the same bytes on every machine.
    size_t slash = fileName.find_last_of("/\\");
    // The leading '=' makes Lua show the name as it stands.
    std::string chunkName = "=" + (slash == std::string::npos ? fileName : fileName.substr(slash + 1));
    if (luaL_loadbuffer(pState, source.data(), source.size(), chunkName.c_str()) != 0)
        throw Error(fileName + ": " + (lua_tostring(pState, -1) ? lua_tostring(pState, -1) : "does not compile"));

    std::string chunk = source;
    if (compiled)
    {
        chunk.clear();
        lua_dump(pState, &AppendChunk, &chunk);
    }
    // The limit keeps the size positive for a reader that takes it as signed.
    if (chunk.size() > 0x7FFFFFFFu)
        throw Error(fileName + ": the chunk is too large");
    const unsigned int size = static_cast<unsigned int>(chunk.size());
    std::string result;
    // Highest byte first: 258 is stored as 00 00 01 02.
    result.push_back(static_cast<char>(size >> 24));
    result.push_back(static_cast<char>(size >> 16));
    result.push_back(static_cast<char>(size >> 8));
    result.push_back(static_cast<char>(size));
    return result + chunk;
}
