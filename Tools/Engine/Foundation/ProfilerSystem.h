#pragma once
// A small stand-in for the tools link's profiler system: what the profiler probes need of it (the
// interned names, the enable switch, start-up of the probe registries and the per-frame reset).
#include "Tools/Engine/Foundation/StringPool.h"

/// The profiler's packed record of one allocation signature. Tables key such records by pointer but
/// hash and compare their contents.
struct PackedAllocSig
{
    int m_AllocTrackerID;
    signed char m_RequestedHeapID;
    signed char m_ActualHeapID;
    int m_FileID;
    int m_Line;
    unsigned long m_RequestedSize;
    unsigned long m_ActualSize;

    bool operator==(const PackedAllocSig& other) const
    {
        return m_AllocTrackerID == other.m_AllocTrackerID && m_RequestedHeapID == other.m_RequestedHeapID &&
               m_ActualHeapID == other.m_ActualHeapID && m_FileID == other.m_FileID && m_Line == other.m_Line &&
               m_RequestedSize == other.m_RequestedSize && m_ActualSize == other.m_ActualSize;
    }
};

/// The integer mix of the 32-bit sum of tracker id, file id, line and requested size; equal records
/// (not equal pointers) are the same key.
template <> struct StandardHash<PackedAllocSig*>
{
    static unsigned int Hash(const PackedAllocSig* pSig)
    {
        uint32_t sum = static_cast<uint32_t>(pSig->m_AllocTrackerID) + static_cast<uint32_t>(pSig->m_FileID) +
                       static_cast<uint32_t>(pSig->m_Line) + static_cast<uint32_t>(pSig->m_RequestedSize);
        return HashPolicy::MixInt<false>(sum);
    }
    static int Compare(const PackedAllocSig* pA, const PackedAllocSig* pB) { return *pA == *pB; }
};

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
