/*
 * Stores a model as loose triangles in parallel arrays, where triangle t owns corners 3t to 3t+2,
 * and finds the front-facing triangle a segment meets first. The constructor's flags decide which
 * arrays exist; one that wasn't asked for stays null. Corners have to be set before the triangle
 * normals are built, because the segment search and the degenerate test read those normals. The
 * material order and the shared-edge list are separate tables built on request, and later changes
 * to ids or corners don't refresh them. Clip buffers, edge tables and the seam box are static, so
 * every model shares them.
 */
#include "Tools/Engine/Model/CPUModel.h"

#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/Engine/Foundation/VQMemory.h"

#include <cstring>
#include <vector>

namespace
{
// Gives a zeroed array, or null when it isn't wanted or the allocation fails. Later code leans on
// the zeroes: a triangle reads as degenerate until BuildTriangleNormals has run, and material ids
// start at 0.
template <typename T> T* Allocate(int count, bool wanted)
{
    // A model without triangles still gets the arrays its flags ask for, so callers can tell the two apart.
    if (!wanted)
        return nullptr;
    if (count <= 0)
        count = 1;
    VQSetMemoryInfo(__FILE__, __LINE__);
    T* p = static_cast<T*>(VQmalloc(sizeof(T) * static_cast<unsigned long>(count), __FILE__, __LINE__));
    if (p)
        std::memset(p, 0, sizeof(T) * static_cast<size_t>(count));
    return p;
}

Vector3D FromVector(const Vector& v)
{
    return Vector3D(v.GetX(), v.GetY(), v.GetZ());
}
} // namespace

// Rows kept as separate vectors let Transform scale each row by one component of the point and add
// w, while Rotate leaves w out.
Matrix3D::Matrix3D(const Matrix& m)
    : x(FromVector(m.GetRight())), y(FromVector(m.GetUp())), z(FromVector(m.GetLook())),
      w(FromVector(m.GetTranslation()))
{
}

// Two halves of MAX_CLIP_VERTICES corners. ClipTriangle reads one half and writes the other,
// swapping after each plane, and m_ClipIndex tells which half holds the finished polygon.
ClipVertex CPUModel::m_ClipVertices[2 * MAX_CLIP_VERTICES];
int CPUModel::m_ClipIndex = 0;
int CPUModel::m_ClipCount = 0;
ClipEdge* CPUModel::m_pClipEdges[2] = {nullptr, nullptr};
// Top starts past the last possible row and bottom at 0, so the range reads as empty and the first
// real row sets both ends through min and max.
int CPUModel::m_ClipEdgesTop = MAX_SCAN_CONVERT_HEIGHT;
int CPUModel::m_ClipEdgesBottom = 0;
int CPUModel::m_SeamEdgesTop = MAX_SCAN_CONVERT_HEIGHT;
int CPUModel::m_SeamEdgesLeft = MAX_SCAN_CONVERT_HEIGHT;
int CPUModel::m_SeamEdgesBottom = 0;
int CPUModel::m_SeamEdgesRight = 0;

void CPUModel::AllocateClipEdges()
{
    // Both tables are made in one go, so the first stands for the pair and later models reuse
    // them.
    if (m_pClipEdges[0])
        return;
    // Kept for the rest of the run, so it goes in the long-lived engine heap rather than whichever
    // heap the level that first paints happens to be loading into.
    Heap* pHeap = MemoryManager::Instance().GetHeap("Engine");
    AllocationScope scope(pHeap ? pHeap->GetHeapID() : MemoryManager::Instance().GetCurrentHeap()->GetHeapID(),
                          "CPUModel");
    for (ClipEdge*& pEdges : m_pClipEdges)
        pEdges = Allocate<ClipEdge>(MAX_SCAN_CONVERT_HEIGHT, true);
}

// A negative count is treated as no triangles. A _2 array is made only together with its base
// array: ALLOCATE_VERTEX_POSITIONS_2 without ALLOCATE_VERTEX_POSITIONS gives neither.
CPUModel::CPUModel(int numTriangles, int flags)
    : m_NumTriangles(numTriangles > 0 ? numTriangles : 0), m_NumVertices(m_NumTriangles * 3), m_NumEdgeFaces(0)
{
    const bool triNormals = flags & ALLOCATE_TRIANGLE_NORMALS;
    const bool positions = flags & ALLOCATE_VERTEX_POSITIONS;
    const bool normals = flags & ALLOCATE_VERTEX_NORMALS;
    m_pTriangleNormals = Allocate<Vector3D>(m_NumTriangles, triNormals);
    m_pTriangleNormals_2 = Allocate<Vector3D>(m_NumTriangles, triNormals && (flags & ALLOCATE_TRIANGLE_NORMALS_2));
    m_pVertexPositions = Allocate<Vector3D>(m_NumVertices, positions);
    m_pVertexPositions_2 = Allocate<Vector3D>(m_NumVertices, positions && (flags & ALLOCATE_VERTEX_POSITIONS_2));
    m_pVertexNormals = Allocate<Vector3D>(m_NumVertices, normals);
    m_pVertexNormals_2 = Allocate<Vector3D>(m_NumVertices, normals && (flags & ALLOCATE_VERTEX_NORMALS_2));
    m_pVertexUVs = Allocate<Vector2D>(m_NumVertices, flags & ALLOCATE_VERTEX_UVS);
    // Two entries a triangle are enough: each pair uses up two of the 3n edges, so there can be at
    // most 1.5n pairs. Twelve triangles give at most 18 pairs for 24 entries.
    m_pEdgeFaces = Allocate<EdgeFaces>(m_NumTriangles * 2, flags & ALLOCATE_EDGE_FACES);
    m_pBackfacing = Allocate<char>(m_NumTriangles, flags & ALLOCATE_BACKFACING);
    m_pMaterialIDs = Allocate<u8>(m_NumTriangles, flags & ALLOCATE_MATERIAL_IDS);
    m_pSortedTriangles = nullptr;
    AllocateClipEdges();
}

CPUModel::~CPUModel()
{
    // Only the per-model arrays are released; the static edge tables stay for other models.
    VQfree(m_pTriangleNormals);
    VQfree(m_pTriangleNormals_2);
    VQfree(m_pVertexPositions);
    VQfree(m_pVertexPositions_2);
    VQfree(m_pVertexNormals);
    VQfree(m_pVertexNormals_2);
    VQfree(m_pVertexUVs);
    VQfree(m_pEdgeFaces);
    VQfree(m_pBackfacing);
    VQfree(m_pMaterialIDs);
    VQfree(m_pSortedTriangles);
}

// Writes one corner into whichever arrays exist and drops the rest of the data. Triangle 4, vertex
// 2 lands at corner 14. Triangle normals aren't updated, so BuildTriangleNormals must run after
// positions change.
void CPUModel::SetVertex(int triangleIndex, int vertexIndex, const Vector3D& position, const Vector3D& normal,
                         const Vector2D& uv)
{
    bool inRange = triangleIndex >= 0 && triangleIndex < m_NumTriangles;
    VQASSERT(inRange, "Triangle index is out of range!");
    VQASSERT(vertexIndex >= 0 && vertexIndex < 3, "Vertex index is out of range!");
    if (!inRange || vertexIndex < 0 || vertexIndex >= 3)
        return;
    int corner = triangleIndex * 3 + vertexIndex;
    if (m_pVertexPositions)
        m_pVertexPositions[corner] = position;
    if (m_pVertexNormals)
        m_pVertexNormals[corner] = normal;
    if (m_pVertexUVs)
        m_pVertexUVs[corner] = uv;
}

void CPUModel::SetMaterialID(int triangleIndex, u8 id)
{
    bool inRange = triangleIndex >= 0 && triangleIndex < m_NumTriangles;
    VQASSERT(inRange, "Triangle index is out of range!");
    if (inRange && m_pMaterialIDs)
        m_pMaterialIDs[triangleIndex] = id;
}

// Gives 0 for a bad index or a model without ids, which looks the same as a real id of 0.
u8 CPUModel::GetMaterialID(int triangleIndex) const
{
    bool inRange = triangleIndex >= 0 && triangleIndex < m_NumTriangles;
    VQASSERT(inRange, "Triangle index is out of range!");
    VQASSERT(m_pMaterialIDs, "No material ids were allocated, check your allocation flags");
    return inRange && m_pMaterialIDs ? m_pMaterialIDs[triangleIndex] : 0;
}

void CPUModel::SortTrianglesByMaterialID()
{
    VQASSERT(m_pMaterialIDs,
             "Triangles cannot be sorted by material id because material ids weren't allocated, check your allocation "
             "flags!");
    if (!m_pMaterialIDs)
        return;
    VQfree(m_pSortedTriangles);
    m_pSortedTriangles = Allocate<int>(m_NumTriangles, true);
    if (!m_pSortedTriangles)
        return;
    // A counting sort keeps triangle order within each id.
    int counts[257] = {};
    // Counting one slot higher makes the running sum turn counts[id] into the first output slot of
    // that id. Ids {2, 0, 2} give start 0 for id 0 and start 1 for id 2, so the order becomes {1,
    // 0, 2}. Id 255 counts in slot 256, hence 257 entries.
    for (int t = 0; t < m_NumTriangles; ++t)
        ++counts[m_pMaterialIDs[t] + 1];
    for (int id = 1; id < 257; ++id)
        counts[id] += counts[id - 1];
    for (int t = 0; t < m_NumTriangles; ++t)
        m_pSortedTriangles[counts[m_pMaterialIDs[t]]++] = t;
}

// Maps a position in material order to a triangle index; -1 when the position is out of range or
// nothing has been sorted yet.
int CPUModel::GetSortedTriangleIndex(int i) const
{
    bool inRange = i >= 0 && i < m_NumTriangles;
    VQASSERT(inRange, "Triangle index is out of range!");
    VQASSERT(m_pSortedTriangles, "No sorted triangles hve been generated");
    return inRange && m_pSortedTriangles ? m_pSortedTriangles[i] : -1;
}

void CPUModel::BuildTriangleNormals()
{
    VQASSERT(m_pTriangleNormals, "Trying to build triangle normals when triangle normals were not wanted!");
    VQASSERT(m_pVertexPositions, "Can't build triangle normals without vertex position data!");
    if (!m_pTriangleNormals || !m_pVertexPositions)
        return;
    for (int t = 0; t < m_NumTriangles; ++t)
    {
        const Vector3D* p = m_pVertexPositions + 3 * t;
        Vector3D n = Vector3D::CrossProduct(p[1] - p[0], p[2] - p[0]);
        // A triangle without area keeps a zero normal, since normalizing it would divide by zero.
        // IsDegenerateTriangle recognises it by that zero.
        if (Vector3D::DotProduct(n, n) != 0.0f)
            n.Normalize();
        m_pTriangleNormals[t] = n;
    }
}

// The normals must exist, as nothing is checked here. Before BuildTriangleNormals has run, every
// triangle counts as degenerate.
bool CPUModel::IsDegenerateTriangle(int triangleIndex) const
{
    const Vector3D& n = m_pTriangleNormals[triangleIndex];
    return Vector3D::DotProduct(n, n) == 0.0f;
}

// Pairs each edge with the first later triangle that runs along it the opposite way, as neighbours
// with the same winding do. Corners must match exactly, and an edge joins at most one pair, so a
// third triangle on the same edge isn't added to that pair. The search compares triangles with
// each other, so its time grows with the square of their number.
void CPUModel::BuildEdgeFaces()
{
    VQASSERT(m_pEdgeFaces, "Trying to build triangle edge faces when triangle edge faces were not wanted!");
    VQASSERT(m_pVertexPositions, "Can't build triangle edge faces without vertex position data!");
    if (!m_pEdgeFaces || !m_pVertexPositions)
        return;
    m_NumEdgeFaces = 0;
    std::vector<u8> matched(static_cast<size_t>(m_NumTriangles), 0);
    const Vector3D* p = m_pVertexPositions;
    for (int a = 0; a < m_NumTriangles; ++a)
        for (int e = 0; e < 3; ++e)
        {
            if (matched[a] & (1 << e))
                continue;
            const Vector3D& from = p[3 * a + e];
            const Vector3D& to = p[3 * a + (e + 1) % 3];
            bool found = false;
            for (int b = a + 1; b < m_NumTriangles && !found; ++b)
                for (int f = 0; f < 3 && !found; ++f)
                {
                    // Bit g stands for b's edge from corner g to corner f. With f = 1, g is 0: b's
                    // corner 0 must equal `to` and its corner 1 `from`.
                    int g = (f + 2) % 3;
                    if ((matched[b] & (1 << g)) || from != p[3 * b + f] || to != p[3 * b + g])
                        continue;
                    if (m_NumEdgeFaces < 2 * m_NumTriangles)
                        m_pEdgeFaces[m_NumEdgeFaces++] = {a, b, e, (e + 1) % 3};
                    matched[a] |= 1 << e;
                    matched[b] |= 1 << g;
                    found = true;
                }
        }
}

int CPUModel::GetNearestRayTriangleIntersection(Vector3D* pPosition, Vector3D* pNormal, Vector2D* pUV,
                                                const Vector3D& rayStart, const Vector3D& rayEnd) const
{
    VQASSERT(m_pVertexPositions, "Calling GetNearestRayTriangleIntersection on a CPUModel with no vertex positions!");
    VQASSERT(m_pVertexNormals, "Calling GetNearestRayTriangleIntersection on a CPUModel with no vertex normals!");
    VQASSERT(m_pVertexUVs, "Calling GetNearestRayTriangleIntersection on a CPUModel with no texture coordinates!");
    if (!m_pVertexPositions || !m_pTriangleNormals)
        return -1;
    // Distance along the segment, from 0 at the start to 1 at the end. Each hit lowers it, so
    // later triangles must be strictly nearer, and on a tie the lower index wins.
    float nearest = 1.0f;
    int hit = -1;
    Vector3D weights(0, 0, 0);
    for (int t = 0; t < m_NumTriangles; ++t)
    {
        if (IsDegenerateTriangle(t))
            continue;
        Vector3D b;
        if (GetPointOnTrianglePlane(&b, &nearest, t, rayStart, rayEnd))
        {
            hit = t;
            weights = b;
        }
    }
    if (hit < 0)
        return -1;
    // The weights of the hit blend the corner data. The blended normal isn't brought back to unit
    // length, and on a miss the outputs are left as they were.
    int c = 3 * hit;
    *pPosition = m_pVertexPositions[c] * weights.x + m_pVertexPositions[c + 1] * weights.y +
                 m_pVertexPositions[c + 2] * weights.z;
    if (m_pVertexNormals)
        *pNormal =
            m_pVertexNormals[c] * weights.x + m_pVertexNormals[c + 1] * weights.y + m_pVertexNormals[c + 2] * weights.z;
    if (m_pVertexUVs)
        *pUV = m_pVertexUVs[c] * weights.x + m_pVertexUVs[c + 1] * weights.y + m_pVertexUVs[c + 2] * weights.z;
    return hit;
}

// Tests one triangle and changes the outputs only on a hit nearer than *pNearest, which lets the
// caller pass the same variable for every triangle.
bool CPUModel::GetPointOnTrianglePlane(Vector3D* pBarycentric, float* pNearest, int triangleIndex,
                                       const Vector3D& rayStart, const Vector3D& rayEnd) const
{
    VQASSERT(m_pTriangleNormals, "Can't get point on triangle without triangle normal data!");
    VQASSERT(m_pVertexPositions, "Can't get point on triangle without vertex position data!");
    if (!m_pTriangleNormals || !m_pVertexPositions)
        return false;
    const Vector3D& n = m_pTriangleNormals[triangleIndex];
    Vector3D d = rayEnd - rayStart;
    float nd = Vector3D::DotProduct(n, d);
    // Drops segments that run parallel to the plane or come from behind it. The direction isn't
    // normalized, so the limit also depends on the segment's length.
    if (nd >= -0.0001f)
        return false;
    float num = Vector3D::DotProduct(n, m_pVertexPositions[3 * triangleIndex]) - Vector3D::DotProduct(n, rayStart);
    if (num >= 0.0f)
        return false;
    // Both values are negative here, so t is positive. For the plane z = 0 with normal (0, 0, 1)
    // and a segment from z = 2 to z = -2, num is -2 and nd is -4, giving t = 0.5.
    float t = num / nd;
    if (t >= *pNearest)
        return false;
    Vector3D b = GetBarycentricCoordinates(triangleIndex, rayStart + d * t);
    if (b.x < 0.0f || b.x > 1.0f || b.y < 0.0f || b.y > 1.0f || b.z < 0.0f || b.z > 1.0f)
        return false;
    *pBarycentric = b;
    *pNearest = t;
    return true;
}

Vector3D CPUModel::GetBarycentricCoordinates(int triangleIndex, const Vector3D& point) const
{
    VQASSERT(m_pTriangleNormals, "Can't get barycentric coordinates without triangle normal data!");
    VQASSERT(m_pVertexPositions, "Can't get barycentric coordinates without vertex position data!");
    if (!m_pTriangleNormals || !m_pVertexPositions)
        return Vector3D(0, 0, 0);
    const Vector3D& n = m_pTriangleNormals[triangleIndex];
    const Vector3D* p = m_pVertexPositions + 3 * triangleIndex;
    auto area = [&n](const Vector3D& a, const Vector3D& b, const Vector3D& c)
    { return Vector3D::DotProduct(n, Vector3D::CrossProduct(b - a, c - a)); };
    // Each weight is the signed area left when the point replaces that corner, over the whole
    // area. For corners (0,0), (1,0), (0,1) and point (0.25, 0.25) the weights are 0.5, 0.25 and
    // 0.25. A degenerate triangle would divide by zero, so callers must skip it first.
    float whole = area(p[0], p[1], p[2]);
    return Vector3D(area(point, p[1], p[2]) / whole, area(p[0], point, p[2]) / whole, area(p[0], p[1], point) / whole);
}
