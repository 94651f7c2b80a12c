#pragma once
// Build-time checks of package databases: what the engine could not load, or would load wrongly,
// is reported while the disc is made, with the file, the line and what to change.
#include "Tools/MkData/DataCommands.h"

#include <string>
#include <vector>

namespace MkData
{
struct CheckReport
{
    std::vector<std::string> m_Errors;   ///< what cannot load: the build fails
    std::vector<std::string> m_Warnings; ///< what may be intended: the build goes on
};

/// Checks the databases of one disc together. The packages named "Engine" and "UI" are always
/// loaded, so every package sees their assets. With `complete` false the disc's other databases are
/// not known, so a texture found in none of `databases` is only a warning; `objectsComplete` says
/// the same for the assets object data names (movies, say, may be in the UI database).
CheckReport CheckDatabases(const std::vector<const DatabaseManifest*>& databases, bool complete, bool objectsComplete);
/// Prints the warnings on stderr; throws Error holding every error, if there is one.
void ReportChecks(const CheckReport& report);
} // namespace MkData
