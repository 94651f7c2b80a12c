#pragma once
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/ContainerItems.h"

#include <cstring>

/// A fixed ring that overwrites its oldest item when full. Index 0 is the oldest item. Its one array
/// comes from the heap current at Init; it never grows. Not locked: one thread at a time.
template <typename T> class ContainerRingBuffer
{
    static_assert(ContainerRelocatable<T>::value,
                  "ContainerRingBuffer copies its items bitwise: T must be relocatable");

public:
    ContainerRingBuffer() : m_pItems(nullptr), m_Size(0), m_Capacity(0), m_Front(0) {}
    explicit ContainerRingBuffer(int capacity) : ContainerRingBuffer() { Init(capacity); }
    ~ContainerRingBuffer() { UnInit(); }
    ContainerRingBuffer(const ContainerRingBuffer&) = delete;
    ContainerRingBuffer& operator=(const ContainerRingBuffer&) = delete;

    /// A capacity below 2 asserts; one of 0 or less leaves the ring uninitialised.
    void Init(int capacity)
    {
        VQASSERT(m_Capacity == 0, "RingBuffer is already initialized.");
        // A continued second Init starts afresh rather than losing the first array in its heap.
        UnInit();
        VQASSERT(capacity >= 2, "RingBuffer capacity (%d) must be >= 2", capacity);
        if (capacity <= 0)
            return;
        m_pItems = ContainerAllocItems<T>(capacity, __FILE__, __LINE__);
        m_Size = 0;
        m_Capacity = capacity;
        m_Front = 0;
    }

    void UnInit()
    {
        if (m_Capacity == 0)
            return;
        ContainerFreeItems(m_pItems, m_Capacity);
        m_pItems = nullptr;
        m_Size = 0;
        m_Capacity = 0;
        m_Front = 0;
    }

    /// With `zeroMemory` non-zero every slot is filled with zero bytes.
    void Clear(int zeroMemory)
    {
        VQASSERT(m_Capacity > 0, "RingBuffer is uninitialized");
        m_Front = 0;
        m_Size = 0;
        if (zeroMemory && m_Capacity > 0)
            memset(static_cast<void*>(m_pItems), 0, static_cast<size_t>(m_Capacity) * sizeof(T));
    }

    int GetSize() const
    {
        VQASSERT(m_Capacity > 0, "RingBuffer is uninitialized");
        return m_Size;
    }

    int GetCapacity() const
    {
        VQASSERT(m_Capacity > 0, "RingBuffer is uninitialized");
        return m_Capacity;
    }

    /// False when the ring was full and the oldest item was overwritten.
    bool Push(const T& item)
    {
        VQASSERT(m_Capacity > 0, "RingBuffer is uninitialized");
        if (m_Capacity <= 0)
            return false;
        m_pItems[(m_Front + m_Size) % m_Capacity] = item;
        if (m_Size == m_Capacity)
        {
            m_Front = (m_Front + 1) % m_Capacity;
            return false;
        }
        ++m_Size;
        return true;
    }

    /// The newest item; false, leaving `item` unchanged, when the ring is empty.
    bool Back(T& item) const
    {
        VQASSERT(m_Capacity > 0, "RingBuffer is uninitialized");
        if (m_Size == 0)
            return false;
        item = m_pItems[(m_Front + m_Size - 1) % m_Capacity];
        return true;
    }

    /// 0 is the oldest item, GetSize() - 1 the newest. A bad index gives a scratch item outside the ring.
    T& ItemAt(int index)
    {
        VQASSERT(m_Capacity > 0, "RingBuffer is uninitialized");
        VQASSERT(index >= 0 && index < m_Size, "ContainerRingBuffer::[] - index out of range");
        if (index < 0 || index >= m_Size)
            return ContainerScratchItem<T>();
        return m_pItems[(m_Front + index) % m_Capacity];
    }
    const T& ItemAt(int index) const { return const_cast<ContainerRingBuffer*>(this)->ItemAt(index); }
    T& operator[](int index) { return ItemAt(index); }
    const T& operator[](int index) const { return ItemAt(index); }

    /// Copies the `numItems` oldest items oldest first (`oldestFirst` non-zero), or the `numItems` newest
    /// newest first. More items than the ring holds or the destination's capacity takes assert, copy
    /// nothing and give false.
    bool CopyToArray(int numItems, T* pDestination, int destinationCapacity, int oldestFirst) const
    {
        VQASSERT(m_Capacity > 0, "RingBuffer is uninitialized");
        VQASSERT(numItems <= m_Size,
                 "ContainerRingBuffer::CopyToArray - can't copy %d items, there are only %d available!", numItems,
                 m_Size);
        VQASSERT(numItems <= destinationCapacity,
                 "ContainerRingBuffer::CopyToArray - %d items do not fit into an array of %d", numItems,
                 destinationCapacity);
        if (numItems > m_Size || numItems > destinationCapacity)
            return false;
        if (numItems <= 0)
            return true;
        if (oldestFirst)
        {
            // One piece up to the end of the storage, the rest from slot 0.
            int firstPart = m_Capacity - m_Front;
            if (firstPart > numItems)
                firstPart = numItems;
            memcpy(static_cast<void*>(pDestination), static_cast<const void*>(&m_pItems[m_Front]),
                   static_cast<size_t>(firstPart) * sizeof(T));
            if (numItems > firstPart)
                memcpy(static_cast<void*>(pDestination + firstPart), static_cast<const void*>(m_pItems),
                       static_cast<size_t>(numItems - firstPart) * sizeof(T));
        }
        else
        {
            int slot = (m_Front + m_Size - 1) % m_Capacity;
            for (int i = 0; i < numItems; ++i)
            {
                pDestination[i] = m_pItems[slot];
                slot = slot == 0 ? m_Capacity - 1 : slot - 1;
            }
        }
        return true;
    }

private:
    T* m_pItems;
    int m_Size;
    /// 0 when not initialised.
    int m_Capacity;
    /// The slot of the oldest item; 0 whenever the ring is not full.
    int m_Front;
};
