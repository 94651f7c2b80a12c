#pragma once
// Numbered events of the console's performance graph, bracketed by the engine's main stages. Core
// only reports each start and end to a hook, which the graph (in the renderer) fills; with no hook
// they cost a test. Main thread only.

enum
{
    /// Event numbers run from 0 to PERF_MAX_EVENTS - 1.
    PERF_MAX_EVENTS = 256,
};

/// The engine's event numbers; the graph knows them by number.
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
    PerfEvent_SpotLightPrepare = 8,
};

/// Called with every start (`started` true) and end.
typedef void (*PerfEventHook)(int eventNumber, bool started);

/// An event number out of range asserts and reports nothing.
void PerfStartEvent(int eventNumber);
void PerfEndEvent(int eventNumber);
/// Null removes the hook.
void PerfSetEventHook(PerfEventHook pHook);
PerfEventHook PerfGetEventHook();

/// Brackets a scope with one event. A scope nested in another of the same event reports its start
/// (the graph asserts on it) but not its end, so re-entered code leaves the outer event running.
class PerfEventScope
{
public:
    explicit PerfEventScope(int eventNumber);
    ~PerfEventScope();
    PerfEventScope(const PerfEventScope&) = delete;
    PerfEventScope& operator=(const PerfEventScope&) = delete;

private:
    int m_EventNumber;
    bool m_Started;
};
