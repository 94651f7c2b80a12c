#include "Tools/Engine/Model/ModelPainter.h"

#include "Platform/Console/GX/VI.h"
#include "Tools/Engine/Core/IViewport.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Model/CPUModel.h"
#include "Tools/Engine/Model/TextureAsset.h"
#include "Tools/Engine/Render/DefaultRenderSystem.h"
#include "Tools/Engine/Render/RenderSystem.h"
#include "tests/Engine/Render/AssetFixture.h"
#include "tests/Engine/Render/RenderTestSupport.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// The fixtures are 16 x 16: texture coordinate u puts a texel column at u x 15, and the test squares
// are 15 units across, so a point (c, r) of a square at the origin lies on texel column c, row r.
const float kSquare = 15.0f;
const u32 kRed = 0xFFFF0000u;

struct Triangle
{
    Vector3D p[3];
    Vector2D uv[3];
    Vector3D normal;
    u8 material;
};

/// A square facing -z at `origin`, the texture from `uv0` to `uv1` spread over it.
void AddSquare(std::vector<Triangle>* pTriangles, const Vector3D& origin, u8 material,
               const Vector3D& normal = Vector3D(0.0f, 0.0f, -1.0f), float size = kSquare,
               const Vector2D& uv0 = Vector2D(0.0f, 0.0f), const Vector2D& uv1 = Vector2D(1.0f, 1.0f))
{
    const Vector2D corners[4] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
    const int fans[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (const auto& fan : fans)
    {
        Triangle t;
        for (int c = 0; c < 3; ++c)
        {
            const Vector2D& corner = corners[fan[c]];
            t.p[c] = origin + Vector3D(corner.x * size, corner.y * size, 0.0f);
            t.uv[c] = Vector2D(uv0.x + corner.x * (uv1.x - uv0.x), uv0.y + corner.y * (uv1.y - uv0.y));
        }
        t.normal = normal;
        t.material = material;
        pTriangles->push_back(t);
    }
}

std::unique_ptr<CPUModel> MakeModel(const std::vector<Triangle>& triangles)
{
    // What painting asks of a model asset.
    auto pModel = std::make_unique<CPUModel>(static_cast<int>(triangles.size()), 0x37D);
    for (size_t t = 0; t < triangles.size(); ++t)
    {
        for (int c = 0; c < 3; ++c)
            pModel->SetVertex(static_cast<int>(t), c, triangles[t].p[c], triangles[t].normal, triangles[t].uv[c]);
        pModel->SetMaterialID(static_cast<int>(t), triangles[t].material);
    }
    pModel->SortTrianglesByMaterialID();
    pModel->BuildTriangleNormals();
    return pModel;
}

/// The brush box at (cx, cy) on a surface facing -z at z = 0, in the model's own axes.
Matrix3D ToBrush(float cx, float cy, float halfSize, float z = 0.0f)
{
    Matrix3D m;
    m.x = Vector3D(1.0f / halfSize, 0.0f, 0.0f);
    m.y = Vector3D(0.0f, 1.0f / halfSize, 0.0f);
    m.z = Vector3D(0.0f, 0.0f, 1.0f);
    m.w = Vector3D(-cx / halfSize, -cy / halfSize, z);
    return m;
}

Matrix3D Rotation()
{
    Matrix3D m;
    m.x = Vector3D(1.0f, 0.0f, 0.0f);
    m.y = Vector3D(0.0f, 1.0f, 0.0f);
    m.z = Vector3D(0.0f, 0.0f, 1.0f);
    m.w = Vector3D(0.0f, 0.0f, 0.0f);
    return m;
}

class PaintTest : public RenderTest
{
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        ResourceSystem::Instance()->Init();
        Asset::Register();
        TextureAsset::Register();
        TextureAsset::AllocateTouchBuffer();
        m_Handles.Init(4, 4, 16);
        m_pBrush = MakeBrush(255);
    }
    void TearDown() override
    {
        m_Handles.Uninit();
        for (TextureAsset* pTexture : m_Added)
            ResourceSystem::Instance()->RemoveResource(pTexture);
        for (TextureAsset* pTexture : m_Textures)
        {
            pTexture->Uninit();
            delete pTexture;
        }
        TextureAsset::DeallocateTouchBuffer();
        ResourceSystem::Instance()->Uninit();
        // Painting grows the process-wide seam box until a seam repair empties it; most tests paint without one.
        CPUModel::m_SeamEdgesTop = CPUModel::m_SeamEdgesLeft = CPUModel::MAX_SCAN_CONVERT_HEIGHT;
        CPUModel::m_SeamEdgesBottom = CPUModel::m_SeamEdgesRight = 0;
        RenderTest::TearDown();
    }

    /// A fixture texture with its copies, not in the resource system.
    TextureAsset* Load(const char* pFixture)
    {
        BytesStream stream(ReadFixture(pFixture));
        TextureAsset* pTexture = new TextureAsset;
        m_Textures.push_back(pTexture);
        pTexture->Resource::Init(pFixture, false);
        pTexture->Init("TextureAsset", stream.Get());
        pTexture->AllocateCopiesOfTexture();
        return pTexture;
    }
    /// Loaded, added and appended to the drawing entries.
    TextureAsset* AddDrawing(const char* pFixture)
    {
        TextureAsset* pTexture = Load(pFixture);
        ResourceSystem::Instance()->AddResource(pTexture);
        m_Added.push_back(pTexture);
        ResourceHandleScope scope(pTexture);
        m_Handles.Add(scope.GetHandle());
        return pTexture;
    }
    void AddPlaceholder()
    {
        ResourceHandleScope scope(ResourceID::m_Empty);
        m_Handles.Add(scope.GetHandle());
    }
    /// A 4 x 4 brush of one alpha (a colour-index texture without palette reads alpha = index / 255).
    TextureAsset* MakeBrush(u8 alpha)
    {
        m_BrushTexels.emplace_back(new u8[32]);
        std::memset(m_BrushTexels.back().get(), alpha, 32);
        TextureAsset* pBrush = new TextureAsset;
        m_Textures.push_back(pBrush);
        pBrush->Init(8, 4, GX_TF_C8, m_BrushTexels.back().get(), false);
        return pBrush;
    }
    PaintBrush Brush(u32 tint = kRed, float halfSize = 2.5f) const
    {
        return PaintBrush{m_pBrush, tint, halfSize, halfSize, 1.0f, 0.0f};
    }
    /// A stamp along +z through (x, y) with the camera upright.
    void Stamp(CPUModel* pModel, float x, float y, bool continueStroke, const PaintBrush& brush, bool fade = false)
    {
        ModelPainter::PaintAlongRay(pModel, m_Handles, Vector3D(x, y, -5.0f), Vector3D(x, y, 5.0f),
                                    Vector3D(0.0f, 1.0f, 0.0f), brush, continueStroke, fade, &m_Stroke);
    }
    /// Everything a stamp does to one texture for a brush frame given directly, without seam repair.
    void Rasterize(CPUModel* pModel, TextureAsset* pTexture, const Matrix3D& toBrush, const Matrix3D& toFrame, u32 tint,
                   bool fade, const TextureAsset* pBrush = nullptr)
    {
        pModel->FlagBackfacingTriangles(Rotation());
        pModel->TransformVertexPositions(toBrush);
        pModel->TransformVertexNormals(toFrame);
        TextureAsset::ClearTouchBuffer();
        for (int t = 0; t < pModel->GetNumTriangles(); ++t)
        {
            int fans = pModel->ClipTriangle(t);
            for (int j = 0; j < fans; ++j)
                if (pModel->ScanConvertEdges(j, pTexture))
                    pModel->RasterizeTriangle(pTexture, pBrush ? pBrush : m_pBrush, tint, fade);
        }
    }
    static std::vector<u8> Bytes(const TextureAsset* pTexture)
    {
        return std::vector<u8>(pTexture->GetBlock(), pTexture->GetBlock() + pTexture->GetHeader().totalSize);
    }
    static u8 Coverage(const TextureAsset* pTexture, int x, int y)
    {
        return pTexture->GetCopyOfTexture(3)[x + y * pTexture->GetWidth()];
    }
    static float Red(const TextureAsset* pTexture, int x, int y)
    {
        float r = -1, g, b, a;
        pTexture->Read(x, y, &r, &g, &b, &a);
        return r;
    }

    ResourceHandleList m_Handles;
    PaintStroke m_Stroke;
    TextureAsset* m_pBrush = nullptr;
    std::vector<TextureAsset*> m_Textures;
    std::vector<TextureAsset*> m_Added;
    std::vector<std::unique_ptr<u8[]>> m_BrushTexels;
};

TEST_F(PaintTest, AStampPaintsTheTintByTheBrushAlphaWhereTheRayMeetsTheModel)
{
    for (const char* pFixture : {"PaintC8.texture", "PaintRGB565.texture"})
    {
        SCOPED_TRACE(pFixture);
        m_Handles.Clear();
        m_Stroke = PaintStroke();
        TextureAsset* pTexture = AddDrawing(pFixture);
        TextureAsset* pExpected = Load(pFixture);
        // Two squares of 6 units, 4 units apart, each on texels of its own: the first from column
        // and row 3.5 to 7.5, the second from 9.5 to 12.5.
        std::vector<Triangle> triangles;
        const Vector3D facing(0.0f, 0.0f, -1.0f);
        AddSquare(&triangles, Vector3D(0.0f, 0.0f, 0.0f), 0, facing, 6.0f, Vector2D(3.5f / kSquare, 3.5f / kSquare),
                  Vector2D(7.5f / kSquare, 7.5f / kSquare));
        AddSquare(&triangles, Vector3D(10.0f, 0.0f, 0.0f), 0, facing, 6.0f, Vector2D(9.5f / kSquare, 9.5f / kSquare),
                  Vector2D(12.5f / kSquare, 12.5f / kSquare));
        auto pModel = MakeModel(triangles);

        // Half the tint's alpha, on the first square only: the brush box reaches 4 units from the hit.
        const u32 tint = 0x80FF0000u;
        const float alpha = 128.0f / 255.0f;
        Stamp(pModel.get(), 3.0f, 3.0f, false, Brush(tint, 4.0f));
        // Rows 3 to 7 (floor to floor) and columns 3 to 8 (floor to ceiling); seam repair then gives
        // the ring around them the painted texels' coverage, here the same alpha.
        for (int y = 2; y <= 8; ++y)
            for (int x = 2; x <= 9; ++x)
                pExpected->Write(x, y, alpha, 0.0f, 0.0f);
        EXPECT_EQ(Bytes(pExpected), Bytes(pTexture));
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(0, pTexture->GetCopyOfTexture(3)[i]) << "coverage lasts only until the seam repair";
        EXPECT_TRUE(m_Stroke.savedCopy);
        EXPECT_EQ(-1.0f, m_Stroke.lastX);

        // A continuing stamp on the second square paints there (rows 9 to 12, columns 9 to 13)
        // and leaves the first alone. Seam repair keeps two texels from the border, so its ring
        // stops at row and column 13.
        Stamp(pModel.get(), 13.0f, 3.0f, true, Brush(kRed, 4.0f));
        for (int y = 8; y <= 13; ++y)
            for (int x = 8; x <= 13; ++x)
                pExpected->Write(x, y, 1.0f, 0.0f, 0.0f);
        EXPECT_EQ(Bytes(pExpected), Bytes(pTexture));
        EXPECT_FLOAT_EQ(11.0f / kSquare, m_Stroke.lastX);
    }
}

TEST_F(PaintTest, StampsFollowTheStrokeRulesAndAPlaceholderSurfaceIsLeftAlone)
{
    TextureAsset* pTexture = AddDrawing("PaintC8.texture");
    AddPlaceholder();
    std::vector<Triangle> triangles;
    AddSquare(&triangles, Vector3D(0.0f, 0.0f, 0.0f), 0);
    AddSquare(&triangles, Vector3D(20.0f, 0.0f, 0.0f), 1);
    auto pModel = MakeModel(triangles);
    std::vector<u8> blank = Bytes(pTexture);

    // The first stamp of a stroke saves the stroke's start and leaves no last coordinates, so a
    // continuing stamp at the same texel still paints.
    Stamp(pModel.get(), 7.0f, 7.0f, false, Brush(0x40FFFFFFu));
    EXPECT_EQ(-1.0f, m_Stroke.lastX);
    EXPECT_EQ(-1.0f, m_Stroke.lastY);
    float once = Red(pTexture, 7, 7);
    EXPECT_GT(once, 0.0f);
    Stamp(pModel.get(), 7.0f, 7.0f, true, Brush(0x40FFFFFFu));
    float twice = Red(pTexture, 7, 7);
    EXPECT_GT(twice, once);
    EXPECT_FLOAT_EQ(7.0f / kSquare, m_Stroke.lastX);
    EXPECT_FLOAT_EQ(7.0f / kSquare, m_Stroke.lastY);
    // Less than a texel from the last continuing stamp: nothing.
    std::vector<u8> after = Bytes(pTexture);
    Stamp(pModel.get(), 7.3f, 6.8f, true, Brush(0x40FFFFFFu));
    EXPECT_EQ(after, Bytes(pTexture));
    EXPECT_FLOAT_EQ(7.0f / kSquare, m_Stroke.lastX);

    // The placeholder's square: nothing changes, the last coordinates stay.
    Stamp(pModel.get(), 27.0f, 3.0f, true, Brush());
    EXPECT_EQ(after, Bytes(pTexture));
    EXPECT_FLOAT_EQ(7.0f / kSquare, m_Stroke.lastX);
    // Beside the model: nothing either.
    Stamp(pModel.get(), -3.0f, 3.0f, false, Brush());
    EXPECT_EQ(after, Bytes(pTexture));

    // Slot 0 holds the stroke's start: restoring it, as the brush does before each stamp, brings
    // the texture back to its bytes before the stroke.
    pTexture->RetrieveCopyOfTexture(ModelPainter::StrokeCopySlot);
    EXPECT_EQ(blank, Bytes(pTexture));
}

TEST_F(PaintTest, AlphaFadesWithDepthAndWithTheSurfacesAngleToTheBrush)
{
    TextureAsset* pTexture = Load("PaintRGB565.texture");
    std::vector<Triangle> flat;
    AddSquare(&flat, Vector3D(0.0f, 0.0f, 0.0f), 0);
    auto pModel = MakeModel(flat);
    auto coverageAt = [&](float z, bool fade)
    {
        std::memset(pTexture->GetCopyOfTexture(3), 0, 256);
        Rasterize(pModel.get(), pTexture, ToBrush(7.0f, 7.0f, 2.5f, z), Rotation(), 0xFFFFFFFFu, fade);
        return Coverage(pTexture, 7, 7);
    };
    EXPECT_EQ(0xFF, coverageAt(0.0f, false));
    EXPECT_NEAR(127, coverageAt(0.875f, false), 1);
    EXPECT_NEAR(127, coverageAt(-0.875f, false), 1);
    // A surface square to the brush's axis loses nothing to the normal fade.
    EXPECT_EQ(0xFF, coverageAt(0.0f, true));

    // Normals tilted away from the brush's axis.
    for (float degrees : {40.0f, 50.0f})
    {
        SCOPED_TRACE(degrees);
        float radians = degrees * 3.14159265f / 180.0f;
        std::vector<Triangle> tilted;
        AddSquare(&tilted, Vector3D(0.0f, 0.0f, 0.0f), 0, Vector3D(std::sin(radians), 0.0f, -std::cos(radians)));
        pModel = MakeModel(tilted);
        std::vector<u8> before = Bytes(pTexture);
        u8 faded = coverageAt(0.0f, true);
        if (degrees < 45.0f)
        {
            EXPECT_NEAR(255.0f / 3.0f, faded, 4.0f);
        }
        else
        {
            // Too steep: touched, not painted.
            EXPECT_EQ(1, faded);
            EXPECT_EQ(before, Bytes(pTexture));
        }
        EXPECT_EQ(0xFF, coverageAt(0.0f, false));
    }
}

TEST_F(PaintTest, AFaintBrushOnlyTouchesAndOverlapsBlendOnce)
{
    TextureAsset* pTexture = Load("PaintRGB565.texture");
    std::vector<Triangle> twice;
    AddSquare(&twice, Vector3D(0.0f, 0.0f, 0.0f), 0);
    AddSquare(&twice, Vector3D(0.0f, 0.0f, 0.0f), 0);
    auto pModel = MakeModel(twice);

    // Brush alpha 0.02 under a tint of alpha 1: below what a channel can show.
    std::vector<u8> before = Bytes(pTexture);
    Rasterize(pModel.get(), pTexture, ToBrush(7.0f, 7.0f, 2.5f), Rotation(), 0xFFFFFFFFu, false, MakeBrush(5));
    EXPECT_EQ(before, Bytes(pTexture));
    EXPECT_EQ(1, Coverage(pTexture, 7, 7));
    EXPECT_EQ(0, Coverage(pTexture, 1, 1));

    // Two squares over the same texels, half alpha white on black: one blend, not two.
    Rasterize(pModel.get(), pTexture, ToBrush(7.0f, 7.0f, 2.5f), Rotation(), 0x80FFFFFFu, false);
    EXPECT_NEAR(128.0f / 255.0f, Red(pTexture, 7, 7), 0.5f / 31.0f);
    EXPECT_EQ(128, Coverage(pTexture, 7, 7));
}

TEST_F(PaintTest, ATriangleFacingAwayFromTheBrushIsNeitherTransformedNorPainted)
{
    TextureAsset* pTexture = Load("PaintC8.texture");
    std::vector<Triangle> triangles;
    AddSquare(&triangles, Vector3D(0.0f, 0.0f, 0.0f), 0);
    // Turned to face +z, away from a brush looking along +z.
    for (Triangle& t : triangles)
    {
        std::swap(t.p[1], t.p[2]);
        std::swap(t.uv[1], t.uv[2]);
        t.normal = Vector3D(0.0f, 0.0f, 1.0f);
    }
    auto pModel = MakeModel(triangles);
    const Vector3D marker(123.0f, 456.0f, 789.0f);
    for (int c = 0; c < 6; ++c)
        pModel->m_pVertexPositions_2[c] = pModel->m_pVertexNormals_2[c] = marker;
    std::vector<u8> before = Bytes(pTexture);
    Rasterize(pModel.get(), pTexture, ToBrush(7.0f, 7.0f, 2.5f), Rotation(), kRed, false);
    EXPECT_EQ(1, pModel->m_pBackfacing[0]);
    EXPECT_EQ(1, pModel->m_pBackfacing[1]);
    for (int c = 0; c < 6; ++c)
    {
        EXPECT_EQ(marker, pModel->m_pVertexPositions_2[c]);
        EXPECT_EQ(marker, pModel->m_pVertexNormals_2[c]);
    }
    EXPECT_EQ(0, pModel->ClipTriangle(0));
    EXPECT_EQ(before, Bytes(pTexture));
}

TEST_F(PaintTest, ClippingToTheBrushSquareGivesAFanOfAtMostSevenCorners)
{
    std::vector<Triangle> triangles;
    AddSquare(&triangles, Vector3D(0.0f, 0.0f, 0.0f), 0);
    auto pModel = MakeModel(triangles);
    pModel->FlagBackfacingTriangles(Rotation());
    struct Case
    {
        float cx, cy, half, z;
        int fans;
    } cases[] = {
        // Wholly inside the square: the triangle as it is.
        {7.5f, 7.5f, 20.0f, 0.0f, 1},
        // The square inside the triangle: its four corners.
        {3.0f, 10.0f, 1.0f, 0.0f, 2},
        // Wholly outside, beyond one side.
        {40.0f, 7.0f, 2.0f, 0.0f, 0},
        // Beyond the brush box's depth.
        {7.0f, 7.0f, 20.0f, 1.5f, 0},
        // Over one corner of the triangle and its long edge: five corners.
        {1.0f, 8.0f, 4.0f, 0.0f, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.cx);
        pModel->TransformVertexPositions(ToBrush(c.cx, c.cy, c.half, c.z));
        pModel->TransformVertexNormals(Rotation());
        int fans = pModel->ClipTriangle(0);
        EXPECT_EQ(c.fans, fans);
        const ClipVertex* pResult = CPUModel::m_ClipVertices + CPUModel::m_ClipIndex * CPUModel::MAX_CLIP_VERTICES;
        for (int v = 0; fans && v < fans + 2; ++v)
        {
            EXPECT_LE(std::fabs(pResult[v].position.x), 1.0f + 1e-5f);
            EXPECT_LE(std::fabs(pResult[v].position.y), 1.0f + 1e-5f);
            // Texture coordinates follow the position.
            EXPECT_NEAR(c.cx + pResult[v].position.x * c.half, pResult[v].uv.x * kSquare, 1e-4f);
            EXPECT_NEAR(c.cy + pResult[v].position.y * c.half, pResult[v].uv.y * kSquare, 1e-4f);
        }
    }

    // Each side of this triangle cuts one corner off the unit square: seven corners, five fans.
    std::vector<Triangle> cutter(1);
    cutter[0].p[0] = Vector3D(0.0f, 1.5f, 0.0f);
    cutter[0].p[1] = Vector3D(2.5f / 1.3f, 1.5f - 2.5f / 1.3f, 0.0f);
    cutter[0].p[2] = Vector3D(-2.5f / 0.7f, 1.5f - 2.5f / 0.7f, 0.0f);
    for (int c = 0; c < 3; ++c)
        cutter[0].uv[c] = Vector2D(0.5f, 0.5f);
    cutter[0].normal = Vector3D(0.0f, 0.0f, -1.0f);
    cutter[0].material = 0;
    auto pCutter = MakeModel(cutter);
    pCutter->FlagBackfacingTriangles(Rotation());
    pCutter->TransformVertexPositions(Rotation());
    pCutter->TransformVertexNormals(Rotation());
    EXPECT_EQ(CPUModel::MAX_CLIP_VERTICES - 2, pCutter->ClipTriangle(0));
    EXPECT_EQ(CPUModel::MAX_CLIP_VERTICES, CPUModel::m_ClipCount);
}

TEST_F(PaintTest, SeamRepairColoursUntouchedNeighboursAndClearsTheCoverage)
{
    TextureAsset* pTexture = Load("PaintRGB565.texture");
    u8* pCoverage = pTexture->GetCopyOfTexture(3);
    std::vector<Triangle> triangles;
    AddSquare(&triangles, Vector3D(0.0f, 0.0f, 0.0f), 0);
    auto pModel = MakeModel(triangles);
    // Painted at (6, 6) with 255 and (7, 6) with 127; (6, 7) touched without paint.
    pCoverage[6 + 6 * 16] = 255;
    pCoverage[7 + 6 * 16] = 127;
    pCoverage[6 + 7 * 16] = 1;
    pCoverage[2 + 12 * 16] = 200;
    CPUModel::m_SeamEdgesTop = CPUModel::m_SeamEdgesBottom = 6;
    CPUModel::m_SeamEdgesLeft = 6;
    CPUModel::m_SeamEdgesRight = 7;
    pModel->FixSeams(pTexture, 0xFFFFFFFFu);

    // (5, 5) sees only the 255; (8, 6) only the 127; (7, 7) both (the 1 does not count).
    EXPECT_NEAR(1.0f, Red(pTexture, 5, 5), 0.5f / 31.0f);
    EXPECT_NEAR(127.0f / 255.0f, Red(pTexture, 8, 6), 0.5f / 31.0f);
    EXPECT_NEAR(191.0f / 255.0f, Red(pTexture, 7, 7), 0.5f / 31.0f);
    // Texels with coverage keep their colour, texels out of reach stay black.
    EXPECT_EQ(0.0f, Red(pTexture, 6, 6));
    EXPECT_EQ(0.0f, Red(pTexture, 6, 7));
    EXPECT_EQ(0.0f, Red(pTexture, 9, 6));
    // The coverage is cleared around the box (four texels beyond it), not beyond.
    EXPECT_EQ(0, pCoverage[6 + 6 * 16]);
    EXPECT_EQ(0, pCoverage[6 + 7 * 16]);
    EXPECT_EQ(200, pCoverage[2 + 12 * 16]);
    EXPECT_EQ(CPUModel::MAX_SCAN_CONVERT_HEIGHT, CPUModel::m_SeamEdgesTop);
    EXPECT_EQ(0, CPUModel::m_SeamEdgesRight);
}

TEST_F(PaintTest, OversizedTexturesAndOutsideCoordinatesAreRefused)
{
    std::vector<Triangle> triangles;
    AddSquare(&triangles, Vector3D(0.0f, 0.0f, 0.0f), 0);
    auto pModel = MakeModel(triangles);
    struct Size
    {
        u16 width, height;
    } sizes[] = {{8, 520}, {1024, 264}};
    for (const Size& size : sizes)
    {
        std::vector<u8> texels(static_cast<size_t>(size.width) * size.height, 0);
        TextureAsset big;
        big.Init(size.width, size.height, GX_TF_C8, texels.data(), false);
        big.AllocateCopiesOfTexture();
        Rasterize(pModel.get(), &big, ToBrush(7.0f, 7.0f, 2.5f), Rotation(), kRed, false);
        EXPECT_TRUE(m_Asserts.Consume("too big"));
        while (m_Asserts.Consume("too big"))
        {
        }
        EXPECT_EQ(std::vector<u8>(texels.size(), 0), texels);
        EXPECT_EQ(0, big.GetCopyOfTexture(3)[0]);
        big.Uninit();
    }

    TextureAsset* pTexture = Load("PaintC8.texture");
    triangles[0].uv[1] = Vector2D(0.0f, 1.25f);
    pModel = MakeModel(triangles);
    std::vector<u8> before = Bytes(pTexture);
    Rasterize(pModel.get(), pTexture, ToBrush(7.0f, 7.0f, 20.0f), Rotation(), kRed, false);
    ExpectAssert("UV coordinates outside of [0.0, 1.0] range!");
    // The other triangle paints.
    EXPECT_NE(before, Bytes(pTexture));
    EXPECT_EQ(0, Coverage(pTexture, 1, 14));
    EXPECT_EQ(0xFF, Coverage(pTexture, 14, 1));
}

TEST_F(PaintTest, TheBrushBoxStandsOnTheHitUprightToTheCameraAndTurnsByItsAngle)
{
    PaintBrush brush{m_pBrush, kRed, 2.0f, 3.0f, 0.5f, 1.5707964f};
    Matrix box, frame;
    // The interpolated normal, two long, is kept as it is: look (0, 0, 2), right (1, 0, 0), up (0, 2, 0).
    ASSERT_TRUE(ModelPainter::GetBrushFrame(brush, Vector3D(1.0f, 2.0f, 3.0f), Vector3D(0.0f, 0.0f, -2.0f),
                                            Vector3D(0.0f, 1.0f, 0.0f), &box, &frame));
    // A quarter turn: the box's x runs along up x height, its y against right x width.
    struct Row
    {
        Vector actual;
        Vector3D expected;
    } rows[] = {{box.GetRight(), {0.0f, 6.0f, 0.0f}},   {box.GetUp(), {-2.0f, 0.0f, 0.0f}},
                {box.GetLook(), {0.0f, 0.0f, 1.0f}},    {box.GetTranslation(), {1.0f, 2.0f, 3.0f}},
                {frame.GetRight(), {0.0f, 2.0f, 0.0f}}, {frame.GetUp(), {-1.0f, 0.0f, 0.0f}},
                {frame.GetLook(), {0.0f, 0.0f, 2.0f}},  {frame.GetTranslation(), {1.0f, 2.0f, 3.0f}}};
    for (const Row& row : rows)
    {
        EXPECT_NEAR(row.expected.x, row.actual.GetX(), 1e-5f);
        EXPECT_NEAR(row.expected.y, row.actual.GetY(), 1e-5f);
        EXPECT_NEAR(row.expected.z, row.actual.GetZ(), 1e-5f);
    }

    // No frame for a normal along the camera's up, or a box without size.
    EXPECT_FALSE(ModelPainter::GetBrushFrame(brush, Vector3D(0.0f, 0.0f, 0.0f), Vector3D(0.0f, -1.0f, 0.0f),
                                             Vector3D(0.0f, 1.0f, 0.0f), &box, &frame));
    brush.depth = 0.0f;
    EXPECT_FALSE(ModelPainter::GetBrushFrame(brush, Vector3D(0.0f, 0.0f, 0.0f), Vector3D(0.0f, 0.0f, -1.0f),
                                             Vector3D(0.0f, 1.0f, 0.0f), &box, &frame));
    // Such a stamp does nothing at all.
    TextureAsset* pTexture = AddDrawing("PaintC8.texture");
    std::vector<Triangle> triangles;
    AddSquare(&triangles, Vector3D(0.0f, 0.0f, 0.0f), 0);
    auto pModel = MakeModel(triangles);
    std::vector<u8> before = Bytes(pTexture);
    ModelPainter::PaintAlongRay(pModel.get(), m_Handles, Vector3D(7.0f, 7.0f, -5.0f), Vector3D(7.0f, 7.0f, 5.0f),
                                Vector3D(0.0f, 0.0f, 1.0f), Brush(), false, false, &m_Stroke);
    EXPECT_EQ(before, Bytes(pTexture));
    EXPECT_FALSE(m_Stroke.savedCopy);
}

class PaintViewportTest : public PaintTest
{
protected:
    void SetUp() override
    {
        PaintTest::SetUp();
        RenderSystem::Register();
        DefaultRenderSystem::Register();
        VITestReset();
        m_pSystem = new DefaultRenderSystem;
        RenderSystem::SetActiveRenderSystem(m_pSystem);
        m_pSystem->Init();
    }
    void TearDown() override
    {
        m_pSystem->Uninit();
        delete m_pSystem;
        PaintTest::TearDown();
    }
    DefaultRenderSystem* m_pSystem = nullptr;
};

TEST_F(PaintViewportTest, ThePointerPicksThroughTheMainViewportsCamera)
{
    TextureAsset* pTexture = AddDrawing("PaintRGB565.texture");
    std::vector<Triangle> triangles;
    AddSquare(&triangles, Vector3D(0.0f, 0.0f, 0.0f), 0);
    auto pModel = MakeModel(triangles);
    Matrix world(Vector(1.0f, 0.0f, 0.0f), Vector(0.0f, 1.0f, 0.0f), Vector(0.0f, 0.0f, 1.0f),
                 Vector(-8.0f, -7.0f, 10.0f));
    // Without the viewport: nothing.
    m_pSystem->RemoveViewport("MainViewport");
    ModelPainter::Paint(pModel.get(), m_Handles, world, Brush(), Vector(0.0f, 0.0f, 0.0f), true, false, &m_Stroke);
    EXPECT_EQ(-1.0f, m_Stroke.lastX);

    IViewport* pViewport = m_pSystem->AddViewport("MainViewport");
    ASSERT_NE(nullptr, pViewport);
    ASSERT_NE(nullptr, pViewport->GetCamera());
    pViewport->GetCamera()->SetOrthographicDimensions(16.0f, 16.0f);
    ShortRect rect;
    pViewport->GetRect(&rect);
    float halfWidth = 0.5f * (rect.m_Right - rect.m_Left), halfHeight = 0.5f * (rect.m_Bottom - rect.m_Top);
    // The orthographic camera is 16 units wide and looks along +z from the origin: an eighth of the
    // half width right of the centre and a sixteenth of the half height up is one unit right and
    // half a unit up, model point (9, 7.5).
    ModelPainter::Paint(pModel.get(), m_Handles, world, Brush(kRed, 1.0f),
                        Vector(halfWidth * 1.125f, halfHeight * (1.0f - 1.0f / 16.0f), 0.0f), true, false, &m_Stroke);
    EXPECT_FLOAT_EQ(9.0f / kSquare, m_Stroke.lastX);
    EXPECT_NEAR(7.5f / kSquare, m_Stroke.lastY, 1e-4f);
    EXPECT_EQ(1.0f, Red(pTexture, 9, 7));
    EXPECT_EQ(0.0f, Red(pTexture, 4, 7));
}
} // namespace
