#pragma once
// MkData's `model` command: a model file from a line-based text of surfaces (README.md in this
// folder gives the text form).
#include <string>

namespace MkData
{
std::string MakeModel(const std::string& text, const std::string& fileName);
} // namespace MkData
