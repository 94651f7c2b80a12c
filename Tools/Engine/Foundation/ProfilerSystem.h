#pragma once
// A small stand-in for the tools link's profiler system: what the profiler probes need of it (the
// interned names, the enable switch, start-up of the probe registries and the per-frame reset).
#include "Tools/Engine/Foundation/StringPool.h"

class ProfilerSystem
{
public:
    /// Lives in static storage and is never destroyed, so probes may be used until the process ends.
    static ProfilerSystem& Instance();

    /// With the heap "Debug" current, makes the string pool and initialises the counter, timer and
    /// allocation-tracker registries. Once, at start-up, before any probe is made.
    void Init();
    /// Resets every counter marked for frame reset to its default, and every timer.
    void BeginFrame();

    /// An interned, reference-counted name of the profiler's pool.
    StringRef* AllocString(const char* pString);
    void FreeString(StringRef* pStringRef);

    /// Gates the timer scopes. Stands for the registry value `Enabled` under `Profiler` (default false).
    bool IsEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }

private:
    ProfilerSystem() : m_Enabled(false) {}

    StringPool m_StringPool;
    bool m_Enabled;
};
