#pragma once
// The data tool's `strings` command: a localisation string table from UTF-8 lines "KEY = text".
#include <string>

namespace MkData
{
/// A big-endian 32-bit byte count, then for each line in file order the key's bytes ending with a
/// zero byte and the text as big-endian UTF-16 ending with a zero unit. A repeated key is written
/// again. Throws Error naming the file and line for a malformed line or text that is not UTF-8.
std::string MakeStringTable(const std::string& source, const std::string& fileName);
} // namespace MkData
