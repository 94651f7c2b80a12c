#pragma once
// What the kit's tests share: a counting system allocator, a fixture that starts kit memory on it and
// captures kit messages, a small movie, and a loader set up with the kit's test control.
#include "Platform/Scaleform/GFxLoader.h"
#include "Platform/Scaleform/GFxMovieView.h"
#include "Platform/Scaleform/GFxTest.h"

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

typedef GFxTestFileOpener MemoryFileOpener;
typedef GFxTestImageCreator RecordingImageCreator;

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

/// A loader with the test file opener and image creator, a recording renderer in its render
/// configuration, and the fixture movies made by MkData in its files.
struct MovieKit
{
    MovieKit();
    /// Loads `name` (a fixture's file name) and makes an instance of it that has not entered its
    /// first frame; null on failure.
    GPtr<GFxMovieView> Play(const char* pName);

    GPtr<GFxTestFileOpener> pOpener;
    GPtr<GFxTestImageCreator> pCreator;
    GPtr<GFxTestRenderer> pRenderer;
    GPtr<GFxRenderConfig> pConfig;
    GFxLoader loader;
};

/// A value as tests write it: 2.5, "text", true, null, undefined.
std::string Describe(const GFxValue& value);

/// Records the movie's engine calls as "Name(value, ...)"; answers "Ask" with `m_Answer`.
class RecordingInterface : public GFxExternalInterface
{
public:
    void Callback(GFxMovieView* pView, const char* pMethodName, const GFxValue* pArgs, UInt argCount) override;
    std::vector<std::string> TakeCalls();
    std::vector<std::string> m_Calls;
    std::string m_Answer = "yes";
};

/// Translates the keys it has, recording each request as "key@instance".
class MapTranslator : public GFxTranslator
{
public:
    void Translate(TranslateInfo* pInfo) override;
    std::map<std::string, std::string> m_Texts;
    std::vector<std::string> m_Requests;
};
