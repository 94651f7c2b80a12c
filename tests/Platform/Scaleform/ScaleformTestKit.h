#pragma once
// What the kit's tests share: a counting system allocator, a fixture that starts kit memory on it and
// captures kit messages, an in-memory file opener and a recording image creator, and a small movie.
#include "Platform/Scaleform/GFxLoader.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

class CountingSysAlloc : public GSysAlloc
{
public:
    void GetInfo(Info* pInfo) const override;
    void* Alloc(UPInt size, UPInt align) override;
    bool Free(void* pBlock, UPInt size, UPInt align) override;
    UPInt GetFootprint() const override { return m_Bytes; }
    UPInt GetUsedSpace() const override { return m_Bytes; }

    std::atomic<UPInt> m_Bytes{0};
    std::atomic<int> m_Blocks{0};
    std::atomic<int> m_Calls{0};
    std::atomic<int> m_BadAlign{0};
    std::atomic<int> m_BadFree{0};
};

/// Serves named byte arrays; thread-safe once filled.
class MemoryFileOpener : public GFxFileOpener
{
public:
    GFile* OpenFile(const char* pPath, SInt flags, SInt mode) override;
    std::map<std::string, std::vector<UByte>> m_Files;
    std::mutex m_Lock;
    std::vector<std::string> m_Opened;
};

class RecordingImageCreator : public GFxImageCreator
{
public:
    struct Request
    {
        GFxImageCreateInfo::InputType Type;
        std::string Name;
        UInt Width, Height;
        GFxRenderConfig* pConfig;
    };
    GImageInfoBase* CreateImage(const GFxImageCreateInfo& info) override;
    std::mutex m_Lock;
    std::vector<Request> m_Requests;
};

class ScaleformTest : public ::testing::Test
{
protected:
    void SetUp() override { Start(0); }
    void TearDown() override;
    /// (Re)starts kit memory with `limit` bytes (0: none); nothing of the kit may be alive.
    void Start(UPInt limit);
    /// Kit messages of `type` since the last call, cleared.
    std::vector<std::string> TakeMessages(GDebug::MessageType type);

    CountingSysAlloc m_Alloc;
};

/// A movie that uses every part of the format: two imports, a font on the first, a shape of each
/// fill, a text field, a sprite and a button placed on the root, handlers and a function.
void MakeSampleMovie(GFxMovieData* pMovie);
/// The sample movie's file; `level` 0 plain, else compressed.
std::vector<UByte> SampleMovieFile(int level);
