/*
 * Interns texts in a hash table whose nodes hold the StringRef objects themselves, so callers get
 * pointers into the table and share one count per text. AllocString finds or creates an entry and
 * adds a reference; FreeString drops one and, at zero, removes the node and frees the text.
 * m_HeapID doubles as the initialised flag: while it is -1, interning a text or freeing one backs
 * out.
 */
#include "Tools/Engine/Foundation/StringPool.h"

#include "Tools/Engine/Foundation/String.h"

#include <cfloat>
#include <cstring>

void StringRef::RemoveRef()
{
    VQASSERT(m_RefCount > 0, "StringRef '%s' is already at 0 references", m_pString ? m_pString : "");
    --m_RefCount;
}

void StringRef::Init(const char* pString)
{
    VQASSERT(m_pString == NULL, "StringRef is already initialized");
    // The extra byte holds the terminator: "abc" takes 4 bytes.
    unsigned long size = static_cast<unsigned long>(std::strlen(pString)) + 1;
    char* pCopy = static_cast<char*>(VQmalloc(size, __FILE__, __LINE__));
    VQASSERT(pCopy != NULL, "StringRef: no memory for %lu bytes", size);
    // A failed allocation leaves m_pString null, which AllocString tests for.
    if (pCopy)
        String::Copy(pCopy, pString, size);
    m_pString = pCopy;
    m_RefCount = 0;
}

void StringRef::UnInit()
{
    VQfree(m_pString);
    m_pString = nullptr;
}

StringPool::StringPool(int capacity, int growByCapacity) : m_HeapID(-1)
{
    Init(capacity, growByCapacity);
}

void StringPool::Init(int capacity, int growByCapacity)
{
    VQASSERT(m_HeapID == -1, "List is already initialized.");
    if (m_HeapID != -1)
        return;
    m_HeapID = MemoryManager::Instance().GetCurrentHeap()->GetHeapID();
    m_Strings.Init(capacity, growByCapacity, FLT_MAX);
}

void StringPool::UnInit()
{
    // Lets the destructor run after an explicit UnInit without freeing twice.
    if (m_HeapID == -1)
        return;
    VQASSERT(m_Strings.GetSize() == 0, "StringPool is not empty.");
    // Texts still held are freed with the table; their StringRefs go with its node storage.
    if (m_Strings.GetSize() != 0)
    {
        // A copy of each stored StringRef, but with the same text address, so UnInit on it frees
        // the pooled text.
        StringRef value;
        m_Strings.EnumReset();
        while (m_Strings.EnumNext(nullptr, &value))
            value.UnInit();
    }
    m_Strings.UnInit();
    m_HeapID = -1;
}

StringRef* StringPool::AllocString(const char* pString)
{
    VQASSERT(m_HeapID != -1, "StringPool is uninitialized");
    VQASSERT(pString != NULL, "StringPool::AllocString - text is NULL");
    if (m_HeapID == -1 || !pString)
        return nullptr;

    StringRef* pStringRef = nullptr;
    if (m_Strings.GetAsPointer(pString, &pStringRef))
    {
        pStringRef->AddRef();
        return pStringRef;
    }

    AllocationScope scope(m_HeapID, "StringPool");
    // StringRef has no destructor, so the text outlives this local; the plain copy below passes
    // its ownership to the node.
    StringRef newRef;
    newRef.Init(pString);
    if (!newRef.GetString())
        return nullptr;
    // Keyed by the pool's own copy, so the caller's text may go away.
    m_Strings.Add(newRef.GetString(), &pStringRef);
    if (!pStringRef)
    {
        newRef.UnInit();
        return nullptr;
    }
    *pStringRef = newRef;
    // The copied count is 0, so the first holder brings it to 1.
    pStringRef->AddRef();
    return pStringRef;
}

StringRef* StringPool::AllocString(StringRef* pStringRef)
{
    VQASSERT(pStringRef != NULL, "pStringRef is not set");
    if (!pStringRef)
        return nullptr;
    bool owned = Owns(pStringRef);
    VQASSERT(owned, "StringRef is being copied from a StringPool that does not own it.");
    if (!owned)
        return pStringRef;
    pStringRef->AddRef();
    return pStringRef;
}

void StringPool::FreeString(StringRef* pStringRef)
{
    VQASSERT(m_HeapID != -1, "StringPool is uninitialized");
    if (m_HeapID == -1 || !pStringRef)
        return;
    bool owned = Owns(pStringRef);
    VQASSERT(owned, "StringRef is being freed from a StringPool that does not own it.");
    if (!owned)
        return;

    pStringRef->RemoveRef();
    if (pStringRef->GetRefCount() != 0)
        return;
    // The stored StringRef is cleared before its node goes back to the table's storage, so a later
    // FreeString of the same pointer finds no text and asserts instead of reading freed memory.
    StringRef removed = *pStringRef;
    *pStringRef = StringRef();
    // The table's key is this same text, so the node has to go before UnInit frees it.
    m_Strings.Remove(removed.GetString());
    removed.UnInit();
}

// Needs a non-null pStringRef; both callers check that first. An equal text in another pool fails
// the address comparison, because each pool has its own StringRef for it.
bool StringPool::Owns(StringRef* pStringRef) const
{
    if (m_HeapID == -1 || !pStringRef->GetString())
        return false;
    StringRef* pTestStringRef = nullptr;
    m_Strings.GetAsPointer(pStringRef->GetString(), &pTestStringRef);
    return pStringRef == pTestStringRef;
}
