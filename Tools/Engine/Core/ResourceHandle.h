#pragma once
// Counted references to resources by id. A handle is made on the first request for its id, so a
// reference resolves before or after its target loads.
#include "Tools/Engine/Core/ResourceID.h"
#include "Tools/Engine/Foundation/ContainerList.h"

#include <typeinfo>

class Channel;
class Resource;

class ResourceHandle
{
public:
    /// Count changes go through the resource system's lock; the last release with no resource
    /// attached frees the handle and its channel. Safe on any thread.
    void AddRef();
    void Release();

    // Static so that a null handle is checked rather than called through (undefined in C++).
    /// Asserts and yields null for a null handle or an id that is not loaded.
    static Resource* GetResource(ResourceHandle* pHandle, const char* pFile, int line);
    /// Asserts and yields false for a null handle.
    static bool CheckResourceLoaded(ResourceHandle* pHandle, const char* pFile, int line);
    /// Asserts when the caller's cast to `wanted` failed; returns the attached resource either way.
    Resource* AssertCast(const char* pFile, int line, const std::type_info& wanted, bool castSucceeded);

    Channel* GetChannel() const { return m_pChannel; }
    ResourceID GetResourceID() const { return m_ResourceID; }
    unsigned int GetRefCount() const { return m_RefCount; }

    // Kept with the handle by the resource system, which alone makes and frees handles.
    u32 m_RefCount;
    ResourceID m_ResourceID;
    Resource* m_pResource;
    Channel* m_pChannel;
};

/// The typed access: the attached resource cast to T, asserting when it is not loaded or not a T.
template <class T> T* GetResourceAs(ResourceHandle* pHandle, const char* pFile, int line)
{
    Resource* pResource = ResourceHandle::GetResource(pHandle, pFile, line);
    T* pTyped = dynamic_cast<T*>(pResource);
    if (pResource)
        pHandle->AssertCast(pFile, line, typeid(T), pTyped != nullptr);
    return pTyped;
}

/// Holds one reference for its lifetime.
class ResourceHandleScope
{
public:
    explicit ResourceHandleScope(Resource* pResource);
    /// Makes the handle when the id has none yet.
    explicit ResourceHandleScope(const ResourceID& id);
    /// By unique name; may hold no handle.
    explicit ResourceHandleScope(const char* pName);
    ~ResourceHandleScope();
    ResourceHandleScope(const ResourceHandleScope&) = delete;
    ResourceHandleScope& operator=(const ResourceHandleScope&) = delete;

    ResourceHandle* GetHandle() const { return m_pHandle; }
    bool IsLoaded() const;

private:
    ResourceHandle* m_pHandle;
};

/// A list that holds one reference per entry.
class ResourceHandleList
{
public:
    ResourceHandleList();
    ResourceHandleList(int capacity, int growBy, int limit);
    ~ResourceHandleList();
    ResourceHandleList(const ResourceHandleList&) = delete;
    ResourceHandleList& operator=(const ResourceHandleList&) = delete;

    void Init(int capacity, int growBy, int limit);
    void Uninit();
    bool IsInitialized() const { return m_IsInitialized; }

    /// Adds one reference.
    void Add(ResourceHandle* pHandle);
    /// Releases the entry and moves the last entry into its place.
    void Remove(int index);
    /// Takes the new reference before releasing the old one, so replacing by the same handle never frees it.
    void Replace(int index, ResourceHandle* pHandle);
    void Clear();

    int GetSize() const { return m_IsInitialized ? m_List.GetSize() : 0; }
    ResourceHandle* Get(int index) const { return m_List.Get(index); }
    ResourceHandle* operator[](int index) const { return m_List.Get(index); }
    /// -1 when absent.
    int GetIndex(ResourceHandle* pHandle) const { return m_IsInitialized ? m_List.GetIndex(pHandle) : -1; }
    bool Contains(ResourceHandle* pHandle) const { return GetIndex(pHandle) >= 0; }

private:
    ContainerList<ResourceHandle*> m_List;
    bool m_IsInitialized;
};
