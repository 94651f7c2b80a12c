/*
 * Parses the text into a project and writes that project back out, so every accepted source comes
 * out in one form; an error line of zero leaves the number out.
 */
#include "Tools/MkData/EventProject.h"

#include "Platform/FMOD/FMODEventProject.h"
#include "Tools/MkData/XmlText.h"

namespace MkData
{
std::string MakeEventProject(const std::string& text, const std::string& fileName)
{
    FMODEventProjectDesc project;
    FMODEventProjectError error{};
    if (!FMODEventProject_Parse(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &project, &error))
        throw Error(fileName + (error.line ? ":" + std::to_string(error.line) : std::string()) + ": " + error.message);
    return FMODEventProject_Write(project);
}
} // namespace MkData
