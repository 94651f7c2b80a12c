/*
 * Checks event numbers and forwards starts and ends to one installed hook. Direct calls go
 * straight through, while PerfEventScope also consults a flag per event, so that only the
 * outermost scope reports the end.
 */
#include "Tools/Engine/Core/PerfEvents.h"

#include "Tools/Engine/Foundation/Assert.h"

namespace
{
// True while an outermost PerfEventScope for that event is alive; bare start and end calls do not
// change it.
bool s_ScopeOpen[PERF_MAX_EVENTS];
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
    if (IsValidEvent(eventNumber) && s_pHook)
        s_pHook(eventNumber, true);
}

void PerfEndEvent(int eventNumber)
{
    if (IsValidEvent(eventNumber) && s_pHook)
        s_pHook(eventNumber, false);
}

void PerfSetEventHook(PerfEventHook pHook)
{
    s_pHook = pHook;
}

PerfEventHook PerfGetEventHook()
{
    return s_pHook;
}

// The range is tested before the flag is indexed, so a bad number leaves m_Started false and the
// destructor does nothing.
PerfEventScope::PerfEventScope(int eventNumber)
    : m_EventNumber(eventNumber),
      m_Started(eventNumber >= 0 && eventNumber < PERF_MAX_EVENTS && !s_ScopeOpen[eventNumber])
{
    if (m_Started)
        s_ScopeOpen[eventNumber] = true;
    // A nested start still reaches the graph, which asserts on it while sampling.
    PerfStartEvent(eventNumber);
}

PerfEventScope::~PerfEventScope()
{
    if (!m_Started)
        return;
    s_ScopeOpen[m_EventNumber] = false;
    PerfEndEvent(m_EventNumber);
}
