#pragma once
#include "Platform/Console/Types.h"

/// Measures wall-clock intervals on the console time base. Not shared between threads.
class Timer
{
public:
    Timer();

    void Initialize();
    void Reset();
    void StartSample();
    /// Seconds since the sample began; changes nothing.
    float TestSample() const;
    /// Folds the seconds since the sample began into the statistics and starts the next
    /// sample at the same reading, so consecutive marks partition time without a gap.
    float MarkSample();

    float GetTotalSampleTime() const { return m_TotalSampleTime; }
    u32 GetSampleCount() const { return m_SampleCount; }
    /// 0.0 while no sample is marked.
    float GetMinSampleTime() const { return m_SampleCount ? m_MinSampleTime : 0.0f; }
    float GetMaxSampleTime() const { return m_SampleCount ? m_MaxSampleTime : 0.0f; }

    /// The OS time base in ticks.
    static s64 GetTime64();
    /// The OS 32-bit tick counter in milliseconds; wraps with it.
    static u32 GetTime();
    /// Ticks per second (bus clock / 4); 0 until the first timer is initialised.
    static s64 GetFrequency() { return m_Frequency; }

private:
    float SecondsSinceBegin(s64 now) const;

    s64 m_BeginSampleTime;
    float m_TotalSampleTime;
    float m_MinSampleTime;
    float m_MaxSampleTime;
    u32 m_SampleCount;

    static s64 m_Frequency;
};
