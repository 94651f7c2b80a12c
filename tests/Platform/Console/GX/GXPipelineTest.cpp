// The whole library through its public calls: geometry from display lists and immediate mode,
// texturing, the texture environment, the pixel pipeline, fog and texture copies together.
#include "tests/Platform/Console/GX/GXCaptureGolden.h"
#include "tests/Platform/Console/GX/GXStateFixture.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// An I8 texture and its mipmap levels in the console's tiled layout (8 x 4 texel tiles, each
// level rounded up to whole tiles), texel values from `fn(level, x, y)`.
template <typename Fn> std::vector<u8> MakeI8(u32 width, u32 height, u32 levels, Fn fn)
{
    std::vector<u8> out;
    for (u32 l = 0; l < levels; ++l)
    {
        u32 w = std::max(width >> l, 1u), h = std::max(height >> l, 1u);
        u32 tilesX = (w + 7) / 8, tilesY = (h + 3) / 4;
        size_t base = out.size();
        out.resize(base + (size_t)tilesX * tilesY * 32, 0);
        for (u32 y = 0; y < h; ++y)
        {
            for (u32 x = 0; x < w; ++x)
            {
                size_t tile = (size_t)(y / 4) * tilesX + x / 8;
                out[base + tile * 32 + (y % 4) * 8 + x % 8] = fn(l, x, y);
            }
        }
    }
    return out;
}

void PutF32(std::vector<u8>& list, f32 v)
{
    u32 bits;
    std::memcpy(&bits, &v, 4);
    list.insert(list.end(), {(u8)(bits >> 24), (u8)(bits >> 16), (u8)(bits >> 8), (u8)bits});
}

class GXPipelineTest : public GXStateFixture
{
protected:
    static const u32 kW = 64;
    static const u32 kH = 48;

    // Position (f32 x, y, z), colour 0 (RGBA8) and texture coordinate 0 (f32 s, t), all direct.
    void SetTexturedFormat()
    {
        GXClearVtxDesc();
        GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
        GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
        GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
        GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
        GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
        GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
        GXSetNumChans(1);
        GXSetChanCtrl(GX_COLOR0A0, FALSE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
        GXSetNumTexGens(1);
        GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    }

    // One stage: texture times rasterised colour, for colour and alpha.
    void SetModulateStage()
    {
        GXSetNumTevStages(1);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
        GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO);
        GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO);
        GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
        GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
    }

    // One stage passing the rasterised colour and alpha.
    void SetPassStage()
    {
        GXSetNumTexGens(0);
        GXSetNumTevStages(1);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
        GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC);
        GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
    }

    // A screen-aligned rectangle of the colour format at depth -z (window depth z).
    static void Rect(f32 x0, f32 y0, f32 x1, f32 y1, f32 z, GXColor left, GXColor right)
    {
        GXBegin(GX_QUADS, GX_VTXFMT0, 4);
        GXPosition3f32(x0, y0, -z);
        GXColor4u8(left.r, left.g, left.b, left.a);
        GXPosition3f32(x1, y0, -z);
        GXColor4u8(right.r, right.g, right.b, right.a);
        GXPosition3f32(x1, y1, -z);
        GXColor4u8(right.r, right.g, right.b, right.a);
        GXPosition3f32(x0, y1, -z);
        GXColor4u8(left.r, left.g, left.b, left.a);
        GXEnd();
    }

    // A checkerboard floor and panel in perspective, trilinearly filtered, tinted by vertex colour
    // and fogged (fills the 64 x 48 corner of the EFB).
    void DrawTexturedFoggedScene();

    static std::vector<u8> Efb(u32 w, u32 h)
    {
        std::vector<u8> rgba((size_t)w * h * 4);
        GXEfbReadRgba(0, 0, w, h, rgba.data());
        return rgba;
    }
};

TEST_F(GXPipelineTest, TexturedQuadModulatesTextureByVertexColourInListAndImmediateMode)
{
    SetPixelCamera(16, 8);
    SetTexturedFormat();
    SetModulateStage();
    std::vector<u8> texels = MakeI8(8, 4, 1, [](u32, u32 x, u32 y) { return (u8)(10 + x * 20 + y * 30); });
    GXTexObj tex;
    GXInitTexObj(&tex, texels.data(), 8, 4, GX_TF_I8, GX_CLAMP, GX_CLAMP, 0);
    GXInitTexObjLOD(&tex, GX_NEAR, GX_NEAR, 0.0f, 0.0f, 0.0f, 0, 0, GX_ANISO_1);
    GXLoadTexObj(&tex, GX_TEXMAP0);

    // The quad covers 8 x 4 pixels, one texel each; colour (255, 128, 0, 255).
    const f32 corners[4][4] = {{0, 0, 0, 0}, {8, 0, 1, 0}, {8, 4, 1, 1}, {0, 4, 0, 1}};
    std::vector<u8> list = {(u8)(GX_QUADS | GX_VTXFMT1), 0, 4};
    for (const auto& c : corners)
    {
        PutF32(list, c[0]);
        PutF32(list, c[1]);
        PutF32(list, -0.5f);
        list.insert(list.end(), {255, 128, 0, 255});
        PutF32(list, c[2]);
        PutF32(list, c[3]);
    }
    list.resize((list.size() + 31) & ~31u, 0);

    ClearEfb(GXColor{0, 0, 0, 255});
    GXCallDisplayList(list.data(), (u32)list.size());
    std::vector<u8> fromList = Efb(16, 8);
    for (u32 y = 0; y < 4; ++y)
    {
        for (u32 x = 0; x < 8; ++x)
        {
            SCOPED_TRACE(::testing::Message() << x << "," << y);
            u32 texel = 10 + x * 20 + y * 30;
            const u8* px = &fromList[(y * 16 + x) * 4];
            EXPECT_NEAR(px[0], texel, 1);
            EXPECT_NEAR(px[1], texel * 128 / 255, 1);
            EXPECT_EQ(px[2], 0);
        }
    }
    EXPECT_EQ(fromList[(5 * 16 + 9) * 4], 0); // outside the quad

    ClearEfb(GXColor{0, 0, 0, 255});
    GXBegin(GX_QUADS, GX_VTXFMT1, 4);
    for (const auto& c : corners)
    {
        GXPosition3f32(c[0], c[1], -0.5f);
        GXColor4u8(255, 128, 0, 255);
        GXTexCoord2f32(c[2], c[3]);
    }
    GXEnd();
    EXPECT_EQ(Efb(16, 8), fromList);

    // Texels the CPU writes after loading the object are what the next draw samples.
    texels[0] = 250;
    GXCallDisplayList(list.data(), (u32)list.size());
    EXPECT_NEAR(Efb(1, 1)[0], 250, 1);
}

TEST_F(GXPipelineTest, MinifiedTexturesSampleTheMipmapLevelTheirDerivativesAsk)
{
    // Level 0 reads 200, level 1 reads 100, level 2 reads 50: the level shows which one was chosen.
    std::vector<u8> texels = MakeI8(16, 16, 3, [](u32 l, u32, u32) { return (u8)(200 >> l); });
    GXTexObj tex;
    GXInitTexObj(&tex, texels.data(), 16, 16, GX_TF_I8, GX_REPEAT, GX_REPEAT, 1);
    GXInitTexObjLOD(&tex, GX_NEAR_MIP_NEAR, GX_NEAR, 0.0f, 2.0f, 0.0f, 0, 0, GX_ANISO_1);
    GXLoadTexObj(&tex, GX_TEXMAP0);
    SetPixelCamera(kW, kH);
    SetTexturedFormat();
    SetModulateStage();
    struct Case
    {
        f32 size;
        u8 expect;
    };
    // 16 texels over 16 pixels, over 8 (two per pixel) and over 4 (four per pixel).
    const Case cases[] = {{16, 200}, {8, 100}, {4, 50}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size);
        ClearEfb(GXColor{0, 0, 0, 255});
        GXBegin(GX_QUADS, GX_VTXFMT1, 4);
        const f32 corners[4][4] = {{0, 0, 0, 0}, {c.size, 0, 1, 0}, {c.size, c.size, 1, 1}, {0, c.size, 0, 1}};
        for (const auto& k : corners)
        {
            GXPosition3f32(k[0], k[1], -0.5f);
            GXColor4u8(255, 255, 255, 255);
            GXTexCoord2f32(k[2], k[3]);
        }
        GXEnd();
        EXPECT_NEAR(Efb(2, 2)[0], c.expect, 1);
    }
}

TEST_F(GXPipelineTest, AlphaCompareDepthModeAndBlendingWorkOnDrawnGeometry)
{
    SetPixelCamera(kW, kH);
    SetColorFormat();
    SetPassStage();
    ClearEfb(GXColor{0, 0, 200, 255});

    // Alpha ramps from 0 at x = 0 to 255 at x = 64 (about 4 per pixel): only 100 < alpha < 200 passes.
    GXSetAlphaCompare(GX_GREATER, 100, GX_AOP_AND, GX_LESS, 200);
    Rect(0, 0, 64, 4, 0.5f, GXColor{255, 0, 0, 0}, GXColor{255, 0, 0, 255});
    std::vector<u8> efb = Efb(kW, kH);
    EXPECT_EQ(efb[(1 * kW + 10) * 4 + 0], 0);
    EXPECT_EQ(efb[(1 * kW + 37) * 4 + 0], 255);
    EXPECT_EQ(efb[(1 * kW + 60) * 4 + 0], 0);

    // Source-alpha blending of a quarter-opaque red over the blue.
    GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
    Rect(0, 8, 8, 16, 0.5f, GXColor{255, 0, 0, 64}, GXColor{255, 0, 0, 64});
    efb = Efb(kW, kH);
    const u8* blended = &efb[(10 * kW + 2) * 4];
    EXPECT_NEAR(blended[0], 64, 1);
    EXPECT_NEAR(blended[2], 200 * 191 / 255, 1);

    // Depth: a farther quad is hidden under GX_LEQUAL, drawn with the compare off, and an update
    // switched off leaves the stored depth.
    GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR);
    Rect(16, 8, 24, 16, 0.25f, GXColor{0, 255, 0, 255}, GXColor{0, 255, 0, 255});
    Rect(16, 8, 24, 16, 0.75f, GXColor{255, 255, 255, 255}, GXColor{255, 255, 255, 255});
    EXPECT_EQ(Efb(kW, kH)[(10 * kW + 18) * 4 + 0], 0);
    GXSetZMode(0, GX_LEQUAL, 0);
    Rect(16, 8, 24, 16, 0.75f, GXColor{255, 255, 255, 255}, GXColor{255, 255, 255, 255});
    EXPECT_EQ(Efb(kW, kH)[(10 * kW + 18) * 4 + 0], 255);
    EXPECT_EQ(GXEfbReadDepth(18, 10), 4194304u);

    // Colour update off keeps the picture but the depth still moves.
    GXSetZMode(1, GX_ALWAYS, 1);
    GXSetColorUpdate(0);
    Rect(16, 8, 24, 16, 0.5f, GXColor{9, 9, 9, 255}, GXColor{9, 9, 9, 255});
    EXPECT_EQ(Efb(kW, kH)[(10 * kW + 18) * 4 + 0], 255);
    EXPECT_EQ(GXEfbReadDepth(18, 10), 8388608u);
}

TEST_F(GXPipelineTest, FogFollowsTheWindowDepthOfDrawnGeometry)
{
    SetPixelCamera(kW, kH);
    SetColorFormat();
    SetPassStage();
    ClearEfb(GXColor{0, 0, 0, 255});
    // Orthographic linear fog over eye distance 0..100, which window depth 0..1 spans here.
    GXSetFog(GX_FOG_ORTHO_LIN, 20.0f, 80.0f, 0.0f, 100.0f, GXColor{0, 0, 255, 0});
    const f32 depths[4] = {0.1f, 0.5f, 0.65f, 0.9f};
    for (u32 i = 0; i < 4; ++i)
        Rect((f32)i * 8, 0, (f32)i * 8 + 8, 8, depths[i], GXColor{255, 0, 0, 255}, GXColor{255, 0, 0, 255});
    std::vector<u8> efb = Efb(kW, kH);
    const u8 expectBlue[4] = {0, 128, 191, 255};
    for (u32 i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        const u8* px = &efb[(4 * kW + i * 8 + 4) * 4];
        EXPECT_NEAR(px[2], expectBlue[i], 1);
        EXPECT_NEAR(px[0], 255 - expectBlue[i], 1);
    }
    // A z offset moves the fogged depth once: scale 1 and offset 1 give the far plane, all fog.
    GXSetZScaleOffset(1.0f, 1.0f);
    GXSetZMode(1, GX_ALWAYS, 1);
    Rect(0, 16, 8, 24, 0.1f, GXColor{255, 0, 0, 255}, GXColor{255, 0, 0, 255});
    EXPECT_EQ(GXEfbReadDepth(4, 20), (u32)GX_MAX_Z24);
    EXPECT_EQ(Efb(kW, kH)[(20 * kW + 4) * 4 + 2], 255);
}

TEST_F(GXPipelineTest, BlueWrittenUnderRGB8IsReadAsRGBA6AlphaThroughGXCopyTex)
{
    SetPixelCamera(kW, kH);
    SetColorFormat();
    SetPassStage();
    GXSetDither(0);
    ClearEfb(GXColor{96, 160, 224, 255});
    // Clear the alpha only, under RGBA6.
    GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
    GXSetZMode(0, GX_ALWAYS, 0);
    GXSetColorUpdate(0);
    GXSetAlphaUpdate(1);
    GXSetDstAlpha(1, 0);
    Rect(0, 0, 16, 4, 0.5f, GXColor{0, 0, 0, 0}, GXColor{0, 0, 0, 0});
    // OR 0, 32 and 63 into the blue under RGB8: the low six bits of blue are the RGBA6 alpha.
    GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
    GXSetDstAlpha(0, 0);
    GXSetColorUpdate(1);
    GXSetAlphaUpdate(0);
    GXSetBlendMode(GX_BM_LOGIC, GX_BL_ONE, GX_BL_ZERO, GX_LO_OR);
    Rect(4, 0, 8, 4, 0.5f, GXColor{0, 0, 32, 255}, GXColor{0, 0, 32, 255});
    Rect(8, 0, 16, 4, 0.5f, GXColor{0, 0, 63, 255}, GXColor{0, 0, 63, 255});
    // Copy the alpha out under RGBA6, as the depth-of-field mask is taken.
    GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
    GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR);
    GXSetTexCopySrc(0, 0, 16, 4);
    GXSetTexCopyDst(16, 4, (GXTexFmt)GX_CTF_A8, 0);
    std::vector<u8> mask(GXGetTexBufferSize(16, 4, GX_CTF_A8, 0, 0), 0xEE);
    GXCopyTex(mask.data(), 0);
    const u8 expect[3] = {0, 130, 255};
    for (u32 i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(GXTextureDecodeTexel(mask.data(), GX_TF_I8, 16, i * 4 + 1, 2, nullptr).r, expect[i]);
    }
    // Red and green are what the clear left: the trick only moved the alpha bits.
    GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
    GXColor c = GXEfbReadColor(10, 1);
    EXPECT_EQ(c.r, 96);
    EXPECT_EQ(c.g, 160);
}

TEST_F(GXPipelineTest, CopyClearKeepsTheUpdateMasks)
{
    SetPixelCamera(kW, kH);
    GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
    ClearEfb(GXColor{255, 255, 255, 255});
    GXSetCopyClear(GXColor{0, 0, 0, 0}, 0x123456);
    GXSetColorUpdate(0);
    GXSetAlphaUpdate(1);
    GXSetZMode(1, GX_LEQUAL, 0);
    GXSetTexCopySrc(0, 0, 8, 4);
    GXSetTexCopyDst(8, 4, GX_TF_RGBA8, 0);
    std::vector<u8> tex(GXGetTexBufferSize(8, 4, GX_TF_RGBA8, 0, 0));
    GXCopyTex(tex.data(), 1);
    GXColor c = GXEfbReadColor(2, 2);
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.a, 0);
    EXPECT_EQ(GXEfbReadDepth(2, 2), (u32)GX_MAX_Z24);
    // The display copy clears the same way.
    GXSetColorUpdate(1);
    GXSetZMode(1, GX_LEQUAL, 1);
    std::vector<u8> xfb(640 * 480 * 2);
    GXCopyDisp(xfb.data(), TRUE);
    EXPECT_EQ(GXEfbReadColor(2, 2).r, 0);
    EXPECT_EQ(GXEfbReadDepth(2, 2), 0x123456u);
}

TEST_F(GXPipelineTest, MetricsCountWhatADrawDoes)
{
    SetPixelCamera(kW, kH);
    SetColorFormat();
    SetPassStage();
    GXSetGPMetric(GX_PERF0_TRIANGLES, GX_PERF1_VERTICES);
    GXClearGPMetric();
    GXClearPixMetric();
    Rect(0, 0, 8, 4, 0.5f, GXColor{1, 2, 3, 255}, GXColor{1, 2, 3, 255});
    GXSetCullMode(GX_CULL_ALL);
    Rect(0, 0, 8, 4, 0.5f, GXColor{1, 2, 3, 255}, GXColor{1, 2, 3, 255});
    u32 triangles = 0, vertices = 0;
    GXReadGPMetric(&triangles, &vertices);
    EXPECT_EQ(triangles, 2u);
    EXPECT_EQ(vertices, 8u);
    GXSetCullMode(GX_CULL_FRONT);
    GXSetGPMetric(GX_PERF0_TRIANGLES_CULLED, GX_PERF1_VERTICES);
    GXClearGPMetric();
    Rect(0, 0, 8, 4, 0.5f, GXColor{1, 2, 3, 255}, GXColor{1, 2, 3, 255});
    GXReadGPMetric(&triangles, &vertices);
    EXPECT_EQ(triangles, 2u);
    u32 topIn = 0, topOut = 0, bottomIn = 0, bottomOut = 0, clearIn = 0, copyClocks = 0;
    GXReadPixMetric(&topIn, &topOut, &bottomIn, &bottomOut, &clearIn, &copyClocks);
    EXPECT_EQ(topIn, 32u);
    EXPECT_EQ(topOut, 32u);
    EXPECT_EQ(bottomIn, 0u);
}

TEST_F(GXPipelineTest, TexturedFoggedPerspectiveScene)
{
    DrawTexturedFoggedScene();
    EXPECT_TRUE(GXMatchesGolden("textured_fog_scene", Efb(kW, kH), kW, kH));
}

TEST_F(GXPipelineTest, TexturedFoggedSceneShadesToTheSameBytesWithoutSpans)
{
    auto draw = [this] { DrawTexturedFoggedScene(); };
    ExpectSameBytesWithoutSpans(draw);
}

TEST_F(GXPipelineTest, ThreadedBandsTextureAndFogToTheSameBytes)
{
    // Blending and the 16-bit format make each pixel depend on what was drawn before it.
    GXSetPixelFmt(GX_PF_RGB565_Z16, GX_ZC_LINEAR);
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
    DrawTexturedFoggedScene();
    std::vector<u8> one = Efb(kW, kH);
    for (u32 threads : {3u, 8u})
    {
        SCOPED_TRACE(threads);
        GXTestSetRasterThreads(threads);
        DrawTexturedFoggedScene();
        EXPECT_EQ(Efb(kW, kH), one);
    }
}

void GXPipelineTest::DrawTexturedFoggedScene()
{
    GXSetViewport(0, 0, kW, kH, 0.0f, 1.0f);
    GXSetScissor(0, 0, kW, kH);
    Mtx44 p;
    C_MTXPerspective(p, 60.0f, (f32)kW / (f32)kH, 0.5f, 50.0f);
    GXSetProjection(p, GX_PERSPECTIVE);
    f32 angle = 0.32175f;
    f32 c = std::cos(angle), s = std::sin(angle);
    Mtx view = {{1, 0, 0, 0}, {0, c, -s, 0}, {0, s, c, 0}};
    view[1][3] = -(c * 2.0f - s * 6.0f);
    view[2][3] = -(s * 2.0f + c * 6.0f);
    GXLoadPosMtxImm(view, GX_PNMTX0);
    GXSetCurrentMtx(GX_PNMTX0);
    GXSetCullMode(GX_CULL_NONE);
    SetTexturedFormat();
    SetModulateStage();
    // A 16 x 16 checkerboard of 4-texel squares with its mipmaps, filtered trilinearly.
    std::vector<u8> texels =
        MakeI8(16, 16, 5, [](u32 l, u32 x, u32 y) { return (u8)((((x << l) / 4 + (y << l) / 4) & 1) ? 230 : 40); });
    GXTexObj tex;
    GXInitTexObj(&tex, texels.data(), 16, 16, GX_TF_I8, GX_REPEAT, GX_REPEAT, 1);
    GXInitTexObjLOD(&tex, GX_LIN_MIP_LIN, GX_LINEAR, 0.0f, 4.0f, 0.0f, 0, 0, GX_ANISO_1);
    GXLoadTexObj(&tex, GX_TEXMAP0);
    GXSetFog(GX_FOG_PERSP_EXP, 6.0f, 40.0f, 0.5f, 50.0f, GXColor{120, 130, 160, 255});
    ClearEfb(GXColor{120, 130, 160, 255});
    // A floor reaching far away, its texture repeating eight times, tinted warm to cool.
    GXBegin(GX_QUADS, GX_VTXFMT1, 4);
    const f32 floor[4][7] = {{-8, 0, -40, 0, 0, 255, 160},
                             {8, 0, -40, 8, 0, 160, 255},
                             {8, 0, 8, 8, 8, 160, 255},
                             {-8, 0, 8, 0, 8, 255, 160}};
    for (const auto& v : floor)
    {
        GXPosition3f32(v[0], v[1], v[2]);
        GXColor4u8((u8)v[5], 200, (u8)v[6], 255);
        GXTexCoord2f32(v[3], v[4]);
    }
    GXEnd();
    // A standing panel in front, textured once.
    GXBegin(GX_QUADS, GX_VTXFMT1, 4);
    const f32 panel[4][5] = {{-2, 0, 1, 0, 1}, {0, 0, 1, 1, 1}, {0, 2, 1, 1, 0}, {-2, 2, 1, 0, 0}};
    for (const auto& v : panel)
    {
        GXPosition3f32(v[0], v[1], v[2]);
        GXColor4u8(255, 255, 255, 255);
        GXTexCoord2f32(v[3], v[4]);
    }
    GXEnd();
    // The texels go with this function: on several threads the draws are still queued, so wait for them as the
    // console's callers wait before freeing texture memory.
    GXDrawDone();
}
} // namespace
