#pragma once
// Box, sphere, capsule and cylinder. Each keeps the sizes it was made with (its descriptor), which
// debug drawing shows; the convex radius of a box or cylinder is a shell outside those sizes.
#include "Platform/Havok/Physics/hkpShape.h"

class hkpBoxShape : public hkpConvexShape
{
public:
    /// Collides at `halfExtents` + `radius` on each axis.
    explicit hkpBoxShape(const hkVector4& halfExtents, hkReal radius = hkConvexShapeDefaultRadius);
    const hkVector4& getHalfExtents() const { return m_halfExtents; }

private:
    hkVector4 m_halfExtents;
};

class hkpSphereShape : public hkpConvexShape
{
public:
    explicit hkpSphereShape(hkReal radius);
    /// Resizes a search volume in place; queries see it at once, and the world's bounds of a phantom
    /// using it follow when the phantom is next placed (setTransform).
    void setRadius(hkReal radius);
};

/// The points within `radius` of the segment from vertex A to vertex B.
class hkpCapsuleShape : public hkpConvexShape
{
public:
    hkpCapsuleShape(const hkVector4& vertexA, const hkVector4& vertexB, hkReal radius);
    const hkVector4& getVertex(int i) const { return i == 0 ? m_vertexA : m_vertexB; }

private:
    hkVector4 m_vertexA;
    hkVector4 m_vertexB;
};

/// A cylinder of `cylinderRadius` whose end faces are centred on the two vertices, with a shell of
/// `convexRadius` outside it.
class hkpCylinderShape : public hkpConvexShape
{
public:
    hkpCylinderShape(const hkVector4& vertexA, const hkVector4& vertexB, hkReal cylinderRadius,
                     hkReal convexRadius = hkConvexShapeDefaultRadius);
    const hkVector4& getVertex(int i) const { return i == 0 ? m_vertexA : m_vertexB; }
    hkReal getCylinderRadius() const { return m_cylinderRadius; }

private:
    hkVector4 m_vertexA;
    hkVector4 m_vertexB;
    hkReal m_cylinderRadius;
};
