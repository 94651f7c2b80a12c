#pragma once
// A throw-away NAND root for tests of the NAND stand-in and the save files: a fresh folder under
// the system's temporary folder, made the stand-in's root for the test's lifetime.
#include "Platform/Console/NAND.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

class TempNand
{
public:
    TempNand()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vqnandXXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back(0);
        m_Root = mkdtemp(buffer.data()) ? buffer.data() : "";
        NANDTestReset();
        NANDTestSetRoot(m_Root.c_str());
        char home[NAND_MAX_PATH];
        NANDGetHomeDir(home);
        m_Home = home;
    }
    ~TempNand()
    {
        NANDTestReset();
        std::error_code ignored;
        std::filesystem::remove_all(m_Root, ignored);
    }
    TempNand(const TempNand&) = delete;
    TempNand& operator=(const TempNand&) = delete;

    const std::string& GetRoot() const { return m_Root; }
    /// The home directory as a NAND path.
    const std::string& GetHome() const { return m_Home; }
    /// The host path of a NAND path ("/tmp/x" or a home path).
    std::string Host(const std::string& nandPath) const { return m_Root + nandPath; }
    std::string HomeFile(const std::string& name) const { return Host(m_Home + "/" + name); }

    static std::vector<char> ReadHost(const std::string& hostPath)
    {
        std::ifstream in(hostPath, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void WriteHost(const std::string& hostPath, const std::vector<char>& bytes)
    {
        std::filesystem::create_directories(std::filesystem::path(hostPath).parent_path());
        std::ofstream out(hostPath, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

private:
    std::string m_Root;
    std::string m_Home;
};
