/*
 * Routes calls to handlers found by channel address and then by argument signature. A method or
 * property has one handler per channel and signature and runs at once, while an event goes to a
 * list of listeners on the channel and on each of its base channels. SendEvent delivers
 * immediately; QueueEvent packs copies that the next Flush delivers. During a delivery
 * m_LockListeners is above zero, and removed listeners and freed channels are only marked or set
 * aside until ProcessPendingEventMaps can delete them. The tree owns the channels and the clones
 * of all registered maps.
 */
#include "Tools/Engine/Core/ChannelTree.h"

#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/String.h"
#include "Tools/Engine/Foundation/Thread.h"

#include <climits>
#include <initializer_list>

// Has to run before any other call on the channel, since they all forward through m_pTree. The
// base channel's count of derived channels is not touched here; AllocChannel raises it.
void Channel::Init(const char* pName, Channel* pBaseChannel, ChannelTree* pTree, const ResourceID& id)
{
    String::Copy(m_Name, pName ? pName : "", sizeof(m_Name));
    m_pBaseChannel = pBaseChannel;
    m_pTree = pTree;
    m_ResourceID = id;
}

void Channel::ExecuteMethod(const ArgList& list)
{
    m_pTree->ExecuteMethod(this, list);
}
void Channel::GetProperty(const ArgList& list)
{
    m_pTree->GetProperty(this, list);
}
void Channel::SetProperty(const ArgList& list)
{
    m_pTree->SetProperty(this, list);
}
void Channel::SendEvent(const ArgList& list)
{
    m_pTree->SendEvent(this, list);
}
void Channel::QueueEvent(const ArgList& list)
{
    m_pTree->QueueEvent(this, list);
}
void Channel::AddEventListener(const IEventMap& map)
{
    m_pTree->AddEventListener(this, map);
}
void Channel::RemoveEventListener(const IEventMap& map)
{
    m_pTree->RemoveEventListener(this, map);
}
void Channel::AddMethod(const IMethodMap& map)
{
    m_pTree->AddMethod(this, map);
}
void Channel::RemoveMethod(const IMethodMap& map)
{
    m_pTree->RemoveMethod(this, map);
}
void Channel::AddGetProperty(const IPropertyMap& map)
{
    m_pTree->AddGetProperty(this, map);
}
void Channel::RemoveGetProperty(const IPropertyMap& map)
{
    m_pTree->RemoveGetProperty(this, map);
}

// m_QueueList is the index of the list that collects new events; the other one holds the events of
// the latest flush.
void ChannelTree::QueuedEventList::Init()
{
    m_List[0].Init(32, 16, INT_MAX);
    m_List[1].Init(32, 16, INT_MAX);
    m_QueueList = 0;
}

void ChannelTree::QueuedEventList::Uninit()
{
    m_List[0].UnInit();
    m_List[1].UnInit();
    m_QueueList = 0;
}

// With m_QueueList at 0 this returns list 0 and directs new events to list 1, so an event queued
// by a listener waits for the next flush instead of extending the current one. The returned list
// stays intact until the next swap clears it.
ContainerList<ChannelTree::QueuedEvent>& ChannelTree::QueuedEventList::SwapQueue()
{
    ContainerList<QueuedEvent>& deliver = m_List[m_QueueList];
    m_QueueList ^= 1;
    // Holds the events of the previous flush, all delivered and released.
    m_List[m_QueueList].Clear();
    return deliver;
}

// Drops the waiting events that point at a listener list about to be deleted. Walking from the
// back means a removal only disturbs entries already visited.
void ChannelTree::QueuedEventList::RemoveEventListeners(ListenerList* pListeners)
{
    ContainerList<QueuedEvent>& list = m_List[m_QueueList];
    for (int i = list.GetSize(); i-- > 0;)
    {
        // The size is checked again because releasing an earlier event's arguments may have
        // shortened the list.
        if (i >= list.GetSize() || list[i].pListeners != pListeners)
            continue;
        // The entry leaves the list before its arguments are released, so code run by that release
        // does not find a half-destroyed event.
        QueuedEvent dropped = list.Remove(i);
        // May free channels, whose own removals wait for the next processing.
        dropped.argList.Uninit();
    }
}

ChannelTree::ChannelTree() : m_LockListeners(0), m_ProcessingPending(false), m_Initialized(false) {}

// Releasing is Uninit's job: at program exit the channels' owners may still be alive.
ChannelTree::~ChannelTree() {}

void ChannelTree::Init()
{
    m_LockListeners = 0;
    m_ProcessingPending = false;
    // The per-channel tables grow with the channels (one per loaded resource), so finding a
    // channel's entries costs the same with tens of thousands of resources as with a few.
    m_ChannelHash.Init(32, -1, 1.0f);
    m_ChannelEventHash.Init(32, -1, 1.0f);
    m_ChannelMethodHash.Init(32, -1, 1.0f);
    m_ChannelGetPropertyHash.Init(32, -1, 1.0f);
    m_ChannelSetPropertyHash.Init(32, -1, 1.0f);
    m_QueuedEvents.Init();
    m_PendingRemoveEventMaps.Init(8, 8, INT_MAX);
    m_DeferredFrees.Init(8);
    m_Initialized = true;
}

// Reports channels that are still allocated, then deletes the registered maps with their tables,
// and the channels last.
void ChannelTree::Uninit()
{
    unsigned long key;
    Channel* pChannel;
    m_ChannelHash.EnumReset();
    while (m_ChannelHash.EnumNext(&key, &pChannel))
    {
        VQASSERT(FALSE, "ChannelTree Uninit called but channel %s/%s is still allocated",
                 pChannel->GetResourceID().ToString(), pChannel->GetName());
    }
    // Queued copies are dropped without releasing: their handles are gone by now.
    EventTable* pEvents;
    m_ChannelEventHash.EnumReset();
    while (m_ChannelEventHash.EnumNext(&key, &pEvents))
    {
        ArgSig sig;
        ListenerList* pListeners;
        pEvents->EnumReset();
        while (pEvents->EnumNext(&sig, &pListeners))
        {
            for (int i = 0; i < pListeners->GetSize(); ++i)
            {
                delete (*pListeners)[i]->pEventMap;
                delete (*pListeners)[i];
            }
            delete pListeners;
        }
        delete pEvents;
    }
    MethodTable* pMethods;
    m_ChannelMethodHash.EnumReset();
    while (m_ChannelMethodHash.EnumNext(&key, &pMethods))
    {
        ArgSig sig;
        IMethodMap* pMethod;
        pMethods->EnumReset();
        while (pMethods->EnumNext(&sig, &pMethod))
            delete pMethod;
        delete pMethods;
    }
    for (ChannelTable<PropertyTable*>* pTable : {&m_ChannelGetPropertyHash, &m_ChannelSetPropertyHash})
    {
        PropertyTable* pProperties;
        pTable->EnumReset();
        while (pTable->EnumNext(&key, &pProperties))
        {
            ArgSig sig;
            IPropertyMap* pProperty;
            pProperties->EnumReset();
            while (pProperties->EnumNext(&sig, &pProperty))
                delete pProperty;
            delete pProperties;
        }
        pTable->UnInit();
    }
    m_ChannelHash.EnumReset();
    while (m_ChannelHash.EnumNext(&key, &pChannel))
        delete pChannel;
    m_ChannelHash.UnInit();
    m_ChannelEventHash.UnInit();
    m_ChannelMethodHash.UnInit();
    m_QueuedEvents.Uninit();
    // Pending entries stay in their listener lists until they are processed, so the loops above
    // have already deleted them and only this list has to go.
    m_PendingRemoveEventMaps.UnInit();
    // Deferred channels have left m_ChannelHash, so the loop over that table did not reach them.
    for (int i = 0; i < m_DeferredFrees.GetSize(); ++i)
        delete m_DeferredFrees[i];
    m_DeferredFrees.UnInit();
    m_Initialized = false;
}

// The tree owns the channel until FreeChannel. The derived count raised on the base lets
// FreeChannel skip its search when nothing derives from a channel.
Channel* ChannelTree::AllocChannel(const char* pName, Channel* pBaseChannel, const ResourceID& id)
{
    VQASSERT_MAIN_THREAD();
    AllocationScope heap("Engine", "ResourceSystem");
    Channel* pChannel = new Channel;
    pChannel->Init(pName, pBaseChannel, this, id);
    if (pBaseChannel)
        ++pBaseChannel->m_NumDerived;
    m_ChannelHash.Add(Key(pChannel), pChannel);
    return pChannel;
}

// Takes the channel's whole table out of the hash first and then deletes the leftover clones,
// reporting each one. A channel whose owners removed everything has no table and returns early.
void ChannelTree::DropProperties(Channel* pChannel, ChannelTable<PropertyTable*>& table, const char* pKind)
{
    PropertyTable* pProperties = nullptr;
    if (!table.Remove(Key(pChannel), nullptr, &pProperties))
        return;
    ArgSig sig;
    IPropertyMap* pProperty;
    pProperties->EnumReset();
    while (pProperties->EnumNext(&sig, &pProperty))
    {
        VQASSERT(FALSE, "ChannelTree FreeChannel called on %s but %s property %s is still registered",
                 pChannel->GetName(), pKind, sig.GetName());
        delete pProperty;
    }
    delete pProperties;
}

// Detaches the channel from its derived and base channels, then from its listeners, properties and
// methods, and only then gives up its memory. Null is ignored.
void ChannelTree::FreeChannel(Channel* pChannel)
{
    VQASSERT_MAIN_THREAD();
    if (!pChannel)
        return;

    // Visits the channels only while derived ones remain to be found: with two of them, the search
    // ends at the second. Clearing their base link also keeps their own FreeChannel from later
    // decrementing a counter in freed memory.
    unsigned long key;
    Channel* pHashedChannels;
    m_ChannelHash.EnumReset();
    while (pChannel->m_NumDerived > 0 && m_ChannelHash.EnumNext(&key, &pHashedChannels))
    {
        if (pChannel == pHashedChannels->m_pBaseChannel)
        {
            VQASSERT(pChannel != pHashedChannels->m_pBaseChannel,
                     "Channel %s/%s being free'd but channel %s/%s is still using it as a base channel",
                     pChannel->GetName(), pChannel->GetResourceID().ToString(),
                     pHashedChannels->GetResourceID().ToString(), pHashedChannels->GetName());
            // The derived channel would otherwise deliver through freed memory.
            pHashedChannels->m_pBaseChannel = nullptr;
            --pChannel->m_NumDerived;
        }
    }
    if (pChannel->m_pBaseChannel)
        --pChannel->m_pBaseChannel->m_NumDerived;

    {
        ScopeLock lock(m_Lock);
        EventTable* pEvents = nullptr;
        if (m_ChannelEventHash.Get(Key(pChannel), &pEvents))
        {
            ArgSig sig;
            ListenerList* pListeners;
            pEvents->EnumReset();
            while (pEvents->EnumNext(&sig, &pListeners))
            {
                for (int i = 0; i < pListeners->GetSize(); ++i)
                {
                    ValidEventMap* pValidMap = (*pListeners)[i];
                    // An invalid entry is already pending; adding it again would have it removed
                    // twice.
                    if (!pValidMap->isValid)
                        continue;
                    pValidMap->isValid = 0;
                    m_PendingRemoveEventMaps.Add(PendingRemoveEventMap{pChannel, pValidMap});
                }
            }
        }
    }

    // Owners remove their methods and properties in Unbind; any left are dropped with the channel,
    // so a channel allocated later at the same address starts clean.
    DropProperties(pChannel, m_ChannelGetPropertyHash, "get");
    DropProperties(pChannel, m_ChannelSetPropertyHash, "set");
    MethodTable* pMethods = nullptr;
    if (m_ChannelMethodHash.Remove(Key(pChannel), nullptr, &pMethods))
    {
        ArgSig sig;
        IMethodMap* pMethod;
        pMethods->EnumReset();
        while (pMethods->EnumNext(&sig, &pMethod))
        {
            VQASSERT(FALSE, "ChannelTree FreeChannel called on %s but method %s is still registered",
                     pChannel->GetName(), sig.GetName());
            delete pMethod;
        }
        delete pMethods;
    }

    // Outside a delivery the listener tables go now, for the same reason; inside one they go when
    // it ends.
    ProcessPendingEventMaps();

    // The channel leaves the table even when its deletion is deferred, so from here on it no
    // longer counts as allocated.
    m_ChannelHash.Remove(Key(pChannel));
    if (m_LockListeners != 0)
    {
        // A listener freed it while an event is delivered: the walk up the chain still reads its
        // base link, and its memory must not come back as a new channel before the walk ends.
        m_DeferredFrees.Add(pChannel);
        return;
    }
    pChannel->Uninit();
    delete pChannel;
}

// Looks at this channel only and does not climb to its base channels as events do. A signature
// without a handler is silently ignored.
void ChannelTree::ExecuteMethod(Channel* pChannel, const ArgList& list)
{
    VQASSERT_MAIN_THREAD();
    MethodTable* pMethods = nullptr;
    IMethodMap* pMethod = nullptr;
    if (m_ChannelMethodHash.Get(Key(pChannel), &pMethods) && pMethods->Get(list.GetArgSig(), &pMethod))
        pMethod->Method(list);
}

// Works like ExecuteMethod: one handler, no climbing and no report when there is none. The handler
// receives the argument list itself.
void ChannelTree::GetProperty(Channel* pChannel, const ArgList& list)
{
    VQASSERT_MAIN_THREAD();
    PropertyTable* pProperties = nullptr;
    IPropertyMap* pProperty = nullptr;
    if (m_ChannelGetPropertyHash.Get(Key(pChannel), &pProperties) && pProperties->Get(list.GetArgSig(), &pProperty))
        pProperty->Property(list);
}

void ChannelTree::SetProperty(Channel* pChannel, const ArgList& list)
{
    VQASSERT_MAIN_THREAD();
    PropertyTable* pProperties = nullptr;
    IPropertyMap* pProperty = nullptr;
    if (m_ChannelSetPropertyHash.Get(Key(pChannel), &pProperties) && pProperties->Get(list.GetArgSig(), &pProperty))
        pProperty->Property(list);
}

// Returns null when the channel has no listener table or none for this signature. It takes no lock
// itself: QueueEvent and GetValidEventMap hold it, and SendEvent runs on the main thread, the one
// on which listeners are added and removed.
ChannelTree::ListenerList* ChannelTree::FindListeners(Channel* pChannel, const ArgSig& sig)
{
    EventTable* pEvents = nullptr;
    ListenerList* pListeners = nullptr;
    if (!m_ChannelEventHash.Get(Key(pChannel), &pEvents) || !pEvents->Get(sig, &pListeners))
        return nullptr;
    return pListeners;
}

// The valid flag is read just before each call. If listener A removes listener B further down the
// list, B is skipped in this same walk, and its entry stays in memory because the caller has
// raised m_LockListeners.
void ChannelTree::DeliverTo(ListenerList* pListeners, const ArgList& list)
{
    // The size is read again every step: listeners appended during the walk are called too.
    for (int i = 0; i < pListeners->GetSize(); ++i)
    {
        ValidEventMap* pValidMap = pListeners->Get(i);
        if (pValidMap->isValid)
            pValidMap->pEventMap->Event(list);
    }
}

// Calls the channel's own listeners first and then those of each base channel.
void ChannelTree::SendEvent(Channel* pChannel, const ArgList& list)
{
    VQASSERT_MAIN_THREAD();
    // A counter rather than a flag, because a listener may send another event: the inner send goes
    // from 2 back to 1 and cleans up nothing, and only the outermost one reaches 0.
    ++m_LockListeners;
    for (Channel* pLevel = pChannel; pLevel; pLevel = pLevel->GetBaseChannel())
    {
        ListenerList* pListeners = FindListeners(pLevel, list.GetArgSig());
        if (pListeners)
            DeliverTo(pListeners, list);
    }
    --m_LockListeners;
    ProcessPendingEventMaps();
}

// Stores one packed copy for each level that has listeners now, so a channel and its base that
// both listen give two entries. A level without a listener list gets nothing, even if a listener
// is added before the flush. Unlike SendEvent it does not require the main thread.
void ChannelTree::QueueEvent(Channel* pChannel, const ArgList& list)
{
    // Lock order: this lock, then (taking handle references) the resource system's.
    ScopeLock lock(m_Lock);
    for (Channel* pLevel = pChannel; pLevel; pLevel = pLevel->GetBaseChannel())
    {
        ListenerList* pListeners = FindListeners(pLevel, list.GetArgSig());
        if (!pListeners)
            continue;
        QueuedEvent event;
        event.argList.Init();
        event.argList.Pack(list);
        event.pListeners = pListeners;
        m_QueuedEvents.Add(event);
    }
}

// Delivers what was queued before the call. The lock is held throughout, so other threads that
// queue events wait until the delivery has ended.
void ChannelTree::Flush()
{
    VQASSERT_MAIN_THREAD();
    ScopeLock lock(m_Lock);
    if (m_LockListeners != 0)
    {
        // A nested flush would release copies the outer delivery is still walking.
        VQASSERT(0 == m_LockListeners,
                 "ChannelTree::Flush was called from an event, this is not allowed - it is a code bug");
        return;
    }
    ++m_LockListeners;
    ContainerList<QueuedEvent>& deliver = m_QueuedEvents.SwapQueue();
    // The count can be fixed, since events queued during the loop go to the other list.
    const int count = deliver.GetSize();
    for (int i = 0; i < count; ++i)
    {
        QueuedEvent& event = deliver[i];
        DeliverTo(event.pListeners, event.argList.GetArgList());
        // Releasing the arguments may free channels. This happens while m_LockListeners is still
        // raised, so those channels are set aside until the loop is over.
        event.argList.Uninit();
    }
    --m_LockListeners;
    ProcessPendingEventMaps();
}

// Finds the entry whose map equals the given one. Invalid entries do not match, so a listener
// removed during a delivery can be added again at once as a new entry.
ChannelTree::ValidEventMap* ChannelTree::GetValidEventMap(Channel* pChannel, const IEventMap& map)
{
    VQASSERT_MAIN_THREAD();
    // AddEventListener and RemoveEventListener already hold this lock when they call here, so it
    // has to be recursive.
    ScopeLock lock(m_Lock);
    ListenerList* pListeners = FindListeners(pChannel, map.GetArgSig());
    if (!pListeners)
        return nullptr;
    for (int i = 0; i < pListeners->GetSize(); ++i)
    {
        ValidEventMap* pValidMap = pListeners->Get(i);
        if (pValidMap->isValid && *pValidMap->pEventMap == map)
            return pValidMap;
    }
    return nullptr;
}

// A second registration of an equal map is reported and ignored. The tables for the channel and
// the signature are created on first use and deleted again by RemoveEventMap once empty.
void ChannelTree::AddEventListener(Channel* pChannel, const IEventMap& map)
{
    VQASSERT_MAIN_THREAD();
    ScopeLock lock(m_Lock);
    ValidEventMap* pValidMap = GetValidEventMap(pChannel, map);
    if (pValidMap)
    {
        VQASSERT(NULL == pValidMap, "EventListener %s is being added twice", map.GetArgSig().GetName());
        return;
    }
    AllocationScope heap("Engine", "ResourceSystem");
    // The tree keeps its own clone, so the caller's map may be a temporary.
    IEventMap* pClone = map.Clone();
    EventTable* pEvents = nullptr;
    if (!m_ChannelEventHash.Get(Key(pChannel), &pEvents))
    {
        pEvents = new EventTable(4, 0, 1.0f);
        m_ChannelEventHash.Add(Key(pChannel), pEvents);
    }
    ListenerList* pListeners = nullptr;
    if (!pEvents->Get(pClone->GetArgSig(), &pListeners))
    {
        pListeners = new ListenerList(8, 8, INT_MAX);
        pEvents->Add(pClone->GetArgSig(), pListeners);
    }
    pListeners->Add(new ValidEventMap{pClone, 1});
}

void ChannelTree::RemoveEventListener(Channel* pChannel, const IEventMap& map)
{
    VQASSERT_MAIN_THREAD();
    ScopeLock lock(m_Lock);
    ValidEventMap* pValidMap = GetValidEventMap(pChannel, map);
    if (!pValidMap)
    {
        VQASSERT(pValidMap, "EventListener %s does not exist", map.GetArgSig().GetName());
        return;
    }
    // Always deferred: a delivery may be walking this list.
    pValidMap->isValid = 0;
    // Outside a delivery the entry waits here until the next SendEvent, Flush or FreeChannel
    // processes it. The cleared flag already keeps it from being called.
    m_PendingRemoveEventMaps.Add(PendingRemoveEventMap{pChannel, pValidMap});
}

// Does nothing during a delivery or when called from within itself, which happens when a removal
// leads to FreeChannel.
void ChannelTree::ProcessPendingEventMaps()
{
    if (m_LockListeners != 0 || m_ProcessingPending)
        return;
    ScopeLock lock(m_Lock);
    m_ProcessingPending = true;
    // Removals requested while these run (a dropped event's handle can free a channel) are
    // appended behind them and wait for the next processing.
    const int count = m_PendingRemoveEventMaps.GetSize();
    // If three removals are pending and handling them appends a fourth, these loops process and
    // remove the first three and leave the fourth at the front.
    for (int i = 0; i < count; ++i)
    {
        PendingRemoveEventMap pending = m_PendingRemoveEventMaps[i];
        RemoveEventMap(pending.pChannel, pending.pValidMap);
    }
    for (int i = 0; i < count; ++i)
        m_PendingRemoveEventMaps.RemoveSorted(0);
    // Channels go after the removals, because the listener tables are keyed by channel address and
    // a new channel could otherwise reuse an address that still has entries.
    for (int i = 0; i < m_DeferredFrees.GetSize(); ++i)
    {
        m_DeferredFrees[i]->Uninit();
        delete m_DeferredFrees[i];
    }
    m_DeferredFrees.Clear();
    m_ProcessingPending = false;
}

// Takes one entry out of its list and clears up behind it: an empty list is deleted with its
// signature, and an empty table with its channel's key.
void ChannelTree::RemoveEventMap(Channel* pChannel, ValidEventMap* pValidMap)
{
    VQASSERT_MAIN_THREAD();
    ScopeLock lock(m_Lock);
    bool success = false;
    EventTable* pEvents = nullptr;
    ListenerList* pListeners = nullptr;
    const ArgSig sig = pValidMap->pEventMap->GetArgSig();
    if (m_ChannelEventHash.Get(Key(pChannel), &pEvents) && pEvents->Get(sig, &pListeners))
    {
        const int index = pListeners->GetIndex(pValidMap);
        if (index >= 0)
        {
            pListeners->Remove(index);
            success = true;
        }
        if (success && pListeners->GetSize() == 0)
        {
            // The list is unhooked before queued events are dropped, so a lookup made meanwhile
            // cannot return it.
            pEvents->Remove(sig);
            // Dropping releases argument copies, which may free channels and append removals.
            m_QueuedEvents.RemoveEventListeners(pListeners);
            delete pListeners;
            // Looked up afresh, since releasing the dropped arguments may have changed the tables.
            if (m_ChannelEventHash.Get(Key(pChannel), &pEvents) && pEvents->GetSize() == 0)
            {
                m_ChannelEventHash.Remove(Key(pChannel));
                delete pEvents;
            }
        }
    }
    if (!success)
    {
        VQASSERT(TRUE == success, "EventListener %s did not exist in the channel tree",
                 pValidMap->pEventMap->GetArgSig().GetName());
        return;
    }
    delete pValidMap->pEventMap;
    delete pValidMap;
}

// The first method registered for a signature stays; a second one is reported and its clone
// deleted. AddGetProperty does the opposite and lets the later one replace the earlier.
void ChannelTree::AddMethod(Channel* pChannel, const IMethodMap& map)
{
    VQASSERT_MAIN_THREAD();
    MethodTable* pMethods = nullptr;
    if (!m_ChannelMethodHash.Get(Key(pChannel), &pMethods))
    {
        pMethods = new MethodTable(4, 0, 1.0f);
        m_ChannelMethodHash.Add(Key(pChannel), pMethods);
    }
    IMethodMap* pClone = map.Clone();
    if (pMethods->Exists(pClone->GetArgSig()))
    {
        VQASSERT(FALSE, "Method %s already exist in the channel tree", pClone->GetArgSig().GetName());
        delete pClone;
        return;
    }
    pMethods->Add(pClone->GetArgSig(), pClone);
}

// Matches by signature alone, so the map passed in need not equal the registered one.
void ChannelTree::RemoveMethod(Channel* pChannel, const IMethodMap& map)
{
    VQASSERT_MAIN_THREAD();
    MethodTable* pMethods = nullptr;
    IMethodMap* pMethod = nullptr;
    if (!m_ChannelMethodHash.Get(Key(pChannel), &pMethods) || !pMethods->Remove(map.GetArgSig(), nullptr, &pMethod))
    {
        VQASSERT(FALSE, "Method %s did not exist in the channel tree", map.GetArgSig().GetName());
        return;
    }
    delete pMethod;
    // Deleting the empty table lets FreeChannel take the absence of a table as proof that nothing
    // was left behind.
    if (pMethods->GetSize() == 0)
    {
        m_ChannelMethodHash.Remove(Key(pChannel));
        delete pMethods;
    }
}

void ChannelTree::AddGetProperty(Channel* pChannel, const IPropertyMap& map)
{
    VQASSERT_MAIN_THREAD();
    PropertyTable* pProperties = nullptr;
    if (!m_ChannelGetPropertyHash.Get(Key(pChannel), &pProperties))
    {
        pProperties = new PropertyTable(4, 0, 1.0f);
        m_ChannelGetPropertyHash.Add(Key(pChannel), pProperties);
    }
    IPropertyMap* pClone = map.Clone();
    // The later registration answers; the replaced clone is the tree's to delete.
    IPropertyMap* pReplaced = nullptr;
    // The old entry is taken out before the new one goes in, so the table holds a single clone per
    // signature.
    if (pProperties->Remove(pClone->GetArgSig(), nullptr, &pReplaced))
        delete pReplaced;
    pProperties->Add(pClone->GetArgSig(), pClone);
}

// As with methods, the signature alone decides which entry goes, and the table is deleted with its
// last entry.
void ChannelTree::RemoveGetProperty(Channel* pChannel, const IPropertyMap& map)
{
    VQASSERT_MAIN_THREAD();
    PropertyTable* pProperties = nullptr;
    IPropertyMap* pProperty = nullptr;
    if (!m_ChannelGetPropertyHash.Get(Key(pChannel), &pProperties) ||
        !pProperties->Remove(map.GetArgSig(), nullptr, &pProperty))
    {
        VQASSERT(FALSE, "GetProperty %s did not exist in the channel tree", map.GetArgSig().GetName());
        return;
    }
    delete pProperty;
    if (pProperties->GetSize() == 0)
    {
        m_ChannelGetPropertyHash.Remove(Key(pChannel));
        delete pProperties;
    }
}

// Takes the lock because other threads may be queueing events meanwhile; the number can be out of
// date as soon as it is returned.
unsigned int ChannelTree::GetQueuedEventCount()
{
    ScopeLock lock(m_Lock);
    return m_QueuedEvents.GetQueuedCount();
}
