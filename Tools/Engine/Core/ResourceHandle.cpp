#include "Tools/Engine/Core/ResourceHandle.h"

#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/Resource.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/Assert.h"

void ResourceHandle::AddRef()
{
    ResourceSystem::Instance()->IncHandleRefCount(this);
}

void ResourceHandle::Release()
{
    ResourceSystem::Instance()->ReleaseHandle(this);
}

Resource* ResourceHandle::GetResource(ResourceHandle* pHandle, const char* pFile, int line)
{
    ResourceHandle* const self = pHandle;
    if (!self)
    {
        VQASSERT(self, "Resource Handle is NULL. Caller: %s:%d", pFile, line);
        return nullptr;
    }
    if (!self->m_pResource)
    {
        VQASSERT(1 == CheckResourceLoaded(self, pFile, line), "Resource %s is not loaded. Caller: %s:%d",
                 self->m_ResourceID.ToString(), pFile, line);
        return nullptr;
    }
    return self->m_pResource;
}

bool ResourceHandle::CheckResourceLoaded(ResourceHandle* pHandle, const char* pFile, int line)
{
    if (!pHandle)
    {
        VQASSERT(pHandle, "IsResourceLoaded called on a NULL resource handle. Caller: %s:%d", pFile, line);
        return false;
    }
    return pHandle->m_pResource != nullptr;
}

Resource* ResourceHandle::AssertCast(const char* pFile, int line, const std::type_info& wanted, bool castSucceeded)
{
    if (!castSucceeded)
    {
        const char* pActual = m_pResource ? ArgSig::GetTypeDisplayName(typeid(*m_pResource)) : "NULL";
        VQASSERT(castSucceeded, "Resource cast does not match.  Resource: %s is trying to be cast to %s.  caller: %s, %d",
                 pActual, ArgSig::GetTypeDisplayName(wanted), pFile, line);
    }
    return m_pResource;
}

ResourceHandleScope::ResourceHandleScope(Resource* pResource) : m_pHandle(pResource ? pResource->GetHandle() : nullptr)
{
}

ResourceHandleScope::ResourceHandleScope(const ResourceID& id) : m_pHandle(ResourceSystem::Instance()->GetHandle(id))
{
}

ResourceHandleScope::ResourceHandleScope(const char* pName)
    : m_pHandle(ResourceSystem::Instance()->GetHandleByName(pName))
{
}

ResourceHandleScope::~ResourceHandleScope()
{
    if (m_pHandle)
        m_pHandle->Release();
}

bool ResourceHandleScope::IsLoaded() const
{
    return ResourceHandle::CheckResourceLoaded(m_pHandle, "ResourceSystem.h", __LINE__);
}

ResourceHandleList::ResourceHandleList() : m_Limit(0), m_IsInitialized(false) {}

ResourceHandleList::ResourceHandleList(int capacity, int growBy, int limit) : m_Limit(0), m_IsInitialized(false)
{
    Init(capacity, growBy, limit);
}

ResourceHandleList::~ResourceHandleList()
{
    if (m_IsInitialized)
        Uninit();
}

void ResourceHandleList::Init(int capacity, int growBy, int limit)
{
    m_List.reserve(capacity > 0 ? capacity : 0);
    m_Limit = limit;
    m_IsInitialized = true;
}

void ResourceHandleList::Uninit()
{
    Clear();
    std::vector<ResourceHandle*>().swap(m_List);
    m_IsInitialized = false;
}

void ResourceHandleList::Add(ResourceHandle* pHandle)
{
    if (pHandle)
        pHandle->AddRef();
    m_List.push_back(pHandle);
}

void ResourceHandleList::Remove(int index)
{
    ResourceHandle* pHandle = m_List[index];
    m_List[index] = m_List.back();
    m_List.pop_back();
    if (pHandle)
        pHandle->Release();
}

void ResourceHandleList::Replace(int index, ResourceHandle* pHandle)
{
    if (pHandle)
        pHandle->AddRef();
    ResourceHandle* pOld = m_List[index];
    m_List[index] = pHandle;
    if (pOld)
        pOld->Release();
}

void ResourceHandleList::Clear()
{
    // Releasing can run arbitrary frees; empty the list first so it is never seen half-released.
    std::vector<ResourceHandle*> entries;
    entries.swap(m_List);
    for (ResourceHandle* pHandle : entries)
    {
        if (pHandle)
            pHandle->Release();
    }
    entries.clear();
    m_List.swap(entries);
}

int ResourceHandleList::GetIndex(ResourceHandle* pHandle) const
{
    for (size_t i = 0; i < m_List.size(); ++i)
    {
        if (m_List[i] == pHandle)
            return static_cast<int>(i);
    }
    return -1;
}
