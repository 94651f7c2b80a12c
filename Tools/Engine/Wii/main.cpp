// The program entry of both game configurations. The console runs the game until it resets or
// powers off; on the host the power button is pressed after VQ_FRAMES frames, or by SIGTERM, and
// the reset button by SIGINT. Either ends the main loop, shuts the engine down in reverse order,
// prints the summary line and ends the process as the console would.
#include "Platform/Console/DVD.h"
#include "Platform/Console/GX/VI.h"
#include "Platform/Console/HostSettings.h"
#include "Platform/Console/OS.h"
#include "Tools/Engine/Core/Database.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Core/EngineStandIns.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Wii/WiiDVDReader.h"
#include "Tools/Engine/Wii/WiiHostButtons.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// Set from the signal handler: only flags.
std::atomic<bool> s_PowerPressed{false};
std::atomic<bool> s_ResetPressed{false};

/// VQ_FRAMES: frames to run before the power button is pressed; 0 or unset runs until a signal.
/// Anything but a whole number of 0 or more is refused rather than read as "run forever".
bool ReadFrameLimit(u64* pLimit)
{
    *pLimit = 0;
    const char* pValue = std::getenv("VQ_FRAMES");
    if (!pValue || !pValue[0])
        return true;
    bool digits = std::strlen(pValue) <= 19;
    for (const char* p = pValue; *p && digits; ++p)
        digits = *p >= '0' && *p <= '9';
    if (!digits)
    {
        std::fprintf(stderr, "VQ_FRAMES must be a whole number of frames, 0 or more (0: run until stopped), not '%s'\n",
                     pValue);
        return false;
    }
    *pLimit = std::strtoull(pValue, nullptr, 10);
    return true;
}

/// Says where the program looked when the disc root lacks the file every start begins with; the
/// start-up then stops on it as the console would.
void CheckDiscRoot()
{
    if (DVDConvertPathToEntrynum("Memory.registry") >= 0)
        return;
    const char* pRoot = DVDHostGetRoot();
    char resolved[4096];
    const char* pResolved = realpath(pRoot, resolved);
    std::fprintf(stderr,
                 "The disc root '%s'%s%s%s holds no Memory.registry: set VQ_DISC to the sample disc (build/disc "
                 "after a build) or run from the folder that holds build/.\n",
                 pRoot, pResolved ? " (" : "", pResolved ? pResolved : "", pResolved ? ")" : "");
    std::fflush(stderr);
}
} // namespace

int main()
{
    const auto started = std::chrono::steady_clock::now();
    Thread::SetMainThreadId(Thread::GetCurrentThreadId());
    OSInitFastCast();
    VIInit();
    DVDSetAutoFatalMessaging(TRUE);
    u64 frameLimit = 0;
    if (!ReadFrameLimit(&frameLimit))
        return 2;
    // The disc reader installs the console's button callbacks when it starts; the host's own go
    // over them so that the loop ends the run, and chain to them so that a disc-error screen, which
    // holds the main thread in the disc check, still powers off or resets.
    WiiDVDReader::Instance();
    WiiInstallHostButtons(&s_PowerPressed, &s_ResetPressed);
    CheckDiscRoot();

    Engine* pEngine = Engine::Instance();
    if (!pEngine->Init("Engine", nullptr, 0))
        return 0;
    // Start-up ends with the first frame drawn (its display copy is the first tick's); its cost is a
    // goal of its own, so every run says it.
    std::printf("start-up: first frame drawn after %.1f ms\n",
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    std::fflush(stdout);

    while (!s_PowerPressed.load() && !s_ResetPressed.load() && pEngine->Tick())
    {
        if (frameLimit != 0 && pEngine->GetCurrentFrame() >= frameLimit)
            s_PowerPressed.store(true);
    }

    const unsigned int frames = pEngine->GetCurrentFrame();
    const int packages = pEngine->GetEngineDatabase()->GetNumLoadedPackages();
    // Resources in the resource system, its own type resources left out.
    ResourceHandleList loaded;
    loaded.Init(64, 64, 0x7FFFFFFF);
    ResourceSystem::Instance()->GetResourceList(&loaded, *Resource::StaticType(), true);
    const int resources = loaded.GetSize();
    loaded.Uninit();
    const double meanMs = pEngine->GetMeanFrameMs();
    const double worstMs = pEngine->GetWorstFrameMs();
    pEngine->Uninit();
    std::printf("summary: frames=%u packages=%d resources=%d mean_ms=%.3f worst_ms=%.3f\n", frames, packages, resources,
                meanMs, worstMs);
    std::fflush(stdout);
    if (s_ResetPressed.load() && !s_PowerPressed.load())
        OSRestart(0);
    OSShutdownSystem();
}
