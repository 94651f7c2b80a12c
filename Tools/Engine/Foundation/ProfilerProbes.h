#pragma once
// What the profiler probes (counters, timers, allocation trackers) share: their interned names, the
// switch that gates them and the per-frame reset. The tools link's profiler system drives the frame
// and mirrors its registry switch here, so code below it can test the switch without the registry.
#include "Tools/Engine/Foundation/StringPool.h"

class ProfilerProbes
{
public:
    /// Lives in static storage and is never destroyed, so probes may be used until the process ends.
    static ProfilerProbes& Instance();

    /// With the heap "Debug" current, makes the string pool and initialises the counter, timer and
    /// allocation-tracker registries; later calls do nothing, since the probes live for the run.
    void Init();
    bool IsInitialized() const { return m_Registries; }
    /// Resets every counter marked for frame reset to its default, and every timer. Nothing before Init.
    void ResetFrame();

    /// An interned, reference-counted name of the probes' pool.
    StringRef* AllocString(const char* pString);
    void FreeString(StringRef* pStringRef);

    /// Gates the timer scopes and the counters' updates: the profiler's registry value `Enabled`
    /// under `Profiler`, as last mirrored.
    bool IsEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }

private:
    ProfilerProbes() : m_Enabled(false), m_Registries(false) {}

    StringPool m_StringPool;
    bool m_Enabled;
    bool m_Registries;
};
