#pragma once
// MkData's `eventproject` command: checks an audio kit event project with the kit's own reader and
// writes its canonical text (every key spelled out, no comments). README.md in this folder and
// Platform/FMOD/FMODEventProject.h give the form.
#include <string>

namespace MkData
{
std::string MakeEventProject(const std::string& text, const std::string& fileName);
} // namespace MkData
