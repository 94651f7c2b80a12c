#pragma once
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/ContainerItems.h"
#include "Tools/Engine/Foundation/MemoryManager.h"

#include <climits>
#include <cstdlib>
#include <cstring>

/// A growable array of plain items. It grows by a fixed count, up to a limit, always in the heap that
/// was current at Init. Items are moved bitwise (see ContainerRelocatable). Not locked: one thread at
/// a time. After a continued assert the operation goes on where that is safe; an item that would have
/// to be written past the array is not added.
template <typename T> class ContainerList
{
    static_assert(ContainerRelocatable<T>::value, "ContainerList moves its items bitwise: T must be relocatable");

public:
    ContainerList() : m_pItems(nullptr), m_Size(0), m_Capacity(0), m_GrowByCapacity(0), m_CapacityLimit(0), m_HeapID(-1)
    {
    }
    explicit ContainerList(int capacity, int growByCapacity = -1, int capacityLimit = INT_MAX) : ContainerList()
    {
        Init(capacity, growByCapacity, capacityLimit);
    }
    ~ContainerList() { UnInit(); }
    ContainerList(const ContainerList&) = delete;
    ContainerList& operator=(const ContainerList&) = delete;

    /// A negative `growByCapacity` grows by half the capacity (at least 1); 0 makes the list fixed.
    /// The array comes from the calling thread's current heap, which every later growth uses too.
    void Init(int capacity, int growByCapacity = -1, int capacityLimit = INT_MAX)
    {
        VQASSERT(m_Capacity == 0, "List is already initialized.");
        // A continued second Init starts afresh rather than losing the first array in its heap.
        UnInit();
        VQASSERT(capacity > 0 && capacity <= capacityLimit, "List capacity (%d) must be > 0 and <= capacity limit (%d)",
                 capacity, capacityLimit);
        if (capacity <= 0)
            return;
        m_HeapID = MemoryManager::Instance().GetCurrentHeap()->GetHeapID();
        m_pItems = ContainerAllocItems<T>(capacity, __FILE__, __LINE__);
        m_Size = 0;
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
    }

    void UnInit()
    {
        if (m_Capacity == 0)
            return;
        ContainerFreeItems(m_pItems, m_Capacity);
        m_pItems = nullptr;
        m_Size = 0;
        m_Capacity = 0;
        m_GrowByCapacity = 0;
        m_CapacityLimit = 0;
        m_HeapID = -1;
    }

    void Clear()
    {
        VQASSERT(m_Capacity > 0, "List is uninitialized");
        m_Size = 0;
    }

    int GetSize() const
    {
        VQASSERT(m_Capacity > 0, "List is uninitialized");
        return m_Size;
    }

    /// 0 while uninitialised.
    int GetCapacity() const { return m_Capacity; }

    /// A copy of the item; a bad index gives a value-initialised item.
    T Get(int itemIndex) const
    {
        VQASSERT(itemIndex >= 0 && itemIndex < m_Size, "Index (%d) is out of range [%d, %d]", itemIndex, 0, m_Size);
        if (itemIndex < 0 || itemIndex >= m_Size)
            return T();
        return m_pItems[itemIndex];
    }

    /// Valid until the list grows. A bad index gives a scratch item outside the list.
    const T* GetAsPointer(int itemIndex) const { return const_cast<ContainerList*>(this)->GetAsPointer(itemIndex); }
    T* GetAsPointer(int itemIndex)
    {
        VQASSERT(m_Capacity > 0, "List is uninitialized");
        VQASSERT(itemIndex >= 0 && itemIndex < m_Size, "Index (%d) is out of range [%d, %d]", itemIndex, 0, m_Size);
        if (itemIndex < 0 || itemIndex >= m_Size)
            return &ContainerScratchItem<T>();
        return &m_pItems[itemIndex];
    }

    const T& operator[](int index) const { return (*const_cast<ContainerList*>(this))[index]; }
    T& operator[](int index)
    {
        VQASSERT(m_Capacity > 0, "List is uninitialized");
        VQASSERT(index >= 0 && index < m_Size, "index out of range");
        if (index < 0 || index >= m_Size)
            return ContainerScratchItem<T>();
        return m_pItems[index];
    }

    void Add(const T& item)
    {
        // A list with a free slot is initialised: the checks wait for the full case.
        int size = m_Size;
        if (size < m_Capacity)
        {
            m_pItems[size] = item;
            m_Size = size + 1;
            return;
        }
        VQASSERT(m_Capacity > 0, "List is uninitialized");
        if (m_Capacity <= 0)
            return;
        // The item may lie in the array that growing releases.
        T copy = item;
        if (!GrowWhenFull())
            return;
        m_pItems[m_Size++] = copy;
    }

    /// False, adding nothing, when an equal item is present (or the full list could not grow).
    bool AddUnique(const T& item)
    {
        VQASSERT(m_Capacity > 0, "List is uninitialized");
        if (m_Capacity <= 0 || GetIndex(0, item) != -1)
            return false;
        int size = m_Size;
        Add(item);
        return m_Size > size;
    }

    /// An index equal to the size appends.
    void Insert(int insertBeforeIndex, const T& item)
    {
        VQASSERT(m_Capacity > 0, "List is uninitialized");
        if (m_Capacity <= 0)
            return;
        // The item may lie in the array, which growing releases and the move shifts.
        T copy = item;
        if (!GrowWhenFull())
            return;
        VQASSERT(insertBeforeIndex >= 0 && insertBeforeIndex <= m_Size, "Index (%d) is out of range [%d, %d]",
                 insertBeforeIndex, 0, m_Size);
        if (insertBeforeIndex < 0 || insertBeforeIndex > m_Size)
            return;
        MoveItems(insertBeforeIndex + 1, insertBeforeIndex, m_Size - insertBeforeIndex);
        m_pItems[insertBeforeIndex] = copy;
        ++m_Size;
    }

    void Replace(int replaceItemIndex, const T& item)
    {
        VQASSERT(m_Capacity > 0, "List is uninitialized");
        VQASSERT(replaceItemIndex >= 0 && replaceItemIndex < m_Size, "Index (%d) is out of range [%d, %d]",
                 replaceItemIndex, 0, m_Size);
        if (replaceItemIndex < 0 || replaceItemIndex >= m_Size)
            return;
        m_pItems[replaceItemIndex] = item;
    }

    /// Constant time: the last item fills the gap, so the order is not kept.
    T Remove(int itemIndex)
    {
        VQASSERT(m_Capacity > 0, "List is uninitialized");
        VQASSERT(itemIndex >= 0 && itemIndex < m_Size, "Index (%d) is out of range [%d, %d]", itemIndex, 0, m_Size);
        if (itemIndex < 0 || itemIndex >= m_Size)
            return T();
        T removed = m_pItems[itemIndex];
        m_pItems[itemIndex] = m_pItems[m_Size - 1];
        --m_Size;
        return removed;
    }

    /// Keeps the order by moving the tail down.
    T RemoveSorted(int itemIndex)
    {
        VQASSERT(m_Capacity > 0, "List is uninitialized");
        VQASSERT(itemIndex >= 0 && itemIndex < m_Size, "Index (%d) is out of range [%d, %d]", itemIndex, 0, m_Size);
        if (itemIndex < 0 || itemIndex >= m_Size)
            return T();
        T removed = m_pItems[itemIndex];
        MoveItems(itemIndex, itemIndex + 1, m_Size - itemIndex - 1);
        --m_Size;
        return removed;
    }

    /// Removes the first equal item as Remove does.
    bool RemoveItem(const T& item)
    {
        VQASSERT(m_Capacity > 0, "List is uninitialized");
        int index = GetIndex(0, item);
        if (index == -1)
            return false;
        Remove(index);
        return true;
    }

    /// The first index at or after `startIndex` holding an item equal to `item`, or -1.
    int GetIndex(int startIndex, const T& item) const
    {
        VQASSERT(m_Capacity > 0, "List is uninitialized");
        for (int i = startIndex > 0 ? startIndex : 0; i < m_Size; ++i)
        {
            if (m_pItems[i] == item)
                return i;
        }
        return -1;
    }
    int GetIndex(const T& item) const { return GetIndex(0, item); }

    bool Contains(const T& item) const { return GetIndex(0, item) != -1; }

    /// qsort over the items in use.
    void Sort(int (*compare)(const void*, const void*))
    {
        VQASSERT(m_Capacity > 0, "List is uninitialized");
        if (m_Size > 1)
            qsort(static_cast<void*>(m_pItems), static_cast<size_t>(m_Size), sizeof(T), compare);
    }

    /// Makes this list hold the other's items, growing (in this list's heap) when it has too few slots.
    /// Its own grow-by count and limit stay.
    void Copy(const ContainerList* pOther)
    {
        VQASSERT(m_Capacity > 0, "List is uninitialized");
        if (m_Capacity <= 0 || pOther == this)
            return;
        Clear();
        if (m_Capacity < pOther->m_Size)
            Grow(pOther->m_Size);
        if (m_Capacity < pOther->m_Size)
            return;
        if (pOther->m_Size > 0)
            memcpy(static_cast<void*>(m_pItems), static_cast<const void*>(pOther->m_pItems),
                   static_cast<size_t>(pOther->m_Size) * sizeof(T));
        m_Size = pOther->m_Size;
    }

    /// Reallocates in the heap bound at Init. Past the limit it asserts and still grows; a capacity that
    /// is not larger asserts and changes nothing, since a smaller array would lose items.
    void Grow(int newCapacity)
    {
        VQASSERT(m_Capacity > 0, "List is uninitialized");
        VQASSERT(newCapacity > m_Capacity && newCapacity <= m_CapacityLimit,
                 "List capacity (%d) must be > current capacity (%d) and <= capacity limit (%d)", newCapacity,
                 m_Capacity, m_CapacityLimit);
        if (m_Capacity <= 0 || newCapacity <= m_Capacity)
            return;
        AllocationScope scope(m_HeapID, "ContainerList");
        T* pItems = ContainerAllocItems<T>(newCapacity, __FILE__, __LINE__);
        if (m_Size > 0)
            memcpy(static_cast<void*>(pItems), static_cast<const void*>(m_pItems),
                   static_cast<size_t>(m_Size) * sizeof(T));
        ContainerFreeItems(m_pItems, m_Capacity);
        m_pItems = pItems;
        m_Capacity = newCapacity;
    }

private:
    /// Grows by the grow-by count when full; false when the list is still full afterwards.
    bool GrowWhenFull()
    {
        if (m_Size >= m_Capacity)
            Grow(m_Capacity + m_GrowByCapacity);
        return m_Size < m_Capacity;
    }

    void MoveItems(int toIndex, int fromIndex, int count)
    {
        if (count > 0)
            memmove(static_cast<void*>(&m_pItems[toIndex]), static_cast<const void*>(&m_pItems[fromIndex]),
                    static_cast<size_t>(count) * sizeof(T));
    }

    T* m_pItems;
    int m_Size;
    int m_Capacity;
    int m_GrowByCapacity;
    int m_CapacityLimit;
    signed char m_HeapID;
};
