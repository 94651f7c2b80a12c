#pragma once
// Numbered events of the console's performance monitor. Until the tools link lands they only keep
// track of which events are running and report each start and end to a hook, which the tools link
// fills to forward them; with no hook they cost a flag. Main thread only.

enum
{
    /// Event numbers run from 0 to PERF_MAX_EVENTS - 1.
    PERF_MAX_EVENTS = 256,
};

/// The engine's event numbers; the PC tool knows them by number.
enum PerfEvent
{
    PerfEvent_Frame = 0,
    PerfEvent_ResourceTick = 1,
    PerfEvent_ResourceResolve = 2,
    PerfEvent_SetupFrame = 3,
    PerfEvent_StartFrame = 4,
    PerfEvent_ResourcePostTick = 5,
    PerfEvent_ResourceRenderSafeUpdate = 6,
    PerfEvent_ResourcePostResolve = 7,
};

/// Called after each accepted start (`started` true) and end.
typedef void (*PerfEventHook)(int eventNumber, bool started);

/// Starting an event that is already running asserts and reports nothing.
void PerfStartEvent(int eventNumber);
/// Ending an event that is not running reports nothing.
void PerfEndEvent(int eventNumber);
bool PerfIsEventRunning(int eventNumber);
/// Null removes the hook.
void PerfSetEventHook(PerfEventHook pHook);

/// The performance graph drawn over the picture. Until the tools link lands these only count calls.
void PerfInit();
void PerfStartFrame();
/// Draws the graph into the frame; called before the display copy of a presented picture.
void PerfRender();
void PerfEndFrame();
/// Test control: calls of PerfStartFrame and PerfEndFrame so far.
unsigned int PerfTestGetStartFrameCount();
unsigned int PerfTestGetEndFrameCount();

/// Brackets a scope with one event. A scope whose start was refused leaves the running event alone.
class PerfEventScope
{
public:
    explicit PerfEventScope(int eventNumber) : m_EventNumber(eventNumber), m_Started(!PerfIsEventRunning(eventNumber))
    {
        PerfStartEvent(eventNumber);
    }
    ~PerfEventScope()
    {
        if (m_Started)
            PerfEndEvent(m_EventNumber);
    }
    PerfEventScope(const PerfEventScope&) = delete;
    PerfEventScope& operator=(const PerfEventScope&) = delete;

private:
    int m_EventNumber;
    bool m_Started;
};
