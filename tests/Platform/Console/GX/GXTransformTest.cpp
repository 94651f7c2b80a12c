/*
 * Checks how vertices, depth and texture coordinates are carried from matrices and viewport to
 * pixels. The first group fills the shared state through the setters, then transforms a hand-made
 * vertex or reads the state or frame buffer back. The second group draws quads and inspects the
 * fragments that a hook collects in a static list. That list has to be emptied before a new
 * drawing is examined, since a lookup returns the oldest fragment at a pixel.
 */
#include "Platform/Console/GX/GXTransform.h"
#include "tests/Platform/Console/GX/GXStateFixture.h"

namespace
{
class GXTransformTest : public GXStateFixture
{
protected:
    // Copies the matrix indices from the current state, as for a vertex that brings none of its
    // own. Call it after the matrices and generators are selected, because later changes do not
    // reach the vertex.
    static GXDecodedVertex At(f32 x, f32 y, f32 z)
    {
        GXDecodedVertex v{};
        v.pnIdx = g_GX.currentPosMtx;
        for (u32 i = 0; i < GX_MAX_TEXCOORD; ++i)
            v.texMtxIdx[i] = g_GX.texGen[i].mtx;
        v.pos[0] = x;
        v.pos[1] = y;
        v.pos[2] = z;
        return v;
    }

    static void Translation(Mtx m, f32 x, f32 y, f32 z)
    {
        C_MTXIdentity(m);
        m[0][3] = x;
        m[1][3] = y;
        m[2][3] = z;
    }
};

// With near 2 and far 10 the perspective z row is -0.25 z - 2.5: z = -2 gives -2 with w = 2, and z
// = -10 gives 0. The orthographic row -0.125 z - 1.25 gives -1 with w = 1, then 0. Hence one pair
// of checks covers both types.
TEST_F(GXTransformTest, ProjectionsKeepNearAtMinusWAndFarAtZero)
{
    Mtx id;
    C_MTXIdentity(id);
    GXLoadPosMtxImm(id, GX_PNMTX0);
    for (GXProjectionType type : {GX_PERSPECTIVE, GX_ORTHOGRAPHIC})
    {
        SCOPED_TRACE(::testing::Message() << "type " << type);
        Mtx44 p;
        if (type == GX_PERSPECTIVE)
            C_MTXPerspective(p, 90.0f, 1.0f, 2.0f, 10.0f);
        else
            C_MTXOrtho(p, 1.0f, -1.0f, -1.0f, 1.0f, 2.0f, 10.0f);
        GXSetProjection(p, type);
        GXVertexOut nearV, farV;
        GXTransformVertex(At(1.0f, 1.0f, -2.0f), &nearV);
        GXTransformVertex(At(0.0f, 0.0f, -10.0f), &farV);
        EXPECT_FLOAT_EQ(nearV.clip[2], -nearV.clip[3]);
        EXPECT_FLOAT_EQ(farV.clip[2], 0.0f);
        if (type == GX_PERSPECTIVE)
        {
            EXPECT_FLOAT_EQ(nearV.clip[3], 2.0f);
            EXPECT_FLOAT_EQ(nearV.clip[0] / nearV.clip[3], 0.5f);
        }
        else
        {
            EXPECT_FLOAT_EQ(nearV.clip[3], 1.0f);
            EXPECT_FLOAT_EQ(nearV.clip[0], 1.0f);
        }
        f32 back[7];
        GXGetProjectionv(back);
        // The first of the seven values holds the projection type, 0 for perspective and 1 for
        // orthographic.
        EXPECT_EQ(back[0], type == GX_PERSPECTIVE ? 0.0f : 1.0f);
    }
}

TEST_F(GXTransformTest, DepthFollowsViewportRangeAndZScaleOffset)
{
    SetPixelCamera(8, 8);
    SetColorFormat();
    struct Case
    {
        f32 nearZ, farZ, scale, offset, z;
        u32 expect;
    };
    // Depth is near + (far - near) x -z, then scaled, offset, limited and rounded to 24 bits: 0.25
    // x 16777215 rounds to 4194304, and a range starting at 0.5 gives 0.625, so 10485759. An
    // offset of 1 would exceed the largest depth and is held at it.
    const Case cases[] = {
        {0.0f, 1.0f, 1.0f, 0.0f, -0.25f, 4194304u},
        {0.5f, 1.0f, 1.0f, 0.0f, -0.25f, 10485759u},
        {0.0f, 1.0f, 1.0f, 1.0f, -0.25f, (u32)GX_MAX_Z24},
        {0.0f, 1.0f, 0.5f, 0.0f, -0.5f, 4194304u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.nearZ << " " << c.scale << " " << c.offset);
        ClearEfb(GXColor{0, 0, 0, 255});
        GXSetViewport(0, 0, 8, 8, c.nearZ, c.farZ);
        GXSetZScaleOffset(c.scale, c.offset);
        GXBegin(GX_QUADS, GX_VTXFMT0, 4);
        const f32 corners[4][2] = {{0, 0}, {8, 0}, {8, 8}, {0, 8}};
        for (const auto& k : corners)
        {
            GXPosition3f32(k[0], k[1], c.z);
            GXColor4u8(255, 255, 255, 255);
        }
        GXEnd();
        EXPECT_EQ(GXEfbReadDepth(3, 4), c.expect);
    }
}

TEST_F(GXTransformTest, MatricesLoadedByIndexFromArrays)
{
    // Host-order arrays of 3 x 4 position matrices (stride 48) and 3 x 3 normal matrices (stride 36).
    f32 pos[2][12] = {};
    f32 nrm[2][9] = {};
    for (u32 k = 0; k < 2; ++k)
    {
        // Entries 0, 5 and 10 are the diagonal of a row-major 3 x 4 matrix, and entry 3 is the x
        // translation: 5 for the first matrix, 10 for the second.
        pos[k][0] = pos[k][5] = pos[k][10] = 1.0f;
        pos[k][3] = 5.0f * (f32)(k + 1);
        nrm[k][0] = nrm[k][4] = nrm[k][8] = (f32)(k + 1);
    }
    GXSetArray(GX_POS_MTX_ARRAY, pos, 48);
    GXSetArray(GX_NRM_MTX_ARRAY, nrm, 36);
    GXLoadPosMtxIndx(1, GX_PNMTX2);
    GXLoadNrmMtxIndx3x3(1, GX_PNMTX2);
    // Matrix memory is addressed by row, so the id names the first row and id + 2 the third.
    EXPECT_EQ(g_GX.posTexMem[GX_PNMTX2][3], 10.0f);
    EXPECT_EQ(g_GX.nrmMem[GX_PNMTX2 + 2][2], 2.0f);

    GXLoadPosMtxImm((const f32(*)[4])pos[0], 62);
    EXPECT_TRUE(TakeWarning("GXLoadPosMtxImm: matrix id 62 out of range"));
    GXSetArray(GX_TEX_MTX_ARRAY, nullptr, 48);
    GXLoadTexMtxIndx(0, GX_TEXMTX0, GX_MTX3x4);
    EXPECT_TRUE(TakeWarning("no matrix array"));
}

TEST_F(GXTransformTest, TextureCoordinateGeneration)
{
    Mtx scale;
    C_MTXIdentity(scale);
    scale[0][0] = 2.0f;
    scale[1][3] = 0.5f;
    GXLoadTexMtxImm(scale, GX_TEXMTX1, GX_MTX2x4);
    Mtx proj;
    C_MTXIdentity(proj);
    // The third row becomes (0, 0, 0, 4), so q is 4 whatever the position; the post matrix then
    // adds 1, giving (3, 4, 5).
    proj[2][2] = 0.0f;
    proj[2][3] = 4.0f;
    GXLoadTexMtxImm(proj, GX_TEXMTX2, GX_MTX3x4);
    Mtx post;
    Translation(post, 0.0f, 0.0f, 1.0f);
    GXLoadTexMtxImm(post, GX_PTTEXMTX3, GX_MTX3x4);

    GXSetNumTexGens(4);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX1);
    GXSetTexCoordGen2(GX_TEXCOORD1, GX_TG_MTX3x4, GX_TG_POS, GX_TEXMTX2, FALSE, GX_PTTEXMTX3);
    GXSetTexCoordGen(GX_TEXCOORD2, GX_TG_MTX3x4, GX_TG_NRM, GX_IDENTITY);
    // Same normal as the generator before, but normalised: (0, 3, 4) has length 5 and becomes (0,
    // 0.6, 0.8).
    GXSetTexCoordGen2(GX_TEXCOORD3, GX_TG_MTX3x4, GX_TG_NRM, GX_IDENTITY, TRUE, GX_PTIDENTITY);

    GXDecodedVertex v = At(3.0f, 4.0f, 5.0f);
    v.tex[0][0] = 0.25f;
    v.tex[0][1] = 0.75f;
    v.nbt[0][0] = 0.0f;
    v.nbt[0][1] = 3.0f;
    v.nbt[0][2] = 4.0f;
    v.hasNormal = 1;
    GXVertexOut out;
    GXTransformVertex(v, &out);
    EXPECT_FLOAT_EQ(out.tc[0][0], 0.5f);
    EXPECT_FLOAT_EQ(out.tc[0][1], 1.25f);
    EXPECT_FLOAT_EQ(out.tc[0][2], 1.0f);
    EXPECT_FLOAT_EQ(out.tc[1][0], 3.0f);
    EXPECT_FLOAT_EQ(out.tc[1][1], 4.0f);
    EXPECT_FLOAT_EQ(out.tc[1][2], 5.0f);
    EXPECT_FLOAT_EQ(out.tc[2][1], 3.0f);
    EXPECT_FLOAT_EQ(out.tc[3][1], 0.6f);
    EXPECT_FLOAT_EQ(out.tc[3][2], 0.8f);

    // A per-vertex texture matrix index replaces the generator's matrix.
    v.texMtxIdx[0] = GX_IDENTITY;
    GXTransformVertex(v, &out);
    EXPECT_FLOAT_EQ(out.tc[0][0], 0.25f);
}
} // namespace

namespace
{
std::vector<GXFragment> s_Fragments;

// Appends without a lock, which fits the single raster thread chosen in the base SetUp.
void Record(const GXFragment& f)
{
    s_Fragments.push_back(f);
}

class GXTexCoordRasterTest : public GXStateFixture
{
protected:
    void SetUp() override
    {
        GXStateFixture::SetUp();
        s_Fragments.clear();
        GXTestSetFragmentHook(&Record);
    }
    void TearDown() override
    {
        GXTestSetFragmentHook(nullptr);
        GXStateFixture::TearDown();
    }

    // Null when the pixel was not drawn. The pointer refers into the list and is invalid once the
    // list is cleared or grows.
    const GXFragment* At(s32 x, s32 y)
    {
        for (const GXFragment& f : s_Fragments)
        {
            if (f.x == x && f.y == y)
                return &f;
        }
        return nullptr;
    }
};

TEST_F(GXTexCoordRasterTest, ProjectiveTextureCoordinatesDivideAtEachPixel)
{
    // A 3 x 4 generator from the position whose q grows along x: s/q and t/q are divided per
    // pixel, not interpolated after a per-vertex division.
    SetPixelCamera(16, 16);
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    // The third row makes q = x + 1. Dividing at the corners and interpolating would give 7.5 / 17
    // = 0.44 at x = 7.5 rather than 7.5 / 8.5 = 0.88.
    Mtx m = {{1, 0, 0, 0}, {0, 1, 0, 0}, {1, 0, 0, 1}};
    GXLoadTexMtxImm(m, GX_TEXMTX0, GX_MTX3x4);
    GXSetNumTexGens(1);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX3x4, GX_TG_POS, GX_TEXMTX0);
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    GXPosition3f32(0, 0, 0);
    GXPosition3f32(16, 0, 0);
    GXPosition3f32(16, 16, 0);
    GXPosition3f32(0, 16, 0);
    GXEnd();
    ASSERT_EQ(s_Fragments.size(), 256u);
    // At pixel (7, 2) the centre is (7.5, 2.5): s = 7.5 / 8.5, t = 2.5 / 8.5.
    const GXFragment* f = At(7, 2);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->numTexCoords, 1u);
    EXPECT_NEAR(f->tex[0][0], 7.5f / 8.5f, 1e-5f);
    EXPECT_NEAR(f->tex[0][1], 2.5f / 8.5f, 1e-5f);
}

TEST_F(GXTexCoordRasterTest, PerspectiveCorrectAttributesAndJitteredViewport)
{
    // A floor receding from z = -1 to z = -4 (both edges on whole pixels): the texture coordinate
    // follows depth, not the screen.
    GXSetViewport(0, 0, 16, 16, 0.0f, 1.0f);
    GXSetScissor(0, 0, 16, 16);
    GXSetCullMode(GX_CULL_NONE);
    Mtx44 p;
    C_MTXPerspective(p, 90.0f, 1.0f, 0.5f, 10.0f);
    GXSetProjection(p, GX_PERSPECTIVE);
    Mtx id;
    C_MTXIdentity(id);
    GXLoadPosMtxImm(id, GX_PNMTX0);
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    GXSetNumTexGens(1);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    auto draw = []
    {
        GXBegin(GX_QUADS, GX_VTXFMT0, 4);
        // t runs from 0 at z = -1 to 1 at z = -4, so t = (-z - 1) / 3. Interpolating along the
        // screen instead would give 3.5 / 6 = 0.58 at row 12, not 0.26.
        const f32 v[4][5] = {{-1, -1, -1, 0, 0}, {1, -1, -1, 1, 0}, {1, -1, -4, 1, 1}, {-1, -1, -4, 0, 1}};
        for (const auto& k : v)
        {
            GXPosition3f32(k[0], k[1], k[2]);
            GXTexCoord2f32(k[3], k[4]);
        }
        GXEnd();
    };
    draw();
    // Screen rows: z = -1 lands at y = 16 (bottom), z = -4 at y = 10. Row 12's centre 12.5 is at
    // ndc y = -0.5625, so z = -1/0.5625 and t = (1/0.5625 - 1) / 3.
    const GXFragment* f = At(8, 12);
    ASSERT_NE(f, nullptr);
    EXPECT_NEAR(f->tex[0][1], (1.0f / 0.5625f - 1.0f) / 3.0f, 1e-5f);

    // The jittered viewport of field 0 moves everything up half a line.
    s_Fragments.clear();
    // Row 12's centre now shows what was at y = 13, so ndc y is -0.625, z is -1.6 and t is 0.2.
    GXSetViewportJitter(0, 0, 16, 16, 0.0f, 1.0f, 0);
    draw();
    f = At(8, 12);
    ASSERT_NE(f, nullptr);
    EXPECT_NEAR(f->tex[0][1], (1.0f / 0.625f - 1.0f) / 3.0f, 1e-5f);
}
} // namespace
