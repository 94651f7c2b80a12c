#pragma once
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/ContainerItems.h"
#include "Tools/Engine/Foundation/MemoryManager.h"

#include <climits>

/// Hands out pre-built items from blocks that are never released before UnInit. Alloc does not
/// construct and Free does not destroy: an item keeps whatever state it was freed with, and the last
/// item freed is the next one handed out. Blocks added by growth come from the heap that was current
/// at Init. Not locked: one thread at a time.
template <typename T> class ContainerPool
{
public:
    ContainerPool()
        : m_NumItemBlocks(0), m_pFirstItemBlock(nullptr), m_pFreeItemBlock(nullptr), m_AllocCount(0), m_Capacity(0),
          m_GrowByCapacity(0), m_CapacityLimit(0), m_HeapID(-1), m_InOrder(false)
    {
    }
    ~ContainerPool() { UnInit(); }
    ContainerPool(const ContainerPool&) = delete;
    ContainerPool& operator=(const ContainerPool&) = delete;

    /// A negative `growByCapacity` grows by half the capacity (at least 1); 0 makes the pool fixed.
    void Init(int capacity, int growByCapacity = -1, int capacityLimit = INT_MAX)
    {
        VQASSERT(m_Capacity == 0, "Pool is already initialized.");
        // A continued second Init starts afresh rather than losing the first blocks in their heap.
        UnInit();
        VQASSERT(capacity > 0 && capacity <= capacityLimit, "Pool capacity (%d) must be > 0 and <= capacity limit (%d)",
                 capacity, capacityLimit);
        if (capacity <= 0)
            return;
        m_AllocCount = 0;
        m_InOrder = true;
        m_Capacity = capacity;
        if (growByCapacity >= 0)
        {
            m_GrowByCapacity = growByCapacity;
        }
        else
        {
            int half = static_cast<int>(static_cast<float>(capacity) * 0.5f);
            m_GrowByCapacity = half > 1 ? half : 1;
        }
        m_CapacityLimit = capacityLimit;
        m_HeapID = MemoryManager::Instance().GetCurrentHeap()->GetHeapID();
        m_pFirstItemBlock = CreateItemBlock(capacity);
        m_pFreeItemBlock = m_pFirstItemBlock;
    }

    /// Releases every block, destroying all items, whether handed out or not.
    void UnInit()
    {
        if (m_Capacity == 0)
            return;
        ItemBlock* pBlock = m_pFirstItemBlock;
        while (pBlock)
        {
            ItemBlock* pNext = pBlock->m_pNext;
            ContainerFreeItems(pBlock->m_pItems, pBlock->m_Size);
            ContainerFreeItems(pBlock->m_pFreeItems, pBlock->m_Size);
            VQfree(pBlock);
            pBlock = pNext;
        }
        m_NumItemBlocks = 0;
        m_pFirstItemBlock = nullptr;
        m_pFreeItemBlock = nullptr;
        m_AllocCount = 0;
        m_Capacity = 0;
        m_GrowByCapacity = 0;
        m_CapacityLimit = 0;
        m_HeapID = -1;
        m_InOrder = false;
    }

    /// Adds a block of `growByCapacity` items behind the last one, in the heap bound at Init. Past the
    /// limit it asserts and still grows; a growth of 0 or less asserts and adds nothing.
    void Grow(int growByCapacity)
    {
        VQASSERT(m_Capacity > 0, "Pool is uninitialized");
        VQASSERT(growByCapacity > 0 && (m_Capacity + growByCapacity) <= m_CapacityLimit,
                 "Pool growth (%d) must be > 0 and new capacity (%d) must be <= capacity limit (%d)", growByCapacity,
                 m_Capacity + growByCapacity, m_CapacityLimit);
        if (m_Capacity <= 0 || growByCapacity <= 0)
            return;
        AllocationScope scope(m_HeapID, "ContainerPool");
        ItemBlock* pBlock = CreateItemBlock(growByCapacity);
        ItemBlock* pLast = m_pFreeItemBlock;
        while (pLast->m_pNext)
            pLast = pLast->m_pNext;
        pLast->m_pNext = pBlock;
        pBlock->m_pPrevious = pLast;
        m_Capacity += growByCapacity;
    }

    /// Null (and nothing counted) when the pool is full and cannot grow.
    T* Alloc()
    {
        VQASSERT(m_Capacity > 0, "Pool is uninitialized");
        if (m_Capacity <= 0)
            return nullptr;
        if (m_AllocCount == m_Capacity)
        {
            Grow(m_GrowByCapacity);
            if (m_AllocCount == m_Capacity)
                return nullptr;
        }
        if (m_pFreeItemBlock->m_NextFreeItem == m_pFreeItemBlock->m_Size)
            m_pFreeItemBlock = m_pFreeItemBlock->m_pNext;
        ++m_AllocCount;
        return m_pFreeItemBlock->m_pFreeItems[m_pFreeItemBlock->m_NextFreeItem++];
    }

    /// Hands out the next `count` items of the current block at once, side by side in order, while
    /// nothing was freed since Init (the free stack then holds each block's items in order);
    /// otherwise null and nothing handed out.
    T* AllocContiguous(int count)
    {
        VQASSERT(m_Capacity > 0, "Pool is uninitialized");
        ItemBlock* pBlock = m_pFreeItemBlock;
        if (m_Capacity <= 0 || !m_InOrder || count <= 0 || !pBlock || pBlock->m_Size - pBlock->m_NextFreeItem < count)
            return nullptr;
        T** ppFree = pBlock->m_pFreeItems + pBlock->m_NextFreeItem;
        pBlock->m_NextFreeItem += count;
        m_AllocCount += count;
        return ppFree[0];
    }

    /// `pItem` must have come from this pool's Alloc and not been freed since; it is not checked.
    void Free(T* pItem)
    {
        VQASSERT(m_Capacity > 0, "Pool is uninitialized");
        VQASSERT(m_AllocCount > 0, "Pool has no items to free");
        // With nothing handed out the free stack is full: one more entry would not fit.
        if (m_Capacity <= 0 || m_AllocCount <= 0)
            return;
        if (m_pFreeItemBlock->m_NextFreeItem == 0)
            m_pFreeItemBlock = m_pFreeItemBlock->m_pPrevious;
        --m_AllocCount;
        m_InOrder = false;
        m_pFreeItemBlock->m_pFreeItems[--m_pFreeItemBlock->m_NextFreeItem] = pItem;
    }

    /// The item at storage position `index`: the index-th item handed out as long as nothing was ever
    /// freed. A position outside the pool gives a scratch item outside it.
    T* GetAlloc(int index)
    {
        VQASSERT(m_Capacity > 0, "Pool is uninitialized");
        VQASSERT(index >= 0 && index < m_AllocCount, "Index out of range (%d - [%d, %d])", index, 0, m_AllocCount - 1);
        if (index >= 0)
        {
            for (ItemBlock* pBlock = m_pFirstItemBlock; pBlock; pBlock = pBlock->m_pNext)
            {
                if (index < pBlock->m_Size)
                    return &pBlock->m_pItems[index];
                index -= pBlock->m_Size;
            }
        }
        return &ContainerScratchItem<T>();
    }

private:
    struct ItemBlock
    {
        T* m_pItems;
        /// A stack of free items: entries m_NextFreeItem to m_Size - 1 are free. It may hold items of
        /// other blocks.
        T** m_pFreeItems;
        int m_Size;
        int m_NextFreeItem;
        ItemBlock* m_pPrevious;
        ItemBlock* m_pNext;
    };

    /// Made in the calling thread's current heap.
    static ItemBlock* CreateItemBlock(int size)
    {
        void* pMemory = VQmalloc(sizeof(ItemBlock), __FILE__, __LINE__);
        if (!pMemory)
            ShowCriticalMessage("OUT OF MEMORY");
        ItemBlock* pBlock = new (pMemory) ItemBlock;
        pBlock->m_pItems = ContainerAllocItems<T>(size, __FILE__, __LINE__);
        pBlock->m_pFreeItems = ContainerAllocItems<T*>(size, __FILE__, __LINE__);
        pBlock->m_Size = size;
        pBlock->m_NextFreeItem = 0;
        pBlock->m_pPrevious = nullptr;
        pBlock->m_pNext = nullptr;
        for (int i = 0; i < size; ++i)
            pBlock->m_pFreeItems[i] = &pBlock->m_pItems[i];
        return pBlock;
    }

    /// Reset by construction and UnInit only.
    int m_NumItemBlocks;
    ItemBlock* m_pFirstItemBlock;
    /// The block whose part of the free stack is current: blocks before it are exhausted, blocks after
    /// it untouched.
    ItemBlock* m_pFreeItemBlock;
    int m_AllocCount;
    int m_Capacity;
    int m_GrowByCapacity;
    int m_CapacityLimit;
    signed char m_HeapID;
    /// No item was freed since Init.
    bool m_InOrder;
};
