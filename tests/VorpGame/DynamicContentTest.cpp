// The player-content store on a throw-away NAND root: the table's bytes, the places of saved
// textures (one crossing a file's end), one read and one write per data file, a fresh store reading
// back what another saved, formatting, the refusals, an unreadable data file, and loader threads
// racing the main thread.
#include "VorpGame/DynamicContent.h"

#include "Platform/Console/GX/GX.h"
#include "Tools/Engine/Core/Asset.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "Tools/Engine/Data/MemoryOutputStream.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryHandle.h"
#include "Tools/Engine/Data/SaveManager.h"
#include "Tools/Engine/Foundation/Endian.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Model/TextureAsset.h"
#include "tests/Support/AssertCapture.h"
#include "tests/Support/ResourceSystemReset.h"
#include "tests/Support/TempNand.h"
#include "tests/Support/TestHeaps.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The hex offsets in these tests assume this size to be 0x100000 bytes: 0xFFF00 lies 0x100 bytes
// before a file's end, so 0x300 bytes saved there end at 0x200 in the next file.
const int kMiB = DynamicContent::FileSize;

/// The saved form of a texture: the 14-byte header and patterned texels (C8 with a file palette).
std::vector<char> TextureBytes(u8 format, u16 width, u16 height, u8 seed)
{
    const bool c8 = format == GX_TF_C8;
    // The expected sizes below come from this sum. RGB565 texels fill 4x4 tiles of 32 bytes, so an
    // 8x4 texture has two tiles, 64 bytes, and 78 with the header.
    const u32 dataSize = GXGetTexBufferSize(width, height, format, 0, 0) + (c8 ? TextureAsset::PaletteBytes : 0);
    std::vector<char> bytes(TextureAsset::HeaderSize + dataSize);
    TextureAsset::TextureHeader header = {dataSize,
                                          width,
                                          height,
                                          TextureAsset::FileId,
                                          TextureAsset::FileVersion,
                                          TextureAsset::HeaderSize,
                                          format,
                                          u8(c8 ? GX_TL_RGB5A3 : 0),
                                          0};
    TextureAsset::WriteHeader(header, reinterpret_cast<u8*>(bytes.data()));
    // On its own, i * 31 repeats every 256 bytes as a char. The term i >> 9 adds one more for each
    // further 512 bytes, so texels that come back displaced by 512 bytes do not compare equal. The
    // seed keeps the textures of one test apart.
    for (size_t i = TextureAsset::HeaderSize; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 31 + seed + (i >> 9));
    return bytes;
}

// Saves the texture again into a buffer of exactly its own asset size, so a comparison with the
// bytes it was loaded from covers the header and palette as well as the texels.
std::vector<char> SavedForm(const TextureAsset* pTexture)
{
    std::vector<char> bytes(pTexture->GetAssetSize());
    MemoryOutputStream stream;
    stream.Initialize(bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_TRUE(pTexture->Save(&stream));
    return bytes;
}

/// NAND calls by path: opens of each path, and reads and writes charged to the file opened last.
struct NandCounts
{
    // Looking up a name with [] adds it with a count of zero. Checks on the size of a map
    // therefore count names, including those a test has merely asked about since the last reset.
    std::map<std::string, int> m_Reads, m_Writes, m_Opens;
    std::string m_LastOpen;
};
NandCounts* g_pCounts = nullptr;

void CountNand(NANDTestOp op, const char* path)
{
    // The hook stays installed after a test, while the counts belong to its fixture. With the
    // pointer null, calls made outside a test's body are ignored.
    if (!g_pCounts)
        return;
    std::string name = path ? path : "";
    // With no slash in the path, find_last_of gives npos, and npos + 1 wraps to 0, so the whole
    // name is kept.
    name = name.substr(name.find_last_of('/') + 1);
    if (op == NANDTestOp_Open)
    {
        // The store's writes go to a file of the same name under /tmp/. The prefix keeps them
        // apart from calls on the file in its home directory, so "tmp:Data00.dat" and "Data00.dat"
        // are counted separately.
        g_pCounts->m_LastOpen = (path && std::strncmp(path, "/tmp/", 5) == 0 ? "tmp:" : "") + name;
        ++g_pCounts->m_Opens[g_pCounts->m_LastOpen];
    }
    else if (op == NANDTestOp_Read)
        ++g_pCounts->m_Reads[g_pCounts->m_LastOpen];
    else if (op == NANDTestOp_Write)
        ++g_pCounts->m_Writes[g_pCounts->m_LastOpen];
}

class PopupHost : public ISaveManagerHost
{
public:
    void ShowTRCMessage(const char* id) override { m_Popups.push_back(id); }
    bool HasRegistry() override { return true; }
    /// The no-space pop-up's block count.
    const char* GetRegistryString(const char*) override { return m_NoSpace.c_str(); }
    // Stores the value whatever the key. A pointer returned earlier by GetRegistryString may no
    // longer be valid after this.
    void SetRegistryString(const char*, const char* value) override { m_NoSpace = value; }
    std::vector<std::string> m_Popups;
    std::string m_NoSpace = "999";
};

/// One table entry written by hand.
struct Entry
{
    // A borrowed pointer: the text must outlive the entry, and WriteTOC copies it without a length
    // check, so it has to fit the table's name field with its zero.
    const char* m_Name;
    int m_FileIndex, m_Offset, m_Size;
};

class DynamicContentTest : public AssertCaptureTest
{
protected:
    // Counting starts last, so NAND calls made by the set-up itself are not counted. The resource
    // system must be running before any texture is added to it.
    void SetUp() override
    {
        UseTestHeaps(nullptr, 0);
        StartEntityResourceSystem();
        Asset::Register();
        TextureAsset::Register();
        SaveManager::Instance().Init();
        SaveManager::Instance().SetHost(&m_Host);
        NANDTestSetHook(&CountNand);
        g_pCounts = &m_Counts;
    }
    // Order matters here. The stores go first, because their queues may still refer to textures
    // deleted next. The textures leave the resource system while it still exists, and the host is
    // detached before the fixture that owns it is destroyed.
    void TearDown() override
    {
        g_pCounts = nullptr;
        m_Stores.clear();
        for (TextureAsset* pTexture : m_Textures)
        {
            // A test may have removed the texture already, and those made by Unloaded were not
            // added by the fixture, so membership is checked before removal.
            if (ResourceSystem::Instance()->IsAdded(pTexture))
                ResourceSystem::Instance()->RemoveResource(pTexture);
            pTexture->Uninit();
            delete pTexture;
        }
        SaveManager::Instance().SetHost(nullptr);
        StopResourceSystem();
        AssertCaptureTest::TearDown();
    }

    /// A store as the game makes it: the table read, the data files prepared.
    DynamicContent* Store(bool prepare = true)
    {
        m_Stores.emplace_back(new DynamicContent);
        DynamicContent* pStore = m_Stores.back().get();
        pStore->Initialize();
        if (prepare)
        {
            // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and so
            // cannot stand in a function that returns one.
            EXPECT_TRUE(pStore->PrepareDataFiles());
        }
        return pStore;
    }
    /// A formatted NAND whose table holds `entries`.
    void FormatWith(const std::vector<Entry>& entries)
    {
        // On a blank NAND this creates the data files and an empty table, which WriteTOC then
        // replaces. The store made here has already read the old table, so a test must make
        // another Store to see `entries`.
        Store();
        WriteTOC(entries);
    }
    // Replaces the table on the NAND behind the stores' backs: one that is already initialized
    // keeps the entries it has in memory. Slots past the end of `entries` are written in the empty
    // form, whose offset is -1 and so ends the reading. At most 140 entries are taken.
    void WriteTOC(const std::vector<Entry>& entries)
    {
        std::vector<char> bytes(DynamicContent::TOCFileSize, 0);
        for (size_t i = 0; i < DynamicContent::TOCEntryCount; ++i)
        {
            CustomAssetData data = {};
            if (i < entries.size())
            {
                std::strcpy(data.m_Name, entries[i].m_Name);
                data.m_FileIndex = entries[i].m_FileIndex;
                data.m_Offset = entries[i].m_Offset;
                data.m_Size = entries[i].m_Size;
            }
            DynamicContent::WriteTOCEntry(i < entries.size() ? &data : nullptr,
                                          reinterpret_cast<u8*>(&bytes[i * DynamicContent::TOCEntryBytes]));
        }
        TempNand::WriteHost(m_Nand.HomeFile("TOC.dat"), bytes);
    }
    /// A texture added to the resource system under `pName`, loaded from `bytes`.
    TextureAsset* Texture(const char* pName, const std::vector<char>& bytes)
    {
        TextureAsset* pTexture = Unloaded(pName);
        MemoryInputStream stream;
        // The stream needs a writable buffer, and this copy has to live until Init has read it.
        std::vector<char> copy = bytes;
        stream.Initialize(copy.data(), static_cast<int>(copy.size()));
        pTexture->Init("TextureAsset", &stream);
        ResourceSystem::Instance()->AddResource(pTexture);
        return pTexture;
    }
    /// A texture as a database creates it before offering it to the store.
    TextureAsset* Unloaded(const char* pName)
    {
        TextureAsset* pTexture = new TextureAsset;
        pTexture->Resource::Init(ResourceID(pName), pName, false);
        m_Textures.push_back(pTexture);
        return pTexture;
    }
    // The scope's handle is released on return. A queued save survives that because the queue
    // takes a reference of its own.
    void Save(DynamicContent* pStore, TextureAsset* pTexture)
    {
        ResourceHandleScope handle(pTexture);
        pStore->Save(handle.GetHandle());
    }
    // Returns the whole file from the host folder, not through the NAND calls, so looking at it
    // does not disturb the counts.
    std::vector<char> Data(int fileIndex)
    {
        char name[16];
        std::snprintf(name, sizeof(name), "Data%02d.dat", fileIndex);
        return TempNand::ReadHost(m_Nand.HomeFile(name));
    }
    std::vector<char> TOC() { return TempNand::ReadHost(m_Nand.HomeFile("TOC.dat")); }
    // There is no bounds check: at + count must not exceed the size of `bytes`.
    static std::vector<char> Slice(const std::vector<char>& bytes, size_t at, size_t count)
    {
        return std::vector<char>(bytes.begin() + at, bytes.begin() + at + count);
    }

    TempNand m_Nand;
    PopupHost m_Host;
    NandCounts m_Counts;
    std::vector<std::unique_ptr<DynamicContent>> m_Stores;
    std::vector<TextureAsset*> m_Textures;
};
} // namespace

TEST_F(DynamicContentTest, TheTableMatchesItsGoldenBytesAndANegativeOffsetEndsIt)
{
    DynamicContent* pStore = Store();
    TextureAsset* pTexture = Texture("Tex.A", TextureBytes(GX_TF_RGB565, 8, 4, 1));
    Save(pStore, pTexture);
    ASSERT_TRUE(pStore->ProcessRequests());
    const std::vector<char> toc = TOC();
    // The file is longer than its table: 140 entries of 49 bytes take 6860 bytes, and the
    // remaining 436 must be zero.
    ASSERT_EQ(7296u, toc.size());
    // Offset 0, "Tex.A" padded with spaces to 36 and a zero, file 0, size 14 + 64.
    const unsigned char first[49] = {0,   0,   0,   0,   'T', 'e', 'x', '.', 'A', ' ', ' ', ' ', ' ',
                                     ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                     ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                     ' ', 0,   0,   0,   0,   0,   0,   0,   0,   78};
    // An unused entry has offset -1, 36 spaces and a zero for its name, and -1 for both file and
    // size. The fields start at bytes 0, 4, 41 and 45.
    unsigned char empty[49];
    std::memset(empty, ' ', sizeof(empty));
    std::memset(empty, 0xFF, 4);
    empty[40] = 0;
    std::memset(empty + 41, 0xFF, 8);
    EXPECT_EQ(0, std::memcmp(first, toc.data(), 49));
    for (int i = 1; i < DynamicContent::TOCEntryCount; ++i)
        ASSERT_EQ(0, std::memcmp(empty, toc.data() + i * 49, 49)) << "entry " << i;
    // Checks that the padding after the last entry is zero.
    EXPECT_EQ(std::vector<char>(7296 - 6860, 0), Slice(toc, 6860, 7296 - 6860));

    // Entries after a negative offset are never read.
    WriteTOC({{"Kept", 0, 0, 78}, {"Stop", 0, -5, 78}, {"After", 0, 100, 78}});
    DynamicContent* pFresh = Store(false);
    EXPECT_TRUE(pFresh->TOCExists());
    CustomAssetData entry;
    EXPECT_EQ(1, pFresh->GetEntryCount());
    ASSERT_TRUE(pFresh->GetEntry("Kept", &entry));
    EXPECT_EQ(78, entry.m_Size);
}

TEST_F(DynamicContentTest, EntriesThatLeaveTheStoreOrHaveNoEndAreDropped)
{
    std::vector<u8> bytes(DynamicContent::TOCFileSize, 0);
    // Each entry breaks one rule, apart from the first "Good" and "AtTheEnd". Files run from 0 to
    // 14. "PastTheEnd" needs one byte of a file 15 (0xFFF00 + 0x101 = 0x100001), while "AtTheEnd"
    // finishes exactly on the last byte. The second "Good" repeats a name, and the first one wins.
    const CustomAssetData entries[] = {
        {"Good", 3, 0x400, 0x100},        {"FileTooHigh", 15, 0, 0x100},
        {"FileNegative", -1, 0, 0x100},   {"PastTheEnd", 14, 0xFFF00, 0x101},
        {"OffsetTooBig", 0, kMiB + 1, 1}, {"ZeroSize", 0, 0, 0},
        {"HugeSize", 0, 0, kMiB + 1},     {"Good", 4, 0, 0x10},
        {"AtTheEnd", 14, 0xFFF00, 0x100},
    };
    const int count = sizeof(entries) / sizeof(entries[0]);
    for (int i = 0; i < count; ++i)
        DynamicContent::WriteTOCEntry(&entries[i], &bytes[i * 49]);
    // An entry whose name runs through all 37 bytes.
    DynamicContent::WriteTOCEntry(&entries[0], &bytes[count * 49]);
    // Overwrites the name's final zero too, at byte 40 of the entry, so the name has no end inside
    // its field.
    std::memset(&bytes[count * 49 + 4], 'x', 37);
    DynamicContent::WriteTOCEntry(nullptr, &bytes[(count + 1) * 49]);
    CustomAssetData read[DynamicContent::TOCEntryCount];
    // "AtTheEnd" comes after the dropped entries, so finding it second shows that a bad entry is
    // skipped without ending the reading and that the kept ones are packed together.
    ASSERT_EQ(2, DynamicContent::ReadTOCEntries(bytes.data(), static_cast<u32>(bytes.size()), read, 140));
    EXPECT_STREQ("Good", read[0].m_Name);
    EXPECT_EQ(3, read[0].m_FileIndex);
    EXPECT_STREQ("AtTheEnd", read[1].m_Name);
    // A short image reads only its whole entries.
    EXPECT_EQ(0, DynamicContent::ReadTOCEntries(bytes.data(), 48, read, 140));
}

TEST_F(DynamicContentTest, ASaveCrossingAFileEndIsSplitAndLoadsOnce)
{
    // Texture data come in 32-byte tiles after a 14-byte header, so the crossing texture is 0x30E
    // bytes: 0x100 at the end of file 0, 0x20E at the start of file 1.
    FormatWith({{"Filler", 0, 0, 0xFFF00}});
    DynamicContent* pStore = Store();
    int fileIndex = -1, offset = -1;
    pStore->GetNextPosition(&fileIndex, &offset);
    EXPECT_EQ(0, fileIndex);
    EXPECT_EQ(0xFFF00, offset);
    const std::vector<char> bytes = TextureBytes(GX_TF_RGB565, 16, 24, 2);
    ASSERT_EQ(0x30Eu, bytes.size());
    Save(pStore, Texture("Cross", bytes));
    ASSERT_TRUE(pStore->ProcessRequests());
    CustomAssetData entry;
    ASSERT_TRUE(pStore->GetEntry("Cross", &entry));
    // The entry records just the start. That the rest lies in file 1 follows from offset plus size
    // passing the file's end.
    EXPECT_EQ(0, entry.m_FileIndex);
    EXPECT_EQ(0xFFF00, entry.m_Offset);
    EXPECT_EQ(Slice(bytes, 0, 0x100), Slice(Data(0), 0xFFF00, 0x100));
    EXPECT_EQ(Slice(bytes, 0x100, 0x20E), Slice(Data(1), 0, 0x20E));
    // Writing 0x20E bytes into file 1 must leave it at full length, since a data file of another
    // size makes the store ask for formatting.
    EXPECT_EQ(kMiB, static_cast<int>(Data(1).size()));
    pStore->GetNextPosition(&fileIndex, &offset);
    EXPECT_EQ(1, fileIndex);
    // The place after the texture is 0xFFF00 + 0x30E = 0x10020E, which is 0x20E in file 1.
    EXPECT_EQ(0x20E, offset);

    // Reset before the fresh store is made, so the single read expected of each file below leaves
    // none for preparing the files.
    m_Counts = NandCounts();
    DynamicContent* pFresh = Store();
    TextureAsset* pLoaded = Unloaded("Cross");
    ASSERT_TRUE(pFresh->Load("Cross", "TextureAsset", pLoaded));
    // A refused texture is not queued, so the caller has to load it some other way.
    EXPECT_FALSE(pFresh->Load("NotStored", "TextureAsset", Unloaded("NotStored")));
    ASSERT_TRUE(pFresh->ProcessRequests());
    EXPECT_EQ(0, pFresh->GetQueuedLoadCount());
    EXPECT_EQ(bytes, SavedForm(pLoaded));
    EXPECT_EQ(1, m_Counts.m_Reads["Data00.dat"]);
    EXPECT_EQ(1, m_Counts.m_Reads["Data01.dat"]);
    // Loading must not write a file back. The sum covers both files the load reads.
    EXPECT_EQ(0, m_Counts.m_Writes["tmp:Data00.dat"] + m_Counts.m_Writes["tmp:Data01.dat"]);
}

TEST_F(DynamicContentTest, TheCrossingExampleLoadsFromBothFiles)
{
    // Entry (0xFFF00, 0x300): a 750-byte texture and 18 bytes of padding, 0x100 then 0x200 bytes.
    FormatWith({{"Example", 0, 0xFFF00, 0x300}});
    std::vector<char> bytes = TextureBytes(GX_TF_RGB565, 92, 4, 3);
    ASSERT_EQ(750u, bytes.size());
    // The entry is 18 bytes longer than the texture. The filler is not zero, so it would show if
    // it reached the loaded texture.
    bytes.resize(0x300, 0x55);
    // The whole files are read, patched and written back to keep their full size. A shorter file
    // would make the next Store format everything and empty the table.
    std::vector<char> first = Data(0), second = Data(1);
    std::copy(bytes.begin(), bytes.begin() + 0x100, first.begin() + 0xFFF00);
    std::copy(bytes.begin() + 0x100, bytes.end(), second.begin());
    TempNand::WriteHost(m_Nand.HomeFile("Data00.dat"), first);
    TempNand::WriteHost(m_Nand.HomeFile("Data01.dat"), second);

    DynamicContent* pStore = Store();
    TextureAsset* pLoaded = Unloaded("Example");
    ASSERT_TRUE(pStore->Load("Example", "TextureAsset", pLoaded));
    ASSERT_TRUE(pStore->ProcessRequests());
    EXPECT_EQ(Slice(bytes, 0, 750), SavedForm(pLoaded));
}

TEST_F(DynamicContentTest, ThreeTexturesInOneFileReadAndWriteItOnceAndAReSaveKeepsTheTable)
{
    DynamicContent* pStore = Store();
    TextureAsset* pA = Texture("A", TextureBytes(GX_TF_RGB565, 8, 8, 4));
    TextureAsset* pB = Texture("B", TextureBytes(GX_TF_C8, 16, 8, 5));
    TextureAsset* pC = Texture("C", TextureBytes(GX_TF_RGB565, 4, 4, 6));
    // Reset after the store is prepared, so formatting's own writes do not count towards the
    // single write expected below.
    m_Counts = NandCounts();
    for (TextureAsset* pTexture : {pA, pB, pC})
        Save(pStore, pTexture);
    ASSERT_TRUE(pStore->ProcessRequests());
    EXPECT_EQ(1, m_Counts.m_Reads["Data00.dat"]);
    EXPECT_EQ(1, m_Counts.m_Writes["tmp:Data00.dat"]);
    EXPECT_EQ(1, m_Counts.m_Writes["tmp:TOC.dat"]);
    // One name for the data file and one for the table. The two lookups above added no names, as
    // both were already counted.
    EXPECT_EQ(2, static_cast<int>(m_Counts.m_Writes.size()));
    EXPECT_EQ(0, pStore->GetQueuedSaveCount());
    CustomAssetData a, b, c;
    ASSERT_TRUE(pStore->GetEntry("A", &a) && pStore->GetEntry("B", &b) && pStore->GetEntry("C", &c));
    // Back to back in the order first saved.
    EXPECT_EQ(0, a.m_Offset);
    EXPECT_EQ(a.m_Size, b.m_Offset);
    EXPECT_EQ(a.m_Size + b.m_Size, c.m_Offset);

    // Painted and saved again: rewritten in place, the table not touched.
    const std::vector<char> toc = TOC();
    // Changes a texel but not the size, which is what lets the store reuse the place: a re-save of
    // another size is refused.
    pB->Write(3, 2, static_cast<u8>(0xE3));
    m_Counts = NandCounts();
    Save(pStore, pB);
    ASSERT_TRUE(pStore->ProcessRequests());
    // Opens are checked rather than writes, so the table's temporary file may not even be created.
    EXPECT_EQ(0, m_Counts.m_Opens["tmp:TOC.dat"]);
    EXPECT_EQ(toc, TOC());
    ASSERT_TRUE(pStore->GetEntry("B", &b));
    EXPECT_EQ(a.m_Size, b.m_Offset);
    EXPECT_EQ(SavedForm(pB), Slice(Data(0), b.m_Offset, b.m_Size));
}

TEST_F(DynamicContentTest, AfterARestartTheNextPlaceFollowsTheLastEntry)
{
    struct Case
    {
        const char* m_Name;
        std::vector<Entry> m_Entries;
        int m_FileIndex, m_Offset;
    };
    // The empty case has to come first. No data files exist yet, so its Store formats them, and
    // formatting empties the table; the later cases find valid files and keep their entries.
    const Case cases[] = {
        {"empty", {}, 0, 0},
        {"highest file, then highest offset",
         {{"A", 2, 0x100, 0x10}, {"B", 1, 0x9000, 0x10}, {"C", 2, 0x40, 0x80}},
         2,
         0x110},
        {"ending exactly at the file end", {{"A", 0, 0xFFC00, 0x400}}, 0, kMiB},
        {"crossing into the next file", {{"A", 0, 0xFFF00, 0x300}}, 1, 0x200},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        WriteTOC(c.m_Entries);
        DynamicContent* pStore = Store();
        int fileIndex = -1, offset = -1;
        pStore->GetNextPosition(&fileIndex, &offset);
        EXPECT_EQ(c.m_FileIndex, fileIndex);
        EXPECT_EQ(c.m_Offset, offset);
    }
    // An offset of exactly one file: the next texture lies at the start of the next file.
    DynamicContent* pStore = m_Stores[2].get();
    m_Counts = NandCounts();
    const std::vector<char> bytes = TextureBytes(GX_TF_RGB565, 8, 4, 7);
    Save(pStore, Texture("Next", bytes));
    ASSERT_TRUE(pStore->ProcessRequests());
    CustomAssetData entry;
    ASSERT_TRUE(pStore->GetEntry("Next", &entry));
    // The entry keeps the place as file 0 with an offset of kMiB, yet the bytes are at the start
    // of file 1 and file 0 is not written.
    EXPECT_EQ(0, entry.m_FileIndex);
    EXPECT_EQ(kMiB, entry.m_Offset);
    EXPECT_EQ(bytes, Slice(Data(1), 0, bytes.size()));
    EXPECT_EQ(0, m_Counts.m_Writes["tmp:Data00.dat"]);
}

TEST_F(DynamicContentTest, TexturesComeBackByteIdenticalInAFreshStore)
{
    // The RGB565 texture crosses from file 0 into file 1; the C8 one follows it in file 1.
    FormatWith({{"Filler", 0, 0, 0xFFE00}});
    const std::vector<char> hicolor = TextureBytes(GX_TF_RGB565, 16, 16, 8);
    const std::vector<char> indexed = TextureBytes(GX_TF_C8, 32, 32, 9);
    DynamicContent* pStore = Store();
    Save(pStore, Texture("Hicolor", hicolor));
    Save(pStore, Texture("Indexed", indexed));
    ASSERT_TRUE(pStore->ProcessRequests());
    CustomAssetData entry;
    ASSERT_TRUE(pStore->GetEntry("Indexed", &entry));
    EXPECT_EQ(1, entry.m_FileIndex);
    // The first texture is 512 + 14 = 526 bytes, so it ends at 0xFFE00 + 526 - 0x100000 = 14 in
    // file 1, where the second begins.
    EXPECT_EQ(0xFFE00 + static_cast<int>(hicolor.size()) - kMiB, entry.m_Offset);

    DynamicContent* pFresh = Store();
    TextureAsset* pHicolor = Unloaded("Hicolor");
    TextureAsset* pIndexed = Unloaded("Indexed");
    ASSERT_TRUE(pFresh->Load("Hicolor", "TextureAsset", pHicolor));
    ASSERT_TRUE(pFresh->Load("Indexed", "TextureAsset", pIndexed));
    ASSERT_TRUE(pFresh->ProcessRequests());
    EXPECT_EQ(hicolor, SavedForm(pHicolor));
    EXPECT_EQ(indexed, SavedForm(pIndexed));
    EXPECT_TRUE(pIndexed->HasTlut());
}

TEST_F(DynamicContentTest, FormattingWritesEveryFileBlankAndEmptiesTheTable)
{
    DynamicContent* pStore = Store(false);
    EXPECT_FALSE(pStore->TOCExists());
    EXPECT_TRUE(pStore->IsFormattingRequired());
    // With no table there is nothing to take over, so the load is refused and not queued.
    EXPECT_FALSE(pStore->Load("A", "TextureAsset", Unloaded("A")));
    ASSERT_TRUE(pStore->PrepareDataFiles());
    EXPECT_FALSE(pStore->IsFormattingRequired());
    for (int i = 0; i < DynamicContent::c_DynamicContentMaxFileCount; ++i)
        ASSERT_EQ(std::vector<char>(kMiB, 0), Data(i)) << i;
    EXPECT_EQ(7296u, TOC().size());
    Save(pStore, Texture("A", TextureBytes(GX_TF_RGB565, 8, 8, 10)));
    ASSERT_TRUE(pStore->ProcessRequests());
    EXPECT_EQ(1, pStore->GetEntryCount());

    // A later file damaged: every file is written blank again, and no entry points into them.
    TempNand::WriteHost(m_Nand.HomeFile("Data05.dat"), std::vector<char>(100, 1));
    DynamicContent* pAgain = Store(false);
    EXPECT_EQ(1, pAgain->GetEntryCount());
    EXPECT_TRUE(pAgain->IsFormattingRequired());
    m_Host.m_Popups.clear();
    ASSERT_TRUE(pAgain->PrepareDataFiles());
    ExpectAssert("some files exist/valid but not all.");
    EXPECT_EQ(0, pAgain->GetEntryCount());
    EXPECT_EQ(std::vector<char>(kMiB, 0), Data(0));
    EXPECT_EQ(kMiB, static_cast<int>(Data(5).size()));
    // Another store reads the table from the NAND, which shows that it was emptied there and not
    // just in the memory of `pAgain`.
    EXPECT_EQ(0, Store(false)->GetEntryCount());

    // No room: the store stays invalid and takes nothing.
    std::remove(m_Nand.HomeFile("Data00.dat").c_str());
    NANDTestSetFreeSpace(10, 10);
    DynamicContent* pFull = Store(false);
    m_Host.m_Popups.clear();
    EXPECT_FALSE(pFull->PrepareDataFiles());
    EXPECT_EQ(std::vector<std::string>{"NAND_02"}, m_Host.m_Popups);
    EXPECT_FALSE(pFull->IsValid());
    EXPECT_FALSE(pFull->ProcessRequests());
}

TEST_F(DynamicContentTest, TexturesTheStoreCannotHoldWholeAreRefusedBeforeAnyWrite)
{
    std::vector<Entry> full;
    // Static storage, because the entries keep pointers to these names. The longest, "F139", fits
    // its 8 bytes.
    static char names[140][8];
    for (int i = 0; i < 140; ++i)
    {
        std::snprintf(names[i], sizeof(names[i]), "F%d", i);
        full.push_back({names[i], 0, i * 0x100, 0x100});
    }
    struct Case
    {
        const char* m_Name;
        std::vector<Entry> m_Entries;
        std::vector<char> m_Bytes;
        const char* m_pAssert;
    };
    // This texture takes 512 + 14 = 526 bytes, which is more than the 256 left in file 14 by the
    // second case and other than the 256 its place holds in the last.
    const std::vector<char> small = TextureBytes(GX_TF_RGB565, 16, 16, 11);
    const Case cases[] = {
        {"a place beyond file 14", {{"End", 14, 0xFFF00, 0x100}}, small, "over the limit of 15"},
        {"across the end of file 14", {{"End", 14, 0, 0xFFF00}}, small, "over the limit of 15"},
        {"a 141st entry", full, small, "the table holds its 140 entries"},
        {"more than one data file", {}, TextureBytes(GX_TF_RGB565, 1024, 1024, 12), "more than one data file"},
        {"a re-save of another size", {{"Tex", 0, 0, 0x100}}, small, "but its place holds 256"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        FormatWith(c.m_Entries);
        const std::vector<char> toc = TOC();
        DynamicContent* pStore = Store();
        const int entries = pStore->GetEntryCount();
        TextureAsset* pTexture = Texture("Tex", c.m_Bytes);
        m_Counts = NandCounts();
        Save(pStore, pTexture);
        // A refused texture still lets the call succeed. It leaves the queue instead of waiting
        // for another try, as the queue count of 0 below shows.
        ASSERT_TRUE(pStore->ProcessRequests());
        ExpectAssert(c.m_pAssert);
        EXPECT_EQ(0u, m_Counts.m_Writes.size());
        EXPECT_EQ(toc, TOC());
        EXPECT_EQ(entries, pStore->GetEntryCount());
        EXPECT_EQ(0, pStore->GetQueuedSaveCount());
        // The next case adds a new texture under the same name "Tex", so this one must leave the
        // resource system first. TearDown still deletes it.
        ResourceSystem::Instance()->RemoveResource(pTexture);
    }
}

TEST_F(DynamicContentTest, AnUnreadableDataFileIsNeverWrittenBack)
{
    FormatWith({{"Old", 0, 0, 0x100}});
    DynamicContent* pStore = Store();
    const std::vector<char> bytes = TextureBytes(GX_TF_RGB565, 8, 8, 13);
    // "New" is placed at 0x100 in file 0, right after "Old", so the one failed read below hits
    // both the queued save and the queued load.
    Save(pStore, Texture("New", bytes));
    TextureAsset* pOld = Unloaded("Old");
    ASSERT_TRUE(pStore->Load("Old", "TextureAsset", pOld));
    const std::vector<char> toc = TOC();
    m_Counts = NandCounts();
    NANDTestFailNext(NANDTestOp_Read, NAND_RESULT_CORRUPT);
    ASSERT_TRUE(pStore->ProcessRequests());
    // The taken-over texture is created from nothing, which its reader refuses.
    ExpectAssert("Texture header needs 14 bytes");
    EXPECT_EQ(nullptr, pOld->GetData());
    // The two queues treat the failure differently: the load is finished with an empty texture,
    // while the save stays queued. Nothing is written, since a file built without its old bytes
    // would wipe the other textures in it.
    EXPECT_EQ(0, pStore->GetQueuedLoadCount());
    EXPECT_EQ(std::vector<std::string>{"NAND_08"}, m_Host.m_Popups);
    EXPECT_EQ(0u, m_Counts.m_Writes.size());
    EXPECT_EQ(toc, TOC());
    CustomAssetData entry;
    // The entry does not appear until its bytes have been stored, so the table cannot point at
    // texels that were not written.
    EXPECT_FALSE(pStore->GetEntry("New", &entry));
    EXPECT_EQ(1, pStore->GetQueuedSaveCount());

    // Readable again: the save that waited is written.
    ASSERT_TRUE(pStore->ProcessRequests());
    EXPECT_EQ(0, pStore->GetQueuedSaveCount());
    ASSERT_TRUE(pStore->GetEntry("New", &entry));
    EXPECT_EQ(bytes, Slice(Data(0), entry.m_Offset, bytes.size()));
}

TEST_F(DynamicContentTest, AQueuedSaveHoldsItsHandleAndIsDroppedOnceUnloaded)
{
    DynamicContent* pStore = Store();
    TextureAsset* pTexture = Texture("Gone", TextureBytes(GX_TF_RGB565, 8, 8, 14));
    ResourceHandleScope handle(pTexture);
    const unsigned int refs = handle.GetHandle()->GetRefCount();
    pStore->Save(handle.GetHandle());
    // A second save of the same handle while the first still waits adds neither a queue entry nor
    // a reference.
    pStore->Save(handle.GetHandle());
    EXPECT_EQ(refs + 1, handle.GetHandle()->GetRefCount());
    EXPECT_EQ(1, pStore->GetQueuedSaveCount());
    // The handle outlives its resource because the scope and the queue both hold it. The store
    // then finds nothing to save, drops the request and gives its reference back.
    ResourceSystem::Instance()->RemoveResource(pTexture);
    m_Counts = NandCounts();
    ASSERT_TRUE(pStore->ProcessRequests());
    EXPECT_EQ(0, pStore->GetQueuedSaveCount());
    EXPECT_EQ(refs, handle.GetHandle()->GetRefCount());
    EXPECT_EQ(0u, m_Counts.m_Writes.size());
    EXPECT_EQ(0, pStore->GetEntryCount());
}

namespace
{
/// A database's loader thread as far as the store sees it: offers its assets, then processes.
class LoaderThread : public Thread
{
public:
    LoaderThread(DynamicContent* pStore, std::vector<TextureAsset*> textures)
        : m_pStore(pStore), m_Textures(std::move(textures))
    {
    }
    // The thread is shut down here, not left to the base class's destructor, because OnThreadRun
    // uses members that are destroyed as soon as this body ends.
    ~LoaderThread() override { Shutdown(true); }
    // Written on the loader's thread without a lock, so the tests read it after WaitForShutdown.
    int m_TakenOver = 0;

protected:
    void OnThreadRun() override
    {
        // Makes "Engine" the heap for what this thread allocates while it runs.
        AllocationScope heap("Engine", "LoaderThread");
        for (TextureAsset* pTexture : m_Textures)
        {
            m_TakenOver += m_pStore->Load(pTexture->GetName(), "TextureAsset", pTexture) ? 1 : 0;
            // Processes after every second texture taken over, so loads sometimes pile up before a
            // call. With a single texture the count stays odd, and the call after the loop does
            // the work.
            if (m_TakenOver % 2 == 0)
                m_pStore->ProcessRequests();
        }
        m_pStore->ProcessRequests();
    }

private:
    DynamicContent* m_pStore;
    std::vector<TextureAsset*> m_Textures;
};
} // namespace

TEST_F(DynamicContentTest, ThreadedLoaderLoadsRaceMainThreadSaves)
{
    // Twelve stored textures the loader takes over while the main thread saves six more.
    DynamicContent* pStore = Store();
    std::vector<std::vector<char>> stored;
    for (int i = 0; i < 12; ++i)
    {
        // A seed for each texture makes loads that were mixed up between textures visible in the
        // comparison at the end.
        stored.push_back(TextureBytes(GX_TF_RGB565, 8, 8, static_cast<u8>(20 + i)));
        Save(pStore, Texture(("Stored" + std::to_string(i)).c_str(), stored.back()));
    }
    ASSERT_TRUE(pStore->ProcessRequests());
    // All textures are made before the thread starts, so the fixture's texture list is not touched
    // while it runs.
    std::vector<TextureAsset*> offered;
    for (int i = 0; i < 12; ++i)
        offered.push_back(Unloaded(("Stored" + std::to_string(i)).c_str()));
    std::vector<TextureAsset*> saved;
    for (int i = 0; i < 6; ++i)
        saved.push_back(Texture(("Painted" + std::to_string(i)).c_str(), TextureBytes(GX_TF_C8, 8, 4, u8(40 + i))));

    LoaderThread loader(pStore, offered);
    loader.Start(0);
    for (TextureAsset* pTexture : saved)
    {
        Save(pStore, pTexture);
        pStore->ProcessRequests();
    }
    // The counts are checked after this point, as the loader could still be queueing loads before
    // it.
    loader.WaitForShutdown();
    EXPECT_EQ(12, loader.m_TakenOver);
    EXPECT_EQ(0, pStore->GetQueuedLoadCount());
    EXPECT_EQ(0, pStore->GetQueuedSaveCount());
    // Twelve stored and six painted entries: none was lost or doubled by the two threads' calls.
    EXPECT_EQ(18, pStore->GetEntryCount());
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(stored[i], SavedForm(offered[i])) << i;
}

TEST_F(DynamicContentTest, DisableLeavesTheTableUnreadAndTheStoreInvalid)
{
    Store();
    // Puts a real table on the NAND first, so the disabled store's missing table comes from the
    // setting and not from a blank NAND.
    Save(m_Stores[0].get(), Texture("A", TextureBytes(GX_TF_RGB565, 8, 8, 15)));
    ASSERT_TRUE(m_Stores[0]->ProcessRequests());
    RegistryHandle* pDisable = Registry::Instance()->AllocHandle("DynamicContent", "Disable");
    // The setting is on just while the next store is made and initialized. Restoring it at once
    // keeps it from the store at the end of the test.
    pDisable->SetValue(true);
    DynamicContent* pStore = Store(false);
    pDisable->SetValue(false);
    Registry::Instance()->FreeHandle(pDisable);
    EXPECT_FALSE(pStore->TOCExists());
    EXPECT_EQ(0, pStore->GetEntryCount());
    EXPECT_FALSE(pStore->IsValid());
    EXPECT_FALSE(pStore->Load("A", "TextureAsset", Unloaded("A")));
    EXPECT_FALSE(pStore->ProcessRequests());
    // The table is still on the NAND: disabling ignored it without deleting it.
    EXPECT_TRUE(Store(false)->TOCExists());
}

TEST_F(DynamicContentTest, ThreadedLoaderReadsRaiseNoPopupOnTheirThread)
{
    FormatWith({{"Old", 0, 0, 0x100}});
    DynamicContent* pStore = Store();
    TextureAsset* pOld = Unloaded("Old");
    m_Host.m_Popups.clear();
    NANDTestFailNext(NANDTestOp_Read, NAND_RESULT_CORRUPT);
    LoaderThread loader(pStore, {pOld});
    loader.Start(0);
    loader.WaitForShutdown();
    ExpectAssert("Texture header needs 14 bytes");
    // The load was accepted before its data turned out to be unreadable, so it still counts as
    // taken over.
    EXPECT_EQ(1, loader.m_TakenOver);
    EXPECT_EQ(0, pStore->GetQueuedLoadCount());
    // The game system's pop-ups run scripts: "NAND_08" must wait for the main thread.
    EXPECT_TRUE(m_Host.m_Popups.empty());
    // The host must still be in place, so the silence above was not won by detaching it for the
    // loader's time.
    EXPECT_EQ(&m_Host, SaveManager::Instance().GetHost());
    // It waits in the save manager's queue until the main thread shows it.
    EXPECT_EQ(1, SaveManager::Instance().GetNumQueuedTRCMessages());
    SaveManager::Instance().ShowQueuedTRCMessages();
    EXPECT_EQ(std::vector<std::string>{"NAND_08"}, m_Host.m_Popups);
}
