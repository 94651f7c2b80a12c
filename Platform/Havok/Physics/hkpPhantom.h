#pragma once
// Phantoms: world objects that find overlaps without taking part in the simulation. They never
// get contact points; shape phantoms find their overlaps through the world's pair decision.
#include "Platform/Havok/Physics/hkpWorldObject.h"

class hkpPhantom : public hkpWorldObject
{
public:
    hkTransform getTransform() const;
    /// Bounds follow at once.
    void setTransform(const hkTransform& t);
    /// A new phantom of the same kind outside any world: shape shared, transform, filter word,
    /// name and properties copied. Null (kit error) for a kind that cannot be copied.
    hkpPhantom* clone() const;

protected:
    hkpPhantom(const hkpShape* shape, const hkTransform& transform, hkUint32 collisionFilterInfo);
    /// Kinds of the collision library's object: a plain object, a ghost, a ghost that caches pairs.
    enum BackendKind
    {
        BACKEND_PLAIN,
        BACKEND_GHOST,
        BACKEND_CACHING_GHOST
    };
    hkpPhantom(const hkpShape* shape, const hkTransform& transform, hkUint32 collisionFilterInfo, BackendKind kind);
};
