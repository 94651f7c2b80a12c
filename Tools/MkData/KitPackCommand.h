#pragma once
// The data tool's `kitpack` command: a kit pack (physics data, and later animation data) from the
// text form of binary XML.
#include "Tools/Engine/Data/ICompression.h"

#include <string>

namespace MkData
{
/// The pack's bytes, after loading them through the kit: a source the kit refuses is an error
/// naming the kit's reason.
std::string MakeKitPack(const std::string& text, const std::string& fileName, ICompression::CompressionLevelID level);
} // namespace MkData
