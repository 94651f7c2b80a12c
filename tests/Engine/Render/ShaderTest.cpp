// The debug-graphics and icon shaders, drawn through their materials into the frame buffer.
#include "Platform/Console/GX/GXCapture.h"
#include "Tools/Engine/Render/DebugGraphicsSurface.h"
#include "Tools/Engine/Render/Icon.h"
#include "Tools/Engine/Render/TextIcon.h"
#include "Tools/Engine/Render/WiiDefaultIconShader.h"
#include "Tools/Engine/Render/WiiShaderManager.h"
#include "tests/Engine/Render/AssetFixture.h"
#include "tests/Engine/Render/FontTestSupport.h"
#include "tests/Engine/Render/RenderSystemFixture.h"
#include "tests/Platform/Console/GX/GXCaptureGolden.h"

#include <gtest/gtest.h>

namespace
{
// Fixture for drawing through real materials and reading the result back from the frame buffer. A
// test loads a material by fixture name, opens a ResourceHandleScope on the same name, then calls
// SetMatrices, SetStates and Draw, and checks captured pixels or the expected assert text.
// Materials loaded through LoadMaterial belong to the fixture.
class ShaderTest : public RenderSystemTest
{
protected:
    void SetUp() override
    {
        RenderSystemTest::SetUp();
        Camera camera;
        StartPictureFrame(GXColor{0, 0, 0, 255}, &camera);
    }
    void TearDown() override
    {
        // Each material leaves the resource system before it is uninitialised and deleted, so the
        // system is not left with a pointer to freed memory. This runs ahead of the base TearDown
        // because it still needs ResourceSystem::Instance().
        for (MaterialAsset* pMaterial : m_Materials)
        {
            ResourceSystem::Instance()->RemoveResource(pMaterial);
            pMaterial->Uninit();
            delete pMaterial;
        }
        RenderSystemTest::TearDown();
    }

    /// The fixture material, in the resource system under its own name.
    MaterialAsset* LoadMaterial(const char* pFixture)
    {
        BytesStream stream(ReadFixture(pFixture));
        MaterialAsset* pMaterial = new MaterialAsset;
        // The qualified call picks the base class Init, which gives the material its id. That id
        // is built from the fixture name, so a test reaches the material later with
        // ResourceHandleScope and ResourceID of the same string.
        pMaterial->Resource::Init(ResourceID(pFixture), pFixture, false);
        pMaterial->Load(stream.Get());
        ResourceSystem::Instance()->AddResource(pMaterial);
        m_Materials.push_back(pMaterial);
        return pMaterial;
    }

    // Alpha is replaced by 255 instead of being taken from the capture, and Same leaves it out of
    // the comparison too, so results rest on red, green and blue alone.
    static GXColor Pixel(u32 x, u32 y)
    {
        std::vector<u8> rgba = GXCaptureEfbRgba(x, y, 1, 1);
        return GXColor{rgba[0], rgba[1], rgba[2], 255};
    }
    static bool Same(GXColor a, GXColor b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
    /// Rows of column x that hold `color`.
    static std::vector<u32> RowsOf(u32 x, GXColor color)
    {
        // The capture is a strip one pixel wide with four bytes per pixel, so row y starts at byte
        // y * 4. Rows are gathered from the top down, which makes front() the highest match on
        // screen and back() the lowest. The match is exact: a blended shade of the colour does not
        // count.
        std::vector<u32> rows;
        std::vector<u8> column = GXCaptureEfbRgba(x, 0, 1, 456);
        for (u32 y = 0; y < 456; ++y)
            if (column[y * 4] == color.r && column[y * 4 + 1] == color.g && column[y * 4 + 2] == color.b)
                rows.push_back(y);
        return rows;
    }

    // Owning pointers, added by LoadMaterial and deleted in TearDown.
    std::vector<MaterialAsset*> m_Materials;
};

// Two lines with different heights and colours show that vertex n takes both position n and colour
// n. If the two arrays were indexed differently, a line would show the wrong colour or a blend,
// and the row checks would fail.
TEST_F(ShaderTest, DebugLinesTakePositionAndColourFromTheSameIndex)
{
    MaterialAsset* pMaterial = LoadMaterial("Lines.material");
    ASSERT_STREQ("DebugGraphics", pMaterial->GetShader()->GetName());
    // Line 0 red across the top, line 1 green across the bottom.
    const Vector positions[4] = {Vector(-20.0f, 3.0f, 10.0f), Vector(20.0f, 3.0f, 10.0f), Vector(-20.0f, -3.0f, 10.0f),
                                 Vector(20.0f, -3.0f, 10.0f)};
    // Both ends of a line share one colour, so nothing is interpolated along it and the exact
    // match in RowsOf can find it at mid-screen.
    const GXColor colors[4] = {{255, 0, 0, 255}, {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 255, 0, 255}};
    DebugGraphicsSurface surface;
    surface.m_pPositions = positions;
    surface.m_pColors = colors;
    surface.m_VertexCount = 4;
    ResourceHandleScope handle(ResourceID("Lines.material"));
    pMaterial->SetMatrices(&Math::IdentityMatrix);
    pMaterial->SetStates(nullptr, handle.GetHandle());
    pMaterial->Draw(&surface, 0);

    // Column 320 is the middle of the 640-pixel frame, and both lines cross it because they run
    // from x = -20 to x = 20.
    std::vector<u32> red = RowsOf(320, GXColor{255, 0, 0, 255});
    std::vector<u32> green = RowsOf(320, GXColor{0, 255, 0, 255});
    ASSERT_FALSE(red.empty());
    ASSERT_FALSE(green.empty());
    // Row 228 is half of 456. The lowest red row must lie above it and the highest green row below
    // it, so one stray pixel in the wrong half is enough to fail.
    EXPECT_LT(red.back(), 228u);
    EXPECT_GT(green.front(), 228u);
    // Draw is expected to leave the vertex manager without a material handle, although SetStates
    // was given one.
    EXPECT_EQ(nullptr, WiiVertexManager::Instance()->GetMaterialHandle());
}

// Draws the largest line buffer the test covers and looks at both of its ends. Seeing the last
// line in its own colour shows that high indices reach the right position and the right colour.
TEST_F(ShaderTest, AFullLineBufferDrawsAll8192Lines)
{
    MaterialAsset* pMaterial = LoadMaterial("Lines.material");
    // Every line behind the camera (clipped) except the first, green, and the last, red: the last
    // one's indices lie past 8191.
    std::vector<Vector> positions(16384, Vector(0.0f, 0.0f, -10.0f));
    // Blue marks the 8190 filler lines. They sit behind the camera, so a blue pixel would mean
    // that a visible vertex was paired with a filler's colour.
    std::vector<GXColor> colors(16384, GXColor{0, 0, 255, 255});
    positions[0] = Vector(-20.0f, 3.0f, 10.0f);
    positions[1] = Vector(20.0f, 3.0f, 10.0f);
    positions[16382] = Vector(-20.0f, -3.0f, 10.0f);
    positions[16383] = Vector(20.0f, -3.0f, 10.0f);
    colors[0] = colors[1] = GXColor{0, 255, 0, 255};
    colors[16382] = colors[16383] = GXColor{255, 0, 0, 255};
    DebugGraphicsSurface surface;
    surface.m_pPositions = positions.data();
    surface.m_pColors = colors.data();
    // Two vertices make a line, so 16384 vertices give 8192 lines, the last one using indices
    // 16382 and 16383.
    surface.m_VertexCount = 16384;
    ResourceHandleScope handle(ResourceID("Lines.material"));
    pMaterial->SetMatrices(&Math::IdentityMatrix);
    pMaterial->SetStates(nullptr, handle.GetHandle());
    pMaterial->Draw(&surface, 0);
    EXPECT_FALSE(RowsOf(320, GXColor{0, 255, 0, 255}).empty());
    EXPECT_FALSE(RowsOf(320, GXColor{255, 0, 0, 255}).empty());
    EXPECT_TRUE(RowsOf(320, GXColor{0, 0, 255, 255}).empty());
}

// Compares a whole frame with its golden picture. Order matters: the background is filled first,
// then the lines are drawn, then the text over them.
TEST_F(ShaderTest, ATextIconOverDebugLinesMatchesItsGolden)
{
    // The fill also sets depth to 0xFFFFFF, the largest 24-bit value, so the frame starts at far
    // depth everywhere.
    GXEfbFill(0, 0, 640, 456, GXColor{40, 40, 48, 255}, 0xFFFFFF);
    TextureAsset* pTexture = new TextureAsset;
    {
        BytesStream stream(ReadFixture("Test.texture"));
        pTexture->Resource::Init(ResourceID("Test.texture"), "Test.texture", false);
        pTexture->Init("TextureAsset", stream.Get());
        pTexture->Bind();
        ResourceSystem::Instance()->AddResource(pTexture);
    }
    FontAsset::Register();
    FontAsset font;
    LoadFont(&font, "Test.font", "Test.font");
    // The resource system is handed the address of a local variable, so the font has to be removed
    // again before the test returns.
    ResourceSystem::Instance()->AddResource(&font);
    MaterialAsset* pLines = LoadMaterial("Lines.material");
    LoadMaterial("Test.material");

    std::vector<Vector> positions;
    std::vector<GXColor> colors;
    // Nine lines fan out through one point. For i = 0 the line runs from (-8, -6) to (8, 6), for i
    // = 4 it is vertical at x = 0, and for i = 8 it runs from (8, -6) to (-8, 6). The two ends
    // differ in colour, so the golden picture also covers interpolation along a line.
    for (int i = 0; i < 9; ++i)
    {
        float x = -8.0f + 2.0f * i;
        positions.push_back(Vector(x, -6.0f, 10.0f));
        positions.push_back(Vector(-x, 6.0f, 10.0f));
        colors.push_back(GXColor{255, 230, 50, 255});
        colors.push_back(GXColor{50, 230, 255, 255});
    }
    DebugGraphicsSurface surface;
    surface.m_pPositions = positions.data();
    surface.m_pColors = colors.data();
    // Nine lines give 18 vertices here, well inside the range of u16.
    surface.m_VertexCount = static_cast<u16>(positions.size());
    {
        ResourceHandleScope handle(ResourceID("Lines.material"));
        pLines->SetMatrices(&Math::IdentityMatrix);
        pLines->SetStates(nullptr, handle.GetHandle());
        pLines->Draw(&surface, 0);
    }
    {
        ResourceHandleScope material(ResourceID("Test.material"));
        ResourceHandleScope fontHandle(ResourceID("Test.font"));
        TextIcon text;
        text.Create(material.GetHandle(), fontHandle.GetHandle(), 16, 0.0f);
        text.SetText("AB iBA");
        // The centre of the 640 by 456 frame, where the fan of lines crosses.
        text.SetPosition(320.0f, 228.0f);
        text.SetColor(0xFFFF6040u);
        text.SetupRenderEvent();
        text.PerformRenderEvent(nullptr);
        // Clears the system's renderables while `text` is still alive; the closing brace destroys
        // it.
        m_pSystem->RemoveAllRenderables();
    }
    EXPECT_TRUE(GXMatchesGolden("TextIconOverDebugLines", GXCaptureEfbRgba(0, 0, 640, 456), 640, 456));
    ResourceSystem::Instance()->RemoveResource(&font);
    font.Uninit();
    ResourceSystem::Instance()->RemoveResource(pTexture);
    pTexture->Uninit();
    delete pTexture;
}

// Works on the shader directly, without a material or a draw: parameters go in by name, and their
// effect is read back from the vertex manager's matrix and from the stored colour.
TEST_F(ShaderTest, IconParametersAreCheckedAndShapeTheIconSpaceMatrix)
{
    WiiBaseShader* pShader = WiiShaderManager::Instance()->GetShader("DefaultIcon");
    // A zero offset keeps g_IconOffset out of the expected translations.
    const Vector offset(0.0f, 0.0f, 0.0f, 0.0f);
    const struct
    {
        const char* name;
        Vector scale;
        Vector translation;
        float depth;
        // The translation is moved back by the depth and then scaled. With scale z 2 and depth 0.5
        // the result is z = (0 - 0.5) * 2 = -1; scaling before applying the depth would give -0.5.
        // In the second case x = 0.25 * 2 = 0.5.
        Vector expected;
    } cases[] = {
        {"depth before scale", Vector(1.0f, 1.0f, 2.0f, 1.0f), Vector(0.0f, 0.0f, 0.0f), 0.5f,
         Vector(0.0f, 0.0f, -1.0f)},
        {"translation scaled", Vector(2.0f, 2.0f, 1.0f, 1.0f), Vector(0.25f, 0.0f, 0.0f), 0.0f,
         Vector(0.5f, 0.0f, 0.0f)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The last argument is the size in bytes: 16 for a vector of four floats, 4 for a single
        // float.
        pShader->SetParameter("g_IconScale", &c.scale, 16);
        pShader->SetParameter("g_IconOffset", &offset, 16);
        pShader->SetParameter("g_IconDepth", &c.depth, 4);
        Matrix world(c.translation);
        pShader->SetMatrices(&world);
        EXPECT_EQ(c.expected, WiiVertexManager::Instance()->GetPositionViewMatrix().GetTranslation());
    }
    float depth = 0.0f;
    // The pointer and size are valid for a float, so the name alone triggers the assert.
    pShader->SetParameter("g_IconSize", &depth, 4);
    ExpectAssert("unrecognized default icon shader parameter: g_IconSize");
    // Colours saturate at 0 and 255.
    const Vector color(2.0f, 0.5f, -1.0f, 1.0f);
    pShader->SetParameter("g_IconColor", &color, 16);
    // The fraction is dropped when colours become bytes: 0.5 * 255 = 127.5 is stored as 127. Of
    // the out-of-range inputs, 2.0 becomes 255 and -1.0 becomes 0.
    GXColor stored = static_cast<WiiDefaultIconShader*>(pShader)->GetIconColor();
    EXPECT_EQ(255, stored.r);
    EXPECT_EQ(127, stored.g);
    EXPECT_EQ(0, stored.b);
    EXPECT_EQ(255, stored.a);
}

// Draws the same four corners as each primitive type and looks for red pixels. An unknown type has
// to raise its assert and leave the frame without red.
TEST_F(ShaderTest, IconsDrawTheirPrimitiveInTheIconColour)
{
    MaterialAsset* pMaterial = LoadMaterial("Icon.material");
    ASSERT_STREQ("DefaultIcon", pMaterial->GetShader()->GetName());
    const struct
    {
        const char* name;
        u8 primitive;
        u16 count;
        bool drawn;
        // Null when the case expects no assert.
        const char* assertText;
    } cases[] = {
        {"quads", IconPrimitive_QuadList, 4, true, nullptr},
        {"triangles", IconPrimitive_TriangleList, 3, true, nullptr},
        {"line strip", IconPrimitive_LineStrip, 4, true, nullptr},
        {"unknown", 3, 4, false, "unrecognized icon primitive type: 3"},
    };
    // A square around the centre (the triangle covers its lower-left half and the centre's diagonal).
    const Vector square[4] = {Vector(-0.5f, 0.5f, 0.0f, 0.0f), Vector(0.5f, 0.5f, 1.0f, 0.0f),
                              Vector(0.5f, -0.5f, 1.0f, 1.0f), Vector(-0.5f, -0.5f, 0.0f, 1.0f)};
    const Vector red(1.0f, 0.0f, 0.0f, 1.0f), one(1.0f, 1.0f, 1.0f, 1.0f), zero(0.0f, 0.0f, 0.0f, 0.0f);
    const float depth = 0.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts from a black frame at far depth, so red left by the previous case
        // cannot be counted.
        GXEfbFill(0, 0, 640, 456, GXColor{0, 0, 0, 255}, 0xFFFFFF);
        IconSurface surface;
        surface.m_pVertices = static_cast<Vector*>(Aligned(4 * sizeof(Vector)));
        std::memcpy(surface.m_pVertices, square, sizeof(square));
        // The triangle case uses the first three corners. The line strip joins four corners with
        // three segments and leaves the side from the last corner to the first open.
        surface.m_VertexCount = c.count;
        surface.m_PrimitiveType = c.primitive;
        // Positions and texture coordinates both step by 16 bytes, the size of one Vector of four
        // floats, which the shader demands of both.
        surface.m_PositionDesc.stride = surface.m_UVDesc.stride = 16;
        surface.m_PositionDesc.vertexType = surface.m_UVDesc.vertexType = GX_F32;
        ResourceHandleScope handle(ResourceID("Icon.material"));
        pMaterial->SetMatrices(&Math::IdentityMatrix);
        pMaterial->SetStates(nullptr, handle.GetHandle());
        pMaterial->SetParameter("g_IconColor", &red, 16);
        pMaterial->SetParameter("g_IconDepth", &depth, 4);
        pMaterial->SetParameter("g_IconScale", &one, 16);
        pMaterial->SetParameter("g_IconOffset", &zero, 16);
        pMaterial->Draw(&surface, 1);
        // The buffer came from Aligned() and not from the surface, so the pointer is cleared
        // before the surface is destroyed at the end of the pass.
        surface.m_pVertices = nullptr;
        if (c.assertText)
            ExpectAssert(c.assertText);
        int reds = 0;
        std::vector<u8> frame = GXCaptureEfbRgba(0, 0, 640, 456);
        // Counts pixels with full red and no green; blue and alpha are not looked at. The cases
        // differ in how much they cover, so the test asks for more than zero and not for an exact
        // number.
        for (size_t i = 0; i < frame.size(); i += 4)
            reds += frame[i] == 255 && frame[i + 1] == 0 ? 1 : 0;
        EXPECT_EQ(c.drawn, reds > 0);
        // The centre is checked for quads alone: it lies on the triangle's edge, and the line
        // strip runs around it. The pixel near the corner shows that the quad does not fill the
        // frame.
        if (c.primitive == IconPrimitive_QuadList)
        {
            EXPECT_TRUE(Same(GXColor{255, 0, 0, 255}, Pixel(320, 228)));
            EXPECT_TRUE(Same(GXColor{0, 0, 0, 255}, Pixel(20, 20)));
        }
    }
}

// Each case spoils one field of the vertex description and keeps the other three valid, so the
// assert text shows which check fired.
TEST_F(ShaderTest, IconDataOtherThanFloatVectorsAsserts)
{
    MaterialAsset* pMaterial = LoadMaterial("Icon.material");
    const struct
    {
        const char* name;
        u32 positionType, uvType, positionStride, uvStride;
        const char* assertText;
    } cases[] = {
        {"position type", GX_S16, GX_F32, 16, 16, "Only float32 verts are allowed for default icon shader"},
        {"uv type", GX_F32, GX_U8, 16, 16, "Only float32 uvs are allowed for default icon shader"},
        {"position stride", GX_F32, GX_F32, 12, 16, "Only vector verts are allowed for default icon shader"},
        {"uv stride", GX_F32, GX_F32, 16, 8, "Only vector uvs are allowed for default icon shader"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        IconSurface surface;
        surface.m_pVertices = static_cast<Vector*>(Aligned(4 * sizeof(Vector)));
        // Zeroed vertices are enough, because this test looks at the assert and not at the
        // picture.
        std::memset(surface.m_pVertices, 0, 4 * sizeof(Vector));
        surface.m_VertexCount = 4;
        surface.m_PositionDesc.vertexType = c.positionType;
        surface.m_UVDesc.vertexType = c.uvType;
        surface.m_PositionDesc.stride = c.positionStride;
        surface.m_UVDesc.stride = c.uvStride;
        ResourceHandleScope handle(ResourceID("Icon.material"));
        pMaterial->SetStates(nullptr, handle.GetHandle());
        // The vertex description reaches the shader with this call; SetStates is not given the
        // surface.
        pMaterial->Draw(&surface, 1);
        surface.m_pVertices = nullptr;
        ExpectAssert(c.assertText);
    }
}
} // namespace
