/*
 * Builds the Bullet shapes behind the hull, triangle, placed-child and list shapes, and keeps
 * beside each the data it was made from. A constructor with usable input hands its Bullet shape
 * over through hkpShapeBackend::set; one that reports an error and returns early sets none. Placed
 * children and lists only borrow the child's Bullet shape, so they hold a reference to the child
 * until their own destructor. hkpShapeBuffer builds one triangle at a time in its own storage.
 */
#include "Platform/Havok/Physics/hkpConvexShapes.h"

#include "Platform/Havok/Common/hkError.h"
#include "Platform/Havok/Physics/Internal/hkpBackend.h"
#include "Platform/Havok/Physics/hkpShapeCollection.h"

#include <BulletCollision/CollisionShapes/btTriangleShape.h>

#include <cstring>

namespace
{
// A child placed by a transform in a compound of its own; the child's shape stays its owner's.
btCollisionShape* PlaceChild(const hkpShape* child, const btTransform& t)
{
    btCollisionShape* inner = hkpShapeBackend::get(child);
    if (!inner)
    {
        HK_ERROR(0x3B1E0040, "a placed shape was made without a child shape");
        return nullptr;
    }
    // One child needs no bounding tree, hence false and a capacity of 1. The compound stores only
    // a pointer to the child's shape.
    btCompoundShape* compound = hkpBtNew<btCompoundShape>(false, 1);
    compound->addChildShape(t, inner);
    return compound;
}
} // namespace

hkpConvexVerticesShape::hkpConvexVerticesShape(const hkStridedVertices& vertices, hkReal radius)
    : hkpConvexShape(HK_SHAPE_CONVEX_VERTICES, radius)
{
    const char* base = reinterpret_cast<const char*>(vertices.m_vertices);
    // The stride must cover three reals: 12 is tightly packed, 16 skips a fourth value, and less
    // than 12 would make points overlap.
    if (!base || vertices.m_numVertices < 1 || vertices.m_striding < static_cast<int>(3 * sizeof(hkReal)))
    {
        HK_ERROR(0x3B1E0041, "convex vertices shape made without vertices");
        return;
    }
    btConvexHullShape* hull = hkpBtNew<btConvexHullShape>();
    for (int i = 0; i < vertices.m_numVertices; ++i)
    {
        hkReal p[3];
        std::memcpy(p, base + static_cast<long>(i) * vertices.m_striding, sizeof(p));
        hkVector4 v;
        v.set(p[0], p[1], p[2]);
        m_vertices.pushBack(v);
        // The false puts off the bounds, which would otherwise be recomputed for each point;
        // recalcLocalAabb below does it once for all of them.
        hull->addPoint(btVector3(p[0], p[1], p[2]), false);
    }
    hull->recalcLocalAabb();
    // The margin is the shell: Bullet's hull collides at its points pushed out by the margin.
    hull->setMargin(radius);
    hkpShapeBackend::set(this, hull);
}

hkpTriangleShape::hkpTriangleShape(const hkVector4& v0, const hkVector4& v1, const hkVector4& v2, hkReal radius)
    : hkpConvexShape(HK_SHAPE_TRIANGLE, radius)
{
    m_vertices[0] = v0;
    m_vertices[1] = v1;
    m_vertices[2] = v2;
    btTriangleShape* triangle = hkpBtNew<btTriangleShape>(hkpToBt(v0), hkpToBt(v1), hkpToBt(v2));
    triangle->setMargin(radius);
    hkpShapeBackend::set(this, triangle);
}

hkpConvexTranslateShape::hkpConvexTranslateShape(const hkpConvexShape* child, const hkVector4& translation)
    : hkpConvexShape(HK_SHAPE_CONVEX_TRANSLATE, child ? child->getRadius() : 0.0f), m_child(child),
      m_translation(translation)
{
    // The compound made below points into the child, so the child must live as long as this shape.
    if (child)
        child->addReference();
    if (btCollisionShape* bt = PlaceChild(child, btTransform(btQuaternion::getIdentity(), hkpToBt(translation))))
        hkpShapeBackend::set(this, bt);
}

hkpConvexTranslateShape::~hkpConvexTranslateShape()
{
    if (m_child)
        m_child->removeReference();
}

hkpConvexTransformShape::hkpConvexTransformShape(const hkpConvexShape* child, const hkTransform& transform)
    : hkpConvexShape(HK_SHAPE_CONVEX_TRANSFORM, child ? child->getRadius() : 0.0f), m_child(child),
      m_transform(transform)
{
    if (child)
        child->addReference();
    btTransform t = hkpToBt(transform);
    // Bullet gets a unit rotation, while m_transform keeps the transform exactly as it was passed.
    btQuaternion q = t.getRotation();
    q.normalize();
    t.setRotation(q);
    if (btCollisionShape* bt = PlaceChild(child, t))
        hkpShapeBackend::set(this, bt);
}

hkpConvexTransformShape::~hkpConvexTransformShape()
{
    if (m_child)
        m_child->removeReference();
}

const hkpTriangleShape* hkpShapeBuffer::makeTriangle(const hkVector4& v0, const hkVector4& v1, const hkVector4& v2,
                                                     hkReal radius)
{
    // The storage holds one triangle, so the previous one is destroyed first, and pointers to it
    // from earlier calls are no longer valid.
    clear();
    m_triangle = new (m_storage) hkpTriangleShape(v0, v1, v2, radius);
    return m_triangle;
}

void hkpShapeBuffer::clear()
{
    // The triangle was made by placement new in m_storage, so its destructor is called directly
    // and no memory is freed.
    if (m_triangle)
        m_triangle->~hkpTriangleShape();
    m_triangle = nullptr;
}

hkpListShape::hkpListShape(const hkpShape* const* shapes, int numShapes) : hkpShapeCollection(HK_SHAPE_LIST)
{
    // Up to 8 shapes are tested in turn; from 9 on the compound keeps a bounding tree.
    btCompoundShape* compound = hkpBtNew<btCompoundShape>(numShapes > 8, numShapes > 0 ? numShapes : 1);
    for (int i = 0; i < numShapes; ++i)
    {
        btCollisionShape* child = shapes ? hkpShapeBackend::get(shapes[i]) : nullptr;
        if (!child)
        {
            HK_ERROR(0x3B1E0042, "list shape given no shape at %d", i);
            continue;
        }
        shapes[i]->addReference();
        // m_children and the compound grow together, so a key is also the compound's child index.
        // A skipped entry leaves no gap: with shapes A, null, B, the key of B is 1.
        m_children.pushBack(shapes[i]);
        compound->addChildShape(btTransform::getIdentity(), child);
    }
    if (m_children.getSize() == 0)
    {
        // Bounds of nothing would be inside out: a body of this list collides with nothing instead.
        HK_ERROR(0x3B1E004A, "list shape made without shapes");
        hkpBtDelete(compound);
        return;
    }
    hkpShapeBackend::set(this, compound);
}

hkpListShape::~hkpListShape()
{
    for (const hkpShape* child : m_children)
        child->removeReference();
}

hkpShapeKey hkpListShape::getNextKey(hkpShapeKey key) const
{
    return key + 1 < static_cast<hkpShapeKey>(m_children.getSize()) ? key + 1 : HK_INVALID_SHAPE_KEY;
}

const hkpShape* hkpListShape::getChildShape(hkpShapeKey key, hkpShapeBuffer&) const
{
    return key < static_cast<hkpShapeKey>(m_children.getSize()) ? m_children[static_cast<int>(key)] : nullptr;
}
