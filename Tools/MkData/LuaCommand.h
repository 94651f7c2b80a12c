#pragma once
// The data tool's `lua` command: a script asset's stored form from a Lua source file.
#include <string>

namespace MkData
{
/// A big-endian 32-bit chunk size, then the chunk: the source as it is, or (compiled) the bytecode
/// of the engine's own Lua library. A source that does not compile is an error either way.
std::string MakeLuaAsset(const std::string& source, const std::string& fileName, bool compiled);
} // namespace MkData
