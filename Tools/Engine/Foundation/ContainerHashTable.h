#pragma once
// The engine's associative container: a chained hash table whose nodes come from a block pool and
// whose bucket array grows when the load passes a maximum. Not locked: its owner locks.
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/ContainerPool.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/VQMemory.h"

#include <cfloat>
#include <cstdint>
#include <cstring>

/// Hash policies: `Hash` maps a key to 32 bits, `Compare` is non-zero when two keys are equal.
template <typename T> struct StandardHash;
template <typename T> struct NoCaseHash;

namespace HashPolicy
{
/// PJW/ELF hash over the characters taken as signed bytes, so 0x80..0xFF enter as -128..-1.
template <bool NoCase> inline unsigned int HashString(const char* pString)
{
    uint32_t h = 0;
    for (const char* p = pString; *p; ++p)
    {
        int c = static_cast<signed char>(*p);
        // Only ASCII letters fold: bytes above 0x7F stay negative and unchanged.
        if (NoCase && c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
        h = (h << 4) + static_cast<uint32_t>(c);
        // Without a branch: when the top nibble g is 0 both steps change nothing.
        uint32_t g = h & 0xF0000000u;
        h ^= g >> 24;
        h ^= g;
    }
    return h;
}

/// The same folding as the hash, so that equal keys always hash alike whatever the C locale.
inline bool EqualNoCase(const char* pA, const char* pB)
{
    for (;; ++pA, ++pB)
    {
        int a = static_cast<unsigned char>(*pA);
        int b = static_cast<unsigned char>(*pB);
        if (a >= 'A' && a <= 'Z')
            a += 'a' - 'A';
        if (b >= 'A' && b <= 'Z')
            b += 'a' - 'A';
        if (a != b)
            return false;
        if (a == 0)
            return true;
    }
}

/// Thomas Wang's 32-bit integer mix. Signed keys shift right arithmetically, unsigned ones logically.
template <bool Signed> inline unsigned int MixInt(uint32_t h)
{
    auto shiftRight = [](uint32_t v, int n) -> uint32_t
    {
        if (Signed)
            return static_cast<uint32_t>(static_cast<int32_t>(v) >> n);
        return v >> n;
    };
    h += ~(h << 15);
    h ^= shiftRight(h, 10);
    h += h << 3;
    h ^= shiftRight(h, 6);
    h += ~(h << 11);
    h ^= shiftRight(h, 16);
    return h;
}
} // namespace HashPolicy

template <> struct StandardHash<const char*>
{
    static unsigned int Hash(const char* pKey) { return HashPolicy::HashString<false>(pKey); }
    static int Compare(const char* pA, const char* pB) { return std::strcmp(pA, pB) == 0; }
};

template <> struct NoCaseHash<const char*>
{
    static unsigned int Hash(const char* pKey) { return HashPolicy::HashString<true>(pKey); }
    static int Compare(const char* pA, const char* pB) { return HashPolicy::EqualNoCase(pA, pB); }
};

template <> struct StandardHash<int>
{
    static unsigned int Hash(int key) { return HashPolicy::MixInt<true>(static_cast<uint32_t>(key)); }
    static int Compare(int a, int b) { return a == b; }
};

template <> struct StandardHash<unsigned int>
{
    static unsigned int Hash(unsigned int key) { return HashPolicy::MixInt<false>(key); }
    static int Compare(unsigned int a, unsigned int b) { return a == b; }
};

/// Only the low 32 bits are hashed; keys compare in full.
template <> struct StandardHash<unsigned long>
{
    static unsigned int Hash(unsigned long key) { return HashPolicy::MixInt<false>(static_cast<uint32_t>(key)); }
    static int Compare(unsigned long a, unsigned long b) { return a == b; }
};

/// K is the key (string keys are stored as the caller's pointer: the caller keeps the text alive and
/// unchanged while its entry exists), V the value, H the hash policy. Every allocation after `Init` is
/// made in the heap that was current at `Init`. One enumeration cursor, which survives `Remove`.
template <typename K, typename V, typename H = StandardHash<K>> class ContainerHashTable
{
public:
    struct Node
    {
        K m_Key;
        V m_Value;
        unsigned int m_HashValue;
        Node* m_pNext;
    };

    ContainerHashTable()
        : m_pTable(nullptr), m_Size(0), m_Capacity(0), m_GrowByCapacity(0), m_MaximumLoad(0.0f),
          m_pCurrentEnumNode(nullptr), m_CurrentEnumIndex(0), m_HeapID(-1)
    {
    }
    ContainerHashTable(int capacity, int growByCapacity, float maximumLoad) : ContainerHashTable()
    {
        Init(capacity, growByCapacity, maximumLoad);
    }
    ~ContainerHashTable() { UnInit(); }
    ContainerHashTable(const ContainerHashTable&) = delete;
    ContainerHashTable& operator=(const ContainerHashTable&) = delete;

    /// A negative `growByCapacity` grows by half the capacity (at least 1); 0 never grows.
    void Init(int capacity, int growByCapacity, float maximumLoad)
    {
        VQASSERT(m_Capacity == 0, "Table is already initialized.");
        VQASSERT(capacity > 0, "Table capacity (%d) must be > 0", capacity);
        if (m_Capacity != 0 || capacity <= 0)
            return;

        m_HeapID = MemoryManager::Instance().GetCurrentHeap()->GetHeapID();
        AllocationScope scope(m_HeapID, "ContainerHashTable");

        m_Size = 0;
        if (growByCapacity >= 0)
            m_GrowByCapacity = growByCapacity;
        else
        {
            int half = static_cast<int>(static_cast<float>(capacity) * 0.5f);
            m_GrowByCapacity = half > 1 ? half : 1;
        }
        m_pTable = AllocBuckets(capacity);
        if (!m_pTable)
        {
            m_HeapID = -1;
            return;
        }
        m_Capacity = capacity;
        m_NodePool.Init(capacity > 32 ? 32 : 16, m_GrowByCapacity > 32 ? 32 : 16, 0x7FFFFFFF);
        m_MaximumLoad = m_GrowByCapacity > 0 ? maximumLoad : FLT_MAX;
        m_pCurrentEnumNode = nullptr;
        m_CurrentEnumIndex = -1;
    }

    void UnInit()
    {
        if (m_Capacity == 0)
            return;
        VQfree(m_pTable);
        m_NodePool.UnInit();
        m_pTable = nullptr;
        m_Size = 0;
        m_Capacity = 0;
        m_GrowByCapacity = 0;
        m_MaximumLoad = 0.0f;
        m_pCurrentEnumNode = nullptr;
        m_CurrentEnumIndex = 0;
        m_HeapID = -1;
    }

    /// The cursor keeps its bucket index but drops its node, so an enumeration in progress ends
    /// instead of walking nodes that went back to the pool.
    void Clear()
    {
        if (!CheckInitialized())
            return;
        for (int i = 0; i < m_Capacity; ++i)
        {
            Node* pNode = m_pTable[i];
            while (pNode)
            {
                Node* pNext = pNode->m_pNext;
                m_NodePool.Free(pNode);
                pNode = pNext;
            }
            m_pTable[i] = nullptr;
        }
        m_Size = 0;
        m_pCurrentEnumNode = nullptr;
    }

    int GetSize() const
    {
        CheckInitialized();
        return m_Size;
    }

    /// Inserts, or replaces the value of an equal key (the key first stored stays).
    void Add(const K& key, const V& value)
    {
        V* pValue = nullptr;
        if (FindOrInsert(key, &pValue))
            *pValue = value;
    }

    /// Finds or inserts the key and returns the address of its value for the caller to fill; a new
    /// entry's value is whatever the pooled node last held. Null only on an uninitialised table.
    void Add(const K& key, V** ppValue)
    {
        V* pValue = nullptr;
        FindOrInsert(key, &pValue);
        if (ppValue)
            *ppValue = pValue;
    }

    /// Copies the stored key and value out through the pointers given (either may be null).
    bool Remove(const K& key, K* pRemovedKey = nullptr, V* pRemovedValue = nullptr)
    {
        if (!CheckInitialized())
            return false;
        unsigned int hash = H::Hash(key);
        Node** ppLink = &m_pTable[hash % static_cast<unsigned int>(m_Capacity)];
        while (*ppLink)
        {
            Node* pNode = *ppLink;
            if (pNode->m_HashValue == hash && H::Compare(pNode->m_Key, key))
            {
                // The cursor holds the next node to return: step it past the one leaving.
                if (m_pCurrentEnumNode == pNode)
                    m_pCurrentEnumNode = pNode->m_pNext;
                if (pRemovedKey)
                    *pRemovedKey = pNode->m_Key;
                if (pRemovedValue)
                    *pRemovedValue = pNode->m_Value;
                *ppLink = pNode->m_pNext;
                m_NodePool.Free(pNode);
                --m_Size;
                return true;
            }
            ppLink = &pNode->m_pNext;
        }
        return false;
    }

    /// Not found: false and the value left unchanged.
    bool Get(const K& key, V* pReturnedValue) const
    {
        VQASSERT(pReturnedValue != NULL, "pReturnedValue must be non-NULL");
        Node* pNode = Find(key);
        if (!pNode)
            return false;
        if (pReturnedValue)
            *pReturnedValue = pNode->m_Value;
        return true;
    }

    /// As above; also copies the stored key out, or sets it to null when not found.
    bool Get(const K& key, K* pReturnedKey, V* pReturnedValue) const
    {
        VQASSERT(pReturnedValue != NULL, "pReturnedValue must be non-NULL");
        Node* pNode = Find(key);
        if (pReturnedKey)
            *pReturnedKey = pNode ? pNode->m_Key : K();
        if (!pNode)
            return false;
        if (pReturnedValue)
            *pReturnedValue = pNode->m_Value;
        return true;
    }

    /// The stored value's address, or null when not found. Stays valid until the entry is removed.
    bool GetAsPointer(const K& key, V** ppReturnedValue) const { return GetAsPointer(key, nullptr, ppReturnedValue); }

    bool GetAsPointer(const K& key, K** ppReturnedKey, V** ppReturnedValue) const
    {
        VQASSERT(ppReturnedValue != NULL, "pReturnedValue == NULL. pReturnedValue must be non-NULL");
        Node* pNode = Find(key);
        if (ppReturnedKey)
            *ppReturnedKey = pNode ? &pNode->m_Key : nullptr;
        if (ppReturnedValue)
            *ppReturnedValue = pNode ? &pNode->m_Value : nullptr;
        return pNode != nullptr;
    }

    bool Exists(const K& key) const
    {
        if (IsNullKey(key))
        {
            VQASSERT(!IsNullKey(key), "ContainerHashTable::Exists - Key is NULL");
            return false;
        }
        return Find(key) != nullptr;
    }

    void EnumReset()
    {
        CheckInitialized();
        m_pCurrentEnumNode = nullptr;
        m_CurrentEnumIndex = -1;
    }

    /// Buckets in index order, each chain from its head. Any entry, the one just returned included,
    /// may be removed during an enumeration; an `Add` or `Grow` may make it skip or repeat entries.
    bool EnumNext(K* pKey = nullptr, V* pValue = nullptr)
    {
        if (!CheckInitialized())
            return false;
        while (!m_pCurrentEnumNode)
        {
            if (m_CurrentEnumIndex >= m_Capacity - 1)
                return false;
            ++m_CurrentEnumIndex;
            m_pCurrentEnumNode = m_pTable[m_CurrentEnumIndex];
        }
        if (pKey)
            *pKey = m_pCurrentEnumNode->m_Key;
        if (pValue)
            *pValue = m_pCurrentEnumNode->m_Value;
        m_pCurrentEnumNode = m_pCurrentEnumNode->m_pNext;
        return true;
    }

    /// Rebuilds the buckets from the kept hashes; no key is hashed again.
    void Grow(int newCapacity)
    {
        if (!CheckInitialized())
            return;
        VQASSERT(newCapacity > m_Capacity, "Table capacity (%d) must be > previous capacity (%d)", newCapacity,
                 m_Capacity);
        if (newCapacity <= 0)
            return;
        AllocationScope scope(m_HeapID, "ContainerHashTable");
        Node** pNewTable = AllocBuckets(newCapacity);
        if (!pNewTable)
            return;
        for (int i = 0; i < m_Capacity; ++i)
        {
            Node* pNode = m_pTable[i];
            while (pNode)
            {
                Node* pNext = pNode->m_pNext;
                Node*& head = pNewTable[pNode->m_HashValue % static_cast<unsigned int>(newCapacity)];
                pNode->m_pNext = head;
                head = pNode;
                pNode = pNext;
            }
        }
        VQfree(m_pTable);
        m_pTable = pNewTable;
        m_Capacity = newCapacity;
    }

    /// Makes room for `count` more entries in one block, so that filling a table of known size does
    /// not grow its node storage step by step.
    void ReserveNodes(int count)
    {
        if (!CheckInitialized() || count <= 0)
            return;
        m_NodePool.Grow(count);
    }

    int GetCapacity() const { return m_Capacity; }
    signed char GetHeapID() const { return m_HeapID; }

private:
    bool CheckInitialized() const
    {
        VQASSERT(m_Capacity > 0, "Table is uninitialized");
        return m_Capacity > 0;
    }

    template <typename T> static bool IsNullKey(const T&) { return false; }
    template <typename T> static bool IsNullKey(T* const& key) { return key == nullptr; }

    static Node** AllocBuckets(int capacity)
    {
        unsigned long bytes = static_cast<unsigned long>(capacity) * sizeof(Node*);
        Node** pTable = static_cast<Node**>(VQmalloc(bytes, __FILE__, __LINE__));
        VQASSERT(pTable != NULL, "ContainerHashTable: no memory for %d buckets", capacity);
        if (pTable)
            std::memset(pTable, 0, bytes);
        return pTable;
    }

    Node* Find(const K& key) const
    {
        if (!CheckInitialized())
            return nullptr;
        unsigned int hash = H::Hash(key);
        for (Node* pNode = m_pTable[hash % static_cast<unsigned int>(m_Capacity)]; pNode; pNode = pNode->m_pNext)
        {
            if (pNode->m_HashValue == hash && H::Compare(pNode->m_Key, key))
                return pNode;
        }
        return nullptr;
    }

    /// False only when no node could be had; a new node's value is left as the pool held it.
    bool FindOrInsert(const K& key, V** ppValue)
    {
        *ppValue = nullptr;
        if (!CheckInitialized())
            return false;
        // Tested on the size before the insertion, and also when the key turns out to be present.
        if (static_cast<float>(m_Size) / static_cast<float>(m_Capacity) > m_MaximumLoad)
            Grow(m_Capacity + m_GrowByCapacity);

        unsigned int hash = H::Hash(key);
        Node*& head = m_pTable[hash % static_cast<unsigned int>(m_Capacity)];
        for (Node* pNode = head; pNode; pNode = pNode->m_pNext)
        {
            if (pNode->m_HashValue == hash && H::Compare(pNode->m_Key, key))
            {
                *ppValue = &pNode->m_Value;
                return true;
            }
        }

        // The pool grows in the heap recorded at Init on its own, so no scope is needed per node.
        Node* pNode = m_NodePool.Alloc();
        if (!pNode)
            return false;
        pNode->m_Key = key;
        pNode->m_HashValue = hash;
        pNode->m_pNext = head;
        head = pNode;
        ++m_Size;
        *ppValue = &pNode->m_Value;
        return true;
    }

    ContainerPool<Node> m_NodePool;
    Node** m_pTable;
    int m_Size;
    int m_Capacity;
    int m_GrowByCapacity;
    float m_MaximumLoad;
    Node* m_pCurrentEnumNode;
    int m_CurrentEnumIndex;
    signed char m_HeapID;
};
