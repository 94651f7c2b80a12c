/*
 * Runs a started ScaleformSystem and checks the adapters it puts on the kit's loader, where the
 * kit's memory comes from, which files and images are served, and how text, log messages and fonts
 * pass through it. The shared fixture starts the system before a test's body; its tear-down
 * unloads movies, deletes the system and then expects no kit memory to be held. The tests reach
 * the adapters through the singleton or its loader, so what they set there is shared state. The
 * input stream, the profiler switch and the registry switch are therefore put back before a test
 * ends.
 */
#include "Tools/Engine/UI/ScaleformSystem.h"

#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/Heap.h"
#include "Tools/Engine/Foundation/ProfilerCounter.h"
#include "Tools/Engine/UI/SWFFileReader.h"
#include "Tools/Engine/UI/SWFKitAdapters.h"
#include "Tools/Engine/UI/StringTranslator.h"
#include "Tools/Engine/Wii/PlatformGFXRenderer.h"
#include "tests/Engine/UI/SWFTestSupport.h"
#include "tests/Support/TempDisc.h"

#include <cstdarg>
#include <cwchar>

namespace
{
using ScaleformSystemTest = SWFTest;

// The handler takes a va_list, as the kit's message hook does; this wrapper lets a test pass plain
// arguments and keeps va_start and va_end paired around the call.
void Debug(GDebug::MessageType type, const char* pFormat, ...)
{
    va_list args;
    va_start(args, pFormat);
    ScaleformSystem::GFxDebugHandler(type, pFormat, args);
    va_end(args);
}

// Sends through the GFxLog base pointer, so the text reaches whichever log object the loader
// holds.
void Log(GFxLog* pLog, const char* pFormat, ...)
{
    va_list args;
    va_start(args, pFormat);
    pLog->LogMessageVarg(GFxLog::Log_Warning, pFormat, args);
    va_end(args);
}

TEST_F(ScaleformSystemTest, InitInstallsEveryAdapterOnTheLoaderAndJoinsTheResourceSystem)
{
    ScaleformSystem* pSystem = ScaleformSystem::Instance();
    GFxLoader* pLoader = pSystem->GetGFxLoader();
    EXPECT_EQ(&ScaleformSystem::GFxDebugHandler, GDebug::GetMessageHandler());
    EXPECT_NE(nullptr, dynamic_cast<SWFFileOpener*>(pLoader->GetFileOpener()));
    EXPECT_EQ(pSystem->GetFileOpener(), pLoader->GetFileOpener());
    SWFImageCreator* pCreator = dynamic_cast<SWFImageCreator*>(pLoader->GetImageCreator());
    // ASSERT rather than EXPECT where the pointer is used next: a failed cast ends the test here
    // and not in a null dereference.
    ASSERT_NE(nullptr, pCreator);
    EXPECT_FALSE(pCreator->IsKeepingImageData());
    ASSERT_NE(nullptr, pLoader->GetParseControl());
    EXPECT_EQ(0u, pLoader->GetParseControl()->GetParseFlags());
    EXPECT_FALSE(pLoader->GetFontCacheManager()->IsDynamicCacheEnabled());
    // Without the audio kit's system the sound renderer does not start: no audio object, and the
    // video player still has the renderer.
    EXPECT_EQ(nullptr, pLoader->GetAudio());
    ASSERT_NE(nullptr, pLoader->GetVideo());
    EXPECT_TRUE(pLoader->GetVideo()->GetUseSeparateThread());
    // The player keeps its sound renderer even though that renderer did not start, so a missing
    // audio object does not mean a missing sound system here.
    EXPECT_NE(nullptr, dynamic_cast<GSoundRendererFMOD*>(pLoader->GetVideo()->GetSoundSystem()));
    ASSERT_NE(nullptr, pLoader->GetRenderConfig());
    EXPECT_NE(nullptr, dynamic_cast<PlatformGFXRendererBase*>(pLoader->GetRenderConfig()->GetRenderer()));
    EXPECT_EQ(0u, pLoader->GetRenderConfig()->GetFlags());
    EXPECT_NE(nullptr, pLoader->GetFontMap());
    EXPECT_NE(nullptr, pLoader->GetFontLib());
    SWFTranslator* pTranslator = dynamic_cast<SWFTranslator*>(pLoader->GetTranslator());
    ASSERT_NE(nullptr, pTranslator);
    EXPECT_EQ(2u, pTranslator->GetCaps());
    EXPECT_NE(nullptr, dynamic_cast<SWFLog*>(pLoader->GetLog()));
    // In the kit's order: every state object is in place before the first movie loads. Without
    // the sound renderer there is no audio object to set.
    std::vector<std::string> order;
    // The loader records the name of each state object as it is set; comparing the whole list
    // catches a missing or extra one as well as a changed order.
    for (UInt i = 0; i < pLoader->GetSetCount(); ++i)
        order.push_back(pLoader->GetSetName(i));
    EXPECT_EQ(order, (std::vector<std::string>{"FileOpener", "ImageCreator", "ParseControl", "Video", "RenderConfig",
                                               "ExternalInterface", "FontMap", "FontLib", "Translator", "Log"}));

    EXPECT_STREQ("ScaleformSystem", pSystem->GetName());
    EXPECT_STREQ("ScaleformSystem", pSystem->GetResourceType()->ToString());
    EXPECT_TRUE(pSystem->GetState() == ObjectState::Activate());
    EXPECT_TRUE(ResourceSystem::Instance()->IsAdded(pSystem));
    // Stops the system by hand, so the tear-down's DeleteInstance runs on one that has already
    // left the resource system.
    pSystem->Uninit();
    EXPECT_FALSE(pSystem->IsStarted());
    EXPECT_FALSE(ResourceSystem::Instance()->IsAdded(pSystem));
}

TEST_F(ScaleformSystemTest, KitMemoryComesFromTheHeapUIAndIsCountedWhileTheProfilerIsOn)
{
    Heap* pUI = MemoryManager::Instance().GetHeap("UI");
    ASSERT_NE(nullptr, pUI);
    // The kit already holds blocks from its start, so the later checks compare with this figure
    // and not with zero.
    const unsigned long before = pUI->GetSizeUsed();
    EXPECT_EQ(before, m_pAllocator->GetFootprint());
    EXPECT_EQ(before, m_pAllocator->GetUsedSpace());
    GSysAlloc::Info info = {};
    m_pAllocator->GetInfo(&info);
    EXPECT_EQ(32u, info.MinAlign);
    EXPECT_EQ(32u, info.MaxAlign);
    EXPECT_EQ(8192u, info.Granularity);
    EXPECT_FALSE(info.HasRealloc);

    ProfilerCounter* pMallocs = ProfilerCounter::GetCounter("SWF\\MallocCount");
    ProfilerCounter* pFrees = ProfilerCounter::GetCounter("SWF\\FreeCount");
    EXPECT_TRUE(pMallocs->GetFrameReset());
    int mallocs = -1, frees = -1;
    pMallocs->GetValue(&mallocs);
    // The kit allocated while it started, yet the count is still 0, because the profiler was off
    // at that time.
    EXPECT_EQ(0, mallocs) << "counted with the profiler off";

    for (bool enabled : {false, true})
    {
        SCOPED_TRACE(enabled);
        // The switch is set before the counters are reset, so each pass counts just its own Alloc
        // and Free: 0 and 0 when off, 1 and 1 when on.
        ProfilerProbes::Instance().SetEnabled(enabled);
        pMallocs->ResetValue();
        pFrees->ResetValue();
        // Another heap current: the kit's block still goes to "UI".
        AllocationScope engine("Engine", "ScaleformSystemTest");
        void* pBlock = m_pAllocator->Alloc(1000, 32);
        ASSERT_NE(nullptr, pBlock);
        EXPECT_EQ(pUI, MemoryManager::Instance().FindHeap(pBlock));
        // At least 1000 bytes more, not exactly 1000, which leaves room for the heap's rounding to
        // the alignment of 32. After the Free the figure must match the start exactly.
        EXPECT_GE(pUI->GetSizeUsed(), before + 1000);
        EXPECT_TRUE(m_pAllocator->Free(pBlock, 1000, 32));
        EXPECT_EQ(before, pUI->GetSizeUsed());
        pMallocs->GetValue(&mallocs);
        pFrees->GetValue(&frees);
        EXPECT_EQ(enabled ? 1 : 0, mallocs);
        EXPECT_EQ(enabled ? 1 : 0, frees);
    }
    // The probes are a singleton that outlives this test, so the switch goes back to off for the
    // tests that follow.
    ProfilerProbes::Instance().SetEnabled(false);
}

TEST_F(ScaleformSystemTest, TheFileOpenerServesGfxFromTheAssetsStreamUsmFromTheDiscAndNothingElse)
{
    TempDisc disc;
    disc.AddFile("Video/Intro.usm", TempDisc::Pattern(64));
    // Exists so that "..\\x.usm" further down names a real file behind its parent step; the opener
    // has to refuse the path for that step and not for want of a file.
    disc.AddFile("x.usm", TempDisc::Pattern(8));
    SWFFileOpener* pOpener = ScaleformSystem::Instance()->GetFileOpener();

    // ".gfx" without a movie asset loading: asserted, a reader that reads nothing.
    GPtr<GFile> pNoStream = pOpener->OpenFile("Menu.gfx", GFxFileOpener::Open_Read, 0);
    ExpectAssert("SWFFileOpener::OpenFile - No bounded input stream exists");
    ASSERT_NE(nullptr, pNoStream.GetPtr());
    EXPECT_FALSE(pNoStream->IsValid());

    std::vector<char> bytes(40, 'm');
    MemoryInputStream file;
    file.Initialize(bytes.data(), static_cast<int>(bytes.size()));
    BoundedInputStream window;
    // Shows 20 of the 40 bytes, from offset 10. The reader must therefore report the window's
    // length of 20 and not the length of the file beneath it.
    window.Initialize(&file, 10, 20);
    ScaleformSystem::Instance()->SetInputStream(&window);
    // Whatever the rest of the path says, the bytes are the asset's.
    GPtr<GFile> pMovie = pOpener->OpenFile("Anything/At/All.gfx.txt", GFxFileOpener::Open_Read, 0);
    ASSERT_NE(nullptr, pMovie.GetPtr());
    EXPECT_STREQ("Anything/At/All.gfx.txt", pMovie->GetFilePath());
    EXPECT_EQ(20, pMovie->GetLength());
    pMovie->Close();
    // The asset's stream is not the reader's to close.
    EXPECT_EQ(20, window.GetLength());
    // The system was given the address of a local window, so the pointer is cleared before that
    // window goes out of scope.
    ScaleformSystem::Instance()->SetInputStream(nullptr);

    // The file was added to the disc with a forward slash and is opened with a backslash, so the
    // opener has to accept the separator that movies use here.
    GPtr<GFile> pVideo = pOpener->OpenFile("Video\\Intro.usm", GFxFileOpener::Open_Read, 0);
    ASSERT_NE(nullptr, pVideo.GetPtr());
    EXPECT_EQ(64, pVideo->GetLength());
    UByte first[4] = {};
    EXPECT_EQ(4, pVideo->Read(first, 4));
    EXPECT_EQ(21, first[3]);
    pVideo->Close();

    // In turn: a file that is not on the disc, a step out of the folder, another extension, the
    // extension in capitals, an empty path and a null path. These give a null file without an
    // assert, unlike ".gfx" without a stream, which gives an invalid reader.
    const char* nothing[] = {"Video\\Missing.usm", "..\\x.usm", "Menu.swf", "Video\\Intro.USM", "", nullptr};
    for (const char* pPath : nothing)
    {
        SCOPED_TRACE(pPath ? pPath : "(null)");
        EXPECT_EQ(nullptr, pOpener->OpenFile(pPath, GFxFileOpener::Open_Read, 0));
    }
}

TEST_F(ScaleformSystemTest, ImageRequestsOfAnotherKindOrWithNoAssetAssertAndGiveNothing)
{
    SWFImageCreator* pCreator = ScaleformSystem::Instance()->GetImageCreator();
    GFxImageFileInfo file;
    file.pFileName = "Logo.png";
    GFxImageCreateInfo info;
    // The wrong type asserts but does not end the call: it goes on to the asset check, so this one
    // request raises both asserts. With Input_File below, only the second is left.
    info.Type = GFxImageCreateInfo::Input_Image;
    info.pFileInfo = &file;
    EXPECT_EQ(nullptr, pCreator->CreateImage(info));
    ExpectAssert("SWFImageCreator::CreateImage - Unexpected ImageCreate type");
    ExpectAssert("SWFImageCreator::CreateImage - No valid asset assigned");
    info.Type = GFxImageCreateInfo::Input_File;
    EXPECT_EQ(nullptr, pCreator->CreateImage(info));
    ExpectAssert("SWFImageCreator::CreateImage - No valid asset assigned");
}

// Adds a loaded and bound English table to the started system, so the kit's translator has keys to
// find.
class SWFTranslatorTest : public SWFTest
{
protected:
    // The base comes first because loading and binding the table need the heaps and the resource
    // system it starts.
    void SetUp() override
    {
        SWFTest::SetUp();
        m_pTable.reset(new LocalizeAsset);
        m_pTable->Resource::Init(ResourceID("English.strings"), "English.strings", false);
        std::string bytes = ReadFixture("English.strings");
        m_Bytes.assign(bytes.begin(), bytes.end());
        MemoryInputStream stream;
        stream.Initialize(m_Bytes.data(), static_cast<int>(m_Bytes.size()));
        ObjectSerializer serializer;
        serializer.Wrap(&stream);
        m_pTable->Init(&serializer);
        m_pTable->Bind();
    }
    // Reverse order of the set-up: the table is unbound, then unloaded, while the systems it was
    // bound under still run.
    void TearDown() override
    {
        m_pTable->Unbind();
        m_pTable->Uninit();
        m_pTable.reset();
        SWFTest::TearDown();
    }
    // Goes through the loader's translator as the kit would, and copies the result out as a string
    // because the info object ends with this call.
    std::string Translate(const wchar_t* pKey, const char* pInstanceName)
    {
        GFxTranslator::TranslateInfo info(pKey, pInstanceName);
        ScaleformSystem::Instance()->GetGFxLoader()->GetTranslator()->Translate(&info);
        return info.GetResult().c_str();
    }

    std::unique_ptr<LocalizeAsset> m_pTable;
    std::vector<char> m_Bytes;
};

TEST_F(SWFTranslatorTest, TheInstanceNameComesBeforeTheTextAndOtherTextsShowUnchanged)
{
    struct Case
    {
        const wchar_t* m_pKey;
        const char* m_pInstanceName;
        const char* m_pExpected;
    };
    // The instance name decides only when it is itself a key: "$HELLO" wins even over the valid
    // key "$AB", while "label" and an empty name leave the choice to the text. A key that no table
    // holds comes back with its dollar sign.
    const Case cases[] = {
        {L"plain text", "$HELLO", "H\xC3\xA9llo"},
        {L"$AB", "$HELLO", "H\xC3\xA9llo"},
        {L"$AB", "label", "Caf\xC3\xA9"},
        {L"$MISSING", "label", "$MISSING"},
        {L"Caf\u00E9 au lait", "label", "Caf\xC3\xA9 au lait"},
        {L"HELLO", "label", "HELLO"},
        {L"", "", ""},
        {L"$AB", "", "Caf\xC3\xA9"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pExpected);
        EXPECT_EQ(c.m_pExpected, Translate(c.m_pKey, c.m_pInstanceName));
    }
}

TEST_F(SWFTranslatorTest, TheBufferHoldsTwoBytesForEveryCharacterOfALongKey)
{
    // Each of these characters takes two bytes of UTF-8: the buffer grows past the key length
    // plus 65 to hold them all.
    std::wstring key(300, L'\u00E9');
    std::string expected;
    for (int i = 0; i < 300; ++i)
        expected += "\xC3\xA9";
    EXPECT_EQ(expected, Translate(key.c_str(), "label"));
    // 300 characters of two bytes each plus the terminator make 601, where the key length plus 65
    // would give just 365. The buffer is static and may have been grown further by other tests,
    // hence "at least".
    EXPECT_GE(SWFTranslator::GetBufferSize(), 601);
    // A short key after it keeps the grown buffer.
    EXPECT_EQ("ok", Translate(L"ok", "label"));
    EXPECT_GE(SWFTranslator::GetBufferSize(), 601);
}

TEST_F(ScaleformSystemTest, ShowDebugOutputSilencesTheKitsLogButNotItsDebugMessages)
{
    // Binds to the registry value the log consults, so an assignment in the loop takes effect on
    // the next message without a restart of the system.
    RegistryBool showDebugOutput("Scaleform\\SWF", "ShowDebugOutput", false);
    GFxLog* pLog = ScaleformSystem::Instance()->GetGFxLoader()->GetLog();
    for (bool show : {false, true})
    {
        SCOPED_TRACE(show);
        showDebugOutput = show;
        testing::internal::CaptureStdout();
        Log(pLog, "movie %s", "Menu");
        Debug(GDebug::Message_Note, "a note %d", 1);
        Debug(GDebug::Message_Warning, "a warning");
        Debug(GDebug::Message_Error, "an error");
        // Pushes out what stdio still buffers before the capture ends; otherwise the last messages
        // could be missing from the text searched below.
        std::fflush(stdout);
        const std::string out = testing::internal::GetCapturedStdout();
        // Only this line depends on the switch: the log text must be absent when it is off and
        // present when it is on. The three debug messages are expected in both passes.
        EXPECT_EQ(show, out.find("SWF:  movie Menu") != std::string::npos) << out;
        EXPECT_NE(std::string::npos, out.find("GFx Note: a note 1\n")) << out;
        EXPECT_NE(std::string::npos, out.find("GFx Warning: a warning\n")) << out;
        EXPECT_NE(std::string::npos, out.find("GFx Error: an error\n")) << out;
    }
    showDebugOutput = false;
    // A message of this type has to arrive as an engine assert with its arguments filled in.
    Debug(GDebug::Message_Assert, "bad %s", "state");
    ExpectAssert("GFx Assert: bad state");
}

TEST_F(ScaleformSystemTest, FontsOfAFontMovieJoinTheLibraryAndNamesMapToThem)
{
    SWFAsset* pFonts = Load(ReadFixture("Badge.swf"));
    ResourceSystem::Instance()->AddResource(pFonts);
    ResourceHandle* pHandle = pFonts->GetHandle();
    // The movie must be loaded and part of the resource system by now, since the library takes its
    // fonts through the asset's handle.
    ScaleformSystem::Instance()->AddFontsFrom(pHandle);
    ScaleformSystem::Instance()->MapFont("$Title", "Tiny", GFxFontMap::MFF_Normal);
    GFxFont font;
    EXPECT_TRUE(ScaleformSystem::Instance()->GetGFxLoader()->FindFont("$Title", &font));
    // Shows that the alias led to the fixture's movie: the font found for "$Title" carries that
    // asset's own movie definition.
    EXPECT_EQ(pFonts->GetMovieDef(), font.pMovieDef);
    // Asks for "$title" although "$Title" was mapped: the font map ignores case in names.
    const GFxFontMap::MapEntry* pEntry =
        ScaleformSystem::Instance()->GetGFxLoader()->GetFontMap()->GetFontMapping("$title");
    ASSERT_NE(nullptr, pEntry);
    EXPECT_EQ(1.0f, pEntry->Scale);
    // The handle is given back before the asset leaves the resource system; the fixture's
    // tear-down then unloads the asset itself.
    pHandle->Release();
    ResourceSystem::Instance()->RemoveResource(pFonts);
}
} // namespace
