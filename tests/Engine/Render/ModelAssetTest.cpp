/*
 * Builds model files in memory or reads prepared ones, loads them as ModelAsset objects and checks
 * what comes back: rig, vertex arrays, display lists, skinning matrices and the triangle model
 * made for the CPU. In-memory tests fill a ModelBytes, turn it into bytes with Build and sometimes
 * patch single bytes before loading, so their offsets depend on the exact file layout. The fixture
 * keeps each loaded asset alive until the test ends, and a CPU model exists only after
 * GenerateCPUModel has been called on its asset. Malformed input is expected to raise an assert,
 * which the test consumes by its text, and then to leave a defined state behind.
 */
#include "Tools/Engine/Model/ModelAsset.h"

#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Model/CPUModel.h"
#include "Tools/Engine/Model/GpuSurfaceSkin.h"
#include "Tools/Engine/Render/WiiVertexManager.h"
#include "Tools/MkData/ModelWriter.h"
#include "tests/Engine/Render/AssetFixture.h"
#include "tests/Engine/Render/RenderTestSupport.h"

#include <cstring>
#include <memory>

namespace
{
// Flags for the tests that read positions, UVs and triangle normals or cast rays. Tests that need
// less pass named CPUModel flags instead.
const int kPaintFlags = 0x37D;

/// A unit quad in z = 0 facing +z: two triangles sharing the edge (1,0)-(0,1).
ModelBytes::Surface Quad()
{
    ModelBytes::Surface s;
    // Each UV below equals its vertex's x and y, so a ray that hits the quad at (0.25, 0.25) must
    // return the UV (0.25, 0.25).
    s.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    s.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    s.uv0 = {0, 0, 1, 0, 0, 1, 1, 1};
    ModelBytes::Sub sub;
    // A group is a draw command followed by its vertex indices. Both triangles run
    // counter-clockwise seen from +z: (0,1,2) gives (1,0,0) x (0,1,0) = +z, and (2,1,3) gives
    // (1,-1,0) x (1,0,0) = +z. The ray and winding tests depend on this order.
    sub.groups.push_back({0x90, {0, 1, 2, 2, 1, 3}});
    s.subs.push_back(sub);
    return s;
}

// Owns the assets a test loads and brackets them with the resource system, which is started before
// the first load and stopped after the last asset is gone.
class ModelAssetTest : public RenderTest
{
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        ResourceSystem::Instance()->Init();
    }
    void TearDown() override
    {
        // Assets are uninitialised and destroyed while the resource system still runs, and the
        // base class goes last, which is the reverse of SetUp.
        for (auto& pModel : m_Models)
            pModel->Uninit();
        m_Models.clear();
        ResourceSystem::Instance()->Uninit();
        RenderTest::TearDown();
    }
    // Loads one asset from raw file bytes and returns a pointer that stays valid until TearDown,
    // even if more models are loaded, because the vector holds owning pointers and not the assets
    // themselves. A refused file still returns an asset, just one without surfaces.
    ModelAsset* Load(const std::vector<char>& bytes)
    {
        // The stream lives only inside this call, and in the overload below the bytes do too.
        // Tests read the arrays afterwards, so the asset cannot keep pointers into either.
        BytesStream stream(bytes);
        m_Models.emplace_back(new ModelAsset);
        ModelAsset* pModel = m_Models.back().get();
        pModel->Resource::Init("TestModel", false);
        pModel->Load(stream.Get());
        return pModel;
    }
    ModelAsset* Load(ModelBytes& model) { return Load(model.Build()); }

    std::vector<std::unique_ptr<ModelAsset>> m_Models;
};

TEST_F(ModelAssetTest, AModelWithoutBonesHasAnEmptyRig)
{
    ModelBytes bytes;
    bytes.surfaces.push_back(Quad());
    ModelAsset* pModel = Load(bytes);
    EXPECT_EQ(0, pModel->GetRig().GetNumBones());
    EXPECT_EQ(-1, pModel->GetRig().GetBoneIndex("Root"));
    EXPECT_EQ(1u, pModel->GetNumSurfaces());
    // The square root of 3 is the length of (1, 1, 1), while the quad's farthest corner is only
    // the square root of 2 from the origin. The radius therefore does not come from measuring the
    // vertices.
    EXPECT_FLOAT_EQ(std::sqrt(3.0f), pModel->GetBoundingRadius());
}

TEST_F(ModelAssetTest, BonesAreFoundByExactName)
{
    ModelBytes bytes;
    bytes.bones = {{"Root", -1, {}}, {"Lid", 0, {}}};
    // The flat index 3 is row 0, column 3 of a 3x4 matrix, the x translation, and is read back
    // below as matrix[0][3].
    bytes.bones[1].matrix[3] = 2.5f;
    ModelAsset* pModel = Load(bytes);
    const ModelAsset::Rig& rig = pModel->GetRig();
    ASSERT_EQ(2, rig.GetNumBones());
    EXPECT_EQ(1, rig.GetBoneIndex("Lid"));
    EXPECT_EQ(0, rig.GetBoneIndex("Root"));
    // Lookup is case sensitive, and a name that is not found gives -1, the same value that marks a
    // bone without a parent.
    EXPECT_EQ(-1, rig.GetBoneIndex("lid"));
    EXPECT_EQ(0, rig.GetBones()[1].parentIndex);
    EXPECT_EQ(2.5f, rig.GetBones()[1].matrix.matrix[0][3]);
}

TEST_F(ModelAssetTest, ArraysReadBackInHostOrderAndAbsentOnesReadNothing)
{
    ModelBytes bytes;
    ModelBytes::Surface s = Quad();
    // Without normals the surface must report a null data pointer, which the first check below
    // looks for.
    s.normals.clear();
    s.uv0 = {0.25f, 0.5f, 1, 0, 0, 1, 1, 1};
    bytes.surfaces.push_back(s);
    ModelBytes::Surface second = Quad();
    second.uv1 = {9, 8, 7, 6, 5, 4, 3, 2};
    bytes.surfaces.push_back(second);
    ModelAsset* pModel = Load(bytes);
    ASSERT_EQ(2u, pModel->GetNumSurfaces());

    const ShaderSurface::VertexDesc* pDesc;
    const void* pData;
    ModelSurface* pSurface = pModel->GetSurface(0);
    pSurface->GetNormals(&pDesc, &pData);
    EXPECT_EQ(nullptr, pData);
    pSurface->GetPositions(&pDesc, &pData);
    // Four positions of three floats make 48 bytes. Comparing raw memory with the host's own
    // floats proves the values were converted from the file's byte order.
    EXPECT_EQ(0, std::memcmp(pData, s.positions.data(), 48));
    const void* pUV0;
    pSurface->GetUV0s(&pDesc, &pUV0);
    pSurface->GetUV1s(&pDesc, &pData);
    // A surface without a second UV set hands out the first set's pointer in its place, so callers
    // get usable data and not null as with normals.
    EXPECT_EQ(pUV0, pData);
    EXPECT_EQ(0.25f, static_cast<const float*>(pData)[0]);
    // Colours stay bytes as in the file.
    pSurface->GetColor1(&pDesc, &pData);
    EXPECT_EQ(0x80, static_cast<const unsigned char*>(pData)[0]);
    // Colours take four bytes per vertex, so byte 7 is the last byte of the second vertex's
    // colour. Reversing each colour as a 32-bit word would move it to byte 4.
    EXPECT_EQ(0x11, static_cast<const unsigned char*>(pData)[7]);

    // The second surface was read right after the first: its arrays are its own.
    pModel->GetSurface(1)->GetUV1s(&pDesc, &pData);
    EXPECT_EQ(0, std::memcmp(pData, second.uv1.data(), 32));
    pModel->GetSurface(1)->GetNormals(&pDesc, &pData);
    EXPECT_EQ(0, std::memcmp(pData, second.normals.data(), 48));
    // In a surface without GPU bones the normal is the second vertex attribute. A skinned surface
    // puts a matrix index in front, as the skinned model test below shows.
    EXPECT_EQ(unsigned(GX_VA_NRM), unsigned(pModel->GetSurface(1)->GetVertexDesc()[1].attr));
    EXPECT_EQ(unsigned(GX_F32), unsigned(pModel->GetSurface(1)->GetVertexFormat()[0].type));
    const ShaderSubSurface* pSub = pModel->GetSurface(1)->GetSubSurface(0);
    ASSERT_NE(nullptr, pSub);
    // GX requires display lists to start on a 32-byte boundary.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(pSub->m_pDisplayList) % 32);
    EXPECT_EQ(0x90, static_cast<const unsigned char*>(pSub->m_pDisplayList)[0]);
}

TEST_F(ModelAssetTest, HeaderAssertsNameTheValuesAndOnlyTheFirstSurfaceSizeIsChecked)
{
    ModelBytes bytes;
    bytes.version = 18;
    bytes.surfaces = {Quad(), Quad()};
    std::vector<char> file = bytes.Build();
    // The header takes 56 bytes and each surface description 108, with its recorded size at offset
    // 104. The second description's size is therefore at 56 + 108 + 104 = 268.
    file[56 + 108 + 104] = 99; // second description: not checked
    ModelAsset* pModel = Load(file);
    // A wrong version is reported but does not stop the load, so both surfaces are still there.
    EXPECT_TRUE(m_Asserts.Consume("Invalid model version: 18 when 19 was expected"));
    EXPECT_EQ(2u, pModel->GetNumSurfaces());

    file[56 + 104] = 99;
    // Restores the expected version, so that the second load has only the size mismatch of the
    // first description, at 56 + 104 = 160, to report.
    file[49] = 19;
    Load(file);
    EXPECT_TRUE(
        m_Asserts.Consume("SurfaceDesc struct size (108) does not match what was written in the converter (99)"));
}

TEST_F(ModelAssetTest, RefusedModelsAssertAndKeepNoSurfaces)
{
    // One way to spoil a valid model. The function gets both the builder and the finished bytes:
    // it either patches the bytes directly or changes the builder and must then build again, since
    // the bytes were made before it ran. The message is a fragment of the assert expected in
    // return.
    struct Case
    {
        const char* name;
        void (*alter)(ModelBytes*, std::vector<char>*);
        const char* message;
    };
    const Case cases[] = {
        {"cut short", [](ModelBytes*, std::vector<char>* f) { f->resize(f->size() - 20); }, "stream"},
        {"huge array", [](ModelBytes*, std::vector<char>* f) { PutBig32(f, 56 + 128, 0x7FFFFF00u); },
         "positions needs 2147483392 bytes"},
        {"GPU bone outside the table",
         [](ModelBytes* m, std::vector<char>* f)
         {
             // The table holds one global bone, so 0 is the only index allowed besides the end
             // marker -1.
             m->surfaces[0].gpuBones = {{{3, -1, -1, -1}}};
             *f = m->Build();
         },
         "GPU bone index 3 does not lie in the 1 global GPU bones"},
        {"global bone outside the rig",
         [](ModelBytes* m, std::vector<char>* f)
         {
             m->globalBones[0].bone = 4;
             *f = m->Build();
         },
         "follows bone 4 of a rig of 1"},
        {"bone name without end", [](ModelBytes*, std::vector<char>* f) { std::memset(f->data() + 56 + 50, 'a', 64); },
         "name does not end within 64 bytes"},
        {"groups running past the list",
         [](ModelBytes*, std::vector<char>* f)
         {
             // The group size follows the positions, colours, uvs, normals and sub-surface record.
             size_t groupSize = 56 + 128 + 108 + 48 + 48 + 16 + 32 + 40;
             // The sum above is 476. The quad's list is 64 bytes: 3 bytes of command and count
             // plus six 10-byte vertices make 63, rounded up to a multiple of 32. A group size of
             // 96 therefore claims 32 bytes too many.
             PutBig32(f, groupSize, 96);
         },
         "groups add up to 96 bytes, more than its 64"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh valid model with one rig bone, one global bone and one GPU
        // bone, so that an assert can only come from its own alteration.
        ModelBytes bytes;
        bytes.bones = {{"Root", -1, {}}};
        bytes.surfaces.push_back(Quad());
        bytes.surfaces[0].subs[0].gpuBoneCount = 1;
        bytes.surfaces[0].gpuBones = {{{0, -1, -1, -1}}};
        bytes.globalBones.resize(1);
        std::vector<char> file = bytes.Build();
        c.alter(&bytes, &file);
        ModelAsset* pModel = Load(file);
        EXPECT_TRUE(m_Asserts.Consume(c.message));
        // Drops whatever else this load reported, so that the next case cannot match a leftover
        // message.
        m_Asserts.Clear();
        // Refusal is complete: neither the surfaces nor the global bone table survive, even when
        // the fault lies in just one of them.
        EXPECT_EQ(0u, pModel->GetNumSurfaces());
        EXPECT_EQ(0u, pModel->GetNumGlobalGpuBones());
    }
}

TEST_F(ModelAssetTest, SkinningSumsGlobalBonesUpToTheFirstMinusOne)
{
    ModelBytes bytes;
    bytes.bones = {{"Root", -1, {}}};
    bytes.surfaces.push_back(Quad());
    bytes.surfaces[0].subs[0].gpuBoneCount = 2;
    // Each GPU bone lists up to four global bones and ends at the first -1. The entries after it
    // are valid indices on purpose: adding them by mistake would change the sums checked below.
    bytes.surfaces[0].gpuBones = {{{0, -1, 1, 2}}, {{1, 2, -1, 0}}};
    bytes.globalBones.resize(3);
    ModelAsset* pModel = Load(bytes);
    ModelSurface* pSurface = pModel->GetSurface(0);
    ASSERT_EQ(2, pSurface->GetNumGpuBones());

    Matrix globals[3];
    for (int b = 0; b < 3; ++b)
        for (int i = 0; i < 12; ++i)
            globals[b].matrix[i / 4][i % 4] = float((b + 1) * (i + 1));
    Matrix pos[2], tex[2];
    NormalMatrix nrm[2];
    u8 subs[1] = {2};
    GpuSurfaceSkin skin = {subs, pos, tex, nrm, 2};
    pSurface->ComputeGpuMatrices(&skin, globals);
    // Computing the matrices leaves a sync pending, and the test completes it before looking at
    // the results.
    EXPECT_TRUE(WiiVertexManager::Instance()->IsPPCSyncPending());
    WiiVertexManager::Instance()->DoPPCSync();
    // Bone 0: index 1 is -1, so the later 1 and 2 are not added.
    EXPECT_EQ(globals[0], pos[0]);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(float(5 * (i + 1)), pos[1].matrix[i / 4][i % 4]);
    EXPECT_EQ(globals[0].matrix[2][1], nrm[0].m[2][1]);

    // The overload with an extra matrix applies it to the normal matrices only. The expected
    // normals are the 3x3 part of the position matrix multiplied by the scaling matrix, while
    // element [0][1] of the position matrix stays at 5 * 2 = 10.
    Matrix twice;
    Math::Multiply(&twice, Matrix(Vector(0, 0, 0)), 2.0f);
    pSurface->ComputeGpuMatrices(&skin, twice, globals);
    Matrix expected;
    Math::Multiply(&expected, pos[1], twice);
    EXPECT_EQ(float(5 * 2), pos[1].matrix[0][1]); // positions are not transformed
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(expected.matrix[r][c], nrm[1].m[r][c]);
}

// --- CPU model --------------------------------------------------------------------------------------

TEST_F(ModelAssetTest, AStripOfFiveGivesThreeTrianglesOfOneWinding)
{
    ModelBytes bytes;
    ModelBytes::Surface s;
    for (int i = 0; i < 5; ++i)
    {
        // Vertices zigzag upwards: (0,0), (1,0), (0,1), (1,1), (0,2). Each vertex's UV carries its
        // own number, which lets the checks below tell vertices apart.
        s.positions.insert(s.positions.end(), {float(i % 2), float(i / 2), 0});
        s.normals.insert(s.normals.end(), {0, 0, 1});
        s.uv0.insert(s.uv0.end(), {float(i), 0});
    }
    ModelBytes::Sub sub;
    sub.groups.push_back({0x98, {0, 1, 2, 3, 4}});
    // Too short for a triangle: two, one and no vertices.
    sub.groups.push_back({0x98, {0, 1}});
    // A strip of n vertices gives n - 2 triangles, which would be 0, -1 and -2 for these short
    // groups. They must count as zero, or they would cancel the three triangles of the first
    // strip.
    sub.groups.push_back({0x98, {2}});
    sub.groups.push_back({0x98, {}});
    s.subs.push_back(sub);
    bytes.surfaces.push_back(s);
    ModelAsset* pModel = Load(bytes);
    pModel->GenerateCPUModel(kPaintFlags);
    CPUModel* pCPU = pModel->GetCPUModel();
    ASSERT_NE(nullptr, pCPU);
    ASSERT_EQ(3, pCPU->GetNumTriangles());
    for (int t = 0; t < 3; ++t)
        EXPECT_GT(pCPU->m_pTriangleNormals[t].z, 0.99f) << t;
    // Triangle 1 is built from vertices 2, 1 and 3. In strip order 1, 2, 3 its normal would point
    // to -z and fail the loop above, so the first two corners are swapped for every second
    // triangle. Corners are stored unshared, three per triangle, hence the index 3 * 1.
    EXPECT_EQ(Vector3D(0, 1, 0), pCPU->m_pVertexPositions[3 * 1 + 0]); // odd vertex: (previous, before, 3)
    EXPECT_EQ(Vector3D(1, 0, 0), pCPU->m_pVertexPositions[3 * 1 + 1]);
    EXPECT_EQ(Vector2D(3, 0), pCPU->m_pVertexUVs[3 * 1 + 2]);
}

TEST_F(ModelAssetTest, TwoSurfacesGiveMaterialIdsSortedByIdAndRaysPickTheFrontFaces)
{
    ModelBytes bytes;
    ModelBytes::Surface back = Quad();
    for (size_t i = 2; i < back.positions.size(); i += 3)
        back.positions[i] = -1; // a copy one unit behind
    // The far surface comes first, so returning the first hit instead of the nearest would give
    // triangle 0.
    bytes.surfaces = {back, Quad()};
    ModelAsset* pModel = Load(bytes);
    pModel->GenerateCPUModel(kPaintFlags);
    CPUModel* pCPU = pModel->GetCPUModel();
    ASSERT_EQ(4, pCPU->GetNumTriangles());
    // Triangles are numbered through the surfaces in order and take the surface's index as
    // material id: 0 and 1 belong to the far quad, 2 and 3 to the near one.
    EXPECT_EQ(0, pCPU->GetMaterialID(1));
    EXPECT_EQ(1, pCPU->GetMaterialID(2));
    EXPECT_EQ(0, pCPU->GetSortedTriangleIndex(0));
    EXPECT_EQ(3, pCPU->GetSortedTriangleIndex(3));
    // A second call with the same flags keeps the existing CPU model, so pointers to it stay
    // valid.
    pModel->GenerateCPUModel(kPaintFlags);
    EXPECT_EQ(pCPU, pModel->GetCPUModel());

    Vector3D position, normal;
    Vector2D uv;
    // From the front: the nearer (second) surface is hit, with blended outputs.
    EXPECT_EQ(2, pCPU->GetNearestRayTriangleIntersection(&position, &normal, &uv, Vector3D(0.25f, 0.25f, 5),
                                                         Vector3D(0.25f, 0.25f, -5)));
    EXPECT_FLOAT_EQ(0.25f, position.x);
    EXPECT_FLOAT_EQ(0.0f, position.z);
    EXPECT_FLOAT_EQ(0.25f, uv.y);
    EXPECT_FLOAT_EQ(1.0f, normal.z);
    // Through the shared edge: the first of the two triangles.
    EXPECT_EQ(2, pCPU->GetNearestRayTriangleIntersection(&position, &normal, &uv, Vector3D(0.5f, 0.5f, 5),
                                                         Vector3D(0.5f, 0.5f, -5)));
    // From behind, and parallel to the planes: nothing.
    EXPECT_EQ(-1, pCPU->GetNearestRayTriangleIntersection(&position, &normal, &uv, Vector3D(0.25f, 0.25f, -5),
                                                          Vector3D(0.25f, 0.25f, 5)));
    EXPECT_EQ(-1, pCPU->GetNearestRayTriangleIntersection(&position, &normal, &uv, Vector3D(-1, 0.25f, 0),
                                                          Vector3D(2, 0.25f, 0)));
}

TEST_F(ModelAssetTest, FixedPointPositionsDecodeSignedAndUnsigned)
{
    for (unsigned type : {unsigned(GX_U8), unsigned(GX_S8), unsigned(GX_U16), unsigned(GX_S16)})
    {
        SCOPED_TRACE(type);
        ModelBytes bytes;
        ModelBytes::Surface s = Quad();
        s.positionType = static_cast<unsigned char>(type);
        // Two fraction bits store a coordinate as four times its value: 1.25 becomes 5, 0.75
        // becomes 3 and 1 becomes 4. These are exact and fit all four types, so one set of
        // expected values serves signed and unsigned alike.
        s.fractionBits = 2;
        s.positions[0] = 1.25f;
        s.positions[4] = 0.75f;
        bytes.surfaces.push_back(s);
        ModelAsset* pModel = Load(bytes);
        pModel->GenerateCPUModel(kPaintFlags);
        CPUModel* pCPU = pModel->GetCPUModel();
        EXPECT_EQ(Vector3D(1.25f, 0, 0), pCPU->m_pVertexPositions[0]);
        EXPECT_EQ(Vector3D(1, 0.75f, 0), pCPU->m_pVertexPositions[1]);
    }
}

TEST_F(ModelAssetTest, EdgeFacesPairTheSharedEdge)
{
    ModelBytes bytes;
    bytes.surfaces.push_back(Quad());
    ModelAsset* pModel = Load(bytes);
    pModel->GenerateCPUModel(CPUModel::ALLOCATE_VERTEX_POSITIONS | CPUModel::ALLOCATE_EDGE_FACES);
    CPUModel* pCPU = pModel->GetCPUModel();
    // The quad has five distinct edges, but only the diagonal belongs to two triangles. Border
    // edges get no entry.
    ASSERT_EQ(1, pCPU->GetNumEdgeFaces());
    EXPECT_EQ(0, pCPU->m_pEdgeFaces[0].triangle1Index);
    EXPECT_EQ(1, pCPU->m_pEdgeFaces[0].triangle2Index);
    // Triangle 0 is (0,1,2), so the shared edge runs from position 1 to position 2. Triangle 1 is
    // (2,1,3) and passes the same edge the other way round.
    EXPECT_EQ(1, pCPU->m_pEdgeFaces[0].triangle1Position1);
    EXPECT_EQ(2, pCPU->m_pEdgeFaces[0].triangle1Position2);
}

TEST_F(ModelAssetTest, ClipStorageIsSharedByEveryCPUModelAndOutlivesThem)
{
    // The seam box starts empty (top and left past the last row, bottom and right at 0).
    EXPECT_EQ(CPUModel::MAX_SCAN_CONVERT_HEIGHT, CPUModel::m_SeamEdgesTop);
    EXPECT_EQ(CPUModel::MAX_SCAN_CONVERT_HEIGHT, CPUModel::m_SeamEdgesLeft);
    EXPECT_EQ(0, CPUModel::m_SeamEdgesBottom);
    EXPECT_EQ(0, CPUModel::m_SeamEdgesRight);

    ClipEdge* edges[2];
    {
        // Constructing any CPU model sets up the static clip tables. This one is destroyed at the
        // end of the block, and the saved pointers are used after that.
        CPUModel first(1, CPUModel::ALLOCATE_VERTEX_POSITIONS);
        ASSERT_NE(nullptr, CPUModel::m_pClipEdges[0]);
        ASSERT_NE(nullptr, CPUModel::m_pClipEdges[1]);
        EXPECT_NE(CPUModel::m_pClipEdges[0], CPUModel::m_pClipEdges[1]);
        edges[0] = CPUModel::m_pClipEdges[0];
        edges[1] = CPUModel::m_pClipEdges[1];
        // Where an Engine heap exists, the tables must come from it. Without one this check is
        // skipped.
        if (Heap* pEngine = MemoryManager::Instance().GetHeap("Engine"))
        {
            EXPECT_EQ(pEngine, MemoryManager::Instance().GetHeap(edges[0]));
        }
    }
    // Every row of both tables is usable after the model that made them is gone, and the next
    // model reuses them rather than allocating its own.
    for (ClipEdge* pEdges : edges)
        for (int row = 0; row < CPUModel::MAX_SCAN_CONVERT_HEIGHT; ++row)
            pEdges[row].uv = static_cast<float>(row);
    CPUModel second(1, CPUModel::ALLOCATE_VERTEX_POSITIONS);
    EXPECT_EQ(edges[0], CPUModel::m_pClipEdges[0]);
    EXPECT_EQ(edges[1], CPUModel::m_pClipEdges[1]);
    // The value written before the second model was constructed is still there, so construction
    // neither replaces nor clears the table.
    EXPECT_EQ(511.0f, CPUModel::m_pClipEdges[1][511].uv);
    // The static clip vertex array has room for two full sets of MAX_CLIP_VERTICES.
    EXPECT_EQ(2u * CPUModel::MAX_CLIP_VERTICES, sizeof(CPUModel::m_ClipVertices) / sizeof(ClipVertex));
}

TEST_F(ModelAssetTest, GroupsMayEndBeforeTheListsPaddingButNotRunPastIt)
{
    // One triangle of three 6-byte vertices: 21 bytes of commands in a 32-byte list.
    ModelBytes bytes;
    ModelBytes::Surface s;
    s.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    s.uv0 = {0, 0, 1, 0, 0, 1};
    ModelBytes::Sub sub;
    sub.groups.push_back({0x90, {0, 1, 2}});
    s.subs.push_back(sub);
    bytes.surfaces.push_back(s);
    std::vector<char> file = bytes.Build();
    // Header 56, surface description 108, positions 36, colours 12, UVs 24 and the sub-surface
    // record 40 add up to 276, where the group size follows. There are no bones or normals here,
    // so the sum is shorter than in the refusal test.
    const size_t groupSize = 56 + 108 + 36 + 12 + 24 + 40;
    const struct
    {
        unsigned int groups;
        const char* pAssert;
    } cases[] = {{32, nullptr}, {27, nullptr}, {40, "Display list groups add up to 40 bytes, more than its 32"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.groups);
        PutBig32(&file, groupSize, c.groups);
        ModelAsset* pModel = Load(file);
        if (c.pAssert)
        {
            // Refused: nothing of it is drawn.
            EXPECT_TRUE(m_Asserts.Consume(c.pAssert));
            EXPECT_EQ(0u, pModel->GetNumSurfaces());
            continue;
        }
        ASSERT_EQ(1u, pModel->GetNumSurfaces());
        const ShaderSubSurface* pSub = pModel->GetSurface(0)->GetSubSurface(0);
        // The list keeps its padded size whatever the groups claim. The two sizes are separate
        // values, and only the group size follows the file's field.
        EXPECT_EQ(32u, pSub->GetDisplayListSize());
        EXPECT_EQ(c.groups, pSub->GetGroupsSize());
        pModel->GenerateCPUModel(CPUModel::ALLOCATE_VERTEX_POSITIONS);
        EXPECT_EQ(1, pModel->GetCPUModel()->GetNumTriangles());
    }
}

TEST_F(ModelAssetTest, BadGroupsAssertWithoutReadingPastTheList)
{
    ModelBytes bytes;
    bytes.surfaces.push_back(Quad());
    bytes.surfaces[0].subs[0].groups.push_back({0x90, {0, 1, 2}});
    std::vector<char> file = bytes.Build();
    // The first group claims 200 vertices; the second is not a triangle command.
    size_t list = file.size() - 4 * 16 - 5 * 8 - 96;
    file[list + 1] = 0;
    // Bytes 1 and 2 of a group are its big-endian vertex count. At 200 vertices the group would
    // need 3 + 200 * 8 = 1603 bytes of its 64. Loading accepts this, and the error appears when
    // GenerateCPUModel walks the commands.
    file[list + 2] = char(200);
    ModelAsset* pModel = Load(file);
    pModel->GenerateCPUModel(kPaintFlags);
    EXPECT_TRUE(m_Asserts.Consume("runs past its 64 bytes"));
    EXPECT_EQ(0, pModel->GetCPUModel()->GetNumTriangles());

    // Restores the first group's count, so only the second group, 64 bytes into the list, is bad.
    // The first group's two triangles are kept and the unknown one adds none.
    file[list + 2] = 6;
    file[list + 64] = char(0xA0);
    pModel = Load(file);
    pModel->GenerateCPUModel(kPaintFlags);
    EXPECT_TRUE(m_Asserts.Consume("Model sub surface is of an unknown primitive type!"));
    EXPECT_EQ(2, pModel->GetCPUModel()->GetNumTriangles());
}
} // namespace

namespace
{
TEST_F(ModelAssetTest, AModelFromTheFileBuilderReadsBackItsValues)
{
    ModelAsset* pModel = Load(ReadFixture("Crate.model"));
    ASSERT_EQ(2u, pModel->GetNumSurfaces());
    ASSERT_EQ(2, pModel->GetRig().GetNumBones());
    EXPECT_EQ(1, pModel->GetRig().GetBoneIndex("Lid"));
    EXPECT_EQ(0, pModel->GetRig().GetBones()[1].parentIndex);
    EXPECT_EQ(0.5f, pModel->GetRig().GetBones()[1].matrix.matrix[1][3]);
    EXPECT_EQ(Vector(1.5f, 0.0f, 0.0f).GetX(), pModel->GetBoundingBoxCenter().GetX());
    EXPECT_EQ(2.5f, pModel->GetBoundingBoxHalf().GetX());
    EXPECT_EQ(2.0f, pModel->GetBoundingBoxHalf().GetY());

    const ShaderSurface::VertexDesc* pDesc;
    const void* pData;
    pModel->GetSurface(1)->GetPositions(&pDesc, &pData);
    EXPECT_EQ(unsigned(GX_S16), pDesc->vertexType);
    EXPECT_EQ(8u, pDesc->fractionBits);
    // With 8 fraction bits the coordinate 4 is stored as 4 * 256 = 1024. Index 3 is the x of the
    // second position, after the three components of the first.
    EXPECT_EQ(s16(4 * 256), static_cast<const s16*>(pData)[3]);
    pModel->GetSurface(0)->GetNormals(&pDesc, &pData);
    EXPECT_EQ(1.0f, static_cast<const float*>(pData)[0]);

    pModel->GenerateCPUModel(kPaintFlags);
    CPUModel* pCPU = pModel->GetCPUModel();
    ASSERT_EQ(14, pCPU->GetNumTriangles());
    // Index 41 is the last corner of the last triangle. It comes from the fixed-point surface,
    // where 1.5 is stored as 384, and must appear here as a float.
    EXPECT_EQ(Vector3D(4, 1.5f, 0), pCPU->m_pVertexPositions[3 * 13 + 2]);
    for (int t = 0; t < 14; ++t)
        EXPECT_FALSE(pCPU->IsDegenerateTriangle(t)) << t;
    Vector3D position, normal;
    Vector2D uv;
    // Into the box's +x face at its centre: outward normal, the middle of the texture.
    int hit = pCPU->GetNearestRayTriangleIntersection(&position, &normal, &uv, Vector3D(5, 0, 0), Vector3D(-5, 0, 0));
    ASSERT_GE(hit, 0);
    EXPECT_EQ(0, pCPU->GetMaterialID(hit));
    EXPECT_FLOAT_EQ(1.0f, position.x);
    EXPECT_FLOAT_EQ(1.0f, normal.x);
    EXPECT_FLOAT_EQ(0.5f, uv.x);
    EXPECT_FLOAT_EQ(0.5f, uv.y);
}
} // namespace

namespace
{
TEST_F(ModelAssetTest, ASkinnedModelFromTheFileBuilderSplitsItsMatricesIntoSubSurfaces)
{
    ModelAsset* pModel = Load(ReadFixture("Skinned.model"));
    ASSERT_EQ(1u, pModel->GetNumSurfaces());
    ModelSurface* pSurface = pModel->GetSurface(0);
    // Twelve vertex weightings: three groups (nine slots) fit the first sub-surface, the fourth not.
    ASSERT_EQ(12, pSurface->GetNumGpuBones());
    ASSERT_EQ(2u, pSurface->GetNumSubSurfaces());
    // GX has ten position matrix slots. Nine are used after three groups, and the next three would
    // make twelve, so a new sub-surface starts with its slots counted from zero again.
    EXPECT_EQ(9, pSurface->GetModelSubSurface(0)->m_NumGpuBones);
    EXPECT_EQ(3, pSurface->GetModelSubSurface(1)->m_NumGpuBones);
    EXPECT_EQ(unsigned(GX_VA_PNMTXIDX), unsigned(pSurface->GetVertexDesc()[0].attr));
    // The first vertex of the second sub-surface loads its first slot.
    const u8* pList = static_cast<const u8*>(pSurface->GetModelSubSurface(1)->m_pDisplayList);
    // The command byte and two count bytes come first, so byte 3 is the first vertex's position
    // matrix index. A vertex takes ten bytes, two matrix indices and eight of attributes, which
    // puts the second vertex's texture matrix index at byte 14. GX matrix indices count rows, so
    // the next slot is 3 higher.
    EXPECT_EQ(GX_PNMTX0, pList[3]);
    EXPECT_EQ(GX_TEXMTX0 + 3, pList[4 + 8 + 2]);

    // Vertex 5 follows Top alone; the others Root and Top: 23 global bones.
    ASSERT_EQ(23u, pModel->GetNumGlobalGpuBones());
    std::vector<Matrix> globals;
    for (unsigned int i = 0; i < pModel->GetNumGlobalGpuBones(); ++i)
    {
        const ModelAsset::GlobalGpuBone& bone = pModel->GetGlobalGpuBones()[i];
        Matrix weighted;
        // ComputeGpuMatrices only adds the globals it is given, so each must already be multiplied
        // by its bone weight.
        Math::Multiply(&weighted, bone.matrix, bone.boneWeight);
        globals.push_back(weighted);
    }
    std::vector<Matrix> pos(12), tex(12);
    std::vector<NormalMatrix> nrm(12);
    GpuSurfaceSkin skin = {nullptr, pos.data(), tex.data(), nrm.data(), 12};
    pSurface->ComputeGpuMatrices(&skin, globals.data());
    WiiVertexManager::Instance()->DoPPCSync();
    // Every weighting sums to one: the rotation part stays the identity, Top's lift is weighted.
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_FLOAT_EQ(1.0f, pos[i].matrix[0][0]) << i;
        // Top is raised by 2. Vertex 3, for example, has a Top weight of 4 / 16 = 0.25 and so a
        // lift of 0.5, while vertex 5 gets the full 2.
        float w = i == 5 ? 1.0f : (i + 1) / 16.0f;
        EXPECT_FLOAT_EQ(2.0f * w, pos[i].matrix[1][3]) << i;
    }

    pModel->GenerateCPUModel(kPaintFlags);
    CPUModel* pCPU = pModel->GetCPUModel();
    ASSERT_EQ(4, pCPU->GetNumTriangles());
    // Corners 9 to 11 come from the second sub-surface, so this last one shows that both lists
    // were decoded and the matrix index bytes in front of each vertex were stepped over.
    EXPECT_EQ(Vector3D(6, 1, 0), pCPU->m_pVertexPositions[11]);
    EXPECT_EQ(Vector2D(11 / 16.0f, 0), pCPU->m_pVertexUVs[11]);
}
} // namespace

namespace
{
TEST_F(ModelAssetTest, ACylinderFromTheFileBuilderFacesOutwardOnItsTwoBones)
{
    ModelAsset* pModel = Load(ReadFixture("Barrel.model"));
    ASSERT_EQ(1u, pModel->GetNumSurfaces());
    EXPECT_EQ(2, pModel->GetSurface(0)->GetNumGpuBones());
    EXPECT_EQ(2u, pModel->GetNumGlobalGpuBones());
    pModel->GenerateCPUModel(kPaintFlags);
    CPUModel* pCPU = pModel->GetCPUModel();
    ASSERT_EQ(24, pCPU->GetNumTriangles());
    for (int t = 0; t < 24; ++t)
    {
        const Vector3D* p = pCPU->m_pVertexPositions + 3 * t;
        // The normal is compared with the direction from the y axis to the triangle's centre,
        // ignoring height. A flat cap would give exactly 0 and fail, so all 24 triangles belong to
        // the side wall.
        Vector3D centre = (p[0] + p[1] + p[2]) * (1.0f / 3.0f);
        EXPECT_GT(Vector3D::DotProduct(pCPU->m_pTriangleNormals[t], Vector3D(centre.x, 0, centre.z)), 0.0f) << t;
    }
    Vector3D position, normal;
    Vector2D uv;
    EXPECT_GE(pCPU->GetNearestRayTriangleIntersection(&position, &normal, &uv, Vector3D(0.1f, 0.6f, 5),
                                                      Vector3D(0.1f, 0.6f, -5)),
              0);
    // The ray comes from z = 5, so a positive z means it stopped at the near wall. The far wall
    // would give a negative value.
    EXPECT_GT(position.z, 0.3f);
}
} // namespace

namespace
{
TEST_F(ModelAssetTest, TheUnitModelsAreOneUnitAcrossAndFaceOutwards)
{
    for (const char* pName : {"Unit_Cube.model", "Unit_Sphere.model", "Unit_Cylinder.model"})
    {
        SCOPED_TRACE(pName);
        ModelAsset* pModel = Load(ReadFixture(pName));
        ASSERT_EQ(1u, pModel->GetNumSurfaces());
        const Vector centre = pModel->GetBoundingBoxCenter(), half = pModel->GetBoundingBoxHalf();
        // Centre 0 and half size 0.5 on each axis mean the models span -0.5 to 0.5, so scaling one
        // by s makes it s units across.
        for (float c : {centre.GetX(), centre.GetY(), centre.GetZ()})
            EXPECT_NEAR(0.0f, c, 1e-6f);
        for (float h : {half.GetX(), half.GetY(), half.GetZ()})
            EXPECT_NEAR(0.5f, h, 1e-6f);
        pModel->GenerateCPUModel(kPaintFlags);
        CPUModel* pCPU = pModel->GetCPUModel();
        ASSERT_GT(pCPU->GetNumTriangles(), 0);
        for (int t = 0; t < pCPU->GetNumTriangles(); ++t)
        {
            const Vector3D* p = pCPU->m_pVertexPositions + 3 * t;
            Vector3D centre = (p[0] + p[1] + p[2]) * (1.0f / 3.0f);
            EXPECT_FALSE(pCPU->IsDegenerateTriangle(t)) << t;
            // The shapes are convex and centred on the origin, so the direction from the origin to
            // a triangle's centre serves as the outward direction. Unlike in the cylinder test
            // above, height counts here, because caps must face outwards too.
            EXPECT_GT(Vector3D::DotProduct(pCPU->m_pTriangleNormals[t], centre), 0.0f) << t;
        }
        // Closed: a ray along each axis, from either side, meets the surface half a unit out.
        for (const Vector3D& axis : {Vector3D(1, 0, 0), Vector3D(0, 1, 0), Vector3D(0, 0, 1)})
            for (float side : {1.0f, -1.0f})
            {
                SCOPED_TRACE(testing::Message() << axis.x << axis.y << axis.z << " " << side);
                Vector3D position, normal;
                Vector2D uv;
                ASSERT_GE(pCPU->GetNearestRayTriangleIntersection(&position, &normal, &uv, axis * (5 * side),
                                                                  axis * (-5 * side)),
                          0);
                // With side -1 the ray starts at -5 on the axis and must stop at -0.5. A hole in
                // the near face would give -1 as the result, since the inside of the opposite face
                // is a back face.
                EXPECT_NEAR(0.5f * side, Vector3D::DotProduct(position, axis), 1e-4f);
            }
    }
}
} // namespace
