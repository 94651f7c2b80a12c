/*
 * Drives the render targets, quads, lines, light objects and screenshots against an emulated frame
 * buffer. Most drawing tests fill the buffer with a known colour and depth, make one call and read
 * pixels, depth or texels back. Expected colours pass through the buffer's own format first,
 * because it keeps fewer bits than a GXColor. Screenshots are read from the messages m_Tap
 * records, and the call trace shows whether a call reached GX at all.
 */
#include "Tools/Engine/Render/GXUtility.h"

#include "Platform/Console/GX/GXCapture.h"
#include "Platform/Console/GX/Pipeline/GXPixel.h"
#include "Tools/Engine/Core/EngineStandIns.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Render/FrameLight.h"
#include "Tools/Engine/Render/RenderTarget.h"
#include "tests/Engine/Render/RenderSystemFixture.h"
#include "tests/Platform/Console/GX/GXCaptureGolden.h"
#include "tests/Support/ToolsLinkTap.h"

#include <gtest/gtest.h>

namespace
{
class GXUtilityTest : public RenderSystemTest
{
protected:
    void SetUp() override
    {
        RenderSystemTest::SetUp();
        // Exact colours: no dithering in the six-bit format the renderer picks.
        GXSetDither(FALSE);
    }

    /// What a colour reads back as from the frame buffer's current format.
    ToolsLinkTap m_Tap;

    // Encoding and decoding again gives the value after the format's rounding. It uses the format
    // current at the time of the call, so it is of use only once the renderer has chosen one.
    static GXColor Stored(GXColor color)
    {
        return GXEfbDecodeColor(GXEfbGetPixelFmt(), GXEfbEncodeColor(GXEfbGetPixelFmt(), color));
    }
    static GXColor Pixel(u32 x, u32 y)
    {
        std::vector<u8> rgba = GXCaptureEfbRgba(x, y, 1, 1);
        return GXColor{rgba[0], rgba[1], rgba[2], rgba[3]};
    }
    // The comparison is exact and includes alpha, so the expected side should come from Stored.
    static bool Same(GXColor a, GXColor b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

    /// A frame light whose camera stands at `position` looking along `look`.
    static void PlaceLight(FrameLight* pLight, const Vector& position, const Vector& look)
    {
        // The colour has a different value in each channel, which makes swapped channels visible
        // in the light tests.
        pLight->camera.SetOrientation(look, Math::YVector);
        pLight->camera.SetPosition(position);
        pLight->colorAndIntensity = Vector(1.0f, 0.5f, 0.25f, 1.0f);
    }
};

TEST_F(GXUtilityTest, IntensityTargetsSampleRedAndAlphaTargetsAlpha)
{
    // Red and alpha differ in the fill, 0xC0 against 0x44, so a copy that took the wrong channel
    // gives the wrong texel.
    const struct
    {
        RenderTarget::Format format;
        const char* name;
        u8 expected;
    } cases[] = {{RenderTarget::Intensity8Bit, "Shadow", Stored(GXColor{0xC0, 0x40, 0x80, 0x44}).r},
                 {RenderTarget::Alpha8Bit, "Ids", Stored(GXColor{0xC0, 0x40, 0x80, 0x44}).a}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        GXEfbFill(0, 0, 16, 8, GXColor{0xC0, 0x40, 0x80, 0x44}, 0xFFFFFF);
        RenderTarget target;
        target.Init(16, 8, 16, 8, 0, 0, c.format, 0, c.name);
        ASSERT_NE(nullptr, target.GetTextureResourceHandle());
        // Both kinds are stored as eight-bit intensity; they differ only in the channel the copy
        // reads.
        EXPECT_EQ(GX_TF_I8, target.GetFormat());
        // The texture is found by the target's name.
        ResourceHandleScope byName{ResourceID(c.name)};
        EXPECT_EQ(target.GetTexture(), byName.GetHandle()->m_pResource);
        target.Resolve(0, 1);
        // The fill is uniform, so one texel away from the corner stands for the whole copy.
        GXColor texel = GXTextureDecodeTexel(target.GetBuffer(), GX_TF_I8, 16, 5, 3, nullptr);
        EXPECT_EQ(c.expected, texel.r);
        // The copy leaves depth compare off with updates on, and alpha updates off.
        EXPECT_EQ(0, GXPixelGetState().zEnable);
        EXPECT_EQ(1, GXPixelGetState().zUpdate);
        EXPECT_EQ(0, GXPixelGetState().alphaUpdate);
        target.Uninit();
        // A second lookup is needed, because the one above was made before the target gave up its
        // name.
        ResourceHandleScope gone{ResourceID(c.name)};
        EXPECT_FALSE(gone.IsLoaded());
    }
}

TEST_F(GXUtilityTest, ATargetOfAnUnknownFormatAssertsAndStaysInert)
{
    RenderTarget target;
    target.Init(16, 8, 16, 8, 0, 0, static_cast<RenderTarget::Format>(7), 0, "Bad");
    ExpectAssert("Depth format 7 not supported on Wii");
    EXPECT_EQ(nullptr, target.GetTextureResourceHandle());
    EXPECT_EQ(nullptr, target.GetBuffer());
    // Tracing starts after the failed Init, so the count covers only the three calls on the inert
    // target.
    GXTraceEnable(true);
    target.SetRenderTarget();
    target.Resolve(1, 1);
    target.Uninit();
    EXPECT_EQ(0u, GXTraceGetCount());
}

TEST_F(GXUtilityTest, QuadsDrawTexturesBlendedOrOpaqueAndResetDepthOrAlpha)
{
    std::vector<u8> texels(4 * 4 * 4);
    for (size_t i = 0; i < texels.size(); i += 4)
    {
        texels[i] = 240;
        texels[i + 1] = 16;
        texels[i + 2] = 16;
        texels[i + 3] = 128;
    }
    ResourceHandle* pTexture = MakeRgbaTexture("quad.texture", 4, 4, texels);
    const GXColor blue{0, 0, 252, 0};
    const GXColor white{255, 255, 255, 255};

    // Blended by the texture's own alpha: between the texture and what was there.
    GXEfbFill(0, 0, 64, 64, blue, 0x123456);
    GXUtility::RenderQuad(8, 8, 16, 16, white, 0, pTexture, 1, 0, 0);
    // With alpha 128 of 255, red is about 240 / 2 = 120 and blue about 8 + 126 = 134. The ranges
    // leave room for rounding in the filter and the buffer.
    GXColor blended = Pixel(12, 12);
    EXPECT_GT(blended.r, 100);
    EXPECT_LT(blended.r, 140);
    EXPECT_GT(blended.b, 110);
    EXPECT_LT(blended.b, 140);
    // The quad starts at 8, so this pixel must still hold the fill.
    EXPECT_TRUE(Same(Stored(blue), Pixel(4, 4)));
    // Without the flag the texture's colour replaces it.
    GXUtility::RenderQuad(8, 8, 16, 16, white, 0, pTexture, 0, 0, 0);
    EXPECT_EQ(Stored(GXColor{240, 16, 16, 0}).r, Pixel(12, 12).r);
    EXPECT_EQ(Stored(GXColor{240, 16, 16, 0}).b, Pixel(12, 12).b);
    // The last argument was 0 in both draws, so the filled depth is still there.
    EXPECT_EQ(0x123456u, GXEfbReadDepth(12, 12));

    // Alpha only: the colour stays, the alpha becomes the colour's; the depth form resets depth.
    GXEfbFill(0, 0, 64, 64, GXColor{200, 100, 52, 252}, 0x123456);
    GXUtility::RenderQuad(0, 0, 32, 32, GXColor{0, 0, 0, 0}, 0, nullptr, 0, 1, 1);
    GXColor reset = Pixel(16, 16);
    EXPECT_TRUE(Same(Stored(GXColor{200, 100, 52, 0}), reset));
    EXPECT_EQ(0xFFFFFFu, GXEfbReadDepth(16, 16));
    // This point lies outside the 32 x 32 quad and keeps its old depth, which the next step relies
    // on.
    EXPECT_EQ(0x123456u, GXEfbReadDepth(40, 40));

    // Depth mode 1 fills only what nothing covered (depth still at the far value).
    GXSetDstAlpha(FALSE, 0);
    // The quad covers both sample points. Only (16, 16) had its depth reset to the far value
    // above, so it turns green while (40, 40) keeps its colour.
    GXUtility::RenderQuad(0, 0, 64, 64, GXColor{0, 252, 0, 255}, 1, nullptr, 0, 0, 0);
    EXPECT_EQ(Stored(GXColor{0, 252, 0, 255}).g, Pixel(16, 16).g);
    EXPECT_EQ(Stored(GXColor{200, 100, 52, 252}).g, Pixel(40, 40).g);
}

TEST_F(GXUtilityTest, LinesWithAnEmptyListChangeNothingAndTheListEmptiesAfterDrawing)
{
    ContainerList<Renderer::Line>* pLines = m_pRenderer->GetLineList();
    // An empty list must return before any GX call, since even a state change would be counted.
    GXTraceEnable(true);
    GXUtility::RenderLines(pLines);
    EXPECT_EQ(0u, GXTraceGetCount());
    Camera camera;
    MakeCamera(&camera, Math::ZeroVector, Vector(0.0f, 0.0f, 1.0f));
    // No SetupFrame runs in this test, so the frame camera is filled by hand before the lines are
    // drawn.
    m_pRenderer->GetFrameCamera()->Copy(camera);
    m_pRenderer->AddLine({Vector(-1.0f, 0.0f, 5.0f), Vector(1.0f, 0.0f, 5.0f), Vector(1.0f, 0.0f, 0.0f, 1.0f),
                          Vector(1.0f, 0.0f, 0.0f, 1.0f)});
    GXUtility::RenderLines(pLines);
    EXPECT_EQ(1, CountCalls("GXBegin"));
    // Drawing empties the list, so a line has to be added again for each frame that shows it.
    EXPECT_EQ(0, pLines->GetSize());
}

TEST_F(GXUtilityTest, LightObjectsTakeHandComputedAttenuations)
{
    FrameLight light;
    GXLightObj obj;
    // With an identity view the only change from world to view space is the sign of z.
    const Matrix view = Math::IdentityMatrix;

    // Point light at the origin, object centred 10 away with radius 2, light radius 16:
    // 1 - (10 - 2) / 16 = 0.5, in view space (z negated).
    light.position = Math::ZeroVector;
    light.radius = 16.0f;
    light.colorAndIntensity = Vector(1.0f, 1.0f, 1.0f, 1.0f);
    GXUtility::InitPointLight(&obj, &light, Vector(0.0f, 0.0f, 10.0f), 2.0f, view);
    EXPECT_FLOAT_EQ(0.5f, obj.a0);
    EXPECT_EQ(0.0f, obj.a1);
    EXPECT_EQ(1.0f, obj.k0);
    EXPECT_EQ(0.0f, obj.k1);
    EXPECT_FLOAT_EQ(-1.0f, obj.dz);
    GXUtility::InitPointLightSpecular(&obj, &light, Vector(0.0f, 0.0f, 10.0f), 2.0f, view, 0.6f);
    // The specular form puts the 0.5 into the colour instead of a0: 0.5 * 255 = 127.5, cut to 127.
    EXPECT_EQ(127, obj.color.r);
    EXPECT_FLOAT_EQ(1.0f, obj.a2);
    // The shininess of 0.6 is split into k0 = 0.6 / 2 and k2 = 1 - 0.6 / 2.
    EXPECT_FLOAT_EQ(0.3f, obj.k0);
    EXPECT_FLOAT_EQ(0.7f, obj.k2);
    // A light of no reach lights nothing.
    light.radius = 0.0f;
    GXUtility::InitPointLight(&obj, &light, Vector(0.0f, 0.0f, 10.0f), 2.0f, view);
    // The reach is a divisor in the formula, so zero needs its own answer: no light at all.
    EXPECT_EQ(0.0f, obj.a0);

    PlaceLight(&light, Math::ZeroVector, Vector(0.0f, 0.0f, 1.0f));
    GXUtility::InitDirectionalLight(&obj, &light, view);
    EXPECT_FLOAT_EQ(-1.0f, obj.dz);
    // A directional light is stood 2^20 = 1048576 units away, against its direction: it points
    // along -z in view space, so its position is on +z.
    EXPECT_FLOAT_EQ(1048576.0f, obj.pz);
    EXPECT_EQ(1.0f, obj.a0);
    EXPECT_EQ(1.0f, obj.k0);
    EXPECT_EQ(255, obj.color.r);
    EXPECT_EQ(127, obj.color.g);

    // The cone is a straight ramp between the two cosines: a1 = 1 / (0.9 - 0.5) = 2.5 and a0 =
    // -0.5 * 2.5 = -1.25. Equal cosines would divide by zero, so the difference counts as 0.0001,
    // giving 10000 and -7000. Without a far clip, k1 and k2 are zero and distance does not dim the
    // light.
    const struct
    {
        const char* name;
        float falloff, hotspot, nearClip, farClip;
        float a0, a1, k1, k2;
    } spots[] = {
        // q = (1 - 1/10)^4 = 0.6561: k1 = 4q/10, k2 = q/100.
        {"cone", 0.5f, 0.9f, 1.0f, 10.0f, -1.25f, 2.5f, 0.26244f, 0.006561f},
        {"hard edge", 0.7f, 0.7f, 1.0f, 10.0f, -7000.0f, 10000.0f, 0.26244f, 0.006561f},
        {"no far clip", 0.5f, 0.9f, 1.0f, 0.0f, -1.25f, 2.5f, 0.0f, 0.0f},
    };
    for (const auto& s : spots)
    {
        SCOPED_TRACE(s.name);
        PlaceLight(&light, Vector(0.0f, 0.0f, 3.0f), Vector(0.0f, 0.0f, 1.0f));
        light.falloffCosine = s.falloff;
        light.hotspotCosine = s.hotspot;
        light.nearClip = s.nearClip;
        light.farClip = s.farClip;
        GXUtility::InitSpotLight(&obj, &light, view);
        // The tolerance scales with the value: 0.7 for the hard edge's -7000 but 0.000125 for the
        // cone's -1.25.
        EXPECT_NEAR(s.a0, obj.a0, std::abs(s.a0) * 1e-4f);
        EXPECT_NEAR(s.a1, obj.a1, std::abs(s.a1) * 1e-4f);
        EXPECT_EQ(0.0f, obj.a2);
        EXPECT_EQ(1.0f, obj.k0);
        EXPECT_NEAR(s.k1, obj.k1, 1e-6f);
        EXPECT_NEAR(s.k2, obj.k2, 1e-7f);
        EXPECT_FLOAT_EQ(-3.0f, obj.pz);
        EXPECT_FLOAT_EQ(-1.0f, obj.dz);
    }
}

TEST_F(GXUtilityTest, AScreenshotIsOneMessageCarryingATopDownBitmap)
{
    // Everything but a 4 x 4 mark in the top left corner is black, so the first pixels show both
    // the row order and where the mark ends.
    GXEfbFill(0, 0, 640, 456, GXColor{0, 0, 0, 0}, 0xFFFFFF);
    GXEfbFill(0, 0, 4, 4, GXColor{252, 128, 64, 252}, 0xFFFFFF);
    RegistryBool screenShot("Renderer", "ScreenShot", false);
    screenShot = true;
    GXUtility::TakeScreenShot();
    screenShot = false;
    EXPECT_EQ(1, m_Tap.GetSentCount("ScreenShot"));
    const std::vector<unsigned char> payload = m_Tap.GetLastPayload("ScreenShot");
    // The file is a 54-byte header and 640 * 456 * 4 = 1167360 bytes of pixels; four bytes holding
    // its length come before it.
    ASSERT_EQ(4u + 1167414u, payload.size());
    const unsigned char* p = payload.data();
    EXPECT_EQ(1167414u, Endian::ReadBigU32(p));
    const unsigned char* pFile = p + 4;
    // The fields are little-endian: 0x11D036 is the file size 1167414, 54 the offset of the pixels
    // and 0x280 the width 640. The height 0xFFFFFE38 is -456, and the minus sign is what marks a
    // bitmap as top-down. After one plane and 32 bits a pixel comes the image size, 0x11D000.
    const unsigned char expected[54] = {
        'B', 'M', 0x36, 0xD0, 0x11, 0, 0, 0, 0, 0, 54, 0, 0, 0,
        40,  0,   0,    0,    0x80, 2, 0, 0, 0x38, 0xFE, 0xFF, 0xFF, 1, 0, 32, 0, 0, 0, 0, 0,
        0,   0xD0, 0x11, 0,   0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(expected, pFile, 54));
    // The first row is the top of the frame: blue, green, red, alpha.
    GXColor top = Stored(GXColor{252, 128, 64, 252});
    const unsigned char* pPixel = pFile + 54;
    EXPECT_EQ(top.b, pPixel[0]);
    EXPECT_EQ(top.g, pPixel[1]);
    EXPECT_EQ(top.r, pPixel[2]);
    EXPECT_EQ(top.a, pPixel[3]);
    // Red of the fifth pixel, just right of the mark, is black again.
    EXPECT_EQ(0, pPixel[4 * 4 + 2]);
}

TEST_F(GXUtilityTest, UnbuildRgba32InvertsTheRgba8Copy)
{
    // The channels change with x, y or both, so texels that were misplaced or had channels swapped
    // differ from the buffer.
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 8; ++x)
            GXEfbWriteColor(x, y, GXColor{static_cast<u8>(x * 32), static_cast<u8>(y * 32), static_cast<u8>(x * y * 4),
                                          static_cast<u8>(255 - x * 8)});
    // The copy as a screenshot makes it: no anti-alias or vertical filter blending rows.
    GXSetCopyFilter(FALSE, nullptr, FALSE, nullptr);
    // RGBA8 is stored in 4 x 4 tiles. A side of 8 fills them exactly, while 6 leaves the last tile
    // of each row and column half used.
    for (u32 side : {8u, 6u})
    {
        SCOPED_TRACE(side);
        // The size is rounded up to whole tiles: a side of 6 takes 256 bytes, as 8 does, though
        // only 144 come out in linear form.
        std::vector<u8> tiled(GXGetTexBufferSize(static_cast<u16>(side), static_cast<u16>(side), GX_TF_RGBA8, FALSE, 0));
        GXSetTexCopySrc(0, 0, static_cast<u16>(side), static_cast<u16>(side));
        GXSetTexCopyDst(static_cast<u16>(side), static_cast<u16>(side), GX_TF_RGBA8, FALSE);
        GXCopyTex(tiled.data(), FALSE);
        std::vector<u8> linear(side * side * 4);
        GXUtility::UnbuildRgba32(linear.data(), tiled.data(), static_cast<int>(side), static_cast<int>(side));
        std::vector<u8> efb = GXCaptureEfbRgba(0, 0, side, side);
        for (u32 i = 0; i < side * side; ++i)
        {
            // The capture is in red, green, blue, alpha order and the result in blue, green, red,
            // alpha, so the first and third bytes trade places.
            ASSERT_EQ(efb[i * 4 + 2], linear[i * 4]) << i;
            ASSERT_EQ(efb[i * 4 + 1], linear[i * 4 + 1]) << i;
            ASSERT_EQ(efb[i * 4], linear[i * 4 + 2]) << i;
            ASSERT_EQ(efb[i * 4 + 3], linear[i * 4 + 3]) << i;
        }
    }
}

TEST_F(GXUtilityTest, FramesFillTheBackColourAndServeAScreenshotRequest)
{
    RegistryBool screenShot("Renderer", "ScreenShot", false);
    RegistryBool hold("Renderer", "ScreenShotDrawingTextureHack", false);
    Camera camera;
    MakeCamera(&camera, Math::ZeroVector, Vector(0.0f, 0.0f, 1.0f));
    // The request is raised once and not repeated below, so the second frame can serve it only if
    // the held frame leaves it pending.
    screenShot = true;
    hold = true;
    m_pRenderer->SetupFrame(&camera, true);
    m_pRenderer->StartFrame(true, true);
    m_pRenderer->FinishFrame(true);
    // Held while a drawing is being saved.
    EXPECT_EQ(0, m_Tap.GetSentCount("ScreenShot"));
    hold = false;
    m_pRenderer->SetupFrame(&camera, true);
    m_pRenderer->StartFrame(true, true);
    m_pRenderer->FinishFrame(true);
    EXPECT_EQ(1, m_Tap.GetSentCount("ScreenShot"));
    // Serving the request clears it, or each later frame would send another picture.
    EXPECT_FALSE(screenShot.GetValue());
    const std::vector<unsigned char> payload = m_Tap.GetLastPayload("ScreenShot");
    ASSERT_EQ(4u + 1167414u, payload.size());
    const unsigned char* p = payload.data();
    // Sky blue (135, 206, 250) through the six-bit frame buffer, in the middle of the frame.
    const unsigned char* pPixel = p + 4 + 54 + (228 * 640 + 320) * 4;
    // The sample is row 228, column 320, with its bytes in blue, green, red order. A six-bit
    // channel moves in steps of about 4, hence the tolerance.
    EXPECT_NEAR(250, pPixel[0], 4);
    EXPECT_NEAR(206, pPixel[1], 4);
    EXPECT_NEAR(135, pPixel[2], 4);
}

TEST_F(GXUtilityTest, ATexturedBlendedQuadOverLinesMatchesItsGolden)
{
    Camera camera;
    StartPictureFrame(GXColor{40, 40, 48, 255}, &camera);
    // The nine lines run from x = -8 to 8 at the bottom and mirrored at the top, so they all cross
    // at (0, 0, 10).
    for (int i = 0; i < 9; ++i)
    {
        float x = -8.0f + 2.0f * i;
        m_pRenderer->AddLine({Vector(x, -6.0f, 10.0f), Vector(-x, 6.0f, 10.0f), Vector(1.0f, 0.9f, 0.2f, 1.0f),
                              Vector(0.2f, 0.9f, 1.0f, 1.0f)});
    }
    // The lines are drawn before the quad, which has to find them in the buffer to blend over
    // them.
    GXUtility::RenderLines(m_pRenderer->GetLineList());
    // A 4 x 4 texture: red rising to the right, green downwards, alpha from clear to opaque.
    std::vector<u8> texels;
    // Integer division gives alpha in four steps: (x + y) / 2 runs from 0 to 3, so alpha is 0, 85,
    // 170 or 255.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            texels.insert(texels.end(), {static_cast<u8>(60 * x + 60), static_cast<u8>(60 * y + 60), 200,
                                         static_cast<u8>(85 * ((x + y) / 2))});
    ResourceHandle* pTexture = MakeRgbaTexture("golden.texture", 4, 4, texels);
    // The quad is centred in the 640 x 456 frame: 200 + 240 / 2 = 320 and 140 + 176 / 2 = 228.
    GXUtility::RenderQuad(200, 140, 240, 176, GXColor{255, 255, 255, 255}, 0, pTexture, 1, 0, 0);
    // The whole frame is compared, so a change to the background, the lines or the blending shows
    // up as well as one to the quad.
    EXPECT_TRUE(GXMatchesGolden("TexturedQuadOverLines", GXCaptureEfbRgba(0, 0, 640, 456), 640, 456));
}
} // namespace
