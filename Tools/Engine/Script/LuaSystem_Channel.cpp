/*
 * Keeps the event listeners and methods of each script chunk in two lists, and registers or
 * unregisters them on a resource's channel. The public add and remove calls are thin: AddRecord
 * and RemoveRecord do the work for both kinds of record, with the overloaded Attach and Detach
 * picking the call that differs. Both look up the chunk by the object's resource, under m_Lock and
 * the Lua heap scope. Bulk removal goes through DropRecords, which filters with a caller's
 * predicate and ends in RemoveMatching. Removed records are unlinked first, then detached, then
 * freed.
 */
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Foundation/Status.h"
#include "Tools/Engine/Script/LuaContext.h"
#include "Tools/Engine/Script/LuaEvent.h"
#include "Tools/Engine/Script/LuaMethod.h"
#include "Tools/Engine/Script/LuaObject.h"
#include "Tools/Engine/Script/LuaSystem.h"

#include <climits>

namespace
{
// Retire decides whether the record may go now; when it returns false the record stays allocated,
// although its list no longer points to it.
template <class Record> void FreeRecord(Record* pRecord)
{
    if (pRecord->Retire())
        delete pRecord;
}

/// Lists are made on first use, in the heap "Lua" (current for every caller here).
template <class Record> ContainerList<Record*>* EnsureList(ContainerList<Record*>** ppList)
{
    if (!*ppList)
        *ppList = new ContainerList<Record*>(5, 5, INT_MAX);
    return *ppList;
}

/// Whether an equal registration under the current context exists; without a current context
/// nothing counts as one. The object is not compared.
template <class Record>
bool IsRegistered(const ContainerList<Record*>* pList, Channel* pChannel, const ArgSig& sig, LuaContext* pContext)
{
    if (!pContext)
        return false;
    for (int i = 0; i < pList->GetSize(); ++i)
    {
        const Record* pRecord = pList->Get(i);
        if (pRecord->GetChannel() == pChannel && pRecord->GetArgSig() == sig && pRecord->GetLuaContext() == pContext)
            return true;
    }
    return false;
}

// Unlike IsRegistered this also compares the object, and two null contexts count as equal, so a
// record made without a context can be removed while none is current.
bool SameRegistration(const LuaChannelRecord* pRecord, LuaObject* pObject, Channel* pChannel, const ArgSig& sig,
                      LuaContext* pContext)
{
    return pRecord->GetLuaObject() == pObject && pRecord->GetChannel() == pChannel && pRecord->GetArgSig() == sig &&
           pRecord->GetLuaContext() == pContext;
}

void Attach(LuaEventHandler* pHandler)
{
    pHandler->AddEventListener();
}

void Attach(LuaMethod* pMethod)
{
    pMethod->AddMethod();
}

void Detach(LuaEventHandler* pHandler)
{
    pHandler->RemoveEventListener();
}

void Detach(LuaMethod* pMethod)
{
    pMethod->RemoveMethod();
}

/// Removes, detaches and frees every record of the list that `match` accepts, in list order.
template <class Record, class Match> int RemoveMatching(ContainerList<Record*>* pList, Match match)
{
    int removed = 0;
    // The index moves only past records that stay, because a removal brings the next one to the
    // same place: with A, B, C and a match on A and B, index 0 is read three times and the result
    // is 2. A null list gives 0.
    for (int i = 0; pList && i < pList->GetSize();)
    {
        Record* pRecord = pList->Get(i);
        if (!match(pRecord))
        {
            ++i;
            continue;
        }
        pList->RemoveSorted(i);
        Detach(pRecord);
        FreeRecord(pRecord);
        ++removed;
    }
    return removed;
}

void LogHandler(const char* pWho, const LuaEventHandler* pHandler)
{
    const LuaObject* pObject = pHandler->GetLuaObject();
    StatusPrintf(SU_Engine, SI_Error, "%s - removed listener for event (%s) from object (%s).\n", pWho,
                 pHandler->GetArgSig().GetName(), pObject ? pObject->GetClassName() : "");
}

void LogMethod(const char* pWho, const LuaMethod* pMethod)
{
    const LuaObject* pObject = pMethod->GetLuaObject();
    StatusPrintf(SU_Engine, SI_Error, "%s - removed method (%s) %s from object (%s).\n", pWho,
                 pMethod->GetArgSig().GetName(), pMethod->GetMethodFuncName(), pObject ? pObject->GetClassName() : "");
}
} // namespace

// Chunks are keyed by the text of the resource ID, so objects with the same resource share one
// chunk and its lists. Null comes back without a Lua state, an object or a resource handle, and
// when no chunk is stored under the key.
LuaSystem::ChunkData* LuaSystem::FindObjectChunk(LuaObject* pObject)
{
    if (!m_pLuaState || !pObject || !pObject->GetResourceHandle())
        return nullptr;
    ChunkData* pChunk = nullptr;
    return m_Chunks.GetAsPointer(pObject->GetResourceHandle()->m_ResourceID.ToString(), &pChunk) ? pChunk : nullptr;
}

// Returns the number of handlers removed; methods are not counted. A null pWho removes silently.
// The wrapped match logs as a side effect, just before RemoveMatching frees the record.
template <class Match> int LuaSystem::DropRecords(ChunkData* pChunk, const char* pWho, bool methodsToo, Match match)
{
    const int handlers = RemoveMatching(pChunk->m_pLuaEventHandlers,
                                        [&](LuaEventHandler* pHandler)
                                        {
                                            if (!match(pHandler))
                                                return false;
                                            if (pWho)
                                                LogHandler(pWho, pHandler);
                                            return true;
                                        });
    if (methodsToo)
    {
        RemoveMatching(pChunk->m_pLuaMethods,
                       [&](LuaMethod* pMethod)
                       {
                           if (!match(pMethod))
                               return false;
                           if (pWho)
                               LogMethod(pWho, pMethod);
                           return true;
                       });
        if (pChunk->m_pLuaMethods && pChunk->m_pLuaMethods->GetSize() == 0)
        {
            delete pChunk->m_pLuaMethods;
            pChunk->m_pLuaMethods = nullptr;
        }
    }
    return handlers;
}

// The member pointer picks the list, and extra carries the function name that LuaMethod needs.
// False means no channel, no chunk or an equal registration, and no record was added.
template <class Record, class... Extra>
bool LuaSystem::AddRecord(ContainerList<Record*>* ChunkData::*pListMember, LuaObject* pObject, ResourceHandle* pHandle,
                          const ArgSig& sig, Extra... extra)
{
    if (!pHandle || !pHandle->GetChannel())
        return false;
    // The heap scope has to be open before EnsureList and new, which allocate; being declared
    // after the lock, it also closes before the lock is released.
    ScopeLock lock(m_Lock);
    LuaHeapScope heapScope;
    ChunkData* pChunk = FindObjectChunk(pObject);
    if (!pChunk)
        return false;
    ContainerList<Record*>* pList = EnsureList(&(pChunk->*pListMember));
    LuaContext* pContext = GetLuaContext();
    if (IsRegistered(pList, pHandle->GetChannel(), sig, pContext))
        return false;
    Record* pRecord = new Record(pObject, pHandle, pContext, sig, extra...);
    Attach(pRecord);
    pList->Add(pRecord);
    return true;
}

// True means the chunk had a list, even when no record in it matched.
template <class Record>
bool LuaSystem::RemoveRecord(ContainerList<Record*>* ChunkData::*pListMember, LuaObject* pObject,
                             ResourceHandle* pHandle, const ArgSig& sig)
{
    if (!pHandle)
        return false;
    ScopeLock lock(m_Lock);
    LuaHeapScope heapScope;
    ChunkData* pChunk = FindObjectChunk(pObject);
    if (!pChunk || !(pChunk->*pListMember))
        return false;
    // A reference to the chunk's own pointer, so the null set below clears the member and
    // EnsureList makes a new list next time.
    ContainerList<Record*>*& pList = pChunk->*pListMember;
    LuaContext* pContext = GetLuaContext();
    Channel* pChannel = pHandle->GetChannel();
    RemoveMatching(pList, [&](Record* pRecord) { return SameRegistration(pRecord, pObject, pChannel, sig, pContext); });
    if (pList->GetSize() == 0)
    {
        delete pList;
        pList = nullptr;
    }
    return true;
}

bool LuaSystem::AddEventListener(LuaObject* pObject, ResourceHandle* pHandle, const ArgSig& sig)
{
    return AddRecord(&ChunkData::m_pLuaEventHandlers, pObject, pHandle, sig);
}

bool LuaSystem::RemoveEventListener(LuaObject* pObject, ResourceHandle* pHandle, const ArgSig& sig)
{
    return RemoveRecord(&ChunkData::m_pLuaEventHandlers, pObject, pHandle, sig);
}

bool LuaSystem::AddMethod(LuaObject* pObject, ResourceHandle* pHandle, const ArgSig& sig, const char* pFunctionName)
{
    return AddRecord(&ChunkData::m_pLuaMethods, pObject, pHandle, sig, pFunctionName);
}

bool LuaSystem::RemoveMethod(LuaObject* pObject, ResourceHandle* pHandle, const ArgSig& sig, const char*)
{
    return RemoveRecord(&ChunkData::m_pLuaMethods, pObject, pHandle, sig);
}

bool LuaSystem::RemoveEventListeners(LuaObject* pObject)
{
    ScopeLock lock(m_Lock);
    LuaHeapScope heapScope;
    ChunkData* pChunk = FindObjectChunk(pObject);
    if (!pChunk || !pChunk->m_pLuaEventHandlers)
        return false;
    // Matching is by context alone, so listeners of other objects in the same chunk go too when
    // they were added under the current context.
    LuaContext* pContext = GetLuaContext();
    // The list stays even when emptied: the next listener of the chunk reuses it.
    return DropRecords(pChunk, "LuaSystem::RemoveEventListeners", false,
                       [&](const LuaChannelRecord* pRecord) { return pRecord->GetLuaContext() == pContext; }) > 0;
}

// Matches by object whatever the context, and covers methods as well as listeners.
void LuaSystem::RemoveObjectRecords(LuaObject* pObject)
{
    ScopeLock lock(m_Lock);
    LuaHeapScope heapScope;
    ChunkData* pChunk = FindObjectChunk(pObject);
    if (!pChunk)
        return;
    DropRecords(pChunk, "LuaObject::~LuaObject", true,
                [&](const LuaChannelRecord* pRecord) { return pRecord->GetLuaObject() == pObject; });
}

// Takes no lock itself. Since every record matches, DropRecords empties and deletes the method
// list, which leaves the handler list to be deleted here.
void LuaSystem::DropChunkRecords(ChunkData* pChunk, const char* pWho)
{
    DropRecords(pChunk, pWho, true, [](const LuaChannelRecord*) { return true; });
    delete pChunk->m_pLuaEventHandlers;
    pChunk->m_pLuaEventHandlers = nullptr;
}

bool LuaSystem::IsReceiveArgListLive(const ArgList* pList) const
{
    LuaContext* pContext = GetLuaContext();
    return pList && pContext && pContext->HoldsReceiveArgList(pList);
}
