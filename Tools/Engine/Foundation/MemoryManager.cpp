/*
 * Hands out, resizes and frees memory from a fixed table of heaps, picking the heap from a small
 * stack kept per thread. An allocation tries the top heap of the caller's stack, falls back
 * through other heaps when that one is full, then takes a record from a pool and stores its
 * pointer as the block's user data. Freeing finds the heap by address and returns that record to
 * the pool. Heap and thread-slot lookups run without a lock, while m_Lock guards the record lists,
 * the counters and the claiming of slots. The constructor makes the first two heaps and the pool;
 * Init comes after it and makes the overflow heaps last.
 */
#include "Tools/Engine/Foundation/MemoryManager.h"

#include "Tools/Engine/Foundation/MemoryArenas.h"
#include "Tools/Engine/Foundation/MemoryAssert.h"
#include "Tools/Engine/Foundation/Status.h"
#include "Tools/Engine/Foundation/Thread.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
// Paired by index with HeapConfig::m_BlockCounts: the default Engine count of 400 at index 2 means
// 400 blocks of 96 bytes.
constexpr unsigned int kConstructorBlockSizes[4] = {32, 64, 96, 128};

// Reads the bank's bounds at the moment of the call, so the result can differ before and after
// heaps are made. Init relies on that for the overflow heaps.
unsigned long ArenaSize(IMemoryArenas& arenas, unsigned int bank)
{
    return static_cast<unsigned long>(static_cast<char*>(arenas.GetArenaHi(bank)) -
                                      static_cast<char*>(arenas.GetArenaLo(bank)));
}

// The calling thread's slot in the last manager it asked, so the common case needs no search.
// Managers are told apart by serial number, since a private one may reuse a dead one's address.
struct ThreadSlotCache
{
    unsigned int m_ManagerSerial;
    unsigned int m_ThreadID;
    int m_Slot;
};
// Serial 0 belongs to no manager, as serials are handed out from 1, so a new thread's first lookup
// misses the cache and goes on to the search.
thread_local ThreadSlotCache t_SlotCache = {0, 0, -1};

// Thread id of a slot that an ended thread gave back: thread ids count up from 1 and never reach
// it. Slot ids are read without the lock while a release or a reuse writes them under it.
const unsigned int kFreeStackId = 0xFFFFFFFFu;

// The acquire load pairs with the release store below: a thread that sees an id also sees what was
// written to the slot before it.
unsigned int LoadStackThreadId(const MemoryManager::HeapStack& stack)
{
    return __atomic_load_n(&stack.m_ThreadID, __ATOMIC_ACQUIRE);
}

void StoreStackThreadId(MemoryManager::HeapStack& stack, unsigned int id)
{
    __atomic_store_n(&stack.m_ThreadID, id, __ATOMIC_RELEASE);
}
std::atomic<unsigned int> s_NextManagerSerial{1};

// Narrows sizes to match the %u in the messages. It is for display; a value of 4 GB or more would
// lose its upper bits.
unsigned int U32(unsigned long value)
{
    return static_cast<unsigned int>(value);
}
} // namespace

MemoryManager& MemoryManager::Instance()
{
    // Built by the first allocation of the program at the latest, and never destroyed: memory
    // freed after static destruction still has its heaps.
    alignas(MemoryManager) static unsigned char s_Storage[sizeof(MemoryManager)];
    // The local static makes the first caller build the manager while other threads wait.
    // Placement new registers no destructor for it. Code run by the constructor must use the
    // object itself, since re-entering this initialisation through Instance() is undefined.
    static MemoryManager* s_pInstance = new (s_Storage) MemoryManager(OSMemoryArenas::Instance());
    return *s_pInstance;
}

// "Engine" is made first and "Debug" second, so they hold heap ids 0 and 1 and the heaps made by
// Init follow from 2. The Debug heap has to exist before the signature pool, which is allocated
// from it.
MemoryManager::MemoryManager(IMemoryArenas& arenas, const MemoryManagerConfig& config)
    : m_Serial(s_NextManagerSerial.fetch_add(1)), m_pArenas(&arenas), m_Heaps_Count(0), m_HeapRanges(), m_Heap_Overflow(),
      m_pHeap_Engine(nullptr), m_pHeap_Debug(nullptr), m_HeapStacks_Count(0), m_HeapStacks(), m_Counter_MallocCount(0),
      m_Counter_ReallocCount(0), m_Counter_FreeCount(0), m_AllocSig_NextAllocID(1), m_NumAllocSigs(0),
      m_pAllocSig_Pool(nullptr), m_pAllocSig_FirstFree(nullptr), m_pAllocSig_FirstUsed(nullptr),
      m_pAllocSig_EnumAllocSig(nullptr), m_pAllocSig_UserData(), m_AllocBreakpoints_AllocIDCount(0),
      m_AllocBreakpoints_AllocIDs(), m_AllocBreakpoints_AllocAddressCount(0), m_AllocBreakpoints_AllocAddresses()
{
    // Both sizes are measured before any heap is made and serve the report printed by Init, not
    // the sizing of heaps.
    m_MEM1Size = ArenaSize(arenas, 1);
    m_MEM2Size = ArenaSize(arenas, 2);
    // The test keeps the unsigned subtraction from wrapping: 0x5000000 becomes 0x1000000, while
    // 0x4000000 or less stays as it is.
    if (m_MEM2Size > 0x4000000)
        m_MEM2Size -= 0x4000000;

    m_pHeap_Engine = CreateHeap("Engine", "Engine", 1, config.m_Engine.m_Size, 32, AllocatorType_BestFit);
    m_pHeap_Debug = CreateHeap("Debug", "Debug", 2, config.m_Debug.m_Size, 32, AllocatorType_BestFit);
    for (int i = 0; i < 4; ++i)
    {
        if (config.m_Engine.m_BlockCounts[i])
            m_pHeap_Engine->AddBlockAllocator(kConstructorBlockSizes[i], config.m_Engine.m_BlockCounts[i]);
    }
    for (int i = 0; i < 4; ++i)
    {
        if (config.m_Debug.m_BlockCounts[i])
            m_pHeap_Debug->AddBlockAllocator(kConstructorBlockSizes[i], config.m_Debug.m_BlockCounts[i]);
    }

    // The signature pool is taken untracked, straight from the heap.
    m_pAllocSig_Pool = static_cast<AllocSig*>(
        m_pHeap_Debug->Alloc(static_cast<unsigned long>(config.m_NumAllocSigs) * sizeof(AllocSig)));
    // With a configured count of 0 a null pool is a valid setup and raises nothing.
    VQASSERT(m_pAllocSig_Pool || config.m_NumAllocSigs == 0,
             "The Debug heap has no room for %u AllocSigs: allocations will be untracked", config.m_NumAllocSigs);
    if (m_pAllocSig_Pool)
    {
        // Set only once the pool exists. Otherwise it stays 0, so the range check in
        // AllocSig_Release rejects any pointer and the empty free list leaves allocations
        // untracked.
        m_NumAllocSigs = config.m_NumAllocSigs;
        // Zeroing sets m_AllocID to 0 in each record, which is the mark of a free one.
        std::memset(static_cast<void*>(m_pAllocSig_Pool), 0, m_NumAllocSigs * sizeof(AllocSig));
        for (unsigned int i = 0; i < m_NumAllocSigs; ++i)
        {
            m_pAllocSig_Pool[i].m_pNext = i + 1 < m_NumAllocSigs ? &m_pAllocSig_Pool[i + 1] : nullptr;
            m_pAllocSig_Pool[i].m_pPrevious = i > 0 ? &m_pAllocSig_Pool[i - 1] : nullptr;
        }
        m_pAllocSig_FirstFree = m_pAllocSig_Pool;
    }

    // Gives the constructing thread a bottom entry, so it can allocate without a scope. Other
    // threads start with an empty stack and must push a heap before they allocate, or they end up
    // in GetCurrentHeap's assert.
    PushHeap(m_pHeap_Engine);
}

MemoryManager::~MemoryManager()
{
    // The signature pool needs no separate release, because it lies inside the Debug heap. Blocks
    // and signatures from this manager must not be used afterwards.
    for (unsigned int i = 0; i < m_Heaps_Count; ++i)
        m_Heaps[i].Unload();
}

// Appends to the heap table; entries are not removed, so a slot number stays valid as the heap's
// id. The slot is read and published in separate steps without the lock, so heaps must be made by
// one thread at a time.
Heap* MemoryManager::CreateHeap(const char* name, const char* slotName, unsigned int bank, unsigned long size,
                                unsigned int alignment, AllocatorType allocatorType)
{
    unsigned int slot = m_Heaps_Count.load(std::memory_order_relaxed);
    VQASSERT(m_Heaps_Count < MAX_HEAPS,
             "Did not have a free slot for heap %s, please change the MAX_HEAPS amount in MemoryManager.h", slotName);
    // The assert can be skipped, so the bound is tested again here before the table is indexed.
    if (slot >= MAX_HEAPS)
        return nullptr;
    Heap* pHeap = &m_Heaps[slot];
    pHeap->Create(name, bank, size, alignment, allocatorType, static_cast<signed char>(slot), m_pArenas);
    // The range is copied while the slot is still uncounted, so FindHeap cannot meet a
    // half-written entry.
    pHeap->GetRange(&m_HeapRanges[slot].m_First, &m_HeapRanges[slot].m_Last);
    // Published only once made, since lookups by address run without the lock.
    m_Heaps_Count.store(slot + 1, std::memory_order_release);
    return pHeap;
}

// Makes the configured heaps in the order given, then the two overflow heaps. With three
// configured heaps they get ids 2 to 4, "Overflow1" gets 5 and "Overflow" 6. The overflow heaps
// must come last, since they are sized to the whole remaining range of their bank.
void MemoryManager::Init(const MemoryRegistryHeap* pHeaps, unsigned int numHeaps)
{
    StatusPrintf(SU_Engine, SI_CriticalInfo, "\n");
    StatusPrintf(SU_Engine, SI_CriticalInfo, "Total Memory Available:\n");
    StatusPrintf(SU_Engine, SI_CriticalInfo, "MEM1: %uMB (%uKB) (%uB)\n", U32(m_MEM1Size >> 20), U32(m_MEM1Size >> 10),
                 U32(m_MEM1Size));
    StatusPrintf(SU_Engine, SI_CriticalInfo, "MEM2: %uMB (%uKB) (%uB)\n", U32(m_MEM2Size >> 20), U32(m_MEM2Size >> 10),
                 U32(m_MEM2Size));
    StatusPrintf(SU_Engine, SI_CriticalInfo, "\n");

    for (unsigned int h = 0; h < numHeaps; ++h)
    {
        const MemoryRegistryHeap& key = pHeaps[h];
        // Declared inside the loop so that nothing carries over from the previous key. A value the
        // key leaves out keeps the default given here, such as size 0, bank 0 or first fit.
        unsigned long size = 0;
        unsigned int alignment = 0;
        AllocatorType allocatorType = AllocatorType_FirstFit;
        unsigned int bank = 0;
        unsigned int blockCounts[Heap::MAX_BLOCKALLOCATORS] = {};
        for (unsigned int v = 0; v < key.m_NumValues; ++v)
        {
            const MemoryRegistryValue& value = key.m_pValues[v];
            const char* name = value.m_pName ? value.m_pName : "";
            // The cast through unsigned int stops sign extension where long has 64 bits: a stored
            // value of -2147483648 reads as 0x80000000 bytes, not as a huge size.
            if (std::strcmp(name, "Size") == 0)
                size = static_cast<unsigned long>(static_cast<unsigned int>(value.m_IntData));
            else if (std::strcmp(name, "Alignment") == 0)
                alignment = static_cast<unsigned int>(value.m_IntData);
            else if (std::strcmp(name, "AllocatorType") == 0)
                allocatorType = value.m_pStringData && std::strcmp(value.m_pStringData, "BestFit") == 0
                                    ? AllocatorType_BestFit
                                    : AllocatorType_FirstFit;
            else if (std::strncmp(name, "BlockAllocator", 14) == 0)
            {
                // The block size is the number after the 14 letters of the prefix:
                // "BlockAllocator64" gives 64 and fills index 64 / 8 - 1 = 7. Without digits atoi
                // gives 0, which the range test rejects.
                int blockSize = std::atoi(name + 14);
                VQASSERT(blockSize % 8 == 0 && blockSize > 0 && blockSize <= 128,
                         "Invalid blockSize specified for BlockAllocator");
                // Sizes run from 8 to 128 in steps of 8, so the array needs at least 16 entries. A
                // bad size is dropped even when the assert is skipped, a negative count becomes 0,
                // and a repeated size keeps the last count.
                if (blockSize % 8 == 0 && blockSize > 0 && blockSize <= 128)
                    blockCounts[blockSize / 8 - 1] = static_cast<unsigned int>(std::max(value.m_IntData, 0));
            }
            else if (std::strcmp(name, "Bank") == 0)
                bank = static_cast<unsigned int>(value.m_IntData);
        }

        const char* heapName = key.m_pName ? key.m_pName : "";
        Heap* pHeap = CreateHeap(heapName, heapName, bank, size, alignment, allocatorType);
        if (!pHeap)
            continue;
        // Block allocators are added from the smallest size up, whatever order the values had in
        // the key. Index 7 turns back into (7 + 1) * 8 = 64 bytes.
        for (unsigned int i = 0; i < Heap::MAX_BLOCKALLOCATORS; ++i)
        {
            if (!blockCounts[i])
                continue;
            StatusPrintf(SU_Engine, SI_CriticalInfo, "     BlockAllocator Size: %d\tCount: %d\n",
                         static_cast<int>((i + 1) * 8), static_cast<int>(blockCounts[i]));
            pHeap->AddBlockAllocator((i + 1) * 8, blockCounts[i]);
        }
    }

    // Index 1 is bank 1 and index 0 is bank 2. MallocFallback walks the array from 0, so bank 2 is
    // tried first. The sizes are measured again here because the heaps above have been made since
    // the constructor measured them.
    m_Heap_Overflow[1] =
        CreateHeap("Overflow1", "Overflow Bank 1", 1, ArenaSize(*m_pArenas, 1), 32, AllocatorType_BestFit);
    m_Heap_Overflow[0] =
        CreateHeap("Overflow", "Overflow Bank 2", 2, ArenaSize(*m_pArenas, 2), 32, AllocatorType_BestFit);
    StatusPrintf(SU_Engine, SI_CriticalInfo, "\n");
}

int MemoryManager::GetCurrentStackIndex()
{
    const ThreadSlotCache& cache = t_SlotCache;
    // The cache holds one manager per thread, so a thread that alternates between two managers
    // takes the search each time it switches.
    if (cache.m_ManagerSerial == m_Serial && cache.m_Slot >= 0)
        return cache.m_Slot;
    return FindCurrentStackIndex();
}

// Looks for the thread's id without the lock, then claims a slot under it: first one that was
// given back, then a new one at the end. No second search is needed under the lock, because a
// thread's id is registered by that thread alone.
int MemoryManager::FindCurrentStackIndex(bool assertWhenFull)
{
    ThreadSlotCache& cache = t_SlotCache;
    unsigned int id = Thread::GetCurrentThreadId();
    int slot = FindStackSlot(id);
    // Reached when the thread is registered but its cache was last filled by another manager.
    if (slot >= 0)
    {
        cache = {m_Serial, id, slot};
        return slot;
    }

    {
        ScopeLock lock(m_Lock);
        unsigned int count = m_HeapStacks_Count.load(std::memory_order_relaxed);
        // A slot given back by an ended thread first, so that threads which come and go never
        // run out of slots.
        for (unsigned int i = 0; i < count && slot < 0; ++i)
        {
            if (LoadStackThreadId(m_HeapStacks[i]) == kFreeStackId)
                slot = static_cast<int>(i);
        }
        if (slot < 0 && count < MAX_THREAD_STACKS)
        {
            slot = static_cast<int>(count);
            // The count goes up before the id is written. A scan that runs in between reads id 0
            // in the new slot, which matches no thread because ids start at 1.
            m_HeapStacks_Count.store(count + 1, std::memory_order_release);
        }
        if (slot >= 0)
        {
            HeapStack& stack = m_HeapStacks[slot];
            // Depth and user data are cleared before the id is stored, so the new owner starts
            // with an empty stack and inherits nothing from an earlier thread.
            stack.m_StackDepth = 0;
            m_pAllocSig_UserData[slot] = nullptr;
            StoreStackThreadId(stack, id);
        }
    }
    // Raised outside the lock: whatever the answer, the thread simply has no stack.
    if (assertWhenFull)
        VQASSERT(slot >= 0, "Too many threads are in use");
    // A failure is not cached, so a thread that got no slot tries again on its next call and
    // succeeds once another thread has released one.
    if (slot >= 0)
        cache = {m_Serial, id, slot};
    return slot;
}

int MemoryManager::FindStackSlot(unsigned int id)
{
    unsigned int count = m_HeapStacks_Count.load(std::memory_order_acquire);
    for (unsigned int i = 0; i < count; ++i)
    {
        if (LoadStackThreadId(m_HeapStacks[i]) == id)
            return static_cast<int>(i);
    }
    return -1;
}

// Must be called by the ending thread itself, as the slot is found through its own cache or id.
// Heaps it pushed have to be popped first.
bool MemoryManager::ReleaseHeapStack()
{
    ThreadSlotCache& cache = t_SlotCache;
    unsigned int id = Thread::GetCurrentThreadId();
    // Searches without registering, so a thread that never used this manager does not claim a slot
    // just to hand it back.
    int slot = cache.m_ManagerSerial == m_Serial && cache.m_Slot >= 0 ? cache.m_Slot : FindStackSlot(id);
    if (slot < 0 || id == kFreeStackId)
        return false;
    HeapStack& stack = m_HeapStacks[slot];
    // A heap left pushed is a scope that never closed: keep the slot as it is.
    if (stack.m_StackDepth != 0)
        return false;
    {
        // The lock keeps this apart from FindCurrentStackIndex, which looks for free slots and
        // fills them under the same lock.
        ScopeLock lock(m_Lock);
        m_pAllocSig_UserData[slot] = nullptr;
        StoreStackThreadId(stack, kFreeStackId);
    }
    // Without this the thread would go on using a slot that may by now belong to another thread.
    cache = {0, 0, -1};
    return true;
}

// The stack is used by its owning thread alone, which is why pushing and popping take no lock.
MemoryManager::HeapStack* MemoryManager::GetHeapStack()
{
    int slot = GetCurrentStackIndex();
    return slot >= 0 ? &m_HeapStacks[slot] : nullptr;
}

bool MemoryManager::TryPushHeap(Heap* pHeap)
{
    const ThreadSlotCache& cache = t_SlotCache;
    // Passing false suppresses the "Too many threads" assert, which would otherwise re-enter the
    // assert code calling this. The thread is still registered when a slot is available.
    int slot = cache.m_ManagerSerial == m_Serial && cache.m_Slot >= 0 ? cache.m_Slot : FindCurrentStackIndex(false);
    if (!pHeap || slot < 0)
        return false;
    HeapStack& stack = m_HeapStacks[slot];
    if (stack.m_StackDepth >= HeapStack::MAX_DEPTH)
        return false;
    stack.m_pHeapStack[stack.m_StackDepth++] = pHeap;
    return true;
}

// A caller must pair PopHeap with a push that returned true; popping after a failed push would
// remove the enclosing scope's heap.
bool MemoryManager::PushHeap(Heap* pHeap)
{
    VQASSERT(pHeap, "PushHeap called without a heap");
    HeapStack* pHeapStack = GetHeapStack();
    if (!pHeap || !pHeapStack)
        return false;
    // Valid indices are 0 to 31, so a push at depth 32 would write past the array. The return
    // below holds even when the assert is skipped.
    if (pHeapStack->m_StackDepth >= HeapStack::MAX_DEPTH)
    {
        StatusPrintf(SU_Engine, SI_Error, "\nError: Memory Manager heap stack overflow\n\n");
        VQASSERT(pHeapStack->m_StackDepth < HeapStack::MAX_DEPTH, "Memory Manager heap stack overflow");
        return false;
    }
    pHeapStack->m_pHeapStack[pHeapStack->m_StackDepth++] = pHeap;
    return true;
}

void MemoryManager::PopHeap()
{
    HeapStack* pHeapStack = GetHeapStack();
    if (!pHeapStack)
        return;
    VQASSERT(pHeapStack->m_StackDepth > 0, "Memory manager heap stack underflow!");
    // The depth is unsigned: going below 0 would wrap to 0xFFFFFFFF and make an empty stack look
    // full.
    if (pHeapStack->m_StackDepth > 0)
        --pHeapStack->m_StackDepth;
}

// Peeks at the top without popping it. A thread that could get no slot also falls through to the
// error path, on each call.
Heap* MemoryManager::GetCurrentHeap()
{
    HeapStack* pHeapStack = GetHeapStack();
    if (pHeapStack && pHeapStack->m_StackDepth > 0)
        return pHeapStack->m_pHeapStack[pHeapStack->m_StackDepth - 1];
    StatusPrintf(SU_Engine, SI_Error,
                 "Memory:  GetCurrentHeap() called when no valid heap is set.  Returning the Overflow heap by "
                 "default.\n");
    VQASSERT(FALSE, "GetCurrentHeap() was called when no valid heap is set.\nThis occurs when an allocation does not "
                    "occur within a valid AllocationScope.\n\nFix this immediately!\n\nThe allocation will be made "
                    "from the Overflow heap.\n");
    // Before Init there is no "Overflow" heap yet; "Engine" takes its place.
    return m_Heap_Overflow[0] ? m_Heap_Overflow[0] : m_pHeap_Engine;
}

// Compares names exactly and returns the first match in creation order, so a configured heap named
// "Engine" would be hidden by the constructor's. The name must not be null.
Heap* MemoryManager::GetHeap(const char* name)
{
    unsigned int count = m_Heaps_Count.load(std::memory_order_acquire);
    for (unsigned int i = 0; i < count; ++i)
    {
        if (std::strcmp(m_Heaps[i].GetName(), name) == 0)
            return &m_Heaps[i];
    }
    return nullptr;
}

Heap* MemoryManager::FindHeap(const void* pMemory)
{
    // The acquire load pairs with the release store in CreateHeap, making the ranges below this
    // count complete. The limit also keeps unused entries out, whose zero bounds would match a
    // null pointer.
    unsigned int count = m_Heaps_Count.load(std::memory_order_acquire);
    // The ranges' own table: reading the heaps would share cache lines with each heap's lock
    // and counts, which the threads allocating there keep writing.
    uintptr_t address = reinterpret_cast<uintptr_t>(pMemory);
    for (unsigned int i = 0; i < count; ++i)
    {
        // Both ends are inclusive: m_Last is the last address that belongs to the heap.
        if (address >= m_HeapRanges[i].m_First && address <= m_HeapRanges[i].m_Last)
            return &m_Heaps[i];
    }
    return nullptr;
}

Heap* MemoryManager::GetHeap(const void* pMemory)
{
    Heap* pHeap = FindHeap(pMemory);
    VQASSERT(pHeap, "Unable to find heap for memory block 0x%08lx",
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pMemory)));
    return pHeap;
}

void* MemoryManager::Malloc(unsigned long size, const char* file, int line, Heap* pCustomOverflowHeap)
{
    return MallocFrom(size, file, line, pCustomOverflowHeap, true);
}

void* MemoryManager::MallocWithoutDebugHeap(unsigned long size, const char* file, int line)
{
    return MallocFrom(size, file, line, nullptr, false);
}

// Tries the current heap first. If that works and a signature is free with no breakpoints set,
// everything is finished under one short hold of m_Lock. Otherwise control falls to the slower
// part below, which handles fallback heaps, breakpoints and an empty pool.
void* MemoryManager::MallocFrom(unsigned long size, const char* file, int line, Heap* pCustomOverflowHeap,
                                bool useDebugHeap)
{
    const ThreadSlotCache& cache = t_SlotCache;
    int slot = cache.m_ManagerSerial == m_Serial && cache.m_Slot >= 0 ? cache.m_Slot : FindCurrentStackIndex();
    // The top of the caller's stack read directly; otherwise GetCurrentHeap raises the
    // missing-scope assertion and names the heap to use.
    const HeapStack* pHeapStack = slot >= 0 ? &m_HeapStacks[slot] : nullptr;
    Heap* pRequestedHeap = pHeapStack && pHeapStack->m_StackDepth > 0
                               ? pHeapStack->m_pHeapStack[pHeapStack->m_StackDepth - 1]
                               : GetCurrentHeap();
    // The heap's work under the heap's lock alone, the bookkeeping under m_Lock alone, so that
    // threads allocating from different heaps only meet for the signature lists.
    Heap::TrackedBlock block;
    // Fills in `block`, which later lets the signature be attached and the size recorded without
    // looking the block up again.
    void* pMemory = pRequestedHeap->AllocTracked(size, &block);
    if (pMemory)
    {
        ScopeLock lock(m_Lock);
        // Breakpoints and an empty pool take AllocSig_Add, which may assert with the lock released.
        AllocSig* pSig = m_pAllocSig_FirstFree;
        // Adding a first breakpoint of either kind sends later allocations down the slower path,
        // since this branch does not compare ids or addresses.
        if (pSig && m_AllocBreakpoints_AllocAddressCount == 0 && m_AllocBreakpoints_AllocIDCount == 0)
        {
            AllocSig_Unlink(pSig, &m_pAllocSig_FirstFree);
            AllocSig_PushFront(pSig, &m_pAllocSig_FirstUsed);
            AllocSig_Fill(pSig, pMemory, pRequestedHeap, pRequestedHeap, size, file, line, slot);
            pSig->m_ActualSize = block.m_Size;
            // The block is still the caller's alone: its word needs no heap lock.
            pRequestedHeap->StoreUserData(block, pSig);
            CountLocked(m_Counter_MallocCount);
            return pMemory;
        }
    }
    // Two cases arrive here: the heap gave memory but the quick path was not open, or the heap was
    // full and pMemory is null.
    Heap* pActualHeap = pRequestedHeap;
    if (!pMemory)
        pMemory =
            MallocFallback(pRequestedHeap, size, file, line, pCustomOverflowHeap, false, useDebugHeap, &pActualHeap);
    if (!pMemory)
        return nullptr;
    // Called before m_Lock is taken below, because AllocSig_Add acquires and releases that lock
    // itself.
    AllocSig_Add(pMemory, pRequestedHeap, pActualHeap, size, file, line);
    ScopeLock lock(m_Lock);
    CountLocked(m_Counter_MallocCount);
    return pMemory;
}

// Tries the custom heap, "Overflow", "Overflow1" and then "Debug", stopping at the first that
// delivers. It only finds memory: the signature, the counter and, for a reallocation, the copy are
// left to the caller. On success *ppActualHeap names the heap that gave the block; on failure it
// is null.
void* MemoryManager::MallocFallback(Heap* pRequestedHeap, unsigned long size, const char* file, int line,
                                    Heap* pCustomOverflowHeap, bool isRealloc, bool useDebugHeap, Heap** ppActualHeap)
{
    // Each step has its own assert site, so a Skip silences only that step; the fallback itself
    // happens whether or not the assert is shown.
    Heap* pFailed = pRequestedHeap;
    void* pMemory = nullptr;
    if (pCustomOverflowHeap)
    {
        if (isRealloc)
            VQASSERT(FALSE,
                     "Realloc from '%s' heap failed.\n%s:%d\nSize Requested=%u,  Heap Used=%u,  Heap Free=%u).\n"
                     "Attempting to allocate from custom Overflow heap: '%s'.",
                     pFailed->GetName(), file, line, U32(size), U32(pFailed->GetSizeUsed()),
                     U32(pFailed->GetSizeFree()), pCustomOverflowHeap->GetName());
        else
            VQASSERT(FALSE,
                     "Malloc from '%s' heap failed.\n%s:%d\nSize Requested=%u,  Heap Used=%u,  Heap Free=%u).\n"
                     "Attempting to allocate from custom Overflow heap: '%s'.",
                     pFailed->GetName(), file, line, U32(size), U32(pFailed->GetSizeUsed()),
                     U32(pFailed->GetSizeFree()), pCustomOverflowHeap->GetName());
        pMemory = pCustomOverflowHeap->Alloc(size);
        // pFailed moves along with the search, so each message names the heap that has just
        // failed. With the custom heap full, the next message reports its figures, not those of
        // the requested heap.
        pFailed = pCustomOverflowHeap;
        *ppActualHeap = pCustomOverflowHeap;
    }
    // The loop ends at the first missing heap, so before Init it does nothing and the search goes
    // on to "Debug" where that is allowed.
    for (int i = 0; !pMemory && i < 2 && m_Heap_Overflow[i]; ++i)
    {
        if (isRealloc)
            VQASSERT(FALSE,
                     "Realloc from '%s' heap failed.\n%s:%d\nSize Requested=%u,  Heap Used=%u,  Heap Free=%u).\n"
                     "Attempting to allocate from 'Overflow%i' heap.",
                     pFailed->GetName(), file, line, U32(size), U32(pFailed->GetSizeUsed()),
                     U32(pFailed->GetSizeFree()), i);
        else
            VQASSERT(FALSE,
                     "Malloc from '%s' heap failed.\n%s:%d\nSize Requested=%u,  Heap Used=%u,  Heap Free=%u).\n"
                     "Attempting to allocate from 'Overflow%i' heap.",
                     pFailed->GetName(), file, line, U32(size), U32(pFailed->GetSizeUsed()),
                     U32(pFailed->GetSizeFree()), i);
        pMemory = m_Heap_Overflow[i]->Alloc(size);
        pFailed = m_Heap_Overflow[i];
        *ppActualHeap = m_Heap_Overflow[i];
    }
    // This exit comes before the fatal assert, so callers that opted out of "Debug" get a plain
    // null.
    if (!pMemory && !useDebugHeap)
    {
        *ppActualHeap = nullptr;
        return nullptr;
    }
    if (!pMemory)
    {
        if (isRealloc)
            VQASSERT(FALSE,
                     "Realloc from all of the 'Overflow' heaps failed.  Size Requested=%u,  Requested Heap=%s).\n"
                     "Attempting to allocate from 'Debug' heap.",
                     U32(size), pRequestedHeap->GetName());
        else
            VQASSERT(FALSE,
                     "Malloc from the 'Overflow' heaps failed.  Size Requested=%u,  Requested Heap=%s).\n"
                     "Attempting to allocate from 'Debug' heap.",
                     U32(size), pRequestedHeap->GetName());
        pMemory = m_pHeap_Debug->Alloc(size);
        *ppActualHeap = m_pHeap_Debug;
    }
    if (!pMemory)
    {
        if (isRealloc)
            VQASSERT_ALWAYS(0,
                            "OUT OF MEMORY.\nRealloc from 'Debug' heap failed.  Size Requested=%u,  Heap Used=%u,  "
                            "Heap Free=%u,  Requested Heap=%s).",
                            U32(size), U32(m_pHeap_Debug->GetSizeUsed()), U32(m_pHeap_Debug->GetSizeFree()),
                            pRequestedHeap->GetName());
        else
            VQASSERT_ALWAYS(0,
                            "OUT OF MEMORY.\nMalloc from 'Debug' heap failed.  Size Requested=%u,  Heap Used=%u,  "
                            "Heap Free=%u,  Requested Heap=%s).",
                            U32(size), U32(m_pHeap_Debug->GetSizeUsed()), U32(m_pHeap_Debug->GetSizeFree()),
                            pRequestedHeap->GetName());
        *ppActualHeap = nullptr;
    }
    return pMemory;
}

void* MemoryManager::Realloc(void* pMemory, unsigned long size, const char* file, int line, Heap* pCustomOverflowHeap)
{
    return ReallocFrom(pMemory, size, file, line, pCustomOverflowHeap, true);
}

void* MemoryManager::ReallocWithoutDebugHeap(void* pMemory, unsigned long size, const char* file, int line)
{
    return ReallocFrom(pMemory, size, file, line, nullptr, false);
}

// First lets the block's own heap resize it, and copies to another heap when that fails. The
// current heap of the thread plays no part unless pMemory is null. A null pointer is counted as a
// malloc, size 0 as a free, and a failed attempt not at all.
void* MemoryManager::ReallocFrom(void* pMemory, unsigned long size, const char* file, int line,
                                 Heap* pCustomOverflowHeap, bool useDebugHeap)
{
    if (!pMemory)
        return MallocFrom(size, file, line, pCustomOverflowHeap, useDebugHeap);
    if (size == 0)
    {
        Free(pMemory);
        return nullptr;
    }
    Heap* pHeap = GetHeap(static_cast<const void*>(pMemory));
    if (!pHeap)
        return nullptr;

    // The old block keeps its signature until the new block exists, so a failed reallocation
    // leaves it allocated and tracked.
    AllocSig* pOldSig = static_cast<AllocSig*>(pHeap->GetAllocUserData(pMemory));
    // Read before the resize, because the old block and its user data may no longer exist
    // afterwards.
    Heap* pActualHeap = pHeap;
    void* pNew = pHeap->Realloc(pMemory, size);
    if (pNew)
    {
        // The heap may have moved the block within itself, freeing the old one and its user data.
        ScopeLock lock(m_Lock);
        // The signature is checked against the old address, which is what it recorded.
        // AllocSig_Add then makes a new one with its own id, file and line, even if the block did
        // not move.
        AllocSig_Release(pOldSig, pMemory);
    }
    else
    {
        pNew = MallocFallback(pHeap, size, file, line, pCustomOverflowHeap, true, useDebugHeap, &pActualHeap);
        if (!pNew)
            return nullptr;
        // The smaller size bounds the copy on both sides: growing a 64-byte block to 256 copies 64
        // bytes, shrinking it to 16 copies 16.
        std::memcpy(pNew, pMemory, std::min(size, pHeap->GetAllocSize(pMemory)));
        // Has to come before the heap's Free, as the signature pointer is read from the block
        // while it is still allocated.
        AllocSig_Remove(pHeap, pMemory);
        pHeap->Free(pMemory);
    }
    // The old block's heap is recorded as the requested one; pActualHeap differs from it when the
    // fallback supplied the memory.
    AllocSig_Add(pNew, pHeap, pActualHeap, size, file, line);
    ScopeLock lock(m_Lock);
    CountLocked(m_Counter_ReallocCount);
    return pNew;
}

void MemoryManager::Free(void* pMemory)
{
    if (!pMemory)
        return;
    Heap* pHeap = GetHeap(static_cast<const void*>(pMemory));
    if (!pHeap)
        return;
    // The heap frees the block under its own lock and hands back the signature the block carried;
    // only then is m_Lock taken, to release it. A thread that meanwhile gets the same address
    // gets a signature of its own, so the released one is still this block's.
    // The signature names the block's start, which an address inside the block is not.
    void* pBlock = nullptr;
    // pBlock receives the start of the freed block. If it stays null there is no block whose
    // signature could be released, and that step is skipped.
    void* pUserData = pHeap->FreeReturningUserData(pMemory, &pBlock);
    ScopeLock lock(m_Lock);
    if (pBlock)
        AllocSig_Release(static_cast<AllocSig*>(pUserData), pBlock);
    CountLocked(m_Counter_FreeCount);
}

// Attaches a signature to a block that already exists. The caller must not hold m_Lock, since this
// function takes it and drops it again around its asserts.
void MemoryManager::AllocSig_Add(void* pMemory, Heap* pRequestedHeap, Heap* pActualHeap, unsigned long requestedSize,
                                 const char* file, int line)
{
    // Done before locking, because registering a new thread takes m_Lock as well.
    int slot = GetCurrentStackIndex();
    m_Lock.Acquire();
    for (unsigned int i = 0; i < m_AllocBreakpoints_AllocAddressCount; ++i)
    {
        if (m_AllocBreakpoints_AllocAddresses[i] == pMemory)
        {
            // The lock is dropped so that the assert, which may come back into this manager, does
            // not run with it held. The condition repeats the comparison negated, so on a hit it
            // is false and the assert fires.
            m_Lock.Release();
            VQASSERT(m_AllocBreakpoints_AllocAddresses[i] != pMemory, "AllocAddress Breakpoint Hit (0x%08lx)",
                     static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pMemory)));
            m_Lock.Acquire();
        }
    }
    for (unsigned int i = 0; i < m_AllocBreakpoints_AllocIDCount; ++i)
    {
        if (m_AllocBreakpoints_AllocIDs[i] == m_AllocSig_NextAllocID)
        {
            // Copied while locked: once the lock is released another thread may take this id and
            // advance the counter, and the message would show the wrong number.
            unsigned int allocId = m_AllocSig_NextAllocID;
            m_Lock.Release();
            VQASSERT(m_AllocBreakpoints_AllocIDs[i] != allocId, "AllocID Breakpoint Hit (%d)",
                     static_cast<int>(allocId));
            m_Lock.Acquire();
        }
    }

    // Read after the breakpoint loops, because the free list may have changed while the lock was
    // released there.
    AllocSig* pSig = m_pAllocSig_FirstFree;
    if (!pSig)
    {
        m_Lock.Release();
        VQASSERT(FALSE, "MemoryManager has run out of AllocSigs.  Some allocations will now be untracked for "
                        "debug/profiling purposes.");
        // The memory itself remains valid for the caller; it merely has no signature.
        return;
    }
    AllocSig_Unlink(pSig, &m_pAllocSig_FirstFree);
    AllocSig_PushFront(pSig, &m_pAllocSig_FirstUsed);
    AllocSig_Fill(pSig, pMemory, pRequestedHeap, pActualHeap, requestedSize, file, line, slot);
    // Storing the record's address in the block lets Free and Realloc reach it directly, with no
    // search through the used list.
    pSig->m_ActualSize = pActualHeap->SetAllocUserData(pMemory, pSig);
    m_Lock.Release();
}

void MemoryManager::AllocSig_Remove(Heap* pHeap, void* pMemory)
{
    ScopeLock lock(m_Lock);
    AllocSig_Release(static_cast<AllocSig*>(pHeap->GetAllocUserData(pMemory)), pMemory);
}

// Moves a record from the used list to the free list; the caller holds m_Lock. Checks run from
// weakest assumption to strongest: inside the pool, in use, then recorded for this very address.
void MemoryManager::AllocSig_Release(AllocSig* pSig, void* pMemory)
{
    // Tested before any field is read, since a block's user data may be null or no pointer into
    // the pool. The && and || below skip the dereference in that case.
    bool inPool = pSig >= m_pAllocSig_Pool && pSig < m_pAllocSig_Pool + m_NumAllocSigs;
    VQASSERT(inPool && pSig->m_AllocID != 0, "MemoryManager could not find a valid AllocSig for memory");
    if (!inPool || pSig->m_AllocID == 0)
        return;
    // A record of another block is left alone: unlinking it would untrack that block.
    VQASSERT(pSig->m_pMemory == pMemory, "MemoryManager could not find matching AllocSig for memory");
    if (pSig->m_pMemory != pMemory)
        return;
    // Clearing the id makes a second release of the same record stop at the check above instead of
    // corrupting the lists.
    pSig->m_AllocID = 0;
    AllocSig_Unlink(pSig, &m_pAllocSig_FirstUsed);
    AllocSig_PushFront(pSig, &m_pAllocSig_FirstFree);
}

// ppHead must be the head of the list that holds the record, as it is rewritten when the record is
// first. The record's own links are left stale; AllocSig_PushFront overwrites both.
void MemoryManager::AllocSig_Unlink(AllocSig* pSig, AllocSig** ppHead)
{
    if (pSig->m_pPrevious)
        pSig->m_pPrevious->m_pNext = pSig->m_pNext;
    else
        *ppHead = pSig->m_pNext;
    if (pSig->m_pNext)
        pSig->m_pNext->m_pPrevious = pSig->m_pPrevious;
}

// Inserting at the front gives the used list its newest-first order and makes the record freed
// last the next one reused.
void MemoryManager::AllocSig_PushFront(AllocSig* pSig, AllocSig** ppHead)
{
    pSig->m_pPrevious = nullptr;
    pSig->m_pNext = *ppHead;
    if (*ppHead)
        (*ppHead)->m_pPrevious = pSig;
    *ppHead = pSig;
}

void MemoryManager::AllocSig_Fill(AllocSig* pSig, void* pMemory, Heap* pRequestedHeap, Heap* pActualHeap,
                                  unsigned long requestedSize, const char* file, int line, int slot)
{
    pSig->m_pMemory = pMemory;
    pSig->m_pRequestedHeap = pRequestedHeap;
    pSig->m_pActualHeap = pActualHeap;
    pSig->m_pFile = file;
    pSig->m_Line = line;
    pSig->m_RequestedSize = requestedSize;
    pSig->m_AllocID = m_AllocSig_NextAllocID++;
    // After id 0xFFFFFFFF the counter wraps to 0 and is moved on to 1. Without this a live record
    // would carry the free mark and could not be released.
    if (m_AllocSig_NextAllocID == 0)
        m_AllocSig_NextAllocID = 1; // 0 marks a free record
    // Copied at allocation time, so a later AllocSig_SetUserData does not change existing
    // signatures. A thread without a slot gets null.
    pSig->m_pUserData = slot >= 0 ? m_pAllocSig_UserData[slot] : nullptr;
}

void MemoryManager::AllocSig_SetUserData(void* pUserData)
{
    // Looked up before the lock for the same reason as in AllocSig_Add. Without a slot the value
    // is dropped.
    int slot = GetCurrentStackIndex();
    ScopeLock lock(m_Lock);
    if (slot >= 0)
        m_pAllocSig_UserData[slot] = pUserData;
}

// The manager has a single cursor, so a second enumeration started before the first ends would
// restart it.
void MemoryManager::AllocSig_EnumReset()
{
    m_pAllocSig_EnumAllocSig = m_pAllocSig_FirstUsed;
}

AllocSig* MemoryManager::AllocSig_EnumNext()
{
    AllocSig* pSig = m_pAllocSig_EnumAllocSig;
    // The cursor moves on before the record is returned, so the walk no longer depends on that
    // record's links. At the end it stays null and further calls return null.
    if (pSig)
        m_pAllocSig_EnumAllocSig = pSig->m_pNext;
    return pSig;
}

void MemoryManager::Counter_Reset()
{
    // CountLocked loads and stores in two steps; a reset between them without the lock would be
    // overwritten by the old count plus one.
    ScopeLock lock(m_Lock);
    m_Counter_MallocCount = 0;
    m_Counter_ReallocCount = 0;
    m_Counter_FreeCount = 0;
}

// Entries accumulate: duplicates are accepted and there is no removal. False means all 128 places
// are taken. The id is compared with the one the next signature will get, so it must be added
// before that allocation.
bool MemoryManager::AddAllocIDBreakpoint(unsigned int allocId)
{
    ScopeLock lock(m_Lock);
    if (m_AllocBreakpoints_AllocIDCount >= MAX_ALLOC_BREAKPOINTS)
        return false;
    m_AllocBreakpoints_AllocIDs[m_AllocBreakpoints_AllocIDCount++] = allocId;
    return true;
}

// The address is compared but not dereferenced, so it may point to memory that is not allocated
// yet.
bool MemoryManager::AddAllocAddressBreakpoint(void* pMemory)
{
    ScopeLock lock(m_Lock);
    if (m_AllocBreakpoints_AllocAddressCount >= MAX_ALLOC_BREAKPOINTS)
        return false;
    m_AllocBreakpoints_AllocAddresses[m_AllocBreakpoints_AllocAddressCount++] = pMemory;
    return true;
}

AllocationScope::AllocationScope(signed char heapId, const char*) : m_Pushed(false)
{
    MemoryManager& manager = MemoryManager::Instance();
    // Ids are indices in creation order. The check matters because the GetHeap overload used below
    // indexes the table directly.
    bool valid = heapId >= 0 && static_cast<unsigned int>(heapId) < manager.GetNumHeaps();
    VQASSERT(valid, "AllocationScope: there is no heap with id %d", static_cast<int>(heapId));
    if (valid)
        m_Pushed = manager.PushHeap(manager.GetHeap(static_cast<unsigned int>(heapId)));
}

AllocationScope::AllocationScope(const char* heapName, const char*) : m_Pushed(false)
{
    MemoryManager& manager = MemoryManager::Instance();
    // Searches the heap table by name on each construction, where the id form indexes it directly.
    Heap* pHeap = heapName ? manager.GetHeap(heapName) : nullptr;
    VQASSERT(pHeap, "AllocationScope: there is no heap named '%s'", heapName ? heapName : "");
    if (pHeap)
        m_Pushed = manager.PushHeap(pHeap);
}

// Pops whatever is on top of the calling thread's stack, so scopes must end on the thread that
// opened them and in reverse order.
AllocationScope::~AllocationScope()
{
    // A push that did not happen must not pop the enclosing scope's heap.
    if (m_Pushed)
        MemoryManager::Instance().PopHeap();
}
