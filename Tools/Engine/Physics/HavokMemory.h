#pragma once
// The physics kit's memory on engine memory: every kit allocation comes from the heap "Havok", so
// it shows in the engine's allocation tracking, and each is counted for the profiler.
#include "Platform/Havok/Common/hkMemory.h"

/// The kit's system allocation hooks. The alignment is not passed on: heap blocks are 32-byte
/// aligned, more than the kit asks for.
void* VQSystemAlloc(int size, int alignment);
void VQSystemFree(void* pMemory);

class VQHavokMemory : public hkMemory
{
public:
    ~VQHavokMemory() override;
    void allocateChunkBatch(void** ppBlocks, int numBlocks, int blockSize, HK_MEMORY_CLASS memoryClass) override;
    void deallocateChunkBatch(void** ppBlocks, int numBlocks, int blockSize, HK_MEMORY_CLASS memoryClass) override;
    void* allocateChunk(int numBytes, HK_MEMORY_CLASS memoryClass) override;
    void deallocateChunk(void* pMemory, int numBytes, HK_MEMORY_CLASS memoryClass) override;
    /// The runtime-block allocator is not provided: each of these asserts (allocation gives null),
    /// except the pre-allocation, which does nothing.
    void* allocateRuntimeBlock(int numBytes, HK_MEMORY_CLASS memoryClass) override;
    void deallocateRuntimeBlock(void* pMemory, int numBytes, HK_MEMORY_CLASS memoryClass) override;
    void preAllocateRuntimeBlock(int numBytes, HK_MEMORY_CLASS memoryClass) override;
    void provideRuntimeBlock(void* pMemory, int numBytes, HK_MEMORY_CLASS memoryClass) override;
    void freeRuntimeBlocks() override;
    void printStatistics(hkOstream* pStream) override;
    void calculateStatistics(hkMemoryStatistics& statistics) override;

    /// Makes the six counters ("Havok\System_MallocCount" and so on): default 0, reset every frame.
    /// They move only while the profiler is enabled.
    static void CreateCounters();
};
