#pragma once
// MkData's `movie` command: a UI kit movie of ours from its text description, and the atlas PNG of
// its fonts beside the output. README.md in this folder gives the text form.
#include "Tools/Engine/Data/ICompression.h"

#include <string>

namespace MkData
{
/// `outPath` names the movie; its fonts' atlas goes beside it as "<stem>_fonts.png". `level` 0
/// stores the body plain, 1-9 compresses it.
std::string MakeMovie(const std::string& text, const std::string& fileName, const std::string& folder,
                      const std::string& outPath, int level);
/// The zlib level for a `-z` level name's value.
int ZlibLevel(ICompression::CompressionLevelID level);
} // namespace MkData
