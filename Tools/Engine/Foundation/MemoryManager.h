#pragma once
#include "Tools/Engine/Foundation/Heap.h"
#include "Tools/Engine/Foundation/Lock.h"

#include <atomic>

class IMemoryArenas;

/// One live allocation: who asked, from where, how much, in which heap.
struct AllocSig
{
    void* m_pMemory;
    Heap* m_pRequestedHeap;
    Heap* m_pActualHeap;
    const char* m_pFile; // not copied
    int m_Line;
    unsigned long m_RequestedSize;
    unsigned long m_ActualSize;
    unsigned int m_AllocID; // 0: the record is free
    void* m_pUserData;
    AllocSig* m_pNext;
    AllocSig* m_pPrevious;
};

/// One value of a heap's key in "Memory.registry": "Size", "Alignment", "Bank" and
/// "BlockAllocatorNN" read `m_IntData`, "AllocatorType" reads `m_pStringData`.
struct MemoryRegistryValue
{
    const char* m_pName;
    int m_IntData;
    const char* m_pStringData;
};

/// One heap key of "Memory.registry" (under "Wii"), in file order.
struct MemoryRegistryHeap
{
    const char* m_pName;
    const MemoryRegistryValue* m_pValues;
    unsigned int m_NumValues;
};

/// What the constructor makes before `Init`. The defaults are the console's; tests shrink them to
/// fit small arenas.
struct MemoryManagerConfig
{
    struct HeapConfig
    {
        unsigned long m_Size;
        /// Block counts for block sizes 32, 64, 96 and 128.
        unsigned int m_BlockCounts[4];
    };
    HeapConfig m_Engine = {0x900000, {5000, 3500, 400, 200}};
    HeapConfig m_Debug = {0x3200000, {12000, 6000, 5000, 650}};
    unsigned int m_NumAllocSigs = 200704;
};

/// Owns all of the game's memory: cuts both arenas into named heaps, keeps a heap stack per thread,
/// falls back through the overflow heaps when a heap is full, and records every allocation.
class MemoryManager
{
public:
    enum
    {
        MAX_HEAPS = 20,
        MAX_THREAD_STACKS = 16,
    };

    struct HeapStack
    {
        enum
        {
            MAX_DEPTH = 32,
        };
        unsigned int m_ThreadID;
        unsigned int m_StackDepth;
        Heap* m_pHeapStack[MAX_DEPTH];
    };

    /// The process-wide manager on the console's arenas, built on first use (possibly by the first
    /// allocation of the program) in static storage and never destroyed.
    static MemoryManager& Instance();

    /// A private manager: makes "Engine" and "Debug" from `arenas` and pushes "Engine" on the
    /// constructing thread's stack. `arenas` must outlive the manager.
    MemoryManager(IMemoryArenas& arenas, const MemoryManagerConfig& config = MemoryManagerConfig());
    ~MemoryManager();
    MemoryManager(const MemoryManager&) = delete;
    MemoryManager& operator=(const MemoryManager&) = delete;

    /// Makes the heaps of "Memory.registry" (given as its heap keys), then "Overflow1" and
    /// "Overflow" from what is left of MEM1 and MEM2.
    void Init(const MemoryRegistryHeap* pHeaps, unsigned int numHeaps);
    void Uninit() {}

    /// Allocates from the calling thread's current heap, falling back (with an assert per step)
    /// through the custom heap, "Overflow", "Overflow1" and "Debug"; null only when all fail.
    void* Malloc(unsigned long size, const char* file, int line, Heap* pCustomOverflowHeap = nullptr);
    /// Null pointer: Malloc; size 0: Free and null. On failure returns null and the old block stays
    /// allocated and tracked.
    void* Realloc(void* pMemory, unsigned long size, const char* file, int line, Heap* pCustomOverflowHeap = nullptr);
    void Free(void* pMemory);
    /// As Malloc and Realloc without a custom heap, but the fallback ends after the "Overflow"
    /// heaps: where Malloc would take "Debug" these return null, with no fatal stop. For allocators
    /// whose callers handle null (the Lua state's).
    void* MallocWithoutDebugHeap(unsigned long size, const char* file, int line);
    void* ReallocWithoutDebugHeap(void* pMemory, unsigned long size, const char* file, int line);

    /// False (with an assert) when the stack is full or the caller has no stack.
    bool PushHeap(Heap* pHeap);
    void PopHeap();
    /// PushHeap that never asserts, for the assert machinery itself: false when the heap is null,
    /// the caller can get no stack or its stack is full.
    bool TryPushHeap(Heap* pHeap);
    /// The top of the calling thread's heap stack; "Overflow" (with an assert) when it is empty.
    Heap* GetCurrentHeap();

    /// No range check.
    Heap* GetHeap(unsigned int index) { return &m_Heaps[index]; }
    Heap* GetHeap(const char* name);
    /// The heap whose range holds the address; asserts and returns null when none does.
    Heap* GetHeap(const void* pMemory);
    /// The heap whose range holds the address, or null, without asserting.
    Heap* FindHeap(const void* pMemory);
    Heap* GetOverflowHeap() { return m_Heap_Overflow[0]; }
    unsigned int GetNumHeaps() const { return m_Heaps_Count; }

    void Lock() { m_Lock.Acquire(); }
    void Unlock() { m_Lock.Release(); }

    void AllocSig_Add(void* pMemory, Heap* pRequestedHeap, Heap* pActualHeap, unsigned long requestedSize,
                      const char* file, int line);
    void AllocSig_Remove(Heap* pHeap, void* pMemory);
    /// Stamped into every signature the calling thread makes from now on.
    void AllocSig_SetUserData(void* pUserData);
    /// Enumeration newest first; the caller holds Lock() around it.
    void AllocSig_EnumReset();
    AllocSig* AllocSig_EnumNext();
    unsigned int AllocSig_GetMaxSigs() const { return m_NumAllocSigs; }

    unsigned int Counter_GetMallocCount() const { return m_Counter_MallocCount; }
    unsigned int Counter_GetReallocCount() const { return m_Counter_ReallocCount; }
    unsigned int Counter_GetFreeCount() const { return m_Counter_FreeCount; }
    void Counter_Reset();

    /// The calling thread's heap-stack slot, registering the thread on first use; -1 when all 16
    /// slots are taken by other threads.
    int GetCurrentStackIndex();
    /// The calling thread's heap stack, or null when it could get no slot.
    HeapStack* GetHeapStack();
    /// For a thread that is ending: gives its slot back for a later thread when its stack is empty.
    /// A stack with heaps still pushed keeps its slot. Returns whether the slot was given back.
    bool ReleaseHeapStack();

    /// Debug breakpoints: an allocation with a listed id or address asserts.
    bool AddAllocIDBreakpoint(unsigned int allocId);
    bool AddAllocAddressBreakpoint(void* pMemory);

private:
    enum
    {
        MAX_ALLOC_BREAKPOINTS = 128,
    };

    /// GetCurrentStackIndex past its per-thread cache.
    int FindCurrentStackIndex(bool assertWhenFull = true);
    /// The slot registered to the thread id, or -1; without the lock.
    int FindStackSlot(unsigned int id);
    Heap* CreateHeap(const char* name, const char* slotName, unsigned int bank, unsigned long size,
                     unsigned int alignment, AllocatorType allocatorType);
    void AllocSig_Release(AllocSig* pSig, void* pMemory);
    /// List helpers of the signature pool; the caller holds m_Lock.
    static void AllocSig_Unlink(AllocSig* pSig, AllocSig** ppHead);
    static void AllocSig_PushFront(AllocSig* pSig, AllocSig** ppHead);
    /// Everything but the actual size; takes the next id.
    void AllocSig_Fill(AllocSig* pSig, void* pMemory, Heap* pRequestedHeap, Heap* pActualHeap,
                       unsigned long requestedSize, const char* file, int line, int slot);
    /// Every writer of a counter holds m_Lock, so a plain increment does; readers load it unlocked.
    static void CountLocked(std::atomic<unsigned int>& counter)
    {
        counter.store(counter.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    void* MallocFallback(Heap* pRequestedHeap, unsigned long size, const char* file, int line,
                         Heap* pCustomOverflowHeap, bool isRealloc, bool useDebugHeap, Heap** ppActualHeap);
    void* MallocFrom(unsigned long size, const char* file, int line, Heap* pCustomOverflowHeap, bool useDebugHeap);
    void* ReallocFrom(void* pMemory, unsigned long size, const char* file, int line, Heap* pCustomOverflowHeap,
                      bool useDebugHeap);

    /// The addresses each heap holds (Heap::IsInRange), for lookups by address without touching
    /// the heaps; set once as a heap is made, before it is counted.
    struct HeapRange
    {
        uintptr_t m_First;
        uintptr_t m_Last;
    };

    unsigned int m_Serial;
    IMemoryArenas* m_pArenas;
    std::atomic<unsigned int> m_Heaps_Count;
    HeapRange m_HeapRanges[MAX_HEAPS];
    // The lock and what it guards on cache lines of their own, apart from the read-mostly fields
    // above that every thread reads without it.
    alignas(64)::Lock m_Lock;
    Heap m_Heaps[MAX_HEAPS];
    Heap* m_Heap_Overflow[2];
    Heap* m_pHeap_Engine;
    Heap* m_pHeap_Debug;
    std::atomic<unsigned int> m_HeapStacks_Count;
    HeapStack m_HeapStacks[MAX_THREAD_STACKS];
    std::atomic<unsigned int> m_Counter_MallocCount;
    std::atomic<unsigned int> m_Counter_ReallocCount;
    std::atomic<unsigned int> m_Counter_FreeCount;
    unsigned int m_AllocSig_NextAllocID;
    unsigned int m_NumAllocSigs;
    AllocSig* m_pAllocSig_Pool;
    AllocSig* m_pAllocSig_FirstFree;
    AllocSig* m_pAllocSig_FirstUsed;
    AllocSig* m_pAllocSig_EnumAllocSig;
    void* m_pAllocSig_UserData[MAX_THREAD_STACKS];
    unsigned int m_AllocBreakpoints_AllocIDCount;
    unsigned int m_AllocBreakpoints_AllocIDs[MAX_ALLOC_BREAKPOINTS];
    unsigned int m_AllocBreakpoints_AllocAddressCount;
    void* m_AllocBreakpoints_AllocAddresses[MAX_ALLOC_BREAKPOINTS];
    unsigned long m_MEM1Size;
    unsigned long m_MEM2Size;
};

/// Makes a heap current on the calling thread for the scope's lifetime. The text argument is unused.
class AllocationScope
{
public:
    AllocationScope(signed char heapId, const char* unused);
    /// A name no heap has asserts and pushes nothing.
    AllocationScope(const char* heapName, const char* unused);
    ~AllocationScope();
    AllocationScope(const AllocationScope&) = delete;
    AllocationScope& operator=(const AllocationScope&) = delete;

private:
    bool m_Pushed;
};
