#pragma once
// MkData's `soundbank` command: an audio kit bank ("SBNK") from a list of sub-sounds, each made
// from a WAV file or generated (sine, noise, silence). README.md in this folder gives the form.
#include <string>

namespace MkData
{
/// `folder` is where relative WAV file names are looked for.
std::string MakeSoundBank(const std::string& text, const std::string& fileName, const std::string& folder);
} // namespace MkData
