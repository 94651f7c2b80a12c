/*
 * Decides whether two objects may collide, from their filter words and a symmetric table of layer
 * pairs. For two collidables, bodies that are both fixed or keyframed are turned away first; the
 * words decide the rest. A shared non-zero system group then forbids the pair before the table is
 * asked.
 */
#include "Platform/Havok/Physics/hkpGroupFilter.h"

#include "Platform/Havok/Physics/hkpRigidBody.h"

hkBool hkpCollisionFilter::bothUnmoved(const hkpCollidable& a, const hkpCollidable& b)
{
    const hkpWorldObject* oa = a.getOwner();
    const hkpWorldObject* ob = b.getOwner();
    // A missing owner or one that is no entity gives false, which leaves the pair to the filter
    // words.
    return oa && ob && oa->isEntity() && ob->isEntity() &&
           static_cast<const hkpEntity*>(oa)->isFixedOrKeyframed() &&
           static_cast<const hkpEntity*>(ob)->isFixedOrKeyframed();
}

hkBool hkpCollisionFilter::isCollisionEnabled(const hkpCollidable& a, const hkpCollidable& b) const
{
    if (bothUnmoved(a, b))
        return false;
    return isCollisionEnabled(a.getCollisionFilterInfo(), b.getCollisionFilterInfo());
}

hkpGroupFilter::hkpGroupFilter()
{
    for (hkUint32& row : m_collisionLookupTable)
        row = 0xFFFFFFFFu;
}

void hkpGroupFilter::enableCollisionsBetween(int layerA, int layerB)
{
    // The mask keeps the shift and the row within 32 layers, so layer 33 counts as layer 1.
    enableCollisionsUsingBitfield(1u << (layerA & 31), 1u << (layerB & 31));
}

void hkpGroupFilter::disableCollisionsBetween(int layerA, int layerB)
{
    disableCollisionsUsingBitfield(1u << (layerA & 31), 1u << (layerB & 31));
}

void hkpGroupFilter::enableCollisionsUsingBitfield(hkUint32 layerBitsA, hkUint32 layerBitsB)
{
    for (int i = 0; i < 32; ++i)
    {
        // Both rows are written to keep the table symmetric: for layers 1 and 2, row 1 gets bit 2
        // and row 2 gets bit 1.
        if (layerBitsA & (1u << i))
            m_collisionLookupTable[i] |= layerBitsB;
        if (layerBitsB & (1u << i))
            m_collisionLookupTable[i] |= layerBitsA;
    }
}

void hkpGroupFilter::disableCollisionsUsingBitfield(hkUint32 layerBitsA, hkUint32 layerBitsB)
{
    for (int i = 0; i < 32; ++i)
    {
        if (layerBitsA & (1u << i))
            m_collisionLookupTable[i] &= ~layerBitsB;
        if (layerBitsB & (1u << i))
            m_collisionLookupTable[i] &= ~layerBitsA;
    }
}

hkBool hkpGroupFilter::isLayerPairEnabled(int layerA, int layerB) const
{
    return ((m_collisionLookupTable[layerA & 31] >> (layerB & 31)) & 1u) != 0;
}

hkBool hkpGroupFilter::isCollisionEnabled(hkUint32 infoA, hkUint32 infoB) const
{
    int groupA = getSystemGroupFromFilterInfo(infoA);
    // Group 0 means no group, so two objects in it still go by their layers.
    if (groupA != 0 && groupA == getSystemGroupFromFilterInfo(infoB))
        return false;
    return isLayerPairEnabled(getLayerFromFilterInfo(infoA), getLayerFromFilterInfo(infoB));
}

hkUint32 hkpGroupFilter::calcFilterInfo(int layer, int systemGroup, int subSystemId, int subSystemDontCollideWith)
{
    // Layer 3, group 2, sub-system 1 and partner 4 give 0x00021023. Larger values are cut to their
    // field, and bit 15 stays 0.
    return (static_cast<hkUint32>(systemGroup & 0xFFFF) << 16) |
           (static_cast<hkUint32>(subSystemDontCollideWith & 0x1F) << 10) |
           (static_cast<hkUint32>(subSystemId & 0x1F) << 5) | static_cast<hkUint32>(layer & 0x1F);
}
