#pragma once
// A render system's named viewports: made, owned and deleted by the table, which keys each by the
// viewport's own name. Main thread only.
#include "Tools/Engine/Foundation/ContainerHashTable.h"
#include "Tools/Engine/Foundation/ContainerList.h"

class IViewport;

class ViewportTable
{
public:
    /// `pOwner` names the render system in the assert of a name in use (not copied).
    explicit ViewportTable(const char* pOwner) : m_pOwner(pOwner) {}

    void Init() { m_Hash.Init(4, 4, 1.0f); }
    /// Uninitialises and deletes every viewport.
    void Uninit();
    /// A name in use asserts; the new viewport then replaces the old one, which is deleted.
    IViewport* Add(const char* pName);
    /// An unknown name is ignored.
    void Remove(const char* pName);
    /// Null for an unknown name.
    IViewport* Get(const char* pName);
    /// Appends every viewport; the engine frames the picture with the first.
    void GetAll(ContainerList<IViewport*>* pList);

private:
    ContainerHashTable<const char*, IViewport*, StandardHash<const char*>> m_Hash;
    const char* m_pOwner;
};
