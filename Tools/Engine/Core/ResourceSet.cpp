/*
 * Builds groups of entities from level data and relays calls to their members. LoadResourceSets
 * walks the "Sets" children, InstantiateResourceSet makes one set through the resource system's
 * serializer table, and Init turns the member ids into handles. The overridden state, event and
 * component calls then run through PassOn, which asks the handles for their resources anew at call
 * time, so nothing here caches a member pointer. A set that has been loaded needs Uninit before it
 * is deleted.
 */
#include "Tools/Engine/Core/ResourceSet.h"

#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/Heap.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/ProfilerAllocTracker.h"

#include <typeinfo>

Resource::DefaultSerializer<ResourceSet> ResourceSet::s_Serializer("QN.Data.Level.SetEntityData");

VQ_DEFINE_RESOURCE_TYPE(ResourceSet, "ResourceSet", "Entity", &ResourceSet::s_Serializer)

ResourceSet::ResourceSet() : m_PassingOn(false) {}

ResourceSet::~ResourceSet() {}

void ResourceSet::Init(ObjectSerializer* pSerializer)
{
    {
        // The braces end the entity's namespace scope before the set's own "SetNodeGuids" entries
        // are read.
        SerializerScope scope(Entity::GetNamespace(), pSerializer);
        Entity::Init(pSerializer);
    }
    const int count = pSerializer->GetNumChildren("SetNodeGuids");
    m_ResourceHandleList.Init(count > 0 ? count : 1, 0, 0x7FFFFFFF);
    ResourceSystem* pSystem = ResourceSystem::Instance();
    pSerializer->EnumChildren("SetNodeGuids");
    while (pSerializer->EnumNext())
    {
        ResourceID id;
        if (!pSerializer->ReadResourceID(&id))
            continue;
        // The list takes its own reference; the lookup's is given back.
        ResourceHandle* pHandle = pSystem->GetHandle(id);
        // GetHandle makes a handle even for an id with no resource yet, which is how a member may
        // load after the set. An id that can't be read is skipped, so five entries with one
        // unreadable lead to four Add calls.
        m_ResourceHandleList.Add(pHandle);
        pSystem->ReleaseHandle(pHandle);
    }
    pSerializer->EnumEnd();
}

void ResourceSet::Uninit()
{
    m_ResourceHandleList.Uninit();
    Entity::Uninit();
}

template <class Call> void ResourceSet::PassOn(Call call)
{
    VQASSERT(!m_PassingOn, "ResourceSet %s is a member of itself", GetName());
    // The nested call is dropped while the outer loop carries on. If A holds B and B holds A,
    // A.Enable reaches B, B reaches A again, and that inner call ends here. The flag belongs to
    // one set, so an entity held by two sets inside a third gets the call twice.
    if (m_PassingOn)
        return;
    m_PassingOn = true;
    const int count = m_ResourceHandleList.GetSize();
    for (int i = 0; i < count; ++i)
    {
        ResourceHandle* pHandle = m_ResourceHandleList.Get(i);
        if (!ResourceHandle::CheckResourceLoaded(pHandle, __FILE__, __LINE__))
            continue;
        Resource* pResource = ResourceHandle::GetResource(pHandle, __FILE__, __LINE__);
        Entity* pMember = dynamic_cast<Entity*>(pResource);
        // A member that is not an entity is reported here and then skipped by the test below.
        pHandle->AssertCast(__FILE__, __LINE__, typeid(Entity), pMember != nullptr);
        if (pMember)
            call(pMember);
    }
    // An early return added between setting the flag and this line would leave the set ignoring
    // later calls.
    m_PassingOn = false;
}

// The member's Enable is virtual, so a member that is itself a set hands the state on to its own
// members.
void ResourceSet::Enable(bool on)
{
    PassOn([on](Entity* pMember) { pMember->Enable(on); });
}

void ResourceSet::Show(bool on)
{
    PassOn([on](Entity* pMember) { pMember->Show(on); });
}

void ResourceSet::OnSendCustomEvent(const ArgList& list)
{
    // The lambda holds the caller's list by reference, which works because PassOn finishes its
    // calls before returning; a deferred call would need its own copy.
    PassOn([&list](Entity* pMember) { pMember->OnSendCustomEvent(list); });
}

void ResourceSet::OnSendCustomEventInt(const ArgList& list)
{
    PassOn([&list](Entity* pMember) { pMember->OnSendCustomEventInt(list); });
}

void ResourceSet::OnSendCustomEventFloat(const ArgList& list)
{
    PassOn([&list](Entity* pMember) { pMember->OnSendCustomEventFloat(list); });
}

void ResourceSet::OnSendCustomEventString(const ArgList& list)
{
    PassOn([&list](Entity* pMember) { pMember->OnSendCustomEventString(list); });
}

void ResourceSet::OnSendCustomEventBool(const ArgList& list)
{
    PassOn([&list](Entity* pMember) { pMember->OnSendCustomEventBool(list); });
}

void ResourceSet::OnEnableComponent(const ArgList& list)
{
    PassOn([&list](Entity* pMember) { pMember->OnEnableComponent(list); });
}

void ResourceSet::OnShowComponent(const ArgList& list)
{
    PassOn([&list](Entity* pMember) { pMember->OnShowComponent(list); });
}

void ResourceSet::OnResetComponent(const ArgList& list)
{
    PassOn([&list](Entity* pMember) { pMember->OnResetComponent(list); });
}

void ResourceSet::OnPlayComponent(const ArgList& list)
{
    PassOn([&list](Entity* pMember) { pMember->OnPlayComponent(list); });
}

void ResourceSet::OnPauseComponent(const ArgList& list)
{
    PassOn([&list](Entity* pMember) { pMember->OnPauseComponent(list); });
}

void ResourceSet::OnStopComponent(const ArgList& list)
{
    PassOn([&list](Entity* pMember) { pMember->OnStopComponent(list); });
}

ResourceSet* ResourceSet::InstantiateResourceSet(ObjectSerializer* pSerializer)
{
    const char* pType = pSerializer->GetObjectType();
    if (!pType)
        pType = "";
    AllocationScope scope(MemoryManager::Instance().GetCurrentHeap()->GetHeapID(), pType);
    ProfilerAllocTracker_Scope tracker(pType);
    ResourceSystem* pSystem = ResourceSystem::Instance();
    // CreateResource just allocates, and the data is read by LoadResource below. That is why a
    // resource of the wrong type can be deleted without Uninit.
    Resource* pResource = pSystem->CreateResource(pType, pSerializer);
    if (!pResource)
        return nullptr;
    // Level data can name any registered type here; only sets may be returned as one.
    ResourceSet* pSet = dynamic_cast<ResourceSet*>(pResource);
    if (!pSet)
    {
        VQASSERT(pSet, "%s in the set list is not a ResourceSet", pType);
        delete pResource;
        return nullptr;
    }
    pSystem->LoadResource(pType, pSet, pSerializer);
    return pSet;
}

int ResourceSet::LoadResourceSets(ObjectSerializer* pSerializer, ResourceSet** ppSets, int arraySize)
{
    int count = 0;
    pSerializer->EnumChildren("Sets");
    while (pSerializer->EnumNext())
    {
        ResourceSet* pSet = InstantiateResourceSet(pSerializer);
        if (!pSet)
            continue;
        VQASSERT(count < arraySize, "arraySize is less than ResourceSets loaded");
        // A surplus set is already loaded, hence Uninit before delete. The loop goes on so that
        // EnumEnd is still reached: with arraySize 2 and three sets, slots 0 and 1 are filled, the
        // third is dropped and 2 is returned.
        if (count >= arraySize)
        {
            pSet->Uninit();
            delete pSet;
            continue;
        }
        ppSets[count++] = pSet;
    }
    pSerializer->EnumEnd();
    return count;
}
