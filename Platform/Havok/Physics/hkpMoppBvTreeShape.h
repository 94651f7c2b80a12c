#pragma once
// Bounding-volume trees over meshes. The tree code is compiled once from a mesh and may serve many
// tree shapes over that mesh; welding corrects contacts on the inner edges of a tree's mesh.
#include "Platform/Havok/Physics/hkpShapeCollection.h"

/// What the tree compiler is told; the options are kept for callers, the tree is built alike.
struct hkpMoppCompilerInput
{
    hkBool m_enableChunkSubdivision = false;
    hkBool m_enablePrimitiveSplitting = true;
    hkBool m_enableInterleavedBuilding = true;
    hkBool m_cachePrimitiveExtents = false;
};

/// A compiled tree over one mesh's triangles. It refers to the mesh's data, which must outlive it.
class hkpMoppCode : public hkReferencedObject
{
public:
    ~hkpMoppCode() override;
    /// The mesh the code was compiled from.
    const hkpShapeCollection* getCollection() const { return m_collection; }

private:
    friend class hkpMoppUtility;
    friend class hkpMoppBvTreeShape;
    hkpMoppCode() = default;
    const hkpShapeCollection* m_collection = nullptr;
    void* m_backend = nullptr; // the collision library's tree, owned
};

class hkpMoppUtility
{
public:
    /// Compiles the tree of a mesh (a simple or extended mesh with triangles): a new code with one
    /// reference for the caller, or null (and a kit error) for anything else.
    static hkpMoppCode* buildCode(const hkpShapeCollection* collection, const hkpMoppCompilerInput& input);
};

class hkpBvTreeShape : public hkpShape
{
public:
    /// The collection the tree is built over.
    const hkpShapeCollection* getShapeCollection() const { return m_collection; }

protected:
    hkpBvTreeShape(hkpShapeType type, const hkpShapeCollection* collection);
    ~hkpBvTreeShape() override;
    const hkpShapeCollection* m_collection;
};

/// A mesh with its compiled tree; takes a reference to both. The code must have been compiled
/// from this mesh (otherwise a kit error, and the shape collides with nothing).
class hkpMoppBvTreeShape : public hkpBvTreeShape
{
public:
    hkpMoppBvTreeShape(const hkpShapeCollection* collection, const hkpMoppCode* code);
    ~hkpMoppBvTreeShape() override;
    const hkpMoppCode* getMoppCode() const { return m_code; }

private:
    friend class hkpMeshWeldingUtility;
    friend struct hkpShapeCollectionBackend;
    const hkpMoppCode* m_code;
    void* m_weldingBackend = nullptr; // the collision library's edge information, owned
};

class hkpMeshWeldingUtility
{
public:
    /// Computes the edge information by which contacts on the tree's mesh are welded, with the mesh's
    /// welding type (`m_weldingType`); contacts follow from the next step. The information is in the
    /// mesh's own space: a transform other than the identity is kept for callers but not applied.
    /// Open edges and edge disabling are the collision library's choice.
    static hkResult computeWeldingInfo(const hkTransform& meshTransform, hkpMoppBvTreeShape* tree, hkBool weldOpenEdges,
                                       hkBool disableEdges);
};
