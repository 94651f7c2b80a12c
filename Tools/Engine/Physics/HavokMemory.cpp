/*
 * Serves the kit's memory requests from engine memory and tallies them in six profiler counters.
 * The system hook and the chunk methods open an allocation scope for "Havok" before calling
 * VQmalloc, while the matching frees go straight to VQfree. Every path counts through one helper,
 * which does nothing until CreateCounters has filled the shared counter table, so earlier
 * allocations are served but not counted. The runtime-block methods only assert, apart from an
 * empty pre-allocation.
 */
#include "Tools/Engine/Physics/HavokMemory.h"

#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/ProfilerCounter.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/VQMemory.h"

namespace
{
// Indexes both the name table and the counter table, so a new entry goes before HavokCounter_Count
// and needs its name at the same position in kCounterNames.
enum HavokCounter
{
    HavokCounter_SystemMalloc,
    HavokCounter_SystemFree,
    HavokCounter_ChunkBatchMalloc,
    HavokCounter_ChunkBatchFree,
    HavokCounter_ChunkMalloc,
    HavokCounter_ChunkFree,
    HavokCounter_Count,
};

const char* const kCounterNames[HavokCounter_Count] = {
    "Havok\\System_MallocCount",   "Havok\\System_FreeCount",  "Havok\\ChunkBatch_MallocCount",
    "Havok\\ChunkBatch_FreeCount", "Havok\\Chunk_MallocCount", "Havok\\Chunk_FreeCount",
};

// Made once by CreateCounters; counters live for the run.
ProfilerCounter* s_pCounters[HavokCounter_Count] = {};

// Unlocked: these are plain statistics, and loader threads allocate too.
void Count(HavokCounter counter)
{
    // The pointer test covers kit calls made before CreateCounters has run.
    if (s_pCounters[counter] && ProfilerProbes::Instance().IsEnabled())
        s_pCounters[counter]->IncrementValue();
}

void AssertRuntimeBlocks()
{
    VQASSERT(false, "Havok runtime allocator not implemented!");
}
} // namespace

void* VQSystemAlloc(int size, int)
{
    AllocationScope scope("Havok", "VQSystemAlloc");
    Count(HavokCounter_SystemMalloc);
    return VQmalloc(static_cast<unsigned long>(size), __FILE__, __LINE__);
}

void VQSystemFree(void* pMemory)
{
    Count(HavokCounter_SystemFree);
    VQfree(pMemory);
}

VQHavokMemory::~VQHavokMemory() = default;

void VQHavokMemory::allocateChunkBatch(void** ppBlocks, int numBlocks, int blockSize, HK_MEMORY_CLASS)
{
    AllocationScope scope("Havok", "VQHavokMemory");
    // One heap block per entry, each counted on its own: a batch of 8 raises the counter by 8, not
    // by 1.
    for (int i = 0; i < numBlocks; ++i)
    {
        Count(HavokCounter_ChunkBatchMalloc);
        ppBlocks[i] = VQmalloc(static_cast<unsigned long>(blockSize), __FILE__, __LINE__);
    }
}

void VQHavokMemory::deallocateChunkBatch(void** ppBlocks, int numBlocks, int, HK_MEMORY_CLASS)
{
    for (int i = 0; i < numBlocks; ++i)
    {
        Count(HavokCounter_ChunkBatchFree);
        VQfree(ppBlocks[i]);
    }
}

void* VQHavokMemory::allocateChunk(int numBytes, HK_MEMORY_CLASS)
{
    AllocationScope scope("Havok", "VQHavokMemory");
    Count(HavokCounter_ChunkMalloc);
    return VQmalloc(static_cast<unsigned long>(numBytes), __FILE__, __LINE__);
}

void VQHavokMemory::deallocateChunk(void* pMemory, int, HK_MEMORY_CLASS)
{
    Count(HavokCounter_ChunkFree);
    VQfree(pMemory);
}

void* VQHavokMemory::allocateRuntimeBlock(int, HK_MEMORY_CLASS)
{
    AssertRuntimeBlocks();
    // Reached when execution continues past the assert, so the caller has to cope with null.
    return nullptr;
}

void VQHavokMemory::deallocateRuntimeBlock(void*, int, HK_MEMORY_CLASS)
{
    AssertRuntimeBlocks();
}

void VQHavokMemory::preAllocateRuntimeBlock(int, HK_MEMORY_CLASS) {}

void VQHavokMemory::provideRuntimeBlock(void*, int, HK_MEMORY_CLASS)
{
    AssertRuntimeBlocks();
}

void VQHavokMemory::freeRuntimeBlocks()
{
    AssertRuntimeBlocks();
}

void VQHavokMemory::printStatistics(hkOstream*)
{
    AssertRuntimeBlocks();
}

void VQHavokMemory::calculateStatistics(hkMemoryStatistics&)
{
    AssertRuntimeBlocks();
}

void VQHavokMemory::CreateCounters()
{
    for (int i = 0; i < HavokCounter_Count; ++i)
    {
        ProfilerCounter_Scope scope(kCounterNames[i]);
        ProfilerCounter* pCounter = scope.GetCounter();
        pCounter->SetDefaultValue(0);
        // The reset makes each value the number of calls in a frame rather than a running total.
        pCounter->SetFrameReset(true);
        s_pCounters[i] = pCounter;
    }
}
