/*
 * Implements counted access to resources that may not be loaded yet, plus two owners of such
 * references: a scope for one handle and a list for many. Count changes are forwarded to the
 * resource system, which may free the handle during a release, so a pointer must not be used
 * afterwards unless another reference is held. The checked accessors carry the caller's file and
 * line into their asserts.
 */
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
        // Dereferencing inside typeid names the object's run-time class rather than Resource; the
        // null test is needed because typeid throws on a dereferenced null pointer.
        const char* pActual = m_pResource ? ArgSig::GetTypeDisplayName(typeid(*m_pResource)) : "NULL";
        VQASSERT(castSucceeded,
                 "Resource cast does not match.  Resource: %s is trying to be cast to %s.  caller: %s, %d", pActual,
                 ArgSig::GetTypeDisplayName(wanted), pFile, line);
    }
    return m_pResource;
}

// GetHandle already returns a counted reference, so the scope adds none of its own and only
// releases. A null resource leaves the scope empty.
ResourceHandleScope::ResourceHandleScope(Resource* pResource) : m_pHandle(pResource ? pResource->GetHandle() : nullptr)
{
}

ResourceHandleScope::ResourceHandleScope(const ResourceID& id) : m_pHandle(ResourceSystem::Instance()->GetHandle(id)) {}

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

// Init must run before entries are added; until then GetSize reports 0 and GetIndex reports -1.
ResourceHandleList::ResourceHandleList() : m_IsInitialized(false) {}

ResourceHandleList::ResourceHandleList(int capacity, int growBy, int limit) : m_IsInitialized(false)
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
    m_List.Init(capacity, growBy, limit);
    m_IsInitialized = true;
}

void ResourceHandleList::Uninit()
{
    // References are given back while the list storage and the initialised flag are still valid;
    // Clear does nothing once the flag is off.
    Clear();
    m_List.UnInit();
    m_IsInitialized = false;
}

void ResourceHandleList::Add(ResourceHandle* pHandle)
{
    // A null handle is allowed and takes up a slot without holding a reference.
    if (pHandle)
        pHandle->AddRef();
    m_List.Add(pHandle);
}

void ResourceHandleList::Remove(int index)
{
    // The entry leaves the list before its release, which may free the handle. Removing index 0
    // from A, B, C leaves C, B, so a forward loop has to visit the same index again.
    ResourceHandle* pHandle = m_List.Remove(index);
    if (pHandle)
        pHandle->Release();
}

void ResourceHandleList::Replace(int index, ResourceHandle* pHandle)
{
    // For a handle whose only reference is this entry, replacing it by itself takes the count from
    // 1 to 2 and back to 1; releasing first would reach 0.
    if (pHandle)
        pHandle->AddRef();
    ResourceHandle* pOld = m_List.Get(index);
    m_List.Replace(index, pHandle);
    if (pOld)
        pOld->Release();
}

void ResourceHandleList::Clear()
{
    if (!m_IsInitialized)
        return;
    // Emptied from the end, so the list is never seen holding a released entry.
    while (m_List.GetSize() > 0)
    {
        ResourceHandle* pHandle = m_List.Remove(m_List.GetSize() - 1);
        if (pHandle)
            pHandle->Release();
    }
}
