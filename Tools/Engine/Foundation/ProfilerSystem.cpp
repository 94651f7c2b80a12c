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
    AllocationScope scope("Debug", "Profiler");
    m_StringPool.Init(1024, 0);
    ProfilerCounter::Initialize();
    ProfilerTimer::Initialize();
    ProfilerAllocTracker::Initialize();
}

void ProfilerSystem::BeginFrame()
{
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

StringRef* ProfilerSystem::AllocString(const char* pString)
{
    return m_StringPool.AllocString(pString);
}

void ProfilerSystem::FreeString(StringRef* pStringRef)
{
    m_StringPool.FreeString(pStringRef);
}
