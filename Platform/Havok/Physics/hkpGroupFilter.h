#pragma once
// Collision filters. A filter word holds a layer (0..31), a system group and two sub-system ids;
// the layout is the kit's own and only `hkpGroupFilter` reads or writes it.
#include "Platform/Havok/Common/hkReferencedObject.h"

class hkpCollidable;

class hkpCollisionFilter : public hkReferencedObject
{
public:
    /// The one decision for two filter words (world pairs, queries and phantoms all use it).
    virtual hkBool isCollisionEnabled(hkUint32 infoA, hkUint32 infoB) const = 0;
    /// World pairs: two fixed or keyframed bodies never pair; otherwise the words decide.
    hkBool isCollisionEnabled(const hkpCollidable& a, const hkpCollidable& b) const;
    /// Two fixed or keyframed bodies have nothing to resolve between them.
    static hkBool bothUnmoved(const hkpCollidable& a, const hkpCollidable& b);
};

class hkpGroupFilter : public hkpCollisionFilter
{
public:
    /// Every layer collides with every layer.
    hkpGroupFilter();

    /// Symmetric: switches both directions.
    void enableCollisionsBetween(int layerA, int layerB);
    void disableCollisionsBetween(int layerA, int layerB);
    /// Every layer of the first set against every layer of the second, both directions.
    void enableCollisionsUsingBitfield(hkUint32 layerBitsA, hkUint32 layerBitsB);
    void disableCollisionsUsingBitfield(hkUint32 layerBitsA, hkUint32 layerBitsB);

    /// Objects sharing a non-zero system group never collide; otherwise the layers decide.
    hkBool isCollisionEnabled(hkUint32 infoA, hkUint32 infoB) const override;
    using hkpCollisionFilter::isCollisionEnabled;
    hkBool isLayerPairEnabled(int layerA, int layerB) const;

    /// Layer 0..31, system group 0..65535, sub-system ids 0..31 (kept, not used by the decision).
    static hkUint32 calcFilterInfo(int layer, int systemGroup = 0, int subSystemId = 0,
                                   int subSystemDontCollideWith = 0);
    static int getLayerFromFilterInfo(hkUint32 info) { return static_cast<int>(info & 0x1F); }
    static int getSystemGroupFromFilterInfo(hkUint32 info) { return static_cast<int>(info >> 16); }
    static int getSubSystemIdFromFilterInfo(hkUint32 info) { return static_cast<int>((info >> 5) & 0x1F); }
    static int getSubSystemDontCollideWithFromFilterInfo(hkUint32 info)
    {
        return static_cast<int>((info >> 10) & 0x1F);
    }
    /// A system group no other caller of this filter got (from 1 upwards).
    int getNewSystemGroup() { return ++m_lastSystemGroup; }

private:
    hkUint32 m_collisionLookupTable[32];
    int m_lastSystemGroup = 0;
};
