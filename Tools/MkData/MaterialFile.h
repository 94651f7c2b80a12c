#pragma once
// MkData's `material` command: a material file (80-byte header, then the MaterialBlend, samplers,
// stages, eight UV modifiers and parameters) from the record's fields by name. README.md in this
// folder gives the text form.
#include <string>

namespace MkData
{
std::string MakeMaterial(const std::string& text, const std::string& fileName);
} // namespace MkData
