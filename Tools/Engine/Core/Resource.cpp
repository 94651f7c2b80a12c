/*
 * Implements the life cycle shared by engine objects: type lookup, initialisation, teardown and
 * access to the counted handle. The serializer and name-only Init overloads both end in the
 * id-based one, which arms m_RequiresUninit; Uninit must then run before the destructor. GetHandle
 * fetches the handle on first use and keeps one reference for the resource itself, which Uninit
 * gives back.
 */
#include "Tools/Engine/Core/Resource.h"

#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/PlatformStream.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/Heap.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/String.h"

void Resource::Register()
{
    ResourceSystem::Instance()->AddResourceType("Resource", nullptr, nullptr);
}

ResourceType* Resource::LoadResourceType()
{
    return ResourceSystem::Instance()->GetResourceType("Resource");
}

ResourceType* ResourceTypeCache::Get(const char* pName)
{
    ResourceSystem* pSystem = ResourceSystem::Instance();
    // Read before the lookup, so if the system restarts in between, the result is filed under the
    // old generation and looked up again.
    const unsigned generation = pSystem->GetGeneration();
    // This acquire pairs with the release store below: a thread that sees the matching generation
    // also sees the type pointer written before it.
    if (m_Generation.load(std::memory_order_acquire) == generation)
        return m_pType.load(std::memory_order_relaxed);
    ResourceType* pType = pSystem->GetResourceType(pName);
    // An unregistered name is asked again next time rather than cached as null.
    if (pType)
    {
        m_pType.store(pType, std::memory_order_relaxed);
        m_Generation.store(generation, std::memory_order_release);
    }
    return pType;
}

ResourceType* Resource::StaticType()
{
    static ResourceTypeCache s_Type;
    return s_Type.Get("Resource");
}

ResourceType* Resource::GetResourceType() const
{
    return StaticType();
}

Resource::Resource()
    : m_pHandle(nullptr), m_RequiresUninit(0), m_TickOrder(1000.0f), m_TickInterval(0.0f), m_LastTickTimestamp(0.0f),
      m_AddNameToLookup(false), m_HeapID(0)
{
    m_Name[0] = 0;
    // Ticks later run with the heap that was current here, so their allocations land beside the object.
    Heap* pHeap = MemoryManager::Instance().GetCurrentHeap();
    if (pHeap)
        m_HeapID = pHeap->GetHeapID();
}

Resource::~Resource()
{
    // The flag starts at 0, so an object that was never initialised may be deleted without Uninit.
    VQASSERT(!m_RequiresUninit, "Uninit has not been called on this Resource, yet this Resource is being deleted!");
}

void Resource::Init(ObjectSerializer* pSerializer)
{
    // Fields missing from a short or damaged blob keep these defaults.
    ResourceID id;
    char name[NameSize] = {};
    int addNameToLookup = 0;
    float tickOrder = 1000.0f;
    const void* pData = nullptr;
    int size = 0;
    // An absent or empty blob asserts in the stream and reads nothing.
    pSerializer->GetBytes("ResourceData", &pData, &size);
    PlatformStream stream(pData, static_cast<u32>(size > 0 ? size : 0));
    // The order of these reads is the blob's layout. The id fills bytes 0 to 36; a name of "Door"
    // takes 5 bytes with its terminator, which puts the lookup flag at offset 42 and the tick
    // order at 46.
    stream.Get(&id, 1);
    stream.GetString(name, sizeof(name));
    stream.Get(&addNameToLookup, 1);
    stream.Get(&tickOrder, 1);
    VQASSERT(size <= 0 || !stream.HasFailed(), "ResourceData of %s is too short (%d bytes)", id.ToString(), size);
    // This call resets the tick order and lookup flag, so the values from the blob must be stored
    // after it.
    Init(id, name, false);
    m_TickOrder = tickOrder;
    // Only exactly 1 turns the lookup on; any other value counts as false.
    m_AddNameToLookup = addNameToLookup == 1;
}

void Resource::Init(const ResourceID& id, const char* pName, bool addNameToLookup)
{
    m_ResourceID = id;
    m_AddNameToLookup = addNameToLookup;
    m_TickOrder = 1000.0f;
    m_TickInterval = 0.0f;
    m_LastTickTimestamp = 0.0f;
    // The name-only overload passes m_Name itself, which must not be copied onto itself.
    if (pName != m_Name)
        String::Copy(m_Name, pName ? pName : "", sizeof(m_Name));
    m_RequiresUninit = 1;
}

void Resource::Init(const char* pName, bool addNameToLookup)
{
    String::Copy(m_Name, pName ? pName : "", sizeof(m_Name));
    Init(ResourceID::Create(), m_Name, addNameToLookup);
}

void Resource::Uninit()
{
    // Existence is checked first because the scope below would otherwise create a handle for an id
    // that has none. The resource must already be detached from its handle at this point.
    if (!m_ResourceID.IsEmpty() && ResourceSystem::Instance()->DoesHandleExist(m_ResourceID))
    {
        ResourceHandleScope scope(m_ResourceID);
        Resource* pResource = scope.GetHandle()->m_pResource;
        VQASSERT(this != pResource, "Resource %s is being uninitialized but is still bound with a ResourceHandle",
                 m_ResourceID.ToString());
    }
    if (m_pHandle)
    {
        m_pHandle->Release();
        m_pHandle = nullptr;
    }
    VQASSERT(m_RequiresUninit, "Uninitialize entity already called");
    m_RequiresUninit = 0;
}

Channel* Resource::CreateChannel(ChannelTree* pTree)
{
    ResourceType* pType = GetResourceType();
    return pTree->AllocChannel(pType->ToString(), pType->GetChannel(), m_ResourceID);
}

ResourceHandle* Resource::GetHandle()
{
    // The reference fetched here stays with the resource and AddRef makes the caller's, so the
    // first call adds two references and later calls add one.
    if (!m_pHandle)
        m_pHandle = ResourceSystem::Instance()->GetHandle(m_ResourceID);
    m_pHandle->AddRef();
    return m_pHandle;
}

Channel* Resource::GetChannel()
{
    ResourceHandle* pHandle = GetHandle();
    Channel* pChannel = pHandle->GetChannel();
    // The resource's own reference keeps the handle, and with it the channel, alive after this
    // release.
    pHandle->Release();
    return pChannel;
}

VQ_DEFINE_RESOURCE_TYPE(SystemResource, "SystemResource", "Resource", nullptr)
