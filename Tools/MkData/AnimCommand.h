#pragma once
// The data tool's `anim` command: an animation file, either a keyframe animation from a line form
// or kit animation data (the kit pack text form after a "havok" line) behind the file header.
#include "Tools/Engine/Data/ICompression.h"

#include <string>

namespace MkData
{
std::string MakeAnim(const std::string& text, const std::string& fileName, ICompression::CompressionLevelID level);
} // namespace MkData
