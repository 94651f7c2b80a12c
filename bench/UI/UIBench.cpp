// The UI's frame cost: a heads-up display of 200 display objects advanced by a frame, and advanced
// and displayed through the UI renderer onto the software GPU, with one raster thread and with all
// cores. Each figure is also given as a share of the console's 16.68 ms frame.
#include "Platform/Console/GX/GX.h"
#include "Platform/Console/GX/GXRaster.h"
#include "Platform/Console/GX/GXState.h"
#include "Platform/Scaleform/GFxLoader.h"
#include "Platform/Scaleform/GFxMovieView.h"
#include "Platform/Scaleform/GFxTest.h"
#include "Tools/Engine/Core/Asset.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Render/WiiVertexManager.h"
#include "Tools/Engine/Wii/PlatformGFXRenderer.h"
#include "tests/Engine/UI/UIFixtureImages.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

namespace
{
const double kFrameMs = 16.68;

class BenchKitAllocator : public GSysAlloc
{
public:
    void GetInfo(Info* pInfo) const override { *pInfo = Info{16, 64, 16, 0, 0, false}; }
    void* Alloc(UPInt size, UPInt align) override
    {
        return std::aligned_alloc(align, (size + align - 1) / align * align);
    }
    bool Free(void* pBlock, UPInt, UPInt) override
    {
        std::free(pBlock);
        return true;
    }
};

/// The engine pieces the renderer's textures live on, the kit, the graphics stand-in with its raster,
/// the renderer with its video mode and the HUD movie, made once for the program.
struct HudScene
{
    HudScene()
    {
        Thread::SetMainThreadId(Thread::GetCurrentThreadId());
        ProfilerProbes::Instance().Init();
        ResourceSystem::Instance()->Init();
        Asset::Register();
        GXInit(nullptr, 0);
        GXTestSetRasterEnabled(true);
        GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
        GSystem::Init(GMemoryHeap::HeapDesc{0, 32, 0x2000, 0x2000, ~UPInt(0), 0, 0}, &allocator);
        WiiVertexManager::Instance()->InvalidateVertexFormats();
        pRenderer = static_cast<PlatformGFXRenderer*>(PlatformGFXRendererBase::CreateRenderer());
        PlatformGFXRendererBase::InitShaders();
        pSync = pRenderer->CreateRenderSync_DrawDone();
        pRenderer->SetDependentVideoMode(&GXNtsc480IntDf, pSync, 0, 0);

        GPtr<GFxTestFileOpener> pOpener(new GFxTestFileOpener);
        std::ifstream file(VQ_UIBENCH_DIR "/Hud.gfx", std::ios::binary);
        pOpener->m_Files["Hud.gfx"].assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        GPtr<UIFixtureImageCreator> pCreator(new UIFixtureImageCreator(VQ_UIBENCH_DIR));
        GPtr<GFxRenderConfig> pConfig(new GFxRenderConfig(pRenderer, 0));
        // Kit objects only once kit memory is up.
        pLoader = new GFxLoader;
        pLoader->SetFileOpener(pOpener);
        pLoader->SetImageCreator(pCreator);
        pLoader->SetRenderConfig(pConfig);
        GPtr<GFxMovieDef> pDef(pLoader->CreateMovie("Hud.gfx", GFxLoader::LoadWaitCompletion));
        if (pDef)
            pView = pDef->CreateInstance(GFxMovieDef::MemoryParams(), false);
        if (pView)
        {
            pView->SetViewport(640, 456, 0, 0, 640, 456);
            pView->Advance(0.0f, 0);
        }
    }

    BenchKitAllocator allocator;
    PlatformGFXRenderer* pRenderer = nullptr;
    GRenderSyncWii* pSync = nullptr;
    GFxLoader* pLoader = nullptr;
    GPtr<GFxMovieView> pView;
};

HudScene* Scene()
{
    // Kept for the program's life: the kit and the engine pieces under it are shut down by exit.
    static HudScene* s_pScene = new HudScene;
    return s_pScene;
}

void ReportFrameShare(benchmark::State& state, double seconds)
{
    const double ms = 1000.0 * seconds / double(state.iterations());
    state.counters["ms"] = ms;
    state.counters["frame_%"] = 100.0 * ms / kFrameMs;
}

void BM_HudAdvance(benchmark::State& state)
{
    HudScene* pScene = Scene();
    if (!pScene->pView)
        return state.SkipWithError("Hud.gfx did not load");
    double seconds = 0.0;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        pScene->pView->Advance(1.0f / 60.0f, 0);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    ReportFrameShare(state, seconds);
}
BENCHMARK(BM_HudAdvance)->Unit(benchmark::kMillisecond);

/// Argument: raster threads (0: all cores).
void BM_HudAdvanceAndDisplay(benchmark::State& state)
{
    HudScene* pScene = Scene();
    if (!pScene->pView)
        return state.SkipWithError("Hud.gfx did not load");
    const u32 threads = state.range(0) ? u32(state.range(0)) : std::max(1u, std::thread::hardware_concurrency());
    GXTestSetRasterThreads(threads);
    const u64 fragments = GXTestGetFragmentCount();
    double seconds = 0.0;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        pScene->pView->Advance(1.0f / 60.0f, 0);
        pScene->pView->Display();
        // The frame is done when the processor has drawn it.
        GXDrawDone();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["threads"] = threads;
    state.counters["fragments"] =
        benchmark::Counter(double(GXTestGetFragmentCount() - fragments), benchmark::Counter::kAvgIterations);
    ReportFrameShare(state, seconds);
}
BENCHMARK(BM_HudAdvanceAndDisplay)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
