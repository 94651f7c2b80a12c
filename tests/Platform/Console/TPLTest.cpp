// The texture-palette files of the menu's ban icon: the layout the data tool writes, and a bind that
// refuses files whose entries do not fit.
#include "Platform/Console/TPL.h"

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
