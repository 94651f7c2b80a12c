/*
 * Keeps items in one block that grows by allocating a larger one, copying the bytes across and
 * freeing the old one. `pushBack` and `insertAt` double the capacity, while `reserve` and
 * `setSize` ask for exactly what is given. Growth moves the items, so pointers and references into
 * the array end there. Indices are not checked, and the item accessors and removals need an item
 * to be present.
 */
#pragma once
// A growable array for trivially copyable items, allocated from the kit's memory object.
#include "Platform/Havok/Common/hkMemory.h"

#include <cstring>
#include <type_traits>

template <typename T> class hkArray
{
    // Items are moved with memcpy and memmove and no destructor is run, so an item that owns
    // something must be released by the array's user.
    static_assert(std::is_trivially_copyable<T>::value, "hkArray holds trivially copyable items");

public:
    hkArray() = default;
    hkArray(const hkArray& other) { *this = other; }
    hkArray& operator=(const hkArray& other)
    {
        if (this != &other)
        {
            // Emptying first means that `reserve` has no old items to carry over if it must grow.
            clear();
            reserve(other.m_size);
            if (other.m_size > 0)
                std::memcpy(static_cast<void*>(m_data), other.m_data, sizeof(T) * other.m_size);
            m_size = other.m_size;
        }
        return *this;
    }
    ~hkArray() { clearAndDeallocate(); }

    int getSize() const { return m_size; }
    int getCapacity() const { return m_capacity; }
    bool isEmpty() const { return m_size == 0; }
    T& operator[](int i) { return m_data[i]; }
    const T& operator[](int i) const { return m_data[i]; }
    T* begin() { return m_data; }
    T* end() { return m_data + m_size; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_size; }
    T& back() { return m_data[m_size - 1]; }

    void pushBack(const T& item)
    {
        if (m_size == m_capacity)
        {
            T copy = item; // item may live in this array
            reserve(m_capacity < 4 ? 4 : m_capacity * 2);
            m_data[m_size++] = copy;
            return;
        }
        m_data[m_size++] = item;
    }
    void insertAt(int index, const T& item)
    {
        // The item may live in this array, where growing would free it and the shift below would
        // overwrite it.
        T copy = item;
        if (m_size == m_capacity)
            reserve(m_capacity < 4 ? 4 : m_capacity * 2);
        // With 5 items and index 2, items 2 to 4 move to 3 to 5. An index equal to the size moves
        // nothing and appends.
        std::memmove(static_cast<void*>(m_data + index + 1), m_data + index, sizeof(T) * (m_size - index));
        m_data[index] = copy;
        ++m_size;
    }
    /// Keeps the order of the remaining items.
    void removeAtAndCopy(int index)
    {
        std::memmove(static_cast<void*>(m_data + index), m_data + index + 1, sizeof(T) * (m_size - index - 1));
        --m_size;
    }
    /// Moves the last item into the gap.
    void removeAt(int index) { m_data[index] = m_data[--m_size]; }
    void popBack() { --m_size; }
    // Needs `==` on the item type, but only where it is called, so arrays of plain structs without
    // one still compile.
    int indexOf(const T& item) const
    {
        for (int i = 0; i < m_size; ++i)
            if (m_data[i] == item)
                return i;
        return -1;
    }
    void setSize(int n)
    {
        // Items gained by growing are uninitialised, and shrinking keeps the capacity.
        reserve(n);
        m_size = n;
    }
    void clear() { m_size = 0; }
    void clearAndDeallocate()
    {
        if (m_data)
            hkMemFree(m_data, static_cast<int>(sizeof(T)) * m_capacity, HK_MEMORY_CLASS_ARRAY);
        m_data = nullptr;
        m_size = m_capacity = 0;
    }
    void reserve(int n)
    {
        if (n <= m_capacity)
            return;
        T* data = static_cast<T*>(hkMemAlloc(static_cast<int>(sizeof(T)) * n, HK_MEMORY_CLASS_ARRAY));
        if (m_size > 0)
            std::memcpy(static_cast<void*>(data), m_data, sizeof(T) * m_size);
        // The free is given the old block's size, so `m_capacity` may change only after it.
        if (m_data)
            hkMemFree(m_data, static_cast<int>(sizeof(T)) * m_capacity, HK_MEMORY_CLASS_ARRAY);
        m_data = data;
        m_capacity = n;
    }

private:
    T* m_data = nullptr;
    int m_size = 0;
    int m_capacity = 0;
};
