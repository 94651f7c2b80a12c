/*
 * Brings up the string pool and the three probe registries once, hands out interned names from
 * that pool and clears the frame's figures. Init must come before the first name is requested,
 * since AllocString goes straight to the pool it sets up.
 */
#include "Tools/Engine/Foundation/ProfilerProbes.h"

#include "Tools/Engine/Foundation/ProfilerAllocTracker.h"
#include "Tools/Engine/Foundation/ProfilerCounter.h"
#include "Tools/Engine/Foundation/ProfilerTimer.h"
#include "Tools/Engine/Foundation/VQMemory.h"

#include <new>

ProfilerProbes& ProfilerProbes::Instance()
{
    // Never destroyed: the pool would assert at exit while probes still hold their names.
    alignas(ProfilerProbes) static unsigned char s_Storage[sizeof(ProfilerProbes)];
    static ProfilerProbes* s_pInstance = new (s_Storage) ProfilerProbes();
    return *s_pInstance;
}

void ProfilerProbes::Init()
{
    if (m_Registries)
        return;
    AllocationScope scope("Debug", "Profiler");
    m_StringPool.Init(2048, -1);
    ProfilerAllocTracker::Initialize();
    ProfilerCounter::Initialize();
    ProfilerTimer::Initialize();
    // Set last, so IsInitialized turns true only once the pool and registries are up.
    m_Registries = true;
}

void ProfilerProbes::ResetFrame()
{
    if (!m_Registries)
        return;
    ProfilerCounter::EnumReset();
    while (ProfilerCounter* pCounter = ProfilerCounter::EnumNext())
    {
        if (pCounter->GetFrameReset())
            pCounter->ResetValue();
    }
    // The cursor belongs to the shared timer table, so no other walk may begin before this one
    // ends.
    ProfilerTimer::EnumReset();
    while (ProfilerTimer* pTimer = ProfilerTimer::EnumNext())
        pTimer->Reset();
}

StringRef* ProfilerProbes::AllocString(const char* pString)
{
    return m_StringPool.AllocString(pString);
}

void ProfilerProbes::FreeString(StringRef* pStringRef)
{
    m_StringPool.FreeString(pStringRef);
}
