#include "Tools/Engine/Core/ChannelTree.h"

#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/String.h"
#include "Tools/Engine/Foundation/Thread.h"

void Channel::Init(const char* pName, Channel* pBaseChannel, ChannelTree* pTree, const ResourceID& id)
{
    String::Copy(m_Name, pName ? pName : "", sizeof(m_Name));
    m_pBaseChannel = pBaseChannel;
    m_pTree = pTree;
    m_ResourceID = id;
}

void Channel::ExecuteMethod(const ArgList& list) { m_pTree->ExecuteMethod(this, list); }
void Channel::GetProperty(const ArgList& list) { m_pTree->GetProperty(this, list); }
void Channel::SetProperty(const ArgList& list) { m_pTree->SetProperty(this, list); }
void Channel::SendEvent(const ArgList& list) { m_pTree->SendEvent(this, list); }
void Channel::QueueEvent(const ArgList& list) { m_pTree->QueueEvent(this, list); }
void Channel::AddEventListener(const IEventMap& map) { m_pTree->AddEventListener(this, map); }
void Channel::RemoveEventListener(const IEventMap& map) { m_pTree->RemoveEventListener(this, map); }
void Channel::AddMethod(const IMethodMap& map) { m_pTree->AddMethod(this, map); }
void Channel::RemoveMethod(const IMethodMap& map) { m_pTree->RemoveMethod(this, map); }
void Channel::AddGetProperty(const IPropertyMap& map) { m_pTree->AddGetProperty(this, map); }
void Channel::RemoveGetProperty(const IPropertyMap& map) { m_pTree->RemoveGetProperty(this, map); }

void ChannelTree::QueuedEventList::Init()
{
    m_List[0].reserve(32);
    m_List[1].reserve(32);
    m_QueueList = 0;
}

void ChannelTree::QueuedEventList::Uninit()
{
    for (std::vector<QueuedEvent>& list : m_List)
    {
        std::vector<QueuedEvent>().swap(list);
    }
    m_QueueList = 0;
}

std::vector<ChannelTree::QueuedEvent>& ChannelTree::QueuedEventList::SwapQueue()
{
    std::vector<QueuedEvent>& deliver = m_List[m_QueueList];
    m_QueueList ^= 1;
    // Holds the events of the previous flush, all delivered and released.
    m_List[m_QueueList].clear();
    return deliver;
}

void ChannelTree::QueuedEventList::RemoveEventListeners(ListenerList* pListeners)
{
    std::vector<QueuedEvent>& list = m_List[m_QueueList];
    for (size_t i = list.size(); i-- > 0;)
    {
        if (list[i].pListeners != pListeners)
            continue;
        QueuedEvent dropped = list[i];
        list[i] = list.back();
        list.pop_back();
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
    m_QueuedEvents.Init();
    m_PendingRemoveEventMaps.reserve(8);
    m_Initialized = true;
}

void ChannelTree::Uninit()
{
    for (auto& entry : m_ChannelHash)
    {
        Channel* pChannel = entry.second;
        VQASSERT(FALSE, "ChannelTree Uninit called but channel %s/%s is still allocated",
                 pChannel->GetResourceID().ToString(), pChannel->GetName());
    }
    // Queued copies still own their buffers and names; their handles are left alone, since the
    // handles themselves are gone by now.
    for (auto& entry : m_ChannelEventHash)
    {
        for (auto& listeners : *entry.second)
        {
            for (ValidEventMap* pValidMap : *listeners.second)
            {
                delete pValidMap->pEventMap;
                delete pValidMap;
            }
            delete listeners.second;
        }
        delete entry.second;
    }
    for (auto& entry : m_ChannelMethodHash)
    {
        for (auto& method : *entry.second)
            delete method.second;
        delete entry.second;
    }
    for (auto* pTable : {&m_ChannelGetPropertyHash, &m_ChannelSetPropertyHash})
    {
        for (auto& entry : *pTable)
        {
            for (auto& property : *entry.second)
                delete property.second;
            delete entry.second;
        }
        pTable->clear();
    }
    for (auto& entry : m_ChannelHash)
        delete entry.second;
    m_ChannelHash.clear();
    m_ChannelEventHash.clear();
    m_ChannelMethodHash.clear();
    m_QueuedEvents.Uninit();
    std::vector<PendingRemoveEventMap>().swap(m_PendingRemoveEventMaps);
    m_Initialized = false;
}

Channel* ChannelTree::AllocChannel(const char* pName, Channel* pBaseChannel, const ResourceID& id)
{
    VQASSERT_MAIN_THREAD();
    Channel* pChannel = new Channel;
    pChannel->Init(pName, pBaseChannel, this, id);
    m_ChannelHash[pChannel] = pChannel;
    return pChannel;
}

void ChannelTree::DropProperties(Channel* pChannel, std::unordered_map<Channel*, PropertyTable*>& table,
                                 const char* pKind)
{
    auto it = table.find(pChannel);
    if (it == table.end())
        return;
    for (auto& property : *it->second)
    {
        VQASSERT(FALSE, "ChannelTree FreeChannel called on %s but %s property %s is still registered",
                 pChannel->GetName(), pKind, property.first.GetName());
        delete property.second;
    }
    delete it->second;
    table.erase(it);
}

void ChannelTree::FreeChannel(Channel* pChannel)
{
    VQASSERT_MAIN_THREAD();
    if (!pChannel)
        return;

    for (auto& entry : m_ChannelHash)
    {
        Channel* pHashedChannels = entry.second;
        if (pChannel == pHashedChannels->m_pBaseChannel)
        {
            VQASSERT(pChannel != pHashedChannels->m_pBaseChannel,
                     "Channel %s/%s being free'd but channel %s/%s is still using it as a base channel",
                     pChannel->GetName(), pChannel->GetResourceID().ToString(),
                     pHashedChannels->GetResourceID().ToString(), pHashedChannels->GetName());
            // The derived channel would otherwise deliver through freed memory.
            pHashedChannels->m_pBaseChannel = nullptr;
        }
    }

    {
        ScopeLock lock(m_Lock);
        auto events = m_ChannelEventHash.find(pChannel);
        if (events != m_ChannelEventHash.end())
        {
            for (auto& listeners : *events->second)
            {
                for (ValidEventMap* pValidMap : *listeners.second)
                {
                    if (!pValidMap->isValid)
                        continue;
                    pValidMap->isValid = 0;
                    m_PendingRemoveEventMaps.push_back({pChannel, pValidMap});
                }
            }
        }
    }

    // Owners remove their methods and properties in Unbind; any left are dropped with the channel,
    // so a channel allocated later at the same address starts clean.
    DropProperties(pChannel, m_ChannelGetPropertyHash, "get");
    DropProperties(pChannel, m_ChannelSetPropertyHash, "set");
    auto methods = m_ChannelMethodHash.find(pChannel);
    if (methods != m_ChannelMethodHash.end())
    {
        for (auto& method : *methods->second)
        {
            VQASSERT(FALSE, "ChannelTree FreeChannel called on %s but method %s is still registered",
                     pChannel->GetName(), method.first.GetName());
            delete method.second;
        }
        delete methods->second;
        m_ChannelMethodHash.erase(methods);
    }

    // Outside a delivery the listener tables go now, for the same reason; inside one they go when
    // it ends, and the channel's address is not reused before then by anything that is delivered.
    ProcessPendingEventMaps();

    m_ChannelHash.erase(pChannel);
    pChannel->Uninit();
    delete pChannel;
}

void ChannelTree::ExecuteMethod(Channel* pChannel, const ArgList& list)
{
    VQASSERT_MAIN_THREAD();
    auto table = m_ChannelMethodHash.find(pChannel);
    if (table == m_ChannelMethodHash.end())
        return;
    auto method = table->second->find(list.GetArgSig());
    if (method != table->second->end())
        method->second->Method(list);
}

void ChannelTree::GetProperty(Channel* pChannel, const ArgList& list)
{
    VQASSERT_MAIN_THREAD();
    auto table = m_ChannelGetPropertyHash.find(pChannel);
    if (table == m_ChannelGetPropertyHash.end())
        return;
    auto property = table->second->find(list.GetArgSig());
    if (property != table->second->end())
        property->second->Property(list);
}

void ChannelTree::SetProperty(Channel* pChannel, const ArgList& list)
{
    VQASSERT_MAIN_THREAD();
    auto table = m_ChannelSetPropertyHash.find(pChannel);
    if (table == m_ChannelSetPropertyHash.end())
        return;
    auto property = table->second->find(list.GetArgSig());
    if (property != table->second->end())
        property->second->Property(list);
}

ChannelTree::ListenerList* ChannelTree::FindListeners(Channel* pChannel, const ArgSig& sig)
{
    auto table = m_ChannelEventHash.find(pChannel);
    if (table == m_ChannelEventHash.end())
        return nullptr;
    auto listeners = table->second->find(sig);
    return listeners == table->second->end() ? nullptr : listeners->second;
}

void ChannelTree::DeliverTo(ListenerList* pListeners, const ArgList& list)
{
    // The size is read again every step: listeners appended during the walk are called too.
    for (size_t i = 0; i < pListeners->size(); ++i)
    {
        ValidEventMap* pValidMap = (*pListeners)[i];
        if (pValidMap->isValid)
            pValidMap->pEventMap->Event(list);
    }
}

void ChannelTree::SendEvent(Channel* pChannel, const ArgList& list)
{
    VQASSERT_MAIN_THREAD();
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

void ChannelTree::Flush()
{
    VQASSERT_MAIN_THREAD();
    ScopeLock lock(m_Lock);
    if (m_LockListeners != 0)
    {
        // A nested flush would release copies the outer delivery is still walking.
        VQASSERT(0 == m_LockListeners, "ChannelTree::Flush was called from an event, this is not allowed - it is a code bug");
        return;
    }
    ++m_LockListeners;
    std::vector<QueuedEvent>& deliver = m_QueuedEvents.SwapQueue();
    const size_t count = deliver.size();
    for (size_t i = 0; i < count; ++i)
    {
        QueuedEvent& event = deliver[i];
        DeliverTo(event.pListeners, event.argList.GetArgList());
        event.argList.Uninit();
    }
    --m_LockListeners;
    ProcessPendingEventMaps();
}

ChannelTree::ValidEventMap* ChannelTree::GetValidEventMap(Channel* pChannel, const IEventMap& map)
{
    VQASSERT_MAIN_THREAD();
    ScopeLock lock(m_Lock);
    ListenerList* pListeners = FindListeners(pChannel, map.GetArgSig());
    if (!pListeners)
        return nullptr;
    for (ValidEventMap* pValidMap : *pListeners)
    {
        if (pValidMap->isValid && *pValidMap->pEventMap == map)
            return pValidMap;
    }
    return nullptr;
}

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
    IEventMap* pClone = map.Clone();
    EventTable*& pTable = m_ChannelEventHash[pChannel];
    if (!pTable)
        pTable = new EventTable(4);
    ListenerList*& pListeners = (*pTable)[pClone->GetArgSig()];
    if (!pListeners)
    {
        pListeners = new ListenerList;
        pListeners->reserve(8);
    }
    pListeners->push_back(new ValidEventMap{pClone, 1});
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
    m_PendingRemoveEventMaps.push_back({pChannel, pValidMap});
}

void ChannelTree::ProcessPendingEventMaps()
{
    if (m_LockListeners != 0 || m_ProcessingPending)
        return;
    ScopeLock lock(m_Lock);
    m_ProcessingPending = true;
    // Removals requested while these run (a dropped event's handle can free a channel) are
    // appended behind them and wait for the next processing.
    const size_t count = m_PendingRemoveEventMaps.size();
    for (size_t i = 0; i < count; ++i)
    {
        PendingRemoveEventMap pending = m_PendingRemoveEventMaps[i];
        RemoveEventMap(pending.pChannel, pending.pValidMap);
    }
    m_PendingRemoveEventMaps.erase(m_PendingRemoveEventMaps.begin(), m_PendingRemoveEventMaps.begin() + count);
    m_ProcessingPending = false;
}

void ChannelTree::RemoveEventMap(Channel* pChannel, ValidEventMap* pValidMap)
{
    VQASSERT_MAIN_THREAD();
    ScopeLock lock(m_Lock);
    bool success = false;
    auto table = m_ChannelEventHash.find(pChannel);
    if (table != m_ChannelEventHash.end())
    {
        auto listeners = table->second->find(pValidMap->pEventMap->GetArgSig());
        if (listeners != table->second->end())
        {
            ListenerList* pListeners = listeners->second;
            for (size_t i = 0; i < pListeners->size(); ++i)
            {
                if ((*pListeners)[i] != pValidMap)
                    continue;
                (*pListeners)[i] = pListeners->back();
                pListeners->pop_back();
                success = true;
                break;
            }
            if (success && pListeners->empty())
            {
                table->second->erase(listeners);
                // Dropping releases argument copies, which may free channels and append removals.
                m_QueuedEvents.RemoveEventListeners(pListeners);
                delete pListeners;
                table = m_ChannelEventHash.find(pChannel);
                if (table != m_ChannelEventHash.end() && table->second->empty())
                {
                    delete table->second;
                    m_ChannelEventHash.erase(table);
                }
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

void ChannelTree::AddMethod(Channel* pChannel, const IMethodMap& map)
{
    VQASSERT_MAIN_THREAD();
    MethodTable*& pTable = m_ChannelMethodHash[pChannel];
    if (!pTable)
        pTable = new MethodTable(4);
    IMethodMap* pClone = map.Clone();
    auto result = pTable->emplace(pClone->GetArgSig(), pClone);
    if (!result.second)
    {
        VQASSERT(FALSE, "Method %s already exist in the channel tree", pClone->GetArgSig().GetName());
        delete pClone;
    }
}

void ChannelTree::RemoveMethod(Channel* pChannel, const IMethodMap& map)
{
    VQASSERT_MAIN_THREAD();
    auto table = m_ChannelMethodHash.find(pChannel);
    auto method = table != m_ChannelMethodHash.end() ? table->second->find(map.GetArgSig()) : MethodTable::iterator();
    if (table == m_ChannelMethodHash.end() || method == table->second->end())
    {
        VQASSERT(FALSE, "Method %s did not exist in the channel tree", map.GetArgSig().GetName());
        return;
    }
    delete method->second;
    table->second->erase(method);
    if (table->second->empty())
    {
        delete table->second;
        m_ChannelMethodHash.erase(table);
    }
}

void ChannelTree::AddGetProperty(Channel* pChannel, const IPropertyMap& map)
{
    VQASSERT_MAIN_THREAD();
    PropertyTable*& pTable = m_ChannelGetPropertyHash[pChannel];
    if (!pTable)
        pTable = new PropertyTable(4);
    IPropertyMap* pClone = map.Clone();
    IPropertyMap*& pSlot = (*pTable)[pClone->GetArgSig()];
    // The later registration answers; the replaced clone is the tree's to delete.
    delete pSlot;
    pSlot = pClone;
}

void ChannelTree::RemoveGetProperty(Channel* pChannel, const IPropertyMap& map)
{
    VQASSERT_MAIN_THREAD();
    auto table = m_ChannelGetPropertyHash.find(pChannel);
    auto property =
        table != m_ChannelGetPropertyHash.end() ? table->second->find(map.GetArgSig()) : PropertyTable::iterator();
    if (table == m_ChannelGetPropertyHash.end() || property == table->second->end())
    {
        VQASSERT(FALSE, "GetProperty %s did not exist in the channel tree", map.GetArgSig().GetName());
        return;
    }
    delete property->second;
    table->second->erase(property);
    if (table->second->empty())
    {
        delete table->second;
        m_ChannelGetPropertyHash.erase(table);
    }
}

unsigned int ChannelTree::GetQueuedEventCount()
{
    ScopeLock lock(m_Lock);
    return m_QueuedEvents.GetQueuedCount();
}
