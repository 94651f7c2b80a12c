#pragma once
// MkData's `wave` command: a wave asset (`WavAsset` data): its 56-byte big-endian header and an
// audio kit bank, made from sub-sound lines in the `soundbank` form or from a ready bank file.
// README.md in this folder gives the form.
#include <string>

namespace MkData
{
/// `folder` is where bank and WAV file names are looked for.
std::string MakeWaveAsset(const std::string& text, const std::string& fileName, const std::string& folder);
} // namespace MkData
