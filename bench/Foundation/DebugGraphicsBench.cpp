// Adding a debug segment against the bare stores it stands for: a full frame of 8192 segments.
#include "Tools/Engine/Foundation/DebugGraphics.h"

#include <benchmark/benchmark.h>

#include <vector>

static void BM_DebugGraphicsFrameOfSegments(benchmark::State& state)
{
    // The shared instance is set up here and released after the loop, since BM_DebugGraphicsLabel
    // initialises the same one again.
    DebugGraphics* pGraphics = DebugGraphics::Instance();
    pGraphics->Init();
    const Vector a(1.0f, 2.0f, 3.0f), b(4.0f, 5.0f, 6.0f);
    for (auto _ : state)
    {
        // Begins each iteration's frame anew inside the timed loop, so its cost is part of the
        // result.
        pGraphics->SetupRenderEvent();
        // A segment takes two vertices, hence half of MAX_VERTICES calls to fill the frame.
        for (int i = 0; i < DebugGraphics::MAX_VERTICES / 2; ++i)
            pGraphics->RenderVector(a, b);
        benchmark::ClobberMemory();
    }
    pGraphics->Uninit();
    state.SetItemsProcessed(state.iterations() * (DebugGraphics::MAX_VERTICES / 2));
}
BENCHMARK(BM_DebugGraphicsFrameOfSegments);

static void BM_PlainArrayFrameOfSegments(benchmark::State& state)
{
    // Allocated once outside the loop, so the timing covers the stores and not the allocation.
    std::vector<DebugGraphicsVertex> vertices(DebugGraphics::MAX_VERTICES);
    const Vector a(1.0f, 2.0f, 3.0f), b(4.0f, 5.0f, 6.0f);
    unsigned int color = 0xFFFFFFFF;
    for (auto _ : state)
    {
        DebugGraphicsVertex* pVertex = vertices.data();
        for (int i = 0; i < DebugGraphics::MAX_VERTICES / 2; ++i, pVertex += 2)
        {
            pVertex[0].position = a;
            pVertex[0].color = color;
            pVertex[1].position = b;
            pVertex[1].color = color;
        }
        // Makes the compiler assume memory is read here, so stores that the next iteration
        // overwrites are not dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (DebugGraphics::MAX_VERTICES / 2));
}
BENCHMARK(BM_PlainArrayFrameOfSegments);

// Times one label per iteration; no item count is set, so the result is simply time per label.
static void BM_DebugGraphicsLabel(benchmark::State& state)
{
    DebugGraphics* pGraphics = DebugGraphics::Instance();
    pGraphics->Init();
    for (auto _ : state)
    {
        pGraphics->SetupRenderEvent();
        pGraphics->RenderLabel(Math::ZeroVector, "Player 1: HEALTH 100 / AMMO 42", 0.25f);
        benchmark::ClobberMemory();
    }
    pGraphics->Uninit();
}
BENCHMARK(BM_DebugGraphicsLabel);
