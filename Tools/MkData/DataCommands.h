#pragma once
// The data tool's commands for the engine's own files: editor object data, registry files,
// "Memory.registry", key-binding files and package databases. Each reads a text source and
// returns the file's bytes; README.md in this folder describes every source form.
#include "Tools/Engine/Data/ICompression.h"

#include <string>
#include <vector>

namespace MkData
{
std::string MakeObjectData(const std::string& text, const std::string& fileName,
                           ICompression::CompressionLevelID level);
std::string MakeRegistry(const std::string& text, const std::string& fileName);
std::string MakeMemoryRegistry(const std::string& text, const std::string& fileName);
std::string MakeKeyBindings(const std::string& text, const std::string& fileName);
/// Relative asset file names of the manifest are looked for in each folder in turn.
/// The index is compressed at `level` (none: plain); the asset bytes never are.
std::string MakeDatabase(const std::string& text, const std::string& fileName, const std::vector<std::string>& folders,
                         ICompression::CompressionLevelID level);
} // namespace MkData
