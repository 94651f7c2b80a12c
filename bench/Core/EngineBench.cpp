// The engine on the sample disc: start-up to the first frame (one run: the engine starts once per
// process), the mean cost of a frame against its peer, the resource system's passes alone, and the
// renderer's frame split into its own time and the stand-in graphics processor's raster time, and
// that raster time against Mesa's llvmpipe drawing the same passes.
// Frames run with every later subsystem still a stand-in, so this is the baseline they add to.
#include "Platform/Console/GX/GXRaster.h"
#include "Platform/Console/GX/GXRecord.h"
#include "Platform/Console/GX/GXState.h"
#include "bench/MedianReporter.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Render/RenderSystem.h"
#include "Tools/Engine/Render/Renderer.h"
#include "tests/Support/EngineBoot.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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
    // The frames measured are the sample level's.
    RunToLevelLoaded(Engine::Instance());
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

// Runs a few frames so every package the game loads is in the scene, sets the raster threads and
// leaves no frame drawing, with one untimed frame drawn (the raster threads start, and allocate, at
// their first band). Returns the thread count it replaced.
u32 PrepareSampleFrames(Renderer* pRenderer, u32 threads)
{
    for (int i = 0; i < 5; ++i)
        Engine::Instance()->Tick();
    const u32 previousThreads = GXTestGetRasterThreads();
    GXTestSetRasterThreads(threads);
    // The engine's tick leaves a frame drawing: finish it.
    pRenderer->FinishFrame(true);
    AllocationScope scope("Debug", "SampleFrameBench");
    pRenderer->SetupFrame(nullptr, true);
    pRenderer->StartFrame(true, true);
    pRenderer->FinishFrame(true);
    return previousThreads;
}

void DrawSampleFrame(Renderer* pRenderer)
{
    pRenderer->SetupFrame(nullptr, true);
    pRenderer->StartFrame(true, true);
    pRenderer->FinishFrame(true);
}

// Leaves a frame drawing again, as the engine's tick expects, on the thread count found before.
void EndSampleFrames(Renderer* pRenderer, u32 previousThreads)
{
    pRenderer->SetupFrame(nullptr, true);
    pRenderer->StartFrame(true, true);
    GXTestSetRasterThreads(previousThreads);
}

// One full frame of the sample scene through the renderer (SetupFrame, StartFrame, FinishFrame),
// split into the stand-in graphics processor's raster time (drawing queued primitives and copying
// the frame buffer out) and the renderer's own CPU time (everything else: visibility, lights,
// shaders, material and vertex set-up), with one raster thread and with every core.
void BM_SampleFrame(benchmark::State& state)
{
    StartEngine();
    const u32 threads = state.range(0) == 0 ? std::max(1u, std::thread::hardware_concurrency()) : 1u;
    Renderer* pRenderer = RenderSystem::Instance()->GetRenderer();
    const u32 previousThreads = PrepareSampleFrames(pRenderer, threads);
    double total = 0.0;
    u64 raster = 0;
    for (auto _ : state)
    {
        const u64 rasterStart = GXTestGetRasterNanoseconds();
        const auto start = std::chrono::steady_clock::now();
        DrawSampleFrame(pRenderer);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        raster += GXTestGetRasterNanoseconds() - rasterStart;
    }
    EndSampleFrames(pRenderer, previousThreads);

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

// 1 and 16 raster threads, at least 2 s a repetition, so no single slow frame decides the figure.
void SampleFrameRuns(benchmark::internal::Benchmark* pBenchmark)
{
    pBenchmark->Arg(1)->Arg(16)->UseManualTime()->MinTime(2.0)->Repetitions(3)->Unit(benchmark::kMillisecond);
}

// The graphics processor's share of the sample frame drawn live through the renderer: the time
// its frame spends drawing queued primitives and copying (shadow textures, the display), at 1 and
// 16 raster threads.
void BM_SampleFrameRasterLive(benchmark::State& state)
{
    StartEngine();
    const u32 threads = static_cast<u32>(state.range(0));
    Renderer* pRenderer = RenderSystem::Instance()->GetRenderer();
    const u32 previousThreads = PrepareSampleFrames(pRenderer, threads);
    const u64 fragmentsStart = GXTestGetFragmentCount();
    for (auto _ : state)
    {
        const u64 rasterStart = GXTestGetRasterNanoseconds();
        DrawSampleFrame(pRenderer);
        state.SetIterationTime(static_cast<double>(GXTestGetRasterNanoseconds() - rasterStart) * 1e-9);
    }
    const double fragments = static_cast<double>(GXTestGetFragmentCount() - fragmentsStart);
    EndSampleFrames(pRenderer, previousThreads);
    state.counters["fragments"] = fragments / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SampleFrameRasterLive)->Apply(SampleFrameRuns);

// The sample frame's recorded graphics calls (GXRecord.h) replayed through the graphics processor
// alone, at 1 and 16 raster threads: the whole replay is its work (commands, vertices, raster,
// copies), with no renderer in between. The frame is recorded from the renderer first, untimed;
// each replay starts from the state the renderer's frame ends in, which is the state it began in.
// The summary after the runs sets it against llvmpipe drawing the same passes (LlvmpipeFrameBench).
void BM_SampleFrameRaster(benchmark::State& state)
{
    StartEngine();
    const u32 threads = static_cast<u32>(state.range(0));
    Renderer* pRenderer = RenderSystem::Instance()->GetRenderer();
    const u32 previousThreads = PrepareSampleFrames(pRenderer, threads);
    GXRecordStart();
    DrawSampleFrame(pRenderer);
    const std::vector<u8> recording = GXRecordStop();
    GXRasterFlush();
    const size_t words = (size_t)GX_EFB_WIDTH * GX_EFB_HEIGHT;
    const std::vector<u32> live(GXEfbColorData(), GXEfbColorData() + words);
    // One untimed replay, itself recorded: it must make the very same calls, and leave the same
    // frame buffer, as the live frame.
    std::string error;
    GXRecordStart();
    const bool replayed = GXReplay(recording.data(), recording.size(), &error);
    const bool sameCalls = GXRecordStop() == recording;
    if (!replayed)
        state.SkipWithError(error.c_str());
    const u64 fragmentsStart = GXTestGetFragmentCount();
    u64 raster = 0;
    for (auto _ : state)
    {
        const u64 rasterStart = GXTestGetRasterNanoseconds();
        const auto start = std::chrono::steady_clock::now();
        if (!GXReplay(recording.data(), recording.size(), &error))
        {
            state.SkipWithError(error.c_str());
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        raster += GXTestGetRasterNanoseconds() - rasterStart;
    }
    GXRasterFlush();
    const bool same = sameCalls && std::equal(live.begin(), live.end(), GXEfbColorData());
    const double frames = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["fragments"] = static_cast<double>(GXTestGetFragmentCount() - fragmentsStart) / frames;
    state.counters["raster_ms"] = static_cast<double>(raster) * 1e-6 / frames;
    state.counters["recording_KiB"] = static_cast<double>(recording.size()) / 1024.0;
    // 1 when the replay made the recorded calls again and its frame buffer matches the live frame's.
    state.counters["same_as_live"] = same ? 1.0 : 0.0;
    EndSampleFrames(pRenderer, previousThreads);
}
BENCHMARK(BM_SampleFrameRaster)->Apply(SampleFrameRuns);

#ifdef VQ_LLVMPIPE_BENCH
// Runs LlvmpipeFrameBench with LP_NUM_THREADS=`threads` and returns its median frame time in
// seconds (0 when it did not report).
double LlvmpipeFrameSeconds(u32 threads)
{
    const std::string command =
        "LP_NUM_THREADS=" + std::to_string(threads) + " '" + VQ_LLVMPIPE_BENCH + "'";
    FILE* pPipe = popen(command.c_str(), "r");
    if (!pPipe)
        return 0.0;
    double milliseconds = 0.0;
    char line[512];
    while (std::fgets(line, sizeof(line), pPipe))
    {
        double value = 0.0;
        const char* pFigure = std::strstr(line, "llvmpipe_frame_ms=");
        if (pFigure && std::sscanf(pFigure, "llvmpipe_frame_ms=%lf", &value) == 1)
            milliseconds = value;
    }
    return pclose(pPipe) == 0 ? milliseconds * 1e-3 : 0.0;
}
#endif

void PrintSampleFrameRasterSummary(const MedianReporter& reporter)
{
    const double one = reporter.MedianSeconds("BM_SampleFrameRaster/1/");
    const double sixteen = reporter.MedianSeconds("BM_SampleFrameRaster/16/");
    if (one <= 0.0 || sixteen <= 0.0)
        return;
    std::printf("\nSample frame, graphics processor only (medians):\n");
    std::printf("  ours  1 thread   %8.2f ms\n  ours 16 threads  %8.2f ms   16 vs 1: %.2f x (goal 8)\n", one * 1e3,
                sixteen * 1e3, one / sixteen);
#ifdef VQ_LLVMPIPE_BENCH
    const double peerOne = LlvmpipeFrameSeconds(1);
    const double peerSixteen = LlvmpipeFrameSeconds(16);
    if (peerOne <= 0.0 || peerSixteen <= 0.0)
    {
        std::printf("  llvmpipe: LlvmpipeFrameBench did not report\n");
        return;
    }
    std::printf("  llvmpipe  LP_NUM_THREADS=1  %8.2f ms\n  llvmpipe  LP_NUM_THREADS=16 %8.2f ms\n", peerOne * 1e3,
                peerSixteen * 1e3);
    std::printf("  ours / llvmpipe,  1 thread:  %.2f (goal at most 2)\n", one / peerOne);
    std::printf("  ours / llvmpipe, 16 threads: %.2f (goal at most 2)\n", sixteen / peerSixteen);
#else
    std::printf("  llvmpipe: skipped (built without OSMesa; install libosmesa6-dev)\n");
#endif
}
} // namespace

int main(int argc, char** argv)
{
    MedianReporter reporter;
    if (!RunBenchmarks(argc, argv, reporter))
        return 1;
    PrintSampleFrameRasterSummary(reporter);
    // The game object is a static: shut down as the game would, so it goes uninitialised.
    StartEngine();
    Engine::Instance()->Uninit();
    return 0;
}
