#pragma once
// A throw-away disc root for tests of the disc stand-in and the file streams: a fresh folder under
// the system's temporary folder, made the stand-in's root for the test's lifetime.
#include "Platform/Console/DVD.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class TempDisc
{
public:
    TempDisc()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vqdiscXXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back(0);
        m_Root = mkdtemp(buffer.data()) ? buffer.data() : "";
        DVDTestReset();
        DVDTestSetRoot(m_Root.c_str());
    }
    ~TempDisc()
    {
        DVDTestReset();
        std::error_code ignored;
        std::filesystem::remove_all(m_Root, ignored);
    }
    TempDisc(const TempDisc&) = delete;
    TempDisc& operator=(const TempDisc&) = delete;

    const std::string& GetRoot() const { return m_Root; }

    /// Writes `bytes` to the relative host path `path`, making its folders.
    void AddFile(const std::string& path, const std::vector<unsigned char>& bytes) const
    {
        std::filesystem::path full = std::filesystem::path(m_Root) / path;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream out(full, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    /// Bytes 0, 1, 2 ... 255, 0, 1 ... of the given length.
    static std::vector<unsigned char> Pattern(size_t length)
    {
        std::vector<unsigned char> bytes(length);
        for (size_t i = 0; i < length; ++i)
            bytes[i] = static_cast<unsigned char>(i * 7 + (i >> 8));
        return bytes;
    }

private:
    std::string m_Root;
};
