#pragma once
// The kit's memory: the system allocation hooks, the memory object every kit object is allocated
// from, and the per-thread memory with its stack area.
#include "Platform/Havok/Common/hkBaseTypes.h"

#include <atomic>

class hkOstream;

/// Totals a memory object may report; the kit itself never reads them.
struct hkMemoryStatistics
{
    hkInt64 m_allocated = 0;
    hkInt64 m_used = 0;
    hkInt64 m_available = 0;
};

typedef void* (*hkSystemMallocFunc)(int size, int alignment);
typedef void (*hkSystemFreeFunc)(void* p);

/// The system allocation hooks: the memory and thread-memory objects themselves and every Bullet
/// allocation (between `hkBaseSystem::init` and `quit`) come from them. Point them elsewhere before
/// `hkBaseSystem::init`; the defaults use the C library. Blocks must be 16-byte aligned at least.
extern hkSystemMallocFunc hkSystemMalloc;
extern hkSystemFreeFunc hkSystemFree;

/// Reference counting for the two memory objects, which come from the system hooks because they
/// exist before (and serve) every other kit object.
class hkSystemAllocatedObject
{
public:
    void addReference() { ++m_referenceCount; }
    /// The last reference deletes the object.
    void removeReference();
    int getReferenceCount() const { return m_referenceCount.load(); }

    static void* operator new(std::size_t size);
    static void operator delete(void* p);

protected:
    hkSystemAllocatedObject() : m_referenceCount(1) {}
    virtual ~hkSystemAllocatedObject() = default;

private:
    std::atomic<int> m_referenceCount;
};

/// The memory object: every reference-counted kit object and kit array comes from its chunk calls.
/// The defaults pass chunks to the system hooks; the runtime-block calls are a separate pool the kit
/// itself never uses. Reference-counted, allocated through the system hooks.
class hkMemory : public hkSystemAllocatedObject
{
public:
    hkMemory();
    ~hkMemory() override;

    virtual void allocateChunkBatch(void** blocksOut, int numBlocks, int blockSize, HK_MEMORY_CLASS cl);
    virtual void deallocateChunkBatch(void** blocks, int numBlocks, int blockSize, HK_MEMORY_CLASS cl);
    virtual void* allocateChunk(int numBytes, HK_MEMORY_CLASS cl);
    /// `numBytes` is the size given when the chunk was allocated.
    virtual void deallocateChunk(void* p, int numBytes, HK_MEMORY_CLASS cl);
    virtual void* allocateRuntimeBlock(int numBytes, HK_MEMORY_CLASS cl);
    virtual void deallocateRuntimeBlock(void* p, int numBytes, HK_MEMORY_CLASS cl);
    virtual void preAllocateRuntimeBlock(int numBytes, HK_MEMORY_CLASS cl);
    virtual void provideRuntimeBlock(void* p, int numBytes, HK_MEMORY_CLASS cl);
    virtual void freeRuntimeBlocks();
    virtual void printStatistics(hkOstream* out);
    virtual void calculateStatistics(hkMemoryStatistics& stats);

    /// The memory object of the running base system, or null outside `init`/`quit`.
    static hkMemory* getInstancePtr();
    /// Only while the base system runs.
    static hkMemory& getInstance() { return *getInstancePtr(); }
};

/// Per-thread memory: a LIFO stack area for short-lived scratch blocks, falling back to the memory
/// object when the area is absent or full. Reference-counted, allocated through the system hooks.
class hkThreadMemory : public hkSystemAllocatedObject
{
public:
    explicit hkThreadMemory(hkMemory* mainMemory);
    ~hkThreadMemory() override;

    /// The area stays the caller's; it must outlive its use by the kit (or be replaced first).
    void setStackArea(void* buffer, int numBytes);
    void* getStackArea() const { return m_stackBase; }
    int getStackAreaSize() const { return m_stackSize; }
    /// Blocks are freed in reverse order of allocation.
    void* allocateStack(int numBytes);
    void shrinkAllocatedStack(void* p, int newSize) {}
    void deallocateStack(void* p);

    /// The thread memory of the running base system, or null outside `init`/`quit`.
    static hkThreadMemory* getInstancePtr();
    /// Only while the base system runs with a thread memory.
    static hkThreadMemory& getInstance() { return *getInstancePtr(); }

private:
    hkMemory* m_memory;
    char* m_stackBase = nullptr;
    int m_stackSize = 0;
    int m_stackUsed = 0;
    // Sizes of the blocks on the stack, so each free knows where the previous one began; blocks
    // that did not fit are recorded with a negative size and went to the memory object.
    static const int kMaxStackBlocks = 64;
    int m_blockSizes[kMaxStackBlocks];
    void* m_blockPtrs[kMaxStackBlocks];
    int m_numBlocks = 0;
};

/// Kit-internal allocation through the current memory object (the system hooks when none runs).
void* hkMemAlloc(int numBytes, HK_MEMORY_CLASS cl);
void hkMemFree(void* p, int numBytes, HK_MEMORY_CLASS cl);
