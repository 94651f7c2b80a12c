#pragma once
// Interned, reference-counted strings: each distinct text is stored once, in the heap the pool was
// bound to at Init, and every holder of the text shares one StringRef. Not locked: each owner uses
// its pool from one thread or under its own lock.
#include "Tools/Engine/Foundation/ContainerHashTable.h"

/// One interned text and its holder count. The text is the pool's own copy (VQmalloc).
class StringRef
{
public:
    StringRef() : m_RefCount(0), m_pString(nullptr) {}

    const char* GetString() const { return m_pString; }
    unsigned int GetRefCount() const { return m_RefCount; }
    void AddRef() { ++m_RefCount; }
    /// Below 0 asserts and wraps, so that string is never freed.
    void RemoveRef();

    /// Copies the text into the current heap; the count starts at 0.
    void Init(const char* pString);
    void UnInit();

private:
    unsigned int m_RefCount;
    char* m_pString;
};

class StringPool
{
public:
    StringPool() : m_HeapID(-1) {}
    StringPool(int capacity, int growByCapacity);
    /// Asserts when strings are still held.
    ~StringPool() { UnInit(); }
    StringPool(const StringPool&) = delete;
    StringPool& operator=(const StringPool&) = delete;

    /// The bucket count stays fixed after Init: chains grow instead.
    void Init(int capacity, int growByCapacity);
    void UnInit();

    /// Interns the text and takes a reference. The pointer stays valid until the last reference is
    /// dropped with FreeString. Null (after an assert) on an uninitialised pool or a null text.
    StringRef* AllocString(const char* pString);
    /// Takes another reference to a string of this pool.
    StringRef* AllocString(StringRef* pStringRef);
    /// Drops one reference; the last one removes the string and frees its text. Null does nothing.
    void FreeString(StringRef* pStringRef);

    int GetSize() const { return m_HeapID == -1 ? 0 : m_Strings.GetSize(); }

private:
    /// True when the StringRef is a live entry of this pool. Reads only the StringRef itself, which
    /// stays in the table's node storage after its last reference went, never its freed text.
    bool Owns(StringRef* pStringRef) const;

    ContainerHashTable<const char*, StringRef, StandardHash<const char*>> m_Strings;
    signed char m_HeapID;
};
