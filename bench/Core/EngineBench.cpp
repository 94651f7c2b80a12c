// The engine on the sample disc: start-up to the first frame (one run: the engine starts once per
// process), the mean cost of a frame against its peer, the resource system's passes alone, and the
// renderer's frame split into its own time and the stand-in graphics processor's raster time.
// Frames run with every later subsystem still a stand-in, so this is the baseline they add to.
#include "Platform/Console/GX/GXState.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Render/RenderSystem.h"
#include "Tools/Engine/Render/Renderer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace
{
void StartEngine()
{
    static bool s_Started = false;
    if (s_Started)
        return;
    s_Started = true;
    setenv("VQ_DISC", VQ_BENCH_DISC, 0);
    Thread::SetMainThreadId(Thread::GetCurrentThreadId());
    Engine::Instance()->Init("Engine");
}

void BM_StartUpToFirstFrame(benchmark::State& state)
{
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        StartEngine();
        Engine::Instance()->Tick();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_StartUpToFirstFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_EngineFrame(benchmark::State& state)
{
    StartEngine();
    for (auto _ : state)
        benchmark::DoNotOptimize(Engine::Instance()->Tick());
}
BENCHMARK(BM_EngineFrame);

void BM_ResourcePassesOnly(benchmark::State& state)
{
    StartEngine();
    ResourceSystem* pResources = ResourceSystem::Instance();
    for (auto _ : state)
    {
        pResources->Tick(1.0f / 60.0f);
        pResources->PostTick(1.0f / 60.0f);
        pResources->Resolve();
        pResources->PostResolve();
    }
}
BENCHMARK(BM_ResourcePassesOnly);

// One full frame of the sample scene through the renderer (SetupFrame, StartFrame, FinishFrame),
// split into the stand-in graphics processor's raster time (drawing queued primitives and copying
// the frame buffer out) and the renderer's own CPU time (everything else: visibility, lights,
// shaders, material and vertex set-up), with one raster thread and with every core.
void BM_SampleFrame(benchmark::State& state)
{
    StartEngine();
    // A few frames so every package the game loads is in the scene.
    for (int i = 0; i < 5; ++i)
        Engine::Instance()->Tick();
    const u32 threads = state.range(0) == 0 ? std::max(1u, std::thread::hardware_concurrency()) : 1u;
    const u32 previousThreads = GXTestGetRasterThreads();
    GXTestSetRasterThreads(threads);
    Renderer* pRenderer = RenderSystem::Instance()->GetRenderer();
    // The engine's tick leaves a frame drawing: finish it, and leave one drawing again at the end.
    pRenderer->FinishFrame(true);
    {
        // One frame first: the raster threads start (and allocate) at their first band.
        AllocationScope scope("Debug", "SampleFrameBench");
        pRenderer->SetupFrame(nullptr, true);
        pRenderer->StartFrame(true, true);
        pRenderer->FinishFrame(true);
    }
    double total = 0.0;
    u64 raster = 0;
    for (auto _ : state)
    {
        const u64 rasterStart = GXTestGetRasterNanoseconds();
        const auto start = std::chrono::steady_clock::now();
        pRenderer->SetupFrame(nullptr, true);
        pRenderer->StartFrame(true, true);
        pRenderer->FinishFrame(true);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        raster += GXTestGetRasterNanoseconds() - rasterStart;
    }
    pRenderer->SetupFrame(nullptr, true);
    pRenderer->StartFrame(true, true);
    GXTestSetRasterThreads(previousThreads);

    const double frames = static_cast<double>(state.iterations());
    const double rasterSeconds = static_cast<double>(raster) * 1e-9;
    const double cpuSeconds = total - rasterSeconds;
    state.counters["raster_threads"] = threads;
    state.counters["renderer_cpu_ms"] = cpuSeconds * 1e3 / frames;
    state.counters["raster_ms"] = rasterSeconds * 1e3 / frames;
    state.counters["raster_per_cpu"] = cpuSeconds > 0.0 ? rasterSeconds / cpuSeconds : 0.0;
}
// Argument 1: one raster thread; 0: every core.
BENCHMARK(BM_SampleFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The game object is a static: shut down as the game would, so it goes uninitialised.
    StartEngine();
    Engine::Instance()->Uninit();
    return 0;
}
