#pragma once
// Named timings of code sections, made on first use and never destroyed. Timer scopes nest into
// backslash-separated paths; they work on the main thread only, so the timer stack has no lock.
#include "Tools/Engine/Foundation/ContainerHashTable.h"
#include "Tools/Engine/Foundation/ContainerList.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Foundation/Timer.h"

class ProfilerTimer : public Timer
{
public:
    /// Called by the profiler system at start-up; also readies the scopes' timer stack.
    static void Initialize();
    /// Finds or creates the timer of that full name, in the heap current on the caller.
    static ProfilerTimer* GetTimer(const char* pName);

    const char* GetName() const;

    static void EnumReset();
    /// The next timer of the registry, or null at the end.
    static ProfilerTimer* EnumNext();
    static int GetNumTimers();

private:
    explicit ProfilerTimer(StringRef* pName) : m_pName(pName) {}

    StringRef* m_pName;

    static ContainerHashTable<const char*, ProfilerTimer*> m_ProfilerTimers;
};

/// Times its lifetime under the name "<enclosing timer's name>\<name>" (or the name alone at the
/// top). Holds nothing, and costs one flag test, while profiling is off or off the main thread.
class ProfilerTimer_Scope
{
public:
    explicit ProfilerTimer_Scope(const char* pName) : m_pTimer(nullptr)
    {
        if (ProfilerProbes::Instance().IsEnabled() && Thread::IsMainThread())
            Begin(pName);
    }
    ~ProfilerTimer_Scope()
    {
        if (m_pTimer)
            End();
    }
    ProfilerTimer_Scope(const ProfilerTimer_Scope&) = delete;
    ProfilerTimer_Scope& operator=(const ProfilerTimer_Scope&) = delete;

    ProfilerTimer* GetTimer() const { return m_pTimer; }

private:
    friend class ProfilerTimer;

    void Begin(const char* pName);
    void End();

    ProfilerTimer* m_pTimer;

    static ContainerList<ProfilerTimer*> m_TimerStack;
    static char s_Path[512];
};

/// Times its lifetime under the given name alone, outside the stack: for code that may run nested in
/// other timers or re-enter. Gated like ProfilerTimer_Scope.
class ProfilerTimer_Scope_Stackless
{
public:
    explicit ProfilerTimer_Scope_Stackless(const char* pName) : m_pTimer(nullptr)
    {
        if (ProfilerProbes::Instance().IsEnabled() && Thread::IsMainThread())
            Begin(pName);
    }
    ~ProfilerTimer_Scope_Stackless()
    {
        if (m_pTimer)
            m_pTimer->MarkSample();
    }
    ProfilerTimer_Scope_Stackless(const ProfilerTimer_Scope_Stackless&) = delete;
    ProfilerTimer_Scope_Stackless& operator=(const ProfilerTimer_Scope_Stackless&) = delete;

    ProfilerTimer* GetTimer() const { return m_pTimer; }

private:
    void Begin(const char* pName);

    ProfilerTimer* m_pTimer;
};
