/*
 * Keeps the string pool that script components share, and a list of resource IDs to watch.
 * InitSystem has to run first: without the pool, allocation gives null. While a blob is read, a
 * StringTableScope makes its strings current for the calling thread, and AllocString turns the
 * blob's numeric ids into pool strings. One lock guards the pool; the string table is per thread
 * and needs none.
 */
#include "Tools/Engine/Script/ScriptComponent.h"

#include "Tools/Engine/Core/Resource.h"
#include "Tools/Engine/Foundation/ContainerList.h"
#include "Tools/Engine/Foundation/Lock.h"
#include "Tools/Engine/Foundation/StringPool.h"

namespace
{
StringPool* s_pStringPool = nullptr;
ContainerList<ResourceID>* s_pDisplayExecutionList = nullptr;

// A function-local static is built on first use, so the lock is ready even for a call made during
// static initialisation.
Lock& PoolLock()
{
    static Lock s_Lock;
    return s_Lock;
}

/// The table of the blob the calling thread is reading.
thread_local ScriptComponent::StringTableScope* t_pStringTable = nullptr;
thread_local StringRef** t_ppStrings = nullptr;
thread_local int t_NumStrings = 0;
} // namespace

// Calling this again is harmless: whatever already exists is kept.
void ScriptComponent::InitSystem()
{
    ScopeLock lock(PoolLock());
    if (!s_pStringPool)
    {
        VQSetMemoryInfo(__FILE__, __LINE__);
        s_pStringPool = new StringPool(2048, 256);
    }
    if (!s_pDisplayExecutionList)
    {
        VQSetMemoryInfo(__FILE__, __LINE__);
        s_pDisplayExecutionList = new ContainerList<ResourceID>(10, 5);
    }
}

void ScriptComponent::UninitSystem()
{
    ScopeLock lock(PoolLock());
    // The pool asserts when strings are still held.
    delete s_pStringPool;
    s_pStringPool = nullptr;
    delete s_pDisplayExecutionList;
    s_pDisplayExecutionList = nullptr;
}

bool ScriptComponent::IsSystemInitialized()
{
    ScopeLock lock(PoolLock());
    return s_pStringPool != nullptr;
}

StringRef* ScriptComponent::AllocString(const char* pString)
{
    ScopeLock lock(PoolLock());
    VQASSERT(s_pStringPool, "ScriptComponent:  the string pool is not initialised");
    return s_pStringPool ? s_pStringPool->AllocString(pString ? pString : "") : nullptr;
}

// Ids count from 1, and 0 means no string. With a table of 3, id 3 reads entry 2, while id 4
// asserts and gives null. The result comes from the pool, since the table's own entries are freed
// when its scope ends.
StringRef* ScriptComponent::AllocString(unsigned int id)
{
    if (id == 0)
        return nullptr;
    const bool found = id <= static_cast<unsigned int>(t_NumStrings) && t_ppStrings && t_ppStrings[id - 1];
    VQASSERT(found, "ScriptComponent:  Unknown string id %u", id);
    if (!found)
        return nullptr;
    ScopeLock lock(PoolLock());
    return s_pStringPool ? s_pStringPool->AllocString(t_ppStrings[id - 1]) : nullptr;
}

void ScriptComponent::FreeString(StringRef* pString)
{
    if (!pString)
        return;
    ScopeLock lock(PoolLock());
    if (s_pStringPool)
        s_pStringPool->FreeString(pString);
}

const char* ScriptComponent::GetText(const StringRef* pString)
{
    return pString && pString->GetString() ? pString->GetString() : "";
}

// Scopes nest: each remembers the one it replaces, so they must end in reverse order on the thread
// that made them.
ScriptComponent::StringTableScope::StringTableScope(StringRef** ppStrings, int count)
    : m_ppStrings(ppStrings), m_Count(count), m_pPrevious(t_pStringTable)
{
    t_pStringTable = this;
    t_ppStrings = ppStrings;
    t_NumStrings = count;
}

ScriptComponent::StringTableScope::~StringTableScope()
{
    // The scope releases the strings but not the array holding them; FreeString skips null
    // entries.
    for (int i = 0; i < m_Count; ++i)
        FreeString(m_ppStrings[i]);
    t_pStringTable = m_pPrevious;
    t_ppStrings = m_pPrevious ? m_pPrevious->m_ppStrings : nullptr;
    t_NumStrings = m_pPrevious ? m_pPrevious->m_Count : 0;
}

void ScriptComponent::AddDisplayExecution(const ResourceID& id)
{
    if (s_pDisplayExecutionList)
        s_pDisplayExecutionList->Add(id);
}

void ScriptComponent::ClearDisplayExecution()
{
    if (s_pDisplayExecutionList)
        s_pDisplayExecutionList->Clear();
}

// A linear search; before InitSystem nothing is watched.
bool ScriptComponent::IsWatching(const ResourceID& id)
{
    if (!s_pDisplayExecutionList)
        return false;
    for (int i = 0; i < s_pDisplayExecutionList->GetSize(); ++i)
        if ((*s_pDisplayExecutionList)[i] == id)
            return true;
    return false;
}

ResourceID ScriptComponent::GetOwnerID() const
{
    return m_pParentResource ? m_pParentResource->GetResourceID() : ResourceID();
}

const char* ScriptComponent::GetOwnerName() const
{
    return m_pParentResource ? m_pParentResource->GetName() : "";
}
