/*
 * Routes the UI kit's memory through one engine heap, found at construction. Alloc opens a scope
 * on that heap so that Malloc draws from it, while Free needs only the block pointer. Both calls
 * are counted, but only while the profiler probes are enabled.
 */
#include "Tools/Engine/UI/GSysAllocQN.h"

#include "Tools/Engine/Foundation/Heap.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/ProfilerCounter.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"

namespace
{
// Unlocked: plain statistics, and the loader threads allocate too.
void Count(ProfilerCounter* pCounter)
{
    if (ProfilerProbes::Instance().IsEnabled())
        pCounter->IncrementValue();
}

ProfilerCounter* MakeCounter(const char* pName)
{
    // Keeps the counters' own memory out of the heap that is current in the caller.
    AllocationScope scope("Debug", "GSysAllocQN");
    ProfilerCounter* pCounter = ProfilerCounter::GetCounter(pName);
    pCounter->SetDataType(ProfilerCounter::DataType_Int);
    pCounter->SetDefaultValue(0);
    pCounter->SetFrameReset(true);
    return pCounter;
}
} // namespace

GSysAllocQN::GSysAllocQN()
    : m_pHeap(MemoryManager::Instance().GetHeap("UI")), m_pMallocCounter(MakeCounter("SWF\\MallocCount")),
      m_pFreeCounter(MakeCounter("SWF\\FreeCount"))
{
}

void GSysAllocQN::GetInfo(Info* pInfo) const
{
    *pInfo = Info{32, 32, 8192, 0, 0, false};
}

void* GSysAllocQN::Alloc(UPInt size, UPInt)
{
    // Counted before the heap test, so an allocation that fails is included.
    Count(m_pMallocCounter);
    if (!m_pHeap)
        return nullptr;
    AllocationScope scope(m_pHeap->GetHeapID(), "GSysAllocQN::Alloc");
    return MemoryManager::Instance().Malloc(static_cast<unsigned long>(size), __FILE__, __LINE__);
}

bool GSysAllocQN::Free(void* pBlock, UPInt, UPInt)
{
    Count(m_pFreeCounter);
    MemoryManager::Instance().Free(pBlock);
    return true;
}

UPInt GSysAllocQN::GetFootprint() const
{
    // Without the heap nothing can be allocated, hence 0.
    return m_pHeap ? m_pHeap->GetSizeUsed() : 0;
}

UPInt GSysAllocQN::GetUsedSpace() const
{
    return GetFootprint();
}
