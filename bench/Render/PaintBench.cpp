// One brush stamp's rasterising on a CPU model of 2048 triangles (a 32 x 32 grid of squares facing
// the brush, spread over a 256 x 256 RGB565 texture), against its peer: the ray pick that starts
// every stamp. A stamp carries every triangle into brush space and clips it, then blends the few
// under the brush, clears the touch buffer and repairs the seams; the counter gives the texels
// painted.
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Model/CPUModel.h"
#include "Tools/Engine/Model/TextureAsset.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
const int kGrid = 32;
const float kCell = 1.0f;
const int kSide = 256;

std::unique_ptr<CPUModel> MakeGrid()
{
    auto pModel = std::make_unique<CPUModel>(kGrid * kGrid * 2, 0x37D);
    const Vector3D normal(0.0f, 0.0f, -1.0f);
    int t = 0;
    for (int y = 0; y < kGrid; ++y)
        for (int x = 0; x < kGrid; ++x)
        {
            Vector3D p[4] = {{x * kCell, y * kCell, 0.0f},
                             {x * kCell, (y + 1) * kCell, 0.0f},
                             {(x + 1) * kCell, (y + 1) * kCell, 0.0f},
                             {(x + 1) * kCell, y * kCell, 0.0f}};
            Vector2D uv[4];
            for (int c = 0; c < 4; ++c)
                uv[c] = Vector2D(p[c].x / (kGrid * kCell), p[c].y / (kGrid * kCell));
            const int fans[2][3] = {{0, 1, 2}, {0, 2, 3}};
            for (const auto& fan : fans)
            {
                for (int c = 0; c < 3; ++c)
                    pModel->SetVertex(t, c, p[fan[c]], normal, uv[fan[c]]);
                pModel->SetMaterialID(t, 0);
                ++t;
            }
        }
    pModel->SortTrianglesByMaterialID();
    pModel->BuildTriangleNormals();
    return pModel;
}

Matrix3D Axes(float scale, const Vector3D& translation)
{
    Matrix3D m;
    m.x = Vector3D(scale, 0.0f, 0.0f);
    m.y = Vector3D(0.0f, scale, 0.0f);
    m.z = Vector3D(0.0f, 0.0f, 1.0f);
    m.w = translation;
    return m;
}

struct Scene
{
    Scene() : model(MakeGrid()), texels(kSide * kSide * 2, 0), brushTexels(16 * 16, 255)
    {
        // Wrapped textures take a run-time resource id.
        Thread::SetMainThreadId(Thread::GetCurrentThreadId());
        ResourceSystem::Instance()->Init();
        texture.Init(kSide, kSide, GX_TF_RGB565, texels.data(), false);
        texture.AllocateCopiesOfTexture();
        brush.Init(16, 16, GX_TF_C8, brushTexels.data(), false);
        TextureAsset::AllocateTouchBuffer();
    }
    ~Scene()
    {
        texture.Uninit();
        brush.Uninit();
        TextureAsset::DeallocateTouchBuffer();
        ResourceSystem::Instance()->Uninit();
    }

    std::unique_ptr<CPUModel> model;
    std::vector<u8> texels;
    std::vector<u8> brushTexels;
    TextureAsset texture;
    TextureAsset brush;
};

void BM_PaintStamp(benchmark::State& state)
{
    Scene scene;
    CPUModel& model = *scene.model;
    // A brush box two cells across, centred on the grid's middle.
    const float half = 2.0f;
    const Vector3D centre(16.0f, 16.0f, 0.0f);
    Matrix3D toBrush = Axes(1.0f / half, centre * (-1.0f / half));
    Matrix3D rotation = Axes(1.0f, Vector3D(0.0f, 0.0f, 0.0f));
    int painted = 0;
    for (auto _ : state)
    {
        model.FlagBackfacingTriangles(rotation);
        model.TransformVertexPositions(toBrush);
        model.TransformVertexNormals(rotation);
        TextureAsset::ClearTouchBuffer();
        for (int i = 0; i < model.GetNumTriangles(); ++i)
        {
            int fans = model.ClipTriangle(model.GetSortedTriangleIndex(i));
            for (int j = 0; j < fans; ++j)
                if (model.ScanConvertEdges(j, &scene.texture))
                    model.RasterizeTriangle(&scene.texture, &scene.brush, 0x80FF8040u, true);
        }
        model.FixSeams(&scene.texture, 0x80FF8040u);
        benchmark::ClobberMemory();
    }
    for (int i = 0; i < kSide * kSide; ++i)
        painted += TextureAsset::CheckTouchBuffer(static_cast<unsigned int>(i));
    state.counters["texels"] = painted;
}
BENCHMARK(BM_PaintStamp);

void BM_PaintPick(benchmark::State& state)
{
    Scene scene;
    int hit = -1;
    for (auto _ : state)
    {
        Vector3D position, normal;
        Vector2D uv;
        hit = scene.model->GetNearestRayTriangleIntersection(&position, &normal, &uv, Vector3D(16.3f, 16.6f, -5.0f),
                                                             Vector3D(16.3f, 16.6f, 5.0f));
        benchmark::DoNotOptimize(hit);
    }
    state.counters["hit"] = hit;
}
BENCHMARK(BM_PaintPick);
} // namespace
