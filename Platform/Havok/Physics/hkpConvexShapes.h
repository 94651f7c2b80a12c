#pragma once
// Convex shapes beyond the primitives: a hull of points, a triangle, and a convex child moved by a
// translation or a transform. Each keeps what it was made from, which debug drawing shows.
#include "Platform/Havok/Common/hkArray.h"
#include "Platform/Havok/Physics/hkpShape.h"

/// Points read from memory: `m_numVertices` points of three floats, `m_striding` bytes apart.
struct hkStridedVertices
{
    const hkReal* m_vertices = nullptr;
    int m_numVertices = 0;
    int m_striding = 0;

    hkStridedVertices() = default;
    /// Points of an array of vectors (16 bytes apart).
    explicit hkStridedVertices(const hkArray<hkVector4>& points)
        : m_vertices(points.getSize() ? &points[0].m_quad[0] : nullptr), m_numVertices(points.getSize()),
          m_striding(static_cast<int>(sizeof(hkVector4)))
    {
    }
};

/// The convex hull of the given points with a shell of `radius` around it.
class hkpConvexVerticesShape : public hkpConvexShape
{
public:
    explicit hkpConvexVerticesShape(const hkStridedVertices& vertices, hkReal radius = hkConvexShapeDefaultRadius);
    /// The points the shape was built from, in their order (w = 0).
    void getOriginalVertices(hkArray<hkVector4>& verticesOut) const { verticesOut = m_vertices; }
    int getNumOriginalVertices() const { return m_vertices.getSize(); }

private:
    hkArray<hkVector4> m_vertices;
};

/// One triangle with a shell of `radius` on both sides.
class hkpTriangleShape : public hkpConvexShape
{
public:
    hkpTriangleShape(const hkVector4& v0, const hkVector4& v1, const hkVector4& v2,
                     hkReal radius = hkConvexShapeDefaultRadius);
    const hkVector4& getVertex(int i) const { return m_vertices[i < 0 || i > 2 ? 0 : i]; }

private:
    hkVector4 m_vertices[3];
};

/// A convex child moved by a translation; it takes a reference to the child. The radius is the child's.
class hkpConvexTranslateShape : public hkpConvexShape
{
public:
    hkpConvexTranslateShape(const hkpConvexShape* child, const hkVector4& translation);
    ~hkpConvexTranslateShape() override;
    const hkpConvexShape* getChildShape() const { return m_child; }
    const hkVector4& getTranslation() const { return m_translation; }

private:
    const hkpConvexShape* m_child;
    hkVector4 m_translation;
};

/// A convex child moved by a transform; it takes a reference to the child. The radius is the child's.
class hkpConvexTransformShape : public hkpConvexShape
{
public:
    hkpConvexTransformShape(const hkpConvexShape* child, const hkTransform& transform);
    ~hkpConvexTransformShape() override;
    const hkpConvexShape* getChildShape() const { return m_child; }
    const hkTransform& getTransform() const { return m_transform; }

private:
    const hkpConvexShape* m_child;
    hkTransform m_transform;
};
