/*
 * Builds the Bullet shape behind the kit's boxes, spheres, capsules and cylinders, and frees it
 * with its owner. Each constructor sizes a Bullet shape and stores it through the backend
 * accessor. Capsules and cylinders first pass a placement helper, which wraps the shape in a
 * compound unless its segment is centred on the Y axis, so such a kit shape owns two Bullet
 * objects.
 */
#include "Platform/Havok/Physics/hkpShape.h"

#include "Platform/Havok/Common/hkError.h"
#include "Platform/Havok/Physics/Internal/hkpBackend.h"

#include <cmath>

namespace
{
bool IsCentredOnYAxis(const hkVector4& a, const hkVector4& b)
{
    // Exact comparison: (0,1,0) to (0,-1,0) passes, while (0,2,0) to (0,0,0) fails and gets a
    // compound centred at (0,1,0).
    return a(0) == 0.0f && a(2) == 0.0f && b(0) == 0.0f && b(2) == 0.0f && a(1) == -b(1);
}

// A shape along the segment a..b: Bullet's Y-axis shape when the segment is centred on the Y axis,
// else the same shape placed in a compound.
btCollisionShape* PlaceAlongSegment(hkpShape* owner, btCollisionShape* child, const hkVector4& a, const hkVector4& b)
{
    if (IsCentredOnYAxis(a, b))
        return child;
    // A Bullet compound does not own its children, so the child is recorded here for the
    // destructor to free.
    hkpShapeBackend::setInner(owner, child);
    btVector3 va = hkpToBt(a), vb = hkpToBt(b);
    btVector3 axis = va - vb;
    btQuaternion rotation = btQuaternion::getIdentity();
    // A segment of no length has no direction to normalize; the identity rotation stays.
    if (axis.length2() > SIMD_EPSILON)
    {
        btVector3 up(0.0f, 1.0f, 0.0f), direction = axis.normalized();
        rotation = shortestArcQuat(up, direction);
    }
    btCompoundShape* compound = hkpBtNew<btCompoundShape>(false, 1);
    compound->addChildShape(btTransform(rotation, (va + vb) * 0.5f), child);
    return compound;
}

btScalar SegmentLength(const hkVector4& a, const hkVector4& b)
{
    return (hkpToBt(a) - hkpToBt(b)).length();
}
} // namespace

hkpShape::~hkpShape()
{
    hkpBtDelete(hkpShapeBackend::get(this));
    hkpBtDelete(static_cast<btCollisionShape*>(m_backendInner));
}

btScalar hkpShapeBackend::innerRadius(const hkpShape* shape)
{
    btCollisionShape* bt = get(shape);
    if (!bt)
        return 0.0f;
    btVector3 aabbMin, aabbMax;
    bt->getAabb(btTransform::getIdentity(), aabbMin, aabbMax);
    btVector3 half = (aabbMax - aabbMin) * 0.5f;
    // Half the thinnest side of the bounds: outer half extents of 1, 2 and 3 give 1.
    return half[half.minAxis()];
}

hkpBoxShape::hkpBoxShape(const hkVector4& halfExtents, hkReal radius)
    : hkpConvexShape(HK_SHAPE_BOX, radius), m_halfExtents(halfExtents)
{
    // Half extents of 0.5 with a radius of 0.05 collide as 0.55.
    btVector3 outer = hkpToBt(halfExtents) + btVector3(radius, radius, radius);
    btBoxShape* box = hkpBtNew<btBoxShape>(outer);
    // The margin is the shell: Bullet keeps the outer extents and shrinks its core to the given size.
    box->setMargin(radius);
    hkpShapeBackend::set(this, box);
}

hkpSphereShape::hkpSphereShape(hkReal radius) : hkpConvexShape(HK_SHAPE_SPHERE, radius)
{
    hkpShapeBackend::set(this, hkpBtNew<btSphereShape>(radius));
}

void hkpSphereShape::setRadius(hkReal radius)
{
    // Both copies change together: getRadius reads this one, collision reads Bullet's.
    m_radius = radius;
    static_cast<btSphereShape*>(hkpShapeBackend::get(this))->setUnscaledRadius(radius);
}

hkpCapsuleShape::hkpCapsuleShape(const hkVector4& vertexA, const hkVector4& vertexB, hkReal radius)
    : hkpConvexShape(HK_SHAPE_CAPSULE, radius), m_vertexA(vertexA), m_vertexB(vertexB)
{
    // Bullet's capsule height runs between the cap centres, so the segment length goes in without
    // the radius.
    btCapsuleShape* capsule = hkpBtNew<btCapsuleShape>(radius, SegmentLength(vertexA, vertexB));
    hkpShapeBackend::set(this, PlaceAlongSegment(this, capsule, vertexA, vertexB));
}

hkpCylinderShape::hkpCylinderShape(const hkVector4& vertexA, const hkVector4& vertexB, hkReal cylinderRadius,
                                   hkReal convexRadius)
    : hkpConvexShape(HK_SHAPE_CYLINDER, convexRadius), m_vertexA(vertexA), m_vertexB(vertexB),
      m_cylinderRadius(cylinderRadius)
{
    btScalar halfHeight = SegmentLength(vertexA, vertexB) * 0.5f;
    btVector3 outer(cylinderRadius + convexRadius, halfHeight + convexRadius, cylinderRadius + convexRadius);
    btCylinderShape* cylinder = hkpBtNew<btCylinderShape>(outer);
    cylinder->setMargin(convexRadius);
    hkpShapeBackend::set(this, PlaceAlongSegment(this, cylinder, vertexA, vertexB));
}
