#pragma once
// MkData's `designer` command: a designer asset (`DesignerAsset` data): its 92-byte big-endian
// header, an audio kit event project (checked by the kit's reader) and the sound bank its events
// play. README.md in this folder gives the form.
#include <string>

namespace MkData
{
/// `folder` is where bank and WAV file names are looked for.
std::string MakeDesignerAsset(const std::string& text, const std::string& fileName, const std::string& folder);
} // namespace MkData
