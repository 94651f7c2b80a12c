/*
 * Routes allocations through layers: hkMemAlloc and hkMemFree use the current memory object when
 * there is one, and its default chunk calls pass on to the replaceable system hooks. The two
 * memory objects themselves come straight from those hooks, so they can exist before any memory
 * object is current. The thread memory adds a stack of scratch blocks on top, with a record for
 * each block so that frees can be checked and undone in reverse order.
 */
#include "Platform/Havok/Common/hkMemory.h"

#include "Platform/Havok/Common/hkError.h"

#include <cstdlib>

namespace
{
void* DefaultSystemMalloc(int size, int alignment)
{
    void* p = nullptr;
    std::size_t align = alignment < 16 ? 16 : static_cast<std::size_t>(alignment);
    // A size of zero or less still requests one byte, so success gives a real pointer and null
    // means failure.
    if (posix_memalign(&p, align, size > 0 ? static_cast<std::size_t>(size) : 1) != 0)
        return nullptr;
    return p;
}

void DefaultSystemFree(void* p)
{
    std::free(p);
}
} // namespace

hkSystemMallocFunc hkSystemMalloc = DefaultSystemMalloc;
hkSystemFreeFunc hkSystemFree = DefaultSystemFree;

// Set by hkBaseSystem.
hkMemory* g_hkMemoryInstance = nullptr;
hkThreadMemory* g_hkThreadMemoryInstance = nullptr;

void hkSystemAllocatedObject::removeReference()
{
    // The atomic decrement yields the new count in one step, so just one caller can see 0 and
    // delete.
    if (--m_referenceCount == 0)
        delete this;
}

void* hkSystemAllocatedObject::operator new(std::size_t size)
{
    return hkSystemMalloc(static_cast<int>(size), 16);
}

void hkSystemAllocatedObject::operator delete(void* p)
{
    if (p)
        hkSystemFree(p);
}

hkMemory::hkMemory() = default;
hkMemory::~hkMemory() = default;

void hkMemory::allocateChunkBatch(void** blocksOut, int numBlocks, int blockSize, HK_MEMORY_CLASS cl)
{
    // Each block goes through the virtual allocateChunk, so overriding that also changes batches.
    // A failed block is left as null in its slot while the loop goes on.
    for (int i = 0; i < numBlocks; ++i)
        blocksOut[i] = allocateChunk(blockSize, cl);
}

void hkMemory::deallocateChunkBatch(void** blocks, int numBlocks, int blockSize, HK_MEMORY_CLASS cl)
{
    for (int i = 0; i < numBlocks; ++i)
        deallocateChunk(blocks[i], blockSize, cl);
}

void* hkMemory::allocateChunk(int numBytes, HK_MEMORY_CLASS)
{
    return hkSystemMalloc(numBytes, 16);
}

void hkMemory::deallocateChunk(void* p, int, HK_MEMORY_CLASS)
{
    if (p)
        hkSystemFree(p);
}

void* hkMemory::allocateRuntimeBlock(int numBytes, HK_MEMORY_CLASS cl)
{
    return allocateChunk(numBytes, cl);
}

void hkMemory::deallocateRuntimeBlock(void* p, int numBytes, HK_MEMORY_CLASS cl)
{
    deallocateChunk(p, numBytes, cl);
}

void hkMemory::preAllocateRuntimeBlock(int, HK_MEMORY_CLASS) {}
void hkMemory::provideRuntimeBlock(void*, int, HK_MEMORY_CLASS) {}
void hkMemory::freeRuntimeBlocks() {}
void hkMemory::printStatistics(hkOstream*) {}
void hkMemory::calculateStatistics(hkMemoryStatistics& stats)
{
    stats = hkMemoryStatistics();
}

hkMemory* hkMemory::getInstancePtr()
{
    return g_hkMemoryInstance;
}

hkThreadMemory::hkThreadMemory(hkMemory* mainMemory) : m_memory(mainMemory)
{
    // Held until the destructor, so the memory object outlives this one's use of it.
    if (m_memory)
        m_memory->addReference();
}

hkThreadMemory::~hkThreadMemory()
{
    if (m_numBlocks != 0)
        HK_WARN(0x7A0C1E01, "%d stack blocks still allocated at thread memory release", m_numBlocks);
    if (m_memory)
        m_memory->removeReference();
}

void hkThreadMemory::setStackArea(void* buffer, int numBytes)
{
    // Live blocks are recorded against the current area and its used count, so neither may change
    // until all of them are freed.
    if (m_numBlocks != 0)
    {
        HK_ASSERT_FAIL(0x7A0C1E02, "stack area replaced while %d blocks are in use", m_numBlocks);
        return;
    }
    m_stackBase = static_cast<char*>(buffer);
    m_stackSize = buffer ? numBytes : 0;
    m_stackUsed = 0;
}

void* hkThreadMemory::allocateStack(int numBytes)
{
    if (m_numBlocks == kMaxStackBlocks)
    {
        HK_ASSERT_FAIL(0x7A0C1E03, "too many nested stack blocks");
        return nullptr;
    }
    // Rounds up to a multiple of 16 to keep the next block aligned: 20 becomes (20 + 15) & ~15 =
    // 32, and 32 stays 32.
    int rounded = (numBytes + 15) & ~15;
    void* p;
    int recorded;
    if (m_stackBase && m_stackUsed + rounded <= m_stackSize)
    {
        p = m_stackBase + m_stackUsed;
        m_stackUsed += rounded;
        recorded = rounded;
    }
    else
    {
        p = hkMemAlloc(rounded, HK_MEMORY_CLASS_BASE);
        // The negative sign tells deallocateStack that the block took no stack space: a 32-byte
        // fallback is stored as -32 and later freed with size 32.
        recorded = -rounded;
    }
    // A null from a failed fallback is recorded too, so the caller must still hand it back in
    // order.
    m_blockPtrs[m_numBlocks] = p;
    m_blockSizes[m_numBlocks] = recorded;
    ++m_numBlocks;
    return p;
}

void hkThreadMemory::deallocateStack(void* p)
{
    if (m_numBlocks == 0 || m_blockPtrs[m_numBlocks - 1] != p)
    {
        HK_ASSERT_FAIL(0x7A0C1E04, "stack blocks must be freed in reverse order");
        return;
    }
    --m_numBlocks;
    int size = m_blockSizes[m_numBlocks];
    if (size >= 0)
        m_stackUsed -= size;
    else
        hkMemFree(p, -size, HK_MEMORY_CLASS_BASE);
}

hkThreadMemory* hkThreadMemory::getInstancePtr()
{
    return g_hkThreadMemoryInstance;
}

void* hkMemAlloc(int numBytes, HK_MEMORY_CLASS cl)
{
    // The source is chosen anew on each call, so a block must be freed while the same memory
    // object, or none, is current as when it was allocated.
    if (g_hkMemoryInstance)
        return g_hkMemoryInstance->allocateChunk(numBytes, cl);
    return hkSystemMalloc(numBytes, 16);
}

void hkMemFree(void* p, int numBytes, HK_MEMORY_CLASS cl)
{
    if (!p)
        return;
    if (g_hkMemoryInstance)
        g_hkMemoryInstance->deallocateChunk(p, numBytes, cl);
    else
        hkSystemFree(p);
}
