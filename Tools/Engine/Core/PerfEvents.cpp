#include "Tools/Engine/Core/PerfEvents.h"

#include "Tools/Engine/Foundation/Assert.h"

namespace
{
bool s_Running[PERF_MAX_EVENTS];
PerfEventHook s_pHook = nullptr;

bool IsValidEvent(int eventNumber)
{
    VQASSERT(eventNumber >= 0 && eventNumber < PERF_MAX_EVENTS, "Perf: event %d is out of range [0, %d)", eventNumber,
             PERF_MAX_EVENTS);
    return eventNumber >= 0 && eventNumber < PERF_MAX_EVENTS;
}
} // namespace

void PerfStartEvent(int eventNumber)
{
    if (!IsValidEvent(eventNumber))
        return;
    VQASSERT(!s_Running[eventNumber], "Perf: Cannot start the same event again without first ending it! (%d)\n",
             eventNumber);
    // A second start would leave the monitor with an unpaired start; the running one goes on.
    if (s_Running[eventNumber])
        return;
    s_Running[eventNumber] = true;
    if (s_pHook)
        s_pHook(eventNumber, true);
}

void PerfEndEvent(int eventNumber)
{
    if (!IsValidEvent(eventNumber) || !s_Running[eventNumber])
        return;
    s_Running[eventNumber] = false;
    if (s_pHook)
        s_pHook(eventNumber, false);
}

bool PerfIsEventRunning(int eventNumber)
{
    return eventNumber >= 0 && eventNumber < PERF_MAX_EVENTS && s_Running[eventNumber];
}

void PerfSetEventHook(PerfEventHook pHook)
{
    s_pHook = pHook;
}

namespace
{
unsigned int s_PerfStartFrames = 0;
unsigned int s_PerfEndFrames = 0;
} // namespace

void PerfInit() {}

void PerfStartFrame()
{
    ++s_PerfStartFrames;
}

void PerfRender() {}

void PerfEndFrame()
{
    ++s_PerfEndFrames;
}

unsigned int PerfTestGetStartFrameCount()
{
    return s_PerfStartFrames;
}

unsigned int PerfTestGetEndFrameCount()
{
    return s_PerfEndFrames;
}
