#pragma once
// Shape phantoms: a shape at a place that finds what overlaps it, never pushing anything and never
// raising contact events. Queries see the world as it stands (bounds moved since the last step
// included), decide each pair with the world's pair decision and report in creation order.
#include "Platform/Havok/Physics/hkpCollectors.h"
#include "Platform/Havok/Physics/hkpPhantom.h"

/// Query settings; a query given none uses the world's.
struct hkpCollisionInput
{
    /// How far apart two shapes may be for `getClosestPoints` to report them.
    hkReal m_tolerance = 0.1f;
};

class hkpShapePhantom : public hkpPhantom
{
public:
    /// Each world object whose shape overlaps the phantom's (the shapes themselves, shells included,
    /// not their bounds), once, as the pair (phantom, object). Stops when the collector asks to.
    void getPenetrations(hkpCdBodyPairCollector& collector, const hkpCollisionInput* input = nullptr);
    /// For each world object within the tolerance: its closest point to the phantom, one for each
    /// child of a collection (a mesh's triangles), position on the object, normal towards the phantom.
    void getClosestPoints(hkpCdPointCollector& collector, const hkpCollisionInput* input = nullptr);
    /// Queries already report in creation order; kept for callers.
    void ensureDeterministicOrder() {}

protected:
    hkpShapePhantom(const hkpShape* shape, const hkTransform& transform, hkUint32 collisionFilterInfo, bool caching);
};

/// Finds its overlaps afresh at each query.
class hkpSimpleShapePhantom : public hkpShapePhantom
{
public:
    hkpSimpleShapePhantom(const hkpShape* shape, const hkTransform& transform, hkUint32 collisionFilterInfo = 0)
        : hkpShapePhantom(shape, transform, collisionFilterInfo, false)
    {
    }
};

/// The phantom for long-lived volumes; answers as the simple one does.
class hkpCachingShapePhantom : public hkpShapePhantom
{
public:
    hkpCachingShapePhantom(const hkpShape* shape, const hkTransform& transform, hkUint32 collisionFilterInfo = 0)
        : hkpShapePhantom(shape, transform, collisionFilterInfo, true)
    {
    }
};
