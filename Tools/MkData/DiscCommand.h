#pragma once
// MkData's `disc` command: a whole disc from a source folder and its "Disc.manifest", each file made
// by the command that makes it, and only when one of its inputs is newer than it.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace MkData
{
/// Runs one file command with its arguments as given on the command line ("texture IN OUT").
using CommandRunner = std::function<void(const std::vector<std::string>& args)>;

/// `args` follow "disc": [-w FOLDER] SRC OUT. Progress and warnings go to stderr, the summary line to
/// `pResults`. Throws Error on the first fault, or with every error the database checks found.
void MakeDisc(const std::vector<std::string>& args, const CommandRunner& runCommand, std::FILE* pResults);
} // namespace MkData
