#include "Tools/Engine/Core/ResourceTickList.h"

#include "Tools/Engine/Core/Resource.h"

namespace
{
// Empty slots are closed once they are this many and outnumber the resources, so the total work of
// compaction stays proportional to the removals.
const int kMinEmptyToCompact = 64;
} // namespace

void ResourceTickList::Init(int capacity)
{
    // Grows by half its size, so filling it copies each slot a bounded number of times.
    m_Slots.Init(capacity, -1);
    m_Count = 0;
    m_Passes = 0;
}

void ResourceTickList::UnInit()
{
    m_Slots.UnInit();
    m_Count = 0;
}

int ResourceTickList::LowerBound(float order, u32 serial) const
{
    int low = 0;
    int high = m_Slots.GetSize();
    while (low < high)
    {
        const int middle = low + (high - low) / 2;
        const Slot& slot = m_Slots[middle];
        const bool below = slot.order < order || (slot.order == order && slot.serial < serial);
        if (below)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

void ResourceTickList::Add(Resource* pResource)
{
    Slot slot;
    slot.order = pResource->GetTickOrder();
    slot.serial = m_NextSerial++;
    slot.pResource = pResource;
    pResource->m_TickListOrder = slot.order;
    pResource->m_TickListSerial = slot.serial;
    ++m_Count;
    // The newest serial sorts after every slot of its order: the common case appends.
    const int size = m_Slots.GetSize();
    if (size == 0 || !(m_Slots[size - 1].order > slot.order))
    {
        m_Slots.Add(slot);
        return;
    }
    m_Slots.Insert(LowerBound(slot.order, slot.serial), slot);
}

bool ResourceTickList::Remove(Resource* pResource)
{
    const int index = LowerBound(pResource->m_TickListOrder, pResource->m_TickListSerial);
    if (index >= m_Slots.GetSize() || m_Slots[index].pResource != pResource)
        return false;
    m_Slots[index].pResource = nullptr;
    --m_Count;
    CompactIfSparse();
    return true;
}

void ResourceTickList::CompactIfSparse()
{
    const int size = m_Slots.GetSize();
    const int empty = size - m_Count;
    if (m_Passes > 0 || empty < kMinEmptyToCompact || empty <= m_Count)
        return;
    int kept = 0;
    for (int i = 0; i < size; ++i)
    {
        if (m_Slots[i].pResource)
            m_Slots[kept++] = m_Slots[i];
    }
    while (m_Slots.GetSize() > kept)
        m_Slots.Remove(m_Slots.GetSize() - 1);
}
