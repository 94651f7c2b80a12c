// The visibility search's octree frustum query over static renderables spread through the world box,
// with a camera that sees about 5 % of them, against its peer: testing every renderable's box against
// the same frustum, as the search does for dynamic renderables. Both find the same renderables; the
// counters give how many.
#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Render/Octree.h"
#include "Tools/Engine/Render/Renderable.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
class BoxRenderable : public Renderable
{
public:
    BoxRenderable(const Vector& position)
        : Renderable(nullptr), m_Center(Math::ZeroVector), m_Extents(20.0f, 20.0f, 20.0f)
    {
        m_World = Math::IdentityMatrix;
        m_World.SetTranslation(position);
    }
    const Matrix* GetWorldMatrix() override { return &m_World; }
    float GetBoundingBox(const Vector** ppCenter, const Vector** ppExtents) override
    {
        *ppCenter = &m_Center;
        *ppExtents = &m_Extents;
        return 34.65f;
    }

private:
    Vector m_Center;
    Vector m_Extents;
    Matrix m_World;
};

class CountingResult : public SearchableSearchResult
{
public:
    void ProcessResult(Searchable*, int) override { ++m_Count; }
    int m_Count = 0;
};

/// Renderables spread evenly through the render system's world box, an octree holding them, and a
/// camera near one face looking in, whose frustum (90 degrees, far 3347) is about 5 % of the box.
struct Scene
{
    explicit Scene(int count)
    {
        Thread::SetMainThreadId(Thread::GetCurrentThreadId());
        Engine::Instance()->TestSetInRenderSafeBlock(true);
        m_Octree.Create(1024, Vector(150.0f, 150.0f, 150.0f), Vector(5000.0f, 5000.0f, 5000.0f), 64);
        Random random;
        for (int i = 0; i < count; ++i)
        {
            Vector position(-4850.0f + 10000.0f * random.frand(), -4850.0f + 10000.0f * random.frand(),
                            -4850.0f + 10000.0f * random.frand());
            m_Renderables.push_back(std::make_unique<BoxRenderable>(position));
            m_Octree.Add(m_Renderables.back().get());
        }
        m_Camera.SetMode(Camera::Mode_Perspective);
        m_Camera.SetAspectRatio(1.0f);
        m_Camera.SetZClipPlanes(1.0f, 3347.0f);
        m_Camera.SetPosition(Vector(150.0f, 150.0f, -4800.0f));
    }

    Octree m_Octree;
    std::vector<std::unique_ptr<BoxRenderable>> m_Renderables;
    Camera m_Camera;
};

int TestEveryBox(Scene* pScene)
{
    int count = 0;
    for (const auto& pRenderable : pScene->m_Renderables)
        count += RenderableInFrustum(pRenderable.get(), &pScene->m_Camera, nullptr);
    return count;
}

void BM_OctreeFrustumQuery(benchmark::State& state)
{
    Scene scene(static_cast<int>(state.range(0)));
    int found = 0;
    for (auto _ : state)
    {
        CountingResult result;
        scene.m_Octree.Process(&scene.m_Camera, &result, 0);
        found = result.m_Count;
        benchmark::DoNotOptimize(found);
    }
    if (found != TestEveryBox(&scene))
        state.SkipWithError("the octree and the box-by-box test disagree");
    state.counters["visible"] = found;
}

void BM_EveryBoxInFrustum(benchmark::State& state)
{
    Scene scene(static_cast<int>(state.range(0)));
    int found = 0;
    for (auto _ : state)
    {
        found = TestEveryBox(&scene);
        benchmark::DoNotOptimize(found);
    }
    state.counters["visible"] = found;
}
} // namespace

BENCHMARK(BM_OctreeFrustumQuery)->Arg(1000)->Arg(10000);
BENCHMARK(BM_EveryBoxInFrustum)->Arg(1000)->Arg(10000);
BENCHMARK_MAIN();
