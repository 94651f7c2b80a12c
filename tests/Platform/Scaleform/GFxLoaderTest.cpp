/*
 * Loads UI movies through GFxLoader from files held in memory and checks the definition, the image
 * requests and the errors that come out. A LoaderKit wires an opener, an image creator and a
 * render config into one loader; a test then stores bytes from SampleMovieFile under a name and
 * calls CreateMovie with that name. Further tests follow allocation totals through normal and
 * memory-starved loads, font lookup through the map and library, reference counts, and two threads
 * on one loader. The fixture owns the allocator counters, so tests that expect them to return to
 * zero first close the scope holding the kit.
 */
#include "tests/Platform/Scaleform/ScaleformTestKit.h"

#include <thread>

namespace
{
// The kit's state objects for one loader; everything goes before kit memory stops.
struct LoaderKit
{
    LoaderKit()
    {
        pOpener = new MemoryFileOpener;
        pCreator = new RecordingImageCreator;
        pConfig = new GFxRenderConfig(nullptr, 0);
        loader.SetFileOpener(pOpener);
        loader.SetImageCreator(pCreator);
        loader.SetRenderConfig(pConfig);
    }
    GPtr<MemoryFileOpener> pOpener;
    GPtr<RecordingImageCreator> pCreator;
    GPtr<GFxRenderConfig> pConfig;
    // Declared last, so it is destroyed first and lets go of the opener, creator and config while
    // the kit's own pointers still hold them.
    GFxLoader loader;
};
} // namespace

using GFxLoaderTest = ScaleformTest;

TEST_F(GFxLoaderTest, AMovieLoadsThroughTheFileOpenerAskingForEachImportOnce)
{
    LoaderKit kit;
    kit.pOpener->m_Files["UI_Menu.gfx"] = SampleMovieFile(0);
    GPtr<GFxMovieDef> pDef = kit.loader.CreateMovie("UI_Menu.gfx", GFxLoader::LoadWaitCompletion);
    ASSERT_NE(nullptr, pDef.GetPtr());
    // Only the movie itself goes through the opener; the two images it imports reach the image
    // creator by name.
    EXPECT_EQ(std::vector<std::string>{"UI_Menu.gfx"}, kit.pOpener->m_Opened);
    ASSERT_EQ(2u, kit.pCreator->m_Requests.size());
    const struct
    {
        const char* pName;
        UInt Width, Height;
    } expected[] = {{"Menu_fonts.png", 64, 32}, {"Logo.png", 16, 16}};
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        // Requests come in import order, so request i and GetImportImage(i) mean the same image: 0
        // is the 64 by 32 font atlas, 1 the 16 by 16 logo.
        const RecordingImageCreator::Request& request = kit.pCreator->m_Requests[i];
        EXPECT_EQ(GFxImageCreateInfo::Input_File, request.Type);
        EXPECT_EQ(expected[i].pName, request.Name);
        EXPECT_EQ(expected[i].Width, request.Width);
        EXPECT_EQ(expected[i].Height, request.Height);
        EXPECT_EQ(kit.pConfig.GetPtr(), request.pConfig);
        ASSERT_NE(nullptr, pDef->GetImportImage(i));
        EXPECT_EQ(expected[i].Width, pDef->GetImportImage(i)->GetWidth());
    }
    EXPECT_STREQ("UI_Menu.gfx", pDef->GetFileURL());
    EXPECT_EQ(640u, pDef->GetWidth());
    EXPECT_EQ(30.0f, pDef->GetFrameRate());
    EXPECT_EQ(1u, pDef->GetFrameCount());
    const GFxMovieData& data = pDef->GetData();
    EXPECT_EQ(0xFF102030u, data.Background);
    EXPECT_EQ(6u, data.Shapes[0].Meshes.size());
    EXPECT_EQ("$MENU_START", std::string(data.Texts[0].Text.c_str()));
    EXPECT_EQ(0.5f, data.Root.Frames[0].Placements[1].ColorTransform.M_[Cxform::A][0]);
    EXPECT_EQ("gotoAndPlay(\"end\")", std::string(data.Functions[0].Actions[0].c_str()));
    EXPECT_TRUE(TakeMessages(GDebug::Message_Error).empty());
}

TEST_F(GFxLoaderTest, WhatIsNotAMovieOfOursGivesNullAndAKitError)
{
    std::vector<UByte> truncated = SampleMovieFile(0);
    truncated.resize(truncated.size() / 2);
    std::vector<UByte> countPastEnd = SampleMovieFile(0);
    // The import count sits at offset 24, high byte first, so the sample's 2 imports become
    // 0x01000002, or 16777218, far more than the file can hold.
    countPastEnd[24] = 0x01;
    std::vector<UByte> wrongTag = SampleMovieFile(0);
    wrongTag[0] = 'F';
    std::vector<UByte> damaged = SampleMovieFile(9);
    // XOR with a non-zero value is sure to change the byte, whatever the compressor put there.
    damaged[damaged.size() / 2] ^= 0x55;
    // A plain Flash header: the FWS signature, version 10 and a stated length of 30, though the
    // array has only 13 bytes.
    std::vector<UByte> swf = {'F', 'W', 'S', 10, 30, 0, 0, 0, 0, 0, 0, 0, 0};
    const struct
    {
        const char* pName;
        const std::vector<UByte>* pBytes;
    } cases[] = {{"truncated.gfx", &truncated}, {"count.gfx", &countPastEnd}, {"tag.gfx", &wrongTag},
                 {"damaged.gfx", &damaged},     {"flash.swf", &swf},          {"missing.gfx", nullptr}};
    LoaderKit kit;
    // missing.gfx has no bytes and is not given to the opener, so its case fails on opening the
    // file and not on parsing it.
    for (const auto& c : cases)
        if (c.pBytes)
            kit.pOpener->m_Files[c.pName] = *c.pBytes;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pName);
        GPtr<GFxMovieDef> pDef = kit.loader.CreateMovie(c.pName);
        EXPECT_EQ(nullptr, pDef.GetPtr());
        // Taking the messages inside the loop ties them to this case; the count of one holds only
        // if the errors of earlier cases are already gone.
        std::vector<std::string> errors = TakeMessages(GDebug::Message_Error);
        ASSERT_EQ(1u, errors.size());
        EXPECT_NE(std::string::npos, errors[0].find(c.pName));
    }
    // All six cases must fail before the loader asks for any image.
    EXPECT_TRUE(kit.pCreator->m_Requests.empty());
}

TEST_F(GFxLoaderTest, EveryByteGoesThroughTheSystemAllocator)
{
    m_Alloc.m_Calls = 0;
    {
        LoaderKit kit;
        kit.pOpener->m_Files["a.gfx"] = SampleMovieFile(6);
        // Taken after the kit and the file are in place, so the growth checked below comes from
        // the load alone.
        UPInt before = GMemory::GetHeldBytes();
        GPtr<GFxMovieDef> pDef = kit.loader.CreateMovie("a.gfx");
        ASSERT_NE(nullptr, pDef.GetPtr());
        // The allocator's byte count and the kit's own must agree while the movie is alive; a
        // block obtained some other way would upset the match.
        EXPECT_EQ(m_Alloc.m_Bytes.load(), GMemory::GetHeldBytes());
        EXPECT_GT(GMemory::GetHeldBytes(), before + sizeof(GFxMovieDef));
    }
    EXPECT_GT(m_Alloc.m_Calls.load(), 20);
    // The fixture checks that all of it came back, never above the allocator's alignment.
}

// Every limit below what a load needs stops it at a different allocation; each time the load
// fails cleanly and gives back all it took.
TEST_F(GFxLoaderTest, ALoadPastTheLimitFailsAndGivesBackWhatItTook)
{
    const std::vector<UByte> file = SampleMovieFile(6);
    UPInt kitBytes = 0;
    bool loaded = false;
    for (UPInt limit = 1024; !loaded; limit += 96)
    {
        // Keeps the loop from running forever if the sample cannot load: limits go 1024, 1120,
        // 1216 and so on, and after 10912 tries reach 1048576, where the test gives up.
        ASSERT_LT(limit, 1u << 20) << "the sample never loaded";
        SCOPED_TRACE(limit);
        Start(limit);
        {
            // The kit lives in its own scope so that it is gone before the zero checks below and
            // before the next pass calls Start with a larger limit.
            LoaderKit kit;
            kit.pOpener->m_Files["a.gfx"] = file;
            kitBytes = GMemory::GetHeldBytes();
            GPtr<GFxMovieDef> pDef = kit.loader.CreateMovie("a.gfx");
            loaded = pDef.GetPtr() != nullptr;
            if (!loaded)
            {
                // pDef is null here and holds nothing, so any difference from the count taken just
                // before CreateMovie is memory the failed load kept.
                EXPECT_EQ(kitBytes, GMemory::GetHeldBytes());
                EXPECT_FALSE(TakeMessages(GDebug::Message_Error).empty());
            }
        }
        EXPECT_EQ(0u, GMemory::GetHeldBytes());
        EXPECT_EQ(0, m_Alloc.m_Blocks.load());
    }
}

TEST_F(GFxLoaderTest, CompressedAndPlainMoviesLoadAlike)
{
    LoaderKit kit;
    kit.pOpener->m_Files["plain.gfx"] = SampleMovieFile(0);
    kit.pOpener->m_Files["packed.gfx"] = SampleMovieFile(9);
    EXPECT_LT(kit.pOpener->m_Files["packed.gfx"].size(), kit.pOpener->m_Files["plain.gfx"].size());
    GPtr<GFxMovieDef> pPlain = kit.loader.CreateMovie("plain.gfx");
    GPtr<GFxMovieDef> pPacked = kit.loader.CreateMovie("packed.gfx");
    ASSERT_TRUE(pPlain && pPacked);
    const char* pError = nullptr;
    // Writing both movies back at level 0 gives plain bytes to compare, which covers the whole
    // content without a field by field check.
    EXPECT_EQ(GFxMovieFormat::Write(pPlain->GetData(), 0, &pError),
              GFxMovieFormat::Write(pPacked->GetData(), 0, &pError));
    // Two imports for each of two movies: the second load asks for its images again, even though
    // the names are the same.
    EXPECT_EQ(4u, kit.pCreator->m_Requests.size());
}

TEST_F(GFxLoaderTest, AFontMovieLendsItsFontsThroughTheMapAndTheLibrary)
{
    LoaderKit kit;
    kit.pOpener->m_Files["Fonts.gfx"] = SampleMovieFile(0);
    GPtr<GFxFontMap> pMap = new GFxFontMap;
    GPtr<GFxFontLib> pLib = new GFxFontLib;
    kit.loader.SetFontMap(pMap);
    kit.loader.SetFontLib(pLib);
    // Font names match without regard to case: "$BODY" below is refused because "$Body" is already
    // mapped, and "vq sans" finds the font named "VQ Sans".
    EXPECT_TRUE(pMap->MapFont("$Body", "vq sans", GFxFontMap::MFF_Normal, 1.0f));
    EXPECT_FALSE(pMap->MapFont("$BODY", "Other"));
    GFxFont font;
    EXPECT_FALSE(kit.loader.FindFont("$Body", &font));
    {
        GPtr<GFxMovieDef> pFonts = kit.loader.CreateMovie("Fonts.gfx");
        ASSERT_NE(nullptr, pFonts.GetPtr());
        // The second argument pins the fonts, which keeps the definition alive when pFonts goes
        // out of scope.
        pLib->AddFontsFrom(pFonts, true);
    }
    // The library keeps the definition after its loader let go.
    ASSERT_TRUE(kit.loader.FindFont("$Body", &font));
    EXPECT_STREQ("VQ Sans", font.pData->Name.c_str());
    EXPECT_EQ(2u, font.pData->Glyphs.size());
    EXPECT_EQ(font.pMovieDef->GetImportImage(0), font.pAtlas);
    EXPECT_TRUE(kit.loader.FindFont("VQ SANS", &font));
    // The name without its "$" is neither a mapped name nor the name of a font in the movie.
    EXPECT_FALSE(kit.loader.FindFont("Body", &font));
    // The pins were the last hold on the font movie, so the lookup that worked above now fails.
    kit.loader.UnpinAll();
    EXPECT_FALSE(kit.loader.FindFont("$Body", &font));
}

TEST_F(GFxLoaderTest, LoaderSettersKeepAReferenceOfTheirOwn)
{
    GFxLoader loader;
    EXPECT_NE(nullptr, loader.GetFileOpener());
    GPtr<GFxParseControl> pParse = new GFxParseControl(GFxParseControl::Parse_None);
    loader.SetParseControl(pParse);
    // One reference is the local pointer's and one the loader's; setting null below must drop just
    // the loader's.
    EXPECT_EQ(2, pParse->GetRefCount());
    loader.SetParseControl(nullptr);
    EXPECT_EQ(1, pParse->GetRefCount());
    ASSERT_NE(nullptr, loader.GetFontCacheManager());
    loader.GetFontCacheManager()->EnableDynamicCache(false);
    EXPECT_FALSE(loader.GetFontCacheManager()->IsDynamicCacheEnabled());
}

// Two loader threads at once, as package databases load movie assets: kit memory, counts and the
// loader's state are shared.
TEST_F(GFxLoaderTest, ThreadedLoadsOfTwoMoviesAtOnceAreClean)
{
    LoaderKit kit;
    kit.pOpener->m_Files["a.gfx"] = SampleMovieFile(0);
    kit.pOpener->m_Files["b.gfx"] = SampleMovieFile(6);
    GPtr<GFxFontLib> pLib = new GFxFontLib;
    kit.loader.SetFontLib(pLib);
    std::atomic<int> loaded{0};
    // Everything is captured by reference, so both threads work on the same loader, library and
    // counter. The counter is atomic because both raise it.
    auto load = [&](const char* pName)
    {
        for (int i = 0; i < 20; ++i)
        {
            GPtr<GFxMovieDef> pDef = kit.loader.CreateMovie(pName);
            if (pDef)
            {
                ++loaded;
                // Added without a pin, so the definition can go away again after this pass while
                // the other thread is adding or looking up fonts.
                pLib->AddFontsFrom(pDef, false);
                GFxFont font;
                pLib->FindFont("VQ Sans", &font);
            }
        }
    };
    std::thread first(load, "a.gfx");
    std::thread second(load, "b.gfx");
    // Both joins must come before the counts are read and before the locals the threads refer to
    // are destroyed; a std::thread destroyed while still joinable ends the program.
    first.join();
    second.join();
    // 2 threads times 20 loads gives 40, and 2 images for each load gives 80 requests.
    EXPECT_EQ(40, loaded.load());
    EXPECT_EQ(80u, kit.pCreator->m_Requests.size());
}
