/*
 * Turns triangle meshes into Bullet trees and smooths contacts at the edges between their
 * triangles. A collection's mesh interface is built and checked on first use, then shared by
 * buildCode, which makes the bounding tree, and by hkpMoppBvTreeShape, which wraps that tree in a
 * Bullet shape. computeWeldingInfo must run on a finished tree shape before weldContact changes
 * its contacts. Codes and tree shapes hold references to the collection, because Bullet reads the
 * mesh's memory in place. Shape keys lead back to single triangles, built on demand in the
 * caller's buffer.
 */
#include "Platform/Havok/Physics/hkpMeshShapes.h"

#include "Platform/Havok/Common/hkError.h"
#include "Platform/Havok/Physics/Internal/hkpBackend.h"
#include "Platform/Havok/Physics/hkpMoppBvTreeShape.h"

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>

#include <cmath>
#include <cstring>

namespace
{
// What the kit keeps of a mesh on the collision library's side.
struct MeshBackend
{
    // Holds pointers into the mesh's index and vertex memory, not copies, so that memory must stay
    // in place while this lives.
    btTriangleIndexVertexArray m_array;
    // Not owned: tree shapes enter themselves when made and leave when destroyed, so that a new
    // radius can reach them.
    btAlignedObjectArray<btBvhTriangleMeshShape*> m_trees;
};

// Bullet follows indices unchecked, so each one must be in 0..numVertices - 1; with 3 vertices,
// index 3 fails. Copying by memcpy lets the data have any alignment and stride.
template <typename Index> bool IndicesInRange(const unsigned char* base, int stride, int count, int numVertices)
{
    for (int t = 0; t < count; ++t)
        for (int k = 0; k < 3; ++k)
        {
            Index index;
            std::memcpy(&index, base + static_cast<long>(t) * stride + k * static_cast<int>(sizeof(Index)),
                        sizeof(index));
            if (static_cast<long>(index) < 0 || static_cast<long>(index) >= numVertices)
                return false;
        }
    return true;
}

// Bullet's tree is built from the vertices' bounds: a vertex that is not a finite number would
// leave it without sense.
bool VerticesFinite(const unsigned char* base, int stride, int count)
{
    // Checks vertices that no triangle uses as well.
    for (int v = 0; v < count; ++v)
    {
        float p[3];
        std::memcpy(p, base + static_cast<long>(v) * stride, sizeof(p));
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
            return false;
    }
    return true;
}

bool AddPart(btTriangleIndexVertexArray& array, const btIndexedMesh& mesh)
{
    bool wide = mesh.m_indexType == PHY_INTEGER;
    int size = wide ? 4 : 2;
    // Bullet's compressed tree names a triangle by 10 bits of part and 21 bits of index.
    if (array.getNumSubParts() >= (1 << 10) || mesh.m_numTriangles >= (1 << 21))
        return false;
    // Signs, pointers and strides come first because the scans below read through them. A triangle
    // stride must be at least 6 bytes for 16-bit indices and 12 for 32-bit ones. A part without
    // triangles may have a null index pointer.
    if (mesh.m_numTriangles < 0 || mesh.m_numVertices < 0 || (mesh.m_numTriangles > 0 && !mesh.m_triangleIndexBase) ||
        (mesh.m_numVertices > 0 && !mesh.m_vertexBase) || mesh.m_triangleIndexStride < 3 * size ||
        mesh.m_vertexStride < static_cast<int>(3 * sizeof(float)))
        return false;
    bool inRange = wide ? IndicesInRange<int>(mesh.m_triangleIndexBase, mesh.m_triangleIndexStride, mesh.m_numTriangles,
                                              mesh.m_numVertices)
                        : IndicesInRange<unsigned short>(mesh.m_triangleIndexBase, mesh.m_triangleIndexStride,
                                                         mesh.m_numTriangles, mesh.m_numVertices);
    if (!inRange || !VerticesFinite(mesh.m_vertexBase, mesh.m_vertexStride, mesh.m_numVertices))
        return false;
    array.addIndexedMesh(mesh, mesh.m_indexType);
    return true;
}

MeshBackend* MakeMeshBackend(const hkpShapeCollection* collection)
{
    MeshBackend* backend = hkpBtNew<MeshBackend>();
    bool ok = true;
    if (collection->getType() == HK_SHAPE_TRIANGLE_COLLECTION)
    {
        const hkpSimpleMeshShape* mesh = static_cast<const hkpSimpleMeshShape*>(collection);
        btIndexedMesh part;
        part.m_numTriangles = mesh->m_triangles.getSize();
        // Bullet reads three ints from m_a onwards, so a triangle's indices must stay next to each
        // other in Triangle, with m_a first. The stride steps over whatever else the struct holds.
        part.m_triangleIndexBase =
            part.m_numTriangles ? reinterpret_cast<const unsigned char*>(&mesh->m_triangles[0].m_a) : nullptr;
        part.m_triangleIndexStride = static_cast<int>(sizeof(hkpSimpleMeshShape::Triangle));
        part.m_numVertices = mesh->m_vertices.getSize();
        part.m_vertexBase =
            part.m_numVertices ? reinterpret_cast<const unsigned char*>(mesh->m_vertices[0].m_quad) : nullptr;
        part.m_vertexStride = static_cast<int>(sizeof(hkVector4));
        part.m_indexType = PHY_INTEGER;
        part.m_vertexType = PHY_FLOAT;
        ok = AddPart(backend->m_array, part);
    }
    else
    {
        const hkpExtendedMeshShape* mesh = static_cast<const hkpExtendedMeshShape*>(collection);
        for (int i = 0; ok && i < mesh->getNumTrianglesSubparts(); ++i)
        {
            const hkpExtendedMeshShape::TrianglesSubpart& sub = mesh->getTrianglesSubpartAt(i);
            btIndexedMesh part;
            part.m_numTriangles = sub.m_numTriangleShapes;
            part.m_triangleIndexBase = static_cast<const unsigned char*>(sub.m_indexBase);
            part.m_triangleIndexStride = sub.m_indexStriding;
            part.m_numVertices = sub.m_numVertices;
            part.m_vertexBase = reinterpret_cast<const unsigned char*>(sub.m_vertexBase);
            part.m_vertexStride = sub.m_vertexStriding;
            part.m_indexType = sub.m_stridingType == hkpExtendedMeshShape::INDICES_INT16 ? PHY_SHORT : PHY_INTEGER;
            part.m_vertexType = PHY_FLOAT;
            // One bad sub-part ends the loop and fails the whole mesh, so part numbers in the tree
            // match the sub-part order.
            ok = (sub.m_stridingType == hkpExtendedMeshShape::INDICES_INT16 ||
                  sub.m_stridingType == hkpExtendedMeshShape::INDICES_INT32) &&
                 AddPart(backend->m_array, part);
        }
    }
    // Bullet cannot build a tree without triangles.
    int triangles = 0;
    for (int i = 0; ok && i < backend->m_array.getNumSubParts(); ++i)
        triangles += backend->m_array.getIndexedMeshArray()[i].m_numTriangles;
    if (!ok || triangles == 0)
    {
        HK_ERROR(0x3B1E0043, "mesh without triangles or with damaged triangle data");
        hkpBtDelete(backend);
        return nullptr;
    }
    return backend;
}

void ReadVertex(const unsigned char* base, int stride, long index, hkVector4& out)
{
    hkReal p[3];
    std::memcpy(p, base + index * stride, sizeof(p));
    out.set(p[0], p[1], p[2]);
}

// True when the contact's other body lies on the anticlockwise side of the mesh's triangle.
bool FacesTowards(const btCollisionObjectWrapper* mesh, const btManifoldPoint& point, bool meshIsB)
{
    const btCollisionShape* shape = mesh->getCollisionShape();
    if (shape->getShapeType() != TRIANGLE_SHAPE_PROXYTYPE)
        return true;
    const btTriangleShape* triangle = static_cast<const btTriangleShape*>(shape);
    // Corners (0,0,0), (1,0,0), (0,1,0) give the normal (0,0,1). Its length is left alone, since
    // only the sign of the dot product below counts; an exact 0 is taken as the front.
    btVector3 normal = (triangle->m_vertices1[1] - triangle->m_vertices1[0])
                           .cross(triangle->m_vertices1[2] - triangle->m_vertices1[0]);
    normal = mesh->getWorldTransform().getBasis() * normal;
    // Bullet's normal lies on body B and points towards body A.
    btVector3 towardsOther = meshIsB ? point.m_normalWorldOnB : -point.m_normalWorldOnB;
    return normal.dot(towardsOther) >= 0.0f;
}

bool IsMesh(const hkpShapeCollection* collection)
{
    return collection &&
           (collection->getType() == HK_SHAPE_TRIANGLE_COLLECTION || collection->getType() == HK_SHAPE_EXTENDED_MESH);
}
} // namespace

btTriangleIndexVertexArray* hkpShapeCollectionBackend::meshInterface(const hkpShapeCollection* collection)
{
    if (!IsMesh(collection))
        return nullptr;
    hkpShapeCollection* mutableCollection = const_cast<hkpShapeCollection*>(collection);
    // A failed build leaves the pointer null, so the next call tries again and reports the error
    // again.
    if (!mutableCollection->m_meshBackend)
        mutableCollection->m_meshBackend = MakeMeshBackend(collection);
    MeshBackend* backend = static_cast<MeshBackend*>(mutableCollection->m_meshBackend);
    return backend ? &backend->m_array : nullptr;
}

void hkpShapeCollectionBackend::addTree(const hkpShapeCollection* collection, btBvhTriangleMeshShape* tree)
{
    if (MeshBackend* backend = static_cast<MeshBackend*>(collection->m_meshBackend))
        backend->m_trees.push_back(tree);
}

void hkpShapeCollectionBackend::removeTree(const hkpShapeCollection* collection, btBvhTriangleMeshShape* tree)
{
    if (MeshBackend* backend = static_cast<MeshBackend*>(collection->m_meshBackend))
        backend->m_trees.remove(tree);
}

void hkpShapeCollectionBackend::setTreeMargins(const hkpShapeCollection* collection, btScalar margin)
{
    // Without a backend no tree was entered, so there is nothing to update; trees made later take
    // the radius in their constructor.
    if (MeshBackend* backend = static_cast<MeshBackend*>(collection->m_meshBackend))
        for (int i = 0; i < backend->m_trees.size(); ++i)
            backend->m_trees[i]->setMargin(margin);
}

void hkpShapeCollectionBackend::destroy(hkpShapeCollection* collection)
{
    // Frees the mesh interface but not the trees listed in it. Each tree shape holds a reference
    // to the collection, so by now they have gone.
    hkpBtDelete(static_cast<MeshBackend*>(collection->m_meshBackend));
    collection->m_meshBackend = nullptr;
}

bool hkpShapeCollectionBackend::weldContact(btManifoldPoint& point, const btCollisionObjectWrapper* wrap0, int partId0,
                                            int index0, const btCollisionObjectWrapper* wrap1, int partId1, int index1)
{
    // The mesh side is the one whose object's shape is a welded tree.
    for (int side = 0; side < 2; ++side)
    {
        const btCollisionObjectWrapper* mesh = side == 0 ? wrap0 : wrap1;
        // Takes the shape of the whole object, since the wrapper's own shape may be just the
        // triangle that was hit. A mesh placed inside a compound is therefore not welded here.
        const btCollisionShape* shape = mesh->getCollisionObject()->getCollisionShape();
        if (shape->getShapeType() != TRIANGLE_MESH_SHAPE_PROXYTYPE || !shape->getUserPointer())
            continue;
        const hkpMoppBvTreeShape* tree = static_cast<const hkpMoppBvTreeShape*>(shape->getUserPointer());
        // Stays null until computeWeldingInfo has run, so contacts of an unwelded tree pass
        // unchanged.
        if (!tree->m_weldingBackend)
            continue;
        int flags;
        // Read for each contact, so a change of the collection's welding type takes effect without
        // new edge data.
        switch (tree->getShapeCollection()->m_weldingType)
        {
        case hkpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE:
            flags = 0; // Bullet's front face is anticlockwise
            break;
        case hkpWeldingUtility::WELDING_TYPE_CLOCKWISE:
            flags = BT_TRIANGLE_CONVEX_BACKFACE_MODE;
            break;
        case hkpWeldingUtility::WELDING_TYPE_TWO_SIDED:
            // Welded as one-sided from the side the other body is on.
            flags = FacesTowards(mesh, point, side == 1) ? 0 : BT_TRIANGLE_CONVEX_BACKFACE_MODE;
            break;
        default:
            // Inside the switch this continues the loop: any other welding type leaves the contact
            // alone and tries the other side.
            continue;
        }
        // Bullet expects the mesh side first, so for side 1 the wrappers are swapped and that
        // side's part and index go with them.
        if (side == 0)
            btAdjustInternalEdgeContacts(point, wrap0, wrap1, partId0, index0, flags);
        else
            btAdjustInternalEdgeContacts(point, wrap1, wrap0, partId1, index1, flags);
        break;
    }
    return true;
}

hkpShapeCollection::~hkpShapeCollection()
{
    hkpShapeCollectionBackend::destroy(this);
}

hkpSimpleMeshShape::hkpSimpleMeshShape(hkReal radius)
    : hkpShapeCollection(HK_SHAPE_TRIANGLE_COLLECTION), m_radius(radius)
{
}

hkpShapeKey hkpSimpleMeshShape::getFirstKey() const
{
    return m_triangles.getSize() ? 0u : HK_INVALID_SHAPE_KEY;
}

hkpShapeKey hkpSimpleMeshShape::getNextKey(hkpShapeKey key) const
{
    return key + 1 < static_cast<hkpShapeKey>(m_triangles.getSize()) ? key + 1 : HK_INVALID_SHAPE_KEY;
}

const hkpShape* hkpSimpleMeshShape::getChildShape(hkpShapeKey key, hkpShapeBuffer& buffer) const
{
    if (key >= static_cast<hkpShapeKey>(m_triangles.getSize()))
        return nullptr;
    const Triangle& t = m_triangles[static_cast<int>(key)];
    int n = m_vertices.getSize();
    // The mesh may be asked for a triangle before its interface was built and checked, so the
    // indices are tested here too.
    if (t.m_a < 0 || t.m_a >= n || t.m_b < 0 || t.m_b >= n || t.m_c < 0 || t.m_c >= n)
        return nullptr;
    return buffer.makeTriangle(m_vertices[t.m_a], m_vertices[t.m_b], m_vertices[t.m_c], m_radius);
}

// Clamping the bits to 1..31 keeps every key shift, 32 minus the bits, within 1..31 as well; a
// shift by 32 would be undefined.
hkpExtendedMeshShape::hkpExtendedMeshShape(hkReal radius, int numBitsForSubpartIndex)
    : hkpShapeCollection(HK_SHAPE_EXTENDED_MESH),
      m_numBitsForSubpartIndex(numBitsForSubpartIndex < 1    ? 1
                               : numBitsForSubpartIndex > 31 ? 31
                                                             : numBitsForSubpartIndex),
      m_radius(radius)
{
}

void hkpExtendedMeshShape::addTrianglesSubpart(const TrianglesSubpart& part)
{
    // The interface holds the sub-parts as they were when it was built, so a later one would have
    // keys but no triangles in the tree.
    if (hkpShapeCollectionBackend::meshInterfaceBuilt(this))
    {
        HK_ERROR(0x3B1E0044, "addTrianglesSubpart: a tree is already built over the mesh");
        return;
    }
    // Keys must tell every triangle apart: the sub-part in the top bits, the index below.
    int indexBits = 32 - m_numBitsForSubpartIndex;
    // With 12 bits there is room for 4096 sub-parts of up to 1048576 triangles. The special cases
    // at 31 bits keep 1 << n within an int.
    if (m_subparts.getSize() >= (1 << (m_numBitsForSubpartIndex < 31 ? m_numBitsForSubpartIndex : 30)) ||
        (indexBits < 31 && part.m_numTriangleShapes > (1 << indexBits)))
    {
        HK_ERROR(0x3B1E0049, "addTrianglesSubpart: the sub-part does not fit the mesh's shape keys");
        return;
    }
    m_subparts.pushBack(part);
}

void hkpExtendedMeshShape::setRadius(hkReal radius)
{
    m_radius = radius;
    hkpShapeCollectionBackend::setTreeMargins(this, radius);
}

int hkpExtendedMeshShape::getNumChildShapes() const
{
    int n = 0;
    // A negative count is taken as zero, so it cannot lower the sum.
    for (const TrianglesSubpart& part : m_subparts)
        n += part.m_numTriangleShapes > 0 ? part.m_numTriangleShapes : 0;
    return n;
}

hkpShapeKey hkpExtendedMeshShape::firstKeyFrom(int subpart) const
{
    // Skips empty sub-parts, so that a walk over the keys does not stop at one.
    for (int i = subpart; i < m_subparts.getSize(); ++i)
        if (m_subparts[i].m_numTriangleShapes > 0)
            return static_cast<hkpShapeKey>(i) << (32 - m_numBitsForSubpartIndex);
    return HK_INVALID_SHAPE_KEY;
}

hkpShapeKey hkpExtendedMeshShape::getFirstKey() const
{
    return firstKeyFrom(0);
}

hkpShapeKey hkpExtendedMeshShape::getNextKey(hkpShapeKey key) const
{
    int shift = 32 - m_numBitsForSubpartIndex;
    int subpart = static_cast<int>(key >> shift);
    hkUint32 index = key & ((1u << shift) - 1u);
    if (subpart >= m_subparts.getSize())
        return HK_INVALID_SHAPE_KEY;
    // With 12 bits and 3 triangles in sub-part 0, the keys run 0, 1, 2 and then 0x00100000. If
    // sub-part 1 is empty, the walk goes on at 0x00200000.
    if (static_cast<long>(index) + 1 < m_subparts[subpart].m_numTriangleShapes)
        return key + 1;
    return firstKeyFrom(subpart + 1);
}

// Reads the three corners straight from the sub-part's memory. It returns false for a key or
// vertex index out of range, and may by then have written some of the corners, so vertices counts
// only on true.
bool hkpExtendedMeshShape::getTriangle(hkpShapeKey key, hkVector4* vertices) const
{
    int shift = 32 - m_numBitsForSubpartIndex;
    int subpart = static_cast<int>(key >> shift);
    long index = static_cast<long>(key & ((1u << shift) - 1u));
    if (subpart >= m_subparts.getSize() || index >= m_subparts[subpart].m_numTriangleShapes)
        return false;
    const TrianglesSubpart& part = m_subparts[subpart];
    const unsigned char* indices = static_cast<const unsigned char*>(part.m_indexBase) + index * part.m_indexStriding;
    const unsigned char* base = reinterpret_cast<const unsigned char*>(part.m_vertexBase);
    for (int k = 0; k < 3; ++k)
    {
        long v;
        if (part.m_stridingType == INDICES_INT16)
        {
            // Unsigned, as Bullet reads its short indices: 40000 stays 40000 instead of turning
            // negative.
            unsigned short s;
            std::memcpy(&s, indices + 2 * k, sizeof(s));
            v = s;
        }
        else
        {
            int i;
            std::memcpy(&i, indices + 4 * k, sizeof(i));
            v = i;
        }
        if (v < 0 || v >= part.m_numVertices)
            return false;
        ReadVertex(base, part.m_vertexStriding, v, vertices[k]);
    }
    return true;
}

const hkpShape* hkpExtendedMeshShape::getChildShape(hkpShapeKey key, hkpShapeBuffer& buffer) const
{
    hkVector4 v[3];
    if (!getTriangle(key, v))
        return nullptr;
    return buffer.makeTriangle(v[0], v[1], v[2], m_radius);
}

hkpMoppCode::~hkpMoppCode()
{
    hkpBtDelete(static_cast<btOptimizedBvh*>(m_backend));
    // Returns the reference taken in buildCode.
    if (m_collection)
        m_collection->removeReference();
}

hkpMoppCode* hkpMoppUtility::buildCode(const hkpShapeCollection* collection, const hkpMoppCompilerInput&)
{
    if (!IsMesh(collection))
    {
        HK_ERROR(0x3B1E0045, "buildCode: only triangle meshes get a tree");
        return nullptr;
    }
    btTriangleIndexVertexArray* mesh = hkpShapeCollectionBackend::meshInterface(collection);
    if (!mesh)
        return nullptr;
    btVector3 aabbMin, aabbMax;
    // The bounds are widened on each side by a hundredth of the extent plus 0.1: an extent of 100
    // gets 1.1, and a flat axis still gets 0.1.
    mesh->calculateAabbBruteForce(aabbMin, aabbMax);
    // A little room, so that the tree's bounds hold the triangles' shells.
    btVector3 room = (aabbMax - aabbMin) * 0.01f + btVector3(0.1f, 0.1f, 0.1f);
    btOptimizedBvh* bvh = hkpBtNew<btOptimizedBvh>();
    // The true asks for the compressed tree, whose nodes are stored as steps within these bounds.
    // The shape made in hkpMoppBvTreeShape must ask for the same form.
    bvh->build(mesh, true, aabbMin - room, aabbMax + room);
    hkpMoppCode* code = new hkpMoppCode();
    code->m_collection = collection;
    collection->addReference();
    code->m_backend = bvh;
    return code;
}

hkpBvTreeShape::hkpBvTreeShape(hkpShapeType type, const hkpShapeCollection* collection)
    : hkpShape(type), m_collection(collection)
{
    if (collection)
        collection->addReference();
}

hkpBvTreeShape::~hkpBvTreeShape()
{
    if (m_collection)
        m_collection->removeReference();
}

hkpMoppBvTreeShape::hkpMoppBvTreeShape(const hkpShapeCollection* collection, const hkpMoppCode* code)
    : hkpBvTreeShape(HK_SHAPE_MOPP, collection), m_code(code)
{
    if (code)
        code->addReference();
    btTriangleIndexVertexArray* mesh = hkpShapeCollectionBackend::meshInterface(collection);
    // A null collection has no mesh interface and ends here too. The references already taken are
    // returned by the destructors.
    if (!code || !mesh || code->getCollection() != collection)
    {
        HK_ERROR(0x3B1E0046, "tree shape made without a mesh or with code of another mesh");
        return;
    }
    // The last false stops Bullet from building a tree of its own; the code's tree is lent
    // instead, so several shapes can share one code.
    btBvhTriangleMeshShape* tree = hkpBtNew<btBvhTriangleMeshShape>(mesh, true, false);
    tree->setOptimizedBvh(static_cast<btOptimizedBvh*>(code->m_backend));
    hkReal radius = collection->getType() == HK_SHAPE_TRIANGLE_COLLECTION
                        ? static_cast<const hkpSimpleMeshShape*>(collection)->getRadius()
                        : static_cast<const hkpExtendedMeshShape*>(collection)->getRadius();
    tree->setMargin(radius);
    // Lets weldContact find this shape again from the Bullet object.
    tree->setUserPointer(this);
    hkpShapeCollectionBackend::addTree(collection, tree);
    hkpShapeBackend::set(this, tree);
}

hkpMoppBvTreeShape::~hkpMoppBvTreeShape()
{
    btCollisionShape* tree = hkpShapeBackend::get(this);
    if (tree)
    {
        // The base class releases the collection after this body, so it is still alive here. The
        // Bullet shape goes before the edge map and the code, because it points to both.
        hkpShapeCollectionBackend::removeTree(m_collection, static_cast<btBvhTriangleMeshShape*>(tree));
        hkpBtDelete(tree);
        hkpShapeBackend::set(this, nullptr);
    }
    hkpBtDelete(static_cast<btTriangleInfoMap*>(m_weldingBackend));
    if (m_code)
        m_code->removeReference();
}

// Records how neighbouring triangles meet at their edges, which weldContact later uses to correct
// contact normals. The transform and both flags have no effect; the welding type is read from the
// collection at contact time.
hkResult hkpMeshWeldingUtility::computeWeldingInfo(const hkTransform&, hkpMoppBvTreeShape* tree, hkBool, hkBool)
{
    btBvhTriangleMeshShape* bt = tree ? static_cast<btBvhTriangleMeshShape*>(hkpShapeBackend::get(tree)) : nullptr;
    if (!bt)
    {
        HK_ERROR(0x3B1E0047, "computeWeldingInfo: no tree");
        return HK_FAILURE;
    }
    btTriangleInfoMap* map = hkpBtNew<btTriangleInfoMap>();
    btGenerateInternalEdgeInfo(bt, map);
    bt->setTriangleInfoMap(map);
    hkpBtDelete(static_cast<btTriangleInfoMap*>(tree->m_weldingBackend));
    tree->m_weldingBackend = map;
    return HK_SUCCESS;
}
