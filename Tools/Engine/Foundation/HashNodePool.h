#pragma once
// The hash table's node storage: blocks of default-constructed items handed out from one stack of
// free pointers spread over the chain of blocks, so the last item freed is the next one handed out.
// Items never move and are neither constructed by Alloc nor destroyed by Free; blocks are released
// only by UnInit. Blocks are made in the heap current at Init.
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/VQMemory.h"

#include <new>

template <typename T> class HashNodePool
{
public:
    HashNodePool()
        : m_pFirstItemBlock(nullptr), m_pFreeItemBlock(nullptr), m_AllocCount(0), m_Capacity(0), m_GrowByCapacity(0),
          m_CapacityLimit(0), m_HeapID(-1)
    {
    }
    ~HashNodePool() { UnInit(); }
    HashNodePool(const HashNodePool&) = delete;
    HashNodePool& operator=(const HashNodePool&) = delete;

    void Init(int capacity, int growByCapacity, int capacityLimit)
    {
        m_HeapID = MemoryManager::Instance().GetCurrentHeap()->GetHeapID();
        m_pFirstItemBlock = MakeBlock(capacity);
        m_pFreeItemBlock = m_pFirstItemBlock;
        m_AllocCount = 0;
        m_Capacity = m_pFirstItemBlock ? capacity : 0;
        m_GrowByCapacity = growByCapacity;
        m_CapacityLimit = capacityLimit;
    }

    void UnInit()
    {
        ItemBlock* pBlock = m_pFirstItemBlock;
        while (pBlock)
        {
            ItemBlock* pNext = pBlock->m_pNext;
            for (int i = 0; i < pBlock->m_Size; ++i)
                pBlock->m_pItems[i].~T();
            VQfree(pBlock);
            pBlock = pNext;
        }
        m_pFirstItemBlock = nullptr;
        m_pFreeItemBlock = nullptr;
        m_AllocCount = 0;
        m_Capacity = 0;
        m_GrowByCapacity = 0;
        m_CapacityLimit = 0;
        m_HeapID = -1;
    }

    /// Null only when the pool cannot grow (its limit reached, or no memory).
    T* Alloc()
    {
        if (m_AllocCount == m_Capacity && !Grow(m_GrowByCapacity))
            return nullptr;
        if (m_pFreeItemBlock->m_NextFreeItem == m_pFreeItemBlock->m_Size)
            m_pFreeItemBlock = m_pFreeItemBlock->m_pNext;
        ++m_AllocCount;
        return m_pFreeItemBlock->m_pFreeItems[m_pFreeItemBlock->m_NextFreeItem++];
    }

    void Free(T* pItem)
    {
        VQASSERT(m_AllocCount > 0, "Pool has no items to free");
        if (m_AllocCount <= 0)
            return;
        if (m_pFreeItemBlock->m_NextFreeItem == 0)
            m_pFreeItemBlock = m_pFreeItemBlock->m_pPrevious;
        --m_AllocCount;
        m_pFreeItemBlock->m_pFreeItems[--m_pFreeItemBlock->m_NextFreeItem] = pItem;
    }

    int GetAllocCount() const { return m_AllocCount; }

private:
    struct ItemBlock
    {
        T* m_pItems;
        T** m_pFreeItems;
        int m_Size;
        int m_NextFreeItem;
        ItemBlock* m_pPrevious;
        ItemBlock* m_pNext;
    };

    bool Grow(int growByCapacity)
    {
        if (m_Capacity == 0 || growByCapacity <= 0 || m_Capacity > m_CapacityLimit - growByCapacity)
            return false;
        AllocationScope scope(m_HeapID, "HashNodePool");
        ItemBlock* pBlock = MakeBlock(growByCapacity);
        if (!pBlock)
            return false;
        ItemBlock* pLast = m_pFreeItemBlock;
        while (pLast->m_pNext)
            pLast = pLast->m_pNext;
        pLast->m_pNext = pBlock;
        pBlock->m_pPrevious = pLast;
        m_Capacity += growByCapacity;
        return true;
    }

    /// One allocation holds the block record, its items and its free pointers.
    static ItemBlock* MakeBlock(int size)
    {
        constexpr unsigned long kItemsOffset = (sizeof(ItemBlock) + alignof(T) - 1) / alignof(T) * alignof(T);
        unsigned long pointersOffset =
            (kItemsOffset + sizeof(T) * static_cast<unsigned long>(size) + alignof(T*) - 1) / alignof(T*) * alignof(T*);
        unsigned long bytes = pointersOffset + sizeof(T*) * static_cast<unsigned long>(size);
        char* pMemory = static_cast<char*>(VQmalloc(bytes, __FILE__, __LINE__));
        VQASSERT(pMemory != NULL, "HashNodePool: no memory for %d items", size);
        if (!pMemory)
            return nullptr;
        ItemBlock* pBlock = reinterpret_cast<ItemBlock*>(pMemory);
        pBlock->m_pItems = reinterpret_cast<T*>(pMemory + kItemsOffset);
        pBlock->m_pFreeItems = reinterpret_cast<T**>(pMemory + pointersOffset);
        pBlock->m_Size = size;
        pBlock->m_NextFreeItem = 0;
        pBlock->m_pPrevious = nullptr;
        pBlock->m_pNext = nullptr;
        for (int i = 0; i < size; ++i)
            pBlock->m_pFreeItems[i] = new (&pBlock->m_pItems[i]) T();
        return pBlock;
    }

    ItemBlock* m_pFirstItemBlock;
    ItemBlock* m_pFreeItemBlock;
    int m_AllocCount;
    int m_Capacity;
    int m_GrowByCapacity;
    int m_CapacityLimit;
    signed char m_HeapID;
};
