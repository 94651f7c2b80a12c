/*
 * Keeps one reference-counted handle per resource id and attaches the resource to it when that
 * resource is added. Init builds the tables, registers the base types and adds the proxy whose
 * channel serves the whole system. AddResource then links a resource to its handle, channel, tick
 * position and name, and RemoveResource undoes this, leaving Uninit and deletion to the caller. A
 * handle outlives its resource while references remain, and outlives its references while a
 * resource is attached. m_Lock guards the handles and their counts, and is let go before calls
 * into the channel tree.
 */
#include "Tools/Engine/Core/ResourceSystem.h"

#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/Thread.h"

#include "Tools/Engine/Foundation/MemoryManager.h"

#include <cstring>

/// Private: one per registered type; counts as a resource of the type it stands for.
class ResourceSystem::ResourceTypeResource : public Resource
{
public:
    void Init(const ResourceType& type)
    {
        // Type resources share the name given below, and GetResourceList filters them out by it,
        // so the two strings must stay equal.
        m_EmbeddedType = type;
        Resource::Init("ResourceTypeResource", false);
    }
    ResourceType* GetResourceType() const override { return const_cast<ResourceType*>(&m_EmbeddedType); }
    Channel* CreateChannel(ChannelTree* pTree) override
    {
        // A type's channel is placed under its base type's channel, which is one reason why bases
        // register first; a root type passes null.
        ResourceType* pBase = m_EmbeddedType.GetBaseType();
        return pTree->AllocChannel(m_EmbeddedType.ToString(), pBase ? pBase->GetChannel() : nullptr, m_ResourceID);
    }

    ResourceType m_EmbeddedType;
};

namespace
{
// Stands in for the engine until one is installed: no renderer, so removal is always safe.
class DefaultHost : public IResourceSystemHost
{
public:
    float GetTimestamp() override { return 0.0f; }
    float GetDeltaSecondsClamp() override { return 0.1f; }
    bool InRenderSafeBlock() override { return true; }
    float GetGlobalTimeScale() override { return 1.0f; }
    void SetEngineTimeScale(float) override {}
    void ReadTimingControls(TimingControlInputs*) override {}
};

DefaultHost s_DefaultHost;
} // namespace

VQ_DEFINE_RESOURCE_TYPE(ResourceSystem::ResourceSystemProxy, "ResourceSystem::ResourceSystemProxy", "SystemResource",
                        nullptr)

ResourceSystem* ResourceSystem::Instance()
{
    // Never destroyed: resources and handles may still be referenced while the program exits.
    static ResourceSystem* s_pInstance = new ResourceSystem;
    return s_pInstance;
}

ResourceSystem::ResourceSystem()
    : m_pHandleLogger(nullptr), m_pProxyResource(nullptr), m_TimeScale(1.0f), m_LastGlobalTimeScale(1.0f),
      m_SlowMotion(false), m_FastForward(false), m_Paused(0), m_TimingControlsActive(false), m_StepPaused(false),
      m_pHost(&s_DefaultHost)
{
}

void ResourceSystem::SetHost(IResourceSystemHost* pHost)
{
    // The fallback lets RemoveResource use m_pHost without a null check.
    m_pHost = pHost ? pHost : &s_DefaultHost;
}

void ResourceSystem::Init()
{
    // The counter turns odd here and even again at the end of Uninit, and IsRunning tests that low
    // bit: 0 before the first Init, 1 while running, 2 after Uninit, 3 in the next run. Init and
    // Uninit must therefore alternate.
    m_Generation.fetch_add(1, std::memory_order_acq_rel);
    m_pProxyResource = nullptr;
    {
        AllocationScope heap("Engine", "ResourceSystem");
        m_ResourceSerializerHash.Init(64, 64, 1.0f);
        m_ResourceTypeHash.Init(32, 32, 1.0f);
        m_ResourceNameLookup.Init(128, 128, 1.0f);
        m_ResourceOrderedTypes.Init(32);
        m_HandedOverChannels.Init(8);
        m_RenderSafeHandles.Init(1024);
    }
    // The tree comes before the types, because adding a type resource asks it for a channel.
    m_ChannelTree.Init();
    m_ResourceManager.Init(&m_ChannelTree);

    // The order matters: AddResourceType finds a base by name, and the proxy's type names
    // SystemResource as its base.
    Resource::Register();
    SystemResource::Register();
    ResourceSystemProxy::Register();

    ResourceSystemProxy* pProxy = new ResourceSystemProxy;
    pProxy->Init("ResourceSystemResource", false);
    AddResource(pProxy);

    // The singleton outlives a run, so the timing and pause state of an earlier run is cleared
    // here.
    m_FastForward = false;
    m_SlowMotion = false;
    m_StepPaused = false;
    m_TimingControlsActive = false;
    m_Paused = 0;
    m_TimeScale = 1.0f;
    m_LastGlobalTimeScale = 1.0f;
    m_pHandleLogger = nullptr;

    // This reference is kept until Uninit. Before this line GetChannel returns null, so a Pause
    // would be counted but send no event.
    m_pProxyResource = GetHandle(pProxy->GetResourceID());
}

void ResourceSystem::Uninit()
{
    if (m_pProxyResource)
    {
        Resource* pProxy = m_pProxyResource->m_pResource;
        if (pProxy)
        {
            // Removal comes first because it clears the handle's resource; with one still
            // attached, the release below could not free the handle.
            RemoveResource(pProxy);
            pProxy->Uninit();
            delete pProxy;
        }
        ReleaseHandle(m_pProxyResource);
        m_pProxyResource = nullptr;
    }

    // The table's references: one per type, the same handles as the ordered list's.
    for (int i = 0; i < m_ResourceOrderedTypes.GetSize(); ++i)
    {
        ResourceHandle* pHandle = m_ResourceOrderedTypes[i];
        bool listed;
        {
            ScopeLock lock(m_Lock);
            // The table is keyed by text inside the type resource, so the entry has to go before
            // the next loop deletes that resource.
            listed = m_ResourceTypeHash.Remove(
                static_cast<ResourceTypeResource*>(pHandle->m_pResource)->m_EmbeddedType.ToString());
        }
        if (listed)
            ReleaseHandle(pHandle);
    }

    // Derived types first, so no type channel is freed under a derived one.
    for (int i = m_ResourceOrderedTypes.GetSize(); i-- > 0;)
    {
        ResourceHandle* pHandle = m_ResourceOrderedTypes[i];
        Resource* pTypeResource = pHandle->m_pResource;
        if (pTypeResource)
        {
            m_ResourceManager.RemoveFromTickList(pTypeResource);
            {
                ScopeLock lock(m_Lock);
                // Detaching lets the release below free the handle. A type handle held by nobody
                // else has two references after registration, one after the first loop and none
                // after this release, and it is freed along with its channel.
                pHandle->m_pResource = nullptr;
            }
            pTypeResource->Uninit();
            delete pTypeResource;
        }
        ReleaseHandle(pHandle);
    }
    m_ResourceOrderedTypes.UnInit();

    // Whatever still frees channels has to run before m_ChannelTree.Uninit: first the channels
    // handed over by other threads, then those of leftover handles in the manager's Uninit.
    FreeHandedOverChannels();
    m_ResourceManager.Uninit();

    {
        ScopeLock lock(m_Lock);
        m_ResourceNameLookup.UnInit();
        m_ResourceSerializerHash.UnInit();
        m_ResourceTypeHash.UnInit();
    }
    m_HandedOverChannels.UnInit();
    m_RenderSafeHandles.UnInit();
    m_ChannelTree.Uninit();
    // Moved last, so IsRunning stays true while the tables are being torn down.
    m_Generation.fetch_add(1, std::memory_order_acq_rel);
}

void ResourceSystem::ResourceManager::Init(ChannelTree* pTree)
{
    m_pChannelTree = pTree;
    AllocationScope heap("Engine", "ResourceSystem");
    m_ResourceHash.Init(1024, 128, 1.0f);
    m_ResourceList.Init(1024);
}

void ResourceSystem::ResourceManager::Uninit()
{
    // Leftover resources are reported but not deleted; they belong to whoever created them.
    for (int i = 0; i < m_ResourceList.GetSlotCount(); ++i)
    {
        Resource* pResource = m_ResourceList.GetSlot(i);
        if (!pResource)
            continue;
        VQASSERT(FALSE, "ResourceManager::Uninit called when Resource: %s/%s/ is still loaded\n",
                 pResource->GetResourceID().ToString(), pResource->GetName());
    }
    const char* pKey;
    ResourceHandle* pHandle;
    m_ResourceHash.EnumReset();
    while (m_ResourceHash.EnumNext(&pKey, &pHandle))
    {
        VQASSERT(FALSE, "ResourceManager::Uninit called when ResourceHandle: %s has a refcount of %d\n",
                 pHandle->m_ResourceID.ToString(), static_cast<int>(pHandle->m_RefCount));
        // The key is the handle's own id text, so the entry is removed before the handle is
        // deleted. The handle goes whatever its count, so a pointer kept elsewhere must not be
        // used after this.
        m_ResourceHash.Remove(pKey);
        m_pChannelTree->FreeChannel(pHandle->m_pChannel);
        delete pHandle;
    }
    m_ResourceHash.UnInit();
    m_ResourceList.UnInit();
}

// The table ignores case, so ids that differ only in case share one handle, which keeps the
// spelling of the first request, although ResourceID's own comparison is exact. A new handle
// starts at 0 and the increment below counts the caller, so it is returned with a count of 1.
ResourceHandle* ResourceSystem::ResourceManager::GetHandle(const ResourceID& id)
{
    ResourceHandle* pHandle = nullptr;
    if (!m_ResourceHash.Get(id.ToString(), &pHandle))
    {
        AllocationScope heap("Engine", "ResourceSystem");
        pHandle = new ResourceHandle;
        pHandle->m_RefCount = 0;
        pHandle->m_ResourceID = id;
        pHandle->m_pResource = nullptr;
        pHandle->m_pChannel = nullptr;
        // Keyed by the handle's own text, which lives exactly as long as the entry.
        m_ResourceHash.Add(pHandle->m_ResourceID.ToString(), pHandle);
    }
    ++pHandle->m_RefCount;
    return pHandle;
}

bool ResourceSystem::ResourceManager::AddResource(Resource* pResource)
{
    ResourceSystem* pSystem = ResourceSystem::Instance();
    ResourceHandle* pHandle;
    bool needsChannel = false;
    bool refused = false;
    {
        ScopeLock lock(pSystem->m_Lock);
        // This temporary reference holds the handle while the lock is dropped to create the
        // channel. For a new id the count goes to 1 here and back to 0 at the final release, yet
        // the handle stays because a resource is attached by then.
        pHandle = GetHandle(pResource->GetResourceID());
        if (pHandle->m_pResource)
        {
            VQASSERT(NULL == pHandle->m_pResource, "AddResource called on Resource %s/%s, which was already added",
                     pResource->GetResourceID().ToString(), pResource->GetName());
            // The resource already under the id keeps it. Taking the id over would leave that one
            // ticking under a handle that no longer names it, and its removal would miss its own
            // entries; the refused one is left out of every table, so removing it later is harmless.
            refused = true;
        }
        else
        {
            pHandle->m_pResource = pResource;
            // A handle still referenced after its resource was removed keeps its channel, so a
            // resource added later under that id takes over the old channel and its own
            // CreateChannel is not called.
            needsChannel = !pHandle->m_pChannel;
        }
    }
    if (refused)
    {
        pSystem->ReleaseHandle(pHandle);
        return false;
    }
    // The channel tree is never called under the system's lock (its own lock comes first).
    if (needsChannel)
    {
        Channel* pChannel = pResource->CreateChannel(m_pChannelTree);
        ScopeLock lock(pSystem->m_Lock);
        pHandle->m_pChannel = pChannel;
    }
    // Joining the tick list comes last, when the handle already has its resource and channel.
    OrderTick(pResource);
    pSystem->ReleaseHandle(pHandle);
    return true;
}

void ResourceSystem::ResourceManager::RemoveFromTickList(Resource* pResource)
{
    m_ResourceList.Remove(pResource);
}

// Only detaches the resource; Uninit and delete are left to the caller, as ResourceSystem::Uninit
// does for the proxy.
void ResourceSystem::ResourceManager::RemoveResource(Resource* pResource)
{
    VQASSERT_MAIN_THREAD();
    ResourceSystem* pSystem = ResourceSystem::Instance();
    VQASSERT(TRUE == pSystem->m_pHost->InRenderSafeBlock(),
             "Multithreaded Rendering Bug: Function should never be deleted while the renderer is running");
    ResourceHandle* pHandle;
    {
        ScopeLock lock(pSystem->m_Lock);
        // The reference taken here is what lets an unreferenced handle die. A resource nobody
        // refers to has a handle with count 0; this makes it 1, the resource is detached, and the
        // release at the end brings it back to 0 and frees handle and channel.
        pHandle = GetHandle(pResource->GetResourceID());
    }
    RemoveFromTickList(pResource);
    {
        // Another object added under the same id keeps its attachment.
        ScopeLock lock(pSystem->m_Lock);
        if (pHandle->m_pResource == pResource)
            pHandle->m_pResource = nullptr;
    }
    pSystem->ReleaseHandle(pHandle);
}

void ResourceSystem::ResourceManager::OrderTick(Resource* pResource)
{
    m_ResourceList.Add(pResource);
}

void ResourceSystem::ResourceManager::ReorderTick(Resource* pResource)
{
    // The list is kept in tick order, so a resource whose order has changed is taken out and added
    // again.
    RemoveFromTickList(pResource);
    OrderTick(pResource);
}

// Returns null for a null or unknown name. No reference is taken: RemoveResource refuses type
// resources, so the pointer holds until Uninit.
Resource* ResourceSystem::GetTypeResource(const char* pName)
{
    ScopeLock lock(m_Lock);
    ResourceHandle* pHandle = nullptr;
    return pName && m_ResourceTypeHash.Get(pName, &pHandle) ? pHandle->m_pResource : nullptr;
}

void ResourceSystem::AddResourceType(const char* pName, const char* pBaseName, IResourceSerializer* pSerializer)
{
    ResourceType* pBaseType = nullptr;
    if (pBaseName)
    {
        ResourceTypeResource* pBase = static_cast<ResourceTypeResource*>(GetTypeResource(pBaseName));
        bool success = pBase != nullptr;
        VQASSERT(success, "Type '%s' needs BaseType '%s' added to the ResourceSystem", pName, pBaseName);
        if (pBase)
            pBaseType = &pBase->m_EmbeddedType;
    }
    ResourceType newType(pName, pBaseType);
    {
        ScopeLock lock(m_Lock);
        // Checked before anything is allocated or added, so a duplicate leaves the tables as they
        // were.
        if (m_ResourceTypeHash.Exists(newType.ToString()))
        {
            VQASSERT(FALSE == m_ResourceTypeHash.Exists(newType.ToString()), "ResourceType: %s is already registered",
                     newType.ToString());
            // The registered type stays; a second type resource under one name would shadow it.
            return;
        }
    }

    AllocationScope heap("Engine", "ResourceSystem");
    ResourceTypeResource* pTypeResource = new ResourceTypeResource;
    pTypeResource->Init(newType);
    AddResource(pTypeResource);

    // Two references are taken on purpose, this one for the ordered list and the next for the type
    // table. Uninit gives them back in two separate loops.
    ResourceHandle* pHandle = GetHandle(pTypeResource->GetResourceID());
    m_ResourceOrderedTypes.Add(pHandle);
    IncHandleRefCount(pHandle);
    {
        ScopeLock lock(m_Lock);
        // The key must be the text of the embedded type, which lives as long as the type resource;
        // newType is a local and is gone on return.
        m_ResourceTypeHash.Add(pTypeResource->m_EmbeddedType.ToString(), pHandle);
        // Serializers are filed under their own namespace rather than the type name, and
        // CreateResource and LoadResource search by that. A type registered without one cannot be
        // created through them.
        if (pSerializer)
            m_ResourceSerializerHash.Add(pSerializer->GetNamespace(), pSerializer);
    }
}

ResourceType* ResourceSystem::GetResourceType(const char* pName)
{
    ResourceTypeResource* pTypeResource = static_cast<ResourceTypeResource*>(GetTypeResource(pName));
    bool success = pTypeResource != nullptr;
    VQASSERT(success, "ResourceType: %s not added to ResourceSystem", pName);
    return pTypeResource ? &pTypeResource->m_EmbeddedType : nullptr;
}

bool ResourceSystem::DoesTypeExist(const char* pName)
{
    ScopeLock lock(m_Lock);
    return pName && m_ResourceTypeHash.Exists(pName);
}

ResourceHandle* ResourceSystem::GetTypeHandle(const char* pName)
{
    ScopeLock lock(m_Lock);
    ResourceHandle* pHandle = nullptr;
    bool success = pName && m_ResourceTypeHash.Get(pName, &pHandle);
    VQASSERT(success, "ResourceType: %s not added to ResourceSystem", pName);
    if (!success)
        return nullptr;
    // Counted under the same lock as the lookup, so another thread cannot release the handle in
    // between.
    ++pHandle->m_RefCount;
    return pHandle;
}

// Takes no reference and returns null quietly for an unknown type, where GetTypeHandle asserts.
Channel* ResourceSystem::GetResourceTypeChannel(const ResourceType& type)
{
    ScopeLock lock(m_Lock);
    ResourceHandle* pHandle = nullptr;
    return m_ResourceTypeHash.Get(type.ToString(), &pHandle) ? pHandle->m_pChannel : nullptr;
}

// Picks the serializer and allocates; pSerializer is not read here. LoadResource, called with the
// same namespace, fills the object.
Resource* ResourceSystem::CreateResource(const char* pNamespace, ObjectSerializer* pSerializer)
{
    IResourceSerializer* pResourceSerializer = nullptr;
    if (!pNamespace || !m_ResourceSerializerHash.Get(pNamespace, &pResourceSerializer))
    {
        VQASSERT(FALSE, "Unable to find serializer for %s", pNamespace);
        return nullptr;
    }
    return pResourceSerializer->Alloc();
}

void ResourceSystem::LoadResource(const char* pNamespace, Resource* pResource, ObjectSerializer* pSerializer)
{
    IResourceSerializer* pResourceSerializer = nullptr;
    if (!pNamespace || !m_ResourceSerializerHash.Get(pNamespace, &pResourceSerializer))
    {
        VQASSERT(FALSE, "Unable to find serializer for %s", pNamespace);
        return;
    }
    pResourceSerializer->Deserialize(pResource, pSerializer);
}

ResourceHandle* ResourceSystem::GetHandle(const ResourceID& id)
{
    ScopeLock lock(m_Lock);
    ResourceHandle* pHandle = m_ResourceManager.GetHandle(id);
    // Handles fetched through GetHandleByName or GetTypeHandle are counted directly and do not
    // reach the logger.
    if (m_pHandleLogger)
        m_pHandleLogger->Add(pHandle);
    return pHandle;
}

// A handle exists from the first request for its id, so true does not mean that a resource is
// loaded; IsAdded answers that.
bool ResourceSystem::DoesHandleExist(const ResourceID& id)
{
    ScopeLock lock(m_Lock);
    return m_ResourceManager.m_ResourceHash.Exists(id.ToString());
}

ResourceHandle* ResourceSystem::FindHandle(const ResourceID& id)
{
    ScopeLock lock(m_Lock);
    ResourceHandle* pHandle = nullptr;
    return m_ResourceManager.m_ResourceHash.Get(id.ToString(), &pHandle) ? pHandle : nullptr;
}

ResourceHandle* ResourceSystem::GetHandleByName(const char* pName)
{
    ScopeLock lock(m_Lock);
    ResourceHandle* pHandle = nullptr;
    if (!pName || !m_ResourceNameLookup.Get(pName, &pHandle))
        return nullptr;
    ++pHandle->m_RefCount;
    return pHandle;
}

void ResourceSystem::IncHandleRefCount(ResourceHandle* pHandle)
{
    ScopeLock lock(m_Lock);
    if (!pHandle)
    {
        VQASSERT(pHandle, "ResourceManager::IncHandleRefCount - Handle is NULL");
        return;
    }
    ++pHandle->m_RefCount;
}

void ResourceSystem::ReleaseHandle(ResourceHandle* pHandle)
{
    Channel* pChannel = nullptr;
    {
        ScopeLock lock(m_Lock);
        if (!pHandle)
        {
            VQASSERT(pHandle, "ResourceManager::ReleaseHandle - Handle is NULL");
            return;
        }
        // A count of 0 is normal for a handle whose resource is attached but not referenced, so a
        // release too many is caught before the decrement.
        if (pHandle->m_RefCount == 0)
        {
            VQASSERT(pHandle->m_RefCount > 0, "ResourceManager::ReleaseHandle - Handle %s refcount is already 0",
                     pHandle->m_ResourceID.ToString());
            return;
        }
        // Both conditions must hold before the handle is freed. Going from 2 to 1 returns here,
        // and so does 1 to 0 with a resource attached; in that case the release in RemoveResource
        // frees the handle later.
        if (--pHandle->m_RefCount != 0 || pHandle->m_pResource)
            return;
        // The entry's key lies inside the handle, and the channel is needed after the delete, so
        // both are dealt with first.
        m_ResourceManager.m_ResourceHash.Remove(pHandle->m_ResourceID.ToString());
        pChannel = pHandle->m_pChannel;
        delete pHandle;
        if (pChannel && !Thread::IsMainThread())
        {
            // Channels belong to the main thread; it frees this one at the next flush.
            m_HandedOverChannels.Add(pChannel);
            return;
        }
    }
    // Outside the system's lock: freeing a channel takes the channel tree's lock.
    if (pChannel)
        m_ChannelTree.FreeChannel(pChannel);
}

// Takes one channel at a time from the end of the list, holding the lock for the removal and not
// for the free. Other threads can hand over more in the meantime; the loop ends when it finds the
// list empty.
void ResourceSystem::FreeHandedOverChannels()
{
    for (;;)
    {
        Channel* pChannel;
        {
            ScopeLock lock(m_Lock);
            if (m_HandedOverChannels.GetSize() == 0)
                return;
            pChannel = m_HandedOverChannels.Remove(m_HandedOverChannels.GetSize() - 1);
        }
        m_ChannelTree.FreeChannel(pChannel);
    }
}

unsigned int ResourceSystem::GetHandleCount()
{
    ScopeLock lock(m_Lock);
    NoCaseNameTable<ResourceHandle*>& handles = m_ResourceManager.m_ResourceHash;
    // A table without capacity, as before Init, is reported as 0 without being asked for its size.
    return handles.GetCapacity() > 0 ? static_cast<unsigned int>(handles.GetSize()) : 0;
}

void ResourceSystem::AddResource(Resource* pResource)
{
    VQASSERT_MAIN_THREAD();
    // A resource refused for its id must not get a name entry either, since the name would lead to
    // the handle of the resource already there. AddNameToLookup lets a resource stay out of the
    // name table.
    if (!m_ResourceManager.AddResource(pResource) || !pResource->AddNameToLookup())
        return;

    ResourceHandle* pReplaced = nullptr;
    {
        ScopeLock lock(m_Lock);
        if (m_ResourceNameLookup.Exists(pResource->GetName()))
        {
            VQASSERT(FALSE == m_ResourceNameLookup.Exists(pResource->GetName()),
                     "A resource named %s already exists in the resource name lookup", pResource->GetName());
            // The entry is keyed by the new resource's own name from now on.
            m_ResourceNameLookup.Remove(pResource->GetName(), nullptr, &pReplaced);
        }
        // The name table owns this reference. When a second resource takes a name already in use,
        // the newer one wins and the older entry's reference is released below, after the lock is
        // let go, because a release may free a channel.
        m_ResourceNameLookup.Add(pResource->GetName(), m_ResourceManager.GetHandle(pResource->GetResourceID()));
    }
    if (pReplaced)
        ReleaseHandle(pReplaced);
}

bool ResourceSystem::IsAdded(Resource* pResource)
{
    if (!pResource)
        return false;
    ScopeLock lock(m_Lock);
    ResourceHandle* pHandle = nullptr;
    // Comparing the pointer matters: a resource refused by AddResource shares its id with another,
    // so finding a handle is not enough.
    return m_ResourceManager.m_ResourceHash.Get(pResource->GetResourceID().ToString(), &pHandle) &&
           pHandle->m_pResource == pResource;
}

void ResourceSystem::RemoveResource(Resource* pResource)
{
    VQASSERT_MAIN_THREAD();
    if (dynamic_cast<ResourceTypeResource*>(pResource))
    {
        VQASSERT(false == (dynamic_cast<ResourceTypeResource*>(pResource) != nullptr),
                 "ResourceTypeResource is private to the ResourceSystem and should not be removed");
        return;
    }

    ResourceHandle* pNamed = nullptr;
    {
        ScopeLock lock(m_Lock);
        ResourceHandle* pHandle = nullptr;
        // The resource comparison protects a newer holder of the same name: if a second resource
        // replaced this one in the table, removing the first leaves the second's entry alone.
        if (m_ResourceNameLookup.Get(pResource->GetName(), &pHandle) && pHandle->m_pResource == pResource)
        {
            pNamed = pHandle;
            m_ResourceNameLookup.Remove(pResource->GetName());
        }
    }
    if (pNamed)
        ReleaseHandle(pNamed);

    m_ResourceManager.RemoveResource(pResource);
}

void ResourceSystem::ReorderTick(Resource* pResource)
{
    m_ResourceManager.ReorderTick(pResource);
}

// Sets B's order once from A's current one: with A at 2.0, B moves to 3.0, even if it stood at
// 10.0. Later changes to A don't carry over, so chains must be declared from the front. With A, B
// and C at 0, linking B to C before A to B leaves both B and C at 1.0.
void ResourceSystem::CreateDependency(ResourceHandle* pHandleA, ResourceHandle* pHandleB)
{
    VQASSERT_MAIN_THREAD();
    Resource* pA = ResourceHandle::GetResource(pHandleA, __FILE__, __LINE__);
    Resource* pB = ResourceHandle::GetResource(pHandleB, __FILE__, __LINE__);
    if (!pA || !pB)
        return;
    pB->SetTickOrder(pA->GetTickOrder() + 1.0f);
    ReorderTick(pB);
}

void ResourceSystem::GetResourceList(ResourceHandleList* pList, const ResourceType& type, bool derivedTypes)
{
    ResourceTickList& list = m_ResourceManager.m_ResourceList;
    for (int i = 0; i < list.GetSlotCount(); ++i)
    {
        Resource* pResource = list.GetSlot(i);
        if (!pResource)
            continue;
        const ResourceType* pType = pResource->GetResourceType();
        const bool matches = derivedTypes ? pType->IsTypeOf(type) : *pType == type;
        // Type resources report the type they stand for and would match as if they were instances,
        // so they are sorted out by name.
        if (!matches || std::strcmp(pResource->GetName(), "ResourceTypeResource") == 0)
            continue;
        ResourceHandle* pHandle = GetHandle(pResource->GetResourceID());
        pList->Add(pHandle);
        ReleaseHandle(pHandle);
    }
}

// Unlike the overload above, this one does no filtering, so the type resources are in the result
// too.
void ResourceSystem::GetResourceList(ResourceHandleList* pList)
{
    ResourceTickList& list = m_ResourceManager.m_ResourceList;
    for (int i = 0; i < list.GetSlotCount(); ++i)
    {
        if (!list.GetSlot(i))
            continue;
        ResourceHandle* pHandle = GetHandle(list.GetSlot(i)->GetResourceID());
        pList->Add(pHandle);
        ReleaseHandle(pHandle);
    }
}

void ResourceSystem::Pause(bool pause)
{
    Channel* pChannel = GetChannel();
    if (pause)
    {
        if (!IsPaused() && pChannel)
            pChannel->SendEvent(ArgList("Paused"));
        ++m_Paused;
        return;
    }
    // Two nested pauses take the counter from 0 to 2 and back: "Paused" goes out at 0 and
    // "Unpaused" at 1, while the inner pair sends nothing. An unpause too many sends no event and
    // leaves the counter at 0.
    if (m_Paused == 1 && pChannel)
        pChannel->SendEvent(ArgList("Unpaused"));
    if (m_Paused > 0)
        --m_Paused;
    else
        VQASSERT(false, "ERROR: Attempting to unpause when m_Paused semaphore is %d!", m_Paused);
}

Channel* ResourceSystem::GetChannel()
{
    // Null before Init has stored the proxy's handle and again after Uninit, so callers test the
    // result as Pause does.
    return m_pProxyResource ? m_pProxyResource->GetChannel() : nullptr;
}
