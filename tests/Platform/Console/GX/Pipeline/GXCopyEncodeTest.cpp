/*
 * Checks copies out of a tiny in-memory frame buffer into texture formats, by decoding the result
 * and comparing it with the source pixels. The fixture resets the pipeline state, paints a
 * checkerboard of two colours and two depths, and binds its own arrays as the frame buffer. Tests
 * choose a source rectangle, copy into a byte buffer and read texels back; some first push
 * fragments through the pixel stage to change the picture. The view points at the fixture's
 * arrays, so it is unbound before they go away.
 */
#include "Platform/Console/GX/Pipeline/GXCopyEncode.h"
#include "Platform/Console/GX/Pipeline/GXPixel.h"
#include "Platform/Console/GX/Pipeline/GXSync.h"
#include "Platform/Console/GX/Pipeline/GXTexture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Six bits widen to eight as v x 4 + v / 16, so 32 gives 130 and 16 gives 65. Red and blue use
// only 0 and 255, which also survive the five bits of RGB565.
const GXColor s_A{255, 130, 0, 130};
const GXColor s_B{0, 65, 255, 65};
// The three bytes differ, so a copy that keeps only the upper 16 or 8 bits can be told apart:
// 0x123456 becomes 0x123400 or 0x120000.
const u32 s_ZA = 0x123456;
const u32 s_ZB = 0xABCDEF;

// A 16 x 8 RGBA6 frame buffer holding a one-pixel checkerboard of A and B, every value exact in six bits.
class GXCopyEncodeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GXTestResetSync();
        GXPixelResetState(&GXPixelGetState());
        GXTevResetState(&GXTevGetState());
        GXFogResetState(&GXFogGetState());
        GXCopyEncodeResetState(&GXCopyEncodeGetState());
        m_View = GXEfbView{m_Color.data(), m_Depth.data(), 16, 8, 16, GXEfbFormat_RGBA6_Z24};
        for (u32 y = 0; y < 8; ++y)
            for (u32 x = 0; x < 16; ++x)
            {
                // Even x + y is A, odd is B; tests repeat this parity to find the expected pixel.
                bool a = ((x + y) & 1) == 0;
                m_Color[y * 16 + x] = GXEfbPackColor(m_View.format, a ? s_A : s_B);
                m_Depth[y * 16 + x] = a ? s_ZA : s_ZB;
            }
        GXPixelBindEfb(&m_View);
    }
    void TearDown() override
    {
        GXPixelBindEfb(nullptr);
        GXTestResetSync();
    }

    // Copies from the source rectangle the caller has set, without clearing it. The buffer starts
    // as 0xEE so that bytes the copy leaves alone can be recognised.
    std::vector<u8> Copy(GXTexFmt format, u16 width, u16 height, u8 box)
    {
        std::vector<u8> out(GXGetTexBufferSize(width, height, format, 0, 0), 0xEE);
        GXSetTexCopyDst(width, height, format, box);
        GXCopyTex(out.data(), 0);
        return out;
    }

    std::vector<u32> m_Color = std::vector<u32>(128, 0);
    std::vector<u32> m_Depth = std::vector<u32>(128, 0);
    GXEfbView m_View{};
};

// Picks a channel by position, 0 red to 3 alpha, relying on the four bytes lying in that order in
// GXColor.
u32 Component(GXColor c, u32 which)
{
    const u8* p = &c.r;
    return p[which];
}

void WarnCounter(GXWarningLevel, u32, const char*);
u32 s_Warnings = 0;
void WarnCounter(GXWarningLevel, u32, const char*)
{
    ++s_Warnings;
}
} // namespace

TEST_F(GXCopyEncodeTest, CheckerboardCopiedIntoEachFormatDecodesBack)
{
    struct Case
    {
        const char* name;
        GXTexFmt copyFormat;
        // Differs from the copy format for the single-channel copies: their bytes are decoded as
        // I8 intensity, so the value shows up in red.
        GXTexFmt sampleFormat;
        bool depth;
        // Channel read back: 0..3 red..alpha of the colour (4: the whole colour), ignored for depth.
        u32 channel;
    };
    const Case cases[] = {
        {"RGBA8", GX_TF_RGBA8, GX_TF_RGBA8, false, 4}, {"RGB565", GX_TF_RGB565, GX_TF_RGB565, false, 4},
        {"Z24X8", GX_TF_Z24X8, GX_TF_Z24X8, true, 0},  {"Z16", GX_TF_Z16, GX_TF_Z16, true, 0},
        {"Z8", GX_TF_Z8, GX_TF_Z8, true, 0},           {"A8", GX_CTF_A8, GX_TF_I8, false, 3},
        {"R8", GX_CTF_R8, GX_TF_I8, false, 0},
    };
    GXSetTexCopySrc(0, 0, 16, 8);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<u8> texture = Copy(c.copyFormat, 16, 8, 0);
        for (u32 y = 0; y < 8; ++y)
            for (u32 x = 0; x < 16; ++x)
            {
                bool a = ((x + y) & 1) == 0;
                if (c.depth)
                {
                    u32 z = a ? s_ZA : s_ZB;
                    u32 expected =
                        c.copyFormat == GX_TF_Z24X8 ? z : (c.copyFormat == GX_TF_Z16 ? z & 0xFFFF00 : z & 0xFF0000);
                    ASSERT_EQ(GXTextureDecodeDepth(texture.data(), c.sampleFormat, 16, x, y), expected)
                        << x << "," << y;
                    continue;
                }
                GXColor got = GXTextureDecodeTexel(texture.data(), c.sampleFormat, 16, x, y, nullptr);
                GXColor want = a ? s_A : s_B;
                if (c.copyFormat == GX_TF_RGB565)
                    want.a = 255;
                if (c.channel == 4)
                {
                    ASSERT_EQ(got.r, want.r) << x << "," << y;
                    ASSERT_EQ(got.g, want.g) << x << "," << y;
                    ASSERT_EQ(got.b, want.b) << x << "," << y;
                    ASSERT_EQ(got.a, want.a) << x << "," << y;
                }
                else
                {
                    ASSERT_EQ(got.r, Component(want, c.channel)) << x << "," << y;
                }
            }
    }
}

TEST_F(GXCopyEncodeTest, BoxFilterAveragesTwoByTwoBlocks)
{
    GXSetTexCopySrc(0, 0, 16, 8);
    // Any 2 x 2 block of the checkerboard holds two A and two B, so the texel position does not
    // matter. With rounding, red is (2 x 255 + 2) / 4 = 128 and green (2 x 130 + 2 x 65 + 2) / 4 =
    // 98.
    std::vector<u8> texture = Copy(GX_TF_RGBA8, 8, 4, 1);
    GXColor got = GXTextureDecodeTexel(texture.data(), GX_TF_RGBA8, 8, 5, 3, nullptr);
    EXPECT_EQ(got.r, 128);
    EXPECT_EQ(got.g, 98);
    EXPECT_EQ(got.b, 128);
    EXPECT_EQ(got.a, 98);
    std::vector<u8> depth = Copy(GX_TF_Z24X8, 8, 4, 1);
    EXPECT_EQ(GXTextureDecodeDepth(depth.data(), GX_TF_Z24X8, 8, 2, 1), (2 * s_ZA + 2 * s_ZB + 2) / 4);
}

TEST_F(GXCopyEncodeTest, ClearOnCopyTouchesOnlyTheSourceRectangle)
{
    GXSetCopyClear(GXColor{4, 8, 12, 16}, 0xFFFFFF);
    GXSetTexCopySrc(4, 2, 4, 4);
    GXSetTexCopyDst(4, 4, GX_TF_RGBA8, 0);
    std::vector<u8> texture(GXGetTexBufferSize(4, 4, GX_TF_RGBA8, 0, 0));
    GXCopyTex(texture.data(), 1);
    u32 cleared = GXEfbPackColor(GXEfbFormat_RGBA6_Z24, GXColor{4, 8, 12, 16});
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 16; ++x)
        {
            bool inside = x >= 4 && x < 8 && y >= 2 && y < 6;
            bool a = ((x + y) & 1) == 0;
            EXPECT_EQ(m_Color[y * 16 + x], inside ? cleared : GXEfbPackColor(m_View.format, a ? s_A : s_B));
            EXPECT_EQ(m_Depth[y * 16 + x], inside ? 0xFFFFFFu : (a ? s_ZA : s_ZB));
        }
    // The copy itself saw the picture before the clear: texel (0, 0) is source pixel (4, 2), an A.
    EXPECT_EQ(GXTextureDecodeTexel(texture.data(), GX_TF_RGBA8, 4, 0, 0, nullptr).r, 255);
}

TEST_F(GXCopyEncodeTest, VerticalFilterMixesNeighbouringRows)
{
    // Horizontal stripes: even rows black, odd rows white.
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 16; ++x)
            m_Color[y * 16 + x] =
                GXEfbPackColor(m_View.format, (y & 1) ? GXColor{255, 255, 255, 255} : GXColor{0, 0, 0, 0});
    // The first two weights apply to the row above, the middle three to the row itself and the
    // last two to the row below: 16, 32 and 16 of 64. Row 1 is white between black rows, 255 x 32
    // / 64 = 128; row 0 gets only the 16 from below, 64; row 7 gets 48, 191.
    const u8 soft[7] = {8, 8, 10, 12, 10, 8, 8};
    GXSetCopyFilter(0, nullptr, 1, soft);
    GXSetTexCopySrc(0, 0, 16, 8);
    std::vector<u8> texture = Copy(GX_CTF_R8, 16, 8, 0);
    EXPECT_EQ(GXTextureDecodeTexel(texture.data(), GX_TF_I8, 16, 3, 0, nullptr).r, 64); // top edge repeats row 0
    EXPECT_EQ(GXTextureDecodeTexel(texture.data(), GX_TF_I8, 16, 3, 1, nullptr).r, 128);
    EXPECT_EQ(GXTextureDecodeTexel(texture.data(), GX_TF_I8, 16, 3, 2, nullptr).r, 128);
    EXPECT_EQ(GXTextureDecodeTexel(texture.data(), GX_TF_I8, 16, 3, 7, nullptr).r, 191); // bottom edge
    // Depth copies are never filtered.
    std::vector<u8> depth = Copy(GX_TF_Z24X8, 16, 8, 0);
    EXPECT_EQ(GXTextureDecodeDepth(depth.data(), GX_TF_Z24X8, 16, 0, 0), s_ZA);
    // Switching the filter off restores the exact copy.
    GXSetCopyFilter(0, nullptr, 0, nullptr);
    texture = Copy(GX_CTF_R8, 16, 8, 0);
    EXPECT_EQ(GXTextureDecodeTexel(texture.data(), GX_TF_I8, 16, 3, 1, nullptr).r, 255);
}

TEST_F(GXCopyEncodeTest, BlueWrittenUnderRGB8ReadsAsRGBA6AlphaThroughACopy)
{
    // Depth of field: the alpha is cleared under RGBA6, fog writes 63 x f into blue under RGB8 with a logic OR,
    // and the RGBA6 alpha copy reads it back.
    GXSetZMode(0, GX_ALWAYS, 0);
    // Colour is masked and the destination alpha is forced to 0, so these fragments write nothing
    // but a zero alpha.
    GXSetColorUpdate(0);
    GXSetAlphaUpdate(1);
    GXSetDstAlpha(1, 0);
    GXSetDither(0);
    for (s32 y = 0; y < 8; ++y)
        for (s32 x = 0; x < 16; ++x)
        {
            GXPixelFragment f{};
            f.x = x;
            f.y = y;
            GXPixelProcessFragment(f);
        }
    for (u32 word : m_Color)
        EXPECT_EQ(word & 0x3F, 0u);

    // Only the reading of the words changes, not their bits: the low six bits of the RGB8 blue
    // byte are the bits RGBA6 uses for alpha.
    m_View.format = GXEfbFormat_RGB8_Z24;
    GXPixelBindEfb(&m_View);
    GXSetDstAlpha(0, 0);
    GXSetColorUpdate(1);
    GXSetAlphaUpdate(0);
    // A source of at most 63 in blue and 0 elsewhere can set only those six bits; OR leaves the
    // colour above them as it was.
    GXSetBlendMode(GX_BM_LOGIC, GX_BL_ONE, GX_BL_ZERO, GX_LO_OR);
    GXSetFog(GX_FOG_ORTHO_LIN, 0.0f, 100.0f, 0.0f, 100.0f, GXColor{0, 0, 63, 0});
    // The fog range spans the whole depth, so these give f of 0, about a half and 1: blue 0, 32
    // and 63, read back as 0, 130 and 255.
    const u32 depths[3] = {0, 0x800000, 0xFFFFFF};
    for (s32 x = 0; x < 3; ++x)
    {
        GXPixelFragment f{};
        f.x = x;
        f.z = depths[x];
        f.channel[0] = GXColor{0, 0, 0, 255};
        GXPixelProcessFragment(f);
    }

    m_View.format = GXEfbFormat_RGBA6_Z24;
    GXPixelBindEfb(&m_View);
    GXSetTexCopySrc(0, 0, 16, 8);
    std::vector<u8> mask = Copy(GX_CTF_A8, 16, 8, 0);
    EXPECT_EQ(GXTextureDecodeTexel(mask.data(), GX_TF_I8, 16, 0, 0, nullptr).r, 0);
    EXPECT_EQ(GXTextureDecodeTexel(mask.data(), GX_TF_I8, 16, 1, 0, nullptr).r, 130); // 32 of 63
    EXPECT_EQ(GXTextureDecodeTexel(mask.data(), GX_TF_I8, 16, 2, 0, nullptr).r, 255);
    // The colour channels are untouched by the trick.
    GXColor c = GXEfbViewReadColor(m_View, 2, 0);
    EXPECT_EQ(c.r, s_A.r);
    EXPECT_EQ(c.g, s_A.g);
    EXPECT_EQ(c.b, s_A.b);
    // The half-size mask with the box filter, as the depth target takes it.
    std::vector<u8> half = Copy(GX_CTF_A8, 8, 4, 1);
    // Of pixels (2, 0), (3, 0), (2, 1) and (3, 1) only the first has alpha, so the average is 257
    // / 4 = 64.
    EXPECT_EQ(GXTextureDecodeTexel(half.data(), GX_TF_I8, 8, 1, 0, nullptr).r, (255 + 2) / 4);
}

TEST_F(GXCopyEncodeTest, BadCopiesAreReportedAndWriteNothing)
{
    s_Warnings = 0;
    GXSetVerifyLevel(GX_WARN_ALL);
    GXSetVerifyCallback(WarnCounter);
    GXSetTexCopySrc(0, 0, 16, 8);
    // Not accepted as a copy format, so the buffer must keep its 0xEE fill.
    std::vector<u8> texture = Copy(GX_TF_CMPR, 16, 8, 0);
    for (u8 b : texture)
        EXPECT_EQ(b, 0xEE);
    EXPECT_GE(s_Warnings, 2u);
    GXSetTexCopyDst(16, 8, GX_TF_RGBA8, 0);
    // A null destination cancels the requested clear as well as the copy.
    GXCopyTex(nullptr, 1);
    EXPECT_EQ(m_Depth[0], s_ZA); // no clear either
    // A source rectangle past the buffer is limited to it: texel (7, 3) repeats the corner pixel (15, 7), an A,
    // and texel (0, 1) is pixel (12, 7), a B.
    GXSetTexCopySrc(12, 6, 100, 100);
    // Only 4 x 2 source pixels remain for an 8 x 4 texture, so the outer texels repeat the edge.
    texture = Copy(GX_TF_RGBA8, 8, 4, 0);
    EXPECT_EQ(GXTextureDecodeTexel(texture.data(), GX_TF_RGBA8, 8, 7, 3, nullptr).r, s_A.r);
    EXPECT_EQ(GXTextureDecodeTexel(texture.data(), GX_TF_RGBA8, 8, 0, 1, nullptr).r, s_B.r);
}

TEST_F(GXCopyEncodeTest, MaskLevelsAddAndSubtractInTheAlphaAndCopyOut)
{
    // The UI renderer's masks: each shape adds (or subtracts) 4 to the destination alpha, dither on as in RGBA6
    // drawing, then an 8-bit alpha copy reads the levels.
    GXSetZMode(0, GX_ALWAYS, 0);
    GXSetColorUpdate(0);
    GXSetAlphaUpdate(1);
    GXSetDither(1);
    // Alpha 4 is one step of the six-bit alpha. The stage passes it straight through as its last
    // input, with the other inputs zero.
    GXSetTevColor(GX_TEVREG0, GXColor{0, 0, 0, 4});
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO);
    GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_A0);
    // Starts the masks from alpha 0 and leaves the colour bits as painted.
    for (u32& word : m_Color)
        word &= ~0x3Fu;
    auto drawRow = [](s32 width)
    {
        for (s32 y = 0; y < 4; ++y)
            for (s32 x = 0; x < width; ++x)
            {
                GXPixelFragment f{};
                f.x = x;
                f.y = y;
                GXPixelProcessFragment(f);
            }
    };
    GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE, GX_LO_COPY);
    drawRow(16);
    drawRow(8);
    drawRow(4);
    // Subtract takes the source from the destination, undoing one layer in the first two columns.
    GXSetBlendMode(GX_BM_SUBTRACT, GX_BL_ONE, GX_BL_ONE, GX_LO_COPY);
    drawRow(2);
    GXSetTexCopySrc(0, 0, 16, 8);
    std::vector<u8> alpha = Copy(GX_CTF_A8, 16, 8, 0);
    // Columns 0 and 1 get three additions and one subtraction, 12 - 4 = 8; columns 2 and 3 stay at
    // 12, 4 to 7 at 8 and 8 to 15 at 4.
    const u8 expected[5] = {8, 8, 12, 8, 4};
    const u32 columns[5] = {0, 1, 3, 7, 15};
    for (u32 i = 0; i < 5; ++i)
        for (u32 y = 0; y < 4; ++y)
            EXPECT_EQ(GXTextureDecodeTexel(alpha.data(), GX_TF_I8, 16, columns[i], y, nullptr).r, expected[i])
                << columns[i] << "," << y;
    // Row 4 lies below the drawn rows and keeps the cleared alpha.
    EXPECT_EQ(GXTextureDecodeTexel(alpha.data(), GX_TF_I8, 16, 0, 4, nullptr).r, 0);
    // The colour bits were never written.
    EXPECT_EQ(GXEfbViewReadColor(m_View, 3, 0).g, s_B.g);
}
