#pragma once
// A small stand-in for the tools link's profiler system: what the profiler probes need of it (the
// interned names, the enable switch, start-up of the probe registries, the per-frame reset) and the
// frame cycle the engine drives. Frames are not sent to the tools until the tools link lands.
#include "Tools/Engine/Foundation/StringPool.h"
#include "Tools/Engine/Foundation/Timer.h"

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
    /// allocation-tracker registries. At start-up, before any probe is made; after an Uninit it only
    /// starts the frame cycle again, since the probes and their names live for the run.
    void Init();
    /// Stops the frame cycle. The probes keep their names: they may be used until the process ends.
    void Uninit();
    /// Restarts the frame timer; resets every counter marked for frame reset to its default, and
    /// every timer. Nothing before Init or after Uninit.
    void BeginFrame();
    /// Closes the frame BeginFrame opened: its time is the frame timer's sample.
    void EndFrame();
    /// Frames closed since Init, and the seconds of the last one.
    unsigned int GetFrameCount() const { return m_FrameCount; }
    float GetLastFrameSeconds() const { return m_LastFrameSeconds; }

    /// An interned, reference-counted name of the profiler's pool.
    StringRef* AllocString(const char* pString);
    void FreeString(StringRef* pStringRef);

    /// Gates the timer scopes. Stands for the registry value `Enabled` under `Profiler` (default false).
    bool IsEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }

private:
    ProfilerSystem()
        : m_Enabled(false), m_Registries(false), m_Running(false), m_FrameCount(0), m_LastFrameSeconds(0.0f)
    {
    }

    StringPool m_StringPool;
    Timer m_FrameTimer;
    bool m_Enabled;
    bool m_Registries;
    bool m_Running;
    unsigned int m_FrameCount;
    float m_LastFrameSeconds;
};
