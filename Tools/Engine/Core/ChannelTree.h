#pragma once
// The engine's message bus: one channel per resource type and per resource handle, chained from
// an instance to its type and up the base types. Methods and get properties are looked up on the
// addressed channel only; events go to the addressed channel's listeners and then up the chain.
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ResourceID.h"
#include "Tools/Engine/Foundation/ContainerHashTable.h"
#include "Tools/Engine/Foundation/ContainerList.h"
#include "Tools/Engine/Foundation/Lock.h"

class ChannelTree;

/// Made and freed only by the tree; every operation forwards to it.
class Channel
{
public:
    enum
    {
        NameSize = 37,
    };

    void ExecuteMethod(const ArgList& list);
    void GetProperty(const ArgList& list);
    void SetProperty(const ArgList& list);
    void SendEvent(const ArgList& list);
    /// Any thread.
    void QueueEvent(const ArgList& list);
    void AddEventListener(const IEventMap& map);
    void RemoveEventListener(const IEventMap& map);
    void AddMethod(const IMethodMap& map);
    void RemoveMethod(const IMethodMap& map);
    void AddGetProperty(const IPropertyMap& map);
    void RemoveGetProperty(const IPropertyMap& map);

    /// The name of the resource's type (for an instance channel too).
    const char* GetName() const { return m_Name; }
    Channel* GetBaseChannel() const { return m_pBaseChannel; }
    const ResourceID& GetResourceID() const { return m_ResourceID; }

    void Init(const char* pName, Channel* pBaseChannel, ChannelTree* pTree, const ResourceID& id);
    void Uninit() {}

private:
    friend class ChannelTree;

    ChannelTree* m_pTree;
    Channel* m_pBaseChannel;
    /// Channels naming this one as their base: freeing a channel with none skips the search.
    int m_NumDerived = 0;
    ResourceID m_ResourceID;
    char m_Name[NameSize];
};

class ChannelTree
{
public:
    struct ValidEventMap
    {
        IEventMap* pEventMap;
        /// 0 once removal was requested; skipped by every delivery from then on.
        int isValid;
    };
    typedef ContainerList<ValidEventMap*> ListenerList;
    /// Signature keys: hashed by name, told apart by ArgSig::operator==.
    typedef ArgSigPool::ArgSigHash ArgSigHash;

    struct PendingRemoveEventMap
    {
        Channel* pChannel;
        ValidEventMap* pValidMap;
    };

    struct QueuedEvent
    {
        PackedArgList argList;
        /// The listener list found at queue time; delivery calls whatever valid entries it holds then.
        ListenerList* pListeners;
    };

    /// Two lists: one receives events while the other is delivered.
    class QueuedEventList
    {
    public:
        void Init();
        void Uninit();
        void Add(const QueuedEvent& event) { m_List[m_QueueList].Add(event); }
        /// Flips the receiving list, empties it (it holds the previous flush's delivered events) and
        /// returns the one to deliver.
        ContainerList<QueuedEvent>& SwapQueue();
        /// Drops (and releases) every receiving event bound to `pListeners`, swapping the last into its place.
        void RemoveEventListeners(ListenerList* pListeners);
        unsigned int GetQueuedCount() const { return static_cast<unsigned int>(m_List[m_QueueList].GetSize()); }

    private:
        ContainerList<QueuedEvent> m_List[2];
        unsigned int m_QueueList = 0;
    };

    ChannelTree();
    ~ChannelTree();
    ChannelTree(const ChannelTree&) = delete;
    ChannelTree& operator=(const ChannelTree&) = delete;

    void Init();
    /// Asserts for every channel still allocated.
    void Uninit();

    Channel* AllocChannel(const char* pName, Channel* pBaseChannel, const ResourceID& id);
    /// Removes its listeners (deferred like RemoveEventListener) and, after asserting, any method
    /// or property still registered. Null is ignored.
    void FreeChannel(Channel* pChannel);

    void ExecuteMethod(Channel* pChannel, const ArgList& list);
    void GetProperty(Channel* pChannel, const ArgList& list);
    void SetProperty(Channel* pChannel, const ArgList& list);
    /// Delivers at once: the channel's listeners, then each channel up the chain.
    void SendEvent(Channel* pChannel, const ArgList& list);
    /// Any thread. Copies the arguments once per chain level that has listeners for the signature;
    /// delivered by the next Flush.
    void QueueEvent(Channel* pChannel, const ArgList& list);

    // The tree keeps clones of the maps passed in; callers may pass temporaries.
    void AddEventListener(Channel* pChannel, const IEventMap& map);
    void RemoveEventListener(Channel* pChannel, const IEventMap& map);
    void AddMethod(Channel* pChannel, const IMethodMap& map);
    void RemoveMethod(Channel* pChannel, const IMethodMap& map);
    /// A second get property with the same signature replaces the first.
    void AddGetProperty(Channel* pChannel, const IPropertyMap& map);
    void RemoveGetProperty(Channel* pChannel, const IPropertyMap& map);

    /// Delivers the events queued before it began; events queued meanwhile wait for the next one.
    void Flush();

    /// Events waiting for the next flush (for tests and statistics).
    unsigned int GetQueuedEventCount();
    unsigned int GetChannelCount() const { return m_Initialized ? m_ChannelHash.GetSize() : 0; }
    unsigned int GetPendingRemoveCount() const { return m_Initialized ? m_PendingRemoveEventMaps.GetSize() : 0; }

private:
    typedef ContainerHashTable<ArgSig, ListenerList*, ArgSigHash> EventTable;
    typedef ContainerHashTable<ArgSig, IMethodMap*, ArgSigHash> MethodTable;
    typedef ContainerHashTable<ArgSig, IPropertyMap*, ArgSigHash> PropertyTable;
    // Channels are keyed by their address.
    template <class V> using ChannelTable = ContainerHashTable<unsigned long, V, StandardHash<unsigned long>>;

    static unsigned long Key(const Channel* pChannel) { return reinterpret_cast<unsigned long>(pChannel); }
    ValidEventMap* GetValidEventMap(Channel* pChannel, const IEventMap& map);
    void RemoveEventMap(Channel* pChannel, ValidEventMap* pValidMap);
    void ProcessPendingEventMaps();
    ListenerList* FindListeners(Channel* pChannel, const ArgSig& sig);
    void DeliverTo(ListenerList* pListeners, const ArgList& list);
    void DropProperties(Channel* pChannel, ChannelTable<PropertyTable*>& table, const char* pKind);

    Lock m_Lock;
    int m_LockListeners;
    bool m_ProcessingPending;
    bool m_Initialized;
    ChannelTable<Channel*> m_ChannelHash;
    ChannelTable<EventTable*> m_ChannelEventHash;
    ChannelTable<MethodTable*> m_ChannelMethodHash;
    ChannelTable<PropertyTable*> m_ChannelGetPropertyHash;
    ChannelTable<PropertyTable*> m_ChannelSetPropertyHash;
    QueuedEventList m_QueuedEvents;
    ContainerList<PendingRemoveEventMap> m_PendingRemoveEventMaps;
    /// Channels freed during a delivery: the walk up the chain may still read them, so they are
    /// deleted when the delivery ends.
    ContainerList<Channel*> m_DeferredFrees;
};
