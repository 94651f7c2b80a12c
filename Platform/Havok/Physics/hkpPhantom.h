#pragma once
// Phantoms: world objects that find overlaps without taking part in the simulation. They never
// get contact points; their overlaps are found through the world's pair decision.
#include "Platform/Havok/Physics/hkpWorldObject.h"

class hkpPhantom : public hkpWorldObject
{
public:
    hkTransform getTransform() const;
    /// Bounds follow at once.
    void setTransform(const hkTransform& t);

protected:
    hkpPhantom(const hkpShape* shape, const hkTransform& transform, hkUint32 collisionFilterInfo);
};
