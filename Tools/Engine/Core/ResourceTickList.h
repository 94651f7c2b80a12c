#pragma once
// The loaded resources in ascending tick order, resources of equal order in the order they were
// added. Adding at the end and removing anywhere cost a binary search at most, so loading or
// unloading a level of thousands of resources stays linear: a removed resource leaves an empty slot
// that a later compaction closes, never while a pass walks the slots.
#include "Platform/Console/Types.h"
#include "Tools/Engine/Foundation/ContainerList.h"

class Resource;

class ResourceTickList
{
public:
    void Init(int capacity);
    void UnInit();

    /// Places the resource after every resource of the same or a lower tick order.
    void Add(Resource* pResource);
    /// False when the resource is not in the list.
    bool Remove(Resource* pResource);

    /// Resources in the list.
    int GetCount() const { return m_Count; }
    /// Slots to walk in tick order; an empty slot (a removed resource) reads as null.
    int GetSlotCount() const { return m_Slots.GetSize(); }
    Resource* GetSlot(int index) const { return m_Slots[index].pResource; }

    /// Keeps the slots where they are while it lives, so a pass's index stays valid across removals.
    class PassScope
    {
    public:
        explicit PassScope(ResourceTickList& list) : m_List(list) { ++m_List.m_Passes; }
        ~PassScope()
        {
            if (--m_List.m_Passes == 0)
                m_List.CompactIfSparse();
        }
        PassScope(const PassScope&) = delete;
        PassScope& operator=(const PassScope&) = delete;

    private:
        ResourceTickList& m_List;
    };

private:
    struct Slot
    {
        float order;
        u32 serial;
        Resource* pResource;
    };
    /// The first slot whose key is not below (order, serial).
    int LowerBound(float order, u32 serial) const;
    void CompactIfSparse();

    ContainerList<Slot> m_Slots;
    int m_Count = 0;
    int m_Passes = 0;
    u32 m_NextSerial = 1;
};
