#pragma once
// Collision shapes. A shape is immutable once made (but for a sphere's radius, which search volumes
// resize) and may be shared by many bodies and phantoms.
#include "Platform/Havok/Common/hkReferencedObject.h"

enum hkpShapeType
{
    HK_SHAPE_INVALID = 0,
    HK_SHAPE_SPHERE,
    HK_SHAPE_CYLINDER,
    HK_SHAPE_TRIANGLE,
    HK_SHAPE_BOX,
    HK_SHAPE_CAPSULE,
    HK_SHAPE_CONVEX_VERTICES,
    HK_SHAPE_COLLECTION,
    HK_SHAPE_BV_TREE,
    HK_SHAPE_LIST,
    HK_SHAPE_MOPP,
    HK_SHAPE_CONVEX_TRANSLATE,
    HK_SHAPE_CONVEX_TRANSFORM,
    HK_SHAPE_TRIANGLE_COLLECTION,
    HK_SHAPE_EXTENDED_MESH,
    HK_SHAPE_MAX_ID
};

/// Names a child of a shape collection (a triangle of a mesh, a member of a list).
typedef hkUint32 hkpShapeKey;
const hkpShapeKey HK_INVALID_SHAPE_KEY = 0xFFFFFFFFu;

/// The convex radius given to boxes and cylinders when none is named.
const hkReal hkConvexShapeDefaultRadius = 0.05f;

struct hkpShapeBackend;

class hkpShape : public hkReferencedObject
{
public:
    ~hkpShape() override;
    hkpShapeType getType() const { return m_type; }

protected:
    explicit hkpShape(hkpShapeType type) : m_type(type) {}

private:
    friend struct hkpShapeBackend;
    hkpShapeType m_type;
    void* m_backend = nullptr;      // the collision library's shape, owned
    void* m_backendInner = nullptr; // a shape the backend wraps and owns, if any
};

/// A convex shape with a radius: a shell of that thickness around its core, which collides.
class hkpConvexShape : public hkpShape
{
public:
    hkReal getRadius() const { return m_radius; }

protected:
    hkpConvexShape(hkpShapeType type, hkReal radius) : hkpShape(type), m_radius(radius) {}
    hkReal m_radius;
};
