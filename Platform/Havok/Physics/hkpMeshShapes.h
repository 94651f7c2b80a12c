#pragma once
// Triangle meshes. A mesh collides through a bounding-volume tree built over it
// (`hkpMoppBvTreeShape`); its children are its triangles, keyed by their index.
#include "Platform/Havok/Physics/hkpShapeCollection.h"

/// A mesh that owns its data: fill the arrays, then build the tree. Triangle i is key i.
class hkpSimpleMeshShape : public hkpShapeCollection
{
public:
    /// 16 bytes: three 32-bit indices and the triangle's welding information.
    struct Triangle
    {
        int m_a;
        int m_b;
        int m_c;
        hkUint16 m_weldingInfo;
    };

    explicit hkpSimpleMeshShape(hkReal radius = hkConvexShapeDefaultRadius);

    int getNumChildShapes() const override { return m_triangles.getSize(); }
    hkpShapeKey getFirstKey() const override;
    hkpShapeKey getNextKey(hkpShapeKey key) const override;
    const hkpShape* getChildShape(hkpShapeKey key, hkpShapeBuffer& buffer) const override;
    hkReal getRadius() const { return m_radius; }

    hkArray<hkVector4> m_vertices;
    hkArray<Triangle> m_triangles;

private:
    hkReal m_radius;
};

/// A mesh over the caller's data (which must outlive it), in sub-parts of triangles. The key of a
/// triangle holds its sub-part in the top `numBitsForSubpartIndex` bits and its index below.
class hkpExtendedMeshShape : public hkpShapeCollection
{
public:
    enum IndexStridingType
    {
        INDICES_INVALID = 0,
        INDICES_INT16,
        INDICES_INT32
    };

    struct TrianglesSubpart
    {
        int m_numTriangleShapes = 0;
        const hkReal* m_vertexBase = nullptr;
        int m_vertexStriding = 16;
        int m_numVertices = 0;
        /// Kept; triangles are not extruded.
        hkVector4 m_extrusion = {{0.0f, 0.0f, 0.0f, 0.0f}};
        const void* m_indexBase = nullptr;
        /// Only 32-bit indices are read.
        IndexStridingType m_stridingType = INDICES_INT32;
        int m_indexStriding = 16;
    };

    explicit hkpExtendedMeshShape(hkReal radius = hkConvexShapeDefaultRadius, int numBitsForSubpartIndex = 12);

    /// Sub-parts cannot be added once a tree is built over the mesh.
    void addTrianglesSubpart(const TrianglesSubpart& part);
    int getNumTrianglesSubparts() const { return m_subparts.getSize(); }
    const TrianglesSubpart& getTrianglesSubpartAt(int i) const { return m_subparts[i]; }

    int getNumChildShapes() const override;
    hkpShapeKey getFirstKey() const override;
    hkpShapeKey getNextKey(hkpShapeKey key) const override;
    const hkpShape* getChildShape(hkpShapeKey key, hkpShapeBuffer& buffer) const override;

    hkReal getRadius() const { return m_radius; }
    /// The shell of every triangle; a tree built over the mesh follows at once.
    void setRadius(hkReal radius);

private:
    friend struct hkpShapeCollectionBackend;
    bool getTriangle(hkpShapeKey key, hkVector4* vertices) const;
    hkpShapeKey firstKeyFrom(int subpart) const;

    hkArray<TrianglesSubpart> m_subparts;
    int m_numBitsForSubpartIndex;
    hkReal m_radius;
};
