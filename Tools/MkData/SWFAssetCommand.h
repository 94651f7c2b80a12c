#pragma once
// MkData's `swfasset` command: a movie asset record (the engine's SWFAsset) from a movie
// description: the movie, named "<name>.gfx" after the output's stem, then each bitmap the movie
// imports as an RGBA8 engine texture (a PNG beside the description, or the movie's font atlas).
#include <string>

namespace MkData
{
/// `outPath` names the record; the movie's font atlas goes beside it as "<stem>_fonts.png".
/// `level` as for `movie`.
std::string MakeSWFAsset(const std::string& text, const std::string& fileName, const std::string& folder,
                         const std::string& outPath, int level);
} // namespace MkData
