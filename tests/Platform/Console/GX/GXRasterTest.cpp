#include "tests/Platform/Console/GX/GXStateFixture.h"

#include <cstring>
#include <limits>

namespace
{
class GXRasterTest : public GXStateFixture
{
protected:
    void SetUp() override
    {
        GXStateFixture::SetUp();
        SetPixelCamera(32, 32);
        SetColorFormat();
        ClearEfb(kBlack);
    }

    static void Triangle(const f32 (&xy)[3][2], GXColor c, f32 z = 0.0f)
    {
        GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
        for (const auto& p : xy)
        {
            GXPosition3f32(p[0], p[1], z);
            GXColor4u8(c.r, c.g, c.b, c.a);
        }
        GXEnd();
    }

    static u32 CountColor(GXColor c, u32 w = 32, u32 h = 32)
    {
        u32 n = 0;
        for (u32 y = 0; y < h; ++y)
        {
            for (u32 x = 0; x < w; ++x)
                n += GXEfbReadColor(x, y) == c ? 1 : 0;
        }
        return n;
    }

    static constexpr GXColor kBlack{0, 0, 0, 255};
    static constexpr GXColor kRed{255, 0, 0, 255};
    static constexpr GXColor kBlue{0, 0, 255, 255};
};

TEST_F(GXRasterTest, SharedEdgesCoverEachPixelOnce)
{
    // Two triangles splitting a rectangle at fractional corners along a diagonal: drawn alone each,
    // their pixels never overlap and together fill exactly the rectangle's pixel centres.
    const f32 a[3][2] = {{2.25f, 3.5f}, {20.75f, 3.5f}, {20.75f, 17.5f}};
    const f32 b[3][2] = {{2.25f, 3.5f}, {20.75f, 17.5f}, {2.25f, 17.5f}};
    Triangle(a, kRed);
    std::vector<u8> first = Efb(32, 32);
    ClearEfb(kBlack);
    Triangle(b, kRed);
    std::vector<u8> second = Efb(32, 32);
    u32 covered = 0;
    for (u32 y = 0; y < 32; ++y)
    {
        for (u32 x = 0; x < 32; ++x)
        {
            size_t i = ((size_t)y * 32 + x) * 4;
            bool inA = first[i] == 255, inB = second[i] == 255;
            EXPECT_FALSE(inA && inB) << x << "," << y;
            bool inside = x + 0.5f >= 2.25f && x + 0.5f < 20.75f && y + 0.5f >= 3.5f && y + 0.5f < 17.5f;
            EXPECT_EQ(inA || inB, inside) << x << "," << y;
            covered += inA || inB;
        }
    }
    EXPECT_EQ(covered, 19u * 14u);
}

TEST_F(GXRasterTest, TopLeftRuleOnPixelCentres)
{
    // Edges through pixel centres: the top and left edges draw them, bottom and right ones do not.
    const f32 square[2][3][2] = {{{4.5f, 4.5f}, {8.5f, 4.5f}, {8.5f, 8.5f}},
                                 {{4.5f, 4.5f}, {8.5f, 8.5f}, {4.5f, 8.5f}}};
    Triangle(square[0], kRed);
    Triangle(square[1], kRed);
    EXPECT_EQ(CountColor(kRed), 16u);
    EXPECT_EQ(GXEfbReadColor(4, 4), kRed);
    EXPECT_EQ(GXEfbReadColor(7, 7), kRed);
    EXPECT_EQ(GXEfbReadColor(8, 4), kBlack);
    EXPECT_EQ(GXEfbReadColor(4, 8), kBlack);
}

TEST_F(GXRasterTest, CullModes)
{
    const f32 clockwise[3][2] = {{2, 2}, {20, 2}, {2, 20}};
    const f32 counter[3][2] = {{2, 2}, {2, 20}, {20, 2}};
    struct Case
    {
        GXCullMode mode;
        bool drawsClockwise, drawsCounter;
    };
    const Case cases[] = {{GX_CULL_NONE, true, true},
                          {GX_CULL_BACK, true, false},
                          {GX_CULL_FRONT, false, true},
                          {GX_CULL_ALL, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode);
        GXSetCullMode(c.mode);
        ClearEfb(kBlack);
        Triangle(clockwise, kRed);
        EXPECT_EQ(CountColor(kRed) > 0, c.drawsClockwise);
        ClearEfb(kBlack);
        Triangle(counter, kRed);
        EXPECT_EQ(CountColor(kRed) > 0, c.drawsCounter);
    }
}

TEST_F(GXRasterTest, ScissorAndScissorOffset)
{
    const f32 big[3][2] = {{-10, -10}, {60, -10}, {-10, 60}};
    GXSetScissor(4, 6, 10, 3);
    Triangle(big, kRed);
    EXPECT_EQ(CountColor(kRed), 30u);
    EXPECT_EQ(GXEfbReadColor(4, 6), kRed);
    EXPECT_EQ(GXEfbReadColor(13, 8), kRed);
    EXPECT_EQ(GXEfbReadColor(14, 8), kBlack);

    // With an offset the screen rectangle lands that much further up and left in the EFB.
    ClearEfb(kBlack);
    GXSetScissorBoxOffset(2, 4);
    Triangle(big, kRed);
    EXPECT_EQ(CountColor(kRed), 30u);
    EXPECT_EQ(GXEfbReadColor(2, 2), kRed);
    EXPECT_EQ(GXEfbReadColor(11, 4), kRed);
    EXPECT_EQ(GXEfbReadColor(12, 4), kBlack);
}

TEST_F(GXRasterTest, DepthTestKeepsTheNearerSurface)
{
    const f32 tri[3][2] = {{0, 0}, {32, 0}, {0, 32}};
    Triangle(tri, kRed, -0.25f);
    Triangle(tri, kBlue, -0.5f);
    EXPECT_EQ(GXEfbReadColor(3, 3), kRed);
    Triangle(tri, kBlue, -0.25f);
    EXPECT_EQ(GXEfbReadColor(3, 3), kBlue);
}

TEST_F(GXRasterTest, ColoursInterpolateAcrossTheTriangle)
{
    GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
    GXPosition3f32(0, 0, 0);
    GXColor4u8(0, 0, 0, 255);
    GXPosition3f32(32, 0, 0);
    GXColor4u8(255, 0, 0, 255);
    GXPosition3f32(0, 32, 0);
    GXColor4u8(0, 255, 0, 255);
    GXEnd();
    // Pixel (15, 0) centre (15.5, 0.5): weights 15.5/32 and 0.5/32 of 255.
    GXColor c = GXEfbReadColor(15, 0);
    EXPECT_EQ(c.r, 124);
    EXPECT_EQ(c.g, 4);
}

TEST_F(GXRasterTest, OnePixelLinesAndPoints)
{
    GXBegin(GX_LINES, GX_VTXFMT0, 4);
    GXPosition3f32(2.0f, 5.5f, 0.0f);
    GXColor4u8(255, 0, 0, 255);
    GXPosition3f32(12.0f, 5.5f, 0.0f);
    GXColor4u8(255, 0, 0, 255);
    GXPosition3f32(20.5f, 2.0f, 0.0f);
    GXColor4u8(255, 0, 0, 255);
    GXPosition3f32(20.5f, 30.0f, 0.0f);
    GXColor4u8(255, 0, 0, 255);
    GXEnd();
    // Pixel centres 2.5 .. 11.5 and 2.5 .. 29.5: ten and twenty-eight pixels, one wide.
    EXPECT_EQ(CountColor(kRed), 10u + 28u);
    EXPECT_EQ(GXEfbReadColor(2, 5), kRed);
    EXPECT_EQ(GXEfbReadColor(12, 5), kBlack);
    EXPECT_EQ(GXEfbReadColor(20, 29), kRed);

    ClearEfb(kBlack);
    GXBegin(GX_POINTS, GX_VTXFMT0, 2);
    GXPosition3f32(7.9f, 3.1f, 0.0f);
    GXColor4u8(0, 0, 255, 255);
    GXPosition3f32(40.0f, 3.0f, 0.0f);
    GXColor4u8(0, 0, 255, 255);
    GXEnd();
    EXPECT_EQ(CountColor(kBlue), 1u);
    EXPECT_EQ(GXEfbReadColor(7, 3), kBlue);
}

TEST_F(GXRasterTest, SkinnedStripUsesPerVertexMatrices)
{
    // The strip's top vertices use matrix 0 (no move), its bottom ones matrix 1, which moves them
    // down by 10: authored on one line, it draws a 10 x 10 square.
    f32 matrices[2][12] = {{1, 0, 0, 4, 0, 1, 0, 4, 0, 0, 1, 0}, {1, 0, 0, 4, 0, 1, 0, 14, 0, 0, 1, 0}};
    GXSetArray(GX_POS_MTX_ARRAY, matrices, 48);
    GXLoadPosMtxIndx(0, GX_PNMTX0);
    GXLoadPosMtxIndx(1, GX_PNMTX1);
    GXSetVtxDesc(GX_VA_PNMTXIDX, GX_DIRECT);
    const f32 xs[4] = {0, 0, 10, 10};
    const u8 mtx[4] = {GX_PNMTX0, GX_PNMTX1, GX_PNMTX0, GX_PNMTX1};
    GXBegin(GX_TRIANGLESTRIP, GX_VTXFMT0, 4);
    for (u32 i = 0; i < 4; ++i)
    {
        GXMatrixIndex1x8(mtx[i]);
        GXPosition3f32(xs[i], 0.0f, 0.0f);
        GXColor4u8(255, 0, 0, 255);
    }
    GXEnd();
    EXPECT_EQ(CountColor(kRed), 100u);
    EXPECT_EQ(GXEfbReadColor(4, 4), kRed);
    EXPECT_EQ(GXEfbReadColor(13, 13), kRed);
}

TEST_F(GXRasterTest, NearPlaneClippingAndClipMode)
{
    // A perspective triangle reaching behind the eye is cut at the near plane, not wrapped around.
    Mtx44 p;
    C_MTXPerspective(p, 90.0f, 1.0f, 1.0f, 100.0f);
    GXSetProjection(p, GX_PERSPECTIVE);
    GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
    GXPosition3f32(-2.0f, -1.0f, -4.0f);
    GXColor4u8(255, 0, 0, 255);
    GXPosition3f32(2.0f, -1.0f, -4.0f);
    GXColor4u8(255, 0, 0, 255);
    GXPosition3f32(0.0f, -1.0f, 4.0f);
    GXColor4u8(255, 0, 0, 255);
    GXEnd();
    u32 clipped = CountColor(kRed);
    EXPECT_GT(clipped, 0u);
    // Only the lower half of the screen (the floor) is touched.
    for (u32 x = 0; x < 32; ++x)
        EXPECT_EQ(GXEfbReadColor(x, 10), kBlack) << x;

    // Beyond the far plane: clipped away with clipping on, clamped to the far depth with it off.
    ClearEfb(kBlack);
    const f32 corners[4][2] = {{-1000, -1000}, {1000, -1000}, {1000, 1000}, {-1000, 1000}};
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    for (const auto& c : corners)
    {
        GXPosition3f32(c[0], c[1], -200.0f);
        GXColor4u8(0, 0, 255, 255);
    }
    GXEnd();
    EXPECT_EQ(CountColor(kBlue), 0u);
    GXSetClipMode(GX_CLIP_DISABLE);
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    for (const auto& c : corners)
    {
        GXPosition3f32(c[0], c[1], -200.0f);
        GXColor4u8(0, 0, 255, 255);
    }
    GXEnd();
    EXPECT_EQ(CountColor(kBlue), 32u * 32u);
    EXPECT_EQ(GXEfbReadDepth(5, 5), (u32)GX_MAX_Z24);
}

TEST_F(GXRasterTest, ThreadedBandsGiveTheSameBytesAtAnyThreadCount)
{
    // Overlapping, depth-tested triangles from a display list long enough to split its geometry
    // across threads, then one immediate triangle; every thread count must give the same bytes.
    const std::vector<u8> list = ScatteredTriangleList();
    auto draw = [&]()
    {
        SetPixelCamera(640, 480);
        ClearEfb(kBlack);
        GXCallDisplayList(list.data(), (u32)list.size());
        const f32 tri[3][2] = {{0, 0}, {640, 0}, {0, 480}};
        Triangle(tri, kBlue, -0.5f);
        return Efb(640, 480);
    };
    GXTestSetRasterThreads(1);
    std::vector<u8> one = draw();
    for (u32 threads : {2u, 5u, 16u})
    {
        SCOPED_TRACE(threads);
        GXTestSetRasterThreads(threads);
        EXPECT_EQ(draw(), one);
    }
}

TEST_F(GXRasterTest, BandedCopiesGiveTheSameBytesAtAnyThreadCount)
{
    // Texture copies in every tile shape (box-filtered, vertically filtered, odd sizes that end inside a
    // tile) and a filtered, scaled display copy, each clearing behind it, split into bands of rows.
    const std::vector<u8> list = ScatteredTriangleList();
    const u8 filter[7] = {4, 8, 12, 16, 12, 8, 4};
    struct TexCopy
    {
        GXTexFmt format;
        u16 left, top, width, height;
        u8 box;
        bool filtered;
    };
    const TexCopy copies[] = {{GX_TF_RGBA8, 3, 5, 301, 203, 0, false},  {GX_TF_Z24X8, 0, 0, 640, 480, 0, false},
                              {GX_TF_RGB565, 10, 7, 250, 150, 1, true}, {GX_TF_RGB5A3, 1, 2, 99, 77, 0, true},
                              {GX_TF_Z8, 20, 30, 133, 97, 1, false},    {GX_CTF_RG8, 40, 9, 61, 45, 0, false},
                              {GX_CTF_Z16L, 5, 5, 77, 51, 0, false},    {GX_CTF_A8, 0, 100, 640, 200, 1, false}};
    auto draw = [&]()
    {
        std::vector<u8> out;
        SetPixelCamera(640, 480);
        GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
        ClearEfb(kBlack);
        GXCallDisplayList(list.data(), (u32)list.size());
        for (const TexCopy& c : copies)
        {
            GXSetCopyFilter(FALSE, nullptr, c.filtered, filter);
            GXSetCopyClear(GXColor{(u8)c.width, 20, (u8)c.height, 40}, 0x345678u + c.left);
            GXSetTexCopySrc(c.left, c.top, c.width, c.height);
            u16 w = c.box ? (u16)(c.width / 2) : c.width, h = c.box ? (u16)(c.height / 2) : c.height;
            GXSetTexCopyDst(w, h, c.format, c.box);
            std::vector<u8> texture(GXGetTexBufferSize(w, h, c.format, 0, 0), 0xEE);
            // The last one clears its rectangle, which the display copy then reads.
            GXCopyTex(texture.data(), &c == &copies[7] ? 1 : 0);
            out.insert(out.end(), texture.begin(), texture.end());
        }
        GXSetCopyFilter(FALSE, nullptr, TRUE, filter);
        GXSetDispCopySrc(2, 3, 600, 450);
        GXSetDispCopyDst(600, 0);
        u32 lines = GXSetDispCopyYScale(1.07f);
        std::vector<u8> xfb((size_t)600 * lines * 2);
        GXCopyDisp(xfb.data(), TRUE);
        out.insert(out.end(), xfb.begin(), xfb.end());
        std::vector<u8> efb = Efb(640, 480);
        out.insert(out.end(), efb.begin(), efb.end());
        for (u32 y = 0; y < 480; ++y)
            for (u32 x = 0; x < 640; ++x)
            {
                u32 z = GXEfbReadDepth(x, y);
                out.insert(out.end(), {(u8)z, (u8)(z >> 8), (u8)(z >> 16)});
            }
        return out;
    };
    GXTestSetRasterThreads(1);
    std::vector<u8> one = draw();
    for (u32 threads : {3u, 16u})
    {
        SCOPED_TRACE(threads);
        GXTestSetRasterThreads(threads);
        EXPECT_TRUE(draw() == one);
    }
    GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
}

TEST_F(GXRasterTest, DamagedCoordinatesAreDroppedNotDrawnWild)
{
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    const f32 inf = std::numeric_limits<f32>::infinity();
    const f32 bad[][3][2] = {
        {{nan, 0}, {10, 0}, {0, 10}}, {{inf, 0}, {10, 0}, {0, 10}}, {{-inf, inf}, {10, 0}, {0, 10}}};
    for (const auto& tri : bad)
        Triangle(tri, kRed);
    GXBegin(GX_LINES, GX_VTXFMT0, 2);
    GXPosition3f32(nan, 1, 0);
    GXColor4u8(255, 0, 0, 255);
    GXPosition3f32(10, 1, 0);
    GXColor4u8(255, 0, 0, 255);
    GXEnd();
    EXPECT_EQ(CountColor(kRed), 0u);

    // A viewport and scissor far larger than the EFB draw only the pixels that exist.
    GXSetViewport(-1.0e9f, -1.0e9f, 2.0e9f, 2.0e9f, 0.0f, 1.0f);
    GXSetScissor(0, 0, 0xFFFFFFF0u, 0xFFFFFFF0u);
    const f32 huge[3][2] = {{-1.0e9f, -1.0e9f}, {3.0e9f, -1.0e9f}, {-1.0e9f, 3.0e9f}};
    Triangle(huge, kBlue);
    EXPECT_EQ(CountColor(kBlue), 32u * 32u);
    ClearEfb(kBlack);
    GXBegin(GX_LINES, GX_VTXFMT0, 2);
    GXPosition3f32(-1.0e9f, 16.0f, 0);
    GXColor4u8(0, 0, 255, 255);
    GXPosition3f32(1.0e9f, 16.0f, 0);
    GXColor4u8(0, 0, 255, 255);
    GXEnd();
    EXPECT_GT(CountColor(kBlue), 0u);

    // A scissor starting beyond 32 bits of screen draws nothing.
    ClearEfb(kBlack);
    GXSetScissor(0xFFFFFF00u, 0, 0xFFu, 32);
    Triangle(huge, kBlue);
    EXPECT_EQ(CountColor(kBlue), 0u);
}
} // namespace
