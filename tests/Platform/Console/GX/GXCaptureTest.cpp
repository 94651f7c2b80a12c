/*
 * Draws two small scenes into the top-left 64 x 48 pixels of the EFB and checks them in two ways:
 * against a stored picture, and for equal bytes when spans are left out. Both checks call the same
 * drawing methods, so a change to a scene also changes its golden picture. One scene uses
 * immediate mode and an orthographic camera; the other builds a display list in memory and adds
 * perspective, a light and indexed positions. Each method sets its camera, vertex format and clear
 * before it draws.
 */
#include "tests/Platform/Console/GX/GXCaptureGolden.h"
#include "tests/Platform/Console/GX/GXStateFixture.h"

#include <cmath>

namespace
{
class GXCaptureTest : public GXStateFixture
{
protected:
    static const u32 kW = 64;
    static const u32 kH = 48;
    void DrawOrthographicScene();
    void DrawPerspectiveLitScene();
};

TEST_F(GXCaptureTest, OrthographicScene)
{
    DrawOrthographicScene();
    EXPECT_TRUE(GXMatchesGolden("ortho_scene", Efb(kW, kH), kW, kH));
}

TEST_F(GXCaptureTest, PerspectiveLitScene)
{
    DrawPerspectiveLitScene();
    EXPECT_TRUE(GXMatchesGolden("frustum_scene", Efb(kW, kH), kW, kH));
}

TEST_F(GXCaptureTest, ScenesShadeToTheSameBytesWithoutSpans)
{
    auto ortho = [this] { DrawOrthographicScene(); };
    ExpectSameBytesWithoutSpans(ortho);
    auto lit = [this] { DrawPerspectiveLitScene(); };
    ExpectSameBytesWithoutSpans(lit);
}

void GXCaptureTest::DrawOrthographicScene()
{
    SetPixelCamera(kW, kH);
    SetColorFormat();
    // The format is set before the clear because a format switch keeps the stored words and only
    // reads them differently, so a clear made under another format could come back as other
    // colours.
    GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
    // The scene checks geometry and interpolation: the ordered dither GXInit enables stays out of it.
    GXSetDither(FALSE);
    ClearEfb(GXColor{24, 24, 40, 255});
    // A gradient quad, a triangle in front of it, a fan behind it, lines and points.
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    GXPosition3f32(4, 4, -0.5f);
    GXColor4u8(255, 0, 0, 255);
    GXPosition3f32(40, 6, -0.5f);
    GXColor4u8(0, 255, 0, 255);
    GXPosition3f32(36, 30, -0.5f);
    GXColor4u8(0, 0, 255, 255);
    GXPosition3f32(8, 26, -0.5f);
    GXColor4u8(255, 255, 255, 255);
    GXEnd();
    GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
    GXPosition3f32(20, 16, -0.25f);
    GXColor4u8(255, 200, 0, 255);
    GXPosition3f32(60, 20, -0.25f);
    GXColor4u8(255, 200, 0, 255);
    GXPosition3f32(30, 44, -0.25f);
    GXColor4u8(100, 50, 0, 255);
    GXEnd();
    GXBegin(GX_TRIANGLEFAN, GX_VTXFMT0, 5);
    const f32 fan[5][2] = {{50, 10}, {62, 2}, {63, 14}, {56, 26}, {44, 22}};
    for (const auto& p : fan)
    {
        // The fan is drawn after the triangle but lies farther away, 0.75 against 0.25. Where they
        // overlap, for instance at (50, 21), the depth compare has to keep the triangle on top.
        GXPosition3f32(p[0], p[1], -0.75f);
        // The largest products are 63 * 4 = 252 and 26 * 9 = 234, so both fit a u8; a corner at x
        // = 64 would not.
        GXColor4u8(0, (u8)(p[0] * 4), (u8)(p[1] * 9), 255);
    }
    GXEnd();
    GXBegin(GX_LINESTRIP, GX_VTXFMT0, 3);
    GXPosition3f32(2, 46, 0);
    GXColor4u8(255, 255, 255, 255);
    GXPosition3f32(20, 34, 0);
    GXColor4u8(255, 0, 255, 255);
    GXPosition3f32(62, 40, 0);
    GXColor4u8(0, 255, 255, 255);
    GXEnd();
    GXBegin(GX_POINTS, GX_VTXFMT0, 3);
    for (u32 i = 0; i < 3; ++i)
    {
        GXPosition3f32(4.5f + 4.0f * (f32)i, 40.5f, 0);
        GXColor4u8(255, 255, 0, 255);
    }
    GXEnd();
}

void GXCaptureTest::DrawPerspectiveLitScene()
{
    GXSetViewport(0, 0, kW, kH, 0.0f, 1.0f);
    GXSetScissor(0, 0, kW, kH);
    Mtx44 p;
    C_MTXPerspective(p, 60.0f, (f32)kW / (f32)kH, 0.5f, 50.0f);
    GXSetProjection(p, GX_PERSPECTIVE);
    // View: camera at (0, 2, 6) looking at the origin, tilted down about 18 degrees.
    f32 angle = 0.32175f;
    f32 c = std::cos(angle), s = std::sin(angle);
    Mtx view = {{1, 0, 0, 0}, {0, c, -s, 0}, {0, s, c, 0}};
    // The translation is the rotated camera position, negated. With tan(angle) = 2 / 6 the y part
    // cancels to about 0 and the z part is -sqrt(40), about -6.32, so the origin lands in the
    // middle of the view. A new camera position needs a new angle as well.
    view[1][3] = -(c * 2.0f - s * 6.0f);
    view[2][3] = -(s * 2.0f + c * 6.0f);
    GXLoadPosMtxImm(view, GX_PNMTX0);
    GXLoadNrmMtxImm(view, GX_PNMTX0);
    GXSetCurrentMtx(GX_PNMTX0);
    GXSetCullMode(GX_CULL_BACK);

    GXLightObj light;
    GXInitLightPos(&light, 2.0f, 3.0f, 0.0f);
    GXInitLightDir(&light, 0.0f, -1.0f, 0.0f);
    GXInitLightColor(&light, GXColor{255, 240, 220, 255});
    GXInitLightAttn(&light, 1.0f, 0.0f, 0.0f, 1.0f, 0.05f, 0.0f);
    GXLoadLightObjImm(&light, GX_LIGHT0);
    GXSetNumChans(1);
    GXSetChanCtrl(GX_COLOR0A0, TRUE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT0, GX_DF_CLAMP, GX_AF_SPOT);
    GXSetChanAmbColor(GX_COLOR0A0, GXColor{40, 40, 60, 255});

    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_INDEX16);
    GXSetVtxDesc(GX_VA_NRM, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT2, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT2, GX_VA_NRM, GX_NRM_XYZ, GX_S8, 0);
    GXSetVtxAttrFmt(GX_VTXFMT2, GX_VA_CLR0, GX_CLR_RGB, GX_RGB565, 0);
    // A floor reaching behind the camera (clipped at the near plane) and a box on it.
    static const f32 positions[][3] = {{-8, 0, -20}, {8, 0, -20}, {8, 0, 8},   {-8, 0, 8},  {-3, 0, 1},  {-1, 0, 1},
                                       {-1, 2, 1},   {-3, 2, 1},  {-1, 0, -1}, {-1, 2, -1}, {-3, 2, -1}, {-3, 0, -1}};
    GXSetArray(GX_VA_POS, positions, sizeof(positions[0]));
    struct Face
    {
        u16 idx[4];
        s8 n[3];
        u16 color;
    };
    // Corners run clockwise seen from outside the box or above the floor; under GX_CULL_BACK a
    // face listed the other way round would vanish. S8 normals carry six fraction bits, so 64
    // means 1.0.
    const Face faces[] = {
        {{0, 1, 2, 3}, {0, 64, 0}, 0x8410},  // floor, grey
        {{7, 6, 5, 4}, {0, 0, 64}, 0xF800},  // front, red
        {{6, 9, 8, 5}, {64, 0, 0}, 0x07E0},  // right, green
        {{10, 9, 6, 7}, {0, 64, 0}, 0x001F}, // top, blue
    };
    ClearEfb(GXColor{0, 0, 0, 255});
    std::vector<u8> list;
    for (const Face& f : faces)
    {
        list.insert(list.end(), {(u8)(GX_QUADS | GX_VTXFMT2), 0, 4});
        for (u16 i : f.idx)
        {
            // The bytes follow the vertex descriptor: a big-endian position index, three normal
            // bytes, a big-endian colour, 7 in all. A face takes 3 + 4 * 7 = 31 bytes, so the four
            // make 124 and the padding below brings the list to 128.
            list.insert(list.end(),
                        {(u8)(i >> 8), (u8)i, (u8)f.n[0], (u8)f.n[1], (u8)f.n[2], (u8)(f.color >> 8), (u8)f.color});
        }
    }
    list.resize((list.size() + 31) & ~31u, 0);
    GXCallDisplayList(list.data(), (u32)list.size());
}
} // namespace
