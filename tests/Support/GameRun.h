#pragma once
// Runs a game program as a user would, with its settings in the environment, and brings back how it
// ended and what it printed on each output.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

/// The whole file, or nothing when it cannot be read.
inline std::string ReadWholeFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

struct GameRun
{
    int exitCode; // -1: ended by a signal
    std::string out, err;
};

/// Runs `program` with `settings` (VQ_NAME='value' words, quoted for the shell) before it; its two
/// outputs pass through files in `folder`, which must exist.
inline GameRun RunGame(const std::string& program, const std::string& settings, const std::filesystem::path& folder)
{
    const std::string out = (folder / "out.txt").string(), err = (folder / "err.txt").string();
    const std::string command = settings + " '" + program + "' >'" + out + "' 2>'" + err + "'";
    const int status = std::system(command.c_str());
    return GameRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadWholeFile(out), ReadWholeFile(err)};
}

/// The frame a run with VQ_COUNT_FROM=`package` says the package loaded at ("count from: PACKAGE
/// loaded at frame N"), or -1 when it said none. Its scripted input and its frames count from there,
/// and so does a capture's file number: script frame F shows in the file of number F plus this.
inline int CountFromFrame(const GameRun& run, const std::string& package)
{
    const std::string line = "count from: " + package + " loaded at frame ";
    const size_t at = run.out.find(line);
    if (at == std::string::npos)
        return -1;
    return std::atoi(run.out.c_str() + at + line.size());
}
