// The engine on the sample disc: start-up to the first frame (one run: the engine starts once per
// process), and the mean cost of a frame against its peer, the resource system's passes alone.
// Frames run with every later subsystem still a stand-in, so this is the baseline they add to.
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/Thread.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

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
