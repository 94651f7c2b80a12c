/*
 * Checks the copy from the EFB to an external display buffer: its size, its YUV bytes, vertical
 * scaling, the vertical filter, and the clear that can follow the copy. The tests paint known
 * colours into the EFB, copy a rectangle from its top-left corner or just inside it, and compare
 * the resulting bytes with values worked out by hand. Source, destination and scale are set before
 * each copy whose bytes are checked, since the copy call itself receives only the buffer and the
 * clear flag.
 */
#include "Platform/Console/GX/VI.h"
#include "tests/Platform/Console/GX/GXStateFixture.h"

namespace
{
class GXDisplayCopyTest : public GXStateFixture
{
protected:
    // Copies the EFB's top-left w x h into a fresh buffer with guard bytes after `lines` lines.
    std::vector<u8> Copy(u16 w, u16 h, u16 lines, f32 yScale, BOOL clear = FALSE)
    {
        GXSetDispCopySrc(0, 0, w, h);
        GXSetDispCopyDst(w, lines);
        GXSetDispCopyYScale(yScale);
        // Each pixel takes two bytes. The 64 extra bytes keep the value 0xEE unless the copy runs
        // past its last line, which is how a caller can detect an overrun.
        std::vector<u8> xfb((size_t)w * lines * 2 + 64, 0xEE);
        GXCopyDisp(xfb.data(), clear);
        return xfb;
    }
};

TEST_F(GXDisplayCopyTest, ExternalBufferSizesOfTheVideoModes)
{
    struct Case
    {
        u16 efbHeight, xfbHeight;
        u32 bytes;
    };
    const Case cases[] = {{456, 456, 583680u}, {456, 542, 693760u}, {480, 480, 614400u}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.efbHeight << " -> " << c.xfbHeight);
        f32 scale = GXGetYScaleFactor(c.efbHeight, c.xfbHeight);
        EXPECT_EQ(GXGetNumXfbLines(c.efbHeight, scale), c.xfbHeight);
        GXSetDispCopySrc(0, 0, 640, c.efbHeight);
        u32 lines = GXSetDispCopyYScale(scale);
        EXPECT_EQ(lines, c.xfbHeight);
        EXPECT_EQ(640u * lines * 2u, c.bytes);
        std::vector<u8> xfb = Copy(640, c.efbHeight, (u16)lines, scale);
        // The copy writes exactly the buffer and nothing after it.
        EXPECT_NE(xfb[c.bytes - 1], 0xEE);
        for (u32 i = c.bytes; i < xfb.size(); ++i)
            ASSERT_EQ(xfb[i], 0xEE) << i;
    }
}

TEST_F(GXDisplayCopyTest, YuvValuesOfPrimaries)
{
    struct Case
    {
        GXColor rgb;
        u8 y, cb, cr;
    };
    // Luma is ((66 r + 129 g + 25 b + 128) >> 8) + 16. Red gives (16830 + 128) >> 8 = 66, plus 16
    // is 82; black gives 16 and white 235.
    const Case cases[] = {{{255, 255, 255, 255}, 235, 128, 128},
                          {{0, 0, 0, 255}, 16, 128, 128},
                          {{255, 0, 0, 255}, 82, 90, 240},
                          {{0, 0, 255, 255}, 41, 240, 110}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.rgb);
        ClearEfb(c.rgb);
        std::vector<u8> xfb = Copy(16, 4, 4, 1.0f);
        // Two neighbouring pixels share one Cb and one Cr, stored as Y, Cb, Y, Cr. The way back to
        // RGB is allowed an error of 2 because the 8-bit YUV values are rounded.
        EXPECT_EQ(xfb[0], c.y);
        EXPECT_EQ(xfb[1], c.cb);
        EXPECT_EQ(xfb[2], c.y);
        EXPECT_EQ(xfb[3], c.cr);
        u8 rgb[3];
        GXCaptureXfbToRgb(xfb.data(), 16, 1, 1, rgb);
        EXPECT_NEAR(rgb[0], c.rgb.r, 2);
        EXPECT_NEAR(rgb[1], c.rgb.g, 2);
        EXPECT_NEAR(rgb[2], c.rgb.b, 2);
    }
}

TEST_F(GXDisplayCopyTest, VerticalScaleRepeatsSourceLines)
{
    // Even source lines white, odd ones black: external line j shows source line j * 215 / 256.
    ClearEfb(GXColor{0, 0, 0, 255});
    for (u32 y = 0; y < 456; y += 2)
        GXEfbFill(0, y, 16, 1, GXColor{255, 255, 255, 255}, 0);
    f32 scale = GXGetYScaleFactor(456, 542);
    std::vector<u8> xfb = Copy(16, 456, 542, scale);
    for (u32 j = 0; j < 542; ++j)
        ASSERT_EQ(xfb[(size_t)j * 16 * 2], ((j * 215) >> 8) % 2 == 0 ? 235 : 16) << j;
}

TEST_F(GXDisplayCopyTest, ClearActsOnlyOnTheSourceRectangle)
{
    ClearEfb(GXColor{10, 20, 30, 255});
    GXSetCopyClear(GXColor{200, 0, 0, 0}, 0x123456);
    GXSetDispCopySrc(8, 8, 16, 16);
    GXSetDispCopyDst(16, 16);
    GXSetDispCopyYScale(1.0f);
    std::vector<u8> xfb(16 * 16 * 2);
    GXCopyDisp(xfb.data(), TRUE);
    // The copy must read the picture before clearing it: (10, 20, 30) gives luma 32, while the
    // clear colour (200, 0, 0) would give 68.
    EXPECT_EQ(xfb[0], (u8)(((66 * 10 + 129 * 20 + 25 * 30 + 128) >> 8) + 16));
    for (u32 y = 6; y < 26; ++y)
    {
        for (u32 x = 6; x < 26; ++x)
        {
            bool inside = x >= 8 && x < 24 && y >= 8 && y < 24;
            SCOPED_TRACE(::testing::Message() << x << "," << y);
            EXPECT_EQ(GXEfbReadColor(x, y), (inside ? GXColor{200, 0, 0, 255} : GXColor{10, 20, 30, 255}));
            EXPECT_EQ(GXEfbReadDepth(x, y), inside ? 0x123456u : (u32)GX_MAX_Z24);
        }
    }
}

TEST_F(GXDisplayCopyTest, VerticalFilterBlendsNeighbouringLines)
{
    ClearEfb(GXColor{0, 0, 0, 255});
    GXEfbFill(0, 2, 16, 1, GXColor{255, 255, 255, 255}, 0);
    // The weights add up to 64. The first two belong to the line above, the middle three (10 + 12
    // + 10 = 32) to the line itself and the last two to the line below.
    const u8 filter[7] = {8, 8, 10, 12, 10, 8, 8};
    GXSetCopyFilter(FALSE, nullptr, TRUE, filter);
    std::vector<u8> xfb = Copy(16, 5, 5, 1.0f);
    u8 rgb[5][3];
    for (u32 y = 0; y < 5; ++y)
        GXCaptureXfbToRgb(xfb.data() + (size_t)y * 32, 16, 1, 1, rgb[y]);
    // Line 2 keeps 32/64 of white, lines 1 and 3 get 16/64, lines 0 and 4 nothing.
    EXPECT_NEAR(rgb[2][0], 128, 2);
    EXPECT_NEAR(rgb[1][0], 64, 2);
    EXPECT_NEAR(rgb[3][0], 64, 2);
    EXPECT_NEAR(rgb[0][0], 0, 2);

    // The rectangle would end at x = 646, past the 640-pixel edge. The copy has to be refused
    // before it writes, because 16 x 4 pixels need 128 bytes and the buffer has 64.
    GXSetDispCopySrc(630, 0, 16, 4);
    std::vector<u8> bad(64);
    GXCopyDisp(bad.data(), FALSE);
    EXPECT_TRUE(TakeWarning("leaves the EFB"));
}
} // namespace
