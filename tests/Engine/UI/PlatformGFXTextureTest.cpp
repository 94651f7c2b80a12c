/*
 * Checks how PlatformGFXTexture lays out, updates and gives up its texel memory, using hand-made
 * images and results worked out from the GX tile layout. The tests take textures from the
 * fixture's NewTexture, set them up through an InitTexture overload, then look at raw bytes at
 * pTexData or decode single texels. Calls that are meant to complain are followed at once by
 * ExpectAssert or TakeMessages, which check the report that call left. The fixture's renderer
 * keeps its textures in a linked list, and the later tests check that list when the renderer goes
 * and when two threads add to it.
 */
#include "Tools/Engine/Wii/PlatformGFXTexture.h"

#include "Platform/Console/OSCache.h"
#include "Tools/Engine/Model/TextureAsset.h"
#include "tests/Engine/UI/UIRendererTestSupport.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace
{
using PlatformGFXTextureTest = UIRendererTest;

/// A kit image over `bytes` (not owned), rows packed.
struct TestImage : GImageBase
{
    // The bytes are moved into m_Data before the body runs, so pData points into storage this
    // object owns. Keep the image in place while it is used: a memberwise copy would still point
    // at the first object's bytes.
    TestImage(ImageFormat format, UInt width, UInt height, std::vector<UByte> data) : m_Data(std::move(data))
    {
        Format = format;
        Width = width;
        Height = height;
        // No padding at the row ends: a 3-wide RGB image gets a pitch of 9. Block-compressed
        // images have no such pitch, so the DXT1 case overwrites this field.
        Pitch = width * GetBytesPerPixel(format);
        pData = m_Data.data();
        DataSize = static_cast<UInt>(m_Data.size());
    }
    std::vector<UByte> m_Data;
};

/// Distinct bytes: byte i of the image is (i * 7 + 1) & 0xFF.
std::vector<UByte> Pattern(size_t count)
{
    std::vector<UByte> bytes(count);
    // Since 7 is odd, the values repeat only after 256 bytes, so the 216 bytes of a 9 x 6
    // four-byte image all differ and a texel or channel in the wrong place shows up.
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<UByte>(i * 7 + 1);
    return bytes;
}

TEST_F(PlatformGFXTextureTest, RunTimeTexturesUpTo1024ASideAreAccepted)
{
    // 1000 x 20 shows that a side need not be a power of two, and the last two cases go one past
    // the limit on one side at a time.
    struct Case
    {
        int width, height;
        bool accepted;
    } cases[] = {{1000, 20, true}, {1024, 1024, true}, {1025, 20, false}, {20, 1025, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        GPtr<PlatformGFXTexture> pTexture = NewTexture();
        EXPECT_EQ(c.accepted, pTexture->InitTexture(c.width, c.height, GImageBase::Image_ARGB_8888, 0, 0, 0));
        EXPECT_EQ(c.accepted, pTexture->IsDataValid());
        // The whole message list is compared, so an accepted size must also report nothing.
        std::vector<std::string> expected;
        if (!c.accepted)
            expected.push_back("error:Max texture size 1024");
        EXPECT_EQ(expected, TakeMessages());
    }
}

TEST_F(PlatformGFXTextureTest, LevelsTakeWholeTilesAndWrapATextureAsset)
{
    // The sizes follow from 5 x 3 texels rounded up to tiles. I8 has 8 x 4 tiles of 32 bytes, so
    // one tile is enough; RGBA8 has 4 x 4 tiles of 64 bytes, so two are needed, 128 bytes. RGB_888
    // is stored as RGBA8 and costs the same.
    struct Case
    {
        GImageBase::ImageFormat format;
        int size;
        GXTexFmt gxFormat;
        bool isAlpha;
    } cases[] = {{GImageBase::Image_A_8, 32, GX_TF_I8, true},
                 {GImageBase::Image_ARGB_8888, 128, GX_TF_RGBA8, false},
                 {GImageBase::Image_RGB_888, 128, GX_TF_RGBA8, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        GPtr<PlatformGFXTexture> pTexture = NewTexture();
        ASSERT_TRUE(pTexture->InitTexture(5, 3, c.format, 0, 50, 30));
        EXPECT_EQ(c.size, pTexture->TexSize);
        EXPECT_EQ(c.isAlpha, pTexture->IsAlpha);
        // GX takes texture addresses in units of 32 bytes, and cache flushes work on 32-byte
        // lines.
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(pTexture->pTexData) % 32);
        // The kit works at the target size; the asset holds the texels at theirs.
        EXPECT_EQ(50, pTexture->Width);
        EXPECT_EQ(30, pTexture->Height);
        ASSERT_NE(nullptr, pTexture->m_pTextureAsset);
        GXTexObj* pDrawn = pTexture->GetDrawTexture();
        EXPECT_EQ(pTexture->pTexData, GXGetTexObjData(pDrawn));
        EXPECT_EQ(c.gxFormat, GXGetTexObjFmt(pDrawn));
        // The texture object keeps the requested 5 texels; the rounding up to 8 shows only in the
        // memory size.
        EXPECT_EQ(5, GXGetTexObjWidth(pDrawn));
        // ~0u marks a texture that has not been drawn yet, which lets Update skip the wait for the
        // GPU.
        EXPECT_EQ(~0u, pTexture->LastUse);
    }
}

TEST_F(PlatformGFXTextureTest, MipChainsAreTheConsolesBufferSize)
{
    struct Case
    {
        int width, height, mipmaps;
        GImageBase::ImageFormat format;
        GXTexFmt gxFormat;
    } cases[] = {{64, 32, 3, GImageBase::Image_ARGB_8888, GX_TF_RGBA8},
                 {13, 7, 2, GImageBase::Image_A_8, GX_TF_I8},
                 {8, 8, 10, GImageBase::Image_A_8, GX_TF_I8}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " +" << c.mipmaps);
        GPtr<PlatformGFXTexture> pTexture = NewTexture();
        ASSERT_TRUE(pTexture->InitTexture(c.width, c.height, c.format, c.mipmaps, 0, 0));
        // The assert is only a report here: InitTexture has still returned true and reserved the
        // whole chain.
        ExpectAssert("Mipmaps not supported");
        // A chain asked past 1 x 1 stops there, as the console's does.
        const int levels = std::min(c.mipmaps + 1, 4);
        EXPECT_EQ(GXGetTexBufferSize(c.width, c.height, c.gxFormat, TRUE, static_cast<u8>(levels)),
                  static_cast<u32>(pTexture->TexSize));
    }
    // A whole image with levels gets the full chain of its power-of-two size.
    TestImage image(GImageBase::Image_ARGB_8888, 6, 3, Pattern(6 * 3 * 4));
    // The count only says that there are levels. 6 x 3 grows to 8 x 4, whose chain is 8 x 4, 4 x
    // 2, 2 x 1, 1 x 1: four levels, hence the 4 below and a maxLod of 3.
    image.MipMapCount = 2;
    GPtr<PlatformGFXTexture> pTexture = NewTexture();
    ASSERT_TRUE(pTexture->InitTexture(&image));
    ExpectAssert("This function is not supported");
    EXPECT_EQ(GXGetTexBufferSize(8, 4, GX_TF_RGBA8, TRUE, 4), static_cast<u32>(pTexture->TexSize));
    // Without an asset to wrap, the texture is drawn through its own Tex object.
    EXPECT_EQ(nullptr, pTexture->m_pTextureAsset);
    EXPECT_EQ(&pTexture->Tex, pTexture->GetDrawTexture());
    EXPECT_EQ(GX_LIN_MIP_LIN, pTexture->Tex.minFilter);
    EXPECT_EQ(3.0f, pTexture->Tex.maxLod);
    EXPECT_EQ(-0.5f, pTexture->Tex.lodBias);
}

TEST_F(PlatformGFXTextureTest, UpdateWritesEachTexelToItsTiledPlace)
{
    // Texel (x, y) of an RGBA8 level: alpha and red at tile offset (y & 3) x 8 + (x & 3) x 2, green
    // and blue 32 bytes on; I8 in 8 x 4 tiles of 32 bytes.
    GPtr<PlatformGFXTexture> pColour = NewTexture();
    ASSERT_TRUE(pColour->InitTexture(9, 6, GImageBase::Image_ARGB_8888, 0, 0, 0));
    TestImage colour(GImageBase::Image_ARGB_8888, 9, 6, Pattern(9 * 6 * 4));
    // The fields are the source's left, top, right and bottom, with right and bottom exclusive,
    // then the target x and y.
    GTexture::UpdateRect all = {0, 0, 9, 6, 0, 0};
    pColour->Update(0, 1, &all, &colour);
    const u8* pTexels = static_cast<const u8*>(pColour->pTexData);
    // Texel (5, 1): the second tile of the first row, row 1, column 1.
    const u8* pSource = colour.pData + (1 * 9 + 5) * 4;
    // The source bytes run red, green, blue, alpha, while the first half of a tile holds alpha and
    // red pairs, so source byte 3 comes first. Tile 1 starts at 64, row 1 adds 8 and column 1 adds
    // 2.
    EXPECT_EQ(pSource[3], pTexels[64 + 8 + 2]);
    EXPECT_EQ(pSource[0], pTexels[64 + 8 + 3]);
    EXPECT_EQ(pSource[1], pTexels[64 + 32 + 8 + 2]);
    EXPECT_EQ(pSource[2], pTexels[64 + 32 + 8 + 3]);
    // Texel (8, 5): tile 3 + 2 (the second tile row holds three), row 1, column 0.
    pSource = colour.pData + (5 * 9 + 8) * 4;
    EXPECT_EQ(pSource[3], pTexels[5 * 64 + 8]);
    EXPECT_EQ(pSource[2], pTexels[5 * 64 + 32 + 9]);
    // The spot checks fix the layout by hand; this sweep then covers the whole level, including
    // the partly filled tiles at the right and bottom.
    for (u32 y = 0; y < 6; ++y)
        for (u32 x = 0; x < 9; ++x)
        {
            const GXColor decoded = GXTextureDecodeTexel(pTexels, GX_TF_RGBA8, 9, x, y, nullptr);
            const u8* p = colour.pData + (y * 9 + x) * 4;
            ASSERT_EQ((GXColor{p[0], p[1], p[2], p[3]}), decoded) << x << ", " << y;
        }

    GPtr<PlatformGFXTexture> pAlpha = NewTexture();
    ASSERT_TRUE(pAlpha->InitTexture(10, 5, GImageBase::Image_A_8, 0, 0, 0));
    TestImage alpha(GImageBase::Image_A_8, 4, 3, Pattern(12));
    // Columns 1 to 3 and rows 0 to 2 of the source go to columns 6 to 8 and rows 2 to 4, crossing
    // a tile edge both ways. The level is two tiles wide, so texel (8, 4) is in tile 1 x 2 + 1 =
    // 3.
    GTexture::UpdateRect part = {1, 0, 4, 3, 6, 2};
    pAlpha->Update(0, 1, &part, &alpha);
    pTexels = static_cast<const u8*>(pAlpha->pTexData);
    // Source (1, 0) lands on texel (6, 2): tile 0, row 2, column 6; source (3, 2) on (8, 4): tile 3.
    EXPECT_EQ(alpha.pData[1], pTexels[2 * 8 + 6]);
    EXPECT_EQ(alpha.pData[2 * 4 + 3], pTexels[3 * 32]);
    for (u32 y = 0; y < 5; ++y)
        for (u32 x = 0; x < 10; ++x)
        {
            // Texels outside the rectangle must still read 0, so a new texture has to start
            // cleared. The twelve source bytes run from 1 to 78, so a written texel cannot pass
            // for an untouched one.
            const bool written = x >= 6 && x < 9 && y >= 2 && y < 5;
            const u8 expected = written ? alpha.pData[(y - 2) * 4 + (x - 6) + 1] : 0;
            ASSERT_EQ(expected, GXTextureDecodeTexel(pTexels, GX_TF_I8, 10, x, y, nullptr).a) << x << ", " << y;
        }
}

TEST_F(PlatformGFXTextureTest, ThreeByteUpdatesKeepAlphaAndWritesOutsideTheLevelAreRefused)
{
    GPtr<PlatformGFXTexture> pTexture = NewTexture();
    ASSERT_TRUE(pTexture->InitTexture(4, 4, GImageBase::Image_ARGB_8888, 0, 0, 0));
    // The alpha of 0xEE is neither 0 nor 0xFF, so the check below can tell kept alpha from cleared
    // or opaque alpha.
    TestImage opaque(GImageBase::Image_ARGB_8888, 4, 4, std::vector<UByte>(64, 0xEE));
    GTexture::UpdateRect all = {0, 0, 4, 4, 0, 0};
    pTexture->Update(0, 1, &all, &opaque);
    TestImage rgb(GImageBase::Image_RGB_888, 1, 1, {10, 20, 30});
    GTexture::UpdateRect one = {0, 0, 1, 1, 3, 3};
    pTexture->Update(0, 1, &one, &rgb);
    const u8* pTexels = static_cast<const u8*>(pTexture->pTexData);
    EXPECT_EQ((GXColor{10, 20, 30, 0xEE}), GXTextureDecodeTexel(pTexels, GX_TF_RGBA8, 4, 3, 3, nullptr));

    // Compared after every refused call, so a refusal must come before the first byte is written,
    // not halfway through.
    const std::vector<u8> before(pTexels, pTexels + pTexture->TexSize);
    struct Case
    {
        const char* name;
        GTexture::UpdateRect rect;
        int level;
    } cases[] = {{"past the right edge", {0, 0, 1, 1, 4, 0}, 0},
                 {"above the top", {0, 0, 1, 1, 0, -1}, 0},
                 {"outside the source", {0, 0, 2, 1, 0, 0}, 0},
                 {"a level the texture lacks", {0, 0, 1, 1, 0, 0}, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        pTexture->Update(c.level, 1, &c.rect, &rgb);
        ExpectAssert("outside");
        EXPECT_EQ(before, std::vector<u8>(pTexels, pTexels + pTexture->TexSize));
    }
    // An image whose texel size differs from the texture's is refused too.
    TestImage alpha(GImageBase::Image_A_8, 1, 1, {1});
    pTexture->Update(0, 1, &one, &alpha);
    ExpectAssert("Unsupported image format");
}

// The order matters. The GPU must finish reading before the CPU writes, the flush then brings the
// new texels from the CPU cache to memory, and the invalidation makes the GPU drop its cached old
// ones.
TEST_F(PlatformGFXTextureTest, UpdateWaitsForTheLastDrawThenFlushesAndInvalidates)
{
    SetMode();
    GPtr<PlatformGFXTexture> pTexture = NewTexture();
    ASSERT_TRUE(pTexture->InitTexture(4, 4, GImageBase::Image_A_8, 0, 0, 0));
    TestImage image(GImageBase::Image_A_8, 1, 1, {9});
    GTexture::UpdateRect one = {0, 0, 1, 1, 0, 0};
    struct Case
    {
        unsigned lastUse;
        std::vector<std::string> calls;
    } cases[] = {{~0u, {"DCFlushRange", "GXInvalidateTexAll"}},
                 {0, {"GXDrawDone", "DCFlushRange", "GXInvalidateTexAll"}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.lastUse);
        pTexture->LastUse = c.lastUse;
        GXTraceClear();
        GXTraceEnable(true);
        pTexture->Update(0, 1, &one, &image);
        GXTraceEnable(false);
        EXPECT_EQ(c.calls, TraceCalls());
    }
    // Mapping waits the same way; unmapping flushes and invalidates.
    GXTraceClear();
    GXTraceEnable(true);
    // LastUse is not set again here: Map is expected to find the texture still marked as drawn
    // after the last case.
    GTexture::MapRect rect = {};
    ASSERT_EQ(1, pTexture->Map(0, 1, &rect));
    EXPECT_TRUE(pTexture->Unmap(0, 1, &rect));
    GXTraceEnable(false);
    EXPECT_EQ((std::vector<std::string>{"GXDrawDone", "DCFlushRange", "GXInvalidateTexAll"}), TraceCalls());
    EXPECT_EQ(4, rect.Width);
    EXPECT_EQ(4, rect.Height);
    EXPECT_EQ(4u, rect.Pitch);
    // The mapped pointer is the texture's own storage, so there is no separate copy for Unmap to
    // bring back.
    EXPECT_EQ(pTexture->pTexData, rect.pData);
    EXPECT_EQ(0, pTexture->Map(0, 0, &rect));
    ExpectAssert("Texture map");
    EXPECT_FALSE(pTexture->Unmap(0, 1, nullptr));
    ExpectAssert("Texture map");
}

TEST_F(PlatformGFXTextureTest, ATextureTheKitStillHoldsLosesItsDataWhenTheRendererGoes)
{
    // Declared before pHeld so that it is destroyed after it, and the texture never holds a
    // handler that is gone.
    RecordingChangeHandler handler;
    GPtr<PlatformGFXTexture> pHeld = NewTexture();
    pHeld->AddChangeHandler(&handler);
    ASSERT_TRUE(pHeld->InitTexture(8, 8, GImageBase::Image_ARGB_8888, 0, 0, 0));
    PlatformGFXTexture* pDropped = NewTexture();
    pDropped->Release();
    // This change is recorded while pHeld is being set up, before the renderer goes; dropping the
    // other texture adds nothing. ReleaseResources later adds only Change_RendererReleased,
    // although it frees the data too.
    EXPECT_EQ((std::vector<GTexture::ChangeType>{GTexture::Change_DataLost}), handler.m_Changes);

    m_pRenderer->ReleaseResources();
    EXPECT_TRUE(m_pRenderer->Textures.IsEmpty());
    EXPECT_EQ(nullptr, pHeld->GetRenderer());
    EXPECT_FALSE(pHeld->IsDataValid());
    EXPECT_EQ(nullptr, pHeld->pTexData);
    EXPECT_EQ(nullptr, pHeld->m_pTextureAsset);
    EXPECT_EQ((std::vector<GTexture::ChangeType>{GTexture::Change_DataLost, GTexture::Change_RendererReleased}),
              handler.m_Changes);
    EXPECT_EQ(nullptr, handler.m_Renderers.back());
    // The renderer may go first: the texture no longer reaches it.
    m_pRenderer->Release();
    m_pRenderer = nullptr;
}

TEST_F(PlatformGFXTextureTest, ThreadedTexturesMadeOnALoaderThreadJoinTheListUnderItsLock)
{
    // The kit makes textures on a package loader thread while the main thread makes and drops its
    // own: the list stays whole.
    std::vector<PlatformGFXTexture*> loaded, made;
    std::thread loader(
        [&]
        {
            for (int i = 0; i < 200; ++i)
                loaded.push_back(NewTexture());
        });
    for (int i = 0; i < 200; ++i)
    {
        made.push_back(NewTexture());
        // Odd turns drop the texture just made, so removals mix with the loader's insertions. That
        // leaves 100 here and 200 from the loader, 300 in all.
        if (i % 2)
        {
            made.back()->Release();
            made.pop_back();
        }
    }
    loader.join();
    size_t count = 0;
    // The list is a ring whose head is Textures itself, so the walk ends on returning there. It
    // takes no lock, which is fine only after the join.
    for (GRendererNode* pNode = m_pRenderer->Textures.pNext; pNode != &m_pRenderer->Textures; pNode = pNode->pNext)
        ++count;
    EXPECT_EQ(300u, count);
    for (PlatformGFXTexture* pTexture : loaded)
        pTexture->Release();
    for (PlatformGFXTexture* pTexture : made)
        pTexture->Release();
    EXPECT_TRUE(m_pRenderer->Textures.IsEmpty());
}

// One texture goes through all the sources in turn, so each InitTexture must also replace what the
// previous one left, including a failed one.
TEST_F(PlatformGFXTextureTest, OtherSourcesAndFormats)
{
    GPtr<PlatformGFXTexture> pTexture = NewTexture();
    EXPECT_FALSE(pTexture->InitTexture(4, 4, GImageBase::Image_DXT1, 0, 0, 0));
    ExpectAssert("Unsupported image format");
    EXPECT_FALSE(pTexture->InitTextureFromFile("image.png"));

    // A GX texture object: copied, no texture asset, drawn as itself.
    static u8 s_Texels[32] = {};
    GXTexObj raw;
    GXInitTexObj(&raw, s_Texels, 8, 4, GX_TF_I8, GX_CLAMP, GX_CLAMP, FALSE);
    ASSERT_TRUE(pTexture->InitTexture(&raw, 16, 8, true));
    EXPECT_EQ(s_Texels, GXGetTexObjData(pTexture->GetDrawTexture()));
    EXPECT_TRUE(pTexture->IsAlpha);
    EXPECT_EQ(16, pTexture->Width);
    pTexture->SetWrapMode(GX_REPEAT);
    EXPECT_EQ(GX_REPEAT, GXGetTexObjWrapS(pTexture->GetDrawTexture()));
    EXPECT_EQ(GX_REPEAT, GXGetTexObjWrapT(pTexture->GetDrawTexture()));

    // A whole image of the wrong size is resampled to a power of two; RGB gains opaque alpha.
    TestImage rgb(GImageBase::Image_RGB_888, 3, 2, std::vector<UByte>(18, 0x40));
    ASSERT_TRUE(pTexture->InitTexture(&rgb));
    ExpectAssert("This function is not supported");
    EXPECT_EQ(4, pTexture->TexWidth);
    EXPECT_EQ(2, pTexture->TexHeight);
    EXPECT_EQ(3, pTexture->Width);
    EXPECT_EQ((GXColor{0x40, 0x40, 0x40, 0xFF}),
              GXTextureDecodeTexel(static_cast<const u8*>(pTexture->pTexData), GX_TF_RGBA8, 4, 3, 1, nullptr));

    // Colour-compressed blocks are reordered into the console's tiles: a red block and a blue one.
    std::vector<UByte> blocks(2 * 8, 0);
    blocks[0] = 0x00; // red 0xF800, little-endian
    blocks[1] = 0xF8;
    blocks[8] = 0x1F; // blue 0x001F
    blocks[9] = 0x00;
    blocks[12] = 0x55; // row 0 of the blue block takes colour 1 (black)
    TestImage dxt(GImageBase::Image_DXT1, 8, 4, blocks);
    dxt.Pitch = 0;
    ASSERT_TRUE(pTexture->InitTexture(&dxt));
    ExpectAssert("This function is not supported");
    const u8* pTexels = static_cast<const u8*>(pTexture->pTexData);
    EXPECT_EQ((GXColor{255, 0, 0, 255}), GXTextureDecodeTexel(pTexels, GX_TF_CMPR, 8, 1, 1, nullptr));
    EXPECT_EQ((GXColor{0, 0, 255, 255}), GXTextureDecodeTexel(pTexels, GX_TF_CMPR, 8, 5, 1, nullptr));
    EXPECT_EQ((GXColor{0, 0, 0, 255}), GXTextureDecodeTexel(pTexels, GX_TF_CMPR, 8, 5, 0, nullptr));

    // An engine texture is only viewed: releasing the kit texture leaves it alone.
    TextureAsset asset;
    static u8 s_AssetTexels[64] = {};
    asset.Init(4, 4, GX_TF_RGBA8, s_AssetTexels, false);
    ASSERT_TRUE(pTexture->InitTexture(&asset));
    EXPECT_EQ(asset.GetTexture(), pTexture->GetDrawTexture());
    pTexture->ReleaseTexture();
    EXPECT_EQ(s_AssetTexels, asset.GetData());
    asset.Uninit();
}

TEST_F(PlatformGFXTextureTest, WholeImageLevelsAreTheAverageOfTheLevelAbove)
{
    // 2 x 2 blocks average; a side already at 1 averages pairs.
    std::vector<u8> texels = {0, 4, 8, 12, 100, 104, 108, 112};
    u32 width = 4, height = 2;
    // Works in place: the smaller level overwrites the front of the buffer and the sizes are
    // updated for the next call, so a caller must use a level before making the next one.
    PlatformGFXRenderer::MakeNextMiplevel(&width, &height, texels.data(), 1);
    EXPECT_EQ(2u, width);
    EXPECT_EQ(1u, height);
    EXPECT_EQ(52, texels[0]);
    EXPECT_EQ(60, texels[1]);
    PlatformGFXRenderer::MakeNextMiplevel(&width, &height, texels.data(), 1);
    EXPECT_EQ(1u, width);
    EXPECT_EQ(56, texels[0]);
}
} // namespace
