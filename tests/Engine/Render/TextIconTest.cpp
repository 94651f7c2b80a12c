/*
 * Checks how text and plain icons turn their settings into vertices, a transform and a render
 * event, using the font and material the base fixture loads. A test gets its text from MakeText,
 * changes it through setters, then runs Update or SetupRenderEvent so that the changes reach the
 * platform icon, whose surface and transform are compared with hand-computed numbers. The last
 * tests drive the platform icon directly to pin down its array limits.
 */
#include "Tools/Engine/Render/TextIcon.h"

#include "Tools/Engine/Render/WiiDefaultIconShader.h"
#include "Tools/Engine/Render/WiiVertexManager.h"
#include "tests/Engine/Render/TextTestFixture.h"

namespace
{
/// A plain icon of one triangle: no width or height of its own.
class TriangleIcon : public Icon
{
public:
    TriangleIcon() : Icon(nullptr) {}
    IconPrimitive GetIconPrimitiveType() override { return IconPrimitive_TriangleList; }
    void UpdateGeometry() override { ++m_Geometries; }
    // Counts the calls to UpdateGeometry, which builds no vertices here, so a test can tell a
    // geometry rebuild from a mere move.
    int m_Geometries = 0;
};

class TextIconTest : public TextFixtureTest
{
protected:
    void TearDown() override
    {
        // The text goes before the base TearDown, which releases the material handle the text was
        // created with and deletes the render system. Tests that never call MakeText delete a null
        // pointer, which does nothing.
        delete m_pText;
        TextFixtureTest::TearDown();
    }
    TextIcon* MakeText(int maxTextLength, float kerning)
    {
        // The fixture keeps a single pointer, so a second call in the same test would lose the
        // first text without deleting it.
        m_pText = new TextIcon;
        m_pText->Create(m_pMaterialHandle, maxTextLength, kerning);
        return m_pText;
    }
    const Vector& VertexAt(int index) const
    {
        // Each character is a quad of four vertices, so character n starts at index 4 * n. The
        // index is not checked here.
        return m_pText->GetPlatformIcon()->GetIconSurface().m_pVertices[index];
    }

    TextIcon* m_pText = nullptr;
};

TEST_F(TextIconTest, TheFontAndMaterialAreFoundFromEachOther)
{
    TextIcon* pText = MakeText(71, 0.0f);
    ASSERT_NE(nullptr, pText->GetFontHandle());
    EXPECT_STREQ("Test.font", pText->GetFontHandle()->GetResourceID().ToString());
    EXPECT_EQ(m_pMaterialHandle, pText->GetMaterialResourceHandle());
    // Four vertices for each possible character: 71 * 4 = 284.
    EXPECT_EQ(284, pText->GetPlatformIcon()->GetMaxVertexCount());
    EXPECT_EQ(IconPrimitive_QuadList, pText->GetIconPrimitiveType());

    TextIcon other;
    // A length of 0 is refused with an assert, and the text set afterwards stays empty.
    other.Create(m_pMaterialHandle, 0, 0.0f);
    ExpectAssert("maxTextLength must be > 0");
    other.SetText("AB");
    EXPECT_STREQ("", other.GetText());
}

TEST_F(TextIconTest, TwoCharactersAreLaidOutAroundTheOrigin)
{
    TextIcon* pText = MakeText(16, 0.0f);
    pText->SetText("AB");
    pText->Update();
    // Both quads are 10 wide with a gap of 2 between them, from -1 to 1, which makes 22. Centred
    // on the origin, the box runs from -11 to 11 and from -6 to 6.
    EXPECT_EQ(22.0f, pText->GetWidth());
    EXPECT_EQ(12.0f, pText->GetHeight());
    EXPECT_EQ(8, pText->GetPlatformIcon()->GetIconSurface().m_VertexCount);
    const CharacterCell* pA = m_Font.GetCell('A');
    // (x0, y1, left, bottom), (x0, y0, left, top), (x1, y0, right, top), (x1, y1, right, bottom).
    EXPECT_EQ(Vector(-11.0f, 6.0f, pA->m_Left, pA->m_Bottom), VertexAt(0));
    EXPECT_EQ(Vector(-11.0f, -6.0f, pA->m_Left, pA->m_Top), VertexAt(1));
    EXPECT_EQ(Vector(-1.0f, -6.0f, pA->m_Right, pA->m_Top), VertexAt(2));
    EXPECT_EQ(Vector(-1.0f, 6.0f, pA->m_Right, pA->m_Bottom), VertexAt(3));
    // Vertices 5 and 6 are the top left and top right corners of the B, whose quad starts at index
    // 4.
    EXPECT_EQ(1.0f, VertexAt(5).GetX());
    EXPECT_EQ(11.0f, VertexAt(6).GetX());
}

TEST_F(TextIconTest, ASecondLineStartsAtHalfItsOwnWidthOneLineFeedLower)
{
    TextIcon* pText = MakeText(16, 1.0f);
    pText->SetText("AB\nBi");
    pText->Update();
    EXPECT_EQ(2.0f, pText->GetNumberOfLines());
    // Two lines of 12 make 24, so the centred box has its top at -12.
    EXPECT_EQ(24.0f, pText->GetHeight());
    // The first line keeps its kerning correction: it starts at minus half its width.
    float first = 0.5f * m_Font.GetWidth("AB");
    EXPECT_EQ(-first, VertexAt(0).GetX());
    EXPECT_EQ(-12.0f, VertexAt(1).GetY());
    // "Bi" (13 pixels) starts at minus half its width plus the kerning spacing, 12 pixels lower.
    float second = 0.5f * m_Font.GetWidth("Bi");
    // The line feed takes up quad 2, so the B of the second line is quad 3 and starts at vertex
    // 12. Its left edge is -6.5 + 1 = -5.5.
    EXPECT_EQ(-second + 1.0f, VertexAt(4 * 3).GetX());
    EXPECT_EQ(0.0f, VertexAt(4 * 3 + 1).GetY());
    EXPECT_EQ(12.0f, VertexAt(4 * 3).GetY());
}

TEST_F(TextIconTest, TextIsCutToTheMaximumAndMissingCharactersBecomeSpaces)
{
    TextIcon* pText = MakeText(5, 0.0f);
    pText->SetText("AB\nAB\nAB");
    // A limit of 5 keeps four characters, and the line feed counts as one of them. The lines are
    // counted after the cut, hence two and not three.
    EXPECT_STREQ("AB\nA", pText->GetText());
    EXPECT_EQ(2.0f, pText->GetNumberOfLines());
    pText->SetText("ACB");
    // The font has no C. Its place is kept as a space, so the characters after it do not move up.
    EXPECT_STREQ("A B", pText->GetText());
    pText->SetText(nullptr);
    EXPECT_STREQ("", pText->GetText());
}

TEST_F(TextIconTest, AnEmptyTextInsertsNoEventButIsOneLineHigh)
{
    TextIcon* pText = MakeText(16, 0.0f);
    pText->SetText("");
    // The render order comes back below as the depth of the event, -100.
    pText->SetRenderOrder(-100);
    pText->SetupRenderEvent();
    EXPECT_EQ(0, UIEvents());
    EXPECT_EQ(12.0f, pText->GetHeight());
    EXPECT_EQ(0.0f, pText->GetWidth());

    pText->SetText("i");
    pText->SetupRenderEvent();
    // This must stop the test on failure, because the first entry of the list is read next.
    ASSERT_EQ(1, UIEvents());
    const Renderer::RenderEventDesc& event = m_pSystem->GetRenderer()->GetRenderList(Renderer::RenderStage_UI)[0];
    EXPECT_EQ(pText, event.pRenderable);
    EXPECT_EQ(nullptr, event.pMaterial);
    EXPECT_EQ(-100.0f, event.depth);
    // Setting up the event also carried out the pending updates, so no flag is left.
    EXPECT_EQ(0, pText->GetUpdateFlags());
}

TEST_F(TextIconTest, ThePositionIsTruncatedAndNamesTheBoxsTopLeftCorner)
{
    TextIcon* pText = MakeText(16, 0.0f);
    pText->SetText("AB");
    pText->SetPosition(10.7f, -20.2f);
    // The fraction is cut towards zero: -20.2 becomes -20, where rounding down would give -21.
    EXPECT_EQ(10.0f, pText->GetPositionX());
    EXPECT_EQ(-20.0f, pText->GetPositionY());
    pText->SetScale(2.0f);
    pText->Update();
    const Matrix& transform = pText->GetPlatformIcon()->GetTransform();
    // The vertices lie around the origin, so half the box, 11 by 6, is added to the position to
    // put the corner there: (21, -14). The half size is the unscaled one; the scale of 2 appears
    // only in the right and up axes.
    EXPECT_EQ(Vector(11.0f + 10.0f, 6.0f - 20.0f, 0.0f), transform.GetTranslation());
    EXPECT_EQ(Vector(2.0f, 0.0f, 0.0f), transform.GetRight());
    EXPECT_EQ(Vector(0.0f, 2.0f, 0.0f), transform.GetUp());
}

TEST_F(TextIconTest, RenderDrawsTheSurfaceThroughTheMaterialsShader)
{
    TextIcon* pText = MakeText(16, 0.0f);
    pText->SetText("AB");
    pText->SetupRenderEvent();
    WiiDefaultIconShader* pShader = static_cast<WiiDefaultIconShader*>(m_Material.GetShader());
    ASSERT_STREQ("DefaultIcon", pShader->GetName());
    const Vector clear(0.0f, 0.0f, 0.0f, 0.0f);
    // The shader's colour is zeroed first, so the values read at the end can only come from the
    // draw. The 16 bytes are the four floats of the vector.
    pShader->SetParameter("g_IconColor", &clear, 16);
    // The colour is packed as alpha, red, green, blue from the top byte down.
    pText->SetColor(0xFF102030u);
    pText->SetupRenderEvent();
    pText->PerformRenderEvent(nullptr);
    // The text's colour reached the shader, and the draw ended by letting the material go.
    GXColor color = pShader->GetIconColor();
    EXPECT_EQ(0x10, color.r);
    EXPECT_EQ(0x20, color.g);
    EXPECT_EQ(0x30, color.b);
    EXPECT_EQ(0xFF, color.a);
    EXPECT_EQ(nullptr, WiiVertexManager::Instance()->GetMaterialHandle());
}

TEST_F(TextIconTest, APlainIconIsPlacedByItsPositionAlone)
{
    TriangleIcon icon;
    icon.Create(m_pMaterialHandle, 3);
    // Create has already built the geometry once, so its flag is not among those still pending.
    EXPECT_EQ(1, icon.m_Geometries);
    EXPECT_EQ(Icon::UpdateFlag_Transform | Icon::UpdateFlag_Depth | Icon::UpdateFlag_Color, icon.GetUpdateFlags());
    icon.SetPosition(-3.9f, 4.5f);
    icon.Update();
    // With no width or height there is no half size to add, so the translation is the truncated
    // position itself.
    EXPECT_EQ(Vector(-3.0f, 4.0f, 0.0f), icon.GetPlatformIcon()->GetTransform().GetTranslation());
    EXPECT_EQ(1, icon.m_Geometries);
    EXPECT_EQ(0.0f, icon.GetWidth());
    EXPECT_EQ(Renderable::RenderType_AlwaysVisible, icon.GetRenderType());
}

TEST_F(TextIconTest, ALargerSecondCreateReallocatesTheVertices)
{
    TriangleIcon icon;
    PlatformIcon* pPlatform = icon.GetPlatformIcon();
    pPlatform->Create(3, &icon);
    pPlatform->Create(64, &icon);
    EXPECT_EQ(64, pPlatform->GetMaxVertexCount());
    // A vertex takes 16 bytes: four floats for x, y and the two texture coordinates.
    EXPECT_EQ(64u * 16u, pPlatform->GetIconSurface().m_PositionDesc.bufferSize);
    IconVertex vertex;
    vertex.Set(1.0f, 2.0f, 0.25f, 0.5f);
    pPlatform->UpdateVertex(63, &vertex);
    EXPECT_EQ(Vector(1.0f, 2.0f, 0.25f, 0.5f), pPlatform->GetIconSurface().m_pVertices[63]);
    // A smaller count keeps the array and its limit.
    pPlatform->Create(8, &icon);
    EXPECT_EQ(64, pPlatform->GetMaxVertexCount());
    EXPECT_EQ(8, pPlatform->GetIconSurface().m_VertexCount);
    EXPECT_EQ(Vector(1.0f, 2.0f, 0.25f, 0.5f), pPlatform->GetIconSurface().m_pVertices[63]);
}

TEST_F(TextIconTest, VertexIndicesOutsideTheArrayAssertAndWriteNothing)
{
    TriangleIcon icon;
    PlatformIcon* pPlatform = icon.GetPlatformIcon();
    pPlatform->Create(4, &icon);
    IconVertex vertex;
    vertex.Set(1.0f, 2.0f, 3.0f, 4.0f);
    // Index 4 is the first one past an array of four.
    pPlatform->UpdateVertex(4, &vertex);
    ExpectAssert("Vertex Count must less than 4");
    pPlatform->UpdateVertex(-1, &vertex);
    ExpectAssert("Vertex Count must be greater or equal to 0");
    pPlatform->SetVertexCount(4);
    ExpectAssert("Vertex Count must less than 4");
    // A vertex without new values is not written.
    IconVertex unchanged;
    // The real values go in first, so a write by the unset vertex would show as a change.
    pPlatform->UpdateVertex(0, &vertex);
    pPlatform->UpdateVertex(0, &unchanged);
    EXPECT_EQ(Vector(1.0f, 2.0f, 3.0f, 4.0f), pPlatform->GetIconSurface().m_pVertices[0]);
    const ShaderSurface::VertexDesc* pDesc = nullptr;
    const void* pData = nullptr;
    pPlatform->GetIconSurface().GetUVs(&pDesc, &pData);
    EXPECT_EQ(GX_VA_TEX0, pDesc->attr);
    // Position and texture coordinates share one vertex, so the coordinate data begins at its
    // third float.
    EXPECT_EQ(3.0f, *static_cast<const float*>(pData));
}
} // namespace
