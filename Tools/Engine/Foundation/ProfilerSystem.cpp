/*
 * Runs the frame cycle around the probes: Init sets up the pool and registries and starts the
 * cycle, BeginFrame starts the frame timer and clears the figures, and EndFrame takes the sample
 * and counts the frame. The running flag gates both frame calls, so they do nothing outside Init
 * and Uninit.
 */
#include "Tools/Engine/Foundation/ProfilerSystem.h"

#include "Tools/Engine/Foundation/ProfilerAllocTracker.h"
#include "Tools/Engine/Foundation/ProfilerCounter.h"
#include "Tools/Engine/Foundation/ProfilerTimer.h"

#include <new>

ProfilerSystem& ProfilerSystem::Instance()
{
    // Never destroyed: the pool would assert at exit while probes still hold their names.
    alignas(ProfilerSystem) static unsigned char s_Storage[sizeof(ProfilerSystem)];
    static ProfilerSystem* s_pInstance = new (s_Storage) ProfilerSystem();
    return *s_pInstance;
}

void ProfilerSystem::Init()
{
    if (!m_Registries)
    {
        AllocationScope scope("Debug", "Profiler");
        m_StringPool.Init(1024, 0);
        ProfilerCounter::Initialize();
        ProfilerTimer::Initialize();
        ProfilerAllocTracker::Initialize();
        m_Registries = true;
    }
    // Outside the guard, so an Init after Uninit resumes frames with the count and last time back
    // at zero.
    m_Running = true;
    m_FrameCount = 0;
    m_LastFrameSeconds = 0.0f;
}

void ProfilerSystem::Uninit()
{
    m_Running = false;
}

void ProfilerSystem::BeginFrame()
{
    if (!m_Running)
        return;
    // Started ahead of the resets, so the time they take counts towards the frame.
    m_FrameTimer.StartSample();
    ProfilerCounter::EnumReset();
    while (ProfilerCounter* pCounter = ProfilerCounter::EnumNext())
    {
        if (pCounter->GetFrameReset())
            pCounter->ResetValue();
    }
    ProfilerTimer::EnumReset();
    while (ProfilerTimer* pTimer = ProfilerTimer::EnumNext())
        pTimer->Reset();
}

void ProfilerSystem::EndFrame()
{
    if (!m_Running)
        return;
    m_LastFrameSeconds = m_FrameTimer.MarkSample();
    ++m_FrameCount;
}

StringRef* ProfilerSystem::AllocString(const char* pString)
{
    return m_StringPool.AllocString(pString);
}

void ProfilerSystem::FreeString(StringRef* pStringRef)
{
    m_StringPool.FreeString(pStringRef);
}
