// The program entry of both game configurations. The console runs the game until it resets or
// powers off; on the host the power button is pressed after VQ_FRAMES frames (counted from
// VQ_COUNT_FROM's package when set), or by SIGTERM, and the reset button by SIGINT. Either ends
// the main loop, shuts the engine down in reverse order, prints the summary line and ends the
// process as the console would.
#include "Platform/Console/DVD.h"
#include "Platform/Console/GX/VI.h"
#include "Platform/Console/HostSettings.h"
#include "Platform/Console/OS.h"
#include "Platform/Host/HostWindow.h"
#include "Tools/Engine/Core/Database.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Core/EngineStandIns.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/AssertCount.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Wii/CountFrom.h"
#include "Tools/Engine/Wii/ProgressLine.h"
#include "Tools/Engine/Wii/WiiDVDReader.h"
#include "Tools/Engine/Wii/WiiHostButtons.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Set from the signal handler: only flags.
std::atomic<bool> s_PowerPressed{false};
std::atomic<bool> s_ResetPressed{false};

/// Every VQ_ setting, before anything else runs: a refused one is the only line the run prints.
bool CheckSettings()
{
    std::string message;
    if (VQCheckHostSettings(&message))
        return true;
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    return false;
}

/// Says where the program looked when the disc root lacks the file every start begins with; the
/// start-up stops there, as the engine could only halt on it.
bool CheckDiscRoot()
{
    if (DVDConvertPathToEntrynum("Memory.registry") >= 0)
        return true;
    const char* pRoot = DVDHostGetRoot();
    char resolved[4096];
    const char* pResolved = realpath(pRoot, resolved);
    std::fprintf(stderr,
                 "The disc root '%s'%s%s%s holds no Memory.registry: set VQ_DISC to the sample disc (build/disc "
                 "after a build) or run from the folder that holds build/.\n",
                 pRoot, pResolved ? " (" : "", pResolved ? pResolved : "", pResolved ? ")" : "");
    std::fflush(stderr);
    return false;
}

/// Where the run's frames and sound go, when anywhere.
void PrintStartLine()
{
    const char* pCapture = VQHostSetting("VQ_CAPTURE", "");
    const char* pWav = VQHostSetting("VQ_AUDIO_WAV", "");
    if (!*pCapture && !*pWav)
        return;
    std::printf("start:%s%s%s%s\n", *pCapture ? " capture=" : "", pCapture, *pWav ? " audio_wav=" : "", pWav);
    std::fflush(stdout);
}

} // namespace

int main()
{
    if (!CheckSettings())
        return 2;
    const auto started = std::chrono::steady_clock::now();
    Thread::SetMainThreadId(Thread::GetCurrentThreadId());
    OSInitFastCast();
    VIInit();
    DVDSetAutoFatalMessaging(TRUE);
    const u64 frameLimit = VQHostSettingU64("VQ_FRAMES", 0);
    const bool quiet = VQHostSettingU64("VQ_QUIET", 0) != 0;
    // The disc reader installs the console's button callbacks when it starts; the host's own go
    // over them so that the loop ends the run, and chain to them so that a disc-error screen, which
    // holds the main thread in the disc check, still powers off or resets.
    WiiDVDReader::Instance();
    WiiInstallHostButtons(&s_PowerPressed, &s_ResetPressed);
    if (!CheckDiscRoot())
        return 2;
    if (!quiet)
        PrintStartLine();
    // The TV, speakers and remotes on the desktop: before the engine starts, so its first frame is shown.
    if (VQHostSettingU64("VQ_WINDOW", 0) != 0 && !HostWindowStart())
        return 1;

    Database::SetWaitForLoader(VQHostSettingU64("VQ_LOAD_WAIT", 0) != 0);
    Engine* pEngine = Engine::Instance();
    if (!pEngine->Init("Engine", nullptr, 0))
        return 0;
    // Start-up ends with the first frame drawn (its display copy is the first tick's); its cost is a
    // goal of its own, so every run says it.
    std::printf("start-up: first frame drawn after %.1f ms\n",
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    std::fflush(stdout);

    CountFrom countFrom;
    countFrom.Start();
    ProgressLine progress;
    const auto looping = std::chrono::steady_clock::now();
    while (!s_PowerPressed.load() && !s_ResetPressed.load() && pEngine->Tick())
    {
        countFrom.AfterTick(pEngine->GetCurrentFrame());
        if (frameLimit != 0 && countFrom.Counted(pEngine->GetCurrentFrame()) >= frameLimit)
            s_PowerPressed.store(true);
        if (!quiet)
            progress.Tick(pEngine->GetCurrentFrame(),
                          std::chrono::duration<double>(std::chrono::steady_clock::now() - looping).count(), stdout);
    }

    countFrom.Stop();
    const unsigned int frames = countFrom.Counted(pEngine->GetCurrentFrame());
    // The engine's package and the game's: the front end's, the shared UI's and the level's.
    const int packages = Database::GetNumLoadedPackagesOfAll();
    // Resources in the resource system, its own type resources left out.
    ResourceHandleList loaded;
    loaded.Init(64, 64, 0x7FFFFFFF);
    ResourceSystem::Instance()->GetResourceList(&loaded, *Resource::StaticType(), true);
    const int resources = loaded.GetSize();
    loaded.Uninit();
    const double meanMs = pEngine->GetMeanFrameMs();
    const double worstMs = pEngine->GetWorstFrameMs();
    pEngine->Uninit();
    std::printf("summary: frames=%u packages=%d resources=%d mean_ms=%.3f worst_ms=%.3f asserts=%d\n", frames, packages,
                resources, meanMs, worstMs, VQGetAssertCount());
    std::fflush(stdout);
    HostWindowStop();
    if (s_ResetPressed.load() && !s_PowerPressed.load())
        OSRestart(0);
    OSShutdownSystem();
}
