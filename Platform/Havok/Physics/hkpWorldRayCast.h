#pragma once
// Ray casts through the world.
#include "Platform/Havok/Physics/hkpCollidable.h"

struct hkpWorldRayCastInput
{
    hkVector4 m_from = {{0.0f, 0.0f, 0.0f, 0.0f}};
    hkVector4 m_to = {{0.0f, 0.0f, 0.0f, 0.0f}};
    /// Kept for callers; the children of a collection are not filtered apart from their root.
    hkBool m_enableShapeCollectionFilter = false;
    /// The ray's filter word: the world's filter decides what it may hit.
    hkUint32 m_filterInfo = 0;
};

/// The closest hit. A cast only takes hits nearer than the fraction already held, so a fresh output
/// (fraction 1) takes any hit on the segment and an output that has one keeps it unless nearer.
struct hkpWorldRayCastOutput
{
    /// 0 at the start of the ray, 1 at its end.
    hkReal m_hitFraction = 1.0f;
    /// The surface normal at the hit, of unit length.
    hkVector4 m_normal = {{0.0f, 0.0f, 0.0f, 0.0f}};
    /// The hit child of a collection (a mesh's triangle), or HK_INVALID_SHAPE_KEY.
    hkpShapeKey m_shapeKey = HK_INVALID_SHAPE_KEY;
    /// The collidable hit; null without a hit.
    const hkpCollidable* m_rootCollidable = nullptr;

    hkBool hasHit() const { return m_rootCollidable != nullptr; }
    void reset() { *this = hkpWorldRayCastOutput(); }
};
