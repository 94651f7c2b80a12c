#include "tests/Platform/Console/GX/GXStateFixture.h"

namespace
{
class GXEfbTest : public GXStateFixture
{
};

TEST_F(GXEfbTest, Rgb8BlueReadsBackAsRgba6Alpha)
{
    GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
    GXEfbWriteColor(3, 4, GXColor{0x12, 0x34, 0x2B, 0xFF});
    GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
    GXColor c = GXEfbReadColor(3, 4);
    // 0x2B = 0b00101011: its low six bits are the RGBA6 alpha.
    EXPECT_EQ(c.a, (u8)((0x2B << 2) | (0x2B >> 4)));
    EXPECT_EQ(GXEfbReadColorWord(3, 4) & 63u, 0x2Bu & 63u);
}

TEST_F(GXEfbTest, FormatsRoundTripStoredWordsBitForBit)
{
    // Every format reads a word it wrote back unchanged, and a format switch in between keeps the
    // stored bits untouched.
    const u32 words[] = {0x000000, 0xFFFFFF, 0x123456, 0xA5A5A5, 0x00FFFF, 0x80017F};
    const GXPixelFmt fmts[] = {GX_PF_RGB8_Z24, GX_PF_RGBA6_Z24, GX_PF_RGB565_Z16};
    for (GXPixelFmt fmt : fmts)
    {
        for (u32 w : words)
        {
            SCOPED_TRACE(::testing::Message() << "format " << fmt << " word " << std::hex << w);
            u32 native = fmt == GX_PF_RGB565_Z16 ? (w & 0xFFFF) : w;
            EXPECT_EQ(GXEfbEncodeColor(fmt, GXEfbDecodeColor(fmt, native)), native);
            GXSetPixelFmt(fmt, GX_ZC_LINEAR);
            GXEfbWriteColorWord(0, 0, native);
            GXSetPixelFmt(fmts[(fmt + 1) % 3], GX_ZC_LINEAR);
            GXSetPixelFmt(fmt, GX_ZC_LINEAR);
            GXEfbWriteColor(0, 0, GXEfbReadColor(0, 0));
            EXPECT_EQ(GXEfbReadColorWord(0, 0), native);
        }
    }
}

TEST_F(GXEfbTest, DepthFormats)
{
    GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
    GXEfbWriteDepth(1, 1, 0xABCDEF);
    EXPECT_EQ(GXEfbReadDepth(1, 1), 0xABCDEFu);
    GXSetPixelFmt(GX_PF_RGB565_Z16, GX_ZC_LINEAR);
    GXEfbWriteDepth(1, 1, 0xABCDEF);
    EXPECT_EQ(GXEfbReadDepthWord(1, 1), 0xABCDu);
    // The 16-bit depth widens so that the largest value stays the largest.
    EXPECT_EQ(GXEfbReadDepth(1, 1), 0xABCDABu);
    GXEfbWriteDepth(1, 1, GX_MAX_Z24);
    EXPECT_EQ(GXEfbReadDepth(1, 1), (u32)GX_MAX_Z24);
}

TEST_F(GXEfbTest, FillActsOnlyOnItsRectangle)
{
    ClearEfb(GXColor{1, 2, 3, 255});
    GXEfbFill(10, 20, 5, 6, GXColor{200, 100, 50, 255}, 0x1234);
    for (u32 y = 18; y < 28; ++y)
    {
        for (u32 x = 8; x < 17; ++x)
        {
            bool inside = x >= 10 && x < 15 && y >= 20 && y < 26;
            SCOPED_TRACE(::testing::Message() << x << "," << y);
            EXPECT_EQ(GXEfbReadColor(x, y), (inside ? GXColor{200, 100, 50, 255} : GXColor{1, 2, 3, 255}));
            EXPECT_EQ(GXEfbReadDepth(x, y), inside ? 0x1234u : (u32)GX_MAX_Z24);
        }
    }
    // A rectangle reaching past the EFB is cut at its edge.
    GXEfbFill(GX_EFB_WIDTH - 2, GX_EFB_HEIGHT - 2, 100, 100, GXColor{9, 9, 9, 255}, 0);
    EXPECT_EQ(GXEfbReadColor(GX_EFB_WIDTH - 1, GX_EFB_HEIGHT - 1), (GXColor{9, 9, 9, 255}));
}
} // namespace
