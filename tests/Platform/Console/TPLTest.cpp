// The texture-palette files of the menu's ban icon and the save banner: the layout the data tool
// writes, a bind that refuses files whose entries do not fit, and files read from the disc.
#include "Platform/Console/TPL.h"

#include "tests/Support/TempDisc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
void PutU32(std::vector<u8>& file, size_t at, u32 v)
{
    file[at] = u8(v >> 24);
    file[at + 1] = u8(v >> 16);
    file[at + 2] = u8(v >> 8);
    file[at + 3] = u8(v);
}
} // namespace

TEST(TPLTest, RGBA8FileHasItsHeaderEntryAndTiledTexels)
{
    // 5 x 2 pixels: two 4 x 4 tiles across, each pixel (x, y, x + y, 255 - x).
    std::vector<u8> rgba;
    for (u32 y = 0; y < 2; ++y)
        for (u32 x = 0; x < 5; ++x)
            rgba.insert(rgba.end(), {u8(x), u8(y), u8(x + y), u8(255 - x)});
    std::vector<u8> file = TPLMakeRGBA8(rgba.data(), 5, 2);
    const u8 header[32] = {'V', 'Q', 'T', 'P', 0, 0, 0, 1, 0, 0, 0, 160, 0, 0, 0, 0,
                           0,   0,   0,   6,   0, 5, 0, 2, 0, 0, 0, 32,  0, 0, 0, 128};
    ASSERT_EQ(160u, file.size());
    EXPECT_EQ(0, std::memcmp(header, file.data(), 32));
    // Pixel (1, 1) of the first tile: texel 5, alpha-red at 10, green-blue at 32 + 10.
    EXPECT_EQ(254, file[32 + 10]);
    EXPECT_EQ(1, file[32 + 11]);
    EXPECT_EQ(1, file[32 + 42]);
    EXPECT_EQ(2, file[32 + 43]);
    // Pixel (4, 0) starts the second tile; texels past the picture stay zero.
    EXPECT_EQ(251, file[96]);
    EXPECT_EQ(4, file[97]);
    EXPECT_EQ(0, file[98]);

    EXPECT_EQ(160u, TPLGetFileSize(file.data(), 160));
    TPLPalette* pal = reinterpret_cast<TPLPalette*>(file.data());
    GXTexObj obj;
    EXPECT_FALSE(TPLGetGXTexObjFromPalette(pal, &obj, 0));
    ASSERT_TRUE(TPLBind(pal));
    EXPECT_TRUE(TPLGetGXTexObjFromPalette(pal, &obj, 0));
    EXPECT_FALSE(TPLGetGXTexObjFromPalette(pal, &obj, 1));
}

TEST(TPLTest, BindRefusesDamagedFiles)
{
    struct Case
    {
        const char* m_Name;
        size_t m_At;
        u32 m_Value;
    };
    const Case cases[] = {
        {"magic", 0, 0x58585858},          {"count past the size", 4, 0x10000000},
        {"size below the entries", 8, 20}, {"unknown format", 16, 0x63},
        {"zero width", 20, 0x00000002},    {"data past the end", 24, 64},
        {"data too small", 28, 63},        {"unaligned data", 24, 33},
    };
    std::vector<u8> pixels(4 * 4 * 4, 7);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        std::vector<u8> file = TPLMakeRGBA8(pixels.data(), 4, 4);
        PutU32(file, c.m_At, c.m_Value);
        EXPECT_FALSE(TPLBind(reinterpret_cast<TPLPalette*>(file.data())));
    }
    std::vector<u8> file = TPLMakeRGBA8(pixels.data(), 4, 4);
    EXPECT_EQ(0u, TPLGetFileSize(file.data(), 15));
}

TEST(TPLTest, RGB5A3FileHoldsSeveralImagesOfSixteenBitTexels)
{
    // Image 0: 4 x 4 opaque, texel 0 pure red, texel 5 a translucent mix; image 1: 8 x 4 opaque white.
    std::vector<u8> first(4 * 4 * 4, 0xFF);
    const u8 red[4] = {0xFF, 0x00, 0x00, 0xFF};
    const u8 translucent[4] = {0x12, 0x34, 0x56, 0x7F};
    std::memcpy(&first[0], red, 4);
    std::memcpy(&first[5 * 4], translucent, 4);
    std::vector<u8> second(8 * 4 * 4, 0xFF);
    const TPLImage images[] = {{first.data(), 4, 4}, {second.data(), 8, 4}};
    std::vector<u8> file = TPLMake(GX_TF_RGB5A3, images, 2);
    // Header and two entries (48 bytes) round up to the first image at 64; 32 and 64 bytes of texels.
    ASSERT_EQ(64u + 32u + 64u, file.size());
    const u8 entries[32] = {0, 0, 0, 5, 0, 4, 0, 4, 0, 0, 0, 64, 0, 0, 0, 32,
                            0, 0, 0, 5, 0, 8, 0, 4, 0, 0, 0, 96, 0, 0, 0, 64};
    EXPECT_EQ(0, std::memcmp(entries, &file[16], 32));
    EXPECT_EQ(0xFC, file[64]);
    EXPECT_EQ(0x00, file[65]);
    // Alpha 0x7F keeps 3 bits (3), colours 4 bits each: 0x3135.
    EXPECT_EQ(0x31, file[64 + 10]);
    EXPECT_EQ(0x35, file[64 + 11]);
    EXPECT_EQ(0xFF, file[96]);
    EXPECT_EQ(0xFF, file[96 + 63]);
    EXPECT_TRUE(TPLMake(GX_TF_I8, images, 2).empty());

    TPLPalette* pal = reinterpret_cast<TPLPalette*>(file.data());
    u32 size = 7;
    EXPECT_EQ(nullptr, TPLGetImageData(pal, 0, &size));
    EXPECT_EQ(0u, size);
    ASSERT_TRUE(TPLBind(pal));
    EXPECT_EQ(&file[96], TPLGetImageData(pal, 1, &size));
    EXPECT_EQ(64u, size);
    EXPECT_EQ(nullptr, TPLGetImageData(pal, 2, &size));
    EXPECT_EQ(0x6000u, TPLGetTextureBytes(GX_TF_RGB5A3, 192, 64));
    EXPECT_EQ(0x1200u, TPLGetTextureBytes(GX_TF_RGB5A3, 48, 48));
}

TEST(TPLTest, PaletteFromTheDiscIsBoundOrNull)
{
    TempDisc disc;
    std::vector<u8> pixels(4 * 4 * 4, 9);
    const TPLImage image = {pixels.data(), 4, 4};
    std::vector<u8> good = TPLMake(GX_TF_RGB5A3, &image, 1);
    std::vector<u8> damaged = good;
    PutU32(damaged, 28, 4);
    disc.AddFile("good.tpl", std::vector<unsigned char>(good.begin(), good.end()));
    disc.AddFile("damaged.tpl", std::vector<unsigned char>(damaged.begin(), damaged.end()));
    disc.AddFile("short.tpl", std::vector<unsigned char>(good.begin(), good.begin() + 40));

    TPLPalette* pal = reinterpret_cast<TPLPalette*>(1);
    for (const char* path : {"/missing.tpl", "/damaged.tpl", "/short.tpl"})
    {
        SCOPED_TRACE(path);
        TPLGetPalette(&pal, path);
        EXPECT_EQ(nullptr, pal);
    }
    TPLGetPalette(&pal, "/good.tpl");
    ASSERT_NE(nullptr, pal);
    u32 size = 0;
    const u8* data = static_cast<const u8*>(TPLGetImageData(pal, 0, &size));
    ASSERT_EQ(32u, size);
    EXPECT_EQ(0, std::memcmp(&good[32], data, 32));
    TPLReleasePalette(&pal);
    EXPECT_EQ(nullptr, pal);
    TPLReleasePalette(&pal);
}
