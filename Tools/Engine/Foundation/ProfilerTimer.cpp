/*
 * Keeps a registry of timers keyed by name and feeds it from scopes. A nesting scope builds its
 * path from the innermost timer on the stack, finds or makes that timer, pushes it and starts a
 * sample; its end marks the sample and pops. Stack, path buffer and registry are static and
 * shared, so Initialize must run before the first scope.
 */
#include "Tools/Engine/Foundation/ProfilerTimer.h"

#include "Tools/Engine/Foundation/String.h"

#include <climits>
#include <new>

ContainerHashTable<const char*, ProfilerTimer*> ProfilerTimer::m_ProfilerTimers;
ContainerList<ProfilerTimer*> ProfilerTimer_Scope::m_TimerStack;
char ProfilerTimer_Scope::s_Path[512];

void ProfilerTimer::Initialize()
{
    m_ProfilerTimers.Init(256, -1, 1.0f);
    ProfilerTimer_Scope::m_TimerStack.Init(32, -1, INT_MAX);
}

ProfilerTimer* ProfilerTimer::GetTimer(const char* pName)
{
    ProfilerTimer* pTimer = nullptr;
    if (m_ProfilerTimers.Get(pName, &pTimer))
        return pTimer;
    StringRef* pInterned = ProfilerProbes::Instance().AllocString(pName);
    if (!pInterned)
        return nullptr;
    // From the engine's allocator even where the global new is the C library's: probes live in
    // the heap current on the caller ("Debug") and are never destroyed.
    void* pMemory = VQmalloc(sizeof(ProfilerTimer), __FILE__, __LINE__);
    if (!pMemory)
        return nullptr;
    pTimer = new (pMemory) ProfilerTimer(pInterned);
    // Keyed by the interned text, not pName: a scope passes s_Path, which the next Begin
    // overwrites.
    m_ProfilerTimers.Add(pInterned->GetString(), pTimer);
    return pTimer;
}

const char* ProfilerTimer::GetName() const
{
    return m_pName->GetString();
}

void ProfilerTimer::EnumReset()
{
    m_ProfilerTimers.EnumReset();
}

ProfilerTimer* ProfilerTimer::EnumNext()
{
    ProfilerTimer* pTimer = nullptr;
    return m_ProfilerTimers.EnumNext(nullptr, &pTimer) ? pTimer : nullptr;
}

int ProfilerTimer::GetNumTimers()
{
    return m_ProfilerTimers.GetSize();
}

void ProfilerTimer_Scope::Begin(const char* pName)
{
    AllocationScope scope("Debug", "Profiler");
    // A timer's name is already its full path, so one join serves every depth: "Draw" inside
    // "Frame" gives "Frame\Draw".
    int depth = m_TimerStack.GetSize();
    // Both forms are cut to 511 characters.
    if (depth > 0)
        String::Format(s_Path, sizeof(s_Path), "%s\\%s", m_TimerStack[depth - 1]->GetName(), pName);
    else
        String::Copy(s_Path, pName, sizeof(s_Path));
    m_pTimer = ProfilerTimer::GetTimer(s_Path);
    // Without a timer nothing is pushed, and the destructor skips End, so pushes and pops stay
    // paired.
    if (!m_pTimer)
        return;
    m_TimerStack.Add(m_pTimer);
    m_pTimer->StartSample();
}

void ProfilerTimer_Scope::End()
{
    m_pTimer->MarkSample();
    // Pops whatever is on top, so scopes must end in the reverse order of their start.
    int depth = m_TimerStack.GetSize();
    if (depth > 0)
        m_TimerStack.Remove(depth - 1);
}

void ProfilerTimer_Scope_Stackless::Begin(const char* pName)
{
    AllocationScope scope("Debug", "Profiler");
    m_pTimer = ProfilerTimer::GetTimer(pName);
    if (m_pTimer)
        m_pTimer->StartSample();
}
