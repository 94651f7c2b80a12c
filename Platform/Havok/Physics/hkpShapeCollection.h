#pragma once
// Shapes made of children: lists and meshes. Children are walked by shape key: from `getFirstKey`
// through `getNextKey` until HK_INVALID_SHAPE_KEY.
#include "Platform/Havok/Physics/hkpConvexShapes.h"

/// How contacts on a mesh's inner edges are corrected. The one-sided types name the winding of a
/// triangle's front face seen from the front.
struct hkpWeldingUtility
{
    enum WeldingType
    {
        WELDING_TYPE_ANTICLOCKWISE = 0,
        WELDING_TYPE_CLOCKWISE = 4,
        WELDING_TYPE_TWO_SIDED = 5,
        WELDING_TYPE_NONE = 6
    };
};

/// Room for a child a collection makes on request (a mesh's triangle). The child lives until the
/// buffer is used again or goes.
class hkpShapeBuffer
{
public:
    hkpShapeBuffer() = default;
    hkpShapeBuffer(const hkpShapeBuffer&) = delete;
    hkpShapeBuffer& operator=(const hkpShapeBuffer&) = delete;
    ~hkpShapeBuffer() { clear(); }

    const hkpTriangleShape* makeTriangle(const hkVector4& v0, const hkVector4& v1, const hkVector4& v2, hkReal radius);
    void clear();

private:
    alignas(16) char m_storage[sizeof(hkpTriangleShape)];
    hkpTriangleShape* m_triangle = nullptr;
};

struct hkpShapeCollectionBackend;

class hkpShapeCollection : public hkpShape
{
public:
    ~hkpShapeCollection() override;

    virtual int getNumChildShapes() const = 0;
    virtual hkpShapeKey getFirstKey() const = 0;
    /// HK_INVALID_SHAPE_KEY after the last child.
    virtual hkpShapeKey getNextKey(hkpShapeKey key) const = 0;
    /// The child of `key` (null for a key the collection does not have); a child made on request lives
    /// in `buffer`.
    virtual const hkpShape* getChildShape(hkpShapeKey key, hkpShapeBuffer& buffer) const = 0;

    /// Read by the welding utility and by contacts on the collection.
    hkpWeldingUtility::WeldingType m_weldingType = hkpWeldingUtility::WELDING_TYPE_NONE;

protected:
    explicit hkpShapeCollection(hkpShapeType type) : hkpShape(type) {}

private:
    friend struct hkpShapeCollectionBackend;
    void* m_meshBackend = nullptr; // the collision library's view of a mesh's triangles, owned
};

/// Children placed as they are; the list takes a reference to each. Keys are the child indices.
class hkpListShape : public hkpShapeCollection
{
public:
    hkpListShape(const hkpShape* const* shapes, int numShapes);
    ~hkpListShape() override;

    int getNumChildShapes() const override { return m_children.getSize(); }
    hkpShapeKey getFirstKey() const override { return m_children.getSize() ? 0u : HK_INVALID_SHAPE_KEY; }
    hkpShapeKey getNextKey(hkpShapeKey key) const override;
    const hkpShape* getChildShape(hkpShapeKey key, hkpShapeBuffer& buffer) const override;
    const hkpShape* getChildShape(int index) const { return m_children[index]; }

private:
    hkArray<const hkpShape*> m_children;
};
