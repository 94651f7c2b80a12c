/*
 * Converts OS tick readings into float seconds and keeps the total, minimum, maximum and count of
 * the marked samples. Construction already starts a sample, so MarkSample can follow directly. The
 * tick frequency is shared by all timers and set by the first one initialised.
 */
#include "Tools/Engine/Foundation/Timer.h"

#include "Platform/Console/OS.h"

s64 Timer::m_Frequency = 0;

Timer::Timer()
{
    Initialize();
}

void Timer::Initialize()
{
    m_BeginSampleTime = 0;
    m_TotalSampleTime = 0.0f;
    m_MinSampleTime = 0.0f;
    m_MaxSampleTime = 0.0f;
    m_SampleCount = 0;
    if (m_Frequency == 0)
        m_Frequency = OS_BUS_CLOCK / 4;
    Reset();
}

void Timer::Reset()
{
    m_TotalSampleTime = 0.0f;
    // Starts at the largest float so that an ordinary first sample replaces it.
    m_MinSampleTime = 3.40282347e38f;
    // The smallest positive normal float, so any real sample beats it.
    m_MaxSampleTime = 1.17549435e-38f;
    m_SampleCount = 0;
    StartSample();
}

void Timer::StartSample()
{
    m_BeginSampleTime = GetTime64();
}

// Subtracting in 64-bit ticks first keeps short intervals accurate even when the absolute time is
// too large for a float to hold exactly.
float Timer::SecondsSinceBegin(s64 now) const
{
    // Single precision on purpose: the frame timing downstream is specified in floats.
    return static_cast<float>(now - m_BeginSampleTime) / static_cast<float>(m_Frequency);
}

float Timer::TestSample() const
{
    return SecondsSinceBegin(GetTime64());
}

float Timer::MarkSample()
{
    s64 now = GetTime64();
    float seconds = SecondsSinceBegin(now);
    if (seconds < m_MinSampleTime)
        m_MinSampleTime = seconds;
    if (seconds > m_MaxSampleTime)
        m_MaxSampleTime = seconds;
    m_TotalSampleTime += seconds;
    ++m_SampleCount;
    m_BeginSampleTime = now;
    return seconds;
}

s64 Timer::GetTime64()
{
    return OSGetTime();
}

u32 Timer::GetTime()
{
    u32 ticksPerMs = (OS_BUS_CLOCK / 4) / 1000;
    return OSGetTick() / ticksPerMs;
}
