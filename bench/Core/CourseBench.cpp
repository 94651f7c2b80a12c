// A frame of the sample course played by its scripts, with the hero alone and with the bench
// package's twenty enemies loaded on top, under a looping input (the stick right and left, a jump
// each way). Each frame is split by the engine's numbered performance events: game logic (the
// resource passes with their Lua calls; the characters' proxy integrations run inside PostTick and
// count here), physics (the fixed steps, between the end of PostTick and the start of Resolve) and
// rendering: the graphics stand-in's raster time from GXTestGetRasterNanoseconds, and the rest of the
// frame, which is the render system's CPU frame with the engine's few other steps (the sound's tick
// among them). Own program: the engine starts once per process, here straight into the course.
#include "Platform/Console/GX/GXState.h"
#include "Tools/Engine/Core/Database.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Core/PerfEvents.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "VorpGame/VorpGame.h"
#include "bench/MedianReporter.h"
#include "tests/Support/EngineBoot.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace
{
constexpr int kWarmUpFrames = 120;
/// The console's frame at 59.94 Hz (unit: ms).
constexpr double kConsoleFrameMs = 16.68;

using Clock = std::chrono::steady_clock;

/// Start and end times of the events of one frame, by number.
struct FrameEvents
{
    Clock::time_point m_Start[PERF_MAX_EVENTS];
    Clock::time_point m_End[PERF_MAX_EVENTS];
};
FrameEvents g_Events;

bool g_Open[PERF_MAX_EVENTS];

// A scope nested in one of its own event reports a second start but no end: the outer one counts.
void RecordEvent(int eventNumber, bool started)
{
    if (started && !g_Open[eventNumber])
        g_Events.m_Start[eventNumber] = Clock::now();
    else if (!started)
        g_Events.m_End[eventNumber] = Clock::now();
    g_Open[eventNumber] = started;
}

double Seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

/// The last run's means for each argument (unit: ms), for the summary.
struct PhaseMeans
{
    double m_Logic, m_Physics, m_Renderer, m_Raster, m_Frame;
};
std::map<long, PhaseMeans> g_Means;

double EventSeconds(int eventNumber)
{
    return Seconds(g_Events.m_Start[eventNumber], g_Events.m_End[eventNumber]);
}

/// The stick right for two seconds with a jump, then left with a jump, over and over: far more
/// frames than a run measures.
std::string WriteLoopingInput()
{
    char path[] = "/tmp/vq-coursebench-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return "";
    FILE* pFile = fdopen(fd, "w");
    std::fprintf(pFile, "0 0 extension nunchuk\n1 0 - stick=0,0\n");
    for (int cycle = 0; cycle < 400; ++cycle)
    {
        const int at = 10 + cycle * 240;
        std::fprintf(pFile, "%d 0 - stick=1,0\n%d 0 a stick=1,0\n%d 0 - stick=1,0\n", at, at + 60, at + 64);
        std::fprintf(pFile, "%d 0 - stick=-1,0\n%d 0 a stick=-1,0\n%d 0 - stick=-1,0\n", at + 120, at + 180, at + 184);
    }
    std::fclose(pFile);
    return path;
}

void StartCourse()
{
    static bool s_Started = false;
    if (s_Started)
        return;
    s_Started = true;
    setenv("VQ_DISC", VQ_BENCH_DISC, 0);
    setenv("VQ_LEVEL", "SampleCourse", 1);
    setenv("VQ_SEED", "110", 1);
    static const std::string s_Input = WriteLoopingInput();
    if (!s_Input.empty())
        setenv("VQ_INPUT", s_Input.c_str(), 1);
    Thread::SetMainThreadId(Thread::GetCurrentThreadId());
    Engine::Instance()->Init("Engine");
    RunToLevelLoaded(Engine::Instance());
    if (!s_Input.empty())
        unlink(s_Input.c_str());
}

void LoadEnemies()
{
    static bool s_Loaded = false;
    if (s_Loaded)
        return;
    s_Loaded = true;
    VorpGame* pGame = dynamic_cast<VorpGame*>(GameSystem::Instance());
    if (pGame && pGame->GetLevelDatabase())
        pGame->GetLevelDatabase()->LoadPackage("CourseBenchEnemies", "Level", true);
    WaitForGameLoads();
}

/// Argument: 20 with the bench package's enemies, 0 with the hero alone (run first).
void BM_CourseFrame(benchmark::State& state)
{
    StartCourse();
    if (state.range(0) > 0)
        LoadEnemies();
    Engine* pEngine = Engine::Instance();
    for (int i = 0; i < kWarmUpFrames; ++i)
        TickGameFrame(pEngine);
    PerfSetEventHook(&RecordEvent);
    double logic = 0.0, physics = 0.0, renderer = 0.0, raster = 0.0, whole = 0.0;
    for (auto _ : state)
    {
        WaitForGameLoads();
        OSTestAdvanceTime(static_cast<OSTime>(OS_TIMER_CLOCK / 60));
        const u64 rasterStart = GXTestGetRasterNanoseconds();
        const Clock::time_point start = Clock::now();
        pEngine->Tick();
        const Clock::time_point end = Clock::now();
        whole += Seconds(start, end);
        const double rasterSeconds = static_cast<double>(GXTestGetRasterNanoseconds() - rasterStart) * 1e-9;
        logic += EventSeconds(PerfEvent_ResourceTick) + EventSeconds(PerfEvent_ResourcePostTick) +
                 EventSeconds(PerfEvent_ResourceResolve) + EventSeconds(PerfEvent_ResourcePostResolve) +
                 EventSeconds(PerfEvent_ResourceRenderSafeUpdate);
        physics += Seconds(g_Events.m_End[PerfEvent_ResourcePostTick], g_Events.m_Start[PerfEvent_ResourceResolve]);
        // The rest of the frame is the render system's CPU frame (visibility, set-up, submission) with
        // the few other engine steps: the raster runs on both sides of the events, so it is taken out
        // as a whole.
        const double frameSeconds = Seconds(start, end);
        renderer += frameSeconds - rasterSeconds - EventSeconds(PerfEvent_ResourceTick) -
                    EventSeconds(PerfEvent_ResourcePostTick) - EventSeconds(PerfEvent_ResourceResolve) -
                    EventSeconds(PerfEvent_ResourcePostResolve) - EventSeconds(PerfEvent_ResourceRenderSafeUpdate) -
                    Seconds(g_Events.m_End[PerfEvent_ResourcePostTick], g_Events.m_Start[PerfEvent_ResourceResolve]);
        raster += rasterSeconds;
    }
    PerfSetEventHook(nullptr);
    const double frames = static_cast<double>(state.iterations());
    state.counters["logic_ms"] = logic * 1e3 / frames;
    state.counters["physics_ms"] = physics * 1e3 / frames;
    state.counters["renderer_cpu_ms"] = renderer * 1e3 / frames;
    state.counters["raster_ms"] = raster * 1e3 / frames;
    state.counters["frame_ms"] = whole * 1e3 / frames;
    g_Means[state.range(0)] = {logic * 1e3 / frames, physics * 1e3 / frames, renderer * 1e3 / frames,
                               raster * 1e3 / frames, whole * 1e3 / frames};
}
BENCHMARK(BM_CourseFrame)->Arg(0)->Arg(20)->MinTime(2.0)->Unit(benchmark::kMillisecond);

/// Each phase's mean with the enemies and alone, their ratio and the share of the console's frame.
void PrintCourseSummary()
{
    if (g_Means.count(0) == 0 || g_Means.count(20) == 0)
        return;
    const PhaseMeans& alone = g_Means[0];
    const PhaseMeans& enemies = g_Means[20];
    const struct
    {
        const char* m_pName;
        double m_Alone, m_Enemies;
    } kPhases[] = {{"game logic", alone.m_Logic, enemies.m_Logic},
                   {"physics", alone.m_Physics, enemies.m_Physics},
                   {"renderer CPU", alone.m_Renderer, enemies.m_Renderer},
                   {"raster", alone.m_Raster, enemies.m_Raster},
                   {"whole frame", alone.m_Frame, enemies.m_Frame}};
    std::printf("\nCourse frame, 20 enemies against the hero alone (means):\n");
    for (const auto& phase : kPhases)
        std::printf("  %-13s alone %8.3f ms  20 enemies %8.3f ms  ratio %6.2f  share of %.2f ms %5.1f%%\n",
                    phase.m_pName, phase.m_Alone, phase.m_Enemies,
                    phase.m_Alone > 0.0 ? phase.m_Enemies / phase.m_Alone : 0.0, kConsoleFrameMs,
                    100.0 * phase.m_Enemies / kConsoleFrameMs);
}
} // namespace

int main(int argc, char** argv)
{
    MedianReporter reporter;
    if (!RunBenchmarks(argc, argv, reporter))
        return 1;
    PrintCourseSummary();
    StartCourse();
    Engine::Instance()->Uninit();
    return 0;
}
