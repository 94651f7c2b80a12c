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

#include <atomic>
#include <cstdio>

namespace
{
// Set from the signal handler: only flags.
std::atomic<bool> s_PowerPressed{false};
std::atomic<bool> s_ResetPressed{false};

void OnHostPowerButton()
{
    s_PowerPressed.store(true);
}

void OnHostResetButton()
{
    s_ResetPressed.store(true);
}
} // namespace

int main()
{
    Thread::SetMainThreadId(Thread::GetCurrentThreadId());
    OSInitFastCast();
    VIInit();
    DVDSetAutoFatalMessaging(TRUE);
    // The disc reader installs the console's button callbacks when it starts; the host's own go
    // over them so that the loop, not the disc check, ends the run.
    WiiDVDReader::Instance();
    OSSetPowerCallback(OnHostPowerButton);
    OSSetResetCallback(OnHostResetButton);

    Engine* pEngine = Engine::Instance();
    if (!pEngine->Init("Engine", nullptr, 0))
        return 0;

    const u64 frameLimit = VQHostSettingU64("VQ_FRAMES", 0);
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
