/*
 * Checks a texture asset from loading to saving: palette lookup, tiled texel addresses, header
 * checks, copies and the shared touch buffer. Load feeds fixture bytes, sometimes altered first,
 * through a stream into a new texture that the fixture keeps and deletes. The tests then compare
 * texels, pointers and raw bytes with values worked out by hand. The 332 palette and the touch
 * buffer are static and so shared by all textures, while a palette from a file belongs to one
 * texture's block.
 */
#include "Tools/Engine/Model/TextureAsset.h"

#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/MemoryOutputStream.h"
#include "Tools/Engine/Foundation/Endian.h"
#include "Tools/Engine/Render/WiiVertexManager.h"
#include "tests/Engine/Render/AssetFixture.h"
#include "tests/Engine/Render/RenderTestSupport.h"
#include "tests/Support/AssertCapture.h"

#include <thread>

namespace
{
class TextureAssetTest : public RenderTest
{
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        ResourceSystem::Instance()->Init();
    }
    void TearDown() override
    {
        for (TextureAsset* pTexture : m_Textures)
        {
            // Every texture is shut down while the resource system is still up, including those
            // whose data was refused.
            pTexture->Uninit();
            delete pTexture;
        }
        ResourceSystem::Instance()->Uninit();
        RenderTest::TearDown();
    }
    TextureAsset* Load(const std::vector<char>& bytes)
    {
        // The stream lives only until Load returns, and the texture is used long after that.
        BytesStream stream(bytes);
        TextureAsset* pTexture = new TextureAsset;
        m_Textures.push_back(pTexture);
        pTexture->Resource::Init("TestTexture", false);
        pTexture->Init("TextureAsset", stream.Get());
        // The texture is returned even when its header was refused, so a test can look at what a
        // failed load leaves behind.
        return pTexture;
    }
    TextureAsset* Load(const char* pFixture) { return Load(ReadFixture(pFixture)); }

    std::vector<TextureAsset*> m_Textures;
};

TEST_F(TextureAssetTest, The332PaletteIsBuiltOnceAndReadsAsItsIndexBits)
{
    // Two loaders may meet here; the entries are written once either way.
    std::thread first(&TextureAsset::BuildGlobal332Palette), second(&TextureAsset::BuildGlobal332Palette);
    // Both threads must end before the entries are read.
    first.join();
    second.join();
    const u8* pPalette = TextureAsset::GetGlobal332Palette();
    EXPECT_TRUE(TextureAsset::IsGlobal332PaletteInitialized());
    // Entries are big-endian 16-bit values, two bytes each. The top bit marks an opaque colour, so
    // index 0 is opaque black, 0x8000, and index 255 is opaque white.
    EXPECT_EQ(0x8000u, Endian::ReadBigU16(pPalette));
    EXPECT_EQ(0xFFFFu, Endian::ReadBigU16(pPalette + 255 * 2));
    // 0xE3: red 7, green 0, blue 3 widened to 5 bits each.
    EXPECT_EQ(0x8000u | (31u << 10) | 31u, Endian::ReadBigU16(pPalette + 0xE3 * 2));

    TextureAsset* pTexture = Load("C8.texture");
    ASSERT_NE(nullptr, pTexture->GetData());
    // The cast picks the overload that stores a palette index instead of a colour. Index 0xE3 is
    // binary 111 000 11: full red, no green, full blue, which is what Read must return through the
    // palette.
    pTexture->Write(3, 2, static_cast<u8>(0xE3));
    // No channel can be -1, so a Read that left a value untouched would be noticed.
    float r = -1, g = -1, b = -1, alpha = -1;
    pTexture->Read(3, 2, &r, &g, &b, &alpha);
    EXPECT_EQ(1.0f, r);
    EXPECT_EQ(0.0f, g);
    EXPECT_EQ(1.0f, b);
    EXPECT_EQ(1.0f, alpha);
}

TEST_F(TextureAssetTest, WritesStoreTheFormatsWhiteAtTheTiledAddress)
{
    TextureAsset* pC8 = Load("C8.texture");
    TextureAsset* pHicolor = Load("RGB565.texture");
    ASSERT_TRUE(pHicolor->IsHicolorTexture());
    struct Case
    {
        // On the 8-wide texture these are the first texel of a tile, its last, and one between:
        // bytes 0, 31 and 13. On the 16-wide one, with tiles of 4 x 4, the last two fall into the
        // second tile, at texels 31 and 21.
        int x, y;
    } cases[] = {{0, 0}, {7, 3}, {5, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        pC8->Write(c.x, c.y, 1.0f, 1.0f, 1.0f);
        EXPECT_EQ(0xFF, pC8->GetData()[TextureAsset::C8Offset(8, c.x, c.y)]);
        pHicolor->Write(c.x, c.y, 1.0f, 1.0f, 1.0f);
        // RGB565Index counts texels of two bytes, hence the factor 2, while C8Offset is already in
        // bytes.
        EXPECT_EQ(0xFFFFu, Endian::ReadBigU16(pHicolor->GetData() + 2 * TextureAsset::RGB565Index(16, c.x, c.y)));
    }
    // Texel (5, 6) of a 16-wide RGB565 texture: tile (1, 1), row 2, column 1.
    EXPECT_EQ(16u + 4u * 16u + 2u * 4u + 1u, TextureAsset::RGB565Index(16, 5, 6));
    pHicolor->Write(5, 6, 1.0f, 0.0f, 0.5f);
    float r, g, b, a;
    pHicolor->Read(5, 6, &r, &g, &b, &a);
    EXPECT_EQ(1.0f, r);
    EXPECT_EQ(0.0f, g);
    // Blue has 5 bits: 0.5 * 31 = 15.5 is stored as 16 and reads back as 16/31.
    EXPECT_EQ(16.0f / 31.0f, b);
    // Outside the texture nothing is written or read.
    std::vector<u8> before(pC8->GetData(), pC8->GetData() + 32);
    // The texture is 8 wide, so x = 8 is the first column outside it.
    pC8->Write(8, 0, static_cast<u8>(1));
    pC8->Write(-1, 0, static_cast<u8>(1));
    EXPECT_EQ(before, std::vector<u8>(pC8->GetData(), pC8->GetData() + 32));
}

TEST_F(TextureAssetTest, AFilePaletteSitsBeforeTheTexelsAndReadsInBothEntryForms)
{
    TextureAsset* pTexture = Load("C8Palette.texture");
    pTexture->Bind();
    EXPECT_EQ(pTexture->GetBlock(), pTexture->GetPalette());
    // The palette takes 256 entries of two bytes, 512 bytes, ahead of the texels.
    EXPECT_EQ(pTexture->GetBlock() + 512, pTexture->GetData());
    EXPECT_TRUE(pTexture->HasTlut());
    EXPECT_EQ(pTexture->GetPalette(), pTexture->GetTlut()->pLut);
    float r, g, b, a;
    // Cells of two texels: white (opaque form) at (0, 0), translucent blue (4-3-4-4 form) at (2, 0).
    pTexture->Read(0, 0, &r, &g, &b, &a);
    EXPECT_EQ(1.0f, r);
    EXPECT_EQ(1.0f, a);
    pTexture->Read(2, 0, &r, &g, &b, &a);
    EXPECT_EQ(0.0f, r);
    EXPECT_EQ(1.0f, b);
    // An entry with a clear top bit has three bits of alpha, so a stored 3 reads as 3/7.
    EXPECT_EQ(3.0f / 7.0f, a);

    // A wrapped C8 buffer has no palette: its indices read as alpha on white.
    alignas(32) static u8 texels[32] = {};
    // Without a palette the index itself becomes the alpha: 51 / 255 = 0.2.
    texels[TextureAsset::C8Offset(8, 1, 1)] = 51;
    TextureAsset wrapped;
    wrapped.Init(8, 4, GX_TF_C8, texels, false);
    wrapped.Read(1, 1, &r, &g, &b, &a);
    EXPECT_EQ(1.0f, r);
    EXPECT_EQ(0.2f, a);
    // 8 x 4 texels of one byte each.
    EXPECT_EQ(32u, wrapped.GetHeader().totalSize);
    // This texture is a local and not in the fixture's list, so the test shuts it down itself.
    wrapped.Uninit();
}

TEST_F(TextureAssetTest, TexturesOnThe332PaletteShareOnePaletteObject)
{
    TextureAsset* pFirst = Load("C8.texture");
    TextureAsset* pSecond = Load("C8.texture");
    pFirst->Bind();
    pSecond->Bind();
    EXPECT_TRUE(pFirst->Uses332Palette());
    // A texture on the shared palette stores none of its own, so its texels start right at the
    // block.
    EXPECT_EQ(nullptr, pFirst->GetPalette());
    EXPECT_EQ(pFirst->GetBlock(), pFirst->GetData());
    EXPECT_EQ(TextureAsset::GetGlobal332Palette(), pFirst->GetTlut()->pLut);
    // The pointers are compared, not the entries: both textures must use the same memory.
    EXPECT_EQ(pFirst->GetTlut()->pLut, pSecond->GetTlut()->pLut);
    EXPECT_EQ(pFirst->GetData(), pFirst->GetTexture()->pImage);
    EXPECT_TRUE(pFirst->GetTexture()->isColorIndex);
    // Loading and binding leave a sync request behind, which stays pending until DoPPCSync carries
    // it out.
    EXPECT_TRUE(WiiVertexManager::Instance()->IsPPCSyncPending());
    WiiVertexManager::Instance()->DoPPCSync();
    EXPECT_FALSE(WiiVertexManager::Instance()->IsPPCSyncPending());
}

TEST_F(TextureAssetTest, SaveWritesBackTheFileByteForByte)
{
    for (const char* pName : {"C8.texture", "C8Palette.texture", "RGB565.texture"})
    {
        SCOPED_TRACE(pName);
        std::vector<char> file = ReadFixture(pName);
        TextureAsset* pTexture = Load(file);
        ASSERT_EQ(file.size(), pTexture->GetAssetSize());
        // The buffer is 16 bytes longer than the file, so Save has room to spare. It is cut back
        // to the file's size before the comparison.
        std::vector<char> saved(file.size() + 16, 0);
        MemoryOutputStream out;
        out.Initialize(saved.data(), static_cast<int>(saved.size()));
        EXPECT_TRUE(pTexture->Save(&out));
        saved.resize(file.size());
        EXPECT_EQ(file, saved);
        // A full stream reports the failure.
        std::vector<char> small(20);
        // Twenty bytes hold the 14-byte header and only the first 6 bytes of data, so Save runs
        // out of room partway.
        MemoryOutputStream tooSmall;
        tooSmall.Initialize(small.data(), static_cast<int>(small.size()));
        EXPECT_FALSE(pTexture->Save(&tooSmall));
        ExpectAssert("clipped");
    }
}

TEST_F(TextureAssetTest, AHeaderWhoseSizeDoesNotFitIsRefusedAndKeepsNoData)
{
    // RGB565 16 x 16 with mips: level 0 is 512 bytes, the whole chain 512 + 128 + 32 * 3 = 736.
    struct Case
    {
        // The two bad sizes miss the allowed range by a single 16-bit texel. In the chain of 736
        // bytes, the levels of 4, 2 and 1 texels a side each fill a whole tile of 32 bytes.
        const char* pWhat;
        unsigned int totalSize;
        u8 format;
        const char* pAssert;
    } cases[] = {
        {"below level 0", 510, GX_TF_RGB565, "510 does not lie between 512 and 736"},
        {"above the chain", 738, GX_TF_RGB565, "738 does not lie between 512 and 736"},
        {"an unknown format", 736, 7, "format 7 is not a texture format"},
    };
    std::vector<char> file = ReadFixture("RGB565.texture");
    // The header is 14 bytes long; the offsets patched below lie within it.
    ASSERT_EQ(14u + 736u, file.size());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pWhat);
        std::vector<char> bytes = file;
        // The total size is the big-endian word at offset 0, and the format is the byte at offset
        // 11.
        PutBig32(&bytes, 0, c.totalSize);
        bytes[11] = static_cast<char>(c.format);
        TextureAsset* pTexture = Load(bytes);
        ExpectAssert(c.pAssert);
        EXPECT_EQ(nullptr, pTexture->GetBlock());
        EXPECT_EQ(nullptr, pTexture->GetData());
        // Binding and writing must also be harmless on a texture that holds no data.
        pTexture->Bind();
        pTexture->Write(0, 0, 1.0f, 1.0f, 1.0f);
    }
    // Sides past the hardware's 1024 texels (whose sizes would overflow), and an unknown palette.
    std::vector<char> huge = file;
    // Bytes 4 to 7 hold the two sides as 16-bit values, so both read as 65535. At two bytes a
    // texel that is 8,589,672,450 bytes, more than 32 bits can hold.
    huge[4] = huge[5] = huge[6] = huge[7] = static_cast<char>(0xFF);
    PutBig32(&huge, 0, 0);
    EXPECT_EQ(nullptr, Load(huge)->GetBlock());
    ExpectAssert("Texture size 65535 x 65535 is not 1 to 1024 texels a side");
    std::vector<char> palette = ReadFixture("C8Palette.texture");
    // Byte 12 holds the palette format.
    palette[12] = 3;
    EXPECT_EQ(nullptr, Load(palette)->GetBlock());
    ExpectAssert("Texture palette format 3 is not a palette format");
    // A size within the chain but beyond the stream's bytes.
    std::vector<char> cut(file.begin(), file.end() - 100);
    // The header still claims 736 bytes, but of the 650 bytes left 14 are header, which leaves
    // 636.
    TextureAsset* pCut = Load(cut);
    ExpectAssert("more than the 636 bytes of its stream");
    EXPECT_EQ(nullptr, pCut->GetBlock());
}

TEST_F(TextureAssetTest, CopiesAndCopyBitsKeepToTheTexturesOwnSize)
{
    TextureAsset* pTexture = Load("C8Palette.texture");
    TextureAsset* pOther = Load("C8Palette.texture");
    TextureAsset* pSmall = Load("C8.texture");
    // One texel is changed so that the two textures differ before the copy.
    pOther->Write(1, 1, static_cast<u8>(7));
    pTexture->CopyBitsFrom(pOther);
    // The comparison starts at the block, so it takes in the palette as well as the texels.
    EXPECT_EQ(0, std::memcmp(pTexture->GetBlock(), pOther->GetBlock(), pTexture->GetHeader().totalSize));
    std::vector<u8> before(pSmall->GetBlock(), pSmall->GetBlock() + pSmall->GetHeader().totalSize);
    // The source has another layout, so the copy is refused and the smaller texture keeps its
    // bytes.
    pSmall->CopyBitsFrom(pTexture);
    ExpectAssert("same format and size");
    EXPECT_EQ(before, std::vector<u8>(pSmall->GetBlock(), pSmall->GetBlock() + before.size()));

    // Storing needs AllocateCopiesOfTexture first; until then it asserts.
    pTexture->StoreCopyOfTexture(0);
    ExpectAssert("Storing a copy of a texture but the buffer is null");
    pTexture->AllocateCopiesOfTexture();
    pTexture->StoreCopyOfTexture(2);
    // The texel is overwritten after the copy was stored, so retrieving copy 2 has to bring back
    // index 7, the value pOther still holds.
    pTexture->Write(1, 1, static_cast<u8>(9));
    pTexture->RetrieveCopyOfTexture(2);
    float r, g, b, a;
    pTexture->Read(1, 1, &r, &g, &b, &a);
    float r7, g7, b7, a7;
    pOther->Read(1, 1, &r7, &g7, &b7, &a7);
    EXPECT_EQ(r7, r);
    EXPECT_EQ(a7, a);
    pTexture->StoreCopyOfTexture(5);
    ExpectAssert("copyIndex is greater than MaxCopies");
    pTexture->RetrieveCopyOfTexture(5);
    ExpectAssert("copyIndex is greater than MaxCopies");
    pTexture->DeleteCopiesOfTexture();
    // Deleting the copies makes the buffer null again, so even a valid index asserts.
    pTexture->RetrieveCopyOfTexture(1);
    ExpectAssert("Retrieving a copy of a texture but the buffer is null");
}

TEST_F(TextureAssetTest, TheTouchBufferIsSharedAndCleared)
{
    TextureAsset::AllocateTouchBuffer();
    TextureAsset::ClearTouchBuffer();
    TextureAsset::FlagTouchBuffer(262143);
    EXPECT_EQ(1, TextureAsset::CheckTouchBuffer(262143));
    // A second allocation keeps the existing buffer, so the flag set above survives.
    TextureAsset::AllocateTouchBuffer();
    EXPECT_EQ(1, TextureAsset::CheckTouchBuffer(262143));
    TextureAsset::ClearTouchBuffer();
    EXPECT_EQ(0, TextureAsset::CheckTouchBuffer(262143));
    TextureAsset::DeallocateTouchBuffer();
    // With the buffer gone, a check answers 0.
    EXPECT_EQ(0, TextureAsset::CheckTouchBuffer(0));
}
} // namespace
