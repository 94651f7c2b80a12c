/*
 * These tests feed movie records, whole or deliberately damaged, to SWFAsset and check what the
 * asset holds afterwards. A record carries a file count, a named movie and named textures. While
 * the movie loads, the kit opens it through the system's file opener and asks the image creator
 * for its bitmaps, which are matched by name against the record's textures. The opener and image
 * creator are shared by every load, so one test runs loads on two threads. The last test drives
 * SWFFileReader on its own, over a stream in memory.
 */
#include "Tools/Engine/UI/SWFAsset.h"

#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "Tools/Engine/UI/SWFFileReader.h"
#include "Tools/Engine/UI/SWFKitAdapters.h"
#include "Tools/Engine/Wii/PlatformGFXTexture.h"
#include "tests/Engine/UI/SWFTestSupport.h"

#include <cstring>
#include <thread>

namespace
{
using SWFAssetTest = SWFTest;

// Each call parses the fixture again, so a test can rename, add or drop entries in its own record
// without touching another test's.
SWFRecord Badge()
{
    return SWFRecord::Parse(ReadFixture("Badge.swf"));
}

TEST_F(SWFAssetTest, TheMovieLoadsOutOfItsRecordAndTakesItsBitmapsFromTheRecordsTextures)
{
    // The record names its movie "Badge.gfx" although the fixture file is Badge.swf; the name
    // inside the record is the one the loader looks for.
    SWFRecord record = Badge();
    ASSERT_EQ("Badge.gfx", record.m_MovieName);
    ASSERT_EQ(2u, record.m_Textures.size());
    EXPECT_EQ("Logo.png", record.m_Textures[0].first);
    EXPECT_EQ("Badge_fonts.png", record.m_Textures[1].first);

    SWFAsset* pAsset = Load(record.Bytes());
    ASSERT_NE(nullptr, pAsset->GetMovieDef());
    EXPECT_STREQ("Badge.gfx", pAsset->GetMovieDef()->GetFileURL());
    EXPECT_EQ(64u, pAsset->GetMovieDef()->GetWidth());
    ASSERT_EQ(2, pAsset->GetNumTextureAssets());
    const SWFAsset::SWFAsset_TextureAsset& logo = pAsset->GetTextureRecord(0);
    EXPECT_STREQ("Logo.png", logo.m_pFilename);
    // The engine texture is 8 by 4 while the movie shows the bitmap at 16 by 8. The differing
    // sizes prove that the kit texture takes its size from the movie and not from the engine
    // texture.
    EXPECT_EQ(8, logo.m_pTextureAsset->GetWidth());
    EXPECT_EQ(4, logo.m_pTextureAsset->GetHeight());
    EXPECT_EQ(1, logo.m_Requested);
    // The kit texture is a view on the engine texture, at the size the movie shows it.
    ASSERT_NE(nullptr, logo.m_pGFXTexture);
    EXPECT_EQ(logo.m_pTextureAsset, logo.m_pGFXTexture->m_pTextureAsset);
    EXPECT_EQ(16, logo.m_pGFXTexture->Width);
    EXPECT_EQ(8, logo.m_pGFXTexture->Height);
    GImageInfoBase* pImage = pAsset->GetMovieDef()->GetImportImage(0);
    ASSERT_NE(nullptr, pImage);
    // The movie's import image must hand out the very kit texture kept in the asset's record, not
    // a second one made for the same bitmap.
    EXPECT_EQ(logo.m_pGFXTexture, pImage->GetTexture(nullptr));
    EXPECT_EQ(1, pAsset->GetTextureRecord(1).m_Requested);
    // Between loads the opener and the image creator point at nothing.
    EXPECT_EQ(nullptr, ScaleformSystem::Instance()->GetFileOpener()->GetInputStream());
    EXPECT_EQ(nullptr, ScaleformSystem::Instance()->GetImageCreator()->GetActiveSWFAsset());
}

TEST_F(SWFAssetTest, AMovieNamedWithoutGfxIsNotFoundThoughItsBytesAreThere)
{
    SWFRecord record = Badge();
    // Only the name changes and the movie's bytes stay valid, so the missing definition can come
    // only from the name lacking ".gfx".
    record.m_MovieName = "Badge.swf";
    SWFAsset* pAsset = Load(record.Bytes());
    EXPECT_EQ(nullptr, pAsset->GetMovieDef());
    // The textures are read all the same; the kit never asked for them.
    ASSERT_EQ(2, pAsset->GetNumTextureAssets());
    EXPECT_EQ(0, pAsset->GetTextureRecord(0).m_Requested);
}

TEST_F(SWFAssetTest, BitmapNamesMatchRegardlessOfCaseAndUnrequestedTexturesGetNoKitTexture)
{
    SWFRecord record = Badge();
    record.m_Textures[0].first = "LOGO.PNG";
    // The third texture reuses the logo's bytes under a name the movie does not import. It is
    // therefore a readable texture that the kit has no reason to request.
    record.m_Textures.push_back({"Unused.png", record.m_Textures[0].second});
    SWFAsset* pAsset = Load(record.Bytes());
    ASSERT_NE(nullptr, pAsset->GetMovieDef());
    ASSERT_EQ(3, pAsset->GetNumTextureAssets());
    EXPECT_EQ(1, pAsset->GetTextureRecord(0).m_Requested);
    EXPECT_NE(nullptr, pAsset->GetTextureRecord(0).m_pGFXTexture);
    // This reference stays in use across Bind below, so the later check of its kit texture reads
    // the live record and not a copy.
    const SWFAsset::SWFAsset_TextureAsset& unused = pAsset->GetTextureRecord(2);
    EXPECT_EQ(0, unused.m_Requested);
    EXPECT_EQ(nullptr, unused.m_pGFXTexture);

    // Bind re-initialises the requested kit textures on the bound textures, keeping their sizes;
    // the unrequested one stays without.
    PlatformGFXTexture* pLogo = pAsset->GetTextureRecord(0).m_pGFXTexture;
    // Clearing the engine pointer by hand makes the check after Bind meaningful: the pointer can
    // match again only if Bind writes it.
    pLogo->m_pTextureAsset = nullptr;
    pAsset->Bind();
    EXPECT_EQ(pAsset->GetTextureRecord(0).m_pTextureAsset, pLogo->m_pTextureAsset);
    EXPECT_EQ(16, pLogo->Width);
    EXPECT_EQ(nullptr, unused.m_pGFXTexture);
    pAsset->Unbind();

    // A direct lookup marks the record too; an unknown name finds nothing.
    EXPECT_EQ(&pAsset->GetTextureRecord(2), pAsset->GetTextureAsset("unused.PNG"));
    // The same record read 0 before the lookup, so the mark comes from GetTextureAsset and not
    // from loading the movie.
    EXPECT_EQ(1, pAsset->GetTextureRecord(2).m_Requested);
    EXPECT_EQ(nullptr, pAsset->GetTextureAsset("Other.png"));
    EXPECT_EQ(nullptr, pAsset->GetTextureAsset(nullptr));
}

TEST_F(SWFAssetTest, ARecordOfOneFileHasNoTexturesAndAnImportWithoutARecordDrawsNothing)
{
    // A record with one file holds just the movie, which leaves its texture list empty and is
    // still a valid record.
    SWFRecord plain = SWFRecord::Parse(ReadFixture("Plain.swf"));
    EXPECT_TRUE(plain.m_Textures.empty());
    SWFAsset* pPlain = Load(plain.Bytes(), "Plain.swf");
    EXPECT_NE(nullptr, pPlain->GetMovieDef());
    EXPECT_EQ(0, pPlain->GetNumTextureAssets());

    // The badge's movie imports two bitmaps its record no longer holds.
    SWFRecord record = Badge();
    record.m_Textures.clear();
    SWFAsset* pAsset = Load(record.Bytes());
    // Each missing bitmap raises its own assert, in import order, and the movie still gets a
    // definition. The import is left with no image, which is why nothing is drawn for it.
    ExpectAssert("SWFImageCreator::CreateImage - No texture named Logo.png in the movie asset");
    ExpectAssert("SWFImageCreator::CreateImage - No texture named Badge_fonts.png in the movie asset");
    ASSERT_NE(nullptr, pAsset->GetMovieDef());
    EXPECT_EQ(nullptr, pAsset->GetMovieDef()->GetImportImage(0));
}

TEST_F(SWFAssetTest, RecordsOutsideTheFormatAssertAndLeaveNoDefinitionAndNoTextures)
{
    const SWFRecord good = Badge();
    // Applies one change to a copy of the good record and returns the bytes, so each case built
    // this way differs from a loadable record in a single respect.
    auto with = [&](auto change)
    {
        SWFRecord record = good;
        change(&record);
        return record.Bytes();
    };
    const std::string bytes = good.Bytes();
    struct Case
    {
        const char* m_pName;
        std::string m_Bytes;
        const char* m_pAssert;
    };
    // Putting ".gfx" over the first four of 296 letters keeps the length at 296. The name would
    // otherwise satisfy the loader, so its length is the only thing left to reject.
    std::string longName(296, 'n');
    longName.replace(0, 4, ".gfx");
    std::string badMovieSize = bytes;
    // The offset skips the file count (4 bytes), the name length (4) and the nine letters of
    // "Badge.gfx", and lands on the top byte of the movie size. 0x7F there gives a huge but still
    // positive size.
    badMovieSize[4 + 4 + 9] = '\x7F';
    std::string negativeNameLength = bytes;
    // Byte 4 is the top byte of the name length, straight after the file count. Setting it to 0xFF
    // turns the length negative.
    negativeNameLength[4] = '\xFF';
    // The file count includes the movie, so Badge's true count is 3, and a count of 4 promises a
    // third texture that is not there. Cutting the bytes at 12 leaves the count, the length 9 and
    // only four of the nine letters. Each expected text is a fragment of the assert, enough to
    // tell which field was refused.
    const Case cases[] = {
        {"file count 0", with([](SWFRecord* p) { p->m_FileCount = 0; }), "file count 0 outside the record"},
        {"file count -1", with([](SWFRecord* p) { p->m_FileCount = -1; }), "file count -1 outside"},
        {"name of 296 bytes", with([&](SWFRecord* p) { p->m_MovieName = longName; }), "movie name length 296"},
        {"negative name length", negativeNameLength, "movie name length -"},
        {"name past the bytes", bytes.substr(0, 12), "movie name length 9 outside"},
        {"movie size past the bytes", badMovieSize, "movie size"},
        {"count past the textures", with([](SWFRecord* p) { p->m_FileCount = 4; }), "texture 3's name length"},
        {"only the count", bytes.substr(0, 4), "movie name length"},
        {"cut inside the count", bytes.substr(0, 3), "file count"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pName);
        SWFAsset* pAsset = Load(c.m_Bytes);
        ExpectAssert(c.m_pAssert);
        // Exactly one assert per record: reading stops at the first bad field instead of going on
        // with values that make no sense.
        ExpectNoAssert();
        EXPECT_EQ(nullptr, pAsset->GetMovieDef());
        // This matters most for the count of 4, where two good textures come before the missing
        // one. A failed record must not keep the part that was read.
        EXPECT_EQ(0, pAsset->GetNumTextureAssets());
    }
    // A name of 295 bytes is inside the format: with ".gfx" in it, the movie loads.
    std::string longest(295, 'n');
    // Nine letters replace nine, so the length stays at the limit of 295. The name then runs on
    // after "Badge.gfx", which shows that ".gfx" need not stand at its end.
    longest.replace(0, 9, "Badge.gfx");
    SWFAsset* pLongest = Load(with([&](SWFRecord* p) { p->m_MovieName = longest; }));
    EXPECT_NE(nullptr, pLongest->GetMovieDef());
}

TEST_F(SWFAssetTest, AnInputThatIsNotAWindowOnThePackageAsserts)
{
    std::string bytes = Badge().Bytes();
    std::vector<char> copy(bytes.begin(), bytes.end());
    // A plain memory stream offers the same bytes but is not a BoundedInputStream, the type the
    // loader casts its input to. Good content therefore still ends without a definition.
    MemoryInputStream stream;
    stream.Initialize(copy.data(), static_cast<int>(copy.size()));
    ObjectSerializer serializer;
    serializer.Wrap(&stream);
    m_Assets.emplace_back(new SWFAsset);
    // The Resource part gets its id and name first; the Init that takes the serializer then reads
    // the record.
    m_Assets.back()->Resource::Init(ResourceID("Loose.swf"), "Loose.swf", false);
    m_Assets.back()->Init(&serializer);
    ExpectAssert("SWFAsset::Load - Dynamic cast of IInputStream to BoundedInputStream has failed");
    EXPECT_EQ(nullptr, m_Assets.back()->GetMovieDef());
}

TEST_F(SWFAssetTest, BeforeTheSystemStartsNoMovieIsLoadedFromTheHost)
{
    // Before Init the loader would open the record's movie name as a host file.
    ScaleformSystem::Instance()->Uninit();
    ScaleformSystem::DeleteInstance();
    SWFAsset* pAsset = Load(Badge().Bytes());
    ExpectAssert("SWFAsset Badge.swf: the Flash UI system is not started; the movie is not loaded");
    EXPECT_EQ(nullptr, pAsset->GetMovieDef());
    // The textures come from the record and not from the kit, so they are read even with no system
    // running. None is marked requested, because no movie asked for it.
    EXPECT_EQ(2, pAsset->GetNumTextureAssets());
    EXPECT_EQ(0, pAsset->GetTextureRecord(0).m_Requested);
}

TEST_F(SWFAssetTest, PreAssetReloadedNamingTheAssetDropsItsDefinition)
{
    SWFAsset* pAsset = Load(Badge().Bytes());
    // Both assets are built from the same bytes, so only the resource itself tells them apart when
    // the event arrives.
    SWFAsset* pOther = Load(Badge().Bytes(), "Other.swf");
    ResourceSystem::Instance()->AddResource(pAsset);
    ResourceSystem::Instance()->AddResource(pOther);
    pAsset->Bind();
    pOther->Bind();
    ResourceHandle* pHandle = pAsset->GetHandle();
    ArgList list("PreAssetReloaded");
    // The event carries one handle. Both assets are bound when it is sent, yet only the one the
    // handle names may lose its definition.
    list.PackResourceHandle(pHandle);
    ResourceSystem::Instance()->GetChannel()->SendEvent(list);
    EXPECT_EQ(nullptr, pAsset->GetMovieDef());
    EXPECT_NE(nullptr, pOther->GetMovieDef());
    // The textures stay until the asset is unloaded.
    EXPECT_EQ(2, pAsset->GetNumTextureAssets());
    pHandle->Release();
    pOther->Unbind();
    ResourceSystem::Instance()->RemoveResource(pAsset);
    ResourceSystem::Instance()->RemoveResource(pOther);
}

TEST_F(SWFAssetTest, ThreadedMovieLoadsOfTwoDatabasesNeverOverlap)
{
    // Two package loader threads load movie assets at once; each load has the opener and the image
    // creator to itself.
    const std::string bytes = Badge().Bytes();
    // Each thread appends only to its own vector, so the vectors need no lock and the loading code
    // is the only thing the threads contend for.
    std::vector<std::unique_ptr<SWFAsset>> loaded[2];
    auto loader = [&](int which)
    {
        AllocationScope scope("UI", "SWFAssetTest");
        for (int i = 0; i < 8; ++i)
        {
            loaded[which].emplace_back(new SWFAsset);
            SWFAsset* pAsset = loaded[which].back().get();
            // The sixteen assets share a name, so each gets a freshly created id.
            pAsset->Resource::Init(ResourceID::Create(), "Badge.swf", false);
            InitFromPackage(pAsset, bytes);
        }
    };
    std::thread first(loader, 0), second(loader, 1);
    // Both threads must have ended before the checks, since the vectors are read without a lock
    // from here on.
    first.join();
    second.join();
    for (auto& assets : loaded)
        for (auto& pAsset : assets)
        {
            EXPECT_NE(nullptr, pAsset->GetMovieDef());
            // If two loads had overlapped, an import could have been answered from the other
            // asset's record. Comparing the pointers asset by asset would show that.
            EXPECT_EQ(pAsset->GetTextureRecord(0).m_pGFXTexture,
                      pAsset->GetMovieDef()->GetImportImage(0)->GetTexture(nullptr));
            // These assets live in the test's own vectors and not in m_Assets, so the test
            // uninitialises each one itself before the vectors destroy it.
            pAsset->Uninit();
        }
}

TEST_F(SWFAssetTest, TheFileReaderAdaptsTheKitsFileToAStream)
{
    // Each byte holds its own index, so a value read back tells which position it came from.
    std::vector<char> bytes(100);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i);
    MemoryInputStream stream;
    stream.Initialize(bytes.data(), static_cast<int>(bytes.size()));
    GPtr<SWFFileReader> pReader = new SWFFileReader(&stream, false);
    EXPECT_STREQ("", pReader->GetFilePath());
    const std::string path = "Menus\\" + std::string(30, 'a') + ".gfx";
    ASSERT_EQ(40u, path.size());
    pReader->SetFilePath(path.c_str());
    // The path has 6 + 30 + 4 = 40 characters and the reader keeps the first 36, so exactly the
    // ".gfx" is cut off.
    EXPECT_EQ(path.substr(0, 36), pReader->GetFilePath());
    EXPECT_TRUE(pReader->IsValid());
    EXPECT_FALSE(pReader->IsWritable());
    EXPECT_EQ(100, pReader->GetLength());
    EXPECT_EQ(100, pReader->LGetLength());
    UByte buffer[8] = {};
    EXPECT_EQ(8, pReader->Read(buffer, 8));
    EXPECT_EQ(7, buffer[7]);
    EXPECT_EQ(8, pReader->Tell());
    EXPECT_EQ(4, pReader->SkipBytes(4));
    EXPECT_EQ(12, pReader->LTell());
    // Twelve bytes have been passed by now, and the answer is still the full length of 100, not
    // the 88 that remain.
    EXPECT_EQ(100, pReader->BytesAvailable());
    struct Case
    {
        SInt m_Offset, m_Origin, m_Expected;
    };
    // The seeks build on each other: 20 from the start, then 5 further to 25, then 10 back from
    // the end at 100 to reach 90.
    const Case seeks[] = {{20, GFile::Seek_Set, 20}, {5, GFile::Seek_Cur, 25}, {-10, GFile::Seek_End, 90}};
    for (const Case& c : seeks)
    {
        SCOPED_TRACE(c.m_Origin);
        EXPECT_EQ(c.m_Expected, pReader->Seek(c.m_Offset, c.m_Origin));
    }
    EXPECT_EQ(30, pReader->LSeek(30, GFile::Seek_Set));
    // 3 is none of the three origins. The seek reports -1 and the position stays at 30, as the
    // Tell below confirms.
    EXPECT_EQ(-1, pReader->Seek(4, 3));
    ExpectAssert("SWFFileReader::Seek - Unknown Seek Origin.");
    EXPECT_EQ(30, pReader->Tell());
    EXPECT_EQ(0, pReader->Write(buffer, 8));
    EXPECT_FALSE(pReader->Flush());
    EXPECT_TRUE(pReader->ChangeSize(10));
    EXPECT_EQ(0, pReader->CopyFromStream(nullptr, 10));
    EXPECT_EQ(0, pReader->GetErrorCode());
    // A reader that does not own its stream leaves it open and usable.
    pReader->Close();
    EXPECT_FALSE(pReader->IsValid());
    EXPECT_EQ(-1, pReader->Read(buffer, 8));
    // The stream still stands at 30, where the reader left it: closing neither rewound it nor
    // moved it.
    EXPECT_EQ(30u, stream.Tell());
}
} // namespace
