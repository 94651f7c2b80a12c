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
/// A package database's manifest as read: assets and packages in file order.
struct DatabaseManifest
{
    struct Asset
    {
        std::string m_ID;
        std::string m_Type;
        std::string m_File; ///< as the manifest names it
        std::string m_Path; ///< where it was found (the last folder tried when it is nowhere)
        int m_Line = 0;
    };
    struct Package
    {
        std::string m_Name;
        std::vector<int> m_Indices; ///< positions in m_Assets, in load order
        int m_Line = 0;
    };
    std::string m_FileName;
    std::vector<Asset> m_Assets;
    std::vector<Package> m_Packages;
};

/// Relative asset file names of the manifest are looked for in each folder in turn; the files are
/// not read yet.
DatabaseManifest ReadDatabaseManifest(const std::string& text, const std::string& fileName,
                                      const std::vector<std::string>& folders);
/// The database file. The index is compressed at `level` (none: plain); the asset bytes never are.
std::string WriteDatabase(const DatabaseManifest& manifest, ICompression::CompressionLevelID level);
} // namespace MkData
