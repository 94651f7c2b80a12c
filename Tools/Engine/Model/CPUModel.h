#pragma once
// A CPU copy of a model's triangles for painting: a flat soup of three corners per triangle with
// the arrays the allocation flags ask for, the surface (material) each triangle came from, and the
// nearest-triangle search under a ray.
#include "Platform/Console/Types.h"

#include <cmath>

class Matrix;
class TextureAsset;

struct Vector2D
{
    float x, y;
    Vector2D() = default;
    constexpr Vector2D(float x_, float y_) : x(x_), y(y_) {}
    Vector2D operator+(const Vector2D& o) const { return Vector2D(x + o.x, y + o.y); }
    Vector2D operator-(const Vector2D& o) const { return Vector2D(x - o.x, y - o.y); }
    Vector2D operator*(float s) const { return Vector2D(x * s, y * s); }
    bool operator==(const Vector2D& o) const { return x == o.x && y == o.y; }
    bool operator!=(const Vector2D& o) const { return !(*this == o); }
};

struct Vector3D
{
    float x, y, z;
    Vector3D() = default;
    constexpr Vector3D(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    Vector3D operator+(const Vector3D& o) const { return Vector3D(x + o.x, y + o.y, z + o.z); }
    Vector3D operator-(const Vector3D& o) const { return Vector3D(x - o.x, y - o.y, z - o.z); }
    Vector3D operator*(float s) const { return Vector3D(x * s, y * s, z * s); }
    bool operator==(const Vector3D& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const Vector3D& o) const { return !(*this == o); }
    static float DotProduct(const Vector3D& a, const Vector3D& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    static Vector3D CrossProduct(const Vector3D& a, const Vector3D& b)
    {
        return Vector3D(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    }
    float Magnitude() const { return std::sqrt(DotProduct(*this, *this)); }
    /// No guard for a zero vector.
    void Normalize() { *this = *this * (1.0f / Magnitude()); }
};

/// Rows right, up, look and translation of an engine `Matrix`.
struct Matrix3D
{
    Vector3D x, y, z, w;
    Matrix3D() = default;
    explicit Matrix3D(const Matrix& m);
    Vector3D Transform(const Vector3D& p) const { return x * p.x + y * p.y + z * p.z + w; }
    Vector3D Rotate(const Vector3D& d) const { return x * d.x + y * d.y + z * d.z; }
};

/// Two triangles that share an edge, and the corners of the first that bound it.
struct EdgeFaces
{
    int triangle1Index;
    int triangle2Index;
    int triangle1Position1;
    int triangle1Position2;
};

/// One corner of a triangle being clipped to the brush square, in brush space.
struct ClipVertex
{
    Vector3D position;
    Vector3D normal;
    Vector2D uv;
    /// Outside bits: 0x4 x < -1, 0x8 x > 1, 0x2 y < -1, 0x1 y > 1, 0x10 z < -1, 0x20 z > 1.
    int code;
};

/// Where one side of a triangle crosses one texture row: brush-space position, the normal's z, and the column.
struct ClipEdge
{
    Vector3D position;
    float normal;
    float uv;
};

class CPUModel
{
public:
    enum
    {
        MAX_SCAN_CONVERT_HEIGHT = 512,
        MAX_CLIP_VERTICES = 7,
    };

    enum
    {
        ALLOCATE_TRIANGLE_NORMALS = 0x1,
        ALLOCATE_TRIANGLE_NORMALS_2 = 0x2,
        ALLOCATE_VERTEX_POSITIONS = 0x4,
        ALLOCATE_VERTEX_POSITIONS_2 = 0x8,
        ALLOCATE_VERTEX_NORMALS = 0x10,
        ALLOCATE_VERTEX_NORMALS_2 = 0x20,
        ALLOCATE_VERTEX_UVS = 0x40,
        ALLOCATE_EDGE_FACES = 0x80,
        ALLOCATE_BACKFACING = 0x100,
        ALLOCATE_MATERIAL_IDS = 0x200,
    };

    CPUModel(int numTriangles, int flags);
    ~CPUModel();
    CPUModel(const CPUModel&) = delete;
    CPUModel& operator=(const CPUModel&) = delete;

    void SetVertex(int triangleIndex, int vertexIndex, const Vector3D& position, const Vector3D& normal,
                   const Vector2D& uv);
    void SetMaterialID(int triangleIndex, u8 id);
    u8 GetMaterialID(int triangleIndex) const;
    void SortTrianglesByMaterialID();
    int GetSortedTriangleIndex(int i) const;
    void BuildTriangleNormals();
    void BuildEdgeFaces();
    bool IsDegenerateTriangle(int triangleIndex) const;
    int GetNumTriangles() const { return m_NumTriangles; }
    int GetNumEdgeFaces() const { return m_NumEdgeFaces; }

    /// The nearest front-facing triangle the segment start-end meets, or -1.
    int GetNearestRayTriangleIntersection(Vector3D* pPosition, Vector3D* pNormal, Vector2D* pUV,
                                          const Vector3D& rayStart, const Vector3D& rayEnd) const;
    bool GetPointOnTrianglePlane(Vector3D* pBarycentric, float* pNearest, int triangleIndex, const Vector3D& rayStart,
                                 const Vector3D& rayEnd) const;
    Vector3D GetBarycentricCoordinates(int triangleIndex, const Vector3D& point) const;

    // One brush stamp, in the order a stamp calls them (the model painter drives them): flag the
    // triangles facing away from the brush, carry the rest into brush space (the _2 arrays), then
    // per triangle clip it to the brush square, and per resulting fan triangle fill the edge tables
    // and blend the brush into the texels between them. Seam repair follows each texture.

    /// A triangle is back-facing when the brush matrix's look row meets its normal at 90 degrees or more.
    void FlagBackfacingTriangles(const Matrix3D& brush);
    /// Positions of the triangles that are not back-facing, through the inverse brush matrix.
    void TransformVertexPositions(const Matrix3D& toBrush);
    /// Normals of the triangles that are not back-facing, through the inverse unscaled brush matrix.
    void TransformVertexNormals(const Matrix3D& toBrush);
    /// Clips the triangle to the brush square; gives the number of fan triangles of the result.
    int ClipTriangle(int triangleIndex);
    /// Fills the edge tables from fan triangle `triangleIndex` of the last clip. A texture that cannot
    /// be painted, or corners outside [0, 1] in texture space, assert and leave the row range empty.
    bool ScanConvertEdges(int triangleIndex, const TextureAsset* pTexture);
    /// Blends the brush into the rows of the edge tables. `tint` is 0xAARRGGBB.
    void RasterizeTriangle(TextureAsset* pTexture, const TextureAsset* pBrush, u32 tint, bool fade);
    /// Paints untouched texels next to painted ones inside the seam box, clears the coverage around
    /// it and empties it.
    void FixSeams(TextureAsset* pTexture, u32 tint);
    /// Whether stamps may write the texture: its data and coverage copy (slot 3) exist, it has at
    /// most 512 rows and at most one touch-buffer byte per texel. Asserts when it is too big.
    static bool CanPaint(const TextureAsset* pTexture);

    int m_NumTriangles;
    int m_NumVertices;
    int m_NumEdgeFaces;
    Vector3D* m_pTriangleNormals;
    Vector3D* m_pTriangleNormals_2;
    Vector3D* m_pVertexPositions;
    Vector3D* m_pVertexPositions_2;
    Vector3D* m_pVertexNormals;
    Vector3D* m_pVertexNormals_2;
    Vector2D* m_pVertexUVs;
    EdgeFaces* m_pEdgeFaces;
    char* m_pBackfacing;
    u8* m_pMaterialIDs;
    int* m_pSortedTriangles;

    // Working storage shared by every CPU model: only one paint stamp runs at a time, and a stamp
    // must not allocate. The edge tables are made by the first CPU model and kept for the run.
    static ClipVertex m_ClipVertices[2 * MAX_CLIP_VERTICES];
    static int m_ClipIndex;
    /// Corners of the last clip's result.
    static int m_ClipCount;
    /// Left and right edge of each texture row.
    static ClipEdge* m_pClipEdges[2];
    static int m_ClipEdgesTop;
    static int m_ClipEdgesBottom;
    /// Rows and columns painted since the last seam repair; empty when top > bottom.
    static int m_SeamEdgesTop;
    static int m_SeamEdgesLeft;
    static int m_SeamEdgesBottom;
    static int m_SeamEdgesRight;

private:
    static void AllocateClipEdges();
    /// The corners of every triangle that is not back-facing, from one array into another.
    template <typename Transform> void TransformFrontFacing(const Vector3D* pIn, Vector3D* pOut, Transform transform);
    static void ScanConvertEdge(const ClipVertex& a, const ClipVertex& b, bool leftSide, bool* pContinuing,
                                float lastColumn, float lastRow);
};
